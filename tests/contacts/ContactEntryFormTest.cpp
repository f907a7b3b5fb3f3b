// Contact entry offscreen, driven by its widgets' names: hiding and closing, a stale save, the
// Contact Database mode, the activity tabs, input warnings, group buttons, e-mail, the property
// link and the invoice balance.
#include "DesktopUrlCatcher.h"
#include "TempSettings.h"
#include "WhenShown.h"
#include "data/ContactEntryFixture.h"
#include "services/ServiceStandIns.h"

#include "common/KivoINIFile.h"
#include "contacts/ContactEntry.h"
#include "contacts/ContactInvoice.h"
#include "contacts/ContactsInstall.h"
#include "data/documents/RptDS.h"
#include "data/listings/ListEnqDS.h"
#include "data/listings/ListingActions.h"
#include "ui/DBPic.h"
#include "ui/DatasetModel.h"
#include "ui/GridColumns.h"
#include "ui/LookupByPhone.h"
#include "ui/SelectDistinceField.h"
#include "ui/codelist.h"

#include "db/BDESupport.h"
#include "db/Query.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <tuple>

using namespace kivo;
using ::testing::_;
using ::testing::Return;

namespace ContactEntryFormTest {

// Looks a widget up by object name anywhere under the form and by its Qt type. A miss records a
// failure with the name sought but still returns null, and callers use the pointer at once, so
// name and type must both match a widget the form has.
template <class T>
T *child(QWidget *form, const char *name) {
  T *w = form->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Works through QAbstractButton, so the same helper presses push buttons, tool buttons and check
// boxes. Qt ignores click() on a disabled button, so such a press has no effect and raises no
// error here.
void click(QWidget *form, const char *name) { child<QAbstractButton>(form, name)->click(); }

// Typing into an edit as the user does (replacing what it holds), then leaving it.
void typeInto(QWidget *form, const char *name, const QString &text) {
  auto *edit = child<QLineEdit>(form, name);
  edit->setFocus();
  // With the whole text selected, the first key replaces the old value instead of adding to it.
  edit->selectAll();
  QTest::keyClicks(edit, text);
  // Qt emits editingFinished on Return or on losing the focus, and typing causes neither. Invoking
  // the signal by name runs the form's leave handlers before this call returns, so a test can
  // check their effect on its next line.
  QMetaObject::invokeMethod(edit, "editingFinished");
}

// Every test starts from two stored contacts: 3, which has a name, and 5, which has only a company
// and so counts as blank when the form closes. The row counts expected below build on these two.
class ContactEntryForm : public test::ContactEntryTest {
protected:
  void SetUp() override {
    ContactEntryTest::SetUp();
    addContact(3, {{"Surname", "Harris"}, {"Greeting", "Ann"}});
    addContact(5, {{"Company", "Acme"}});  // no surname, title, groups or greeting
  }
  // The form goes before the base fixture takes its own things down. The listing enquiry module is
  // freed as well, because ticking the property box makes it and a later test expects to find
  // none.
  void TearDown() override {
    FreeContactEntry();
    FreeListingEnquiryDataModule();
    ContactEntryTest::TearDown();
  }
  // Returns the one shared form, made on first use and made again after FreeContactEntry.
  // References and widget pointers taken before such a call must not be used after it.
  TContactEntry &form() { return ContactEntry(); }
  void closeForm() { form().close(); }
  // Message boxes are scripted: a test queues the prompts it expects, in order, before the click
  // or close that raises them, then calls verify(). What was really shown can be read from seen().
  test::ScriptedDialogs dialogs;
  // The activity grid's layout is written to the user's settings folder: a private one.
  test::TempSettings settings;
};

// ---- Hiding and closing

struct HideCase {
  const char *name;
  // A plain function taking the form as a QWidget, so that click and typeInto can use it directly.
  // The actions that need ShowContact cast it back to TContactEntry.
  void (*act)(QWidget *form);
  int answer;  // 0: no question expected; else the answer to "This contact is blank, ..."
  // Counts the whole CONTACT table after the close. Starting from two rows, 3 means the new
  // contact was stored and 1 means a stored one was deleted.
  int rowsAfter;
  bool visibleAfter;
};

// Leaves the inserted record untouched, which is the one case of a nameless contact that is
// dropped without asking.
void newWithNothing(QWidget *f) { click(f, "sbNewContact"); }
// What is typed is a phone number, with no name of any kind. That is too much to drop silently and
// too little to save silently, so the form has to ask.
void newWithCompanyOnly(QWidget *f) {
  click(f, "sbNewContact");
  typeInto(f, "dbePh1", QStringLiteral("09 555 1234"));
}
// A greeting alone is enough of a name: the record is saved and no question is asked.
void newWithGreetingOnly(QWidget *f) {
  click(f, "sbNewContact");
  typeInto(f, "dbeGreeting", QStringLiteral("Bob"));
}
void editedStored(QWidget *f) { typeInto(f, "dbeSurname", QStringLiteral("Harrison")); }
// Nothing is edited here. Contact 5 has a company but no surname or greeting, so merely showing it
// and closing brings up the blank contact question.
void showBlankStored(QWidget *f) { static_cast<TContactEntry *>(f)->ShowContact(QStringLiteral("5")); }
void editBlankStored(QWidget *f) {
  static_cast<TContactEntry *>(f)->ShowContact(QStringLiteral("5"));
  typeInto(f, "dbeCompany", QStringLiteral("Acme Ltd"));
}

class HideTable : public ContactEntryForm, public ::testing::WithParamInterface<HideCase> {};

// Contact 3 is shown first, so each action starts from a form standing on a named, stored contact.
// A question is scripted only when the case carries an answer; the zero that means none is why
// that field is an int and not a DlgButton.
TEST_P(HideTable, NothingEnteredIsDroppedWithoutAYes) {
  const HideCase &c = GetParam();
  form().ShowContact(QStringLiteral("3"));
  c.act(&form());
  if (c.answer != 0)
    dialogs.expect("message", kBlankContactQuestion).buttons(kivo::YesNo).answer(DlgButton(c.answer));
  closeForm();
  dialogs.verify();
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), c.rowsAfter);
  EXPECT_EQ(form().isVisible(), c.visibleAfter);
  // Whichever way the close went, no insert or edit may be left pending in the form's dataset, as
  // the form object lives on while hidden.
  EXPECT_EQ(form().Module().contact.state(), db::DatasetState::Browse);
}

// Yes to the question always means drop: a new record goes back to 2 rows and stored contact 5 is
// deleted, leaving 1. No keeps the record, so a new one makes 3. The last argument names each
// case; GoogleTest needs those names unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Contact, HideTable,
    ::testing::Values(HideCase{"NewWithNothingIsDropped", newWithNothing, 0, 2, false},
                      HideCase{"NewWithDataButNoNameAnsweredNoIsSaved", newWithCompanyOnly, kivo::No, 3, false},
                      HideCase{"NewWithDataButNoNameAnsweredYesIsDropped", newWithCompanyOnly, kivo::Yes, 2, false},
                      HideCase{"NewWithOnlyAGreetingIsSaved", newWithGreetingOnly, 0, 3, false},
                      HideCase{"EditedStoredIsSaved", editedStored, 0, 2, false},
                      HideCase{"StoredBlankAnsweredNoIsKept", showBlankStored, kivo::No, 2, false},
                      HideCase{"StoredBlankAnsweredYesIsDeleted", showBlankStored, kivo::Yes, 1, false},
                      HideCase{"EditedBlankAnsweredNoIsSaved", editBlankStored, kivo::No, 2, false}),
    [](const auto &row) { return std::string(row.param.name); });

// The table above only counts rows, and an edit leaves the count at 2 whether or not it was
// written. This test reads the stored surname back, with closing as the only thing that posts it.
TEST_F(ContactEntryForm, EditedSurnameIsStoredOnHiding) {
  form().ShowContact(QStringLiteral("3"));
  typeInto(&form(), "dbeSurname", QStringLiteral("Harrison"));
  closeForm();
  EXPECT_EQ(storedContact(3, "Surname"), QStringLiteral("Harrison"));
}

