// The activity dialog offscreen, driven by its widgets' names: the open-home description,
// completing, notes, standard texts, a failed post and the contact table's entry points.
#include "data/AddActivityFixture.h"

#include "WhenShown.h"

#include "common/KivoINIFile.h"
#include "contacts/ActivityTextInsertion.h"
#include "contacts/AddActivity.h"
#include "contacts/AddActivityVendara.h"
#include "contacts/ContactsInstall.h"
#include "contacts/OHCont.h"
#include "contacts/ToDo.h"
#include "services/ContactScreens.h"
#include "ui/ContLkup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace kivo;

// File-local names live in a namespace of this file's name: the folder is compiled in batches.
namespace AddActivityTest {

const QString kBadDate = QStringLiteral("Please Enter a Correct Date, Including / between day/month/Year");

// The search goes through all levels below the dialog. A missing widget is recorded as a failure
// with its name, but the test is not stopped and the caller still gets null, so the names must
// match the form's object names.
template <class T>
T *child(QWidget *dlg, const char *name) {
  T *w = dlg->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The base class covers push buttons, tool buttons, radio buttons and check boxes alike. Qt
// ignores click() on a disabled button.
void click(QWidget *dlg, const char *name) { child<QAbstractButton>(dlg, name)->click(); }

// The keys go in at the cursor and do not replace what is there, so tests clear a field first when
// they want new contents. For a combo box they go to its inner line edit, which exists only when
// the box is editable.
void type(QWidget *dlg, const char *name, const QString &text) {
  QWidget *w = child<QWidget>(dlg, name);
  if (auto *combo = qobject_cast<QComboBox *>(w))
    w = combo->lineEdit();
  QTest::keyClicks(w, text);
}

QString text(QWidget *dlg, const char *name) { return child<QLineEdit>(dlg, name)->text(); }

// Entering the description, as a click or Tab into it does.
void enter(QWidget *dlg, const char *name) {
  // The event is delivered straight to the widget and handled before the call returns, so the
  // effect can be checked on the next line. The actual keyboard focus does not move.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(child<QWidget>(dlg, name), &in);
}

// The fixture adds contact 3 to each test's data and offers run(), which takes the dialog from
// opening to its result. Message boxes raised on the way are answered by the script in `dialogs`.
class ActivityDialog : public test::ActivityTest {
protected:
  void SetUp() override {
    ActivityTest::SetUp();
    addContact(3, QStringLiteral("Harris"));
  }

  // Opens the dialog as the program does and runs `act` on it once it shows; a dialog `act`
  // leaves open is cancelled so that the test always ends. The dialog's result.
  bool run(int contact, int listing, int code, int sysNo, const std::function<void(TAddActivity *)> &act,
           db::Dataset *refresh = nullptr) {
    bool acted = false;
    // The callback must be in place before the dialog opens, because the opening call does not
    // come back until the dialog is closed. An ASSERT that fails inside `act` leaves only `act`,
    // so the closing step after it still runs.
    test::whenShown<TfAddActivityVendara>([&](TfAddActivityVendara *dlg) {
      act(dlg);
      acted = true;
      if (dlg->isVisible())
        dlg->reject();
    });
    const bool result = ShowAddActivityRefresh(contact, listing, code, sysNo, refresh);
    EXPECT_TRUE(acted) << "the dialog did not show";
    return result;
  }

  test::ScriptedDialogs dialogs;
};

// ---- The open-home description

struct DescriptionCase {
  const char *name;
  const char *time;
  const char *duration;
  const char *typed;
  const char *expected;
};

class OpenHomeEntry : public ActivityDialog, public ::testing::WithParamInterface<DescriptionCase> {};

// The time and duration must be in their fields before the description is entered, as the text is
// built from them at that moment. Code 0 opens a new activity for contact 3.
TEST_P(OpenHomeEntry, EnteringTheDescriptionOfANewOpenHomeFillsIt) {
  const DescriptionCase &c = GetParam();
  const bool ok = run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    click(dlg, "rbOpenHome");
    type(dlg, "dbcTime", QString::fromLatin1(c.time));
    type(dlg, "dbcDuration", QString::fromLatin1(c.duration));
    type(dlg, "dbeDescription", QString::fromLatin1(c.typed));
    enter(dlg, "dbeDescription");
    EXPECT_EQ(text(dlg, "dbeDescription"), QString::fromLatin1(c.expected));
    click(dlg, "bbOK");
  });
  EXPECT_TRUE(ok);
  // A table opened after the dialog closed reads what was stored, independent of the dialog's own
  // dataset.
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  ASSERT_EQ(stored.recordCount(), 1);
  EXPECT_EQ(stored.field("TypeID").asString(), QStringLiteral("O"));
  EXPECT_EQ(stored.field("Description").asString(), QString::fromLatin1(c.expected));
  EXPECT_EQ(stored.field("Contact").asInteger(), 3);
}

