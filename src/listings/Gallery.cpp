// The Gallery screen: grids and photo wall over the Gallery's data module, the selection buttons,
// sort orders, ticks, and the batch actions that start from it.
#include "listings/Gallery.h"

#include "data/core/DataSource.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryColour.h"
#include "data/listings/GalleryDS.h"
#include "data/listings/GalleryPhotoCheck.h"
#include "data/listings/GalleryRules.h"
#include "data/listings/ListEnqLogic.h"
#include "listings/ExtraListSel.h"
#include "listings/GalleryDelegate.h"
#include "listings/GalleryPhotos.h"
#include "listings/GalleryPublish.h"
#include "listings/PriceSel.h"
#include "listings/SalesHistory.h"
#include "listings/SelectionExports.h"
#include "listings/StatusSoldWithdrawn.h"
#include "listings/listenq.h"
#include "listings/selStreets.h"
#include "listings/selSuburbs.h"
#include "report/ReportService.h"
#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"
#include "ui/AdIns.h"
#include "ui/DatasetModel.h"
#include "ui/GridColumns.h"
#include "ui/JobRunner.h"
#include "ui/ListingCustomSort.h"
#include "ui/ListingsAddNote.h"
#include "ui/MaintainGridColumns.h"
#include "ui/NewContactLookup.h"
#include "ui/SelLArea.h"
#include "ui/SelectDBCode.h"
#include "ui/SelectListingStatus.h"
#include "ui/ViewText.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/LetterTypes.h"
#include "common/Permissions.h"
#include "common/PrivateFolder.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "imaging/IProcessing.h"

#include "ui_Gallery.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QTableView>

#include <cmath>

namespace kivo {

namespace Gallery {

// The static QPointer holds the one form and turns null when the form is deleted, so ShowGallery
// can tell that it has to make a new one.
QPointer<TListingList> &instance() {
  static QPointer<TListingList> form;
  return form;
}

// Runs a slot's work; whatever it throws is told to the user, never passed to Qt.
template <class Work>
void gallerySlot(Work &&work) {
  try {
    work();
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

// Fields and titles are matched by index, so a column added to one list must be added at the same
// place in the other. The last five have empty titles: they are not delivered as grid columns, but
// the page's model carries them for ticks, colours and the like.
const QStringList kListingFields = {"Ref",    "Address",   "suburb",   "DisplayPrice", "bedrooms",       "CatDesc",
                                    "status", "ListBy",    "listdate", "ExpiryDate",   "landareaM2",     "floorareaM2",
                                    "code",   "currPrice", "BuyerReq", "listtype",     "TradeMeSuburbID"};
const QStringList kListingTitles = {"Ref",    "Address", "Suburb", "Price",  "Beds",    "Category",
                                    "Status", "Agent",   "Listed", "Expiry", "Land M2", "Floor M2",
                                    "",       "",        "",       "",       ""};
// The index of "code", the first field left out of the delivered grid: the fields 0 to 11 are
// shown. It has to move when a shown field is added or removed.
constexpr int kListingHiddenFrom = 12;
const QStringList kSalesFields = {"ref",  "Address", "suburb",       "saledate",    "saleprice",
                                  "beds", "CatDesc", "landareaM2",   "floorareaM2", "SoldBy",
                                  "code", "picture", "SaleMonthYear"};
const QStringList kSalesTitles = {"Ref",     "Address",  "Suburb", "Sold", "Sale Price", "Beds", "Category",
                                  "Land M2", "Floor M2", "Agent",  "",     "",           ""};
// Ten fields are shown, 0 to 9. Behind them "code" serves the ticks, "picture" names the photo and
// "SaleMonthYear" is a caption on the photo wall.
constexpr int kSalesHiddenFrom = 10;

// The grid's own columns: the shown fields with their titles.
GridColumns deliveredColumns(int page) {
  const QStringList &fields = page == 0 ? kListingFields : kSalesFields;
  const QStringList &titles = page == 0 ? kListingTitles : kSalesTitles;
  const int shown = page == 0 ? kListingHiddenFrom : kSalesHiddenFrom;
  GridColumns columns;
  // Index 1 is the address on both pages and gets a width of 180; the other columns get 80.
  for (int i = 0; i < shown; ++i)
    columns.columns().append({fields[i], i == 1 ? 180 : 80, titles[i], {}});
  return columns;
}

QString notAvailable(const QString &caption) {
  return QStringLiteral("%1 is not available in this version yet.").arg(caption);
}

// The long hint of a "title|long hint" tool tip, shown as the status tip.
void splitHints(QWidget *root) {
  // A tip "Print|Prints the ticked rows" becomes a tool tip of two lines and the status tip
  // "Prints the ticked rows". A tip without a bar is left as it is.
  for (QWidget *w : root->findChildren<QWidget *>()) {
    const QString tip = w->toolTip();
    const qsizetype bar = tip.indexOf(QLatin1Char('|'));
    if (bar < 0)
      continue;
    w->setToolTip(tip.left(bar) + QLatin1Char('\n') + tip.mid(bar + 1));
    w->setStatusTip(tip.mid(bar + 1));
  }
}

// Gives an invalid value for a negative row or a field the model does not have, which callers
// convert to 0 or an empty text. CodeOfRow thus yields 0, the code that SetTicked ignores.
QVariant cell(const DatasetModel *model, int row, const QString &field) {
  const int column = model->columnOfField(field);
  if (column < 0 || row < 0)
    return {};
  return model->data(model->index(row, column), Qt::EditRole);
}

}  // namespace Gallery

using namespace Gallery;

// The data module has to exist before setupGrids, which attaches models to its data sources, and
// the selection is reset before the buttons and the sort combo are set up. The listings themselves
// are opened through BuildListingsQuery when the form is shown.
TListingList::TListingList(QWidget *parent) : TStdForm(parent), ui(new Ui::TListingList) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("ListingList"));
  if (!dmGallery())
    Create_dmGallery();
  m_dm = dmGallery();
  // The callback captures this form, so the destructor takes it out of the module again.
  m_dm->RefreshQueries = [this] { RefreshQueries(); };
  splitHints(this);

  const TKivoIni &ini = kivoIni();
  // The same setting is read in the button's click and in updateCriteriaButtons. All three places
  // have to agree on whether the button stands for areas or bedrooms.
  if (ini.readString(QStringLiteral("Options"), QStringLiteral("ListingSelectButtonOne")).toUpper() ==
      QLatin1String("AREA"))
    ui->SelBedrooms->setToolTip(QStringLiteral("Select Area (Property Size) and Production"));
  m_dm->ResetGallerySelection();
  m_imagesColumn = ini.GetImagesColumn();
  setupGrids();
  setupButtons();
  setupToolbox();
  DisplaySortOrder();
  // The form shows the listings order the combo shows; the sales order follows its own index.
  m_dm->SetSortIndex(gpListings, m_dm->ListingSortIndex);
  updateContact();
  const QString preferred =
      ini.readString(QStringLiteral("Gallery"), QStringLiteral("PreferredClient"), QStringLiteral("PREF"));
  // An error while the preferred contact is looked up is told to the user and the form is still
  // completed. The contact texts are filled again in showEvent, after this lookup has moved the
  // table.
  gallerySlot([&] {
    if (!m_dm->Contact.isActive())
      m_dm->Contact.open();
    if (!preferred.isEmpty())
      m_dm->Contact.locate(QStringLiteral("LinkCode"), preferred);
  });
  setGalleryBrowse(this);
}

// The module's callback is cleared before the queries are closed, so that it cannot reach a form
// that is going away. The browse pointer is cleared only if it still points at this form.
TListingList::~TListingList() {
  if (galleryBrowse() == this)
    setGalleryBrowse(nullptr);
  if (m_dm) {
    m_dm->RefreshQueries = nullptr;
    m_dm->CloseQueries();
  }
}

// Sets up both pages alike. Index 0 is the listings with DBGrid1 and CurrPic, index 1 the sales
// with DBGrid2 and SalesPic; the per-page arrays of the form all use these indexes. Grid, row
// indicator and wall of a page share one Ticked callback and so show the same ticks.
void TListingList::setupGrids() {
  const std::array<DataSource *, 2> sources{&m_dm->ListingsQueryDS, &m_dm->SalesQueryDS};
  const std::array<QTableView *, 2> grids{ui->DBGrid1, ui->DBGrid2};
  const std::array<QListView *, 2> walls{ui->CurrPic, ui->SalesPic};
  for (int page = 0; page < 2; ++page) {
    // One model with every field behind the wall, the ticks and the colours; the grid has its own
    // over the same rows, whose columns the user may rebuild ("Modify Columns").
    auto *model = new DatasetModel(sources[page], this);
    model->setReadOnly(true);
    m_models[page] = model;
    QTableView *grid = grids[page];
    auto *gridModel = new DatasetModel(sources[page], this);
    gridModel->setReadOnly(true);
    m_gridModels[page] = gridModel;
    new GridLink(grid, gridModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ticks are the grid's selection; the current row shows only by its focus.
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionsClickable(true);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, page](int column) { gallerySlot([&] { TitleClick(page, column); }); });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { gallerySlot([&] { ShowListing(); }); });
    grid->installEventFilter(this);

