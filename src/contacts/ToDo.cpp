// The to-do list's window.
#include "contacts/ToDo.h"

#include "contacts/SelDate.h"
#include "contacts/SmartLetterPrintOption.h"

#include "ui/ContLkup.h"
#include "ui/DatasetModel.h"
#include "ui/JobRunner.h"
#include "ui/UsefulUi.h"
#include "ui/ViewText.h"
#include "ui/WidgetDialogs.h"

#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"

#include "data/core/FieldAccess.h"
#include "data/documents/RptDS.h"

#include "common/Dialogs.h"
#include "common/LetterTypes.h"
#include "common/Permissions.h"

#include "db/DbError.h"

#include "ui_ToDo.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace kivo {

QPointer<TToDoList> ToDoList;

using fields::text;

namespace ToDo {

const QStringList kTabCaptions = {QStringLiteral("Next 7 Days"), QStringLiteral("Next 30 Days"),
                                  QStringLiteral("Today"),       QStringLiteral("Tomorrow"),
                                  QStringLiteral("A Date "),     QStringLiteral("All")};
const int kADateTab = int(ToDoTab::ADate);
const int kAllTab = int(ToDoTab::All);
// Position of "Note" in the column list given to setColumns, counted from 0: Date_, Time_,
// TypeDesc, Note. Moving the columns means changing this too.
const int kNoteColumn = 3;
// Pixels for one entry in the details panel. FillDetails uses it both as the entry's height and to
// work out how many entries fit.
const int kDetailHeight = 45;

// The icon column: the note picture stretched into the cell when the activity has a note.
class NoteIconDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QStyleOptionViewItem plain = option;
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, QModelIndex());
    // The value is read as a number, so a null or non-numeric one counts as 0 and gets no picture.
    if (index.data().toInt() > 0)
      QIcon::fromTheme(QStringLiteral("text-x-generic")).paint(painter, option.rect);
  }
};

// Callers test the result for null; without a permission object they fall back to the narrower
// rights.
TPermission *permission() { return UserPermission(); }

}  // namespace ToDo

