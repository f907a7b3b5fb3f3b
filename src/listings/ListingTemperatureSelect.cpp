// The Gallery's temperature dialog.
#include "listings/ListingTemperatureSelect.h"

#include "ui_ListingTemperatureSelect.h"

#include "data/core/KivoGlobalData.h"
#include "data/listings/GallerySelections.h"

namespace kivo {

TfListingTemperature::TfListingTemperature(QWidget *parent) : QDialog(parent), ui(new Ui::TfListingTemperature) {
  ui->setupUi(this);
  if (TdmKivoGlobal *global = dmKivoGlobal()) {
    db::MemDataset &list = global->cdsListingTemperature;
    // Each row shows the Description and carries its Code under Qt::UserRole, so Execute matches
    // and stores the code and does not depend on the row's position.
    for (list.first(); !list.eof(); list.next()) {
      auto *row = new QListWidgetItem(list.field(QStringLiteral("Description")).asString(), ui->grdTemperature);
      row->setData(Qt::UserRole, list.field(QStringLiteral("Code")).asInteger());
    }
  }
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  // The flag is set before accept(), because Execute reads it as soon as exec() returns; it is
  // what tells this button from OK.
  connect(ui->btnAll, &QPushButton::clicked, this, [this] {
    m_all = true;
    accept();
  });
}

TfListingTemperature::~TfListingTemperature() = default;

bool TfListingTemperature::Execute(QStringList &extraSQL) {
  const TTemperatureChoice start = temperatureFromExtraSQL(extraSQL);
  QRadioButton *const entries[] = {ui->rbHotter, ui->rbThis, ui->rbCooler};
  // The array order is the equality number: 0 is rbHotter, 1 is rbThis, 2 is rbCooler. The same
  // indexes are read back after OK, so the order must not change.
  entries[start.equality]->setChecked(true);
  // Row 0 is the fallback when no row has the stored code, and -1 means an empty list. The loop
  // does not stop at a match, so the last of several equal codes wins.
  int row = ui->grdTemperature->count() > 0 ? 0 : -1;
  for (int i = 0; i < ui->grdTemperature->count(); ++i)
    if (ui->grdTemperature->item(i)->data(Qt::UserRole).toInt() == start.code)
      row = i;
  ui->grdTemperature->setCurrentRow(row);
  // Reset on each run, so an earlier "All" on the same form does not clear the list again.
  m_all = false;
  if (exec() != QDialog::Accepted)
    return false;
  if (m_all) {
    extraSQL.clear();
    return true;
  }
  const QListWidgetItem *chosen = ui->grdTemperature->currentItem();
  if (!chosen)
    return false;  // nothing to compare with: the list is empty
  int equality = 1;
  for (int i = 0; i < 3; ++i)
    if (entries[i]->isChecked())
      equality = i;
  extraSQL = extraSQLForTemperature(equality, chosen->data(Qt::UserRole).toInt());
  return true;
}

bool SelectListingTemperature(TfListingTemperature &form, QStringList &extraSQL) { return form.Execute(extraSQL); }

}  // namespace kivo

#include "moc_ListingTemperatureSelect.cpp"
