// The internet listing entry dialog.
#include "listings/ILSEntry.h"

#include "ui_ILSEntry.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/listings/ILSData.h"
#include "data/listings/ListEnqLogic.h"
#include "listings/RealENZSubdivisionLookup.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>

namespace kivo {

namespace ilsentry {

// Edits one listing's tMain row of the shared ILS data module through plain widgets that are not
// bound to it. ShowILSEntry has StartEntry choose the row, LoadRow copies the fields into the
// widgets, and OK copies them back with storeRow before posting. The features frame is rebuilt
// whenever the property class changes, and its widgets are found again by the names made here, so
// building and storing must use the same field names. Only the photo grid watches its query
// directly.
QString ilsFeatureField(int n) { return QStringLiteral("Features%1").arg(n); }

// The property of a feature widget holding what it showed when its frame was built.
constexpr const char *kIlsLoaded = "ilsLoaded";

// Row 0 is blank and carries an invalid QVariant, so choosing it stores null. Every other row
// shows the text and carries the key as item data. The walk leaves the dataset's cursor at the
// end.
void fillIlsCombo(QComboBox *combo, db::Dataset &ds, const char *key, const char *text) {
  combo->clear();
  combo->addItem(QString(), QVariant());
  if (!ds.isActive())
    ds.open();
  for (ds.first(); !ds.eof(); ds.next())
    combo->addItem(ds.field(text).asString(), ds.field(key).value());
}

// The row of the list holding the code; 0 (the blank row) when none does.
int findIlsData(const QComboBox *combo, const QVariant &value) {
  // Codes are compared as text, so a stored number 3 matches a key "3". The loop starts at 1 to
  // skip the blank row, and if two rows hold the same key the last one wins.
  int at = 0;
  for (int i = 1; i < combo->count(); ++i)
    if (combo->itemData(i).toString() == value.toString())
      at = i;
  return at;
}

// A stored code none of the list's rows holds (the portal's lists are not there yet, or were
// replaced) shows as stored, and OK stores it back as it was.
void selectIlsData(QComboBox *combo, const QVariant &value) {
  // Null and empty text both choose the blank row. A code found in the list passes that row's own
  // item data on; one not found passes the stored value itself.
  const QString text = value.isNull() ? QString() : value.toString();
  const int at = text.isEmpty() ? 0 : findIlsData(combo, value);
  if (showStoredInList(combo, text, at > 0 ? combo->itemData(at) : (text.isEmpty() ? QVariant() : value)) < 0)
    combo->setCurrentIndex(0);
}

// Null shows as an empty box, which setIlsNumber turns back into null, so an untouched empty
// number stays empty.
QString ilsNumberText(const db::Field &f) { return f.isNull() ? QString() : f.asString(); }

// A box left empty or holding only spaces stores null, not 0. Otherwise the trimmed text is handed
// to the field to convert, so " 450000 " goes in as "450000".
void setIlsNumber(db::Field f, const QString &text) {
  if (text.trimmed().isEmpty())
    f.setValue(QVariant());
  else
    f.setAsString(text.trimmed());
}

}  // namespace ilsentry

using namespace ilsentry;

// The lists that do not depend on the row are filled here. The listing types depend on the
// property class, so LoadRow fills them once the class is known.
TfILSEntry::TfILSEntry(QWidget *parent) : QDialog(parent), ui(new Ui::TfILSEntry) {
  ui->setupUi(this);
  T__dmILS &ils = CreateILSData();
  ui->cbSaleType->addItems(IlsSaleTypes());
  fillIlsCombo(ui->cbPricing, ils.tPricingCodes, "PricingCode", "Description");
  fillIlsCombo(ui->cbLevels, ils.tStories, "Code", "Description");
  // The grid takes its columns from the open query.
  if (!ils.qPhotosOnline.isActive())
    ils.ReopenPhotos();
  m_photoSource = new DataSource(&ils.qPhotosOnline, this);
  m_photoModel = new DatasetModel(m_photoSource, ui->grdPhotos);
  m_photoModel->setColumns({"PhotoNumber", "WhenUploaded"}, {"#", "WhenUploaded"});
  m_photoModel->setReadOnly(true);
  new GridLink(ui->grdPhotos, m_photoModel);
  ui->grdPhotos->horizontalHeader()->setStretchLastSection(true);

  connect(ui->cbPricing, qOverload<int>(&QComboBox::activated), this, [this] { updatePriceBoxes(); });
  // activated comes only from the user's picks, while currentIndexChanged also comes when code
  // moves the selection, so the price boxes follow both.
  connect(ui->cbPricing, &QComboBox::currentIndexChanged, this, [this] { updatePriceBoxes(); });
  QRadioButton *const classes[] = {ui->rbResidential, ui->rbCommercial, ui->rbRural};
  for (int i = 0; i < 3; ++i)
    connect(classes[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // toggled also fires for the button being switched off; testing `on` makes a change from
      // class 1 to class 3 run classChosen(3) once. The other two tests keep LoadRow's own
      // setChecked from writing to the row.
      if (on && !m_loading && isVisible())
        reportingDataErrors([&] { classChosen(i + 1); });
    });
  // Toggling reports both on and off, so this one connection serves the choice of either portal.
  connect(ui->rbRealENZ, &QRadioButton::toggled, this, [this] { reportingDataErrors([&] { photoGroupChosen(); }); });
  connect(ui->bbReUpload, &QPushButton::clicked, this, [this] { reportingDataErrors([&] { reUpload(); }); });
  connect(ui->bbDelete, &QPushButton::clicked, this, [this] { reportingDataErrors([&] { deleteRow(); }); });
  connect(ui->sbSubDivLookup, &QToolButton::clicked, this,
          [this] { reportingDataErrors([&] { lookupSubDivision(); }); });
  connect(ui->bbOK, &QPushButton::clicked, this, [this] { reportingDataErrors([&] { ok(); }); });
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_photoModel, &DatasetModel::currentRowChanged, this,
          [this] { ui->bbReUpload->setEnabled(!CreateILSData().qPhotosOnline.isEmpty()); });
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TfILSEntry::~TfILSEntry() = default;

// The data module must already stand on the row, as ShowILSEntry arranges with StartEntry.
// m_loading stays true while the widgets are filled, so the class buttons do not act as if the
// user had clicked them.
void TfILSEntry::LoadRow(bool existing) {
  T__dmILS &ils = CreateILSData();
  db::Table &m = ils.tMain;
  m_loading = true;
  ui->lInfo->setText(existing ? tr("Editing Record") : tr("New Record"));
  selectIlsData(ui->cbPricing, m.field("PricingCode").value());
  ui->ePriceCurrent->setText(ilsNumberText(m.field("PriceCurrent")));
  ui->ePriceMin->setText(ilsNumberText(m.field("PriceMin")));
  ui->ePriceMax->setText(ilsNumberText(m.field("PriceMax")));
  ui->eSubDivision->setText(ilsNumberText(m.field("SubDivisionNumber")));
  ui->lSubDivisionName->setText(ils.SubDivisionName());
  ui->cbPubAddrWeb->setChecked(m.field("PubAddrWeb").asInteger() == 1);
  selectIlsData(ui->cbLevels, m.field("NoOfStories").value());
  ui->eBathrooms->setValue(m.field("Bathrooms").asInteger());
  ui->eEnsuites->setValue(m.field("Ensuites").asInteger());
  ui->cbNewConstruction->setChecked(m.field("NewConstructionYN").isYes());
  // Keeps the index within 0 to 8: a stored 12 asks for row 8 and a stored -1 for row 0.
  ui->cbSaleType->setCurrentIndex(qBound(0, m.field("SaleType").asInteger(), 8));
  // The class indexes the button array here and the name array in buildFrame, so anything outside
  // 1 to 3 is treated as 1, residential.
  int type = m.field("ListingType").asInteger();
  if (type < 1 || type > 3)
    type = 1;
  QRadioButton *const classes[] = {ui->rbResidential, ui->rbCommercial, ui->rbRural};
  classes[type - 1]->setChecked(true);
  // The order matters: the filter decides which types the list gets, and the list must be filled
  // before the stored type can be selected in it.
  ils.FilterListingClass(type);
  fillListingTypes();
  selectIlsData(ui->cbListingType, m.field("ListingClassCode").value());
  buildFrame(type);
  m_loading = false;
  // Selecting a pricing code sends no signal when the index does not change, so the boxes are set
  // once more explicitly.
  updatePriceBoxes();
}

// Takes whatever class FilterListingClass last let through. Refilling loses the selection, so both
// callers select a type again afterwards.
void TfILSEntry::fillListingTypes() {
  fillIlsCombo(ui->cbListingType, CreateILSData().tListingClass, "Code", "Description");
}

void TfILSEntry::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  reportingDataErrors([&] {
    T__dmILS &ils = CreateILSData();
    ils.ReopenSubDivision();
    ui->lSubDivisionName->setText(ils.SubDivisionName());
    // Only the franchise that sends to both portals chooses; everyone else sees RealENZ's photos.
    const bool both = ReadFranchise().trimmed().toLower() == QLatin1String("zerrin");
    ui->rgPhotoGroup->setVisible(both);
    ui->rbRealENZ->setChecked(true);
    // setChecked emits toggled only if the button was off, so the profile is set directly as well;
    // otherwise a button already on would leave the query's profile as it was.
    ils.SetPhotoProfile(QStringLiteral("REALENZ"));
    ui->grdPhotos->setCurrentIndex(m_photoModel->index(0, 0));
    ui->bbReUpload->setEnabled(!ils.qPhotosOnline.isEmpty());
  });
}