// ---- Another workstation changed the contact

// The contact is saved by another workstation while this one edits it: Post shows both values
// and asks whose stay. Yes keeps theirs, No saves this edit over them, Cancel goes back to the
// edit, which Escape then drops; the form can always be left.
struct ConflictCase {
  const char *name;
  DlgButton answer;
  // Differs from the shown surname only after Cancel, when the table holds the other workstation's
  // value while the form still holds this edit.
  const char *stored;  // the surname stored after the answer
  const char *shown;   // the surname the form shows
  db::DatasetState state;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const ConflictCase &c, std::ostream *os) { *os << c.name; }

class ConflictTable : public ContactEntryForm, public ::testing::WithParamInterface<ConflictCase> {};

// The steps must keep their order: this form reads the contact and starts its edit, the other
// workstation then saves the same field, and only after that does this form post. Saving on the
// other side any earlier would simply be read by the form and raise no conflict.
TEST_P(ConflictTable, TheUserSeesTheirValuesAndChooses) {
  const ConflictCase &c = GetParam();
  form().ShowContact(QStringLiteral("3"));
  typeInto(&form(), "dbeSurname", QStringLiteral("Mine"));
  test::configureSecondWorkstation(QStringLiteral("OTHER"));
  // Failing here ends the test, because without the other workstation's save the post would
  // succeed and the checks below would blame the wrong thing.
  ASSERT_NO_FATAL_FAILURE(
      test::saveOnSecondWorkstation(QStringLiteral("OTHER"), QStringLiteral("CONTACT"), 3, "Surname", "Theirs"));
  dialogs.expect("message", QStringLiteral("Surname: theirs \"Theirs\", yours \"Mine\""))
      .type(MsgType::Warning)
      .buttons(YesNoCancel)
      .answer(c.answer);
  click(&form(), "sbPostContact");
  dialogs.verify();
  // Guards the next line: constFirst() must not be called on an empty list.
  ASSERT_FALSE(dialogs.seen().isEmpty());
  EXPECT_TRUE(dialogs.seen().constFirst().text.startsWith(QStringLiteral("The record was changed by another user")));
  EXPECT_EQ(storedContact(3, "Surname"), QLatin1String(c.stored));
  EXPECT_EQ(child<QLineEdit>(&form(), "dbeSurname")->text(), QLatin1String(c.shown));
  EXPECT_EQ(form().Module().contact.state(), c.state);
  // Escape drops what is left of the edit; the form then closes without a word.
  QTest::keyClick(&form(), Qt::Key_Escape);
  // After Yes or No the dataset is already browsing and Escape changes nothing; after Cancel it is
  // Escape that ends the edit.
  EXPECT_EQ(form().Module().contact.state(), db::DatasetState::Browse);
  closeForm();
  EXPECT_FALSE(form().isVisible());
  // Still the one conflict message: neither Escape nor closing may ask again.
  EXPECT_EQ(dialogs.seen().size(), 1);
  // Checked a second time because closing saves a pending edit. In the Cancel case "Mine" was
  // still on the form a moment ago, and it must not reach the table now.
  EXPECT_EQ(storedContact(3, "Surname"), QLatin1String(c.stored));
}

// Cancel is the case where table and form disagree: "Theirs" is stored, "Mine" is shown and the
// dataset stays in Edit. Yes and No both end in Browse with the same surname in both places.
INSTANTIATE_TEST_SUITE_P(
    Contact, ConflictTable,
    ::testing::Values(ConflictCase{"YesKeepsTheirs", kivo::Yes, "Theirs", "Theirs", db::DatasetState::Browse},
                      ConflictCase{"NoSavesMineOverTheirs", kivo::No, "Mine", "Mine", db::DatasetState::Browse},
                      ConflictCase{"CancelKeepsEditing", kivo::Cancel, "Theirs", "Mine", db::DatasetState::Edit}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- The activity grid's layout

TEST_F(ContactEntryForm, ActivityColumnWidthIsKeptWhenTheFormIsMadeAgain) {
  const QString file = GridLayoutFile(QLatin1String(gridContactEntryActivity));
  // A layout left by an earlier run would make the width check below pass or fail for the wrong
  // reason, so the test insists on starting without one.
  ASSERT_FALSE(QFileInfo::exists(file));
  ShowContactEntry(3);
  auto *grid = child<QTableView>(&form(), "grdActivity");
  // Columns are addressed by number below, so their count and the caption of column 5 are pinned
  // first. A column added or moved shows up here rather than as a puzzling width.
  ASSERT_EQ(form().ActivityModel()->columnCount(), 8);
  EXPECT_EQ(form().ActivityModel()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Description"));
  const int iconWidth = grid->columnWidth(2);
  // If 333 were already the default width, finding it again later would prove nothing.
  EXPECT_NE(grid->columnWidth(5), 333);
  grid->setColumnWidth(5, 333);
  closeForm();
  // Closing only hides the form. Freeing it forces the next showing to build a new grid, whose
  // width can then come only from the saved layout.
  FreeContactEntry();
  EXPECT_TRUE(QFileInfo::exists(file));

  ShowContactEntry(3);
  // The grid of the first form was destroyed with it, so the pointer has to be looked up again.
  grid = child<QTableView>(&form(), "grdActivity");
  ASSERT_EQ(form().ActivityModel()->columnCount(), 8);
  EXPECT_EQ(grid->columnWidth(5), 333);
  // A column the user never touched must come back at its old width too, not only the one that was
  // changed.
  EXPECT_EQ(grid->columnWidth(2), iconWidth);
  EXPECT_NE(grid->itemDelegateForColumn(3), grid->itemDelegate());  // the icon still drawn
  closeForm();
  FreeContactEntry();
}

// ---- The contact's photo

TEST_F(ContactEntryForm, PhotoAndCardAreFoundByLinkCodeInTheirFolders) {
  // Both image folders live in a temporary directory that the PicturesDir setting points to, so
  // the test does not depend on any pictures installed on the machine.
  QTemporaryDir pictures;
  ASSERT_TRUE(pictures.isValid());
  QFile ini(QDir(config.path()).filePath(QStringLiteral("kivo.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(QStringLiteral("[setup]\nPicturesDir=%1/\n").arg(pictures.path()).toUtf8());
  ini.close();
  // The ini file was written directly on disk, not through the settings object, so that object is
  // reset before the form is made and asks for the folder.
  resetKivoIni();
  ASSERT_TRUE(QDir(pictures.path()).mkpath(QStringLiteral("contacts")));
  ASSERT_TRUE(QDir(pictures.path()).mkpath(QStringLiteral("BCard")));
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  // The two pictures share the name HA3 but differ in folder and extension. A look-up that mixed
  // up contacts and BCard would therefore return the wrong path.
  ASSERT_TRUE(red.save(pictures.path() + QStringLiteral("/contacts/HA3.jpg")));
  ASSERT_TRUE(red.save(pictures.path() + QStringLiteral("/BCard/HA3.bmp")));
  ASSERT_TRUE(red.save(pictures.path() + QStringLiteral("/contacts/.jpg")));  // never an empty LinkCode's
  db::ExecQuery(QStringLiteral("UPDATE contact SET linkcode = ? WHERE code = ?"), kKivo, {QStringLiteral("HA3"), 3});

  ShowContactEntry(3);
  auto *photo = child<TDBPic>(&form(), "dbpPhoto");
  auto *card = child<TDBPic>(&form(), "dbpBusinessCard");
  // Canonical paths are compared because the temporary folder may be reached through a symbolic
  // link, and joining the folder names may leave doubled slashes.
  EXPECT_EQ(QFileInfo(photo->GetPictureFileName()).canonicalFilePath(),
            QFileInfo(pictures.path() + QStringLiteral("/contacts/HA3.jpg")).canonicalFilePath());
  EXPECT_EQ(QFileInfo(card->GetPictureFileName()).canonicalFilePath(),
            QFileInfo(pictures.path() + QStringLiteral("/BCard/HA3.bmp")).canonicalFilePath());

  // Joining folder, empty code and extension would give contacts/.jpg, a file that does exist
  // here. An empty result therefore shows that the missing code itself is recognised, not just
  // that no file was found.
  ShowContactEntry(5);  // no LinkCode
  EXPECT_TRUE(photo->GetPictureFileName().isEmpty());
  EXPECT_TRUE(card->GetPictureFileName().isEmpty());
  // Contact 5 counts as blank, so closing on it asks; No keeps the row.
  dialogs.expect("message", kBlankContactQuestion).answer(kivo::No);
  closeForm();
}

// ---- Contact Database mode

TEST_F(ContactEntryForm, NewContactIsRefusedFromTheContactDatabase) {
  db::Table list(QStringLiteral("CONTACT"));
  list.open();
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 3));
  bool selected = false;
  // The form is handed the caller's table and two callbacks, one that reads whether the current
  // row is highlighted and one that sets it. They capture the local variable by reference, so the
  // form may use them only while this test's list is showing.
  form().ShowFromContactDatabase(QStringLiteral("3"),
                                 {&list, [&] { return selected; }, [&](bool on) { selected = on; }});
  EXPECT_FALSE(form().ContactDatabaseMode());  // set only while showing
  EXPECT_FALSE(child<QToolButton>(&form(), "sbLookupContact")->isVisibleTo(&form()));
  EXPECT_TRUE(child<QToolButton>(&form(), "sbTickBox")->isVisibleTo(&form()));
  EXPECT_FALSE(child<QToolButton>(&form(), "sbTick")->isVisibleTo(&form()));
  dialogs.expect("message", "To enter new contacts please use the contact entry button from the main menu");
  click(&form(), "sbNewContact");
  dialogs.verify();
  EXPECT_EQ(form().Module().contact.state(), db::DatasetState::Browse);
  // The form follows the list's current row, and the tick marks its highlight.
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 5));
  // Only the list was moved; the form has to follow it without another Show call.
  EXPECT_EQ(form().Module().ContactCode(), 5);
  click(&form(), "sbTickBox");
  EXPECT_TRUE(selected);
  EXPECT_TRUE(child<QToolButton>(&form(), "sbTick")->isVisibleTo(&form()));
  // The form now stands on contact 5, which is blank, so closing asks about it.
  dialogs.expect("message", kBlankContactQuestion).answer(kivo::No);
  closeForm();
  // The list is a local variable and the hidden form outlives it until TearDown, so closing must
  // break the master link.
  EXPECT_EQ(form().Module().contact.master(), nullptr);
  // Shown again from the main menu, new contacts are allowed.
  ShowContactEntry(3);
  click(&form(), "sbNewContact");
  EXPECT_EQ(form().Module().contact.state(), db::DatasetState::Insert);
}

// From the Contact Database the navigator walks the list, as Page Up and Page Down do, and the
// form follows it.
TEST_F(ContactEntryForm, TheNavigatorWalksTheContactDatabasesList) {
  addContact(7, {{"Surname", "Young"}});
  db::Table list(QStringLiteral("CONTACT"));
  // Leaving out contact 5 tells the two ways of walking apart. From 3, Next gives 7 in the
  // filtered list but would give 5 if the form walked the whole table.
  list.setFilter(QStringLiteral("Code <> 5"));
  list.setFiltered(true);
  list.open();
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 3));
  form().ShowFromContactDatabase(QStringLiteral("3"), {&list, [] { return false; }, [](bool) {}});
  // Pairs the list's code with the form's, so a step that moves only one of them fails.
  const auto at = [&] { return std::pair(list.field("Code").asInteger(), form().Module().ContactCode()); };
  // Each step starts where the one before ended: from 3 to 7, back to 3, on to the last at 7 and
  // to the first at 3. Reordering the buttons changes the codes to expect.
  const std::pair<const char *, int> steps[] = {{"sbNext", 7}, {"sbPrior", 3}, {"sbLast", 7}, {"sbFirst", 3}};
  for (const auto &[button, code] : steps) {
    click(&form(), button);
    EXPECT_EQ(at(), std::pair(code, code)) << button;
  }
  // The walk above ended on 3, so Page Down has to reach 7, just as sbNext did.
  QTest::keyClick(&form(), Qt::Key_PageDown);
  EXPECT_EQ(at(), std::pair(7, 7));
  closeForm();
}

