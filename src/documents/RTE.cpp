/*
 * Shows and edits a catalogue of reports, one table row per report, as a grid of pictures for one
 * category letter and as bound fields for the current row. Prepare opens the table, then
 * applyCategory sets the letter that the table's filter reads, reads the rows again and rebuilds
 * the grid. Typed values reach m_table through m_source; PostRow saves them and is asked first by
 * the navigation buttons, insert and closing, which go no further when it refuses. showCurrent
 * brings the labels, large picture and grid selection in line with the table's current row. A
 * single dialog is kept in RTE_::editor and prepared again for each showing.
 */
#include "documents/RTE.h"

#include "ui_RTE.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/core/DataSource.h"
#include "data/documents/ReportConst.h"
#include "db/DbError.h"
#include "documents/CustomReportOptions.h"
#include "documents/RepFormSel.h"
#include "ui/DataBindings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTableWidget>

namespace kivo {

namespace RTE_ {

// Does not own the dialog: its parent window may delete it, and the destroyed handler in
// ShowReportsTableEditor then sets this back to null.
TfRTE *editor = nullptr;
// refreshGrid turns a row's index into a cell with this number but does not set the grid's column
// count, so the form must give DBCtrlGrid1 at least as many columns.
constexpr int kColumns = 4;

// The catalogue picture `name` in `folder`: the first of .bmp, .jpg and .ThumbNail that loads.
QImage cataloguePicture(const QString &folder, const QString &name) {
  // An empty name would otherwise look for files called just ".bmp" or ".jpg" in the folder.
  if (name.trimmed().isEmpty()) {
    return {};
  }
  // The order is the preference. A file that is missing or cannot be read gives a null image, so
  // the next extension is tried; a null result means no picture at all.
  for (const char *ext : {".bmp", ".jpg", ".ThumbNail"}) {
    QImage image(QDir(folder).filePath(name.trimmed() + QLatin1String(ext)));
    if (!image.isNull()) {
      return image;
    }
  }
  return {};
}

// Lets callers append a name directly: "reports" becomes "reports/", while "reports/" stays as it
// is. An empty folder stays empty, since a slash alone would mean the root.
QString withSlash(const QString &folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace RTE_

TfRTE::TfRTE(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfRTE>()) {
  ui->setupUi(this);
  // The source starts without a dataset, so the widgets are bound once here and Prepare can put
  // another table behind them without binding again.
  m_source = new DataSource(nullptr, this);
  const std::initializer_list<std::pair<QWidget *, const char *>> bindings{{ui->eRptProg, "RptProg"},
                                                                           {ui->eCode, "Code"},
                                                                           {ui->eDescription, "Description"},
                                                                           {ui->eHeading, "Heading"},
                                                                           {ui->eMain, "Main"},
                                                                           {ui->ePicture, "Picture"},
                                                                           {ui->eRptList, "RptList"},
                                                                           {ui->eDateOptions, "DateOptions"},
                                                                           {ui->cbEditHeading, "EditHeading"},
                                                                           {ui->cbResidential, "Residential"},
                                                                           {ui->cbRural, "Rural"},
                                                                           {ui->cbCommercial, "Commercial"},
                                                                           {ui->mLongDescription, "LongDescription"},
                                                                           {ui->cbDisplay, "display"}};
  for (const auto &[widget, field] : bindings) {
    bindField(widget, m_source, QLatin1String(field));
  }
  for (const TReportCategory &category : ReportCategories()) {
    ui->cbCategory->addItem(QString(QLatin1Char(category.Letter)) + QStringLiteral(" - ") +
                            QString::fromLatin1(category.Caption));
  }
  // Connected only after the list is filled: the first addItem changes the current index and would
  // otherwise run applyCategory during construction.
  connect(ui->cbCategory, &QComboBox::currentIndexChanged, this, [this] { applyCategory(); });
  connect(m_source, &DataSource::recordChanged, this, [this] { showCurrent(); });
  connect(ui->DBCtrlGrid1, &QTableWidget::cellClicked, this, &TfRTE::gridClicked);

  // Every move, post or delete is the user's action: a refusal is said, never thrown out of a slot.
  auto guarded = [this](std::function<void()> action) {
    return [this, action] {
      try {
        action();
      } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()), windowTitle());
      }
      showCurrent();
    };
  };
  // Takes the step as a member pointer so the four navigation buttons share one rule: a row being
  // edited is posted first, and a refused post leaves the table where it is.
  auto move = [this](bool (db::Dataset::*step)()) {
    if (m_table && m_table->isActive() && PostRow()) {
      ((*m_table).*step)();
    }
  };
  connect(ui->nbFirst, &QToolButton::clicked, this, guarded([move] { move(&db::Dataset::first); }));
  connect(ui->nbPrior, &QToolButton::clicked, this, guarded([move] { move(&db::Dataset::prior); }));
  connect(ui->nbNext, &QToolButton::clicked, this, guarded([move] { move(&db::Dataset::next); }));
  connect(ui->nbLast, &QToolButton::clicked, this, guarded([move] { move(&db::Dataset::last); }));
  connect(ui->nbPost, &QToolButton::clicked, this, guarded([this] { PostRow(); }));
  connect(ui->nb2Post, &QToolButton::clicked, this, guarded([this] { PostRow(); }));
  auto cancelRow = [this] {
    if (m_table && m_table->isActive()) {
      m_table->cancel();
      // Rebuilds the grid so that its cells match the table after the edit is dropped.
      refreshGrid();
    }
  };
  connect(ui->nbCancel, &QToolButton::clicked, this, guarded(cancelRow));
  connect(ui->nb2Cancel, &QToolButton::clicked, this, guarded(cancelRow));
  connect(ui->nb2Insert, &QToolButton::clicked, this, guarded([this] {
            // Posts the pending row before starting a new one, so a refused post keeps the user on
            // the unfinished row.
            if (m_table && m_table->isActive() && PostRow()) {
              m_table->insert();
            }
          }));
  connect(ui->nb2Delete, &QToolButton::clicked, this, guarded([this] {
            if (!m_table || !m_table->isActive() || m_table->isEmpty()) {
              return;
            }
            if (confirm(tr("Delete the report \"%1\"?").arg(m_table->field(QStringLiteral("Description")).asString()),
                        windowTitle())) {
              m_table->deleteRecord();
              refreshGrid();
            }
          }));
  connect(ui->sbBrowseMain, &QToolButton::clicked, this, guarded([this] { BrowseReportFile(); }));
  connect(ui->sbBrowsePicture, &QToolButton::clicked, this, guarded([this] { BrowsePicture(); }));
  connect(ui->bbCopyToCustom, &QPushButton::clicked, this, guarded([this] { CopyToCustom(); }));
  connect(ui->bbClose, &QPushButton::clicked, this, [this] { accept(); });
}

