// The Contact Database screen: criteria buttons, surname tabs, group buttons, the list and its highlight.
#include "contacts/ContactList.h"

#include "ui_ContactList.h"

#include "contacts/ActSel.h"
#include "contacts/BedsSel.h"
#include "contacts/CodeListSelAndOr.h"
#include "contacts/ContactEntry.h"
#include "contacts/FaxEmailSelection.h"
#include "contacts/GRCodeSel.h"
#include "contacts/SelBuyPrice.h"
#include "contacts/SelBuyReq.h"
#include "contacts/SelDate.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactEntryDS.h"
#include "data/core/DataSource.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/ExportReportData.h"
#include "data/documents/RptDS.h"
#include "data/listings/ListEnqDS.h"

#include "contacts/ContactRainbowModel.h"
#include "data/contacts/BuyerMatchColour.h"
#include "ui/DBPic.h"
#include "ui/DatasetModel.h"
#include "ui/GridColumns.h"
#include "ui/JobRunner.h"
#include "ui/ListLkup.h"
#include "ui/MaintainGridColumns.h"
#include "ui/SelLArea.h"
#include "ui/SelectDBCode.h"
#include "ui/SelectDistinceField.h"
#include "ui/ViewLarPhoto.h"
#include "ui/ViewText.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/LetterTypes.h"
#include "common/NotAvailable.h"
#include "common/Permissions.h"

#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ExchangeServices.h"
#include "services/ListingScreens.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Query.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

#include <cmath>

