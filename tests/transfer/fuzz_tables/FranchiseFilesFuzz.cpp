// libFuzzer target: the franchise head-office readers on arbitrary bytes, under AddressSanitizer
// and UBSan. The KPX export is read as the read-in reads it (header names, records joined over
// lines, each record of the header's length through the column map) and the Brackley files as
// theirs (the sales file, and FORSALE rows filled from the input's lines). Besides memory and
// undefined-behaviour faults (and hangs, through libFuzzer's time-out) it aborts when an answer
// breaks what the readers promise.
#include "transfer/BrackleyTransfer.h"
#include "transfer/KPXFile.h"
#include "transfer/KPXListing.h"
#include "transfer/ReadInText.h"

#include "db/MemDataset.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The abort is what makes libFuzzer report a broken promise as a crash and keep the input. As it
// never returns, callers need no else after it.
[[noreturn]] void franchiseBroken(const char *reader, const char *what, const QString &detail = QString()) {
  std::fprintf(stderr, "The %s reader broke a promise: %s\n%s\n", reader, what, qPrintable(detail));
  std::abort();
}

// Shared by the KPX and FORSALE paths. The four maps may not even contain a key field; an empty
// value under one of these names fails too.
void checkListingRecord(const char *reader, const kivo::ListingImportRecord &r) {
  for (const QVariantMap *map : {&r.listing, &r.property, &r.vendor, &r.advert})
    for (const char *key : {"Code", "Property", "Vendor", "Owner"})
      if (map->contains(QString::fromLatin1(key)))
        franchiseBroken(reader, "a key field taken from the file", QString::fromLatin1(key));
  if (r.hasSale && !r.saleDate.isValid())
    franchiseBroken(reader, "a sale without its date", r.ref);
}

// Decodes the bytes, splits the header from the body, reads the body into records and puts those
// of the right length through the column map. Undecodable input ends the run here, provided the
// reader named a line from 1 up.
void fuzzKPX(const QByteArray &bytes) {
  QString text;
  int badLine = 0;
  if (!kivo::DecodeContactText(bytes, text, badLine)) {
    if (badLine < 1)
      franchiseBroken("KPX", "a refused file without its line");
    return;
  }
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // Without a line end the whole text is the header and the body is empty.
  const QStringList names = kivo::KPXHeaderNames(end < 0 ? text : text.left(end));
  const QString body = end < 0 ? QString() : text.mid(end + 1);
  const int columns = int(names.size());
  const QList<kivo::KPXRecord> records = kivo::ReadKPXRecords(body, columns, 2);
  kivo::KPXValues values(names);
  int line = 1;
  for (qsizetype i = 0; i < records.size(); ++i) {
    const kivo::KPXRecord &rec = records.at(i);
    if (rec.lines < 1 || rec.firstLine <= line)
      franchiseBroken("KPX", "a record without its own lines", rec.joined);
    line = rec.firstLine;
    if (rec.cutShort && i + 1 != records.size())
      franchiseBroken("KPX", "a record cut short before the end of the file", rec.joined);
    // A header of 12 names needs at least 11 commas before a record may end. More are allowed
    // here, but such a record has too many values and is skipped below.
    if (!rec.cutShort && kivo::CountCommas(rec.joined) < columns - 1)
      franchiseBroken("KPX", "a record ended before the header's commas", rec.joined);
    if (rec.values.size() != kivo::CountCommas(rec.joined) + 1)
      franchiseBroken("KPX", "the values are not the record's parts", rec.joined);
    if (rec.cutShort || rec.values.size() != columns)
      continue;
    values.SetRecord(rec.values);
    const QString ref = values.Value(QStringLiteral("ListingNo")).toUpper().trimmed();
    const kivo::ReadInPlace place{QStringLiteral("mergedata.txt"), rec.firstLine, ref};
    kivo::KPXReadInOptions options;
    // The low three bits of the record's index switch the options, so eight records in a row cover
    // every combination. Record 5, for example, has agent codes off, case amending on and an
    // existing listing.
    options.useAgentCodes = (i & 1) == 0;
    options.amendCase = (i & 2) == 0;
    kivo::KPXListingNow now;
    now.exists = (i & 4) != 0;
    now.buyerReq = rec.values.value(0);
    // A header of fewer than ten columns is taken as a status file, a wider one as a full listing
    // file.
    checkListingRecord("KPX", columns < 10 ? kivo::KPXStatusRecord(values, place)
                                           : kivo::KPXListingRecord(values, options, now, place));
    const QStringList urls = kivo::KPXPhotoUrls(QStringLiteral("http://photos.example"), ref, (i & 1) != 0);
    if (urls.size() != 5)
      franchiseBroken("KPX", "not five photo addresses", ref);
    // The reference was trimmed only at its ends, so it can still hold a blank inside, which must
    // not reach the address.
    for (const QString &url : urls)
      if (url.contains(QLatin1Char(' ')))
        franchiseBroken("KPX", "a blank in a photo address", url);
  }
  // The small converters also get the raw lines, so they are exercised even when no record has the
  // header's length. Price and date results are dropped, as only a crash or sanitizer fault counts
  // there. The limit of 20 lines keeps a run short.
  for (const QString &value : body.split(QLatin1Char('\n')).mid(0, 20)) {
    kivo::KPXPrice(value);
    kivo::ConvertKPXDate(value);
    if (kivo::SplitPhoneNumber(value).size() > 3)
      franchiseBroken("KPX", "more than three phone numbers", value);
    QString stNo, street, add2, add3;
    kivo::SplitAddressFull(value, stNo, street, add2, add3);
  }
}

