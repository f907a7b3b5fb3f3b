/*
 * Builds the advert, features, activity and internet pages of a listing and the toolbar that goes
 * with them, then lets a host form take them into its own containers. The controls are bound to
 * the datasets of a shared data module, and most commands run as named actions or button handlers
 * through guarded, which turns exceptions into messages. The writing aids act on the advert box
 * that last had the focus, remembered in m_advertFocus. The activity grid is filtered by two tab
 * bars and can be switched off, which closes its dataset. Placed pages still depend on this
 * object, so its destructor deletes them.
 */
#include "listings/ListingAdvertTabs.h"

#include "ui_ListingAdvertTabs.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/DataSource.h"
#include "data/listings/FeaturesPages.h"
#include "data/listings/KivoStdListDataSet.h"
#include "db/DbError.h"
#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"
#include "ui/FldEnt.h"
#include "ui/FlowLayout.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QVBoxLayout>

namespace kivo {

namespace {
namespace listing_advert_tabs {

// The activity grid's icon columns: an icon stretched over the cell when the row's value says so,
// no text.
class ActivityIconDelegate : public QStyledItemDelegate {
public:
  // shows decides from the cell's display value whether the icon is drawn, so one class serves the
  // yes/no columns and the numeric note column.
  ActivityIconDelegate(QStyle::StandardPixmap icon, std::function<bool(const QVariant &)> shows, QObject *parent)
      : QStyledItemDelegate(parent), m_icon(icon), m_shows(std::move(shows)) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QStyleOptionViewItem plain(option);
    initStyleOption(&plain, index);
    // With the text cleared the style still draws the background and the selection, so a row looks
    // the same across its icon cells.
    plain.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);
    if (m_shows(index.data(Qt::DisplayRole)))
      QApplication::style()->standardIcon(m_icon).paint(painter, option.rect);
  }

private:
  QStyle::StandardPixmap m_icon;
  std::function<bool(const QVariant &)> m_shows;
};

const QString kThesaurusNoWord = QStringLiteral("Click on a word first, then the Thesaurus button.");

// Accepts "y" and " Y " as well; a null or empty value counts as no.
bool isYes(const QVariant &v) { return v.toString().trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

// Reparents a page into a container, giving the container a layout without margins if it has none.
// A null container leaves the page where it is. The explicit show is there because a widget loses
// its visibility when it gets a new parent.
void moveInto(QWidget *page, QWidget *container) {
  if (!container)
    return;
  if (!container->layout()) {
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  container->layout()->addWidget(page);
  page->show();
}

// Insert counts as editing too, so a record just begun is carried on instead of being put into
// edit a second time.
bool editing(db::Dataset &ds) { return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert; }

// The listing's advert for what the user is writing into it: the one it has, or its first.
bool editAdvert(db::Dataset &ad) {
  // An edit already under way is kept, with whatever has been entered so far. The result is false
  // when the dataset would not enter edit or insert, and callers must then leave the fields alone.
  if (editing(ad))
    return true;
  return ad.isEmpty() ? ad.insert() : ad.edit();
}

}  // namespace listing_advert_tabs
}  // namespace

using namespace listing_advert_tabs;

// The steps depend on each other: buildActions comes first because updateActions and
// setActivityDisabled look up or rely on what it and bindFields set up, and the tab bars get their
// tabs before their signals are connected, so no filter is applied while they are being filled.
TListingAdvertTabs::TListingAdvertTabs(TKivoStdListData &module, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TListingAdvertTabs>()), m_module(module), m_actions(module) {
  ui->setupUi(this);
  // The action buttons wrap onto a second row on a narrow window: each one stays in sight.
  {
    QLayout *row = ui->pnlListingToolbar->layout();
    QList<QWidget *> buttons;
    // takeAt hands over the layout item but not the widget in it, so the buttons are collected and
    // only the items deleted.
    while (QLayoutItem *item = row->takeAt(0)) {
      if (item->widget())
        buttons << item->widget();
      delete item;
    }
    // A widget can have one layout at a time, so the old one must go before the flow layout is
    // installed.
    delete row;
    auto *flow = new TFlowLayout(ui->pnlListingToolbar);
    flow->setObjectName(QStringLiteral("flToolbar"));
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget *button : std::as_const(buttons))
      flow->addWidget(button);
  }
  buildActions();
  bindFields();
  connectButtons();