// Code 0 asks for no particular contact and gives the last one, 5. An unknown code such as 99 does
// not fall back to that: the form stays on 3, the contact already shown.
TEST_F(ContactEntryForm, MainMenuShowsTheLastContactAndAnUnknownCodeStays) {
  ShowContactEntry(0);
  EXPECT_EQ(form().Module().ContactCode(), 5);
  ShowContactEntry(3);
  EXPECT_EQ(form().Module().ContactCode(), 3);
  EXPECT_EQ(child<QLabel>(&form(), "dbtFullName")->text(), form().Module().contact.field("FullName").asString());
  ShowContactEntry(99);
  EXPECT_EQ(form().Module().ContactCode(), 3);
}

TEST_F(ContactEntryForm, TheInstalledTableOpensContactEntry) {
  contacts::install();
  // Clears the installed table when the test leaves its scope, also when an ASSERT returns early,
  // so no later test finds it still in place.
  struct Uninstall {
    ~Uninstall() { setContactScreens(nullptr); }
  } uninstall;
  contactScreens().ShowContactEntry(3);
  // Asked before form() is used, because form() would make the form itself and hide the fact that
  // the table had not.
  ASSERT_NE(ContactEntryIfCreated(), nullptr);
  EXPECT_TRUE(form().isVisible());
  EXPECT_EQ(form().Module().ContactCode(), 3);
  db::Table caller(QStringLiteral("CONTACT"));
  caller.open();
  // Hands over a table positioned elsewhere along with the code to show. The table is brought to
  // that contact by the time the form has closed, which the last check reads.
  contactScreens().EditContactRefresh(QStringLiteral("5"), &caller);
  EXPECT_EQ(form().Module().ContactCode(), 5);
  dialogs.expect("message", kBlankContactQuestion).answer(kivo::No);
  closeForm();
  EXPECT_EQ(caller.field("Code").asInteger(), 5);  // the caller's table follows the contact shown
}

// ---- Showing a contact