// Defined here because the unique_ptr needs the full Ui::TfRTE to delete it, and ui_RTE.h supplies
// it in this file.
TfRTE::~TfRTE() = default;

void TfRTE::Prepare(bool allowEdit, const QString &category, const QString &tableName) {
  // The same table name in another case keeps the table already made, with its handlers; a
  // different name replaces it.
  if (!m_table || m_tableName.compare(tableName, Qt::CaseInsensitive) != 0) {
    // Detached first, because assigning the new table below destroys the old one while the source
    // would still point to it.
    m_source->setDataSet(nullptr);
    m_table = std::make_unique<db::Table>(tableName);
    m_tableName = tableName;
    // Only the chosen category's rows, its letter compared with regard to case ("k" is not "K").
    m_table->onFilterRecord = [this](db::Dataset &ds) { return ds.field("RptList").asString().left(1) == m_letter; };
    // A new row gets the chosen letter so that it passes the filter above and appears in the
    // category where it was added.
    m_table->onNewRecord = [this](db::Dataset &ds) {
      ds.field("RptList").setAsString(m_letter);
      ds.field("RptProg").setAsString(QStringLiteral("R"));
      ds.field("display").setAsBoolean(true);
    };
    // Remembers the code as it was before editing; PostRow compares against it to tell an
    // unchanged key from a changed one.
    m_table->afterEdit = [this](db::Dataset &ds) { m_editCode = ds.field("Code").asString().trimmed(); };
    m_table->setFiltered(true);
    m_source->setDataSet(m_table.get());
  }
  // A table left open by an earlier showing is not opened again; applyCategory at the end
  // refreshes its rows.
  if (!m_table->isActive()) {
    m_table->open();
  }
  if (tableName.compare(QLatin1String("rpts"), Qt::CaseInsensitive) == 0) {
    m_reportDir = kivoIni().GetReportsDir();
  } else {
    m_reportDir = kivoIni().ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("OfficeReportsDir"));
  }
  m_reportDir = RTE_::withSlash(m_reportDir);
  for (int i = 0; i < ui->cbCategory->count(); ++i) {
    // Items read "K - caption", so category "K" picks the item beginning with that letter. An
    // empty or unmatched category leaves the selection as it was.
    if (!category.isEmpty() && ui->cbCategory->itemText(i).startsWith(category, Qt::CaseSensitive)) {
      // Signals are held back because applyCategory is called once below; without this, a changed
      // index would run it twice.
      const QSignalBlocker block(ui->cbCategory);
      ui->cbCategory->setCurrentIndex(i);
      break;
    }
  }
  ui->pEdit->setVisible(allowEdit);
  applyCategory();
}

