// T__dmToDo: the to-do list's tables and rules, without widgets.
//
//   T__dmToDo &m = Create_dmToDo();                 // kept to the end of the run
//   m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Next7Days, today, true));   // the general list
//   m.ApplyFilter({false, "VT", true, "AB"});       // Completed <> 'Y' and (V or T) and sper = 'AB'
//   m.ForEachSelected(keys, ToDoOp::Com);           // complete the highlighted activities
//   for (const QString &row : m.Skipped()) ...       // left as they were: the database refused
//
// The general list is the uncompleted ("N") activities dated in the window, on the index
// Completed_Order; with no lower bound the undated ones come too (they sort first). A listing's
// list is its activities dated in the window; a contact's is every activity of the contact,
// whatever the window. The filter is the layer's own expression: every value in it is a literal
// the layer reads and binds, so a salesperson code such as "O'X" is a value, never SQL.
//
// The batch walk takes the keys (Sys_no, Code) of the highlighted rows as they were when it
// started, from the last to the first, so a repeating task's next copy, which completing posts,
// is never walked itself. A database error on one row leaves that row as it was and goes into
// Skipped(); any other error ends the walk and passes on. Questions go through the dialogs
// service; the smart-letter print choice is the custom prompt ToDoPrintOptionKind.
#pragma once

#include "common/Progress.h"
#include "data/core/DataSource.h"
#include "data/documents/ReportFields.h"
#include "db/Table.h"
#include "db/WindowLookup.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// The date tabs, in the form's order.
enum class ToDoTab { Next7Days, Next30Days, Today, Tomorrow, ADate, All };

// A date window; First invalid: no lower bound.
struct TToDoWindow {
  QDate First;
  QDate Last;
  bool operator==(const TToDoWindow &) const = default;
};

// The window of a tab from the start date S: "Next 7 Days" S to S + 8, "Next 30 Days" S to
// S + 30, "Today" and "A Date" S, "Tomorrow" S + 1, "All" S to 31/12/2999; both ends inclusive.
// With `includeEarlier` the first day is dropped.
TToDoWindow ToDoDateWindow(ToDoTab tab, const QDate &start, bool includeEarlier);

// The type letters of the type buttons, in their order: Visits, Open Homes, Advertising, Letters,
// Meetings, Notes / Phone, Tasks.
inline const QString ToDoTypeLetters = QStringLiteral("VOALMNT");

struct TToDoFilter {
  bool ShowCompleted = false;
  QString Types;  // letters of the pressed type buttons; empty: "All"
  bool MyActivityOnly = true;
  QString Sper;  // the salesperson button's caption
};

// The filter text: "Completed <> 'Y'" unless completed ones show, the pressed types as
// "(TypeID = 'V' or typeID = 'T')" in button order, "sper = 'AB'" for "My Activity Only", the
// present parts joined with " and ". Quotes inside values are doubled, as the layer reads them.
QString ToDoFilterText(const TToDoFilter &filter);

// What the grid's Type column shows for an activity's TypeID: the type's name as the activity
// dialog offers it ("Task", "Note / Phone call"), "Alteration" for F (written only by listing
// alterations), any other stored text as it stands. Read without regard to case and blanks.
QString ToDoTypeDescription(const QString &typeId);

// The selection caption: the pressed types' captions joined with ", ", " for " and the tab's.
QString ToDoSelectionCaption(const QStringList &typeCaptions, const QString &tabCaption);

// The batch operations.
namespace ToDoOp {
inline const QString Tmp = QStringLiteral("TMP");  // a report row per activity
inline const QString Del = QStringLiteral("DEL");  // delete
inline const QString Com = QStringLiteral("COM");  // complete (letters printed)
inline const QString Let = QStringLiteral("LET");  // print the letter
}  // namespace ToDoOp

// The custom prompt asking what to do with one smart letter of a batch: field "fileName" shown,
// the answer in field "answer" (0 to 5 as the smart-letter print dialog numbers them).
inline constexpr const char *ToDoPrintOptionKind = "TfSmartLetterPrintOption";

struct TActivityKey {
  int SysNo = 0;
  int Code = 0;
  bool operator==(const TActivityKey &) const = default;
};

class T__dmToDo : public QObject {
  Q_OBJECT
public:
  // Sets up the tables; Activity is opened by the first ApplyRange.
  explicit T__dmToDo(QObject *parent = nullptr);
  ~T__dmToDo() override;

  db::Table Activity{QStringLiteral("ACTIVITY")};
  DataSource ActivityDS{&Activity};
  db::Table Contact{QStringLiteral("CONTACT")};    // the activity's contact (CompleteActivity's)
  db::Table contactLU{QStringLiteral("CONTACT")};  // look-ups for the calculated fields
  db::Table ListingsLU{QStringLiteral("LISTINGS")};
  db::Table PropLU{QStringLiteral("PROPERTY")};

  // The rows for a listing (code above 0), else a contact (code above 0), else the general list,
  // in the window; the grid's selection is the caller's to clear. Refreshes Activity.
  void ApplyRange(int listing, int contact, const TToDoWindow &window);
  // Filters Activity with ToDoFilterText (unfiltered when it is empty).
  void ApplyFilter(const TToDoFilter &filter);
  const QString &FilterText() const { return m_filterText; }
  // The list closed when its screen closes (an edit in progress posted first; DbError when it
  // cannot be): the next showing reads it afresh, once, as the first showing did, where a list
  // left open was read again for the filter and again for the range.
  void ReleaseList();

