// "Maintain Areas" and "Select Area".
#include "exchange/MaintainArea.h"

#include "ui_MaintainArea.h"
#include "ui_SelectArea.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "maintenance/CodeTables.h"
#include "ui/DatasetModel.h"

#include <QApplication>
#include <QHeaderView>

namespace kivo {

// Sorts streets into named areas by moving them between a list of available streets and a list of
// those chosen. ShowMaintainAreas opens the area table, loads the streets and fills the lists
// before showing the form, and closes the table afterwards. Moves change the two lists alone;
// SaveClick writes the chosen streets and the name to the current area record. New, Delete and the
// Select Area window end by filling the lists again from the current record, which drops unsaved
// moves.
QPointer<TfMaintainArea> MaintainArea;

namespace MaintainAreaForm {

void guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

QStringList items(const QListWidget *list, bool selectedOnly) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (!selectedOnly || list->item(i)->isSelected())
      out << list->item(i)->text();
  return out;
}

// Moves the chosen rows (all with `all`) of one list to the end of the other.
void move(QListWidget *from, QListWidget *to, bool all) {
  // The index moves on only when a row stays, because taking one shifts the next into its place.
  // With A, B, C and the first two chosen, A and then B go from row 0; C is then row 0, stays, and
  // ends the loop.
  for (int i = 0; i < from->count();) {
    if (all || from->item(i)->isSelected())
      to->addItem(from->takeItem(i));  // the taken item goes to the other list, which owns it
    else
      ++i;
  }
}

}  // namespace MaintainAreaForm

TfMaintainArea::TfMaintainArea(QWidget *parent) : TStdForm(parent), ui(std::make_unique<Ui::TfMaintainArea>()) {
  using MaintainAreaForm::guarded;
  ui->setupUi(this);
  FormCreate();
  m_source = new DataSource(&m_area, this);
  // A change of record refills the chosen list by itself; the available list and the name wait for
  // RefreshLists.
  connect(&m_area, &db::Dataset::recordChanged, this, [this] { guarded([this] { areaChanged(); }); });
  PickArea = [] { ShowSelectArea(); };
  // The work of these buttons goes through guarded(), so an error from the table becomes a message
  // and does not leave the slot.
  const auto on = [this](QAbstractButton *b, std::function<void()> work) {
    connect(b, &QAbstractButton::clicked, this, [work] { MaintainAreaForm::guarded(work); });
  };
  on(ui->bAdd, [this] { AddClick(); });
  on(ui->bRemove, [this] { RemoveClick(); });
  on(ui->bRemoveAll, [this] { RemoveAllClick(); });
  on(ui->bSave, [this] { SaveClick(); });
  on(ui->bNew, [this] { NewClick(); });
  on(ui->bDelete, [this] { DeleteClick(); });
  on(ui->sbLookup, [this] { LookupClick(); });
  connect(ui->lbAvailable, &QListWidget::itemDoubleClicked, this, [this] { AddClick(); });
  connect(ui->lbSelected, &QListWidget::itemDoubleClicked, this, [this] { RemoveClick(); });
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfMaintainArea::~TfMaintainArea() { FormDestroy(); }

void TfMaintainArea::areaChanged() {
  ui->lbSelected->clear();
  if (m_area.isActive() && !m_area.isEmpty())
    ui->lbSelected->addItems(StreetsOfArea(m_area.field(QStringLiteral("Streets")).asString()));
}

void TfMaintainArea::RefreshLists() {
  // Has to come first, as the available streets are worked out from the chosen list it fills.
  areaChanged();
  ui->lbAvailable->clear();
  ui->lbAvailable->addItems(AvailableStreets(m_streets, MaintainAreaForm::items(ui->lbSelected, false)));
  ui->eAreaName->setText(m_area.isActive() && !m_area.isEmpty() ? m_area.field(QStringLiteral("Area")).asString()
                                                                : QString());
}

void TfMaintainArea::AddClick() { MaintainAreaForm::move(ui->lbAvailable, ui->lbSelected, false); }
void TfMaintainArea::RemoveClick() { MaintainAreaForm::move(ui->lbSelected, ui->lbAvailable, false); }
void TfMaintainArea::RemoveAllClick() { MaintainAreaForm::move(ui->lbSelected, ui->lbAvailable, true); }

void TfMaintainArea::SaveClick() {
  // The record must be open for changes before its fields are set. With no record one is added, a
  // record being browsed is put into edit, and one already being changed is left in its state.
  if (m_area.isEmpty())
    m_area.append();
  else if (m_area.state() == db::DatasetState::Browse)
    m_area.edit();
  m_area.field(QStringLiteral("Streets")).setAsString(AreaStreetsText(MaintainAreaForm::items(ui->lbSelected, false)));
  m_area.field(QStringLiteral("Area")).setAsString(ui->eAreaName->text().trimmed());
  m_area.post();
}

void TfMaintainArea::NewClick() {
  QString name;
  // Cancel or a name of blanks adds nothing.
  if (!inputQuery(QStringLiteral("New Area"), QStringLiteral("Enter the Name of a New Area"), name) ||
      name.trimmed().isEmpty())
    return;
  m_area.append();
  m_area.field(QStringLiteral("Area")).setAsString(name.trimmed());
  m_area.post();
  RefreshLists();
}

void TfMaintainArea::DeleteClick() {
  if (m_area.isEmpty()) {
    showMessage(QStringLiteral("You need at least one Area to be able to delete it"));
    return;
  }
  if (!confirm(QStringLiteral("Are you sure you want to Delete this Area?")))
    return;
  m_area.deleteRecord();
  RefreshLists();
}

// The picker returns nothing: its choice is the record it leaves current, which RefreshLists then
// reads.
void TfMaintainArea::LookupClick() {
  if (PickArea)
    PickArea();
  RefreshLists();
}

TfSelectArea::TfSelectArea(DataSource *areas, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfSelectArea>()) {
  ui->setupUi(this);
  auto *model = new DatasetModel(areas, ui->DBGrid1);
  model->setColumns({QStringLiteral("Area")}, {QStringLiteral("Area")});
  model->setReadOnly(true);
  ui->DBGrid1->setModel(model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  new GridLink(ui->DBGrid1, model);
  connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  connect(ui->bOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfSelectArea::~TfSelectArea() = default;

void ShowSelectArea() {
  if (!MaintainArea)
    return;
  TfSelectArea picker(MaintainArea->AreaSource(), MaintainArea);
  picker.exec();
}

void ShowMaintainAreas() {
  if (!MaintainArea)
    MaintainArea = new TfMaintainArea(QApplication::activeWindow());
  TfMaintainArea &form = *MaintainArea;
  form.m_area.open();
  form.m_streets = DistinctPropertyStreets();
  // Needs both the open table and m_streets, so it must follow the two lines above.
  form.RefreshLists();
  form.exec();
  form.m_area.close();
}

}  // namespace kivo

#include "moc_MaintainArea.cpp"
