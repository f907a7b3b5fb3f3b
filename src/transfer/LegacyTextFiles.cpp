// The legacy office text files: checked whole first, then parsed a record at a time and each
// written in a transaction of its own through the read-in module.
#include "transfer/LegacyTextFiles.h"

#include "transfer/ReadInText.h"
#include "transfer/ReadinDS.h"
#include "transfer/SaleRows.h"
#include "transfer/TrnReader.h"

#include "common/Useful.h"

#include "db/Table.h"

#include <QBuffer>

#include <optional>

namespace kivo {

namespace {

void legacySet(db::Dataset &ds, const char *field, const QString &value) { ds.field(field).setAsString(value); }

// A key as the field stores it, looked up so; a cut is named in the read-in's log.
QString legacyKey(db::Dataset &ds, const char *field, const QString &value) {
  return db::fitText(ds.field(field).def(), value);
}

// A number line that may be empty: empty clears the field.
void legacySetNumber(db::Dataset &ds, const char *field, const QString &text) {
  // Emptiness is tested before LegacyNumber because that function reads empty text as 0 and
  // reports success; without the test an empty line would store 0 instead of clearing the field.
  // Text that is no number clears the field too.
  double v = 0;
  if (text.trimmed().isEmpty() || !LegacyNumber(text, v))
    ds.field(field).clear();
  else
    ds.field(field).setAsFloat(v);
}

// The land area of a sales-history line without its unit ("2.5HA", "650 M2", "650").
QString legacyLandArea(const QString &text, QString &unit) {
  // The text goes to capitals first so that "2.5ha" is recognised: it gives "2.5" with unit "HA".
  // "650 m2" gives "650" and leaves `unit` empty, so an empty unit means only that no hectares
  // were named, and the caller picks the default.
  QString land = text.toUpper();
  unit.clear();
  if (land.contains(QLatin1String("HA"))) {
    unit = QStringLiteral("HA");
    land.remove(QLatin1String("HA"));
  }
  land.remove(QLatin1String("M2"));
  return land.trimmed();
}

// The three legacyNeeds checks share one contract: true leaves the record alone, false stores the
// message and the line at fault in it. Chained with && they stop at the first failure, so a later
// check cannot overwrite the first problem.
bool legacyNeedsKey(LegacyRecord &r, int n, const QString &what) {
  if (!r.value(n).trimmed().isEmpty())
    return true;
  r.problem = QStringLiteral("the record has no %1").arg(what);
  r.problemLine = r.lineOf(n);
  return false;
}

// An empty line passes, since LegacyNumber takes it as 0; only text that fails to convert is a
// problem.
bool legacyNeedsNumber(LegacyRecord &r, int n, const QString &what) {
  double v = 0;
  if (LegacyNumber(r.value(n), v))
    return true;
  r.problem = QStringLiteral("the %1 \"%2\" is not a number").arg(what, r.value(n));
  r.problemLine = r.lineOf(n);
  return false;
}

bool legacyNeedsDate(LegacyRecord &r, int n, const QString &what, bool required) {
  const QString text = r.value(n).trimmed();
  // Empty text is judged by `required` alone, and any other text has to parse, so an optional date
  // that is filled in wrongly is still a problem.
  if (text.isEmpty() ? !required : LegacyDate(text).isValid())
    return true;
  r.problem = QStringLiteral("the %1 \"%2\" is not a date").arg(what, text);
  r.problemLine = r.lineOf(n);
  return false;
}

// Marks a bad record but does not drop it: the record is still handed on with `problem` set, and
// readRecords logs and passes over it. Only the file kind is known here, not which read is
// running, so the purchase date of a buyer record is left for writeBuyer to check.
void legacyValidate(LegacyFileKind kind, LegacyRecord &r) {
  switch (kind) {
  case LegacyFileKind::Spers:
  case LegacyFileKind::Solicitors: legacyNeedsKey(r, 1, QStringLiteral("link code")); break;
  case LegacyFileKind::Suburbs: legacyNeedsKey(r, 1, QStringLiteral("suburb")); break;
  case LegacyFileKind::Buyers:
    (void)(legacyNeedsKey(r, 2, QStringLiteral("link code")) &&
           legacyNeedsDate(r, 3, QStringLiteral("entry date"), false) &&
           legacyNeedsNumber(r, 13, QStringLiteral("price")) && legacyNeedsNumber(r, 29, QStringLiteral("bedrooms")));
    break;
  case LegacyFileKind::SalesHistory: {
    QString unit;
    const QString land = legacyLandArea(r.value(9), unit);
    double v = 0;
    // The last operand is negated, unlike the others: the body runs when the four checks before it
    // pass and the land area, stripped of its unit, is still no number. "2.5HA" is tested as "2.5"
    // and passes, "ABOUT 2HA" as "ABOUT 2" and is reported with its text as the file has it.
    if (legacyNeedsDate(r, 16, QStringLiteral("sale date"), true) &&
        legacyNeedsNumber(r, 2, QStringLiteral("list price")) &&
        legacyNeedsNumber(r, 15, QStringLiteral("sale price")) && legacyNeedsNumber(r, 8, QStringLiteral("bedrooms")) &&
        legacyNeedsNumber(r, 12, QStringLiteral("valuation")) && !LegacyNumber(land, v)) {
      r.problem = QStringLiteral("the land area \"%1\" is not a number").arg(r.value(9));
      r.problemLine = r.lineOf(9);
    }
    break;
  }
  }
}

// Restores the contact table's calculated fields when a buyer read ends, however it ends.
class LegacyCalcFieldsOff {
public:
  // The earlier setting is remembered rather than assumed to be on, so a caller that had already
  // switched the calculated fields off gets them back off. The dataset is held by reference and
  // must outlive this object.
  explicit LegacyCalcFieldsOff(db::Dataset &ds) : m_ds(ds), m_was(ds.autoCalcFields()) { ds.setAutoCalcFields(false); }
  ~LegacyCalcFieldsOff() { m_ds.setAutoCalcFields(m_was); }
  // Copying is barred because each copy would restore the setting in its own destructor, the first
  // of them while the read is still running.
  LegacyCalcFieldsOff(const LegacyCalcFieldsOff &) = delete;
  LegacyCalcFieldsOff &operator=(const LegacyCalcFieldsOff &) = delete;

private:
  db::Dataset &m_ds;
  bool m_was;
};

}  // namespace

int LegacyRecordLines(LegacyFileKind kind) {
  switch (kind) {
  case LegacyFileKind::Spers: return 5;
  case LegacyFileKind::Solicitors: return 9;
  case LegacyFileKind::Suburbs: return 2;
  case LegacyFileKind::Buyers: return 34;
  case LegacyFileKind::SalesHistory: return 19;
  }
  return 1;
}

QString LegacyFixedName(LegacyFileKind kind) {
  switch (kind) {
  case LegacyFileKind::Spers: return QStringLiteral("sper.txt");
  case LegacyFileKind::Solicitors: return QStringLiteral("sol.txt");
  case LegacyFileKind::Suburbs: return QStringLiteral("sub.txt");
  case LegacyFileKind::Buyers: return QStringLiteral("kivobuy.txt");
  case LegacyFileKind::SalesHistory: return QStringLiteral("salehist.txt");
  }
  return QString();
}

namespace {

// The parse of ParseLegacyTextStream; a file whose bytes were checked before (`known`) is not
// looked at twice.
bool parseLegacy(QIODevice &in, const QString &name, LegacyFileKind kind, LegacyTextFile &out,
                 const std::function<bool(const LegacyRecord &)> &each, qsizetype block, const LegacyTextFile *known) {
  // `out` is cleared before `known` is looked at, so the two must not be the same object, or the
  // encoding found earlier would be lost.
  out = LegacyTextFile();
  out.name = name;
  out.kind = kind;
  // Returns false so that a caller can write "return refuse(...)". A false result with an empty
  // `error` means something else: the `each` callback asked to stop. TLegacyTextReader::Read
  // relies on that difference.
  const auto refuse = [&](int line, const QString &why) {
    out.error = why;
    out.errorLine = line;
    return false;
  };
  const QString notText = QStringLiteral("the file is not text");
  const char bom[] = "\xEF\xBB\xBF";
  // The byte pass costs a full read of the file, so a second parse takes over the encoding and
  // byte order mark found by the first.
  if (known && known->bytesChecked) {
    out.encoding = known->encoding;
    out.bom = known->bom;
  } else {
    if (!in.reset())
      return refuse(1, QStringLiteral("the file could not be read from its start"));
    // A file in UTF-16 is converted whole, then read as UTF-8.
    const QByteArray start = in.peek(8);
    // `high` is the position of the high byte in each pair: 1 for little-endian, 0 for big-endian.
    // All four pairs must have a zero high byte and an ASCII low byte that is not zero, as in 41
    // 00 62 00 for "Ab". It indexes eight bytes, so the size has to be tested before it is called.
    const auto utf16 = [&start](int high) {
      for (int i = 0; i < 8; i += 2)
        if (start[i + high] != 0 || start[i + 1 - high] == 0 || uchar(start[i + 1 - high]) >= 0x80)
          return false;
      return true;
    };
    // A two-byte mark is enough by itself. Without one the file needs an even size and at least
    // eight bytes, all fitting the pattern. The peek above did not move the read position, so
    // readAll below still gets the file from its first byte.
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF") ||
        (in.size() % 2 == 0 && start.size() == 8 && (utf16(1) || utf16(0)))) {
      QByteArray utf8;
      int badLine = 1;
      if (!ContactTextUtf8(in.readAll(), utf8, badLine))
        return refuse(badLine, notText);
      QBuffer converted(&utf8);
      converted.open(QIODevice::ReadOnly);
      // The converted text goes through the whole parse again with no `known`, so its bytes are
      // checked like those of any other file. The buffer reads from `utf8` in this block, which
      // stays alive until the call returns.
      return parseLegacy(converted, name, kind, out, each, block, nullptr);
    }
    // First every byte: controls no text holds refuse the file, and the code page is decided.
    bool ascii = true, utf8 = true;
    ReadInLines lines(in, ReadInLines::LastEofMark, block);
    QByteArrayView line;
    while (lines.next(line)) {
      // The mark is taken off before the checks so that `ascii` and `utf8` tell of the text alone.
      if (lines.lineNo() == 1 && line.startsWith(bom)) {
        out.bom = true;
        line = line.sliced(3);
      }
      if (!CheckContactTextPart(line, ascii))
        return refuse(lines.lineNo(), notText);
      // One invalid line settles it for the whole file: `utf8` cannot turn true again. Checking
      // line by line is sound because a line feed byte is never part of a longer UTF-8 sequence.
      utf8 = utf8 && isValidUtf8(QByteArray::fromRawData(line.data(), line.size()));
      if (out.bom && !utf8)
        return refuse(1, notText);
    }
    if (lines.failed())
      return refuse(lines.lineNo() + 1, QStringLiteral("the file could not be read: %1").arg(in.errorString()));
    // Plain ASCII text with no mark is Ascii. An "é" stored as C3 A9 makes the file Utf8 as long
    // as every other line is valid too; stored as a lone E9 at the end of a word it is invalid
    // UTF-8 and makes the file Windows1252.
    out.encoding = out.bom || (!ascii && utf8) ? ReadInEncoding::Utf8
                   : ascii                     ? ReadInEncoding::Ascii
                                               : ReadInEncoding::Windows1252;
  }
  out.bytesChecked = true;