// m_today is a callable, not a stored date, so a window left open past midnight works with the new
// day the next time it asks.
TToDoList::TToDoList(QWidget *parent)
    : TStdForm(parent), ui(new Ui::TToDoList), m_today([] { return QDate::currentDate(); }) {
  ui->setupUi(this);
  FormCreate();
  setModal(false);
  m_dm = &Create_dmToDo();
  for (const QString &caption : ToDo::kTabCaptions)
    ui->tcDates->addTab(caption);
  // The starting tab and boxes are set before the signals are connected, so no handler runs while
  // the form is being built. The first range is applied by ShowAll or ResetForOne.
  ui->tcDates->setCurrentIndex(int(ToDoTab::Next7Days));
  ui->cbIncludeEarlier->setChecked(true);
  ui->cbMyActivityOnly->setChecked(true);
  ui->pDetails->hide();
  ui->lHeading->hide();
  ui->cbShowCompleted->hide();
  m_start = m_today();

  // The two lists go together by position: each field name in the first has its heading at the
  // same place in the second.
  m_model = new DatasetModel(&m_dm->ActivityDS, ui->dbgToDo);
  m_model->setReadOnly(true);
  m_model->setColumns(
      {QStringLiteral("Date_"), QStringLiteral("Time_"), QStringLiteral("TypeDesc"), QStringLiteral("Note"),
       QStringLiteral("Address"), QStringLiteral("ContactName"), QStringLiteral("Description"),
       QStringLiteral("Completed"), QStringLiteral("Sper"), QStringLiteral("Sys_no"), QStringLiteral("Code")},
      {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Type"), QStringLiteral(" "),
       QStringLiteral("Address"), QStringLiteral("Contact / Vendor"), QStringLiteral("Description"),
       QString(QChar(0x2713)), QStringLiteral("Sper"), QStringLiteral("Sys_no"), QStringLiteral("Code")});
  new GridLink(ui->dbgToDo, m_model);
  ui->dbgToDo->setItemDelegateForColumn(ToDo::kNoteColumn, new ToDo::NoteIconDelegate(ui->dbgToDo));
  ui->dbgToDo->setColumnWidth(ToDo::kNoteColumn, 20);
  ui->dbgToDo->setColumnWidth(m_model->columnOfField(QStringLiteral("ContactName")), 150);
  ui->dbgToDo->setColumnWidth(m_model->columnOfField(QStringLiteral("Description")), 220);
  ui->dbgToDo->setColumnWidth(m_model->columnOfField(QStringLiteral("Completed")), 30);
  // Sys_no and Code are hidden, not left out, because SelectedKeys reads them from the model to
  // identify the highlighted activities.
  ui->dbgToDo->setColumnHidden(m_model->columnOfField(QStringLiteral("Sys_no")), true);
  ui->dbgToDo->setColumnHidden(m_model->columnOfField(QStringLiteral("Code")), true);
  // Highlighting is the batch's selection; the current row follows clicks through GridLink.
  ui->dbgToDo->setSelectionMode(QAbstractItemView::ExtendedSelection);

  // Any change of tab (click, keyboard, wheel) sets the window; a click on "A Date" while it is
  // already chosen asks for another date.
  connect(ui->tcDates, &QTabBar::currentChanged, this, [this](int index) { guarded([&] { DateTabChanged(index); }); });
  // Qt sends tabBarClicked before it switches tabs, so a first click on "A Date" still finds the
  // old index here and is handled by currentChanged alone. Without the index test the date would
  // be asked for twice.
  connect(ui->tcDates, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index == ToDo::kADateTab && index == ui->tcDates->currentIndex())
      guarded([&] { DateTabChanged(index); });
  });
  for (QAbstractButton *b :
       {static_cast<QAbstractButton *>(ui->sbAll), static_cast<QAbstractButton *>(ui->sbVisits),
        static_cast<QAbstractButton *>(ui->sbOpenHomes), static_cast<QAbstractButton *>(ui->sbAdvertising),
        static_cast<QAbstractButton *>(ui->sbLetters), static_cast<QAbstractButton *>(ui->sbMeetings),
        static_cast<QAbstractButton *>(ui->sbNotes), static_cast<QAbstractButton *>(ui->sbTasks)})
    connect(b, &QAbstractButton::clicked, this, [this, b] { guarded([&] { TypeButtonClicked(b); }); });
  // These boxes use clicked, which setChecked does not raise. ShowAll and ResetForOne can
  // therefore set them from code and then apply the filter and range themselves, once.
  connect(ui->cbIncludeEarlier, &QCheckBox::clicked, this, [this] { guarded([&] { ApplyRange(); }); });
  connect(ui->cbShowCompleted, &QCheckBox::clicked, this, [this] { guarded([&] { ApplyFilter(); }); });
  connect(ui->cbMyActivityOnly, &QCheckBox::clicked, this, [this] { guarded([&] { ApplyFilter(); }); });
  // The panel is made visible before it is filled, since FillDetails takes the number of entries
  // from its height.
  connect(ui->cbShowDetails, &QCheckBox::toggled, this, [this](bool on) {
    ui->dbgToDo->setVisible(!on);
    ui->pDetails->setVisible(on);
    guarded([&] { FillDetails(); });
  });
  connect(ui->bbSper, &QPushButton::clicked, this, [this] { guarded([&] { SperClicked(); }); });
  connect(ui->bbViewListing, &QPushButton::clicked, this, [this] {
    guarded([&] { listingScreens().ShowListingEnquiry(true, true, m_dm->Activity.field("Listing").asInteger()); });
  });
  connect(ui->bbViewContact, &QPushButton::clicked, this,
          [this] { guarded([&] { contactScreens().ShowContactEntry(m_dm->Activity.field("Contact").asInteger()); }); });
  connect(ui->bbEdit, &QPushButton::clicked, this, [this] { guarded([&] { EditActivity(); }); });
  connect(ui->dbgToDo, &QAbstractItemView::doubleClicked, this, [this] { guarded([&] { EditActivity(); }); });
  connect(ui->bbAdd, &QPushButton::clicked, this, [this] { guarded([&] { AddActivity(); }); });
  connect(ui->bbDelete, &QPushButton::clicked, this, [this] { guarded([&] { DeleteActivities(); }); });
  connect(ui->sbSelectAll, &QPushButton::clicked, this, [this](bool on) { guarded([&] { SelectAll(on); }); });
  connect(ui->bbComplete, &QPushButton::clicked, this, [this] { guarded([&] { CompleteTasks(); }); });
  connect(ui->bbPrintReports, &QPushButton::clicked, this, [this] { guarded([&] { PrintReports(); }); });
  connect(ui->bbPrintLetters, &QPushButton::clicked, this, [this] { guarded([&] { PrintLetters(); }); });
  connect(ui->bbShowSQL, &QPushButton::clicked, this, [this] { guarded([&] { ShowSQL(); }); });
  // Moving to another row only re-evaluates the two view buttons. A change of data also refills
  // the details, but not while the panel is hidden, when the work would be wasted.
  connect(&m_dm->Activity, &db::Dataset::recordChanged, this, [this] { SetButtons(); });
  connect(&m_dm->Activity, &db::Dataset::dataChanged, this, [this] {
    if (ui->pDetails->isVisible())
      guarded([&] { FillDetails(); });
  });

  const TPermission *p = ToDo::permission();
  ui->bbSper->setText(p ? p->SperCode : QString());
  ui->bbShowSQL->setVisible(p && p->ShowSQL);
  UpdateCaption();
}

