// Pennard tab-delimited and ILS comma-separated listing files read into listing records.
#include "transfer/ListingTextFiles.h"

#include "transfer/ReadInText.h"

#include "common/CsvReader.h"
#include "common/Useful.h"

#include <QLocale>

namespace kivo {

namespace {

// Chooses how a column's text is converted and, when that fails, which reason the user is given.
enum class PennardKind { Text, Integer, Float, Date };

// A column's title and type; its position in the table below is its position on the line.
struct PennardColumn {
  const char *name;
  PennardKind kind;
};

// The order is the file's own: value i of a line is read with entry i, so a column put in or moved
// here shifts the meaning of all that follow. The titles in the file are never compared with these
// names, which serve for lookups and messages.
constexpr PennardColumn kPennardColumns[] = {
    {"Reference", PennardKind::Text},    {"Heading", PennardKind::Text},
    {"SubHeading", PennardKind::Text},   {"Rent", PennardKind::Float},
    {"Bedrooms", PennardKind::Integer},  {"Status", PennardKind::Text},
    {"Estimate", PennardKind::Integer},  {"SoldPrice", PennardKind::Integer},
    {"SoldDate", PennardKind::Date},     {"Agent1Name", PennardKind::Text},
    {"OfficeName", PennardKind::Text},   {"Agent2Name", PennardKind::Text},
    {"Agent3Name", PennardKind::Text},   {"Agent4", PennardKind::Text},
    {"SaleStatus", PennardKind::Text},   {"PropertyType", PennardKind::Text},
    {"BuildingSQM", PennardKind::Float}, {"LandSQM", PennardKind::Float},
    {"Build", PennardKind::Text},        {"Bathrooms", PennardKind::Integer},
    {"CategoryName", PennardKind::Text}, {"TotalSQM", PennardKind::Integer},
    {"TotalSQF", PennardKind::Integer},  {"FHLandareaHA", PennardKind::Float},
    {"LandHA", PennardKind::Float},      {"MilkProduction", PennardKind::Float},
    {"Stock", PennardKind::Float},       {"BusinessName", PennardKind::Text},
    {"Turnover", PennardKind::Float},    {"NetProfit", PennardKind::Float},
    {"Yield", PennardKind::Float},       {"OfficeName2", PennardKind::Text},
    {"Notes", PennardKind::Text},        {"ListedFrom", PennardKind::Text},
    {"Unit", PennardKind::Text},         {"Level", PennardKind::Text},
    {"BuildingName", PennardKind::Text}, {"StreetName", PennardKind::Text},
    {"StreetNumber", PennardKind::Text}, {"Suburb", PennardKind::Text},
    {"Region", PennardKind::Text},
};
// The 41 columns a line must have at least; taken from the table so that the two cannot differ.
constexpr int kPennardWidth = int(std::size(kPennardColumns));

// Tries the formats in turn and returns the first valid date, so day comes before month:
// "5/3/2004" is 5 March. An invalid date is returned when none fits.
QDate pennardDate(const QString &text) {
  for (const char *format : {"d/M/yyyy", "yyyy-MM-dd", "d/M/yy"}) {
    const QDate d = QDate::fromString(text, QLatin1String(format));
    if (d.isValid())
      return d;
  }
  return QDate();
}

// The value as its column's type; false when it does not read so. Empty is no value.
bool pennardValue(PennardKind kind, const QString &text, QVariant &value) {
  if (text.isEmpty()) {
    // An empty QVariant is a success, not an error. Stored in a record's map it clears the field,
    // whatever the column's type.
    value = QVariant();
    return true;
  }
  bool ok = true;
  switch (kind) {
  case PennardKind::Text: value = text; break;
  // The C locale is used here and for decimals so that the computer's regional settings do not
  // change how a number reads: "12.5" is twelve and a half everywhere.
  case PennardKind::Integer: value = QLocale::c().toInt(text, &ok); break;
  case PennardKind::Float: value = QLocale::c().toDouble(text, &ok); break;
  case PennardKind::Date: {
    const QDate d = pennardDate(text);
    ok = d.isValid();
    value = d;
    break;
  }
  }
  return ok;
}

// The bytes of a spreadsheet program's own file (an Office 97 compound file or an OOXML zip).
bool looksLikeWorkbook(const QByteArray &bytes) {
  // Only the leading bytes count; the file's name or ending plays no part.
  return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || bytes.startsWith("PK\x03\x04");
}

// The value under a title, trimmed. A title the file does not have, a line too short to reach the
// column and an empty value all give an empty text, so callers cannot tell them apart. `columns`
// must hold its titles in lower case.
QString ilsValue(const QHash<QString, int> &columns, const QStringList &fields, const char *name) {
  const int i = columns.value(QString::fromLatin1(name).toLower(), -1);
  return i < 0 ? QString() : fields.value(i).trimmed();
}

}  // namespace

// ---- Pennard

const QStringList &PennardFieldNames() {
  // Built once, on the first call, in table order, so an index into this list is also an index
  // into a parsed line's values.
  static const QStringList names = [] {
    QStringList n;
    for (const PennardColumn &c : kPennardColumns)
      n << QString::fromLatin1(c.name);
    return n;
  }();
  return names;
}

// The words are compared exactly, case included. Any other text, an empty one too, makes the
// listing "A".
QString PennardStatusToVDStatus(const QString &status) {
  if (status == QLatin1String("Withdrawn"))
    return QStringLiteral("W");
  if (status == QLatin1String("Unconditional"))
    return QStringLiteral("S");
  if (status == QLatin1String("Conditional"))
    return QStringLiteral("C");
  return QStringLiteral("A");
}

// Reads a line by column position, in three steps: the number of values, the type of each, then
// the reference. A line failing one of them goes into `badLines` and the others are still read;
// only a file that is no text, or holds no listing line, is refused whole.
ListingImportFile ParsePennardListings(const QByteArray &bytes, const QString &fileName) {
  ListingImportFile f;
  f.file = fileName;
  // Asked before decoding, so that the user is told how to save the workbook as text.
  if (looksLikeWorkbook(bytes)) {
    f.error = QStringLiteral(
                  "%1 is an Excel workbook: open it in the spreadsheet program and save it as "
                  "tab-delimited text (*.txt), then read in that file")
                  .arg(fileName);
    f.errorLine = 1;
    return f;
  }
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes, text, badLine)) {
    f.error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    f.errorLine = badLine;
    return f;
  }
  CsvOptions options;
  options.separator = u'\t';
  options.strict = false;  // a spreadsheet's stray quote is part of its value
  // Blank lines stay in the table as records and are passed over one by one below.
  options.skipBlankLines = false;
  const CsvTable table = ReadCsv(text, options);
  for (const CsvRecord &rec : table.records) {
    // Goes by the line in the file and not by the record's index, as a quoted value may run over
    // several lines.
    if (rec.line <= 3)
      continue;  // two lines of heading and the column titles
    if (rec.fields.size() == 1 && rec.fields.first().trimmed().isEmpty())
      continue;  // a blank line
    const auto bad = [&](const QString &field, const QString &value, const QString &why) {
      f.badLines << QStringLiteral("line %1, %2 \"%3\": %4").arg(rec.line).arg(field, value, why);
    };
    // Extra values at the end of a line are allowed and ignored; a missing one is not, since there
    // is no telling which column was left out.
    if (rec.fields.size() < kPennardWidth) {
      bad(QStringLiteral("values"), QString::number(rec.fields.size()),
          QStringLiteral("the line has fewer than %1 values").arg(kPennardWidth));
      continue;
    }
    QVariant values[kPennardWidth];
    bool ok = true;
    // Stops at the first value that does not convert, so a line is reported once. Columns no field
    // is filled from are checked too: a SoldDate that is not a date keeps the whole line out.
    for (int i = 0; i < kPennardWidth && ok; ++i) {
      // Every value but the last of a line is trimmed.
      // Double quotes are no part of a value: a spreadsheet's quotes around a value are taken
      // off as it is read, any left inside it are dropped.
      QString v = i + 1 < rec.fields.size() ? rec.fields[i].trimmed() : rec.fields[i];
      v.remove(QLatin1Char('"'));
      if (!pennardValue(kPennardColumns[i].kind, v, values[i])) {
        bad(QString::fromLatin1(kPennardColumns[i].name), v,
            kPennardColumns[i].kind == PennardKind::Date      ? QStringLiteral("not a date")
            : kPennardColumns[i].kind == PennardKind::Integer ? QStringLiteral("not a whole number")
                                                              : QStringLiteral("not a number"));
        ok = false;
      }
    }
    if (!ok)
      continue;
    // The name must be one of the table's: for any other, indexOf gives -1 and the array is read
    // out of its bounds.
    const auto at = [&](const char *name) { return values[PennardFieldNames().indexOf(QLatin1String(name))]; };
    ListingImportRecord r;
    // Trimmed once more, because taking the quotes off can bare blanks that stood inside them.
    r.ref = at("Reference").toString().trimmed();
    r.place = {fileName, rec.line, r.ref};
    if (r.ref.isEmpty()) {
      bad(QStringLiteral("Reference"), QString(), QStringLiteral("the line has no listing reference"));
      continue;
    }
    // Each value goes in even when it is empty, so an empty column clears that field on a listing
    // already present. Columns not named here reach no record.
    r.advert.insert(QStringLiteral("Heading"), at("Heading"));
    r.listing.insert(QStringLiteral("Bedrooms"), at("Bedrooms"));
    r.listing.insert(QStringLiteral("Status"), PennardStatusToVDStatus(at("Status").toString()));
    // The price is the Estimate column; Rent and SoldPrice are read for their type only, and no
    // sale is made from a Pennard line.
    r.listing.insert(QStringLiteral("CurrPrice"), at("Estimate"));
    r.property.insert(QStringLiteral("FloorArea"), at("BuildingSQM"));
    r.property.insert(QStringLiteral("LandArea"), at("LandSQM"));
    r.property.insert(QStringLiteral("YearBuilt"), at("Build"));
    r.property.insert(QStringLiteral("Bathrooms"), at("Bathrooms"));
    r.property.insert(QStringLiteral("Street"), at("StreetName"));
    r.property.insert(QStringLiteral("St_No"), at("StreetNumber"));
    r.property.insert(QStringLiteral("Suburb"), at("Suburb"));
    r.property.insert(QStringLiteral("District"), at("Region"));
    f.records << r;
  }
  // Bad lines alone do not refuse the file: they are returned for the user to see. Only a file
  // with neither a listing nor a bad line is taken for an empty one.
  if (f.records.isEmpty() && f.badLines.isEmpty()) {
    f.error = QStringLiteral("%1: the file holds no listing after its three heading lines").arg(fileName);
    f.errorLine = int(table.records.size());
  }
  return f;
}

