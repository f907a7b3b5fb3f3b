/*
 * Turns the commands of a listing screen into work on the listing module, the report module and
 * the document, contact and listing screens. TListingActions keeps a reference to the module it is
 * given and reads the current row of its tables at each call; optional callbacks let the caller
 * take over a step or hear of its result. Commands that print, search or prepare a CMA post the
 * listing first, so that what follows works from stored values. The report commands then rebuild
 * the temporary report rows through CreateTmpFile before they open anything. The free functions
 * work out texts, filters and links without touching a listing, apart from the two that fill the
 * report rows.
 */
#include "data/listings/ListingActions.h"

#include "common/Dialogs.h"
#include "common/EmailMetaData.h"
#include "common/KivoINIFile.h"
#include "common/LetterTypes.h"
#include "common/Permissions.h"
#include "data/core/FieldAccess.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "data/listings/KivoStdListDataSet.h"
#include "data/listings/ListEnqDS.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"

#include <QDesktopServices>

#include <algorithm>

namespace kivo {

namespace {
namespace listing_actions {

using fields::text;

// Hyphens and apostrophes are not delimiters, so "north-facing" and "vendor's" each count as one
// word.
bool isWordDelimiter(QChar c) {
  if (c.isSpace())
    return true;
  static const QString delimiters = QStringLiteral(".,;:!?\"()[]{}<>/\\|");
  return delimiters.contains(c);
}

// A "." or "," with a digit on both sides: part of a number, not the end of a word.
bool insideNumber(const QString &text, qsizetype i) {
  const QChar c = text.at(i);
  if (c != QLatin1Char('.') && c != QLatin1Char(','))
    return false;
  return i > 0 && i + 1 < text.size() && text.at(i - 1).isDigit() && text.at(i + 1).isDigit();
}

// The desktop's own handler until a test installs a recorder.
UrlOpener &installedOpener() {
  static UrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
  return opener;
}

bool isEditing(db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

int listingCode(TKivoStdListData &m) { return m.Listings.field(QStringLiteral("Code")).asInteger(); }
int vendorCode(TKivoStdListData &m) { return m.Listings.field(QStringLiteral("Vendor")).asInteger(); }

}  // namespace listing_actions
}  // namespace

using namespace listing_actions;

// ---- Advert word gauge

int AdvertWordCount(const QString &text) {
  // A run between delimiters counts only if it holds a letter or digit. "3.5 ha, sunny - views"
  // gives 4: the point inside 3.5 does not split it, and the lone dash is a run without a letter
  // or digit.
  int words = 0;
  bool inWord = false;
  bool wordHasLetter = false;
  // The loop goes one step past the last character. That extra step acts as a delimiter and closes
  // a word that ends with the text; i == text.size() is tested first so that text.at(i) is never
  // read out of range.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool delimiter = i == text.size() || (isWordDelimiter(text.at(i)) && !insideNumber(text, i));
    if (delimiter) {
      if (inWord && wordHasLetter)
        ++words;
      inWord = false;
      wordHasLetter = false;
      continue;
    }
    inWord = true;
    if (text.at(i).isLetterOrNumber())
      wordHasLetter = true;
  }
  return words;
}

// Green is 0 to 49 words, yellow 50 to 79 and red from 80. The position stops at 100 while the
// label goes on showing the true count, so 130 words read as 130 on a full gauge. Visibility
// depends on the text and not on the words: a text of blanks shows the gauge with 0 words.
TAdvertGauge AdvertGauge(const QString &text) {
  TAdvertGauge gauge;
  const int words = AdvertWordCount(text);
  gauge.Visible = !text.isEmpty();
  gauge.Position = std::min(words, 100);
  gauge.Colour = words < 50 ? GaugeColour::Green : words >= 80 ? GaugeColour::Red : GaugeColour::Yellow;
  gauge.Label = QStringLiteral("Characters %1, Words: %2").arg(text.size()).arg(words);
  return gauge;
}

// ---- Advert composer

std::optional<QString> ComposeHeading(const QString &heading, const QString &phrase, int where) {
  // The joiner is used only between two texts: "Sunny" with "New" at the beginning gives "New.
  // Sunny", but an empty heading becomes just "New".
  const QString join = QStringLiteral(".  ");
  switch (where) {
  case awAtBeginning: return heading.isEmpty() ? phrase : phrase + join + heading;
  case awAtEnd: return heading.isEmpty() ? phrase : heading + join + phrase;
  case awReplace: return phrase;
  default:  // at cursor (not supported on the heading) and cancel change nothing
    return std::nullopt;
  }
}

// Describes the change instead of making it: where to move first, what to insert, and whether
// everything is replaced. At the cursor the placement keeps its default move. No value means that
// the text is to be left alone.
std::optional<TTextPlacement> ComposeRichText(const QString &phrase, int where) {
  TTextPlacement placement;
  placement.Text = phrase;
  switch (where) {
  case awAtBeginning: placement.Move = TTextPlacement::ToStart; return placement;
  case awAtCursor: return placement;
  case awAtEnd:
    placement.Move = TTextPlacement::ToEnd;
    // The blank keeps the phrase from running into the last word of the text.
    placement.Text = QLatin1Char(' ') + phrase;
    return placement;
  case awReplace: placement.ReplaceAll = true; return placement;
  default: return std::nullopt;
  }
}

// ---- Activity filter

QString ActivityFilterText(int completionTab, const QString &typeCaption) {
  // Collecting the conditions first means that " and " appears only when both are present; with
  // neither, the filter is empty.
  QStringList parts;
  const QString completed = ActivityCompleted(completionTab);
  if (!completed.isEmpty())
    parts << completed;
  // ActivityType answers one fixed letter of its own table, never the caption itself, so the
  // condition cannot carry anything but that letter.
  const QString type = ActivityType(typeCaption);
  if (!type.isEmpty())
    parts << QStringLiteral("TypeID = '") + type + QLatin1Char('\'');
  return parts.join(QStringLiteral(" and "));
}

// The caption is empty only when both tabs are at 0. If just one of them is elsewhere, both
// captions are still shown.
QString ActivityFilterCaption(int completionTab, const QString &completionCaption, int typeTab,
                              const QString &typeCaption) {
  if (completionTab == 0 && typeTab == 0)
    return QString();
  return completionCaption + QStringLiteral(" - ") + typeCaption;
}

// ---- Reports

QString ReportCategories(bool hasSecondAgent, bool secondSalespersonLinked) {
  // The letter J is left out only when the listing has no second agent and the second salesperson
  // table is linked; in the other three cases it stays.
  return !hasSecondAgent && secondSalespersonLinked ? QStringLiteral("19kE3") : QStringLiteral("19kEJ3");
}

// The clearing has to come first: it leaves the current listing as the only one in the temporary
// rows, where an earlier call may have put another.
void CreateTmpFile(TKivoStdListData &module, TReportDS &report) {
  report.ClearTmp();
  module.AddCurrentToReport(report, 0, 1, QStringLiteral("L"));
}

// Works on the single Listing Enquiry module. Without one it returns false before the report
// module is created.
bool CreateTmpFile() {
  T__dmListingEnquiry *module = dmListingEnquiry();
  if (!module)
    return false;
  Create_ReportDS();
  CreateTmpFile(*module, *ReportDS());
  return true;
}

// The first text names what pressing the button will do, the second the present state, so a street
// that is shown gives "Hide Street".
TShowStreetText ShowStreetText(bool streetShown) {
  if (streetShown)
    return {QStringLiteral("Hide Street"),
            QStringLiteral("Street No. / Street are currently being displayed on reports")};
  return {QStringLiteral("Show Street"),
          QStringLiteral("Street No. / Street are NOT currently being displayed on reports")};
}

// ---- Links

QUrl WebLinkUrl(const QString &webSite) {
  QString link = webSite.trimmed();
  if (link.isEmpty())
    return QUrl();
  const QString lower = link.toLower();
  if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
    link.prepend(QStringLiteral("http://"));
  return QUrl(link, QUrl::TolerantMode);
}

QUrl MailtoUrl(const QString &address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty())
    return QUrl();
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  // As decoded path data: "?" and "#" are encoded, so no query (headers) can follow.
  url.setPath(trimmed, QUrl::DecodedMode);
  return url;
}