TToDoList::~TToDoList() = default;

// Wraps the slots' work because Qt does not support exceptions passing through its signal
// delivery. ShowAll, ShowForListing and ShowForContact are not wrapped when called from outside,
// so their errors reach the caller.
void TToDoList::guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const std::exception &e) {
    messageDlg(QString::fromLocal8Bit(e.what()), MsgType::Error, Ok);
  }
}

// The form can be shown many times, so the salesperson code and the right to see the SQL button
// are read again at each showing. Without a permission object the code is blank and the button
// hidden.
void TToDoList::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  const TPermission *p = ToDo::permission();
  ui->bbSper->setText(p ? p->SperCode : QString());
  ui->bbShowSQL->setVisible(p && p->ShowSQL);
}

// The base class may refuse to close, which leaves the window visible; releasing the list then
// would empty a grid still in use.
void TToDoList::done(int result) {
  TStdForm::done(result);
  // Closed (not refused): its list goes with it, read afresh at the next showing.
  if (!isVisible())
    guarded([&] { m_dm->ReleaseList(); });
}

// The height decides how many entries FillDetails reads, so a visible panel is filled again after
// each resize.
void TToDoList::resizeEvent(QResizeEvent *event) {
  TStdForm::resizeEvent(event);
  if (ui->pDetails->isVisible())
    guarded([&] { FillDetails(); });
}

// Zero in both codes means the list is not tied to one listing or contact; ApplyRange and
// AddActivity read them. The date tab and type buttons keep their last state.
void TToDoList::ShowAll() {
  ui->lHeading->hide();
  ui->cbShowCompleted->hide();
  ui->cbShowCompleted->setChecked(false);
  m_listing = 0;
  m_contact = 0;
  ApplyFilter();
  ApplyRange();
  show();
  raise();
}

