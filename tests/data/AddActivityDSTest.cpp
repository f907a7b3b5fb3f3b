// The activity module: starting, posting and completing an activity, its note, the open-home
// description and the standard texts, on both engines.
#include "AddActivityFixture.h"

#include "db/DbError.h"

using namespace kivo;
using kivo::test::ActivityTest;

// File-local names live in a namespace of this file's name: the folder is compiled in batches.
namespace AddActivityDSTest {

// ---- Starting an activity

TEST_F(ActivityTest, NewActivityTakesTheRulesDefaultsAndTheGivenLinks) {
  // The contact must be stored before BeginActivity, since the test expects the module's Contact
  // table to show its row straight away.
  addContact(3, QStringLiteral("Harris"));
  T__dmAddActivity &m = Create_dmAddActivity();
  // An activity code of 0 in the third place starts a new row. The tests that open a stored
  // activity pass its code there, with 1 as the last argument.
  m.BeginActivity(3, 0, 0, 0);
  EXPECT_EQ(m.Activity.state(), db::DatasetState::Insert);
  // The salesperson code and the date below come from the fixture, which fixes the permission to
  // KH and today to 15 March 2024. The test does not depend on the real clock.
  EXPECT_EQ(m.Activity.field("Sper").asString(), QStringLiteral("KH"));
  EXPECT_EQ(m.Activity.field("ShowOn").asString(), QStringLiteral("N"));
  EXPECT_EQ(m.Activity.field("Completed").asString(), QStringLiteral("N"));
  EXPECT_EQ(m.Activity.field("Date_").asDate(), QDate(2024, 3, 15));
  EXPECT_EQ(m.ContactCode(), 3);
  EXPECT_EQ(m.ListingCode(), 0);
  // The linked contact follows the row being inserted.
  ASSERT_FALSE(m.Contact.isEmpty());
  EXPECT_EQ(m.Contact.field("FullName").asString(), QStringLiteral("Harris"));

  m.Activity.field("Description").setAsString(QStringLiteral("Called about the offer"));
  ASSERT_TRUE(m.PostActivity(nullptr));
  // The code is read after the post, when it has to be a positive number, and is then used to find
  // the stored row.
  const int code = m.Activity.field("Code").asInteger();
  EXPECT_GT(code, 0);
  // storedActivity opens a table of its own, so this checks what reached the database and not the
  // module's edit buffer.
  EXPECT_EQ(storedActivity(code, "Description"), QStringLiteral("Called about the offer"));
  EXPECT_EQ(storedActivity(code, "Sys_no"), QStringLiteral("1"));
}

TEST_F(ActivityTest, AnActivityGoneMeanwhileIsReportedNotInvented) {
  T__dmAddActivity &m = Create_dmAddActivity();
  // No activity 99 exists. Opening it must throw and must not fall back to inserting a row, which
  // the empty table confirms.
  EXPECT_THROW(m.BeginActivity(0, 0, 99, 1), db::DbError);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 0);
}

TEST_F(ActivityTest, TheCallersTableIsPlacedOnTheSavedActivity) {
  addActivity(10);
  addActivity(11, {{"Description", "Second"}});
  db::Table callers(QStringLiteral("ACTIVITY"));
  callers.open();
  // The caller's table was opened before the new activity existed and stands on row 10.
  // PostActivity has to make it see the new row as well as move to it.
  ASSERT_TRUE(callers.locate("Code", 10));
  T__dmAddActivity &m = Create_dmAddActivity();
  m.BeginActivity(3, 0, 0, 0);
  m.Activity.field("Description").setAsString(QStringLiteral("New one"));
  ASSERT_TRUE(m.PostActivity(&callers));
  EXPECT_EQ(callers.field("Code").asInteger(), m.Activity.field("Code").asInteger());
  EXPECT_EQ(callers.field("Description").asString(), QStringLiteral("New one"));
}

// ---- Completing

struct CompletionCase {
  // Used as the suffix of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char *name;
  const char *storedCompleted;  // before the dialog
  const char *enteredCompleted;
  bool ok;  // OK, else Cancel
  // Rows in ACTIVITY at the end: 2 when completing has added the follow-up activity, otherwise 1.
  int rowsAfter;
  bool completes;
};