    // The delegate asks the form for ticks, marks and colours through these callbacks. No tick is
    // stored in a cell, so a change to m_ticks shows once the viewport is repainted.
    auto *delegate = new TGalleryDelegate(grid);
    delegate->Ticked = [this, page](int row) { return IsTicked(page, CodeOfRow(page, row)); };
    delegate->PictureMark = [this, page](int row) { return PictureMarkOfRow(page, row); };
    if (page == 0) {
      delegate->Colour = [this](int row) { return RowColour(row); };
      m_gridDelegate = delegate;
    }
    grid->setItemDelegate(delegate);
    // Ticking with the mouse: the row's indicator, which shows the tick, or a Ctrl+click on the row.
    auto *ticks = new TGalleryTickHeader(grid);
    ticks->setObjectName(page == 0 ? QStringLiteral("DBGrid1Ticks") : QStringLiteral("DBGrid2Ticks"));
    ticks->Ticked = delegate->Ticked;
    grid->setVerticalHeader(ticks);
    connect(ticks, &QHeaderView::sectionClicked, this, [this, page](int row) {
      gallerySlot([&] {
        // Moves the dataset to the row first, so that the row just ticked is also the current one
        // for Enter or "view listing".
        m_models[page]->moveToRow(row);
        ToggleRow(page, row);
      });
    });
    connect(grid, &QAbstractItemView::clicked, this, [this, page](const QModelIndex &index) {
      // In the grid a click without Ctrl leaves the ticks alone, while on the photo wall each
      // click toggles the panel's tick.
      if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        gallerySlot([&] { ToggleRow(page, index.row()); });
    });

    QListView *wall = walls[page];
    wall->setViewMode(QListView::IconMode);
    wall->setResizeMode(QListView::Adjust);
    wall->setMovement(QListView::Static);
    wall->setUniformItemSizes(true);
    wall->setModel(model);
    wall->setModelColumn(0);
    wall->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Six panels a row.
    wall->setMinimumWidth(6 * TGalleryWallDelegate::kPanelWidth + 24);
    auto *panels = new TGalleryWallDelegate(wall);
    panels->Ticked = delegate->Ticked;
    // A listing's photo goes by its Ref, a sale's by its "picture" field. A blank name gives an
    // empty file name without a search.
    panels->PhotoFile = [this, page](int row) {
      const QString name =
          cell(m_models[page], row, page == 0 ? QStringLiteral("Ref") : QStringLiteral("picture")).toString();
      return name.trimmed().isEmpty() ? QString() : CheckForPic(name.trimmed(), 1, npNone);
    };
    // Each field named here has to be in the field list of its page, since the text is read
    // directly by column index. Sales panels have five lines, listing panels four.
    panels->Texts = [this, page](int row) {
      const DatasetModel *m = m_models[page];
      const auto text = [&](const char *f) {
        return m->data(m->index(row, m->columnOfField(QLatin1String(f)))).toString();
      };
      if (page == 0)
        return QStringList{text("suburb"), text("DisplayPrice"), text("CatDesc"),
                           text("bedrooms") + QStringLiteral(" beds")};
      return QStringList{text("SaleMonthYear"), text("saleprice"), text("suburb"), text("CatDesc"), text("beds")};
    };
    // Thumbnails may arrive after the panels were painted; the signal repaints the wall so that
    // they appear.
    connect(panels, &TGalleryWallDelegate::thumbnailsReady, wall->viewport(), qOverload<>(&QWidget::update));
    wall->setItemDelegate(panels);
    m_wallDelegates[page] = panels;
    connect(wall, &QAbstractItemView::clicked, this, [this, page](const QModelIndex &index) {
      gallerySlot([&] {
        m_models[page]->moveToRow(index.row());
        ToggleRow(page, index.row());
      });
    });
    connect(wall, &QAbstractItemView::doubleClicked, this, [this] { gallerySlot([&] { ShowListing(); }); });
    wall->installEventFilter(this);
  }
  // Both tab widgets lead to pageChanged. showPicturesClick blocks their signals while it carries
  // the page from one to the other.
  connect(ui->DisplayList, &QTabWidget::currentChanged, this,
          [this](int page) { gallerySlot([&] { pageChanged(page); }); });
  connect(ui->PictureList, &QTabWidget::currentChanged, this,
          [this](int page) { gallerySlot([&] { pageChanged(page); }); });
}

