// Contact files of other programs parsed whole, and each contact written matched against all
// contacts.
#include "transfer/ContactImport.h"

#include "transfer/ReadinDS.h"

#include "addressbook/VCard.h"
#include "common/CsvReader.h"
#include "common/Permissions.h"
#include "common/Useful.h"

#include <QRegularExpression>

#include <cstring>
#include <vector>

namespace kivo {

namespace {

void put(ContactImportRecord &r, const char *field, const QString &value) {
  r.values.insert(QString::fromLatin1(field), value.trimmed());
}

// The fields a vCard gives, in the order of their names, which is the order a record keeps.
enum VCardField {
  VCardAdd2,
  VCardAdd3,
  VCardCompany,
  VCardEMail,
  VCardGreeting,
  VCardPh1,
  VCardPh1Type,
  VCardPh2,
  VCardPh2Type,
  VCardPh3,
  VCardPh3Type,
  VCardStNo,
  VCardStatus,
  VCardStreet,
  VCardSurname,
  VCardTitInit,
  kVCardFieldCount
};

const QString &vcardFieldName(VCardField field) {
  static const QString names[] = {
      QStringLiteral("Add2"),     QStringLiteral("Add3"),   QStringLiteral("Company"), QStringLiteral("EMail"),
      QStringLiteral("Greeting"), QStringLiteral("Ph1"),    QStringLiteral("Ph1Type"), QStringLiteral("Ph2"),
      QStringLiteral("Ph2Type"),  QStringLiteral("Ph3"),    QStringLiteral("Ph3Type"), QStringLiteral("StNo"),
      QStringLiteral("Status"),   QStringLiteral("Street"), QStringLiteral("Surname"), QStringLiteral("Tit_Init")};
  return names[field];
}

// How the log names a contact: its given names (Greeting, else Tit_Init) and surname.
QString describeName(QStringView surname, QStringView given) {
  if (given.isEmpty() || surname.isEmpty())
    return (given.isEmpty() ? surname : given).trimmed().toString();
  // Made at its size and filled in place: one allocation and two copies, the log naming every card.
  QString name(given.size() + 1 + surname.size(), Qt::Uninitialized);
  QChar *out = name.data();
  std::memcpy(out, given.data(), size_t(given.size()) * sizeof(QChar));
  out[given.size()] = QLatin1Char(' ');
  std::memcpy(out + given.size() + 1, surname.data(), size_t(surname.size()) * sizeof(QChar));
  return std::move(name).trimmed();
}

QString describeName(const ContactImportRecord &r) {
  return describeName(r.values.value(QStringLiteral("Surname")),
                      r.values.value(QStringLiteral("Greeting"), r.values.value(QStringLiteral("Tit_Init"))));
}

}  // namespace

namespace {

// The telephone type letter, `has` telling whether a number is of a type (upper case).
template <typename Has>
QString phoneTypeLetter(const Has &has) {
  if (has("WORK"))
    return QStringLiteral("W");
  if (has("HOME"))
    return QStringLiteral("H");
  if (has("CELL"))
    return QStringLiteral("M");
  if (has("FAX"))
    return QStringLiteral("F");
  return QString();
}

// The same of a property, its TYPE values looked at once for all four types.
QLatin1StringView phoneTypeLetter(const VCardProperty &p) {
  static const QLatin1StringView types[] = {QLatin1StringView("WORK"), QLatin1StringView("HOME"),
                                            QLatin1StringView("CELL"), QLatin1StringView("FAX")};
  static const QLatin1StringView letters[] = {QLatin1StringView("W"), QLatin1StringView("H"), QLatin1StringView("M"),
                                              QLatin1StringView("F")};
  const qsizetype type = p.firstOfTypes(types, 4);
  return type < 0 ? QLatin1StringView() : letters[type];
}

}  // namespace

QString VCardPhoneTypeLetter(const QStringList &types) {
  return phoneTypeLetter([&types](const char *t) { return types.contains(QLatin1StringView(t), Qt::CaseInsensitive); });
}

// ---- Values

qsizetype ContactValues::lowerBound(const QString &key) const {
  // Records are mostly filled in the order of their names: the end is looked at first.
  if (m_entries.isEmpty() || m_entries.constLast().key < key)
    return m_entries.size();
  qsizetype low = 0, high = m_entries.size();
  while (low < high) {
    const qsizetype mid = (low + high) / 2;
    if (m_entries[mid].key < key)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

void ContactValues::place(Entry &entry, QStringView value) {
  entry.from = m_text.size();
  entry.size = value.isNull() ? -1 : value.size();
  m_text.append(value);
}

QString ContactValues::text(const Entry &entry) const {
  if (entry.size < 0)
    return QString();
  if (entry.size == 0)
    return QStringLiteral("");  // empty, not null
  return QString(m_text.constData() + entry.from, entry.size);
}

void ContactValues::append(const QString &key, QStringView value) {
  Q_ASSERT(m_entries.isEmpty() || m_entries.constLast().key < key);
  place(m_entries.emplaceBack(Entry{key}), value);
}

void ContactValues::append(const QString *const keys[], const QStringView values[], qsizetype count) {
  qsizetype chars = 0;
  for (qsizetype i = 0; i < count; ++i)
    chars += values[i].size();
  const qsizetype first = m_entries.size();
  Q_ASSERT(count == 0 || first == 0 || m_entries.constLast().key < *keys[0]);
  m_entries.reserve(first + count);  // room for exactly these, then filled in place
  m_entries.resize(first + count);
  Entry *const entries = m_entries.data() + first;
  qsizetype at = m_text.size();
  m_text.resize(at + chars);
  QChar *const text = m_text.data();
  for (qsizetype i = 0; i < count; ++i) {
    Q_ASSERT(i == 0 || *keys[i - 1] < *keys[i]);
    const QStringView value = values[i];
    entries[i].key = *keys[i];
    entries[i].from = at;
    entries[i].size = value.isNull() ? -1 : value.size();
    if (!value.isEmpty())
      std::memcpy(static_cast<void *>(text + at), value.data(), size_t(value.size()) * sizeof(QChar));
    at += value.size();
  }
}

void ContactValues::insert(const QString &key, const QString &value) {
  const qsizetype at = lowerBound(key);
  if (at == m_entries.size())
    place(m_entries.emplaceBack(Entry{key}), value);
  else if (m_entries[at].key == key)
    place(m_entries[at], value);
  else
    place(*m_entries.insert(at, Entry{key}), value);
}

QString ContactValues::value(const QString &key, const QString &defaultValue) const {
  const qsizetype at = lowerBound(key);
  return at < m_entries.size() && m_entries[at].key == key ? text(m_entries[at]) : defaultValue;
}

bool ContactValues::contains(const QString &key) const {
  const qsizetype at = lowerBound(key);
  return at < m_entries.size() && m_entries[at].key == key;
}

// ---- vCards

namespace {

// The texts of one card, gathered one after another in a buffer kept from card to card, each
// value a span of it: a card's values are taken (from the card's bytes where those are the text)
// and trimmed without a string made for each, and the record then copies them at once.
class VCardTexts {
public:
  struct Span {
    qsizetype from = 0;
    qsizetype size = -1;  // -1: a null text
  };

  VCardTexts() { m_text.reserve(512); }
  void clear() { m_text.clear(); }

  Span add(QLatin1StringView text) {
    const Span span{qsizetype(m_text.size()), text.size()};
    // Each byte widened as it is added (unsigned: Latin-1 above 0x7F too), with no zeros written
    // first as a resize would.
    const auto *const bytes = reinterpret_cast<const uchar *>(text.data());
    m_text.insert(m_text.end(), bytes, bytes + text.size());
    return span;
  }
  Span add(QStringView text) {
    if (text.isNull())
      return {};
    const Span span{qsizetype(m_text.size()), text.size()};
    m_text.insert(m_text.end(), text.utf16(), text.utf16() + text.size());
    return span;
  }
  // A property's value as text() gives it.
  Span value(const VCardProperty &p) {
    const QByteArrayView plain = p.plainText();
    return plain.isEmpty() ? add(p.text()) : add(QLatin1StringView(plain));
  }
  // A part of a structured value as component() gives it, `plain` its bytes where they are its
  // text (VCardProperty::plainComponents).
  Span part(const VCardProperty &p, const QByteArrayView plain[], qsizetype index) {
    return plain[index].isEmpty() ? add(p.component(index)) : add(QLatin1StringView(plain[index]));
  }

  // The text of a span; null for a null one, empty (not null) for an empty one.
  QStringView view(Span span) const {
    if (span.size < 0)
      return {};
    return span.size == 0 ? QStringView(u"") : QStringView(m_text.data() + span.from, span.size);
  }
  // The span without the blanks around it, as QString::trimmed() gives it; one that begins and
  // ends with a printable ASCII character, as nearly every value does, is as it is.
  Span trimmed(Span span) const {
    if (span.size <= 0)
      return span;
    const auto printable = [](char16_t c) { return c > u' ' && c < 0x7F; };
    if (printable(m_text[size_t(span.from)]) && printable(m_text[size_t(span.from + span.size - 1)]))
      return span;
    const QStringView whole = view(span), trimmed = whole.trimmed();
    return {span.from + (trimmed.data() - whole.data()), trimmed.size()};
  }
  // A street line split as SplitAddress() splits it: a leading number before the first blank.
  void splitAddress(Span line, Span &number, Span &street) const {
    number = street = Span{};
    const QStringView text = view(line);
    if (text.isEmpty())
      return;
    const qsizetype blank = AddressNumberEnd(text);
    if (blank >= 0) {
      number = {line.from, blank};
      street = {line.from + blank + 1, line.size - blank - 1};
    } else {
      street = line;
    }
  }

private:
  std::vector<char16_t> m_text;
};

}  // namespace

ContactImportFile ParseVCardContacts(const QByteArray &bytes, const QString &fileName) {
  ContactImportFile f;
  f.file = fileName;
  // The text as UTF-8 (a file in the Windows code page is converted).
  QByteArray text;
  int badLine = 0;
  if (!ContactTextUtf8(bytes, text, badLine)) {
    f.error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    f.errorLine = badLine;
    return f;
  }
  // Each card is made into its contact as soon as it is read; the file's cards are never held
  // all at once.
  QStringList problems, unnamed;
  int cards = 0, firstLine = 0, cutShortLine = 0;
  VCardTexts texts;
  using Span = VCardTexts::Span;
  const auto takeCard = [&](const VCard &card) {
    if (cards++ == 0)
      firstLine = card.line();
    if (card.cutShort())
      cutShortLine = card.line();
    ContactImportRecord r;
    r.place = {fileName, card.line(), QString()};
    // The first of each property the contact takes.
    const VCardProperty *n = card.find(QStringLiteral("N")), *adr = card.find(QStringLiteral("ADR")),
                        *email = card.find(QStringLiteral("EMAIL")), *org = card.find(QStringLiteral("ORG"));
    r.uid = card.Uid();
    texts.clear();
    Span family, given, prefix;
    if (n) {
      // N's parts come from one list made for each card, not from the card's bytes as the other
      // values do: those strings, freed as each card ends, are what keeps the top of the heap in
      // use when a file's records are freed; without them the memory of thousands of records is
      // given back and faulted in afresh by the next file read, which costs far more than they do.
      const QStringList parts = n->components();
      family = texts.trimmed(texts.add(parts.value(0)));
      given = texts.trimmed(texts.add(parts.value(1)));
      prefix = texts.trimmed(texts.add(parts.value(3)));
    }
    // The organisation's name, the first part of ORG.
    const Span company = org ? texts.trimmed(texts.add(org->components().value(0))) : Span{};
    if (family.size <= 0 && given.size <= 0 && card.find(QStringLiteral("FN"))) {
      // A card without a structured name (vCard 4.0 makes it optional) is named by its formatted
      // name: first names and surname as a full name is split, or a firm's name whole.
      const QString formatted = card.FullName();
      if (formatted == texts.view(company)) {
        family = texts.add(formatted);
      } else {
        QString first, surname;
        SplitFullName(formatted, first, surname);
        family = texts.trimmed(texts.add(surname));
        given = texts.trimmed(texts.add(first));
      }
    }
    if (family.size <= 0 && given.size <= 0 && company.size > 0)
      family = company;
    if (family.size <= 0 && given.size <= 0) {
      // A card without a name is no contact: named in the log and left out.
      unnamed << QStringLiteral("%1, line %2: the card has no name and was not read").arg(fileName).arg(r.place.line);
      return;
    }
    // The fields are gathered first and then added to the record in the order it keeps them,
    // each at its end.
    Span fields[kVCardFieldCount];
    bool present[kVCardFieldCount] = {};
    const auto keep = [&](VCardField field, Span value) {
      fields[field] = texts.trimmed(value);
      present[field] = true;
    };
    keep(VCardSurname, family);
    keep(VCardGreeting, given);
    keep(VCardTitInit, prefix.size <= 0 ? given : prefix);
    if (adr) {
      QByteArrayView plain[5];
      adr->plainComponents(plain, 5);
      const Span street = texts.trimmed(texts.part(*adr, plain, 2));
      if (!texts.view(street).contains(QLatin1Char('\n'))) {
        // A street of one line, as nearly every one is: its number and the rest, then the
        // locality and region.
        Span number, rest;
        texts.splitAddress(street, number, rest);
        keep(VCardStNo, number);
        keep(VCardStreet, rest);
        keep(VCardAdd2, texts.part(*adr, plain, 3));
        keep(VCardAdd3, texts.part(*adr, plain, 4));
      } else {
        QStringList lines = texts.view(street).toString().split(QLatin1Char('\n'));
        for (QString &l : lines)
          l = l.trimmed();
        QString number, rest;
        SplitAddress(lines.value(0), number, rest);
        lines[0] = rest;
        while (!lines.isEmpty() && lines.last().isEmpty())
          lines.removeLast();
        keep(VCardStNo, texts.add(number));
        if (lines.size() <= 1) {
          keep(VCardStreet, texts.add(lines.value(0)));
          keep(VCardAdd2, texts.part(*adr, plain, 3));
          keep(VCardAdd3, texts.part(*adr, plain, 4));
        } else {
          keep(VCardStreet, texts.add(lines.value(0)));
          keep(VCardAdd2, texts.add(lines.value(1)));
          keep(VCardAdd3, texts.add(lines.value(2)));
        }
      }
    }
    keep(VCardEMail, email ? texts.value(*email) : Span{});
    if (company.size > 0)
      keep(VCardCompany, company);
    int phone = 0;
    for (const VCardProperty &p : card.properties()) {
      if (p.name != QLatin1String("TEL"))
        continue;
      Span number = texts.trimmed(texts.value(p));
      const QStringView written = texts.view(number);
      if (!written.isEmpty() && (written[0] == u't' || written[0] == u'T'))
        number = texts.add(VCardPhoneNumber(written.toString(), true));  // a "tel:" address, perhaps
      if (number.size <= 0)
        continue;
      ++phone;
      // Not trimmed: a number of a "tel:" address keeps its blanks, as it always has.
      fields[VCardPh1 + 2 * (phone - 1)] = number;
      present[VCardPh1 + 2 * (phone - 1)] = true;
      const QLatin1StringView type = phoneTypeLetter(p);
      fields[VCardPh1Type + 2 * (phone - 1)] = type.isNull() ? Span{} : texts.add(type);
      present[VCardPh1Type + 2 * (phone - 1)] = true;
      if (phone == 3)
        break;
    }
    keep(VCardStatus, texts.add(QLatin1StringView("A")));
    r.place.ref = describeName(texts.view(fields[VCardSurname]), texts.view(fields[VCardGreeting]));
    // The fields' names are in their order: they are added at the end at once.
    const QString *keys[kVCardFieldCount];
    QStringView values[kVCardFieldCount];
    qsizetype count = 0;
    for (int field = 0; field < kVCardFieldCount; ++field)
      if (present[field]) {
        keys[count] = &vcardFieldName(VCardField(field));
        values[count++] = texts.view(fields[field]);
      }
    r.values.append(keys, values, count);
    if (card.cutShort())
      return;  // the file ends inside the card, cut short perhaps: reported below, not half added
    f.records << std::move(r);
  };
  VCard::read(text, takeCard, &problems, false);
  if (cards == 0) {
    f.error = QStringLiteral("%1, line 1: no vCard (BEGIN:VCARD) was found in the file").arg(fileName);
    f.errorLine = 1;
    return f;
  }
  if (cutShortLine > 0) {
    problems.removeAll(QStringLiteral("the last card has no END"));  // said below, with what became of it
    problems << QStringLiteral("line %1: the last card has no END (the file may be cut short) and was not read")
                    .arg(cutShortLine);
  }
  for (const QString &p : std::as_const(problems))
    f.problems << QStringLiteral("%1: %2").arg(fileName, p);
  f.problems << unnamed;
  if (f.records.isEmpty() && f.problems.isEmpty()) {
    f.error = QStringLiteral("%1, line %2: no vCard could be read").arg(fileName).arg(firstLine);
    f.errorLine = firstLine;
  }
  return f;
}

// ---- RealNZ

const QStringList &RealNZFieldNames() {
  static const QStringList names = QStringLiteral(
                                       "SEQ CODE SALESMAN LIST_DATE LNAME PH_BUS FNAME TITLE PH_PVT FAX MOBILE STREET "
                                       "SUBURB CITY ACTION_LIST COMMENTS OCCUPANCY SOLICITOR CATEGORY MIN_PRICE "
                                       "MAX_PRICE AREA_CODE1 AREA_CODE2 ID SPARE TYPE1 TYPE2 MIN MIN_SQF MAX MAX_SQF "
                                       "ZONE1 ZONE2 SOURCE CARPARK STUD ACCESS POWER SALE_CODE ACTION ACT_DATE "
                                       "SALE_LEASE BRANCH MANAGER OCCUPATION1 LIST_TYPE LIST_NO sALE_NO RP1 RP2 RP3 "
                                       "RP4 RP5 RP6 RP7 RP8 RP9 RP10 RP11 MOD_DATE PROSPECT LNAME2 FNAME2 TITLE2 "
                                       "OCCUPATION2 LET_SALUT PER_SALUT SOURCE_DESC PH_NAME1 PH_NAME2 PH_NAME3 "
                                       "PH_NAME4 MAIL_ADD1 MAIL_ADD2 MAIL_ADD3 PH_TYPE1 PH_TYPE2 PH_TYPE3 STATUS OPEN "
                                       "INVEST REF_TYPE VEN_PURCH REF_COMPANY REF_SALE_PRICE REF_SALE_DATE REF_STATUS "
                                       "BEDS GARAGES RUMPUS STYPE MIN_RENT MAX_RENT AREA3 AREA4 AREA5 AREA6 OLDSEQ "
                                       "EMAIL E_CONTACT MOD_BRANCH COMPANY RP12 PROP RP13 RP14 RP15 RP16 RP17 RP18 "
                                       "RP19 RP20 RP21 INSPECT_DATE INSPECTOR FIN_DATE DEPOSIT DEPOSIT2 LAST_DEP_DATE "
                                       "DEP2_DATE AUCTION_DAY AUCTION_TIME AUCTION_LOC PRICE_RANGE FOUNDATIONS RATES "
                                       "BODY_CORP ADMINISTRATOR FARMING_AREA FARMING ADD_ALPHA INACTIVE FARM_ADDRESS "
                                       "MAIL_ADD4 TYPE3 TYPE4 SALES_LINK MIN_RENTAL MAX_RENTAL PM_TYPE1 PM_TYPE2 "
                                       "PM_AREA1 PM_AREA2 PM_AREA3 PM_AREA4 PM_BEDS PM_GARAGES PM_STYLE PM_RUMPUS "
                                       "PM_AREA5 PM_AREA6 PM_BATH PM_SPA PM_POOL PMAIR_COND PM_PETS PM_HOLIDAY")
                                       .split(QLatin1Char(' '));
  return names;
}

QString RealNZCategoryTypes(const QString &category) {
  QStringList types;
  for (const QChar c : category) {
    if (c >= u'a' && c <= u'z')
      types << QStringLiteral("VSL") + c.toUpper();
    else
      types << QStringLiteral("VSU") + c;
  }
  return types.join(QLatin1Char(','));
}

ContactImportFile ParseRealNZContacts(const QByteArray &bytes, const QString &fileName, const QString &onlyCode,
                                      bool saleCodeIsSper) {
  ContactImportFile f;
  f.file = fileName;
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes, text, badLine)) {
    f.error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    f.errorLine = badLine;
    return f;
  }
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();  // the line break ending the last line
  const QStringList &names = RealNZFieldNames();
  const int width = int(names.size());
  const int count = int(lines.size()) / width;
  if (count == 0) {
    f.error = QStringLiteral("%1, line %2: the file holds no whole contact record of %3 lines")
                  .arg(fileName)
                  .arg(lines.size())
                  .arg(width);
    f.errorLine = int(lines.size());
    return f;
  }
  const auto at = [&](int record, const char *name) {
    return lines.value(record * width + int(names.indexOf(QString::fromLatin1(name)))).trimmed();
  };
  for (int i = 0; i < count; ++i) {
    const int firstLine = i * width + 1;
    const QString seq = at(i, "SEQ");
    const QString saleCode = at(i, "SALE_CODE");
    if (!onlyCode.isEmpty() && saleCode != onlyCode) {
      ++f.skipped;
      continue;
    }
    if (seq.isEmpty()) {
      f.error = QStringLiteral("%1, line %2: record %3 has no SEQ").arg(fileName).arg(firstLine).arg(i + 1);
      f.errorLine = firstLine;
      f.records.clear();
      return f;
    }
    ContactImportRecord r;
    r.place = {fileName, firstLine, QStringLiteral("SEQ %1").arg(seq)};
    r.linkCode = seq;
    put(r, "LinkCode", seq);
    put(r, "Surname", at(i, "LNAME"));
    put(r, "Tit_Init", at(i, "TITLE"));
    const auto phone = [&](const char *field, const char *typeField, const char *source, const char *letter) {
      const QString number = at(i, source);
      put(r, field, number);
      put(r, typeField, number.isEmpty() ? QString() : QString::fromLatin1(letter));
    };
    phone("Ph1", "Ph1Type", "PH_BUS", "W");
    phone("Ph2", "Ph2Type", "PH_PVT", "H");
    phone("Ph3", "Ph3Type", "MOBILE", "M");
    put(r, "Fax", at(i, "FAX"));
    QString number, street;
    SplitAddress(at(i, "STREET"), number, street);
    put(r, "StNo", number);
    put(r, "Street", street);
    put(r, "Add2", at(i, "SUBURB"));
    put(r, "Add3", at(i, "CITY"));
    put(r, "ExtraComments", at(i, "COMMENTS"));
    if (saleCodeIsSper)
      put(r, "Sper", saleCode);
    put(r, "Greeting", at(i, "PER_SALUT"));
    put(r, "FormalGreeting", at(i, "LET_SALUT"));
    put(r, "Status", QStringLiteral("V"));
    put(r, "EMail", at(i, "EMAIL"));
    put(r, "TypeID", RealNZCategoryTypes(at(i, "CATEGORY")));
    f.records << r;
  }
  return f;
}

// ---- CSV

QString MatchCsvTitle(const QString &title, const QStringList &fieldNames) {
  QString name = title.trimmed();
  if (name.startsWith(QLatin1String("contact."), Qt::CaseInsensitive))
    name = name.mid(name.indexOf(QLatin1Char('.')) + 1);
  for (const QString &field : fieldNames)
    if (field.compare(name, Qt::CaseInsensitive) == 0)
      return field;
  return QString();
}

namespace {

// The file's first line as text: up to its first line break, a byte-order mark dropped.
QString csvFirstLine(const QByteArray &bytes) {
  QByteArray head = bytes.left(64 * 1024);
  const qsizetype end = head.indexOf('\n');
  if (end >= 0)
    head.truncate(end);
  QString text;
  int badLine = 0;
  if (!DecodeContactText(head, text, badLine))
    return QString();
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  if (text.endsWith(QLatin1Char('\r')))
    text.chop(1);
  return text;
}

}  // namespace

QChar DetectCsvSeparator(const QByteArray &bytes) {
  const QString line = csvFirstLine(bytes);
  const QChar candidates[] = {u',', u';', u'\t'};
  int counts[3] = {0, 0, 0};
  bool quoted = false;
  for (const QChar c : line) {
    if (c == u'"')
      quoted = !quoted;
    else if (!quoted)
      for (int i = 0; i < 3; ++i)
        if (c == candidates[i])
          ++counts[i];
  }
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (counts[i] > counts[best])
      best = i;
  return candidates[best];
}

QString CsvNotCsvReason(const QByteArray &bytes) {
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes.left(64 * 1024), text, badLine))
    return QStringLiteral("this is not a text file (line %1 holds bytes no text file holds)").arg(badLine);
  QStringView start = QStringView(text).trimmed();
  if (start.startsWith(QChar(0xFEFF)))
    start = start.sliced(1).trimmed();
  if (start.startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
    return QStringLiteral("this is a vCard file, not a CSV file: read it in as a vCard");
  if (start.startsWith(QLatin1Char('<')))
    return QStringLiteral("this is an XML or HTML file, not a CSV file");
  return QString();
}

