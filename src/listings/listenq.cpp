// Listing Enquiry: the frame (opening, browsing modes, finding, the record life cycle, the status
// display) and the controls linking people, dates and prices to the listing.
#include "listings/listenq.h"

#include "ui_listenq.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/NotAvailable.h"
#include "common/Permissions.h"
#include "data/contacts/ContactNewCode.h"
#include "data/core/KivoGlobalData.h"
#include "data/listings/ListEnqDS.h"
#include "data/listings/ListEnqLogic.h"
#include "data/listings/ListingCopy.h"
#include "db/DbError.h"
#include "listings/CopyListing.h"
#include "listings/GalleryBrowse.h"
#include "listings/ListingAdvertTabs.h"
#include "listings/ListingMap.h"
#include "listings/ListingMedia.h"
#include "listings/ListingPhotos.h"
#include "listings/ListingSold.h"
#include "listings/SalesHistory.h"
#include "services/ContactScreens.h"
#include "services/ListingScreens.h"
#include "ui/ContLkup.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"
#include "ui/DateSelector2.h"
#include "ui/GridColumns.h"
#include "ui/ListLkup.h"
#include "ui/NewContactLookup.h"
#include "ui/SolicitorLookup.h"
#include "ui/UsefulUi.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScopeGuard>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace kivo {

namespace {

// The one form the entry points share. It becomes null by itself when the form is deleted, so
// listingEnquiryForm() cannot return a dangling pointer.
QPointer<TListingEnquiry> g_listingEnquiry;
// Borrowed, not owned: nothing here deletes it or notices its end, so whoever registers a gallery
// has to replace the pointer before the gallery goes.
GalleryBrowse *g_galleryBrowse = nullptr;

using db::DatasetState;

// Insert counts as editing, so a new unsaved row is posted or cancelled by the same tests as a
// changed one.
bool editingState(const db::Dataset &ds) {
  return ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert;
}

// A dataset already in Edit or Insert is left alone, which keeps the values pending in it. When
// edit() is refused the step ends through abortSilently(), so callers write their fields straight
// after this call without testing a result.
void editIfNeeded(db::Dataset &ds) {
  if (!editingState(ds) && !ds.edit())
    db::abortSilently();
}

// Moves a detail to what its master's link fields say now, also while the master is editing;
// an edit of the detail is posted first, as a move would.
void followMaster(db::Dataset &detail) {
  // The link is switched off first so that switching it on is a real change and seeks the detail
  // again; it has to end active or the detail would stop following its master.
  detail.setMasterLinkActive(false);
  detail.setMasterLinkActive(true);
}

// Empty when the dataset is closed or has no row. The field itself must exist, as only the row is
// checked.
QString listingText(db::Dataset &ds, const char *field) {
  return ds.isActive() && !ds.isEmpty() ? ds.field(QLatin1String(field)).asString() : QString();
}

}  // namespace

GalleryBrowse *galleryBrowse() { return g_galleryBrowse; }

// Returns the gallery registered before, so a caller can put it back afterwards.
GalleryBrowse *setGalleryBrowse(GalleryBrowse *gallery) { return std::exchange(g_galleryBrowse, gallery); }

// The order of construction matters. The data module comes first because the bindings and pages
// hold references into it; the hand-overs, actions and bindings follow, then the pages. The table
// is positioned near the end, once everything that displays a record is connected.
TListingEnquiry::TListingEnquiry(QWidget *parent) : TStdForm(parent), ui(std::make_unique<Ui::TListingEnquiry>()) {
  ui->setupUi(this);
  m_dm = &CreateListingEnquiryDataModule();
  m_navSource = &m_dm->Listing_DS;

  // The click handlers open these screens through the hooks, so a hook can be replaced without
  // touching a handler. From the lookups 0 or an empty string means that nothing was chosen, and
  // the handlers then stop before changing a record.
  HandOvers.quickEntry = ShowListingQuickEntry;
  HandOvers.copyListing = [] { ShowCopyListing(); };
  HandOvers.recordSale = [](T__dmListingEnquiry &dm, QWidget *owner) { return RecordListingSale(dm, owner); };
  // The sales history on this module, standing on the sale found for the listing.
  HandOvers.showSale = [this](int code) {
    if (m_dm->sales.isActive() && m_dm->sales.locate(QStringLiteral("Code"), code))
      ShowSalesHistory(QString::number(code), m_dm);
  };
  HandOvers.contactLookup = [] { return ShowNewContactLookup(); };
  HandOvers.solicitorLookup = [] { return ShowSolicitorLookup(); };
  // Without the lookup form this gives 0, which sbLookupSPerClick takes as nothing chosen.
  HandOvers.salespersonLookup = [] {
    return ContactLookUp ? ContactLookUp->LookupContactByStatus(nullptr, QStringLiteral("Code"), QStringLiteral("SP"))
                         : 0;
  };
  HandOvers.newTenantCode = [](const QString &prefix) { return ShowNewTenantCode(prefix); };
  HandOvers.listingLookup = [](db::Dataset *table) { return ShowListingLookup(table, QStringLiteral("Code")); };

  aClearCurrPrice = new QAction(QStringLiteral("X"), this);
  aClearCurrPrice->setObjectName(QStringLiteral("aClearCurrPrice"));
  aClearListedDate = new QAction(QStringLiteral("X"), this);
  aClearListedDate->setObjectName(QStringLiteral("aClearListedDate"));
  aClearExpiryDate = new QAction(QStringLiteral("X"), this);
  aClearExpiryDate->setObjectName(QStringLiteral("aClearExpiryDate"));
  aClearAuctionDate = new QAction(QStringLiteral("X"), this);
  aClearAuctionDate->setObjectName(QStringLiteral("aClearAuctionDate"));
  ui->sbClearCurrDate->setDefaultAction(aClearCurrPrice);
  ui->sbClearListDate->setDefaultAction(aClearListedDate);
  ui->sbClearExpiryDate->setDefaultAction(aClearExpiryDate);
  ui->sbClearAuctionDate->setDefaultAction(aClearAuctionDate);

  ui->RefLookup->setMaxLength(12);
  // Contacts without a link code are never offered as agents.
  reportingDataErrors([&] { m_dm->Spers.setRange({QStringLiteral("     A")}, {QStringLiteral("ZZZZZZZZ")}); });
  ui->dbcbProductionCmt->addItems(AlternateSearchChoices());
  // Assigned before placeAdvertTabs(), which appends its own vendor widgets to the list; an
  // assignment after it would drop them.
  m_vendorOnly = {ui->lblVGreeting, ui->dbtVendorGreeting};

  bindFields();
  connectControls();
  // The advert tabs come first because the map page puts a callback into m_tabs. The media page
  // comes last because it connects itself to both the map and the photos.
  placeAdvertTabs();
  placeMapPage();
  placePhotoPages();
  placeMediaPage();

  FormCreate();
  // The settings' zoom scales the form as it does the Gallery.
  const int zoom = kivoIni().GetZoom();
  // Zero, a negative value and 100 leave the font as it is. Otherwise the point size is scaled as
  // a fraction: 9 points at a zoom of 150 become 13.5.
  if (zoom > 0 && zoom != 100) {
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * zoom / 100.0);
    setFont(f);
  }
  ApplyFranchisePriceComments();
  reportingDataErrors([&] { GotoLastListing(); });
  ui->PageControl1->setCurrentIndex(0);
  // Called directly so that the status is displayed even when the positioning above did not move
  // the table and no record change was signalled.
  DBEdit1Change();
}

TListingEnquiry::~TListingEnquiry() {
  // Nothing of the module may call back into the form while both go.
  QObject::disconnect(&m_dm->Listing_DS, nullptr, this, nullptr);
  // The widgets go before the module whose sources they are bound to.
  for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
    delete w;
  // Cleared before the module is freed: the event handlers and DBEdit1Change() test m_dm, so an
  // event arriving during the teardown finds null instead of a module that is gone.
  m_dm = nullptr;
  FreeListingEnquiryDataModule();
}

void TListingEnquiry::placeMapPage() {
  // The reference is handed over as a function, so the map reads the Ref of the listing current at
  // the time it asks, not the one current when the page was built.
  m_map = new TListingMap(m_dm->Prop, m_dm->Prop_DS,
                          [this] { return m_dm->Listings.field(QStringLiteral("Ref")).asString().trimmed(); });
  auto *layout = new QVBoxLayout(ui->tsMap);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_map);
  m_tabs->actions().saveMapWithFlag = [this] { m_map->SaveMapWithFlag(); };
  connect(this, &TListingEnquiry::listingShown, m_map, &TListingMap::DrawMap);
}