void TListingList::setupButtons() {
  // The connected lambda keeps a copy of `work`, because the argument itself is gone when
  // setupButtons has returned and the click comes later.
  const auto on = [this](QAbstractButton *b, auto &&work) {
    connect(b, &QAbstractButton::clicked, this, [work] { gallerySlot([&] { work(); }); });
  };
  on(ui->SelPrices, [this] {
    editSelection([](TGallerySelection &s) { return ShowPriceSelect(s.ListPriceRange, 0, s.SalePriceRange, 0); });
  });
  on(ui->SelStreets, [this] {
    editSelection([](TGallerySelection &s) { return ShowSelectStreets(s.Streets, &s.Suburbs, s.SuburbsAreDistricts); });
  });
  on(ui->SelSuburbs, [this] {
    editSelection([](TGallerySelection &s) { return ShowSelectSuburbs(s.Suburbs, s.Streets, s.SuburbsAreDistricts); });
  });
  on(ui->SelBuyReq, [this] {
    editSelection([](TGallerySelection &s) {
      return contactScreens().ShowSelectBuyerReq(s.BuyerRequirements, QStringLiteral("LOOKFOR"), QString());
    });
  });
  on(ui->SelBedrooms, [this] {
    const bool area =
        kivoIni().readString(QStringLiteral("Options"), QStringLiteral("ListingSelectButtonOne")).toUpper() ==
        QLatin1String("AREA");
    editSelection([area](TGallerySelection &s) {
      if (area)
        return ShowSelectLandArea(s.LandAreaRange, s.FloorAreaRange, s.ProductionRange);
      return contactScreens().ShowBedroomsSel(s.BedroomsRange, QStringLiteral("L"));
    });
  });
  on(ui->SelOther, [this] {
    // The menu stays open and calls back after this handler has returned, so the selection it
    // edits must outlive the handler. It is filled afresh from the module at each opening, and the
    // RefreshQueries callback below writes it back.
    static TGallerySelection shared;
    shared = m_dm->Criteria();
    TSelListExtraHost host;
    host.selection = &shared;
    host.form = this;
    host.selOther = ui->SelOther;
    host.RefreshQueries = [this] {
      m_dm->SetCriteria(shared);
      RefreshQueries();
    };
    host.ShowListingCount = [this] { ShowListingCount(); };
    host.SelectRowsWhere = [this](const QString &kind) { SelectRowsWhere(kind); };
    host.PicsOnlyUp = [this] { ui->SelPicsOnly->setChecked(false); };
    host.today = [this] { return today(); };
    ShowSelListExtra(host);
    updateCriteriaButtons();
  });
  on(ui->SelPicsOnly, [this] {
    const bool down = ui->SelPicsOnly->isChecked();
    // The photo check runs before the filter is set and the query rebuilt, so the rows are chosen
    // after the check has done its work.
    if (down && AutoUpdatePhotos())
      UpdatePhotos();
    m_dm->PhotoFilter = down ? 1 : 0;
    RefreshQueries();
  });
  // At most one rainbow button down; all may be up.
  const std::array<QAbstractButton *, 3> rainbow{ui->sbRainbowBuyerReq, ui->sbRainbowPrice, ui->sbRainbowbeds};
  // Raising another button emits its own toggled signal with false, which skips the loop; the
  // handlers therefore do not go on calling each other. Pressing the button that is down raises it
  // and leaves none down.
  for (QAbstractButton *b : rainbow)
    connect(b, &QAbstractButton::toggled, this, [this, b, rainbow](bool down) {
      if (down)
        for (QAbstractButton *other : rainbow)
          if (other != b)
            other->setChecked(false);
      ui->DBGrid1->viewport()->update();
    });
  connect(ui->ShowPictures, &QAbstractButton::toggled, this,
          [this](bool shown) { gallerySlot([&] { showPicturesClick(shown); }); });
  on(ui->sbPrintReports, [this] { PrintReports(); });
  on(ui->PrintLetters, [this] { PrintLetters(); });
  on(ui->sbViewListing, [this] { ShowListing(); });
  on(ui->SelectAll, [this] { SelectAllClick(); });
  auto *pmAll = new QMenu(ui->SelectAll);
  pmAll->setObjectName(QStringLiteral("pmAll"));
  pmAll->setToolTipsVisible(true);
  QAction *exclusives = pmAll->addAction(QStringLiteral("Select Exclusives (Auctions + Tenders also)"));
  connect(exclusives, &QAction::triggered, this,
          [this] { gallerySlot([&] { SelectRowsWhere(QStringLiteral("EXCLUSIVE")); }); });
  QAction *stuff = pmAll->addAction(QStringLiteral("Has PropertyStuff Record"));
  connect(stuff, &QAction::triggered, this,
          [this] { gallerySlot([&] { SelectRowsWhere(QStringLiteral("PROPERTYSTUFF")); }); });
  QAction *ils = pmAll->addAction(QStringLiteral("Has RealENZ Record"));
  connect(ils, &QAction::triggered, this, [this] { gallerySlot([&] { SelectRowsWhere(QStringLiteral("REALENZ")); }); });
  ui->SelectAll->setMenu(pmAll);
  ui->SelectAll->setPopupMode(QToolButton::MenuButtonPopup);
  on(ui->ClearConstraints, [this] {
    ResetGallerySelection(true);
    ResetAnyExtraListSelections();
    // Comes last because the state of SelOther is read from the menu's ticks.
    // ResetGallerySelection has set the buttons once already, while the old ticks of the menu were
    // still there.
    updateCriteriaButtons();
  });
  on(ui->doExtra, [this] { ShowToolbox(); });
  connect(ui->SortOrder, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { gallerySlot([&] { SortOrderChange(index); }); });
  on(ui->sbLookupContact, [this] { lookupContact(); });
  ui->ContactDetails->installEventFilter(this);
  on(ui->bDebugShowSQL, [this] { showSql(); });
  on(ui->bbClose, [this] { close(); });
  // "AC" is one button for two statuses: quickStatus splits the text into single letters.
  for (const auto &[button, letters] :
       {std::pair{ui->sbQuickP, "P"}, std::pair{ui->sbQuickW, "W"}, std::pair{ui->sbQuickS, "S"},
        std::pair{ui->sbQuickA, "AC"}, std::pair{ui->sbQuickF, "F"}, std::pair{ui->sbQuickQ, "Q"}}) {
    const QString text = QLatin1String(letters);
    on(button, [this, text] { quickStatus(text); });
  }
  on(ui->sbQuickAsw, [this] { quickRecent(); });
  ui->sbHTML->setEnabled(true);
  ui->sbHTML->setToolTip(QStringLiteral(
      "Export for Internet Publishing|Use this to upload listings to your website (or RealENZ and PropertyStuff)"));
  on(ui->sbHTML, [this] { InternetPublishClick(*m_dm, Ticks(), this); });
}

void TListingList::setupToolbox() {
  m_toolbox = new QMenu(this);
  m_toolbox->setObjectName(QStringLiteral("ExtraOptionsMenu"));
  m_toolbox->setToolTipsVisible(true);
  const auto heading = [this](const QString &text) {
    QAction *a = m_toolbox->addSection(text);
    a->setEnabled(false);
  };
  // An entry given no work is shown disabled, with a tool tip saying it is not available. The
  // action is returned so that the caller can hide it, as is done for two entries until
  // PrepareToolbox decides.
  const auto item = [this](const char *name, const QString &caption, std::function<void()> work) {
    QAction *a = m_toolbox->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (work) {
      connect(a, &QAction::triggered, this, [work] { gallerySlot(work); });
    } else {
      a->setEnabled(false);
      a->setToolTip(notAvailable(caption));
    }
    return a;
  };
  heading(QStringLiteral("For all Selected Listings"));
  item("miAdIns", QStringLiteral("Create Advertising Insertions"), [this] { AddAdvertisingInsertions(); });
  item("miAddNote", QStringLiteral("Add a Note"), [this] { AddNote(); });
  item("miDeleteListings", QStringLiteral("Delete Listings"), [this] { DeleteListingsClick(); });
  item("miChangeStatus", QStringLiteral("Change Status"), [this] { ChangeStatus(); });
  item("miChangeCategory", QStringLiteral("Change Category"), [this] { ChangeCategory(); });
  item("miInternetPublish", QStringLiteral("Export for Internet Publishing"),
       [this] { InternetPublishClick(*m_dm, Ticks(), this); });
  item("miGetPhotos", QStringLiteral("Get Listing Photos"), [this] { GetListingPhotosClick(*m_dm, Ticks(), this); });
  item("miRollingPictures", QStringLiteral("Rolling Pictures"), [this] { RollingPicturesClick(); })->setVisible(false);
  item("miBrackley", QStringLiteral("Export to Brackley Database"), [this] {
    ExportToBrackley(*this);
  })->setVisible(false);
  item("miExportListings", QStringLiteral("Export Listings"), [this] { ExportListings(*this); });
  item("miPocket", QStringLiteral("Export to Pocket Vendara"), [this] { ExportToPocketVendara(*this); });
  heading(QStringLiteral("Find Options"));
  item("miFindListingAddress", QStringLiteral("Find a Listing by Address"), [this] {
    findBy(0, QStringLiteral("Street"), QStringLiteral("Find Listing Address"),
           QStringLiteral("Enter Street to find (Just first few letters)"));
  });
  item("miFindSaleAddress", QStringLiteral("Find a Sale by Address"), [this] {
    findBy(1, QStringLiteral("Street"), QStringLiteral("Find Sale by Address"),
           QStringLiteral("Enter Street to find (Just first few letters)"));
  });
  item("miFindSaleRef", QStringLiteral("Find a Sale by Ref Code"), [this] {
    findBy(1, QStringLiteral("Ref"), QStringLiteral("Find Sale by Ref Code"),
           QStringLiteral("Enter Ref Code to find (Just first few letters)"));
  });
  heading(QStringLiteral("For all Selected Sales"));
  item("miDeleteSales", QStringLiteral("Delete Sales"), [this] { DeleteSalesClick(); });
  item("miModifyColumns", QStringLiteral("Modify Columns"), [this] { ModifyColumns(); });
  item("miClose", QStringLiteral("CLOSE"), [this] { m_toolbox->close(); });
}