bool CsvMatchingFitsFirstLine(const QStringList &columns, const QStringList &first, const QStringList &fieldNames) {
  for (qsizetype c = first.size(); c < columns.size(); ++c)
    if (!columns[c].trimmed().isEmpty())
      return false;
  for (qsizetype c = 0; c < first.size() && c < columns.size(); ++c) {
    const QString matched = columns[c].trimmed();
    const QString named = MatchCsvTitle(first[c], fieldNames);
    if (!matched.isEmpty() && !named.isEmpty() && named.compare(matched, Qt::CaseInsensitive) != 0)
      return false;
  }
  return true;
}

ContactImportFile ParseCsvContacts(const QByteArray &bytes, const QString &fileName, const QStringList &columns,
                                   const QList<QPair<QString, QString>> &fixed, bool skipFirstRecord,
                                   const QStringList &fieldNames, QChar separator) {
  ContactImportFile f;
  f.file = fileName;
  const auto refuse = [&](int line, const QString &why) {
    f.error = QStringLiteral("%1, line %2: %3").arg(fileName).arg(line).arg(why);
    f.errorLine = line;
    f.records.clear();
    return f;
  };
  // The matching first: a column or fixed field naming no contact field would read nothing.
  QStringList targets;
  bool any = false;
  for (const QString &c : columns) {
    const QString name = c.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("add1"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("fullname"), Qt::CaseInsensitive) == 0) {
      targets << name.toLower();
    } else {
      const QString field = MatchCsvTitle(name, fieldNames);
      if (field.isEmpty() || field.compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0)
        return refuse(0, QStringLiteral("\"%1\" is not a contact field").arg(name));
      targets << field;
    }
    any = any || !name.isEmpty();
  }
  QList<QPair<QString, QString>> fixedFields;
  for (const auto &[name, value] : fixed) {
    const QString field = MatchCsvTitle(name, fieldNames);
    if (field.isEmpty() || field.compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0)
      return refuse(0, QStringLiteral("\"%1\" is not a contact field").arg(name));
    fixedFields << qMakePair(field, value);
  }
  if (!any)
    return refuse(0, QStringLiteral("no column is matched to a contact field"));
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes, text, badLine))
    return refuse(badLine, QStringLiteral("this is not a text file"));
  if (const QString why = CsvNotCsvReason(bytes); !why.isEmpty())
    return refuse(1, why);
  CsvOptions options;
  options.separator = separator;
  const CsvTable csv = ReadCsv(text, options);
  if (!csv.ok())
    return refuse(csv.errorLine, csv.error);
  if (csv.records.isEmpty())
    return refuse(1, QStringLiteral("the file holds no record"));
  const qsizetype width = csv.records.first().fields.size();
  for (int i = skipFirstRecord ? 1 : 0; i < csv.records.size(); ++i) {
    const CsvRecord &rec = csv.records[i];
    if (rec.fields.size() > width)
      return refuse(
          rec.line,
          QStringLiteral("the record has %1 values where the first has %2").arg(rec.fields.size()).arg(width));
    ContactImportRecord r;
    r.place = {fileName, rec.line, QString()};
    for (int c = 0; c < rec.fields.size() && c < targets.size(); ++c) {
      const QString &target = targets[c];
      const QString value = rec.fields[c].trimmed();
      if (target.isEmpty())
        continue;
      if (target == QLatin1String("add1")) {
        QString number, street;
        SplitAddress(value, number, street);
        put(r, "StNo", number);
        put(r, "Street", street);
      } else if (target == QLatin1String("fullname")) {
        QString first, surname;
        SplitFullName(value, first, surname);
        put(r, "Tit_Init", first);
        put(r, "Surname", surname);
      } else {
        r.values.insert(target, value);
      }
    }
    for (const auto &[field, value] : fixedFields)
      r.values.insert(field, value);
    r.linkCode = r.values.value(QStringLiteral("LinkCode"));
    if (r.values.value(QStringLiteral("Surname")).isEmpty() && r.values.value(QStringLiteral("Company")).isEmpty()) {
      f.problems << QStringLiteral("%1, line %2: no surname or company; not read").arg(fileName).arg(rec.line);
      continue;
    }
    r.place.ref = describeName(r);
    f.records << r;
  }
  return f;
}

