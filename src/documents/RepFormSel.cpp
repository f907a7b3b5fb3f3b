/*
 * Runs the report chooser, a modal dialog that lists one category's standard reports from the
 * "rpts" catalogue, or the custom report files of the same category, and runs the chosen one.
 * SetCategories fills the tabs and reloads both lists; a click or menu action then ends in
 * RunSelectedReport, which hands a CatalogueRow to TReportRunner::Run. The runner opens and links
 * the shared TReportDS tables, asks for dates and a heading, exports, prints or previews, and then
 * resets the links. A grid position is the index into m_rows and m_longDescriptions, so the three
 * are cleared and filled together.
 */
#include "documents/RepFormSel.h"

#include "ui_RepFormSel.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/LoginSecrets.h"
#include "common/PrivateFolder.h"
#include "data/documents/ReportConst.h"
#include "data/documents/RptDS.h"
#include "db/Query.h"
#include "db/Table.h"
#include "documents/OpenReportWith.h"
#include "documents/QRPrev.h"
#include "documents/RTE.h"
#include "documents/dbBooleanImage.h"
#include "report/ReportService.h"
#include "services/DocumentServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace kivo {

namespace RepFormSel_ {

// The most characters a calendar day's description holds; JoinCalendarDescription cuts off what
// goes beyond.
constexpr int kDescriptionLength = 200;

}  // namespace RepFormSel_

// Walks ReportCategories(), so the tabs follow that order and not the order of the letters passed
// in. A letter with no category is ignored, and a letter given twice adds no second tab.
QStringList ReportTabCaptions(const QString &categories) {
  QStringList captions;
  for (const TReportCategory &category : ReportCategories()) {
    if (categories.contains(QLatin1Char(category.Letter), Qt::CaseSensitive)) {
      captions << QString::fromLatin1(category.Caption);
    }
  }
  return captions;
}

// Builds a select that ends inside its where clause, so a caller can append an "order by"
// directly. The table name goes into the text unquoted, at both places of %1, and must therefore
// be a plain identifier such as "rpts".
QString BuildReportSQL(const QString &table, bool residential, bool rural, bool commercial) {
  QString sql = QStringLiteral("select %1.*, False custom from %1 where display = TRUE").arg(table);
  // With all three flags set the filter is dropped, so reports that carry none of the flags are
  // listed too. With no flag set there would be no term to put in the brackets, and the same
  // unfiltered select is used.
  if ((residential && rural && commercial) || (!residential && !rural && !commercial)) {
    return sql;
  }
  QStringList terms;
  if (residential) {
    terms << QStringLiteral("Residential = TRUE");
  }
  if (rural) {
    terms << QStringLiteral("Rural = TRUE");
  }
  if (commercial) {
    terms << QStringLiteral("Commercial = TRUE");
  }
  // The brackets are needed because AND binds tighter than OR: without them display = TRUE would
  // restrict just the first term. Residential and rural together give "... where display = TRUE
  // AND (Residential = TRUE OR Rural = TRUE)".
  return sql + QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// Lays a month out on a fixed grid of 5 rows by 7 columns, Sunday first, and returns its 35 cells
// row by row. Day 0 marks a cell without a date. An invalid year or month gives an empty list.
QList<CalendarCell> CalendarMonthCells(int year, int month) {
  const QDate firstDay(year, month, 1);
  QList<CalendarCell> cells;
  if (!firstDay.isValid()) {
    return cells;
  }
  // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0, and adding 1 makes
  // it column 1. 1 May 2024 is a Wednesday: 3 % 7 + 1 = 4.
  const int first = firstDay.dayOfWeek() % 7 + 1;  // 1 = Sunday
  const int length = firstDay.daysInMonth();
  auto weekday = [&](int day) { return QDate(year, month, day).dayOfWeek() % 7 + 1; };
  // Five rows cannot hold a month that starts late in the week and needs a sixth. The days left
  // over are put into the free cells at the start of row 1 by the branches below.
  for (int row = 1; row <= 5; ++row) {
    for (int col = 1; col <= 7; ++col) {
      int day = 0;
      if (row == 1) {
        if (col >= first) {
          day = col - first + 1;
        } else if (col == 1 && length >= 30 && weekday(30) == 1) {
          // The 30th falls on a Sunday when the month starts on a Saturday. In June 2024 row 5
          // ends with the 29th, so the 30th goes to row 1, column 1.
          day = 30;
        } else if (col == 1 && length == 31 && weekday(31) == 1) {
          // The 31st is a Sunday when the month starts on a Friday, as in March 2024, where row 5
          // ends with the 30th.
          day = 31;
        } else if (col == 2 && length == 31 && weekday(31) == 2) {
          // A month of 31 days starting on a Saturday has two days left over, as July 2023 did:
          // the 30th takes column 1 and the 31st column 2.
          day = 31;
        }
      } else {
        // Row 1 holds 8 - first days, and each later row adds seven. For May 2024, first is 4, so
        // row 2, column 1 is 4 + 0 + 1 = 5, the first Sunday.
        day = (8 - first) + (row - 2) * 7 + col;
        if (day > length) {
          day = 0;
        }
      }
      cells.append({col, row, day});
    }
  }
  return cells;
}

// Appends to what the day already says: "Ad" and "Open home" become "Ad; Open home". A blank old
// text is replaced, so no separator leads the result, and the end is cut when the joined text is
// too long.
QString JoinCalendarDescription(const QString &old, const QString &description) {
  const QString joined = old.trimmed().isEmpty() ? description : old + QStringLiteral("; ") + description;
  return joined.left(RepFormSel_::kDescriptionLength);
}

// Fills the CALENDAR table from scratch. The first entry of a listing's month writes that month's
// whole grid of cells, and the entry's text is then added to the cell of its day. Entries without
// a valid date are left out.
void BuildListingCalendar(const QList<CalendarEntry> &entries) {
  db::Table calendar(QStringLiteral("CALENDAR"));
  calendar.open();
  // Rows of an earlier calendar never mix in.
  calendar.first();
  // Each deletion has to leave the cursor on a remaining row, so the loop ends when the table is
  // empty and not at an end-of-file mark.
  while (!calendar.isEmpty()) {
    calendar.deleteRecord();
  }
  const QStringList monthKey{QStringLiteral("Listing"), QStringLiteral("TheYear"), QStringLiteral("TheMonth")};
  QSet<QString> months;
  for (const CalendarEntry &entry : entries) {
    if (!entry.date.isValid()) {
      continue;
    }
    const int year = entry.date.year();
    const int month = entry.date.month();
    const QString key = QStringLiteral("%1/%2/%3").arg(entry.listing).arg(year).arg(month);
    // One grid per listing and month: a listing with activities on 3 and 9 May 2024 gets 35 rows
    // once, and the second entry just finds its day among them.
    if (!months.contains(key)) {
      months.insert(key);
      const QString monthName = QLocale::c().monthName(month, QLocale::LongFormat);
      for (const CalendarCell &cell : CalendarMonthCells(year, month)) {
        calendar.append();
        calendar.field(QStringLiteral("Listing")).setAsFloat(entry.listing);
        calendar.field(QStringLiteral("TheYear")).setAsInteger(year);
        calendar.field(QStringLiteral("TheMonth")).setAsInteger(month);
        calendar.field(QStringLiteral("TheCol")).setAsInteger(cell.col);
        calendar.field(QStringLiteral("TheRow")).setAsInteger(cell.row);
        calendar.field(QStringLiteral("MonthName")).setAsString(monthName);
        // Cells outside the month leave TheDay unset, so the search for a day below cannot land on
        // them.
        if (cell.day > 0) {
          calendar.field(QStringLiteral("TheDay")).setAsInteger(cell.day);
        }
        calendar.post();
      }
    }
    // The four key fields pick one cell, because a day occurs once in a month's grid. The listing
    // is passed as a double to match the way it was stored with setAsFloat. Several activities on
    // one day meet here and have their texts joined.
    if (calendar.locate(monthKey + QStringList{QStringLiteral("TheDay")},
                        {double(entry.listing), year, month, entry.date.day()})) {
      calendar.edit();
      calendar.field(QStringLiteral("Description"))
          .setAsString(
              JoinCalendarDescription(calendar.field(QStringLiteral("Description")).asString(), entry.description));
      calendar.post();
    }
  }
}

// The raw setting is read first to tell an unset folder from a set one. GetReportsDirFirst is
// asked just for a set one, so callers can take an empty string to mean that there is no branded
// set.
QString BrandedReportsDir() {
  const QString branded = kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("ReportsDirFirst")).trimmed();
  return branded.isEmpty() ? QString() : kivoIni().GetReportsDirFirst();
}