// The end is the start plus the duration in minutes: 10:00am and 30 give 10:30am. "12:00" without
// a suffix is read as noon, and 60 minutes lead to 1:00pm. Without a duration the end is left out,
// and a description already typed is not overwritten.
INSTANTIATE_TEST_SUITE_P(
    Activity, OpenHomeEntry,
    ::testing::Values(DescriptionCase{"TimeAndDuration", "10:00am", "30", "", "Open Home from 10:00am to 10:30am"},
                      DescriptionCase{"NoonFromTheList", "12:00", "60", "", "Open Home from 12:00pm to 1:00pm"},
                      DescriptionCase{"TimeOnly", "2:00pm", "", "", "Open Home from 2:00pm"},
                      DescriptionCase{"TypedFirst", "10:00am", "30", "Twilight viewing", "Twilight viewing"}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Completing

struct TickCase {
  const char *name;
  const char *stored;
  bool tick;
  bool ok;
  int rowsAfter;
  const char *storedAfter;
};

class CompletedBox : public ActivityDialog, public ::testing::WithParamInterface<TickCase> {};

// Completing a repeating activity stores a second, open one under a code of its own. The box
// starts out as stored, so the row that is already completed leaves it alone instead of clicking
// it.
TEST_P(CompletedBox, CompletesOnceOnlyWhenTickedAndConfirmed) {
  const TickCase &c = GetParam();
  addActivity(10, {{"RepeatIn", 31}, {"Completed", QString::fromLatin1(c.stored)}});
  const bool ok = run(0, 0, 10, 1, [&](TAddActivity *dlg) {
    EXPECT_EQ(child<QCheckBox>(dlg, "dbcbCompleted")->isChecked(), QLatin1String(c.stored) == QLatin1String("Y"));
    EXPECT_EQ(text(dlg, "dbeRepeatIn"), QStringLiteral("31"));
    if (c.tick)
      click(dlg, "dbcbCompleted");
    click(dlg, c.ok ? "bbOK" : "bbCancel");
  });
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), c.rowsAfter);
  EXPECT_EQ(storedActivity(10, "Completed"), QString::fromLatin1(c.storedAfter));
  if (c.rowsAfter == 2) {
    db::Table next(QStringLiteral("ACTIVITY"));
    next.open();
    // The completed original now holds "Y", so "N" picks out the follow-up.
    ASSERT_TRUE(next.locate("Completed", QStringLiteral("N")));
    // The repeat of 31 does not count plain days: from 31 January 2024 that would be 2 March. It
    // lands on the last day of February, as AddAMonth does.
    EXPECT_EQ(next.field("Date_").asDate(), QDate(2024, 2, 29));
    EXPECT_NE(next.field("Code").asInteger(), 10);
  }
}

