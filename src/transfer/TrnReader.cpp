// The transfer-file reader: the whole file checked first, then parsed again and written record by
// record through the read-in module.
#include "transfer/TrnReader.h"

#include "transfer/ReadInText.h"
#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "common/Windows1252.h"
#include "data/core/KivoGlobalData.h"

#include "db/Table.h"

#include <QBuffer>
#include <QRegularExpression>

namespace kivo {

namespace {

// Columns count from 1 and both ends are included: col(line, 7, 16) is line.mid(6, 10). A line
// that stops short gives what there is, down to an empty text, so callers need no length check.
QString col(const QString &line, int from, int to) { return line.mid(from - 1, to - from + 1); }

// Used in the refusal text only. The scan in parseTrn spells the same mark again as bytes, so the
// two have to be changed together.
const QString kAdvertEnd = QStringLiteral("@@@@@@@@@@@");

void setText(db::Dataset &ds, const char *field, const QString &value) { ds.field(field).setAsString(value); }

// A date field from a value line: empty clears it, a value that is not a date leaves it.
void setLooseDate(db::Dataset &ds, const char *field, const QString &value) {
  // Empty and unreadable differ on purpose: an empty value wipes the stored date, while one such
  // as "TBA" fails TrnDate and keeps what the field had.
  if (value.isEmpty()) {
    ds.field(field).clear();
    return;
  }
  const QDate d = TrnDate(value);
  if (d.isValid())
    ds.field(field).setAsDate(d);
}

// One entry can serve several codes: "S|1" matches a value of "S", "s" or "1".
struct CodedText {
  const char *codes;  // codes separated by '|'
  const char *text;
};

// One piece of the built text. `label` decides how the value is shown, and `coded` is looked at
// only when `label` is null.
struct FeatureItem {
  int line;
  // An empty label is not the same as nullptr: "" puts the bare value into the text, nullptr looks
  // it up in `coded`.
  const char *label;  // a labelled item; nullptr: coded
  QList<CodedText> coded;
};

// Joins items with a comma and four blanks. An empty item adds no separator either, which is how a
// code that codedText does not know drops out of the text.
void append(QString &into, const QString &item) {
  if (item.isEmpty())
    return;
  if (!into.isEmpty())
    into += QStringLiteral(",    ");
  into += item;
}

// The whole value has to equal a code, without regard to case. The first match wins, and an
// unknown code gives an empty text, not the code itself.
QString codedText(const QString &value, const QList<CodedText> &codes) {
  for (const CodedText &c : codes)
    for (const QString &code : QString::fromLatin1(c.codes).split(QLatin1Char('|')))
      if (value.compare(code, Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(c.text);
  return QString();
}

QString buildText(const TrnListing &l, const QList<FeatureItem> &items) {
  QString out;
  for (const FeatureItem &item : items) {
    const QString value = l.value(item.line);
    if (value.trimmed().isEmpty())
      continue;
    // The test is for null, so items with an empty label come this way too and keep their value as
    // it is.
    if (item.label)
      append(out, QString::fromUtf8(item.label) + value);
    else
      append(out, codedText(value, item.coded));
  }
  return out;
}

// `n` counts from 1. QStringList::value gives an empty text outside the list, so a short list of
// labels leaves the value without one.
QString label(const QStringList &exLabels, int n) { return exLabels.value(n - 1); }

// The vendor's contact type from the listing's status.
QString vendorType(const QString &status) {
  // A status not listed here gives an empty type, which writeListing takes as "leave TypeID
  // alone".
  static const QHash<QString, QString> types = {{"A", "VEND"}, {"C", "VEND"}, {"P", "VEAP"}, {"F", "VEFO"},
                                                {"S", "VESA"}, {"W", "VEW"},  {"B", "VESF"}};
  return types.value(status);
}

// A date with an optional time after it ("03/03/2007 10:15:00").
QDate alterationDate(const QString &text) { return TrnDate(text.section(QLatin1Char(' '), 0, 0)); }

}  // namespace

// Reads day/month/year. An invalid QDate is the only sign of failure, so callers have to test
// isValid(); a day that does not exist, such as 31/02/2007, comes back invalid too.
QDate TrnDate(const QString &text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('/'));
  if (parts.size() != 3)
    return QDate();
  bool okD = false, okM = false, okY = false;
  const int day = parts[0].toInt(&okD);
  const int month = parts[1].toInt(&okM);
  int year = parts[2].toInt(&okY);
  // The year may have one, two or four digits; three digits, more than four or none are refused.
  if (!okD || !okM || !okY || parts[2].size() == 3 || parts[2].isEmpty() || parts[2].size() > 4)
    return QDate();
  // Short years turn at 50: "07" becomes 2007 and "49" 2049, but "50" becomes 1950. A year written
  // with four digits is taken as it stands.
  if (parts[2].size() <= 2)
    year += year < 50 ? 2000 : 1900;
  return QDate(year, month, day);
}

// Never fails: what is left after the drops is a number or counts as 0. "$1,250,000" gives
// 1250000, "TBA" gives 0. The listing's bedrooms and land area go through here as well, so an
// unreadable one is stored as 0.
double TrnMoney(const QString &text) {
  // Upper case first, because the drops below match case: "tba" and "New" have to go as well.
  QString t = text.toUpper();
  for (const char *drop : {"$", ",", "TBA", "NEW"})
    t.remove(QLatin1String(drop));
  bool ok = false;
  const double v = t.trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

// Writes out a shortened street type so that the same street is spelled the same way when
// writeListing looks up a known property. "High St" becomes "High Street".
QString TrnStreet(const QString &text) {
  QString s = text.trimmed();
  // Has to come before the replacements, which match case: they look for " St ", not " st ".
  StrCapsFirst(s, false);
  // The added blank lets a short form at the very end match; it is taken off again on return. A
  // leading "St", as in "St Johns Rd", has no blank before it and stays.
  s += QLatin1Char(' ');
  for (const auto &[shortForm, longForm] :
       {std::pair{" St ", " Street "}, {" Rd ", " Road "}, {" Dr ", " Drive "}, {" Tce ", " Terrace "}})
    s.replace(QLatin1String(shortForm), QLatin1String(longForm));
  return s.chopped(1);
}

QString TrnCommentsText(const TrnListing &l, const QStringList &exLabels) {
  QList<FeatureItem> items = {{76, "Cmt: ", {}},
                              {77, "", {}},
                              {78, "General Cmts:", {}},
                              {79, "", {}},
                              {80, "", {}},
                              {81, "", {}},
                              {82, "", {}},
                              {83, "", {}},
                              {69, "Referal:", {}},
                              {70, "Ref By:", {}},
                              {30, "Vend Funded Ad $", {}},
                              {33, "Other Funded Ad $", {}},
                              {32, "Tenant: ", {}},
                              {91, "Tenant Ph:", {}},
                              {34, "Urgency: ", {}},
                              {35, " ", {}},
                              {36, "Sign:", {}}};
  QString out = buildText(l, items);
  for (int line = 104; line <= 117; ++line) {
    const QString value = l.value(line);
    if (!value.trimmed().isEmpty())
      append(out, label(exLabels, line - 98) + value);
  }
  return out;
}

QString TrnFeaturesText(const TrnListing &l, const QStringList &exLabels) {
  const QList<FeatureItem> items = {
      {38, nullptr, {{"Y", "Separate Lounge"}}},
      {39, nullptr, {{"Y", "Separate Dining"}}},
      {40, nullptr, {{"Y", "View"}}},
      {41, nullptr, {{"L", "Lounge/Dining Area"}, {"K", "Kitchen/Dining Area"}}},
      {42, nullptr, {{"Y", "Separate Laundry"}}},
      {44, nullptr, {{"Y", "Separate Kitchen"}}},
      {43, nullptr, {{"Y", "Pantry"}}},
      {47,
       nullptr,
       {{"Y", "Dishwaser"}, {"G", "Gas Water Heating"}, {"E", "Electric Water Heating"}, {"W", "Wetback"}}},
      {45, nullptr, {{"Y", "Open Living"}}},
      {49, "Toilets:", {}},
      {50, nullptr, {{"Y", "Ensuite"}}},
      {48, nullptr, {{"Y", "Separate Shower"}, {"S", "Shub"}, {"O", "Shower over Bath"}}},
      {52, "Baths:", {}},
      {46, nullptr, {{"G", "Gas Heating"}, {"E", "Electric Heating"}}},
      {51, nullptr, {{"Y", "Fireplace"}, {"G", "Gas Fire"}, {"W", "WoodBurner"}}},
      {53, nullptr, {{"Y", "Spare/Rumpus"}}},
      {56, nullptr, {{"S", "Study"}, {"P", "Sunporch"}, {"B", "Study, Sunporch"}}},
      {57, nullptr, {{"Y", "Family Room"}}},
      {84, "Extra Living:", {}},
      {54, nullptr, {{"P", "Swim"}, {"S", "Spa"}, {"B", "Spa, Pool"}}},
      {73, "View:", {}},
      {58, nullptr, {{"Y", "Workshop"}}},
      {59,
       nullptr,
       {{"S|1", "Single Garage"},
        {"D|2", "Double garage"},
        {"T|3", "Triple garage"},
        {"4", "4 Car Garage"},
        {"5", "5 Car Garage"},
        {"6", "6 Car Garage"},
        {"7", "7 Car Garage"}}},
      {60, nullptr, {{"S|1", "Single Carport"}, {"D|2", "Double Carport"}, {"T|3", "Triple Carport"}}},
      {61, nullptr, {{"S|1", "Single Carpad"}, {"D|2", "Double Carpad"}, {"T|3", "Triple Carpad"}}},
      {62, "Interior Walls:", {}},
      {65, "Interior Cond:", {}},
      {89, "Insulation:", {}},
      {63, "Exterior Walls:", {}},
      {98, "Exterior Cond:", {}},
      {55, nullptr, {{"A", "Alumin. Joinery"}, {"W", "Wood Joinery"}, {"B", "Alumin. & Wood Joinery"}}},
      {64, "Roof:", {}},
      {68, "Contour:", {}},
      {71, "Piles:", {}},
      {88, "Fences:", {}},
      {86, "Low Maint:", {}}};
  QString out = buildText(l, items);
  for (int line = 99; line <= 103; ++line) {
    const QString value = l.value(line);
    if (!value.trimmed().isEmpty())
      append(out, label(exLabels, line - 98) + value);
  }
  return out;
}

namespace {

// The parse of ParseTrnStream; a file whose bytes were checked before (`known`) is not looked at
// twice.
bool parseTrn(QIODevice &in, const QString &name, TrnFile &trn, const TrnRecordHandlers &handlers, qsizetype block,
              const TrnFile *known) {
  // Clears whatever an earlier parse left, the error included. `known` must therefore be another
  // object than `trn`, since it is read only after this.
  trn = TrnFile();
  trn.name = name;
  bool failed = false;
  // Ends the parse with a line and a reason. Once `failed` is set the device's own error replaces
  // `why`, so a read that broke off is not reported as a record cut short.
  const auto refuse = [&](int line, const QString &why) {
    trn.errorLine = line;
    trn.error = failed ? QStringLiteral("the file could not be read: %1").arg(in.errorString()) : why;
    return false;
  };
  // First every byte: a NUL refuses the file, and its text is UTF-8 only when all of it is (no
  // line break falls inside a UTF-8 character, so the lines are checked one by one). Old DOS copies
  // end the file with end-of-file marks (Ctrl-Z), on a line of their own or not: they are no part
  // of the text.
  trn.bytesChecked = true;
  trn.utf8 = true;
  if (known && known->bytesChecked) {
    trn.utf8 = known->utf8;
  } else {
    // The file is gone through twice, so the device must be able to go back to its start; a
    // sequential one is refused here.
    if (!in.reset())
      return refuse(1, QStringLiteral("the file could not be read from its start"));
    ReadInLines lines(in, ReadInLines::EveryEofMark, block);
    QByteArrayView line;
    while (lines.next(line)) {
      if (line.contains('\0'))
        return refuse(1, QStringLiteral("the file is not text"));
      trn.utf8 = trn.utf8 && isValidUtf8(QByteArray::fromRawData(line.data(), line.size()));
    }
    // The loop above ends the same way at the end of the file and at a read error; only failed()
    // tells them apart. The line named is the one after the last line read.
    failed = lines.failed();
    if (failed)
      return refuse(lines.lineNo() + 1, QString());
  }
  if (!in.reset())
    return refuse(1, QStringLiteral("the file could not be read from its start"));
  const bool utf8 = trn.utf8;
  // Without handlers the records' values are not decoded: only what can refuse the file is looked
  // at, on the bytes where the text would read the same.
  const bool decode = handlers.listing || handlers.alteration || handlers.activity;
  // A second pass with the same treatment of end-of-file marks as the first, so both count lines
  // alike.
  ReadInLines lines(in, ReadInLines::EveryEofMark, block);
  QByteArrayView raw;
  QString line;
  // Turns `raw` into `line`. Both are shared by the lambdas here, so `line` belongs to the current
  // `raw` only after this has run.
  const auto decodeRaw = [&] {
    if (!utf8)
      DecodeContactTextPart(raw, ReadInEncoding::Windows1252, line);
    else if (lines.lineNo() == 1)
      line = QString::fromUtf8(raw);  // as the start of the whole text decodes
    else
      DecodeContactTextPart(raw, ReadInEncoding::Utf8, line);
  };
  // The next line, decoded unless `rawOnly`.
  const auto next = [&](bool rawOnly = false) {
    // False means either the end of the file or a read error. `failed` keeps the difference for
    // refuse() and for the test at the end of the parse.
    if (!lines.next(raw)) {
      failed = lines.failed();
      return false;
    }
    // Takes off the carriage return of a CR LF line end, so that both kinds of line end give the
    // same columns and the same blank lines.
    if (raw.endsWith('\r'))
      raw.chop(1);
    if (!rawOnly)
      decodeRaw();
    return true;
  };
  // Whether the raw line reads as blank: ASCII white space only, else its text decides.
  const auto blankRaw = [&] {
    // Settles nearly every line on its bytes, without decoding. '\t' to '\r' are the codes 9 to
    // 13: tab, line feed, vertical tab, form feed and carriage return.
    for (const char c : raw) {
      if (c == ' ' || (c >= '\t' && c <= '\r'))
        continue;
      // A plain ASCII character that is not white space settles it. A byte from 0x80 up may be
      // part of a blank, such as a no-break space, so only the decoded text can tell.
      if (uchar(c) < 0x80)
        return false;
      decodeRaw();
      return line.trimmed().isEmpty();
    }
    return true;
  };

  // The four header lines are decoded even without handlers, since the date and the line count in
  // them can refuse the file.
  QString header[4];
  for (int k = 0; k < 4; ++k) {
    if (!next())
      return refuse(k + 1, QStringLiteral("the header is cut short"));
    header[k] = line;
  }
  const QString dateText = col(header[2], 7, 16).trimmed();
  // The length of the header's date stands for the whole file: "03/03/2007" has ten characters,
  // "03/03/07" eight. The columns of the later records depend on it.
  trn.tenCharacterDates = dateText.size() == 10;
  trn.transferDate = TrnDate(dateText);
  if (!trn.transferDate.isValid())
    return refuse(3, QStringLiteral("the transfer date \"%1\" is not a date").arg(dateText));
  // Columns 33 to 37 hold how many lines follow each "NEW" line. A wrong count would put every
  // later record out of step, hence the refusal.
  const QString nText = col(header[3], 33, 37).trimmed();
  bool ok = false;
  trn.n = nText.toInt(&ok);
  if (!ok || trn.n < 1)
    return refuse(4, QStringLiteral("the number of lines of a listing \"%1\" is not a number from 1 up").arg(nText));
  // Columns behind a record's date move right by this much. An alteration's reference is in
  // columns 30 to 37 with short dates and 32 to 39 with long ones.
  const int d = trn.tenCharacterDates ? 2 : 0;

  bool ended = false;
  // Listings, to the first line that does not begin "NEW".
  for (;;) {
    // Running out of lines here is no error in itself: a file may end after its listings. If it
    // was a read error, the test at the end of the parse catches it.
    if (!next(true)) {
      ended = true;
      break;
    }
    // The line that ends the listings is used up here; the alterations start with the one after
    // it.
    if (!raw.startsWith("NEW"))
      break;
    TrnListing l;
    l.line = lines.lineNo();
    for (int k = 0; k < trn.n; ++k) {
      // All `n` lines have to be there, but only the first kTrnValueLines are decoded and kept.
      const bool wanted = decode && k < kTrnValueLines;
      if (!next(!wanted))
        return refuse(l.line, QStringLiteral("the listing record is cut short (%1 lines expected)").arg(trn.n));
      if (wanted)
        l.values << line.trimmed();
    }
    // A handler that says no ends the parse with `trn.error` still empty. TTrnReader::Read relies
    // on this to tell a stopped write from a file that does not parse.
    if (handlers.listing && !handlers.listing(trn, l))
      return false;
  }
  // Alterations, to the first empty line.
  while (!ended) {
    if (!next(true)) {
      ended = true;
      break;
    }
    // Taken before the advert's further lines are read, so that errors and log entries name the
    // line the record starts on.
    const int lineNo = lines.lineNo();
    if (blankRaw())
      break;
    TrnAlteration a;
    a.line = lineNo;
    // Looked at on the bytes, because `a.code` is empty when nothing is decoded, and an advert's
    // extra lines have to be walked even then.
    const bool advert = raw.startsWith("ADP");
    if (decode) {
      // next(true) left `line` as it was, so it must be decoded before any column is taken from
      // it.
      decodeRaw();
      a.code = col(line, 1, 3).trimmed();
      a.dateText = col(line, 5, 12 + d).trimmed();
      a.ref = col(line, 30 + d, 37 + d).trimmed();
      a.oldValue = col(line, 39 + d, 98 + d).trimmed();
      a.newValue = col(line, 100 + d, 159 + d).trimmed();
    }
    // An advert goes on over further lines: one heading, then the text and the features, each
    // closed by its own line of marks.
    if (advert) {
      if (!next(!decode))
        return refuse(lineNo, QStringLiteral("the advert has no heading"));
      a.heading = line.trimmed();
      // Two blocks in a fixed order. With only one closing mark in the file the second block runs
      // on to the end, and the file is refused.
      for (QString *part : {&a.text, &a.features}) {
        for (;;) {
          if (!next(true))
            return refuse(lineNo, QStringLiteral("the advert does not end with \"%1\"").arg(kAdvertEnd));
          // A line that holds the mark ends the block and is dropped whole, whatever else is on
          // it.
          if (raw.contains(QByteArrayView("@@@@@@@@@@@")))
            break;
          // Lines are added as they stand, neither trimmed nor given anything between them.
          if (decode) {
            decodeRaw();
            *part += line;
          }
        }
      }
    }
    if (handlers.alteration && !handlers.alteration(trn, a))
      return false;
  }
  // Activities, after one line that is not read; nothing in them refuses the file.
  if (!ended && next(true)) {
    // Without handlers the activities are not walked at all.
    while (decode && next(true)) {
      if (blankRaw())
        continue;
      decodeRaw();
      TrnActivity a;
      a.line = lines.lineNo();
      a.ref = col(line, 10, 17).trimmed();
      // Kept with its padding: writeActivity shows the code as it stands in the file and trims it
      // only to compare.
      a.linkCode = col(line, 19, 24);
      a.dateText = col(line, 26, 33 + d).trimmed();
      a.type = col(line, 35 + d, 35 + d);
      a.description = col(line, 37 + d, 76 + d).trimmed();
      if (handlers.activity && !handlers.activity(trn, a))
        return false;
    }
  }
  // A read error ends the loops above just as the end of the file does. Without this test a file
  // that broke off between records would pass as complete.
  if (failed)
    return refuse(lines.lineNo() + 1, QString());
  return true;
}

}  // namespace

bool ParseTrnStream(QIODevice &in, const QString &name, TrnFile &trn, const TrnRecordHandlers &handlers,
                    const TrnFile *checked, qsizetype block) {
  return parseTrn(in, name, trn, handlers, block, checked);
}

// The form for a file held in memory: collects the records the stream parse hands out, which the
// parse itself does not put into `trn`.
bool ParseTrnFile(const QByteArray &bytes, const QString &name, TrnFile &trn) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly))
    return false;
  QList<TrnListing> listings;
  QList<TrnAlteration> alterations;
  QList<TrnActivity> activities;
  const TrnRecordHandlers keep{[&](const TrnFile &, const TrnListing &l) { return listings << l, true; },
                               [&](const TrnFile &, const TrnAlteration &a) { return alterations << a, true; },
                               [&](const TrnFile &, const TrnActivity &a) { return activities << a, true; }};
  if (!ParseTrnStream(buffer, name, trn, keep))
    return false;
  // Moved over only after the parse went through, so a refused file carries its error and no
  // records.
  trn.listings = std::move(listings);
  trn.alterations = std::move(alterations);
  trn.activities = std::move(activities);
  return true;
}

