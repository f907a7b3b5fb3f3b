// The activity dialog: one activity with its contact, listing, salesperson and note.
#include "contacts/AddActivity.h"

#include "contacts/ActivityTextInsertion.h"
#include "contacts/AddActivityVendara.h"

#include "ui_AddActivity.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/Permissions.h"
#include "data/contacts/AddActivityDS.h"
#include "data/core/DataSource.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"
#include "db/DbError.h"
#include "services/ContactScreens.h"
#include "ui/ContLkup.h"
#include "ui/DataBindings.h"
#include "ui/DateSelector2.h"
#include "ui/ListLkup.h"
#include "ui/NewContactLookup.h"
#include "ui/UsefulUi.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>

namespace kivo {

namespace AddActivity {

// Edits one activity in a modal dialog over the kept activity module. ShowAddActivityRefresh
// builds a form for the call; EditActivity binds the controls, lets the module begin the row,
// fills the panels and runs the dialog, and done posts or cancels. Description, duration and note
// are among the bound fields, while date, time and type are carried by hand: showDateTimeType
// writes them to the controls, and commitDate, commitTime and typeChosen write them back. Button
// steps run through guarded, which shows database errors and then refreshes the panels. m_showing
// marks the time the dialog itself is filling the unbound controls.
const QString kTypes[] = {QStringLiteral("L"), QStringLiteral("N"), QStringLiteral("A"), QStringLiteral("T"),
                          QStringLiteral("O"), QStringLiteral("V"), QStringLiteral("M")};
const QString kTimeFormat = QStringLiteral("h:mmap");
const QString kBadDate = QStringLiteral("Please Enter a Correct Date, Including / between day/month/Year");
const QString kNoStandardText = QStringLiteral("There is no description to add to the standard texts.");

// The C locale keeps the text the same whatever the user's regional settings, so it can be found
// among the drop-down's entries: 14:30 becomes "2:30pm".
QString timeText(const QTime &time) { return time.isValid() ? QLocale::c().toString(time, kTimeFormat) : QString(); }

// Half hours from `first` to `last`, noon written as `noon`.
QStringList halfHours(QTime first, const QTime &last, const QString &noon) {
  QStringList out;
  // QTime wraps at midnight, so last has to lie before 23:30; from there t would start again at
  // 0:00 and never pass it.
  for (QTime t = first; t <= last; t = t.addSecs(30 * 60))
    out << (t == QTime(12, 0) ? noon : timeText(t));
  return out;
}

bool isEditing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace AddActivity

QStringList ActivityTimeItems() {
  return AddActivity::halfHours(QTime(7, 0), QTime(11, 30), QString()) +
         AddActivity::halfHours(QTime(12, 0), QTime(20, 30), QStringLiteral("12:00"));
}

QStringList ActivityQuickTimeItems() {
  return AddActivity::halfHours(QTime(8, 0), QTime(18, 0), QStringLiteral("12:00pm"));
}

QTime ReadActivityTime(const QString &text) {
  // Upper case and no spaces let "2:30 pm" match "h:mmAP" as 14:30. "14:30" falls through to
  // "h:mm", and "2pm" to "hAP" as 14:00. Without am or pm the hour is taken as 24-hour time, so
  // "2:30" is early morning; a bare "9" matches nothing.
  const QString t = text.trimmed().toUpper().remove(QLatin1Char(' '));
  for (const char *format : {"h:mmAP", "h:mm", "hAP"}) {
    const QTime time = QTime::fromString(t, QLatin1String(format));
    if (time.isValid())
      return time;
  }
  return QTime();
}

// ---------------------------------------------------------------------------------------------

void TAddActivity::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  // Layouts give a window their minimum size without wrapped labels' extra lines; the office's
  // salesperson group and the listing panel add rows on top.
  if (QLayout *l = layout(); l && l->hasHeightForWidth()) {
    const int needed = l->totalHeightForWidth(width());
    if (height() < needed)
      resize(width(), needed);
  }
}

TAddActivity::TAddActivity(QWidget *parent) : TStdForm(parent), ui(new Ui::TAddActivity) {
  ui->setupUi(this);
  FormCreate();
  // The contact and listing panels keep their room while hidden: choosing a contact or a listing
  // shows them without moving the fields under the user's next click.
  for (QWidget *panel : {static_cast<QWidget *>(ui->pContact), static_cast<QWidget *>(ui->pListing)}) {
    QSizePolicy policy = panel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    panel->setSizePolicy(policy);
  }

  m_types = new QButtonGroup(this);
  // A button's place in this list is its id and also the index into kTypes, so both lists must
  // keep the same order: rbLetter has id 0 and writes "L".
  const QList<QRadioButton *> typeButtons = {ui->rbLetter,   ui->rbNote,  ui->rbAdvertising, ui->rbTask,
                                             ui->rbOpenHome, ui->rbVisit, ui->rbMeeting};
  for (int i = 0; i < typeButtons.size(); ++i)
    m_types->addButton(typeButtons[i], i);
  // buttonClicked comes from a click and not from setChecked, so showDateTimeType can check
  // buttons without writing the type back.
  connect(m_types, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) { typeChosen(b); });