// Pressing OK again on a completed activity must not create another follow-up, so its count stays
// at 1. Cancelling after the tick leaves both the count and the stored "N" as they were.
INSTANTIATE_TEST_SUITE_P(Activity, CompletedBox,
                         ::testing::Values(TickCase{"OpenTickedOk", "N", true, true, 2, "Y"},
                                           TickCase{"CompletedOkAgain", "Y", false, true, 1, "Y"},
                                           TickCase{"OpenTickedCancel", "N", true, false, 1, "N"}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Notes

// A field stays under the pointer while a contact or a listing comes and goes.
TEST_F(ActivityDialog, LinkingAndUnlinkingMovesNoField) {
  addRow(QStringLiteral("LISTINGS"), {{QStringLiteral("Code"), 40}, {QStringLiteral("Ref"), QStringLiteral("L40")}});
  run(3, 40, 0, 0, [&](TAddActivity *dlg) {
    const auto places = [dlg] {
      // Hiding a panel only posts a request for a new layout. Without handling it here, the old
      // positions would be measured and the comparison would pass even if the fields moved
      // afterwards.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QList<QRect> out;
      for (const char *name :
           {"dbeDescription", "dbcTime", "dbcbCompleted", "sbContactLookup", "sbListingLookup", "bbOK"}) {
        auto *w = child<QWidget>(dlg, name);
        // The widgets may sit in different parents, so each position is converted to the dialog's
        // coordinates.
        out << QRect(w->mapTo(dlg, QPoint(0, 0)), w->size());
      }
      return out;
    };
    ASSERT_TRUE(child<QWidget>(dlg, "pContact")->isVisibleTo(dlg));
    ASSERT_TRUE(child<QWidget>(dlg, "pListing")->isVisibleTo(dlg));
    // The positions with both links shown are the yardstick for both later measurements, so a
    // shift from either unlink is noticed.
    const QList<QRect> linked = places();
    click(dlg, "sbContactUnlink");
    EXPECT_FALSE(child<QWidget>(dlg, "pContact")->isVisibleTo(dlg));
    EXPECT_EQ(places(), linked) << "after the contact went";
    click(dlg, "sbListingUnlink");
    EXPECT_FALSE(child<QWidget>(dlg, "pListing")->isVisibleTo(dlg));
    EXPECT_EQ(places(), linked) << "after the listing went";
  });
}

// The unlink takes effect when the dialog is confirmed. The first round cancels and finds the note
// and the link intact; the second presses OK, and the note is deleted because no other activity
// uses it.
TEST_F(ActivityDialog, UnlinkingAnUnsharedNoteThenCancellingKeepsTheNote) {
  addNote(5, QStringLiteral("Keys with the neighbour"));
  addActivity(10, {{"Note", 5}});
  EXPECT_FALSE(run(0, 0, 10, 1, [&](TAddActivity *dlg) {
    auto *memo = child<QPlainTextEdit>(dlg, "dbmNote");
    EXPECT_TRUE(memo->isVisibleTo(dlg));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Keys with the neighbour"));
    click(dlg, "sbNoteUnlink");
    EXPECT_FALSE(memo->isVisibleTo(dlg));
    click(dlg, "bbCancel");
  }));
  EXPECT_TRUE(noteExists(5));
  EXPECT_EQ(storedActivity(10, "Note"), QStringLiteral("5"));

  EXPECT_TRUE(run(0, 0, 10, 1, [&](TAddActivity *dlg) {
    click(dlg, "sbNoteUnlink");
    click(dlg, "bbOK");
  }));
  EXPECT_FALSE(noteExists(5));
  EXPECT_EQ(storedActivity(10, "Note"), QString());
}

TEST_F(ActivityDialog, UnlinkingAnEditedSharedNoteAsksAndYesSavesIt) {
  addNote(5, QStringLiteral("Shared"));
  addActivity(10, {{"Note", 5}});
  // The second activity on note 5 is what makes the note shared, so unlinking must detach activity
  // 10 and leave the note to activity 11.
  addActivity(11, {{"Note", 5}});
  dialogs.expect("message", "Do you want to save changes to this note before unlinking").answer(kivo::Yes);
  EXPECT_TRUE(run(0, 0, 10, 1, [&](TAddActivity *dlg) {
    type(dlg, "dbmNote", QStringLiteral(", changed"));
    click(dlg, "sbNoteUnlink");
    click(dlg, "bbOK");
  }));
  dialogs.verify();
  db::Table notes(QStringLiteral("NOTES"));
  notes.open();
  ASSERT_TRUE(notes.locate("Code", 5));
  // Typing began at the start of the note, so the new words stand before the old text. Answering
  // Yes saved them although the link was then removed.
  EXPECT_EQ(notes.field("Note").asString(), QStringLiteral(", changedShared"));
  EXPECT_EQ(storedActivity(10, "Note"), QString());
  EXPECT_EQ(storedActivity(11, "Note"), QStringLiteral("5"));
}

TEST_F(ActivityDialog, ANoteAddedIsStoredWithTheActivity) {
  EXPECT_TRUE(run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    EXPECT_FALSE(child<QPlainTextEdit>(dlg, "dbmNote")->isVisibleTo(dlg));
    click(dlg, "sbNoteAdd");
    EXPECT_TRUE(child<QPlainTextEdit>(dlg, "dbmNote")->isVisibleTo(dlg));
    type(dlg, "dbmNote", QStringLiteral("Prefers mornings"));
    type(dlg, "dbeDescription", QStringLiteral("Rang"));
    click(dlg, "bbOK");
  }));
  db::Table notes(QStringLiteral("NOTES"));
  notes.open();
  ASSERT_EQ(notes.recordCount(), 1);
  EXPECT_EQ(notes.field("Note").asString(), QStringLiteral("Prefers mornings"));
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  // The activity holds the note's code, so the note must have received its number by the time the
  // activity is stored.
  EXPECT_EQ(stored.field("Note").asInteger(), notes.field("Code").asInteger());
}