  // The byte pass has read to the end, so the device goes back to its start before the records are
  // put together.
  if (!in.reset())
    return refuse(1, QStringLiteral("the file could not be read from its start"));
  ReadInLines lines(in, ReadInLines::LastEofMark, block);
  const int n = LegacyRecordLines(kind);
  const bool trimmed = kind == LegacyFileKind::Buyers || kind == LegacyFileKind::SalesHistory;
  LegacyRecord r;
  int lineCount = 0;  // of the record put together so far
  bool blank = true;
  // The record put together so far is handed on, unless it holds blank lines only (as blank lines
  // at the end of a file do); a short last record has its missing lines empty.
  const auto handOn = [&]() {
    // Nothing is pending when the file ended exactly on a record boundary, which is the normal
    // case for the last call.
    if (lineCount == 0)
      return true;
    bool go = true;
    if (!blank) {
      // Counted with or without a callback, so a counting pass yields the total that the later
      // read shows as its progress.
      ++out.count;
      if (each) {
        while (r.values.size() < n)
          r.values << QString();
        // Validation comes after the padding and before the callback, so the receiver can rely on
        // `problem` being decided and on every line being present.
        legacyValidate(kind, r);
        go = each(r);
      }
    }
    // The state is cleared for blank records as well. A full record's worth of blank lines in the
    // middle of a file is passed over without upsetting the position of the records after it.
    r = LegacyRecord();
    lineCount = 0;
    blank = true;
    return go;
  };
  QByteArrayView raw;
  QString value;
  while (lines.next(raw)) {
    // The break after the last line ends it; it starts no line of its own.
    if (lines.lastLine() && raw.isEmpty())
      break;
    if (lines.lineNo() == 1 && out.bom) {
      // This pass reads the raw bytes afresh, so the mark has to be removed again; left in, it
      // would become part of the first value.
      raw = raw.sliced(3);
      if (raw.startsWith(bom))  // a second mark, which the UTF-8 decoder also drops
        raw = raw.sliced(3);
    }
    if (raw.endsWith('\r'))
      raw.chop(1);
    if (lineCount++ == 0)
      r.line = lines.lineNo();
    if (each) {
      DecodeContactTextPart(raw, out.encoding, value);
      r.values << (trimmed ? value.trimmed() : value);
      blank = blank && r.values.constLast().trimmed().isEmpty();
    } else if (blank) {
      // Counted only: a line with ASCII white space only is blank, one with other ASCII is not,
      // and any other is decoded to tell.
      for (const char c : raw) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
          continue;
        if (uchar(c) >= 0x80) {
          DecodeContactTextPart(raw, out.encoding, value);
          blank = value.trimmed().isEmpty();
        } else {
          blank = false;
        }
        break;
      }
    }
    // A false from the callback ends the parse with `error` left empty.
    if (lineCount == n && !handOn())
      return false;
  }
  // Failure is tested before the last handOn, so a record cut off by a read error is not passed on
  // as if it were a short last record. Records before it have already been handed on by then.
  if (lines.failed())
    return refuse(lines.lineNo() + 1, QStringLiteral("the file could not be read: %1").arg(in.errorString()));
  return handOn();
}

}  // namespace