namespace kivo {

namespace ContactList {

// Runs a contact-picking screen: criteria narrow a list, the user highlights rows, and bulk
// operations walk the highlighted contacts. Criteria live in the data module's selection;
// RunSelection turns them into a statement, opens the list and brings the grid up to date. The
// highlight is kept as contact codes in m_highlighted, and the grid's own selection is a copy of
// it, with m_syncing stopping the two from echoing each other. Bulk operations pass through
// ProcessContacts. One form exists at a time, reached through this pointer, while the module and
// its open list can outlive it.
QPointer<TContactList> &form() {
  static QPointer<TContactList> f;
  return f;
}

// One entry of the sort box. The fields text becomes the entry's item data and goes unchanged to
// the list as its index field names, a semicolon separating the fields of a compound order, as in
// LowerStreet;LowerStNo.
struct SortOrder {
  const char *caption;
  const char *fields;
};
// The sort box's entries and the list's index field names for each.
constexpr SortOrder kSortOrders[] = {
    {"Surname Order", "LowerSurname"}, {"Last Contact", "LastContact"},     {"Post Code", "PostCode"},
    {"Price Order", "Price"},          {"Phone Number (First)", "ph1"},     {"Phone Number (Second)", "ph2"},
    {"Phone Number (Third)", "ph3"},   {"Street", "LowerStreet;LowerStNo"}, {"Address (Line Two)", "Add2"},
    {"Address (Line Three)", "Add3"},  {"Office Code", "linkCode"},         {"Agent, Surname", "Sper;LowerSurname"},
    {"Entry Date", "ENTDate"},
};

// The grid's columns as delivered, and their titles.
const QStringList kColumns{QStringLiteral("surname"),     QStringLiteral("FullName"),
                           QStringLiteral("EmailFlag"),   QStringLiteral("PhoneDetails"),
                           QStringLiteral("TypeDesc"),    QStringLiteral("LookForDescPlus"),
                           QStringLiteral("Status"),      QStringLiteral("add1"),
                           QStringLiteral("lastcontact"), QStringLiteral("ENTdate")};
// Runs parallel to kColumns: keepGridColumns pairs both lists by position, so a column added or
// moved in one must be added or moved in the other.
const QStringList kTitles{QStringLiteral("Surname"),      QStringLiteral("FullName"), QStringLiteral("E"),
                          QStringLiteral("PhoneDetails"), QStringLiteral("TypeDesc"), QStringLiteral("LookForDescPlus"),
                          QStringLiteral("Status"),       QStringLiteral("add1"),     QStringLiteral("lastcontact"),
                          QStringLiteral("ENTdate")};

const QString kSelectByNumber = QStringLiteral("Select By Number");

// The hourglass for as long as a rebuild runs, whatever ends it.
class WaitCursor {
public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
};

// A dataset's display suspended for as long as the scope lasts.
class ControlsOff {
public:
  explicit ControlsOff(db::Dataset &ds) : m_ds(ds) { m_ds.disableControls(); }
  ~ControlsOff() {
    db::restoreAfterScope(m_ds, false, [this] { m_ds.enableControls(); });
  }
  ControlsOff(const ControlsOff &) = delete;
  ControlsOff &operator=(const ControlsOff &) = delete;

private:
  db::Dataset &m_ds;
};

// Reads the Code field as a floating-point number and rounds it to the nearest integer. A null
// code comes back as 0, which callers such as ViewCurrentContact and SelectedListing pass on as it
// is, and which SelectedListing's callers read as no listing.
int wholeCode(db::Dataset &ds) {
  const db::Field f = ds.field(QStringLiteral("Code"));
  return f.isNull() ? 0 : int(std::llround(f.asFloat()));
}

// A whole number typed by the user; the old run time's conversion message when it is none.
bool wholeNumber(const QString &text, int &value) {
  bool ok = false;
  value = text.trimmed().toInt(&ok);
  if (!ok)
    messageDlg(QStringLiteral("'%1' is not a valid integer value").arg(text), MsgType::Error, Ok);
  return ok;
}

// Wraps the body of a slot so that data errors raised inside it are handled by reportingDataErrors
// in one place. A new slot that touches the database should go through it as the others do.
template <class F>
void guarded(F &&step) {
  reportingDataErrors(std::forward<F>(step));
}

}  // namespace ContactList

using namespace ContactList;

// Builds the set of dialogs the form asks its questions through. Keeping them as replaceable
// functions lets the form swap one, as its constructor does with OpenContact. The bool-returning
// ones answer true when the user accepted, and the caller stores the edited values only then.
TContactListChoosers DefaultContactListChoosers() {
  TContactListChoosers c;
  c.SelectBuyerReq = [](const QString &typeId, QStringList &codes, const QString &hint) {
    return ShowSelectBuyerReq(codes, typeId, hint);
  };
  c.BuyerPrice = [](TNumRange &range) { return ShowBuyerPrice(range, 0); };
  c.BedroomsSel = [](TNumRange &range, const QString &kind) { return ShowBedroomsSel(range, 0, kind); };
  // The form is looked up when the chooser runs, not when this table is built, because the table
  // is also filled while the form is still under construction. Without a form, or without a linked
  // listing, the listing passed is 0.
  c.ActivitySelect = [](TActivityCriteria &criteria, const QString &kind) {
    TContactList *f = ContactListForm();
    return ShowActivitySelect(criteria, 0, kind, f ? f->SelectedListing() : 0);
  };
  // The dialog works with one comma-separated text, so the labels are joined before it and split
  // after it. Empty parts are dropped, so an empty answer becomes an empty list and not a list
  // with one blank label. The and/or choice travels as 1 or 0.
  c.LabelsWithAndOr = [](QStringList &labels, quint8 &anyOf) {
    TCodeListDlgWithAndOr dlg;
    QString chosen;
    bool any = anyOf == 1;
    if (!ShowCodeListDlgWithAndOr(dlg, QStringLiteral("CONTTYPE"), labels.join(QLatin1Char(',')), chosen, any, true,
                                  true))
      return false;
    labels = chosen.split(QLatin1Char(','), Qt::SkipEmptyParts);
    anyOf = any ? 1 : 0;
    return true;
  };
  // The dialog replaces the group code with the codes picked, comma-separated: an answer of X,Y
  // becomes the two labels X and Y. On cancel the labels passed in stay untouched.
  c.GroupSelect = [](const QString &groupCode, QStringList &labels) {
    QString code = groupCode;
    if (!ShowGroupSelect(code))
      return false;
    labels = code.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return true;
  };
  c.FaxEmailSelection = [](quint8 &faxMode, quint8 &emailMode, bool &excludeOptedOut) {
    return ShowFaxEmailSelection(faxMode, emailMode, excludeOptedOut);
  };
  c.SelectLandArea = [](TNumRange &land, TNumRange &floor, TNumRange &production) {
    return ShowSelectLandArea(land, floor, production);
  };
  // An empty answer counts as a cancel, so a blank value cannot be chosen as a filter here.
  c.SelectDistinctValue = [](const QString &column, QString &value) {
    const QString chosen = ShowSelectDistinceField(QStringLiteral("contact"), column);
    if (chosen.isEmpty())
      return false;
    value = chosen;
    return true;
  };
  c.ListingLookup = [] { return ShowListingLookup(nullptr, QStringLiteral("Code")); };
  c.OpenContact = [](int code) { contactScreens().ShowContactEntry(code); };
  c.ShowListing = [](int code) { listingScreens().ShowListingEnquiry(true, true, code); };
  c.ViewText = [](const QString &text) { ViewTextString(text, true); };
  // The dialog answers with text, which is read relative to today's date. Text that gives no valid
  // date makes this return false, the same as a cancel.
  c.PopupDate = [](QDate &date) {
    const QString chosen = popupDate();
    if (chosen.isEmpty())
      return false;
    date = ReadSelDate(chosen, QDate::currentDate());
    return date.isValid();
  };
  c.SelectDBCode = [](const QString &typeId, QString &code) {
    TfSelectDBCode dlg(typeId);
    return dlg.SelectCode(code);
  };
  return c;
}

// Builds the form in an order its steps depend on: the tabs, actions and menus must exist before
// UpdateButtons and updateListingPanel set their state, and the grid before any list is shown in
// it. The module comes from CreateContactListDS and is shared, so a new form can meet a list that
// is already open.
TContactList::TContactList(QWidget *parent)
    : TStdForm(parent), ui(std::make_unique<Ui::TContactList>()), m_bulk(CreateContactListDS()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  m_module = &CreateContactListDS();
  Choosers = DefaultContactListChoosers();
  // Contact entry opened from here follows this list and ticks its highlight.
  Choosers.OpenContact = [this](int code) { OpenInContactEntry(code); };
  // A contact written elsewhere (contact entry, another screen) is read at the next activation.
  connect(&db::ChangeNotifier::instance(), &db::ChangeNotifier::tableChanged, this,
          [this](const QString &alias, const QString &table) {
            // Just a flag is set here. The reading waits for changeEvent or showEvent, where
            // MayReadContactsAgain can hold it back while a contact is being edited or a modal
            // window is up.
            if (table == QLatin1String("CONTACT") && alias == m_module->bdecdsContacts.databaseName().toUpper())
              m_contactsChanged = true;
          });

  m_nameTabs = new QTabBar(this);
  m_nameTabs->setObjectName(QStringLiteral("tcNameStart"));
  m_nameTabs->addTab(QStringLiteral("All"));
  for (char c = 'A'; c <= 'Z'; ++c)
    m_nameTabs->addTab(QString(QLatin1Char(c)));
  ui->nameStartLayout->insertWidget(0, m_nameTabs, 1);
  // Connected after the tabs are added, because the first tab added to an empty tab bar becomes
  // current and signals it, which would run the selection before the form is ready.
  connect(m_nameTabs, &QTabBar::currentChanged, this, [this](int index) { guarded([&] { SurnameTabChosen(index); }); });

  m_groupButtons = {ui->SelSB1, ui->SelSB2, ui->SelSB3, ui->SelSB4, ui->SelSB5,
                    ui->SelSB6, ui->SelSB7, ui->SelSB8, ui->SelSB9};
  // Buttons are numbered from 1 for GroupButtonClicked, which takes 1 off again to index the
  // codes. They start hidden and LoadGroupButtons shows those that have a code.
  for (int i = 0; i < m_groupButtons.size(); ++i) {
    m_groupButtons[i]->setVisible(false);
    connect(m_groupButtons[i], &QToolButton::clicked, this, [this, i] { guarded([&] { GroupButtonClicked(i + 1); }); });
  }

  const std::pair<QToolButton *, void (TContactList::*)()> criteria[] = {
      {ui->StatusSB, &TContactList::SelectStatus},
      {ui->SelPrices, &TContactList::SelectPrices},
      {ui->BuyReqSB, &TContactList::SelectBuyerRequires},
      {ui->SelBedrooms, &TContactList::SelectBedrooms},
      {ui->SelLocation, &TContactList::SelectLocation},
      {ui->SelActSB, &TContactList::SelectActivity},
      {ui->sbMultipleGroups, &TContactList::SelectMultipleGroups},
      {ui->sbClearConstraints, &TContactList::ClearConstraints},
      {ui->sbRefresh, &TContactList::RefreshDisplay},
      {ui->bbView, &TContactList::ViewCurrentContact},
      {ui->sbFindListing, &TContactList::FindListing},
  };
  // The handler is copied into the lambda under a new name, since a structured binding cannot be
  // captured directly in C++17 and the loop variable is gone by the time the button is clicked.
  for (const auto &[button, handler] : criteria)
    connect(button, &QToolButton::clicked, this, [this, h = handler] { guarded([&] { (this->*h)(); }); });
  connect(ui->bDebugShowSQL, &QToolButton::clicked, this, [this] { guarded([&] { Choosers.ViewText(SqlText()); }); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::close);

  aUseProperty = new QAction(QStringLiteral("Enabled"), this);
  aUseProperty->setObjectName(QStringLiteral("aUseProperty"));
  aUseProperty->setCheckable(true);
  aUseProperty->setToolTip(QStringLiteral("Enable Property"));
  connect(ui->cbUseProperty, &QCheckBox::clicked, this, [this](bool on) { guarded([&] { SetUseProperty(on); }); });
  aShowListing = new QAction(QStringLiteral("Show Listing"), this);
  aShowListing->setObjectName(QStringLiteral("aShowListing"));
  // As the button's default action, aShowListing lends it its text and enabled state, so disabling
  // the action in updateListingPanel greys the button too.
  ui->bShowListing->setDefaultAction(aShowListing);
  connect(aShowListing, &QAction::triggered, this,
          [this] { guarded([&] { Choosers.ShowListing(SelectedListing()); }); });

  setUpSortOrders();
  setUpMenus();
  setUpGrid();

  // As the screen starts: no price range, no fax or e-mail mode, the usual buyer statuses.
  TContactSelection &sel = Selection();
  // The selection belongs to the module and may hold values from an earlier form. These four
  // settings are put back to their starting values, with the price mode carried over, while the
  // remaining criteria stay as they were.
  sel.PriceRange = TNumRange{0, 0, 999999999, sel.PriceRange.Mode};
  sel.FaxMode = 0;
  sel.EmailMode = 0;
  sel.StatusCodes = QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("P")};
  loadOwnGroupButtons();
  ui->ListingPic->SetPicDir(kivoIni().GetPicturesDir());
  ui->ListingPic->installEventFilter(this);
  // Reads the check actions made in setUpMenus, so it cannot move above that call.
  UpdateButtons();
  updateListingPanel();
  // A form made again over the module of the run finds the list open as it was left.
  if (m_module->bdecdsContacts.isActive()) {
    // When the list is already open, showEvent may merely read it again without going through
    // RunSelection, which is the other place that sets up the columns. The layout therefore has to
    // be made here.
    keepGridColumns();
    rebuildRowCodes();
  }
  FormCreate();
}

TContactList::~TContactList() = default;

// Hands out the module's own selection by reference, even from a const form, so a change made
// through it takes effect at the next RunSelection without being stored back.
TContactSelection &TContactList::Selection() const { return m_module->Selection; }

// ---- Set-up

void TContactList::setUpSortOrders() {
  for (const SortOrder &o : kSortOrders)
    ui->cbSortOrder->addItem(QLatin1String(o.caption), QLatin1String(o.fields));
  ui->cbSortOrder->setCurrentIndex(0);
  // Connected after the box is filled, so filling it does not sort anything. A closed list needs
  // no action here: RunSelection passes the order chosen at that moment when it opens the list.
  connect(ui->cbSortOrder, &QComboBox::currentIndexChanged, this, [this] {
    guarded([&] {
      if (m_module->bdecdsContacts.isActive())
        m_module->bdecdsContacts.setIndexFieldNames(OrderFieldNames());
    });
  });
}

void TContactList::setUpMenus() {
  m_extraMenu = new QMenu(this);
  m_extraMenu->setObjectName(QStringLiteral("pmExtra"));
  m_category = m_extraMenu->addAction(QStringLiteral("Category"), this, [this] { guarded([&] { SelectCategory(); }); });
  m_style = m_extraMenu->addAction(QStringLiteral("Style"), this, [this] { guarded([&] { SelectStyle(); }); });
  m_areas = m_extraMenu->addAction(QStringLiteral("Land area, Floor area and Production"), this,
                                   [this] { guarded([&] { SelectAreas(); }); });
  m_faxEmail =
      m_extraMenu->addAction(QStringLiteral("Email / Fax"), this, [this] { guarded([&] { SelectFaxEmail(); }); });
  for (QAction *a : {m_category, m_style, m_areas, m_faxEmail})
    a->setCheckable(true);
  m_otherFieldMenu = m_extraMenu->addMenu(QStringLiteral("Filter on Other Field"));
  m_otherFieldMenu->setObjectName(QStringLiteral("pmOtherField"));
  const QStringList captions{QStringLiteral("Company"), QStringLiteral("Occupation"), QStringLiteral("Other 1"),
                             QStringLiteral("Other 2"), QStringLiteral("Other 3"),    QStringLiteral("Other 4"),
                             QStringLiteral("Other 5")};
  // The tags are shared with FilterOnOtherField: 1 is Company, 2 is Occupation and 3 to 7 are
  // Other 1 to Other 5. An action sits at index tag minus 1, which the code filling the menu below
  // relies on.
  for (int tag = 1; tag <= 7; ++tag) {
    QAction *a = m_otherFieldMenu->addAction(captions[tag - 1], this,
                                             [this, tag] { guarded([&] { FilterOnOtherField(tag); }); });
    a->setCheckable(true);
    a->setData(tag);
    m_otherFieldActions << a;
  }
  // The menu is brought up to date each time it opens, so it follows both the current filters and
  // the labels held in the system table.
  connect(m_otherFieldMenu, &QMenu::aboutToShow, this, [this] {
    guarded([&] {
      const TContactSelection &sel = Selection();
      m_otherFieldActions[0]->setChecked(!sel.CompanyValues.isEmpty());
      m_otherFieldActions[1]->setChecked(!sel.OccupationValues.isEmpty());
      Create_dmKivoGlobal();
      db::Table &system = dmKivoGlobal()->tSystemFile;
      // Label i + 1 belongs to action i + 2, the first two being Company and Occupation:
      // ContactLbl1 names the action at index 2. An empty label hides its action, so a field
      // nobody has named is not offered.
      for (int i = 0; i < 5; ++i) {
        const QString caption = system.field(QStringLiteral("ContactLbl%1").arg(i + 1)).asString();
        QAction *a = m_otherFieldActions[i + 2];
        a->setText(caption);
        a->setVisible(!caption.isEmpty());
        a->setChecked(!sel.OtherValues[size_t(i)].isEmpty());
      }
    });
  });
  m_extraMenu->addAction(QStringLiteral("Close"));
  // A click flips a checkable button by itself. UpdateButtons puts it back to what the selection
  // says before the menu appears, so opening and closing the menu leaves the button truthful.
  connect(ui->SelExtra, &QToolButton::clicked, this, [this] {
    UpdateButtons();
    m_extraMenu->popup(ui->SelExtra->mapToGlobal(QPoint(0, ui->SelExtra->height())));
  });

  m_selectAllMenu = new QMenu(this);
  m_selectAllMenu->setObjectName(QStringLiteral("pmSelectAll"));
  const std::tuple<const char *, int, int> splits[] = {
      {"1 of 2 (First Half)", 1, 2},     {"2 of 2 (Second Half)", 2, 2},   {"1 of 4 (First Quarter)", 1, 4},
      {"2 of 4 (Second Quarter)", 2, 4}, {"3 of 4 (Third Quarter)", 3, 4}, {"4 of 4 (Last Quarter)", 4, 4}};
  for (const auto &[caption, part, parts] : splits) {
    // Plain copies of the bindings, because the lambda below cannot capture structured bindings in
    // C++17.
    const int p = part, n = parts;
    m_splitActions << m_selectAllMenu->addAction(QLatin1String(caption), this,
                                                 [this, p, n] { guarded([&] { HighlightSplit(p, n); }); });
  }
  m_selectAllMenu->addAction(kSelectByNumber, this, [this] { guarded([&] { SelectByNumber(); }); });
  // Checked at each opening, as the row count changes with the list. The limit matches the one in
  // HighlightSplit: eight rows are the fewest that can be split.
  connect(m_selectAllMenu, &QMenu::aboutToShow, this, [this] {
    for (QAction *a : std::as_const(m_splitActions))
      a->setEnabled(rowCount() > 7);
  });
  ui->SelAllSB->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->SelAllSB, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { m_selectAllMenu->popup(ui->SelAllSB->mapToGlobal(at)); });
  // A left click selects or clears the whole list, while a right click opens the menu of partial
  // selections above.
  connect(ui->SelAllSB, &QToolButton::clicked, this, [this](bool down) { guarded([&] { SelectAllToggled(down); }); });