TTrnReader::TTrnReader(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log), m_records(dm, log) {}

namespace {

QStringList trnExLabels() {
  QStringList exLabels;
  for (int n = 1; n <= 19; ++n)
    exLabels << kivoIni().readString(QStringLiteral("Labels"), QStringLiteral("ExLabel%1").arg(n));
  return exLabels;
}

}  // namespace

// Listings go first because the later records look their listing up by its reference and may mean
// one that this very file adds. The first record that stops the run also keeps finish() from being
// reached.
bool TTrnReader::Read(const TrnFile &trn) {
  const QStringList exLabels = trnExLabels();
  for (const TrnListing &l : trn.listings)
    if (!readListing(trn, l, exLabels))
      return false;
  for (const TrnAlteration &a : trn.alterations)
    if (!readAlteration(trn, a))
      return false;
  for (const TrnActivity &a : trn.activities)
    if (!readActivity(trn, a))
      return false;
  return finish(trn);
}

// Parses and writes in one go, so no list of records is held in memory. `checked` must come from a
// parse of the same file: its encoding is taken over without looking at the bytes again.
bool TTrnReader::Read(QIODevice &in, const TrnFile &checked) {
  const QStringList exLabels = trnExLabels();
  const TrnRecordHandlers write{[&](const TrnFile &trn, const TrnListing &l) { return readListing(trn, l, exLabels); },
                                [&](const TrnFile &trn, const TrnAlteration &a) { return readAlteration(trn, a); },
                                [&](const TrnFile &trn, const TrnActivity &a) { return readActivity(trn, a); }};
  TrnFile trn;
  // Two ways to end up here. With an error the file did not parse and that is logged now; without
  // one a record stopped the run and stopped() has logged it. Records before that point have
  // already been handed to their writers.
  if (!ParseTrnStream(in, checked.name, trn, write, &checked)) {
    // A file changed since it was checked stops the read where it no longer parses.
    if (!trn.error.isEmpty())
      m_log.Stopped({trn.name, trn.errorLine}, trn.error);
    return false;
  }
  return finish(trn);
}