  // The position is passed on as the completion state: 0 all, 1 scheduled, 2 completed. Reordering
  // these tabs would change what the filter selects.
  for (const char *caption : {"All ", "Scheduled", "Completed"})
    ui->tcCompleted->addTab(QString::fromLatin1(caption));
  // The captions are more than labels: applyActivityFilter hands the caption of the chosen tab to
  // ActivityFilterText, so rewording one also changes the input of the filter.
  for (const char *caption :
       {"All", "Visits", "Opens", "Adverts", "Letters", "Meetings", "Notes", "Tasks", "Alterations"})
    ui->tcActivityType->addTab(QString::fromLatin1(caption));
  connect(ui->tcCompleted, &QTabBar::currentChanged, this, [this] { applyActivityFilter(); });
  connect(ui->tcActivityType, &QTabBar::currentChanged, this, [this] { applyActivityFilter(); });

  ui->bbOHContacts->setVisible(
      kivoIni().readString(QStringLiteral("Options"), QStringLiteral("OHContacts")).toUpper() == QLatin1String("TRUE"));
  const TPermission *permission = UserPermission();
  // Without a permission record the button stays hidden.
  ui->bbILS->setVisible(permission && permission->OfficeInstall);

  for (QWidget *w : {static_cast<QWidget *>(ui->dbeHeading), static_cast<QWidget *>(ui->dbreAdText),
                     static_cast<QWidget *>(ui->dbreAdFeatures), static_cast<QWidget *>(ui->dbreFeatures)}) {
    w->installEventFilter(this);
    // A text edit receives its mouse events on its viewport, so the filter has to be installed
    // there as well for right clicks to be seen.
    if (auto *edit = qobject_cast<QTextEdit *>(w))
      edit->viewport()->installEventFilter(this);
  }
  // The signal covers the whole application, so onFocusChanged also hears of focus moving in other
  // windows and dialogs.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });
  connect(ui->dbreAdText, &QTextEdit::textChanged, this, &TListingAdvertTabs::updateGauge);
  // Web link and Open2View depend on fields of the current listing, so they are checked again on a
  // move to another record, on a changed field and on a changed dataset.
  connect(&m_module.Listing_DS, &DataSource::recordChanged, this, &TListingAdvertTabs::updateActions);
  connect(&m_module.Listing_DS, &DataSource::fieldChanged, this, &TListingAdvertTabs::updateActions);
  connect(&m_module.Listing_DS, &DataSource::dataSetChanged, this, &TListingAdvertTabs::updateActions);

  // This also opens the activity dataset if the listing is already open and the setting does not
  // disable it.
  setActivityDisabled(kivoIni().readString(QStringLiteral("ListingEnquiry"), QStringLiteral("DisableActivity")) ==
                      QLatin1String("1"));
  setEditAsText(false);
  updateGauge();
  updateActions();
  refreshShowStreet();
}

// Pages are held through QPointer: if a container was destroyed first and took its page along, the
// pointer reads null and the delete does nothing.
TListingAdvertTabs::~TListingAdvertTabs() {
  // Deleting the pages below moves the focus, and the application's focus signal must not reach
  // this object once its destruction has begun.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  // Pages placed into the form's containers are no children of this object any more; they bind
  // to this object's model and actions, so they go with it.
  for (QPointer<QWidget> &page : m_placed)
    delete page.data();
}

// Moves the pages and the toolbar into the host form's containers and hides this widget, which
// from then on serves as the owner of actions, bindings and state. A container passed as null
// leaves its page here.
void TListingAdvertTabs::placeInto(QWidget *tsAdvert, QWidget *tsFeatures, QWidget *tsActivity, QWidget *tsInternet,
                                   QWidget *toolbar) {
  moveInto(ui->pageAdvert, tsAdvert);
  moveInto(ui->pageFeatures, tsFeatures);
  moveInto(ui->pageActivity, tsActivity);
  moveInto(ui->pageInternet, tsInternet);
  moveInto(ui->pnlListingToolbar, toolbar);
  // Pages that now belong to another parent are noted for the destructor, since Qt will not delete
  // them together with this object.
  for (QWidget *page : {ui->pageAdvert, ui->pageFeatures, ui->pageActivity, ui->pageInternet, ui->pnlListingToolbar})
    if (page->parent() != this)
      m_placed << page;
  hide();
}

// Actions are children of this object and not of the toolbar, so they are found by name even after
// the toolbar has been placed elsewhere. The callers in this class use the result unchecked, so
// the names must match those given in buildActions.
QAction *TListingAdvertTabs::action(const QString &name) const { return findChild<QAction *>(name); }