void TListingEnquiry::placePhotoPages() {
  m_photos = new TListingPhotos(*m_dm, this);
  m_photos->placeInto(ui->tsPhotos, ui->tsPhotos2);
  // The map widget is looked up by name at each repaint and may be absent. m_map itself must exist
  // by the time this runs, which the order in the constructor ensures.
  m_photos->handOvers().repaintOthers = [this] {
    ui->DBPic1->update();
    if (QWidget *map = m_map->findChild<QWidget *>(QStringLiteral("Map")))
      map->update();
  };
}

void TListingEnquiry::placeMediaPage() {
  m_media = new TListingMedia(*m_dm);
  auto *layout = new QVBoxLayout(ui->tsMultiMedia);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_media);
  // Passed on as the form's own signal. Through the last connection in this method it then
  // repaints the photo pages, so a change made on the media page reaches them by way of the form.
  connect(m_media, &TListingMedia::picturesChanged, this, &TListingEnquiry::picturesChanged);
  connect(m_media, &TListingMedia::picturesChanged, m_map, &TListingMap::DrawMap);
  // A media file made into photo 1 gives the listing a photo.
  connect(m_media, &TListingMedia::picturesChanged, m_photos, &TListingPhotos::UpdateHasPhoto);
  connect(m_media, &TListingMedia::showMediaPage, this,
          [this] { ui->PageControl1->setCurrentWidget(ui->tsMultiMedia); });
  // The media page is the context object, so this connection ends with the page. The list is read
  // again for each listing shown, with data errors reported on the spot so that the other
  // receivers of the signal still run.
  connect(this, &TListingEnquiry::listingShown, m_media, [this] {
    m_media->UpdateOpen2View();
    reportingDataErrors([&] { m_media->RefreshMediaList(); });
  });
  m_map->handOvers().refreshMedia = [this] { m_media->RefreshMediaList(); };
  // The photo pages and the media page tell each other what they wrote.
  m_photos->handOvers().refreshMedia = [this] { reportingDataErrors([&] { m_media->RefreshMediaList(); }); };
  connect(this, &TListingEnquiry::picturesChanged, m_photos, &TListingPhotos::RepaintPictures);
}

void TListingEnquiry::placeAdvertTabs() {
  m_tabs = new TListingAdvertTabs(*m_dm, this);
  m_tabs->placeInto(ui->tsAdvert, ui->tsFeatures, ui->tsActivity, ui->tsInternet, ui->pnlToolbar);
  // The action buttons get a row of their own under the header, the whole width of the window,
  // and wrap there: none is cut or scrolled away on a narrow screen.
  int row = 0, column = 0, rows = 1, columns = 1;
  // Taken out of its old cell before it is added again. rowCount() is the first row after the
  // existing ones, and the span of columnCount() stretches the toolbar over the whole grid.
  ui->glHeader->removeWidget(ui->pnlToolbar);
  ui->glHeader->addWidget(ui->pnlToolbar, ui->glHeader->rowCount(), 0, 1, ui->glHeader->columnCount());
  m_tabs->actions().postListing = [] { PostListing(); };
  m_tabs->actions().showAlterations = [](const QString &ref) { listingScreens().ShowAlterations(ref); };
  // Joins the form's own list, so SetVendorVisible() shows and hides these together with the
  // greeting.
  for (QWidget *w : m_tabs->vendorOnlyWidgets())
    m_vendorOnly << w;
  // The vendor's e-mail button beside the address.
  auto *sendEmail = new QToolButton(ui->dbeEmail->parentWidget());
  sendEmail->setObjectName(QStringLiteral("sbSendVendorEmail"));
  sendEmail->setDefaultAction(m_tabs->action(QStringLiteral("aSendVendorEmail")));
  // The button goes into the first column after the edit, wherever the layout has put it: an edit
  // at column 1 spanning 2 columns puts the button in column 3.
  ui->glVendor->getItemPosition(ui->glVendor->indexOf(ui->dbeEmail), &row, &column, &rows, &columns);
  ui->glVendor->addWidget(sendEmail, row, column + columns);
  // The portal's region and suburb picker beside the district.
  auto *allvane = new QToolButton(ui->dbeDistrict->parentWidget());
  allvane->setObjectName(QStringLiteral("sbLookupAllvaneRegionSuburb"));
  allvane->setDefaultAction(m_tabs->action(QStringLiteral("aLookupAllvaneRegionSuburb")));
  // Reuses the same four variables for another grid; getItemPosition() overwrites them all, so
  // nothing of the e-mail edit's position remains.
  ui->glAddress->getItemPosition(ui->glAddress->indexOf(ui->dbeDistrict), &row, &column, &rows, &columns);
  ui->glAddress->addWidget(allvane, row, column + columns);
  connect(this, &TListingEnquiry::formActivated, m_tabs, &TListingAdvertTabs::refreshShowStreet);
  connect(this, &TListingEnquiry::listingShown, m_tabs, &TListingAdvertTabs::updateActions);
  // The activity page is prepared when it is opened, not for each listing that is passed while
  // another page is in front.
  connect(ui->PageControl1, &QTabWidget::currentChanged, m_tabs, [this](int index) {
    if (ui->PageControl1->widget(index) == ui->tsActivity)
      reportingDataErrors([&] { m_tabs->showActivityPage(); });
  });
  // Has to follow placeInto(), because it finds the activity grid by its object name.
  keepActivityColumns();
}

void TListingEnquiry::keepActivityColumns() {
  // The activity grid keeps the user's column layout between runs; its icon columns keep their
  // drawing wherever they stand.
  auto *grid = findChild<QTableView *>(QStringLiteral("dbgActivity"));  // placed on our activity page
  auto *model = grid ? qobject_cast<DatasetModel *>(grid->model()) : nullptr;
  if (!model)
    return;
  auto *layout = new DBGridColumns(grid, model);
  const char *iconFields[] = {"ShowOn", "Completed", "Note"};
  // The icon delegates sit on columns 2, 3 and 4 at this point, in the order of iconFields. They
  // are read by position now and attached by field name, so they stay with their fields when the
  // user moves the columns. A change in the grid's initial column order has to be matched here.
  for (int i = 0; i < 3; ++i)
    layout->setFieldDelegate(QLatin1String(iconFields[i]), grid->itemDelegateForColumn(2 + i));
  const QJsonObject stretch{{QStringLiteral("stretch"), true}};
  // The delivered columns are set before keepInFile() ties the layout to the user's file.
  // ContactName carries the stretch option on top of its width of 150.
  layout->setDelivered(GridColumns({{QStringLiteral("TypeID"), 40, QStringLiteral("Type"), {}},
                                    {QStringLiteral("Date_"), 80, QStringLiteral("Date_"), {}},
                                    {QStringLiteral("ShowOn"), 28, QStringLiteral("Cal"), {}},
                                    {QStringLiteral("Completed"), 28, QStringLiteral("Com"), {}},
                                    {QStringLiteral("Note"), 28, QString(), {}},
                                    {QStringLiteral("DescPlus"), 260, QStringLiteral("Description"), {}},
                                    {QStringLiteral("ContactName"), 150, QStringLiteral("ContactName"), stretch}}));
  layout->keepInFile(GridLayoutFile(QLatin1String(gridListingEnquiryActivity)));
}