// Cancelling is looked at before the write begins, so it takes effect between records.
// readAlteration and readActivity work the same way.
bool TTrnReader::readListing(const TrnFile &trn, const TrnListing &l, const QStringList &exLabels) {
  const ReadInPlace place{trn.name, l.line, l.value(1)};
  if (m_records.Cancelled() || !m_records.Write(place, [&] { writeListing(trn, l, exLabels); }))
    return stopped(place);
  return true;
}

bool TTrnReader::readAlteration(const TrnFile &trn, const TrnAlteration &a) {
  const ReadInPlace place{trn.name, a.line, a.ref};
  if (m_records.Cancelled() || !m_records.Write(place, [&] { writeAlteration(trn, a); }))
    return stopped(place);
  return true;
}

bool TTrnReader::readActivity(const TrnFile &trn, const TrnActivity &a) {
  const ReadInPlace place{trn.name, a.line, a.ref};
  if (m_records.Cancelled() || !m_records.Write(place, [&] { writeActivity(trn, a); }))
    return stopped(place);
  return true;
}

// Gives back false so that callers can log and leave in one statement.
bool TTrnReader::stopped(const ReadInPlace &place) {
  m_log.Stopped(place, m_records.Cancelled() ? QStringLiteral("Cancelled") : QStringLiteral("Error"));
  return false;
}