// Creates the commands, each under an object name by which action() and the host can find it, and
// connects them to their buttons. Commands made with a null button are reached by name alone.
void TListingAdvertTabs::buildActions() {
  // Makes one action. An empty tip falls back to the text, and the work runs through guarded, so
  // an exception does not travel into Qt's event handling.
  auto make = [this](const char *name, const char *text, const QString &tip, QAbstractButton *button,
                     std::function<void()> run) {
    auto *a = new QAction(QString::fromLatin1(text), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(tip.isEmpty() ? QString::fromLatin1(text) : tip);
    // A tool button adopts the action and follows its text, tip and enabled state. Another kind of
    // button just triggers it on a click, so its enabled state has to be set separately, as
    // updateActions does for bbOpen2View.
    if (auto *tool = qobject_cast<QToolButton *>(button))
      tool->setDefaultAction(a);
    else if (button)
      connect(button, &QAbstractButton::clicked, a, &QAction::trigger);
    connect(a, &QAction::triggered, this, [this, run = std::move(run)] { guarded(run); });
    return a;
  };
  // The writing aids of the advert (subsystem 4 and the speech and composer screens).
  make("aSpellCheck", "Spell Check", QStringLiteral("Spell Check"), ui->sbSpellCheck, [this] { spellCheck(false); });
  make("aThesaurus", "Thesaurus",
       QStringLiteral("Thesaurus|Use this to suggest alternative words (click on the word, then the button)"),
       ui->sbThesaurus, [this] { spellCheck(true); });
  make("aReadAdvert", "Read Aloud",
       QStringLiteral("Read Aloud|This will read the Heading, Text or Features depending where the cursor is."),
       ui->sbReadAdvert, [this] { readAloud(); });
  make("aAdvertComposer", "Advert Composer", QStringLiteral("Advert Composer"), ui->sbAdvertComposer,
       [this] { compose(); });

  auto *print =
      make("PrintReports", "Print Reports", QString(), ui->tbPrintReports, [this] { m_actions.PrintReports(); });
  print->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  print->setShortcutContext(Qt::WindowShortcut);
  // On the toolbar, which stays in the form's window once placed: this holder is hidden then.
  ui->pnlListingToolbar->addAction(print);
  make("aAppointmentsAndTasks", "Appointments and Tasks", QString(), ui->tbAppointmentsAndTasks,
       [this] { m_actions.AppointmentsAndTasks(); });
  make("aPrintLetters", "Print/Email Letters",
       QStringLiteral("Print/Email Letters|From here you can print letters and/or email them to the vendor"),
       ui->tbPrintLetters, [this] { m_actions.PrintLetters(); });
  make("aEmailButton", "Email", QStringLiteral("Create an email about this Listing"), ui->tbEmail, [this] {
    // emailImage is looked at when the action runs, so a host may set it after construction;
    // without it the standard screen is used.
    m_actions.EmailListing(emailImage ? emailImage
                                      : std::function<void()>([] { listingScreens().ShowCreateEmailImage(); }));
  });
  make("aSendVendorEmail", "Email Vendor", QStringLiteral("Send an email to the vendor"), nullptr,
       [this] { m_actions.SendVendorEmail(); });
  make("aFindBuyers", "Find Buyers for this listing", QString(), ui->tbFindBuyers, [this] { m_actions.FindBuyers(); });
  make("aPrepareCMA", "CMA", QStringLiteral("Prepare a CMA for this Listing"), ui->tbPrepareCMA,
       [this] { m_actions.PrepareCMA(); });
  make("aPrepareSalesContract", "Prepare Sales Contract", QString(), ui->tbPrepareSalesContract,
       [this] { m_actions.PrepareSalesContract(); });
  make("aWebLink", "Web Link", QStringLiteral("Show Web site related to this property"), ui->tbWebLink,
       [this] { m_actions.OpenWebLink(); });
  make("aOpen2View", "Open2View Page", QStringLiteral("Show the Open2View page of this property"), ui->bbOpen2View,
       [this] { OpenUrl(Open2ViewPageUrl(m_module.Listings.field(QStringLiteral("Open2ViewNumber")).asInteger())); });
  // The portal's suburb picker, for the address page's button.
  make("aLookupAllvaneRegionSuburb", "...", QStringLiteral("Look up the Allvane region and suburb"), nullptr, [this] {
    QString suburb;
    QString region;
    if (!listingScreens().SelectAllvaneSuburb(suburb, region))
      return;
    db::Dataset &prop = m_module.Prop;
    if (!editing(prop) && !prop.edit())
      return;  // no property to give it to
    // The picked values go into the property record being edited and are not posted here, so they
    // are saved or cancelled with the rest of that record.
    prop.field(QStringLiteral("Suburb")).setAsString(suburb);
    prop.field(QStringLiteral("District")).setAsString(region);
  });
  // The writing aids start disabled, as no advert box has had the focus yet; onFocusChanged
  // enables them.
  for (const char *name : {"aSpellCheck", "aThesaurus", "aReadAdvert", "aAdvertComposer"})
    action(QString::fromLatin1(name))->setEnabled(false);
  // Shared by m_actions and the handlers in this class after something may have added or changed
  // activities. A dataset closed by setActivityDisabled is left closed, as refreshing needs an
  // open one.
  m_actions.activityChanged = [this] {
    if (m_module.Activity.isActive())
      m_module.Activity.refresh();
  };
}

void TListingAdvertTabs::bindFields() {
  TKivoStdListData &m = m_module;
  bindField(ui->dbeHeading, &m.AdText_DS, QStringLiteral("Heading"));
  bindField(ui->dbreAdText, &m.AdText_DS, QStringLiteral("Text"));
  bindField(ui->dbreAdFeatures, &m.AdText_DS, QStringLiteral("AdFeatures"));
  // Features is bound twice, to this read-only view and to the plain editor on the next line;
  // setEditAsText decides which of the two is visible.
  bindField(ui->dbreFeatures, &m.AdText_DS, QStringLiteral("Features"))->setReadOnly(true);
  bindField(ui->dbmFeatures, &m.AdText_DS, QStringLiteral("Features"));
  bindField(ui->dbmOtherFeatures, &m.AdText_DS, QStringLiteral("OtherFeatures"));
  bindField(ui->dbeCmaComment, &m.Listing_DS, QStringLiteral("CmaComment"));
  bindField(ui->dbeNextOHDate, &m.Listing_DS, QStringLiteral("NextOHDate"));
  bindField(ui->dbeRealENZNumber, &m.Listing_DS, QStringLiteral("RealENZNumber"));
  bindField(ui->dbeOpen2ViewNumber, &m.Listing_DS, QStringLiteral("Open2ViewNumber"));
  bindField(ui->dbeTradeMeSuburbID, &m.Prop_DS, QStringLiteral("TradeMeSuburbID"));
  bindField(ui->dbeAllvaneUniqueID, &m.Listing_DS, QStringLiteral("AllvaneUniqueID"));
  bindField(ui->dbcbTradeMeFeatured, &m.Listing_DS, QStringLiteral("TradeMeFeatured"));

  m_activityModel = new DatasetModel(&m.Activity_DS, this);
  m_activityModel->setReadOnly(true);
  // The field names and the captions below pair up by position. The icon delegates are attached by
  // column number, so moving ShowOn, Completed or Note means changing the 2, 3 and 4 further down.
  m_activityModel->setColumns(
      {QStringLiteral("TypeID"), QStringLiteral("Date_"), QStringLiteral("ShowOn"), QStringLiteral("Completed"),
       QStringLiteral("Note"), QStringLiteral("DescPlus"), QStringLiteral("ContactName")},
      {QStringLiteral("Type"), QStringLiteral("Date_"), QStringLiteral("Cal"), QStringLiteral("Com"), QString(),
       QStringLiteral("Description"), QStringLiteral("ContactName")});
  ui->dbgActivity->setModel(m_activityModel);
  new GridLink(ui->dbgActivity, m_activityModel);
  // A view does not take ownership of its delegates, so they are given this object as parent.
  ui->dbgActivity->setItemDelegateForColumn(2,
                                            new ActivityIconDelegate(QStyle::SP_FileDialogDetailedView, isYes, this));
  ui->dbgActivity->setItemDelegateForColumn(3, new ActivityIconDelegate(QStyle::SP_DialogApplyButton, isYes, this));
  // A note is marked when its value reads as a number above 0; 0, null or a text that is not a
  // number shows no icon.
  ui->dbgActivity->setItemDelegateForColumn(
      4, new ActivityIconDelegate(
             QStyle::SP_FileIcon, [](const QVariant &v) { return v.toDouble() > 0; }, this));
  ui->dbgActivity->horizontalHeader()->setStretchLastSection(true);
}

// Connects the buttons that have no action of their own. Handlers that do database work or open
// screens are wrapped in guarded, and those that may add activities finish with activityChanged to
// bring the grid up to date.
void TListingAdvertTabs::connectButtons() {
  connect(ui->dbgActivity, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { editActivity(); }); });
  connect(ui->bbEditActivity, &QPushButton::clicked, this, [this] { guarded([this] { editActivity(); }); });
  connect(ui->bbAddActivity, &QPushButton::clicked, this, [this] {
    guarded([this] {
      // The addActivity hook, when set, takes the place of the standard screen; the refreshes
      // afterwards run in both cases.
      if (addActivity)
        addActivity(vendorCode(), listingCode());
      else
        contactScreens().ShowAddActivityRefresh(vendorCode(), listingCode(), 0, &m_module.Activity);
      m_actions.activityChanged();
      m_module.Listings.refresh();
    });
  });
  connect(ui->bbDeleteActivity, &QPushButton::clicked, this, [this] { guarded([this] { deleteActivity(); }); });
  connect(ui->bbOHContacts, &QPushButton::clicked, this, [this] {
    guarded([this] {
      contactScreens().ShowOHContacts(QString::number(listingCode()));
      m_actions.activityChanged();
    });
  });
  connect(ui->bbSmartLetter, &QPushButton::clicked, this, [this] {
    guarded([this] {
      contactScreens().ShowSmartLetterAdd(vendorCode(), listingCode());
      m_actions.activityChanged();
    });
  });
  connect(ui->bbFromTemplate, &QPushButton::clicked, this, [this] {
    guarded([this] {
      const QString chosen = contactScreens().SelectTemplate(QStringLiteral("L"));
      // Cancelling the template choice gives an empty name and skips the templater, and the grid
      // is refreshed only if the templater reports success.
      if (!chosen.isEmpty() && contactScreens().ShowTaskTemplater(vendorCode(), listingCode(), chosen))
        m_actions.activityChanged();
    });
  });
  connect(ui->bbNewTemplate, &QPushButton::clicked, this, [this] {
    guarded([this] { contactScreens().ShowTaskTemplateFromActivity(m_module.Activity, QStringLiteral("L")); });
  });
  connect(ui->cbDisableActivity, &QCheckBox::toggled, this,
          [this](bool on) { guarded([this, on] { setActivityDisabled(on); }); });
  connect(ui->cbEditAsText, &QCheckBox::toggled, this, [this](bool on) { setEditAsText(on); });
  connect(ui->bbEditFeatures, &QPushButton::clicked, this, [this] { guarded([this] { editFeaturesClicked(); }); });
  connect(ui->bbClearFeatures, &QPushButton::clicked, this, [this] { guarded([this] { clearFeatures(); }); });
  connect(ui->bShowHideStreet, &QPushButton::clicked, this, [this] {
    guarded([this] {
      // The toggle returns the caption and hint that fit the new state, so the button does not
      // have to work them out.
      const TShowStreetText t = m_actions.ToggleShowStreet();
      ui->bShowHideStreet->setText(t.Caption);
      ui->bShowHideStreet->setToolTip(t.Hint);
    });
  });
  connect(ui->bbMoreAdds, &QPushButton::clicked, this, [this] {
    guarded([this] {
      listingScreens().ShowAdditionalAdvertising(listingCode());
      // The extra adverts are edited on another screen, so the advert dataset is read again to
      // show what was stored there.
      m_module.AdText.refresh();
    });
  });
  connect(ui->sbTradeMeSuburb, &QToolButton::clicked, this, [this] {
    guarded([this] {
      // 0 means no suburb was chosen, and the stored ID is then left as it is.
      const int id = listingScreens().SelectTradeMeSuburb();
      if (id == 0)
        return;
      db::Dataset &prop = m_module.Prop;
      if (!editing(prop) && !prop.edit())
        return;  // no property to give it to
      prop.field(QStringLiteral("TradeMeSuburbID")).setAsInteger(id);
    });
  });
  connect(ui->bbILS, &QPushButton::clicked, this, [this] {
    guarded([this] { listingScreens().ShowILSEntry(m_module.Listings.field(QStringLiteral("Ref")).asString()); });
  });
  connect(ui->bbAlterations, &QPushButton::clicked, this,
          [this] { guarded([this] { m_actions.ShowListingAlterations(); }); });
}