// The caller sets m_listing and m_contact first, because ApplyRange below reads them. For a single
// listing or contact the list opens wide: all dates, all types, completed activities included.
void TToDoList::ResetForOne(const QString &heading) {
  ui->lHeading->setText(heading);
  ui->lHeading->show();
  ui->cbShowCompleted->show();
  ui->cbShowCompleted->setChecked(true);
  {
    const QSignalBlocker quiet(ui->tcDates);  // the range is applied below, once
    ui->tcDates->setCurrentIndex(ToDo::kAllTab);
  }
  // With the tab's signal blocked DateTabChanged does not run, so its resetting of the "A Date"
  // caption and of m_start is done here by hand.
  ui->tcDates->setTabText(ToDo::kADateTab, ToDo::kTabCaptions.at(ToDo::kADateTab));
  m_start = m_today();
  // setChecked raises no clicked signal, so TypeButtonClicked is not there to keep "All" and the
  // single types exclusive; both sides are set here.
  for (QAbstractButton *b :
       {static_cast<QAbstractButton *>(ui->sbVisits), static_cast<QAbstractButton *>(ui->sbOpenHomes),
        static_cast<QAbstractButton *>(ui->sbAdvertising), static_cast<QAbstractButton *>(ui->sbLetters),
        static_cast<QAbstractButton *>(ui->sbMeetings), static_cast<QAbstractButton *>(ui->sbNotes),
        static_cast<QAbstractButton *>(ui->sbTasks)})
    b->setChecked(false);
  ui->sbAll->setChecked(true);
  ApplyFilter();
  ApplyRange();
  show();
  raise();
}

// One of the two codes is set and the other cleared, so a code left from an earlier showing cannot
// narrow the list as well.
void TToDoList::ShowForListing(int listingCode, const QString &text) {
  m_listing = listingCode;
  m_contact = 0;
  ResetForOne(QStringLiteral("For Listing - ") + text);
}

void TToDoList::ShowForContact(int contactCode, const QString &text) {
  m_listing = 0;
  m_contact = contactCode;
  ResetForOne(QStringLiteral("For Contact - ") + text);
}

// Combines the listing or contact, the date tab, m_start and "include earlier" into one request to
// the data module. Callers must have brought these up to date first.
void TToDoList::ApplyRange() {
  const auto tab = ToDoTab(ui->tcDates->currentIndex());
  m_dm->ApplyRange(m_listing, m_contact, ToDoDateWindow(tab, m_start, ui->cbIncludeEarlier->isChecked()));
  // Following the new rows marks the current one; nothing is highlighted after a new range.
  ui->dbgToDo->clearSelection();
  UpdateCaption();
  SetButtons();
}

void TToDoList::ApplyFilter() {
  TToDoFilter f;
  f.ShowCompleted = ui->cbShowCompleted->isChecked();
  f.MyActivityOnly = ui->cbMyActivityOnly->isChecked();
  // The code comes from the button's text, not from the permission object, so a salesperson picked
  // in SperClicked takes effect here.
  f.Sper = ui->bbSper->text();
  const QList<QAbstractButton *> types = {ui->sbVisits,   ui->sbOpenHomes, ui->sbAdvertising, ui->sbLetters,
                                          ui->sbMeetings, ui->sbNotes,     ui->sbTasks};
  for (int i = 0; i < types.size(); ++i)
    if (types.at(i)->isChecked())
      f.Types += ToDoTypeLetters.at(i);
  m_dm->ApplyFilter(f);
  ui->dbgToDo->clearSelection();
  UpdateCaption();
}

// Uses the tab's current text, so on "A Date" the caption shows the chosen date. DateTabChanged
// therefore sets that text before it calls ApplyRange.
void TToDoList::UpdateCaption() {
  QStringList captions;
  for (QAbstractButton *b :
       {static_cast<QAbstractButton *>(ui->sbAll), static_cast<QAbstractButton *>(ui->sbVisits),
        static_cast<QAbstractButton *>(ui->sbOpenHomes), static_cast<QAbstractButton *>(ui->sbAdvertising),
        static_cast<QAbstractButton *>(ui->sbLetters), static_cast<QAbstractButton *>(ui->sbMeetings),
        static_cast<QAbstractButton *>(ui->sbNotes), static_cast<QAbstractButton *>(ui->sbTasks)})
    if (b->isChecked())
      captions << b->text();
  ui->lSelection->setText(ToDoSelectionCaption(captions, ui->tcDates->tabText(ui->tcDates->currentIndex())));
}