// Called before each opening, so that the two conditional entries follow the present state. Blanks
// around the franchise name and its case do not matter.
QMenu *TListingList::PrepareToolbox() {
  // "Rolling Pictures" is a developer's tool; the Brackley export only for that franchise's offices.
  m_toolbox->findChild<QAction *>(QStringLiteral("miRollingPictures"))->setVisible(IsIDERunning());
  m_toolbox->findChild<QAction *>(QStringLiteral("miBrackley"))
      ->setVisible(ReadFranchise().trimmed().toLower() == QLatin1String("brackley"));
  return m_toolbox;
}

void TListingList::ShowToolbox() {
  PrepareToolbox()->popup(ui->doExtra->mapToGlobal(QPoint(0, ui->doExtra->height())));
}

// ---- Pages and queries

int TListingList::CurrentPage() const {
  // isVisibleTo(this) asks whether the widget would be visible if the form were, so the answer is
  // right even in the constructor, before the form is shown. isVisible would be false for both
  // widgets then, and the page would fall back to 0.
  if (ui->DisplayList->isVisibleTo(this))
    return ui->DisplayList->currentIndex();
  if (ui->PictureList->isVisibleTo(this))
    return ui->PictureList->currentIndex();
  return 0;
}

void TListingList::SetCurrentPage(int page) {
  (ui->PictureList->isVisibleTo(this) ? ui->PictureList : ui->DisplayList)->setCurrentIndex(page);
}

// Both builders can be called whatever the page: each opens its query only on its own page and
// only if it is closed. Coming back to a page therefore keeps its rows. BuildListingsQuery also
// renews the criteria buttons on either page.
void TListingList::pageChanged(int) {
  BuildSalesQuery();
  BuildListingsQuery();
  DisplaySortOrder();
}

void TListingList::showPicturesClick(bool on) {
  m_dm->ShowPictures = on;
  // The page is read before the visibility changes, because CurrentPage asks whichever widget is
  // visible. With signals blocked, setting that page on both widgets does not run pageChanged.
  const int page = CurrentPage();
  ui->PictureList->setVisible(on);
  ui->DisplayList->setVisible(!on);
  QSignalBlocker a(ui->PictureList), b(ui->DisplayList);
  ui->PictureList->setCurrentIndex(page);
  ui->DisplayList->setCurrentIndex(page);
}

// Closes both queries but opens only that of the current page; the other one waits until its tab
// is chosen, and until then its tab shows no counts. The thumbnails and picture marks are caches
// and are read again. Ticks hold codes, not row numbers, so they outlast the rebuild; callers that
// want them gone clear them first.
void TListingList::RefreshQueries() {
  m_dm->CloseQueries();
  ui->DisplayList->setTabText(0, QStringLiteral("Current Listings"));
  ui->PictureList->setTabText(0, QStringLiteral("Current Listings"));
  ui->DisplayList->setTabText(1, QStringLiteral("Sales History"));
  ui->PictureList->setTabText(1, QStringLiteral("Sales History"));
  for (TGalleryWallDelegate *w : m_wallDelegates)
    w->forgetThumbnails();
  for (auto &marks : m_pictureMarks)
    marks.clear();
  if (CurrentPage() == 0)
    BuildListingsQuery();
  else
    BuildSalesQuery();
}

void TListingList::BuildListingsQuery() {
  if (!m_dm->ListingsQuery.isActive() && CurrentPage() == 0) {
    // An error is shown here and goes no further. The buttons are still updated afterwards, and
    // the count is skipped if the query stayed closed.
    try {
      m_dm->OpenListings();
      applyColumns(0);
    } catch (const std::exception &e) {
      showDataError(e);
    }
  }
  updateCriteriaButtons();
  ShowListingCount();
}

void TListingList::BuildSalesQuery() {
  if (m_dm->SalesQuery.isActive() || CurrentPage() != 1)
    return;
  try {
    m_dm->OpenSales();
    applyColumns(1);
  } catch (const std::exception &e) {
    showDataError(e);
  }
  ShowSalesCount();
}

void TListingList::ShowListingCount() {
  if (!m_dm->ListingsQuery.isActive())
    return;
  // Shows ticked rows against all rows: 3 ticks among 120 listings give "Current Listings  3 /
  // 120".
  const QString text =
      QStringLiteral("Current Listings  %1 / %2").arg(m_ticks[0].size()).arg(m_dm->ListingsQuery.recordCount());
  ui->DisplayList->setTabText(0, text);
  ui->PictureList->setTabText(0, text);
}

void TListingList::ShowSalesCount() {
  if (!m_dm->SalesQuery.isActive())
    return;
  const int rows = m_dm->SalesQuery.recordCount();
  // The grid's tab also names the period of the sales; the tab of the photo wall has the counts
  // alone.
  ui->DisplayList->setTabText(
      1, QStringLiteral("Sales History  %1  %2 / %3").arg(SalesRangeLabel()).arg(m_ticks[1].size()).arg(rows));
  ui->PictureList->setTabText(1, QStringLiteral("Sales History  %1 / %2").arg(m_ticks[1].size()).arg(rows));
}

QString TListingList::SalesRangeLabel() const {
  // The qualification is needed: inside the member function the plain name would find the member
  // itself, not the free function.
  return kivo::SalesRangeLabel(m_dm->SelectionDates[TKivoStdListData::sdSoldFrom], today());
}

void TListingList::ResetGallerySelection(bool refresh) {
  m_dm->ResetGallerySelection();
  // Empties the ticks of both pages. The Select All flags are cleared with them, so that the next
  // press ticks the rows instead of clearing a selection that is already empty.
  m_ticks = {};
  m_selectAllOn = {};
  if (refresh)
    RefreshQueries();
}

// The dialog edits a copy of the criteria. If it answers false, criteria, ticks and rows stay as
// they were; if true, the ticks of both pages go, as they belong to the old rows. The buttons are
// set in either case, because a click on a checkable button has toggled it before the dialog
// opened.
void TListingList::editSelection(const std::function<bool(TGallerySelection &)> &dialog) {
  TGallerySelection s = m_dm->Criteria();
  if (dialog(s)) {
    m_dm->SetCriteria(s);
    m_ticks = {};
    RefreshQueries();
  }
  updateCriteriaButtons();
}

void TListingList::updateCriteriaButtons() {
  const TGallerySelection s = m_dm->Criteria();
  const bool area =
      kivoIni().readString(QStringLiteral("Options"), QStringLiteral("ListingSelectButtonOne")).toUpper() ==
      QLatin1String("AREA");
  ui->SelBedrooms->setChecked(area ? (s.LandAreaRange.Active || s.FloorAreaRange.Active || s.ProductionRange.Active)
                                   : s.BedroomsRange.Active != 0);
  ui->SelPrices->setChecked(s.ListPriceRange.Active || s.SalePriceRange.Active);
  ui->SelStreets->setChecked(!s.Streets.isEmpty());
  ui->SelSuburbs->setChecked(!s.Suburbs.isEmpty());
  ui->SelBuyReq->setChecked(!s.BuyerRequirements.isEmpty());
  // Follows the ticks of the extra menu rather than the criteria in `s`, so it is up while that
  // form has not been made.
  ui->SelOther->setChecked(AnyExtraListSelections());
  // Down at 1 only. The value -1, set by "Only those without Photos" in the extra menu, leaves
  // this button up.
  ui->SelPicsOnly->setChecked(s.PhotoFilter == 1);
  updateQuickStatus();
}