// Picks the branded copy of a report when that file exists, else the path in the standard folder.
// The standard path is returned without checking that the file is there. The branded argument may
// be null when the caller does not need to know.
QString StandardReportFile(const QString &main, const QString &reportsDir, const QString &brandedDir, bool *branded) {
  const QString name = main + QStringLiteral(".qr2");
  // An unset branded folder means no branded set, never the root folder.
  const bool inBranded = !brandedDir.isEmpty() && QFileInfo::exists(QDir(brandedDir).filePath(name));
  if (branded) {
    *branded = inBranded;
  }
  return QDir(inBranded ? brandedDir : reportsDir).filePath(name);
}

// Only Tmp and Activity are moved here, so Listings and Activity must already follow the current
// Tmp row. The caller therefore links and refreshes the tables first.
QList<CalendarEntry> CalendarEntriesOf(TReportDS &ds) {
  QList<CalendarEntry> entries;
  for (ds.Tmp.first(); !ds.Tmp.eof(); ds.Tmp.next()) {
    // A selection row without a listing contributes nothing; going on would read Code from an
    // empty table.
    if (ds.Listings.isEmpty()) {
      continue;
    }
    const int listing = ds.Listings.field(QStringLiteral("Code")).asInteger();
    for (ds.Activity.first(); !ds.Activity.eof(); ds.Activity.next()) {
      if (ds.Activity.field(QStringLiteral("ShowOn")).isYes()) {
        entries.append({listing, ds.Activity.field(QStringLiteral("Date_")).asDate(),
                        ds.Activity.field(QStringLiteral("Description")).asString()});
      }
    }
  }
  return entries;
}

// Returns false when the user cancels, which ends the run without a message. Empty date options
// mean that the report takes no date range: nothing is asked and the range in ds stays as it was.
bool AskDateRange(TReportDS &ds, const QString &dateOptions, const QDate &today) {
  if (dateOptions.isEmpty()) {
    return true;
  }
  // The proposed range is the week up to today: on 15 June it runs from 8 June to 15 June.
  const QDate from = today.addDays(-7);
  Prompt p;
  p.kind = QStringLiteral("TfDateRangeSelector");
  p.caption = QCoreApplication::translate("TfDateRangeSelector", "Select Date Range");
  p.buttons = OkCancel;
  p.value = dateOptions;
  p.fields = {{QStringLiteral("From"), from}, {QStringLiteral("To"), today}, {QStringLiteral("Options"), dateOptions}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok) {
    // The default range is stored even after a cancel, so ds holds these dates and not the ones of
    // an earlier run.
    ds.SetDateRange(from, today);
    return false;
  }
  // A field missing from the answer falls back to the proposed date.
  ds.SetDateRange(a.fields.value(QStringLiteral("From"), from).toDate(),
                  a.fields.value(QStringLiteral("To"), today).toDate());
  return true;
}

QString TReportRunner::ExportFolder() const { return m_exportFolder; }

// Wraps runSteps so that exceptions become a message and the cleanup runs whichever way the run
// ends. Returns false for a failure, a cancelled question or a run already under way. A cancel
// leaves m_message empty, so nothing is shown for it.
bool TReportRunner::Run(const CatalogueRow &row, const ReportRunOptions &options, const QDate &today) {
  // The questions and the preview let events through while a run is going on, so a further click
  // can arrive here. A second run would relink the tables the first one is still reading.
  if (m_running) {
    return false;
  }
  m_running = true;
  m_message.clear();
  m_lastRow = row;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  bool done = false;
  try {
    done = runSteps(row, options, today);
  } catch (const std::exception &e) {
    m_message = QString::fromUtf8(e.what());
  }
  // However the run ended: default links back, the selection rows closed.
  try {
    m_ds.ResetTableLinks();
    m_ds.CloseTmp();
  } catch (const std::exception &e) {
    // A failure of the run itself is kept in preference to one from the cleanup, since it is the
    // earlier cause.
    if (m_message.isEmpty()) {
      m_message = QString::fromUtf8(e.what());
    }
  }
  // Takes back the one override cursor in force: the wait cursor set above, or the arrow that
  // runSteps put in its place. The message is shown after this, with the normal cursor.
  QGuiApplication::restoreOverrideCursor();
  m_running = false;
  if (!m_message.isEmpty()) {
    showMessage(m_message);
  }
  return done;
}