  // The first drop-down entry ("7:00am") would otherwise stand for an activity without a time.
  ui->dbcTime->addItems(ActivityTimeItems());
  ui->dbcTime->setCurrentIndex(-1);
  ui->lbQuickTime->addItems(ActivityQuickTimeItems());
  // Taken when chosen or left (and before the description and the post read it), not on every
  // keystroke: the drop-down's completion passes through other times while one is typed.
  connect(ui->dbcTime, &QComboBox::activated, this,
          [this] { guarded([this] { commitTime(ui->dbcTime->currentText()); }); });
  connect(ui->dbcTime->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (!m_showing)
      guarded([this] { commitTime(ui->dbcTime->currentText()); });
  });
  connect(ui->lbQuickTime, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    guarded([this, item] {
      commitTime(item->text());
      showDateTimeType();
    });
  });

  connect(ui->sbContactLookup, &QAbstractButton::clicked, this, [this] { guarded([this] { LookupContact(); }); });
  connect(ui->sbContactUnlink, &QAbstractButton::clicked, this, [this] { guarded([this] { UnlinkContact(); }); });
  connect(ui->sbListingLookup, &QAbstractButton::clicked, this, [this] { guarded([this] { LookupListing(); }); });
  connect(ui->sbListingUnlink, &QAbstractButton::clicked, this, [this] { guarded([this] { UnlinkListing(); }); });
  connect(ui->sbSperLookup, &QAbstractButton::clicked, this, [this] { guarded([this] { LookupSalesperson(); }); });
  connect(ui->sbSperUnlink, &QAbstractButton::clicked, this, [this] { guarded([this] { UnlinkSalesperson(); }); });
  connect(ui->sbSperView, &QAbstractButton::clicked, this, [this] { guarded([this] { ViewSalesperson(); }); });
  connect(ui->sbNoteAdd, &QAbstractButton::clicked, this, [this] { guarded([this] { AddNote(); }); });
  connect(ui->sbNoteUnlink, &QAbstractButton::clicked, this, [this] { guarded([this] { UnlinkNote(); }); });
  connect(ui->bInsertStandardText, &QAbstractButton::clicked, this,
          [this] { guarded([this] { InsertStandardText(); }); });
  connect(ui->bAddToStandardText, &QAbstractButton::clicked, this,
          [this] { guarded([this] { AddToStandardText(); }); });
  connect(ui->sbCalendar, &QAbstractButton::clicked, this, [this] { guarded([this] { SelectDate(); }); });

  ui->dbeDescription->installEventFilter(this);
  ui->dbeDate->installEventFilter(this);
  // Enter moves on as Tab does in the edit-type controls (the note keeps its line breaks).
  for (QWidget *w : findChildren<QWidget *>()) {
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w) ||
        qobject_cast<QRadioButton *>(w) || qobject_cast<QListWidget *>(w))
      w->installEventFilter(this);
  }
}

TAddActivity::~TAddActivity() { disconnectChildrenFrom(this); }

void TAddActivity::guarded(const std::function<void()> &step) {
  try {
    step();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  }
  // A failed step may have changed part of the row, so the panels are shown again on success and
  // failure alike. Before EditActivity has set m_module there is nothing to show.
  if (m_module)
    SetPanels();
}

