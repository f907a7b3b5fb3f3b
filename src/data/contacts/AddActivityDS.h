// T__dmAddActivity: the tables behind the activity dialog, the note an activity carries, and the
// standard activity texts.
//
//   T__dmAddActivity &m = Create_dmAddActivity();   // kept to the end of the run
//   m.BeginActivity(contact, listing, 0, 0);         // a new activity, in Insert state
//   m.Activity.field("Description").setAsString("Called about the offer");
//   m.PostActivity(nullptr);                          // DbError: the entries stay, nothing kept
//
// The linked tables (Contact, Listing, Prop, Spers, Note) show the rows the activity names now,
// also while it is being inserted or edited: FollowLinks() places them on the activity's current
// values, so the dialog calls it after every look-up, unlink and note change. They are kept on
// key ranges rather than master links, because a detail follows its master only when the
// master's record changes, never when one of its fields is set, and a master moving would post a
// half-typed note.
//
// Nothing is written while an activity is open except standard texts and a note the user saved
// on unlinking. A note unlinked for deletion is deleted only by PostActivity, in the same
// transaction as the activity: cancelling keeps the note the activity still names.
#pragma once

#include "db/Table.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

namespace kivo {

class T__dmAddActivity : public QObject {
  Q_OBJECT
public:
  // Opens every table; DbError when one cannot be opened.
  explicit T__dmAddActivity(QObject *parent = nullptr);
  ~T__dmAddActivity() override;

  db::Table Activity{QStringLiteral("ACTIVITY")};
  db::Table Listing{QStringLiteral("LISTINGS")};  // read-only: the activity's listing
  db::Table Contact{QStringLiteral("CONTACT")};   // the activity's contact
  db::Table Prop{QStringLiteral("PROPERTY")};     // the listing's property
  db::Table Spers{QStringLiteral("CONTACT")};     // read-only: the activity's current salesperson
  db::Table Note{QStringLiteral("NOTES")};        // the activity's note
  db::Table Note_tmp{QStringLiteral("NOTES")};
  db::Table tActivityText{QStringLiteral("ACTIVITYTEXT")};

  // Starts one activity: with a Code, the row of that Sys_no and Code (DbError NotFound when it is
  // gone); with Code 0 a new row (after-insert rule) for the contact and listing when given (0:
  // none). Anything still open from before is cancelled first. Completed is remembered.
  void BeginActivity(int contact, int listing, int code, int sysNo);
  const QString &RememberedCompleted() const { return m_rememberedCompleted; }
  // Puts the activity into Edit when it is browsing (every change in the dialog does this first).
  void EnsureEditing();
  // Places the linked tables on the activity's Contact, Listing, Sper and Note.
  void FollowLinks();
  qint64 ContactCode();
  qint64 ListingCode();
  int NoteCode();

  // The OK of the dialog, all or nothing in one transaction: the note posted when it is edited or
  // inserted, the activity posted when it is, the notes unlinked for deletion deleted, and, when
  // Completed went from anything else to "Y", CompleteActivity (the contact's last contact, the
  // next occurrence of a repeating task). `refresh`, when given, is then placed on the activity.
  // False when a before-post rule refused silently. On DbError or false nothing is stored, the
  // activity and its note keep the entries in Edit or Insert, and the unlinks still wait.
  // True also tells whether CompleteActivity ran through completedNow.
  bool PostActivity(db::Dataset *refresh, bool *completedNow = nullptr);
  // Any other close: the note and the activity cancelled, pending note deletions forgotten.
  void CancelActivity();

  // "Note add": a note code from the counter of "Notes" and a NOTES row inserted for it. False
  // when the activity has a note already.
  bool AddNote();
  // "Note unlink or delete". A note only this activity carries is dropped (a new one cancelled,
  // a stored one deleted when the activity is posted). A shared note being edited asks whether
  // to save it ("Do you want to save changes to this note ...", Yes posts it now, No drops the
  // changes); a shared note is never deleted. The activity's Note is then cleared. False when
  // there was no note.
  bool UnlinkNote();
  // Stored note codes waiting to be deleted by PostActivity.
  const QList<int> &PendingNoteDeletes() const { return m_pendingNoteDeletes; }

  // The description a new open home gets on entering the description: "Open Home", " from " and
  // the time, " to " and the time plus Duration minutes. Unchanged unless it is empty and the
  // type is "O".
  static QString OpenHomeDescription(const QString &description, const QString &typeId, const QTime &time,
                                     const QString &duration);

  enum class StandardText { Added, Empty, AlreadyPresent };
  // Adds the text, trimmed, to ACTIVITYTEXT unless it is empty or a row holds it in any case.
  StandardText AddStandardText(const QString &text);
  // ACTIVITYTEXT's before-post rule: a row without a Code takes the next code of the counter of
  // table "ActivityText" (a new counter starts after the highest Code), so two workstations adding
  // texts at once never take one number.
  static void tActivityTextBeforePost(db::Dataset &row);

  // Event handlers.
  void ActivityAfterInsert(db::Dataset &ds);
  void ActivityBeforePost(db::Dataset &ds);
  void ContactCalcFields(db::Dataset &ds);
  void SpersCalcFields(db::Dataset &ds);
  void PropCalcFields(db::Dataset &ds);

private:
  void placeNote();
  bool editing(const db::Dataset &ds) const;

  QString m_rememberedCompleted;
  QList<int> m_pendingNoteDeletes;
};

// The one instance; nullptr until created.
T__dmAddActivity *dmAddActivity();
// Creates the instance when it does not exist yet, owned by the application (kept to the end of
// the run); DbError when its tables cannot be opened.
T__dmAddActivity &Create_dmAddActivity();
// Frees the instance (end of the run, tests).
void Free_dmAddActivity();

}  // namespace kivo