// The steps of one run, in an order that matters: tables opened, linked and refreshed, the
// calendar built from them, then the questions, then the output. Returning false with m_message
// empty means that the user cancelled; a failure sets the message or throws.
bool TReportRunner::runSteps(const CatalogueRow &row, const ReportRunOptions &options, const QDate &today) {
  m_ds.OpenTables();
  // The category is the first character of RptList, the same letter that reloadCatalogue compares
  // with the tab.
  m_ds.LinkTablesForCategory(row.RptList.left(1));
  m_ds.RefreshTables();
  // Calendar reports: a catalogue code "cal...", or a custom file of the listing-activity category
  // named "_1_cal...".
  if (row.Custom ? row.FileName.contains(QLatin1String("_1_cal")) : row.Code.startsWith(QLatin1String("cal"))) {
    BuildListingCalendar(CalendarEntriesOf(m_ds));
  }
  // The cursor is normal while the user is asked anything.
  QGuiApplication::restoreOverrideCursor();
  // One cursor is popped and one pushed, so the stack stays one deep and the single restore in Run
  // still balances it.
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  if (!AskDateRange(m_ds, row.DateOptions, today)) {
    return false;
  }
  db::Table &rpts = m_ds.RptTable;
  if (!rpts.isActive()) {
    rpts.open();
  }
  // A custom report arrives with the code "CUST", so its heading is read from and stored in that
  // catalogue row. When the code is not found, the heading question is skipped and the run goes
  // on.
  const bool positioned = rpts.locate(QStringLiteral("Code"), row.Code);
  bool headingCancelled = false;
  if (row.EditHeading.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 && positioned) {
    QString heading = rpts.field(QStringLiteral("Heading")).asString();
    if (inputQuery(QCoreApplication::translate("TReportsFormSel", "Edit Heading"),
                   QCoreApplication::translate("TReportsFormSel", "Enter Heading (if applicable)"), heading)) {
      // Another workstation may have posted the row while the question was open: start from
      // what is stored now, so this run's heading is posted (not refused) and printed.
      rpts.refresh();
      if (!rpts.locate(QStringLiteral("Code"), row.Code)) {
        m_message = QCoreApplication::translate("TReportsFormSel", "The report %1 is no longer in the catalogue.")
                        .arg(row.Code);
        return false;
      }
      rpts.edit();
      rpts.field(QStringLiteral("Heading")).setAsString(heading);
      rpts.post();
    } else {
      // The cancel is only noted here, because the choice of a program to open the report with
      // still follows. It takes effect before the preview or print.
      headingCancelled = true;
    }
  }
  // The catalogue row or the user's "Open With" can ask for this. Choices 1 and 2 export to RTF
  // and end the run there; another answer falls through to the normal preview or print.
  if (row.RptProg == QLatin1String("W") || options.runMode == QLatin1String("W")) {
    const int choice = ShowOpenReportWith();
    if (choice == 1 || choice == 2) {
      // The report holds contact data: it is written where only this user can read or replace
      // it, never into a folder of a name another account could take first.
      try {
        m_exportFolder = PrivateWorkFolder(QStringLiteral("Reports"));
      } catch (const std::exception &e) {
        m_message = QCoreApplication::translate("TReportsFormSel", "The report could not be exported: %1")
                        .arg(QString::fromUtf8(e.what()));
        return false;
      }
      const QString rtf = QDir(m_exportFolder).filePath(QStringLiteral("ReportExport.rtf"));
      const report::ReportServiceResult exported = report::ExportReportToRTF(row.FileName, rtf, &m_ds);
      if (!exported.done) {
        m_message = exported.message;
        return false;
      }
      // Choice 1 hands the exported file to the document service, choice 2 to the desktop's
      // default program for it. Their result becomes the result of the run.
      if (choice == 1) {
        return documentServices().ShowWordVendaraProcessor(rtf, false, false);
      }
      return QDesktopServices::openUrl(QUrl::fromLocalFile(rtf));
    }
  }
  if (headingCancelled) {
    return false;
  }
  // Rolling pictures: the preview's pages turn while it is open.
  QTimer rolling;
  // The timer is started for a preview in category R with a delay above zero. It is a local
  // object, so the page turning stops when this function returns.
  if (!options.printDirect && row.RptList.startsWith(QLatin1Char('R')) && options.rollingDelaySeconds > 0) {
    // The delay is held between one second and one hour and converted to milliseconds: 5 becomes
    // 5000, and 5000 is cut to 3600 and becomes 3600000.
    rolling.setInterval(std::clamp(options.rollingDelaySeconds, 1, 3600) * 1000);
    QObject::connect(&rolling, &QTimer::timeout, [] {
      // The preview is looked up at each tick and not kept, since it may not be open yet or may
      // already be closed.
      if (TQRStandardPreview *preview = OpenReportPreview()) {
        FlipRollingPage(*preview);
      }
    });
    rolling.start();
  }
  const report::ReportServiceResult shown = options.printDirect ? report::PrintReportFile(row.FileName, &m_ds)
                                                                : report::PreviewReportFile(row.FileName, &m_ds);
  if (!shown.done) {
    m_message = shown.message;
  }
  return shown.done;
}

// --- the chooser ---