bool TAddActivity::EditActivity(int contact, int listing, int code, int sysNo, db::Dataset *refresh) {
  m_module = &Create_dmAddActivity();
  // Bindings and the signal connection are made once; a second call on the same form reuses them
  // and would otherwise connect twice.
  if (!m_activitySource) {
    m_activitySource = new DataSource(&m_module->Activity, this);
    m_noteSource = new DataSource(&m_module->Note, this);
    bindField(ui->dbeDescription, m_activitySource, QStringLiteral("Description"));
    bindField(ui->dbcDuration, m_activitySource, QStringLiteral("Duration"));
    bindField(ui->dbeRepeatIn, m_activitySource, QStringLiteral("RepeatIn"));
    bindField(ui->dbcbShowOn, m_activitySource, QStringLiteral("ShowOn"));
    bindField(ui->dbcbCompleted, m_activitySource, QStringLiteral("Completed"));
    bindField(ui->dbmNote, m_noteSource, QStringLiteral("Note"));
    // Date, time and type are not bound, so changes to the row reach their controls through this
    // signal.
    connect(m_activitySource, &DataSource::fieldChanged, this, [this] { showDateTimeType(); });
  }
  ui->sbContactLookup->setVisible(true);
  ui->sbListingLookup->setVisible(true);
  const TPermission *permission = UserPermission();
  ui->gbSalesPerson->setVisible(permission && permission->SperCode == QLatin1String("O"));
  m_refresh = refresh;
  // The row and its linked rows have to be in place before SetPanels reads them. A DbError here
  // leaves before exec, so no dialog appears.
  m_module->BeginActivity(contact, listing, code, sysNo);
  SetPanels();
  return exec() == QDialog::Accepted;
}

// Expects m_module to be set. The panels follow the codes in the activity and the labels follow
// the linked rows: a code whose row is not found still shows its panel, with an empty label.
void TAddActivity::SetPanels() {
  T__dmAddActivity &m = *m_module;
  showDateTimeType();
  const bool hasContact = m.ContactCode() != 0;
  ui->pContact->setVisible(hasContact);
  ui->lContactName->setText(hasContact && !m.Contact.isEmpty() ? m.Contact.field(QStringLiteral("FullName")).asString()
                                                               : QString());
  const bool hasListing = m.ListingCode() != 0;
  ui->pListing->setVisible(hasListing);
  ui->lListingRef->setText(hasListing && !m.Listing.isEmpty() ? m.Listing.field(QStringLiteral("Ref")).asString()
                                                              : QString());
  ui->lListingAddress->setText(hasListing && !m.Prop.isEmpty() ? m.Prop.field(QStringLiteral("AddressFull")).asString()
                                                               : QString());
  const QString sper = m.Activity.field(QStringLiteral("Sper")).asString();
  ui->lSperCode->setText(sper);
  ui->lSperName->setText(!sper.isEmpty() && !m.Spers.isEmpty() ? m.Spers.field(QStringLiteral("FullName")).asString()
                                                               : QString());
  const bool hasNote = m.NoteCode() != 0;
  ui->dbmNote->setVisible(hasNote);
  ui->sbNoteUnlink->setEnabled(hasNote);
  ui->sbNoteAdd->setEnabled(!hasNote);
}

void TAddActivity::showDateTimeType() {
  // Setting the controls can send signals that lead back here; m_showing stops that round, so
  // nothing below may return before it is cleared.
  if (!m_module || m_showing)
    return;
  m_showing = true;
  db::Dataset &a = m_module->Activity;
  const QString type = a.field(QStringLiteral("TypeID")).asString().trimmed();
  // Stays null for a blank or unknown type, and then no button is checked.
  QAbstractButton *chosen = nullptr;
  for (int i = 0; i < int(std::size(AddActivity::kTypes)); ++i)
    if (AddActivity::kTypes[i] == type)
      chosen = m_types->button(i);
  // An exclusive group refuses to uncheck its checked button, so the rule is lifted while the
  // buttons are set; otherwise an activity without a type would keep the button checked before.
  m_types->setExclusive(false);
  for (QAbstractButton *b : m_types->buttons())
    b->setChecked(b == chosen);
  m_types->setExclusive(true);
  // A date still being typed is left alone: focus and modification together mean it has not been
  // committed.
  if (!ui->dbeDate->hasFocus() || !ui->dbeDate->isModified()) {
    const QDate date = a.field(QStringLiteral("Date_")).asDate();
    ui->dbeDate->setText(date.isValid() ? DateToStr(date) : QString());
    ui->dbeDate->setModified(false);
  }
  // Text that reads as no time stays as typed while the field has none either.
  const QTime stored = a.field(QStringLiteral("Time_")).asTime();
  const QString time = AddActivity::timeText(stored);
  // Times are compared, not texts, so "2:30 pm" typed for a stored 14:30 is not rewritten.
  if (ReadActivityTime(ui->dbcTime->currentText()) != stored) {
    // A time outside the list, such as 9:15am, gives -1 and goes in as plain text; so does noon,
    // since "12:00pm" is not the drop-down's "12:00". With no stored time the text becomes empty.
    const int index = ui->dbcTime->findText(time);
    ui->dbcTime->setCurrentIndex(index);
    if (index < 0)
      ui->dbcTime->setEditText(time);
  }
  m_showing = false;
}