// ---- Quick status

void TListingList::quickStatus(const QString &letters) {
  m_dm->RecentSoldWithdrawn.Active = false;
  // One status a letter: "AC" gives the list A, C and "P" the single P. The new list replaces any
  // statuses chosen before, and the sold/withdrawn filter has just been switched off.
  QStringList statuses;
  for (QChar c : letters)
    statuses << QString(c);
  m_dm->SelectionLists[TKivoStdListData::slStatuses] = std::make_unique<QStringList>(statuses);
  m_ticks[0].clear();
  RefreshQueries();
}

void TListingList::quickRecent() {
  // Switched off before the question is asked, so cancelling the dialog also ends a filter that
  // was on. Accepting it stores the edited copy with Active set. Either way the listing ticks go
  // and the rows are read again.
  m_dm->RecentSoldWithdrawn.Active = false;
  TRecentSoldWithdrawn recent = m_dm->RecentSoldWithdrawn;
  if (ShowSoldWithdrawnDaysBack(recent)) {
    recent.Active = true;
    m_dm->RecentSoldWithdrawn = recent;
  }
  m_ticks[0].clear();
  RefreshQueries();
}

void TListingList::updateQuickStatus() {
  ui->pQuickStatus->setVisible(CurrentPage() == 0);
  // No stored list counts as an empty one.
  const auto &l = m_dm->SelectionLists[TKivoStdListData::slStatuses];
  const QStringList statuses = l ? *l : QStringList();
  const bool recent = m_dm->RecentSoldWithdrawn.Active;
  // While the sold/withdrawn filter is on, the status buttons stay up and sbQuickAsw alone is
  // down.
  ui->sbQuickP->setChecked(!recent && IsStatus(statuses, QStringLiteral("P")));
  ui->sbQuickW->setChecked(!recent && IsStatus(statuses, QStringLiteral("W")));
  ui->sbQuickS->setChecked(!recent && IsStatus(statuses, QStringLiteral("S")));
  ui->sbQuickA->setChecked(!recent && IsStatus(statuses, QStringLiteral("AC")));
  ui->sbQuickF->setChecked(!recent && IsStatus(statuses, QStringLiteral("F")));
  ui->sbQuickQ->setChecked(!recent && IsStatus(statuses, QStringLiteral("Q")));
  ui->sbQuickAsw->setChecked(recent);
}

// ---- Ticks

int TListingList::CodeOfRow(int page, int row) const {
  // The code is read as a floating-point number and rounded, since a plain cast would cut
  // 1233.9999 down to 1233 instead of giving 1234. A missing cell becomes 0.
  return int(std::llround(cell(m_models[page], row, QStringLiteral("code")).toDouble()));
}

// Ticks are kept as codes in m_ticks. Code 0 stands for "no row" and is ignored, and a code
// already there is not added again, so the size of the list is the number of ticks. The grid, its
// row indicators and the photo wall all paint from that list and are each told to repaint.
void TListingList::SetTicked(int page, int code, bool ticked) {
  if (code == 0)
    return;
  QList<int> &t = m_ticks[page];
  if (ticked && !t.contains(code))
    t.append(code);
  else if (!ticked)
    t.removeAll(code);
  gridOf(page)->viewport()->update();
  (page == 0 ? ui->DBGrid1 : ui->DBGrid2)->verticalHeader()->viewport()->update();
  (page == 0 ? ui->CurrPic : ui->SalesPic)->viewport()->update();
  if (page == 0)
    ShowListingCount();
  else
    ShowSalesCount();
}

void TListingList::ToggleRow(int page, int row) {
  const int code = CodeOfRow(page, row);
  SetTicked(page, code, !IsTicked(page, code));
}

void TListingList::ClearTicks(int page) {
  m_ticks[page].clear();
  gridOf(page)->viewport()->update();
  (page == 0 ? ui->DBGrid1 : ui->DBGrid2)->verticalHeader()->viewport()->update();
}

// Presses alternate between ticking all rows and clearing them, page by page. The flag remembers
// the last press and does not look at the ticks: after "all" and unticking one row by hand, the
// next press clears the rest.
void TListingList::SelectAllClick() {
  const int page = CurrentPage();
  m_selectAllOn[page] = !m_selectAllOn[page];
  m_ticks[page].clear();
  // Casting one side makes the whole conditional a db::Dataset reference, so the code below serves
  // either query.
  db::Dataset &q = page == 0 ? static_cast<db::Dataset &>(m_dm->ListingsQuery) : m_dm->SalesQuery;
  if (m_selectAllOn[page] && q.isActive()) {
    // The walk moves the dataset, so the code of the current row is kept and located again
    // afterwards. For an empty query the value is invalid and nothing is located.
    const QVariant back = q.isEmpty() ? QVariant() : q.field(QStringLiteral("code")).value();
    // Keeps the attached views from following each step of the walk. The controls have to be
    // enabled again on an error too, hence the catch that enables them and throws on.
    q.disableControls();
    try {
      for (q.first(); !q.eof(); q.next())
        m_ticks[page].append(int(std::llround(q.field(QStringLiteral("code")).asFloat())));
      if (back.isValid())
        q.locate(QStringLiteral("code"), back);
    } catch (...) {
      q.enableControls();
      throw;
    }
    q.enableControls();
  }
  gridOf(page)->viewport()->update();
  (page == 0 ? ui->DBGrid1 : ui->DBGrid2)->verticalHeader()->viewport()->update();
  ShowListingCount();
  ShowSalesCount();
}

void TListingList::SelectRowsWhere(const QString &kind) {
  // The new choice replaces the earlier ticks and concerns the listings only, whichever page is
  // shown.
  m_ticks[0].clear();
  db::Dataset &q = m_dm->ListingsQuery;
  const bool ils = kind == QLatin1String("REALENZ");
  if (q.isActive() && (ils || kind == QLatin1String("EXCLUSIVE") || kind == QLatin1String("TRADEME"))) {
    // The internet listing records are read once, not looked up per row.
    QSet<QString> ilsRefs;
    if (ils) {
      db::Query refs(QStringLiteral("KIVO"));
      refs.setSql(QStringLiteral("SELECT Ref FROM REALENZ_MAIN"));
      refs.open();
      for (refs.first(); !refs.eof(); refs.next())
        ilsRefs.insert(refs.field(QStringLiteral("Ref")).asString().trimmed());
    }
    const QVariant back = q.isEmpty() ? QVariant() : q.field(QStringLiteral("code")).value();
    q.disableControls();
    try {
      for (q.first(); !q.eof(); q.next()) {
        bool hit = false;
        if (ils) {
          // Both sides are trimmed, so references padded with blanks still match.
          hit = ilsRefs.contains(q.field(QStringLiteral("ref")).asString().trimmed());
        } else if (kind == QLatin1String("EXCLUSIVE")) {
          const QString type = q.field(QStringLiteral("listtype")).asString().trimmed().toUpper();
          // Auctions and tenders count as exclusive besides EX itself. A stored " auc " is trimmed
          // and put in capitals, and so it matches.
          hit = type == QLatin1String("EX") || type == QLatin1String("AUC") || type == QLatin1String("TEN");
        } else {
          hit = q.field(QStringLiteral("TradeMeSuburbID")).asInteger() != 0;
        }
        if (hit)
          m_ticks[0].append(int(std::llround(q.field(QStringLiteral("code")).asFloat())));
      }
      if (back.isValid())
        q.locate(QStringLiteral("code"), back);
    } catch (...) {
      q.enableControls();
      throw;
    }
    q.enableControls();
  }
  ui->DBGrid1->viewport()->update();
  ui->DBGrid1->verticalHeader()->viewport()->update();
  ShowListingCount();
}