class Completion : public ActivityTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, OnlyAChangeToYesCompletesAndOnlyOnce) {
  const CompletionCase &c = GetParam();
  addContact(3, QStringLiteral("Harris"));
  // The fixture dates the activity 31 January 2024 and links it to contact 3. Together with the
  // RepeatIn value this decides the follow-up's date that is checked below.
  addActivity(10, {{"RepeatIn", 31}, {"Completed", QString::fromLatin1(c.storedCompleted)}});
  T__dmAddActivity &m = Create_dmAddActivity();
  m.BeginActivity(0, 0, 10, 1);
  m.EnsureEditing();
  m.Activity.field("Completed").setAsString(QString::fromLatin1(c.enteredCompleted));
  m.Activity.field("Description").setAsString(QStringLiteral("Rang, call again"));
  // Starts as false because CancelActivity is not handed this flag, so the cancelled case is
  // compared with the value set here.
  bool completed = false;
  if (c.ok)
    ASSERT_TRUE(m.PostActivity(nullptr, &completed));
  else
    m.CancelActivity();

  EXPECT_EQ(completed, c.completes);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), c.rowsAfter);
  // OK must store what was entered, Cancel must leave what was there. In the TickedThenCancelled
  // case the row therefore still says N.
  EXPECT_EQ(storedActivity(10, "Completed"), QString::fromLatin1(c.ok ? c.enteredCompleted : c.storedCompleted));
  db::Table contact(QStringLiteral("CONTACT"));
  contact.open();
  ASSERT_TRUE(contact.locate("Code", 3));
  // Completing sets the contact's last contact to the activity's own date, 31 January, and not to
  // today's 15 March. In the other cases it stays at the 1 January 2000 that addContact gives by
  // default.
  EXPECT_EQ(contact.field("LastContact").asDate(), c.completes ? QDate(2024, 1, 31) : QDate(2000, 1, 1));
  if (c.completes) {
    db::Table next(QStringLiteral("ACTIVITY"));
    next.open();
    // Activity 10 now says Y, so the one row still marked N is the follow-up.
    ASSERT_TRUE(next.locate("Completed", QStringLiteral("N")));
    // Adding 31 days would give 2 March; the expected date is the last day of the next month.
    EXPECT_EQ(next.field("Date_").asDate(), QDate(2024, 2, 29));  // one month on from 31 January
    EXPECT_EQ(next.field("Description").asString(), QStringLiteral("Rang, call again"));
    // The module reads its row again: a second OK on it does not trip over its own write.
    m.BeginActivity(0, 0, 10, 1);
    m.EnsureEditing();
    m.Activity.field("Description").setAsString(QStringLiteral("Done"));
    ASSERT_TRUE(m.PostActivity(nullptr, &completed));
    // The flag is still true from the first post, so this also shows that PostActivity sets it
    // back. A second completion would have added a third row, which the count below rules out.
    EXPECT_FALSE(completed);
    EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 2);
  }
}