void TToDoList::DateTabChanged(int index) {
  // QTabBar reports -1 when it has no current tab.
  if (index < 0)
    return;
  if (index == ToDo::kADateTab) {
    // The dialog starts from m_start. If no valid date comes back, m_start stays as it was, which
    // is today when the user has just come from another tab.
    const QDate d = ReadSelDate(PopupDateWith(SelDateText(m_start)), m_today());
    if (d.isValid())
      m_start = d;
    // The chosen date replaces the caption, with English names whatever the system's language: 5
    // March 2024 becomes "Tue 5 Mar 2024".
    ui->tcDates->setTabText(ToDo::kADateTab,
                            QLocale(QLocale::English).toString(m_start, QStringLiteral("ddd d MMM yyyy")));
  } else {
    // Leaving "A Date" forgets the chosen date, so the other tabs count from today.
    m_start = m_today();
    ui->tcDates->setTabText(ToDo::kADateTab, ToDo::kTabCaptions.at(ToDo::kADateTab));
  }
  ApplyRange();
}

// Several types can be pressed together, but never along with "All". By the time clicked arrives
// the button has its new state, so isChecked can be trusted below. With Visits and Letters down,
// releasing Visits keeps Letters; releasing Letters too brings "All" back.
void TToDoList::TypeButtonClicked(QObject *button) {
  const QList<QAbstractButton *> types = {ui->sbVisits,   ui->sbOpenHomes, ui->sbAdvertising, ui->sbLetters,
                                          ui->sbMeetings, ui->sbNotes,     ui->sbTasks};
  if (button == ui->sbAll) {
    for (QAbstractButton *b : types)
      b->setChecked(false);
    // A click on "All" while it was already down has just released it, so it is pressed again
    // here.
    ui->sbAll->setChecked(true);
  } else {
    ui->sbAll->setChecked(false);
    bool any = false;
    for (QAbstractButton *b : types)
      any = any || b->isChecked();
    // Releasing the last type shows every type again, as "All" does.
    if (!any)
      ui->sbAll->setChecked(true);
  }
  ApplyFilter();
}

// Only an office user gets the lookup; for others the click just applies the filter and range
// again. A cancelled lookup leaves the code on the button unchanged.
void TToDoList::SperClicked() {
  const TPermission *p = ToDo::permission();
  if (p && p->ActingAsOffice) {
    // Has to come before ReportDS() is dereferenced below.
    CreateAndInitialiseReportsStuff(QString());
    TContactLookUp lookup(this);
    db::Table &spers = ReportDS()->SperCurr;
    if (lookup.LookupContactByStatus(&spers, fields::kCode, QStringLiteral("SP")) > 0) {
      ui->bbSper->setText(text(spers, "LinkCode"));
      ui->bbSper->setToolTip(text(spers, "Tit_Init") + QLatin1Char(' ') + text(spers, "Surname") +
                             QStringLiteral("\nClick to change"));
    }
  }
  ApplyFilter();
  ApplyRange();
}

