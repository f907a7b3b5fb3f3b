// Sales statistics and contact lists: parsed whole into records, then written one record a
// transaction through the read-in module.
#include "transfer/SalesStatFiles.h"

#include "transfer/LegacyTextFiles.h"
#include "transfer/ReadInText.h"
#include "transfer/ReadinDS.h"
#include "transfer/SaleRows.h"
#include "transfer/TrnReader.h"

#include "common/CommaText.h"
#include "common/Useful.h"
#include "common/Windows1252.h"
#include "data/core/StdCalcFields.h"

#include "db/Query.h"
#include "db/Table.h"

#include <QFileInfo>

#include <cmath>

namespace kivo {

namespace {

constexpr int kStatRolls = 40000;

// The file's lines without their breaks; false (with the line) when it is no text.
bool statLines(const QByteArray &bytes, QStringList &lines, QString &error, int &errorLine) {
  QString text;
  if (!DecodeContactText(bytes, text, errorLine)) {
    error = QStringLiteral("the file is not text");
    return false;
  }
  lines = text.split(QLatin1Char('\n'));
  for (QString &l : lines)
    if (l.endsWith(QLatin1Char('\r')))
      l.chop(1);
  if (!lines.isEmpty() && lines.constLast().isEmpty())
    lines.removeLast();
  return true;
}

// A number value: empty leaves the field out; text that is no number is the line's problem.
void statNumber(StatSaleRecord &r, QVariantMap &into, const char *field, const QString &text) {
  double v = 0;
  if (text.trimmed().isEmpty())
    return;
  if (!LegacyNumber(text, v)) {
    if (r.problem.isEmpty())
      r.problem = QStringLiteral("the %1 \"%2\" is not a number").arg(QLatin1String(field), text);
    return;
  }
  into.insert(QLatin1String(field), v);
}

void statDate(StatSaleRecord &r, const char *field, const QString &text) {
  if (text.trimmed().isEmpty())
    return;
  const QDate d = StatDate(text);
  if (!d.isValid()) {
    if (r.problem.isEmpty())
      r.problem = QStringLiteral("the %1 \"%2\" is not a date").arg(QLatin1String(field), text);
    return;
  }
  r.sale.insert(QLatin1String(field), d);
}

QString statSuburb(const QString &text) {
  QString s = text.trimmed();
  StrCapsFirst(s, false);
  return s;
}

// The roll number's suburb; `found` false when the number is outside 1..40000, no number, or
// names none.
QString statRollSuburb(const QString &text, const std::function<QString(int)> &roll, bool &found) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  const QString name = ok && n >= 1 && n <= kStatRolls && roll ? roll(n) : QString();
  found = !name.isEmpty();
  return name;
}

// A number of the VNZ file; text that is no number counts 0.
double statLoose(const QString &text) {
  double v = 0;
  return LegacyNumber(text, v) ? v : 0.0;
}

QString statKey(const QString &source, const QDate &date, double price, const QString &stNo, const QString &street,
                const QString &suburb) {
  return QStringList{
      source.trimmed().toUpper(), date.toString(Qt::ISODate), QString::number(qint64(std::llround(price))),
      stNo.trimmed().toLower(),   street.trimmed().toLower(), suburb.trimmed().toLower()}
      .join(QLatin1Char('|'));
}

bool statEditing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace

QDate StatDate(const QString &text) {
  const QString t = text.trimmed().section(QLatin1Char(' '), 0, 0);
  QDate d = TrnDate(t);
  if (!d.isValid())
    d = QDate::fromString(t, Qt::ISODate);
  return d;
}

QList<QPair<int, QString>> ParseVnzRolls(const QByteArray &bytes) {
  QList<QPair<int, QString>> out;
  QStringList lines;
  QString error;
  int errorLine = 0;
  if (!statLines(bytes, lines, error, errorLine))
    return out;
  for (const QString &line : std::as_const(lines)) {
    QStringList f;
    CommaDelimToStringList(line, f, QStringLiteral(","));
    bool ok = false;
    const int n = f.value(0).trimmed().toInt(&ok);
    if (ok && n >= 1 && n <= kStatRolls && f.size() > 1)
      out.append({n, f.value(1).trimmed()});
  }
  return out;
}

QString REINZResidentialRef(const QString &fileName) {
  QString s = QFileInfo(fileName).completeBaseName().toUpper();
  s.remove(6, 2);
  return s;
}

QString RealtyDataRef(const QString &fileName) {
  QString tail = fileName.mid(6);
  tail.remove(1, 1);
  return QStringLiteral("RD") + tail + fileName.mid(4, 2);
}

StatSaleFile ParseREINZResidential(const QByteArray &bytes, const QString &name, const QString &ref) {
  StatSaleFile out;
  out.name = name;
  QStringList lines;
  if (!statLines(bytes, lines, out.error, out.errorLine))
    return out;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty())
      continue;
    QStringList f;
    CommaDelimToStringList(lines[i], f, QStringLiteral(","));
    StatSaleRecord r;
    r.line = i + 1;
    const QString suburb = statSuburb(f.value(4));
    r.control = true;
    r.controlSuburb = suburb;
    r.property.insert(QStringLiteral("Suburb"), suburb);
    r.property.insert(QStringLiteral("Street"), TrnStreet(f.value(5)));
    r.property.insert(QStringLiteral("St_No"), f.value(6).trimmed());
    statNumber(r, r.sale, "ListPrice", f.value(7));
    statNumber(r, r.sale, "SalePrice", f.value(8));
    statDate(r, "SaleDate", f.value(9));
    statDate(r, "ListDate", f.value(10));
    statNumber(r, r.sale, "Beds", f.value(11));
    const QString category = f.value(12).trimmed();
    r.sale.insert(QStringLiteral("Category"), category == QLatin1String("U") ? QStringLiteral("RU") : category);
    r.property.insert(QStringLiteral("Tenure"), f.value(14).trimmed());
    statNumber(r, r.property, "LandArea", f.value(15));
    if (r.property.contains(QStringLiteral("LandArea"))) {
      r.property.insert(QStringLiteral("LandAreaM2"), qRound(r.property.value("LandArea").toDouble()));
      r.property.insert(QStringLiteral("LandAreaUnit"), QStringLiteral("M2"));
    }
    statNumber(r, r.property, "GV", f.value(16));
    r.sale.insert(QStringLiteral("Ref"), ref);
    r.sale.insert(QStringLiteral("Source"), QStringLiteral("R"));
    if (!r.sale.contains(QStringLiteral("SaleDate")) && r.problem.isEmpty())
      r.problem = QStringLiteral("the sale has no date");
    out.records << r;
  }
  return out;
}