// FORSALE's fields, as head office names them.
const char *const kForsaleFields[] = {
    "Ref_No",          "Access",     "Agent",     "Listed_By",  "Type",          "Agency_Type",
    "Market_Type",     "Price",      "Low_Range", "High_Range", "Date",          "Exclusive_Expiry_Date",
    "Status",          "Street",     "Suburb",    "Address",    "Vendors",       "Tenants_Name",
    "Land_Area",       "Floor_Area", "Garaging",  "Chattels",   "ExtraChattels", "Auction_Tender_Date",
    "Bedrooms_Number", "WCs",        "Teaser",    "Text_1",     "Sale_Reason",   "Vendor_Phone_Home"};

// Tries the same bytes as a sales file, as FORSALE rows and, line by line, as chattels and areas.
// These do not depend on each other, so a refused sales file does not end the run.
void fuzzBrackley(const QByteArray &bytes) {
  const kivo::BrackleySalesFile sales = kivo::ParseBrackleySales(bytes, QStringLiteral("brackleysales.csv"));
  if (!sales.ok() && !sales.sales.isEmpty())
    franchiseBroken("Brackley sales", "a refused file kept sales", sales.error);
  for (const kivo::BrackleySale &sale : sales.sales)
    if (sale.ref.isEmpty() || sale.price < 0 || !sale.date.isValid() || sale.line < 1)
      franchiseBroken("Brackley sales", "a sale without reference, price, date or line", sale.ref);

  // FORSALE rows: the input's lines fill the fields in order, a row at a time.
  const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
  // The rows live in an in-memory table whose fields must be added before it is opened. They are
  // filled by position later, so the order of the names decides which line lands in which field.
  kivo::db::MemDataset forsale;
  for (const char *name : kForsaleFields)
    forsale.addField(QString::fromLatin1(name), kivo::db::FieldType::Alpha, 60);
  forsale.open();
  const int fields = int(sizeof kForsaleFields / sizeof kForsaleFields[0]);
  // At most eight rows of 30 fields are made, so lines past the 240th are not used here. With 65
  // lines the third row gets only five values and its other fields stay unset. Even empty input
  // splits into one empty line and so gives one row.
  for (int at = 0; at < lines.size() && at / fields < 8; at += fields) {
    forsale.append();
    for (int f = 0; f < fields && at + f < lines.size(); ++f)
      forsale.fieldAt(f).setAsString(lines.at(at + f));
    forsale.post();
  }
  // The settings are fixed, so a result depends on the input alone and a saved crash can be
  // repeated.
  kivo::BrackleySettings settings;
  settings.sperName = QStringLiteral("Jo Agent");
  settings.ownCodes = {QStringLiteral("AB"), QStringLiteral("CD")};
  settings.webSite = QStringLiteral("https://brackley.example");
  int row = 0;
  for (forsale.first(); !forsale.eof(); forsale.next()) {
    // Rows are counted from 1, as the number is raised before the call.
    const kivo::ListingImportRecord r = kivo::BrackleyListingRecord(forsale, settings, ++row);
    if (r.ref.isEmpty() && r.error.isEmpty())
      franchiseBroken("FORSALE", "a row without reference or error");
    checkListingRecord("FORSALE", r);
  }
  for (const QString &line : lines.mid(0, 20)) {
    QString rest;
    const QStringList codes = kivo::BrackleyChattelCodes(line, rest);
    if (codes.size() > 7)
      franchiseBroken("Brackley chattels", "more codes than chattels", line);
    double area = 0;
    kivo::BrackleyArea(line, area);
  }
}

}  // namespace

// libFuzzer calls this many times in one process, while Qt allows one application object at a
// time, so it is built on the first call and kept. The application keeps a reference to argc and
// uses argv for its whole life, so these must be static as well.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static int argc = 1;
  static char name[] = "franchise_files_fuzz";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  fuzzKPX(bytes);
  fuzzBrackley(bytes);
  return 0;
}