// ---- Standard texts

TEST_F(ActivityDialog, AddingToTheStandardTextsSaysWhyNothingWasAdded) {
  // Each of the four clicks asks first, even the one with an empty description. The first three
  // are confirmed and the last is declined. "  foo " is stored trimmed, "FOO" is found to be
  // present without regard to case, and the empty one gives the third message.
  dialogs.expect("message", "Add To Standard Text").buttons(kivo::YesNo).answer(kivo::Yes).times(3);
  dialogs.expect("message", "Already Present");
  dialogs.expect("message", "There is no description to add").type(MsgType::Information);
  dialogs.expect("message", "Add To Standard Text").answer(kivo::No);
  run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    type(dlg, "dbeDescription", QStringLiteral("  foo "));
    click(dlg, "bAddToStandardText");
    child<QLineEdit>(dlg, "dbeDescription")->clear();
    type(dlg, "dbeDescription", QStringLiteral("FOO"));
    click(dlg, "bAddToStandardText");
    child<QLineEdit>(dlg, "dbeDescription")->clear();
    click(dlg, "bAddToStandardText");
    type(dlg, "dbeDescription", QStringLiteral("Declined"));
    click(dlg, "bAddToStandardText");
    click(dlg, "bbCancel");
  });
  dialogs.verify();
  db::Table texts(QStringLiteral("ACTIVITYTEXT"));
  texts.open();
  ASSERT_EQ(texts.recordCount(), 1);
  EXPECT_EQ(texts.field("Code").asInteger(), 1);
  EXPECT_EQ(texts.field("Text").asString(), QStringLiteral("foo"));
}

TEST_F(ActivityDialog, APickedStandardTextGoesInAtTheCursor) {
  // The text is put in through the data module beforehand, so the pick list has exactly one row
  // and OK takes that one.
  ASSERT_EQ(Create_dmAddActivity().AddStandardText(QStringLiteral("vendor happy")),
            T__dmAddActivity::StandardText::Added);
  run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    auto *description = child<QLineEdit>(dlg, "dbeDescription");
    type(dlg, "dbeDescription", QStringLiteral("Rang, !"));
    // Position 6 lies after the comma and the blank of "Rang, " and before the exclamation mark,
    // so the picked text must push the mark to the right.
    description->setCursorPosition(6);
    // The pick list opens on top of the activity dialog, so its callback has to be set before the
    // button is clicked. In this mode the list is for choosing: one column, no editing and no
    // maintenance buttons.
    test::whenShown<TfActivityTextInsertion>([](TfActivityTextInsertion *pick) {
      EXPECT_EQ(pick->windowTitle(), QStringLiteral("Activity Text Insertion"));
      EXPECT_FALSE(child<QPushButton>(pick, "bAdd")->isVisibleTo(pick));
      EXPECT_FALSE(child<QPushButton>(pick, "bDelete")->isVisibleTo(pick));
      EXPECT_FALSE(child<QPushButton>(pick, "bSave")->isVisibleTo(pick));
      auto *grid = child<QTableView>(pick, "dbgText");
      EXPECT_EQ(grid->model()->columnCount(), 1);
      EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
      click(pick, "bbOK");
    });
    click(dlg, "bInsertStandardText");
    EXPECT_EQ(description->text(), QStringLiteral("Rang, vendor happy!"));
    click(dlg, "bbOK");
  });
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  EXPECT_EQ(stored.field("Description").asString(), QStringLiteral("Rang, vendor happy!"));
}