StatSaleFile ParseREINZRural(const QByteArray &bytes, const QString &name, const QString &ref) {
  StatSaleFile out;
  out.name = name;
  QStringList lines;
  if (!statLines(bytes, lines, out.error, out.errorLine))
    return out;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty())
      continue;
    QStringList f = lines[i].split(QLatin1Char(',')).mid(0, 18);
    for (QString &v : f) {
      v.remove(QLatin1Char('"'));
      v = v.trimmed();
    }
    StatSaleRecord r;
    r.line = i + 1;
    r.control = true;
    r.controlSuburb = f.value(1);
    r.property.insert(QStringLiteral("District"), f.value(1));
    r.property.insert(QStringLiteral("Suburb"), statSuburb(f.value(2)));
    r.property.insert(QStringLiteral("St_No"), f.value(3));
    r.property.insert(QStringLiteral("Street"), TrnStreet(f.value(4)));
    r.sale.insert(QStringLiteral("Category"), f.value(6));
    statNumber(r, r.property, "LandArea", f.value(7));
    if (r.property.contains(QStringLiteral("LandArea")))
      r.property.insert(QStringLiteral("LandAreaUnit"), QStringLiteral("HA"));
    statNumber(r, r.sale, "ListPrice", f.value(10));
    statNumber(r, r.sale, "SalePrice", f.value(11));
    statDate(r, "ListDate", f.value(12));
    statDate(r, "SaleDate", f.value(13));
    statNumber(r, r.property, "GV", f.value(14));
    r.property.insert(QStringLiteral("Tenure"), f.value(16));
    r.sale.insert(QStringLiteral("CMAComment"), f.value(17));
    r.sale.insert(QStringLiteral("Ref"), ref);
    r.sale.insert(QStringLiteral("Source"), QStringLiteral("R"));
    if (!r.sale.contains(QStringLiteral("SaleDate")) && r.problem.isEmpty())
      r.problem = QStringLiteral("the sale has no date");
    out.records << r;
  }
  return out;
}