// With an empty `each` the stream is just checked and counted. With one, records are handed over
// as they are read, so a refusal late in the second pass comes after earlier records were
// delivered.
bool ParseLegacyTextStream(QIODevice &in, const QString &name, LegacyFileKind kind, LegacyTextFile &out,
                           const std::function<bool(const LegacyRecord &)> &each, const LegacyTextFile *checked,
                           qsizetype block) {
  return parseLegacy(in, name, kind, out, each, block, checked);
}

// Keeps the whole file's records in memory. They are moved into `out` once the parse has
// succeeded, so a refused file carries an error and no records.
bool ParseLegacyTextFile(const QByteArray &bytes, const QString &name, LegacyFileKind kind, LegacyTextFile &out) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly))
    return false;
  QList<LegacyRecord> records;
  if (!ParseLegacyTextStream(buffer, name, kind, out, [&records](const LegacyRecord &r) { return records << r, true; }))
    return false;
  out.records = std::move(records);
  return true;
}

// Whatever follows the first blank is dropped, so "12/03/2004 00:00:00" is read as "12/03/2004".
// Trimming comes first because a leading blank would make the first section empty.
QDate LegacyDate(const QString &text) { return TrnDate(text.trimmed().section(QLatin1Char(' '), 0, 0)); }

// "$1,250,000" gives 1250000. Empty text, or a "$" alone, succeeds with 0, so callers that must
// tell an empty line from a zero have to test the text themselves. On failure `value` is 0.
bool LegacyNumber(const QString &text, double &value) {
  QString t = text.trimmed();
  t.remove(QLatin1Char('$'));
  t.remove(QLatin1Char(','));
  t = t.trimmed();
  if (t.isEmpty()) {
    value = 0;
    return true;
  }
  bool ok = false;
  value = t.toDouble(&ok);
  return ok;
}