// Runs at each change of the current row. "View contact" needs a contact on the activity and
// either an office user or the user's own contact; a contact that cannot be found, or a missing
// permission object, disables it.
void TToDoList::SetButtons() {
  db::Table &a = m_dm->Activity;
  // isActive is tested first so that a closed table, as after ReleaseList, is not asked for its
  // rows or fields.
  const bool has = a.isActive() && !a.isEmpty();
  const int contact = has ? a.field(QStringLiteral("Contact")).asInteger() : 0;
  bool viewContact = contact > 0;
  const TPermission *p = ToDo::permission();
  if (viewContact && !(p && p->ActingAsOffice)) {
    // Another salesperson's contact stays closed to this one.
    if (!m_dm->contactLU.isActive())
      m_dm->contactLU.open();
    viewContact = m_dm->contactLU.locate(fields::kCode, contact) && p && text(m_dm->contactLU, "Sper") == p->SperCode;
  }
  ui->bbViewContact->setEnabled(viewContact);
  ui->bbViewListing->setEnabled(has && a.field(QStringLiteral("Listing")).asInteger() > 0);
}

// Returns key values rather than row numbers, since a row number may mean another activity once
// the list is refreshed or rows are deleted.
QList<TActivityKey> TToDoList::SelectedKeys() const {
  QList<TActivityKey> keys;
  const int sysCol = m_model->columnOfField(QStringLiteral("Sys_no"));
  const int codeCol = m_model->columnOfField(QStringLiteral("Code"));
  const QModelIndexList rows = ui->dbgToDo->selectionModel()->selectedRows();
  for (const QModelIndex &r : rows)
    keys << TActivityKey{m_model->index(r.row(), sysCol).data().toInt(),
                         m_model->index(r.row(), codeCol).data().toInt()};
  return keys;
}

void TToDoList::ForEachSelected(const QString &operation, const QString &letterFile) {
  // The keys are copied before the walk starts, so later changes to the grid's selection do not
  // affect which activities are handled.
  const QList<TActivityKey> keys = SelectedKeys();
  // The walk works on the to-do's shared module and asks about letters on the way: it stays on
  // this thread, the window painting and its Cancel heard at each activity.
  runJobHere(pleaseWaitView(QStringLiteral("Please Wait")), [&](ProgressSink &progress) {
    // Only the Tmp operation is given the report data, so callers using it must have set up the
    // reports beforehand.
    m_dm->ForEachSelected(keys, operation, letterFile, operation == ToDoOp::Tmp ? ReportDS() : nullptr, progress);
  });
  // Activities passed over are named in one message after the walk, not one message each.
  if (!m_dm->Skipped().isEmpty())
    messageDlg(QStringLiteral("These activities could not be changed and were left as they were:\n") +
                   m_dm->Skipped().join(QLatin1Char('\n')),
               MsgType::Warning, Ok);
}

// Clearing comes before the test, so the panel ends up empty when the table is closed.
void TToDoList::FillDetails() {
  ui->pDetails->clear();
  db::Table &a = m_dm->Activity;
  if (!a.isActive())
    return;
  // Whole entries only: a height of 200 gives 200 / 45 = 4. A panel lower than 45 would give 0, so
  // at least one row is read.
  const int fit = std::max(1, ui->pDetails->viewport()->height() / ToDo::kDetailHeight);
  const QList<db::Row> rows = a.peekRows({}, true, 0, fit);
  const auto value = [&](const db::Row &r, const char *field) {
    return a.rowValue(r, a.fieldIndex(QString::fromLatin1(field)));
  };
  for (const db::Row &r : rows) {
    const QString line1 = value(r, "Description").toString();
    const QString line2 = value(r, "Date_").toDate().toString(QStringLiteral("d/MM/yyyy")) + QLatin1Char(' ') +
                          value(r, "Time_").toTime().toString(QStringLiteral("h:mm ap"));
    const QString line3 = value(r, "TypeDesc").toString() + QStringLiteral("   last contact ") +
                          value(r, "LastContDate").toDate().toString(QStringLiteral("d/MM/yyyy"));
    const QString line4 = value(r, "Address").toString() + QStringLiteral("   ") + value(r, "ContactName").toString();
    // The four texts form one list entry. Passing the panel as parent adds the item to it and
    // hands over ownership, so the clear at the next fill deletes it.
    auto *item = new QListWidgetItem(QStringList{line1, line2, line3, line4}.join(QLatin1Char('\n')), ui->pDetails);
    item->setSizeHint(QSize(0, ToDo::kDetailHeight));
  }
}

