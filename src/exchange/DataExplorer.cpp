// "Data Explorer".
#include "exchange/DataExplorer.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/core/DataSource.h"
#include "data/core/ExplorerRegistry.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/MemDataset.h"
#include "db/Query.h"
#include "maintenance/FreeSql.h"
#include "report/ReportService.h"
#include "ui/DatasetModel.h"
#include "ui/UsefulUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace kivo {

// Shows the application's open datasets, and the results of typed SQL, in one grid. The grid is
// filled through bindGrid from either a module's own DataSource or m_own, which is pointed in turn
// at a module's dataset, at m_result (a copy of the rows) or at m_liveQuery (rows that can be
// edited). "Allow changes" decides what the SQL may do and whether module data can be edited.
// Before a dataset is freed, m_own has to let go of it. Closing the window releases the data,
// while this pointer lets the form be found again.
QPointer<TfDataExplorer> DataExplorer;

namespace DataExplorerForm {

// The module list is filled each time it opens: modules come and go while the explorer is kept.
class ModuleCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  // Runs before the list drops down, so the list can be refilled in time to be shown; it may be
  // left unset.
  std::function<void()> beforePopup;
  void showPopup() override {
    if (beforePopup)
      beforePopup();
    QComboBox::showPopup();
  }
};

// A result set held for the grid.
class ResultSet : public db::MemDataset {
public:
  // Replaces the former contents completely. The fields are defined while the dataset is closed,
  // the rows are put in once it is open, and the cursor ends on the first row.
  void load(const TFreeSqlResult &r) {
    close();
    setFields({});
    for (int c = 0; c < r.columns.size(); ++c)
      addField(uniqueName(r.columns.at(c), c), typeOf(r.types.value(c)));
    open();
    std::vector<db::Row> rows;
    rows.reserve(r.rows.size());
    for (const QVariantList &values : r.rows) {
      db::Row row;
      row.id = nextId();
      row.stored = true;
      // The loop runs over the columns, not the row's values, so a row that is too short is filled
      // up with empty values and stays in step with the fields.
      for (int c = 0; c < r.columns.size(); ++c)
        row.values << values.value(c);
      rows.push_back(std::move(row));
    }
    setRows(std::move(rows));
    first();
  }

private:
  // A dataset's fields are told apart by name, but a result may repeat names or leave them empty.
  // Columns "Id", "Id" and "" become "Id", "Id_" and "Column3". It relies on load adding the
  // fields one by one, so that hasField sees the earlier ones.
  QString uniqueName(const QString &name, int column) {
    QString n = name.isEmpty() ? QStringLiteral("Column%1").arg(column + 1) : name;
    while (hasField(n))
      n += u'_';
    return n;
  }
  static db::FieldType typeOf(const QMetaType &t) {
    // Unlisted types, and a column for which no type was given, fall through to Memo. The 64-bit
    // integers share Number with the floating-point types, while the shorter integers become Long.
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort: return db::FieldType::Long;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return db::FieldType::Number;
    case QMetaType::Bool: return db::FieldType::Logical;
    case QMetaType::QDate: return db::FieldType::Date;
    case QMetaType::QTime: return db::FieldType::Time;
    case QMetaType::QDateTime: return db::FieldType::Timestamp;
    case QMetaType::QByteArray: return db::FieldType::Binary;
    default: return db::FieldType::Memo;
    }
  }
};

