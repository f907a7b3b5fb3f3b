/*
 * Turns listing rows into the lines and picture files of the TradeMe export. TradeMeLine quotes
 * what TradeMeValues assembles, and TradeMeValues takes its letters, price band, pricing type and
 * phone parts from the small rule functions here. TradeMeFileBytes only joins and encodes the
 * lines it is given, so the caller must put TradeMeHeader() first. Pictures take a separate path
 * through ExportTradeMePictures, and nothing is shared between calls.
 */
#include "data/publishing/TradeMeExport.h"

#include "common/IniFile.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"

#include <QFileInfo>

namespace kivo {

namespace trademeexport {

const char *const kHeader =
    "ListingID,CompanyCode,OfficeCode,ListingType,PropertyType,StreetNumberAndName,ListingTitle,NumBedrooms,"
    "NumBathrooms,FloorAreaSqm,LandAreaSqm,RateableValue,ApproxValue,AgencyReference,Body,Parking,Amenities,"
    "Viewing,PricingType,Price,AuctionDate,AgentName,AgentMobPrefix,AgentMobNumber,AgentPhPrefix,AgentPhNumber,"
    "AgentEmail,NumPhotos,SuburbID,LinkBack,ProviderCode,MaxNumTenants,PetsOK,SmokersOK,AvailableFrom,"
    "Furnishings,IncludesOutgoings,Featured";

// Text that does not parse as a number gives 0, so an empty price, "POA" and "450,000" with its
// comma all count as no price.
qint64 wholeNumber(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? qint64(RoundHalfEven(value)) : 0;
}

// On failure the line still gets the digits, with an empty prefix. The log and the counter are
// independent, and either may be null.
void splitForRow(const QString &phone, const QString &listBy, QString &prefix, QString &number, QStringList *log,
                 int *errorCount) {
  if (!SplitTradeMePhone(phone, prefix, number)) {
    if (log)
      log->append(phone + QStringLiteral(" does not have a valid prefix for agent ") + listBy);
    if (errorCount)
      ++*errorCount;
  }
}

}  // namespace trademeexport

QString TradeMeHeader() { return QString::fromLatin1(trademeexport::kHeader); }

TradeMeCategory TradeMeCategoryMapping(const QString &category, const std::optional<QString> &code) {
  // A category without a table row leaves both letters empty; it does not reach the R/H default
  // below.
  if (!code)
    return {};
  // A two-character code is the two letters themselves: "RH" gives R and H. A code of another
  // length, empty included, falls through to the category letters.
  if (code->size() == 2)
    return {code->left(1), code->mid(1, 1)};
  const QString c = category.trimmed().toUpper();
  if (c == QLatin1String("RS") || c == QLatin1String("SR"))
    return {QStringLiteral("S"), QStringLiteral("S")};
  if (c == QLatin1String("A"))
    return {QStringLiteral("R"), QStringLiteral("A")};
  if (c == QLatin1String("T") || c == QLatin1String("TH"))
    return {QStringLiteral("R"), QStringLiteral("T")};
  if (c == QLatin1String("U"))
    return {QStringLiteral("R"), QStringLiteral("U")};
  return {QStringLiteral("R"), QStringLiteral("H")};
}

// Each bound belongs to the band below it, because the tests are strictly greater: 500000 gives
// 500000 and 500001 gives 600000. For 420000 the loop passes 450000, stops at 400000 and returns
// 450000.
qint64 TradeMeApproxValue(qint64 price) {
  // The top band is open, so 2000000 also gives 1000000.
  if (price > 800000)
    return 1000000;
  if (price > 600000)
    return 800000;
  if (price > 500000)
    return 600000;
  // From 500000 down the bands are 50000 wide; the lowest is 0 up to 50000.
  for (qint64 lower = 450000; lower >= 50000; lower -= 50000)
    if (price > lower)
      return lower + 50000;
  // Reached by prices up to 50000, including the 0 that stands for a missing price.
  return 50000;
}

QString TradeMePricingType(const QString &listType, const QString &priceComment) {
  const QString type = listType.trimmed().toUpper();
  // The listing type is tested first, so a tender or auction keeps its letter whatever the price
  // comment says.
  if (type == QLatin1String("TEN"))
    return QStringLiteral("T");
  if (type == QLatin1String("AUC"))
    return QStringLiteral("A");
  if (priceComment == QLatin1String("<$>"))
    return QStringLiteral("S");
  // Each word is looked for with its trailing space, so "From $500,000" gives E while a comment
  // that is just "from" gives N.
  const QString lower = priceComment.toLower();
  if (lower.contains(QLatin1String("over ")) || lower.contains(QLatin1String("from ")) ||
      lower.contains(QLatin1String("bbo ")))
    return QStringLiteral("E");
  return QStringLiteral("N");
}

bool SplitTradeMePhone(const QString &phone, QString &prefix, QString &number) {
  QString digits;
  // Only ASCII digits are kept, which drops spaces, brackets and dashes as well as digits of other
  // scripts.
  for (const QChar c : phone)
    if (c.isDigit() && c.unicode() < 128)
      digits += c;
  static const QStringList prefixes = {"03", "04", "06", "07", "09", "021", "025", "027", "029", "0800"};
  for (const QString &p : prefixes) {
    // The prefix is compared with the phone as typed, so "(09) 555 1234" finds none. On a match
    // the digits begin with the same characters, so cutting the prefix's length is right: "021 555
    // 123" becomes "021" and "555123". No prefix starts another, so their order does not matter.
    if (phone.startsWith(p)) {
      prefix = p;
      number = digits.mid(p.size());
      return true;
    }
  }
  prefix.clear();
  number = digits;
  return phone.isEmpty();
}

QStringList TradeMeValues(const TradeMeListingRow &row, const TradeMeIds &ids, QStringList *log, int *errorCount) {
  const TradeMeCategory category = TradeMeCategoryMapping(row.category, row.categoryCode);
  const qint64 price = trademeexport::wholeNumber(row.currPrice);
  QString mobPrefix, mobNumber, phPrefix, phNumber;
  trademeexport::splitForRow(row.mobilePhone, row.listBy, mobPrefix, mobNumber, log, errorCount);
  trademeexport::splitForRow(row.workPhone, row.listBy, phPrefix, phNumber, log, errorCount);
  // These two problems go to the log only; errorCount counts phones alone.
  if (log) {
    if (trademeexport::wholeNumber(row.suburbId) == 0)
      log->append(row.ref + QStringLiteral(" does not have a TradeMe suburb ID"));
    if (price == 0)
      log->append(row.ref + QStringLiteral(" does not have a search price"));
  }
  // The values are matched to the columns by position, so this order must follow kHeader exactly.
  // An empty QString() holds the place of a column that is not filled, and removing one would
  // shift everything after it. The ref appears twice, as ListingID and as AgencyReference. Price
  // carries the text as stored; only ApproxValue uses the rounded number.
  const QStringList values = {
      row.ref,
      ids.companyId,
      ids.officeId,
      category.listingType,
      category.propertyType,
      row.streetStNo,
      row.heading,
      row.bedrooms,
      row.bathrooms,
      row.floorAreaM2,
      row.landAreaM2,
      row.gv,
      QString::number(TradeMeApproxValue(price)),
      row.ref,
      row.body,
      QString(),
      QString(),
      QString(),
      TradeMePricingType(row.listType, row.priceComment),
      row.currPrice,
      row.auctionDate.isValid() ? row.auctionDate.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
      row.agentFullName,
      mobPrefix,
      mobNumber,
      phPrefix,
      phNumber,
      row.agentEmail,
      QString::number(row.numPhotos),
      row.suburbId,
      QString(),
      ids.providerId,
      QString(),
      QString(),
      QString(),
      QString(),
      QString(),
      QString(),
      row.tradeMeFeatured.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Y")
                                                                                          : QStringLiteral("N")};
  return values;
}

QString TradeMeLine(const TradeMeListingRow &row, const TradeMeIds &ids, QStringList *log, int *errorCount) {
  QString line;
  CreateQuotedCSV(TradeMeValues(row, ids, log, errorCount), line);
  return line;
}

QByteArray TradeMeFileBytes(const QStringList &lines) {
  QString text;
  // The last line gets its CR LF too.
  for (const QString &line : lines)
    text += line + QStringLiteral("\r\n");
  return encodeWindows1252(text);
}

QString TradeMeDataFileName(const TradeMeIds &ids) { return ids.providerId + QStringLiteral(".dat"); }

QString TradeMePhotoFileName(const TradeMeIds &ids, const QString &ref, int n) {
  return ids.providerId + QChar('_') + ids.companyId + QChar('_') + ref + QChar('-') +
         QStringLiteral("%1").arg(n, 2, 10, QChar('0')) + QStringLiteral(".jpg");
}

bool PictureChangedSince(const QDateTime &fileTime, const QDateTime &onlineSince) {
  if (!onlineSince.isValid())
    return true;
  // Equal times count as unchanged, so only a file written later than the mark is sent again.
  return fileTime.toUTC() > onlineSince.toUTC();
}

QStringList ExportTradeMePictures(const TradeMeIds &ids, const QString &ref, int count, const QString &picturesRoot,
                                  const QString &folder, const std::function<QDateTime(int)> &onlineSince) {
  QStringList written;
  const QString target = folder.endsWith(QChar('/')) ? folder : folder + QChar('/');
  for (int n = 1; n <= count; ++n) {
    const QString source =
        picturesRoot.isEmpty() ? CheckForPic(ref, n, npNone) : CheckForPicIn(ref, picturesRoot, n, npNone);
    // A gap in the numbering is skipped and does not end the search: with pictures 1 and 3
    // present, both are considered.
    if (source.isEmpty())
      continue;
    // onlineSince is called without a check, so it must hold a function. It is asked only about
    // pictures that exist.
    if (!PictureChangedSince(QFileInfo(source).lastModified(), onlineSince(n)))
      continue;
    const QString file = target + TradeMePhotoFileName(ids, ref, n);
    ConvJPGSpeicial(source, file, 670, 502, 5, fmFitShrinkOnly, 0);
    // Listed only once the conversion has returned. If one throws, the files converted before it
    // stay in the folder but the list is lost to the caller.
    written << file;
  }
  return written;
}

}  // namespace kivo