// ---- ILS

const QStringList &IlsFieldNames() {
  // Split on the first call and then kept. A blank separates two names, so no name may contain
  // one.
  static const QStringList names =
      QStringLiteral(
          "LISTINGNUMBER PHOTOFLAG DATEENTERED DATEOFEXPIRATION LISTUSERID LISTOFFICEID LISTCOMPANYID "
          "LISTFRANCHISEID LISTASSOCIATIONID LISTCOUSERID LISTCOOFFICEID LISTCOCOMPANYID OFFICEFILENUMBER "
          "LISTINGCLASSCODE LISTINGSTATUSCODE MAINAREANUMBER SUBAREANUMBER SUBDIVISIONNUMBER "
          "ELEMENTARYSCHOOLNUMBER MIDDLESCHOOLNUMBER HIGHSCHOOLNUMBER NOOFBEDROOMS NOOFFULLBATHRMS NOOFSTORIES "
          "NOOFCARS NOOFFIREPLACES PRICINGCODE PRICECURRENT PRICEMIN PRICEMAX FLOORAREASQM STREETNUMBER "
          "STREETNAME UNITNUMBER YEARBUILT INDEX1 INDEX2 NEWCONSTRUCTION PUBLISHSUBURB BUILDINGNAME APTFLOOR "
          "APTNUMBER NOOFUNITS SALETYPE DATEOFAUCTION TIMEOFAUCTION DATEOFOPENHOME OPENHOMEDETAILS LANDAREATYPE "
          "NOOFENSUITES SIGNBOARD PUBLISTINGWEB PUBADDRWEB PUBADDRUSERS INVITECONJUNCTION CONJUNCTIONSPLIT "
          "LANDAREASQM LANDAREASQHA NOOFROOMS BODYCORPCONTACT TEASERHEADER PUBLICREMARKS STYLE ROOF "
          "EXTERIORCLADDING EXTERIORJOINERY PARKING EXTERNALFEATURES RECREATIONAL LOTFEATURES PROJECTFACILITIES "
          "ROOMS MASTERBEDROOM INTERNALFEATURES INTERIORCONSTRUCTION APPLIANCES HEATINGCOOLING SERVICES "
          "WATERSEWAGE PARKING")
          .split(QLatin1Char(' '));
  return names;
}