StatSaleFile ParseREINZCoSP(const QByteArray &bytes, const QString &name) {
  StatSaleFile out;
  out.name = name;
  QStringList lines;
  if (!statLines(bytes, lines, out.error, out.errorLine))
    return out;
  if (lines.isEmpty()) {
    out.error = QStringLiteral("the file has no heading line");
    out.errorLine = 1;
    return out;
  }
  CommaTextRules csv;
  csv.trim = true;
  const QStringList heads = SplitCommaText(lines[0], csv);
  const auto column = [&](const char *title) {
    for (int i = 0; i < heads.size(); ++i)
      if (heads[i].compare(QLatin1String(title), Qt::CaseInsensitive) == 0)
        return i;
    return -1;
  };
  if (column("Agreement Date") < 0 || column("Sale Price") < 0) {
    out.error = QStringLiteral("the heading line names no \"Agreement Date\" and \"Sale Price\" columns");
    out.errorLine = 1;
    return out;
  }
  for (int i = 1; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty())
      continue;
    const QStringList f = SplitCommaText(lines[i], csv);
    const auto at = [&](const char *title) { return f.value(column(title)); };
    StatSaleRecord r;
    r.line = i + 1;
    r.property.insert(QStringLiteral("St_No"), at("Number"));
    r.property.insert(QStringLiteral("Street"), ProcessStreetName(at("Road Name")).left(30));
    r.property.insert(QStringLiteral("Suburb"), at("Suburb").left(30));
    r.property.insert(QStringLiteral("District"), at("Town/City"));
    statNumber(r, r.sale, "SalePrice", at("Sale Price"));
    statDate(r, "SaleDate", at("Agreement Date"));
    statNumber(r, r.sale, "ListPrice", at("List Price"));
    statDate(r, "ListDate", at("List Date"));
    const QString category = at("Type");
    r.sale.insert(QStringLiteral("Category"), category == QLatin1String("U") ? QStringLiteral("RU") : category);
    statNumber(r, r.sale, "Beds", at("Bedrooms"));
    statNumber(r, r.property, "LandArea", at("Land Area"));
    if (r.property.contains(QStringLiteral("LandArea")))
      r.property.insert(QStringLiteral("LandAreaUnit"), QStringLiteral("M2"));
    const QString floor = at("Floor Area");
    if (!floor.isEmpty()) {
      r.property.insert(QStringLiteral("FloorArea"), floor);
      r.property.insert(QStringLiteral("FloorAreaUnit"), QStringLiteral("M2"));
    }
    statNumber(r, r.property, "GV", at("Valuation"));
    r.sale.insert(QStringLiteral("Ref"), QStringLiteral("REINZ"));
    r.sale.insert(QStringLiteral("Source"), QStringLiteral("R"));
    if (!r.sale.contains(QStringLiteral("SaleDate")) && r.problem.isEmpty())
      r.problem = QStringLiteral("the sale has no agreement date");
    out.records << r;
  }
  return out;
}

QString VNZProposedRef(const QByteArray &bytes, bool &headerOk) {
  const QByteArray header = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
  const QString h = decode8BitText(header).trimmed();
  headerOk = h.startsWith(QLatin1String("Valpak-3 Import file 2.0"));
  return QStringLiteral("VN") + h.mid(35, 6).trimmed();
}

