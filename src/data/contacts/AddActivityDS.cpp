// The activity dialog's data module: the activity with its linked rows, its note and the
// standard activity texts.
#include "data/contacts/AddActivityDS.h"

#include "data/core/FieldAccess.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/Permissions.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <cmath>
#include <utility>

namespace kivo {

using fields::setText;
using fields::text;

namespace AddActivityDS {

// Owned by the application, so that it goes with it at the end of the run while the database
// connections are still there, not among the static objects after them.
QPointer<T__dmAddActivity> &instance() {
  // The pointer turns null by itself when the module is destroyed, so neither the application's
  // clean-up nor Free_dmAddActivity leaves a dangling one behind.
  static QPointer<T__dmAddActivity> module;
  return module;
}

// The value goes through a double and is rounded, so 41.9999999 gives 42 where a plain cast would
// give 41. Null gives 0, which stands for "no link" in this module.
qint64 wholeCode(const QVariant &value) { return value.isNull() ? 0 : qint64(std::llround(value.toDouble())); }

const QString kNoteQuestion =
    QStringLiteral("Do you want to save changes to this note before unlinking\nThis may impact other activity records");

}  // namespace AddActivityDS

T__dmAddActivity::T__dmAddActivity(QObject *parent) : QObject(parent) {
  for (db::Table *t : {&Activity, &Listing, &Contact, &Prop, &Spers, &Note, &Note_tmp, &tActivityText})
    t->setDatabaseName(kKivo);

  // Handlers, index and filter are set before the tables are opened below, so no row is read or
  // posted without them.
  Activity.afterInsert = [this](db::Dataset &ds) { ActivityAfterInsert(ds); };
  Activity.beforePost = [this](db::Dataset &ds) { ActivityBeforePost(ds); };
  Contact.onCalcFields = [this](db::Dataset &ds) { ContactCalcFields(ds); };
  Spers.onCalcFields = [this](db::Dataset &ds) { SpersCalcFields(ds); };
  Prop.onCalcFields = [this](db::Dataset &ds) { PropCalcFields(ds); };
  tActivityText.beforePost = &T__dmAddActivity::tActivityTextBeforePost;

  Spers.setIndexName(fields::kLinkCodeOrder);
  Spers.setFilter(QStringLiteral("status = 'SP' AND (typeID = 'CURR' or typeID = '')"));
  Spers.setFiltered(true);

  for (db::Table *t : {&Activity, &Listing, &Contact, &Prop, &Spers, &Note, &Note_tmp, &tActivityText})
    t->open();
  // This reads the activity's current fields, so it has to come after the opening.
  FollowLinks();
}

T__dmAddActivity::~T__dmAddActivity() = default;

bool T__dmAddActivity::editing(const db::Dataset &ds) const {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// ---- One activity

void T__dmAddActivity::BeginActivity(int contact, int listing, int code, int sysNo) {
  if (editing(Note))
    Note.cancel();
  if (editing(Activity))
    Activity.cancel();
  // Deletions left waiting by an earlier activity must not be carried out when this one is posted.
  m_pendingNoteDeletes.clear();

  if (code != 0) {
    // Another workstation may have changed the row since this module last read it.
    Activity.refresh();
    if (!Activity.locate({QStringLiteral("Sys_no"), fields::kCode}, {sysNo, code}))
      throw db::DbError(db::DbErrorKind::NotFound,
                        QStringLiteral("The activity %1 (system %2) no longer exists.").arg(code).arg(sysNo),
                        Activity.displayName());
  } else {
    Activity.insert();
    if (contact != 0)
      Activity.field(QStringLiteral("Contact")).setAsInteger(contact);
    if (listing != 0)
      Activity.field(QStringLiteral("Listing")).setAsInteger(listing);
  }
  // PostActivity compares with this text, so it is taken after the insert rule or the stored row
  // has filled the field.
  m_rememberedCompleted = text(Activity, "Completed");
  FollowLinks();
}

void T__dmAddActivity::EnsureEditing() {
  if (Activity.state() == db::DatasetState::Browse)
    Activity.edit();
}

qint64 T__dmAddActivity::ContactCode() {
  return AddActivityDS::wholeCode(Activity.field(QStringLiteral("Contact")).value());
}

qint64 T__dmAddActivity::ListingCode() {
  return AddActivityDS::wholeCode(Activity.field(QStringLiteral("Listing")).value());
}

int T__dmAddActivity::NoteCode() { return Activity.field(QStringLiteral("Note")).asInteger(); }

// The order matters: Property can be read only once Listing stands on its own range. An activity
// with listing 12, whose Property is 7, puts Prop on the range 7 to 7; without a listing row the
// range is 0 to 0.
void T__dmAddActivity::FollowLinks() {
  const qint64 contact = ContactCode();
  Contact.setRange({contact}, {contact});
  const qint64 listing = ListingCode();
  Listing.setRange({listing}, {listing});
  const qint64 property =
      Listing.isEmpty() ? 0 : AddActivityDS::wholeCode(Listing.field(QStringLiteral("Property")).value());
  Prop.setRange({property}, {property});
  // This range uses the index chosen in the constructor and works together with the filter set
  // there, so a salesperson whose row fails the filter is not shown.
  const QString sper = text(Activity, "Sper");
  Spers.setRange({sper}, {sper});
  placeNote();
}

void T__dmAddActivity::placeNote() {
  // A note being typed stays where it is: moving it would post or drop what was typed.
  if (editing(Note))
    return;
  const int note = NoteCode();
  Note.setRange({note}, {note});
}

// ---- OK and Cancel

bool T__dmAddActivity::PostActivity(db::Dataset *refresh, bool *completedNow) {
  if (completedNow)
    *completedNow = false;
  const bool activityOpen = editing(Activity);
  if (activityOpen)
    Activity.updateRecord();  // what is typed but not yet in its field counts below
  // Only a change counts: "N" remembered and "Y" now completes the activity, while "Y" on both
  // sides does not complete it a second time. It is worked out before anything is posted, as the
  // remembered text is replaced after the commit.
  const bool complete = activityOpen && Activity.field(QStringLiteral("Completed")).isYes() &&
                        text(Activity, "Completed") != m_rememberedCompleted;

  db::Transaction tx(kKivo);
  try {
    // The note is posted before the activity that names it. If either is refused, the rollback
    // takes back what the other stored while the datasets keep what was typed.
    if (editing(Note) && !Note.post()) {
      tx.rollback(db::Transaction::Rollback::KeepEdits);
      return false;
    }
    if (activityOpen && !Activity.post()) {
      tx.rollback(db::Transaction::Rollback::KeepEdits);
      return false;
    }
    // Only a note no activity names any more goes: one linked meanwhile from elsewhere stays.
    for (int note : std::as_const(m_pendingNoteDeletes))
      db::ExecQuery(
          QStringLiteral("DELETE FROM notes WHERE code = ? AND NOT EXISTS (SELECT 1 FROM activity WHERE note = ?)"),
          kKivo, {note, note});
    // Read after the post, so that a number filled in by a before-post rule is included.
    const int sysNo = Activity.field(QStringLiteral("Sys_no")).asInteger();
    const int code = Activity.field(fields::kCode).asInteger();
    if (complete) {
      // On tables of its own, so that a failure leaves this module's activity on its row in
      // editing, and the contact of the dialog untouched.
      db::Table activity(QStringLiteral("ACTIVITY"));
      activity.setDatabaseName(kKivo);
      // A handler belongs to the table object, so this second table needs the activity rule
      // attached again.
      activity.beforePost = [](db::Dataset &ds) { BeforePostActivity(ds); };
      activity.open();
      if (!activity.locate({QStringLiteral("Sys_no"), fields::kCode}, {sysNo, code}))
        throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("The activity just saved cannot be read back."),
                          activity.displayName());
      db::Table contact(QStringLiteral("CONTACT"));
      contact.setDatabaseName(kKivo);
      contact.open();
      const qint64 contactCode = ContactCode();
      // Without a contact code, or when its row is not found, CompleteActivity gets a null
      // contact.
      const bool hasContact = contactCode != 0 && contact.locate(fields::kCode, contactCode);
      CompleteActivity(activity, hasContact ? &contact : nullptr);
    }
    tx.commit();
    // Both members change only after the commit, so a failure before it leaves the waiting
    // deletions and the remembered text as they were for another try.
    m_pendingNoteDeletes.clear();
    m_rememberedCompleted = text(Activity, "Completed");
    if (complete) {
      // The rows changed under this module's cursors: read again, so later edits start from them.
      Activity.refresh();
      Contact.refresh();
      if (completedNow)
        *completedNow = true;
    }
    FollowLinks();
    if (refresh && refresh->isActive()) {
      // The dataset is searched as it stands first; only when the row is not in it, as with a new
      // activity, is it read again and searched once more.
      if (!refresh->locate({QStringLiteral("sys_no"), QStringLiteral("code")}, {sysNo, code})) {
        refresh->refresh();
        refresh->locate({QStringLiteral("sys_no"), QStringLiteral("code")}, {sysNo, code});
      }
    }
    return true;
  } catch (...) {
    // Once the commit is done the transaction is closed. A failure while refreshing or placing the
    // tables is then passed on without a rollback, and the activity stays saved.
    if (tx.isOpen())
      tx.rollback(db::Transaction::Rollback::KeepEdits);
    throw;
  }
}

void T__dmAddActivity::CancelActivity() {
  if (editing(Note))
    Note.cancel();
  if (editing(Activity))
    Activity.cancel();
  m_pendingNoteDeletes.clear();
  // The cancelled activity is back on its stored values, so the linked tables have to be placed on
  // those again.
  FollowLinks();
}

// ---- Notes

bool T__dmAddActivity::AddNote() {
  if (NoteCode() != 0)
    return false;
  EnsureEditing();
  const int code = db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Notes"), QStringLiteral("code"));
  Activity.field(QStringLiteral("Note")).setAsInteger(code);
  // The range moves to the new code before the row is appended: with code 57 it is 57 to 57, and
  // the new row falls inside it. After the append placeNote would change nothing, because the note
  // is then in editing.
  placeNote();
  Note.append();
  Note.field(fields::kCode).setAsInteger(code);
  return true;
}

bool T__dmAddActivity::UnlinkNote() {
  const int note = NoteCode();
  if (note == 0)
    return false;
  // This counts stored activities, so one that is still being inserted is not included. The delete
  // in PostActivity checks for other users of the note again on its own.
  const int carriers = db::CountRows(QStringLiteral("SELECT code FROM activity WHERE note = ?"), kKivo, {note});
  // This has to be known before the cancel below changes the state. A note still in Insert has no
  // stored row, so cancelling is enough for it.
  const bool stored = Note.state() != db::DatasetState::Insert && !Note.isEmpty();
  if (editing(Note) && carriers > 1) {
    if (messageDlg(AddActivityDS::kNoteQuestion, MsgType::Confirmation, YesNo) == Yes) {
      // A refused post leaves both the link and the note's editing as they are.
      if (!Note.post())
        return false;
    } else {
      Note.cancel();
    }
  } else if (carriers <= 1) {
    if (editing(Note))
      Note.cancel();
    if (stored)
      m_pendingNoteDeletes.append(note);
  }
  EnsureEditing();
  Activity.field(QStringLiteral("Note")).clear();
  // The note is no longer in editing on any path that gets here, so placeNote is free to move it
  // off the unlinked row.
  FollowLinks();
  return true;
}

// ---- Texts

QString T__dmAddActivity::OpenHomeDescription(const QString &description, const QString &typeId, const QTime &time,
                                              const QString &duration) {
  if (!description.isEmpty() || typeId != QLatin1String("O"))
    return description;
  QString out = QStringLiteral("Open Home");
  // With a time format of HH:mm, 14:00 and a duration of "30" give "Open Home from 14:00 to
  // 14:30". A duration that is zero or not a number leaves out the end, and an end past midnight
  // wraps round: 23:45 plus 30 minutes gives 00:15.
  if (time.isValid()) {
    const QString format = FormatSettings().LongTimeFormat;
    out += QStringLiteral(" from ") + QLocale::c().toString(time, format);
    bool ok = false;
    const int minutes = duration.trimmed().toInt(&ok);
    if (ok && minutes != 0)
      out += QStringLiteral(" to ") + QLocale::c().toString(time.addSecs(minutes * 60), format);
  }
  return out;
}

T__dmAddActivity::StandardText T__dmAddActivity::AddStandardText(const QString &value) {
  // The field keeps as many characters as it is wide: a longer text is looked for as it is kept.
  const QString trimmed = value.trimmed().left(tActivityText.field(QStringLiteral("Text")).size());
  if (trimmed.isEmpty())
    return StandardText::Empty;
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  if (tActivityText.locate(QStringLiteral("Text"), trimmed, anyCase))
    return StandardText::AlreadyPresent;
  tActivityText.append();
  tActivityText.field(QStringLiteral("Text")).setAsString(trimmed);
  if (!tActivityText.post()) {
    // The refused row is dropped before the throw, so the table is not left in Insert for the next
    // text.
    tActivityText.cancel();
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The standard text could not be added."),
                      tActivityText.displayName());
  }
  return StandardText::Added;
}