TEST_F(ContactEntryForm, AContactShownIsReadOnceAsStoredNow) {
  // Activity 1 is still open on the 20th, while activity 2 on the 10th is completed. The next
  // contact date must therefore be the 20th although the 10th is earlier, and the count of 2
  // includes the completed one.
  addActivity(1, 3, QDate(2024, 3, 20), QVariant());
  addActivity(2, 3, QDate(2024, 3, 10), QStringLiteral("Y"));
  TContactEntry &f = form();  // made, not shown yet
  db::Table &contact = f.Module().contact;
  int calculations = 0;
  const db::Dataset::Event calculate = contact.onCalcFields;
  // Wraps the form's own handler to count its calls. The original still runs inside, as the
  // calculated fields would otherwise stay empty.
  contact.onCalcFields = [&calculations, calculate](db::Dataset &ds) {
    ++calculations;
    calculate(ds);
  };
  const auto shows = [&f](const char *name) { return child<QLabel>(&f, name)->text(); };

  // The first showing reads and calculates the contact once: its filter, the activity tabs and
  // the look-up agree on one row.
  f.ShowContact(QStringLiteral("3"));
  EXPECT_EQ(calculations, 1);
  EXPECT_EQ(f.Module().ContactCode(), 3);
  EXPECT_EQ(child<QLineEdit>(&f, "dbeSurname")->text(), QStringLiteral("Harris"));
  EXPECT_EQ(shows("dbtNextContact"), QStringLiteral("20/03/2024"));
  EXPECT_EQ(shows("dbtActivityCount"), QStringLiteral("2"));

  // Another workstation's changes show at the next showing, the contact and its activities.
  db::ExecQuery(QStringLiteral("UPDATE contact SET surname = ? WHERE code = ?"), kKivo,
                {QStringLiteral("Harrison"), 3});
  // Open and due on the 18th, this comes before the activity of the 20th, so both the next date
  // and the count have to change at the next showing.
  addActivity(3, 3, QDate(2024, 3, 18), QVariant());
  // Reset so that the second showing is measured alone; it too may calculate the contact only
  // once.
  calculations = 0;
  f.ShowContact(QStringLiteral("3"));
  EXPECT_EQ(calculations, 1);
  EXPECT_EQ(child<QLineEdit>(&f, "dbeSurname")->text(), QStringLiteral("Harrison"));
  EXPECT_EQ(shows("dbtNextContact"), QStringLiteral("18/03/2024"));
  EXPECT_EQ(shows("dbtActivityCount"), QStringLiteral("3"));

  // A code not found leaves the contact shown, read afresh all the same.
  db::ExecQuery(QStringLiteral("UPDATE contact SET surname = ? WHERE code = ?"), kKivo, {QStringLiteral("Harris"), 3});
  // The surname was just put back to Harris by SQL while the form showed Harrison. Seeing Harris
  // afterwards proves that the contact was read again even though 99 was not found.
  f.ShowContact(QStringLiteral("99"));
  EXPECT_EQ(f.Module().ContactCode(), 3);
  EXPECT_EQ(child<QLineEdit>(&f, "dbeSurname")->text(), QStringLiteral("Harris"));
}

// ---- Activity tabs

TEST_F(ContactEntryForm, ActivityTabsFilterTheGridAndCaptionIt) {
  addActivity(1, 3, QDate(2024, 3, 14), QStringLiteral("Y"), QStringLiteral("N"));
  addActivity(2, 3, QDate(2024, 3, 16), QVariant(), QStringLiteral("N"));
  addActivity(3, 3, QDate(2024, 3, 17), QStringLiteral("N"), QStringLiteral("T"));
  form().ShowContact(QStringLiteral("3"));
  auto *caption = child<QLabel>(&form(), "lblActivityFilter");
  EXPECT_EQ(caption->text(), QString());
  EXPECT_EQ(child<QLabel>(&form(), "dbtActivityCount")->text(), QStringLiteral("3"));
  child<QTabBar>(&form(), "tcActivityCompleted")->setCurrentIndex(1);
  child<QTabBar>(&form(), "tcActivityType")->setCurrentIndex(6);
  EXPECT_EQ(caption->text(), QStringLiteral("Scheduled - Notes"));
  EXPECT_EQ(form().Module().Activity.filter(), QStringLiteral("Completed <> 'Y' and TypeID = 'N'"));
  EXPECT_EQ(form().ActivityModel()->rowCount(), 1);
  // The count and the next date follow the filtered activities, not all those of the contact: 3
  // becomes 1, and the date is that of the one row left.
  EXPECT_EQ(child<QLabel>(&form(), "dbtActivityCount")->text(), QStringLiteral("1"));
  EXPECT_EQ(child<QLabel>(&form(), "dbtNextContact")->text(), QStringLiteral("16/03/2024"));
}

// ---- Input warnings

TEST_F(ContactEntryForm, MobileNumbersAndEmailAreCheckedAsTyped) {
  // Three phones separate type from number. 021 under type M is accepted, 09 under type M gets the
  // warning, and the same 09 number under type H does not, so the check applies only where the
  // type says M.
  addContact(7, {{"Surname", "Mobile"},
                 {"Ph1Type", "M"},
                 {"Ph1", "021 123 456"},
                 {"Ph2Type", "M"},
                 {"Ph2", "09 123 4567"},
                 {"Ph3Type", "H"},
                 {"Ph3", "09 123 4567"}});
  form().ShowContact(QStringLiteral("7"));
  EXPECT_FALSE(child<QLineEdit>(&form(), "dbePh1")->property("warning").toBool());
  EXPECT_TRUE(child<QLineEdit>(&form(), "dbePh2")->property("warning").toBool());
  EXPECT_FALSE(child<QLineEdit>(&form(), "dbePh3")->property("warning").toBool());
  EXPECT_EQ(child<QLineEdit>(&form(), "dbePh2")->palette().color(QPalette::Base), QColor(255, 170, 170));
  // An empty address is not an error; the warning is for text that is there and malformed, such as
  // a domain without a dot.
  EXPECT_FALSE(child<QLineEdit>(&form(), "dbeEMail")->property("warning").toBool());
  typeInto(&form(), "dbeEMail", QStringLiteral("ann@example"));
  EXPECT_TRUE(child<QLineEdit>(&form(), "dbeEMail")->property("warning").toBool());
  typeInto(&form(), "dbeEMail", QStringLiteral("ann@example.co.nz"));
  EXPECT_FALSE(child<QLineEdit>(&form(), "dbeEMail")->property("warning").toBool());
  // Typing started an edit that this test does not want stored or asked about, so it is dropped
  // before the form is freed.
  form().Module().contact.cancel();
}

// ---- Group buttons

TEST_F(ContactEntryForm, ElevenGroupsFillNineButtons) {
  addElevenGroups();
  form().LoadOwnGroupButtons();
  // Buttons and GroupCode are numbered from 1 to 9, not from 0. With eleven groups, two are left
  // without a button.
  for (int i = 1; i <= 9; ++i) {
    const QByteArray name = QByteArray("sbGroup") + QByteArray::number(i);
    auto *button = child<QToolButton>(&form(), name.constData());
    EXPECT_TRUE(button->isVisibleTo(&form())) << name.constData();
    EXPECT_EQ(button->property("GroupCode").toString(), form().GroupCode(i));
  }
  EXPECT_EQ(form().GroupCode(1), QStringLiteral("G1"));
  // A code may hold a colon and must come through whole; the tooltip shows the group's name and
  // not its code.
  EXPECT_EQ(form().GroupCode(9), QStringLiteral("Group:9"));
  EXPECT_EQ(child<QToolButton>(&form(), "sbGroup9")->toolTip(), QStringLiteral("Group 9"));
}

// ---- E-mail

TEST_F(ContactEntryForm, MailtoKeepsAmpersandAndQuestionMarkInTheAddress) {
  // In a mailto URL an unescaped question mark ends the address and starts the headers. This
  // address would then lose "?subject=Hi" and gain a subject line.
  const QString address = QStringLiteral("ann&bob@example.com?subject=Hi");
  addContact(8, {{"Surname", "Mail"}, {"EMail", address}});
  test::DocumentServicesStandIn documents;
  DocumentServices *previous = setDocumentServices(&documents);
  EXPECT_CALL(documents, SelectEmailClient()).WillOnce(Return(EmailClientChoice::Windows));
  // Sends the URL through QDesktopServices, where the catcher can take the mailto scheme, so no
  // mail program is started.
  const UrlOpener opener = setUrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
  test::DesktopUrlCatcher catcher(QStringLiteral("mailto"));
  form().ShowContact(QStringLiteral("8"));
  click(&form(), "sbSendEmail");
  setUrlOpener(opener);
  setDocumentServices(previous);
  ASSERT_EQ(catcher.urls.size(), 1);
  const QUrl url = catcher.urls.first();
  EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
  // No query part means that the question mark was percent-encoded; decoding the path must then
  // give back the address exactly as stored.
  EXPECT_FALSE(url.hasQuery());
  EXPECT_EQ(url.path(QUrl::FullyDecoded), address);
}