// 0 stands for no page and gives an empty, invalid URL, which OpenUrl refuses without a message.
QUrl Open2ViewPageUrl(int open2ViewNumber) {
  if (open2ViewNumber == 0)
    return QUrl();
  QString host = kivoIni().readString(QStringLiteral("Internet"), QStringLiteral("Open2ViewHost"),
                                      QStringLiteral("http://www.open2view.com"));
  // The path added below begins with a slash, so a configured host ending in one or more would
  // otherwise give a doubled slash.
  while (host.endsWith(QLatin1Char('/')))
    host.chop(1);
  return WebLinkUrl(host + QStringLiteral("/Property/") + QString::number(open2ViewNumber));
}

// Hands back the opener that was installed, so that the caller can restore it later. An empty
// opener is allowed: OpenUrl then shows a message and returns false.
UrlOpener setUrlOpener(UrlOpener opener) {
  UrlOpener previous = std::move(installedOpener());
  installedOpener() = std::move(opener);
  return previous;
}

bool OpenUrl(const QUrl &url) {
  if (!url.isValid())
    return false;
  const UrlOpener &opener = installedOpener();
  if (!opener) {
    showMessage(QStringLiteral("No program is set up to open ") + url.toString());
    return false;
  }
  return opener(url);
}

// ---- Actions