void T__dmAddActivity::tActivityTextBeforePost(db::Dataset &row) {
  db::Field code = row.field(fields::kCode);
  if (code.asInteger() == 0)
    code.setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("ActivityText"), fields::kCode));
}

// ---- Events

void T__dmAddActivity::ActivityAfterInsert(db::Dataset &ds) {
  // Without a permission record Sper is simply not set.
  if (const TPermission *p = UserPermission())
    setText(ds, "Sper", p->SperCode);
  setText(ds, "ShowOn", QStringLiteral("N"));
  setText(ds, "Completed", QStringLiteral("N"));
  ds.field(QStringLiteral("Date_")).setAsDate(RuleNow().date());
}

void T__dmAddActivity::ActivityBeforePost(db::Dataset &ds) { BeforePostActivity(ds); }

void T__dmAddActivity::ContactCalcFields(db::Dataset &ds) { CalcFullName(ds, QStringLiteral("FullName")); }

void T__dmAddActivity::SpersCalcFields(db::Dataset &ds) { CalcFullName(ds, QStringLiteral("FullName")); }

void T__dmAddActivity::PropCalcFields(db::Dataset &ds) {
  CalcPropAddr(ds, QStringLiteral("StreetFull"), true);
  CalcPropAddr(ds, QStringLiteral("AddressFull"), false);
}

// ---- The instance

T__dmAddActivity *dmAddActivity() { return AddActivityDS::instance().data(); }

T__dmAddActivity &Create_dmAddActivity() {
  auto &module = AddActivityDS::instance();
  // When the constructor throws, the pointer stays null and the next call tries again. The
  // application object has to exist by now, because without a parent nothing would own the module.
  if (!module)
    module = new T__dmAddActivity(QCoreApplication::instance());
  return *module;
}

// Deleting a null pointer does nothing, so this may be called when no module was created.
void Free_dmAddActivity() { delete AddActivityDS::instance().data(); }

}  // namespace kivo

#include "moc_AddActivityDS.cpp"