void TListingList::applyColumns(int page) {
  // The queries know their fields once first opened; the grids take their columns then.
  if (m_columnsSet[page])
    return;
  // Set once for each page, so a query that RefreshQueries closes and opens again keeps the
  // columns the user has arranged.
  m_columnsSet[page] = true;
  m_models[page]->setColumns(page == 0 ? kListingFields : kSalesFields, page == 0 ? kListingTitles : kSalesTitles);
  // The grid's layout, delivered or the user's file, once the query's fields are certain: a
  // stored column the query does not have is left out. Written back when the grid goes.
  QTableView *grid = page == 0 ? ui->DBGrid1 : ui->DBGrid2;
  m_layouts[page] = new DBGridColumns(grid, m_gridModels[page]);
  m_layouts[page]->setDelivered(deliveredColumns(page));
  m_layouts[page]->keepInFile(GridLayoutFile(QLatin1String(page == 0 ? gridGalleryListings : gridGallerySales)));
}

// Asked for while rows are painted, so the mark is kept by picture name, whether or not a file was
// found, and the disk is searched once for each name until RefreshQueries clears the cache. An
// images column of 0 gives no marks, and the pictures are counted only for 3.
TGalleryPictureMark TListingList::PictureMarkOfRow(int page, int row) const {
  if (m_imagesColumn == 0)
    return {};
  const QString name =
      cell(m_models[page], row, page == 0 ? QStringLiteral("Ref") : QStringLiteral("picture")).toString().trimmed();
  if (name.isEmpty())
    return {};
  auto &marks = m_pictureMarks[page];
  const auto found = marks.constFind(name);
  if (found != marks.constEnd())
    return *found;
  const QString file = CheckForPic(name, 1, npNone);
  const TGalleryPictureMark mark = GalleryPictureMark(
      m_imagesColumn, page, file, m_imagesColumn == 3 && !file.isEmpty() ? CheckForPicNumber(name) : 0);
  marks.insert(name, mark);
  return mark;
}

void TListingList::ModifyColumns() {
  const int page = ui->DisplayList->currentIndex() == 0 ? 0 : 1;
  // A page whose query never opened has no layout yet: its columns are not known.
  if (m_layouts[page])
    ShowModifyDBGridColumns(*m_layouts[page]);
}

void TListingList::UpdatePhotos() {
  // The record counts are the totals of the two progress windows. They are read before each job
  // and captured by value, so the work on the other thread needs nothing of the form.
  const auto count = [](const char *table) {
    return db::OpenQueryField(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)),
                              QStringLiteral("KIVO"))
        .toInt();
  };
  // The checks read and write through tables of their own: each runs on a worker thread.
  const int sales = count("SALES");
  runJob(pleaseWaitView(QStringLiteral("Checking Sales Photos")),
         [sales](ProgressSink &progress) { CheckSalesPhotos(PhotoCheckProgress(progress, sales)); });
  const int listings = count("LISTINGS");
  runJob(pleaseWaitView(QStringLiteral("Checking Listings Photos")), [listings](ProgressSink &progress) {
    progress.report(
        0, listings,
        QStringLiteral("The presence of photos is automatically checked, look at Systems Maintenance -> IniSettings"));
    CheckListingPhotos(PhotoCheckProgress(progress, listings));
  });
}

QAbstractItemView *TListingList::gridOf(int page) const { return page == 0 ? ui->DBGrid1 : ui->DBGrid2; }

bool TListingList::eventFilter(QObject *watched, QEvent *event) {
  // A label has no click of its own, so the release of the mouse button stands in for one. It does
  // nothing more when there is no contact.
  if (watched == ui->ContactDetails && event->type() == QEvent::MouseButtonRelease) {
    gallerySlot([&] {
      if (m_dm->Contact.isActive() && !m_dm->Contact.isEmpty())
        contactScreens().ShowContactEntry(m_dm->Contact.field(QStringLiteral("Code")).asInteger());
    });
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Grid and wall of a page give the same number, so keys work alike in both. Any other widget
    // gives -1, and its key goes on to the base class.
    const int page = (watched == ui->DBGrid1 || watched == ui->CurrPic)    ? 0
                     : (watched == ui->DBGrid2 || watched == ui->SalesPic) ? 1
                                                                           : -1;
    if (page >= 0 && key == Qt::Key_Space) {
      gallerySlot([&] { ToggleRow(page, m_models[page]->currentRow()); });
      // The key ends here; otherwise the view would handle it as well.
      return true;
    }
    if (page >= 0 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      gallerySlot([&] { ShowListing(); });
      return true;
    }
  }
  return TStdForm::eventFilter(watched, event);
}

// ---- Sort orders

void TListingList::DisplaySortOrder() {
  const int page = CurrentPage();
  // The two pages offer different orders, so the combo is filled anew. With its signals blocked
  // the refill is not heard as a change, and the index comes from the module.
  QSignalBlocker block(ui->SortOrder);
  ui->SortOrder->clear();
  ui->SortOrder->addItems(GallerySortItems(page));
  ui->SortOrder->setCurrentIndex(page == 0 ? m_dm->ListingSortIndex : m_dm->SalesSortIndex);
  updateQuickStatus();
}

// Reached from the combo and from a click on a column title. When SetSortIndex answers false, the
// user is asked for a custom order. The combo is then set to the index, because a title click has
// not touched it.
void TListingList::SortOrderChange(int index) {
  const int page = CurrentPage();
  if (!m_dm->SetSortIndex(page, index))
    ShowSelectListingCustomSortOrder();
  {
    QSignalBlocker block(ui->SortOrder);
    ui->SortOrder->setCurrentIndex(index);
  }
  // A new order shows the same rows: the ticks stay.
  RefreshQueries();
}

void TListingList::TitleClick(int page, int column) {
  // Looked up in the grid's own model: the user may have rearranged its columns, so their
  // positions do not match those of m_models. The field and the present order then give the index
  // of the new one.
  const QString field = m_gridModels[page]->fieldOfColumn(column);
  const int current = page == 0 ? m_dm->ListingSortIndex : m_dm->SalesSortIndex;
  SortOrderChange(TitleClickSortIndex(page, field, current));
}

QColor TListingList::RowColour(int row) const {
  const TRainbowSwitches on{ui->sbRainbowBuyerReq->isChecked(), ui->sbRainbowPrice->isChecked(),
                            ui->sbRainbowbeds->isChecked()};
  // An invalid colour tells the delegate that there is nothing to paint. Without a button down or
  // without a contact there is nothing to match the listing against.
  if (!on.any() || !m_dm->Contact.isActive() || m_dm->Contact.isEmpty())
    return {};
  const DatasetModel *m = m_models[0];
  TMatchListing listing;
  listing.BuyerReq = cell(m, row, QStringLiteral("BuyerReq")).toString();
  listing.Price = std::llround(cell(m, row, QStringLiteral("currPrice")).toDouble());
  listing.Bedrooms = std::llround(cell(m, row, QStringLiteral("bedrooms")).toDouble());
  const QColor base = ui->DBGrid1->palette().color(QPalette::Base);
  const QColor c = GetListingColour(listing, MatchContactOf(m_dm->Contact), true, on, base);
  // A match that comes out as the plain background also counts as no colour.
  return c == base ? QColor() : c;
}

// ---- Batch actions