  QMenu *toolKit = new QMenu(this);
  toolKit->setObjectName(QStringLiteral("pmToolKit"));
  toolKit->addAction(QStringLiteral("Find a Name"), this, [this] { guarded([&] { FindName(); }); });
  QAction *modifyColumns = toolKit->addAction(QStringLiteral("Modify Columns"), this, [this] {
    guarded([&] {
      // The columns are known once the list has been read.
      if (m_gridColumns)
        ShowModifyDBGridColumns(*m_gridColumns);
    });
  });
  modifyColumns->setObjectName(QStringLiteral("aModifyColumns"));
  setUpToolKit(toolKit);
  ui->sbToolKit->setMenu(toolKit);
  ui->sbToolKit->setPopupMode(QToolButton::InstantPopup);
}

// Stacks the models: the dataset model reads the list, the rainbow model colours it, and the grid
// shows the rainbow. Row numbers from the grid are handed straight to the dataset model in several
// methods, so the rainbow must keep the rows in the same order and number.
void TContactList::setUpGrid() {
  m_model = new DatasetModel(&m_module->dsContacts, ui->ContTable);
  m_model->setReadOnly(true);
  // The rainbow: each row's buyer-matching colour as its background, under the highlight.
  m_rainbow = new TContactRainbowModel([this](int row) { return matchAtRow(row); },
                                       [] {
                                         // Asked for at each call instead of being remembered,
                                         // because Listing Enquiry's module may be created after
                                         // this form. Without it a null listing is passed.
                                         T__dmListingEnquiry *enquiry = dmListingEnquiry();
                                         return MatchListingOf(enquiry ? &enquiry->Listings : nullptr);
                                       },
                                       this);
  m_rainbow->setSourceModel(m_model);
  // The three buttons switch the colouring on the proxy, so no list data is read again for them.
  BindRainbowToggles(ui->sbRainbowBuyerReq, ui->sbRainbowPrice, ui->sbRainbowBeds, m_rainbow);
  QTableView *view = ui->ContTable;
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A click or the space bar toggles a row's highlight; moving with the keys leaves it alone.
  view->setSelectionMode(QAbstractItemView::MultiSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Lets eventFilter open the current contact on Return or Enter and refresh the count when a key
  // is released.
  view->installEventFilter(this);
  refuseTypeAhead(view);  // letters highlight nothing; "Find a Name" finds a surname
  connectView();

  // The list's record moving moves the grid's current row without touching the highlight.
  connect(m_model, &DatasetModel::currentRowChanged, this, [this](int row) {
    QItemSelectionModel *sel = ui->ContTable->selectionModel();
    if (row < 0 || !sel)
      return;
    // The column the user was in is kept, so following the record moves the current cell up or
    // down and not sideways. With no current cell the column is 0.
    const QModelIndex target = ui->ContTable->model()->index(row, qMax(0, sel->currentIndex().column()));
    if (sel->currentIndex() == target)
      return;
    // Setting the current index emits currentRowChanged, which would send the move back to the
    // dataset. The flag makes connectView's slot ignore it, and NoUpdate leaves the selected rows
    // alone.
    m_syncing = true;
    sel->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    ui->ContTable->scrollTo(target);
    m_syncing = false;
  });
  connect(view, &QAbstractItemView::doubleClicked, this, [this] { guarded([&] { ViewCurrentContact(); }); });
  connect(view, &QAbstractItemView::clicked, this, [this] { ShowSelectedCount(); });
  // Rows refetched or sorted anew: the highlight is shown on the rows of its codes.
  connect(&m_module->dsContacts, &DataSource::dataChanged, this, [this] {
    // The order matters: the cached codes belong to the old rows and must be dropped before
    // syncViewSelection looks up where each highlighted code now stands. The count comes last
    // because codes that have gone are removed on the way.
    rebuildRowCodes();
    syncViewSelection();
    ShowSelectedCount();
  });
}

// Puts the rainbow on the grid and connects to the grid's selection model. A view gets a new
// selection model whenever its model is set, and the old connections do not carry over, so this
// runs again after the column layout has been attached.
void TContactList::connectView() {
  QTableView *view = ui->ContTable;
  if (view->model() != m_rainbow)
    view->setModel(m_rainbow);
  QItemSelectionModel *sel = view->selectionModel();
  // The same selection model must not be connected twice, or each change of selection would be
  // handled twice.
  if (sel == m_connectedSelection)
    return;
  m_connectedSelection = sel;
  // The grid's current row moves the list's record.
  connect(sel, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
    // Ignores moves that came from the dataset: m_syncing covers those made by this form and
    // isFollowing those made inside the model. What is left is the user moving, and the record
    // follows.
    if (m_syncing || !current.isValid() || m_model->isFollowing())
      return;
    m_model->moveToRow(current.row());
  });
  connect(sel, &QItemSelectionModel::selectionChanged, this, [this] { guarded([&] { onViewSelectionChanged(); }); });
}

void TContactList::keepGridColumns() {
  // The list has its fields once it has been opened: only then can a layout name them.
  m_gridColumns = new DBGridColumns(ui->ContTable, m_model);
  // The delivered layout gives the third column, EmailFlag, a width of 24 and the others 100. It
  // is handed over together with the file that holds the user's own layout.
  GridColumns delivered;
  for (int i = 0; i < kColumns.size(); ++i)
    delivered.columns().append(GridColumn{kColumns[i], i == 2 ? 24 : 100, kTitles[i], {}});
  m_gridColumns->setDelivered(delivered);
  m_gridColumns->keepInFile(GridLayoutFile(QLatin1String(gridContactList)));
  // The layout shows its columns through the list's model; the grid keeps the rainbow over it.
  connectView();
}

// ---- The selection run

QString TContactList::OrderFieldNames() const { return ui->cbSortOrder->currentData().toString(); }

// Rebuilds the list from the current criteria. The highlight is dropped first, as it belongs to
// the previous result; RefreshDisplay is the way to read the list again and keep it. Criteria
// methods end here, directly or through afterChooser, so their values must be in the selection
// before the call.
void TContactList::RunSelection() {
  ClearHighlight();
  WaitCursor wait;
  TContactSelection &sel = Selection();
  // With no permission record the statement is built with an empty salesperson code and as if
  // acting for the office.
  const TPermission *p = UserPermission();
  const TContactListStatement statement =
      BuildContactListStatement(sel, p ? p->SperCode : QString(), p ? p->ActingAsOffice : true);
  {
    // Suspends the list's display while it is opened. The scope closes before the columns, codes
    // and highlight are worked on, so those steps meet a list whose display is on again.
    ControlsOff listDisplay(m_module->bdecdsContacts);
    m_module->OpenList(statement, OrderFieldNames(), sel.ForceReopen);
  }
  // Cleared after the list has opened. If OpenList throws, the request stays set and the next run
  // still carries it.
  sel.ForceReopen = false;
  // The layout is made once, the first time there is an open list, because the columns need the
  // list's fields.
  if (!m_gridColumns && m_module->bdecdsContacts.isActive())
    keepGridColumns();
  rebuildRowCodes();
  syncViewSelection();
  ui->SelExtra->setChecked(sel.OtherSelectionsSet());
  ShowSelectedCount();
}

// Describes the statement the list was last opened with; the text after CommandText is empty when
// there has been none.
QString TContactList::SqlText() const {
  const auto &st = m_module->ListStatement();
  return QStringLiteral("CommandText:\n") + (st ? st->Describe() : QString()) + QStringLiteral("\n\nFilter\n");
}

// A closed list counts as 0 rows, so callers can use the number without testing whether it is
// open.
int TContactList::rowCount() const {
  db::Query &list = m_module->bdecdsContacts;
  return list.isActive() ? list.recordCount() : 0;
}

// Shows the highlight against the list, for example Sel: 3/120, and lets Give Code be used just
// while something is highlighted. The null test covers a call made before setUpToolKit has created
// that action.
void TContactList::ShowSelectedCount() {
  ui->lSelCount->setText(QStringLiteral("Sel: %1/%2").arg(m_highlighted.size()).arg(rowCount()));
  if (aGiveCode)
    aGiveCode->setEnabled(!m_highlighted.isEmpty());
}

// ---- The highlight

void TContactList::rebuildRowCodes() {
  // The codes are read again when next needed: only a highlight needs every row's code.
  m_rowCodes.clear();
  m_rowCodesKnown = false;
  // The colours depend on the rows, so they are renewed even when nothing is highlighted and the
  // method returns early below.
  m_rainbow->refresh();
  // A list closed for a moment (read again) keeps the highlight for when it is open.
  if (m_highlighted.isEmpty() || !m_module->bdecdsContacts.isActive())
    return;
  // Codes no longer in the list are no longer highlighted.
  const QList<int> &codes = rowCodes();
  // A set makes each lookup quick for long lists. Removing from m_highlighted in place keeps the
  // remaining codes in the order they were highlighted.
  const QSet<int> present(codes.cbegin(), codes.cend());
  m_highlighted.erase(
      std::remove_if(m_highlighted.begin(), m_highlighted.end(), [&](int c) { return !present.contains(c); }),
      m_highlighted.end());
}