// ---- Writing

TContactImportWriter::TContactImportWriter(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log) {}

int TContactImportWriter::findMatch(const ContactImportRecord &record) {
  db::Table &all = m_dm.ChkContact;
  all.refresh();
  if (!record.linkCode.isEmpty())
    return all.locate(QStringLiteral("LinkCode"), db::storedText(all.field("LinkCode").def(), record.linkCode))
               ? all.field("Code").asInteger()
               : 0;
  if (!record.uid.isEmpty() &&
      all.locate(QStringLiteral("OutlookEntryID"), db::storedText(all.field("OutlookEntryID").def(), record.uid)))
    return all.field("Code").asInteger();
  // The file's values as the contact stores them (cut to their fields' widths): a contact added by
  // an earlier read of the same file is found again.
  const auto stored = [&](const char *name) {
    const QString field = QString::fromLatin1(name);
    return db::storedText(all.field(field).def(), record.values.value(field));
  };
  const QString surname = stored("Surname");
  if (surname.isEmpty())
    return 0;
  const QString given = stored("Greeting").isEmpty() ? stored("Tit_Init") : stored("Greeting");
  const QString email = stored("EMail");
  const QString phone = stored("Ph1");
  if (!all.locate(QStringLiteral("Surname"), surname, {.caseInsensitive = true}))
    return 0;
  const auto same = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
  for (all.first(); !all.eof(); all.next()) {
    if (!same(all.field("Surname").asString().trimmed(), surname))
      continue;
    const QString theirGiven = all.field("Greeting").asString().trimmed().isEmpty()
                                   ? all.field("Tit_Init").asString().trimmed()
                                   : all.field("Greeting").asString().trimmed();
    if (!same(theirGiven, given))
      continue;
    if (!email.isEmpty() ? same(all.field("EMail").asString().trimmed(), email)
                         : same(all.field("Ph1").asString().trimmed(), phone))
      return all.field("Code").asInteger();
  }
  return 0;
}