// The setting supplies only the host. The https scheme and the path are added by the form, so the
// test compares the whole URL.
TEST_F(ContactEntryForm, PostCodeFinderOpensTheSettingsHost) {
  kivoIni().writeString(kPostCodeFinderSection, kPostCodeFinderKey, QStringLiteral("post.example.org"));
  const UrlOpener opener = setUrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
  test::DesktopUrlCatcher catcher(QStringLiteral("https"));
  form().ShowContact(QStringLiteral("3"));
  click(&form(), "sbPostCodeFinder");
  setUrlOpener(opener);
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls.first().toString(),
            QStringLiteral("https://post.example.org/Cultures/en-NZ/OnlineTools/PostCodeFinder/"));
}

TEST_F(ContactEntryForm, NoEmailAddressNoMail) {
  test::DocumentServicesStandIn documents;
  DocumentServices *previous = setDocumentServices(&documents);
  // Contact 3 has no address, so the form must stop before it even asks which mail program to use.
  EXPECT_CALL(documents, SelectEmailClient()).Times(0);
  form().ShowContact(QStringLiteral("3"));
  click(&form(), "sbSendEmail");
  setDocumentServices(previous);
}

// ---- Property link and reports

TEST_F(ContactEntryForm, EnablePropertyMakesListingEnquirysModuleAndSelectsItsListing) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 10}, {"Ref", "A00010"}, {"Property", 20}});
  form().ShowContact(QStringLiteral("3"));
  // The listing module is made only on demand: showing a contact must not create it, and ticking
  // the box must.
  EXPECT_EQ(dmListingEnquiry(), nullptr);
  EXPECT_EQ(form().SelectedListing(), 0);
  click(&form(), "cbEnableProperty");
  ASSERT_NE(dmListingEnquiry(), nullptr);
  EXPECT_TRUE(child<QWidget>(&form(), "pnlListing")->isVisibleTo(&form()));
  EXPECT_EQ(form().SelectedListing(), 10);
  EXPECT_EQ(form().SelectedProperty(), 20);
  EXPECT_EQ(child<QLabel>(&form(), "lblListingRef")->text(), QStringLiteral("A00010"));

  test::DocumentServicesStandIn documents;
  DocumentServices *previous = setDocumentServices(&documents);
  // The report group passed on depends on the state of the form: with the property box ticked it
  // is ZD, while the invoicing page further down gives ZX. Without Times() the call is expected
  // exactly once.
  EXPECT_CALL(documents, ShowSelectReports(QStringLiteral("ZD")));
  click(&form(), "sbPrintReports");
  setDocumentServices(previous);

  // A second click unticks the box. The panel goes and the selected listing reads as 0 again, so a
  // listing no longer on view cannot be taken for a chosen one.
  click(&form(), "cbEnableProperty");
  EXPECT_FALSE(child<QWidget>(&form(), "pnlListing")->isVisibleTo(&form()));
  EXPECT_EQ(form().SelectedListing(), 0);
}

TEST_F(ContactEntryForm, InvoiceBalanceIsShownFromTheTotal) {
  // Set before the contact is shown, here and in the other invoice tests, so that the form already
  // finds the permission when it fills its invoicing parts.
  UserPermission()->Invoicing = true;
  addContact(9, {{"Surname", "Payer"}, {"LinkCode", "PAY1"}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 1}, {"Contact", "PAY1"}, {"InvoiceType", "I"}, {"Amount", 100.0}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 2}, {"Contact", "PAY1"}, {"InvoiceType", "R"}, {"Amount", 40.0}});
  form().ShowContact(QStringLiteral("9"));
  dialogs.expect("message", "60.00");
  click(&form(), "bbInvoiceTotal");
  dialogs.verify();
  EXPECT_DOUBLE_EQ(form().InvoiceBalance(), 60.0);
}

// The invoice reports print the report module's invoice query: from the invoicing page it holds
// the shown contact's invoices, never another contact's or none.
TEST_F(ContactEntryForm, PrintReportsFromInvoicingGivesTheReportsThisContactsInvoices) {
  UserPermission()->Invoicing = true;
  addContact(9, {{"Surname", "Payer"}, {"LinkCode", "PAY1"}});
  addContact(10, {{"Surname", "Other"}, {"LinkCode", "OTH1"}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 1}, {"Contact", "PAY1"}, {"InvoiceType", "I"}, {"Amount", 100.0}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 2}, {"Contact", "OTH1"}, {"InvoiceType", "I"}, {"Amount", 70.0}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 3}, {"Contact", "PAY1"}, {"InvoiceType", "R"}, {"Amount", 40.0}});
  test::DocumentServicesStandIn documents;
  DocumentServices *previous = setDocumentServices(&documents);
  EXPECT_CALL(documents, ShowSelectReports(QStringLiteral("ZX"))).Times(2);
  // Contact 9 must give invoices 1 and 3, of both types, and contact 10 only invoice 2. The second
  // round also proves that the report query is opened afresh: rows kept from the first would carry
  // PAY1.
  for (const auto &[code, link, expected] :
       {std::tuple{"9", "PAY1", QList<int>{1, 3}}, {"10", "OTH1", QList<int>{2}}}) {
    form().ShowContact(QString::fromLatin1(code));
    auto *pages = child<QTabWidget>(&form(), "pcContact");
    // The invoicing page has to be in front before printing, as the button's action depends on the
    // page shown.
    pages->setCurrentWidget(child<QWidget>(&form(), "tsInvoicing"));
    click(&form(), "sbPrintReports");
    db::Query &invoices = ReportDS()->qContactInvoice;
    ASSERT_TRUE(invoices.isActive());
    QList<int> codes;
    for (invoices.first(); !invoices.eof(); invoices.next()) {
      EXPECT_EQ(invoices.field(QStringLiteral("Contact")).asString(), QLatin1String(link));
      codes << int(invoices.field(QStringLiteral("Code")).asInteger());
    }
    // The test is about which invoices are there and not about their order, so the codes are
    // sorted before comparing.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, expected) << code;
  }
  setDocumentServices(previous);
}

TEST_F(ContactEntryForm, OwedInvoicesAreRedAndTheChosenRowIsTheOneDeleted) {
  UserPermission()->Invoicing = true;
  addContact(9, {{"Surname", "Payer"}, {"LinkCode", "PAY1"}});
  // Amount, GST and paid are passed as variants, so a row can leave them empty, which is different
  // from storing zero. The invoice number is the code padded to five digits: 2 becomes 00002.
  const auto invoice = [](int code, const char *type, const QVariant &amount, const QVariant &gst,
                          const QVariant &paid) {
    addRow(QStringLiteral("InvoiceContact"), {{"Code", code},
                                              {"Contact", "PAY1"},
                                              {"Invoice", QStringLiteral("%1").arg(code, 5, 10, QLatin1Char('0'))},
                                              {"InvoiceType", type},
                                              {"Amount", amount},
                                              {"AmountGST", gst},
                                              {"AmountPaid", paid}});
  };
  invoice(1, "I", 100.0, 15.0, 115.0);       // paid
  invoice(2, "I", 100.0, 15.0, QVariant());  // nothing paid yet
  invoice(3, "R", 40.0, QVariant(), QVariant());
  // In binary floating point 0.1 + 0.2 comes out slightly above 0.3. A plain comparison of the
  // doubles would paint this settled invoice red, so the amounts must be compared to the cent.
  invoice(4, "I", 0.1, 0.2, 0.3);  // paid to the cent
  form().ShowContact(QStringLiteral("9"));
  auto *pages = child<QTabWidget>(&form(), "pcContact");
  pages->setCurrentWidget(child<QWidget>(&form(), "tsInvoicing"));
  auto *grid = child<QTableView>(&form(), "grdInvoices");
  QAbstractItemModel *model = grid->model();
  ASSERT_EQ(model->rowCount(), 4);
  int owedRow = -1;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString number = model->index(row, 0).data().toString();
    // Only invoice 2 is owed: 115 is due and its empty paid amount counts as nothing paid. Invoice
    // 1 balances at 100 + 15 against 115, and invoice 3 is of type R, which is not shown as owed.
    const bool owed = number == QLatin1String("00002");
    if (owed)
      owedRow = row;
    for (int column = 0; column < model->columnCount(); ++column) {
      const QVariant colour = model->index(row, column).data(Qt::ForegroundRole);
      // Compares two yes or no values, so a missing red and a red where none belongs both fail. It
      // runs over every column because the whole row has to be coloured.
      EXPECT_EQ(colour.isValid() && colour.value<QBrush>().color() == Qt::red, owed)
          << "invoice " << number.toStdString();
    }
    EXPECT_FALSE(model->index(row, 0).data(Qt::BackgroundRole).isValid());  // the highlight stays the view's
  }
  ASSERT_GE(owedRow, 0);
  // If the grid already stood on the owed invoice, deleting it would succeed even when choosing a
  // row did not move the query underneath.
  ASSERT_NE(grid->currentIndex().row(), owedRow);  // the grid's choice must move the query
  grid->setCurrentIndex(model->index(owedRow, 1));
  dialogs.expect("message", "Are you sure you want to delete this invoice").answer(kivo::Yes);
  click(&form(), "bbInvoiceDelete");
  dialogs.verify();
  EXPECT_EQ(rows(QStringLiteral("InvoiceContact")), 3);
  ASSERT_EQ(model->rowCount(), 3);
  for (int row = 0; row < model->rowCount(); ++row)
    EXPECT_NE(model->index(row, 0).data().toString(), QStringLiteral("00002"));
}