// Ties the widgets to the module's data sources. Most go through the small bind helper; code
// lists, pictures and dates have their own calls. A field bound read-only is changed by a button
// or computed elsewhere, so making it editable would bypass the questions those buttons ask.
void TListingEnquiry::bindFields() {
  T__dmListingEnquiry &m = *m_dm;
  const auto bind = [](QWidget *w, DataSource *src, const char *field, bool readOnly = false) {
    FieldBinding *b = bindField(w, src, QLatin1String(field));
    if (readOnly)
      b->setReadOnly(true);
  };
  // Header
  bind(ui->DBEdit1, &m.Listing_DS, "Ref", true);
  bind(ui->dbtStreetStNo, &m.Prop_DS, "StreetStNo", true);
  bind(ui->dbtDisplayPrice, &m.Listing_DS, "DisplayPrice", true);
  bind(ui->dbtBedrooms, &m.Listing_DS, "Bedrooms", true);
  bind(ui->dbtCategory, &m.Listing_DS, "Category", true);
  bind(ui->dbtStyle, &m.Listing_DS, "Style", true);
  bind(ui->dbtVendorGreeting, &m.Vendor_DS, "Greeting", true);
  ui->DBPic1->SetPicDir(kivoIni().GetPicturesDir());
  // A 4:3 frame at the top beside the pages, the photo in it at its own shape.
  ui->DBPic1->SetMaintainAspect(true);
  // The picture is bound to the reference itself, so it follows the listing without a call from
  // the status display.
  ui->DBPic1->SetDataField(&m.Listing_DS, QStringLiteral("Ref"));

  // Address && Legal
  for (auto [w, f] :
       std::initializer_list<std::pair<QWidget *, const char *>>{{ui->dbeSt_No, "St_No"},
                                                                 {ui->dbeStreet, "Street"},
                                                                 {ui->dbeSuburb, "Suburb"},
                                                                 {ui->dbeDistrict, "District"},
                                                                 {ui->dbePostCode, "PostCode"},
                                                                 {ui->dbeLot, "Lot"},
                                                                 {ui->dbeDP, "DP"},
                                                                 {ui->dbeCT, "CT"},
                                                                 {ui->dbeRates, "Rates"},
                                                                 {ui->dbeYearBuilt, "YearBuilt"},
                                                                 {ui->dbeLandArea, "LandArea"},
                                                                 {ui->dbeFloorArea, "FloorArea"},
                                                                 {ui->dbeGV, "GV"},
                                                                 {ui->dbeLV, "LV"},
                                                                 {ui->dbeBathrooms, "Bathrooms"},
                                                                 {ui->dbeBathroomsComment, "BathroomsComment"},
                                                                 {ui->dbeGaraging, "Garaging"},
                                                                 {ui->dbeGaragingComment, "GaragingComment"},
                                                                 {ui->dbeLivingAreas, "LivingAreas"},
                                                                 {ui->dbeLivingAreasComment, "LivingAreasComment"},
                                                                 {ui->dbmLegal, "Legal"}})
    bind(w, &m.Prop_DS, f);
  ui->dbcTenure->setDataSource(&m.Prop_DS, QStringLiteral("Tenure"));
  ui->dbcLandAreaUnit->setDataSource(&m.Prop_DS, QStringLiteral("LandAreaUnit"));
  ui->dbcFloorAreaUnit->setDataSource(&m.Prop_DS, QStringLiteral("FloorAreaUnit"));
  bindDate(ui->dbeGV_Date, ui->sbGVDate, m.Prop, m.Prop_DS, QStringLiteral("GV_Date"));
  // This list is filled by hand. Its first item is blank and has no data: choosing it writes null,
  // and showTemperature() falls back to it as index 0. Without the global module the list has no
  // items at all. The loop moves the shared table's position and leaves it at the end.
  if (TdmKivoGlobal *g = dmKivoGlobal()) {
    db::MemDataset &t = g->cdsListingTemperature;
    ui->dblcTemperature->addItem(QString(), QVariant());
    if (t.isActive())
      for (t.first(); !t.eof(); t.next())
        ui->dblcTemperature->addItem(t.field(QStringLiteral("Description")).asString(),
                                     t.field(QStringLiteral("Code")).asInteger());
  }

  // Vendor Details
  for (auto [w, f] :
       std::initializer_list<std::pair<QWidget *, const char *>>{{ui->dbeTit_Init, "Tit_Init"},
                                                                 {ui->dbeGreeting, "Greeting"},
                                                                 {ui->dbeSurname, "Surname"},
                                                                 {ui->dbeLegalName, "LegalName"},
                                                                 {ui->dbeFormalGreeting, "FormalGreeting"},
                                                                 {ui->dbeVStNo, "StNo"},
                                                                 {ui->dbeVStreet, "Street"},
                                                                 {ui->dbeAdd2, "Add2"},
                                                                 {ui->dbeAdd3, "Add3"},
                                                                 {ui->dbePh1, "Ph1"},
                                                                 {ui->dbePh2, "Ph2"},
                                                                 {ui->dbePh3, "Ph3"},
                                                                 {ui->dbeComment, "Comment"},
                                                                 {ui->dbeEmail, "EMail"}})
    bind(w, &m.Vendor_DS, f);
  ui->dbcPh1Type->setDataSource(&m.Vendor_DS, QStringLiteral("Ph1Type"));
  ui->dbcPh2Type->setDataSource(&m.Vendor_DS, QStringLiteral("Ph2Type"));
  ui->dbcPh3Type->setDataSource(&m.Vendor_DS, QStringLiteral("Ph3Type"));
  bind(ui->dbeKeyDetails, &m.Listing_DS, "KeyDetails");
  // The module decides at run time which field holds the password. The temporary byte array lives
  // until the end of this statement, which covers the binding call.
  bind(ui->dbeVendorPassword, &m.Listing_DS, m.WebPasswordField().toLatin1().constData());
  // Read-only because the link code comes from the find and unlink buttons, which also offer to
  // update the vendor.
  bind(ui->dbeSolictior, &m.Listing_DS, "Solictior", true);
  // The solicitor table follows the listing's Solictior.
  for (auto [w, f] : std::initializer_list<std::pair<QWidget *, const char *>>{{ui->dbtSolFullName, "FullName"},
                                                                               {ui->dbtSolCompany, "Company"},
                                                                               {ui->dbtSolAdd1, "Add1"},
                                                                               {ui->dbtSolAdd2, "Add2"},
                                                                               {ui->dbtSolAdd3, "Add3"},
                                                                               {ui->dbtSolPh1, "Ph1"},
                                                                               {ui->dbtSolFax, "Fax"}})
    bind(w, &m.Sol_DS, f, true);

  // Listing
  ui->dbcCategory->setDataSource(&m.Listing_DS, QStringLiteral("Category"));
  ui->dbcStyle->setDataSource(&m.Listing_DS, QStringLiteral("Style"));
  ui->dbcListType->setDataSource(&m.Listing_DS, QStringLiteral("ListType"));
  ui->dbcStatus->setDataSource(&m.Listing_DS, QStringLiteral("Status"));
  ui->dbeBuyerReq->setDataSource(&m.Listing_DS, QStringLiteral("BuyerReq"));
  ui->dbeChattels->setDataSource(&m.Listing_DS, QStringLiteral("Chattels"));
  for (auto [w, f] :
       std::initializer_list<std::pair<QWidget *, const char *>>{{ui->dbeBedrooms, "Bedrooms"},
                                                                 {ui->dbeBedCmt, "BedCmt"},
                                                                 {ui->dbeProduction, "Production"},
                                                                 {ui->dbcbProductionCmt, "ProductionCmt"},
                                                                 {ui->dbeTenancyComment, "TenancyComment"},
                                                                 {ui->dbeAuctionDetails, "AuctionDetails"},
                                                                 {ui->dbeCurrPrice, "CurrPrice"},
                                                                 {ui->dbeListPrice, "ListPrice"},
                                                                 {ui->dbcbPriceComment, "PriceComment"},
                                                                 {ui->dbeChattelsExtra, "ChattelsExtra"}})
    bind(w, &m.Listing_DS, f);
  // Both agents are set by lookup or unlink, never typed, as the field holds a link code and not a
  // name.
  bind(ui->dbeListBy, &m.Listing_DS, "ListBy", true);
  bind(ui->dbeListBy2, &m.Listing_DS, "ListBy2", true);
  bind(ui->dbtDisplayPriceListing, &m.Listing_DS, "DisplayPrice", true);
  bind(ui->dbtTenantFullName, &m.tTenantDS, "FullName", true);
  ui->DBPicListBy->SetPicDir(kivoIni().GetPicturesDir());
  ui->DBPicListBy->SetDataField(&m.Listing_DS, QStringLiteral("ListBy"));
  ui->DBPicListBy2->SetPicDir(kivoIni().GetPicturesDir());
  ui->DBPicListBy2->SetDataField(&m.Listing_DS, QStringLiteral("ListBy2"));
  bindDate(ui->dbeStatusDate, ui->sbStatusDate, m.Listings, m.Listing_DS, QStringLiteral("StatusDate"));
  bindDate(ui->dbeExpiryDate, ui->sbExpiryDate, m.Listings, m.Listing_DS, QStringLiteral("ExpiryDate"));
  bindDate(ui->dbeAuctionDate, ui->sbAuctionDate, m.Listings, m.Listing_DS, QStringLiteral("AuctionDate"));
  bindDate(ui->dbeCurrDate, ui->sbCurrDate, m.Listings, m.Listing_DS, QStringLiteral("CurrDate"));
  bindDate(ui->dbeListDate, ui->sbListDate, m.Listings, m.Listing_DS, QStringLiteral("ListDate"));
}

void TListingEnquiry::bindDate(QDateEdit *edit, QAbstractButton *picker, db::Dataset &ds, DataSource &src,
                               const QString &field) {
  // The edit and the picker work on the same field. The picker's handler keeps a reference to the
  // dataset, which belongs to the module; the destructor deletes the widgets first, so the
  // reference does not outlive its target.
  bindField(edit, &src, field);
  connect(picker, &QAbstractButton::clicked, this, [&ds, edit, field] { dbSelectDatePopup2(&ds, field, edit); });
}