// Runs work and keeps exceptions from leaving a Qt slot, which Qt does not support. db::Abort is
// caught first and ends the action quietly; a std::exception is shown as a data error, and
// anything else gets a general message.
void TListingAdvertTabs::guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const db::Abort &) {
  } catch (const std::exception &e) {
    showDataError(e);
  } catch (...) {
    showMessage(QStringLiteral("The action could not be completed."));
  }
}

// 0 stands for no open listing, which spares the callers a check before reading the field;
// listingCode works the same way.
int TListingAdvertTabs::vendorCode() const {
  return m_module.Listings.isActive() ? m_module.Listings.field(QStringLiteral("Vendor")).asInteger() : 0;
}

int TListingAdvertTabs::listingCode() const {
  return m_module.Listings.isActive() ? m_module.Listings.field(QStringLiteral("Code")).asInteger() : 0;
}

// ---- Advert

void TListingAdvertTabs::updateGauge() {
  // Works on the text in the box rather than the field, so the gauge moves with each change before
  // anything is written to the record.
  const TAdvertGauge gauge = AdvertGauge(ui->dbreAdText->toPlainText());
  ui->pbWords->setVisible(gauge.Visible);
  ui->lblWords->setVisible(gauge.Visible);
  ui->pbWords->setValue(gauge.Position);
  ui->lblWords->setText(gauge.Label);
  // Any colour other than green or yellow ends up red.
  const QColor colour = gauge.Colour == GaugeColour::Green    ? QColor(Qt::green)
                        : gauge.Colour == GaugeColour::Yellow ? QColor(Qt::yellow)
                                                              : QColor(Qt::red);
  QPalette palette = ui->pbWords->palette();
  // Highlight is the palette role styles commonly use for the filled part of a progress bar.
  palette.setColor(QPalette::Highlight, colour);
  ui->pbWords->setPalette(palette);
  // The colour is also kept as a readable property, "#00ff00" for green, so it can be queried
  // without taking the palette apart.
  ui->pbWords->setProperty("gaugeColour", colour.name());
}