void TfILSEntry::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Activation changes are sent on losing focus too; only becoming the active window refreshes the
  // boxes.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    updatePriceBoxes();
}

// Visibility goes by the code in the selected row's item data, not its description. Hiding a box
// keeps its text, and storeRow writes all three prices whichever are showing.
void TfILSEntry::updatePriceBoxes() {
  const QString code = ui->cbPricing->currentData().toString();
  const bool current = IlsPricingShowsCurrent(code);
  const bool range = IlsPricingShowsRange(code);
  ui->lPriceCurrent->setVisible(current);
  ui->ePriceCurrent->setVisible(current);
  for (QWidget *w : {static_cast<QWidget *>(ui->lPriceMin), static_cast<QWidget *>(ui->ePriceMin),
                     static_cast<QWidget *>(ui->lPriceMax), static_cast<QWidget *>(ui->ePriceMax)})
    w->setVisible(range);
}

// Needs a class from 1 to 3. The old frame goes with all its widgets, so anything typed there must
// have gone through storeFrame first.
void TfILSEntry::buildFrame(int listingType) {
  delete m_frame;
  m_frameClass = listingType;
  static const char *const names[] = {"frResidential", "frCommercial", "frRural"};
  m_frame = new QWidget(ui->sbFeaturesContents);
  m_frame->setObjectName(QString::fromLatin1(names[listingType - 1]));
  auto *form = new QFormLayout(m_frame);
  db::Table &m = CreateILSData().tMain;
  if (listingType == 2) {
    auto *warning = new QLabel(tr("Do Not Use!!!"), m_frame);
    warning->setObjectName(QStringLiteral("lDoNotUse"));
    form->addRow(warning);
  }
  for (int n = 1; n <= IlsFrameFieldCount(listingType); ++n) {
    const QString field = ilsFeatureField(n);
    const QString caption = IlsFrameCaption(listingType, n);
    if (IlsFrameIsYesNo(listingType, n)) {
      auto *box = new QCheckBox(caption, m_frame);
      box->setObjectName(QStringLiteral("cb") + field);
      box->setChecked(m.field(field).isYes());
      // What the box shows at the start is kept on the box itself; storeFrame compares against it
      // to tell whether the user changed anything.
      box->setProperty(kIlsLoaded, box->isChecked());
      form->addRow(box);
    } else {
      auto *edit = new QLineEdit(m.field(field).asString(), m_frame);
      edit->setObjectName(QStringLiteral("e") + field);
      edit->setMaxLength(60);
      // Read back from the widget after setMaxLength, which cuts longer text. A stored text of 70
      // characters shows its first 60, compares equal in storeFrame when untouched, and so stays
      // whole in the row.
      edit->setProperty(kIlsLoaded, edit->text());
      form->addRow(caption, edit);
    }
  }
  ui->featuresLayout->addWidget(m_frame);
}

