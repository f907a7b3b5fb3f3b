// The plain-text template editor by its widget names: the merge-code menu, Windows-1252 files
// with CR LF, refused characters, file errors, and the questions over changed text.
#include "ScriptedDialogs.h"
#include "TempSettings.h"

#include "documents/Editor.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivo;

namespace TextEditorTest_ {

// Checks the template editor against real files in a temporary folder, down to the bytes that
// reach the disk. A typical test writes a file, loads it into a TfEditForm, changes the text
// through the inner QPlainTextEdit, saves, and reads the file back. Where a step will raise a
// dialog, the answer is queued on the shared dialogs member before the call that raises it. The
// editor holds line feeds only, so text comparisons use \n and file comparisons use CR LF.
class TextEditor : public ::testing::Test {
protected:
  // A fatal failure here makes the test body be skipped, so no test runs without its folder.
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  // The file is opened without the Text flag, so CR LF goes to disk exactly as given. The QFile
  // closes on return, which puts the bytes on disk before a form opens the path.
  QString write(const QString &name, const QByteArray &bytes) {
    const QString path = tmp.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A file that cannot be opened reads as empty, so a missing file fails a comparison with
  // expected bytes but looks the same as an empty one.
  static QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QPlainTextEdit *editorOf(TfEditForm &form) { return form.findChild<QPlainTextEdit *>("Editor"); }

  kivo::test::TempSettings tmp;
  kivo::test::ScriptedDialogs dialogs;
};

TEST_F(TextEditor, MergeFieldsMenuHoldsTheGroupsItemsAndSeparators) {
  TfEditForm form;
  auto *merge = form.findChild<QMenu *>("MergeFields");
  ASSERT_NE(merge, nullptr);
  // This reads the action's own flag, so it works although the form is never shown.
  EXPECT_FALSE(merge->menuAction()->isVisible());
  form.ShowMergeFields(true);
  EXPECT_TRUE(merge->menuAction()->isVisible());
  QStringList groups;
  int items = 0;
  for (QAction *a : merge->actions()) {
    // Each entry must be a submenu, because the inner loop goes through a->menu() without another
    // check.
    ASSERT_NE(a->menu(), nullptr);
    groups << a->text();
    for (QAction *item : a->menu()->actions())
      if (!item->isSeparator())
        ++items;
  }
  EXPECT_EQ(groups, QStringList({"Listing", "Vendor", "Contact", "Current Sper", "Listing Sper", "System"}));
  EXPECT_EQ(items, 55);
  // Separators follow Street Address, Next Open Home and Ad Features.
  QStringList afterSeparators;
  const QList<QAction *> listing = merge->actions().first()->menu()->actions();
  // Starts at 1 because each separator is reported by the item before it.
  for (int i = 1; i < listing.size(); ++i)
    if (listing[i]->isSeparator())
      afterSeparators << listing[i - 1]->text();
  EXPECT_EQ(afterSeparators, QStringList({"Street Address", "Next Open Home", "Ad Features"}));
  // "&" is shown, not taken as a mnemonic.
  QAction *title = nullptr;
  // Searched by the code in data(), since the visible text has its ampersand doubled: Qt takes a
  // single & as a shortcut mark and shows && as one.
  for (QAction *a : merge->actions()[1]->menu()->actions())
    if (a->data().toString() == "VEND_T&I")
      title = a;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Title && Initials");
}

TEST_F(TextEditor, ACodeGoesInAtTheCursorWhichStaysAtItsStart) {
  TfEditForm form;
  form.ShowMergeFields(true);
  QPlainTextEdit *editor = editorOf(form);
  editor->setPlainText("Dear ,");
  // textCursor() returns a copy, so moving it does nothing until it is set back. Position 5 lies
  // between the space and the comma of "Dear ,".
  QTextCursor c = editor->textCursor();
  c.setPosition(5);
  editor->setTextCursor(c);
  QAction *coyAddress1 = nullptr;
  // The last group is System. The label and the inserted code differ here: "COY Address 1" puts in
  // <EXTRA_LEGAL>.
  for (QAction *a : form.findChild<QMenu *>("MergeFields")->actions().last()->menu()->actions())
    if (a->text() == "COY Address 1")
      coyAddress1 = a;
  ASSERT_NE(coyAddress1, nullptr);
  coyAddress1->trigger();
  EXPECT_EQ(editor->toPlainText(), "Dear <EXTRA_LEGAL>,");
  // The inserted code is 13 characters long, so a cursor that followed the insertion would stand
  // at 18.
  EXPECT_EQ(editor->textCursor().position(), 5);
}

TEST_F(TextEditor, FilesAreWindows1252WithCrLfAndAnUnsavableCharacterWritesNothing) {
  // The literal is split after \xA3 because a hex escape takes in every hex digit that follows,
  // and the 5 would become part of it.
  const QByteArray bytes(
      "Caf\xE9 \xA3"
      "5\r\n40m\xB2 <DATE>\r\n");
  const QString path = write("t.txt", bytes);
  TfEditForm form;
  ASSERT_TRUE(form.LoadFile(path));
  QPlainTextEdit *editor = editorOf(form);
  EXPECT_EQ(editor->toPlainText(), QString::fromUtf8("Café £5\n40m² <DATE>\n"));
  EXPECT_FALSE(editor->document()->isModified());
  editor->appendPlainText("More");
  ASSERT_TRUE(form.FileSave());
  // The last line break stays: "More" is a line of its own after the empty last line.
  const QByteArray saved = bytes + QByteArray("\r\nMore");
  EXPECT_EQ(read(path), saved);
  // U+2713 has no byte in Windows-1252. The refused save must leave the earlier file whole and the
  // text still marked as changed.
  editor->appendPlainText(QString::fromUtf8("Tick ✓"));
  dialogs.expect("message", QString::fromUtf8("\"✓\" (U+2713) cannot be kept")).type(MsgType::Error);
  EXPECT_FALSE(form.FileSave());
  EXPECT_EQ(read(path), saved);
  EXPECT_TRUE(editor->document()->isModified());
}

// A template written by another editor in UTF-8 opens as its text, not as the code page's
// reading of its bytes; saved again it is written in the code page and reads back the same.
TEST_F(TextEditor, AUtf8FileOpensAsItsTextAndIsSavedInTheCodePage) {
  const QString path = write("utf8.txt", QString::fromUtf8("Caf\u00e9 \u2013 na\u00efve <BUY_GREET>\r\n").toUtf8());
  TfEditForm form;
  ASSERT_TRUE(form.LoadFile(path));
  QPlainTextEdit *editor = editorOf(form);
  EXPECT_EQ(editor->toPlainText(), QString::fromUtf8("Caf\u00e9 \u2013 na\u00efve <BUY_GREET>\n"));
  editor->appendPlainText("Regards");
  ASSERT_TRUE(form.FileSave());
  // The en dash, three bytes in UTF-8, becomes the single byte 0x96.
  EXPECT_EQ(read(path), QByteArray("Caf\xE9 \x96 na\xEFve <BUY_GREET>\r\n\r\nRegards"));
  TfEditForm again;
  // 0xE9 followed by a space is not valid UTF-8, so this load has to read the bytes as the code
  // page.
  ASSERT_TRUE(again.LoadFile(path));
  EXPECT_EQ(editorOf(again)->toPlainText(), QString::fromUtf8("Caf\u00e9 \u2013 na\u00efve <BUY_GREET>\n\nRegards"));
}

TEST_F(TextEditor, UntitledSaveAsksForANameAndFileErrorsKeepTheWindow) {
  TfEditForm form;
  EXPECT_EQ(form.FileName(), "Untitled.txt");
  editorOf(form)->setPlainText("Hello");
  const QString missingFolder = tmp.path() + "/no/such/folder/x.txt";
  dialogs.expect("saveFile").answer(kivo::Ok, missingFolder);
  dialogs.expect("message", "Cannot write file").type(MsgType::Error);
  EXPECT_FALSE(form.FileSave());
  // The failed path is not taken as the file name, so the next save asks for one again.
  EXPECT_EQ(form.FileName(), "Untitled.txt");
  const QString target = tmp.path() + "/hello.txt";
  dialogs.expect("saveFile").answer(kivo::Ok, target);
  EXPECT_TRUE(form.FileSave());
  EXPECT_EQ(read(target), QByteArray("Hello"));
  EXPECT_EQ(form.FileName(), target);
  EXPECT_EQ(form.windowTitle(), "hello.txt");
  dialogs.expect("message", "Cannot open file").type(MsgType::Error);
  EXPECT_FALSE(form.LoadFile(tmp.path() + "/none.txt"));
  // A failed load leaves the text already in the window untouched.
  EXPECT_EQ(editorOf(form)->toPlainText(), "Hello");
}

TEST_F(TextEditor, NewOverChangedTextAsksAndStartsUntitledSoSaveCannotOverwriteTheLastFile) {
  const QString path = write("letter.txt", "Original");
  TfEditForm form;
  ASSERT_TRUE(form.LoadFile(path));
  editorOf(form)->appendPlainText("changed");
  // Cancel abandons FileNew and keeps the text; the No further down discards it.
  dialogs.expect("message", "Save changes to " + path + "?").buttons(YesNoCancel).answer(kivo::Cancel);
  form.FileNew();
  EXPECT_TRUE(editorOf(form)->toPlainText().contains("changed"));
  dialogs.expect("message", "Save changes to " + path + "?").answer(kivo::No);
  form.FileNew();
  EXPECT_TRUE(editorOf(form)->toPlainText().isEmpty());
  EXPECT_EQ(form.FileName(), "Untitled.txt");
  editorOf(form)->setPlainText("New text");
  dialogs.expect("saveFile").answer(kivo::Cancel);
  EXPECT_FALSE(form.FileSave());
  EXPECT_EQ(read(path), QByteArray("Original"));
}

TEST_F(TextEditor, ClosingAsksOnlyOverChangedText) {
  const QString path = write("c.txt", "x");
  QPointer<TfEditForm> form = ShowTextEditor(path, false, false);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), "Vendara Text Editor");
  EXPECT_FALSE(form->findChild<QMenu *>("MergeFields")->menuAction()->isVisible());
  editorOf(*form)->appendPlainText("y");
  dialogs.expect("message", "Save changes to " + path + "?").answer(kivo::Cancel);
  EXPECT_FALSE(form->close());
  ASSERT_TRUE(form);
  dialogs.expect("message", "Save changes to " + path + "?").answer(kivo::Yes);
  EXPECT_TRUE(form->close());
  // The wait runs the event loop so that a deferred delete of the closed form can happen; the
  // QPointer then turns null by itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 2000));
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(read(path), QByteArray("x\r\ny"));
  // Unchanged: no question.
  form = ShowTextEditor(path, true, false);
  ASSERT_TRUE(form);
  // No answer is queued for this close, as the text was not touched after loading.
  EXPECT_TRUE(form->close());
  dialogs.verify();
}

}  // namespace TextEditorTest_