// Reads the codes of the whole list on first use and keeps them until rebuildRowCodes drops them.
// A closed list is remembered as having none, so rebuildRowCodes has to run once it is open again.
// The reference points at the member and its content changes with the next rebuild.
const QList<int> &TContactList::rowCodes() {
  if (!m_rowCodesKnown) {
    ContactListWindows &list = m_module->bdecdsContacts;
    m_rowCodes = list.isActive() ? list.codesInOrder() : QList<int>();
    m_rowCodesKnown = true;
  }
  return m_rowCodes;
}

// Uses the codes already read when there are any, and otherwise asks for this one row, which
// spares reading the whole list for a single click. A row outside the cached codes, or a null
// code, gives 0.
int TContactList::codeAtRow(int row) const {
  if (m_rowCodesKnown)
    return m_rowCodes.value(row);
  const QVariant code = m_model->rowFieldValue(row, m_module->bdecdsContacts.fieldIndex(QStringLiteral("Code")));
  return code.isNull() ? 0 : int(std::llround(code.toDouble()));
}

// Collects the three values a row is matched on. A row below 0 or a closed list gives an empty
// contact, and a missing price or bedroom count becomes 0.
TMatchContact TContactList::matchAtRow(int row) const {
  db::Query &list = m_module->bdecdsContacts;
  if (row < 0 || !list.isActive())
    return TMatchContact{};
  const auto value = [&](const char *name) {
    return m_model->rowFieldValue(row, list.fieldIndex(QLatin1String(name)));
  };
  return TMatchContact{value("LookingFor").toString(), qint64(std::llround(value("Price").toDouble())),
                       qint64(std::llround(value("Bedrooms").toDouble()))};
}

// Copies the highlight to the grid. Codes are turned into rows here, which is why a highlight
// survives sorting: code 12 highlighted on row 3 shows on row 9 if that is where it now stands.
void TContactList::syncViewSelection() {
  QItemSelectionModel *sel = ui->ContTable->selectionModel();
  if (!sel)
    return;
  QHash<int, int> rowOf;
  // With nothing highlighted the codes are not read at all, so clearing a long list costs no
  // query.
  if (!m_highlighted.isEmpty()) {
    const QList<int> &codes = rowCodes();
    for (int r = 0; r < codes.size(); ++r)
      rowOf.insert(codes[r], r);
  }
  QItemSelection selection;
  QAbstractItemModel *shown = ui->ContTable->model();
  // Rows are selected from first to last column; a model without columns still gives a last column
  // of 0 instead of -1.
  const int lastColumn = qMax(0, shown->columnCount() - 1);
  for (int code : std::as_const(m_highlighted)) {
    const int r = rowOf.value(code, -1);
    if (r >= 0)
      selection.select(shown->index(r, 0), shown->index(r, lastColumn));
  }
  // Without the flag, onViewSelectionChanged would take this as the user's doing and work the
  // highlight out again from the grid.
  m_syncing = true;
  sel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_syncing = false;
}

// The opposite direction of syncViewSelection: works out from the grid's selected rows which codes
// were added or removed by the user. Changes made by the form itself are ignored through
// m_syncing.
void TContactList::onViewSelectionChanged() {
  if (m_syncing)
    return;
  // The selection lists one index per cell, so a selected row turns up once for each column. The
  // set reduces that to row numbers.
  QItemSelectionModel *sel = ui->ContTable->selectionModel();
  QSet<int> rows;
  for (const QModelIndex &i : sel->selectedIndexes())
    rows.insert(i.row());
  // Kept in the order highlighted: those still highlighted stay where they are, new ones go last
  // in row order.
  // Many rows at once (a drag, a range) are read by their codes in one statement.
  if (rows.size() > 64)
    rowCodes();
  // Codes are collected once per row, for rows the list still has. The set serves the removal
  // below and the row map the additions.
  QSet<int> codes;
  QHash<int, int> codeOfRow;
  for (int r : std::as_const(rows))
    if (r < rowCount()) {
      const int code = codeAtRow(r);
      codeOfRow.insert(r, code);
      codes.insert(code);
    }
  m_highlighted.erase(
      std::remove_if(m_highlighted.begin(), m_highlighted.end(), [&](int c) { return !codes.contains(c); }),
      m_highlighted.end());
  // A set has no order, so the rows are sorted to add new codes from top to bottom. If 40 and 12
  // are highlighted and a drag adds row 7 with code 70 and row 3 with code 30, the result is 40,
  // 12, 30, 70.
  QList<int> added(rows.cbegin(), rows.cend());
  std::sort(added.begin(), added.end());
  for (int r : std::as_const(added))
    if (codeOfRow.contains(r) && !m_highlighted.contains(codeOfRow.value(r)))
      m_highlighted << codeOfRow.value(r);
  ShowSelectedCount();
}

void TContactList::ClearHighlight() {
  m_highlighted.clear();
  syncViewSelection();
  ShowSelectedCount();
}

// Replaces the highlight with the rows from and to, both included. The ends are cut to the list,
// so an empty list gives a last row of -1 and the loop adds nothing.
void TContactList::HighlightRows(int from, int to) {
  m_highlighted.clear();
  const QList<int> &codes = rowCodes();
  to = qMin(to, int(codes.size()) - 1);
  for (int r = qMax(0, from); r <= to; ++r)
    m_highlighted << codes[r];
  syncViewSelection();
  ShowSelectedCount();
}

// Gives the first and last row, counted from 0 and both included, of one part of n rows. With n =
// 10 the halves are 0 to 5 and 6 to 9, and the quarters 0 to 2, 3 to 5, 6 to 6 and 7 to 9. Integer
// division makes the parts uneven, but they meet without gap or overlap.
QPair<int, int> TContactList::SplitRows(int n, int part, int parts) {
  QPair<int, int> range;
  if (parts == 2) {
    range = part == 1 ? qMakePair(0, n / 2) : qMakePair(n / 2 + 1, n);
  } else {
    const int q = n / 4, h = n / 2;
    switch (part) {
    case 1: range = {0, q}; break;
    case 2: range = {q + 1, h}; break;
    case 3: range = {h + 1, 3 * q}; break;
    default: range = {3 * q + 1, n}; break;
    }
  }
  // The table's last part ends at N, one past the last row.
  range.second = qMin(range.second, n - 1);
  return range;
}

// Repeats the limit of the menu for callers that do not come through it: with 7 rows or fewer the
// highlight is left as it is.
void TContactList::HighlightSplit(int part, int parts) {
  if (rowCount() <= 7)
    return;
  const QPair<int, int> range = SplitRows(rowCount(), part, parts);
  HighlightRows(range.first, range.second);
}

// Highlights one row in every so many, for instance to take a sample. Both questions are answered
// and checked before the old highlight is cleared, so a cancel or a bad number leaves it alone.
bool TContactList::SelectByNumber() {
  QString baseText;
  if (!inputQuery(kSelectByNumber, QStringLiteral("Enter the Base Number (mod)"), baseText))
    return false;
  int base = 0;
  if (!wholeNumber(baseText, base))
    return false;
  // A base of 0 would divide by zero in the loop below, and a negative one makes no sense as a
  // step.
  if (base < 1) {
    messageDlg(QStringLiteral("The base number must be 1 or more."), MsgType::Error, Ok);
    return false;
  }
  QString remainderText;
  if (!inputQuery(kSelectByNumber, QStringLiteral("Select the remainder"), remainderText))
    return false;
  int remainder = 0;
  if (!wholeNumber(remainderText, remainder))
    return false;
  m_highlighted.clear();
  const QList<int> &codes = rowCodes();
  // Rows are counted from 1 here: base 3 with remainder 1 takes the 1st, 4th and 7th rows, and
  // remainder 0 the 3rd, 6th and 9th. A remainder that is negative or not below the base matches
  // no row, which leaves nothing highlighted.
  for (int r = 0; r < codes.size(); ++r)
    if ((r + 1) % base == remainder)
      m_highlighted << codes[r];
  syncViewSelection();
  ShowSelectedCount();
  return true;
}

// Sets the button as well, so a call from code leaves it agreeing with the list. Setting it does
// not emit clicked, so this does not call itself.
void TContactList::SelectAllToggled(bool down) {
  ui->SelAllSB->setChecked(down);
  if (down)
    HighlightRows(0, rowCount() - 1);
  else
    ClearHighlight();
}

bool TContactList::CurrentHighlighted() const {
  db::Query &list = m_module->bdecdsContacts;
  return list.isActive() && !list.isEmpty() && m_highlighted.contains(wholeCode(list));
}

// Does nothing when the row already has the wanted state. That keeps a code from being entered
// twice in m_highlighted, where removeOne would later take out just one of them.
void TContactList::SetCurrentHighlighted(bool on) {
  db::Query &list = m_module->bdecdsContacts;
  if (!list.isActive() || list.isEmpty() || CurrentHighlighted() == on)
    return;
  const int code = wholeCode(list);
  if (on)
    m_highlighted << code;
  else
    m_highlighted.removeOne(code);
  syncViewSelection();
  ShowSelectedCount();
}

void TContactList::OpenInContactEntry(int code) {
  // Contact entry keeps the link until it hides; this form may be freed before then.
  QPointer<TContactList> self(this);
  TContactDatabaseLink link;
  // The link points at the module's list and not at the form, so the list can still be followed
  // once the form is gone. The two functions below check the form each time they are called.
  link.list = &m_module->bdecdsContacts;
  link.isSelected = [self] { return self && self->CurrentHighlighted(); };
  link.setSelected = [self](bool on) {
    if (self)
      self->SetCurrentHighlighted(on);
  };
  ContactEntry().ShowFromContactDatabase(QString::number(code), link);
}

void TContactList::ToggleCurrentHighlight() {
  db::Query &list = m_module->bdecdsContacts;
  if (!list.isActive() || list.isEmpty())
    return;
  const int code = wholeCode(list);
  // removeOne reports whether the code was there, so a single call both tests and removes; if it
  // was not, it is added at the end.
  if (!m_highlighted.removeOne(code))
    m_highlighted << code;
  syncViewSelection();
  ShowSelectedCount();
}

// ---- Criteria

