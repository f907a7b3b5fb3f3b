// The Gallery's further selections.
#include "listings/ExtraListSel.h"

#include "listings/ListingPrefixSelection.h"
#include "listings/ListingTemperatureSelect.h"
#include "listings/seldateRanges.h"

#include "common/Dialogs.h"
#include "data/documents/RptDS.h"
#include "db/DbError.h"
#include "services/ContactScreens.h"
#include "ui/DateSelector2.h"
#include "ui/SelLArea.h"
#include "ui/UsefulUi.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

// The one kept form. The QPointer turns null by itself when the widget is destroyed, which is why
// the free functions at the end test it before use.
QPointer<TSelListExtra> SelListExtra;

namespace ExtraListSel {

QLabel *heading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

QFrame *separator(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The action stays the holder of caption, tick and trigger; as the default action it is mirrored
// by the button. Code that ticks an entry therefore touches only the QAction.
QToolButton *button(QAction *action, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setDefaultAction(action);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace ExtraListSel

// Builds the whole pop-up once. `column` points at the column being filled, so newColumn has to
// run before the first add. The pop-up is a child of the form and goes with it.
TSelListExtra::TSelListExtra(QWidget *parent) : QWidget(parent), m_popup(new QWidget(this, Qt::Popup)) {
  setObjectName(QStringLiteral("SelListExtra"));
  setWindowTitle(QStringLiteral("Extra Selections"));
  m_popup->setObjectName(QStringLiteral("PopupMenu1"));
  auto *columns = new QHBoxLayout(m_popup);
  QVBoxLayout *column = nullptr;
  const auto newColumn = [&](const QString &title) {
    column = new QVBoxLayout;
    columns->addLayout(column);
    column->addWidget(ExtraListSel::heading(title, m_popup));
    column->addWidget(ExtraListSel::separator(m_popup));
  };
  // The name given here is the key by which entryTriggered and syncTicks find the entry; a changed
  // name has to be changed there as well.
  const auto add = [&](const char *name, const QString &caption, bool checkable = true) {
    column->addWidget(ExtraListSel::button(entry(name, caption, checkable), m_popup));
  };

  newColumn(QStringLiteral("Listings and Sales"));
  add("miDateRanges", QStringLiteral("   Listed, Expiry and Sales date ranges"));
  add("miCategory", QStringLiteral("   Category"));
  add("miBedrooms", QStringLiteral("   Bedrooms"));
  // The doubled ampersand shows as a single one; a lone one would be taken as a shortcut mark.
  add("miAreas", QStringLiteral("   Land && floor area && production"));
  add("miWithoutPhotos", QStringLiteral("Only those without Photos"));
  column->addStretch();

  newColumn(QStringLiteral("Listings Only"));
  add("miStatusList", QStringLiteral("   Status List"));
  add("miHomeStyle", QStringLiteral("   Home Style"));
  add("miListingType", QStringLiteral("   Listing Type"));
  add("miActivity", QStringLiteral("   Activity"));
  add("miOHScheduled", QStringLiteral("    Open Homes (Scheduled)"));
  add("miOHNext8", QStringLiteral("    Open Homes (next 8 days)"));
  add("miOHOnDate", QStringLiteral("    Open Homes (On Date)"));
  add("miOwnListings", QStringLiteral("   Own Listings only"));
  add("miListingRefs", QStringLiteral("Filter by Listing Reference"));
  add("miHideStreet", QStringLiteral("Hide Street Address on Reports"));
  m_tradeMe = new QMenu(QStringLiteral("TradeMe/RealENZ"), m_popup);
  m_tradeMe->setObjectName(QStringLiteral("miTradeMe"));
  // Unlike entry(), this leaves the action out of m_entries, so AnyTicked and UntickAll pass over
  // the two RealENZ ticks. Those are set from the filter whenever the submenu is about to open.
  const auto subEntry = [this](const char *name, const QString &caption, bool checkable) {
    auto *a = new QAction(caption, m_popup);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    m_tradeMe->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] { entryTriggered(a); });
    return a;
  };
  subEntry("miTradeMeSuburb", QStringLiteral("Select those with TradeMe Suburb"), false);
  m_tradeMe->addSeparator();
  subEntry("miMustHaveRealEnz", QStringLiteral("Must Have RealEnz Record"), true);
  subEntry("miMustNotHaveRealEnz", QStringLiteral("Must NOT Have RealEnz Record"), true);
  subEntry("miSelectRealEnz", QStringLiteral("Select those with RealENZ Record"), false);
  connect(m_tradeMe, &QMenu::aboutToShow, this, &TSelListExtra::syncRealEnzTicks);
  auto *tradeMeButton = new QToolButton(m_popup);
  tradeMeButton->setText(m_tradeMe->title());
  tradeMeButton->setMenu(m_tradeMe);
  tradeMeButton->setPopupMode(QToolButton::InstantPopup);
  tradeMeButton->setAutoRaise(true);
  column->addWidget(tradeMeButton);
  add("miTemperature", QStringLiteral("Temperature"));
  column->addStretch();

  newColumn(QStringLiteral("Sales Only"));
  add("miOwnSales", QStringLiteral("   Own Sales only"));
  add("miSalesRefs", QStringLiteral("   Filter Sales by Reference"));
  // Not checkable, so it stays out of m_entries and cannot count as a selection.
  add("miClose", QStringLiteral("Close"), false);
  column->addStretch();
}

TSelListExtra::~TSelListExtra() = default;

// Makes an entry of the three columns. The pop-up is its parent, which is what lets findChild on
// m_popup reach it by name.
QAction *TSelListExtra::entry(const char *name, const QString &caption, bool checkable) {
  auto *a = new QAction(caption, m_popup);
  a->setObjectName(QLatin1String(name));
  a->setCheckable(checkable);
  if (checkable)
    m_entries << a;
  connect(a, &QAction::triggered, this, [this, a] { entryTriggered(a); });
  return a;
}

QDate TSelListExtra::today() const { return m_host.today ? m_host.today() : QDate::currentDate(); }

// Without a report module addresses count as shown in full, the same state that a reset restores.
bool TSelListExtra::fullAddress() const { return ReportDS() ? ReportDS()->FullAddress : true; }

void TSelListExtra::refresh() {
  if (m_host.RefreshQueries)
    m_host.RefreshQueries();
}

// With no selection the test stops before the pointer is used, and the entry is unticked.
void TSelListExtra::tickFromState(QAction *action, ExtraEntry e) {
  action->setChecked(m_host.selection && extraEntryTicked(e, *m_host.selection, fullAddress()));
}

// Sets the entries listed here from the state at each opening. The others, such as miCategory or
// miOHNext8, keep the tick that their last click or UntickAll left.
void TSelListExtra::syncTicks() {
  const std::pair<const char *, ExtraEntry> synced[] = {
      {"miListingRefs", ExtraEntry::ListingRefs},     {"miSalesRefs", ExtraEntry::SalesRefs},
      {"miOwnSales", ExtraEntry::OwnSales},           {"miBedrooms", ExtraEntry::Bedrooms},
      {"miOwnListings", ExtraEntry::OwnListings},     {"miHideStreet", ExtraEntry::HideStreet},
      {"miWithoutPhotos", ExtraEntry::WithoutPhotos}, {"miTemperature", ExtraEntry::Temperature}};
  for (const auto &[name, e] : synced)
    tickFromState(m_popup->findChild<QAction *>(QLatin1String(name)), e);
}

// A filter of 1 ticks "Must Have", -1 ticks "Must NOT Have" and 0 neither, so the two are not
// ticked together.
void TSelListExtra::syncRealEnzTicks() {
  const int filter = m_host.selection ? m_host.selection->RealENZFilter : 0;
  m_popup->findChild<QAction *>(QStringLiteral("miMustHaveRealEnz"))->setChecked(filter == 1);
  m_popup->findChild<QAction *>(QStringLiteral("miMustNotHaveRealEnz"))->setChecked(filter == -1);
}

void TSelListExtra::Popup(const QPoint &at) {
  syncTicks();
  m_popup->adjustSize();
  m_popup->move(at);
  m_popup->show();
}

bool TSelListExtra::AnyTicked() const {
  return std::any_of(m_entries.begin(), m_entries.end(), [](const QAction *a) { return a->isChecked(); });
}

// setChecked does not emit triggered, so no entry's work runs and the host's selection stays as it
// is; whoever calls this resets the selection separately.
void TSelListExtra::UntickAll() {
  for (QAction *a : m_entries)
    a->setChecked(false);
}

// Runs the work of one clicked entry. Each branch changes the selection and sets the tick from the
// outcome. Falling out of the chain rebuilds the queries; a return, as after a cancelled dialog or
// a database error, leaves them alone.
void TSelListExtra::entryTriggered(QAction *action) {
  m_popup->hide();
  TGallerySelection *sel = m_host.selection;
  const QString name = action->objectName();
  // A checkable action has toggled itself already: this is its tick before the click.
  const bool wasTicked = action->isCheckable() ? !action->isChecked() : false;
  if (!sel) {
    // The click has toggled the tick already; with no selection to write to, it is put back.
    action->setChecked(wasTicked);
    return;
  }
  const auto untick = [this](std::initializer_list<const char *> names) {
    for (const char *n : names)
      m_popup->findChild<QAction *>(QLatin1String(n))->setChecked(false);
  };
  try {
    if (name == QLatin1String("miDateRanges")) {
      // The old tick returns first, because a cancelled dialog or an exception leaves this branch
      // before tickFromState is reached. The other dialog entries do the same.
      action->setChecked(wasTicked);
      // The dialog works on a copy, which is stored only after it is accepted.
      TGalleryDates dates = sel->SelectionDates;
      // The form has to exist before setClock can be called on it.
      CheckAndCreateForm(SelectDateRanges);
      if (m_host.today)
        SelectDateRanges->setClock(m_host.today);
      if (!ShowSelectDateRanges(dates, 0))
        return;
      sel->SelectionDates = dates;
      tickFromState(action, ExtraEntry::DateRanges);
    } else if (name == QLatin1String("miCategory") || name == QLatin1String("miStatusList") ||
               name == QLatin1String("miHomeStyle") || name == QLatin1String("miListingType")) {
      action->setChecked(wasTicked);
      struct CodeEntry {
        const char *name;
        const char *typeId;
        QStringList TGallerySelection::*list;
        ExtraEntry tick;
      };
      // Ties each action name to the code type the dialog offers, the list member it edits and the
      // tick to derive. For miStatusList the dialog gets LSTAT and edits sel->Statuses.
      static const CodeEntry codeEntries[] = {
          {"miCategory", "CATEGORY", &TGallerySelection::Categories, ExtraEntry::Category},
          {"miStatusList", "LSTAT", &TGallerySelection::Statuses, ExtraEntry::StatusList},
          {"miHomeStyle", "STYLE", &TGallerySelection::Styles, ExtraEntry::HomeStyle},
          {"miListingType", "LISTTYPE", &TGallerySelection::ListTypes, ExtraEntry::ListingType}};
      for (const CodeEntry &c : codeEntries) {
        if (name != QLatin1String(c.name))
          continue;
        if (!contactScreens().ShowSelectBuyerReq(sel->*c.list, QLatin1String(c.typeId), QString()))
          return;
        tickFromState(action, c.tick);
      }
    } else if (name == QLatin1String("miBedrooms")) {
      action->setChecked(wasTicked);
      if (!contactScreens().ShowBedroomsSel(sel->BedroomsRange, QStringLiteral("L")))
        return;
      tickFromState(action, ExtraEntry::Bedrooms);
    } else if (name == QLatin1String("miAreas")) {
      action->setChecked(wasTicked);
      if (!ShowSelectLandArea(sel->LandAreaRange, sel->FloorAreaRange, sel->ProductionRange))
        return;
      tickFromState(action, ExtraEntry::Areas);
    } else if (name == QLatin1String("miWithoutPhotos")) {
      // Both picture choices share one PhotoFilter: the Gallery's button stores 1, this entry -1.
      // The button goes up so that the two do not show at once.
      if (m_host.PicsOnlyUp)
        m_host.PicsOnlyUp();
      sel->PhotoFilter = action->isChecked() ? -1 : 0;
    } else if (name == QLatin1String("miActivity")) {
      contactScreens().ShowActivitySelect(sel->ActivityFilter, QStringLiteral("L"));
      // The four activity entries share one ActivityFilter, so using one takes the tick from the
      // other three.
      untick({"miOHScheduled", "miOHNext8", "miOHOnDate"});
      tickFromState(action, ExtraEntry::Activity);
    } else if (name == QLatin1String("miOHScheduled")) {
      action->setChecked(applyOpenHomesScheduled(sel->ActivityFilter, wasTicked));
      untick({"miActivity", "miOHNext8", "miOHOnDate"});
    } else if (name == QLatin1String("miOHNext8")) {
      action->setChecked(applyOpenHomesNextDays(sel->ActivityFilter, wasTicked, today()));
      untick({"miActivity", "miOHScheduled", "miOHOnDate"});
    } else if (name == QLatin1String("miOHOnDate")) {
      std::optional<QDate> chosen;
      // The day is asked for only when the entry was unticked. A click on a ticked entry passes no
      // date on, and neither does a cancelled choice.
      if (!wasTicked) {
        if (m_host.pickDate) {
          chosen = m_host.pickDate();
        } else {
          QDate day = today();
          if (SelectDatePopup2(day, true, -1, -1, true))
            chosen = day;
        }
      }
      action->setChecked(applyOpenHomesOnDate(sel->ActivityFilter, wasTicked, chosen));
      // The next-8-days entry goes too: its tick would claim a filter that is gone.
      untick({"miActivity", "miOHScheduled", "miOHNext8"});
    } else if (name == QLatin1String("miOwnListings")) {
      sel->OnlyMyListings = action->isChecked();
    } else if (name == QLatin1String("miOwnSales")) {
      sel->OnlyMySales = action->isChecked();
    } else if (name == QLatin1String("miListingRefs") || name == QLatin1String("miSalesRefs")) {
      action->setChecked(wasTicked);
      // One branch serves both reference entries. `patterns` refers straight into the selection,
      // so the selector edits the listing or the sales patterns in place.
      const bool listings = name == QLatin1String("miListingRefs");
      QStringList &patterns = listings ? sel->ListingRefPatterns : sel->SalesRefPatterns;
      if (!ShowListingPrefixSelector(patterns))
        return;
      tickFromState(action, listings ? ExtraEntry::ListingRefs : ExtraEntry::SalesRefs);
    } else if (name == QLatin1String("miHideStreet")) {
      // The flag lives in the report module, not in the selection. The tick is then read back from
      // it, and the branch returns without rebuilding the queries.
      if (TReportDS *report = ReportDS())
        report->FullAddress = !report->FullAddress;
      tickFromState(action, ExtraEntry::HideStreet);
      return;
    } else if (name == QLatin1String("miTradeMeSuburb") || name == QLatin1String("miSelectRealEnz")) {
      // These two pass a kind to the host for selecting rows and add no criterion, so they return
      // before the refresh.
      if (m_host.SelectRowsWhere)
        m_host.SelectRowsWhere(name == QLatin1String("miTradeMeSuburb") ? QStringLiteral("TRADEME")
                                                                        : QStringLiteral("REALENZ"));
      return;
    } else if (name == QLatin1String("miMustHaveRealEnz") || name == QLatin1String("miMustNotHaveRealEnz")) {
      sel->RealENZFilter = realEnzFilterAfter(sel->RealENZFilter, name == QLatin1String("miMustHaveRealEnz") ? 2 : -2);
      // The click toggled just one of the two actions; both are set again from the resulting
      // filter.
      syncRealEnzTicks();
      if (m_host.ShowListingCount)
        m_host.ShowListingCount();
      return;
    } else if (name == QLatin1String("miTemperature")) {
      action->setChecked(wasTicked);
      TfListingTemperature form;
      if (!SelectListingTemperature(form, sel->ExtraSQL))
        return;
      tickFromState(action, ExtraEntry::Temperature);
    } else {
      return;  // "Close"
    }
  } catch (const db::DbError &e) {
    showMessage(e.message());
    return;
  }
  refresh();
}

// The host is copied into the form at each call, so the callbacks are those of the latest caller.
// The menu opens at the lower left corner of the button, or at the mouse when no button is given.
void ShowSelListExtra(const TSelListExtraHost &host) {
  TSelListExtra *form = CheckAndCreateForm(SelListExtra);
  form->setHost(host);
  QPoint at = QCursor::pos();
  if (host.selOther)
    at = host.selOther->mapToGlobal(QPoint(0, host.selOther->height()));
  form->Popup(at);
}

bool AnyExtraListSelections() { return SelListExtra && SelListExtra->AnyTicked(); }

void ResetAnyExtraListSelections() {
  if (SelListExtra)
    SelListExtra->UntickAll();
  // "Hide Street Address on Reports" is part of the selection: a reset shows addresses again.
  if (TReportDS *report = ReportDS())
    report->FullAddress = true;
}

}  // namespace kivo

#include "moc_ExtraListSel.cpp"
