/*
 * Exports the report module's listings as one REAXML document. Execute stores the settings through
 * Prepare, asks for an automatic start and shows the window. ProcessAllRows lets the base loop run
 * first, with ProcessRecord turning the current rows into an entry of listings_, and then builds
 * the document, copies the pictures and hands their paths to the caller's lists. made_ and
 * failure_ carry the outcome back to Execute, so both are reset before the rows are read.
 */
#include "listings/AustrelWizard.h"

#include "common/KivoINIFile.h"
#include "data/documents/RptDS.h"
#include "data/publishing/PortalSuburbs.h"
#include "db/Query.h"
#include "imaging/IProcessing.h"
#include "ui/ViewText.h"

#include <stdexcept>

namespace kivo {

namespace austrelwizard {

// A closed or empty dataset and a missing column read as an empty string, so ProcessRecord can ask
// Vendor, Prop or AdText for a value without testing them first.
QString text(db::Dataset &ds, const char *field) {
  return ds.isActive() && !ds.isEmpty() && ds.hasField(QLatin1String(field)) ? ds.field(QLatin1String(field)).asString()
                                                                             : QString();
}

ReaXmlAgent agentOf(db::Dataset &ds) {
  ReaXmlAgent agent;
  agent.fullName = text(ds, "FullName");
  agent.email = text(ds, "EMail");
  // Builds the column names: "2" reads Ph2 and Ph2Type. Blank numbers are appended too, so an
  // agent has three entries in column order.
  for (const char *n : {"1", "2", "3"})
    agent.phones.append({text(ds, QByteArray("Ph").append(n).constData()),
                         text(ds, QByteArray("Ph").append(n).append("Type").constData())});
  return agent;
}

// Maps a category's Short code to its ExtraString1, the "kind,subtype" text that BuildPropertyList
// is given.
ReaXmlCategoryTable categories() {
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(QStringLiteral("SELECT Short, Description, ExtraString1 FROM CODEDATA WHERE TypeID = :t"));
  q.setParam(QStringLiteral("t"), QStringLiteral("CATEGORY"));
  q.open();
  ReaXmlCategoryTable table;
  for (q.first(); !q.eof(); q.next())
    table.insert(q.field(QStringLiteral("Short")).asString(), q.field(QStringLiteral("ExtraString1")).asString());
  return table;
}

}  // namespace austrelwizard

TfAustrelExport::TfAustrelExport(QWidget *parent) : TfTransfer_tmp_AbstractClass(nullptr, parent) {
  setWindowTitle(QStringLiteral("realestate.com.au Exporter"));
}

TfAustrelExport::~TfAustrelExport() = default;

void TfAustrelExport::Prepare(const AustrelExportSettings &settings, QStringList *sources, QStringList *targets) {
  settings_ = settings;
  if (settings_.doctypeUrl.isEmpty())
    settings_.doctypeUrl = kivoIni().GetAllvaneDoctypeURL();
  // Taken once here, so the whole document is built with a single time.
  if (!settings_.date.isValid())
    settings_.date = QDateTime::currentDateTime();
  sources_ = sources;
  targets_ = targets;
  // Must come before the rows are read: ProcessRecord asks online_ for dates under this profile.
  online_.Reset(settings_.profileName, settings_.onlineSince);
  // A window closed before a run begins then makes Execute answer false.
  made_ = false;
}

bool TfAustrelExport::Execute(const AustrelExportSettings &settings, QStringList *sources, QStringList *targets) {
  Prepare(settings, sources, targets);
  // Has to precede exec(), which does not return until the window closes.
  AutoStart();
  exec();
  return made_ && !Cancelled() && failure_.isEmpty();
}

void TfAustrelExport::ProcessRecord() {
  using austrelwizard::text;
  TReportDS &r = *ReportDS();
  ReaXmlListing l;
  l.ref = text(r.Listings, "Ref");
  // A null leaves the member at its default instead of assigning it the result of text().
  if (r.Listings.isActive() && !r.Listings.isEmpty() && !r.Listings.field(QStringLiteral("AllvaneUniqueID")).isNull())
    l.allvaneUniqueId = text(r.Listings, "AllvaneUniqueID");
  l.status = text(r.Listings, "Status");
  l.listType = text(r.Listings, "ListType");
  l.category = text(r.Listings, "Category");
  l.bedrooms = text(r.Listings, "Bedrooms");
  l.currPrice = text(r.Listings, "CurrPrice");
  l.displayPrice = text(r.Listings, "DisplayPrice");
  l.heading = text(r.AdText, "Heading");
  l.text = text(r.AdText, "Text");
  l.bathrooms = text(r.Prop, "Bathrooms");
  l.garaging = text(r.Prop, "Garaging");
  l.landArea = text(r.Prop, "LandArea");
  l.landAreaUnit = text(r.Prop, "LandAreaUnit");
  l.floorArea = text(r.Prop, "FloorArea");
  l.floorAreaUnit = text(r.Prop, "FloorAreaUnit");
  l.lot = text(r.Prop, "Lot");
  l.stNo = text(r.Prop, "St_No");
  l.street = text(r.Prop, "Street");
  l.suburb = text(r.Prop, "Suburb");
  l.district = text(r.Prop, "District");
  l.vendorFullName = text(r.Vendor, "FullName");
  if (r.Spers.isActive() && !r.Spers.isEmpty())
    l.agents << austrelwizard::agentOf(r.Spers);
  // An open Spers2 row is not enough: the second agent is added when the listing itself names one
  // in ListBy2, and comes after the first.
  if (!text(r.Listings, "ListBy2").isEmpty() && r.Spers2.isActive() && !r.Spers2.isEmpty())
    l.agents << austrelwizard::agentOf(r.Spers2);
  // The number is stored with the file, so gaps survive: with pictures 1 and 3 present, the
  // entries carry 1 and 3, not 1 and 2.
  for (int n = 1; n <= 9; ++n) {
    const QString file = settings_.picturesRoot.isEmpty() ? CheckForPic(l.ref, n, npNone)
                                                          : CheckForPicIn(l.ref, settings_.picturesRoot, n, npNone);
    if (!file.isEmpty())
      l.pictures.append({n, file, online_.Since(l.ref, n)});
  }
  listings_.append(l);
}

void TfAustrelExport::ProcessAllRows() {
  // Cleared first because ProcessRecord appends; a second run would otherwise repeat the earlier
  // listings.
  listings_.clear();
  made_ = false;
  failure_.clear();
  // The base loop's log stays empty: the document's checks make the log, shown below.
  TfTransfer_tmp_AbstractClass::ProcessAllRows();
  const ReaXmlOptions options{settings_.userName, settings_.password, settings_.dataFile, settings_.doctypeUrl,
                              settings_.date};
  // The callback receives suburb and region by reference, so the translation replaces both in
  // place.
  const ReaXmlResult result =
      BuildPropertyList(listings_, options, austrelwizard::categories(),
                        [](QString &suburb, QString &region) { TranslateToAllvaneSuburb(suburb, region); });
  // Stored before the pictures are copied, so Document() is filled even when the copying fails;
  // Execute's answer tells whether the run succeeded.
  document_ = result.document;
  QString error;
  // Without a folder the copying is skipped and counts as no failure.
  if (!settings_.folder.isEmpty() && !CopyReaXmlPictures(result, settings_.folder, &error)) {
    // The run cannot go on without its pictures: the window closes and the caller reports the
    // failure (it is not a cancel).
    failure_ = error;
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    return;
  }
  // Reached once the copying has succeeded or been skipped. The paths are appended, so whatever
  // the caller's lists already hold stays; a null list is passed over.
  for (const auto &[source, target] : result.pictures) {
    if (sources_)
      sources_->append(source);
    if (targets_)
      targets_->append(target);
  }
  // Messages from the checks do not fail the run: they are listed and shown, and made_ is still
  // set below.
  for (const QString &line : result.log)
    AddError(line);
  if (!result.log.isEmpty())
    ViewTextString(result.log.join(QLatin1Char('\n')), true);
  made_ = true;
  // Closing while the run is still marked as running would only ask for a cancel: the window
  // goes once the begin handler has returned.
  QMetaObject::invokeMethod(
      this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

}  // namespace kivo

#include "moc_AustrelWizard.cpp"