// A right press gives its box the focus, so onFocusChanged has made that box the target of the
// writing aids. The event itself is passed on, and the context menu still works.
bool TListingAdvertTabs::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
    QWidget *target = qobject_cast<QWidget *>(watched);
    // A press inside a text edit is reported for its viewport; the focus belongs to the edit
    // around it.
    if (target && target->parentWidget() && qobject_cast<QTextEdit *>(target->parentWidget()))
      target = target->parentWidget();
    if (target)
      target->setFocus(Qt::MouseFocusReason);
  }
  return QWidget::eventFilter(watched, event);
}

// Remembers which advert box the writing aids work on. A null widget means that the application
// has no focus widget, for instance when another program is in front, and the target is then kept.
void TListingAdvertTabs::onFocusChanged(QWidget *now) {
  if (!now)
    return;
  if (now == ui->dbeHeading || now == ui->dbreAdText || now == ui->dbreAdFeatures) {
    m_advertFocus = now;
  } else if (!qobject_cast<QToolButton *>(now)) {
    m_advertFocus = nullptr;  // a tool button keeps the control it acts on
  }
  for (const char *name : {"aSpellCheck", "aThesaurus", "aReadAdvert", "aAdvertComposer"})
    action(QString::fromLatin1(name))->setEnabled(m_advertFocus);
}