namespace {

using TGalleryWalkStep = std::function<bool(const QString &page)>;

// A walk over the ticked rows under the "Processing Listings" window. The walk works on the
// Gallery's shared module, so it stays on this thread: the window paints and its Cancel is heard
// at each row, the row's page ("Listings", "Sales") its status.
void underGalleryWalkWindow(const TGalleryTicks &ticks, const std::function<void(const TGalleryWalkStep &)> &walk) {
  // With nothing ticked the walk still runs, with an empty step and no window. Callers therefore
  // need no separate path for an empty selection.
  if (ticks.count() == 0) {
    walk({});
    return;
  }
  runJobHere(pleaseWaitView(QStringLiteral("Processing Listings")), [&](ProgressSink &progress) {
    const qint64 total = ticks.count();
    progress.report(0, total, ticks.Listings.isEmpty() ? QStringLiteral("Sales") : QStringLiteral("Listings"));
    // Called once for each row. `done` lives in the mutable lambda and counts on from call to
    // call: three ticks report 1, 2 and 3 of 3. The answer false tells the walk that Cancel was
    // pressed.
    walk([&progress, total, done = qint64(0)](const QString &page) mutable {
      progress.report(++done, total, page);
      return !progress.cancelled();
    });
  });
}

}  // namespace

// The walk is taken by value because its Step is filled in here. The result is assigned inside the
// window's job, which runs on this thread, and is complete when the window has gone.
TGalleryWalkResult TListingList::RunWalk(TGalleryWalk walk) {
  const TGalleryTicks ticks = Ticks();
  TGalleryWalkResult result;
  underGalleryWalkWindow(ticks, [&](const TGalleryWalkStep &step) {
    walk.Step = step;
    result = ProcessSelectedRows(*m_dm, ticks, walk);
  });
  return result;
}

bool TListingList::CreateTmpFile() {
  try {
    // The report module has to exist first, as it is dereferenced inside the walk. Any standard
    // exception is shown here and becomes false, so callers simply stop without a message of their
    // own.
    Create_ReportDS();
    const TGalleryTicks ticks = Ticks();
    underGalleryWalkWindow(ticks, [&](const TGalleryWalkStep &step) {
      kivo::CreateTmpFile(*m_dm, ticks, *ReportDS(), today(), nullptr, step);
    });
    return true;
  } catch (const std::exception &e) {
    showDataError(e);
    return false;
  }
}

void TListingList::PrintReports() {
  if (!CreateTmpFile())
    return;
  TReportDS &report = *ReportDS();
  // Puts the report module on the contact chosen in the Gallery, so that reports about a contact
  // use the same one.
  if (m_dm->Contact.isActive() && !m_dm->Contact.isEmpty()) {
    if (!report.Contact.isActive())
      report.Contact.open();
    report.Contact.locate(QStringLiteral("code"), m_dm->Contact.field(QStringLiteral("Code")).value());
  }
  // The row SperCurr stands on is remembered by its LinkCode and located again after the report
  // chooser, which may have moved it.
  const QString sper =
      report.SperCurr.isActive() ? report.SperCurr.field(QStringLiteral("LinkCode")).asString() : QString();
  documentServices().ShowSelectReports(QStringLiteral("LF2CGRKI"));
  if (!sper.isEmpty() && report.SperCurr.isActive())
    report.SperCurr.locate(QStringLiteral("LinkCode"), sper);
}

void TListingList::RollingPicturesClick() {
  if (!CreateTmpFile())
    return;
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  // The pages go to a folder of their own: it is emptied before every run.
  const QString folder = PrivateWorkFolder(QStringLiteral("GalleryRollingPictures"));
  // Pictures left from an earlier run would be shown among the new ones, so a folder that cannot
  // be emptied ends the run.
  if (!EmptyPrivateFolder(folder)) {
    showMessage(QStringLiteral("The pictures of the last run could not be removed from ") + folder);
    return;
  }
  const QString reports = FolderWithSlash(kivoIni().GetReportsDir());
  QString report = FindEntryNoCase(reports, QStringLiteral("rollingpics.qr2"), false);
  if (report.isEmpty())
    report = reports + QStringLiteral("rollingpics.qr2");  // the service says it is missing
  const report::ReportServiceResult made =
      report::ExportReportToBitmaps(report, folder + QStringLiteral("Roll.bmp"), ReportDS());
  if (!made.done) {
    showMessage(made.message);
    return;
  }
  listingScreens().PictureShowFromDirectory(folder, QStringLiteral("RollingPictures"));
}

void TListingList::PrintLetters() {
  QString file;
  // The conditions run from left to right: the letter is chosen first, and the ticked rows are
  // collected only if a file was chosen and WPInUse answers "STD". The Gallery comes to the front
  // again whatever the outcome.
  if (documentServices().GetLetterFileName({LetterType(LetterKind::Vendors), LetterType(LetterKind::Flyers)}, file) &&
      documentServices().WPInUse() == QLatin1String("STD") && CreateTmpFile()) {
    CreateAndInitialiseReportsStuff(QStringLiteral("L"));
    documentServices().DoLetter(file, ReportDS(), 0);
  }
  raise();
  activateWindow();
}

void TListingList::ChangeStatus() {
  if (m_ticks[0].isEmpty()) {
    showMessage(QStringLiteral("No Listings Selected"));
    return;
  }
  QString status;
  // The dialog answers through `status`; left empty, it means that nothing was chosen and the
  // listings stay unchanged.
  ShowSelectListingStatus(status);
  if (status.isEmpty())
    return;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("NEWSTATUS");
  walk.Parameter = status;
  RunWalk(walk);
  ui->DBGrid1->viewport()->update();
}

void TListingList::ChangeCategory() {
  if (m_ticks[0].isEmpty()) {
    showMessage(QStringLiteral("No Listings Selected"));
    return;
  }
  QString code;
  TfSelectDBCode chooser(QStringLiteral("CATEGORY"), this);
  if (!chooser.SelectCode(code))
    return;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("NEWCATEGORY");
  walk.Parameter = code;
  RunWalk(walk);
}

void TListingList::AddAdvertisingInsertions() {
  TAdInsData insertion;
  if (!ShowAddAdIns(insertion))
    return;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("AD");
  // Points at the local variable above, which has to live until RunWalk has returned. Messages are
  // read from the same object afterwards.
  walk.Insertion = &insertion;
  RunWalk(walk);
  if (!insertion.Messages.isEmpty())
    showMessage(insertion.Messages.join(QLatin1Char('\n')));
}

void TListingList::AddNote() {
  const bool hasContact = m_dm->Contact.isActive() && !m_dm->Contact.isEmpty();
  if (!ShowListingsAddNote(hasContact ? m_dm->Contact.field(QStringLiteral("FullName")).asString() : QString()))
    return;
  TGalleryNote note;
  // The dialog has closed, but its form is still there, and the values are read from it. The
  // contact goes into the note only if the user asked for it and the Gallery has one.
  note.Text = fListingsAddNote->Note();
  note.Completed = fListingsAddNote->Completed();
  note.Date = today();
  if (fListingsAddNote->UseContact() && hasContact)
    note.Contact = m_dm->Contact.field(QStringLiteral("Code")).asInteger();
  TGalleryWalk walk;
  walk.Code = QStringLiteral("NOTE");
  walk.Note = &note;
  RunWalk(walk);
}

void TListingList::DeleteListingsClick() {
  if (m_ticks[0].isEmpty()) {
    showMessage(QStringLiteral("No Listings To Delete"));
    return;
  }
  if (!confirm(
          QStringLiteral("Are you sure you want to DELETE all selected Listings?\nThis will also delete vendors and "
                         "ANY associated activity")))
    return;
  // Neither answer calls the deletion off; it only sets the flag that the walk is given.
  KeepOwnListings = confirm(
      QStringLiteral("Do you want to keep your own Listings\nIf you click YES your own listings will be saved"));
  TGalleryWalk walk;
  walk.Code = QStringLiteral("DEL_LISTINGS");
  walk.KeepOwnListings = KeepOwnListings;
  DeleteTicked(0, walk, DeleteListings, DeletedListingsMessage);
}

void TListingList::DeleteSalesClick() {
  if (m_ticks[1].isEmpty() || !confirm(QStringLiteral("Delete all selected Sales?")))
    return;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("DEL_SALES");
  DeleteTicked(1, walk, DeleteSales, DeletedSalesMessage);
}

