// Contacts read in from other programs' files: vCards, RealNZ's one-value-per-line contact files
// and comma-separated files whose columns the user matched to contact fields. Each file is parsed
// whole into records (no database, no widgets) and refused, naming its line, when it cannot be
// read; TContactImportWriter then writes the records through the read-in module, one
// transaction each, matching every contact of the database so that a second read adds nothing.
//
//   ContactImportFile f = ParseVCardContacts(bytes, QStringLiteral("friends.vcf"));
//   if (!f.ok()) return log.Refused({f.file, f.errorLine}, f.error);   // nothing written
//   TReadInRecords records(dm, log);
//   TContactImportWriter writer(dm, log);
//   for (const ContactImportRecord &r : f.records)
//     if (!records.Write(r.place, [&] { writer.Write(r); })) break;
#pragma once

#include "transfer/ReadInLog.h"
#include "transfer/ReadInText.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <utility>

namespace kivo {

class T__dmRead;

// A contact's values by CONTACT field name, in the order of the names (as a map keeps them): a
// flat list of names, made once per record, with every value in one text after another, for files
// of thousands of records with some fifteen values each (two blocks a record rather than a tree of
// nodes or a string per value). A null value stays null, an empty one empty.
class ContactValues {
public:
  class const_iterator {
  public:
    const_iterator() = default;
    const_iterator(const ContactValues *values, qsizetype i) : m_values(values), m_i(i) {}
    const QString &key() const { return m_values->m_entries[m_i].key; }
    QString value() const { return m_values->text(m_values->m_entries[m_i]); }
    QString operator*() const { return value(); }
    const_iterator &operator++() {
      ++m_i;
      return *this;
    }
    bool operator==(const const_iterator &other) const { return m_i == other.m_i && m_values == other.m_values; }
    bool operator!=(const const_iterator &other) const { return !(*this == other); }

  private:
    const ContactValues *m_values = nullptr;
    qsizetype m_i = 0;
  };

  // Sets the field's value, replacing the one it had.
  void insert(const QString &key, const QString &value);
  // Adds a field whose name comes after those of every field held (as a reader that gathers its
  // fields in the order of their names adds them), without looking for its place.
  void append(const QString &key, QStringView value);
  // The same of `count` fields at once (keys[i] to values[i], each name after the one before),
  // room made for all of them in one go.
  void append(const QString *const keys[], const QStringView values[], qsizetype count);
  QString value(const QString &key, const QString &defaultValue = QString()) const;
  QString operator[](const QString &key) const { return value(key); }
  bool contains(const QString &key) const;
  qsizetype size() const { return m_entries.size(); }
  bool isEmpty() const { return m_entries.isEmpty(); }
  void reserve(qsizetype size) { m_entries.reserve(size); }
  const_iterator cbegin() const { return const_iterator(this, 0); }
  const_iterator cend() const { return const_iterator(this, m_entries.size()); }
  const_iterator begin() const { return cbegin(); }
  const_iterator end() const { return cend(); }

  // One field: its name and where its value lies in the text.
  struct Entry {
    QString key;
    qsizetype from = 0;
    qsizetype size = -1;  // -1: a null value
  };

private:
  // The first entry whose name is not before `key`.
  qsizetype lowerBound(const QString &key) const;
  // Where `value` lies once added at the end of the text.
  void place(Entry &entry, QStringView value);
  QString text(const Entry &entry) const;

  QList<Entry> m_entries;
  QString m_text;  // the values one after another; a replaced value's characters stay unused
};

}  // namespace kivo

Q_DECLARE_TYPEINFO(kivo::ContactValues::Entry, Q_RELOCATABLE_TYPE);