bool TTrnReader::finish(const TrnFile &trn) {
  // Read to its end: the office's last transfer is this file's date.
  const bool stamped = m_records.Write({trn.name, 3}, [&] {
    Create_dmKivoGlobal();
    db::Table &sys = dmKivoGlobal()->tSystemFile;
    TReadInRecords::Must(dmKivoGlobal()->EditSystemFile(), QStringLiteral("the system record could not be changed"));
    sys.field("LastTransfer").setAsDate(trn.transferDate);
    TReadInRecords::Must(sys.post(), QStringLiteral("the system record could not be saved"));
  });
  if (!stamped)
    return stopped({trn.name, 3});
  // The copy in memory follows only once the system record is saved, so it does not run ahead of
  // the stored date.
  if (TPermission *p = UserPermission())
    p->LastTransfer = QDateTime(trn.transferDate, QTime(0, 0));
  return true;
}

// Checks first, then finds or adds the listing, links a known property, fills listing, property,
// vendor and advert, and saves them with one post at the end. The log entry comes after that post.
void TTrnReader::writeListing(const TrnFile &trn, const TrnListing &l, const QStringList &exLabels) {
  Q_UNUSED(trn);
  T__dmRead &dm = m_dm;
  const ReadInPlace place{trn.name, l.line, l.value(1)};
  const QString ref = l.value(1);
  QString street = TrnStreet(l.value(6));
  QString suburb = l.value(8).trimmed();
  AutoCaps(suburb);
  // A suburb that is not read in is a normal skip, decided before any row is touched; the run goes
  // on.
  if (!dm.CheckReadInSuburb(suburb, true, false)) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("suburb %1 is not read in").arg(suburb));
    return;
  }
  // A status date that is not a date is an error of the record.
  const QString statusDate = l.value(5);
  // Tested before anything is edited or added. The listing's other dates go through setLooseDate,
  // which passes over a value that is not a date.
  if (!statusDate.isEmpty() && !TrnDate(statusDate).isValid())
    throw ReadInError(QStringLiteral("the status date \"%1\" is not a date").arg(statusDate));

  bool relinkProperty = false;
  // The reference decides between update and add. A known property is looked for only when the
  // listing is new; an existing listing keeps the property it has.
  const bool existing = dm.Listings.locate(QStringLiteral("Ref"), ref);
  if (existing) {
    TReadInRecords::Must(dm.Listings.edit(), QStringLiteral("the listing %1 may not be changed").arg(ref));
    // A listing without its property or vendor row (older data) gets the one this line fills:
    // the listing's edit leaves a detail without a row alone.
    for (db::Dataset *detail : {static_cast<db::Dataset *>(&dm.Prop), static_cast<db::Dataset *>(&dm.Vendor)})
      if (detail->isActive() && detail->isEmpty())
        TReadInRecords::Must(detail->insert(), QStringLiteral("the listing %1 may not be changed").arg(ref));
  } else {
    TReadInRecords::Must(dm.Listings.append(), QStringLiteral("the listing could not be added"));
    // Looked up as they are stored; a cut is named in the log.
    suburb = db::fitText(dm.Prop.field("Suburb").def(), suburb);
    street = db::fitText(dm.Prop.field("Street").def(), street);
    const QString stNo = db::storedText(dm.Prop.field("St_No").def(), l.value(7));
    // Without a street number nothing is looked up: otherwise all unnumbered properties of one
    // street would count as the same.
    if (!stNo.isEmpty() &&
        dm.chkProp.locate({QStringLiteral("Suburb"), QStringLiteral("Street"), QStringLiteral("St_No")},
                          {suburb, street, stNo})) {
      // The property is known already: the listing takes it.
      const int code = dm.chkProp.field("Code").asInteger();
      // Drops the property row begun along with the new listing, which would otherwise be saved as
      // a second copy of the known one.
      dm.Prop.cancel();
      dm.Listings.field("Property").setAsInteger(code);
      // While the link is on, the property rows follow the listing. It has to be off for the
      // locate below to reach the known property by its code.
      dm.Prop.setMasterLinkActive(false);
      relinkProperty = true;
      TReadInRecords::Must(dm.Prop.locate(QStringLiteral("Code"), code) && dm.Prop.edit(),
                           QStringLiteral("the property could not be changed"));
    }
  }
  // Turns the master link on again when the method is left, after the post or through an
  // exception. With `on` false it does nothing.
  struct Relink {
    T__dmRead &dm;
    bool on;
    // The number of exceptions under way at the start. A higher number in the destructor means
    // this scope is being left by a new one, which restoreAfterScope is told.
    int inFlight = std::uncaught_exceptions();
    ~Relink() {
      if (on)
        db::restoreAfterScope(dm.Prop, std::uncaught_exceptions() > inFlight,
                              [this] { dm.Prop.setMasterLinkActive(true); });
    }
  } relink{dm, relinkProperty};

  db::Dataset &L = dm.Listings;
  db::Dataset &P = dm.Prop;
  db::Dataset &V = dm.Vendor;
  setText(L, "Ref", ref);
  L.field("CurrPrice").setAsFloat(TrnMoney(l.value(2)));
  // An empty status is stored as "A". The vendor type further down is taken from the stored field,
  // so such a listing gets "VEND".
  setText(L, "Status", l.value(3).isEmpty() ? QStringLiteral("A") : l.value(3));
  L.field("ListPrice").setAsFloat(TrnMoney(l.value(4)));
  setLooseDate(L, "StatusDate", statusDate);
  setText(P, "Street", street);
  setText(P, "St_No", l.value(7));
  setText(P, "Suburb", suburb);
  setText(L, "ListBy", l.value(9));
  setText(L, "Category", l.value(10));
  setLooseDate(L, "ListDate", l.value(11));
  setText(V, "Surname", l.value(12));
  setText(V, "FormalGreeting", l.value(13));
  // Filled only while blank, so a greeting already there survives a repeated transfer;
  // "FormalGreeting" is overwritten each time.
  if (V.field("Greeting").asString().trimmed().isEmpty())
    setText(V, "Greeting", l.value(13));
  setText(V, "Tit_Init", l.value(14));
  QString number, vendorStreet;
  SplitAddress(l.value(15), number, vendorStreet);
  setText(V, "StNo", number);
  setText(V, "Street", vendorStreet);
  setText(V, "Add2", l.value(16));
  L.field("Bedrooms").setAsFloat(TrnMoney(l.value(17)));
  P.field("LandArea").setAsFloat(TrnMoney(l.value(19)));
  setText(P, "LandAreaUnit", QStringLiteral("M2"));
  setText(V, "Ph1", l.value(20));
  setText(V, "Ph1Type", QStringLiteral("H"));
  setText(V, "Ph2", l.value(21));
  setText(V, "Ph2Type", QStringLiteral("W"));
  setText(P, "FloorArea", l.value(22));
  setText(L, "Solictior", l.value(23));
  setText(P, "Rates", l.value(25));
  setText(P, "Legal", l.value(26));
  setText(L, "Chattels", l.value(27).toUpper());
  setText(P, "YearBuilt", l.value(28));
  setText(L, "KeyDetails", l.value(29));
  setText(L, "ListType", l.value(37));
  setText(L, "ExcAgent", l.value(66));
  setLooseDate(L, "ExpiryDate", l.value(67));
  P.field("GV").setAsFloat(TrnMoney(l.value(72)));
  setText(L, "CmaComment", l.value(74));
  P.field("LV").setAsFloat(TrnMoney(l.value(75)));
  setText(L, "BedCmt", l.value(85));
  setLooseDate(L, "CurrDate", l.value(87));
  setText(P, "Tenure", l.value(92));
  const QString type = vendorType(L.field("Status").asString());
  if (!type.isEmpty())
    setText(V, "TypeID", type);
  setText(V, "Status", QStringLiteral("D"));
  // The primary advert follows the listing into editing (a new one is started when there is none).
  setText(dm.AdText, "Features", TrnFeaturesText(l, exLabels));
  setText(dm.AdText, "OtherFeatures", TrnCommentsText(l, exLabels));
  // Ties the property to this listing's vendor; it has to be set before the post below, the only
  // save in this method.
  P.field("Owner").setAsInteger(V.field("Code").asInteger());
  TReadInRecords::Must(dm.Listings.post(), QStringLiteral("the listing %1 could not be saved").arg(ref));
  m_log.Note(existing ? ReadInDecision::Updated : ReadInDecision::Added, place,
             existing ? QStringLiteral("listing updated") : QStringLiteral("listing added"));
}

