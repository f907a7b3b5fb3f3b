/*
 * Edits the suburb translation table through a grid, a row of navigator buttons and a lookup, all
 * acting on the current row of one table object. Button work runs through guarded, so a database
 * error becomes a message instead of leaving the slot. Moving to another row and closing the
 * window both post an open edit first, and a failed post stops the move or the close. The lookup
 * changes the row without posting it, so its values can still be cancelled.
 */
#include "listings/SuburbTranslation.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "listings/AllvaneSuburbs.h"
#include "ui/DatasetModel.h"

#include "db/DbError.h"

#include "ui_SuburbTranslation.h"

#include <QAbstractButton>
#include <QHeaderView>

#include <exception>

namespace kivo {

namespace SuburbTranslation {

// Runs a slot's work; errors go to the user (a throw out of a slot is undefined).
void guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

}  // namespace SuburbTranslation

void ApplyPortalSuburb(db::Dataset &t, const QString &region, const QString &suburb) {
  // Calling edit() on a row being inserted or edited is avoided, so values already typed stay part
  // of the same pending change.
  if (t.state() != db::DatasetState::Edit && t.state() != db::DatasetState::Insert)
    t.edit();
  t.field(QStringLiteral("AllvaneSuburb")).setAsString(suburb);
  t.field(QStringLiteral("AllvaneRegion")).setAsString(region);
}

TfSuburbTranslation::TfSuburbTranslation(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfSuburbTranslation>()) {
  ui->setupUi(this);
  // A replaceable function, so the lookup can run without the picker window. The arguments go in
  // holding the row's present values and come back with the choice.
  PickSuburb = [this](QString &region, QString &suburb) {
    TfAllvaneSuburbs picker(this);
    return picker.SelectSuburb(region, suburb);
  };
  m_table.open();
  m_source = new DataSource(&m_table, this);
  auto *model = new DatasetModel(m_source, ui->DBGrid1);
  model->setColumns({QStringLiteral("Suburb"), QStringLiteral("AllvaneSuburb"), QStringLiteral("AllvaneRegion")},
                    {QStringLiteral("Suburb"), QStringLiteral("Allvane Suburb"), QStringLiteral("Allvane Region")});
  ui->DBGrid1->setModel(model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  new GridLink(ui->DBGrid1, model);

  // The slot keeps its own copy of work, since the parameter is gone once the constructor returns.
  const auto on = [this](QAbstractButton *b, std::function<void()> work) {
    connect(b, &QAbstractButton::clicked, this, [work] { SuburbTranslation::guarded(work); });
  };
  on(ui->DBNavigator1First, [this] { step([this] { m_table.first(); }); });
  on(ui->DBNavigator1Prior, [this] { step([this] { m_table.prior(); }); });
  on(ui->DBNavigator1Next, [this] { step([this] { m_table.next(); }); });
  on(ui->DBNavigator1Last, [this] { step([this] { m_table.last(); }); });
  on(ui->DBNavigator1Insert, [this] { m_table.insert(); });
  on(ui->DBNavigator1Delete, [this] {
    // The empty check comes first, so no question is asked when there is no row to delete.
    if (!m_table.isEmpty() && confirm(QStringLiteral("Delete record?")))
      m_table.deleteRecord();
  });
  on(ui->DBNavigator1Post, [this] {
    if (m_table.state() == db::DatasetState::Edit || m_table.state() == db::DatasetState::Insert)
      m_table.post();
  });
  on(ui->DBNavigator1Cancel, [this] { m_table.cancel(); });
  on(ui->sbLookupSuburb, [this] { sbLookupSuburbClick(); });
}

TfSuburbTranslation::~TfSuburbTranslation() = default;

// If post() throws, move() is not reached and the cursor stays on the row with its pending edit;
// guarded then shows the error.
void TfSuburbTranslation::step(const std::function<void()> &move) {
  if (m_table.state() == db::DatasetState::Edit || m_table.state() == db::DatasetState::Insert)
    m_table.post();
  move();
}

void TfSuburbTranslation::sbLookupSuburbClick() {
  // An empty table has no row to read, so the picker starts from blank values.
  QString region = m_table.isEmpty() ? QString() : m_table.field(QStringLiteral("AllvaneRegion")).asString();
  QString suburb = m_table.isEmpty() ? QString() : m_table.field(QStringLiteral("AllvaneSuburb")).asString();
  if (PickSuburb && PickSuburb(region, suburb))
    ApplyPortalSuburb(m_table, region, suburb);
}

void TfSuburbTranslation::done(int result) {
  // Closing keeps what was typed: an open row is posted; one that cannot be posted is reported
  // and the window stays.
  try {
    if (m_table.state() == db::DatasetState::Edit || m_table.state() == db::DatasetState::Insert)
      m_table.post();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
    // Returning without calling QDialog::done leaves the dialog's modal loop running.
    return;
  }
  QDialog::done(result);
}

void ShowSuburbTranslation(QWidget *parent) {
  // Opening the table in the constructor may throw, so construction lies inside the try as well.
  try {
    TfSuburbTranslation form(parent);
    form.exec();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

}  // namespace kivo

#include "moc_SuburbTranslation.cpp"
