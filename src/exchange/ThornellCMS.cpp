// "Match Categories": the CMS export's contacts read in, one transaction each.
#include "exchange/ThornellCMS.h"
#include "exchange/TransferButtons.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/ThornellCMSFiles.h"
#include "ui/JobRunner.h"

#include "common/Dialogs.h"
#include "db/DbError.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivo {

// Builds the form, fills the conversion grid and wires the buttons. The order of the combo box
// items matters, because BeginClick turns the index into an option: for the address, 0 is postal,
// 1 is street and 2, selected here, is the automatic choice. bbCancel gets no connection here;
// each read hands it to its runner.
TfThornellCMS::TfThornellCMS(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfThornellCMS"));
  setWindowTitle(QStringLiteral("Match Categories"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("The CMS Transfer is a \"one off\" process"), this));
  layout->addWidget(new QLabel(QStringLiteral("Do not include comments in the export"), this));
  auto *options = new QFormLayout;
  cbUseAddress = new QComboBox(this);
  cbUseAddress->setObjectName(QStringLiteral("cbUseAddress"));
  cbUseAddress->addItems({QStringLiteral("Postal Address"), QStringLiteral("Address"), QStringLiteral("Auto")});
  cbUseAddress->setCurrentIndex(2);
  cbGreeting = new QComboBox(this);
  cbGreeting->setObjectName(QStringLiteral("cbGreeting"));
  cbGreeting->addItems({QStringLiteral("First Names"), QStringLiteral("Address Salutation")});
  eDefaultStatus = new QLineEdit(QStringLiteral("A"), this);
  eDefaultStatus->setObjectName(QStringLiteral("eDefaultStatus"));
  eDefaultStatus->setMaxLength(1);
  eDefaultStatus->setMaximumWidth(40);
  options->addRow(QStringLiteral("Use Address"), cbUseAddress);
  options->addRow(QStringLiteral("For Greeting Use"), cbGreeting);
  options->addRow(QStringLiteral("Enter Default Status"), eDefaultStatus);
  layout->addLayout(options);
  cbMatchCategories = new QCheckBox(QStringLiteral("Match Categories"), this);
  cbMatchCategories->setObjectName(QStringLiteral("cbMatchCategories"));
  layout->addWidget(cbMatchCategories);
  dbgCategories = new QTableWidget(0, 2, this);
  dbgCategories->setObjectName(QStringLiteral("dbgCategories"));
  dbgCategories->setHorizontalHeaderLabels({QStringLiteral("CMSCategory"), QStringLiteral("VendaraType")});
  dbgCategories->horizontalHeader()->setStretchLastSection(true);
  dbgCategories->setMinimumHeight(140);
  dbgCategories->hide();
  layout->addWidget(dbgCategories, 1);
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setValue(0);
  layout->addWidget(Gauge1);
  mLog = new QPlainTextEdit(this);
  mLog->setObjectName(QStringLiteral("mLog"));
  mLog->setReadOnly(true);
  layout->addWidget(mLog, 1);
  const TransferButtons row = addTransferButtons(this, layout);
  bbBegin = row.begin;
  bbCancel = row.cancel;
  bbClose = row.close;
  setMinimumWidth(460);

  // The columns have to be defined before the table is opened, and the table loaded before
  // gridFromTable copies it. A load that fails is reported and the form still opens, with the rows
  // the table then holds.
  m_categories = std::make_unique<db::MemDataset>();
  DefineThornellCMSCategories(*m_categories);
  m_categories->open();
  QString error;
  if (!LoadThornellCMSCategories(*m_categories, error))
    messageDlg(error, MsgType::Warning, Ok);
  gridFromTable();

  connect(cbMatchCategories, &QCheckBox::toggled, dbgCategories, &QWidget::setVisible);
  connect(dbgCategories, &QTableWidget::cellChanged, this, [this] { ensureBlankRow(); });
  connect(bbBegin, &QPushButton::clicked, this, [this] {
    try {
      BeginClick();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Saves the grid however the form was left, also when no read was started. The grid is a child
// widget and is destroyed after this body, so its cells can still be read here.
TfThornellCMS::~TfThornellCMS() {
  // The conversion table is kept for the next export; a failure must not escape the destructor.
  try {
    tableFromGrid();
    SaveThornellCMSCategories(*m_categories);
  } catch (const std::exception &e) {
    messageDlg(QStringLiteral("The category conversions could not be saved: %1").arg(QString::fromUtf8(e.what())),
               MsgType::Error, Ok);
  }
}

void TfThornellCMS::gridFromTable() {
  // setItem emits cellChanged. Once that is connected, each loaded cell would call ensureBlankRow
  // and could put an empty row between the loaded ones.
  const QSignalBlocker quiet(dbgCategories);
  dbgCategories->setRowCount(0);
  for (m_categories->first(); !m_categories->eof(); m_categories->next()) {
    const int row = dbgCategories->rowCount();
    dbgCategories->insertRow(row);
    dbgCategories->setItem(row, 0, new QTableWidgetItem(m_categories->field("CMSCategory").asString()));
    dbgCategories->setItem(row, 1, new QTableWidgetItem(m_categories->field("VendaraType").asString()));
  }
  ensureBlankRow();
}

// Keeps an empty row at the end to type into, with the grid's signals blocked so that its own
// inserts don't call it again. It looks at the last row alone: either cell filled counts as used,
// and a missing item reads as empty. The rows == 0 test has to come first, as there is no row -1
// to ask for.
void TfThornellCMS::ensureBlankRow() {
  const QSignalBlocker quiet(dbgCategories);
  const int rows = dbgCategories->rowCount();
  const auto text = [&](int row, int column) {
    const QTableWidgetItem *item = dbgCategories->item(row, column);
    return item ? item->text().trimmed() : QString();
  };
  if (rows == 0 || !text(rows - 1, 0).isEmpty() || !text(rows - 1, 1).isEmpty()) {
    dbgCategories->insertRow(rows);
    dbgCategories->setItem(rows, 0, new QTableWidgetItem);
    dbgCategories->setItem(rows, 1, new QTableWidgetItem);
  }
}

// Rebuilds the table from the grid. Rows without a category are dropped, the blank last row among
// them, even if they hold a type; a category without a type is kept with an empty one. Both texts
// are trimmed, so " Buyer " is stored as "Buyer". The same category in two rows gives two records.
void TfThornellCMS::tableFromGrid() {
  m_categories->emptyDataSet();
  for (int row = 0; row < dbgCategories->rowCount(); ++row) {
    const QTableWidgetItem *category = dbgCategories->item(row, 0);
    const QTableWidgetItem *type = dbgCategories->item(row, 1);
    if (!category || category->text().trimmed().isEmpty())
      continue;
    m_categories->append();
    m_categories->field("CMSCategory").setAsString(category->text().trimmed());
    m_categories->field("VendaraType").setAsString(type ? type->text().trimmed() : QString());
    m_categories->post();
  }
}

// Needs the empty last row that ensureBlankRow provides, with both its items present. The row
// number is taken before the first setText, because that emits cellChanged and can already append
// a row: with 3 rows, both texts go to row 2 although row 3 appears in between.
void TfThornellCMS::AddCategory(const QString &category, const QString &type) {
  const int row = dbgCategories->rowCount() - 1;  // the blank row
  dbgCategories->item(row, 0)->setText(category);
  dbgCategories->item(row, 1)->setText(type);
  ensureBlankRow();
}

QString TfThornellCMS::LogText() const { return mLog->toPlainText(); }

bool TfThornellCMS::BeginClick() {
  // The read runs on this thread while the form goes on handling events, so a second call can
  // arrive before the first returns.
  if (m_running)
    return false;
  QFile file(m_fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_fileName), file.errorString()), MsgType::Error,
               Ok);
    return false;
  }
  tableFromGrid();
  ThornellCmsOptions options;
  options.address = cbUseAddress->currentIndex() == 0   ? ThornellCmsAddress::Postal
                    : cbUseAddress->currentIndex() == 1 ? ThornellCmsAddress::Street
                                                        : ThornellCmsAddress::Auto;
  options.greeting =
      cbGreeting->currentIndex() == 1 ? ThornellCmsGreeting::AddressSalutation : ThornellCmsGreeting::FirstNames;
  options.defaultStatus = eDefaultStatus->text();
  // The whole file is read and checked before anything is written.
  const ContactImportFile parsed = ParseThornellCMS(file.readAll(), QFileInfo(m_fileName).fileName(), options,
                                                    ThornellCMSCategoryMap(*m_categories));
  if (!parsed.ok()) {
    messageDlg(parsed.error, MsgType::Error, Ok);
    return false;
  }
  // From here until the read is over, closeEvent and reject refuse to close. The Close button has
  // to be disabled as well: it is connected to accept, which doesn't look at m_running.
  m_running = true;
  bbBegin->setEnabled(false);
  bbClose->setEnabled(false);
  bbCancel->setEnabled(true);
  mLog->clear();
  for (const QString &p : parsed.problems)
    mLog->appendPlainText(p);
  // A maximum of 0 would turn the bar into Qt's busy indicator, so an export without records gets
  // 1.
  Gauge1->setMaximum(qMax<int>(1, int(parsed.records.size())));
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Thornell CMS"));
  // The contacts are written through the program's read-in module, bound to this thread: the read
  // runs here, the form painting between records. Its Cancel, close box and Escape stop it.
  JobView view;
  view.window = isVisible() ? this : nullptr;
  view.show = [this](const ProgressState::Snapshot &s) {
    // QProgressBar ignores a value above its maximum, so the count is capped first; this also
    // keeps the 64-bit number within int.
    Gauge1->setValue(int(qMin<qint64>(Gauge1->maximum(), s.done)));
  };
  view.cancelButtons << bbCancel;
  // Adds to the total instead of replacing it, so Written() covers repeated reads on the same form
  // and ShowThornellCMSTransfer can answer for them together.
  runJobHere(view, [&](ProgressSink &progress) { m_written += WriteThornellCMS(dm, log, parsed, progress); });
  for (const QString &line : log.Lines())
    if (!line.startsWith(QLatin1String("Added: ")) && !line.startsWith(QLatin1String("Updated: ")))
      mLog->appendPlainText(line);
  mLog->appendPlainText(log.Summary());
  log.Save(QStringLiteral("ThornellCMS.log"));
  bbClose->setEnabled(true);
  bbCancel->setEnabled(false);
  bbBegin->setEnabled(true);
  m_running = false;
  return m_written > 0;
}

void TfThornellCMS::mousePressEvent(QMouseEvent *event) {
  // A click on the form's background shows or hides the conversion grid.
  cbMatchCategories->toggle();
  QDialog::mousePressEvent(event);
}

void TfThornellCMS::closeEvent(QCloseEvent *event) {
  // While the read runs its runner hears the close box (a Cancel); the form stays.
  if (m_running) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape calls reject directly, without a close event, so the check in closeEvent is needed here
// as well.
void TfThornellCMS::reject() {
  if (m_running)
    return;
  QDialog::reject();
}

// The form lives on the stack: exec returns once it is closed, the result is worked out, and then
// the destructor saves the conversions.
bool ShowThornellCMSTransfer(const QString &fileName) {
  Create_dmRead();
  TfThornellCMS form;
  form.SetFileName(fileName);
  form.exec();
  return form.Written() > 0;
}

}  // namespace kivo

#include "moc_ThornellCMS.cpp"
