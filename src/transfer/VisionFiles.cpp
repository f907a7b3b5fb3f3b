// The Vision residential, rural and advert-text exports read into listing records.
#include "transfer/VisionFiles.h"

#include "transfer/ReadInText.h"

#include "common/Useful.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kivo {

namespace {

// What a line of the residential layout does, beyond the lines handled one by one.
enum class VisionKind { Feature, Other, Chattel };

// One row of the residential layout table: `line` is the 0-based place of the line within its
// record, and `name` is the text that goes into the feature, other or chattel list. The names are
// string literals, so the pointer stays valid for the whole run.
struct VisionNamedLine {
  int line;
  VisionKind kind;
  const char *name;
};

// The named features, other features and chattels of the residential layout, by line.
const QList<VisionNamedLine> &visionNamedLines() {
  // Built on the first call and kept unchanged after that. ParseVisionListings holds pointers to
  // these rows while it reads a file, so the list must not be altered once it is made.
  static const QList<VisionNamedLine> lines = [] {
    QList<VisionNamedLine> t;
    const auto run = [&t](int first, VisionKind kind, std::initializer_list<const char *> names) {
      int line = first;
      for (const char *n : names)
        t << VisionNamedLine{line++, kind, n};
    };
    using K = VisionKind;
    // The numbers passed over between the runs are mostly lines that the switch in
    // ParseVisionListings reads into fields of their own. A number must not stand in both places,
    // or its value would be written as a field and listed as a feature as well.
    run(10, K::Other, {"Second Listing Agent"});
    run(23, K::Other, {"VendorLawyer", "Lessor", "Tennancy", "TennancyRent", "TennancyPer", "Tennant", "ChattleValue"});
    run(30, K::Chattel, {"DW", "FFC", "LF", "DR", "CUR", "BL", "TVA"});
    run(37, K::Other, {"TennantPhone"});
    run(41, K::Other, {"Sign"});
    run(45, K::Feature, {"Ensuite"});
    run(47, K::Feature, {"Water", "Style", "SeperateLounge", "Bathroom"});
    run(51, K::Other, {"OtherRates", "NoInBlock"});
    run(53, K::Feature, {"LoungeDining", "ShowerOverBath"});
    run(57, K::Feature,
        {"SeperateDining",
         "SeperateShower",
         "Position",
         "Roof",
         "DiningKitchen",
         "SeperateWC",
         "Level",
         "Exterior",
         "Kitchen",
         "COMB_WC",
         "Contour",
         "Joinery",
         "FamilyRoom",
         "Laundry",
         "Aspect",
         "Base",
         "Rumpus",
         "WorkShop",
         "View",
         "Foundation",
         "SunRoom",
         "Garage",
         "Leagal2",
         "Ceilings",
         "Study",
         "Carport",
         "Sewerage",
         "Linings",
         "OtherRooms",
         "WaterType",
         "Insulation",
         "ConditionInterior",
         "Gas",
         "HotWater",
         "ConditionExterior",
         "Transport"});
    run(94, K::Feature, {"StoveType", "SwimmingPool", "Shops"});
    run(98, K::Feature, {"Heating", "SpaPool", "Schools"});
    run(102, K::Other,
        {"ReasonForSelling", "Comm",     "Comments",   "SoldDate", "SoldPrice", "Heading",    "Conditional", "Caption",
         "SettleDate",       "AreaCode", "SoldStatus", "SalesNo",  "OrgPrice",  "Advertised", "Budget",      "City",
         "AgeExt",           "Bed1",     "Bed2",       "Bed3",     "Bed4",      "Bed5"});
    run(126, K::Other, {"SellingPrice", "AuctionDate", "Key2", "OutClause", "Roll", "ActivityCom1", "ActivityCom2"});
    run(134, K::Other, {"Referal"});
    run(137, K::Other, {"Share", "Flat", "FlatDP", "SolContact"});
    run(144, K::Other,
        {"Section", "Phone", "RealENZ", "Finance", "MortType", "MortYears", "MortRate", "RefType", "Fencing",
         "VendorInitial", "VendorCont", "VendorContDate", "KnownName", "SubjectTo", "Photo"});
    run(159, K::Chattel, {"WMT"});
    run(160, K::Other, {"VI", "Branch2"});
    run(162, K::Chattel, {"RH", "WD"});
    run(164, K::Other,
        {"Improve", "ReferTo", "MoveTo", "Lease", "Review", "LeaseExp", "S_CO_NO", "Source", "PriceCom", "Key_No",
         "ModDate", "Modify", "ModBranch", "OldAgency", "AG_CH_DATE", "ST_INDEX"});
    run(181, K::Other,
        {"Bond", "SubHeading", "SolCode", "Tenure", "ValFee", "OutDoor", "ValAvail", "LIM", "WeeklyList", "LegalStatus",
         "Garage2", "Kitchen2", "Bathroom2", "VendorPaid", "New", "AuctionName", "AuctionVenue", "WCPhoto",
         "AuctionTime"});
    return t;
  }();
  return lines;
}

// Whether `value` is `lower` (ASCII, lower case) in any case, as QStringView::compare(lower,
// Qt::CaseInsensitive) finds it: a value of ASCII, as nearly every one is, compared here without a
// call; any other by Qt, whose case folding also reaches some letters beyond ASCII.
bool visionIsWord(QStringView value, QLatin1StringView lower) {
  // Comparing the lengths first also keeps the loop below within `lower`, whose characters are
  // read by the same index.
  if (value.size() != lower.size())
    return false;
  for (qsizetype i = 0; i < value.size(); ++i) {
    char16_t c = value[i].unicode();
    // The whole value is handed over, not the rest of it, so the letters already matched are
    // compared again and the answer does not depend on where the first such letter stands.
    if (c >= 0x80)
      return value.compare(lower, Qt::CaseInsensitive) == 0;
    if (c >= u'A' && c <= u'Z')
      c = char16_t(c - u'A' + u'a');
    // Only `value` is lowered, so a capital in `lower` would never match. The cast through uchar
    // keeps a character above 127 from turning negative before it is widened.
    if (c != char16_t(uchar(lower[i].toLatin1())))
      return false;
  }
  return true;
}

// Whether `value` is exactly `text` (ASCII).
bool visionIsExactly(QStringView value, QLatin1StringView text) {
  // No folding and no trimming: "0" matches "0" but neither "0 " nor "00".
  if (value.size() != text.size())
    return false;
  for (qsizetype i = 0; i < value.size(); ++i)
    if (value[i].unicode() != char16_t(uchar(text[i].toLatin1())))
      return false;
  return true;
}

// The residential feature rule: nothing for empty, "no", "0" or "0.00"; the name for "y" or
// "yes"; else the name, ":" and the value. Features are added to `list`, separated by ", ".
void visionAddFeature(std::u16string &list, QStringView name, QStringView value) {
  // The value is compared untrimmed, and zero only in these two spellings: "0.0" is kept and gives
  // the name with ":0.0".
  if (value.isEmpty() || visionIsWord(value, QLatin1StringView("no")) ||
      visionIsExactly(value, QLatin1StringView("0")) || visionIsExactly(value, QLatin1StringView("0.00")))
    return;
  // The separator goes before each entry but the first, so the list never ends in one. From an
  // empty list, Roof with "Tile" and then Ensuite with "Y" give "Roof:Tile, Ensuite".
  if (!list.empty())
    list += u", ";
  list.append(name.utf16(), std::size_t(name.size()));
  if (!visionIsWord(value, QLatin1StringView("y")) && !visionIsWord(value, QLatin1StringView("yes"))) {
    list += u':';
    list.append(value.utf16(), std::size_t(value.size()));
  }
}

// The lines of an export one record at a time, by the rules of VisionTextLines: each record's
// lines are decoded together into one buffer kept from record to record, so that a file of tens
// of megabytes is read without a string per line or a copy of its whole text.
class VisionRecordLines {
public:
  // Keeps a view of `body`, not a copy, so the bytes must outlive this object. An empty body
  // counts as finished at once, and the first next() then returns 0.
  VisionRecordLines(QByteArrayView body, ReadInEncoding encoding)
      : m_body(body), m_encoding(encoding), m_done(body.isEmpty()) {
    m_text.reserve(8192);
  }
  // The next `count` lines (fewer at the end of the file) into the first places of `lines`, the
  // rest of which are made null; the views hold until the next call. Returns how many were read.
  int next(int count, std::vector<QStringView> &lines) {
    // Works in two passes: the first finds the line ends in the raw bytes, the second cuts the
    // decoded text into views. `lines` must have at least `count` places, since they are written
    // by index without a check.
    const qsizetype from = m_pos;
    qsizetype end = from;  // where the last line read ends, before its break
    int read = 0;
    m_ends.clear();
    const char *const data = m_body.data();
    // For "a\nb\n" and a count of 3, the first break gives an end of 1 and the second an end of 3;
    // the position is then the size of the body, so reading stops with two lines and no empty
    // third.
    while (read < count && !m_done) {
      const void *nl =
          m_pos < m_body.size() ? std::memchr(data + m_pos, '\n', std::size_t(m_body.size() - m_pos)) : nullptr;
      // The last line of a file may lack its break; it then runs to the end of the body and still
      // counts as a line.
      if (!nl) {
        end = m_pos = m_body.size();
        m_done = true;
      } else {
        end = static_cast<const char *>(nl) - data;
        m_pos = end + 1;
        m_done = m_pos == m_body.size();  // the break that ends the last line
      }
      // Measured from the first byte of this record and not of the file, because the decoded text
      // begins at that byte too.
      m_ends.push_back(end - from);
      ++read;
    }
    // Decodes from the first line up to, but without, the break after the last one. This writes
    // over m_text, which is why the views of the call before no longer hold.
    if (read > 0)
      DecodeContactTextPart(m_body.sliced(from, end - from), m_encoding, m_text);
    const QStringView text(m_text);
    // Text of ASCII has a character for each byte: its lines end where their bytes do. Any other
    // is looked through for its breaks.
    const bool ascii = m_encoding == ReadInEncoding::Ascii;
    qsizetype at = 0;
    for (int i = 0; i < read; ++i) {
      // Beyond ASCII a character may take several bytes, so the byte ends found above cannot serve
      // as places in the text. The number of breaks is the same, so the search finds the same
      // lines.
      qsizetype nl = ascii ? m_ends[std::size_t(i)] : text.indexOf(QLatin1Char('\n'), at);
      // The last line has no break after it in the decoded part, so it ends where the text ends.
      if (nl < 0)
        nl = text.size();
      QStringView line = text.sliced(at, nl - at);
      // For files whose lines end in "\r\n": one carriage return is taken off, so that exact
      // comparisons such as the one with "U" still match.
      if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
      lines[i] = line;
      at = nl + 1;
    }
    // Clears what the record before left in the places not filled this time; without it a short
    // last record would show values of the previous listing.
    std::fill(lines.begin() + read, lines.end(), QStringView());
    return read;
  }

private:
  QByteArrayView m_body;
  ReadInEncoding m_encoding;
  QString m_text;
  std::vector<qsizetype> m_ends;  // where each line of the last call ends, from its first byte
  qsizetype m_pos = 0;
  bool m_done;
};

// The items of a reference filter (commas and blanks separate them).
QStringList visionFilterItems(const QString &filter) {
  // Any run of commas and white space is one separator and empty parts are dropped: "A1, B2  C"
  // gives three items, and a filter of only commas or blanks gives none, which lets every
  // reference pass.
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  return filter.split(separators, Qt::SkipEmptyParts);
}

// An item matches as the beginning of the reference, with regard to case: "12" passes "12" and
// "1205" but not "312". One matching item is enough, and no items means no filter.
bool visionFilterPasses(const QStringList &items, const QString &ref) {
  if (items.isEmpty())
    return true;
  for (const QString &item : items)
    if (ref.startsWith(item))
      return true;
  return false;
}

// A number for a number field, or a note why the value was left.
bool visionNumber(const QString &text, QVariant &value) {
  // Blank text succeeds with a null value, so callers store a null for it. Text that is not a
  // number returns false and leaves `value` as it was, and the caller decides what becomes of the
  // text.
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    value = QVariant();
    return true;
  }
  bool ok = false;
  // The C locale reads a dot as the decimal point whatever the user's regional settings are, so
  // one file gives the same numbers on every machine.
  const double d = QLocale::c().toDouble(t, &ok);
  if (!ok)
    return false;
  value = d;
  return true;
}

