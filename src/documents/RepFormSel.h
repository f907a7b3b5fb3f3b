// The report chooser's rules that need no window: which category tabs a caller's letters give, the
// catalogue query with the office's suitability condition, and the listing-activity calendar that
// calendar reports read (one month grid of 5 rows by 7 columns a listing and month).
#pragma once

#include "documents/CustomReportOptions.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QMenu;

namespace Ui {
class TReportsFormSel;
}

namespace kivo {

// The captions of the categories whose letter occurs in `categories` (case-sensitive), in the
// catalogue's order whatever the order of the letters.
QStringList ReportTabCaptions(const QString &categories);

// The catalogue query of `table`: displayed rows, plus, when the office is of some but not all
// kinds of business, only the reports suitable for one of its kinds.
QString BuildReportSQL(const QString &table, bool residential, bool rural, bool commercial);

// One cell of a month grid: column 1 (Sunday) to 7, row 1 to 5, day 0 for a blank cell. A month
// that does not fit five rows puts its last days into the blank cells before the 1st.
struct CalendarCell {
  int col = 0;
  int row = 0;
  int day = 0;
  bool operator==(const CalendarCell &) const = default;
};
QList<CalendarCell> CalendarMonthCells(int year, int month);

// A day's descriptions, joined by "; "; an empty (or blank) old text is replaced. Cut to the
// 200 characters the table holds.
QString JoinCalendarDescription(const QString &old, const QString &description);

struct CalendarEntry {
  int listing = 0;
  QDate date;
  QString description;
};

// Rebuilds the calendar table (CALENDAR) from scratch: every old row goes, then each entry's
// listing gets the grid of its month (once) and the entry's text in the cell of its day.
void BuildListingCalendar(const QList<CalendarEntry> &entries);

class TReportDS;

// The branded report folder ([Setup] ReportsDirFirst); empty when unset: no branded set, never
// the root folder.
QString BrandedReportsDir();

// The report file a catalogue row runs: the branded folder's "<Main>.qr2" when it exists there
// (`branded` true), else the report folder's (whether or not it exists).
QString StandardReportFile(const QString &main, const QString &reportsDir, const QString &brandedDir,
                           bool *branded = nullptr);

// The calendar entries of the selection: for each selected row, each activity of its listing that
// shows on the calendar (`ShowOn` "Y").
QList<CalendarEntry> CalendarEntriesOf(TReportDS &ds);

// The date range question for a report's date options: none asked for empty options; otherwise
// the range (a week back to `today`) is asked and stored in the report module, the proposed one
// when cancelled. True to go on.
bool AskDateRange(TReportDS &ds, const QString &dateOptions, const QDate &today);

// A catalogue row as the run reads it.
struct CatalogueRow {
  QString Code;
  QString RptList;
  QString RptProg;
  QString EditHeading;
  QString DateOptions;
  QString FileName;
  bool Custom = false;  // a custom report file rather than a catalogue row
  // The kinds of office the report is designed for.
  bool Residential = false;
  bool Rural = false;
  bool Commercial = false;
};

// Where a report's panel in the chooser's grid shows its suitability picture `kind` (0
// residential, 1 rural / lifestyle, 2 commercial): a column at the panel's right edge.
QRect SuitabilityIconRect(const QRect &panel, int kind);

struct ReportRunOptions {
  bool printDirect = false;     // "Print directly to printer" rather than "Show on screen"
  QString runMode;              // "W" offers the open-with choice for every report
  int rollingDelaySeconds = 0;  // a rolling-pictures report turns its preview's pages this often
};

// One report run over the report module: links its tables for the row's category, builds the
// calendar for calendar reports, asks the date range and the heading, then previews, prints or
// hands the report to a word processor. Every end of a run (cancel and errors included) restores
// the default links and closes the selection rows. A run asked for while one is going is ignored.
class TReportRunner {
public:
  explicit TReportRunner(TReportDS &ds) : m_ds(ds) {}
  // False when ignored (a run is going) or nothing was shown or printed; `Message()` says why
  // when something failed.
  bool Run(const CatalogueRow &row, const ReportRunOptions &options, const QDate &today = QDate::currentDate());
  bool Running() const { return m_running; }
  QString Message() const { return m_message; }
  // The row of the last run asked for (not ignored).
  const CatalogueRow &LastRow() const { return m_lastRow; }
  // Where "ReportExport.rtf" is written for a word processor (a private folder of this run).
  QString ExportFolder() const;

private:
  bool runSteps(const CatalogueRow &row, const ReportRunOptions &options, const QDate &today);