// The one table a plain "SELECT ... FROM table [WHERE ...|ORDER BY ...]" reads; empty otherwise.
QString singleTable(const QString &statement) {
  // After the table name there may be nothing more, or WHERE or ORDER BY. "SELECT * FROM contact
  // WHERE Code = 5" gives "contact", while "SELECT * FROM contact JOIN sale ON ..." gives nothing,
  // because JOIN follows the name.
  static const QRegularExpression from(
      QStringLiteral("^\\s*SELECT\\s.+?\\sFROM\\s+\"?([A-Za-z_][A-Za-z_0-9]*)\"?\\s*(?:$|WHERE\\s|ORDER\\s+BY\\s)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = from.match(statement);
  return m.hasMatch() && !m.captured(0).contains(u',', Qt::CaseInsensitive) ? m.captured(1) : QString();
}

// Hands the same combo back, so that it can be made, labelled and stored in one statement.
QComboBox *labelled(QHBoxLayout *row, QWidget *parent, const QString &caption, const QString &name, QComboBox *combo) {
  auto *label = new QLabel(caption, parent);
  label->setBuddy(combo);
  combo->setObjectName(name);
  combo->setMinimumContentsLength(14);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  row->addWidget(label);
  row->addWidget(combo);
  return combo;
}

}  // namespace DataExplorerForm

TfDataExplorer::TfDataExplorer(QWidget *parent)
    : QWidget(parent, Qt::Window), m_result(std::make_unique<DataExplorerForm::ResultSet>()) {
  setObjectName(QStringLiteral("fDataExplorer"));
  setWindowTitle(QStringLiteral("Data Explorer"));
  resize(900, 620);
  // The explorer's own source, without a dataset for now; tableChosen, showSql and OpenClick
  // decide what it shows.
  m_own = new DataSource(nullptr, this);

  auto *top = new QHBoxLayout;
  auto *modules = new DataExplorerForm::ModuleCombo(this);
  modules->beforePopup = [this] { fillModules(); };
  m_modules =
      DataExplorerForm::labelled(top, this, QStringLiteral("DataModule"), QStringLiteral("cbDataModule"), modules);
  m_tables = DataExplorerForm::labelled(top, this, QStringLiteral("Data Table"), QStringLiteral("cbDataTable"),
                                        new QComboBox(this));
  m_sources = DataExplorerForm::labelled(top, this, QStringLiteral("or DataSource"), QStringLiteral("cbDataSource"),
                                         new QComboBox(this));
  m_sqlButton = new QPushButton(QStringLiteral("SQL"), this);
  m_sqlButton->setObjectName(QStringLiteral("bSQL"));
  m_sqlButton->setCheckable(true);
  auto *print = new QPushButton(QStringLiteral("&Print"), this);
  print->setObjectName(QStringLiteral("bPrint"));
  top->addStretch();
  top->addWidget(m_sqlButton);
  top->addWidget(print);

  m_grid = new QTableView(this);
  m_grid->setObjectName(QStringLiteral("DBGrid1"));
  m_grid->horizontalHeader()->setStretchLastSection(true);

  m_sqlPanel = new QWidget(this);
  m_sqlPanel->setObjectName(QStringLiteral("pSQL"));
  auto *sql = new QVBoxLayout(m_sqlPanel);
  sql->setContentsMargins(0, 0, 0, 0);
  m_memo = new QPlainTextEdit(m_sqlPanel);
  m_memo->setObjectName(QStringLiteral("mSQL"));
  m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  sql->addWidget(m_memo);
  auto *buttons = new QHBoxLayout;
  const auto button = [&](const QString &caption, const char *name) {
    auto *b = new QPushButton(caption, m_sqlPanel);
    b->setObjectName(QLatin1String(name));
    buttons->addWidget(b);
    return b;
  };
  QPushButton *exec = button(QStringLiteral("Exec"), "bExec");
  QPushButton *open = button(QStringLiteral("Open"), "bOpen");
  QPushButton *load = button(QStringLiteral("Load"), "bLoad");
  buttons->addWidget(new QLabel(QStringLiteral("Alias"), m_sqlPanel));
  m_alias = new QComboBox(m_sqlPanel);
  m_alias->setObjectName(QStringLiteral("cbAlias"));
  buttons->addWidget(m_alias);
  m_live = new QCheckBox(QStringLiteral("Request Live"), m_sqlPanel);
  m_live->setObjectName(QStringLiteral("cbRequestLive"));
  m_allowChanges = new QCheckBox(QStringLiteral("Allow changes"), m_sqlPanel);
  m_allowChanges->setObjectName(QStringLiteral("cbAllowChanges"));
  m_allowChanges->setToolTip(
      QStringLiteral("Without it the statements only read: nothing they do can change the data"));
  // Stays disabled until "Allow changes" is ticked; the handler below switches it.
  m_live->setEnabled(false);
  m_live->setToolTip(QStringLiteral("Editing a result needs \"Allow changes\""));
  buttons->addWidget(m_allowChanges);
  buttons->addWidget(m_live);
  buttons->addStretch();
  sql->addLayout(buttons);
  m_sqlPanel->hide();

  auto *split = new QSplitter(Qt::Vertical, this);
  split->addWidget(m_grid);
  split->addWidget(m_sqlPanel);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(split);

  // The signal activated comes from the user's choice and not from setCurrentIndex, so refilling
  // or clearing these lists in code does not start the handlers.
  connect(m_modules, &QComboBox::activated, this, [this] { moduleChosen(); });
  connect(m_tables, &QComboBox::activated, this, [this] { tableChosen(); });
  connect(m_sources, &QComboBox::activated, this, [this] { sourceChosen(); });
  // The signal toggled also comes from setChecked, which OpenClick uses to bring up the panel.
  connect(m_sqlButton, &QPushButton::toggled, this, [this](bool on) { showSql(on); });
  connect(exec, &QPushButton::clicked, this, [this] { ExecClick(); });
  connect(open, &QPushButton::clicked, this, [this] { OpenClick(); });
  connect(load, &QPushButton::clicked, this, [this] { LoadClick(); });
  connect(print, &QPushButton::clicked, this, [this] { PrintClick(); });
  // Taking the permission away also unticks "Request Live", so a disabled box cannot stay ticked.
  // Module data in the grid gets a new model over the same source, since read-only is set when a
  // model is made.
  connect(m_allowChanges, &QCheckBox::toggled, this, [this](bool on) {
    m_live->setEnabled(on);
    if (!on)
      m_live->setChecked(false);
    // A module's table or source in the grid can be edited only while changes are allowed.
    if (m_tables->currentIndex() >= 0 || m_sources->currentIndex() >= 0)
      bindGrid(GridSource(), on);
  });
}

TfDataExplorer::~TfDataExplorer() {
  // The grid's model goes first, while the source it reads still exists. m_own is a child of this
  // window and is deleted after the members, m_result among them.
  bindGrid(nullptr, false);
  m_own->setDataSet(nullptr);  // before the result sets it may show are freed
}

// Null when the grid has no model. The answer comes from the model itself, so there is no second
// record of the grid's source to keep in step.
DataSource *TfDataExplorer::GridSource() const {
  auto *model = qobject_cast<DatasetModel *>(m_grid->model());
  return model ? model->dataSource() : nullptr;
}

// Runs whenever the window is shown, so aliases and modules that came or went while it was closed
// are picked up.
void TfDataExplorer::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The aliases that hold databases, sorted; the choice kept when it still exists.
  const QString chosen = m_alias->currentText();
  QStringList names;
  for (const QString &name : db::aliasNames())
    if (db::aliasConfig(name).kind != db::AliasConfig::Kind::Folder)
      names << name;
  names.sort(Qt::CaseInsensitive);
  m_alias->clear();
  m_alias->addItems(names);
  // The data folder's own alias until another is chosen.
  const int kept = names.indexOf(chosen);
  // With neither the former choice nor an alias "kivo", in upper or lower case, the index is -1;
  // alias() then answers "KIVO".
  m_alias->setCurrentIndex(kept >= 0 ? kept
                                     : names.indexOf(QRegularExpression(QStringLiteral("^kivo$"),
                                                                        QRegularExpression::CaseInsensitiveOption)));
  fillModules();
}