// Finds the listing, then takes one of two ways: an advert ("ADP") fills the advert row and is
// done; any other code changes a field, and some codes are also recorded as an activity.
void TTrnReader::writeAlteration(const TrnFile &trn, const TrnAlteration &a) {
  T__dmRead &dm = m_dm;
  const ReadInPlace place{trn.name, a.line, a.ref};
  if (!dm.Listings.locate(QStringLiteral("Ref"), a.ref)) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("alteration %1 of an unknown listing").arg(a.code));
    return;
  }
  if (a.code == QLatin1String("ADP")) {
    if (a.heading.isEmpty() && a.text.isEmpty() && a.features.isEmpty()) {
      m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("empty advert"));
      return;
    }
    // An advert is written only where there is none or where both its text and its features are
    // blank. One that has either is left alone, so reading a file again does not overwrite it.
    db::Dataset &ad = dm.AdText;
    if (ad.isEmpty()) {
      TReadInRecords::Must(ad.append(), QStringLiteral("the advert could not be added"));
    } else if (ad.field("Text").asString().trimmed().isEmpty() &&
               ad.field("AdFeatures").asString().trimmed().isEmpty()) {
      TReadInRecords::Must(ad.edit(), QStringLiteral("the advert may not be changed"));
    } else {
      m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("the listing's advert has text already"));
      return;
    }
    setText(ad, "Heading", a.heading);
    setText(ad, "Text", a.text);
    setText(ad, "AdFeatures", a.features);
    ad.field("AdNo").clear();
    TReadInRecords::Must(ad.post(), QStringLiteral("the advert could not be saved"));
    // Work on the advert can leave the listing in edit state. It is posted here so that the next
    // record does not start on an open edit.
    if (dm.Listings.state() == db::DatasetState::Edit)
      TReadInRecords::Must(dm.Listings.post(), QStringLiteral("the listing could not be saved"));
    m_log.Note(ReadInDecision::Updated, place, QStringLiteral("advert written"));
    return;
  }
  // Comes after the advert branch, so adverts are read even when alterations are switched off.
  if (!ReadAlterations) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("alteration %1 not read").arg(a.code));
    return;
  }
  // May be invalid. Only "ST" insists on a date; the other codes are applied without one.
  const QDate date = alterationDate(a.dateText);
  const QString &c = a.code;
  const QString &v = a.newValue;
  db::Dataset &L = dm.Listings;
  TReadInRecords::Must(L.edit(), QStringLiteral("the listing %1 may not be changed").arg(a.ref));
  // An alteration of the vendor or the property of a listing without that row (older data)
  // starts it: the listing's edit leaves a detail without a row alone.
  static const QStringList ofVendor = {"VN", "VCM", "VPP", "VPB"}, ofProperty = {"STR", "STN", "SUB", "GV", "RAT"};
  // Picks the row the code writes to, null for the listing itself. "VPP" on a listing without a
  // vendor, for instance, starts the vendor row before "Ph1" is set. A new code for either row
  // belongs in these lists as well.
  db::Dataset *detail = ofVendor.contains(c)     ? static_cast<db::Dataset *>(&dm.Vendor)
                        : ofProperty.contains(c) ? static_cast<db::Dataset *>(&dm.Prop)
                                                 : nullptr;
  if (detail && detail->isActive() && detail->isEmpty())
    TReadInRecords::Must(detail->insert(), QStringLiteral("the listing %1 may not be changed").arg(a.ref));
  if (c == QLatin1String("CP")) {
    bool ok = false;
    // Stricter than TrnMoney: "350000" is taken, but "350,000" or an empty value is an error of
    // the record and does not become a price of 0.
    const qlonglong price = v.toLongLong(&ok);
    if (!ok)
      throw ReadInError(QStringLiteral("the price \"%1\" is not a whole number").arg(v));
    L.field("CurrPrice").setAsFloat(double(price));
  } else if (c == QLatin1String("ST")) {
    if (!date.isValid())
      throw ReadInError(QStringLiteral("the alteration date \"%1\" is not a date").arg(a.dateText));
    // An older change must not undo a newer one: with a status date of 05/03/2007 an alteration of
    // 03/03/2007 leaves the status as it is. One of the same day is applied, and so is any when no
    // status date is stored.
    const QDate status = L.field("StatusDate").asDate();
    if (!status.isValid() || status <= date) {
      setText(L, "Status", v.isEmpty() ? QStringLiteral("A") : v);
      L.field("StatusDate").setAsDate(date);
    }
  } else if (c == QLatin1String("AT")) {
    setText(L, "ListType", v);
  } else if (c == QLatin1String("KEY")) {
    setText(L, "KeyDetails", v);
  } else if (c == QLatin1String("EA")) {
    setText(L, "ExcAgent", v);
  } else if (c == QLatin1String("LSP")) {
    setText(L, "ListBy", v);
  } else if (c == QLatin1String("SOL")) {
    setText(L, "Solictior", v);
  } else if (c == QLatin1String("LP")) {
    bool ok = false;
    // Decimals are allowed here, unlike for "CP", but a currency sign or a thousands comma is
    // still an error.
    const double price = v.toDouble(&ok);
    if (!ok)
      throw ReadInError(QStringLiteral("the list price \"%1\" is not a number").arg(v));
    L.field("ListPrice").setAsFloat(price);
  } else if (c == QLatin1String("CHA")) {
    setText(L, "Chattels", v);
  } else if (c == QLatin1String("VN")) {
    setText(dm.Vendor, "Surname", v);
  } else if (c == QLatin1String("VCM")) {
    setText(dm.Vendor, "Comment", v);
  } else if (c == QLatin1String("VPP")) {
    setText(dm.Vendor, "Ph1", v);
  } else if (c == QLatin1String("VPB")) {
    setText(dm.Vendor, "Ph2", v);
  } else if (c == QLatin1String("STR")) {
    setText(dm.Prop, "Street", v);
  } else if (c == QLatin1String("STN")) {
    setText(dm.Prop, "St_No", v);
  } else if (c == QLatin1String("SUB")) {
    setText(dm.Prop, "Suburb", v);
  } else if (c == QLatin1String("GV")) {
    dm.Prop.field("GV").setAsFloat(TrnMoney(v));
  } else if (c == QLatin1String("RAT")) {
    setText(dm.Prop, "Rates", v);
  }
  // The listing posts its vendor and property with it.
  TReadInRecords::Must(L.post(), QStringLiteral("the listing %1 could not be saved").arg(a.ref));
  // The codes that leave a trace as an activity. "LT", "ED" and "URG" have no branch above: they
  // set no field and are only recorded.
  static const QStringList recorded = {"CP", "LT", "ST", "AT", "ED", "EA", "URG"};
  if (!recorded.contains(c)) {
    m_log.Note(ReadInDecision::Updated, place, QStringLiteral("alteration %1 applied").arg(c));
    return;
  }
  const int listing = L.field("Code").asInteger();
  db::Table &act = dm.Activity;
  QStringList keys{QStringLiteral("Listing"), QStringLiteral("TypeID"), QStringLiteral("AltType")};
  // What makes an alteration count as recorded already, so that reading a file twice adds no
  // second activity. The values themselves are not compared. Without a valid date the search
  // leaves the date out, and any earlier record of this code for the listing matches.
  QVariantList values{listing, QStringLiteral("F"), c};
  if (date.isValid()) {
    keys << QStringLiteral("Date_");
    values << date;
  }
  if (act.locate(keys, values)) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("alteration %1 applied, recorded already").arg(c));
    return;
  }
  TReadInRecords::Must(act.append(), QStringLiteral("the alteration activity could not be added"));
  act.field("Listing").setAsInteger(listing);
  setText(act, "TypeID", QStringLiteral("F"));
  if (date.isValid())
    act.field("Date_").setAsDate(date);
  // New value first: a price going from 365000 to 350000 reads "350000 From 365000".
  setText(act, "Description", v + QStringLiteral(" From ") + a.oldValue);
  setText(act, "Completed", QStringLiteral("Y"));
  setText(act, "ShowOn", QStringLiteral("N"));
  setText(act, "AltType", c);
  setText(act, "Sper", QStringLiteral("O"));
  TReadInRecords::Must(act.post(), QStringLiteral("the alteration activity could not be saved"));
  m_log.Note(ReadInDecision::Added, place, QStringLiteral("alteration %1 applied and recorded").arg(c));
}