namespace RepFormSel_ {

// The one chooser of the program, made by CreateSelectReports and set back to nullptr when the
// dialog is destroyed.
TReportsFormSel *chooser = nullptr;

// The grid picture of a report: the branded folder first, then the catalogue picture folder.
QIcon catalogueIcon(const QString &picture, const QString &brandedDir) {
  if (picture.isEmpty()) {
    return {};
  }
  QStringList folders;
  if (!brandedDir.isEmpty()) {
    folders << brandedDir;
  }
  folders << kivoIni().GetButtonsDir();
  for (const QString &folder : folders) {
    // The catalogue stores the picture name without an extension. The extensions are tried in this
    // order within one folder before the next folder, so a branded .jpg wins over a standard .bmp.
    // A file that cannot be read counts as missing.
    for (const char *ext : {".bmp", ".jpg", ".ThumbNail"}) {
      const QImage image(QDir(folder).filePath(picture + QLatin1String(ext)));
      if (!image.isNull()) {
        return QIcon(QPixmap::fromImage(image));
      }
    }
  }
  return {};
}

// The suitability flags of a grid item, in the order of the pictures.
constexpr int kSuitabilityRole = Qt::UserRole + 1;
// Width in pixels kept free at the right of a panel. sizeHint, paint and SuitabilityIconRect share
// it and have to agree, or the pictures would cover the text.
constexpr int kSuitabilityColumn = 20;

Suitability suitabilityKind(int kind) { return static_cast<Suitability>(kind); }

// A report's panel: its picture and description, and beside them the three suitability pictures,
// each saying with its hint which kind of office the report is designed for.
class ReportPanelDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(kSuitabilityColumn, 0);
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QStyleOptionViewItem panel(option);
    // The base class draws into a narrowed copy of the option, while the pictures are placed from
    // the full rectangle and so land in the strip left free.
    panel.rect.setRight(panel.rect.right() - kSuitabilityColumn);
    QStyledItemDelegate::paint(painter, panel, index);
    const QList<QVariant> flags = index.data(kSuitabilityRole).toList();
    // The kinds run 0 to 2 in the order residential, rural, commercial, the order in which
    // reloadCatalogue stores the flags. An item without flags is drawn with three false pictures.
    for (int kind = 0; kind < 3; ++kind) {
      const QRect at = SuitabilityIconRect(option.rect, kind);
      tdbBooleanImage::paintImage(*painter, at, SuitabilityImage(suitabilityKind(kind), true, at.width()),
                                  SuitabilityImage(suitabilityKind(kind), false, at.width()),
                                  flags.value(kind).toBool());
    }
  }

  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    if (event && event->type() == QEvent::ToolTip) {
      for (int kind = 0; kind < 3; ++kind) {
        // The same rectangle function places the pictures and tests the mouse, so a hint belongs
        // to the picture under the pointer. Elsewhere on the panel the item's own tooltip is used.
        if (SuitabilityIconRect(option.rect, kind).contains(event->pos())) {
          QToolTip::showText(event->globalPos(), SuitabilityHint(suitabilityKind(kind)), view->viewport(),
                             SuitabilityIconRect(option.rect, kind));
          return true;
        }
      }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
};

}  // namespace RepFormSel_

// Stacks the three pictures down the right edge. With the column of 20 a picture is 16 wide; for a
// panel with top 0 and right 199 they start at x 182 and at y 4, 24 and 44.
QRect SuitabilityIconRect(const QRect &panel, int kind) {
  const int size = RepFormSel_::kSuitabilityColumn - 4;
  return QRect(panel.right() - RepFormSel_::kSuitabilityColumn + 3, panel.top() + 4 + kind * (size + 4), size, size);
}

// Builds the legend, menu and connections and restores the last mode. No report is listed yet:
// that happens in SetCategories, which has to be called before the dialog is shown.
TReportsFormSel::TReportsFormSel(TReportDS &ds, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TReportsFormSel>()), m_ds(ds), m_runner(ds) {
  ui->setupUi(this);
  ui->DBCtrlGrid1->setItemDelegate(new RepFormSel_::ReportPanelDelegate(ui->DBCtrlGrid1));
  // The legend: each kind's picture beside its text.
  const QList<QLabel *> legend{ui->lResidential, ui->lRural, ui->lCommercial};
  for (int kind = 0; kind < legend.size(); ++kind) {
    auto *picture = new tdbBooleanImage(ui->pDescription);
    picture->setObjectName(legend[kind]->objectName() + QStringLiteral("Image"));
    picture->setFixedSize(16, 16);
    picture->setTrueImage(SuitabilityImage(RepFormSel_::suitabilityKind(kind), true));
    picture->setFalseImage(SuitabilityImage(RepFormSel_::suitabilityKind(kind), false));
    picture->setValue(true);
    picture->setToolTip(SuitabilityHint(RepFormSel_::suitabilityKind(kind)));
    // The position is taken before the label is removed, so the new row of picture and label goes
    // into the same place in the layout.
    const int at = ui->pDescriptionLayout->indexOf(legend[kind]);
    ui->pDescriptionLayout->removeWidget(legend[kind]);
    auto *row = new QHBoxLayout();
    row->addWidget(picture);
    row->addWidget(legend[kind], 1);
    ui->pDescriptionLayout->insertLayout(at, row);
  }
  LoadReportFolders();
  connect(ui->ShowRptList, &QTabBar::currentChanged, this, [this] {
    reloadCatalogue();
    LoadCustomReportList();
  });
  connect(ui->DBCtrlGrid1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    // The list is filled in step with m_rows, so the row of the item is also the index of its
    // report.
    const int index = ui->DBCtrlGrid1->row(item);
    // The first click highlights a report, a click on the highlighted one runs it.
    if (index == m_highlighted) {
      RunSelectedReport(index);
    } else {
      m_highlighted = index;
      showDescription(index);
    }
  });
  connect(ui->DBCtrlGrid1, &QListWidget::itemActivated, this,
          [this](QListWidgetItem *item) { RunSelectedReport(ui->DBCtrlGrid1->row(item)); });
  connect(ui->bbLoadSavedReport, &QPushButton::clicked, this, [this] { loadSavedReport(); });

  // Every handler below is the user's action: failures are said, never thrown out of a slot.
  auto guarded = [this](void (TReportsFormSel::*handler)()) {
    // The returned lambda takes no arguments, which lets it serve signals that pass some, such as
    // toggled(bool).
    return [this, handler] {
      try {
        (this->*handler)();
      } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()), windowTitle());
      }
    };
  };
  m_customMenu = new QMenu(this);
  m_customMenu->setObjectName(QStringLiteral("pmCustom"));
  m_openWith = m_customMenu->addAction(tr("Open With"), this, guarded(&TReportsFormSel::OpenasaLetter1Click));
  m_openWith->setObjectName(QStringLiteral("OpenasaLetter1"));
  m_rename = m_customMenu->addAction(tr("Rename"), this, guarded(&TReportsFormSel::Rename1Click));
  m_rename->setObjectName(QStringLiteral("Rename1"));
  m_delete = m_customMenu->addAction(tr("Delete"), this, guarded(&TReportsFormSel::Delete1Click));
  m_delete->setObjectName(QStringLiteral("Delete1"));
  m_reportOptions =
      m_customMenu->addAction(tr("Report Options"), this, guarded(&TReportsFormSel::aReportOptionsExecute));
  m_reportOptions->setObjectName(QStringLiteral("aReportOptions"));
  connect(ui->lvCustom, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pmCustomPopup()->popup(ui->lvCustom->viewport()->mapToGlobal(at)); });
  connect(ui->lvCustom, &QTreeWidget::itemSelectionChanged, this, [this] { updateCustomActions(); });
  // The captured helper is copied because it is a local of the constructor and would be gone when
  // the signal arrives.
  connect(ui->lvCustom, &QTreeWidget::itemDoubleClicked, this,
          [guarded](QTreeWidgetItem *, int) { guarded (&TReportsFormSel::lvCustomDblClick)(); });
  // The two radio buttons exclude each other, so one of them reports both directions. Connecting
  // both would reload the lists twice for one switch.
  connect(ui->rbStandard, &QRadioButton::toggled, this, guarded(&TReportsFormSel::rgReportSelectionClick));
  connect(ui->sbFromFloppy, &QToolButton::clicked, this, guarded(&TReportsFormSel::sbFromFloppyClick));
  connect(ui->sbToFloppy, &QToolButton::clicked, this, guarded(&TReportsFormSel::sbToFloppyClick));
  connect(ui->sbRename, &QToolButton::clicked, this, guarded(&TReportsFormSel::Rename1Click));
  connect(ui->sbDelete, &QToolButton::clicked, this, guarded(&TReportsFormSel::Delete1Click));
  connect(ui->sbRefreshCustomReports, &QToolButton::clicked, this,
          guarded(&TReportsFormSel::sbRefreshCustomReportsClick));
  connect(ui->sbExplorer, &QToolButton::clicked, this, guarded(&TReportsFormSel::sbExplorerClick));
  connect(ui->sbReportOptions, &QToolButton::clicked, this, guarded(&TReportsFormSel::aReportOptionsExecute));
  connect(ui->sbDisplayOptions, &QPushButton::clicked, this, guarded(&TReportsFormSel::sbDisplayOptionsClick));
  connect(ui->sbEdit, &QPushButton::clicked, this, guarded(&TReportsFormSel::sbEditClick));

  // Standard or custom as the last session left it: anything but "FALSE" means custom.
  const bool custom =
      kivoIni()
          .readString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("FALSE"))
          .trimmed()
          .toUpper() != QLatin1String("FALSE");
  {
    // With signals blocked, setting the buttons does not start a reload while the tabs are not
    // filled yet. The panels are therefore shown or hidden by hand below.
    const QSignalBlocker blockStandard(ui->rbStandard);
    const QSignalBlocker blockCustom(ui->rbCustom);
    ui->rbCustom->setChecked(custom);
    ui->rbStandard->setChecked(!custom);
  }
  ui->sbEdit->setVisible(false);
  ui->pCustom->setVisible(custom);
  ui->pDescription->setVisible(!custom);
  ui->sbEdit->setVisible(custom);
  updateCustomActions();
}