// Works because the constructor puts the letter first in the item text; an empty list gives an
// empty string.
QString TfRTE::Category() const { return ui->cbCategory->currentText().left(1); }

void TfRTE::applyCategory() {
  try {
    m_letter = Category();
    if (m_table && m_table->isActive()) {
      if (m_table->state() == db::DatasetState::Edit || m_table->state() == db::DatasetState::Insert) {
        if (!PostRow()) {
          return;
        }
      }
      // The filter reads m_letter when it is called, so a new letter shows only once the rows are
      // read again.
      m_table->refresh();
      m_table->first();
    }
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()), windowTitle());
  }
  refreshGrid();
  showCurrent();
}

void TfRTE::refreshGrid() {
  QTableWidget *grid = ui->DBCtrlGrid1;
  grid->clearContents();
  grid->setRowCount(0);
  if (!m_table || !m_table->isActive()) {
    return;
  }
  const QString pictures = kivoIni().GetButtonsDir();
  const int code = m_table->fieldIndex(QStringLiteral("Code"));
  const int description = m_table->fieldIndex(QStringLiteral("Description"));
  const int picture = m_table->fieldIndex(QStringLiteral("Picture"));
  const QList<db::Row> rows = m_table->peekRows(db::Bookmark(), true, 0, 100000, false);
  // Rounds up to whole grid rows: 9 reports give (9 + 3) / 4 = 3 rows, 8 give 2 and none gives 0.
  grid->setRowCount(int((rows.size() + RTE_::kColumns - 1) / RTE_::kColumns));
  for (int i = 0; i < rows.size(); ++i) {
    const QImage image = RTE_::cataloguePicture(pictures, m_table->rowValue(rows[i], picture).toString());
    auto *item = new QTableWidgetItem(m_table->rowValue(rows[i], description).toString());
    if (!image.isNull()) {
      item->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    // The code travels with the cell, so showCurrent can find the cell of the current row without
    // relying on its position.
    item->setData(Qt::UserRole, m_table->rowValue(rows[i], code));
    // Fills from left to right: index 5 goes to row 1, column 1, both counted from 0.
    grid->setItem(int(i / RTE_::kColumns), int(i % RTE_::kColumns), item);
  }
  showCurrent();
}

void TfRTE::showCurrent() {
  // Without an open table or a row, the labels and picture are blanked rather than left showing
  // the previous report.
  const bool hasRow = m_table && m_table->isActive() && !m_table->isEmpty();
  const QString code = hasRow ? m_table->field(QStringLiteral("Code")).asString() : QString();
  ui->lblDescription->setText(hasRow ? m_table->field(QStringLiteral("Description")).asString() : QString());
  ui->lblLongDescription->setText(hasRow ? m_table->field(QStringLiteral("LongDescription")).asString() : QString());
  const QImage image =
      hasRow ? RTE_::cataloguePicture(kivoIni().GetButtonsDir(), m_table->field(QStringLiteral("Picture")).asString())
             : QImage();
  ui->imgLarge->setPixmap(image.isNull() ? QPixmap()
                                         : QPixmap::fromImage(image).scaled(ui->imgLarge->size(), Qt::KeepAspectRatio,
                                                                            Qt::SmoothTransformation));
  QTableWidget *grid = ui->DBCtrlGrid1;
  const QSignalBlocker block(grid);
  // Cleared first, so a row with no cell yet, such as one being inserted, leaves nothing selected.
  grid->clearSelection();
  for (int r = 0; r < grid->rowCount(); ++r) {
    for (int c = 0; c < grid->columnCount(); ++c) {
      // The last grid row may be partly filled, and its spare cells have no item; the null test
      // skips them.
      if (QTableWidgetItem *item = grid->item(r, c); item && hasRow && item->data(Qt::UserRole).toString() == code) {
        grid->setCurrentCell(r, c);
      }
    }
  }
}

void TfRTE::gridClicked(int row, int column) {
  const QTableWidgetItem *item = ui->DBCtrlGrid1->item(row, column);
  if (!item || !m_table || !m_table->isActive()) {
    return;
  }
  try {
    if (PostRow()) {
      m_table->locate(QStringLiteral("Code"), item->data(Qt::UserRole));
    }
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()), windowTitle());
  }
  showCurrent();
}