void TListingEnquiry::connectControls() {
  T__dmListingEnquiry &m = *m_dm;
  // Runs every step connected through it inside reportingDataErrors(), so a data error thrown by a
  // handler is dealt with there and does not escape from a Qt slot.
  const auto on = [this](QAbstractButton *b, auto step) {
    connect(b, &QAbstractButton::clicked, this, [step] { reportingDataErrors(step); });
  };
  // textEdited is emitted for the user's typing and not for setText(), so writing the capitals
  // back below does not start this handler again.
  connect(ui->RefLookup, &QLineEdit::textEdited, this, [this](const QString &typed) {
    // References are capitals: what is typed is shown and sought in upper case.
    const QString text = typed.toUpper();
    if (text != typed) {
      // setText() moves the cursor to the end; it is put back so that typing in the middle of a
      // reference continues there.
      const int cursor = ui->RefLookup->cursorPosition();
      ui->RefLookup->setText(text);
      ui->RefLookup->setCursorPosition(cursor);
    }
    reportingDataErrors([&] { RefLookupChange(text); });
  });
  // A double click on the vendor's address copies the property's address into it.
  for (QLineEdit *address : {ui->dbeVStNo, ui->dbeVStreet, ui->dbeAdd2, ui->dbeAdd3})
    address->installEventFilter(this);
  // Page Up and Page Down move between listings from any control of the form: the form sees them
  // before the focused date or code list, which would take them as a step of its own value.
  qApp->installEventFilter(this);
  on(ui->F4Lookup, [this] { F4LookupClick(); });
  on(ui->sbNewListing, [this] { sbNewListingClick(); });
  on(ui->sbCopyListing, [this] { sbCopyListingClick(); });
  on(ui->sbShowSale, [this] { sbShowSaleClick(); });
  on(ui->ShowVendBtn, [this] { ShowVendBtnClick(); });
  on(ui->bbClose, [this] { close(); });
  // The dataset is asked for at each click, so the buttons follow a switch between the Gallery's
  // list and the listing table without being connected again.
  on(ui->DBNavigator1First, [this] { NavigatorDataset()->first(); });
  on(ui->DBNavigator1Prior, [this] { NavigatorDataset()->prior(); });
  on(ui->DBNavigator1Next, [this] { NavigatorDataset()->next(); });
  on(ui->DBNavigator1Last, [this] { NavigatorDataset()->last(); });
  on(ui->DBNavigator4Delete, [this] { m_dm->Listings.deleteRecord(); });
  on(ui->DBNavigator4Edit, [this] { m_dm->EditListing(); });
  on(ui->DBNavigator4Post, [] { PostListing(); });
  on(ui->DBNavigator4Cancel, [this] { NavigatorCancel(); });
  // The two tick buttons show the state and change it to the opposite: TickYes is visible for a
  // selected listing and clears the selection, while TickNo sets it. SetTicks() then shows the new
  // state.
  on(ui->TickYes, [this] {
    if (GalleryBrowse *g = galleryBrowse())
      g->setCurrentSelected(false);
    SetTicks();
  });
  connect(ui->TickNo, &QAbstractButton::pressed, this, [this] {
    reportingDataErrors([&] {
      if (GalleryBrowse *g = galleryBrowse())
        g->setCurrentSelected(true);
      SetTicks();
    });
  });

  on(ui->sbVendorLookup, [this] { sbVendorLookupClick(); });
  on(ui->sbVendorUnlink, [this] { sbVendorUnlinkClick(); });
  on(ui->sbVendorView, [this] { sbVendorViewClick(); });
  on(ui->sbFindSolicitor, [this] { sbFindSolicitorClick(); });
  on(ui->sbAddEditSolicitor, [this] { sbAddEditSolicitorClick(); });
  on(ui->sbSolicitorUnlink, [this] { sbSolicitorUnlinkClick(); });
  // The argument names the agent: 0 works on ListBy and 1 on ListBy2, here and in the unlink and
  // view handlers below.
  on(ui->sbLookupSPer, [this] { sbLookupSPerClick(0); });
  on(ui->sbLookupSPer2, [this] { sbLookupSPerClick(1); });
  on(ui->sbUnlinkSPer, [this] { sbUnlinkSPerClick(0); });
  on(ui->sbUnlinkSPer2, [this] { sbUnlinkSPerClick(1); });
  on(ui->sbViewSPer, [this] { sbViewSPerClick(0); });
  on(ui->sbViewSPer2, [this] { sbViewSPerClick(1); });
  on(ui->sbLookupTenant, [this] { sbLookupTenantClick(); });
  on(ui->sbUnlinkTenant, [this] { sbUnlinkTenantClick(); });
  on(ui->sbViewTenant, [this] { sbViewTenantClick(); });
  on(ui->bbNewPassword, [this] { bbNewPasswordClick(); });
  connect(ui->dbeEmail, &QLineEdit::textChanged, this, [this] { dbeEmailChange(); });

  const auto clearing = [this](QAction *a, const char *field) {
    connect(a, &QAction::triggered, this,
            [this, field] { reportingDataErrors([&] { ClearDate(m_dm->Listings, QLatin1String(field)); }); });
  };
  // The action called aClearCurrPrice clears the date of the current price, CurrDate; the price
  // itself stays.
  clearing(aClearCurrPrice, "CurrDate");
  clearing(aClearListedDate, "ListDate");
  clearing(aClearExpiryDate, "ExpiryDate");
  clearing(aClearAuctionDate, "AuctionDate");

  // Connected after the list's own binding, so the choice is in the field when this runs.
  connect(ui->dbcStatus, qOverload<int>(&QComboBox::activated), this,
          [this] { reportingDataErrors([&] { StatusChosen(); }); });
  connect(ui->dblcTemperature, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { reportingDataErrors([&] { temperatureChosen(index); }); });
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this] { ShowContactAvailable(); });

  // During an edit DBEdit1Change() is left out: it would emit listingShown, and with that redraw
  // the map and read the media list again, though the listing has not changed. The clear buttons
  // and the temperature depend on field values and are updated in any state.
  connect(&m.Listing_DS, &DataSource::recordChanged, this, [this] {
    if (m_dm->Listings.state() == DatasetState::Browse)
      DBEdit1Change();
    updateClearActions();
    showTemperature();
  });
  // Posting or cancelling brings the table back to Browse, and the status display skipped during
  // the edit is caught up here.
  connect(&m.Listing_DS, &DataSource::stateChanged, this, [this] {
    updateClearActions();
    if (m_dm->Listings.state() == DatasetState::Browse)
      DBEdit1Change();
  });
  // Handles edits not yet posted: the parts of the form that depend on one field are updated as
  // soon as that field changes. The solicitor is sought again by followMaster() because the
  // listing is still editing at this moment.
  connect(&m.Listing_DS, &DataSource::fieldChanged, this, [this](int index) {
    updateClearActions();
    db::Dataset &l = m_dm->Listings;
    const QString name = l.fieldDefs().value(index).name;
    if (name.compare(QLatin1String("Category"), Qt::CaseInsensitive) == 0)
      ShowAlternateSearch(l.field(name).asString());
    else if (name.compare(QLatin1String("Temperature"), Qt::CaseInsensitive) == 0)
      showTemperature();
    else if (name.compare(QLatin1String("Solictior"), Qt::CaseInsensitive) == 0)
      reportingDataErrors([&] { followMaster(m_dm->Sol); });
    else if (name.compare(QLatin1String("ListBy"), Qt::CaseInsensitive) == 0)
      ShowContactAvailable();
  });
}

// ---- Opening and browsing

void TListingEnquiry::ResetListingEnquiry() {
  // Cleared first because BindNavigator() reads it to decide whether to link the table or release
  // it.
  BrowsingGallery = false;
  BindNavigator();
  m_dm->ResetSelection();
  SetListingsIndex(QStringLiteral("Ref"));
  SetVendorVisible(true);
  ui->F4Lookup->setVisible(true);
}

// The master link is the actual state, while BrowsingGallery is the request for it. The two differ
// on purpose: ShowGalleryListing() clears the flag when it returns, but the form stays bound until
// the link is dropped.
bool TListingEnquiry::BoundToGallery() const { return m_dm->Listings.master() != nullptr; }

// Falls back to the listing table when the source is unset or has no dataset, so callers always
// get something to move in.
db::Dataset *TListingEnquiry::NavigatorDataset() const {
  db::Dataset *ds = m_navSource ? m_navSource->dataSet() : nullptr;
  return ds ? ds : &m_dm->Listings;
}