void TToDoList::EditActivity() {
  db::Table &a = m_dm->Activity;
  if (!a.isActive() || a.isEmpty())
    return;
  int contact = a.field(QStringLiteral("Contact")).asInteger();
  const int listing = a.field(QStringLiteral("Listing")).asInteger();
  // An activity with a listing but no contact is opened with the listing's vendor as the contact.
  // If the listing is not found, contact stays as it was.
  if (contact <= 0 && listing > 0) {
    if (!m_dm->ListingsLU.isActive())
      m_dm->ListingsLU.open();
    if (m_dm->ListingsLU.locate(fields::kCode, listing))
      contact = m_dm->ListingsLU.field(QStringLiteral("Vendor")).asInteger();
  }
  listingScreens().CreateListingEnquiry();
  // Code and Sys_no tell the dialog which activity to edit; AddActivity passes 0 for both.
  contactScreens().ShowAddActivity(contact, listing, a.field(fields::kCode).asInteger(),
                                   a.field(QStringLiteral("Sys_no")).asInteger());
  a.refresh();
}

// In a list for one listing or contact the new activity is started with that code; in the general
// list both are 0.
void TToDoList::AddActivity() {
  contactScreens().ShowAddActivity(m_contact, m_listing, 0, 0);
  m_dm->Activity.refresh();
}

void TToDoList::DeleteActivities() {
  // Drops the highlighting on each way out: after the deletion, when the question is cancelled and
  // when an error is thrown. It runs at the end, so ForEachSelected still sees the selection.
  const auto clear = qScopeGuard([this] { ui->dbgToDo->clearSelection(); });
  if (messageDlg(QStringLiteral("Delete all Selected activity"), MsgType::Confirmation, OkCancel) == Ok)
    ForEachSelected(ToDoOp::Del);
}

void TToDoList::SelectAll(bool on) {
  if (!on) {
    ui->dbgToDo->clearSelection();
    return;
  }
  // The rows are read again first, so that what other workstations added is selected too; the
  // grid then returns to the row that was current.
  db::Table &a = m_dm->Activity;
  // The current activity is remembered by Code because its position may shift in the refresh. On a
  // closed or empty table the variant stays invalid and no search is made.
  const QVariant code = a.isActive() && !a.isEmpty() ? a.field(QStringLiteral("Code")).value() : QVariant();
  // With no current cell column() is -1, which is raised to 0 so that a valid index can be built
  // below.
  const int column = qMax(0, ui->dbgToDo->currentIndex().column());
  if (a.isActive()) {
    a.refresh();
    if (code.isValid())
      a.locate(QStringLiteral("Code"), code);
  }
  ui->dbgToDo->selectAll();
  if (a.isActive() && !a.isEmpty()) {
    // recNo counts from 1 and model rows from 0, so record 7 is row 6. NoUpdate moves the current
    // cell without touching the selection just made.
    const QModelIndex current = ui->dbgToDo->model()->index(a.recNo() - 1, column);
    ui->dbgToDo->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  }
}

void TToDoList::CompleteTasks() {
  const auto clear = qScopeGuard([this] { ui->dbgToDo->clearSelection(); });
  if (messageDlg(QStringLiteral("Complete all Selected activity"), MsgType::Confirmation, OkCancel) != Ok)
    return;
  const TPermission *p = ToDo::permission();
  const bool office = p && p->ActingAsOffice;
  // The link is made only after the question is confirmed, so cancelling leaves the report data
  // untouched.
  if (office) {
    CreateAndInitialiseReportsStuff(QString());
    ReportDS()->LinkSalespersonToRows();
  }
  // Declared after clear, so it runs first on leaving. It also runs when the walk throws;
  // otherwise the salesperson link would remain on the shared report data.
  const auto untie = qScopeGuard([office] {
    if (office && ReportDS())
      db::restoreAfterScope(ReportDS()->SperCurr, false, [] {
        ReportDS()->UnlinkSalesperson();
        ReportDS()->SperCurr.locate(QStringLiteral("LinkCode"), QStringLiteral("O"));
      });
  });
  ForEachSelected(ToDoOp::Com);
}

