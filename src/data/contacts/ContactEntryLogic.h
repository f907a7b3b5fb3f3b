// The decisions of the contact entry screen that need no window and no database: the next
// contact date, quick follow-up dates, the last contact date, the activity filter and its
// caption, the input warnings, the invoice balance, the group buttons and what hiding the form
// does with the contact being entered.
#pragma once

#include "db/Dataset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kivo {

// ---- Next contact

// One activity as the next-contact rule reads it.
struct TActivityDue {
  QDate date;
  QString completed;
};

// Completed counts as done when it begins with "Y", "y", "T" or "t"; blank or anything else is
// still open.
bool ActivityIsDone(const QString &completed);
// The earliest open activity dated today or later, whatever order the activities come in;
// nullopt when there is none.
std::optional<QDate> NextContactDate(const QList<TActivityDue> &activities, const QDate &today);
// The same as the screen shows it: "dd/MM/yyyy", or "None".
QString NextContactText(const QList<TActivityDue> &activities, const QDate &today);

// ---- Quick follow-ups

// The date a quick follow-up button gives: `count` days on, or `count` months on (the same day of
// the month, clamped to that month's last day: 31 January and one month is the last of February).
QDate QuickFollowUpDate(const QDate &today, int count, bool months);

// ---- Last contact

// The contact's new LastContact after an activity was posted: the activity's date when it is
// completed ("Y") and later than LastContact (an empty LastContact counts as earliest); nullopt
// when LastContact stays. It only ever moves forward.
std::optional<QDate> LastContactAfterActivity(const QDate &lastContact, const QDate &activityDate,
                                              const QString &completed);

// ---- Activity filter

// The captions of the two tab rows, in order.
QStringList ActivityCompletedTabs();  // "All ", "Scheduled", "Completed"
QStringList ActivityTypeTabs();       // "All", "Visits", ... "Alterations"
// The filter text for the chosen tabs (indexes into the lists above): the completion and the
// type condition joined with " and "; empty for no condition.
QString ActivityFilterText(int completedTab, int typeTab);
// The caption above the grid: "<upper> - <lower>" when either row is off its first tab, else
// empty.
QString ActivityFilterCaption(int completedTab, int typeTab);

// ---- Input warnings

// The warning colour of an input the screen doubts: red 255, green 170, blue 170.
inline constexpr int kWarningRed = 255, kWarningGreen = 170, kWarningBlue = 170;
// A phone number of type "M" (mobile) that is no valid mobile number.
bool PhoneNeedsWarning(const QString &phoneType, const QString &number);
// An e-mail address that is not empty and not plausible (blanks refused).
bool EmailNeedsWarning(const QString &email);

// ---- Post-code finder

// Where the post-code finder's host is kept ([ContactEntry] PostCodeFinderHost) and its default.
inline const QString kPostCodeFinderSection = QStringLiteral("ContactEntry");
inline const QString kPostCodeFinderKey = QStringLiteral("PostCodeFinderHost");
inline const QString kPostCodeFinderDefaultHost = QStringLiteral("https://www.nzpost.co.nz");
// The finder's page on that host ("https://" in front of a bare host name; a host that is no web
// address gives an invalid URL).
QUrl PostCodeFinderUrl(const QString &host);

// ---- Invoices

struct TInvoiceAmount {
  QString invoiceType;
  double amount = 0;
};
// The sum of the amounts, receipts ("R") counted negative.
double InvoiceBalance(const QList<TInvoiceAmount> &rows);
// As "%n" shows it: thousands separators and two decimals ("1,234.50", "-40.00").
QString FormatInvoiceBalance(double balance);

// One invoice row as the grid's colouring reads it; an empty (null) amount is 0.
struct TInvoicePayment {
  QString invoiceType;
  std::optional<double> amount, amountGst, amountPaid;
};
// An invoice ("I") whose total (Amount + AmountGST) and AmountPaid differ by a cent or more;
// receipts and credit notes are never unpaid. Compared in whole cents, so sums of binary
// fractions (0.1 + 0.2 against 0.3) still count as paid.
bool InvoiceUnpaid(const TInvoicePayment &row);

// ---- Group buttons

// One CONTTYPE row, in the order GroupId, Description.
struct TGroupCodeRow {
  int groupId = 0;
  QString shortCode;
  QString description;
  QString picture;
};
// What one group button shows and selects: the hint, the group code (a Short code, or "Group:"
// and the GroupId for a group of several rows) and the picture name.
struct TGroupButton {
  QString hint;
  QString code;
  QString picture;
  friend bool operator==(const TGroupButton &, const TGroupButton &) = default;
};
inline constexpr int kGroupButtonCount = 9;
// One button per group, in order; only nine buttons exist, so the groups after the ninth are
// left out.
QList<TGroupButton> GroupButtons(const QList<TGroupCodeRow> &rows);

// ---- Hiding the form

// What becomes of the contact when the form closes.
enum class ContactHideStep {
  Nothing,
  Post,             // the entries are saved
  Cancel,           // a new row dropped (nothing, or nothing the user wanted, was entered)
  Delete,           // the stored row deleted
  CancelAndDelete,  // the edit dropped and the stored row deleted
};

struct TContactHideState {
  db::DatasetState state = db::DatasetState::Browse;
  QString surname, titInit, greeting, typeDesc;
  bool hasRows = false;
  // For a new row: something was entered beyond what the new-record rules filled in.
  bool entered = false;
};

// "This contact is blank, Do you wish to delete this record?" is asked when `ask`; Yes gives
// `onYes`, No gives `step`. Without the question `step` is done.
struct TContactHidePlan {
  bool ask = false;
  ContactHideStep step = ContactHideStep::Nothing;
  ContactHideStep onYes = ContactHideStep::Nothing;
  friend bool operator==(const TContactHidePlan &, const TContactHidePlan &) = default;
};

inline const QString kBlankContactQuestion =
    QStringLiteral("This contact is blank, Do you wish to delete this record?");

// Nothing entered is ever dropped without a Yes:
//   browsing, blank (surname, title, groups and greeting empty): ask; Yes deletes, No keeps;
//   editing, blank: ask; Yes drops the edit and deletes, No saves; editing otherwise: saved;
//   new, with a surname, title or greeting: saved; new with nothing entered: dropped; new with
//   entries but no name: ask; Yes drops it, No saves it.
TContactHidePlan PlanContactHide(const TContactHideState &s);

}  // namespace kivo