// A picture file name from a file: a bare name only.
bool visionPictureName(const QString &name) {
  // "house.jpg" passes; "pics/house.jpg", "C:house.jpg" and anything with two dots in a row do
  // not. An empty name passes as well, so a blank picture line is stored as an empty Pic1.
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) &&
         !name.contains(QLatin1Char(':'));
}

// 0 to 49 become 2000 to 2049, 50 to 99 become 1950 to 1999, and years from 1900 on are returned
// as they are.
int visionTwoDigitYear(int year) {
  if (year < 50)
    return year + 2000;
  if (year < 1900)
    return year + 1900;
  return year;
}

}  // namespace

// ---- Shared rules

bool VisionTextLines(const QByteArray &bytes, const QString &fileName, QStringList &lines, QString &error,
                     int &errorLine) {
  // On failure `lines` stays empty, and `error` and `errorLine` say where; on success neither of
  // the two is touched, so a caller must go by the return value.
  lines.clear();
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes, text, badLine)) {
    error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    errorLine = badLine;
    return false;
  }
  // A byte-order mark left in the text would become part of the first line and spoil any
  // comparison with it.
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  // Splitting "a\nb\n" gives "a", "b" and an empty item, which is removed below. Just one is
  // removed: further blank lines at the end are lines of the file and count towards its records.
  lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();  // the break that ends the last line
  for (QString &l : lines)
    if (l.endsWith(QLatin1Char('\r')))
      l.chop(1);
  return true;
}