// Saves the mode also for a dialog that is destroyed without being closed through done(). The body
// runs while ui still exists, which CustomMode needs.
TReportsFormSel::~TReportsFormSel() {
  try {
    saveReportSelection();
  } catch (...) {
    // Settings that cannot be written at the end of the run are not worth a crash.
  }
}

void TReportsFormSel::saveReportSelection() {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"),
                        CustomMode() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void TReportsFormSel::done(int result) {
  saveReportSelection();
  QDialog::done(result);
}

bool TReportsFormSel::CustomMode() const { return ui->rbCustom->isChecked(); }

QString TReportsFormSel::CustomDir() const { return QDir(m_reportsDir).filePath(QStringLiteral("custom")) + u'/'; }

// Switching the mode reloads both lists. reloadCatalogue also drops the highlight, so a report
// picked before the switch is no longer the selected one.
void TReportsFormSel::rgReportSelectionClick() {
  const bool custom = CustomMode();
  reloadCatalogue();
  ui->pCustom->setVisible(custom);
  ui->pDescription->setVisible(!custom);
  LoadCustomReportList();
  ui->sbEdit->setVisible(custom);
  if (!custom) {
    ui->sbEdit->setChecked(false);
  }
}

// Rebuilds the tree and m_custom together, in the same order, because SelectedCustomReport uses an
// item's position as the index into m_custom. When the folder cannot be made, both stay empty.
void TReportsFormSel::LoadCustomReportList() {
  ui->lvCustom->clear();
  m_custom.clear();
  const QString folder = CustomDir();
  if (!QDir().mkpath(folder)) {
    showMessage(tr("The custom report folder %1 could not be made.").arg(folder), windowTitle());
    updateCustomActions();
    return;
  }
  m_custom = CustomReportList(folder, CurrentCategory());
  for (const CustomReportEntry &entry : m_custom) {
    auto *item = new QTreeWidgetItem(ui->lvCustom, {entry.caption});
    item->setToolTip(0, entry.path);
  }
  updateCustomActions();
}

// Returns the index into m_custom, or -1 when nothing is selected.
int TReportsFormSel::SelectedCustomReport() const {
  const QTreeWidgetItem *item = ui->lvCustom->currentItem();
  // The tree can have a current item that is not selected, for instance after the selection was
  // cleared; such an item does not count.
  if (!item || !item->isSelected()) {
    return -1;
  }
  const int index = ui->lvCustom->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
  return index >= 0 && index < m_custom.size() ? index : -1;
}

// An index outside the list, such as -1, simply clears the selection.
void TReportsFormSel::SelectCustomReport(int index) {
  ui->lvCustom->clearSelection();
  if (QTreeWidgetItem *item = ui->lvCustom->topLevelItem(index)) {
    ui->lvCustom->setCurrentItem(item);
    item->setSelected(true);
  }
  updateCustomActions();
}

// Enables the menu actions and the options button. The toolbar's rename, delete and copy-out
// buttons are not touched, because their handlers check the selection themselves.
void TReportsFormSel::updateCustomActions() {
  const bool selected = SelectedCustomReport() >= 0;
  for (QAction *action : {m_openWith, m_rename, m_delete, m_reportOptions}) {
    if (action) {
      action->setEnabled(selected);
    }
  }
  ui->sbReportOptions->setEnabled(selected);
}

QMenu *TReportsFormSel::pmCustomPopup() {
  updateCustomActions();
  return m_customMenu;
}

// Returns an empty string when nothing is chosen. In standard mode just m_highlighted counts;
// sbEditClick looks further, at the grid's current item.
QString TReportsFormSel::GetSelectedReportFile() const {
  if (CustomMode()) {
    const int index = SelectedCustomReport();
    return index >= 0 ? m_custom[index].path : QString();
  }
  if (m_highlighted >= 0 && m_highlighted < m_rows.size()) {
    return m_rows[m_highlighted].FileName;
  }
  return QString();
}

QString TReportsFormSel::GetSelectedDateOptions() const {
  if (CustomMode()) {
    const QString file = GetSelectedReportFile();
    return file.isEmpty() ? QString() : ReadCustomReportDateOptions(file);
  }
  return m_highlighted >= 0 && m_highlighted < m_rows.size() ? m_rows[m_highlighted].DateOptions : QString();
}

void TReportsFormSel::lvCustomDblClick() {
  if (SelectedCustomReport() < 0) {
    showMessage(tr("You must double click on a report name"), windowTitle());
    return;
  }
  // Replaces a "W" that an earlier "Open With" may have left, so this run previews or prints
  // unless the row's RptProg is itself "W". The index -1 is not used in custom mode.
  m_runMode = QStringLiteral("R");
  RunSelectedReport(-1);
}

void TReportsFormSel::OpenasaLetter1Click() {
  if (SelectedCustomReport() < 0) {
    return;
  }
  // "W" makes the runner ask which program to open the report with, whatever the row's RptProg
  // says.
  m_runMode = QStringLiteral("W");
  RunSelectedReport(-1);
}

// Brings a report file into the custom folder under a name that puts it in the current category. A
// cancelled dialog or an empty name leaves everything as it was.
void TReportsFormSel::sbFromFloppyClick() {
  // The removable-media folder when a volume is in it, else the user's documents.
  QString file = RemovableMediaFolder();
  if (!QFileInfo(file).isDir()) {
    file = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  if (!openFileName(tr("Copy a Report"), QStringLiteral("Reports|*.qr2"), file) || file.isEmpty()) {
    return;
  }
  QString name = QFileInfo(file).fileName();
  // The prefix ties a custom file to its tab: "sales.qr2" copied on tab R is proposed as
  // "_R_sales.qr2". A name that already starts with an underscore is kept, so it can belong to
  // another tab.
  if (!name.startsWith(QLatin1Char('_'))) {
    name = QStringLiteral("_%1_%2").arg(CurrentCategory(), name);
  }
  if (!inputQuery(tr("Copy a Report"), tr("Enter a filename for this report"), name)) {
    return;
  }
  name = name.trimmed();
  if (name.isEmpty()) {
    return;
  }
  if (!IsSafeCustomReportName(name)) {
    showMessage(UnsafeReportNameMessage(name), windowTitle());
    return;
  }
  // Only "*.qr2" files are listed: a name typed without the extension gets it.
  const QString target = CustomDir() + CustomReportFileName(name);
  // Stays false unless the user has agreed to replace the file, so a target that turns up after
  // the check is not passed off as agreed.
  bool overwrite = false;
  if (QFileInfo::exists(target)) {
    if (!confirm(tr("The report %1 already exists, overwrite?").arg(target), windowTitle())) {
      return;
    }
    overwrite = true;
  }
  QString error;
  if (!CopyReportFile(file, target, overwrite, &error)) {
    showMessage(tr("Could not copy %1: %2").arg(file, error), windowTitle());
  }
  // Reloaded after a failed copy too, so the list shows what the folder now holds.
  LoadCustomReportList();
}

void TReportsFormSel::sbToFloppyClick() {
  const int index = SelectedCustomReport();
  if (index < 0) {
    return;
  }
  const QString source = m_custom[index].path;
  QString target = QDir(RemovableMediaFolder()).filePath(m_custom[index].fileName);
  if (!saveFileName(tr("Copy Report To"), QStringLiteral("Reports|*.qr2|All Files|*.*"), target) || target.isEmpty()) {
    return;
  }
  if (!completeSaveName(target, QStringLiteral(".qr2"), windowTitle())) {
    return;
  }
  QString error;
  if (CopyReportFile(source, target, true, &error)) {
    showMessage(tr("%1 Copied").arg(target), windowTitle());
  } else {
    showMessage(tr("Could not copy %1: %2").arg(source, error), windowTitle());
  }
}

// Renames the selected report and its options file. The prefix can be edited as well, which moves
// the report to another tab; the question names the prefix that keeps it here.
void TReportsFormSel::Rename1Click() {
  const int index = SelectedCustomReport();
  if (index < 0) {
    return;
  }
  // A copy is taken because LoadCustomReportList clears m_custom, which would invalidate a
  // reference.
  const CustomReportEntry entry = m_custom[index];
  // Drops the four characters of ".qr2"; CustomReportFileName puts the extension back when the
  // target is built.
  QString name = entry.fileName.left(entry.fileName.size() - 4);
  if (!inputQuery(tr("Rename custom report"), tr("The prefix for this tab is _%1_").arg(CurrentCategory()), name)) {
    return;
  }
  name = name.trimmed();
  if (name.isEmpty()) {
    return;
  }
  if (!IsSafeCustomReportName(name)) {
    showMessage(UnsafeReportNameMessage(name), windowTitle());
    return;
  }
  const QString target = CustomDir() + CustomReportFileName(name);
  // An unchanged name would otherwise be refused below, as the target already exists.
  if (QFileInfo(target) == QFileInfo(entry.path)) {
    return;
  }
  // A rename never replaces another report.
  if (QFileInfo::exists(target) || !QFile::rename(entry.path, target)) {
    showMessage(tr("could not rename to %1").arg(target), windowTitle());
    return;
  }
  // The report's options go with it.
  const QString options = CustomReportOptionsFile(entry.path);
  if (QFileInfo::exists(options) && !QFileInfo::exists(CustomReportOptionsFile(target))) {
    QFile::rename(options, CustomReportOptionsFile(target));
  }
  LoadCustomReportList();
}

void TReportsFormSel::Delete1Click() {
  const int index = SelectedCustomReport();
  if (index < 0) {
    return;
  }
  const CustomReportEntry entry = m_custom[index];
  if (!confirm(tr("Are you sure you want to delete %1").arg(entry.fileName), windowTitle())) {
    return;
  }
  if (QFile::remove(entry.path)) {
    // Its options would otherwise apply to a later report of the same name.
    QFile::remove(CustomReportOptionsFile(entry.path));
    showMessage(tr("%1 deleted").arg(entry.path), windowTitle());
  } else {
    showMessage(tr("Unable to delete %1").arg(entry.path), windowTitle());
  }
  LoadCustomReportList();
}

// Shows the selected report in the file manager, or opens the custom folder when nothing is
// selected or the request gets no proper reply.
void TReportsFormSel::sbExplorerClick() {
  const int index = SelectedCustomReport();
  if (index >= 0) {
    // The desktop's file manager with the report selected, where one answers on the session bus.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(m_custom[index].path).toString()} << QString();
    // The call blocks the window for at most five seconds. An error or a timeout gives another
    // message type and falls through to opening the folder.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
      return;
    }
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(CustomDir()))) {
    showMessage(tr("The folder %1 could not be opened.").arg(CustomDir()), windowTitle());
  }
}

