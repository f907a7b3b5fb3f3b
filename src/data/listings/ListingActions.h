// What Listing Enquiry's advert, activity and internet tabs and its toolbar do, without a display:
// the advert word gauge and composer placement, the activity filter, the hand-over of the current
// listing to reports, letters, e-mail and contracts, the web and mail links, and the CMA.
//
//   TListingActions actions(module);             // the listing module the screen edits
//   actions.postListing = [] { PostListing(); };  // the screen's post of a pending edit
//   actions.PrintReports();                       // selection row, then the report chooser
//   actions.SendVendorEmail();                    // activity added only once the mail is sent
//
// Everything that leaves the listing goes through a table of src/services or through a seam
// here, so tests record what was handed over. Errors of the database reach the caller as DbError;
// the screen's slots catch and report them.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kivo {

class TKivoStdListData;
class TReportDS;

// ---- Advert word gauge

// Words of an advert text. A word is a run of characters between delimiters holding at least one
// letter or digit. The delimiters are white space and  . , ; : ! ? " ( ) [ ] { } < > / \ |
// except that a "." or "," between two digits stays inside the word ("$450,000", "1.5"). The
// apostrophe (and the typographic one, U+2019) is no delimiter: "don't" is one word; the hyphen
// is none either: "open-plan" is one word.
int AdvertWordCount(const QString &text);

enum class GaugeColour { Green, Yellow, Red };

struct TAdvertGauge {
  bool Visible = false;  // hidden while the advert text is empty
  int Position = 0;      // words, at most 100
  GaugeColour Colour = GaugeColour::Green;
  QString Label;  // "Characters %d, Words: %d"
};

// Green below 50 words, red from 80, yellow between.
TAdvertGauge AdvertGauge(const QString &text);

// ---- Advert composer

// The answers of the "where" question of the advert composer.
enum AdvertWhere { awAtBeginning = -1, awAtCursor = 0, awAtEnd = 1, awReplace = 2, awCancel = 3 };

inline const QString kAtCursorNotSupported = QStringLiteral("Adding at cursor not supported");

// The new heading for a composed phrase; nullopt when nothing changes (at cursor: the caller
// says kAtCursorNotSupported; cancel). Joins with ".  " and drops the join for an empty heading.
std::optional<QString> ComposeHeading(const QString &heading, const QString &phrase, int where);

// How a phrase goes into a rich text: where the cursor goes first, what is inserted there, or
// the whole text replaced.
struct TTextPlacement {
  enum Cursor { Keep, ToStart, ToEnd };
  Cursor Move = Keep;
  bool ReplaceAll = false;
  QString Text;
};
// nullopt for cancel (or an answer the composer does not give).
std::optional<TTextPlacement> ComposeRichText(const QString &phrase, int where);

// ---- Activity filter

// The activity table's filter: the completion condition of tab 0, 1, 2 ("All ", "Scheduled",
// "Completed") and the type condition of the type tab's caption, joined by " and "; empty for
// no filter.
QString ActivityFilterText(int completionTab, const QString &typeCaption);
// "Scheduled - Notes" when either tab is not its first, else empty.
QString ActivityFilterCaption(int completionTab, const QString &completionCaption, int typeTab,
                              const QString &typeCaption);

// ---- Reports

// The report chooser's categories: single listing, activity, cards, promo and A3 flyers, with the
// dual-agent category when the listing has a second agent or the report module's second
// salesperson does not follow the listing.
QString ReportCategories(bool hasSecondAgent, bool secondSalespersonLinked);

// Empties the report selection and adds the current listing of `module` as a listing row.
void CreateTmpFile(TKivoStdListData &module, TReportDS &report);
// The same for Listing Enquiry's listing, the report module created when needed; false (nothing
// done) while Listing Enquiry's module does not exist.
bool CreateTmpFile();

// The caption and hint of "Show Street" for the report module's show-street flag.
struct TShowStreetText {
  QString Caption;
  QString Hint;
};
TShowStreetText ShowStreetText(bool streetShown);

// ---- Links

// A listing's web site as a web address: "http://" in front unless it starts with "http://" or
// "https://" in any case, so a "javascript:" or "file:" text becomes a harmless web address.
// Invalid for an empty text.
QUrl WebLinkUrl(const QString &webSite);
// "mailto:" with the address as the path only: "?" and "&" in it stay part of the address and
// cannot add headers. Invalid for an empty address.
QUrl MailtoUrl(const QString &address);

// The photography service's page of a property: the host ([Internet] Open2ViewHost, by default
// "http://www.open2view.com"), "/Property/" and the number. Invalid for number 0.
QUrl Open2ViewPageUrl(int open2ViewNumber);

// Opens a URL with the desktop's handler (QDesktopServices); tests install a recorder.
// Returns false when nothing could open it.
using UrlOpener = std::function<bool(const QUrl &)>;
UrlOpener setUrlOpener(UrlOpener opener);
bool OpenUrl(const QUrl &url);

// ---- Actions on the current listing

class TListingActions {
public:
  explicit TListingActions(TKivoStdListData &module);

  // Seams the screen fills: the post of a pending listing edit (default: posts the listing table
  // when it is editing), the map's save before a report, the alterations view, a refresh of the
  // activity grid after something may have added activities.
  std::function<void()> postListing;
  std::function<void()> saveMapWithFlag;
  std::function<void(const QString &ref)> showAlterations;
  std::function<void()> activityChanged;

  // "Print Reports".
  void PrintReports();
  // The letters of the vendor or listing: the picker when `letterFile` is empty; false when no
  // letter was chosen or written.
  bool PrintLetters(const QString &letterFile = QString());
  // "Create an email about this Listing": the wizard when the user wants it. False: nothing sent
  // (or the e-mail image form was asked for, `emailImage` called).
  bool EmailListing(const std::function<void()> &emailImage = {});
  // The vendor's e-mail; true when it was sent (the activity added then, and only then).
  bool SendVendorEmail();
  // "Prepare a CMA for this Listing": the vendor becomes the owner of this property only. When
  // other properties lose the vendor as owner the user is asked first. The clear, the property's
  // change and the listing's post happen in one transaction. False when declined or impossible.
  bool PrepareCMA();
  // The CMA's question: how many properties besides this listing's name the vendor as owner.
  int OtherVendorProperties();
  // "Prepare Sales Contract".
  void PrepareSalesContract();
  // The listing's web site; false when it is empty or nothing opened it.
  bool OpenWebLink();
  // Toggles the report module's show-street flag; the new caption and hint.
  TShowStreetText ToggleShowStreet();
  TShowStreetText CurrentShowStreet();
  // "Alterations" of this listing.
  void ShowListingAlterations();
  // "Find Buyers for this listing", "Appointments and Tasks": post, then the contact side.
  void FindBuyers();
  void AppointmentsAndTasks();

  TKivoStdListData &module() { return m_module; }

private:
  void post();

  TKivoStdListData &m_module;
};

}  // namespace kivo