void TContactList::UpdateButtons() {
  // Sets the buttons and menu ticks from the selection, which alone decides their state.
  // setChecked emits no click, so no chooser opens as a result.
  const TContactSelection &sel = Selection();
  ui->StatusSB->setChecked(!sel.StatusCodes.isEmpty());
  ui->SelPrices->setChecked(sel.PriceRange.Active == 1);
  ui->BuyReqSB->setChecked(!sel.LookingForCodes.isEmpty());
  ui->SelBedrooms->setChecked(sel.BedroomRange.Active != 0);
  ui->SelLocation->setChecked(!sel.LocationCodes.isEmpty());
  ui->SelActSB->setChecked(sel.ActivityCriteria.Use == QLatin1String("Y"));
  m_category->setChecked(sel.CategorySelected());
  m_style->setChecked(sel.StyleSelected());
  m_areas->setChecked(sel.AreasSelected());
  m_faxEmail->setChecked(sel.FaxEmailSelected());
  ui->SelExtra->setChecked(sel.OtherSelectionsSet());
}

// Runs after a chooser has closed. UpdateButtons is needed after a cancel as well, because the
// click that opened the chooser may have flipped the button although the criterion did not change.
void TContactList::afterChooser(bool ok) {
  if (ok)
    RunSelection();
  UpdateButtons();
}

// The pattern of the criteria methods: the chooser edits a copy, the copy is stored when it was
// accepted, and afterChooser rebuilds the list or just restores the buttons.
void TContactList::SelectStatus() {
  QStringList codes = Selection().StatusCodes;
  const bool ok = Choosers.SelectBuyerReq(QStringLiteral("BSTATUS"), codes, QString());
  if (ok)
    Selection().StatusCodes = codes;
  afterChooser(ok);
}

void TContactList::SelectPrices() {
  TNumRange range = Selection().PriceRange;
  const bool ok = Choosers.BuyerPrice(range);
  if (ok)
    Selection().PriceRange = range;
  afterChooser(ok);
}

// Works like SelectStatus but also passes the hint left by ShowBuyersForPrice, so the chooser can
// be told what the listing's buyers should be looking for.
void TContactList::SelectBuyerRequires() {
  QStringList codes = Selection().LookingForCodes;
  const bool ok = Choosers.SelectBuyerReq(QStringLiteral("LOOKFOR"), codes, Selection().BuyerReqHint);
  if (ok)
    Selection().LookingForCodes = codes;
  afterChooser(ok);
}

void TContactList::SelectBedrooms() {
  TNumRange range = Selection().BedroomRange;
  const bool ok = Choosers.BedroomsSel(range, QStringLiteral("C"));
  if (ok)
    Selection().BedroomRange = range;
  afterChooser(ok);
}

void TContactList::SelectLocation() {
  QStringList codes = Selection().LocationCodes;
  const bool ok = Choosers.SelectBuyerReq(QStringLiteral("LOCATION"), codes, QString());
  if (ok)
    Selection().LocationCodes = codes;
  afterChooser(ok);
}

void TContactList::SelectActivity() {
  TActivityCriteria criteria = Selection().ActivityCriteria;
  if (Choosers.ActivitySelect(criteria, QStringLiteral("B")))
    Selection().ActivityCriteria = criteria;
  // Rebuilt whichever way the chooser ended.
  afterChooser(true);
}

// Sets the group labels from a dialog where several can be combined. No group button stands for
// such a choice, so they all go up.
void TContactList::SelectMultipleGroups() {
  QStringList labels = Selection().LabelCodes;
  quint8 anyOf = Selection().LabelsAnyOf;
  if (!Choosers.LabelsWithAndOr(labels, anyOf))
    return;
  // An unchanged answer skips the rebuild, which would clear the highlight for nothing. The labels
  // are compared in order, so the same labels in another order do count as a change.
  if (labels == Selection().LabelCodes && anyOf == Selection().LabelsAnyOf)
    return;
  Selection().LabelCodes = labels;
  Selection().LabelsAnyOf = anyOf;
  for (QToolButton *b : std::as_const(m_groupButtons))
    b->setChecked(false);
  RunSelection();
}

void TContactList::SelectCategory() {
  QStringList codes = Selection().CategoryCodes;
  const bool ok = Choosers.SelectBuyerReq(QStringLiteral("CATEGORY"), codes, QString());
  if (ok)
    Selection().CategoryCodes = codes;
  afterChooser(ok);
}

void TContactList::SelectStyle() {
  QStringList codes = Selection().StyleCodes;
  const bool ok = Choosers.SelectBuyerReq(QStringLiteral("STYLE"), codes, QString());
  if (ok)
    Selection().StyleCodes = codes;
  afterChooser(ok);
}

// The three ranges come from one dialog and are stored together or not at all.
void TContactList::SelectAreas() {
  TContactSelection &sel = Selection();
  TNumRange land = sel.LandAreaRange, floor = sel.FloorAreaRange, production = sel.ProductionRange;
  const bool ok = Choosers.SelectLandArea(land, floor, production);
  if (ok) {
    sel.LandAreaRange = land;
    sel.FloorAreaRange = floor;
    sel.ProductionRange = production;
  }
  afterChooser(ok);
}

void TContactList::SelectFaxEmail() {
  TContactSelection &sel = Selection();
  quint8 fax = sel.FaxMode, email = sel.EmailMode;
  bool exclude = sel.ExcludeOptedOut;
  const bool ok = Choosers.FaxEmailSelection(fax, email, exclude);
  if (ok) {
    sel.FaxMode = fax;
    sel.EmailMode = email;
    sel.ExcludeOptedOut = exclude;
  }
  afterChooser(ok);
}

// Works as a switch: a field with a filter has it cleared without a question, and a field without
// one asks for a value. The tags are those given in setUpMenus, and an unknown tag changes
// nothing.
void TContactList::FilterOnOtherField(int tag) {
  TContactSelection &sel = Selection();
  QStringList *values = nullptr;
  QString column;
  if (tag == 1) {
    values = &sel.CompanyValues;
    column = QStringLiteral("Company");
  } else if (tag == 2) {
    values = &sel.OccupationValues;
    column = QStringLiteral("Occupation");
  } else if (tag >= 3 && tag <= 7) {
    // Tag 4, for example, is the second of the other fields: it uses OtherValues[1] and the column
    // Other2.
    values = &sel.OtherValues[size_t(tag - 3)];
    column = QStringLiteral("Other%1").arg(tag - 2);
  } else {
    return;
  }
  if (!values->isEmpty()) {
    values->clear();
  } else {
    QString value;
    if (Choosers.SelectDistinctValue(column, value))
      *values = QStringList{value};
  }
  RunSelection();
}

// Gives the buttons their codes, at most as many as there are buttons. A missing or blank code
// hides its button, and the code list keeps its position so that GroupButtonClicked finds the code
// by the button's number.
void TContactList::LoadGroupButtons(const QStringList &groupCodes) {
  m_groupCodes = groupCodes.mid(0, m_groupButtons.size());
  for (int i = 0; i < m_groupButtons.size(); ++i) {
    const QString code = i < m_groupCodes.size() ? m_groupCodes[i].trimmed() : QString();
    QToolButton *b = m_groupButtons[i];
    b->setVisible(!code.isEmpty());
    // Six characters is the length of the prefix Group:, so Group:AB is shown as AB.
    b->setText(code.startsWith(QLatin1String("Group:")) ? code.mid(6).trimmed() : code);
    b->setChecked(!code.isEmpty() && Selection().LabelCodes.join(QLatin1Char(',')) == code);
  }
}

void TContactList::loadOwnGroupButtons() {
  // The same nine groups as the contact entry screen, with its hints and pictures.
  const QList<TGroupButton> groups = GroupButtons(T__dmContactEntry::GroupCodeRows());
  QStringList codes;
  for (const TGroupButton &g : groups)
    codes << g.code;
  // Has to come before the loop below, since it sets each button's text to its code and would
  // overwrite a text taken from the hint.
  LoadGroupButtons(codes);
  for (int i = 0; i < groups.size() && i < m_groupButtons.size(); ++i) {
    m_groupButtons[i]->setToolTip(groups[i].hint);
    const QIcon picture = GroupButtonPicture(groups[i]);
    if (!picture.isNull())
      m_groupButtons[i]->setIcon(picture);
    else if (!groups[i].hint.trimmed().isEmpty())
      m_groupButtons[i]->setText(groups[i].hint.trimmed());  // without a picture the label names it
  }
}

// Handles a group button by its number from 1. A plain code switches that one label on, or off
// when it is already the whole choice; a code containing Group: opens a dialog to pick labels from
// that group. A button without a code behind it is ignored.
void TContactList::GroupButtonClicked(int number) {
  if (number < 1 || number > m_groupCodes.size())
    return;
  const QString code = m_groupCodes[number - 1].trimmed();
  TContactSelection &sel = Selection();
  QToolButton *button = m_groupButtons[number - 1];
  // One group at a time: the others go up whatever this one does.
  for (QToolButton *b : std::as_const(m_groupButtons))
    if (b != button)
      b->setChecked(false);
  if (code.contains(QLatin1String("Group:"))) {
    QStringList labels;
    if (Choosers.GroupSelect(code, labels)) {
      sel.LabelCodes = labels;
      button->setChecked(true);
      RunSelection();
    } else {
      // After a cancel the labels are unchanged, so the button is set by whether any label is
      // still in force and no rebuild is needed.
      button->setChecked(!sel.LabelCodes.isEmpty());
    }
    return;
  }
  // The whole label list is compared, so a button whose code is just one of several labels
  // replaces them with its own instead of switching off.
  if (sel.LabelCodes.join(QLatin1Char(',')) != code) {
    sel.LabelCodes = QStringList{code};
    button->setChecked(true);
  } else {
    sel.LabelCodes.clear();
    button->setChecked(false);
  }
  RunSelection();
}

// Stores the tab's text as it is, a letter or All, shows it in the label and rebuilds the list.
void TContactList::SurnameTabChosen(int index) {
  const QString text = m_nameTabs->tabText(index);
  Selection().SurnameStart = text;
  ui->lNameStart->setText(text);
  RunSelection();
}

void TContactList::ClearConstraints() {
  Selection().ClearConstraintsExceptLabels();
  UpdateButtons();
  ui->SelAllSB->setChecked(false);
  // Choosing the tab that is already current emits no signal, so the rebuild is called directly in
  // that case. Otherwise the change of tab does it, and the list is rebuilt once either way.
  if (m_nameTabs->currentIndex() == 0)
    SurnameTabChosen(0);
  else
    m_nameTabs->setCurrentIndex(0);  // rebuilds
}