  // The calculated fields: ContactName, LastContDate from the contact; ListDetails, Address,
  // Vendor from the listing, its property and vendor; a blank ContactName takes the vendor;
  // TypeDesc, the module's own, names the TypeID (ToDoTypeDescription). What they look up is
  // read for each window of Activity's rows at once (two statements, ActivityFetchWindow); a row
  // outside the last window looks itself up in the tables below.
  void ActivityCalcFields(db::Dataset &ds);
  // The current activity's report row: group 1, those sub-group, item and type, its listing and
  // the listing's property, contact, Code and Sys_no, and the contact's salesperson, else the
  // listing's ListBy.
  TReportFields TempRecord(qint64 subGroup, qint64 item, const QString &type);
  void SaveTempRecord(TReportRows &rows, qint64 subGroup, qint64 item, const QString &type) {
    rows.AddTmpRow(TempRecord(subGroup, item, type));
  }

  // The key of the current activity.
  TActivityKey CurrentKey() const;

  // Runs the operation on the activities of `keys` (the selection in selection order), from the
  // last to the first. "TMP" empties `rows` first and adds one row per activity (item = its
  // position in `keys`); "LET" prints `letterFile`, or the activity's own letter when empty.
  // Afterwards Activity stands on its first row ("DEL", "COM") or on the activity that was
  // current. Rows gone meanwhile are passed over. The rows done of all are reported to `progress`,
  // which is asked before each row whether to go on. False when the walk was cancelled.
  bool ForEachSelected(const QList<TActivityKey> &keys, const QString &operation, const QString &letterFile = {},
                       TReportRows *rows = nullptr, ProgressSink &progress = NullProgress::instance());
  // The rows of the last walk left as they were: "date type description: message".
  const QStringList &Skipped() const { return m_skipped; }

  // Completes the current activity in one transaction: a letter ("L") is printed through
  // DoLetter with its Description, anything else goes through CompleteActivity. `printChoice`
  // is the batch's smart-letter answer.
  void CompletedActivity(int &printChoice);

  enum class LetterResult { Printed, NotPrinted, Skipped, Missing };
  // Prints one smart letter for the current activity and deletes the activity when the letter
  // writer says it printed. A Description holding "Letter to Send:" names the file after it.
  // The file must be an existing regular ".rtf" file (found as stored, else under the letters
  // folder, separators and case as LetterFile resolves them); otherwise "Could Not Find Letter:"
  // and the name are shown and the activity stays.
  LetterResult DoLetter(const QString &letterFile, int &printChoice);
  // The file a letter activity's text names, before resolving.
  static QString LetterFileOf(const QString &description, const QString &letterFile);

  // The date of the oldest dated uncompleted activity (invalid when none): three bound seeks on
  // Completed_Order (Completed "N", blank and NULL), never a pass over the table.
  static QDate OldestUncompletedActivityDate();

  // Statements the window look-ups have run (tests count them).
  int WindowLookupStatements() const { return m_windowContacts.statementsRun() + m_windowListings.statementsRun(); }

private:
  void ActivityFetchWindow(db::Dataset &ds, const QList<db::Row> &rows);
  void runStep(const QString &operation, const QString &letterFile, int item, TReportRows *rows, int &printChoice);
  bool printLetter(const QString &file, bool preview);
  QString rowName();

  QString m_filterText;
  QStringList m_skipped;
  // A window's contacts (title and initials, surname, last contact) and listings (reference,
  // status, price, type, the property's number and street, the vendor's title and surname).
  db::WindowLookup m_windowContacts{QStringLiteral("KIVO"),
                                    QStringLiteral("SELECT code, tit_init, surname, lastcontact FROM contact "
                                                   "WHERE code IN (%1)"),
                                    {db::FieldType::Alpha, db::FieldType::Alpha, db::FieldType::Date},
                                    {QStringLiteral("CONTACT")}};
  db::WindowLookup m_windowListings{
      QStringLiteral("KIVO"),
      QStringLiteral("SELECT l.code, l.ref, l.status, l.currprice, l.listtype, p.code, p.st_no, p.street, v.code, "
                     "v.tit_init, v.surname FROM listings l "
                     "LEFT JOIN property p ON l.property > 0 AND p.code = l.property "
                     "LEFT JOIN contact v ON l.vendor > 0 AND v.code = l.vendor WHERE l.code IN (%1)"),
      {db::FieldType::Alpha, db::FieldType::Alpha, db::FieldType::Number, db::FieldType::Alpha, db::FieldType::Number,
       db::FieldType::Alpha, db::FieldType::Alpha, db::FieldType::Number, db::FieldType::Alpha, db::FieldType::Alpha},
      {QStringLiteral("LISTINGS"), QStringLiteral("PROPERTY"), QStringLiteral("CONTACT")}};
};

// The one instance; nullptr until created.
T__dmToDo *dmToDo();
// Creates the instance when it does not exist yet, owned by the application.
T__dmToDo &Create_dmToDo();
// Frees the instance (end of the run, tests).
void Free_dmToDo();

}  // namespace kivo