  TReportDS &m_ds;
  bool m_running = false;
  QString m_message;
  CatalogueRow m_lastRow;
  QString m_exportFolder;
};

// "Report Selection": the catalogue's reports as pictures under one tab per category a caller
// offers; a click on the highlighted report runs it.
class TReportsFormSel : public QDialog {
  Q_OBJECT
public:
  explicit TReportsFormSel(TReportDS &ds, QWidget *parent = nullptr);
  ~TReportsFormSel() override;

  // The tabs for `categories`, the first selected.
  void SetCategories(const QString &categories);
  // The category letter of the selected tab.
  QString CurrentCategory() const;
  // The catalogue rows listed under the selected tab, in the grid's order.
  QList<CatalogueRow> ListedRows() const;
  // Runs the row at `index` of the grid as the form's choices say.
  void RunSelectedReport(int index);
  TReportRunner &Runner() { return m_runner; }

  void LoadReportFolders();
  QString ReportsDir() const { return m_reportsDir; }
  QString BrandedDir() const { return m_brandedDir; }
  QString CustomDir() const;

  // Standard or custom reports ("Standard" / "Custom"); [SETUP] UseCustomReports keeps the choice
  // between runs of the program.
  bool CustomMode() const;
  void rgReportSelectionClick();
  // The custom reports listed under the selected tab.
  void LoadCustomReportList();
  QList<CustomReportEntry> CustomReports() const { return m_custom; }
  // The selected custom report's index in CustomReports(), -1 for none.
  int SelectedCustomReport() const;
  void SelectCustomReport(int index);
  // The report file a run uses: the highlighted row's, or the selected custom report (empty
  // without a selection).
  QString GetSelectedReportFile() const;
  QString GetSelectedDateOptions() const;
  // "R" or "W" (the open-with choice for every run), empty until a custom report was run.
  QString RunMode() const { return m_runMode; }

  void lvCustomDblClick();
  void OpenasaLetter1Click();
  void sbRefreshCustomReportsClick() { LoadCustomReportList(); }
  void sbFromFloppyClick();
  void sbToFloppyClick();
  void Rename1Click();
  void Delete1Click();
  void sbExplorerClick();
  void aReportOptionsExecute();
  void sbDisplayOptionsClick();
  void Editing1Click();
  void sbEditClick();
  // The custom pop-up menu with its items enabled for the current selection.
  QMenu *pmCustomPopup();

protected:
  void done(int result) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  void reloadCatalogue();
  void showDescription(int index);
  void loadSavedReport();
  void updateCustomActions();
  void saveReportSelection();

  std::unique_ptr<Ui::TReportsFormSel> ui;
  TReportDS &m_ds;
  TReportRunner m_runner;
  QString m_reportsDir;
  QString m_brandedDir;
  QList<CatalogueRow> m_rows;
  QStringList m_longDescriptions;
  int m_highlighted = -1;
  QList<CustomReportEntry> m_custom;
  QString m_runMode;
  QMenu *m_customMenu = nullptr;
  QAction *m_openWith = nullptr;
  QAction *m_rename = nullptr;
  QAction *m_delete = nullptr;
  QAction *m_reportOptions = nullptr;
};

// The chooser over the report module's selection, shown modally; created on first use and kept.
TReportsFormSel &CreateSelectReports();
void ShowSelectReports(const QString &categories);

}  // namespace kivo