// The list is tidied as well as extended: "NEWS, ,CARD" with "news" added gives "NEWS,CARD", since
// blank items go and codes are compared without case. Reading the same file again therefore does
// not lengthen the list.
QString LegacyAddType(const QString &types, const QString &code) {
  QStringList items;
  for (const QString &item : types.split(QLatin1Char(',')))
    if (!item.trimmed().isEmpty())
      items << item.trimmed();
  if (!code.trimmed().isEmpty() && !items.contains(code.trimmed(), Qt::CaseInsensitive))
    items << code.trimmed();
  return items.join(QLatin1Char(','));
}

QString LegacyBuyerExtraComments(const LegacyRecord &r) {
  QStringList items;
  for (const auto &[line, label] : {std::pair{14, "Land Area: "}, {15, "Floor Area: "}, {31, "Occupation: "}}) {
    const QString v = r.value(line).trimmed();
    if (!v.isEmpty() && v != QLatin1String("0"))
      items << QLatin1String(label) + v;
  }
  return items.join(QStringLiteral(",  "));
}

// The comparison is exact, so "reinz" in small letters falls to "O" like any other seller. The
// choice matters beyond the stored letter: writeSaleHistory lets an "O" sale update one that is
// already there and skips the other two.
QString LegacySaleSource(const QString &soldBy) {
  if (soldBy == QLatin1String("REINZ"))
    return QStringLiteral("R");
  if (soldBy == QLatin1String("VNZSAL"))
    return QStringLiteral("V");
  return QStringLiteral("O");
}

TLegacyTextReader::TLegacyTextReader(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log), m_records(dm, log) {}

bool TLegacyTextReader::Read(const LegacyTextFile &file, LegacyRead what, ProgressSink &progress) {
  return readRecords(file.name, what, file.records.size(), progress,
                     [&file](const std::function<bool(const LegacyRecord &)> &each) {
                       for (const LegacyRecord &r : file.records)
                         if (!each(r))
                           return false;
                       return true;
                     });
}