// True means the caller may leave the row: it was saved, or nothing was being edited. False means
// the row is still unsaved. Exceptions not caught here go to the caller, so a new caller needs its
// own handler.
bool TfRTE::PostRow() {
  if (!m_table || !m_table->isActive()) {
    return true;
  }
  const db::DatasetState state = m_table->state();
  if (state != db::DatasetState::Edit && state != db::DatasetState::Insert) {
    return true;
  }
  try {
    m_table->updateRecord();  // what is typed but not yet in the fields
  } catch (const db::DbError &e) {
    showMessage(e.message(), windowTitle());
    return false;
  }
  const QString code = m_table->field(QStringLiteral("Code")).asString().trimmed();
  // The key is Code: a code another row holds is said by name before the engine refuses it, and
  // the row stays as typed.
  bool duplicate = false;
  try {
    // A second table is used because m_table is filtered to one category and stands on the row
    // being edited; this one has no filter and so also finds codes held in other categories.
    db::Table others(m_tableName);
    others.open();
    // Editing, the row may keep the code it was read with.
    duplicate =
        (state == db::DatasetState::Insert || code != m_editCode) && others.locate(QStringLiteral("Code"), code);
  } catch (const std::exception &) {
    duplicate = false;  // the post below says what is wrong
  }
  if (duplicate) {
    showMessage(tr("Another report already has the code \"%1\". Codes must be unique: change it or cancel.").arg(code),
                windowTitle());
    return false;
  }
  try {
    if (!m_table->post()) {
      return false;
    }
  } catch (const db::DbError &e) {
    showMessage(tr("The report \"%1\" could not be saved: %2").arg(code, e.message()), windowTitle());
    return false;
  }
  // The saved description, picture or code may differ from what the cells show, so they are built
  // again.
  refreshGrid();
  return true;
}

void TfRTE::BrowseReportFile() {
  // The variable goes in as the starting folder and comes back as the chosen file.
  QString file = m_reportDir;
  if (!openFileName(tr("Report File"), QStringLiteral("Reports|*.qr2"), file)) {
    return;
  }
  // The table must be editing before a field can be set. A row already being edited or inserted is
  // used as it is, and the change waits for PostRow.
  if (m_table->state() == db::DatasetState::Browse) {
    // The first entry of an empty catalogue starts with the file chosen for it.
    m_table->isEmpty() ? m_table->append() : m_table->edit();
  }
  const QString name = QFileInfo(file).fileName();
  // Drops the folder and the last four characters, so "invoice.qr2" is stored as "invoice". This
  // relies on an extension of a dot and three characters.
  m_table->field(QStringLiteral("Main")).setAsString(name.left(name.size() - 4));
}