// Reads the same list again with its criteria unchanged. Unlike RunSelection it keeps the
// highlight, less the codes that have gone.
void TContactList::RefreshDisplay() {
  m_module->RefreshList();
  rebuildRowCodes();
  syncViewSelection();
  ShowSelectedCount();
}

void TContactList::FindName() {
  QString name;
  if (!inputQuery(QStringLiteral("Find Surname"), QStringLiteral("Enter Surname to find (Just first few letters)"),
                  name))
    return;
  if (name.isEmpty() || !m_module->bdecdsContacts.isActive())
    return;
  // Matches the start of the surname in either case, so typing smi finds Smith. The record moves
  // and the grid follows it; the highlight is not changed.
  db::LocateOptions options;
  options.caseInsensitive = true;
  options.partialKey = true;
  m_module->bdecdsContacts.locate(QStringLiteral("Surname"), name, options);
}

// Serves the View button, a double click and the Return key. It opens the contact the list stands
// on, which need not be highlighted.
void TContactList::ViewCurrentContact() {
  db::Query &list = m_module->bdecdsContacts;
  if (list.isActive() && !list.isEmpty())
    Choosers.OpenContact(wholeCode(list));
}

// ---- Buyers for a listing, the listing link

void TContactList::ShowBuyersForPrice(const QString &buyerReq, int price) {
  // Sets the list up to show buyers for one listing: the status becomes A alone, the price range
  // is set around the price, and the listing link is switched on so the rows are coloured against
  // it.
  TContactSelection &sel = Selection();
  sel.BuyerReqHint = buyerReq;
  sel.StatusCodes = QStringList{QStringLiteral("A")};
  // When no band is found for the price, the range already in the selection stays in force.
  if (const std::optional<TNumRange> band = FindBuyersPriceRange(price))
    sel.PriceRange = *band;
  SetUseProperty(true);
  UpdateButtons();
  RunSelection();
}

// Gives the code of the listing that Listing Enquiry stands on, or 0 when the link is off, the
// module does not exist, or its list is closed or empty. Callers take 0 as no listing.
int TContactList::SelectedListing() const {
  if (!m_useProperty)
    return 0;
  T__dmListingEnquiry *enquiry = dmListingEnquiry();
  if (!enquiry || !enquiry->Listings.isActive() || enquiry->Listings.isEmpty())
    return 0;
  return wholeCode(enquiry->Listings);
}

// Turns the listing link on or off and keeps the action, the check box, the panel and the row
// colours in step. The check box listens to clicked, which setChecked does not emit, so the call
// does not come round again.
void TContactList::SetUseProperty(bool on) {
  // The module must exist before the panel and the colouring below ask for it. Turning the link
  // off leaves it in place.
  if (on)
    CreateListingEnquiryDataModule();
  m_useProperty = on;
  aUseProperty->setChecked(on);
  ui->cbUseProperty->setChecked(on);
  updateListingPanel();
  m_rainbow->refresh();
}

void TContactList::FindListing() {
  const int code = Choosers.ListingLookup();
  if (code == 0)
    return;
  // The record is moved first, because SetUseProperty fills the panel from whatever listing is
  // current at that moment.
  LocateEnquiryListing(code);
  SetUseProperty(true);
}

void TContactList::updateListingPanel() {
  ui->pnlListing->setVisible(m_useProperty);
  aShowListing->setEnabled(m_useProperty);
  if (!m_useProperty)
    return;
  T__dmListingEnquiry *enquiry = dmListingEnquiry();
  // The link can be on while there is no listing to show. The text and photo are then emptied, so
  // those of the previous listing do not stay behind.
  if (!enquiry || !enquiry->Listings.isActive() || enquiry->Listings.isEmpty()) {
    ui->lListingDetails->clear();
    ui->ListingPic->setText(QString());
    return;
  }
  db::Table &l = enquiry->Listings;
  db::Table &p = enquiry->Prop;
  auto text = [](db::Dataset &ds, const char *field) { return ds.field(QLatin1String(field)).asString(); };
  const QString street =
      p.isActive() && !p.isEmpty() ? text(p, "St_No") + QLatin1Char(' ') + text(p, "Street") : QString();
  const QString category = CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), text(l, "Category").trimmed());
  // All seven values are given in a single call, which replaces the markers in one pass. Chained
  // calls would also replace a marker such as %2 occurring inside a listing's own text.
  ui->lListingDetails->setText(QStringLiteral("%1  %2  %3 Brms %4  %5  %6  %7")
                                   .arg(text(l, "Ref"), street.trimmed(), text(l, "Bedrooms"), text(l, "BedCmt"),
                                        text(l, "BuyerReq"), category,
                                        FormatMoneyNoCents(l.field(QStringLiteral("CurrPrice")).asFloat())));
  // The listing's first photo is named by its Ref.
  ui->ListingPic->setText(text(l, "Ref"));
}

// Shows whose contacts are listed: the code O appears as Office and other codes as they are. The
// tooltip is the name on the contact that has this link code and status SP, and it is empty when
// there is no code or no such contact.
void TContactList::updateSperLabel() {
  const TPermission *p = UserPermission();
  const QString code = p ? p->SperCode : QString();
  ui->lSper->setText(code == QLatin1String("O") ? QStringLiteral("Office") : code);
  QString fullName;
  if (!code.isEmpty()) {
    db::Query q(QStringLiteral("KIVO"));
    q.setSql(QStringLiteral("select Tit_Init, Surname from contact where LinkCode = :code and Status = :sp"));
    q.setParam(QStringLiteral("code"), code);
    q.setParam(QStringLiteral("sp"), QStringLiteral("SP"));
    q.open();
    if (!q.isEmpty())
      fullName = QString(q.field(QStringLiteral("Tit_Init")).asString() + QLatin1Char(' ') +
                         q.field(QStringLiteral("Surname")).asString())
                     .trimmed();
  }
  ui->lSper->setToolTip(fullName);
}

// ---- Bulk work over the highlight

void TContactList::setUpToolKit(QMenu *toolKit) {
  // One row of the tool menu. A row without a name is a separator, and a row without a handler is
  // one of the two e-mail entries, which share EmailSelected and differ in its argument.
  struct Op {
    const char *name;
    const char *caption;
    void (TContactList::*handler)();
  };
  const Op ops[] = {
      {"aAddNote", "Add Note", &TContactList::AddNote},
      {"aAddToGroup", "Add to Group", &TContactList::AddToGroup},
      {"aRemoveFromGroup", "Remove from Group", &TContactList::RemoveFromGroup},
      {"aChangeStatus", "Change Status", &TContactList::ChangeStatus},
      {"aChangePostCode", "Change Post Code", &TContactList::ChangePostCode},
      {"aSetLastContactDate", "Set Last Contact Date", &TContactList::SetLastContactDate},
      {"aChangeCategory", "Change Category", &TContactList::ChangeCategory},
      {"aChangeAgentCode", "Change Agent Code", &TContactList::ChangeAgentCode},
      {"aGiveCode", "Give Code", &TContactList::GiveCode},
      {nullptr, nullptr, nullptr},
      {"aEmailWizzard", "Send Email using Wizard", nullptr},
      {"aSendEmailNormally", "Send Email Normally", nullptr},
      {"aMassEmail", "Mass Email", &TContactList::MassEmail},
      {"aEmailToClipboard", "Put Email Address in Clipboard", &TContactList::EmailToClipboard},
      {"aSendTXTMessage", "Send TXT Message", &TContactList::SendTXTMessage},
      {nullptr, nullptr, nullptr},
      {"aExportContacts", "Export Contacts", &TContactList::ExportContacts},
      {"aExportToOutlook", "Export Contacts to Outlook", &TContactList::ExportToOutlook},
      {"aTransferContacts", "Transfer Contacts", &TContactList::TransferContacts},
      {"aCombineContacts", "Combine Contacts", &TContactList::CombineContacts},
      {"aDeleteContacts", "Delete Contacts", &TContactList::DeleteContacts},
  };
  toolKit->addSeparator();
  for (const Op &op : ops) {
    if (!op.name) {
      toolKit->addSeparator();
      continue;
    }
    QAction *a = toolKit->addAction(QLatin1String(op.caption));
    a->setObjectName(QLatin1String(op.name));
    if (op.handler)
      connect(a, &QAction::triggered, this, [this, h = op.handler] { guarded([&] { (this->*h)(); }); });
    else
      connect(a, &QAction::triggered, this,
              [this, wizard = QByteArray(op.name) == "aEmailWizzard"] { guarded([&] { EmailSelected(wizard); }); });
    // Kept so that ShowSelectedCount can switch it. The line after the loop uses the pointer
    // without a test, so the table must keep its aGiveCode row.
    if (QByteArray(op.name) == "aGiveCode")
      aGiveCode = a;
  }
  aGiveCode->setEnabled(false);

  QAction *aPrintLetter = new QAction(QStringLiteral("Print/Email Letter"), this);
  aPrintLetter->setObjectName(QStringLiteral("aPrintLetter"));
  ui->bbLetter->setDefaultAction(aPrintLetter);
  connect(aPrintLetter, &QAction::triggered, this, [this] { guarded([&] { PrintLetter(); }); });
  connect(ui->bbPrint, &QToolButton::clicked, this, [this] { guarded([&] { PrintReports(); }); });
}

// Asked at the start of operations that need contacts. On false the user has already been told, so
// the caller simply returns.
bool TContactList::needsSelection(const QString &message) {
  if (!m_highlighted.isEmpty())
    return true;
  messageDlg(message, MsgType::Error, Ok);
  return false;
}

bool TContactList::ProcessSelected(const QString &name, const QString &text, const TBulkArgument &argument) {
  return ProcessContacts(m_highlighted, name, text, argument);
}