void TReportsFormSel::aReportOptionsExecute() {
  const int index = SelectedCustomReport();
  if (index >= 0) {
    ShowCustomReportOptions(m_custom[index].path);
  }
}

// The editor is modal, so the lists are reloaded once it has closed. It can switch reports on or
// off and copy one into the custom folder, which touches both lists.
void TReportsFormSel::sbDisplayOptionsClick() {
  ShowReportsTableEditor(false, CurrentCategory(), QStringLiteral("rpts"));
  if (CustomMode()) {
    LoadCustomReportList();
  }
  reloadCatalogue();
}

// Makes the edit button visible after the password question. A wrong password leaves it hidden
// without a message, and a cancel changes nothing.
void TReportsFormSel::Editing1Click() {
  // isHidden reads the button's own state, whereas isVisible would also be false while the dialog
  // itself is not shown.
  if (!ui->sbEdit->isHidden()) {
    return;
  }
  if (!HasReportEditPassword()) {
    showMessage(tr("Editing reports needs a password, and none is set on this computer ([Security] "
                   "ReportEditPassword in kivo.ini)."),
                windowTitle());
    return;
  }
  QString answer;
  if (!passwordQuery(tr("Edit Reports"), tr("Enter Password"), answer)) {
    return;
  }
  ui->sbEdit->setVisible(IsReportEditPassword(answer));
}

