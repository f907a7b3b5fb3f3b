// The small dialogs of contract printing, offscreen by their widgets' names: the printing offsets
// ("abc" refused naming its edit, "1.5" taken), the page to print (none chosen gives 0), and the
// template chooser (its list, OK only with a row, saved contracts, the file tools).
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "documents/ClauseSelector.h"
#include "documents/ExtraFormData.h"
#include "documents/PageDelta.h"
#include "documents/PrintPage.h"
#include "documents/TemplateSelection.h"
#include "ui/WidgetDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Finds a widget by its object name at any depth below the form, so edits nested in panels or
// group boxes are reached too. The type must match as well: a name carried by another class of
// widget gives null. Because the function returns a value it can use only EXPECT, not ASSERT, so a
// missing widget is reported by name and null still goes back to the caller, which usually
// dereferences it at once.
template <class W>
W *child(QWidget *form, const char *name) {
  W *w = form->findChild<W *>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Creates the file, or empties one that is there, and writes the bytes. The QFile closes as the
// function ends, so the contents are on disk before a form lists or reads the folder. A failed
// ASSERT leaves only this helper; the calling test is marked failed but runs on.
void touchFile(const QString &path, const QByteArray &bytes = "<contractform version=\"1\"/>") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Drives the real form by its edits and its OK button. SetOffsets fills the edits, and OffsetX and
// OffsetY keep giving the last accepted numbers until OK finds both texts valid.
TEST(ContractPageDelta, ANumberIsTakenAndTextThatIsNoneNamesItsEdit) {
  ScriptedDialogs dialogs;
  TfPageDelta form;
  form.SetOffsets(3.5, -2);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Printing Offset"));
  auto *x = child<QLineEdit>(&form, "eX");
  auto *y = child<QLineEdit>(&form, "eY");
  EXPECT_EQ(x->text(), QStringLiteral("3.5"));
  EXPECT_EQ(y->text(), QStringLiteral("-2"));
  auto *ok = child<QDialogButtonBox>(&form, "bbButtons")->button(QDialogButtonBox::Ok);
  form.show();
  // Only y is bad here; x gets a good new value. The later checks for 3.5 and -2 therefore show
  // that one bad edit holds back both offsets, although "1.5" alone would have been taken.
  y->setText(QStringLiteral("abc"));
  x->setText(QStringLiteral("1.5"));
  // Queued before the click, because the message comes up inside click() and needs its answer
  // waiting. The text quotes what was typed and the caption of the edit it was typed in.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("'abc' is not a valid number for Up and Down (y)"))
      .answer(Ok);
  ok->click();
  dialogs.verify();
  EXPECT_TRUE(form.isVisible()) << "the form stays open";
  // 0 is QDialog::Rejected and also the result of a form that was never closed, so this check
  // means something only beside the one for visibility.
  EXPECT_EQ(form.result(), 0);
  EXPECT_DOUBLE_EQ(form.OffsetX(), 3.5) << "nothing changes";
  EXPECT_DOUBLE_EQ(form.OffsetY(), -2);
  // Blanks around a number are allowed. The x edit still holds "1.5" from the refused attempt, so
  // this OK takes 1.5 and -0.75 together.
  y->setText(QStringLiteral(" -0.75 "));
  ok->click();
  EXPECT_EQ(form.result(), int(QDialog::Accepted));
  EXPECT_DOUBLE_EQ(form.OffsetX(), 1.5);
  EXPECT_DOUBLE_EQ(form.OffsetY(), -0.75);
}

TEST(ContractPageDelta, ShowPageOffsetWritesBackOnOkOnly) {
  ScriptedDialogs dialogs;
  double x = 1, y = 2;
  // The script fills in 9 and 9 even though it answers Cancel. Code that copied the fields back
  // without looking at the button would leave (9, 9) in x and y instead of (1, 2).
  dialogs.expect(QStringLiteral("TfPageDelta")).answerFields(Cancel, {{"X", 9.0}, {"Y", 9.0}});
  EXPECT_FALSE(ShowPageOffset(x, y));
  EXPECT_EQ(std::pair(x, y), std::pair(1.0, 2.0));
  dialogs.expect(QStringLiteral("TfPageDelta")).answerFields(Ok, {{"X", 3.5}, {"Y", -2.0}});
  EXPECT_TRUE(ShowPageOffset(x, y));
  EXPECT_EQ(std::pair(x, y), std::pair(3.5, -2.0));
  // The record of the first, cancelled call holds X as 1.0, the caller's value, and not the
  // scripted 9.0: the dialog opens on the offsets passed in.
  EXPECT_EQ(dialogs.seen().first().fields.value("X").toDouble(), 1.0);
}

// The first half reads the choice from a form that is never shown; the second goes through
// ShowContractPrintPage with the real widgets. Pages count from 1, which leaves 0 free to mean
// that no page is chosen.
TEST(ContractPrintPage, NoPresetChoiceAndOkWithoutOneGivesNoPage) {
  TfPrintPage form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Print Page"));
  EXPECT_EQ(child<QWidget>(&form, "rgPage")->property("title").toString(), QStringLiteral("Print Page Number"));
  EXPECT_EQ(form.ChosenPage(), 0);
  child<QRadioButton>(&form, "rbPage2")->setChecked(true);
  EXPECT_EQ(form.ChosenPage(), 2);
  EXPECT_EQ(child<QRadioButton>(&form, "rbPage3")->text(), QStringLiteral("3 (Clauses)"));

  // Through the real form: OK with nothing chosen, then with page 3.
  WidgetDialogs widgets;
  // The dialogs in use are a program-wide setting, while widgets lives only as long as this test.
  // The earlier setting is kept here and put back on the last line, or later tests would be left
  // with a pointer to a destroyed object.
  Dialogs *previous = setDialogs(&widgets);
  registerPrintPageForm();
  // Set up before the call, since ShowContractPrintPage comes back only after the form is closed
  // and nothing after it could press the button. Each of the three calls gets its own whenShown.
  whenShown<TfPrintPage>([](TfPrintPage *f) {
    f->findChild<QDialogButtonBox *>(QStringLiteral("bbButtons"))->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(ShowContractPrintPage(), 0);
  whenShown<TfPrintPage>([](TfPrintPage *f) {
    f->findChild<QRadioButton *>(QStringLiteral("rbPage3"))->setChecked(true);
    f->findChild<QDialogButtonBox *>(QStringLiteral("bbButtons"))->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(ShowContractPrintPage(), 3);
  // Page 1 is marked and then Cancel pressed, and the answer is 0 rather than 1. A caller thus
  // sees the same 0 for Cancel and for OK without a choice, and in both cases has no page to
  // print.
  whenShown<TfPrintPage>([](TfPrintPage *f) {
    f->findChild<QRadioButton *>(QStringLiteral("rbPage1"))->setChecked(true);
    f->findChild<QDialogButtonBox *>(QStringLiteral("bbButtons"))->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(ShowContractPrintPage(), 0);
  setDialogs(previous);
}

TEST(ContractExtraFormData, TheOptionsAreEditedAsLines) {
  TfExtraFormData form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Extra Form Data"));
  // The options travel with CRLF between lines, but a QPlainTextEdit gives its text back with a
  // bare LF. Options() has to restore the CRLF, which the check after the edit looks for.
  form.SetOptions(QStringLiteral("SettingsFile=Default\r\nInstitute=5"));
  auto *memo = child<QPlainTextEdit>(&form, "mOptions");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("SettingsFile=Default\nInstitute=5"));
  memo->setPlainText(QStringLiteral("SettingsFile=Auction.INI\nInstitute=5"));
  EXPECT_EQ(form.Options(), QStringLiteral("SettingsFile=Auction.INI\r\nInstitute=5"));
  ScriptedDialogs dialogs;
  // From here the same options go through the scripted dialog: the string passed by reference must
  // survive Cancel, even with "x" in the field, and be replaced on OK.
  QString options = QStringLiteral("SettingsFile=Default");
  dialogs.expect(QStringLiteral("TfExtraFormData")).answerFields(Cancel, {{"Options", QStringLiteral("x")}});
  EXPECT_FALSE(ShowExtraFromData(options));
  EXPECT_EQ(options, QStringLiteral("SettingsFile=Default"));
  dialogs.expect(QStringLiteral("TfExtraFormData"))
      .answerFields(Ok, {{"Options", QStringLiteral("SettingsFile=Tender")}});
  EXPECT_TRUE(ShowExtraFromData(options));
  EXPECT_EQ(options, QStringLiteral("SettingsFile=Tender"));
}

TEST(ContractClauseSelector, ClausesShowTheirTextAndTheToolsActOnTheSelectedFile) {
  QTemporaryDir clauses;
  // The bytes 0x96 and 0xE9 are not valid UTF-8 here. They are expected back as an en dash and an
  // accented e, the Windows-1252 reading; Latin-1 would give the same e but a control character
  // for 0x96. The blank after \x96 matters in the source too, since a hex escape runs on over any
  // hex digits that follow.
  touchFile(clauses.filePath(QStringLiteral("Finance.txt")),
            "Subject to finance\r\nby the 20th working day \x96 caf\xe9");
  touchFile(clauses.filePath(QStringLiteral("auction.TXT")), "Sold at auction");
  touchFile(clauses.filePath(QStringLiteral("notes.doc")), "x");
  ScriptedDialogs dialogs;
  TfClauseSelector form(clauses.path());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Clause"));
  auto *list = child<QListWidget>(&form, "flbClauses");
  // notes.doc is left out and ".TXT" counts as ".txt", which gives two rows. The order ignores
  // case: by character codes "Finance.txt" would come first, as 'F' is 70 and 'a' is 97. ASSERT is
  // used because item(0) and item(1) are dereferenced below.
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("auction.TXT"));
  EXPECT_TRUE(child<QPlainTextEdit>(&form, "mClause")->isReadOnly());
  EXPECT_EQ(form.ClauseText(), QString()) << "the memo starts empty";
  // With no row selected there is no file to act on, so each of these tools starts disabled.
  for (const char *tool : {"sbCopyToFloppy", "sbDelete", "sbRename", "sbEdit"})
    EXPECT_FALSE(child<QToolButton>(&form, tool)->isEnabled()) << tool;
  // Row 1 is Finance.txt. Changing the selection is enough, without a click: the form answers by
  // loading the clause into the memo and enabling the tools.
  list->item(1)->setSelected(true);
  EXPECT_EQ(form.ClauseText(), QStringLiteral("Subject to finance\nby the 20th working day \u2013 caf\u00e9"));
  EXPECT_TRUE(child<QToolButton>(&form, "sbRename")->isEnabled());
  // Finance.txt renamed Builder gives Builder.txt.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("What do you want to change the name to?"))
      .caption(QStringLiteral("Rename Contract"))
      .answer(Ok, QStringLiteral("Builder"));
  child<QToolButton>(&form, "sbRename")->click();
  EXPECT_TRUE(QFile::exists(clauses.filePath(QStringLiteral("Builder.txt"))));
  EXPECT_FALSE(QFile::exists(clauses.filePath(QStringLiteral("Finance.txt"))));
  ASSERT_EQ(list->count(), 2);
  // A name another clause answers to in any case is refused.
  list->clearSelection();
  // Looked up by name, not by row, because a rename may move the file within the sorted list. The
  // selection is cleared first so that exactly one file is chosen.
  list->findItems(QStringLiteral("Builder.txt"), Qt::MatchExactly).first()->setSelected(true);
  // "AUCTION" differs from auction.TXT only in case. A file system that tells case apart would
  // accept both, so the form itself has to compare without case before it renames.
  dialogs.expect(QStringLiteral("input")).answer(Ok, QStringLiteral("AUCTION"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("This file name already exists")).answer(Ok);
  child<QToolButton>(&form, "sbRename")->click();
  // Delete asks, then says what it did.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Are you sure you want to delete the selected Clause"))
      .buttons(YesNo)
      .answer(Yes);
  // The two messages are answered in the order they were queued: first the question, then the
  // report with the full path of the deleted file.
  dialogs
      .expect(QStringLiteral("message"), clauses.filePath(QStringLiteral("Builder.txt")) + QStringLiteral(" deleted"))
      .answer(Ok);
  child<QToolButton>(&form, "sbDelete")->click();
  dialogs.verify();
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(form.ClauseText(), QString()) << "no clause chosen once it is gone";
  // ShowClauses: the text on OK, nothing on Cancel.
  dialogs.expect(QStringLiteral("TfClauseSelector")).answerFields(Cancel, {{"Text", QStringLiteral("x")}});
  // Cancel gives an empty string although the script put "x" in the Text field.
  EXPECT_EQ(ShowClauses(clauses.path()), QString());
  dialogs.expect(QStringLiteral("TfClauseSelector")).answerFields(Ok, {{"Text", QStringLiteral("Sold at auction")}});
  EXPECT_EQ(ShowClauses(clauses.path()), QStringLiteral("Sold at auction"));
  // The folder is handed to the dialog as its ClauseDir field, so the record of the last call
  // shows that ShowClauses passed on its argument.
  EXPECT_EQ(dialogs.seen().last().fields.value("ClauseDir").toString(), clauses.path());
}

// Gives each test its own Templates and SavedContracts folders under a temporary root. GoogleTest
// makes a new fixture object for every test, so no file is carried from one to the next, and the
// root is removed when the object goes.
class ContractTemplateChooser : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(templates()) && QDir().mkpath(saved()));
  }
  // Both paths end in a slash. The tests build a file's path by adding its name straight on, and
  // compare ChosenFile() with the result.
  QString templates() const { return root.filePath(QStringLiteral("Templates")) + QLatin1Char('/'); }
  QString saved() const { return root.filePath(QStringLiteral("SavedContracts")) + QLatin1Char('/'); }
  static QStringList names(TfTemplateSelection &form) {
    QStringList out;
    auto *list = form.findChild<QTreeWidget *>(QStringLiteral("lvContracts"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out << list->topLevelItem(i)->text(0);
    return out;
  }
  // Chooses exactly one row by its name. It has to be void because it uses ASSERT, and like
  // touchFile it ends only itself on a failure, so the test then goes on with the selection it
  // had.
  static void select(TfTemplateSelection &form, const QString &name) {
    auto *list = form.findChild<QTreeWidget *>(QStringLiteral("lvContracts"));
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->clearSelection();
    found.first()->setSelected(true);
  }
  QTemporaryDir root;
};

TEST_F(ContractTemplateChooser, ListsEveryTemplateInAnyCaseAndOffersOkOnlyWithARow) {
  touchFile(templates() + QStringLiteral("Tender.WPF"));
  touchFile(templates() + QStringLiteral("agreement.wpf"));
  touchFile(templates() + QStringLiteral("notes.txt"));
  TfTemplateSelection form(templates(), saved(), false);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Select Template"));
  // Matching ".wpf" ignores case, so Tender.WPF is listed and notes.txt is not. The sort ignores
  // case too: by character codes 'T' (84) would come before 'a' (97).
  EXPECT_EQ(names(form), (QStringList{QStringLiteral("agreement.wpf"), QStringLiteral("Tender.WPF")}));
  auto *list = child<QTreeWidget>(&form, "lvContracts");
  EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Name"));
  EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Last Changed"));
  EXPECT_FALSE(list->topLevelItem(0)->text(1).isEmpty());
  auto *ok = child<QPushButton>(&form, "bOK");
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_FALSE(child<QToolButton>(&form, "sbDelete")->isEnabled());
  // The form is never shown in this test, so isVisible() would be false for every widget in it and
  // prove nothing. isVisibleTo() asks whether the button would appear if the form were shown. The
  // false passed to the constructor is what withholds Edit.
  EXPECT_FALSE(child<QWidget>(&form, "bEdit")->isVisibleTo(&form)) << "Edit only when offered";
  select(form, QStringLiteral("Tender.WPF"));
  EXPECT_TRUE(ok->isEnabled());
  ok->click();
  EXPECT_EQ(form.result(), int(QDialog::Accepted));
  EXPECT_EQ(form.ChosenFile(), templates() + QStringLiteral("Tender.WPF"));
  EXPECT_TRUE(form.ChosenTemplate());
  EXPECT_FALSE(form.EditPressed());
}

// "Last Changed" reads day/month/year as every date of the program does, whatever the desktop's
// language (here the United States', whose short dates put the month first).
TEST_F(ContractTemplateChooser, LastChangedIsDayMonthYearWhateverTheDesktopLanguage) {
  // A default-constructed QLocale takes a copy of the current default, which is put back further
  // down because the setting belongs to the whole process.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  touchFile(templates() + QStringLiteral("Tender.wpf"));
  QFile file(templates() + QStringLiteral("Tender.wpf"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // setFileTime needs an open file, and ReadWrite opens it without emptying it. The 5th of March
  // is chosen so that a swap shows: both numbers are valid as a month, and month first would read
  // 03/05/2026.
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(10, 30)), QFileDevice::FileModificationTime));
  file.close();
  TfTemplateSelection form(templates(), saved(), false);
  // Restored as soon as the form is built. The row's text was already made while the United States
  // locale was the default, which is the case under test.
  QLocale::setDefault(before);
  auto *list = child<QTreeWidget>(&form, "lvContracts");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("05/03/2026"));
}

TEST_F(ContractTemplateChooser, EditActsAsADoubleClickAndAdvancedShowsTheTools) {
  touchFile(templates() + QStringLiteral("Agreement.wpf"));
  TfTemplateSelection form(templates(), saved(), true);
  // Shown this time, since the checks below use isVisible(), which needs the whole chain of
  // parents to be on screen.
  form.show();
  auto *panel = child<QWidget>(&form, "pAdvanced");
  EXPECT_FALSE(panel->isVisible());
  child<QPushButton>(&form, "bAdvanced")->click();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(child<QWidget>(&form, "bEdit")->isVisible());
  EXPECT_EQ(child<QWidget>(&form, "bEdit")->toolTip(), QStringLiteral("Edit Report"));
  EXPECT_EQ(child<QWidget>(&form, "sbRename")->toolTip(), QStringLiteral("Rename the Selected Contract"));
  select(form, QStringLiteral("Agreement.wpf"));
  // Edit closes the form as accepted with the selected row as the chosen file, just as OK does;
  // EditPressed() is the only thing that tells the caller which button it was.
  child<QPushButton>(&form, "bEdit")->click();
  EXPECT_EQ(form.result(), int(QDialog::Accepted));
  EXPECT_TRUE(form.EditPressed());
  EXPECT_EQ(form.ChosenFile(), templates() + QStringLiteral("Agreement.wpf"));
}

TEST_F(ContractTemplateChooser, LoadSavedContract) {
  touchFile(templates() + QStringLiteral("Agreement.wpf"));
  touchFile(saved() + QStringLiteral("Smith.wpf"));
  ScriptedDialogs dialogs;
  {
    // An empty templates folder: no rows, OK disabled, and a saved contract can still be loaded.
    QTemporaryDir empty;
    TfTemplateSelection form(empty.path(), saved(), false);
    EXPECT_TRUE(names(form).isEmpty());
    EXPECT_FALSE(child<QPushButton>(&form, "bOK")->isEnabled());
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, saved() + QStringLiteral("Smith.wpf"));
    // The picked file closes the form at once, with no row and no OK needed. ChosenTemplate() is
    // then false, so the caller knows not to treat it as a new contract.
    child<QPushButton>(&form, "bLoadSaved")->click();
    EXPECT_EQ(dialogs.seen().last().value, saved()) << "the file dialog starts in the saved-contracts folder";
    EXPECT_EQ(dialogs.seen().last().filter, QStringLiteral("Contract Templates|*.wpf"));
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(form.ChosenFile(), saved() + QStringLiteral("Smith.wpf"));
    EXPECT_FALSE(form.ChosenTemplate());
  }
  {
    // Cancelled with no row: no file.
    TfTemplateSelection form(templates(), saved(), false);
    dialogs.expect(QStringLiteral("openFile")).answer(Cancel);
    child<QPushButton>(&form, "bLoadSaved")->click();
    EXPECT_EQ(form.ChosenFile(), QString());
  }
  {
    // Cancelled with a row: that template, as on OK.
    TfTemplateSelection form(templates(), saved(), false);
    select(form, QStringLiteral("Agreement.wpf"));
    dialogs.expect(QStringLiteral("openFile")).answer(Cancel);
    // Cancelling the file dialog gives no saved file, so ChosenFile() falls back on the selected
    // row, and the file counts as a template again.
    child<QPushButton>(&form, "bLoadSaved")->click();
    EXPECT_EQ(form.ChosenFile(), templates() + QStringLiteral("Agreement.wpf"));
    EXPECT_TRUE(form.ChosenTemplate());
  }
  // SelectTemplate: cancel leaves the flags as they were.
  bool edit = true, isTemplate = false;
  dialogs.expect(QStringLiteral("TfTemplateSelection")).answerFields(Cancel);
  EXPECT_EQ(SelectTemplate(templates(), saved(), edit, isTemplate), QString());
  EXPECT_TRUE(edit);
  EXPECT_FALSE(isTemplate);
  dialogs.expect(QStringLiteral("TfTemplateSelection"))
      .answerFields(Ok, {{"FileName", QString(saved() + "Smith.wpf")}, {"IsTemplate", false}, {"Edit", false}});
  EXPECT_EQ(SelectTemplate(templates(), saved(), edit, isTemplate), saved() + QStringLiteral("Smith.wpf"));
  EXPECT_FALSE(edit);
  EXPECT_FALSE(isTemplate);
}

TEST_F(ContractTemplateChooser, RenameTakesOnePlainNameAndNeverOverwrites) {
  // The two files have different contents so that the last check can tell which of them ended up
  // under the name Tender.WPF.
  touchFile(templates() + QStringLiteral("Agreement.wpf"), "agreement");
  touchFile(templates() + QStringLiteral("tender.wpf"), "tender");
  ScriptedDialogs dialogs;
  TfTemplateSelection form(templates(), saved(), false);
  select(form, QStringLiteral("Agreement.wpf"));
  // A name another template answers to, in any case: refused.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("What do you want to change the name to?"))
      .caption(QStringLiteral("Rename Contract"))
      .answer(Ok, QStringLiteral("Tender"));
  // "Tender" becomes Tender.WPF, which matches tender.wpf when case is ignored, so nothing is
  // renamed.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("This file name already exists\n")).answer(Ok);
  child<QToolButton>(&form, "sbRename")->click();
  EXPECT_EQ(dialogs.seen().first().value, QStringLiteral("Agreement")) << "the current name without its extension";
  // A path: refused, nothing moves.
  dialogs.expect(QStringLiteral("input")).answer(Ok, QStringLiteral("../Tender"));
  // A name with a path in it would carry the file out of the templates folder. It is refused
  // before the rename, and both rows are still listed afterwards.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("is not a file name")).answer(Ok);
  child<QToolButton>(&form, "sbRename")->click();
  EXPECT_EQ(names(form), (QStringList{QStringLiteral("Agreement.wpf"), QStringLiteral("tender.wpf")}));
  // The tender goes; then Agreement becomes Tender.WPF.
  select(form, QStringLiteral("tender.wpf"));
  // Part of a message is enough for the script to match: here only the start of the question that
  // the delete test spells out with its path. Once the file is gone its name is free, and the
  // rename refused above goes through.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete ")).answer(Yes);
  child<QToolButton>(&form, "sbDelete")->click();
  select(form, QStringLiteral("Agreement.wpf"));
  dialogs.expect(QStringLiteral("input")).answer(Ok, QStringLiteral("Tender"));
  child<QToolButton>(&form, "sbRename")->click();
  dialogs.verify();
  // The extension is not carried over from the old name: Agreement.wpf becomes Tender.WPF, with
  // capitals.
  EXPECT_EQ(names(form), QStringList{QStringLiteral("Tender.WPF")});
  QFile renamed(templates() + QStringLiteral("Tender.WPF"));
  ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
  EXPECT_EQ(renamed.readAll(), QByteArray("agreement"));
}

TEST_F(ContractTemplateChooser, DeleteAsksAndReportsAFailure) {
  touchFile(templates() + QStringLiteral("Agreement.wpf"));
  ScriptedDialogs dialogs;
  TfTemplateSelection form(templates(), saved(), false);
  select(form, QStringLiteral("Agreement.wpf"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete ") + templates() + QStringLiteral("Agreement.wpf"))
      .buttons(YesNo)
      .answer(No);
  child<QToolButton>(&form, "sbDelete")->click();
  EXPECT_TRUE(QFile::exists(templates() + QStringLiteral("Agreement.wpf")));
  // The file went away behind the list's back: the delete fails and says so.
  QFile::remove(templates() + QStringLiteral("Agreement.wpf"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete ")).answer(Yes);
  dialogs
      .expect(QStringLiteral("message"),
              QStringLiteral("Could not Delete ") + templates() + QStringLiteral("Agreement.wpf"))
      .answer(Ok);
  child<QToolButton>(&form, "sbDelete")->click();
  dialogs.verify();
  // After the failed delete the list is read from the folder again, so the stale row goes.
  EXPECT_TRUE(names(form).isEmpty());
}

TEST_F(ContractTemplateChooser, CopyFromElsewhereAsksBeforeReplacingInAnyCase) {
  touchFile(templates() + QStringLiteral("tender.wpf"), "old");
  QTemporaryDir elsewhere;
  touchFile(elsewhere.filePath(QStringLiteral("Tender.WPF")), "new");
  ScriptedDialogs dialogs;
  TfTemplateSelection form(templates(), saved(), false);
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, elsewhere.filePath(QStringLiteral("Tender.WPF")));
  // Tender.WPF and tender.wpf are different files where the file system minds case, so a plain
  // test for the target name would miss the old one. The form has to compare without case to ask
  // at all.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("File Exists - Overwrite?")).answer(No);
  child<QToolButton>(&form, "sbCopyFrom")->click();
  EXPECT_EQ(names(form), QStringList{QStringLiteral("tender.wpf")});
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, elsewhere.filePath(QStringLiteral("Tender.WPF")));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("File Exists - Overwrite?")).answer(Yes);
  child<QToolButton>(&form, "sbCopyFrom")->click();
  dialogs.verify();
  // Yes replaces the old file together with its spelling. One row is left, under the name of the
  // copied file, and the contents below are the new ones.
  EXPECT_EQ(names(form), QStringList{QStringLiteral("Tender.WPF")}) << "never beside one another";
  QFile copied(templates() + QStringLiteral("Tender.WPF"));
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), QByteArray("new"));
}

}  // namespace
