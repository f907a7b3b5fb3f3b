// The letter template picker by its widget names: listing and filtering, the tabs, the result,
// and keeping templates (new, copy in and out, rename, delete, explorer), refused names included.
#include "DesktopUrlCatcher.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/KivoINIFile.h"
#include "documents/WPSelLet.h"
#include "documents/WordPr.h"
#include "richtext/RichDocument.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kivo;

namespace LetterPickerTest_ {

// Shared ground for the picker tests: a temporary folder tree, two letter types, a picker and
// scripted answers to its dialogs. Members are destroyed in reverse order, so the picker goes
// before the temporary folder it lists.
class LetterPicker : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The folder setting is written before the letter types are asked for, so that the folders
    // they carry lie under the temporary directory.
    kivoIni().writeString("Setup", "WPDir", tmp.path() + "/wp");
    vendors = LetterType(LetterKind::Vendors);
    flyers = LetterType(LetterKind::Flyers);
  }
  // Creates the folder when needed and replaces what the file held, since WriteOnly truncates. The
  // overwrite tests use this to plant different contents. A failed assertion leaves this helper
  // and not the calling test.
  static void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that cannot be opened reads as empty, so a missing file and an empty one look the same
  // to the caller.
  static QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Returns the rows in display order. Hidden rows would be counted too, so the filter tests hold
  // just when filtered names are really taken out of the tree.
  QStringList listed() const {
    auto *list = picker.findChild<QTreeWidget *>("lvSTD");
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      names << list->topLevelItem(i)->text(0);
    return names;
  }
  // The assertion needs a void function and ends just this helper; the test goes on after a failed
  // selection, with the failure recorded.
  void select(const QString &name) { ASSERT_TRUE(picker.SelectFile(name)); }
  // Gives null for an unknown name, and the callers use the result unchecked, so a renamed action
  // shows up as a crash here.
  QAction *action(const char *name) const { return picker.findChild<QAction *>(name); }

  kivo::test::TempSettings tmp;
  TLetterType vendors, flyers;
  TSelectKivoLetter picker;
  kivo::test::ScriptedDialogs dialogs;
};

TEST_F(LetterPicker, ListsTemplatesOfTheTabInAnyCaseAndFiltersByName) {
  // The upper-case extension must still match. Of the five files for this tab, notes.doc and
  // thank.rtf.bak must stay out, the latter because .rtf is not at its end.
  write(vendors.Folder + "X.RTF", "{\\rtf1}");
  write(vendors.Folder + "Vendor Thank You.rtf", "{\\rtf1}");
  write(vendors.Folder + "thanks for listing.txt", "x");
  write(vendors.Folder + "notes.doc", "x");
  write(vendors.Folder + "thank.rtf.bak", "x");
  write(flyers.Folder + "Open Home.rtf", "{\\rtf1}");
  picker.SetLetterTypes({vendors, flyers});
  auto *tabs = picker.findChild<QTabBar *>("LetterType");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Vendor / Listing");
  EXPECT_EQ(tabs->tabText(1), "Flyers");
  // The order is case-sensitive: capitals sort before small letters, so "X.RTF" comes ahead of
  // "thanks for listing.txt".
  EXPECT_EQ(listed(), QStringList({"Vendor Thank You.rtf", "X.RTF", "thanks for listing.txt"}));
  EXPECT_EQ(picker.findChild<QWidget *>("tsStandard")->toolTip(),
            "Built-in Letter Writer\n" + vendors.Folder + "*.rtf");
  EXPECT_FALSE(action("aClearLookFor")->isEnabled());
  // The filter ignores case and matches anywhere in the name: THANK finds "Vendor Thank You.rtf"
  // in the middle and "thanks for listing.txt" at the start, while X.RTF drops out.
  picker.findChild<QLineEdit *>("eLookFor")->setText("THANK");
  EXPECT_EQ(listed(), QStringList({"Vendor Thank You.rtf", "thanks for listing.txt"}));
  EXPECT_TRUE(action("aClearLookFor")->isEnabled());
  action("aClearLookFor")->trigger();
  EXPECT_EQ(listed().size(), 3);
  // Changing the tab is enough to list the other folder; no call to ListLetters is needed.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(listed(), QStringList({"Open Home.rtf"}));
  EXPECT_EQ(picker.CurrentFolder(), flyers.Folder);
}