// Works in two stages for either page. The first walks over the ticked rows on this thread and
// yields the codes to delete; the second hands those codes to `remove`. The two functions passed
// in decide what is deleted and how the counts are told.
void TListingList::DeleteTicked(int page, const TGalleryWalk &walk,
                                TGalleryDeleteCounts (*remove)(const QList<int> &, const std::function<bool()> &),
                                QString (*report)(const TGalleryDeleteCounts &, double)) {
  QElapsedTimer clock;
  clock.start();
  const TGalleryTicks ticks = Ticks();
  TGalleryDeleteCounts n;
  QList<int> collected;
  underGalleryWalkWindow(ticks, [&](const TGalleryWalkStep &step) {
    // `walk` is const here, so the step is set on a copy.
    TGalleryWalk collect = walk;
    collect.Step = step;
    collected = ProcessSelectedRows(*m_dm, ticks, collect).Collected;
  });
  // With nothing collected the second window is left out, but the queries are still rebuilt and
  // the message is shown.
  if (!collected.isEmpty()) {
    // The deletion runs to the end, on a worker thread (its own tables and statements): the window
    // steps once per record and its Cancel is not heard.
    const qint64 total = collected.size();
    const QString status = page == 0 ? QStringLiteral("Deleting Listings") : QStringLiteral("Deleting Sales");
    runJob(pleaseWaitView(QStringLiteral("Processing Listings")), [&](ProgressSink &progress) {
      progress.report(0, total, status);
      n = remove(collected, [&progress, total, done = qint64(0)]() mutable {
        // Answers true each time, so the deletion is never told to stop half-way.
        progress.report(++done, total);
        return true;
      });
    });
  }
  // Whatever went, also before an error, leaves the ticks and the grids.
  for (int code : collected)
    m_ticks[page].removeAll(code);
  RefreshQueries();
  // The clock counts milliseconds and the message takes seconds: 2500 becomes 2.5. The time covers
  // both stages and the rebuilding of the queries.
  showMessage(report(n, clock.elapsed() / 1000.0));
}

// ---- Rows, contacts, finds

void TListingList::ShowListing() {
  // Works on the current row, ticked or not. An empty or closed query and a row without a code
  // open nothing.
  if (CurrentPage() == 0) {
    db::Dataset &q = m_dm->ListingsQuery;
    if (q.isActive() && !q.isEmpty() && !q.field(QStringLiteral("code")).isNull())
      ShowGalleryListing(q.field(QStringLiteral("code")).asInteger());
    return;
  }
  db::Dataset &q = m_dm->SalesQuery;
  if (!q.isActive() || q.isEmpty() || q.field(QStringLiteral("code")).isNull())
    return;
  // The tables are opened on demand, and the sale is located in its table before the history is
  // shown; if it is not found, no window opens.
  if (!m_dm->sales.isActive())
    m_dm->sales.open();
  // The sales history shows the sale's property, which follows the sale.
  if (!m_dm->propSales.isActive())
    m_dm->propSales.open();
  if (m_dm->sales.locate(QStringLiteral("code"), q.field(QStringLiteral("code")).value()))
    ShowSalesHistory(q.field(QStringLiteral("code")).asString(), m_dm);
}

void TListingList::lookupContact() {
  const int code = ShowNewContactLookup();
  if (code == 0)
    return;
  if (!m_dm->Contact.isActive())
    m_dm->Contact.open();
  m_dm->Contact.locate(QStringLiteral("code"), code);
  updateContact();
  // The rainbow colours compare each listing with the contact, so a new contact means new colours
  // for the same rows.
  ui->DBGrid1->viewport()->update();
}

void TListingList::updateContact() {
  // Without a contact both texts are emptied, so that no earlier name stays on the screen.
  const bool has = m_dm->Contact.isActive() && !m_dm->Contact.isEmpty();
  ui->DBText9->setText(has ? m_dm->Contact.field(QStringLiteral("FullName")).asString() : QString());
  ui->DBText12->setText(has ? m_dm->Contact.field(QStringLiteral("Details")).asString() : QString());
}

void TListingList::findBy(int page, const QString &field, const QString &caption, const QString &prompt) {
  QString text;
  if (!inputQuery(caption, prompt, text) || text.isEmpty())
    return;
  db::Dataset &q = page == 0 ? static_cast<db::Dataset &>(m_dm->ListingsQuery) : m_dm->SalesQuery;
  if (!q.isActive())
    return;
  q.locate(field, text, db::LocateOptions{true, true});
}

void TListingList::showSql() {
  if (CurrentPage() == 1) {
    // The message about a closed query does not end the function: the text comes from the
    // statement, not from the open query, and is shown in either case.
    if (!m_dm->SalesQuery.isActive())
      showMessage(QStringLiteral("SalesQuery not active"));
    ViewTextString(m_dm->SalesStatement().Describe(), true);
  } else {
    if (!m_dm->ListingsQuery.isActive())
      showMessage(QStringLiteral("ListingsQuery not active"));
    ViewTextString(m_dm->ListingsStatement().Describe(), true);
  }
}

void TListingList::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  // Runs each time the form is shown, so permission, images column and contact are taken anew.
  // BuildListingsQuery opens the listings only if they are closed, so showing the form again keeps
  // the rows.
  gallerySlot([&] {
    const TPermission *p = UserPermission();
    // Without a permission object the SQL button is hidden.
    ui->bDebugShowSQL->setVisible(p && p->ShowSQL);
    m_imagesColumn = kivoIni().GetImagesColumn();
    const QString sper = p ? p->SperCode : QString();
    ui->lCurrentSper->setText(sper == QLatin1String("O") ? QStringLiteral("Office") : sper);
    if (!m_dm->Contact.isActive())
      m_dm->Contact.open();
    updateContact();
    BuildListingsQuery();
  });
}

// ---- What Listing Enquiry asks

db::Dataset *TListingList::listingsQuery() { return &m_dm->ListingsQuery; }

bool TListingList::currentSelected() {
  db::Dataset &q = m_dm->ListingsQuery;
  // A closed or empty query counts as not selected.
  return q.isActive() && !q.isEmpty() && IsTicked(0, q.field(QStringLiteral("code")).asInteger());
}

// Goes through SetTicked, so the grid, the photo wall and the count on the tab follow a change
// made from the other window.
void TListingList::setCurrentSelected(bool selected) {
  db::Dataset &q = m_dm->ListingsQuery;
  if (q.isActive() && !q.isEmpty())
    SetTicked(0, q.field(QStringLiteral("code")).asInteger(), selected);
}

// ---- The one form

TListingList *ListingList() { return instance(); }

// Deleting a null pointer does nothing, and the QPointer clears itself, so a second call has no
// effect.
void FreeListingList() { delete instance().data(); }

// The form is made even when the Gallery may not be used, because the contact below is located in
// either case; only showing it is held back. The answer says whether it was shown.
bool ShowGallery(int contactCode) {
  if (!instance())
    instance() = new TListingList();
  TListingList *form = instance();
  const TPermission *p = UserPermission();
  // No permission object counts as allowed. The refusal branch below can therefore use `p` without
  // testing it again.
  const bool allowed = !p || p->GalleryAllowed();
  if (allowed) {
    form->show();
    form->raise();
  } else {
    showMessage(QStringLiteral("The Gallery will not work if there has not been a transfer\nout of the office for 14 "
                               "days\n\nYou have not done a transfer for %1 days")
                    .arg(p->DaysSinceTransfer()));
  }
  // A code of 0 or less leaves the present contact as it is.
  if (contactCode > 0) {
    db::Table &contact = form->dm().Contact;
    if (!contact.isActive())
      contact.open();
    contact.locate(QStringLiteral("Code"), contactCode);
  }
  return allowed;
}

}  // namespace kivo

#include "moc_Gallery.cpp"