ReadInDecision TContactImportWriter::Write(const ContactImportRecord &record) {
  const int code = findMatch(record);
  db::Table &contact = m_dm.Contact;
  ContactFilterSuspended everyone(m_dm);
  const auto setFields = [&] {
    bool changed = false;
    for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
      db::Field field = contact.field(it.key());
      // Fixed-width text is cut to its field as it is set (the read-in's log names each cut);
      // memo text is stored whole.
      if (field.asString() != db::storedText(field.def(), it.value())) {
        field.setAsString(it.value());
        changed = true;
      }
    }
    return changed;
  };
  if (code != 0) {
    TReadInRecords::Must(contact.locate(QStringLiteral("Code"), code),
                         QStringLiteral("the contact could not be found"));
    const TPermission *p = UserPermission();
    const QString owner = contact.field("Sper").asString().trimmed();
    if (p && !p->ActingAsOffice && owner != p->SperCode) {
      m_log.Note(ReadInDecision::Skipped, record.place,
                 QStringLiteral("contact %1 belongs to salesperson %2 and was left as it is").arg(code).arg(owner));
      return ReadInDecision::Skipped;
    }
    TReadInRecords::Must(contact.edit(), QStringLiteral("the contact could not be edited"));
    if (!setFields()) {
      contact.cancel();
      m_log.Note(ReadInDecision::Skipped, record.place, QStringLiteral("contact %1 already up to date").arg(code));
      return ReadInDecision::Skipped;
    }
    TReadInRecords::Must(contact.post(), QStringLiteral("the contact could not be saved"));
    m_log.Note(ReadInDecision::Updated, record.place, QStringLiteral("contact %1 updated").arg(code));
  } else {
    TReadInRecords::Must(contact.append(), QStringLiteral("the contact could not be added"));
    setFields();
    if (!record.uid.isEmpty() && record.values.value(QStringLiteral("OutlookEntryID")).isEmpty())
      contact.field("OutlookEntryID").setAsString(db::fitText(contact.field("OutlookEntryID").def(), record.uid));
    TReadInRecords::Must(contact.post(), QStringLiteral("the contact could not be saved"));
    m_log.Note(ReadInDecision::Added, record.place,
               QStringLiteral("contact %1 added").arg(contact.field("Code").asInteger()));
  }
  return code != 0 ? ReadInDecision::Updated : ReadInDecision::Added;
}

}  // namespace kivo