// Brings the navigator and the master link into line with BrowsingGallery and may be called
// repeatedly. Gallery mode needs both the flag and a registered gallery with a query; if one is
// lacking, the form returns to walking the listing table itself.
void TListingEnquiry::BindNavigator() {
  db::Table &listings = m_dm->Listings;
  GalleryBrowse *gallery = galleryBrowse();
  db::Dataset *query = gallery ? gallery->listingsQuery() : nullptr;
  if (BrowsingGallery && query) {
    // The navigator walks the Gallery's list; the editor follows by Code.
    if (!m_navSource || m_navSource == &m_dm->Listing_DS)
      m_navSource = new DataSource(query, this);
    else
      m_navSource->setDataSet(query);
    // An existing link to the same query is left alone, so showing the form again does not set it
    // up anew.
    if (listings.master() != query)
      listings.setMasterLink(query, {QStringLiteral("Code")}, {QStringLiteral("code")});
  } else {
    // m_navSource is either the module's own Listing_DS, which must not be deleted here, or a
    // source this form created. The latter goes with deleteLater(), so that code still running in
    // one of its signals does not lose it underneath.
    if (m_navSource && m_navSource != &m_dm->Listing_DS)
      m_navSource->deleteLater();
    m_navSource = &m_dm->Listing_DS;
    if (listings.master())
      listings.clearMasterLink();
  }
  SetTicks();
}

void TListingEnquiry::SetListingsIndex(const QString &field) {
  db::Table &listings = m_dm->Listings;
  // When the order is already the wanted one nothing is done, so the method can be called at each
  // key stroke without setting the index again.
  const QStringList current = listings.indexFieldNames();
  if (current.size() == 1 && current.first().compare(field, Qt::CaseInsensitive) == 0)
    return;
  QString wanted;  // the primary key (Code) unless a one-field index on the field exists
  for (const db::IndexDef &index : listings.tableDef().indexes())
    if (index.fields.size() == 1 && index.fields.first().compare(field, Qt::CaseInsensitive) == 0)
      wanted = index.name;
  // An empty name selects the primary key, which is how asking for Code ends up in Code order.
  listings.setIndexName(wanted);
}

void TListingEnquiry::ShowListingByCode(int code) {
  SetVendorVisible(false);
  ui->F4Lookup->setVisible(false);
  // Code order goes in before BindNavigator(), which may link the table to the Gallery's query on
  // that field.
  SetListingsIndex(QStringLiteral("Code"));
  BindNavigator();
  m_dm->Listings.locate(QStringLiteral("Code"), code);
  show();
  raise();
  // show() runs showEvent(), which binds the navigator again and refreshes the table; the listing
  // is therefore sought a second time before the final refresh.
  m_dm->Listings.locate(QStringLiteral("Code"), code);
  m_dm->Listings.refresh();
}

// A widget added late takes the present visibility at once, because SetVendorVisible() touches the
// widgets when the state changes and not on a repeated call.
void TListingEnquiry::addVendorOnlyWidget(QWidget *widget) {
  m_vendorOnly.append(widget);
  if (widget)
    widget->setVisible(m_vendorVisible);
}

// Shows or hides the vendor page, the listing page and the vendor-only widgets as one. The
// visibility of the vendor tab serves as the old state, so a call that changes nothing leaves the
// current page alone.
void TListingEnquiry::SetVendorVisible(bool visible) {
  QTabWidget *pages = ui->PageControl1;
  const int vendorTab = pages->indexOf(ui->tsVendorDetails);
  if (pages->isTabVisible(vendorTab) != visible) {
    // Remembered before the tabs are hidden, since QTabWidget picks another page itself when the
    // current one disappears.
    QWidget *current = pages->currentWidget();
    pages->setTabVisible(vendorTab, visible);
    pages->setTabVisible(pages->indexOf(ui->tsListing), visible);
    for (const QPointer<QWidget> &w : m_vendorOnly)
      if (w)
        w->setVisible(visible);
    // The search starts at the page that was current. If pages 1 and 2 are hidden and page 1 was
    // current, the index goes from 1 to 2 to 3 and page 3 is shown; past the last page it starts
    // again at 0.
    int index = pages->indexOf(current);
    // A hidden page gives way to the next one shown.
    while (index >= 0 && index < pages->count() && !pages->isTabVisible(index))
      ++index;
    if (index >= pages->count())
      index = 0;
    pages->setCurrentIndex(index);
  }
  m_vendorVisible = visible;
  // The button names what the next click will do, not the present state.
  ui->ShowVendBtn->setText(visible ? QStringLiteral("Hide Vendor") : QStringLiteral("Show Vendor"));
}

void TListingEnquiry::ShowVendBtnClick() { SetVendorVisible(!m_vendorVisible); }

void TListingEnquiry::GotoLastListing() {
  db::Table &listings = m_dm->Listings;
  if (!listings.isActive())
    return;
  listings.disableControls();
  // A scope guard, so the bound widgets are released again when a search below throws. While they
  // are disabled they do not follow the intermediate positions.
  const auto restore = qScopeGuard([&] { listings.enableControls(); });
  SetListingsIndex(QStringLiteral("Ref"));
  const TListingPrefixes prefixes = ReadListingPrefixes();
  // With a prefix of "L" the key sought is "L99999", which is meant to lie behind the references
  // in use.
  listings.findNearest({QString(prefixes.ListPrefix + QStringLiteral("99999"))});
  // The nearest match can be a foreign Ref at the end of the table; the last Ref of the prefix
  // is sought directly. Without one the table stays where the nearest match left it.
  const QString last = LastCodeWithPrefix(prefixes.ListPrefix);
  if (!last.isEmpty())
    listings.locate(QStringLiteral("Ref"), last);
}

void TListingEnquiry::RefLookupChange(const QString &text) {
  // While bound, the Gallery's list decides which listing is current, so a typed reference may not
  // move the table.
  if (BoundToGallery())
    return;
  db::Table &listings = m_dm->Listings;
  // A pending edit is saved first; one that cannot be saved stays, and nothing is sought.
  if (editingState(listings) && !listings.post())
    return;
  // Emptying the box has already posted a pending edit above, but the current listing stays.
  if (text.isEmpty())
    return;
  // Opened on one listing (by Code) the order is Code; what is typed is a reference all the same.
  SetListingsIndex(QStringLiteral("Ref"));
  listings.findNearest({text});
}

void TListingEnquiry::F4LookupClick() {
  // The lookup receives the listing table itself and may move it, so pending changes are saved
  // before it opens.
  PostListing();
  HandOvers.listingLookup(&m_dm->Listings);
}

void TListingEnquiry::NavigatorCancel() {
  T__dmListingEnquiry &m = *m_dm;
  // The details are cancelled before the listing. Cancelling an inserted listing moves the table,
  // and a detail still in edit would then be posted by the move instead of dropped.
  for (db::Dataset *detail : {static_cast<db::Dataset *>(&m.Prop), static_cast<db::Dataset *>(&m.Vendor),
                              static_cast<db::Dataset *>(&m.AdText)})
    if (editingState(*detail))
      detail->cancel();
  if (editingState(m.Listings))
    m.Listings.cancel();
}

// ---- Status display

void TListingEnquiry::DBEdit1Change() {
  // The receivers of listingShown and the lookups below can signal a record change themselves; the
  // flag stops that from starting a second pass inside the first. The scope guard clears it on
  // every way out.
  if (m_inStatusDisplay || !m_dm)
    return;
  m_inStatusDisplay = true;
  const auto done = qScopeGuard([&] { m_inStatusDisplay = false; });
  db::Table &listings = m_dm->Listings;
  // During an edit or insert only the signal goes out: the status texts and the sale found stay as
  // they were until the record is back in Browse.
  if (listings.state() != DatasetState::Browse) {
    emit listingShown();
    return;
  }
  const int image = ListTypeImageIndex(listingText(listings, "ListType"));
  // Indexes 0, 1 and 2 stand for EX, AUC and TEN; a negative index clears the label. A new image
  // index needs an entry here, because at() requires one in range.
  ui->ImageStatus->setText(
      image < 0 ? QString()
                : QStringList{QStringLiteral("EX"), QStringLiteral("AUC"), QStringLiteral("TEN")}.at(image));
  // Button and code are reset before the search, so a listing without a sale does not keep the
  // sale of the listing shown before it.
  ui->sbShowSale->setEnabled(false);
  m_foundSale = 0;
  const QString status = listingText(listings, "Status");
  QString soldPrice;
  // The sale is looked up when both the status and the setting call for it; a missing setting
  // reads as "0". Otherwise the price stays empty and the status text is built without one.
  if (StatusLooksUpSale(status, kivoIni().readString(QStringLiteral("ListingEnquiry"),
                                                     QStringLiteral("DisableLookupSalePrice"), QStringLiteral("0")))) {
    db::Table &sales = m_dm->sales;
    if (sales.isActive() && sales.locate(QStringLiteral("Ref"), listingText(listings, "Ref"))) {
      soldPrice = SalePriceText(sales.field(QStringLiteral("SalePrice")).asFloat());
      m_foundSale = sales.field(QStringLiteral("Code")).asInteger();
      ui->sbShowSale->setEnabled(true);
    }
  }
  ui->StatusDesc->setText(ListingStatusText(status, soldPrice));
  ShowContactAvailable();
  ShowAlternateSearch(listingText(listings, "Category"));
  SetTicks();
  // Emitted last, so the receivers find the header already showing this listing.
  emit listingShown();
}

