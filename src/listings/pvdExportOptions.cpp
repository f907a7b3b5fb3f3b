/*
 * Moves the handheld export's choices between an options record and the dialog's widgets. Execute
 * loads the record with Show, runs the dialog modally, and only after OK reads the widgets back
 * with Store and saves them; a cancelled dialog leaves the caller's record as it was. The radio
 * buttons sit in groups whose ids are the stored numbers, so loading and storing need no
 * translation.
 */
#include "listings/pvdExportOptions.h"

#include "ui_pvdExportOptions.h"

#include <QButtonGroup>

namespace kivo {

namespace pvdexportform {
// "None", "1" to "5" in two columns, named rb<prefix>0 to rb<prefix>5.
QButtonGroup *photoChoices(QWidget *box, QGridLayout *grid, const QString &prefix) {
  auto *group = new QButtonGroup(box);
  for (int n = 0; n <= 5; ++n) {
    auto *rb = new QRadioButton(n == 0 ? QStringLiteral("None") : QString::number(n), box);
    rb->setObjectName(QStringLiteral("rb%1%2").arg(prefix).arg(n));
    // The id is the photo count itself: Show finds the button by it and Store reads it back with
    // checkedId().
    group->addButton(rb, n);
    // Fills downwards, three rows to a column: 4 goes to row 1, column 1, beside 1.
    grid->addWidget(rb, n % 3, n / 3);
  }
  return group;
}
}  // namespace pvdexportform

TfPocketVendaraExport::TfPocketVendaraExport(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfPocketVendaraExport>()) {
  ui->setupUi(this);
  m_listingPhotos =
      pvdexportform::photoChoices(ui->rgListingPhotos, ui->listingPhotosLayout, QStringLiteral("ListingPhotos"));
  m_salePhotos = pvdexportform::photoChoices(ui->rgSalePhotos, ui->salePhotosLayout, QStringLiteral("SalePhotos"));
  m_contacts = new QButtonGroup(this);
  m_contacts->addButton(ui->rbNoContacts, 0);
  m_contacts->addButton(ui->rbActiveBuyers, 1);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfPocketVendaraExport::~TfPocketVendaraExport() = default;

void TfPocketVendaraExport::Show(const TPocketVendaraExportOptions &o) {
  ui->cbListings->setChecked(o.Listings);
  ui->cbSales->setChecked(o.Sales);
  ui->cbSalesPeople->setChecked(o.SalesPeople);
  ui->cbListingMap->setChecked(o.ListingMap);
  ui->cbSaleMap->setChecked(o.SaleMap);
  // button() gives null for an id outside the group, so the photo counts must be 0 to 5 and
  // Contacts 0 or 1.
  m_listingPhotos->button(o.ListingPhotos)->setChecked(true);
  m_salePhotos->button(o.SalePhotos)->setChecked(true);
  m_contacts->button(o.Contacts)->setChecked(true);
}

void TfPocketVendaraExport::Store(TPocketVendaraExportOptions &o) const {
  o.Listings = ui->cbListings->isChecked();
  o.Sales = ui->cbSales->isChecked();
  o.SalesPeople = ui->cbSalesPeople->isChecked();
  o.ListingMap = ui->cbListingMap->isChecked();
  o.SaleMap = ui->cbSaleMap->isChecked();
  // checkedId() is -1 when nothing is checked; that is stored as 0, the first choice.
  o.ListingPhotos = qMax(0, m_listingPhotos->checkedId());
  o.SalePhotos = qMax(0, m_salePhotos->checkedId());
  o.Contacts = qMax(0, m_contacts->checkedId());
}

bool TfPocketVendaraExport::Execute(TPocketVendaraExportOptions &options) {
  Show(options);
  if (exec() != QDialog::Accepted)
    return false;
  Store(options);
  options.Save();
  return true;
}

}  // namespace kivo

#include "moc_pvdExportOptions.cpp"