// Only the step from N to Y with OK completes. Saving a row that already says Y, cancelling the
// tick, or leaving N must all keep a single row and the contact's old date.
INSTANTIATE_TEST_SUITE_P(Activity, Completion,
                         ::testing::Values(CompletionCase{"OpenToCompleted", "N", "Y", true, 2, true},
                                           CompletionCase{"CompletedAgain", "Y", "Y", true, 1, false},
                                           CompletionCase{"TickedThenCancelled", "N", "Y", false, 1, false},
                                           CompletionCase{"StillOpen", "N", "N", true, 1, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Notes

TEST_F(ActivityTest, AnUnsharedNoteGoesOnlyWithTheOk) {
  addNote(5, QStringLiteral("Keys with the neighbour"));
  addActivity(10, {{"Note", 5}});
  T__dmAddActivity &m = Create_dmAddActivity();
  m.BeginActivity(0, 0, 10, 1);
  ASSERT_FALSE(m.Note.isEmpty());
  EXPECT_EQ(m.Note.field("Note").asString(), QStringLiteral("Keys with the neighbour"));
  test::ScriptedDialogs dialogs;  // nothing is asked for a note only this activity carries
  ASSERT_TRUE(m.UnlinkNote());
  // The module drops the link at once, while the NOTES row stays until the post. That gap is what
  // lets Cancel bring the note back.
  EXPECT_EQ(m.NoteCode(), 0);
  EXPECT_TRUE(m.Note.isEmpty());
  EXPECT_TRUE(noteExists(5)) << "deleted before the OK";
  ASSERT_TRUE(m.PostActivity(nullptr));
  EXPECT_FALSE(noteExists(5));
  // An unlinked note is stored as an empty field and not as code 0.
  EXPECT_EQ(storedActivity(10, "Note"), QString());
}

TEST_F(ActivityTest, CancelAfterUnlinkingLeavesTheNoteAndItsLink) {
  addNote(5, QStringLiteral("Keys with the neighbour"));
  addActivity(10, {{"Note", 5}});
  T__dmAddActivity &m = Create_dmAddActivity();
  m.BeginActivity(0, 0, 10, 1);
  ASSERT_TRUE(m.UnlinkNote());
  m.CancelActivity();
  EXPECT_TRUE(noteExists(5));
  EXPECT_EQ(storedActivity(10, "Note"), QStringLiteral("5"));
  // Cancel has to restore the module's own view too: the link, the note's row, and an empty list
  // of pending deletes. A code left in that list could cost the note at a later post.
  EXPECT_EQ(m.NoteCode(), 5);
  EXPECT_FALSE(m.Note.isEmpty());
  EXPECT_TRUE(m.PendingNoteDeletes().isEmpty());
}

struct SharedNoteCase {
  const char *name;
  kivo::DlgButton answer;
  // The note's text after the post, which is the only thing the two answers change.
  const char *storedText;
};

class SharedNote : public ActivityTest, public ::testing::WithParamInterface<SharedNoteCase> {};

TEST_P(SharedNote, IsNeverDeletedAndItsEditIsSavedOnlyOnYes) {
  addNote(5, QStringLiteral("Shared"));
  addActivity(10, {{"Note", 5}});
  // A second activity with the same note makes it shared. That is why UnlinkNote asks here, while
  // the test with a single activity scripts no dialog at all.
  addActivity(11, {{"Note", 5}});
  T__dmAddActivity &m = Create_dmAddActivity();
  m.BeginActivity(0, 0, 10, 1);
  // The edit is left unposted on purpose: UnlinkNote has to find a changed note before there is
  // anything to ask about.
  m.Note.edit();
  m.Note.field("Note").setAsString(QStringLiteral("Shared, changed"));
  test::ScriptedDialogs dialogs;
  // The answer must be scripted before UnlinkNote raises the question. The verify call afterwards
  // confirms that it was asked.
  dialogs.expect("message", "Do you want to save changes to this note before unlinking\nThis may impact other")
      .buttons(kivo::YesNo)
      .answer(GetParam().answer);
  // Both answers unlink. No gives up the changed text, not the unlinking.
  ASSERT_TRUE(m.UnlinkNote());
  dialogs.verify();
  ASSERT_TRUE(m.PostActivity(nullptr));
  ASSERT_TRUE(noteExists(5));
  db::Table notes(QStringLiteral("NOTES"));
  notes.open();
  ASSERT_TRUE(notes.locate("Code", 5));
  EXPECT_EQ(notes.field("Note").asString(), QString::fromLatin1(GetParam().storedText));
  EXPECT_EQ(storedActivity(10, "Note"), QString());
  // Only activity 10 loses its link; the other activity keeps the note.
  EXPECT_EQ(storedActivity(11, "Note"), QStringLiteral("5"));
}

INSTANTIATE_TEST_SUITE_P(Activity, SharedNote,
                         ::testing::Values(SharedNoteCase{"Yes", kivo::Yes, "Shared, changed"},
                                           SharedNoteCase{"No", kivo::No, "Shared"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ActivityTest, ANewNoteIsStoredWithTheActivityOrNotAtAll) {
  T__dmAddActivity &m = Create_dmAddActivity();
  m.BeginActivity(3, 0, 0, 0);
  ASSERT_TRUE(m.AddNote());
  // The note has its code before anything is posted, so the test can look for it in NOTES later.
  const int note = m.NoteCode();
  EXPECT_GT(note, 0);
  EXPECT_FALSE(m.AddNote()) << "a second note for one activity";
  m.Note.field("Note").setAsString(QStringLiteral("Prefers mornings"));
  ASSERT_TRUE(m.PostActivity(nullptr));
  EXPECT_TRUE(noteExists(note));
  EXPECT_EQ(storedActivity(m.Activity.field("Code").asInteger(), "Note"), QString::number(note));

  // Added and unlinked again before the OK: nothing was ever stored.
  m.BeginActivity(3, 0, 0, 0);
  ASSERT_TRUE(m.AddNote());
  // Read before UnlinkNote, after which NoteCode returns 0 and the code could no longer be looked
  // up.
  const int dropped = m.NoteCode();
  m.Note.field("Note").setAsString(QStringLiteral("Typo"));
  ASSERT_TRUE(m.UnlinkNote());
  ASSERT_TRUE(m.PostActivity(nullptr));
  EXPECT_FALSE(noteExists(dropped));
  // The one row left is the note from the first half of the test.
  EXPECT_EQ(rows(QStringLiteral("NOTES")), 1);
}

// ---- A post that fails

TEST_F(ActivityTest, AFailedPostKeepsTheEntriesAndStoresNothing) {
  addNote(5, QStringLiteral("Keys with the neighbour"));
  addActivity(10, {{"Note", 5}});
  T__dmAddActivity &m = Create_dmAddActivity();
  m.BeginActivity(0, 0, 10, 1);
  ASSERT_TRUE(m.UnlinkNote());
  m.Activity.field("Description").setAsString(QStringLiteral("My entry"));

  // Another workstation changes the row meanwhile.
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  // A failed assertion inside the helper would only leave the helper. The wrapper stops this test
  // as well, so it does not go on without the conflicting change.
  ASSERT_NO_FATAL_FAILURE(test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("ACTIVITY"), 10,
                                                        QStringLiteral("Description"), QStringLiteral("Their entry")));

  // The other change was saved after BeginActivity had read the row, so this post meets a row that
  // is no longer the one it read.
  EXPECT_THROW(m.PostActivity(nullptr), db::DbError);
  // The failed post leaves the module as the user left it: still editing, with the typed text, the
  // note unlinked and its delete pending. The database keeps their text and the link to note 5, so
  // trying again and cancelling both remain possible.
  EXPECT_EQ(m.Activity.state(), db::DatasetState::Edit);
  EXPECT_EQ(m.Activity.field("Description").asString(), QStringLiteral("My entry"));
  EXPECT_EQ(m.NoteCode(), 0);
  EXPECT_EQ(m.PendingNoteDeletes(), QList<int>{5});
  EXPECT_TRUE(noteExists(5)) << "the note went although the activity was not saved";
  EXPECT_EQ(storedActivity(10, "Description"), QStringLiteral("Their entry"));
  EXPECT_EQ(storedActivity(10, "Note"), QStringLiteral("5"));

  m.CancelActivity();
  EXPECT_EQ(m.Activity.state(), db::DatasetState::Browse);
  EXPECT_TRUE(noteExists(5));
}

// ---- The open-home description

struct OpenHomeCase {
  const char *name;
  const char *description;
  const char *type;
  QTime time;
  // The duration is text, as typed, so a case can hold something that is not a number.
  const char *duration;
  const char *expected;
};

// Built on the plain parameterised test without the database fixture, because OpenHomeDescription
// is static and works from its arguments alone.
class OpenHomeDescription : public ::testing::TestWithParam<OpenHomeCase> {};

TEST_P(OpenHomeDescription, IsBuiltFromTimeAndDuration) {
  const OpenHomeCase &c = GetParam();
  EXPECT_EQ(T__dmAddActivity::OpenHomeDescription(QString::fromLatin1(c.description), QString::fromLatin1(c.type),
                                                  c.time, QString::fromLatin1(c.duration)),
            QString::fromLatin1(c.expected));
}

// The end is start plus duration in minutes: 11:45 and 45 give 12:30pm, with am or pm worked out
// for each time. Without a usable duration the end is dropped, and without a valid time both are.
// A typed description is kept as it is, and a type other than O gets no text.
INSTANTIATE_TEST_SUITE_P(
    Activity, OpenHomeDescription,
    ::testing::Values(OpenHomeCase{"TimeAndDuration", "", "O", QTime(10, 0), "30", "Open Home from 10:00am to 10:30am"},
                      OpenHomeCase{"AcrossNoon", "", "O", QTime(11, 45), "45", "Open Home from 11:45am to 12:30pm"},
                      OpenHomeCase{"TimeOnly", "", "O", QTime(14, 0), "", "Open Home from 2:00pm"},
                      OpenHomeCase{"DurationNotANumber", "", "O", QTime(14, 0), "abc", "Open Home from 2:00pm"},
                      OpenHomeCase{"NoTime", "", "O", QTime(), "30", "Open Home"},
                      OpenHomeCase{"TypedAlready", "Twilight viewing", "O", QTime(10, 0), "30", "Twilight viewing"},
                      OpenHomeCase{"NotAnOpenHome", "", "T", QTime(10, 0), "30", ""}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Standard texts

TEST_F(ActivityTest, StandardTextsAreTrimmedUniqueInAnyCaseAndNumberedFromOne) {
  T__dmAddActivity &m = Create_dmAddActivity();
  EXPECT_EQ(m.AddStandardText(QStringLiteral("  foo ")), T__dmAddActivity::StandardText::Added);
  // The comparison ignores case, so FOO matches the stored "foo", and the first spelling is the
  // one kept.
  EXPECT_EQ(m.AddStandardText(QStringLiteral("FOO")), T__dmAddActivity::StandardText::AlreadyPresent);
  EXPECT_EQ(m.AddStandardText(QString()), T__dmAddActivity::StandardText::Empty);
  EXPECT_EQ(m.AddStandardText(QStringLiteral("   ")), T__dmAddActivity::StandardText::Empty);
  EXPECT_EQ(m.AddStandardText(QStringLiteral("Bar")), T__dmAddActivity::StandardText::Added);

  db::Table texts(QStringLiteral("ACTIVITYTEXT"));
  texts.open();
  // Five calls leave two rows. The refused texts use up no number, so the codes are 1 and 2
  // without a gap.
  ASSERT_EQ(texts.recordCount(), 2);
  ASSERT_TRUE(texts.locate("Code", 1));
  EXPECT_EQ(texts.field("Text").asString(), QStringLiteral("foo"));
  ASSERT_TRUE(texts.locate("Code", 2));
  EXPECT_EQ(texts.field("Text").asString(), QStringLiteral("Bar"));
}

// A text longer than the field is kept cut to its width, and is then present: offering it again
// adds nothing.
TEST_F(ActivityTest, ALongStandardTextIsPresentOnceKeptCut) {
  T__dmAddActivity &m = Create_dmAddActivity();
  // The sentence ends in a blank and is 63 characters long, so three make 189, or 188 once
  // trimmed. The expectations below therefore compare with the trimmed text.
  const QString text = QStringLiteral("Vendor rang to ask about the feedback from Sunday's open home. ").repeated(3);
  EXPECT_EQ(m.AddStandardText(text), T__dmAddActivity::StandardText::Added);
  // The full text never equals the stored, shortened one. It is found only if the search uses the
  // cut form too.
  EXPECT_EQ(m.AddStandardText(text), T__dmAddActivity::StandardText::AlreadyPresent);
  db::Table texts(QStringLiteral("ACTIVITYTEXT"));
  texts.open();
  EXPECT_EQ(texts.recordCount(), 1);
  const int width = texts.field("Text").size();
  // Guards the test itself: if the field were wide enough for the whole text, nothing would be cut
  // and the checks would prove nothing.
  ASSERT_LT(width, text.trimmed().size());
  EXPECT_EQ(texts.field("Text").asString(), text.trimmed().left(width));
}

TEST_F(ActivityTest, StandardTextsFromTwoWorkstationsAtOnceNeverShareACode) {
  // With code 4 already taken, both new codes have to be above 4.
  addRow(QStringLiteral("ACTIVITYTEXT"),
         {{QStringLiteral("Code"), 4}, {QStringLiteral("Text"), QStringLiteral("Old")}});
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  T__dmAddActivity &m = Create_dmAddActivity();
  db::Table theirs(QStringLiteral("ACTIVITYTEXT"));
  // Set before the table is opened, so that it works through the second workstation's database.
  theirs.setDatabaseName(QStringLiteral("KIVO2"));
  // Their table gets the module's own numbering rule, so both sides take their codes in the same
  // way.
  theirs.beforePost = &T__dmAddActivity::tActivityTextBeforePost;
  theirs.open();
  // Both rows are numbered before either is written: the moment max + 1 gave both one number.
  ASSERT_TRUE(m.tActivityText.append());
  ASSERT_TRUE(theirs.append());
  m.tActivityText.field("Text").setAsString(QStringLiteral("Mine"));
  theirs.field("Text").setAsString(QStringLiteral("Theirs"));
  // The rule is called by hand on both rows before either post, since posting one first would let
  // the other see its code. The rows are then posted in the opposite order.
  T__dmAddActivity::tActivityTextBeforePost(m.tActivityText);
  T__dmAddActivity::tActivityTextBeforePost(theirs);
  ASSERT_TRUE(theirs.post());
  ASSERT_TRUE(m.tActivityText.post());
  const int mine = m.tActivityText.field("Code").asInteger();
  const int other = theirs.field("Code").asInteger();
  EXPECT_NE(mine, other);
  EXPECT_GT(mine, 4);
  EXPECT_GT(other, 4);
  // The old row and both new ones are stored, so neither post replaced or lost the other's.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITYTEXT")), 3);
}

}  // namespace AddActivityDSTest
