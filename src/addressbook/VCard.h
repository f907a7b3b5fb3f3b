// vCard files as address books keep them: read in versions 2.1, 3.0 and 4.0, written as 3.0 in
// UTF-8. Only the properties the contact exchange maps are interpreted; every other line of a
// card is kept as it was read and written back, so a photo, a birthday or another program's
// X- lines survive an export.
//
//   QList<VCard> cards = VCard::parse(bytes);          // every card of the file, in order
//   cards[0].LastName();                                 // "Doe"
//   cards[0].Phone(VCard::PhoneKind::Mobile);                // "905-555-1234"
//   cards[0].setEmail("john@example.com");               // replaces the first EMAIL
//   cards[0].setCompany(QString());                      // an empty value removes ORG
//   QByteArray out = cards[0].toBytes();                 // BEGIN:VCARD ... VERSION:3.0 ... END:VCARD
//
// Reading is tolerant: lines are unfolded (a line starting with a blank or tab continues the
// previous one), 2.1 QUOTED-PRINTABLE values continue over soft line breaks and are decoded in
// their CHARSET (UTF-8 when none; text that is not UTF-8 is read as Windows-1252), 2.1 bare
// parameters ("TEL;HOME;VOICE") count as types, names and parameters are matched without regard
// to case, and a line that is not a property is skipped and reported.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

struct VCardParam {
  QString name;  // upper case; "TYPE" for a 2.1 bare parameter
  QStringList values;
};

struct VCardProperty {
  QString group;  // "item1" of "item1.TEL"; empty without
  QString name;   // upper case
  QList<VCardParam> params;
  QByteArray value;  // the raw value after unfolding, before decoding
  QString line;      // the whole unfolded line, written back as it is while the property is unchanged

  // The TYPE values in upper case (comma lists split, 2.1 bare parameters included).
  QStringList types() const;
  bool hasType(const QString &type) const { return types().contains(type.toUpper()); }
  // Whether one of types() is `type` (upper-case ASCII) without regard to case, found without
  // making the list.
  bool isOfType(QLatin1StringView type) const;
  // The index of the first of `types` (each upper-case ASCII) that isOfType() finds, or -1: the
  // TYPE values are looked at once for all of them.
  qsizetype firstOfTypes(const QLatin1StringView types[], qsizetype count) const;
  QString param(const QString &name) const;  // first value, empty when absent
  // 1 to 100, lower is preferred: PREF=n (4.0), TYPE=PREF (2.1, 3.0) as 1, else 100.
  int preference() const;
  // The value decoded (QUOTED-PRINTABLE, CHARSET) and unescaped ("\n", "\,", "\;", "\\").
  QString text() const;
  // A structured value (N, ADR, ORG) split at unescaped ";", each part unescaped.
  QStringList components() const;
  // The part of that index of components() (empty past the last), made without the others.
  QString component(qsizetype index) const;
  // The bytes that are text() as they stand (an ASCII value, neither quoted-printable nor in a
  // CHARSET, without a backslash), for readers of thousands of cards that take a few values of each
  // without making a string of each; empty when text() must be asked (so also for an empty value).
  QByteArrayView plainText() const;
  // The same of the first `count` parts of a structured value, each as component(i) gives it, found
  // in one pass: each part that must be made (or lies past the last) is left empty.
  void plainComponents(QByteArrayView parts[], qsizetype count) const;
};

class VCard {
public:
  enum class PhoneKind { Home, Work, Mobile, Fax };

  // Every card of the data, in order. Lines outside a card, lines that are not properties and a
  // card without END are reported in `problems` (when given); the rest is read.
  static QList<VCard> parse(const QByteArray &data, QStringList *problems = nullptr);
  // The same cards one at a time: each is handed to `each` as soon as it is read, in the one
  // object refilled for the next card (copy what is kept), so that a file of thousands of cards
  // is never held whole. Without `keepLines` each property's `line` is left empty: for readers
  // that take the values and never write the card back. Each card tells the line it begins on
  // (line()) and whether the data ended inside it (cutShort()), so that a caller names a card and
  // leaves out a half-read one without reading the file again.
  static void read(const QByteArray &data, const std::function<void(const VCard &)> &each,
                   QStringList *problems = nullptr, bool keepLines = true);

  // The card as vCard 3.0 in UTF-8 with CRLF line ends, lines folded at 75 octets.
  QByteArray toBytes() const;

  QString version() const { return m_version; }
  // The line (from 1) of the data its BEGIN line is on; CR, LF and CR LF each end a line (as do
  // CRs before an LF). 0 for a card not read from data.
  int line() const { return m_line; }
  // Whether the data ended inside the card, before its END: the last card of a file cut short,
  // given as far as it was read.
  bool cutShort() const { return m_cutShort; }
  const QList<VCardProperty> &properties() const { return m_properties; }
  // The first property of that name, or nullptr.
  const VCardProperty *find(const QString &name) const;

  QString Uid() const;
  QString FullName() const;
  QString LastName() const;   // N's family name
  QString FirstName() const;  // N's given name
  // The first TEL of that kind: Home (HOME, not fax or cell), Work (WORK, not fax or cell),
  // Mobile (CELL), Fax (FAX; one with WORK first), as VCardPhoneNumber() gives it.
  QString Phone(PhoneKind kind) const;
  QString Email() const;    // the first EMAIL
  QString Company() const;  // ORG's organisation name
  // The preferred ADR (the lowest preference; the first among equals): its street (lines joined
  // with "\n", each trimmed, an empty first line kept; the extended address when the street is
  // empty) and its locality.
  QString AddressStreet() const;
  QString AddressCity() const;

  // Setters replace the property's value in place, keeping its group, types and other parts
  // (N's additional names, ORG's units, ADR's region and code...); an empty value removes the
  // property (for N and ADR: when both parts set are empty and the others are too); a missing
  // property is added at the end.
  void setUid(const QString &uid);
  void setFullName(const QString &fullName);
  void setName(const QString &lastName, const QString &firstName);
  void setPhone(PhoneKind kind, const QString &number);
  void setEmail(const QString &email);
  void setCompany(const QString &company);
  void setAddress(const QString &street, const QString &city);

private:
  int indexOf(const QString &name) const;
  int phoneIndex(PhoneKind kind) const;
  int addressIndex() const;
  void setSimple(int index, const QString &name, const QString &value, const QString &defaultType = QString());
  void setStructured(int index, const QString &name, QStringList parts, const QList<int> &set,
                     const QStringList &values);

  QString m_version;
  QList<VCardProperty> m_properties;  // without BEGIN, VERSION and END
  int m_line = 0;
  bool m_cutShort = false;
};

// A telephone number as a TEL's text (trimmed) gives it: a "tel:" URI (4.0, any case) gives what
// follows "tel:", its parameters as written ("+1-418-656-9254;ext=102"), or with `staffExtension`
// its number alone with the extension as staff write one ("+1-418-656-9254 x102"); any other text
// is the number as it stands.
QString VCardPhoneNumber(const QString &text, bool staffExtension = false);

// The vCard text escapes of one value (backslash, newline, comma, semicolon) and back.
QString VCardEscape(const QString &text);
QString VCardUnescape(const QString &text);

}  // namespace kivo