// Checks the spelling or looks up a synonym in the box last used. The heading is changed through
// its field, the text boxes through a cursor in the document. A service that returns false leaves
// the text as it was.
void TListingAdvertTabs::spellCheck(bool thesaurus) {
  // Copied because a window opened by the service can take the focus and so change m_advertFocus.
  QWidget *target = m_advertFocus;
  if (!target)
    return;
  DocumentServices &documents = documentServices();
  if (target == ui->dbeHeading) {
    db::Dataset &ad = m_module.AdText;
    if (!editAdvert(ad))
      return;
    QLineEdit *heading = ui->dbeHeading;
    QString text = heading->text();
    if (!thesaurus) {
      if (documents.SpellCheckText(text))
        ad.field(QStringLiteral("Heading")).setAsString(text);
      return;
    }
    // The word at the cursor: from the last blank before it to the next blank after it.
    const int cursor = heading->cursorPosition();
    // In "Sunny family home" with the cursor at 8, start moves back to 6 and end forward to 12, so
    // the word is "family"; the heading is rebuilt from the first 6 characters, the new word and
    // everything from 12 on. A cursor right behind a word still finds it, while one between two
    // blanks gives an empty word.
    int start = cursor;
    while (start > 0 && !text.at(start - 1).isSpace())
      --start;
    int end = cursor;
    while (end < text.size() && !text.at(end).isSpace())
      ++end;
    QString word = text.mid(start, end - start);
    if (word.isEmpty()) {
      showMessage(kThesaurusNoWord);
      return;
    }
    if (documents.ThesaurusLookup(word))
      ad.field(QStringLiteral("Heading")).setAsString(text.left(start) + word + text.mid(end));
    return;
  }
  auto *edit = qobject_cast<QTextEdit *>(target);
  if (!edit)
    return;
  QTextCursor cursor = edit->textCursor();
  if (thesaurus) {
    cursor.select(QTextCursor::WordUnderCursor);
    QString word = cursor.selectedText();
    if (word.trimmed().isEmpty()) {
      showMessage(kThesaurusNoWord);
      return;
    }
    if (documents.ThesaurusLookup(word))
      cursor.insertText(word);
    return;
  }
  QString text = edit->toPlainText();
  if (documents.SpellCheckText(text)) {
    // Replacing the text through a cursor keeps the undo history, which setPlainText would clear.
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
  }
}

// Picks the field that belongs to the remembered box. With no box remembered, or the advert
// dataset closed, nothing is read.
void TListingAdvertTabs::readAloud() {
  const char *field = m_advertFocus == ui->dbeHeading       ? "Heading"
                      : m_advertFocus == ui->dbreAdText     ? "Text"
                      : m_advertFocus == ui->dbreAdFeatures ? "AdFeatures"
                                                            : nullptr;
  if (!field || !m_module.AdText.isActive())
    return;
  // What was typed and not yet written into the field is what the user wants to hear.
  m_module.AdText.updateRecord();
  listingScreens().ReadAloud(m_module.AdText.field(QLatin1String(field)).asString());
}