bool TLegacyTextReader::Read(QIODevice &in, const LegacyTextFile &checked, LegacyRead what, ProgressSink &progress) {
  return readRecords(checked.name, what, checked.count, progress,
                     [&](const std::function<bool(const LegacyRecord &)> &each) {
                       // A separate object receives this second parse because parseLegacy clears
                       // its output, and `checked` must stay intact as its input.
                       LegacyTextFile again;
                       // The callback writes each record as it is parsed, so the file is not held
                       // in memory. When it returns false for a cancel it has already logged that
                       // itself, and `again.error` is empty.
                       if (ParseLegacyTextStream(in, checked.name, checked.kind, again, each, &checked))
                         return true;
                       // A file changed since it was checked stops the read where it no longer parses.
                       if (!again.error.isEmpty())
                         m_log.Stopped({again.name, again.errorLine}, again.error);
                       return false;
                     });
}

bool TLegacyTextReader::readRecords(const QString &name, LegacyRead what, qint64 total, ProgressSink &progress,
                                    const RecordSource &records) {
  const bool buyers = what == LegacyRead::Buyers || what == LegacyRead::Purchases;
  // Buyers are found by link code among every salesperson's contacts; the filter is back when
  // the read ends.
  std::optional<ContactFilterSuspended> allContacts;
  // Both guards are optional because only reads that touch contacts need them. They are undone in
  // reverse order on every way out, exceptions included.
  std::optional<LegacyCalcFieldsOff> calcOff;
  if (buyers) {
    allContacts.emplace(m_dm);
    calcOff.emplace(m_dm.Contact);
  }
  // The line whose value names the record in the log; in buyer records the link code stands on the
  // second line.
  const int keyLine = what == LegacyRead::Buyers || what == LegacyRead::Purchases ? 2 : 1;
  qint64 done = 0;
  return records([&](const LegacyRecord &r) {
    const ReadInPlace place{name, r.line, r.value(keyLine).trimmed()};
    // Reported before the record is handled, so the first report is 0 and the figure is the number
    // of records already dealt with.
    progress.report(done++, total);
    // The cancel is passed on to `m_records` and then asked of it, so a cancel set there by any
    // other way stops the read at the same point.
    if (progress.cancelled())
      m_records.Cancel();
    if (m_records.Cancelled()) {
      m_log.Stopped(place, QStringLiteral("Cancelled"));
      return false;
    }
    if (!r.problem.isEmpty()) {
      // Logged at the line at fault rather than the record's first line. Returning true keeps the
      // read going; false would end it for all records that follow.
      m_log.Note(ReadInDecision::Error, {name, r.problemLine, place.ref}, r.problem);
      return true;
    }
    // A record that fails is logged with its place and dropped; the read goes on.
    m_records.Write(place, [&] {
      switch (what) {
      case LegacyRead::Spers: writeSper(place, r); break;
      case LegacyRead::Solicitors: writeSol(place, r); break;
      case LegacyRead::Suburbs: writeSuburb(place, r); break;
      case LegacyRead::Buyers: writeBuyer(place, r, false); break;
      case LegacyRead::Purchases: writeBuyer(place, r, true); break;
      case LegacyRead::SalesHistory: writeSaleHistory(place, r); break;
      }
    });
    return true;
  });
}

void TLegacyTextReader::writeSper(const ReadInPlace &place, const LegacyRecord &r) {
  db::Table &t = m_dm.Spers;
  // The search uses the key as cut to the field, which is also what gets stored. Searching with
  // the full text would miss a long code stored earlier and add the salesperson again on each
  // read.
  const QString link = legacyKey(t, "LinkCode", r.value(1));
  const bool existing = t.locate(QStringLiteral("LinkCode"), link);
  TReadInRecords::Must(existing ? t.edit() : t.append(), QStringLiteral("the salesperson could not be changed"));
  legacySet(t, "LinkCode", link);
  legacySet(t, "Surname", r.value(2));
  QString number, street;
  SplitAddress(r.value(3), number, street);
  legacySet(t, "StNo", number);
  legacySet(t, "Street", street);
  legacySet(t, "Ph1", r.value(4));
  legacySet(t, "Ph2", r.value(5));
  legacySet(t, "Sper", QStringLiteral("O"));
  TReadInRecords::Must(t.post(), QStringLiteral("the salesperson could not be saved"));
  m_log.Note(existing ? ReadInDecision::Updated : ReadInDecision::Added, place,
             existing ? QStringLiteral("salesperson updated") : QStringLiteral("salesperson added"));
}