// The form may be shown again, so it lets go of its data here and does not wait for the
// destructor. The order matters: the grid first, then m_own, and then the query and the result
// they were showing.
void TfDataExplorer::closeEvent(QCloseEvent *event) {
  bindGrid(nullptr, false);
  m_modules->setCurrentIndex(-1);
  m_tables->clear();
  m_sources->clear();
  m_own->setDataSet(nullptr);
  m_liveQuery.reset();
  m_result->close();
  QWidget::closeEvent(event);
}

void TfDataExplorer::fillModules() {
  const QString chosen = m_modules->currentText();
  const QStringList names = explorerModuleNames();
  m_modules->clear();
  m_modules->addItems(names);
  // The choice is found again by name, as positions may have shifted. A module that has gone gives
  // -1, which leaves nothing chosen.
  m_modules->setCurrentIndex(names.indexOf(chosen));
}

void TfDataExplorer::moduleChosen() {
  const QString module = m_modules->currentText();
  m_tables->clear();
  m_sources->clear();
  for (const auto &[name, dataset] : explorerDatasets(module))
    m_tables->addItem(name);
  for (const auto &[name, source] : explorerSources(module))
    m_sources->addItem(name);
  // A combo box selects its first item by itself when it is filled. Without this reset a table and
  // a source would look chosen, and "Allow changes" would bind the grid anew for them.
  m_tables->setCurrentIndex(-1);
  m_sources->setCurrentIndex(-1);
}