// Asks first for a phrase, then for where to put it, and ends without a change if either question
// is cancelled. The hooks selectAdPhrase and askAdvertWhere replace the standard screens when they
// are set.
void TListingAdvertTabs::compose() {
  if (!m_advertFocus)
    return;
  // Taken before the two questions, because focus moving into their windows can reset
  // m_advertFocus.
  QWidget *target = m_advertFocus;
  const QString phrase = selectAdPhrase ? selectAdPhrase() : listingScreens().ShowAdTemplateClassSelector();
  if (phrase.isEmpty())
    return;
  const int where = askAdvertWhere ? askAdvertWhere() : listingScreens().ShowAdvertWhere();
  if (where == awCancel)
    return;
  if (target == ui->dbeHeading) {
    if (where == awAtCursor) {
      showMessage(kAtCursorNotSupported);
      return;
    }
    // An empty result means there is nothing to write, and the record is then not put into edit.
    const auto heading = ComposeHeading(ui->dbeHeading->text(), phrase, where);
    if (!heading)
      return;
    db::Dataset &ad = m_module.AdText;
    if (!editAdvert(ad))
      return;
    ad.field(QStringLiteral("Heading")).setAsString(*heading);
    return;
  }
  composeInto(qobject_cast<QTextEdit *>(target), phrase, where);
}

// Places a phrase in a text box as ComposeRichText directs: in place of everything, at the start,
// at the end, or at the present cursor when no move is given.
void TListingAdvertTabs::composeInto(QTextEdit *edit, const QString &phrase, int where) {
  const auto placement = ComposeRichText(phrase, where);
  if (!edit || !placement)
    return;
  edit->setFocus();
  if (placement->ReplaceAll) {
    edit->selectAll();
    // textCursor() returns a copy that carries the selection, so the insertion replaces the whole
    // text.
    edit->textCursor().insertText(placement->Text);
    return;
  }
  QTextCursor cursor = edit->textCursor();
  if (placement->Move == TTextPlacement::ToStart)
    cursor.movePosition(QTextCursor::Start);
  else if (placement->Move == TTextPlacement::ToEnd)
    cursor.movePosition(QTextCursor::End);
  cursor.insertText(placement->Text);
  // The cursor moved so far is a copy; handing it back puts the visible caret behind the inserted
  // phrase, ready for further typing.
  edit->setTextCursor(cursor);
}

// ---- Features

void TListingAdvertTabs::setEditAsText(bool asText) {
  ui->dbreFeatures->setVisible(!asText);
  ui->dbmFeatures->setVisible(asText);
}

// Edits a copy of the features in a separate editor and writes it back only when that is
// confirmed. A listing without an advert gets its first one here, through editAdvert.
void TListingAdvertTabs::editFeaturesClicked() {
  db::Dataset &ad = m_module.AdText;
  QString features = ad.field(QStringLiteral("Features")).asString();
  const QString category = m_module.GetFeaturesCategory();
  // The advert page is locked while the editor is open, so the same record cannot be changed there
  // in the meantime. It is unlocked on both ways out, and an exception then goes on to guarded.
  ui->pageAdvert->setEnabled(false);
  bool ok = false;
  try {
    ok = editFeatures ? editFeatures(category, features)
                      : ShowFieldEnt(category, features, FeaturesEditingSupportProcedure);
  } catch (...) {
    ui->pageAdvert->setEnabled(true);
    throw;
  }
  ui->pageAdvert->setEnabled(true);
  if (!ok || !editAdvert(ad))
    return;
  ad.field(QStringLiteral("Features")).setAsString(features);
  // editAdvert may have joined an edit already begun in the other advert boxes, so this post saves
  // those entries too.
  ad.post();
  ad.refresh();
}

void TListingAdvertTabs::clearFeatures() {
  if (m_module.AdText.isEmpty())
    return;  // no advert, no features
  if (messageDlg(QStringLiteral("This will clear all Features, are you sure you wish to do this"), MsgType::Warning,
                 YesNo) != Yes)
    return;
  db::Dataset &ad = m_module.AdText;
  // Uses edit and not editAdvert: with nothing to clear, no new advert should be inserted.
  if (!editing(ad) && !ad.edit())
    return;
  ad.field(QStringLiteral("Features")).setAsString(QString());
  ad.post();
  ad.refresh();
}

QList<QWidget *> TListingAdvertTabs::vendorOnlyWidgets() const {
  return {ui->lblOtherFeatures, ui->dbmOtherFeatures, ui->bbClearFeatures, ui->bbEditFeatures};
}

void TListingAdvertTabs::setVendorVisible(bool visible) {
  for (QWidget *w : vendorOnlyWidgets())
    w->setVisible(visible);
}

// ---- Activity

void TListingAdvertTabs::showActivityPage() {
  // The blockers stop the tab changes from running the filter one by one. The call at the end is
  // still needed, because it must run even if both bars already stood at 0.
  const QSignalBlocker a(ui->tcCompleted);
  const QSignalBlocker b(ui->tcActivityType);
  ui->tcCompleted->setCurrentIndex(0);
  ui->tcActivityType->setCurrentIndex(0);
  applyActivityFilter();
}