void TListingEnquiry::sbShowSaleClick() {
  // 0 means that the last status display found no sale.
  if (m_foundSale != 0)
    HandOvers.showSale(m_foundSale);
}

void TListingEnquiry::SetTicks() {
  GalleryBrowse *gallery = galleryBrowse();
  // Both ticks need the link and a registered gallery. The test of the gallery pointer comes
  // before its use below, where && stops at a false bound.
  const bool bound = m_dm && BoundToGallery() && gallery;
  ui->TickNo->setVisible(bound);
  ui->TickYes->setVisible(bound && gallery->currentSelected());
}

void TListingEnquiry::ShowContactAvailable() {
  const TPermission *p = UserPermission();
  // Without a permission object the user counts as office, with "O" as salesperson code. With one,
  // the right can depend on the ListBy of the current listing, so this is called again whenever
  // the listing, its agent or the active window changes.
  const bool office = p ? p->ActingAsOffice : true;
  const QString sper = p ? p->SperCode : QStringLiteral("O");
  // The advert tabs get the same answer as the vendor button. m_tabs is tested because the signals
  // leading here are connected before the tabs are created.
  ui->sbVendorView->setEnabled(VendorViewAllowed(office, listingText(m_dm->Listings, "ListBy"), sper));
  if (m_tabs)
    m_tabs->setCmaAllowed(ui->sbVendorView->isEnabled());
}

void TListingEnquiry::ShowAlternateSearch(const QString &category) {
  const bool shown = ShowsAlternateSearch(category);
  ui->lblAlternateSearch->setVisible(shown);
  ui->dbeProduction->setVisible(shown);
  ui->dbcbProductionCmt->setVisible(shown);
}

void TListingEnquiry::ApplyFranchisePriceComments() {
  QComboBox *box = ui->dbcbPriceComment;
  // Refilling the list loses the text displayed, so it is put back; the binding then reads the
  // field again and has the last word on what is shown.
  const QString shown = box->currentText();
  box->clear();
  box->addItems(PriceCommentPhrases(ReadFranchise()));
  box->setCurrentText(shown);
  if (FieldBinding *b = bindingOf(box))
    b->refresh();
}

void TListingEnquiry::updateClearActions() {
  db::Table &l = m_dm->Listings;
  // A date can be cleared when there is a current row and the field is not null; on an empty table
  // all four actions are off.
  const auto set = [&](QAction *a, const char *field) {
    a->setEnabled(l.isActive() && !l.isEmpty() && !l.field(QLatin1String(field)).isNull());
  };
  set(aClearCurrPrice, "CurrDate");
  set(aClearListedDate, "ListDate");
  set(aClearExpiryDate, "ExpiryDate");
  set(aClearAuctionDate, "AuctionDate");
}

void TListingEnquiry::showTemperature() {
  db::Table &l = m_dm->Listings;
  // A null temperature gives an empty text and an invalid value. If the list has nothing to show
  // for it, the blank first item is selected.
  const QVariant v = l.isActive() && !l.isEmpty() && !l.field(QStringLiteral("Temperature")).isNull()
                         ? QVariant(l.field(QStringLiteral("Temperature")).asInteger())
                         : QVariant();
  // A code the list does not name (read in from another system) shows as the number stored.
  if (showStoredInList(ui->dblcTemperature, v.isValid() ? QString::number(v.toInt()) : QString(), v) < 0)
    ui->dblcTemperature->setCurrentIndex(0);
}

void TListingEnquiry::temperatureChosen(int index) {
  // The blank item has no data, so choosing it stores null and not 0.
  const QVariant code = ui->dblcTemperature->itemData(index);
  editIfNeeded(m_dm->Listings);
  m_dm->Listings.field(QStringLiteral("Temperature")).setValue(code);
}

// ---- New listing and copy

void TListingEnquiry::sbNewListingClick() {
  const TPermission *p = UserPermission();
  // Without a permission object nothing is refused here.
  if (p && !p->CanModifyListings()) {
    showMessage(QStringLiteral("Please contact your office administrator to add listings"));
    return;
  }
  if (BoundToGallery()) {
    showMessage(QStringLiteral("To enter new listings please use the Listings button from the main menu"));
    return;
  }
  // Runs on every way out from here on, also after a cancelled quick entry or an exception, so the
  // form ends on its first page with the focus in the street number when that can take it.
  const auto finish = qScopeGuard([&] {
    ui->PageControl1->setCurrentIndex(0);
    if (ui->dbeSt_No->isVisible() && ui->dbeSt_No->isEnabled())
      ui->dbeSt_No->setFocus();
    ShowContactAvailable();
  });
  const TListingPrefixes prefixes = ReadListingPrefixes();
  TNewListingRec choice;
  // A false result means the entry was given up. Nothing has been appended at this point, so the
  // current listing stays as it is.
  if (!HandOvers.quickEntry(LastCodeWithPrefix(prefixes.ListPrefix), LastCodeWithPrefix(prefixes.ProspectPrefix),
                            prefixes.ListPrefix, prefixes.ProspectPrefix, choice))
    return;
  ui->ImageStatus->clear();
  ui->StatusDesc->clear();
  T__dmListingEnquiry &m = *m_dm;
  if (!m.Listings.append())
    return;
  // The insert spans the listing, its property and its vendor. If filling any of them fails, all
  // are cancelled before the error goes on, so no half-filled row is left to be posted by a later
  // move.
  try {
    m.Listings.field(QStringLiteral("Ref")).setAsString(choice.Ref);
    m.Listings.field(QStringLiteral("Status")).setAsString(choice.Status);
    m.Listings.field(QStringLiteral("ListDate")).setAsDate(today());
    m.Listings.field(QStringLiteral("PriceComment")).setAsString(QStringLiteral("<$>"));
    editIfNeeded(m.Prop);
    m.Prop.field(QStringLiteral("St_No")).setAsString(choice.St_No);
    m.Prop.field(QStringLiteral("Street")).setAsString(choice.Street);
    m.Prop.field(QStringLiteral("Suburb")).setAsString(choice.Suburb);
    m.Prop.field(QStringLiteral("District")).setAsString(choice.District);
    // A code other than 0 is an existing contact chosen as vendor; 0 means that the names typed in
    // the quick entry make a new one.
    if (choice.Code != 0) {
      // The vendor row the insert started would otherwise be written as an empty contact.
      if (m.Vendor.state() == DatasetState::Insert)
        m.Vendor.cancel();
      // The link value has to be written before followMaster(), which seeks the vendor by what the
      // listing says at that moment.
      m.Listings.field(QStringLiteral("Vendor")).setAsInteger(choice.Code);
      // The property's Owner is written from the vendor shown when it posts.
      followMaster(m.Vendor);
    } else {
      editIfNeeded(m.Vendor);
      m.Vendor.field(QStringLiteral("Tit_Init")).setAsString(choice.Tit_Init);
      m.Vendor.field(QStringLiteral("Surname")).setAsString(choice.Surname);
      m.Vendor.field(QStringLiteral("Greeting")).setAsString(choice.Greeting);
    }
  } catch (...) {
    NavigatorCancel();
    throw;
  }
  // The reference is checked again where the listing is written: another workstation may have
  // given it to a listing since the quick entry looked.
  if (PostNewListing(m, choice.RefInUse, {prefixes.ListPrefix, prefixes.ProspectPrefix}) == TNewListingPost::Cancelled)
    NavigatorCancel();
}

void TListingEnquiry::sbCopyListingClick() {
  // A bound table shows the Gallery's selection, so copying is refused for the same reason as a
  // new listing.
  if (BoundToGallery()) {
    showMessage(QStringLiteral("To enter new listings please use the Listings button from the main menu"));
    return;
  }
  HandOvers.copyListing();
}

// ---- People

bool TListingEnquiry::confirmYes(const QString &question) {
  // Every other answer, including closing the question, counts as No.
  return messageDlg(question, MsgType::Confirmation, YesNo) == Yes;
}