// Opened directly, the same form shows the Add button and a second column. The chosen text comes
// back both as the result and in the variable passed in.
TEST_F(ActivityDialog, MaintainingTheStandardTextsNumbersNewRowsFromTheCounter) {
  QString chosen = QStringLiteral("untouched");
  test::whenShown<TfActivityTextInsertion>([](TfActivityTextInsertion *form) {
    EXPECT_TRUE(child<QPushButton>(form, "bAdd")->isVisibleTo(form));
    EXPECT_EQ(child<QTableView>(form, "dbgText")->model()->columnCount(), 2);
    click(form, "bAdd");
    // The form works on the module's dataset, so setting the field here stands in for typing into
    // the grid. The code is not set, yet the stored row must carry 1.
    db::Table &texts = dmAddActivity()->tActivityText;
    EXPECT_EQ(texts.state(), db::DatasetState::Insert);
    texts.field("Text").setAsString(QStringLiteral("Left a card"));
    click(form, "bSave");
    EXPECT_EQ(texts.state(), db::DatasetState::Browse);
    click(form, "bbOK");
  });
  EXPECT_EQ(ShowActivityTextInsertion(0, chosen), QStringLiteral("Left a card"));
  EXPECT_EQ(chosen, QStringLiteral("Left a card"));
  db::Table texts(QStringLiteral("ACTIVITYTEXT"));
  texts.open();
  ASSERT_EQ(texts.recordCount(), 1);
  EXPECT_EQ(texts.field("Code").asInteger(), 1);
}

// ---- Failures keep the dialog open

TEST_F(ActivityDialog, AFailedPostKeepsTheDialogOpenWithTheEntries) {
  addActivity(10);
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  // Any error with some text will do, as the exact wording is not what this test is about.
  dialogs.expect("message", QRegularExpression(QStringLiteral(".+"))).type(MsgType::Error);
  const bool ok = run(0, 0, 10, 1, [&](TAddActivity *dlg) {
    child<QLineEdit>(dlg, "dbeDescription")->clear();
    type(dlg, "dbeDescription", QStringLiteral("My entry"));
    // The other save must fall between the first typing here and OK, so that the post meets a
    // record changed in the meantime. The macro is needed because a fatal failure inside the
    // helper would otherwise leave only the helper.
    ASSERT_NO_FATAL_FAILURE(test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("ACTIVITY"), 10,
                                                          QStringLiteral("Description"),
                                                          QStringLiteral("Their entry")));
    click(dlg, "bbOK");
    EXPECT_TRUE(dlg->isVisible()) << "closed although nothing was saved";
    EXPECT_EQ(text(dlg, "dbeDescription"), QStringLiteral("My entry"));
    // The record is still being edited, so the entries are kept and the user may try again or
    // cancel.
    EXPECT_EQ(dlg->Module().Activity.state(), db::DatasetState::Edit);
    click(dlg, "bbCancel");
  });
  EXPECT_FALSE(ok);
  dialogs.verify();
  EXPECT_EQ(storedActivity(10, "Description"), QStringLiteral("Their entry"));
  // The module outlives the dialog, so cancelling must also take its dataset out of edit mode;
  // otherwise the next dialog would find it half edited.
  EXPECT_EQ(dmAddActivity()->Activity.state(), db::DatasetState::Browse);
}

// A refused date must not end the entry: the same dialog is corrected and then saves. Dates are
// read with the day first, so 01/04/2024 is stored as 1 April.
TEST_F(ActivityDialog, ADateThatIsNoDateKeepsTheDialogOpen) {
  dialogs.expect("message", kBadDate).type(MsgType::Error);
  EXPECT_TRUE(run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    EXPECT_EQ(text(dlg, "dbeDate"), QStringLiteral("15/03/2024"));
    auto *date = child<QLineEdit>(dlg, "dbeDate");
    date->setText(QStringLiteral("31/02/2024"));
    // Qt clears the modified mark in setText, while real typing sets it. Setting it by hand makes
    // the change look like the user's.
    date->setModified(true);
    click(dlg, "bbOK");
    EXPECT_TRUE(dlg->isVisible());
    date->setText(QStringLiteral("01/04/2024"));
    click(dlg, "bbOK");
  }));
  dialogs.verify();
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  EXPECT_EQ(stored.field("Date_").asDate(), QDate(2024, 4, 1));
}