TEST_F(LetterPicker, CommandsNeedASelectedTemplateAndAMissingFolderLeavesTheListAlone) {
  picker.SetLetterTypes({vendors});
  EXPECT_TRUE(listed().isEmpty());
  for (const char *name : {"aCopyOut", "aDelete", "aEdit", "aRename"})
    EXPECT_FALSE(action(name)->isEnabled()) << name;
  EXPECT_FALSE(picker.findChild<QPushButton *>("bbEdit")->isEnabled());
  write(vendors.Folder + "a.rtf", "{\\rtf1}");
  // The file was written without the picker knowing, so the list has to be read again before the
  // name can be selected.
  picker.ListLetters();
  select("a.rtf");
  for (const char *name : {"aCopyOut", "aDelete", "aEdit", "aRename"})
    EXPECT_TRUE(action(name)->isEnabled()) << name;
  EXPECT_EQ(picker.SelectedFile(), vendors.Folder + "a.rtf");
  EXPECT_EQ(picker.findChild<QPushButton *>("bbEdit")->text(), "Edit");
}

TEST_F(LetterPicker, NewWritesTheBlankLetterAsksBeforeReplacingAndRefusesPathNames) {
  picker.SetLetterTypes({vendors});
  // The folder must be absent at the start, so that the first NewLetter is seen to create it.
  ASSERT_FALSE(QDir(vendors.Folder).exists());
  // The name is typed without an extension, and the file becomes Welcome.rtf. The new letter is
  // also left selected, as checked below.
  dialogs.expect("input", "Enter a File Name").caption("New Standard Letter").answer(kivo::Ok, "Welcome");
  picker.NewLetter();
  EXPECT_EQ(read(vendors.Folder + "Welcome.rtf"), BlankLetterRtf());
  EXPECT_EQ(listed(), QStringList({"Welcome.rtf"}));
  EXPECT_EQ(picker.SelectedFile(), vendors.Folder + "Welcome.rtf");

  // Over an existing template: asked, and No keeps it.
  write(vendors.Folder + "Welcome.rtf", "{\\rtf1 mine}");
  dialogs.expect("input", "Enter a File Name").answer(kivo::Ok, "Welcome");
  dialogs.expect("message", "File " + vendors.Folder + "Welcome.rtf Already Exists, Overwrite?").answer(kivo::No);
  picker.NewLetter();
  EXPECT_EQ(read(vendors.Folder + "Welcome.rtf"), QByteArray("{\\rtf1 mine}"));

  // A plain-text template.
  dialogs.expect("input", "Enter a File Name").answer(kivo::Ok, "Reminder.txt");
  picker.NewLetter();
  EXPECT_TRUE(QFileInfo::exists(vendors.Folder + "Reminder.txt"));

  // Names that would climb out of the folder, reach into a subfolder, contain a tab, use the
  // backslash as separator, or are blank.
  for (const QString &bad : {QStringLiteral("../evil"), QStringLiteral("sub/x"), QStringLiteral("a\tb"),
                             QStringLiteral("..\\up"), QStringLiteral("  ")}) {
    // Each refused name takes two dialogs, the input and then the error, so both are scripted
    // before the command runs.
    dialogs.expect("input", "Enter a File Name").answer(kivo::Ok, bad);
    dialogs.expect("message", "cannot be used as a letter's name").type(MsgType::Error);
    picker.NewLetter();
  }
  dialogs.verify();
  // Exactly the two accepted letters remain, in the name order entryList uses by default. The next
  // check looks one level up, where "../evil" would have landed.
  EXPECT_EQ(QDir(vendors.Folder).entryList(QDir::Files), QStringList({"Reminder.txt", "Welcome.rtf"}));
  EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/wp/Letters/evil.rtf"));
}

TEST_F(LetterPicker, CopyInCreatesTheFolderAsksOverAnExistingOneAndListsAgain) {
  const QString source = tmp.path() + "/elsewhere/Price Drop.rtf";
  write(source, "{\\rtf1 new}");
  picker.SetLetterTypes({vendors});
  dialogs.expect("openFile").answer(kivo::Ok, source);
  // With no file of that name in the target folder, the confirmation is the last dialog; the
  // overwrite question comes in the two later runs.
  dialogs.expect("message", "Copy letter " + source + " into " + vendors.Folder).answer(kivo::Yes);
  picker.CopyIn();
  EXPECT_EQ(listed(), QStringList({"Price Drop.rtf"}));
  // Different contents from the source, so the reads below can tell a kept file from a replaced
  // one.
  write(vendors.Folder + "Price Drop.rtf", "{\\rtf1 old}");
  dialogs.expect("openFile").answer(kivo::Ok, source);
  dialogs.expect("message", "Copy letter").answer(kivo::Yes);
  dialogs.expect("message", "Already Exists, Overwrite?").answer(kivo::No);
  picker.CopyIn();
  EXPECT_EQ(read(vendors.Folder + "Price Drop.rtf"), QByteArray("{\\rtf1 old}"));
  dialogs.expect("openFile").answer(kivo::Ok, source);
  dialogs.expect("message", "Copy letter").answer(kivo::Yes);
  dialogs.expect("message", "Already Exists, Overwrite?").answer(kivo::Yes);
  picker.CopyIn();
  EXPECT_EQ(read(vendors.Folder + "Price Drop.rtf"), QByteArray("{\\rtf1 new}"));
  dialogs.verify();
}