void TAddActivity::typeChosen(QAbstractButton *button) {
  const int id = m_types->id(button);
  if (id < 0)
    return;
  guarded([this, id] {
    m_module->EnsureEditing();
    m_module->Activity.field(QStringLiteral("TypeID")).setAsString(AddActivity::kTypes[id]);
  });
}

bool TAddActivity::commitDate() {
  const QString text = ui->dbeDate->text();
  db::Field field = m_module->Activity.field(QStringLiteral("Date_"));
  // Text without a digit, such as separators left alone, means no date and clears the field; it is
  // not an error.
  if (!text.contains(QRegularExpression(QStringLiteral("\\d")))) {
    if (!field.isNull()) {
      m_module->EnsureEditing();
      field.clear();
    }
    return true;
  }
  const QDate date = StrToDate(text, RuleNow().date());
  if (!date.isValid()) {
    messageDlg(AddActivity::kBadDate, MsgType::Error, Ok);
    return false;
  }
  // Writing only a different date keeps an unchanged row out of edit state when the dialog is
  // merely confirmed.
  if (field.asDate() != date) {
    m_module->EnsureEditing();
    field.setAsDate(date);
  }
  ui->dbeDate->setModified(false);
  return true;
}

// The drop-down, the quick list, leaving the field, entering the description and OK all come
// through here, often with the same text, so the row is touched only on a real change.
void TAddActivity::commitTime(const QString &text) {
  db::Field field = m_module->Activity.field(QStringLiteral("Time_"));
  if (text.trimmed().isEmpty()) {
    if (!field.isNull()) {
      m_module->EnsureEditing();
      field.clear();
    }
    return;
  }
  const QTime time = ReadActivityTime(text);
  if (!time.isValid() || field.asTime() == time)
    return;  // no time: the field keeps its own, which the drop-down shows again
  m_module->EnsureEditing();
  field.setValue(time);
}

void TAddActivity::done(int result) {
  if (result == QDialog::Accepted) {
    // The date and time texts are not bound, so they must reach the row before PostActivity. A bad
    // date stops before anything is posted.
    if (!commitDate()) {
      ui->dbeDate->setFocus();
      return;
    }
    bool posted = false;
    try {
      commitTime(ui->dbcTime->currentText());
      posted = m_module->PostActivity(m_refresh);
    } catch (const db::DbError &e) {
      messageDlg(e.message(), MsgType::Error, Ok);
    } catch (const db::Abort &) {
    }
    SetPanels();
    if (!posted)
      return;  // everything entered is still there, to correct or to cancel
  } else if (m_module) {
    // An error while cancelling is shown, but the dialog closes all the same.
    try {
      m_module->CancelActivity();
    } catch (const db::DbError &e) {
      messageDlg(e.message(), MsgType::Error, Ok);
    }
  }
  TStdForm::done(result);
}

bool TAddActivity::eventFilter(QObject *watched, QEvent *event) {
  if (m_module && watched == ui->dbeDescription && event->type() == QEvent::FocusIn) {
    guarded([this] { DescriptionEntered(); });
  } else if (m_module && watched == ui->dbeDate && event->type() == QEvent::FocusOut && ui->dbeDate->isModified() &&
             isVisible()) {
    // Focus is still moving while this event is handled, so taking it back waits for the event
    // loop; set at once, it could be lost to the widget being entered.
    if (!commitDate())
      QTimer::singleShot(0, ui->dbeDate, [this] { ui->dbeDate->setFocus(); });
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Returning true consumes the key; otherwise QDialog could press its default button and close
    // the dialog as well.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched != ui->dbmNote) {
      focusNextChild();
      return true;
    }
  }
  return TStdForm::eventFilter(watched, event);
}

// ---- Buttons

void TAddActivity::DescriptionEntered() {
  db::Dataset &a = m_module->Activity;
  // The description is built from type, time and duration, so the typed time is committed first
  // and updateRecord then brings the bound controls' pending input into the row. Read any earlier,
  // the row could still give the old values.
  commitTime(ui->dbcTime->currentText());
  if (AddActivity::isEditing(a))
    a.updateRecord();
  const QString current = ui->dbeDescription->text();
  const QString description = T__dmAddActivity::OpenHomeDescription(
      current, a.field(QStringLiteral("TypeID")).asString().trimmed(), a.field(QStringLiteral("Time_")).asTime(),
      a.field(QStringLiteral("Duration")).asString());
  if (description == current)
    return;
  m_module->EnsureEditing();
  a.field(QStringLiteral("Description")).setAsString(description);
}