// Walks the given codes with one bulk step; text and argument carry what that step needs, and
// gathering steps write their results through pointers in the argument. The result is the walk's
// own answer, which EmailSelected takes as false when the user aborted.
bool TContactList::ProcessContacts(const QList<int> &codes, const QString &name, const QString &text,
                                   const TBulkArgument &argument) {
  bool result = false;
  {
    // The hourglass ends with the inner block, so it is gone by the time the warning below is
    // shown.
    WaitCursor wait;
    // Set again for each walk, since the user may have moved to another listing or switched the
    // link off since the last one.
    m_bulk.Listing = SelectedListing();
    try {
      // The steps work on the contact list's shared module and may ask about a row: the walk stays
      // on this thread, the window painting and its Cancel heard at each row.
      runJobHere(pleaseWaitView(QStringLiteral("Please Wait")), [&](ProgressSink &progress) {
        result = m_bulk.ProcessSelected(codes, name, text, argument, progress);
      });
    } catch (...) {
      // A deletion that stops with an error may already have removed some contacts. The list is
      // rebuilt so that it does not show them, and the error then goes on to the caller.
      if (name == BulkStep::DelContact)
        RunSelection();
      throw;
    }
    // A refused walk changed nothing: the list and its highlight stay as they are.
    if (name == BulkStep::DelContact && !m_bulk.Refused())
      RunSelection();
  }
  // Contacts the database would not change are named together after the walk, so one refusal does
  // not interrupt the others.
  if (!m_bulk.Skipped().isEmpty())
    messageDlg(QStringLiteral("These contacts were left as they were because the database refused the change:\n") +
                   m_bulk.Skipped().join(QLatin1Char('\n')),
               MsgType::Warning, Ok);
  return result;
}

void TContactList::FillReportRows() { ProcessSelected(BulkStep::Tmp); }

void TContactList::PrintReports() {
  if (!needsSelection(QStringLiteral("Please select the contacts you wish to work with first")))
    return;
  FillReportRows();
  // BD is asked for when a listing is linked and B when none is.
  documentServices().ShowSelectReports(SelectedListing() != 0 ? QStringLiteral("BD") : QStringLiteral("B"));
}

void TContactList::PrintLetter() {
  if (!needsSelection(QStringLiteral("Please select the contacts you wish to work with first")))
    return;
  QString letter;
  if (!documentServices().GetLetterFileName({LetterType(LetterKind::Contacts)}, letter) || letter.isEmpty())
    return;
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  // The salesperson is linked before the rows are filled and the letter is made, and unlinked
  // after it, so the link lasts for this letter only.
  ReportDS()->LinkSalespersonToRows();
  FillReportRows();
  documentServices().DoLetter(letter, nullptr, 0);
  ReportDS()->UnlinkSalesperson();
}

namespace ContactList {

// The Ref of Listing Enquiry's listing and its property's address, when the list is linked.
QPair<QString, QString> linkedListing(int listing) {
  // The number only tells whether a listing is linked; the values come from the record Listing
  // Enquiry stands on. Call it with the result of SelectedListing, which has already checked that
  // the listings are open and not empty.
  if (listing == 0)
    return {};
  T__dmListingEnquiry *enquiry = dmListingEnquiry();
  if (!enquiry)
    return {};
  const QString ref = enquiry->Listings.field(QStringLiteral("Ref")).asString();
  db::Table &p = enquiry->Prop;
  const QString address = p.isActive() && !p.isEmpty()
                              ? QString(p.field(QStringLiteral("St_No")).asString() + QLatin1Char(' ') +
                                        p.field(QStringLiteral("Street")).asString())
                                    .trimmed()
                              : QString();
  return {ref, address};
}

}  // namespace ContactList

void TContactList::AddNote() {
  if (!needsSelection())
    return;
  const QString ref = linkedListing(SelectedListing()).first;
  QString note;
  TBulkArgument arg;
  // The dialog starts with the note marked as completed. It edits the fields of the argument
  // directly, and the walk then reads them from there.
  arg.Note.Completed = true;
  if (!contactScreens().ShowAddNoteDialog(ref, note, arg.Note.UseListing, arg.Note.Date, arg.Note.Completed))
    return;
  ProcessSelected(BulkStep::Note, note, arg);
}

// Adds or removes groups, depending on the step. The dialog may return several codes, and the
// highlighted contacts are walked once for each that is not blank.
void TContactList::groupOperation(const QString &step) {
  if (!needsSelection())
    return;
  QStringList codes;
  if (!Choosers.SelectBuyerReq(QStringLiteral("CONTTYPE"), codes, QString()))
    return;
  for (const QString &code : std::as_const(codes))
    if (!code.trimmed().isEmpty())
      ProcessSelected(step, code.trimmed());
  // The list stays on screen as it is; the flag goes to OpenList with the next RunSelection, so
  // the changed contacts are read then.
  Selection().ForceReopen = true;
}

void TContactList::AddToGroup() { groupOperation(BulkStep::AddType); }

void TContactList::RemoveFromGroup() { groupOperation(BulkStep::RemoveType); }

// A contact has one status, so the first code chosen is used and further ones are ignored. A blank
// one ends the operation.
void TContactList::ChangeStatus() {
  if (!needsSelection())
    return;
  QStringList codes;
  if (!Choosers.SelectBuyerReq(QStringLiteral("BSTATUS"), codes, QString()) || codes.isEmpty() ||
      codes.first().trimmed().isEmpty())
    return;
  ProcessSelected(BulkStep::ChgStat, codes.first().trimmed());
  Selection().ForceReopen = true;
}

void TContactList::ChangePostCode() {
  QString postCode;
  if (!inputQuery(QStringLiteral("Change Post Code"),
                  QStringLiteral("Enter a Post code for these contacts (Must be a number)"), postCode))
    return;
  ProcessSelected(BulkStep::PostCode, postCode);
  Selection().ForceReopen = true;
}

void TContactList::SetLastContactDate() {
  if (!needsSelection())
    return;
  QDate date;
  if (!Choosers.PopupDate(date) || !date.isValid())
    return;
  // Bulk steps take their value as text, so the date is written with day, month and four-digit
  // year.
  ProcessSelected(BulkStep::ChgContDate, date.toString(QStringLiteral("dd/MM/yyyy")));
  Selection().ForceReopen = true;
}

