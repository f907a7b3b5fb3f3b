// The activity criteria chooser.
#include "contacts/ActSel.h"

#include "ui_ActSel.h"

#include "common/Dialogs.h"
#include "contacts/ActivityTextInsertion.h"
#include "data/core/StdCalcFields.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "ui/ListLkup.h"
#include "ui/UsefulUi.h"

#include <QButtonGroup>

#include <functional>

namespace kivo {

// Lets the user choose which activities to match and returns the choice as a TActivityCriteria.
// ShowActivitySelect obtains the dialog through this pointer and calls Execute, which sets up the
// controls, runs the dialog modally and fills the criteria only if it is accepted. The current row
// of the listings table is shared state: the lookup works on that table, the labels show its row,
// and Execute takes the listing's code from it. The date buttons and the two date pickers are kept
// in step by withinChosen.
QPointer<TActivitySelect> ActivitySelect;

namespace ActSel {

// The position in this list is the value of ActivityWithin: within() casts the index straight to
// the enum. The buttons must therefore stay in the enum's order, whatever their order on the form.
QList<QRadioButton *> dateEntries(Ui::TActivitySelect &ui) {
  return {ui.rbAnyTime,   ui.rbLastYear, ui.rbLastMonth, ui.rbLastWeek, ui.rbLast3Days,
          ui.rbNext3Days, ui.rbNextWeek, ui.rbNextMonth, ui.rbNextYear, ui.rbDateRange};
}

// Runs a step of a slot, reporting database errors instead of letting them leave the slot.
void reporting(const std::function<void()> &step) {
  try {
    step();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  }
}

}  // namespace ActSel

TActivitySelect::TActivitySelect(Clock today, QWidget *parent)
    : QDialog(parent), ui(new Ui::TActivitySelect), m_today(std::move(today)) {
  ui->setupUi(this);
  auto *group = new QButtonGroup(this);
  const QList<QRadioButton *> entries = ActSel::dateEntries(*ui);
  for (int i = 0; i < entries.size(); ++i)
    group->addButton(entries[i], i);
  connect(group, &QButtonGroup::idClicked, this, [this] { withinChosen(); });
  // "this->" is needed because the constructor's parameter is also called today, and it has
  // already been moved into m_today.
  ui->dtpTo->setDate(this->today());
  ui->dtpFrom->setDate(this->today().addDays(-7));
  // textEdited fires only for the user's typing, so the setText inside does not call this again.
  // Since setText puts the cursor at the end, its position is saved first and restored; otherwise
  // typing in the middle of the text would jump to the end.
  connect(ui->edDescription, &QLineEdit::textEdited, this, [this](const QString &text) {
    const int at = ui->edDescription->cursorPosition();
    ui->edDescription->setText(text.toUpper());
    ui->edDescription->setCursorPosition(at);
  });
  connect(ui->btnLookupListing, &QPushButton::clicked, this,
          [this] { ActSel::reporting([this] { lookUpListing(); }); });
  connect(ui->btnInsertStdText, &QPushButton::clicked, this, [this] { insertStandardText(); });
  connect(ui->btnClear, &QPushButton::clicked, this, [this] { clearSelection(); });
}

TActivitySelect::~TActivitySelect() = default;

QDate TActivitySelect::today() const { return m_today ? m_today() : QDate::currentDate(); }

// Opens the table on first use and again if it has been closed. Opening can throw a DbError, so
// slots call this inside ActSel::reporting.
db::Table &TActivitySelect::listings() {
  if (!m_listings) {
    m_listings = std::make_unique<db::Table>(QStringLiteral("LISTINGS"));
    m_listings->setDatabaseName(QStringLiteral("KIVO"));
  }
  if (!m_listings->isActive())
    m_listings->open();
  return *m_listings;
}

ActivityWithin TActivitySelect::within() const {
  const QList<QRadioButton *> entries = ActSel::dateEntries(*ui);
  for (int i = 0; i < entries.size(); ++i)
    if (entries[i]->isChecked())
      return static_cast<ActivityWithin>(i);
  return ActivityWithin::AnyTime;
}

// A preset such as the last week overwrites both pickers with its dates. The custom range returns
// early and leaves them alone, so the user starts from the dates of the previous choice.
void TActivitySelect::withinChosen() {
  const ActivityWithin w = within();
  ui->pnlDates->setVisible(w == ActivityWithin::DateRange);
  if (w == ActivityWithin::DateRange)
    return;
  const auto [from, to] = activityPickersFor(w, today());
  ui->dtpFrom->setDate(from);
  ui->dtpTo->setDate(to);
}

// Shows the row the listings table is on. With no listings both labels are cleared; if the
// property is not found, the reference still shows and the address is blank.
void TActivitySelect::showListing() {
  db::Table &l = listings();
  if (l.isEmpty()) {
    ui->lblListingRef->clear();
    ui->lblListingAddress->clear();
    return;
  }
  ui->lblListingRef->setText(l.field(QStringLiteral("Ref")).asString());
  if (!m_property) {
    m_property = std::make_unique<db::Table>(QStringLiteral("PROPERTY"));
    m_property->setDatabaseName(QStringLiteral("KIVO"));
  }
  if (!m_property->isActive())
    m_property->open();
  QString address;
  if (m_property->locate(QStringLiteral("Code"), l.field(QStringLiteral("Property")).value()))
    address = m_property->field(QStringLiteral("St_No")).asString() + QLatin1Char(' ') +
              m_property->field(QStringLiteral("Street")).asString();
  ui->lblListingAddress->setText(address);
}

void TActivitySelect::lookUpListing() {
  ShowListingLookup(&listings(), QStringLiteral("Code"));
  showListing();
}

void TActivitySelect::insertStandardText() {
  QString text;
  ShowActivityTextInsertion(1, text);
  text = text.trimmed().toUpper();
  if (!text.isEmpty())
    ui->edDescription->setText(text);
}

void TActivitySelect::clearSelection() {
  ui->cbThisListing->setChecked(false);
  ui->cbActivityType->setCurrentIndex(0);
  ui->cbCompleted->setCurrentIndex(0);
  ui->rbAnyTime->setChecked(true);
  // Checking a button from code does not emit idClicked, so the date panel and pickers have to be
  // updated by hand.
  withinChosen();
  ui->edDescription->clear();
  // Clearing also closes the dialog as accepted, so Execute goes on to return the emptied
  // criteria.
  accept();
}

// On cancel this returns false and leaves the caller's criteria untouched. Only the "this listing"
// box is set from the incoming criteria; the other choices stay as the dialog last had them.
bool TActivitySelect::Execute(TActivityCriteria &criteria, const QString &kind, int selectedListing) {
  ui->pnlDates->setVisible(within() == ActivityWithin::DateRange);
  const bool forListings = kind == QLatin1String("L");
  for (QWidget *w : {static_cast<QWidget *>(ui->cbThisListing), static_cast<QWidget *>(ui->lblListingRef),
                     static_cast<QWidget *>(ui->lblListingAddress), static_cast<QWidget *>(ui->btnLookupListing)})
    w->setVisible(!forListings);
  if (forListings) {
    ui->cbThisListing->setChecked(false);
    ui->lblHeading->setText(tr("Select Listing with activity matching"));
  } else {
    ui->cbThisListing->setChecked(!criteria.Listing.isEmpty());
    ui->lblHeading->setText(tr("Select Contacts with activity matching"));
    ActSel::reporting([&] {
      // A selectedListing of zero or less means no preference, and the table stays on its current
      // row.
      if (selectedListing > 0)
        listings().locate(QStringLiteral("Code"), selectedListing);
      showListing();
    });
  }
  if (exec() != QDialog::Accepted)
    return false;

  TActivityCriteria c;
  // The table may never have been opened when kind is "L", or opening it may have failed, so it is
  // checked before its row is read; Listing then stays empty.
  if (ui->cbThisListing->isChecked() && m_listings && m_listings->isActive() && !m_listings->isEmpty())
    c.Listing = m_listings->field(QStringLiteral("Code")).asString();
  c.TypeID = ActivityType(ui->cbActivityType->currentText());
  c.Completed = activityCompletedFlag(ui->cbCompleted->currentIndex());
  std::tie(c.DateFrom, c.DateTo) = activityDates(within(), today(), ui->dtpFrom->date(), ui->dtpTo->date());
  c.Description = ui->edDescription->text();
  setActivityUse(c);
  criteria = c;
  return true;
}

bool ShowActivitySelect(TActivityCriteria &criteria, int /*ignored*/, const QString &kind, int selectedListing) {
  return CheckAndCreateForm(ActivitySelect)->Execute(criteria, kind, selectedListing);
}

}  // namespace kivo

#include "moc_ActSel.cpp"