TEST_F(LetterPicker, CopyOutRenameDeleteAndExplorer) {
  write(vendors.Folder + "Letter.rtf", "{\\rtf1 body}");
  write(vendors.Folder + "Other.rtf", "{\\rtf1}");
  picker.SetLetterTypes({vendors});
  select("Letter.rtf");
  const QString out = tmp.path() + "/out/Letter.rtf";
  // The target folder for the copy is made here, so that CopyOut has an existing place to write
  // to.
  QDir().mkpath(tmp.path() + "/out");
  dialogs.expect("saveFile").answer(kivo::Ok, out);
  dialogs.expect("message", out + " Copied");
  picker.CopyOut();
  EXPECT_EQ(read(out), QByteArray("{\\rtf1 body}"));

  // Renaming onto an existing template is refused; nothing moves.
  select("Letter.rtf");
  // "Other" is completed to Other.rtf, which exists, so the rename must fail and leave Letter.rtf
  // where it is.
  dialogs.expect("input", "Enter a File Name").caption("Rename File To").answer(kivo::Ok, "Other");
  dialogs.expect("message", "Rename Unsuccessful, either file exists or filename is invalid");
  picker.RenameLetter();
  EXPECT_TRUE(QFileInfo::exists(vendors.Folder + "Letter.rtf"));
  select("Letter.rtf");
  dialogs.expect("input", "Enter a File Name").answer(kivo::Ok, "Renamed");
  // The new name is typed without an extension here as well; the message and the list show it with
  // .rtf added.
  dialogs.expect("message",
                 "File renamed\n" + vendors.Folder + "Letter.rtf\n     ->\n" + vendors.Folder + "Renamed.rtf");
  picker.RenameLetter();
  EXPECT_EQ(listed(), QStringList({"Other.rtf", "Renamed.rtf"}));
  select("Renamed.rtf");
  dialogs.expect("input", "Enter a File Name").answer(kivo::Ok, "../Escaped");
  // A name with a path in it is refused with its own message, not with the one for an existing
  // file.
  dialogs.expect("message", "cannot be used as a letter's name");
  picker.RenameLetter();
  EXPECT_TRUE(QFileInfo::exists(vendors.Folder + "Renamed.rtf"));

  select("Renamed.rtf");
  dialogs.expect("message", "Are you sure you want to delete " + vendors.Folder + "Renamed.rtf").answer(kivo::No);
  picker.DeleteLetter();
  EXPECT_TRUE(QFileInfo::exists(vendors.Folder + "Renamed.rtf"));
  // Renamed.rtf is not selected again: the selection has to survive the refused deletion above for
  // this second attempt to find it.
  dialogs.expect("message", "Are you sure you want to delete").answer(kivo::Yes);
  dialogs.expect("message", vendors.Folder + "Renamed.rtf deleted");
  picker.DeleteLetter();
  EXPECT_EQ(listed(), QStringList({"Other.rtf"}));
  dialogs.verify();

  kivo::test::DesktopUrlCatcher files("file");
  picker.OpenExplorer();
  // Stops the test unless exactly one address was caught, since the next line reads the first
  // entry.
  ASSERT_EQ(files.urls.size(), 1);
  EXPECT_EQ(files.urls[0].toLocalFile(), vendors.Folder);
}

// GetLetterFileName shows its own picker, kept between calls.
class LetterFileName : public LetterPicker {};

TEST_F(LetterFileName, ReturnsTheChosenTemplateOrNothing) {
  write(vendors.Folder + "a.txt", "x");
  // Starts with a value, so that the empty string after the failed call shows that the function
  // clears it.
  QString file = "old";
  // OK is pressed with no template selected, which counts as no choice: the call returns false.
  kivo::test::whenShown<TSelectKivoLetter>([](TSelectKivoLetter *p) { p->findChild<QPushButton *>("bbOK")->click(); });
  EXPECT_FALSE(GetLetterFileName({vendors}, file));
  EXPECT_TRUE(file.isEmpty());
  kivo::test::whenShown<TSelectKivoLetter>([](TSelectKivoLetter *p) {
    ASSERT_TRUE(p->SelectFile("a.txt"));
    p->findChild<QPushButton *>("bbOK")->click();
  });
  EXPECT_TRUE(GetLetterFileName({vendors}, file));
  EXPECT_EQ(file, vendors.Folder + "a.txt");
  kivo::test::whenShown<TSelectKivoLetter>([](TSelectKivoLetter *p) {
    ASSERT_TRUE(p->SelectFile("a.txt"));
    // Cancel after a valid selection. The variable still holds the path from the call before, and
    // it must come back empty.
    p->findChild<QPushButton *>("bbCancel")->click();
  });
  EXPECT_FALSE(GetLetterFileName({vendors}, file));
  EXPECT_TRUE(file.isEmpty());
  // With no letter types there is nothing to pick from, so an error message is expected and no
  // picker callback is set up.
  dialogs.expect("message", "No Letter Directory").type(MsgType::Error);
  EXPECT_FALSE(GetLetterFileName({}, file));
}