namespace kivo {

// One contact as read: CONTACT field name to text, and the keys it is matched by.
struct ContactImportRecord {
  ReadInPlace place;
  ContactValues values;  // by CONTACT field name as the table spells it
  QString linkCode;      // the source's own key (RealNZ SEQ, a matched LinkCode column)
  QString uid;           // a vCard's UID, matched against OutlookEntryID
};

struct ContactImportFile {
  QString file;
  QList<ContactImportRecord> records;
  QStringList problems;  // parts of the file left out, each with its line (logged, not refused)
  int skipped = 0;       // records left out by a choice (RealNZ "Only Contacts with this code")
  QString error;         // why the whole file is refused; empty when it was read
  int errorLine = 0;
  bool ok() const { return error.isEmpty(); }
};

// The text of a contact file: DecodeContactText (transfer/ReadInText.h).

// The telephone type letter of a vCard number's types: "W" work, else "H" home, else "M" cellular,
// else "F" fax, else empty.
QString VCardPhoneTypeLetter(const QStringList &types);

// Every card of a vCard file (2.1, 3.0 and 4.0), in order: the structured name, the first address,
// the first e-mail and the first three telephone numbers, Status "A". A card that cannot be read
// is named in `problems` and left out; a file with no card at all is refused.
ContactImportFile ParseVCardContacts(const QByteArray &bytes, const QString &fileName);

// RealNZ contact files: 157 lines per record, in the order of RealNZFieldNames(); lines after the
// last whole record are ignored. With `onlyCode` set, records whose SALE_CODE differs are left out
// (counted in `skipped`). `SALE_CODE` becomes `Sper` only when `saleCodeIsSper` (the user acts as
// the office); otherwise the contact rules give it the signed-in salesperson.
const QStringList &RealNZFieldNames();
ContactImportFile ParseRealNZContacts(const QByteArray &bytes, const QString &fileName, const QString &onlyCode,
                                      bool saleCodeIsSper);
// The CATEGORY letters as contact types: "a" to "z" give "VSL" and the upper-case letter, any
// other character "VSU" and itself, joined by commas.
QString RealNZCategoryTypes(const QString &category);

// The separator of a delimited contact file, told from its first line: a comma, a semicolon (as
// spreadsheets save CSV where the comma is the decimal mark) or a tab, whichever of them divides
// the line outside double quotes most often; a comma when none does.
QChar DetectCsvSeparator(const QByteArray &bytes);
// Why the file is plainly not a delimited text file (a vCard, an XML file, a binary file), as a
// message for the user; empty when it may be one.
QString CsvNotCsvReason(const QByteArray &bytes);
// Whether the matching `columns` (as ParseCsvContacts takes them) fits the file's first line
// `first`: false when a matched column lies beyond its last value, or when the line names contact
// fields (a header) and a column matched to a field holds another field's name.
bool CsvMatchingFitsFirstLine(const QStringList &columns, const QStringList &first, const QStringList &fieldNames);

// A comma-separated contact file read as RFC 4180 (quoted commas, "" and line breaks stay in their
// value), its values divided by `separator`. A file that is plainly not CSV is refused. `columns` names the CONTACT
// field of each column (empty: not read; "add1" splits into StNo and Street, "fullname" into Tit_Init and Surname,
// names compared without regard to case); `fixed` are field name = value pairs set on every contact. A matched column
// or fixed field that is no field of `fieldNames` refuses the file; so does a record with more values than the file's
// first record, naming its line.
ContactImportFile ParseCsvContacts(const QByteArray &bytes, const QString &fileName, const QStringList &columns,
                                   const QList<QPair<QString, QString>> &fixed, bool skipFirstRecord,
                                   const QStringList &fieldNames, QChar separator = u',');
// The matching of the "Match Fields" command: a value "contact.X" (any case) or "X" that is one of
// `fieldNames` (any case) gives that field as the table spells it; otherwise empty.
QString MatchCsvTitle(const QString &title, const QStringList &fieldNames);

// Writes one parsed contact inside TReadInRecords::Write. The contact is found among all contacts
// (not only the signed-in salesperson's): by its link code when it has one, else by a vCard UID
// equal to OutlookEntryID, else by surname, given names (Greeting, else Tit_Init) and its e-mail
// or first phone, ignoring case. A match is updated (nothing noted as changed when every value is
// already there); a match the user may not edit (another salesperson's, not acting as the office)
// is logged and skipped; otherwise the contact is added through the contact rules.
class TContactImportWriter {
public:
  TContactImportWriter(T__dmRead &dm, TReadInLog &log);
  ReadInDecision Write(const ContactImportRecord &record);

private:
  // The Code of the matching contact, or 0.
  int findMatch(const ContactImportRecord &record);

  T__dmRead &m_dm;
  TReadInLog &m_log;
};

}  // namespace kivo