// Adds a finished activity for a known listing, a known contact or both. What cannot be placed is
// logged as skipped, not treated as an error.
void TTrnReader::writeActivity(const TrnFile &trn, const TrnActivity &a) {
  T__dmRead &dm = m_dm;
  const ReadInPlace place{trn.name, a.line, a.ref};
  const QDate date = TrnDate(a.dateText);
  // Unlike an alteration, an activity needs its date: it is stored and is part of the search for
  // duplicates.
  if (!date.isValid()) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("the date \"%1\" is not a date").arg(a.dateText));
    return;
  }
  // Link codes compare without their trailing blanks.
  const QString link = a.linkCode.trimmed();
  QString description = a.description;
  // Done before the search for duplicates, which has to compare the text as it is stored. The code
  // keeps its padding: "AB12  " with "Viewed" gives "(AB12  ) Viewed".
  if (a.type == QLatin1String("V") && !link.isEmpty())
    description = QStringLiteral("(") + a.linkCode + QStringLiteral(") ") + description;
  // 0 stands for "not found" here and for the contact below, and is stored as such when only the
  // other one is known.
  int listing = 0;
  if (!a.ref.isEmpty() && dm.Listings.locate(QStringLiteral("Ref"), a.ref))
    listing = dm.Listings.field("Code").asInteger();
  int contact = 0;
  if (!link.isEmpty() && dm.ChkContact.locate(QStringLiteral("LinkCode"), link))
    contact = dm.ChkContact.field("Code").asInteger();
  // One of the two is enough. An activity without a description is skipped as well, even when its
  // listing is known.
  if ((listing == 0 && contact == 0) || description.isEmpty()) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("no listing or contact of it is known"));
    return;
  }
  db::Table &act = dm.Activity;
  // All five values have to agree, a 0 for the missing side included, so the same file can be read
  // again without doubling its activities.
  if (act.locate({QStringLiteral("Listing"), QStringLiteral("Contact"), QStringLiteral("TypeID"),
                  QStringLiteral("Date_"), QStringLiteral("Description")},
                 {listing, contact, a.type, date, description})) {
    m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("activity present already"));
    return;
  }
  TReadInRecords::Must(act.append(), QStringLiteral("the activity could not be added"));
  act.field("Contact").setAsInteger(contact);
  act.field("Listing").setAsInteger(listing);
  setText(act, "TypeID", a.type);
  act.field("Date_").setAsDate(date);
  setText(act, "Description", description);
  setText(act, "Completed", QStringLiteral("Y"));
  setText(act, "ShowOn", QStringLiteral("N"));
  setText(act, "Sper", QStringLiteral("O"));
  TReadInRecords::Must(act.post(), QStringLiteral("the activity could not be saved"));
  m_log.Note(ReadInDecision::Added, place, QStringLiteral("activity added"));
}

}  // namespace kivo