// ---- New invoices through the installed editor

// What is stored for the contact's invoices: Code, Invoice, InvoiceType, InvoiceDate, Contact.
struct StoredInvoice {
  int code;
  QString number, type, contact;
  QDate date;
};

// Reads through a query of its own, so it returns what the database holds and not what the form's
// datasets or grid believe. Ordering by code keeps the result the same from run to run.
QList<StoredInvoice> storedInvoices(const QString &contact) {
  db::Query q(kKivo);
  q.setSql(QStringLiteral("SELECT * FROM invoicecontact WHERE contact = :c ORDER BY code"));
  q.setParam(QStringLiteral("c"), contact);
  q.open();
  QList<StoredInvoice> found;
  for (q.first(); !q.eof(); q.next())
    found << StoredInvoice{q.field("Code").asInteger(), q.field("Invoice").asString(),
                           q.field("InvoiceType").asString(), q.field("Contact").asString(),
                           q.field("InvoiceDate").asDate()};
  return found;
}

class NewInvoice : public ContactEntryForm {
protected:
  // The order matters: the installed table supplies the editor that New opens, and the permission
  // and rows must exist before the contact is shown. The invoicing page comes to the front last,
  // with its contact already loaded.
  void SetUp() override {
    ContactEntryForm::SetUp();
    contacts::install();
    UserPermission()->Invoicing = true;
    addContact(9, {{"Surname", "Payer"}, {"LinkCode", "PAY1"}});
    // Another contact's invoice holds the highest code so far.
    addRow(QStringLiteral("InvoiceContact"), {{"Code", 41}, {"Contact", "OTHER"}, {"Invoice", "00041"}});
    form().ShowContact(QStringLiteral("9"));
    child<QTabWidget>(&form(), "pcContact")->setCurrentWidget(child<QWidget>(&form(), "tsInvoicing"));
  }
  // The global table is cleared first, then the base fixture frees the form.
  void TearDown() override {
    setContactScreens(nullptr);
    ContactEntryForm::TearDown();
  }
  // Clicks New and answers the editor with OK or Cancel once it shows what the new row holds.
  void clickNew(bool ok) {
    // The reaction is registered before the click because the editor is shown and answered while
    // the click is still running. The flag then tells whether any editor came up at all, as
    // otherwise nothing would have been answered.
    bool shown = false;
    test::whenShown<TfContactInvoice>([&](TfContactInvoice *f) {
      shown = true;
      // Noted before the button is pressed, so it records the number the user sees, even for an
      // invoice that is then cancelled.
      shownNumbers << child<QLineEdit>(f, "edInvoice")->text();
      child<QPushButton>(f, ok ? "bbOK" : "bbCancel")->click();
    });
    click(&form(), "bbInvoiceNew");
    EXPECT_TRUE(shown) << "the invoice editor did not show";
  }
  // What the user sees in the grid, to be compared with the rows really stored.
  int gridRows() { return child<QTableView>(&form(), "grdInvoices")->model()->rowCount(); }
  QStringList shownNumbers;
};

struct NewInvoiceCase {
  const char *name;
  QList<bool> answers;  // OK or Cancel in the editor, one per New
};

class NewInvoiceTable : public NewInvoice, public ::testing::WithParamInterface<NewInvoiceCase> {};

// Every OK stores one row and every Cancel none. CancelThenOk thus ends with one stored invoice
// but two shown numbers, since a cancelled editor also displayed one.
TEST_P(NewInvoiceTable, EachOkStoresOneNumberedRowOfTheContact) {
  const NewInvoiceCase &c = GetParam();
  for (bool ok : c.answers)
    clickNew(ok);
  dialogs.verify();
  const QList<StoredInvoice> stored = storedInvoices(QStringLiteral("PAY1"));
  const auto oks = c.answers.count(true);
  ASSERT_EQ(stored.size(), oks);
  EXPECT_EQ(gridRows(), oks);
  QSet<int> codes;
  for (const StoredInvoice &i : stored) {
    // Only a code above 41 is demanded and not an exact one. The other contact's invoice holds 41,
    // so numbering must look beyond the contact shown, while a cancelled New is free to use up a
    // code.
    EXPECT_GT(i.code, 41) << "a code already issued";
    codes.insert(i.code);
    EXPECT_EQ(i.number, QString::asprintf("%.5d", i.code));
    EXPECT_EQ(i.type, QStringLiteral("I"));
    EXPECT_EQ(i.contact, QStringLiteral("PAY1"));
    EXPECT_EQ(i.date, QDate(2024, 3, 15));
  }
  // A set keeps equal codes once, so a smaller set means a repeated code.
  EXPECT_EQ(codes.size(), stored.size()) << "two rows share a code";
  // The editor showed each new row already numbered.
  ASSERT_EQ(shownNumbers.size(), c.answers.size());
  for (const QString &n : std::as_const(shownNumbers))
    EXPECT_EQ(n.size(), 5) << n.toStdString();
  // The extra row is the other contact's invoice 41, which must survive untouched.
  EXPECT_EQ(rows(QStringLiteral("InvoiceContact")), 1 + oks);
}