StatSaleFile ParseVNZ(const QByteArray &bytes, const QString &name, const QString &ref,
                      const std::function<QString(int)> &roll, bool control) {
  StatSaleFile out;
  out.name = name;
  QStringList lines;
  if (!statLines(bytes, lines, out.error, out.errorLine))
    return out;
  out.proposedRef = VNZProposedRef(bytes, out.headerOk);
  for (int i = 1; i < lines.size(); ++i) {
    if (lines[i].contains(QLatin1String("[end]")))
      break;
    if (lines[i].trimmed().isEmpty())
      continue;
    QStringList f;
    CommaDelimToStringList(lines[i], f, QStringLiteral(","));
    StatSaleRecord r;
    r.line = i + 1;
    bool found = false;
    const QString suburb = statRollSuburb(f.value(1), roll, found);
    r.withoutSuburb = !found;
    r.control = control;
    r.controlSuburb = suburb;
    r.property.insert(QStringLiteral("Suburb"), found ? suburb : f.value(1).trimmed());
    r.property.insert(QStringLiteral("St_No"), f.value(6));
    r.property.insert(QStringLiteral("Street"), f.value(7));
    r.sale.insert(QStringLiteral("Category"), f.value(8).left(2));
    statDate(r, "SaleDate", f.value(9));
    const QDate sold = r.sale.value(QStringLiteral("SaleDate")).toDate();
    r.sale.insert(QStringLiteral("SalePrice"), statLoose(f.value(10)) + statLoose(f.value(21)));
    statNumber(r, r.property, "GV", f.value(11));
    statNumber(r, r.property, "LV", f.value(12));
    double age = 0;
    if (sold.isValid() && !f.value(13).trimmed().isEmpty() && LegacyNumber(f.value(13), age))
      r.property.insert(QStringLiteral("YearBuilt"), QString::number(sold.year() - qint64(age)));
    double floor = 0, land = 0;
    if (!f.value(14).trimmed().isEmpty() && LegacyNumber(f.value(14), floor)) {
      const qint64 m2 = qint64(std::nearbyint(floor * 10));  // halves to even
      r.property.insert(QStringLiteral("FloorArea"), QString::number(m2));
      r.property.insert(QStringLiteral("FloorAreaM2"), m2);
      r.property.insert(QStringLiteral("FloorAreaUnit"), QStringLiteral("M2"));
    }
    if (!f.value(15).trimmed().isEmpty() && LegacyNumber(f.value(15), land)) {
      const qint64 m2 = qint64(std::nearbyint(land * 10000));
      r.property.insert(QStringLiteral("LandArea"), double(m2));
      r.property.insert(QStringLiteral("LandAreaM2"), m2);
      r.property.insert(QStringLiteral("LandAreaUnit"), QStringLiteral("M2"));
    }
    r.property.insert(QStringLiteral("Tenure"), f.value(22));
    r.property.insert(QStringLiteral("CT"), f.value(23));
    r.property.insert(QStringLiteral("Legal"), f.value(30));
    r.sale.insert(QStringLiteral("Ref"), ref);
    r.sale.insert(QStringLiteral("Source"), QStringLiteral("V"));
    if (!sold.isValid() && r.problem.isEmpty())
      r.problem = QStringLiteral("the sale has no date");
    out.records << r;
  }
  return out;
}

StatSaleFile ParseRealtyData(const QByteArray &bytes, const QString &name, const std::function<QString(int)> &roll) {
  StatSaleFile out;
  out.name = name;
  QStringList lines;
  if (!statLines(bytes, lines, out.error, out.errorLine))
    return out;
  CommaTextRules rules;
  rules.blanksSeparate = true;
  const QString ref = RealtyDataRef(QFileInfo(name).fileName());
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty())
      continue;
    const QStringList f = SplitCommaText(lines[i], rules);
    StatSaleRecord r;
    r.line = i + 1;
    bool found = false;
    const QString suburb = statRollSuburb(f.value(2), roll, found);
    r.withoutSuburb = !found;
    r.property.insert(QStringLiteral("Suburb"), found ? suburb : f.value(2).trimmed());
    r.property.insert(QStringLiteral("St_No"), f.value(6));
    r.property.insert(QStringLiteral("Street"), f.value(7));
    statDate(r, "SaleDate", f.value(8));
    r.sale.insert(QStringLiteral("Category"), f.value(11).left(2));
    r.sale.insert(QStringLiteral("SalePrice"), statLoose(f.value(16)));
    r.property.insert(QStringLiteral("Legal"), f.value(21));
    r.sale.insert(QStringLiteral("Ref"), ref);
    // "RD" of old, which the one-letter source field holds as "R".
    r.sale.insert(QStringLiteral("Source"), QStringLiteral("R"));
    if (!r.sale.contains(QStringLiteral("SaleDate")) && r.problem.isEmpty())
      r.problem = QStringLiteral("the sale has no date");
    out.records << r;
  }
  return out;
}