void TLegacyTextReader::writeSol(const ReadInPlace &place, const LegacyRecord &r) {
  db::Table &t = m_dm.Sol;
  const QString link = legacyKey(t, "LinkCode", r.value(1));
  const bool existing = t.locate(QStringLiteral("LinkCode"), link);
  TReadInRecords::Must(existing ? t.edit() : t.append(), QStringLiteral("the solicitor could not be changed"));
  legacySet(t, "LinkCode", link);
  legacySet(t, "Company", r.value(2));
  legacySet(t, "Surname", r.value(3));
  QString number, street;
  SplitAddress(r.value(4), number, street);
  legacySet(t, "StNo", number);
  legacySet(t, "Street", street);
  legacySet(t, "Add2", r.value(5));
  legacySet(t, "Add3", r.value(6));
  legacySet(t, "Ph1", r.value(7));
  legacySet(t, "Ph2", r.value(8));
  legacySet(t, "Fax", r.value(9));
  legacySet(t, "Sper", QStringLiteral("O"));
  TReadInRecords::Must(t.post(), QStringLiteral("the solicitor could not be saved"));
  m_log.Note(existing ? ReadInDecision::Updated : ReadInDecision::Added, place,
             existing ? QStringLiteral("solicitor updated") : QStringLiteral("solicitor added"));
}

void TLegacyTextReader::writeSuburb(const ReadInPlace &place, const LegacyRecord &r) {
  db::Table &t = m_dm.Suburbs;
  // One suburb whatever its case (the control check finds it so): a new one is kept as the file
  // spells it.
  const QString suburb = legacyKey(t, "Suburb", r.value(1).trimmed());
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  const bool existing = t.locate(QStringLiteral("Suburb"), suburb, anyCase);
  TReadInRecords::Must(existing ? t.edit() : t.append(), QStringLiteral("the suburb could not be changed"));
  // An existing suburb keeps its spelling: with "Ponsonby" in the table, "PONSONBY" in the file
  // finds it and changes the other fields only.
  if (!existing)
    legacySet(t, "Suburb", suburb);
  legacySet(t, "OnMarketShare", r.value(2));
  // These two are set on existing suburbs as well, so a read puts them back to the default
  // whatever the office had chosen.
  legacySet(t, "FromREINZ", SuburbDefault);
  legacySet(t, "FromListingTransfers", SuburbDefault);
  TReadInRecords::Must(t.post(), QStringLiteral("the suburb could not be saved"));
  m_log.Note(existing ? ReadInDecision::Updated : ReadInDecision::Added, place,
             existing ? QStringLiteral("suburb updated") : QStringLiteral("suburb added"));
}