// ---- The form's layout: the repeat explanation in full, below the repeat row

// A widget's rectangle in the dialog's coordinates.
QRect inDialog(QWidget *dlg, const char *name) {
  QWidget *w = child<QWidget>(dlg, name);
  return QRect(w->mapTo(dlg, QPoint(0, 0)), w->size());
}

class RepeatHelpLayout : public ActivityDialog, public ::testing::WithParamInterface<const char *> {};

TEST_P(RepeatHelpLayout, ExplanationHasRoomForEveryLineAndOverlapsNoRow) {
  // The office also sees the salesperson group, which takes height from the rows below it.
  fixedPermission(QString::fromLatin1(GetParam()));
  run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    auto *help = child<QLabel>(dlg, "lRepeatHelp");
    ASSERT_TRUE(help->isVisibleTo(dlg));
    // The dialog opens tall enough for every row at its width, wrapped labels included.
    EXPECT_GE(dlg->height(), dlg->layout()->totalHeightForWidth(dlg->width()));
    const QRect box = inDialog(dlg, "lRepeatHelp");
    // Every wrapped line fits at the width the label was given.
    EXPECT_GE(box.height(), help->heightForWidth(box.width())) << box.width() << " wide";
    for (const char *above : {"lRepeat", "dbeRepeatIn", "lDays"})
      EXPECT_FALSE(box.intersects(inDialog(dlg, above))) << above;
    EXPECT_GE(box.top(), inDialog(dlg, "dbeRepeatIn").bottom()) << "starts above the repeat row";
    // Together with the check above it, this pins the explanation between the repeat row and the
    // first check box.
    EXPECT_LE(box.bottom(), inDialog(dlg, "dbcbShowOn").top()) << "runs into the check boxes";
    EXPECT_TRUE(dlg->rect().contains(box));
  });
}

// The first letter of the permission decides the name of the row: "O" runs as the office, anything
// else as a salesperson.
INSTANTIATE_TEST_SUITE_P(Users, RepeatHelpLayout, ::testing::Values("KH", "O"),
                         [](const auto &row) { return std::string(row.param[0] == 'O' ? "Office" : "Salesperson"); });

// ---- Who may change the salesperson, and the open-home follow-up

TEST_F(ActivityDialog, TheSalespersonGroupShowsOnlyToTheOffice) {
  run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("fAddActivityVendara"));
    EXPECT_FALSE(child<QGroupBox>(dlg, "gbSalesPerson")->isVisibleTo(dlg));
    EXPECT_TRUE(child<QWidget>(dlg, "pContact")->isVisibleTo(dlg));
    EXPECT_FALSE(child<QWidget>(dlg, "pListing")->isVisibleTo(dlg));
    click(dlg, "sbContactUnlink");
    EXPECT_FALSE(child<QWidget>(dlg, "pContact")->isVisibleTo(dlg));
  });
  // The permission is changed between the two dialogs, so the same call must now show the group
  // that the first dialog hid.
  fixedPermission(QStringLiteral("O"));
  run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    EXPECT_TRUE(child<QGroupBox>(dlg, "gbSalesPerson")->isVisibleTo(dlg));
    EXPECT_EQ(child<QLabel>(dlg, "lSperCode")->text(), QStringLiteral("O"));
    click(dlg, "sbSperUnlink");
    EXPECT_EQ(child<QLabel>(dlg, "lSperCode")->text(), QString());
    click(dlg, "bbOK");
  });
  // The salesperson cleared in the dialog is not put back by the record rule: the acting one is.
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  EXPECT_EQ(stored.field("Sper").asString(), QStringLiteral("O"));
}