void TListingEnquiry::sbVendorLookupClick() {
  const int code = HandOvers.contactLookup();
  if (code == 0)
    return;
  T__dmListingEnquiry &m = *m_dm;
  // Done before the question, so the contact table stands on the chosen person even when the
  // answer is No; the listing is untouched until Yes.
  m.Contact.locate(QStringLiteral("Code"), code);
  if (!confirmYes(QStringLiteral("Replace old Vendor with New Vendor?")))
    return;
  editIfNeeded(m.Listings);
  m.Listings.field(QStringLiteral("Vendor")).setAsInteger(code);
  // The property's Owner is written from the vendor shown when it posts: the vendor shown
  // becomes the new one now (an edit of the old one is saved first).
  followMaster(m.Vendor);
  // The listing and the property are left in edit: both changes are saved with the next post and
  // can still be cancelled together.
  editIfNeeded(m.Prop);
  m.Prop.field(QStringLiteral("Owner")).setAsInteger(code);
}

void TListingEnquiry::sbVendorUnlinkClick() {
  if (!confirmYes(QStringLiteral("Unlink the current Vendor from this Listing?")))
    return;
  editIfNeeded(m_dm->Listings);
  // 0 stands for no vendor. The change stays pending until the listing is posted or cancelled.
  m_dm->Listings.field(QStringLiteral("Vendor")).setAsInteger(0);
}

void TListingEnquiry::sbVendorViewClick() {
  T__dmListingEnquiry &m = *m_dm;
  // A vendor without a surname counts as none, and nothing is opened.
  if (listingText(m.Vendor, "Surname").isEmpty())
    return;
  // Posted first so that the contact screen works from the saved listing and not from a pending
  // edit.
  PostListing();
  contactScreens().ShowContactEntry(m.Listings.field(QStringLiteral("Vendor")).asInteger());
}

void TListingEnquiry::sbFindSolicitorClick() {
  const QString linkCode = HandOvers.solicitorLookup();
  // Two questions are asked, one for the listing and one for the vendor. Leaving at the first
  // changes nothing; declining the second keeps the listing's new solicitor.
  if (linkCode.isEmpty() || !confirmYes(QStringLiteral("Do you wish to update the Solicitor for this Listing?")))
    return;
  T__dmListingEnquiry &m = *m_dm;
  editIfNeeded(m.Listings);
  m.Listings.field(QStringLiteral("Solictior")).setAsString(linkCode);
  // A listing without a vendor has no one else to give the solicitor.
  if (m.Vendor.isEmpty() || !confirmYes(QStringLiteral("Do you wish to update the Solicitor for the Vendor as well?")))
    return;
  editIfNeeded(m.Vendor);
  m.Vendor.field(QStringLiteral("Sol")).setAsString(linkCode);
  // The vendor is written at once, while the listing stays in edit. A later cancel takes back the
  // listing's solicitor but not the vendor's.
  m.Vendor.post();
}

void TListingEnquiry::sbAddEditSolicitorClick() {
  contactScreens().ShowMaintSPSol(QStringLiteral("SOL"), listingText(m_dm->Listings, "Solictior"));
}

void TListingEnquiry::sbSolicitorUnlinkClick() {
  if (!confirmYes(QStringLiteral("Unlink the current Solicitor from this Listing AND Vendor?")))
    return;
  T__dmListingEnquiry &m = *m_dm;
  // One confirmation covers both records. As with a new solicitor, the listing is left in edit and
  // the vendor, if there is one, is posted at once.
  editIfNeeded(m.Listings);
  m.Listings.field(QStringLiteral("Solictior")).setAsString(QString());
  if (m.Vendor.isEmpty())
    return;
  editIfNeeded(m.Vendor);
  m.Vendor.field(QStringLiteral("Sol")).setAsString(QString());
  m.Vendor.post();
}

void TListingEnquiry::sbLookupSPerClick(int tag) {
  const int code = HandOvers.salespersonLookup();
  if (code == 0)
    return;
  // The lookup returns a contact code, but ListBy, ListBy2 and the vendor's Sper hold link codes,
  // so it is converted once for all of them.
  const QString linkCode = ContactCodeToLinkCode(code);
  if (!confirmYes(QStringLiteral("Do you wish to update the Listing Agent for this Listing?")))
    return;
  T__dmListingEnquiry &m = *m_dm;
  editIfNeeded(m.Listings);
  // The second agent belongs to the listing alone; the question about the vendor's agent is asked
  // for the first agent.
  if (tag == 1) {
    m.Listings.field(QStringLiteral("ListBy2")).setAsString(linkCode);
    return;
  }
  m.Listings.field(QStringLiteral("ListBy")).setAsString(linkCode);
  if (m.Vendor.isEmpty() || !confirmYes(QStringLiteral("Do you wish to update the Agent for the Vendor?")))
    return;
  editIfNeeded(m.Vendor);
  m.Vendor.field(QStringLiteral("Sper")).setAsString(linkCode);
}

void TListingEnquiry::sbUnlinkSPerClick(int tag) {
  if (!confirmYes(QStringLiteral("Do you wish to UnLink the Listing Agent for this Listing?")))
    return;
  editIfNeeded(m_dm->Listings);
  // An empty string, not null, marks a listing without this agent. The vendor's own agent is not
  // touched.
  m_dm->Listings.field(tag == 1 ? QStringLiteral("ListBy2") : QStringLiteral("ListBy")).setAsString(QString());
}

void TListingEnquiry::sbViewSPerClick(int tag) {
  contactScreens().ShowMaintSPSol(QStringLiteral("SP"), listingText(m_dm->Listings, tag == 1 ? "ListBy2" : "ListBy"));
}

void TListingEnquiry::sbLookupTenantClick() {
  const int code = HandOvers.contactLookup();
  if (code == 0 || !confirmYes(QStringLiteral("Replace tenant?")))
    return;
  T__dmListingEnquiry &m = *m_dm;
  // The contact must be current before its link code is read or written below; a failed search
  // would otherwise work on whichever contact came before.
  if (!m.Contact.locate(QStringLiteral("Code"), code))
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("Could not find tenant"));
  editIfNeeded(m.Listings);
  QString tenantCode = m.Contact.field(QStringLiteral("LinkCode")).asString();
  // The listing stores the tenant by link code, so a contact that lacks a suitable one gets it
  // first. An empty answer leaves the method with the Tenant unchanged and the listing still in
  // edit.
  if (TenantNeedsLinkCode(tenantCode)) {
    tenantCode = HandOvers.newTenantCode(QStringLiteral("T"));
    if (tenantCode.isEmpty())
      return;
    // The new code is posted to the contact before the listing refers to it, because the tenant
    // table can find the person by that code only once it is stored.
    m.Contact.edit();
    m.Contact.field(QStringLiteral("LinkCode")).setAsString(tenantCode);
    m.Contact.post();
  }
  m.Listings.field(QStringLiteral("Tenant")).setAsString(tenantCode);
  db::Table &tenant = m.tTenant;
  // The tenant table follows the listing's Tenant; it is sought directly in case the link has
  // not moved it while the listing is editing.
  if (tenant.isEmpty() || tenant.field(QStringLiteral("LinkCode")).asString() != tenantCode)
    tenant.locate(QStringLiteral("LinkCode"), tenantCode);
  // Checked again after the direct search: without this the type below could be written to a
  // different contact. The listing's Tenant is already set at this point but not posted.
  if (tenant.isEmpty() || tenant.field(QStringLiteral("LinkCode")).asString() != tenantCode)
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("Could not find tenant"));
  tenant.edit();
  // The new type is worked out from the present one and posted at once, independently of the
  // listing's own edit.
  tenant.field(QStringLiteral("TypeID")).setAsString(TenantTypeId(tenant.field(QStringLiteral("TypeID")).asString()));
  tenant.post();
}

void TListingEnquiry::sbUnlinkTenantClick() {
  if (!confirmYes(QStringLiteral("Do you wish to UnLink this Tenant from this Listing?")))
    return;
  editIfNeeded(m_dm->Listings);
  m_dm->Listings.field(QStringLiteral("Tenant")).setAsString(QString());
}

void TListingEnquiry::sbViewTenantClick() {
  T__dmListingEnquiry &m = *m_dm;
  if (listingText(m.Listings, "Tenant").isEmpty())
    return;
  // Saved first, so the tenant table follows the stored Tenant when its code is read on the next
  // line. If no contact is found, 0 is passed.
  PostListing();
  contactScreens().ShowContactEntry(m.tTenant.isEmpty() ? 0 : m.tTenant.field(QStringLiteral("Code")).asInteger());
}