StatContactFile ParseRPNZ(const QByteArray &bytes, const QString &name) {
  StatContactFile out;
  out.name = name;
  QStringList lines;
  if (!statLines(bytes, lines, out.error, out.errorLine))
    return out;
  for (int i = 1; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty())
      continue;
    QStringList f;
    CommaDelimToStringList(lines[i], f, QStringLiteral(","));
    StatContactRecord r;
    r.line = i + 1;
    QString number, street;
    SplitAddress(f.value(3), number, street);
    r.values = {{"Surname", f.value(0)}, {"StNo", number},       {"Street", street},       {"Add2", f.value(4)},
                {"Add3", f.value(5)},    {"Other1", f.value(6)}, {"Greeting", f.value(7)}, {"Status", "RPNZ"}};
    if (f.value(0).trimmed().isEmpty())
      r.problem = QStringLiteral("the contact has no surname");
    out.records << r;
  }
  return out;
}

StatContactFile ParsePalmDesktop(const QByteArray &bytes, const QString &name) {
  StatContactFile out;
  out.name = name;
  QStringList lines;
  if (!statLines(bytes, lines, out.error, out.errorLine))
    return out;
  CommaTextRules rules;
  rules.blanksSeparate = true;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty())
      continue;
    StatContactRecord r;
    r.line = i + 1;
    QString record = lines[i];
    // A record not ending with a double quote goes on in the next line.
    while (!record.trimmed().endsWith(QLatin1Char('"')) && i + 1 < lines.size())
      record += QLatin1Char(' ') + lines[++i];
    const QStringList f = SplitCommaText(record, rules);
    QString number, street;
    SplitAddress(f.value(9), number, street);
    r.values = {{"Surname", f.value(0).left(50)},
                {"Greeting", f.value(1).left(30)},
                {"Tit_Init", (f.value(2).isEmpty() ? f.value(1) : f.value(2)).left(30)},
                {"Company", f.value(3)},
                {"Ph1", f.value(4)},
                {"Ph2", f.value(5)},
                {"Fax", f.value(6)},
                {"Ph3", f.value(7)},
                {"EMail", f.value(8)},
                {"StNo", number},
                {"Street", street},
                {"Add2", f.value(10)},
                {"Add3", f.value(11)},
                {"Other1", f.value(14)},
                {"Other2", f.value(15)},
                {"Other3", f.value(16)},
                {"Other4", f.value(17)},
                {"ExtraComments", f.value(18)},
                {"Other5", f.value(20)}};
    if (f.value(0).trimmed().isEmpty() && f.value(1).trimmed().isEmpty())
      r.problem = QStringLiteral("the contact has no name");
    out.records << r;
  }
  return out;
}

// ---- Writing sales

TSalesStatWriter::TSalesStatWriter(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log), m_records(dm, log) {}

void TSalesStatWriter::loadPresent() {
  m_loaded = true;
  db::Query q;
  q.setSql(
      QStringLiteral("SELECT s.Source AS src, s.SaleDate AS sold, s.SalePrice AS price, p.St_No AS stno, "
                     "p.Street AS street, p.Suburb AS suburb FROM sales s JOIN property p ON s.Property = p.Code"));
  q.open();
  for (q.first(); !q.eof(); q.next())
    m_presentKeys.insert(statKey(q.field(QStringLiteral("src")).asString(), q.field(QStringLiteral("sold")).asDate(),
                                 q.field(QStringLiteral("price")).asFloat(), q.field(QStringLiteral("stno")).asString(),
                                 q.field(QStringLiteral("street")).asString(),
                                 q.field(QStringLiteral("suburb")).asString()));
}

bool TSalesStatWriter::Write(const StatSaleFile &file, ProgressSink &progress) {
  if (!m_loaded)
    loadPresent();  // the sales present when the read began
  qint64 done = 0;
  for (const StatSaleRecord &r : file.records) {
    const ReadInPlace place{file.name, r.line, r.sale.value(QStringLiteral("Ref")).toString()};
    progress.report(done++, file.records.size());
    if (progress.cancelled())
      m_records.Cancel();
    if (m_records.Cancelled()) {
      m_log.Stopped(place, QStringLiteral("Cancelled"));
      return false;
    }
    if (!r.problem.isEmpty()) {
      m_log.Note(ReadInDecision::Error, place, r.problem);
      continue;
    }
    m_added = false;
    if (m_records.Write(place, [&] { writeSale(place, r); }) && m_added) {
      ++m_read;
      m_withoutSuburb += r.withoutSuburb;
    }
  }
  return true;
}