void TAddActivity::InsertStandardText() {
  QString picked;
  if (ShowActivityTextInsertion(1, picked).isEmpty())
    return;
  const QString current = ui->dbeDescription->text();
  // Taken before the field is set, because that rewrites the bound edit and may move the cursor.
  // With "Call back", the cursor at 5 and "owner " picked, the text becomes "Call owner back" and
  // the cursor goes to 5 + 6 = 11.
  const int at = ui->dbeDescription->cursorPosition();
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Description")).setAsString(current.left(at) + picked + current.mid(at));
  ui->dbeDescription->setCursorPosition(int(at + picked.size()));
}

void TAddActivity::AddToStandardText() {
  if (messageDlg(QStringLiteral("Add To Standard Text"), MsgType::Confirmation, YesNo) == No)
    return;
  switch (m_module->AddStandardText(ui->dbeDescription->text())) {
  case T__dmAddActivity::StandardText::Added: break;
  case T__dmAddActivity::StandardText::Empty: showMessage(AddActivity::kNoStandardText); break;
  case T__dmAddActivity::StandardText::AlreadyPresent: showMessage(QStringLiteral("Already Present")); break;
  }
}

void TAddActivity::SelectDate() { dbSelectDatePopup2(&m_module->Activity, QStringLiteral("Date_"), ui->sbCalendar); }

void TAddActivity::LookupContact() {
  const int code = ShowNewContactLookup();
  if (code == 0)
    return;
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Contact")).setAsInteger(code);
  // Brings the linked rows to the new code before guarded calls SetPanels, which would otherwise
  // show the former contact's name.
  m_module->FollowLinks();
}

void TAddActivity::UnlinkContact() {
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Contact")).clear();
  m_module->FollowLinks();
}

void TAddActivity::LookupListing() {
  const int code = ShowListingLookup(nullptr, QStringLiteral("Code"));
  if (code == 0)
    return;
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Listing")).setAsInteger(code);
  m_module->FollowLinks();
}

void TAddActivity::UnlinkListing() {
  // With no listing linked there is nothing to clear, and the row is not put into edit state for
  // it.
  if (m_module->ListingCode() == 0)
    return;
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Listing")).clear();
  m_module->FollowLinks();
}

void TAddActivity::LookupSalesperson() {
  TContactLookUp *lookup = CheckAndCreateForm(ContactLookUp);
  TdmKivoGlobal *global = dmKivoGlobal();
  const int code =
      lookup->LookupContactByStatus(global ? &global->tContact : nullptr, QStringLiteral("Code"), QStringLiteral("SP"));
  if (code == 0)
    return;  // cancelled: the salesperson stays as it was
  m_module->EnsureEditing();
  // Sper holds text, unlike the integer Contact and Listing, so the contact code is converted to
  // its link form.
  m_module->Activity.field(QStringLiteral("Sper")).setAsString(ContactCodeToLinkCode(code));
  m_module->FollowLinks();
}

void TAddActivity::UnlinkSalesperson() {
  m_module->EnsureEditing();
  m_module->Activity.field(QStringLiteral("Sper")).clear();
  m_module->FollowLinks();
}

void TAddActivity::ViewSalesperson() {
  const QString sper = m_module->Activity.field(QStringLiteral("Sper")).asString();
  if (sper.isEmpty())
    return;
  contactScreens().ShowMaintSPSol(QStringLiteral("SP"), sper);
  // The name may have been changed in the screen just shown; the refresh lets SetPanels read the
  // current one.
  m_module->Spers.refresh();
}

void TAddActivity::AddNote() {
  // The note box is still hidden here: guarded shows it through SetPanels after this step returns,
  // so the focus waits for the event loop.
  if (m_module->AddNote())
    QTimer::singleShot(0, ui->dbmNote, [this] { ui->dbmNote->setFocus(); });
}

void TAddActivity::UnlinkNote() { m_module->UnlinkNote(); }

// ---------------------------------------------------------------------------------------------

bool ShowAddActivityRefresh(int contact, int listing, int code, int sysNo, db::Dataset *refresh) {
  // The form is destroyed on return, while the module and its datasets stay. The catch serves
  // errors raised before the dialog runs; database errors from posting or cancelling are handled
  // in done.
  try {
    TfAddActivityVendara form;
    return form.EditActivity(contact, listing, code, sysNo, refresh);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return false;
  }
}

bool ShowAddActivity(int contact, int listing, int code, int sysNo) {
  return ShowAddActivityRefresh(contact, listing, code, sysNo, nullptr);
}

}  // namespace kivo

#include "moc_AddActivity.cpp"