void TfDataExplorer::tableChosen() {
  const QString name = m_tables->currentText();
  // Table and source exclude each other, so choosing one clears the other; sourceChosen does the
  // same the other way round.
  m_sources->setCurrentIndex(-1);
  for (const auto &[n, dataset] : explorerDatasets(m_modules->currentText())) {
    if (n != name)
      continue;
    try {
      // A dataset that is already open is shown as it stands. One opened here stays open, as
      // nothing in the explorer closes it. If opening fails, the reason is shown and the grid is
      // still bound to the dataset.
      if (!dataset->isActive())
        dataset->open();
    } catch (const db::DbError &e) {
      showMessage(e.message());
    }
    m_own->setDataSet(dataset);
    bindGrid(m_own, m_allowChanges->isChecked());
    return;
  }
}

void TfDataExplorer::sourceChosen() {
  const QString name = m_sources->currentText();
  m_tables->setCurrentIndex(-1);
  for (const auto &[n, source] : explorerSources(m_modules->currentText()))
    if (n == name) {
      // The module's source goes straight to the grid without m_own, so the grid works with the
      // same source object as the module.
      bindGrid(source, m_allowChanges->isChecked());
      return;
    }
}

void TfDataExplorer::showSql(bool shown) {
  m_sqlPanel->setVisible(shown);
  // While the panel is open m_own shows the live query if there is one, otherwise the copied
  // result. With the panel hidden it shows nothing.
  m_own->setDataSet(shown ? (m_liveQuery ? static_cast<db::Dataset *>(m_liveQuery.get()) : m_result.get()) : nullptr);
  // Hiding the panel leaves the grid alone when it shows a module's own source.
  if (shown || GridSource() == m_own)
    bindGrid(m_own, m_liveQuery != nullptr);
}

// Makes a new model for each binding. A view does not delete the model it is given up for another,
// so the old one is deleted here, after the grid has let go of it. Without a source the grid is
// left empty.
void TfDataExplorer::bindGrid(DataSource *source, bool editable) {
  QAbstractItemModel *old = m_grid->model();
  if (source) {
    auto *model = new DatasetModel(source, m_grid);
    model->setReadOnly(!editable);
    m_grid->setModel(model);
  } else {
    m_grid->setModel(nullptr);
  }
  delete old;
}

QString TfDataExplorer::alias() const {
  return m_alias->currentIndex() < 0 ? QStringLiteral("KIVO") : m_alias->currentText();
}

// True means go on, not that the statement is valid. The question is asked when changes are
// allowed and the text is one statement that may change data; other texts go on to RunFreeSql
// unasked.
bool TfDataExplorer::askFirst(const QString &statement) {
  QString one;
  // The order of the tests counts: SingleSqlStatement fills the variable that MayChangeData then
  // reads.
  if (!m_allowChanges->isChecked() || !SingleSqlStatement(statement, &one) || !MayChangeData(one))
    return true;
  return confirm(QStringLiteral("This statement can change the data of %1:\n\n%2\n\nRun it?").arg(alias(), one));
}

void TfDataExplorer::ExecClick() {
  const QString sql = m_memo->toPlainText();
  if (!askFirst(sql))
    return;
  try {
    TFreeSqlResult r;
    {
      // The inner block ends the wait cursor before the message opens, so the user does not answer
      // it under an hourglass.
      ScopedWaitCursor wait;
      r = RunFreeSql(alias(), sql, m_allowChanges->isChecked());
    }
    // For a SELECT the number is that of the rows returned, as it affects none.
    showMessage(QStringLiteral("%1 rows affected").arg(r.isSelect ? int(r.rows.size()) : r.rowsAffected));
  } catch (const db::DbError &e) {
    showMessage(e.message());
  }
}