// The codes are not grouped in one run: 7 belongs with 4 and 5, while 6 goes with 8. An unlisted
// number, 0 and negatives included, gives "?", and the listing is still imported with that status.
QString IlsListingStatus(int code) {
  switch (code) {
  case 1: return QStringLiteral("A");
  case 2:
  case 3: return QStringLiteral("C");
  case 4:
  case 5:
  case 7: return QStringLiteral("S");
  case 6:
  case 8: return QStringLiteral("W");
  default: return QStringLiteral("?");  // a status the file's system has and this one has not
  }
}

QString IlsPriceComment(const QString &code) {
  static const char *const comments[] = {"<$>", "POA", "Negotiation", "Offers", "Auction", "Tender"};
  bool ok = false;
  // Codes 1 to 6 select entries 0 to 5, so "4" gives "Offers". A text that is no number, or one
  // out of range, gives an empty comment.
  const int n = code.trimmed().toInt(&ok);
  return ok && n >= 1 && n <= 6 ? QString::fromLatin1(comments[n - 1]) : QString();
}

namespace {

// Decodes and splits the file for both the import and the preview, so they refuse the same files.
// After a true result there is at least the title record, which lets the callers take the first
// one unasked. The error and its line are set only on false.
bool readIlsTable(const QByteArray &bytes, const QString &fileName, CsvTable &table, QString &error, int &errorLine) {
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes, text, badLine)) {
    error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    errorLine = badLine;
    return false;
  }
  table = ReadCsv(text);
  // Unlike the Pennard read, a fault in the comma-separated form refuses the whole file.
  if (!table.ok()) {
    error = QStringLiteral("%1, line %2: %3").arg(fileName).arg(table.errorLine).arg(table.error);
    errorLine = table.errorLine;
    return false;
  }
  if (table.records.isEmpty()) {
    error = QStringLiteral("%1, line 1: the file has no title line").arg(fileName);
    errorLine = 1;
    return false;
  }
  return true;
}

}  // namespace