void TLegacyTextReader::writeBuyer(const ReadInPlace &place, const LegacyRecord &r, bool purchase) {
  db::Table &c = m_dm.Contact;
  QDate bought;
  if (purchase) {
    // The purchase checks come before the contact is opened for editing, so a record without a
    // purchase or with a bad date leaves the contact untouched.
    if (r.value(21).isEmpty() || r.value(23) != QLatin1String("B")) {
      m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("no purchase"));
      return;
    }
    bought = LegacyDate(r.value(22));
    if (!bought.isValid())
      throw ReadInError(
          QStringLiteral("line %1: the purchase date \"%2\" is not a date").arg(r.lineOf(22)).arg(r.value(22)));
  }
  const QString link = legacyKey(c, "LinkCode", r.value(2));
  const bool existing = c.locate(QStringLiteral("LinkCode"), link);
  // With updates switched off, new contacts are still added. In a purchase read this return also
  // means that no purchase note is made for a contact that is already there.
  if (existing && DontUpdateContacts) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("contact present, not updated"));
    return;
  }
  TReadInRecords::Must(existing ? c.edit() : c.append(), QStringLiteral("the contact %1 may not be changed").arg(link));
  legacySet(c, "LinkCode", link);
  // An empty line keeps the stored date. Text that is no date was already caught by
  // legacyValidate, so the conversion holds here.
  if (!r.value(3).isEmpty())
    c.field("EntDate").setAsDate(LegacyDate(r.value(3)));
  legacySet(c, "Surname", r.value(4));
  legacySet(c, "FormalGreeting", r.value(5));
  // Filled in only when blank, so a greeting typed in the office survives, while the formal
  // greeting above is replaced on each read.
  if (c.field("Greeting").asString().trimmed().isEmpty())
    legacySet(c, "Greeting", r.value(5));
  QString number, street;
  SplitAddress(r.value(6), number, street);
  legacySet(c, "StNo", number);
  legacySet(c, "Street", street);
  legacySet(c, "Add2", r.value(7));
  legacySet(c, "Add3", r.value(8));
  legacySet(c, "Ph1", r.value(9));
  legacySet(c, "Ph1Type", QStringLiteral("W"));
  legacySet(c, "Ph2", r.value(10));
  legacySet(c, "Ph2Type", QStringLiteral("H"));
  legacySet(c, "Sper", r.value(11));
  // The guard is needed because legacySetNumber clears the field for empty text; here an empty
  // line is to leave the stored price alone. Bedrooms below are treated the same way.
  if (!r.value(13).isEmpty())
    legacySetNumber(c, "Price", r.value(13));
  legacySet(c, "Comment", r.value(20));
  if (purchase) {
    // A purchase in March 2004 gives status "B04" and type "P03". The type replaces the contact's
    // whole list, whereas the other branch adds to what is there.
    legacySet(c, "Status", QStringLiteral("B") + bought.toString(QStringLiteral("yy")));
    legacySet(c, "TypeID", QStringLiteral("P") + bought.toString(QStringLiteral("MM")));
  } else {
    QString status = r.value(23).isEmpty() ? QStringLiteral("A") : r.value(23);
    QString types = c.field("TypeID").asString();
    // "V" and "R" are not stored as statuses: both become "C", and the distinction moves into the
    // type list as "VEND" or "REFO".
    if (status == QLatin1String("V")) {
      status = QStringLiteral("C");
      types = LegacyAddType(types, QStringLiteral("VEND"));
    } else if (status == QLatin1String("R")) {
      status = QStringLiteral("C");
      types = LegacyAddType(types, QStringLiteral("REFO"));
    }
    legacySet(c, "Status", status);
    // Type and farm codes are whole codes of their lists.
    const QString t = r.value(24);
    static const QStringList months = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};
    static const QStringList farms = {"FA1", "FA2", "FA3", "FA4", "FA5", "FA6", "FA7", "FA8", "FA9"};
    // A month number such as "03" is stored as the type "P03", the same form a purchase read
    // writes.
    if (months.contains(t))
      types = LegacyAddType(types, QStringLiteral("P") + t);
    if (status == QLatin1String("F") && farms.contains(r.value(12)))
      types = LegacyAddType(types, t);
    // Combined codes are spread over two types: "PN" adds "PH" and "NEWS", "LN" and "CN" each add
    // "CARD" and "NEWS". LegacyAddType leaves out a type the contact already has.
    if (t == QLatin1String("PN")) {
      types = LegacyAddType(types, QStringLiteral("PH"));
      types = LegacyAddType(types, QStringLiteral("NEWS"));
    } else if (t == QLatin1String("LN") || t == QLatin1String("CN")) {
      types = LegacyAddType(types, QStringLiteral("CARD"));
      types = LegacyAddType(types, QStringLiteral("NEWS"));
    } else if (t == QLatin1String("N")) {
      types = LegacyAddType(types, QStringLiteral("NEWS"));
    }
    legacySet(c, "TypeID", types);
    if (!r.value(29).isEmpty())
      legacySetNumber(c, "Bedrooms", r.value(29));
    legacySet(c, "Tit_Init", r.value(30));
    legacySet(c, "Sol", r.value(32));
  }
  legacySet(c, "Category", r.value(12));
  legacySet(c, "Location", r.value(16));
  // Like the greeting, these are written only into an empty field, so they are not refreshed by a
  // later read once anything stands there.
  if (c.field("ExtraComments").asString().trimmed().isEmpty())
    legacySet(c, "ExtraComments", LegacyBuyerExtraComments(r));
  TReadInRecords::Must(c.post(), QStringLiteral("the contact %1 could not be saved").arg(link));
  m_log.Note(existing ? ReadInDecision::Updated : ReadInDecision::Added, place,
             existing ? QStringLiteral("contact updated") : QStringLiteral("contact added"));
  if (!purchase)
    return;

  // The purchase as a completed note of the contact, once for one contact and date.
  const int contact = c.field("Code").asInteger();
  const QString description = QStringLiteral("Bought ") + r.value(21);
  db::Table &act = m_dm.Activity;
  // The description is cut to the field's size because the stored one can be no longer; comparing
  // the full text would miss a long one and add the note again. As it is part of the search, two
  // different references bought on one day get a note each.
  if (act.locate(
          {QStringLiteral("Contact"), QStringLiteral("TypeID"), QStringLiteral("Date_"), QStringLiteral("Description")},
          {contact, QStringLiteral("N"), bought, description.left(act.field("Description").size())})) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("purchase recorded already"));
    return;
  }
  TReadInRecords::Must(act.append(), QStringLiteral("the purchase could not be recorded"));
  act.field("Contact").setAsInteger(contact);
  legacySet(act, "TypeID", QStringLiteral("N"));
  act.field("Date_").setAsDate(bought);
  legacySet(act, "Description", description);
  legacySet(act, "Completed", QStringLiteral("Y"));
  legacySet(act, "ShowOn", QStringLiteral("N"));
  // A reference that matches no listing does not stop the note; it is saved without a link to a
  // listing.
  if (m_dm.Listings.locate(QStringLiteral("Ref"), r.value(21)))
    act.field("Listing").setAsInteger(m_dm.Listings.field("Code").asInteger());
  TReadInRecords::Must(act.post(), QStringLiteral("the purchase could not be recorded"));
  m_log.Note(ReadInDecision::Added, place, QStringLiteral("purchase recorded"));
}