// Reads day, month, year, either with slashes ("31/12/05" is 31 December 2005) or with a month
// name ("12 MAR 98" is 12 March 1998). Anything else gives an invalid QDate, which callers must
// test for.
QDate VisionDateToDateTime(const QString &text) {
  const QString t = text.trimmed();
  if (t.contains(QLatin1Char('/'))) {
    const QStringList parts = t.split(QLatin1Char('/'));
    if (parts.size() == 3) {
      bool okD = false, okM = false, okY = false;
      const int d = parts[0].trimmed().toInt(&okD);
      const int m = parts[1].trimmed().toInt(&okM);
      int y = parts[2].trimmed().toInt(&okY);
      if (okD && okM && okY) {
        // The century is added only to a year written with one or two digits; a longer one is
        // taken as it stands.
        if (parts[2].trimmed().size() <= 2)
          y = visionTwoDigitYear(y);
        // QDate refuses days that do not exist, such as 31/2/05. The text then goes on to the
        // month-name reading, where without blanks or commas it is a single part and ends as
        // invalid.
        const QDate date(y, m, d);
        if (date.isValid())
          return date;
      }
    }
  }
  static const QStringList months = {QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                                     QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                                     QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                                     QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  const QStringList parts = t.split(separators, Qt::SkipEmptyParts);
  if (parts.size() != 3)
    return QDate();
  bool okD = false, okY = false;
  const int d = parts[0].toInt(&okD);
  // A name that is not found gives -1 and so month 0, which is refused below. The search minds the
  // case: "MAR" is month 3, while "Mar" is not found.
  const int m = int(months.indexOf(parts[1])) + 1;
  const int y = parts[2].toInt(&okY);
  if (!okD || !okY || m == 0)
    return QDate();
  // Here the year goes through the two-digit rule whatever its length; 1998 comes out unchanged,
  // since years from 1900 on are left alone.
  const QDate date(visionTwoDigitYear(y), m, d);
  return date.isValid() ? date : QDate();
}

// Lowering first lets "M2" be found as well, and it also means the text comes back in lower case.
// The blank before the unit stays: "120 M2" gives "120 ", so callers trim the result.
QString StripArea(const QString &value) {
  QString v = value.toLower();
  const qsizetype m2 = v.indexOf(QLatin1String("m2"));
  if (m2 >= 0)
    v.remove(m2, 2);
  const qsizetype squared = v.indexOf(QStringLiteral("m\u00B2"));
  if (squared >= 0)
    v.remove(squared, 2);
  return v;
}

// ---- Residential

bool VisionReferenceFilterPasses(const QString &filter, const QString &ref) {
  // Splits the filter anew at each call; ParseVisionListings splits it once and uses the same test
  // for each record. The reference is compared from its first character, so a leading blank has to
  // be trimmed by the caller, as the parser does.
  return visionFilterPasses(visionFilterItems(filter), ref);
}

// Cuts the file into records of N lines and reads each by line number, the first being 0. A file
// that is not text or is empty gives an error and no records. Trouble within a record only adds a
// note to it and the record is kept; a record dropped by an option goes to `leftOut` with its
// reason.
VisionListings ParseVisionListings(const QByteArray &bytes, const QString &fileName, const VisionOptions &options) {
  VisionListings v;
  v.file.file = fileName;
  // At least 1, because N sizes the `record` vector and a negative number cannot.
  v.fieldsPerRecord = qMax(1, options.fieldsPerRecord);
  const int N = v.fieldsPerRecord;
  // The whole file is checked first; then its lines are looked at in place, a record at a time: a
  // value becomes a string of its own only where a record keeps it.
  QByteArrayView body;
  ReadInEncoding encoding = ReadInEncoding::Ascii;
  int badLine = 0;
  if (!CheckContactText(bytes, body, encoding, badLine)) {
    v.file.error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    v.file.errorLine = badLine;
    return v;
  }
  // The mark is three bytes that belong to no line; left in place they would also keep a file
  // holding nothing else from being seen as empty below.
  if (encoding == ReadInEncoding::Utf8 && body.startsWith("\xEF\xBB\xBF"))
    body = body.sliced(3);  // a byte-order mark left at the start of the text
  if (body.isEmpty()) {
    v.file.error = QStringLiteral("%1 holds no listing").arg(fileName);
    v.file.errorLine = 1;
    return v;
  }
  // The named lines by line number, so that features keep the file's order.
  QList<const VisionNamedLine *> named(200, nullptr);
  std::vector<QString> namedText(200);  // their names as text, made once rather than for each record
  // Turns the table into a lookup by line number, so the loop over a record finds a line's name
  // without a search. Lines without a name keep a null pointer.
  for (const VisionNamedLine &n : visionNamedLines()) {
    named[n.line] = &n;
    namedText[std::size_t(n.line)] = QString::fromLatin1(n.name);
  }
  const QStringList filterItems = visionFilterItems(options.referenceFilter);
  // The cursor reads from `bytes` in place, and `record` is given its N places here since next()
  // writes into it by index.
  VisionRecordLines cursor(body, encoding);
  std::vector<QStringView> record(N);
  // The feature lists are built in buffers kept from record to record (plain ones, whose appends
  // are made in place); each record keeps a copy of its own size.
  std::u16string features, others, chattels;
  // An empty list becomes a null QString. Otherwise the characters are copied, so the record does
  // not depend on the buffer, which is cleared for the next listing.
  const auto kept = [](const std::u16string &list) {
    return list.empty() ? QString() : QString(reinterpret_cast<const QChar *>(list.data()), qsizetype(list.size()));
  };
  for (;;) {
    // One record's lines; after the end of the file a part record's lines are empty (null).
    const int read = cursor.next(N, record);
    if (read == 0)
      break;
    const int start = v.lines;
    // Counted before the filters below can leave the record out, so the line numbers of later
    // records stay right.
    v.lines += read;
    // Lines the layout names beyond the record's N lines are not in the file: they are not applied.
    const auto has = [&](int i) { return i < N; };
    // The check against N guards `record`, which has just N places, while the layout's numbers run
    // up to 199 whatever N is.
    const auto view = [&](int i) { return has(i) ? record[i] : QStringView(); };
    const auto at = [&](int i) { return view(i).toString(); };
    ListingImportRecord r;
    r.ref = at(1);
    r.place = {fileName, start + 1, r.ref.trimmed()};
    if (options.ignoreUnchanged) {
      // With 7 days and today the 20th, a change on the 13th is kept and one on the 12th is left
      // out; a date after today gives a negative count and is kept. A record without a readable
      // date is left out, and so is each record when N is 174 or less.
      const QDate changed = VisionDateToDateTime(at(174));
      if (!changed.isValid() || changed.daysTo(options.today) > options.days) {
        v.leftOut << VisionLeftOut{r.place, QStringLiteral("not changed in the last %1 days").arg(options.days)};
        continue;
      }
    }
    if (!visionFilterPasses(filterItems, r.ref.trimmed())) {
      v.leftOut << VisionLeftOut{r.place, QStringLiteral("the reference filter leaves it out")};
      continue;
    }
    // The buffers are shared by all records; without this a listing would carry on the features of
    // the one before it.
    features.clear();
    others.clear();
    chattels.clear();
    const auto note = [&](const QString &text) { r.notes << text; };
    const auto date = [&](int i) { return VisionDateToDateTime(at(i)); };
    // A missing or unreadable date is stored as a null value and without a note, whereas `number`
    // below leaves the field out when the text cannot be read.
    const auto dateValue = [&](int i) {
      const QDate d = date(i);
      return d.isValid() ? QVariant(d) : QVariant();
    };
    // Blank text puts a null into the field; text that is no number leaves the field out of the
    // map and is kept in a note, so the user can see what was passed over.
    const auto number = [&](QVariantMap &map, const char *field, int i) {
      if (!has(i))
        return;
      QVariant value;
      if (visionNumber(at(i), value))
        map.insert(QLatin1String(field), value);
      else
        note(QStringLiteral("%1 \"%2\" is not a number and was left").arg(QLatin1String(field), at(i)));
    };
    // The number is stored even when blank, but its type only goes in with a number, so an empty
    // line does not label a phone that is not there.
    const auto phone = [&](int i, const char *field, const char *typeField, const char *type) {
      if (!has(i))
        return;
      r.vendor.insert(QLatin1String(field), at(i));
      if (!view(i).isEmpty())
        r.vendor.insert(QLatin1String(typeField), QLatin1String(type));
    };
    // Chooses where the street number, street and suburb go: with keepAddresses they are held
    // apart in `propertyIfNew`. The other property fields go into `property` in both cases.
    QVariantMap &address = options.keepAddresses ? r.propertyIfNew : r.property;

    // Both lookup tables have 200 places, so lines of a longer record beyond 199 are passed over.
    for (int i = 0; i < qMin(N, 200); ++i) {
      const QStringView value = view(i);
      switch (i) {
      // Just these two codes are translated; with any other the field stays out of the map and no
      // note is made.
      case 2:
        if (value == QLatin1String("G"))
          r.listing.insert(QStringLiteral("ListType"), QStringLiteral("O"));
        else if (value == QLatin1String("E"))
          r.listing.insert(QStringLiteral("ListType"), QStringLiteral("EX"));
        break;
      case 4: r.listing.insert(QStringLiteral("ExpiryDate"), dateValue(4)); break;
      // A blank or "0" price leaves CurrPrice out altogether. Without this test `number` would
      // store a null for the blank and a 0 for the zero.
      case 5:
        if (!value.trimmed().isEmpty() && value.trimmed() != QLatin1String("0"))
          number(r.listing, "CurrPrice", 5);
        break;
      case 6:
      case 143: {
        if (i == 143 || N <= 143) {
          QString stNo = at(6) == QLatin1String("0") ? QString() : at(6);
          const QString unit = at(143);
          // A unit with a slash goes in front and any other goes behind: "3/" with number "12"
          // gives "3/12", and "A" gives "12A". With no unit, the number "0" is stored as empty.
          if (!unit.isEmpty())
            stNo = unit.contains(QLatin1Char('/')) ? unit + at(6) : at(6) + unit;
          address.insert(QStringLiteral("St_No"), stNo);
        }
        break;
      }
      case 7: address.insert(QStringLiteral("Street"), value.toString()); break;
      case 8: r.listing.insert(QStringLiteral("ListDate"), dateValue(8)); break;
      case 9: {
        const QString lister = at(9);
        r.listing.insert(QStringLiteral("ListBy"), lister);
        r.vendor.insert(QStringLiteral("Sper"), lister);
        break;
      }
      case 11: address.insert(QStringLiteral("Suburb"), value.toString()); break;
      case 13: phone(13, "Ph2", "Ph2Type", "H"); break;
      case 15: r.vendor.insert(QStringLiteral("Surname"), value.toString()); break;
      case 16: phone(16, "Ph1", "Ph1Type", "W"); break;
      case 18: {
        QString stNo, street;
        SplitAddress(at(18), stNo, street);
        r.vendor.insert(QStringLiteral("StNo"), stNo);
        r.vendor.insert(QStringLiteral("Street"), street);
        break;
      }
      case 20: r.vendor.insert(QStringLiteral("Add2"), value.toString()); break;
      case 21:
        // The area is kept as text, so wording beside the figure survives in lower case: "Approx
        // 120M2" becomes "approx 120".
        r.property.insert(QStringLiteral("FloorArea"), StripArea(at(21)).trimmed());
        r.property.insert(QStringLiteral("FloorAreaUnit"), QStringLiteral("M2"));
        break;
      case 22:
        if (value == QLatin1String("F"))
          r.property.insert(QStringLiteral("Tenure"), QStringLiteral("F"));
        break;
      case 38: r.listing.insert(QStringLiteral("ChattelsExtra"), value.toString()); break;
      case 39: r.property.insert(QStringLiteral("Legal"), value.toString()); break;
      case 40: r.listing.insert(QStringLiteral("KeyDetails"), value.toString()); break;
      case 42: r.property.insert(QStringLiteral("CT"), value.toString()); break;
      case 43:
        r.listing.insert(QStringLiteral("Category"), value == QLatin1String("RS") ? QStringLiteral("SR") : at(43));
        break;
      // A count that is not a plain number, such as "3+", goes into a note and Bedrooms is left
      // out; a blank line stores a null.
      case 44: {
        QVariant beds;
        if (visionNumber(at(44), beds))
          r.listing.insert(QStringLiteral("Bedrooms"), beds);
        else
          note(QStringLiteral("%1: %2 is not a valid value for bedrooms (not an error)").arg(r.ref.trimmed(), at(44)));
        break;
      }
      case 46: r.property.insert(QStringLiteral("Rates"), value.toString()); break;
      // "650m2" is stored as the number 650. A text such as "1/4 acre" cannot be, so it is kept
      // among the features as "SectionArea:1/4 acre", with its original wording rather than the
      // stripped one.
      case 55: {
        QVariant area;
        if (visionNumber(StripArea(at(55)), area)) {
          r.property.insert(QStringLiteral("LandArea"), area);
          r.property.insert(QStringLiteral("LandAreaUnit"), QStringLiteral("M2"));
        } else {
          visionAddFeature(features, QStringView(u"SectionArea"), value);
        }
        break;
      }
      case 56: r.property.insert(QStringLiteral("YearBuilt"), value.toString()); break;
      case 93: number(r.property, "GV", 93); break;
      case 97: number(r.property, "LV", 97); break;
      case 101: r.property.insert(QStringLiteral("GV_Date"), dateValue(101)); break;
      case 124: phone(124, "Ph3", "Ph3Type", "M"); break;
      case 125: r.vendor.insert(QStringLiteral("Add3"), value.toString()); break;
      case 133: r.listing.insert(QStringLiteral("BedCmt"), value.toString()); break;
      case 135: r.property.insert(QStringLiteral("Lot"), value.toString()); break;
      case 136: r.property.insert(QStringLiteral("DP"), value.toString()); break;
      case 141: r.vendor.insert(QStringLiteral("Greeting"), value.toString()); break;
      case 142: r.vendor.insert(QStringLiteral("Tit_Init"), value.toString()); break;
      // A value holding a path is not stored: the listing keeps no picture from this line, and the
      // refused text goes into a note.
      case 180:
        if (visionPictureName(at(180)))
          r.listing.insert(QStringLiteral("Pic1"), at(180));
        else
          note(QStringLiteral("the picture \"%1\" is not a file name and was left").arg(value));
        break;
      default: break;
      }
      // Runs after the switch for each line, so a line can in principle be both a field and a list
      // entry. In the present table no named line has a case of its own above.
      if (const VisionNamedLine *n = named[i]) {
        const QStringView name(namedText[std::size_t(i)]);
        switch (n->kind) {
        case VisionKind::Feature: visionAddFeature(features, name, value); break;
        case VisionKind::Other: visionAddFeature(others, name, value); break;
        case VisionKind::Chattel:
          // A chattel counts only for the single letter, in either case; a value such as "yes" or
          // "2" does not add it. The names are joined by a comma without a blank, unlike the
          // feature lists.
          if (visionIsWord(value, QLatin1StringView("y"))) {
            if (!chattels.empty())
              chattels += u',';
            chattels.append(name.utf16(), std::size_t(name.size()));
          }
          break;
        }
      }
      if (i == 112) {
        if (value.isEmpty())
          r.listing.insert(QStringLiteral("Status"), QStringLiteral("A"));
        else if (value == QLatin1String("W"))
          r.listing.insert(QStringLiteral("Status"), QStringLiteral("W"));
        else if (value == QLatin1String("U"))
          r.listing.insert(QStringLiteral("Status"), QStringLiteral("S"));
        else
          note(QStringLiteral("the status \"%1\" is not known, the status is left as it is").arg(value));
      }
    }
    r.advert.insert(QStringLiteral("AdFeatures"), QVariant());
    // The three lists are stored even when empty, so each record holds these keys whatever the
    // file had on those lines.
    r.advert.insert(QStringLiteral("Features"), kept(features));
    r.advert.insert(QStringLiteral("OtherFeatures"), kept(others));
    r.listing.insert(QStringLiteral("Chattels"), kept(chattels));

    // A sale needs the status U and both a date and a price. If either is blank there is no sale
    // and no note; if both are given but one cannot be used, the note says so.
    if (has(112) && has(106) && view(112) == QLatin1String("U") && !view(105).isEmpty() && !view(106).isEmpty()) {
      bool ok = false;
      // The price must be a whole number: "450000" makes a sale, "450000.00" does not and ends in
      // the note below.
      const int price = at(106).trimmed().toInt(&ok);
      const QDate sold = date(105);
      if (ok && price > 0 && sold.isValid()) {
        r.hasSale = true;
        r.salePrice = price;
        r.saleDate = sold;
      } else {
        note(QStringLiteral("no sale was made of the sold date \"%1\" and price \"%2\"").arg(at(105), at(106)));
      }
    }
    // Records and suburbs are added together, so the suburb at an index belongs to the record at
    // the same index. Keep the two appends in step.
    v.file.records << r;
    v.suburbs << at(11);
  }
  return v;
}

// ---- Rural

const QStringList &RuralFieldNames() {
  // The place of a name in this list is its line number within a rural record: RU_REF_NO stands at
  // 47, where ParseRuralListings reads the reference. The string pieces are joined with nothing
  // between them, so each but the last needs its blank at the end; without it two names would
  // merge and the later ones would move up by one.
  static const QStringList names =
      QStringLiteral(
          "RU_SEQ RU_Number RU_Street RU_PH_Bus RU_Area_Desc RU_PH_Pvt RU_Lessor RU_Ven_Add1 RU_Sign RU_Area_Code "
          "RU_Sol_Contact RU_Key RU_Date_Loaded RU_Solicitor RU_Conditional RU_Sale_Code1 RU_Sale_Code2 RU_Area_Acrs "
          "RU_Area_HTRS RU_TYPE "
          "RU_Soil_Type RU_Web_Fea_Exp RU_Rates RU_GV RU_GV_Dated RU_Dairy_Co RU_RU_Include RU_Rental_PA RU_From_Date "
          "RU_Prrice "
          "RU_F_Comment RU_Area1 RU_Area2 RU_Area3 RU_Area4 RU_Area5 RU_Comments RU_GV1 RU_GV2 RU_GV3 "
          "RU_GV4 RU_GV5 RU_LDESC1 RU_SCHOOL RU_STOCK RU_SOL_ADD RU_SALES_NO RU_REF_NO RU_Sold_Status RU_Agency "
          "RU_Expiry RU_LV1 RU_LV2 RU_LV3 RU_LV4 RU_LV5 RU_AV_Crop_HA RU_DISTRICT RU_S_Address RU_AVE_CROP_AC "
          "RU_Source RU_Ave_Fallow_HA RU_Branch RU_Ave_Fallow_AC RU_VI5 RU_Motivation RU_Budget RU_S_Co_No "
          "RU_LEase_Area "
          "RU_Lease_Detail "
          "RU_Useable RU_Land_Desc RU_Flat RU_Rolling RU_Hill RU_Steep RU_Sale_Branch RU_Sold_Price RU_Plus_Gst "
          "RU_Subject_To "
          "RU_Date_Avail RU_OutClause RU_Ven_Add2 RU_Grass RU_Soil RU_Domestic RU_Irrigation RU_Water RU_Fences "
          "RU_Contour "
          "RU_Paddocks RU_Zone RU_Phone_Mngr RU_Phone_Sol RU_Manager RU_LV RU_VI RU_Ven_Funds RU_Ven_Amount RU_Finance "
          "RU_Land_Use RU_Other RU_Water_Cost RU_Photo RU_Vines RU_Crops RU_Production RU_3_Yr_Ave RU_Plnted_Area "
          "RU_Hi_Cane "
          "RU_Ave_Size RU_Can_Ha RU_Oth_Lnd_Use RU_Orch_Bldgs RU_Orch_Chtls RU_Irrigated RU_O_Comment RU_Farm_Water "
          "RU_Farm_Prod RU_RainFall_In "
          "RU_RainFall_MM RU_Carry_Cap RU_Stock_Plant RU_Farm_Fert RU_Farm_BLDGS RU_Farm_Chtls RU_Farm_Other RU_SU "
          "RU_Floor_Area RU_Age "
          "RU_Exerior RU_Roof RU_Base RU_Joinery RU_Bedrooms RU_Study RU_Ensuite RU_Sep_Lnge RU_Kit RU_Sep_Dining "
          "RU_Living RU_Pantry RU_Dishwasher RU_Family_Room RU_Heating RU_Showers RU_Toilets RU_Cond_Ext RU_Garages "
          "RU_Swim_Pool "
          "RU_Spa_Pool RU_Gardens RU_Sheds RU_Chattels RU_Name RU_Ph RU_Orch_Fert RU_Farm_Chtls2 RU_Farm_Chtls3 "
          "RU_Farm_Prod2 "
          "RU_Sold_Date RU_Ven_LName RU_Ven_Title RU_Ven_FName RU_Ref_Type RU_Auc_Date RU_KG RU_Bushels RU_Trays "
          "RU_Gross "
          "RU_Ven_Initial RU_MilkShed RU_WoolShed RU_HayBarn RU_KGMilk RU_Known_Name RU_Heading RU_Caption "
          "RU_Town_Nearest RU_ABBATior "
          "RU_SaleYard RU_Freezing_co RU_Prim_Sch RU_Sec_Sch RU_School_Bus RU_Land_Building RU_Going_Concern "
          "RU_Improve "
          "RU_CoolStore RU_Blinds "
          "RU_Expelair RU_Lights RU_Phones RU_WasteDis RU_Drapes RU_TV RU_FFC RU_Implement RU_PackHouse RU_Yard "
          "RU_Shelter RU_Tracks RU_Woodlots RU_Oth_Improve RU_Bathroom RU_Wall RU_Sunroon RU_Oth_Room RU_Gas "
          "RU_Foundations "
          "RU_House_Size RU_Mod_Date RU_Modify RU_Mod_Branch RU_Old_Agency RU_Ag_Ch_Date RU_Ven_Cont RU_RealENZ "
          "RU_Location RU_EXt_Photo "
          "RU_PESTS RU_F_Hold RU_Airstrip RU_Man_Pol RU_Accountant RU_Ins_co RU_Tenure_FH RU_Tenure_LH RU_WRR_EXP "
          "RU_ORG_PRICE "
          "RU_FH RU_SOL_ADD2 RU_Sol_FAX RU_KIT_DIN RU_LOUNG_DIN RU_Curtains RU_Conserv RU_Stove_Type RU_Rumpus "
          "RU_Sky_Aerial "
          "RU_Exclusions RU_Chattel_Val RU_Floor RU_Altitude RU_Cut_rights RU_1_Yr RU_2_yr RU_3_yr RU_Lamb_Percent "
          "RU_Lamb_Weight "
          "RU_Lamb_Date RU_Calv_Percent RU_Cattle_Weight RU_Calving_Date RU_Dairy_Shares RU_Wool_Weight RU_TB_Status "
          "RU_Plnted_Area2 RU_Plnted_Area3 RU_Yr_Plnted "
          "RU_Yr_Plnted2 RU_Yr_Plnted3 RU_Species RU_Species2 RU_Species3 RU_Spacing RU_Spacing2 RU_Spacing3 "
          "RU_Lim_Report RU_Stock_Val "
          "RU_Clearng_Sale RU_Ven_Add3 RU_Distance RU_Cert_T RU_Internet RU_Marketing RU_G_Concern RU_Salesman1 "
          "RU_Salesman2 RU_Branch_Name "
          "RU_Price_com RU_Dairy_No RU_Sol_Code RU_New RU_Sol_Mobile RU_Auction_Name RU_Auction_Venue RU_Weekly_List "
          "RU_Ven_Paid RU_WCPhoto "
          "RU_Auction_Time RU_Plan_Type RU_Plan_Detail RU_Title_Ref RU_Zoning RU_Subheading RU_Caption2 RU_Inspect "
          "RU_Virtual_Tour RU_Auct_Details "
          "RU_Pics1 RU_Pics2 RU_Pics3 RU_Pics4 RU_Pics5 RU_Quick_Ref RU_Farm_Pasture RU_Farm_Improve RU_Services "
          "RU_Country "
          "RU_Location_Desc RU_Appraisal_Date RU_County RU_Parish RU_Post_Code RU_Loc_Govt RU_State RU_Letter_Sal "
          "RU_Style RU_Bed_Desc "
          "RU_Lng_Dining RU_Din_Kit RU_Sunroom RU_Laundry RU_Mobile RU_Email RU_Fax RU_Shops RU_Transport RU_Schools "
          "RU_Shower_Sep RU_Sep_Wc RU_Comb_WC RU_Shwr_o_b RU_H_Water RU_WKShop RU_sewerage RU_Carport RU_Other_Rooms "
          "RU_Alarm "
          "RU_Com RU_Lot RU_DP RU_Referral RU_Aspect RU_View RU_Fenced RU_Reas_For_Sal RU_Key_No RU_House_Area_SQM "
          "RU_House_Area_SQF RU_Ven_More RU_Price_Range RU_Genetic RU_Genetic_Details RU_Parcels RU_Water_Rights "
          "RU_Health RU_List_Title RU_List_FName "
          "RU_List_SName RU_List_Ph_PVT RU_List_Ph_Bus RU_List_Mobile RU_List_Fax RU_List_Email RU_List_SALUT "
          "RU_List_Let_Salut RU_List_Street RU_List_Suburb "
          "RU_List_City RU_List_PAdd1 RU_List_Padd2 RU_List_Padd3 RU_List_Padd4 RU_List_Padd5 RU_List_Leg_Name "
          "RU_Farm_Planted_A RU_Subdividable RU_Farm_Staffing "
          "RU_Farm_La_Fh RU_Farm_Area_Lh RU_Farm_Forest RU_Farm_horti RU_Farm_Mixed_Cro RU_Farm_Locality RU_Farm_Bush "
          "RU_Magazines RU_Webpackage RU_Hot_Prop "
          "RU_Region RU_Area RU_Suburb RU_Region_Code RU_Max_Price RU_Web_Publish RU_WebPublish_Da RU_Web_Portal "
          "RU_Web_Search RU_Web_URL")
          .split(QLatin1Char(' '));
  return names;
}

// The rural rule differs from visionAddFeature: "1" counts as yes, and of the words for no just
// the letter N is dropped, so "No" is kept as text. Roof with "Iron" gives "Roof: Iron"; with
// "yes" it gives "Roof".
void RuralAddFeature(QStringList &features, const QString &name, const QString &value) {
  const QString t = value.trimmed();
  if (t.isEmpty() || t.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0 || value == QLatin1String("0") ||
      value == QLatin1String("0.00"))
    return;
  if (value.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ||
      value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1"))
    features << name;
  else
    features << name + QStringLiteral(": ") + value;
}

// Each feature is followed by the separator, the last one too: "Flat" and "Soil: clay" give "Flat;
// Soil: clay;   ". With no features the result is empty.
QString RuralFormatFeatures(const QStringList &features) {
  QString out;
  for (const QString &f : features)
    out += f + QStringLiteral(";   ");
  return out;
}

// Codes that begin with a capital L pass unchanged and others gain a U in front: "LD" stays "LD",
// "D" becomes "UD". An empty value stays empty, which the parser stores as null.
QString RuralCategory(const QString &value) {
  if (value.isEmpty())
    return QString();
  return value.startsWith(QLatin1Char('L')) ? value : QStringLiteral("U") + value;
}

// Gives the number of garages as digits, or an empty string when the text is not a whole number:
// "Dbl" gives "2", "s" gives "1", " 3 " gives "3", "2 + shed" gives nothing. The caller may
// therefore call toInt() on any result that is not empty.
QString RuralGarages(const QString &value) {
  QString v = value.toLower();
  if (v == QLatin1String("dbl") || v == QLatin1String("double") || v == QLatin1String("d"))
    v = QStringLiteral("2");
  else if (v == QLatin1String("sgl") || v == QLatin1String("single") || v == QLatin1String("s"))
    v = QStringLiteral("1");
  bool ok = false;
  v.trimmed().toInt(&ok);
  return ok ? v.trimmed() : QString();
}

namespace {

// One row of the rural table: the 0-based line within a record, whether it is a chattel or a
// feature, and the text to show for it.
struct RuralNamed {
  int pos;
  bool chattel;
  const char *name;
};

// The list is made once and shared by all calls. The parser walks it in order, so its order is
// also the order of the features in the advert.
const QList<RuralNamed> &ruralNamed() {
  static const QList<RuralNamed> t = [] {
    QList<RuralNamed> l;
    // Pairs the two lists place by place: {43, 44} with {"School", "Stock"} gives 43 School and 44
    // Stock. Both must be of one length, for a missing name would be read from beyond the end of
    // its list.
    const auto f = [&l](std::initializer_list<int> positions, std::initializer_list<const char *> names) {
      auto n = names.begin();
      for (int p : positions)
        l << RuralNamed{p, false, *n++};
    };
    // The same pairing for chattels, whose short codes go into the listing's Chattels and not into
    // the advert's features.
    const auto k = [&l](std::initializer_list<int> positions, std::initializer_list<const char *> names) {
      auto n = names.begin();
      for (int p : positions)
        l << RuralNamed{p, true, *n++};
    };
    f({20}, {"Soil Type"});
    f({25}, {"Dairy Co"});
    f({43, 44}, {"School", "Stock"});
    f({71, 72, 73, 74, 75}, {"Land Description", "Flat", "Rolling", "Hill", "Steep"});
    f({83, 84, 85, 86, 87, 88, 89, 90, 91},
      {"Grass", "Soil", "Domestic", "Irrigation", "Water", "Fences", "Contour", "Paddocks", "Zone"});
    f({102, 104, 105, 106, 108}, {"Water Cost", "Vines", "Crops", "Production", "Planted Area"});
    f({112, 113, 114, 115}, {"Other Land Use", "Orchard Buildings", "Orchard Chattles", "Irrigated"});
    f({117, 119, 120}, {"Farm Water", "Rainfall (In)", "Rainfall (mm)"});
    f({122, 123, 124, 125, 126, 127},
      {"Stock Plant", "Farm Fert.", "Farm Buildings", "Farm Chattles", "Farm Other", "Stock Units"});
    f({130, 131, 132, 133}, {"Exterior", "Roof", "Base", "Joinery"});
    f({135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147},
      {"Study", "Ensuite", "Seperate Loungs", "Kitchen", "Seperate Dining", "Living", "Pantry", "Dishwasher",
       "Family Room", "Heating", "Showers", "Toilets", "Exterior Condition"});
    f({149, 150, 151, 152}, {"Swimming Pool", "Spa Pool", "Gardens", "Sheds"});
    f({156}, {"Orchard Fert."});
    f({166, 167, 168, 169, 171, 172, 173, 174},
      {"KG", "Bushels", "Trays", "Gross", "Milk Shed", "Wool Shed", "Hay Barn", "Milk(Kg)"});
    f({178, 179, 180, 181, 182, 183, 184, 185, 186, 188},
      {"Nearest Town", "Abbatior", "Sale Yard", "Freezing Co.", "Primary School", "Secondary School", "School Bus",
       "Land Building", "Going Concern", "Cool Store"});
    k({189}, {"BL"});
    f({190}, {"Expelair"});
    k({191, 192, 193, 195, 196}, {"LF", "PH", "WD", "TV", "FFC"});
    f({197, 198, 199, 200, 201, 202, 203},
      {"Implement", "Pack House", "Yard", "Shelter", "Tracks", "Woodlots", "Other Improvements"});
    f({205, 206, 207, 208, 209, 210}, {"Wall", "Sunroom", "Other Rooms", "Gas", "Foundations", "House Size"});
    f({222}, {"Airstrip"});
    f({233, 234, 236, 237, 238, 239},
      {"Kitchen/Dining", "Lounge/Dining", "Conservatory", "Stove Type", "Rumpus", "Sky Aerial"});
    f({243}, {"Altitude"});
    // Keeps features in the order of the file even if an entry is added out of place above. No
    // position occurs twice, so the result does not hang on how equal ones would be ordered.
    std::sort(l.begin(), l.end(), [](const RuralNamed &a, const RuralNamed &b) { return a.pos < b.pos; });
    return l;
  }();
  return t;
}

}  // namespace

// Reads whole records of R lines, each by line number as in RuralFieldNames. `leftOut` is emptied
// first and gains the records that the date option drops. A file that is not text, or is shorter
// than one record, gives an error and no records; a value that cannot be read mostly ends as a
// note on its record.
ListingImportFile ParseRuralListings(const QByteArray &bytes, const QString &fileName, const RuralOptions &options,
                                     QList<VisionLeftOut> &leftOut) {
  ListingImportFile f;
  f.file = fileName;
  leftOut.clear();
  const int R = qBound(1, options.fieldsPerRecord, 400);
  QStringList lines;
  if (!VisionTextLines(bytes, fileName, lines, f.error, f.errorLine))
    return f;
  // Whole records only: 801 lines with R = 400 give 2 records, and the last line is not read.
  // ParseVisionListings, by contrast, fills up a short last record with empty lines.
  const int total = int(lines.size()) / R;
  if (total == 0) {
    f.error = QStringLiteral("%1 holds no whole listing of %2 lines").arg(fileName).arg(R);
    f.errorLine = int(lines.size());
    return f;
  }
  for (int n = 0; n < total; ++n) {
    const int start = n * R;
    // Positions at or past R are not in the file: nothing is written from them.
    const auto has = [&](int i) { return i < R; };
    // With i below R and n below `total`, the index stays inside the list, so at() needs no
    // further check.
    const auto at = [&](int i) { return has(i) ? lines.at(start + i) : QString(); };
    ListingImportRecord r;
    r.ref = at(47);
    r.place = {fileName, start + 1, r.ref.trimmed()};
    if (options.changedOnly) {
      // The same rule as for the residential file: an unreadable date, or a record with fewer than
      // 212 lines, leaves the listing out while the option is on.
      const QDate changed = VisionDateToDateTime(at(211));
      if (!changed.isValid() || changed.daysTo(options.today) > options.days) {
        leftOut << VisionLeftOut{r.place, QStringLiteral("not changed in the last %1 days").arg(options.days)};
        continue;
      }
    }
    const auto note = [&](const QString &text) { r.notes << text; };
    // A blank line is stored as an empty value; the field is left out only when the record is too
    // short to have the line.
    const auto put = [&](QVariantMap &map, const char *field, int i) {
      if (has(i))
        map.insert(QLatin1String(field), at(i));
    };
    const auto number = [&](QVariantMap &map, const char *field, int i) {
      if (!has(i))
        return;
      QVariant value;
      if (visionNumber(at(i), value))
        map.insert(QLatin1String(field), value);
      else
        note(QStringLiteral("%1 \"%2\" is not a number and was left").arg(QLatin1String(field), at(i)));
    };
    put(r.property, "St_No", 1);
    put(r.property, "Street", 2);
    // As with the residential phones, the type is stored only beside a number that is not blank.
    // Ph2 below is stored without a type.
    if (has(3)) {
      r.vendor.insert(QStringLiteral("Ph1"), at(3));
      if (!at(3).isEmpty())
        r.vendor.insert(QStringLiteral("Ph1Type"), QStringLiteral("W"));
    }
    put(r.vendor, "Ph2", 5);
    if (has(7)) {
      QString stNo, street;
      SplitAddress(at(7), stNo, street);
      r.vendor.insert(QStringLiteral("StNo"), stNo);
      r.vendor.insert(QStringLiteral("Street"), street);
    }
    put(r.listing, "KeyDetails", 11);
    put(r.listing, "ListBy", 15);
    put(r.listing, "ListBy2", 16);
    // The unit is set even when the area turned out not to be a number and was left with a note.
    if (has(18)) {
      number(r.property, "LandArea", 18);
      r.property.insert(QStringLiteral("LandAreaUnit"), QStringLiteral("HA"));
    }
    if (has(19)) {
      const QString cat = RuralCategory(at(19));
      r.listing.insert(QStringLiteral("Category"), cat.isEmpty() ? QVariant() : QVariant(cat));
    }
    put(r.property, "Rates", 22);
    number(r.property, "GV", 23);
    number(r.listing, "CurrPrice", 29);
    put(r.property, "Legal", 42);
    if (has(48)) {
      const QString s = at(48);
      if (s.isEmpty())
        r.listing.insert(QStringLiteral("Status"), QStringLiteral("A"));
      else if (s == QLatin1String("W"))
        r.listing.insert(QStringLiteral("Status"), QStringLiteral("W"));
      else if (s == QLatin1String("U"))
        r.listing.insert(QStringLiteral("Status"), QStringLiteral("S"));
      else
        note(QStringLiteral("the status \"%1\" is not known, the status is left as it is").arg(s));
    }
    if (at(49) == QLatin1String("G"))
      r.listing.insert(QStringLiteral("ListType"), QStringLiteral("O"));
    else if (at(49) == QLatin1String("E"))
      r.listing.insert(QStringLiteral("ListType"), QStringLiteral("EX"));
    // Here a blank or unreadable date leaves ExpiryDate out of the map, where the residential
    // reader stores a null; text that is not a date gets a note.
    if (!at(50).isEmpty()) {
      const QDate expiry = VisionDateToDateTime(at(50));
      if (expiry.isValid())
        r.listing.insert(QStringLiteral("ExpiryDate"), expiry);
      else
        note(QStringLiteral("the expiry date \"%1\" is not a date and was left").arg(at(50)));
    }
    put(r.property, "Suburb", 57);
    put(r.vendor, "Add2", 82);
    // A blank value is skipped, so LV is left out, while GV and CurrPrice are stored as null when
    // their lines are blank.
    if (has(95) && !at(95).isEmpty())
      number(r.property, "LV", 95);
    put(r.property, "FloorArea", 128);
    if (has(129))
      r.property.insert(QStringLiteral("YearBuilt"), at(129) == QLatin1String("0") ? QString() : at(129));
    // Text that is no number is not lost: "3 + sleepout" goes into BedCmt as it stands, and
    // Bedrooms is then left out.
    if (has(134)) {
      QVariant beds;
      if (visionNumber(at(134), beds))
        r.listing.insert(QStringLiteral("Bedrooms"), beds);
      else
        r.listing.insert(QStringLiteral("BedCmt"), at(134));
    }
    if (has(148)) {
      // A count RuralGarages understands goes into Garaging as a number. Otherwise Garaging is
      // stored as null and the original text goes into GaragingComment; a blank line does the same
      // with an empty comment.
      const QString garages = RuralGarages(at(148));
      r.property.insert(QStringLiteral("Garaging"), garages.isEmpty() ? QVariant() : QVariant(garages.toInt()));
      if (garages.isEmpty())
        r.property.insert(QStringLiteral("GaragingComment"), at(148));
    }
    put(r.listing, "ChattelsExtra", 153);
    put(r.vendor, "Surname", 161);
    put(r.vendor, "Tit_Init", 162);
    put(r.vendor, "Greeting", 163);
    put(r.vendor, "LegalName", 175);
    // Heading and text go into a map apart from `advert`, which holds the features, so that they
    // can be treated differently when the record is written.
    put(r.advertIfEmpty, "Heading", 176);
    put(r.advertIfEmpty, "Text", 177);
    // Three outcomes: blank stores a null, a whole number is stored, and anything else, "1.5"
    // among them, leaves the field out and makes a note.
    if (has(204)) {
      bool ok = false;
      const int baths = at(204).trimmed().toInt(&ok);
      if (at(204).trimmed().isEmpty())
        r.property.insert(QStringLiteral("Bathrooms"), QVariant());
      else if (ok)
        r.property.insert(QStringLiteral("Bathrooms"), baths);
      else
        note(QStringLiteral("Bathrooms \"%1\" is not a number and was left").arg(at(204)));
    }
    if (has(324)) {
      r.vendor.insert(QStringLiteral("Ph3"), at(324));
      if (!at(324).isEmpty())
        r.vendor.insert(QStringLiteral("Ph3Type"), QStringLiteral("M"));
    }
    put(r.vendor, "EMail", 325);
    put(r.vendor, "Fax", 326);

    QStringList features, chattels;
    // The table may name lines beyond R, which are passed over. A chattel needs exactly a capital
    // "Y"; a feature follows the looser rules of RuralAddFeature.
    for (const RuralNamed &named : ruralNamed()) {
      if (!has(named.pos))
        continue;
      if (named.chattel) {
        if (at(named.pos) == QLatin1String("Y"))
          chattels << QString::fromLatin1(named.name);
      } else {
        RuralAddFeature(features, QString::fromLatin1(named.name), at(named.pos));
      }
    }
    r.advert.insert(QStringLiteral("Features"), RuralFormatFeatures(features));
    r.listing.insert(QStringLiteral("Chattels"), chattels.join(QLatin1Char(',')));

    if (at(48) == QLatin1String("U") && !at(160).isEmpty() && !at(77).isEmpty()) {
      bool ok = false;
      const int price = at(77).trimmed().toInt(&ok);
      const QDate sold = VisionDateToDateTime(at(160));
      if (ok && price > 0 && sold.isValid()) {
        r.hasSale = true;
        r.salePrice = price;
        r.saleDate = sold;
      } else {
        note(QStringLiteral("no sale was made of the sold date \"%1\" and price \"%2\"").arg(at(160), at(77)));
      }
    }
    f.records << r;
  }
  return f;
}

// Cuts the file as ParseRuralListings does, with the same limits on the record size and the same
// dropping of a part record, so a row shows the lines that the import would read by those numbers.
bool RuralPreviewRows(const QByteArray &bytes, int fieldsPerRecord, int maxRecords, QList<QStringList> &rows,
                      int &lines, QString &error) {
  rows.clear();
  QStringList all;
  int errorLine = 0;
  // The line number is dropped here because the message already contains it. On failure `lines`
  // keeps the value the caller gave it.
  if (!VisionTextLines(bytes, QStringLiteral("the file"), all, error, errorLine))
    return false;
  lines = int(all.size());
  const int R = qBound(1, fieldsPerRecord, 400);
  int count = lines / R;
  // A negative maxRecords means no limit, while 0 gives no rows and still reports the number of
  // lines.
  if (maxRecords >= 0)
    count = qMin(count, maxRecords);
  for (int n = 0; n < count; ++n)
    rows << all.mid(n * R, R);
  return true;
}

// ---- Advert texts

ListingImportFile ParseVisionAdverts(const QByteArray &bytes, const QString &fileName, int &recordCount,
                                     int &withoutRef, int &lineCount) {
  // Each advert takes 31 lines, of which three are used: the reference, the text and the heading.
  // The counters are set to zero before the file is decoded, so a file that is not text leaves
  // them at 0 beside its error.
  ListingImportFile f;
  f.file = fileName;
  recordCount = 0;
  withoutRef = 0;
  lineCount = 0;
  QStringList lines;
  if (!VisionTextLines(bytes, fileName, lines, f.error, f.errorLine))
    return f;
  lineCount = int(lines.size());
  constexpr int kAdvertLines = 31;
  // A short last record is still read: 70 lines give records at 0, 31 and 62, and the third has
  // just 8 lines. QStringList::value returns an empty string past the end, so its heading and text
  // come out empty.
  for (int start = 0; start < lineCount; start += kAdvertLines) {
    // Counted before the reference is looked at, so recordCount is the number of records returned
    // plus withoutRef.
    ++recordCount;
    const QString ref = lines.value(start + 1).trimmed();
    // Without a reference there is no listing to tie the advert to, so it is counted and passed
    // over and makes no note.
    if (ref.isEmpty()) {
      ++withoutRef;
      continue;
    }
    ListingImportRecord r;
    r.ref = ref;
    r.place = {fileName, start + 1, ref};
    // In the file the text (offset 8) comes before the heading (offset 9). Both are stored as they
    // stand, untrimmed, and also when empty.
    r.advert.insert(QStringLiteral("Heading"), lines.value(start + 9));
    r.advert.insert(QStringLiteral("Text"), lines.value(start + 8));
    f.records << r;
  }
  return f;
}

}  // namespace kivo