void TfRTE::BrowsePicture() {
  QString file = kivoIni().GetButtonsDir();
  if (!openFileName(tr("Picture"), QStringLiteral("Pictures|*.bmp"), file)) {
    return;
  }
  if (m_table->state() == db::DatasetState::Browse) {
    // The first entry of an empty catalogue starts with the file chosen for it.
    m_table->isEmpty() ? m_table->append() : m_table->edit();
  }
  const QString name = QFileInfo(file).fileName();
  // "logo.bmp" is stored as "logo"; cataloguePicture puts the extension back and looks in the
  // buttons folder.
  m_table->field(QStringLiteral("Picture")).setAsString(name.left(name.size() - 4));
}

void TfRTE::CopyToCustom() {
  if (!m_table || !m_table->isActive() || m_table->isEmpty()) {
    return;
  }
  const QString main = m_table->field(QStringLiteral("Main")).asString().trimmed();
  const QString source = StandardReportFile(main, m_reportDir, BrandedReportsDir());
  // For category K the prefix is "_K_", and a report "invoice" is proposed as "_K_invoice".
  const QString prefix = QStringLiteral("_%1_").arg(Category());
  QString answer = prefix + main;
  if (!inputQuery(tr("Copy Report To"), tr("Enter a file name (leave first 3 characters \"%1\")").arg(prefix),
                  answer)) {
    return;
  }
  answer = answer.trimmed();
  if (answer.isEmpty()) {
    return;
  }
  // Checked after trimming, so the name tested is the same text that goes into the target path
  // below.
  if (!IsSafeCustomReportName(answer)) {
    showMessage(UnsafeReportNameMessage(answer), windowTitle());
    return;
  }
  if (!QFileInfo::exists(source)) {
    showMessage(tr("File Not Found: %1").arg(source), windowTitle());
    return;
  }
  // m_reportDir already ends in a slash through withSlash, so the subfolder can be appended
  // directly.
  const QString folder = m_reportDir + QStringLiteral("custom/");
  // mkpath also succeeds when the folder is already there, so a repeated copy passes.
  if (!QDir().mkpath(folder)) {
    showMessage(tr("The custom report folder %1 could not be made.").arg(folder), windowTitle());
    return;
  }
  const QString target = folder + CustomReportFileName(answer);
  bool overwrite = false;
  if (QFileInfo::exists(target)) {
    if (messageDlg(tr("The File: %1 Exists, Overwrite?").arg(target), MsgType::Confirmation, YesNo, windowTitle()) !=
        Yes) {
      return;
    }
    // Set only once the user has answered Yes for an existing target; a new target is copied with
    // overwrite false.
    overwrite = true;
  }
  QString error;
  if (!CopyReportFile(source, target, overwrite, &error)) {
    showMessage(tr("The report could not be copied: %1").arg(error), windowTitle());
  }
}

// QDialog's accept and reject both end here, so the close button and Esc follow the same rule;
// returning before QDialog::done is what keeps the window open.
void TfRTE::done(int result) {
  // Closing keeps what was typed: a row being edited is posted (a refused post keeps the form).
  try {
    if (!PostRow()) {
      return;
    }
  } catch (const std::exception &e) {
    showMessage(QString::fromUtf8(e.what()), windowTitle());
    return;
  }
  QDialog::done(result);
}

// Blocks until the dialog closes. The dialog is then hidden, not deleted, and the next call reuses
// it with its table.
void ShowReportsTableEditor(bool allowEdit, const QString &category, const QString &tableName) {
  if (!RTE_::editor) {
    // The window active at the first call becomes the parent, so the dialog is deleted along with
    // it and a later call makes a new one.
    RTE_::editor = new TfRTE(QApplication::activeWindow());
    QObject::connect(RTE_::editor, &QObject::destroyed, [] { RTE_::editor = nullptr; });
  }
  try {
    RTE_::editor->Prepare(allowEdit, category, tableName);
  } catch (const std::exception &e) {
    showMessage(QCoreApplication::translate("TfRTE", "The report catalogue %1 could not be opened: %2")
                    .arg(tableName, QString::fromUtf8(e.what())));
    // The dialog is not shown after a failed Prepare, but it is kept, and the next call tries
    // again.
    return;
  }
  RTE_::editor->exec();
}

// Null until the first ShowReportsTableEditor and again after the dialog is destroyed; otherwise
// it may be a dialog that is currently hidden.
TfRTE *ReportsTableEditor() { return RTE_::editor; }

}  // namespace kivo

#include "moc_RTE.cpp"
