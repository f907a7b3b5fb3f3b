/*
 * Turns each listing of the report module into one line of the portal's data file and hands its
 * pictures to the picture export. Prepare must come first, since it checks the ids and sets the
 * folder and the online marks that the later steps read; Execute does this and then runs the
 * window modally. ProcessAllRows starts the lines with the header, lets the base class walk the
 * rows, and then writes the whole file in one go. ProcessRecord gathers a row from the listing,
 * property, advert and salesperson datasets and appends its line to the shared list. The written
 * flag is set after the file is committed and decides, together with the cancel state, what
 * Execute returns.
 */
#include "listings/TradeMeExporter.h"

#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "data/publishing/PublishProfiles.h"
#include "db/Query.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace kivo {

namespace trademeexporter {

// A closed or empty dataset and a missing field all give an empty string, so ProcessRecord can
// read the related tables without testing each one.
QString text(db::Dataset &ds, const char *field) {
  return ds.isActive() && !ds.isEmpty() && ds.hasField(QLatin1String(field)) ? ds.field(QLatin1String(field)).asString()
                                                                             : QString();
}

// Matches the short code without regard to case. No value means the category has no row; an
// existing row gives its TradeMe text even when that is blank, so the two cases stay apart for the
// caller.
std::optional<QString> categoryCode(const QString &category) {
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(QStringLiteral("SELECT TradeMe FROM LISTINGCATEGORY WHERE UPPER(ShortCode) = UPPER(:c)"));
  q.setParam(QStringLiteral("c"), category);
  q.open();
  if (q.eof())
    return std::nullopt;
  return q.field(QStringLiteral("TradeMe")).asString();
}

}  // namespace trademeexporter

TfTradeMeExporter::TfTradeMeExporter(QWidget *parent) : TfTransfer_tmp_AbstractClass(nullptr, parent) {
  setWindowTitle(QStringLiteral("Tradme Exporter"));
}

TfTradeMeExporter::~TfTradeMeExporter() = default;

void TfTradeMeExporter::Prepare(const TradeMeExportSettings &settings) {
  if (settings.ids.officeId.isEmpty())
    throw std::runtime_error("TradeMe OfficeID cannot be blank");
  if (settings.ids.companyId.isEmpty())
    throw std::runtime_error("TradeMe CompanyID cannot be blank");
  // The ids come from the profile file and name the data file and the pictures: each must keep
  // them bare file names in the work folder.
  const std::pair<const char *, QString> named[] = {{"ProviderID", settings.ids.providerId},
                                                    {"CompanyID", settings.ids.companyId}};
  for (const auto &[key, id] : named)
    if (!IsSafePublishName(id))
      throw std::runtime_error(
          QStringLiteral("The TradeMe %1 \"%2\" cannot name a file.").arg(QLatin1String(key), id).toStdString());
  // Stored after the checks, so refused settings leave the earlier ones in place.
  settings_ = settings;
  online_.Reset(settings.profileName, settings.onlineSince);
  written_ = false;
}

bool TfTradeMeExporter::Execute(const TradeMeExportSettings &settings) {
  Prepare(settings);
  // Must precede exec(), which does not return until the window has closed.
  AutoStart();
  exec();
  return written_ && !Cancelled();
}

QString TfTradeMeExporter::DataFilePath() const {
  return QDir(settings_.folder).filePath(TradeMeDataFileName(settings_.ids));
}

void TfTradeMeExporter::ProcessAllRows() {
  lines_ = {TradeMeHeader()};
  written_ = false;
  TfTransfer_tmp_AbstractClass::ProcessAllRows();
  // Cancelled or not, the lines so far are the file.
  QSaveFile file(DataFilePath());
  // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed run
  // leaves an earlier data file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(TradeMeFileBytes(lines_)) < 0 || !file.commit())
    throw std::runtime_error(
        QStringLiteral("Could not write %1: %2").arg(DataFilePath(), file.errorString()).toStdString());
  written_ = true;
  // Closing while the run is still marked as running would only ask for a cancel: the window
  // goes once the begin handler has returned.
  QMetaObject::invokeMethod(
      this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

void TfTradeMeExporter::ProcessRecord() {
  using trademeexporter::text;
  TReportDS &r = *ReportDS();
  TradeMeListingRow row;
  row.ref = text(r.Listings, "Ref");
  row.category = text(r.Listings, "Category");
  row.categoryCode = trademeexporter::categoryCode(row.category);
  row.listType = text(r.Listings, "ListType");
  row.priceComment = text(r.Listings, "PriceComment");
  row.listBy = text(r.Listings, "ListBy");
  row.tradeMeFeatured = text(r.Listings, "TradeMeFeatured");
  row.bedrooms = text(r.Listings, "Bedrooms");
  row.currPrice = text(r.Listings, "CurrPrice");
  if (r.Listings.isActive() && !r.Listings.isEmpty() && !r.Listings.field(QStringLiteral("AuctionDate")).isNull())
    row.auctionDate = r.Listings.field(QStringLiteral("AuctionDate")).asDateTime().date();
  row.streetStNo = text(r.Prop, "StreetStNo");
  row.bathrooms = text(r.Prop, "Bathrooms");
  row.floorAreaM2 = text(r.Prop, "FloorAreaM2");
  row.landAreaM2 = text(r.Prop, "LandAreaM2");
  row.gv = text(r.Prop, "GV");
  row.suburbId = text(r.Prop, "TradeMeSuburbID");
  row.heading = text(r.AdText, "Heading");
  row.body = text(r.AdText, "Text");
  // The phone lookup takes the dataset itself, without the checks text() makes, so an agent row is
  // made sure of here.
  const bool agent = r.Spers.isActive() && !r.Spers.isEmpty();
  row.agentFullName = text(r.Spers, "FullName");
  row.agentEmail = text(r.Spers, "EMail");
  row.mobilePhone = agent ? GetPhoneNoFromType(r.Spers, QStringLiteral("M")) : QString();
  row.workPhone = agent ? GetPhoneNoFromType(r.Spers, QStringLiteral("W")) : QString();
  row.numPhotos = settings_.picturesRoot.isEmpty() ? CheckForPicNumber(row.ref)
                                                   : CheckForPicNumberIn(row.ref, settings_.picturesRoot);

  QStringList log;
  int errors = 0;
  lines_ << TradeMeLine(row, settings_.ids, &log, &errors);
  for (const QString &line : log)
    AddError(line);
  // Adds this row's count to the run's total; setting it to errors alone would lose the rows
  // before.
  if (errors)
    SetErrorCount(Errors() + errors);
  // The callback borrows row by reference and is valid for the length of this call.
  ExportTradeMePictures(settings_.ids, row.ref, row.numPhotos, settings_.picturesRoot, settings_.folder,
                        [this, &row](int n) { return online_.Since(row.ref, n); });
}

}  // namespace kivo

#include "moc_TradeMeExporter.cpp"