INSTANTIATE_TEST_SUITE_P(Contact, NewInvoiceTable,
                         ::testing::Values(NewInvoiceCase{"OneOk", {true}}, NewInvoiceCase{"TwoOks", {true, true}},
                                           NewInvoiceCase{"CancelLeavesNoRow", {false}},
                                           NewInvoiceCase{"CancelThenOk", {false, true}}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(NewInvoice, AFailedPostIsShownAndLeavesNoHalfRow) {
  // The counter is put back so that the next code is one already stored: the post must fail on
  // the key on either engine.
  ASSERT_EQ(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("InvoiceContact"), QStringLiteral("Code")), 42);
  // With 40 as the last code issued, the next New is given 41, which the other contact's invoice
  // already holds. The call above had just shown the counter handing out 42.
  db::ExecQuery(QStringLiteral("UPDATE kivocounters SET lastcode = ? WHERE tablename = ?"), kKivo,
                {40, QStringLiteral("INVOICECONTACT")});
  dialogs.expect("message").type(MsgType::Error).answer(kivo::Ok);
  clickNew(true);
  dialogs.verify();
  // Shows that the post failed on the clash set up here and not for some other reason. value(0)
  // gives an empty string if no editor appeared, so the comparison fails cleanly.
  ASSERT_EQ(shownNumbers.value(0), QStringLiteral("00041"));
  EXPECT_TRUE(storedInvoices(QStringLiteral("PAY1")).isEmpty());
  EXPECT_EQ(rows(QStringLiteral("InvoiceContact")), 1);
  // The failed row must leave the grid as well as the table, or the user would believe it was
  // saved.
  EXPECT_EQ(gridRows(), 0);
  // Nothing is left waiting to be posted: the next New stores only its own row.
  clickNew(true);
  dialogs.verify();
  const QList<StoredInvoice> stored = storedInvoices(QStringLiteral("PAY1"));
  ASSERT_EQ(stored.size(), 1);
  // The failed attempt used up 41, so the counter has moved on and this New gets 42 without any
  // help.
  EXPECT_EQ(stored[0].code, 42);
  EXPECT_EQ(stored[0].number, QStringLiteral("00042"));
  EXPECT_EQ(gridRows(), 1);
}

// ---- The settings' zoom and the pictures of the choice buttons

struct ZoomLook {
  double pointSize;
  int stNoMaxWidth;
  int linkCodeMaxWidth;
  QSize size;
};

ZoomLook lookAt(TContactEntry &f) {
  return {f.font().pointSizeF(), child<QWidget>(&f, "dbeStNo")->maximumWidth(),
          child<QWidget>(&f, "dbeLinkCode")->maximumWidth(), f.size()};
}

TEST_F(ContactEntryForm, ZoomScalesFontsLimitsAndTheWindow) {
  const ZoomLook plain = lookAt(form());
  EXPECT_EQ(plain.stNoMaxWidth, 60);
  // The zoom setting is applied when the form is made, so the first form has to go before the
  // setting can show its effect.
  FreeContactEntry();
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("zoom"), QStringLiteral("150"));
  const ZoomLook zoomed = lookAt(form());
  // A zoom of 150 means one and a half times: the font size grows by that factor, and the width
  // limit of 60 becomes 90.
  EXPECT_DOUBLE_EQ(zoomed.pointSize, plain.pointSize * 1.5);
  EXPECT_EQ(zoomed.stNoMaxWidth, 90);
  EXPECT_EQ(zoomed.linkCodeMaxWidth, 150);
  // The window grows with the zoom, to one and a half times its size at most: placing it on the
  // screen may take some of that back (a window is never placed past the screen's free area).
  const QSize full(qRound(plain.size.width() * 1.5), qRound(plain.size.height() * 1.5));
  EXPECT_GT(zoomed.size.width(), plain.size.width());
  EXPECT_GT(zoomed.size.height(), plain.size.height());
  EXPECT_LE(zoomed.size.width(), full.width());
  EXPECT_LE(zoomed.size.height(), full.height());
  // A child's text follows the form's font.
  EXPECT_DOUBLE_EQ(child<QWidget>(&form(), "dbeSurname")->font().pointSizeF(), zoomed.pointSize);
}

TEST_F(ContactEntryForm, ChoiceButtonsShowTheirPictures) {
  QTemporaryDir buttons;
  ASSERT_TRUE(buttons.isValid());
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(Qt::red);
  // Only the groups button gets a file. The other is left without one, so a single form shows both
  // the office's picture and the theme's.
  ASSERT_TRUE(red.save(buttons.filePath(QStringLiteral("PngDatabaseGroups.png"))));
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"), buttons.path() + QLatin1Char('/'));
  auto *buyerReq = child<TCodeList>(&form(), "dbeLookingFor")->button();
  auto *groups = child<TCodeList>(&form(), "dbeTypeID")->button();
  EXPECT_EQ(buyerReq->property("picture").toString(), QStringLiteral("PngBuyerRequirements"));
  EXPECT_EQ(groups->property("picture").toString(), QStringLiteral("PngDatabaseGroups"));
  // No file of its own: the theme's picture; the office's file wins where there is one.
  EXPECT_FALSE(buyerReq->icon().isNull());
  // The middle pixel is sampled because the file is one solid red, so any other colour there means
  // that a different picture was used.
  EXPECT_EQ(groups->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_NE(buyerReq->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

// ---- Picking values and looking up

TEST_F(ContactEntryForm, PickedCompanyIsSetAtOnceOrReplacesOnlyOnYes) {
  addContact(6, {{"Surname", "Other"}, {"Company", "Beta"}});
  // Arranges the answer to the next picker only, so it is called again before each click. The
  // letters typed move the search: "a" finds Acme and "b" finds Beta, the two companies stored.
  auto pick = [](const char *start) {
    test::whenShown<TfDistinctField>([start](TfDistinctField *f) {
      QTest::keyClicks(f->findChild<QLineEdit *>(QStringLiteral("edSearch")), QLatin1String(start));
      click(f, "bbOK");
    });
  };
  form().ShowContact(QStringLiteral("3"));
  pick("a");
  click(&form(), "sbCompanyLookup");  // no company yet: no question
  EXPECT_EQ(form().Module().contact.field("Company").asString(), QStringLiteral("Acme"));
  click(&form(), "sbPostContact");
  EXPECT_EQ(storedContact(3, "Company"), QStringLiteral("Acme"));

  pick("b");
  dialogs.expect("message", "Replace Acme with Beta").buttons(kivo::YesNo).answer(kivo::No);
  click(&form(), "sbCompanyLookup");
  dialogs.verify();
  EXPECT_EQ(form().Module().contact.field("Company").asString(), QStringLiteral("Acme"));
  // No must leave the dataset browsing: the question comes before any edit is begun, so a refusal
  // leaves nothing to post or cancel.
  EXPECT_EQ(form().Module().contact.state(), db::DatasetState::Browse);
  pick("b");
  dialogs.expect("message", "Replace Acme with Beta").answer(kivo::Yes);
  click(&form(), "sbCompanyLookup");
  EXPECT_EQ(form().Module().contact.field("Company").asString(), QStringLiteral("Beta"));
  click(&form(), "sbPostContact");
  EXPECT_EQ(storedContact(3, "Company"), QStringLiteral("Beta"));
}

TEST_F(ContactEntryForm, PhoneLookupOfAnotherSalespersonsContactSaysSoAndStays) {
  // The contact belongs to salesperson ZZ, and its digits are stored without spaces for the
  // search. The phone dialog can list it, yet the form may not show it.
  addContact(11, {{"Surname", "Hidden"}, {"Sper", "ZZ"}, {"Ph1", "09 777 1111"}, {"PhoneSearch", "097771111"}});
  form().ShowContact(QStringLiteral("3"));
  test::whenShown<TfLookupByPhone>([](TfLookupByPhone *f) {
    QTest::keyClicks(f->findChild<QLineEdit *>(QStringLiteral("edPhone")), QStringLiteral("0977711"));
    // Puts the list on the contact explicitly, so that OK surely returns 11 and the refusal comes
    // from the form and not from an empty choice.
    f->List()->locate(QStringLiteral("Code"), 11);
    click(f, "bbOK");
  });
  dialogs.expect("message", "Could not display this Contact\nEither no contact was selected");
  click(&form(), "sbLookupPhone");
  dialogs.verify();
  EXPECT_EQ(form().Module().ContactCode(), 3);
}

// The dialog starts on the salesperson's code and proposes at once; a taken code, or a longer one
// whose first ten characters are taken, is refused and the dialog shown again as it was left.
TEST_F(ContactEntryForm, GeneratedOfficeCodeStartsWithTheSalespersonAndRefusesATakenOrTooLongOne) {
  addContact(12, {{"Surname", "Taken"}, {"LinkCode", "KH000001"}});
  // This code is exactly ten characters long and equals the first ten of the eleven in
  // KH000000012. Cutting that entry down to fit would have produced a duplicate.
  addContact(13, {{"Surname", "Long"}, {"LinkCode", "KH00000001"}});
  form().ShowContact(QStringLiteral("3"));
  dialogs.expect("TfContactNewCode", "Contact Code").caption("New Code").answer(kivo::Ok, QStringLiteral("KH000001"));
  dialogs.expect("message", "This code is already taken!");
  dialogs.expect("TfContactNewCode").answer(kivo::Ok, QStringLiteral("KH000000012"));
  dialogs.expect("message", "The code KH000000012 is longer than 10 characters.");
  dialogs.expect("TfContactNewCode").answer(kivo::Ok, QStringLiteral("KH000002"));
  click(&form(), "sbGenerateCode");
  dialogs.verify();
  const QList<Prompt> &seen = dialogs.seen();
  // Three showings of the dialog and two messages between them, so the dialogs stand at 0, 2 and
  // 4.
  ASSERT_EQ(seen.size(), 5);
  EXPECT_EQ(seen[0].value, QStringLiteral("KH"));
  EXPECT_TRUE(seen[0].fields.value(QStringLiteral("NextCode")).toBool());
  EXPECT_EQ(seen[2].value, QStringLiteral("KH000001"));
  // On the first showing the next code box is ticked; once the user has typed a code of their own
  // it must come back clear, or the proposal would overwrite what was typed.
  EXPECT_FALSE(seen[2].fields.value(QStringLiteral("NextCode")).toBool());
  EXPECT_EQ(form().Module().contact.field("LinkCode").asString(), QStringLiteral("KH000002"));
  // The accepted code is only placed in the field. Nothing has been posted yet, so the edit is
  // cancelled to leave the contact as it was.
  EXPECT_EQ(form().Module().contact.state(), db::DatasetState::Edit);
  form().Module().contact.cancel();
}

// ---- Deleting, pages and labels

TEST_F(ContactEntryForm, DeletingAVendorWarnsWithTheListingFirst) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 10}, {"Ref", "A00010"}, {"Vendor", 3}});
  form().ShowContact(QStringLiteral("3"));
  // The order of the two prompts is part of the check: the warning comes first, so the user knows
  // about the listing when asked to delete.
  dialogs.expect("message", "Warning, this contact is a vendor for listing: A00010").type(MsgType::Warning);
  dialogs.expect("message", "Delete record?").answer(kivo::Cancel);
  click(&form(), "sbDeleteContact");
  dialogs.verify();
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), 2);
  // Cancel left the contact in place, so the second attempt has to give the same warning again. It
  // informs but does not prevent the deletion, which OK carries out.
  dialogs.expect("message", "Warning, this contact is a vendor for listing: A00010");
  dialogs.expect("message", "Delete record?").answer(kivo::Ok);
  click(&form(), "sbDeleteContact");
  dialogs.verify();
  EXPECT_EQ(storedContact(3, "Surname"), QStringLiteral("<missing>"));
}

