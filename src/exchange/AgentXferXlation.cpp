// "Agent Transfer Translation".
#include "exchange/AgentXferXlation.h"

#include "ui_AgentXferXlation.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "maintenance/CodeTables.h"
#include "ui/DatasetModel.h"

#include <QApplication>
#include <QHeaderView>

namespace kivo {

// Becomes null by itself when the form is deleted, which is how CreateAgentXferXlation knows to
// make a new one.
QPointer<TfAgentXferXlation> AgentXferXlation;

namespace AgentXferXlationForm {

// Turns an exception from the work into a message, so that a failed table operation does not
// escape into Qt's event loop from a button's click.
void guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

bool editing(const db::Dataset &t) {
  return t.state() == db::DatasetState::Edit || t.state() == db::DatasetState::Insert;
}

}  // namespace AgentXferXlationForm

TfAgentXferXlation::TfAgentXferXlation(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfAgentXferXlation>()) {
  using AgentXferXlationForm::editing;
  ui->setupUi(this);
  m_table.setIndexName(QStringLiteral("ExternalAgentName_Order"));
  m_table.open();
  m_source = new DataSource(&m_table, this);
  auto *model = new DatasetModel(m_source, ui->DBGrid1);
  model->setColumns({QStringLiteral("ExternalAgentName"), QStringLiteral("VendaraAgentCode")},
                    {QStringLiteral("External Agent Name"), QStringLiteral("Vendara Agent Code")});
  ui->DBGrid1->setModel(model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  new GridLink(ui->DBGrid1, model);
  // Each navigator button is connected through here, so its table work runs under guarded.
  const auto on = [this](QAbstractButton *b, std::function<void()> work) {
    connect(b, &QAbstractButton::clicked, this, [work] { AgentXferXlationForm::guarded(work); });
  };
  on(ui->DBNavigator1First, [this] { step([this] { m_table.first(); }); });
  on(ui->DBNavigator1Prior, [this] { step([this] { m_table.prior(); }); });
  on(ui->DBNavigator1Next, [this] { step([this] { m_table.next(); }); });
  on(ui->DBNavigator1Last, [this] { step([this] { m_table.last(); }); });
  on(ui->DBNavigator1Insert, [this] { m_table.insert(); });
  on(ui->DBNavigator1Delete, [this] {
    // The empty table is tested first, so the question is asked only when there is a record to
    // delete.
    if (!m_table.isEmpty() && confirm(QStringLiteral("Delete record?")))
      m_table.deleteRecord();
  });
  on(ui->DBNavigator1Post, [this] {
    // Post does nothing unless a row is being edited or inserted.
    if (editing(m_table))
      m_table.post();
  });
  on(ui->DBNavigator1Cancel, [this] { m_table.cancel(); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfAgentXferXlation::~TfAgentXferXlation() = default;

// Saves a pending row before leaving it. When the post throws, the move is skipped and guarded,
// around the caller, shows the reason.
void TfAgentXferXlation::step(const std::function<void()> &move) {
  if (AgentXferXlationForm::editing(m_table))
    m_table.post();
  move();
}

void CreateAgentXferXlation() {
  if (!AgentXferXlation)
    AgentXferXlation = new TfAgentXferXlation(QApplication::activeWindow());
}

// Without a form the answer is an empty code; otherwise the overload taking the table does the
// lookup.
QString TranslateAgentCode(TfAgentXferXlation *form, const QString &externalName) {
  if (!form)
    return QString();
  return TranslateAgentCode(form->tAgentXlation(), externalName);
}

void ShowAgentXferXlation() {
  CreateAgentXferXlation();
  TfAgentXferXlation *form = AgentXferXlation;
  form->exec();
  // This reference is to a member of the form, so it may be used only until the delete below.
  db::Table &t = form->tAgentXlation();
  // A row still in edit or insert after closing is settled here: Yes posts it, No cancels it.
  // Being guarded, a failing post shows its message and the form is still deleted.
  AgentXferXlationForm::guarded([&t] {
    if (AgentXferXlationForm::editing(t)) {
      t.updateRecord();
      if (confirm(QStringLiteral("Save Changes")))
        t.post();
      else
        t.cancel();
    }
  });
  delete form;
}

}  // namespace kivo

#include "moc_AgentXferXlation.cpp"