void TListingEnquiry::bbNewPasswordClick() {
  // The password goes into the pending edit and can still be cancelled with the listing. The field
  // name comes from the module, the same one the edit is bound to.
  editIfNeeded(m_dm->Listings);
  m_dm->Listings.field(m_dm->WebPasswordField()).setAsString(NewWebPassword());
}

void TListingEnquiry::dbeEmailChange() {
  // Starts from the edit's own palette and changes the background alone. A good address takes the
  // application's normal colour again, any other a light red; nothing is refused.
  QPalette palette = ui->dbeEmail->palette();
  palette.setColor(QPalette::Base, VendorEmailLooksRight(ui->dbeEmail->text())
                                       ? QApplication::palette(ui->dbeEmail).color(QPalette::Base)
                                       : QColor(255, 170, 170));
  ui->dbeEmail->setPalette(palette);
}

// ---- Dates and status

QDate TListingEnquiry::today() const {
  // The permission object's clock is preferred to the workstation's, so ListDate and StatusDate
  // come from the same source. Without it the system date is used.
  const TPermission *p = UserPermission();
  return p ? p->now().date() : QDate::currentDate();
}

void TListingEnquiry::ClearDate(db::Dataset &ds, const QString &fieldName) {
  if (!confirmYes(QStringLiteral("Do you wish to Clear this Date?")))
    return;
  editIfNeeded(ds);
  // An invalid QVariant stores null, which also turns off the clear action of this field.
  ds.field(fieldName).setValue(QVariant());
}

void TListingEnquiry::StatusChosen() {
  T__dmListingEnquiry &m = *m_dm;
  // The status date is set before a sale is recorded, so the sale screen finds the listing in edit
  // with today's date in it. It is set at each choice, also when the same status is chosen again.
  editIfNeeded(m.Listings);
  m.Listings.field(QStringLiteral("StatusDate")).setAsDate(today());
  if (IsSoldStatusText(ui->dbcStatus->currentText()))
    HandOvers.recordSale(m, this);
}

// ---- Events

void TListingEnquiry::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  // The navigator is bound again at each show because hiding the form drops the Gallery link and
  // the gallery may have been replaced meanwhile. The refresh follows the binding, so it reads the
  // table as it is now linked.
  reportingDataErrors([&] {
    BindNavigator();
    m_dm->Listings.refresh();
    m_tabs->applyActivityFilter();
  });
  ui->RefLookup->setFocus();
}

void TListingEnquiry::hideEvent(QHideEvent *event) {
  if (!m_dm) {  // going with the program's end
    TStdForm::hideEvent(event);
    return;
  }
  // Hiding saves the pending edit, whichever way the form is closed. It comes before the unlinking
  // below, which can move the table to another listing.
  reportingDataErrors([&] { PostListing(); });
  if (BoundToGallery()) {
    // The Gallery link ends with the display, so the next opening from elsewhere finds the listing
    // table free.
    BrowsingGallery = false;
    reportingDataErrors([&] { BindNavigator(); });
  }
  TStdForm::hideEvent(event);
}

void TListingEnquiry::changeEvent(QEvent *event) {
  TStdForm::changeEvent(event);
  // Other windows may have changed the activities, the selection or the user's rights, so these
  // are brought up to date when the form becomes active. Losing the activation does nothing.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_dm) {
    reportingDataErrors([&] {
      ShowContactAvailable();
      if (m_dm->Activity.isActive())
        m_dm->Activity.refresh();
      SetTicks();
      emit formActivated();
    });
  }
}

bool TListingEnquiry::eventFilter(QObject *watched, QEvent *event) {
  // Installed on the application, this filter sees the events of all objects. isWidgetType() has
  // to precede the cast, and the window test limits the page keys to this form, leaving its
  // dialogs and other windows alone.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() && m_dm &&
      static_cast<QWidget *>(watched)->window() == this && PageKey(static_cast<QKeyEvent *>(event)))
    return true;
  if (event->type() == QEvent::MouseButtonDblClick && m_dm &&
      (watched == ui->dbeVStNo || watched == ui->dbeVStreet || watched == ui->dbeAdd2 || watched == ui->dbeAdd3)) {
    reportingDataErrors([&] { m_dm->CopyAddressToVendor(); });
    // Reported as handled, so the edit does not also select a word on the double click.
    return true;
  }
  return TStdForm::eventFilter(watched, event);
}

// Returns true when the key was used up. Used by the filter and by keyPressEvent(), so both follow
// the same rules.
bool TListingEnquiry::PageKey(const QKeyEvent *event) {
  const int key = event->key();
  // Ctrl with a page key stays the tab pages' own.
  if ((key != Qt::Key_PageUp && key != Qt::Key_PageDown) ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return false;
  db::Dataset *nav = NavigatorDataset();
  // During an edit the key is left to the focused control; moving on would post the change without
  // being asked.
  if (!nav || nav->state() != DatasetState::Browse)
    return false;
  reportingDataErrors([&] { key == Qt::Key_PageUp ? nav->prior() : nav->next(); });
  return true;
}

void TListingEnquiry::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  if (PageKey(event))
    return;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter moves on like Tab from edits, lists and pages.
    QWidget *focused = focusWidget();
    // The tab bar is tested as well as the tab widget, because the bar is what holds the focus
    // inside it. Enter on other widgets goes to the base class.
    if (qobject_cast<QLineEdit *>(focused) || qobject_cast<QComboBox *>(focused) ||
        qobject_cast<QTabWidget *>(focused) || qobject_cast<QTabBar *>(focused)) {
      focusNextChild();
      return;
    }
  }
  TStdForm::keyPressEvent(event);
}

// ---- Entry points

TListingEnquiry *listingEnquiryForm() { return g_listingEnquiry.data(); }

// Each function that shows the form calls this first, so it must do no harm when the form already
// exists. The module is created before the form, which binds to it in its constructor.
void CreateListingEnquiry() {
  ScopedWaitCursor wait;
  CreateListingEnquiryDataModule();
  CheckAndCreateForm(g_listingEnquiry);
}

bool ShowListingEnquiry(bool reset, bool showVendorTabs, int listingCode) {
  CreateListingEnquiry();
  TListingEnquiry *form = g_listingEnquiry;
  // The reset comes before the search because it drops a Gallery link and restores the full
  // selection; the listing might not be found in a narrowed table. A listingCode of 0 keeps the
  // current record.
  if (reset)
    form->ResetListingEnquiry();
  if (listingCode != 0)
    form->dm().Listings.locate(QStringLiteral("Code"), listingCode);
  form->SetVendorVisible(showVendorTabs);
  const TPermission *p = UserPermission();
  // A missing permission object allows the form, so p is not null where the refusal below reads
  // the days. The form has been created and positioned even when it is not shown.
  const bool allowed = !p || p->GalleryAllowed();
  if (allowed) {
    form->show();
    form->raise();
    form->activateWindow();
  } else {
    showMessage(QStringLiteral("Listing Enquiry will not work if there has not been a transfer\n"
                               "out of the office for 14 days\n\nYou have not done a transfer for %1 days")
                    .arg(p->DaysSinceTransfer()));
  }
  return allowed;
}

void ShowGalleryListing(int listingCode) {
  CreateListingEnquiry();
  TListingEnquiry *form = g_listingEnquiry;
  // The flag holds for this call alone, long enough for the binding before and during show().
  // Afterwards the master link keeps the form in Gallery mode until it is hidden.
  form->BrowsingGallery = true;
  const auto done = qScopeGuard([form] { form->BrowsingGallery = false; });
  form->ShowListingByCode(listingCode);
}

void ShowListingByRef(const QString &ref) {
  CreateListingEnquiry();
  TListingEnquiry *form = g_listingEnquiry;
  T__dmListingEnquiry &m = form->dm();
  // The selection is reset and a Gallery link dropped before the search, so the reference is
  // sought in the whole table. An unknown reference shows nothing and reports nothing.
  m.ResetSelection();
  form->SetListingsIndex(QStringLiteral("code"));
  form->BindNavigator();
  if (m.Listings.locate(QStringLiteral("Ref"), ref))
    form->ShowListingByCode(m.Listings.field(QStringLiteral("Code")).asInteger());
}

int ListingKind(const QString &ref) {
  // The prefixes are read at each call, so a changed setting takes effect without restarting.
  const TListingPrefixes p = ReadListingPrefixes();
  return ListingKindOf(ref, p.ListPrefix, p.ProspectPrefix);
}

void PostListing() {
  T__dmListingEnquiry *m = dmListingEnquiry();
  // Does nothing when the module does not exist or no edit is pending, so callers need no test of
  // their own before opening another screen or hiding the form.
  if (m && editingState(m->Listings))
    m->Listings.post();
}

}  // namespace kivo

#include "moc_listenq.cpp"