// Gathers the addresses, sends one message to them all as blind copies, then offers to note it on
// the contacts reached. The steps can each end it: an abort, a refusal to go on without addresses,
// or leaving the wizard or the e-mail client.
void TContactList::EmailSelected(bool wizard) {
  if (m_highlighted.isEmpty()) {
    messageDlg(QStringLiteral("Please select at least one contact to email"), MsgType::Error, Ok);
    return;
  }
  QList<TEmailMetaData::Recipient> addresses;
  TBulkArgument arg;
  // The walk fills this local list through the pointer, so the list has to live until
  // ProcessSelected returns.
  arg.Addresses = &addresses;
  if (!ProcessSelected(BulkStep::EmailBcc, QString(), arg))
    return;  // Abort: nothing is sent
  if (addresses.isEmpty() &&
      messageDlg(QStringLiteral("No one you have selected has an email address, continue anyway?"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  TEmailMetaData message;
  for (const TEmailMetaData::Recipient &r : std::as_const(addresses))
    message.BccList << r.Address;
  const int selected = SelectedListing();
  const QPair<QString, QString> listing = linkedListing(selected);
  if (selected != 0)
    message.Subject = QStringLiteral("RE: ") + listing.second;
  const TPermission *p = UserPermission();
  const QString sper = p ? p->SperCode : QString();
  // The sender is the e-mail address on the salesperson's own contact, found by link code and
  // status SP. With no salesperson code the message's sender is left as it was.
  if (!sper.isEmpty())
    message.FromAddress =
        db::OpenQueryField(QStringLiteral("SELECT email FROM contact WHERE linkcode = ? AND status = ?"),
                           QStringLiteral("KIVO"), {sper, QStringLiteral("SP")})
            .toString();
  if (wizard && !documentServices().ShowEmailWizard(-1, selected != 0 ? selected : -1, message, 1, sper))
    return;
  if (!documentServices().ShowEmailClient(message))
    return;
  // The history says mail went only where it did: to the contacts whose address is still on the
  // lists (one without a good address never got there, one the server refused was taken off).
  QList<int> reached;
  // The message is looked at after the client has finished with it, so an address removed there no
  // longer counts. A contact with two addresses is entered once and gets one note; entries without
  // a contact code are passed over.
  for (const TEmailMetaData::Recipient &r : std::as_const(addresses))
    if (r.ContactCode != 0 && !reached.contains(r.ContactCode) && HasRecipient(message, r.Address))
      reached << r.ContactCode;
  if (reached.isEmpty())
    return;
  QString note = SentEmailNote(message);
  TBulkArgument noteArg;
  noteArg.Note.Completed = true;
  // Walks the contacts reached and not the highlight, which can hold contacts without an address.
  // Closing the dialog without accepting leaves the history unwritten, although the mail has gone.
  if (contactScreens().ShowAddNoteDialog(listing.first, note, noteArg.Note.UseListing, noteArg.Note.Date,
                                         noteArg.Note.Completed))
    ProcessContacts(reached, BulkStep::Note, note, noteArg);
}

// Gathers address and greeting pairs, so that each message can be addressed personally, and passes
// them to the mass mailer.
void TContactList::MassEmail() {
  messageDlg(QStringLiteral("This process is still experimental - use at your own peril"), MsgType::Confirmation, Ok);
  QList<TMassMailRow> rows;
  TBulkArgument arg;
  arg.MassMail = &rows;
  ProcessSelected(BulkStep::Spam, QString(), arg);
  QList<QPair<QString, QString>> recipients;
  for (const TMassMailRow &r : std::as_const(rows))
    recipients << qMakePair(r.EmailAddress, r.Greeting);
  documentServices().ShowMassMailer(recipients);
}

void TContactList::EmailToClipboard() {
  if (!needsSelection(QStringLiteral("Please select atleast one contact to email")))
    return;
  QList<TEmailMetaData::Recipient> addresses;
  TBulkArgument arg;
  arg.Addresses = &addresses;
  ProcessSelected(BulkStep::EmailBcc, QString(), arg);
  // What was gathered goes to the clipboard, also after an Abort.
  QStringList lines;
  for (const TEmailMetaData::Recipient &r : std::as_const(addresses))
    lines << r.Address;
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
  messageDlg(QStringLiteral("The contact addresses you have selected are now in the clipboard.\nYou can paste these "
                            "addresses into your email client\nE.g. Outlook express or Netscape Messenger\nIMPORTANT: "
                            "Use BCC when emailing to more than one person"),
             MsgType::Information, Ok);
}

void TContactList::SendTXTMessage() {
  FillReportRows();
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  documentServices().ShowSendTXTMessages();
}

// Writes the highlighted contacts to a file the user names and returns that name. An empty result
// means a cancel or a failed write, the latter already reported, so callers must test it before
// using the file.
QString TContactList::ExportToCSV(const QStringList &fieldNames, bool includeHeaders, bool quoteEvery,
                                  bool stripCommas) {
  QString file = QStringLiteral("VendaraExport.csv");
  if (!saveFileName(QStringLiteral("Export as Comma Seperated Values"),
                    QStringLiteral("Comma Seperated Values (*.csv *.txt)"), file) ||
      file.isEmpty())
    return QString();
  if (!completeSaveName(file, QStringLiteral(".csv")))
    return QString();
  // The rows are filled once a file name is settled, so a cancelled save dialog costs no walk over
  // the contacts.
  FillReportRows();
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  // The names are resolved before anything is written: an unknown one leaves any earlier file.
  const auto columns = ResolveReportFields(*ReportDS(), fieldNames);
  QString error;
  if (!WriteReportRowsCsv(*ReportDS(), fieldNames, columns, file, {includeHeaders, quoteEvery, stripCommas}, {},
                          &error)) {
    messageDlg(error, MsgType::Error, Ok);
    return QString();
  }
  return file;
}

void TContactList::ExportContacts() {
  QStringList fields;
  bool headers = true, quote = false, strip = true;
  // The dialog answers with the target and fills in the fields and options: -2 ends the export,
  // and 1 or 2 hand the finished file on as well, 2 naming MobileDB. Other answers stop at the
  // file.
  const int target = listingScreens().ShowExportDataSets(ContactExportTemplates(), fields, headers, quote, strip);
  if (target == -2)
    return;
  const QString file = ExportToCSV(fields, headers, quote, strip);
  if ((target == 1 || target == 2) && !file.isEmpty())
    listingScreens().ExportToPilotDB(QStringLiteral("Contacts"), file, fields,
                                     target == 2 ? QStringLiteral("MobileDB") : QString());
}

void TContactList::ExportToOutlook() {
  if (!needsSelection())
    return;
  QStringList codes;
  TBulkArgument arg;
  arg.List = &codes;
  // Collects the codes of the highlighted contacts as text into the local list, which is then
  // handed to the export screen.
  ProcessSelected(BulkStep::GetCode, QString(), arg);
  contactScreens().ShowOutlookExport(codes);
}

void TContactList::DeleteContacts() {
  if (!needsSelection())
    return;
  if (messageDlg(
          QStringLiteral(
              "Delete all selected Contacts?\n\r N.B. Contacts who are linked to a listing will NOT be deleted."),
          MsgType::Confirmation, YesNo) != Yes)
    return;
  // Set before the walk because ProcessContacts rebuilds the list itself after a deletion, and
  // that rebuild must read the contacts anew.
  Selection().ForceReopen = true;
  ProcessSelected(BulkStep::DelContact);
  if (m_bulk.Refused())
    return;
  // The rebuild inside ProcessContacts cleared the flag, so it is set once more for the next one.
  Selection().ForceReopen = true;
  RefreshDisplay();
}

void TContactList::GiveCode() {
  if (m_highlighted.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Give all contacts that don't have a code a code"), MsgType::Confirmation, YesNo) ==
      Yes) {
    ProcessSelected(BulkStep::NewCode);
    Selection().ForceReopen = true;
  }
}

void TContactList::ChangeCategory() {
  if (!needsSelection())
    return;
  QString code;
  if (!Choosers.SelectDBCode(QStringLiteral("CATEGORY"), code) || code.isEmpty())
    return;
  ProcessSelected(BulkStep::Category, code);
  Selection().ForceReopen = true;
}

void TContactList::ChangeAgentCode() {
  QString code;
  if (!inputQuery(QStringLiteral("New Agent Code"), QStringLiteral("New agent Code for all selected contacts"), code))
    return;
  if (!confirm(QStringLiteral("Are you sure you want to do this?")))
    return;
  // The code is put into capitals before it is stored, so ab is written as AB.
  ProcessSelected(BulkStep::ChangeAgent, code.toUpper());
  Selection().ForceReopen = true;
}

void TContactList::CombineContacts() {
  // Combining deletes contacts: the same right as every other change to them.
  if (const TPermission *p = UserPermission(); p && !p->CanModifyContacts()) {
    showMessage(T__dmContactEntry::kNoPermission);
    return;
  }
  if (m_highlighted.size() < 2) {
    messageDlg(QStringLiteral("To Combine Contacts you need atleast 2 contacts selected"), MsgType::Error, Ok);
    return;
  }
  // A copy, because RefreshDisplay further down takes contacts that have gone out of
  // m_highlighted.
  const QList<int> codes = m_highlighted;
  m_module->OpenCloneOn(codes);
  // Returns the code of the contact that remains, or 0 when nothing was combined. After the
  // refresh the list is moved to that contact, since the one it stood on may have been merged
  // away.
  const int kept = contactScreens().ShowCombineContacts(codes);
  if (kept == 0)
    return;
  Selection().ForceReopen = true;
  RefreshDisplay();
  m_module->bdecdsContacts.locate(QStringLiteral("Code"), kept);
}

void TContactList::TransferContacts() {
  if (messageDlg(QStringLiteral("Do you want to make sure that all contacts have a code (recomended)"),
                 MsgType::Confirmation, YesNo) == Yes)
    ProcessSelected(BulkStep::NewCode);
  // Gathered after the optional step above, so codes just given to contacts are part of the
  // transfer.
  QStringList codes;
  TBulkArgument arg;
  arg.List = &codes;
  // The transfer is offered with what was gathered, also when the walk ended with an error.
  try {
    ProcessSelected(BulkStep::GetField, QStringLiteral("Code"), arg);
  } catch (...) {
    exchangeServices().ShowTransferBuyers(codes);
    throw;
  }
  exchangeServices().ShowTransferBuyers(codes);
}

// ---- Events

void TContactList::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  guarded([&] {
    TContactSelection &sel = Selection();
    // A screen shown again may be out of date, so a fresh reading is requested. It stays requested
    // if neither branch below manages to read.
    sel.ForceReopen = true;
    const TPermission *p = UserPermission();
    const QString sper = p ? p->SperCode : QString();
    ui->bDebugShowSQL->setVisible(p && p->ShowSQL);
    // The list depends on who is working, so another salesperson code calls for a full rebuild, as
    // does a closed list. Otherwise reading again is enough, and that keeps the highlight.
    if (sel.BuiltForSper != sper || !m_module->bdecdsContacts.isActive()) {
      RunSelection();
      // Stored after the rebuild, so if that fails the next showing tries again.
      sel.BuiltForSper = sper;
    } else if (MayReadContactsAgain()) {
      ReadContactsAgain();
    } else {
      // Reading is not allowed just now; the flag makes the next activation of the window try
      // again.
      m_contactsChanged = true;
    }
    updateSperLabel();
  });
}

void TContactList::ReadContactsAgain() {
  // Contacts posted elsewhere since the last reading show; the highlight and the current row stay.
  m_contactsChanged = false;
  if (!m_module->bdecdsContacts.isActive())
    return;
  RefreshDisplay();
  // The list has just been read, so the request made in showEvent is met and the next rebuild need
  // not repeat it.
  Selection().ForceReopen = false;
}

bool TContactList::MayReadContactsAgain() const {
  // Never under a contact being edited in contact entry (it may follow this list's row), nor while
  // a walk over the list waits in a modal window.
  if (QApplication::activeModalWidget())
    return false;
  // With no contact entry module nothing can be under edit, so reading is allowed.
  const T__dmContactEntry *entry = dmContactEntry();
  return !entry || !entry->IsEditing();
}

void TContactList::changeEvent(QEvent *event) {
  TStdForm::changeEvent(event);
  // This event comes both when the window becomes active and when it stops being so; the second
  // test picks the first case.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    guarded([&] {
      if (m_contactsChanged && MayReadContactsAgain())
        ReadContactsAgain();
      updateSperLabel();
      updateListingPanel();
      // The user may have moved to another listing in Listing Enquiry meanwhile, and the colours
      // depend on it.
      m_rainbow->refresh();
    });
}

bool TContactList::eventFilter(QObject *watched, QEvent *event) {
  // A click on the photo opens it large if the panel has a picture file. The event ends here
  // either way.
  if (watched == ui->ListingPic && event->type() == QEvent::MouseButtonRelease) {
    guarded([&] {
      const QString file = ui->ListingPic->GetPictureFileName();
      if (!file.isEmpty())
        ShowLargePhoto(file, Qt::WindowMaximized);
    });
    return true;
  }
  if (watched == ui->ContTable) {
    if (event->type() == QEvent::KeyPress) {
      const auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        guarded([&] { ViewCurrentContact(); });
        return true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      // Keys can change the highlight too, so the count is renewed on release. The event goes on
      // to the grid as usual.
      ShowSelectedCount();
    }
  }
  return TStdForm::eventFilter(watched, event);
}

// ---- Entry points

TContactList *CreateContactList() {
  CreateContactListDS();
  QPointer<TContactList> &f = form();
  if (!f) {
    f = new TContactList();
    // Closing hides the form and does not free it, so highlight and settings are there when it is
    // shown again. FreeContactList is what ends it.
    f->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  return f;
}

TContactList *ContactListForm() { return form().data(); }

// Deleting a null pointer does nothing, so this may be called when no form exists. The guarded
// pointer clears itself, and CreateContactList can then make a new one.
void FreeContactList() { delete form().data(); }

void ShowContactDatabase() {
  TContactList *f = CreateContactList();
  // Asked for again while it is open, it is shown again: with the contacts as they are now.
  if (f->isVisible())
    guarded([&] { f->ReadContactsAgain(); });
  f->show();
  f->raise();
  f->activateWindow();
}

void LocateEnquiryListing(int listingCode) {
  T__dmListingEnquiry &enquiry = CreateListingEnquiryDataModule();
  // Listings are opened on demand, then moved to the given code. That record is shared: it is the
  // one SelectedListing, the listing panel and the row colours go by.
  if (!enquiry.Listings.isActive())
    enquiry.Listings.open();
  enquiry.Listings.locate(QStringLiteral("Code"), listingCode);
}

}  // namespace kivo

#include "moc_ContactList.cpp"