// Builds the caption and the filter from the two tab bars. The completion state goes in as an
// index, the type as its caption.
void TListingAdvertTabs::applyActivityFilter() {
  const int completion = ui->tcCompleted->currentIndex();
  const int type = ui->tcActivityType->currentIndex();
  const QString typeCaption = ui->tcActivityType->tabText(type);
  ui->lblActivityFilter->setText(
      ActivityFilterCaption(completion, ui->tcCompleted->tabText(completion), type, typeCaption));
  const QString filter = ActivityFilterText(completion, typeCaption);
  db::Dataset &activity = m_module.Activity;
  activity.setFilter(filter);
  // An empty filter text, meaning no restriction, switches filtering off.
  activity.setFiltered(!filter.isEmpty());
}

// Shows either the grid or the panel saying it is disabled, and closes or opens the dataset to
// match, so a disabled grid does not keep its data open.
void TListingAdvertTabs::setActivityDisabled(bool disabled) {
  // When the call comes from the check box, it already agrees. Otherwise it is set with its
  // signals blocked, or toggled would call this method a second time.
  if (ui->cbDisableActivity->isChecked() != disabled) {
    const QSignalBlocker block(ui->cbDisableActivity);
    ui->cbDisableActivity->setChecked(disabled);
  }
  ui->dbgActivity->setEnabled(!disabled);
  ui->dbgActivity->setVisible(!disabled);
  ui->pnlActivityDisabled->setVisible(disabled);
  for (QWidget *w : {ui->bbEditActivity, ui->bbAddActivity, ui->bbDeleteActivity, ui->bbOHContacts, ui->bbSmartLetter,
                     ui->bbFromTemplate, ui->bbNewTemplate})
    w->setEnabled(!disabled);
  if (disabled)
    m_module.Activity.close();
  else if (!m_module.Activity.isActive() && m_module.Listings.isActive())
    m_module.Activity.open();
}

// Opens the current row for editing, for both the button and a double click. A closed or empty
// dataset has no row to read the keys from, so it is checked first.
void TListingAdvertTabs::editActivity() {
  db::Dataset &activity = m_module.Activity;
  if (!activity.isActive() || activity.isEmpty())
    return;
  contactScreens().ShowAddActivity(vendorCode(), listingCode(), activity.field(QStringLiteral("Code")).asInteger(),
                                   activity.field(QStringLiteral("Sys_no")).asInteger());
  // Both datasets are read again, so the grid and the listing show what the screen stored.
  activity.refresh();
  m_module.Listings.refresh();
}

void TListingAdvertTabs::deleteActivity() {
  db::Dataset &activity = m_module.Activity;
  if (!activity.isActive() || activity.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Delete Activity Record?"), MsgType::Confirmation, YesNo) == Yes)
    activity.deleteRecord();
  m_module.Listings.refresh();
}

// ---- Toolbar

void TListingAdvertTabs::refreshShowStreet() {
  // Asks for the present state without changing it, unlike ToggleShowStreet behind the button.
  const TShowStreetText t = m_actions.CurrentShowStreet();
  ui->bShowHideStreet->setText(t.Caption);
  ui->bShowHideStreet->setToolTip(t.Hint);
}

// The tip explains a disabled CMA button, as the reason lies with the contact and not with the
// listing.
void TListingAdvertTabs::setCmaAllowed(bool allowed) {
  m_cmaAllowed = allowed;
  QAction *cma = action(QStringLiteral("aPrepareCMA"));
  cma->setEnabled(allowed);
  cma->setToolTip(allowed ? QStringLiteral("Prepare CMA")
                          : QStringLiteral("Unable to prepare CMA, This contact is not allocated to you\n\r"
                                           "Select \"Show All contacts\" on main menu if available"));
}

// Fields are read only from an open listing dataset that holds a record. A web site made up of
// blanks counts as none, and an Open2ViewNumber of 0 means there is no page to show.
void TListingAdvertTabs::updateActions() {
  const bool open = m_module.Listings.isActive() && !m_module.Listings.isEmpty();
  const QString site = open ? m_module.Listings.field(QStringLiteral("WebSite")).asString().trimmed() : QString();
  action(QStringLiteral("aWebLink"))->setEnabled(!site.isEmpty());
  QAction *open2View = action(QStringLiteral("aOpen2View"));
  open2View->setEnabled(open && m_module.Listings.field(QStringLiteral("Open2ViewNumber")).asInteger() != 0);
  ui->bbOpen2View->setEnabled(open2View->isEnabled());
}

}  // namespace kivo

#include "moc_ListingAdvertTabs.cpp"
