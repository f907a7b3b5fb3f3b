// "Maintain Readin Suburbs and Districts".
#include "exchange/MaintainSuburbs.h"

#include "ui_MaintainSuburbs.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "db/DbError.h"
#include "ui/DatasetModel.h"

#include <QHeaderView>

namespace kivo {

// Edits the SUBURBS table in a grid with a row of navigator buttons. One table object, opened in
// the constructor, feeds the data source, the grid's model and the buttons, so they share one
// current row. Button work runs inside guarded, which shows exceptions as messages. Moves go
// through step, which posts a pending edit first, and the beforePost hook puts the sales flag in
// upper case on the way to the table.
QPointer<TMaintainSuburbs> MaintainSuburbs;

namespace MaintainSuburbsForm {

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

}  // namespace MaintainSuburbsForm

TMaintainSuburbs::TMaintainSuburbs(QWidget *parent) : TStdForm(parent), ui(std::make_unique<Ui::TMaintainSuburbs>()) {
  using MaintainSuburbsForm::guarded;
  ui->setupUi(this);
  FormCreate();
  // The read-ins compare the sales flag with "Y".
  m_table.beforePost = [](db::Dataset &ds) {
    // A typed "y" is stored as "Y"; a null flag stays null rather than becoming an empty string.
    db::Field flag = ds.field(QStringLiteral("FromREINZ"));
    if (!flag.isNull())
      flag.setAsString(flag.asString().toUpper());
  };
  m_table.open();
  m_source = new DataSource(&m_table, this);
  auto *model = new DatasetModel(m_source, ui->DBGrid1);
  model->setColumns({QStringLiteral("Suburb"), QStringLiteral("FromREINZ"), QStringLiteral("FromListingTransfers")},
                    {QStringLiteral("Suburb"), QStringLiteral("Sales"), QStringLiteral("Listings")});
  ui->DBGrid1->setModel(model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  new GridLink(ui->DBGrid1, model);

  const auto on = [this](QAbstractButton *b, std::function<void()> work) {
    connect(b, &QAbstractButton::clicked, this, [work] { MaintainSuburbsForm::guarded(work); });
  };
  on(ui->DBNavigator1First, [this] { step([this] { m_table.first(); }); });
  on(ui->DBNavigator1Prior, [this] { step([this] { m_table.prior(); }); });
  on(ui->DBNavigator1Next, [this] { step([this] { m_table.next(); }); });
  on(ui->DBNavigator1Last, [this] { step([this] { m_table.last(); }); });
  on(ui->DBNavigator1Insert, [this] { m_table.insert(); });
  on(ui->DBNavigator1Delete, [this] {
    // The empty table is tested first, so the question is not asked when there is nothing to
    // delete.
    if (!m_table.isEmpty() && confirm(QStringLiteral("Delete record?")))
      m_table.deleteRecord();
  });
  on(ui->DBNavigator1Post, [this] {
    // Post outside an edit or insert does nothing.
    if (MaintainSuburbsForm::editing(m_table))
      m_table.post();
  });
  on(ui->DBNavigator1Cancel, [this] { m_table.cancel(); });
  connect(ui->bbOk, &QPushButton::clicked, this, [this] { guarded([this] { bbOkClick(); }); });
}

TMaintainSuburbs::~TMaintainSuburbs() { FormDestroy(); }

void TMaintainSuburbs::step(const std::function<void()> &move) {
  // Saves the row being edited before the cursor leaves it. If post throws, move is not run and
  // guarded shows the error.
  if (MaintainSuburbsForm::editing(m_table))
    m_table.post();
  move();
}

void TMaintainSuburbs::bbOkClick() {
  // Comes before the state test, so that the test sees the record after its update. If post
  // returns false the form stays open with the edit.
  m_table.updateRecord();
  if (MaintainSuburbsForm::editing(m_table) && !m_table.post())
    return;
  close();
}

}  // namespace kivo

#include "moc_MaintainSuburbs.cpp"