// The address is reached in two steps: listing 40 points to property 8, and that row supplies the
// street. Unlinking the listing must clear its label and store 0, while the contact stays linked.
TEST_F(ActivityDialog, TheListingPanelShowsTheListingAndGoesWithItsUnlink) {
  addRow(QStringLiteral("PROPERTY"), {{QStringLiteral("Code"), 8},
                                      {QStringLiteral("St_No"), QStringLiteral("12")},
                                      {QStringLiteral("Street"), QStringLiteral("Main Street")},
                                      {QStringLiteral("Suburb"), QStringLiteral("Hamilton")}});
  addRow(QStringLiteral("LISTINGS"), {{QStringLiteral("Code"), 40},
                                      {QStringLiteral("Ref"), QStringLiteral("A00040")},
                                      {QStringLiteral("Property"), 8}});
  EXPECT_TRUE(run(3, 40, 0, 0, [&](TAddActivity *dlg) {
    EXPECT_TRUE(child<QWidget>(dlg, "pListing")->isVisibleTo(dlg));
    EXPECT_EQ(child<QLabel>(dlg, "lListingRef")->text(), QStringLiteral("A00040"));
    EXPECT_TRUE(child<QLabel>(dlg, "lListingAddress")->text().contains(QStringLiteral("12 Main Street")))
        << child<QLabel>(dlg, "lListingAddress")->text().toStdString();
    EXPECT_EQ(child<QLabel>(dlg, "lContactName")->text(), QStringLiteral("Harris"));
    click(dlg, "sbListingUnlink");
    EXPECT_FALSE(child<QWidget>(dlg, "pListing")->isVisibleTo(dlg));
    EXPECT_EQ(child<QLabel>(dlg, "lListingRef")->text(), QString());
    click(dlg, "bbOK");
  }));
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  EXPECT_EQ(stored.field("Listing").asInteger(), 0);
  EXPECT_EQ(stored.field("Contact").asInteger(), 3);
}

// The salesperson is kept as the contact's LinkCode, "JB", not as its number 7, and the name shown
// is put together from Tit_Init and Surname.
TEST_F(ActivityDialog, TheSalespersonComesFromTheLookupAndStaysWhenItIsCancelled) {
  addRow(QStringLiteral("CONTACT"), {{QStringLiteral("Code"), 7},
                                     {QStringLiteral("Surname"), QStringLiteral("Brown")},
                                     {QStringLiteral("Tit_Init"), QStringLiteral("Jo")},
                                     {QStringLiteral("LinkCode"), QStringLiteral("JB")},
                                     {QStringLiteral("Status"), QStringLiteral("SP")}});
  fixedPermission(QStringLiteral("O"));
  EXPECT_TRUE(run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    test::whenShown<TContactLookUp>([](TContactLookUp *f) {
      QTest::keyClicks(f->findChild<QLineEdit *>(QStringLiteral("edFind")), QStringLiteral("Brown"));
      click(f, "bbOK");
    });
    click(dlg, "sbSperLookup");
    EXPECT_EQ(child<QLabel>(dlg, "lSperCode")->text(), QStringLiteral("JB"));
    EXPECT_EQ(child<QLabel>(dlg, "lSperName")->text(), QStringLiteral("Jo Brown"));
    // The callback serves one opening, so the second lookup needs its own. It closes without a
    // choice, and the code from the first lookup must remain.
    test::whenShown<TContactLookUp>([](TContactLookUp *f) { f->reject(); });
    click(dlg, "sbSperLookup");
    EXPECT_EQ(child<QLabel>(dlg, "lSperCode")->text(), QStringLiteral("JB"));
    click(dlg, "bbOK");
  }));
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  EXPECT_EQ(stored.field("Sper").asString(), QStringLiteral("JB"));
}

// Return in a dialog normally presses its default button. It is tried on a text field, the repeat
// field and a check box, and the single stored row at the end shows that none of these presses
// saved anything early.
TEST_F(ActivityDialog, EnterMovesOnInsteadOfClosingTheDialog) {
  EXPECT_TRUE(run(3, 0, 0, 0, [&](TAddActivity *dlg) {
    for (const char *name : {"dbeDescription", "dbeRepeatIn", "dbcbCompleted"}) {
      QTest::keyClick(child<QWidget>(dlg, name), Qt::Key_Return);
      EXPECT_TRUE(dlg->isVisible()) << name;
    }
    type(dlg, "dbeDescription", QStringLiteral("Rang"));
    click(dlg, "bbOK");
  }));
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 1);
}