void TSalesStatWriter::writeSale(const ReadInPlace &place, const StatSaleRecord &r) {
  T__dmRead &dm = m_dm;
  if (r.control && !dm.CheckReadInSuburb(r.controlSuburb, false, true)) {
    m_log.Note(ReadInDecision::Skipped, place,
               r.controlSuburb.isEmpty() ? QStringLiteral("no suburb of its roll number is known")
                                         : QStringLiteral("suburb %1 is not read in").arg(r.controlSuburb));
    return;
  }
  const auto cut = [&](const char *field) {
    return r.property.value(QLatin1String(field)).toString().left(dm.propSales.field(field).size());
  };
  const QString suburb = cut("Suburb"), street = cut("Street"), stNo = cut("St_No");
  const QDate date = r.sale.value(QStringLiteral("SaleDate")).toDate();
  if (m_presentKeys.contains(statKey(r.sale.value(QStringLiteral("Source")).toString(), date,
                                     r.sale.value(QStringLiteral("SalePrice")).toDouble(), stNo, street, suburb))) {
    ++m_present;
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("sale present already"));
    return;
  }
  const int property = FindSaleProperty(dm, suburb, street, stNo);
  if (DuplicateWindow && SaleNearDate(dm, property, date)) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("a sale of the property within 20 days is present"));
    return;
  }
  SaleRowsOpen rows(dm);
  rows.Append(property);
  for (auto it = r.property.cbegin(); it != r.property.cend(); ++it)
    dm.propSales.field(it.key()).setValue(it.value());
  for (auto it = r.sale.cbegin(); it != r.sale.cend(); ++it)
    dm.sales.field(it.key()).setValue(it.value());
  if (dm.propSales.field("Code").asInteger() == 0)
    throw ReadInError(QStringLiteral("the sale has no property"));
  TReadInRecords::Must(dm.sales.post(), QStringLiteral("the sale could not be saved"));
  if (statEditing(dm.propSales))
    TReadInRecords::Must(dm.propSales.post(), QStringLiteral("the sale's property could not be saved"));
  m_log.Note(ReadInDecision::Added, place, QStringLiteral("sale added"));
  m_added = true;
}

// ---- Writing contacts

TStatContactWriter::TStatContactWriter(T__dmRead &dm, TReadInLog &log, Match match)
    : m_dm(dm), m_log(log), m_records(dm, log), m_match(match) {}

bool TStatContactWriter::Write(const StatContactFile &file) {
  for (const StatContactRecord &r : file.records) {
    const ReadInPlace place{file.name, r.line, r.values.value(QStringLiteral("Surname")).toString()};
    if (!r.problem.isEmpty()) {
      m_log.Note(ReadInDecision::Error, place, r.problem);
      continue;
    }
    m_records.Write(place, [&] { writeContact(place, r); });
  }
  return true;
}

void TStatContactWriter::writeContact(const ReadInPlace &place, const StatContactRecord &r) {
  T__dmRead &dm = m_dm;
  QStringList keys;
  if (m_match == Match::SurnameAndAddress)
    keys = {"Surname", "StNo", "Street", "Add2"};
  else
    keys = {"Surname", "Greeting", "Tit_Init"};
  QVariantList values;
  for (const QString &k : std::as_const(keys))
    values << r.values.value(k).toString().left(dm.ChkContact.field(k).size());
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  const bool anywhere = dm.ChkContact.locate(keys, values, anyCase);
  bool existing = false;
  if (anywhere) {
    // Only a contact the user sees is changed; another salesperson's is left alone.
    existing = dm.Contact.locate(QStringLiteral("Code"), dm.ChkContact.field("Code").asInteger());
    if (!existing) {
      m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("the contact is another salesperson's"));
      return;
    }
  }
  db::Table &c = dm.Contact;
  TReadInRecords::Must(existing ? c.edit() : c.append(), QStringLiteral("the contact may not be changed"));
  for (auto it = r.values.cbegin(); it != r.values.cend(); ++it)
    c.field(it.key()).setValue(it.value());
  if (c.field("Status").isNull())
    c.field("Status").setAsString(QStringLiteral("P"));
  TReadInRecords::Must(c.post(), QStringLiteral("the contact could not be saved"));
  m_log.Note(existing ? ReadInDecision::Updated : ReadInDecision::Added, place,
             existing ? QStringLiteral("contact updated") : QStringLiteral("contact added"));
}

}  // namespace kivo