// The walk hands the highlighted activities to the report data, so it must come before the choice
// of report. Unlike deleting and completing, this does not clear the highlighting.
void TToDoList::PrintReports() {
  if (SelectedKeys().isEmpty()) {
    messageDlg(QStringLiteral("Please select one or more activity items before printing"), MsgType::Error, Ok);
    return;
  }
  CreateAndInitialiseReportsStuff(QString());
  ForEachSelected(ToDoOp::Tmp);
  documentServices().ShowSelectReports(QStringLiteral("T"));
}

void TToDoList::PrintLetters() {
  if (SelectedKeys().isEmpty()) {
    messageDlg(QStringLiteral("Please select one or more activity items for merging with letters"), MsgType::Error, Ok);
    return;
  }
  CreateAndInitialiseReportsStuff(QString());
  TReportDS &report = *ReportDS();
  const TPermission *p = ToDo::permission();
  if (!report.SperCurr.isActive())
    report.SperCurr.open();
  // Puts SperCurr on the user's own salesperson row before the letter is chosen; without a
  // permission object it stays where it is.
  if (p)
    report.SperCurr.locate(QStringLiteral("LinkCode"), p->SperCode);
  QString file;
  // Both a refusal and an empty name end here, before anything is linked, so there is nothing to
  // undo at this point.
  if (!documentServices().GetLetterFileName({LetterType(LetterKind::Contacts), LetterType(LetterKind::Vendors)},
                                            file) ||
      file.isEmpty())
    return;
  const bool office = p && p->ActingAsOffice;
  if (office)
    report.LinkSalespersonToRows();
  // Runs when the function ends, after DoLetter, so the salesperson link still holds while the
  // letter is merged. It is undone too if the walk or the merge throws.
  const auto untie = qScopeGuard([] {
    if (ReportDS())
      db::restoreAfterScope(ReportDS()->SperCurr, false, [] { ReportDS()->UnlinkSalesperson(); });
  });
  CreateAndInitialiseReportsStuff(QStringLiteral("T"));
  ForEachSelected(ToDoOp::Tmp);
  documentServices().DoLetter(file, ReportDS(), 0);
}

void TToDoList::ShowSQL() { ViewTextString(QStringLiteral("Filter = ") + m_dm->FilterText(), false); }

// The data module is created first, so if that throws, the error comes out before any form is
// built.
TToDoList *CreateToDoList() {
  Create_dmToDo();
  return CheckAndCreateForm(ToDoList);
}

void ShowToDoListing(int listingCode, const QString &address) {
  CreateToDoList()->ShowForListing(listingCode, address);
}

void ShowToDoContact(int contactCode, const QString &fullName) {
  CreateToDoList()->ShowForContact(contactCode, fullName);
}

// Must be called before a prompt of this kind is raised. Closing the dialog without a choice
// counts as Cancel; any other result is Ok, with the choice itself in the "answer" field.
void registerToDoPrintOptionForm() {
  registerPromptForm(QString::fromLatin1(ToDoPrintOptionKind), [](const Prompt &p, QWidget *) {
    Answer a;
    const int answer = ShowSmartLetterPrintOption(p.fields.value(QStringLiteral("fileName")).toString());
    a.button = answer == slpClosed ? Cancel : Ok;
    a.fields = {{QStringLiteral("answer"), answer}};
    return a;
  });
}

}  // namespace kivo

#include "moc_ToDo.cpp"