// Finds values by their title, so the columns may come in any order and extra ones do no harm. A
// record that cannot be used is still returned, with `error` set, and the writer logs it at its
// line; reading goes on with the next.
ListingImportFile ParseIlsListings(const QByteArray &bytes, const QString &fileName) {
  ListingImportFile f;
  f.file = fileName;
  CsvTable table;
  if (!readIlsTable(bytes, fileName, table, f.error, f.errorLine))
    return f;
  QHash<QString, int> columns;
  const QStringList titles = table.records.first().fields;
  // Going backwards lets the lower index overwrite the higher: with one title at columns 3 and 9,
  // 9 is stored first and 3 replaces it.
  for (int i = int(titles.size()) - 1; i >= 0; --i)  // the first of a name repeated wins
    columns.insert(titles[i].trimmed().toLower(), i);
  if (!columns.contains(QStringLiteral("mlsnumber"))) {
    f.error = QStringLiteral("%1, line 1: the title line names no MLSnumber field").arg(fileName);
    f.errorLine = 1;
    return f;
  }
  for (qsizetype k = 1; k < table.records.size(); ++k) {
    const CsvRecord &rec = table.records[k];
    const auto v = [&](const char *name) { return ilsValue(columns, rec.fields, name); };
    ListingImportRecord r;
    r.ref = v("MLSnumber");
    r.place = {fileName, rec.line, r.ref};
    bool ok = false;
    // Only tests that the reference is a whole number; the text itself is kept, so "00123" does
    // not lose its zeros.
    r.ref.toLongLong(&ok);
    if (!ok) {
      r.error = QStringLiteral("MLSnumber \"%1\" is not a whole number").arg(r.ref);
      f.records << r;
      continue;
    }
    const QString statusCode = v("ListingStatusCode");
    // An empty status does not convert either, so a file without that column gives an error for
    // each record.
    const int status = statusCode.toInt(&ok);
    if (!ok) {
      r.error = QStringLiteral("ListingStatusCode \"%1\" is not a number").arg(statusCode);
      f.records << r;
      continue;
    }
    r.listing.insert(QStringLiteral("Status"), IlsListingStatus(status));
    r.listing.insert(QStringLiteral("KeyDetails"), v("KeyInstructions"));
    // A price that is empty or not whole counts as 0, not as an error; "450000.00" is therefore 0
    // as well.
    const auto whole = [](const QString &t) {
      bool isWhole = false;
      const qlonglong n = t.toLongLong(&isWhole);
      return isWhole ? n : 0;
    };
    const qlonglong current = whole(v("PriceCurrent"));
    // The current price wins unless it is 0; then the middle of the range is used, rounded down by
    // the whole-number division: 400000 and 450001 give 425000.
    r.listing.insert(QStringLiteral("CurrPrice"),
                     double(current != 0 ? current : (whole(v("PriceMin")) + whole(v("PriceMax"))) / 2));
    const QString beds = v("NoofBedrooms");
    if (!beds.isEmpty()) {
      const double n = QLocale::c().toDouble(beds, &ok);
      if (!ok) {
        r.error = QStringLiteral("NoofBedrooms \"%1\" is not a number").arg(beds);
        f.records << r;
        continue;
      }
      r.listing.insert(QStringLiteral("Bedrooms"), n);
    } else {
      // No number given clears the field, where a text that is no number fails the record.
      r.listing.insert(QStringLiteral("Bedrooms"), QVariant());
    }
    const QString comment = IlsPriceComment(v("PricingCode"));
    // Without a known pricing code the field is not put in the map, so a comment already on the
    // listing stays.
    if (!comment.isEmpty())
      r.listing.insert(QStringLiteral("PriceComment"), comment);
    r.advert.insert(QStringLiteral("Text"), v("PublicRemarks"));
    r.advert.insert(QStringLiteral("Heading"), v("TeaserHeader"));
    r.advert.insert(QStringLiteral("OtherFeatures"), v("Remarks"));
    r.property.insert(QStringLiteral("Street"), v("StreetName"));
    r.property.insert(QStringLiteral("St_No"), v("StreetNumber"));
    r.property.insert(QStringLiteral("Suburb"), v("PublishSuburb"));
    r.property.insert(QStringLiteral("DP"), v("DPNumber"));
    // Both areas go through the same steps. A failure cannot leave the outer loop from here, so it
    // is noted in `error`, the first one kept, and the record is still added once at the end; the
    // writer stops at the error before using the 0 stored for that area.
    for (const auto &[source, field, unit] : {std::tuple{"FloorAreaSqM", "FloorArea", "FloorAreaUnit"},
                                              std::tuple{"LandAreaSqM", "LandArea", "LandAreaUnit"}}) {
      const QString area = v(source);
      double n = 0;
      if (!area.isEmpty()) {
        n = QLocale::c().toDouble(area, &ok);
        if (!ok && r.error.isEmpty())
          r.error = QStringLiteral("%1 \"%2\" is not a number").arg(QString::fromLatin1(source), area);
      }
      r.property.insert(QString::fromLatin1(field), area.isEmpty() ? QVariant() : QVariant(n));
      r.property.insert(QString::fromLatin1(unit), QStringLiteral("m2"));
    }
    r.vendor.insert(QStringLiteral("Greeting"), v("VendorFirstName"));
    r.vendor.insert(QStringLiteral("Surname"), v("VendorLastName"));
    r.vendor.insert(QStringLiteral("Tit_Init"), v("VendorTitle"));
    QString number, street;
    // The file has one street line, while the contact keeps number and street apart.
    SplitAddress(v("VendorStreet"), number, street);
    r.vendor.insert(QStringLiteral("StNo"), number);
    r.vendor.insert(QStringLiteral("Street"), street);
    r.vendor.insert(QStringLiteral("Add2"), v("VendorCity"));
    r.vendor.insert(QStringLiteral("Ph1"), v("VendorHomePhone"));
    r.vendor.insert(QStringLiteral("Ph2"), v("VendorCellPhone"));
    r.vendor.insert(QStringLiteral("Ph3"), v("VendorWorkPhone"));
    // The phone types are fixed by the column each number came from and are set even when the
    // number is empty.
    r.vendor.insert(QStringLiteral("Ph1Type"), QStringLiteral("H"));
    r.vendor.insert(QStringLiteral("Ph2Type"), QStringLiteral("M"));
    r.vendor.insert(QStringLiteral("Ph3Type"), QStringLiteral("W"));
    r.vendor.insert(QStringLiteral("Fax"), v("VendorFaxPhone"));
    r.vendor.insert(QStringLiteral("EMail"), v("VendorEmail"));
    const QString contractDate = v("DateofContract");
    const QString contractPrice = v("PriceContract");
    // A sale needs both values; when either is empty there is none, and nothing is noted.
    if (!contractDate.isEmpty() && !contractPrice.isEmpty()) {
      bool y = false, m = false, d = false, p = false;
      // Taken by position: "2004-03-15" gives 2004, 03 and 15. The characters between the parts
      // are not looked at, and a time after the day is ignored.
      const QDate date(contractDate.mid(0, 4).toInt(&y), contractDate.mid(5, 2).toInt(&m),
                       contractDate.mid(8, 2).toInt(&d));
      const int price = contractPrice.toInt(&p);
      // A date or price that does not read costs only the sale: the listing is written and the
      // note is logged with it. The price must be whole, so "450000.00" ends up here too.
      if (y && m && d && p && date.isValid()) {
        r.hasSale = true;
        r.saleDate = date;
        r.salePrice = price;
      } else {
        r.notes << QStringLiteral("the contract date \"%1\" or price \"%2\" could not be read, no sale was recorded")
                       .arg(contractDate, contractPrice);
      }
    }
    f.records << r;
  }
  if (f.records.isEmpty()) {
    f.error = QStringLiteral("%1: the file holds no listing after its title line").arg(fileName);
    f.errorLine = 2;
  }
  return f;
}

// The rows for looking at a file before it is imported, as plain text with no value checked. An
// empty result has two meanings: with `error` set the file was refused, without it there was only
// a title line.
QList<QStringList> ExamineIlsFile(const QByteArray &bytes, QStringList &titles, QString &error) {
  CsvTable table;
  int line = 0;
  QList<QStringList> rows;
  if (!readIlsTable(bytes, QStringLiteral("the file"), table, error, line))
    return rows;
  titles = table.records.first().fields;
  // The titles keep their spelling and any repeats, as they are for showing and not for lookups.
  for (QString &t : titles)
    t = t.trimmed();
  for (qsizetype k = 1; k < table.records.size(); ++k) {
    QStringList row;
    // Each row is made as wide as the titles: a short line is filled with empty texts, and values
    // beyond the last title are left out.
    for (qsizetype i = 0; i < titles.size(); ++i)
      row << table.records[k].fields.value(i).trimmed();
    rows << row;
  }
  return rows;
}

}  // namespace kivo