TListingActions::TListingActions(TKivoStdListData &module) : m_module(module) {}

// When postListing is set it replaces the module's own post entirely, including the editing check.
// Otherwise a listing that is only being browsed is left alone.
void TListingActions::post() {
  if (postListing) {
    postListing();
    return;
  }
  if (isEditing(m_module.Listings))
    m_module.Listings.post();
}

void TListingActions::PrintReports() {
  if (saveMapWithFlag)
    saveMapWithFlag();
  post();
  Create_ReportDS();
  TReportDS &report = *ReportDS();
  CreateTmpFile(m_module, report);
  // A second agent stored as NULL or as an empty text counts as none.
  const bool secondAgent =
      !m_module.Listings.field(QStringLiteral("ListBy2")).isNull() && !text(m_module.Listings, "ListBy2").isEmpty();
  documentServices().ShowSelectReports(ReportCategories(secondAgent, report.Spers2.master() != nullptr));
}

// The listing is posted and the report rows are built before a letter is chosen, so both have
// happened even when the choice is cancelled and false is returned.
bool TListingActions::PrintLetters(const QString &letterFile) {
  post();
  Create_ReportDS();
  TReportDS &report = *ReportDS();
  CreateTmpFile(m_module, report);
  QString letter = letterFile;
  if (letter.isEmpty() && !documentServices().GetLetterFileName({LetterType(LetterKind::Vendors)}, letter))
    return false;
  if (letter.isEmpty())
    return false;
  const TPermission *permission = UserPermission();
  const QString signedIn = permission ? permission->SperCode : QString();
  // When acting as the office, the letter is written in the name of the listing's primary agent,
  // otherwise in that of the signed-in salesperson. With no permission record the writer is empty.
  const QString writer = permission && permission->ActingAsOffice ? text(m_module.Listings, "ListBy") : signedIn;
  if (!report.SperCurr.isActive())
    report.SperCurr.open();
  // SperCurr belongs to the shared report module, so moving it to the writer affects whatever uses
  // it next. That is why it is moved back to the signed-in salesperson after the letter.
  report.SperCurr.locate(QStringLiteral("LinkCode"), writer);
  bool written = false;
  try {
    CreateAndInitialiseReportsStuff(QStringLiteral("1"));
    written = documentServices().DoLetter(letter, &report, 0);
  } catch (...) {
    // The signed-in salesperson is put back whatever happened.
    report.SperCurr.locate(QStringLiteral("LinkCode"), signedIn);
    throw;
  }
  if (activityChanged)
    activityChanged();
  report.SperCurr.locate(QStringLiteral("LinkCode"), signedIn);
  return written;
}

bool TListingActions::EmailListing(const std::function<void()> &emailImage) {
  // Any answer but Yes takes the image route, which returns false whatever emailImage did. On the
  // wizard route the result is that of the e-mail client.
  if (messageDlg(QStringLiteral("Use Email Wizard?"), MsgType::Confirmation, YesNo) != Yes) {
    post();
    if (emailImage)
      emailImage();
    return false;
  }
  TEmailMetaData message;
  message.Subject = QStringLiteral("RE: ") + text(m_module.Listings, "Ref");
  if (!documentServices().ShowEmailWizard(-1, listingCode(m_module), message, 1, QString()))
    return false;
  return documentServices().ShowEmailClient(message);
}

bool TListingActions::SendVendorEmail() {
  TKivoStdListData &m = m_module;
  // A closed vendor table is treated like a vendor without an address: nothing is asked and
  // nothing is sent.
  const QString address = m.Vendor.isActive() ? text(m.Vendor, "EMail").trimmed() : QString();
  if (address.isEmpty())
    return false;
  const int vendor = m.Vendor.field(QStringLiteral("Code")).asInteger();
  const EmailClientChoice choice = documentServices().SelectEmailClient();
  if (choice == EmailClientChoice::Cancelled)
    return false;
  if (choice == EmailClientChoice::Windows) {
    // The desktop's mail program sends (or not) on its own: no activity can be known to be due.
    OpenUrl(MailtoUrl(address));
    return false;
  }
  TEmailMetaData message;
  message.AddRecipient(address, vendor);
  if (choice == EmailClientChoice::Wizard &&
      !documentServices().ShowEmailWizard(vendor, listingCode(m), message, 1, QString()))
    return false;
  // Noted only when the vendor's address was still on the lists it went to.
  if (!documentServices().ShowEmailClient(message) || !HasRecipient(message, address))
    return false;
  // The activity is written before the table is refreshed, so that an open activity list picks up
  // the new row; activityChanged is told last.
  AddActivityNow(vendor, listingCode(m), QStringLiteral("N"), false, true, SentEmailNote(message));
  if (m.Activity.isActive())
    m.Activity.refresh();
  if (activityChanged)
    activityChanged();
  return true;
}