void TLegacyTextReader::writeSaleHistory(const ReadInPlace &place, const LegacyRecord &r) {
  T__dmRead &dm = m_dm;
  // Street, number and suburb are brought to the form the property table holds before the search,
  // each cut to its field. AutoCaps has to run before the suburb is cut and looked up, as the same
  // text is later stored.
  const QString street = legacyKey(dm.chkProp, "Street", TrnStreet(r.value(3)));
  const QString stNo = legacyKey(dm.chkProp, "St_No", r.value(4));
  QString suburb = r.value(5).trimmed();
  AutoCaps(suburb);
  suburb = legacyKey(dm.chkProp, "Suburb", suburb);
  const QString source = LegacySaleSource(r.value(17));
  if (!dm.CheckReadInSuburb(suburb, false, true)) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("suburb %1 is not read in").arg(suburb));
    return;
  }
  const QDate saleDate = LegacyDate(r.value(16));
  const int property = FindSaleProperty(dm, suburb, street, stNo);
  // A sale of the same property within 20 days either side of this one is this sale.
  const bool matched = SaleNearDate(dm, property, saleDate);
  // A present sale is changed only by an "O" record. If a sale of the property on 25 March is
  // there, a "REINZ" record for 10 March, 15 days away, is skipped, while one with any other
  // seller except "VNZSAL" updates it.
  if (matched && source != QLatin1String("O")) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("sale present already"));
    return;
  }
  SaleRowsOpen rows(dm);
  if (matched)
    rows.Edit();
  else
    rows.Append(property);
  db::Dataset &S = dm.sales;
  db::Dataset &P = dm.propSales;
  legacySet(P, "Suburb", suburb);
  legacySet(P, "Street", street);
  legacySet(P, "St_No", stNo);
  legacySet(P, "Tenure", r.value(18));
  legacySet(P, "FloorArea", r.value(10));
  // Unlike the contact's price, an empty number line here clears the stored value, and the same
  // goes for the land area, prices and bedrooms below.
  legacySetNumber(P, "GV", r.value(12));
  QString unit;
  const QString land = legacyLandArea(r.value(9), unit);
  legacySetNumber(P, "LandArea", land);
  // legacyLandArea reports no unit other than "HA", so square metres are filled in as the default
  // where the property has no unit yet.
  if (!unit.isEmpty())
    legacySet(P, "LandAreaUnit", unit);
  else if (P.field("LandAreaUnit").asString().trimmed().isEmpty())
    legacySet(P, "LandAreaUnit", QStringLiteral("M2"));
  legacySet(S, "Ref", r.value(1));
  legacySetNumber(S, "ListPrice", r.value(2));
  legacySetNumber(S, "SalePrice", r.value(15));
  S.field("SaleDate").setAsDate(saleDate);
  legacySet(S, "SoldBy", r.value(17));
  legacySet(S, "Source", source);
  legacySetNumber(S, "Beds", r.value(8));
  legacySet(S, "Category", r.value(7));
  legacySet(S, "ListBy", r.value(6));
  if (S.field("CMAComment").asString().trimmed().isEmpty())
    legacySet(S, "CMAComment", r.value(14));
  // Checked before the post, so that a sale without a property behind it is turned into a failed
  // record instead of being saved.
  if (P.field("Code").asInteger() == 0)
    throw ReadInError(QStringLiteral("the sale has no property"));
  // The sale posts its property first.
  TReadInRecords::Must(S.post(), QStringLiteral("the sale could not be saved"));
  m_log.Note(matched ? ReadInDecision::Updated : ReadInDecision::Added, place,
             matched ? QStringLiteral("office sale updated") : QStringLiteral("sale added"));
}

}  // namespace kivo
