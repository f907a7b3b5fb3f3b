// Templates from activities.
#include "contacts/TaskTemplateFromActivity.h"

#include "ui/DatasetModel.h"

#include "data/contacts/TaskTemplatesData.h"
#include "data/core/DataSource.h"

#include "common/Dialogs.h"
#include "db/DbError.h"

#include "ui_TaskTemplateFromActivity.h"

#include <QItemSelectionModel>
#include <QPushButton>

namespace kivo {

TfTaskTemplateFromActivity::TfTaskTemplateFromActivity(db::Dataset &activity, const QString &target, QWidget *parent)
    : QDialog(parent), ui(new Ui::TfTaskTemplateFromActivity), m_activity(activity), m_target(target) {
  ui->setupUi(this);
  CreateTaskTemplateData();
  // The grid reads the caller's table through this source and copies nothing, so the activity
  // dataset must outlive the dialog.
  m_source = std::make_unique<DataSource>(&activity);
  m_model = new DatasetModel(m_source.get(), ui->dbgActivity);
  m_model->setColumns({QStringLiteral("Date_"), QStringLiteral("TypeID"), QStringLiteral("Description"),
                       QStringLiteral("Time_"), QStringLiteral("ShowOn")});
  m_model->setReadOnly(true);
  ui->dbgActivity->setModel(m_model);
  // Time_ and ShowOn are hidden but stay in the model: Create reads columns 3 and 4 and
  // SelectOnCalendar reads column 4, so the order given to setColumns cannot change on its own.
  ui->dbgActivity->setColumnHidden(3, true);
  ui->dbgActivity->setColumnHidden(4, true);
  const int width = CreateTaskTemplateData().tTTItems.field(QStringLiteral("Description")).size();
  // A maximum length of 0 would block all typing, so the limit is set only when the field reports
  // a size.
  if (width > 0)
    ui->eDescription->setMaxLength(width);
  // The start date: the table's last activity's.
  QDate last;
  const QList<db::Row> rows = activity.peekRows({}, false, 0, 1, false);
  if (!rows.isEmpty())
    last = activity.rowValue(rows.first(), activity.fieldIndex(QStringLiteral("Date_"))).toDate();
  ui->deStartDate->setDate(last.isValid() ? last : QDate::currentDate());

  connect(ui->eShortCode, &QLineEdit::textChanged, this, [this] { SetOkEnabled(); });
  connect(ui->eDescription, &QLineEdit::textChanged, this, [this] { SetOkEnabled(); });
  connect(ui->dbgActivity->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SetOkEnabled(); });
  connect(ui->sbSelectAll, &QPushButton::clicked, this, [this](bool on) {
    if (on)
      ui->dbgActivity->selectAll();
    else
      ui->dbgActivity->clearSelection();
  });
  connect(ui->bbSelectCalendar, &QPushButton::clicked, this, [this] { SelectOnCalendar(); });
  // Create shows database errors itself and returns normally, so the dialog also closes after a
  // failed attempt.
  connect(ui->bbOK, &QPushButton::clicked, this, [this] {
    Create();
    accept();
  });
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  SetOkEnabled();
}

TfTaskTemplateFromActivity::~TfTaskTemplateFromActivity() = default;

// Text of spaces alone counts as empty. The edits' and the selection's signals call this on each
// change, and the constructor calls it once for the starting state.
void TfTaskTemplateFromActivity::SetOkEnabled() {
  ui->bbOK->setEnabled(!ui->eShortCode->text().trimmed().isEmpty() && !ui->eDescription->text().trimmed().isEmpty() &&
                       ui->dbgActivity->selectionModel()->hasSelection());
}

// Rows highlighted by hand are dropped first, so the result depends on ShowOn alone. The value is
// trimmed and upper-cased before the test, so " y" counts as "Y".
void TfTaskTemplateFromActivity::SelectOnCalendar() {
  QItemSelectionModel *sel = ui->dbgActivity->selectionModel();
  sel->clearSelection();
  for (int row = 0; row < m_model->rowCount(); ++row)
    if (m_model->index(row, 4).data().toString().trimmed().toUpper() == QLatin1String("Y"))
      sel->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TfTaskTemplateFromActivity::Create() {
  QList<T__dmTaskTemplates::TActivityRow> rows;
  // In the order the rows were selected.
  for (const QModelIndex &r : ui->dbgActivity->selectionModel()->selectedRows()) {
    // The cells are appended in TActivityRow's order, not the grid's: columns 0, 3, 1, 2 and 4
    // give date, time, type, description and ShowOn.
    const auto cell = [&](int column) { return m_model->index(r.row(), column).data(Qt::EditRole); };
    rows.append({cell(0).toDate(), cell(3).toTime(), cell(1).toString(), cell(2).toString(), cell(4).toString()});
  }
  try {
    CreateTaskTemplateData().CreateFromActivities(ui->eShortCode->text().trimmed(), ui->eDescription->text().trimmed(),
                                                  m_target, ui->deStartDate->date(), rows);
  } catch (const db::DbError &e) {
    messageDlg(QStringLiteral("An Exception has occured, press OK to continue\n") + e.message(), MsgType::Error, Ok);
  }
  showMessage(QStringLiteral("Procedure Complete"));
}

// The try block also covers the constructor, which already works on the template data and reads
// the activity table.
void ShowTaskTemplateFromActivity(db::Dataset &activity, const QString &target) {
  try {
    TfTaskTemplateFromActivity dialog(activity, target);
    dialog.exec();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

}  // namespace kivo

#include "moc_TaskTemplateFromActivity.cpp"