int TListingActions::OtherVendorProperties() {
  const int vendor = vendorCode(m_module);
  // Without a vendor there is no owner to count for, so the query is not run.
  if (vendor == 0)
    return 0;
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM property WHERE owner = :vendor AND code <> :property"));
  q.setParam(QStringLiteral("vendor"), vendor);
  q.setParam(QStringLiteral("property"), m_module.Listings.field(QStringLiteral("Property")).asInteger());
  q.open();
  const int n = q.fieldAt(0).asInteger();
  q.close();
  return n;
}

// Makes the listing's property the only one its vendor owns, then opens the contact entry and the
// gallery for that vendor. False means that there was no vendor or property, the user declined, or
// a post was refused.
bool TListingActions::PrepareCMA() {
  TKivoStdListData &m = m_module;
  post();
  const int vendor = vendorCode(m);
  if (vendor == 0 || !m.Prop.isActive() || m.Prop.isEmpty())
    return false;
  const int others = OtherVendorProperties();
  if (others > 0) {
    const QString text =
        others == 1
            ? QStringLiteral("1 other property of this vendor will no longer have the vendor as its owner.")
            : QStringLiteral("%1 other properties of this vendor will no longer have the vendor as their owner.")
                  .arg(others);
    if (messageDlg(text + QStringLiteral("\n\nPrepare the CMA?"), MsgType::Confirmation, YesNo) != Yes)
      return false;
  }
  {
    // The clear and this property's ownership commit together: a failure leaves every owner as
    // it was, never a vendor who owns nothing.
    db::Transaction tx(QStringLiteral("KIVO"));
    // This clears the listing's own property too, and the edit below gives it back. With three
    // properties owned by the vendor, all three are cleared and one is restored, which matches the
    // "2 other properties" in the question.
    db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE property SET owner = NULL WHERE owner = :vendor"),
                       {{QStringLiteral("vendor"), vendor}});
    m.Prop.edit();
    m.Prop.field(QStringLiteral("Picture")).setAsString(text(m.Listings, "Ref"));
    m.Prop.field(QStringLiteral("Owner")).setAsInteger(vendor);
    // Returning here or at the next check skips the commit, so the cleared owners are not kept.
    if (!m.Prop.post())
      return false;
    // A listing still in editing is posted inside the transaction, so that its changes and the new
    // ownership are kept or dropped together.
    if (isEditing(m.Listings) && !m.Listings.post())
      return false;
    tx.commit();
  }
  post();
  // The screens open after the transaction has ended, so it is not held open while the user works
  // in them.
  contactScreens().ShowContactEntry(vendor);
  listingScreens().ShowGallery(vendor);
  return true;
}

void TListingActions::PrepareSalesContract() {
  Create_ReportDS();
  CreateTmpFile(m_module, *ReportDS());
  CreateAndInitialiseReportsStuff(QStringLiteral("1"));
  documentServices().ShowVendaraContractPrinting();
}

bool TListingActions::OpenWebLink() {
  const QUrl url = WebLinkUrl(text(m_module.Listings, "WebSite"));
  return url.isValid() && OpenUrl(url);
}

TShowStreetText TListingActions::CurrentShowStreet() {
  Create_ReportDS();
  return ShowStreetText(ReportDS()->FullAddress);
}

// The setting lives in the report module, so the change applies to later reports as well as to
// this screen. The texts returned describe the new state.
TShowStreetText TListingActions::ToggleShowStreet() {
  Create_ReportDS();
  ReportDS()->FullAddress = !ReportDS()->FullAddress;
  return ShowStreetText(ReportDS()->FullAddress);
}

void TListingActions::ShowListingAlterations() {
  const QString ref = text(m_module.Listings, "Ref");
  if (showAlterations)
    showAlterations(ref);
  else
    listingScreens().ShowAlterations(ref);
}

void TListingActions::FindBuyers() {
  post();
  const double price = m_module.Listings.field(QStringLiteral("CurrPrice")).asFloat();
  contactScreens().ShowBuyersForPrice(text(m_module.Listings, "BuyerReq"), 0,
                                      int(std::clamp(price, 0.0, 2147483647.0)));
}

void TListingActions::AppointmentsAndTasks() {
  post();
  // With the property table closed the listing's code still goes through, with an empty street
  // text.
  contactScreens().ShowToDoListing(listingCode(m_module),
                                   m_module.Prop.isActive() ? text(m_module.Prop, "StreetStNo") : QString());
}

}  // namespace kivo