// The picker keeps the tab last chosen for the next call that offers it; a call without it starts
// at the first.
TEST_F(LetterFileName, RemembersItsTabBetweenCalls) {
  write(vendors.Folder + "Appraisal.rtf", "{\\rtf1}");
  write(flyers.Folder + "Open Home.rtf", "{\\rtf1}");
  QString file;
  kivo::test::whenShown<TSelectKivoLetter>([](TSelectKivoLetter *p) {
    // The tab is changed and the picker then cancelled; the next call still expects the change to
    // be remembered.
    p->findChild<QTabBar *>("LetterType")->setCurrentIndex(1);
    p->findChild<QPushButton *>("bbCancel")->click();
  });
  EXPECT_FALSE(GetLetterFileName({vendors, flyers}, file));
  // No real tab has index -1, so the value checked after the call must have come from the
  // callback.
  int tab = -1;
  QString folder;
  kivo::test::whenShown<TSelectKivoLetter>([&](TSelectKivoLetter *p) {
    tab = p->findChild<QTabBar *>("LetterType")->currentIndex();
    folder = p->CurrentFolder();
    EXPECT_TRUE(p->SelectFile("Open Home.rtf"));
    p->findChild<QPushButton *>("bbOK")->click();
  });
  EXPECT_TRUE(GetLetterFileName({vendors, flyers}, file));
  EXPECT_EQ(tab, 1);
  EXPECT_EQ(folder, flyers.Folder);
  EXPECT_EQ(file, flyers.Folder + "Open Home.rtf");
  // Offered in the other order, the same type is chosen again; without it, the first tab.
  kivo::test::whenShown<TSelectKivoLetter>([&](TSelectKivoLetter *p) {
    tab = p->findChild<QTabBar *>("LetterType")->currentIndex();
    p->findChild<QPushButton *>("bbCancel")->click();
  });
  EXPECT_FALSE(GetLetterFileName({flyers, vendors}, file));
  // Flyers was at index 1 and is now at 0. Remembering the bare index would have given 1, so it is
  // the letter type that is kept.
  EXPECT_EQ(tab, 0);
  kivo::test::whenShown<TSelectKivoLetter>([&](TSelectKivoLetter *p) {
    tab = p->findChild<QTabBar *>("LetterType")->currentIndex();
    p->findChild<QPushButton *>("bbCancel")->click();
  });
  EXPECT_FALSE(GetLetterFileName({vendors}, file));
  EXPECT_EQ(tab, 0);
}

}  // namespace LetterPickerTest_

namespace LetterPickerTest_ {

// A tab whose folder does not exist lists nothing: never the rows of the tab before it, which
// would hand out paths in a folder that is not there.
TEST_F(LetterPicker, ATabWhoseFolderDoesNotExistShowsAnEmptyList) {
  const TLetterType contacts = LetterType(LetterKind::Contacts);
  // Creates the folder for contacts alone; the one for vendors must stay absent for this test to
  // mean anything.
  write(contacts.Folder + "Welcome.rtf", "{\\rtf1}");
  picker.SetLetterTypes({contacts, vendors});
  select("Welcome.rtf");
  EXPECT_EQ(listed(), QStringList{"Welcome.rtf"});
  picker.findChild<QTabBar *>("LetterType")->setCurrentIndex(1);
  EXPECT_FALSE(QDir(vendors.Folder).exists());
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_TRUE(picker.SelectedFile().isEmpty());
  EXPECT_FALSE(action("aEdit")->isEnabled());
  // The name belongs to the tab shown before, so selecting it here must fail too.
  EXPECT_FALSE(picker.SelectFile("Welcome.rtf"));
}

TEST_F(LetterPicker, ClickingTheRowThatIsAlreadyCurrentEnablesTheCommands) {
  write(vendors.Folder + "a.rtf", "{\\rtf1}");
  picker.SetLetterTypes({vendors});
  auto *list = picker.findChild<QTreeWidget *>("lvSTD");
  // The list made current without selecting: only the selection changes when it is clicked.
  list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  list->clearSelection();
  EXPECT_FALSE(action("aEdit")->isEnabled());
  // Changes the selection while the current item stays the same. The commands must therefore
  // follow the selection; listening for a change of current row would miss this.
  list->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(action("aEdit")->isEnabled());
  EXPECT_TRUE(picker.findChild<QPushButton *>("bbDelete")->isEnabled());
}

}  // namespace LetterPickerTest_