void TfDataExplorer::OpenClick() {
  const QString sql = m_memo->toPlainText();
  if (!askFirst(sql))
    return;
  try {
    ScopedWaitCursor wait;
    // Run before the old result is let go: if the statement fails, the exception leaves the grid
    // as it was.
    TFreeSqlResult r = RunFreeSql(alias(), sql, m_allowChanges->isChecked());
    // Detached before the old query is freed, as m_own may still point at it.
    m_own->setDataSet(nullptr);
    m_liveQuery.reset();
    QString statement;
    SingleSqlStatement(sql, &statement);
    const QString table = DataExplorerForm::singleTable(statement);
    // An editable result needs both boxes ticked, a SELECT, and a single table to write the edits
    // to. Otherwise the rows already fetched are shown as a copy.
    if (m_live->isChecked() && m_allowChanges->isChecked() && r.isSelect && !table.isEmpty()) {
      // Edits of the rows post through the dataset layer to the table they came from.
      auto query = std::make_unique<db::Query>(alias());
      // This runs the statement a second time, now as a dataset; the first run served to check it
      // and to tell whether it is a SELECT.
      query->setSql(statement);
      query->setUpdateTable(table);
      query->open();
      // Kept once open has succeeded. If it throws, m_liveQuery stays empty and no half-opened
      // query is left behind.
      m_liveQuery = std::move(query);
      m_own->setDataSet(m_liveQuery.get());
    } else {
      if (m_live->isChecked())
        showMessage(
            QStringLiteral("Only the rows of one table (SELECT ... FROM table) can be edited: the result "
                           "is shown read-only."));
      // The cast holds because the constructor makes m_result a ResultSet.
      static_cast<DataExplorerForm::ResultSet *>(m_result.get())->load(r);
      m_own->setDataSet(m_result.get());
    }
    // Opens the panel through showSql, which picks the same dataset as was set above.
    if (!m_sqlButton->isChecked())
      m_sqlButton->setChecked(true);
    bindGrid(m_own, m_liveQuery != nullptr);
  } catch (const db::DbError &e) {
    showMessage(e.message());
  }
}

void TfDataExplorer::LoadClick() {
  QString file;
  if (!openFileName(QStringLiteral("Load"), QStringLiteral("Queries (*.sql)"), file))
    return;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    showMessage(QStringLiteral("Cannot read %1: %2").arg(file, f.errorString()));
    return;
  }
  // The file is taken as UTF-8 and replaces the text in the editor; nothing is run until "Exec" or
  // "Open" is pressed.
  m_memo->setPlainText(QString::fromUtf8(f.readAll()));
}

void TfDataExplorer::PrintClick() {
  try {
    const report::ReportServiceResult r =
        report::EditReportFile(kivoIni().GetUserTempDir() + QStringLiteral("tmp.qr2"));
    // A report that was not done but gives no message ends silently.
    if (!r.done && !r.message.isEmpty())
      showMessage(r.message);
  } catch (const std::exception &e) {
    showMessage(QString::fromLocal8Bit(e.what()));
  }
}

void ShowDataExplorer() {
  TfDataExplorer *form = CheckAndCreateForm(DataExplorer);
  // Opened from a modal window (the protected panel), the explorer would sit behind it and take
  // no input; it is then modal itself until it is closed, yet the caller does not wait for it.
  const Qt::WindowModality modality = QApplication::activeModalWidget() && QApplication::activeModalWidget() != form
                                          ? Qt::ApplicationModal
                                          : Qt::NonModal;
  // Qt applies a changed modality when a window is next shown, so a visible explorer has to be
  // hidden first. With hide, closeEvent does not run and the data in the grid is kept; the
  // following show refreshes the lists through showEvent.
  if (form->windowModality() != modality) {
    form->hide();
    form->setWindowModality(modality);
  }
  form->show();
  form->raise();
  form->activateWindow();
}

}  // namespace kivo

#include "moc_DataExplorer.cpp"