// Changing the page posts the insert by itself, without the save button, which takes the two
// contacts to three.
TEST_F(ContactEntryForm, LeavingThePageOfANewContactSavesIt) {
  form().ShowContact(QStringLiteral("3"));
  click(&form(), "sbNewContact");
  typeInto(&form(), "dbeSurname", QStringLiteral("newman"));
  child<QTabWidget>(&form(), "pcContact")->setCurrentIndex(1);
  EXPECT_EQ(form().Module().contact.state(), db::DatasetState::Browse);
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), 3);
  // Leaving the surname of a new contact gave it capitals.
  EXPECT_EQ(form().Module().contact.field("Surname").asString(), QStringLiteral("Newman"));
}

TEST_F(ContactEntryForm, CustomFieldsCarryTheOfficesLabels) {
  // Set before form() is first called, since the labels are filled in when the form is made. Label
  // 1 has no entry and keeps its default text.
  setSystemField(QStringLiteral("ContactLbl2"), QStringLiteral("Boat"));
  EXPECT_EQ(child<QLabel>(&form(), "lblOther1")->text(), QStringLiteral("Other1"));
  EXPECT_EQ(child<QLabel>(&form(), "lblOther2")->text(), QStringLiteral("Boat"));
}

// ---- Type-ahead of the address boxes

// The strings a box's completer offers.
QStringList offered(QWidget *form, const char *name) {
  auto *edit = child<QLineEdit>(form, name);
  // A box without a completer gives an empty list, so a missing one fails the comparison instead
  // of crashing the test.
  QAbstractItemModel *model = edit->completer() ? edit->completer()->model() : nullptr;
  QStringList out;
  for (int r = 0; model && r < model->rowCount(); ++r)
    out << model->index(r, 0).data().toString();
  return out;
}

void focusOn(QWidget *form, const char *name) {
  // The event is sent straight to the edit, so it arrives even when the offscreen window is not
  // the active one and a plain setFocus() might deliver nothing.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(child<QLineEdit>(form, name), &in);
}

TEST_F(ContactEntryForm, AddressListsAreReadWhenFirstUsedAndAfreshAfterEachShowing) {
  // The first two share street and suburb, so each must be offered once. The second has no Add3,
  // and the blank must not become an entry in that list.
  addContact(6, {{"Street", "Kauri Rd"}, {"Add2", "Ponsonby"}, {"Add3", "Auckland"}});
  addContact(7, {{"Street", "Kauri Rd"}, {"Add2", "Ponsonby"}});
  addContact(8, {{"Street", "Beach Rd"}, {"Add2", "Takapuna"}, {"Add3", "North Shore"}});
  form().ShowContact(QStringLiteral("3"));
  // Showing the form reads none of them.
  for (const db::Query *q : {&form().Module().qStreet, &form().Module().qSuburb, &form().Module().qAdd3})
    EXPECT_FALSE(q->isActive());
  focusOn(&form(), "dbeStreet");
  focusOn(&form(), "dbeAdd2");
  focusOn(&form(), "dbeAdd3");
  EXPECT_EQ(offered(&form(), "dbeStreet"), (QStringList{"Beach Rd", "Kauri Rd"}));
  EXPECT_EQ(offered(&form(), "dbeAdd2"), (QStringList{"Ponsonby", "Takapuna"}));
  EXPECT_EQ(offered(&form(), "dbeAdd3"), (QStringList{"Auckland", "North Shore"}));

  // Another workstation's street shows from the next showing on.
  closeForm();
  addContact(9, {{"Street", "Queen St"}, {"Add2", "City"}});
  form().ShowContact(QStringLiteral("3"));
  // The lists were already read in the earlier showing. Finding Queen St now means that the new
  // showing discarded them and the focus read them again.
  focusOn(&form(), "dbeStreet");
  EXPECT_EQ(offered(&form(), "dbeStreet"), (QStringList{"Beach Rd", "Kauri Rd", "Queen St"}));

  // Leaving a known street of a new contact fills its suburb, the list read then if not before.
  closeForm();
  form().ShowContact(QStringLiteral("3"));
  click(&form(), "sbNewContact");
  // Beach Rd is stored with Takapuna as its suburb, and leaving the street box looks that up. The
  // box was not focused by hand after this showing, so the list has to be read at this point.
  typeInto(&form(), "dbeStreet", QStringLiteral("Beach Rd"));
  EXPECT_EQ(form().Module().contact.field("Add2").asString(), QStringLiteral("Takapuna"));
  form().Module().contact.cancel();
}

// ---- Activities through the contact table

TEST_F(ContactEntryForm, AddActivityHandsTheContactAndRefreshesIts) {
  test::ContactScreensStandIn screens;
  ContactScreens *previous = setContactScreens(&screens);
  form().ShowContact(QStringLiteral("3"));
  // The form passes its own activity dataset along with the contact's code, so the callee can
  // refresh exactly what the grid shows.
  EXPECT_CALL(screens, ShowAddActivityRefresh(3, 0, 0, 0, &form().Module().Activity)).WillOnce(Return(true));
  click(&form(), "bbAddActivity");
  // A new contact not yet saved has no activities to add to.
  click(&form(), "sbNewContact");
  // GoogleMock tries the newest matching expectation first, so from here on a call with any
  // arguments fails, even one like that accepted above.
  EXPECT_CALL(screens, ShowAddActivityRefresh(_, _, _, _, _)).Times(0);
  click(&form(), "bbAddActivity");
  form().Module().contact.cancel();
  setContactScreens(previous);
}

}  // namespace ContactEntryFormTest