struct FollowUpCase {
  const char *name;
  const char *ohContacts;
  const char *type;
  bool asked;
};

class OpenHomeFollowUp : public ActivityDialog, public ::testing::WithParamInterface<FollowUpCase> {};

// Two conditions must hold together: the option is on and the completed activity is an open home.
// The option is compared without regard to case, and the dialog's result is true whether or not
// the follow-up is offered.
TEST_P(OpenHomeFollowUp, IsOfferedForACompletedOpenHomeWhenSwitchedOn) {
  const FollowUpCase &c = GetParam();
  kivoIni().writeString(QStringLiteral("Options"), QStringLiteral("OHContacts"), QString::fromLatin1(c.ohContacts));
  addActivity(10, {{"TypeID", QString::fromLatin1(c.type)}, {"Listing", 40}});
  addRow(QStringLiteral("LISTINGS"), {{QStringLiteral("Code"), 40}, {QStringLiteral("Ref"), QStringLiteral("L40")}});
  QString shownRef, shownDate;
  if (c.asked) {
    // The question and the visitor form come up while OK is being handled, so both are prepared
    // before the activity dialog opens.
    dialogs.expect("message", "Open Home Completed\nEnter Contacts from this Open Home\n").answer(kivo::Yes);
    // Visitor entry opens on the open home's listing and date.
    test::whenShown<TOHContacts>([&](TOHContacts *f) {
      shownRef = f->findChild<QLabel *>(QStringLiteral("lblRef"))->text();
      shownDate = f->findChild<QLineEdit *>(QStringLiteral("edDate"))->text();
      f->reject();
    });
  }
  EXPECT_TRUE(run(0, 0, 10, 1, [&](TAddActivity *dlg) {
    click(dlg, "dbcbCompleted");
    click(dlg, "bbOK");
  }));
  dialogs.verify();
  if (c.asked) {
    EXPECT_EQ(shownRef, QStringLiteral("L40"));
    EXPECT_EQ(shownDate, QStringLiteral("31/01/2024"));
  }
  // In the rows without a question the form was not opened, and deleting a null pointer does
  // nothing.
  delete OHContacts.data();
}

INSTANTIATE_TEST_SUITE_P(Activity, OpenHomeFollowUp,
                         ::testing::Values(FollowUpCase{"OnAnyCase", "true", "O", true},
                                           FollowUpCase{"Off", "FALSE", "O", false},
                                           FollowUpCase{"NotAnOpenHome", "TRUE", "T", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- The contact table

TEST_F(ActivityDialog, TheInstalledTableOpensTheDialogAndTheToDoList) {
  contacts::install();
  // A local object undoes the installation when the test ends, even if the ASSERT further down
  // leaves it early. The table is global, so later tests would otherwise find it installed.
  struct Uninstall {
    ~Uninstall() { setContactScreens(nullptr); }
  } uninstall;
  db::Table callers(QStringLiteral("ACTIVITY"));
  addActivity(10);
  // The caller's table is opened before the new activity exists. It can show the new description
  // only if the call refreshes it and moves it to the new record, as activity 10 is there too.
  callers.open();
  bool shown = false;
  test::whenShown<TfAddActivityVendara>([&](TfAddActivityVendara *dlg) {
    shown = true;
    type(dlg, "dbeDescription", QStringLiteral("From the table"));
    click(dlg, "bbOK");
  });
  EXPECT_TRUE(contactScreens().ShowAddActivityRefresh(3, 0, 0, 0, &callers));
  EXPECT_TRUE(shown);
  EXPECT_EQ(callers.field("Description").asString(), QStringLiteral("From the table"));

  // The to-do list is installed too: it opens on the general list.
  contactScreens().ShowToDoList();
  // The lines below use the window, so a missing one has to stop the test here.
  ASSERT_TRUE(ToDoList);
  EXPECT_TRUE(ToDoList->isVisible());
  EXPECT_EQ(ToDoList->ListingCode(), 0);
  EXPECT_EQ(ToDoList->ContactCode(), 0);
  // The window goes first and the module after it, so that the list is not left open on data
  // already released.
  delete ToDoList.data();
  Free_dmToDo();
}

}  // namespace AddActivityTest