// Opens the report designer on the chosen file with the report tables open and linked. A failure
// of the designer is reported in preference to one from the cleanup after it.
void TReportsFormSel::sbEditClick() {
  ui->sbEdit->setChecked(false);
  // The report the grid shows highlighted, however it came to be (a click, the keyboard, the
  // focus landing on the grid); -1 for none.
  int highlighted = m_highlighted;
  if (highlighted < 0 || highlighted >= m_rows.size()) {
    const QListWidgetItem *item = ui->DBCtrlGrid1->currentItem();
    // The current item may lack the selection, and then it is not what the user sees highlighted.
    highlighted = item && item->isSelected() ? ui->DBCtrlGrid1->row(item) : -1;
  }
  // The selected custom report, else the highlighted report of the grid.
  QString file = GetSelectedReportFile();
  if (file.isEmpty() && highlighted >= 0 && highlighted < m_rows.size()) {
    file = m_rows[highlighted].FileName;
  }
  if (file.isEmpty()) {
    showMessage(tr("Select a report to edit first."), windowTitle());
    return;
  }
  // The designer's field picker and preview show the live data: the report module's tables are
  // opened, linked as a run of the row would link them (the current row's category, or in custom
  // mode the tab's) and refreshed. However the designer ends, the selection rows are closed and
  // the default links come back.
  const int current = highlighted >= 0 && highlighted < m_rows.size() ? highlighted : 0;
  // With nothing highlighted the first row stands in, as it does for a custom report in
  // RunSelectedReport. An empty grid leaves the letter of the tab.
  const QString category = m_rows.isEmpty() ? CurrentCategory() : m_rows[current].RptList.left(1);
  QString failure;
  try {
    m_ds.OpenTables();
    m_ds.LinkTablesForCategory(category);
    m_ds.RefreshTables();
    const report::ReportServiceResult edited = report::EditReportFile(file);
    if (!edited.done) {
      failure = edited.message;
    }
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  try {
    m_ds.CloseTmp();
    m_ds.ResetTableLinks();
  } catch (const std::exception &e) {
    if (failure.isEmpty()) {
      failure = QString::fromUtf8(e.what());
    }
  }
  if (!failure.isEmpty()) {
    showMessage(failure, windowTitle());
  }
}

void TReportsFormSel::contextMenuEvent(QContextMenuEvent *event) {
  // The form's own pop-up: the hidden edit mode.
  QMenu menu(this);
  QAction *editing = menu.addAction(tr("Editing"));
  editing->setObjectName(QStringLiteral("Editing1"));
  // Dismissing the menu returns nullptr, which does not equal the action.
  if (menu.exec(event->globalPos()) == editing) {
    try {
      Editing1Click();
    } catch (const std::exception &e) {
      showMessage(QString::fromUtf8(e.what()), windowTitle());
    }
  }
}

void TReportsFormSel::LoadReportFolders() {
  // An unset report folder is the installation's default; an unset branded folder means no
  // branded set (never the root folder).
  m_reportsDir = kivoIni().GetReportsDir();
  m_brandedDir = BrandedReportsDir();
}

// Replaces the tabs, reads the folder settings again and loads the first tab. Categories without a
// match leave no tabs and an empty grid.
void TReportsFormSel::SetCategories(const QString &categories) {
  // Removing and adding tabs changes the current one several times, and each change would reload
  // both lists. They are loaded once at the end instead.
  const QSignalBlocker block(ui->ShowRptList);
  while (ui->ShowRptList->count() > 0) {
    ui->ShowRptList->removeTab(0);
  }
  for (const QString &caption : ReportTabCaptions(categories)) {
    ui->ShowRptList->addTab(caption);
  }
  ui->ShowRptList->setCurrentIndex(0);
  LoadReportFolders();
  reloadCatalogue();
  LoadCustomReportList();
}

// The tabs carry just their caption, so the letter is found by translating the caption back.
QString TReportsFormSel::CurrentCategory() const {
  return ReportDescToChar(ui->ShowRptList->tabText(ui->ShowRptList->currentIndex()));
}

QList<CatalogueRow> TReportsFormSel::ListedRows() const { return m_rows; }

// Rebuilds the grid for the current tab from the catalogue, filtered by the office kinds set in
// SysFile. On a failure the rows read so far stay listed and the error is shown.
void TReportsFormSel::reloadCatalogue() {
  m_rows.clear();
  m_longDescriptions.clear();
  m_highlighted = -1;
  ui->DBCtrlGrid1->clear();
  ui->mLongDescription->clear();
  const QString letter = CurrentCategory();
  // The delay between pages applies to category R alone, and loading a saved report is offered on
  // the other tabs.
  const bool rolling = letter == QLatin1String("R");
  ui->lDelay->setVisible(rolling);
  ui->eDelay->setVisible(rolling);
  ui->bbLoadSavedReport->setVisible(!rolling);
  // Without a tab there is no category, and the query is not run.
  if (letter.isEmpty()) {
    return;
  }
  try {
    db::Table &sys = m_ds.SysFile;
    if (!sys.isActive()) {
      sys.open();
    }
    db::Query catalogue;
    catalogue.setSql(BuildReportSQL(QStringLiteral("rpts"), sys.field(QStringLiteral("Residential")).asBoolean(),
                                    sys.field(QStringLiteral("Rural")).asBoolean(),
                                    sys.field(QStringLiteral("Commercial")).asBoolean()) +
                     QStringLiteral(" order by Code"));
    catalogue.open();
    for (catalogue.first(); !catalogue.eof(); catalogue.next()) {
      // The category is the first character of RptList, compared with regard to case.
      if (catalogue.field(QStringLiteral("RptList")).asString().left(1) != letter) {
        continue;
      }
      CatalogueRow row;
      row.Code = catalogue.field(QStringLiteral("Code")).asString();
      row.RptList = catalogue.field(QStringLiteral("RptList")).asString();
      row.RptProg = catalogue.field(QStringLiteral("RptProg")).asString();
      row.EditHeading = catalogue.field(QStringLiteral("EditHeading")).asString();
      row.DateOptions = catalogue.field(QStringLiteral("DateOptions")).asString();
      row.Residential = catalogue.field(QStringLiteral("Residential")).asBoolean();
      row.Rural = catalogue.field(QStringLiteral("Rural")).asBoolean();
      row.Commercial = catalogue.field(QStringLiteral("Commercial")).asBoolean();
      // Set by StandardReportFile when the branded copy is used; it then adds " *" to the caption
      // and a tooltip.
      bool branded = false;
      row.FileName =
          StandardReportFile(catalogue.field(QStringLiteral("Main")).asString(), m_reportsDir, m_brandedDir, &branded);
      m_rows.append(row);
      m_longDescriptions.append(catalogue.field(QStringLiteral("LongDescription")).asString());
      auto *item = new QListWidgetItem(
          RepFormSel_::catalogueIcon(catalogue.field(QStringLiteral("Picture")).asString(), m_brandedDir),
          catalogue.field(QStringLiteral("Description")).asString() + (branded ? QStringLiteral(" *") : QString()));
      item->setToolTip(branded ? tr("A branded report") : QString());
      // The order must match the kinds 0, 1 and 2 that the panel delegate reads.
      item->setData(RepFormSel_::kSuitabilityRole, QVariantList{row.Residential, row.Rural, row.Commercial});
      ui->DBCtrlGrid1->addItem(item);
    }
  } catch (const std::exception &e) {
    showMessage(tr("The report catalogue could not be read: %1").arg(QString::fromUtf8(e.what())));
  }
}

// An index outside the list clears the text.
void TReportsFormSel::showDescription(int index) {
  ui->mLongDescription->setText(index >= 0 && index < m_longDescriptions.size() ? m_longDescriptions[index]
                                                                                : QString());
}

// Collects the options from the form and starts the run. In custom mode the index is ignored and
// the tree's selection is used; otherwise it is the grid row, and one out of range does nothing.
void TReportsFormSel::RunSelectedReport(int index) {
  ReportRunOptions options;
  options.printDirect = ui->rbPrintDirect->isChecked();
  options.rollingDelaySeconds = ui->eDelay->value();
  options.runMode = m_runMode;
  if (CustomMode()) {
    const int selected = SelectedCustomReport();
    if (selected < 0) {
      return;
    }
    // A custom report takes the category of the tab's current catalogue row, or the tab's own
    // letter when the tab lists no standard report; the "CUST" row holds its heading.
    const int current = m_highlighted >= 0 && m_highlighted < m_rows.size() ? m_highlighted : 0;
    CatalogueRow row;
    row.Custom = true;
    row.Code = QStringLiteral("CUST");
    row.RptList = m_rows.isEmpty() ? CurrentCategory() : m_rows[current].RptList;
    // With no standard report listed, "R" keeps the runner out of the "Open With" step unless the
    // run mode asks for it.
    row.RptProg = m_rows.isEmpty() ? QStringLiteral("R") : m_rows[current].RptProg;
    row.EditHeading = QStringLiteral("Y");
    row.DateOptions = ReadCustomReportDateOptions(m_custom[selected].path);
    row.FileName = m_custom[selected].path;
    m_runner.Run(row, options);
    return;
  }
  if (index < 0 || index >= m_rows.size()) {
    return;
  }
  // A run started from the keyboard has not been through the first click, so the highlight is
  // brought into line here.
  m_highlighted = index;
  m_runner.Run(m_rows[index], options);
}

// Previews an already prepared report. It bypasses the runner: no tables are linked and no dates
// or heading are asked.
void TReportsFormSel::loadSavedReport() {
  QString file;
  if (!openFileName(tr("Load Saved Report"), QStringLiteral("Saved Reports|*.qrp"), file)) {
    return;
  }
  const report::ReportServiceResult shown = report::PreviewPreparedFile(file);
  if (!shown.done) {
    showMessage(shown.message);
  }
}

// Returns the one chooser, making it on first use. The report data module is created first when
// needed, because the dialog keeps a reference to it.
TReportsFormSel &CreateSelectReports() {
  if (!RepFormSel_::chooser) {
    if (!ReportDS()) {
      Create_ReportDS();
    }
    RepFormSel_::chooser = new TReportsFormSel(*ReportDS(), QApplication::activeWindow());
    RepFormSel_::chooser->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window active at creation is the parent and deletes the dialog with itself. Clearing the
    // pointer lets the next call build a new one instead of using a deleted one.
    QObject::connect(RepFormSel_::chooser, &QObject::destroyed, [] { RepFormSel_::chooser = nullptr; });
  }
  return *RepFormSel_::chooser;
}

// Reloads the tabs on every call, since the kept dialog still holds those of its last use, and
// returns when the dialog closes.
void ShowSelectReports(const QString &categories) {
  TReportsFormSel &form = CreateSelectReports();
  form.SetCategories(categories);
  form.exec();
}

}  // namespace kivo

#include "moc_RepFormSel.cpp"