// Goes by m_frameClass, the class the frame was built for, not by the radio buttons, which already
// show the new class when classChosen calls this.
void TfILSEntry::storeFrame() {
  if (!m_frame)
    return;
  db::Table &m = CreateILSData().tMain;
  // The classes share the feature fields: a field behind one class's Yes/No box holds another
  // class's text (Features1 is a house's Style and a business's "Including GST?"). Only what the
  // user changed in this frame is written, so passing through a class loses nothing; an empty
  // field behind an untouched box gets its "N".
  for (int n = 1; n <= IlsFrameFieldCount(m_frameClass); ++n) {
    const QString field = ilsFeatureField(n);
    if (auto *box = m_frame->findChild<QCheckBox *>(QStringLiteral("cb") + field)) {
      // Compares the end state only: a box ticked and then unticked again counts as unchanged.
      if (box->isChecked() != box->property(kIlsLoaded).toBool() || m.field(field).asString().isEmpty())
        m.field(field).setAsString(box->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    } else if (auto *edit = m_frame->findChild<QLineEdit *>(QStringLiteral("e") + field)) {
      if (edit->text() != edit->property(kIlsLoaded).toString())
        m.field(field).setAsString(edit->text());
    }
  }
}

// Going from class 1 to 2, the old frame is stored first, while m_frameClass is still 1;
// buildFrame then deletes it and reads the shared feature fields for class 2.
void TfILSEntry::classChosen(int listingType) {
  storeFrame();
  CreateILSData().tMain.field("ListingType").setAsInteger(listingType);
  buildFrame(listingType);
  CreateILSData().FilterListingClass(listingType);
  // Read before the refill, which clears the list. The type is selected again only if the new
  // class has the same code; otherwise the blank row is.
  const QVariant chosen = ui->cbListingType->currentData();
  fillListingTypes();
  // A type of the class left is none of this one's.
  ui->cbListingType->setCurrentIndex(findIlsData(ui->cbListingType, chosen));
}

// Copies every widget to the row without posting. Lists store their row's item data, so a blank
// choice becomes null.
void TfILSEntry::storeRow() {
  db::Table &m = CreateILSData().tMain;
  storeFrame();
  m.field("PricingCode").setValue(ui->cbPricing->currentData());
  setIlsNumber(m.field("PriceCurrent"), ui->ePriceCurrent->text());
  setIlsNumber(m.field("PriceMin"), ui->ePriceMin->text());
  setIlsNumber(m.field("PriceMax"), ui->ePriceMax->text());
  setIlsNumber(m.field("SubDivisionNumber"), ui->eSubDivision->text());
  m.field("PubAddrWeb").setAsInteger(ui->cbPubAddrWeb->isChecked() ? 1 : 0);
  m.field("NoOfStories").setValue(ui->cbLevels->currentData());
  m.field("ListingClassCode").setValue(ui->cbListingType->currentData());
  m.field("Bathrooms").setAsInteger(ui->eBathrooms->value());
  m.field("Ensuites").setAsInteger(ui->eEnsuites->value());
  m.field("NewConstructionYN")
      .setAsString(ui->cbNewConstruction->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
  // The list position itself is the stored value, so the order of IlsSaleTypes must not change
  // without converting the stored rows.
  m.field("SaleType").setAsInteger(ui->cbSaleType->currentIndex());
  m.field("ListingType").setAsInteger(m_frameClass);
}

// accept comes last: an exception while storing or posting skips it, and the dialog stays open
// with what was typed.
void TfILSEntry::ok() {
  storeRow();
  CreateILSData().PostEntry();
  accept();
}

// The other portal may have no photos marked online, so the button is judged again after the
// switch.
void TfILSEntry::photoGroupChosen() {
  CreateILSData().SetPhotoProfile(ui->rbNalvo->isChecked() ? QStringLiteral("NALVO") : QStringLiteral("REALENZ"));
  ui->bbReUpload->setEnabled(!CreateILSData().qPhotosOnline.isEmpty());
}

// Removes the current photo's online mark, the row shown in the grid; the photo itself is not
// touched here.
void TfILSEntry::reUpload() {
  db::Query &photos = CreateILSData().qPhotosOnline;
  if (photos.isEmpty())
    return;
  const int n = photos.field("PhotoNumber").asInteger();
  if (messageDlg(tr("This will cause photo %1 to be uploaded again, proceed?").arg(n), MsgType::Confirmation, YesNo) ==
      No)
    return;
  photos.deleteRecord();
  ui->bbReUpload->setEnabled(!photos.isEmpty());
}

void TfILSEntry::deleteRow() {
  if (!confirm(tr("Delete this RealENZ record?")))
    return;
  T__dmILS &ils = CreateILSData();
  // A new row was never posted, so cancelling is enough to drop it. An existing one has its
  // pending edits cancelled first and is then deleted.
  if (ils.tMain.state() == db::DatasetState::Insert)
    ils.tMain.cancel();
  else {
    ils.tMain.cancel();
    ils.tMain.deleteRecord();
  }
  reject();
}

// A negative result means cancelled; 0 is taken as a choice. The row's field is set before
// ReopenSubDivision, which is given no number, and the name is read after it.
void TfILSEntry::lookupSubDivision() {
  const int chosen = ShowRealENZSubDivLookup();
  if (chosen < 0)
    return;
  T__dmILS &ils = CreateILSData();
  ui->eSubDivision->setText(QString::number(chosen));
  ils.tMain.field("SubDivisionNumber").setAsInteger(chosen);
  ils.ReopenSubDivision();
  ui->lSubDivisionName->setText(ils.SubDivisionName());
}

void ShowILSEntry(const QString &ref) {
  T__dmILS &ils = CreateILSData();
  // Made for the call: its grid watches the data module's photo query, which may end before a
  // kept form would.
  TfILSEntry form;
  // StartEntry must come before LoadRow, which reads the current row; its result only picks the
  // "Editing Record" or "New Record" label.
  const bool existing = ils.StartEntry(ref);
  form.LoadRow(existing);
  form.exec();
  // Whatever closed it without OK: nothing half-entered stays.
  ils.CancelEntry();
}

int ShowRealENZSubDivLookup() {
  TfRealENZSubdivisionLookup form;
  return form.Lookup();
}

}  // namespace kivo

#include "moc_ILSEntry.cpp"
