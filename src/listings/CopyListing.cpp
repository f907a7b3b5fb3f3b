// The copy or rename dialog.
#include "listings/CopyListing.h"

#include "ui_CopyListing.h"

#include "listings/ListingQuickEntry.h"

#include "data/core/DataSource.h"
#include "data/listings/KivoStdListDataSet.h"
#include "data/listings/ListEnqDS.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"

#include "db/BDESupport.h"

#include <QButtonGroup>

#include <cmath>

namespace kivo {

// Keeps a reference to the listing module, which must outlive the dialog.
TfCopyListing::TfCopyListing(TKivoStdListData &dm, QWidget *parent)
    : QDialog(parent), ui(new Ui::TfCopyListing), m_dm(dm) {
  ui->setupUi(this);
  tListing.setDatabaseName(kKivo);
  ui->eNewRef->setValidator(new TListingRefValidator(ui->eNewRef));

  auto *modes = new QButtonGroup(this);
  modes->addButton(ui->rbCopyListing, 0);
  modes->addButton(ui->rbReferenceChangeOnly, 1);
  // idClicked comes from the user's click, not from setChecked, so the photo default is applied
  // when a mode is picked and a photo choice made afterwards stands.
  connect(modes, &QButtonGroup::idClicked, this, [this] { modeChosen(); });
  connect(ui->eNewRef, &QLineEdit::textChanged, this, [this] { updateControls(); });
  connect(ui->bbNewRef, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { newReference(); }); });
  connect(ui->bbOK, &QPushButton::clicked, this, [this] { reportingDataErrors([this] { tryAccept(); }); });

  if (m_dm.Listings.isActive() && !m_dm.Listings.isEmpty()) {
    // Uses a cursor of its own, so the search for the old reference does not move the module's
    // current listing.
    tListing.open();
    // Code is read as a floating-point number; rounding turns 1233.9999 into 1234, where a plain
    // cast would give 1233 and find another listing or none.
    const int code = int(std::llround(m_dm.Listings.field(QStringLiteral("Code")).asFloat()));
    if (tListing.locate(QStringLiteral("Code"), code))
      ui->dbtOldRef->setText(tListing.field(QStringLiteral("Ref")).asString());
  }
  updateControls();
}

TfCopyListing::~TfCopyListing() = default;

// Reads the controls as they stand at the call. Photos falls back to Ignore when neither the move
// nor the copy button is ticked.
TCopyListingRequest TfCopyListing::Request() const {
  TCopyListingRequest r;
  r.NewRef = ui->eNewRef->text();
  r.Mode = ui->rbReferenceChangeOnly->isChecked() ? TCopyMode::Rename : TCopyMode::Copy;
  r.UseExistingProperty = ui->rbUseExisting->isChecked();
  r.Photos = ui->rbMovePhotos->isChecked()   ? TPhotoAction::Move
             : ui->rbCopyPhotos->isChecked() ? TPhotoAction::Copy
                                             : TPhotoAction::Ignore;
  r.GenerateActivity = ui->cbActivity->isChecked();
  return r;
}

void TfCopyListing::modeChosen() {
  // A copy usually wants the photos too; a renamed listing only finds them under its new name.
  if (ui->rbCopyListing->isChecked())
    ui->rbCopyPhotos->setChecked(true);
  else
    ui->rbMovePhotos->setChecked(true);
  // Needed because the property group is visible for a copy and hidden for a rename.
  updateControls();
}

void TfCopyListing::newReference() {
  QString prefix;
  if (!inputQuery(QStringLiteral("New Reference Code"), QStringLiteral("Enter the prefix"), prefix))
    return;
  // Setting the text fires textChanged, and through it updateControls enables OK. The prefix is
  // upper-cased first, so "ab" asks for a reference with "AB".
  ui->eNewRef->setText(db::GetNewListingRef(prefix.toUpper()));
}

void TfCopyListing::updateControls() {
  ui->bbOK->setEnabled(!ui->eNewRef->text().isEmpty());
  ui->rgProperty->setVisible(ui->rbCopyListing->isChecked());
}

void TfCopyListing::tryAccept() {
  if (ui->eNewRef->text().isEmpty())
    return;
  // The copy checks the whole reference and asks about an existing one before it writes; a
  // refusal leaves the dialog open for another reference.
  m_result = CopyOrRenameListing(m_dm, Request());
  // The dialog closes on Done alone; otherwise the focus returns to the reference so the user can
  // enter another.
  if (m_result.Done)
    accept();
  else
    ui->eNewRef->setFocus();
}

bool ShowCopyListing(TKivoStdListData &dm, QWidget *parent) {
  TfCopyListing form(dm, parent);
  return form.exec() == QDialog::Accepted && form.Result().Done;
}

bool ShowCopyListing() {
  T__dmListingEnquiry *dm = dmListingEnquiry();
  // Without the module the && stops before dereferencing it, and the answer is false.
  return dm && ShowCopyListing(*dm);
}

}  // namespace kivo

#include "moc_CopyListing.cpp"
