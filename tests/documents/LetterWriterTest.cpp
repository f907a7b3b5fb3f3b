// The letter writer: spelling and the thesaurus on any editor, the writer's close rules, zoom ticks,
// the ruler's margins, indents and tab stops where the text is, files saved exactly as read,
// hyperlinks, merge fields and page layout, and rich-text letters merged over the selection rows,
// printed as one job and logged, or e-mailed as HTML through a loopback SMTP server and logged
// only once the server took them.
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "TestDatabase.h"
#include "TestEnv.h"
#include "WhenShown.h"
#include "data/ReportFixture.h"

#include "common/DataAliases.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/ShippedFiles.h"
#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactBulk.h"
#include "data/contacts/ContactSelection.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "db/Connection.h"
#include "db/StatementCount.h"
#include "db/Table.h"
#include "documents/Editor.h"
#include "documents/EmailSubjectDelay.h"
#include "documents/FileAttachment.h"
#include "documents/LetterPrinting.h"
#include "documents/MergedLetterEmail.h"
#include "documents/SpellCheck.h"
#include "documents/VendaraWordProcessor.h"
#include "documents/WPClauseEditor.h"
#include "documents/WPRuler.h"
#include "documents/WPVertRuler.h"
#include "documents/WordPr.h"
#include "documents/WordProcessor.h"
#include "mail/GMimeInclude.h"
#include "mail/MimeMessage.h"
#include "report/LetterMerge.h"
#include "richtext/MergeFields.h"
#include "richtext/MergeMenuFile.h"
#include "richtext/ParagraphBorders.h"
#include "richtext/Pictures.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "spelling/SpellHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace kivo;

namespace LetterWriterTest_ {

// A file that cannot be opened reads as empty, just as an empty file does, so a comparison tells
// something where one side is known to have content, such as a golden file or a template just
// written.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The words come from what the highlighter has already marked on each block, in document order, so
// the callers let the event loop run after attaching or typing before they ask.
QStringList underlinedWords(const QTextDocument *doc) {
  QStringList words;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (const spelling::Misspelling &m : spelling::SpellHighlighter::underlined(b))
      words << m.word;
  return words;
}

// ---- Spelling and the thesaurus

class LetterSpelling : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(userDir.isValid()); }
  // Handed to each T__dmSpellCheck as the user's folder. It lives as long as the test, so a second
  // module made in the same test finds what the first one left there.
  QTemporaryDir userDir;
  // Expectations are queued before the call that opens the dialogs; verify() follows that call,
  // and seen() keeps the dialogs in the order they came, with the fields they were shown with.
  test::ScriptedDialogs dialogs;
};

// The two editors cover both orders: the rich one has its text before it is attached, the plain
// one is typed into afterwards. "colour" passes under en_AU and "color" does not. In "the the" one
// "the" is underlined, as the repeated word, although the word itself is spelt correctly.
TEST_F(LetterSpelling, AttachedEditorsOfBothKindsAreUnderlinedAsTheUserTypes) {
  T__dmSpellCheck dm(nullptr, QStringLiteral("en_AU"), userDir.path());
  ASSERT_TRUE(dm.Speller().isLoaded());
  QTextEdit rich;
  QPlainTextEdit advert;
  rich.setPlainText(QStringLiteral("The colour and the color."));
  dm.GetSpellLink().Attach(&rich);
  dm.GetSpellLink().Attach(&advert);
  QTest::keyClicks(&advert, QStringLiteral("A sunny the the home"));
  QCoreApplication::processEvents();
  EXPECT_EQ(underlinedWords(rich.document()), QStringList{"color"});
  EXPECT_EQ(underlinedWords(advert.document()), QStringList{"the"});
  // Detaching must take the highlighter off the document as well as the editor off the link's
  // list; the count falls from two to one because the plain editor stays attached.
  dm.GetSpellLink().Detach(&rich);
  EXPECT_TRUE(rich.document()->findChildren<spelling::SpellHighlighter *>().isEmpty());
  EXPECT_EQ(dm.GetSpellLink().AttachedCount(), 1);
}

// The module made at start-up reads neither the dictionary nor the thesaurus: the first editor
// attached reads the dictionary (and is underlined as before), the first look-up the thesaurus.
TEST_F(LetterSpelling, DictionaryAndThesaurusAreReadWhenFirstNeeded) {
  T__dmSpellCheck dm(nullptr, QStringLiteral("en_AU"), userDir.path());
  EXPECT_FALSE(dm.SpellerRead());
  EXPECT_FALSE(dm.ThesaurusRead());
  QTextEdit letter;
  letter.setPlainText(QStringLiteral("A happy color."));
  dm.GetSpellLink().Attach(&letter);
  EXPECT_TRUE(dm.SpellerRead());
  EXPECT_FALSE(dm.ThesaurusRead());
  QCoreApplication::processEvents();
  EXPECT_EQ(underlinedWords(letter.document()), QStringList{"color"});
  QTextCursor at = letter.textCursor();
  // Position 3 lies between "h" and "a" of "A happy color.", so the look-up has to widen the
  // cursor to the whole word, which the dialog is then expected to show.
  at.setPosition(3);
  letter.setTextCursor(at);
  dialogs.expect(QStringLiteral("TThesaurusDialog"), QStringLiteral("happy")).answer(Cancel);
  // A cancelled look-up returns false, yet the thesaurus has been read by then, because the dialog
  // needed its meanings.
  EXPECT_FALSE(dm.ThesaurusLookup(&letter));
  dialogs.verify();
  EXPECT_TRUE(dm.ThesaurusRead());
}

// The first module lives in an inner block so that it is gone before the second one is made: the
// second can know "Kowhai" only from the user folder the two share, not from memory.
TEST_F(LetterSpelling, TheSpellDialogChangesAndAddsAndTheAddedWordIsKeptAfterARestart) {
  {
    T__dmSpellCheck dm(nullptr, QStringLiteral("en_AU"), userDir.path());
    QTextEdit letter;
    letter.setPlainText(QStringLiteral("The color of the the Kowhai house."));
    dialogs.expect(QStringLiteral("TSpellDialog"), QStringLiteral("color"))
        .answerFields(Ok, {{"Action", "Change"}, {"Text", "colour"}});
    // The second "the" is prompted as a repeat. Changing it to an empty text takes out the word
    // together with one of the spaces around it, so "of the the Kowhai" becomes "of the Kowhai"
    // with a single space.
    dialogs.expect(QStringLiteral("TSpellDialog"), QStringLiteral("the"))
        .answerFields(Ok, {{"Action", "Change"}, {"Text", ""}});
    dialogs.expect(QStringLiteral("TSpellDialog"), QStringLiteral("Kowhai")).answerFields(Ok, {{"Action", "Add"}});
    EXPECT_TRUE(dm.SpellCheck(&letter));
    dialogs.verify();
    EXPECT_EQ(letter.toPlainText(), QStringLiteral("The colour of the Kowhai house."));
    // The first prompt offered the dictionary's suggestion.
    ASSERT_FALSE(dialogs.seen().isEmpty());
    EXPECT_TRUE(dialogs.seen().first().fields.value("Suggestions").toStringList().contains("colour"));
    EXPECT_TRUE(dialogs.seen().at(1).fields.value("Repeated").toBool());
  }
  T__dmSpellCheck restarted(nullptr, QStringLiteral("en_AU"), userDir.path());
  EXPECT_TRUE(restarted.Speller().isCorrect(QStringLiteral("Kowhai")));
  QTextEdit again;
  again.setPlainText(QStringLiteral("Kowhai colr"));
  // "Kowhai" brings up no prompt this time, so the one expected dialog is for "colr". Cancel makes
  // SpellCheck return false and leaves the text as it was.
  dialogs.expect(QStringLiteral("TSpellDialog"), QStringLiteral("colr")).answer(Cancel);
  EXPECT_FALSE(restarted.SpellCheck(&again));
  dialogs.verify();
  EXPECT_EQ(again.toPlainText(), QStringLiteral("Kowhai colr"));
}

TEST_F(LetterSpelling, TheThesaurusOnAnAdvertEditorReplacesTheWordAtTheCursor) {
  T__dmSpellCheck dm(nullptr, QStringLiteral("en_AU"), userDir.path());
  QPlainTextEdit advert(QStringLiteral("A happy family home"));
  QTextCursor c = advert.textCursor();
  // Position 4 is inside "happy" (characters 2 to 6). The whole word is replaced by the answer,
  // not just the part after the cursor.
  c.setPosition(4);
  advert.setTextCursor(c);
  dialogs.expect(QStringLiteral("TThesaurusDialog"), QStringLiteral("happy")).answer(Ok, QStringLiteral("glad"));
  EXPECT_TRUE(dm.ThesaurusLookup(&advert));
  dialogs.verify();
  EXPECT_EQ(advert.toPlainText(), QStringLiteral("A glad family home"));
  EXPECT_FALSE(dialogs.seen().first().fields.value("Meanings").toList().isEmpty());
}

// No dictionary goes by the name xx_XX. The editor still counts as attached, so attaching and
// detaching need no special case, but it gets no highlighter, and a spell check returns false
// without opening a dialog.
TEST_F(LetterSpelling, WithoutADictionaryEditorsWorkUncheckedAndNothingIsAsked) {
  T__dmSpellCheck dm(nullptr, QStringLiteral("xx_XX"), userDir.path());
  QTextEdit editor(QStringLiteral("colr"));
  dm.GetSpellLink().Attach(&editor);
  EXPECT_TRUE(dm.GetSpellLink().IsAttached(&editor));
  EXPECT_TRUE(editor.document()->findChildren<spelling::SpellHighlighter *>().isEmpty());
  EXPECT_FALSE(dm.SpellCheck(&editor));
  EXPECT_TRUE(dialogs.seen().isEmpty());
}

// ---- The clause editor

TEST_F(LetterSpelling, TheClauseEditorEditsTheClausesAndInsertsAClauseFile) {
  // ShowEditClauses runs the editor modally and does not return until it is closed, so the steps
  // to take inside it are registered with whenShown first. The clauses travel as rich text in a
  // Latin-1 string, which is replaced when the editor is accepted.
  RichDocument clauses = BlankLetter();
  QTextCursor(clauses.body()).insertText(QStringLiteral("1. The deposit is 10%."));
  QString rtf = QString::fromLatin1(WriteRtf(clauses));
  dialogs.expect(QStringLiteral("TfClauseSelector")).answerFields(Ok, {{"Text", "2. Subject to finance."}});
  test::whenShown<TfWPClauseEditor>([](TfWPClauseEditor *editor) {
    // The clause goes in at the cursor. A new paragraph at the end gives it a line of its own; at
    // the start position it would run into the first clause.
    QTextCursor end = editor->WP()->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertBlock();
    editor->WP()->setTextCursor(end);
    editor->findChild<QPushButton *>("bbInsertClause")->click();
    editor->accept();
  });
  ASSERT_TRUE(ShowEditClauses(rtf, userDir.path()));
  dialogs.verify();
  // The selector must be given the folder that ShowEditClauses was called with, as that is where
  // the clause files are looked for.
  EXPECT_EQ(dialogs.seen().first().fields.value("ClauseDir").toString(), userDir.path());
  RichDocument back;
  ASSERT_TRUE(ReadRtf(rtf.toLatin1(), back));
  EXPECT_EQ(back.body()->toPlainText(), QStringLiteral("1. The deposit is 10%.\n2. Subject to finance."));
  // Accepting also puts the clauses on the clipboard, as plain text with a line for each
  // paragraph.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), back.body()->toPlainText());
  // Cancel leaves the clauses as they were, and an empty choice inserts nothing.
  const QString kept = rtf;
  dialogs.expect(QStringLiteral("TfClauseSelector")).answer(Cancel);
  test::whenShown<TfWPClauseEditor>([](TfWPClauseEditor *editor) {
    editor->findChild<QPushButton *>("bbInsertClause")->click();
    // Typed so that there is a change to lose: without it, an unchanged string after reject()
    // would prove nothing.
    editor->WP()->textCursor().insertText(QStringLiteral("dropped"));
    editor->reject();
  });
  EXPECT_FALSE(ShowEditClauses(rtf, userDir.path()));
  EXPECT_EQ(rtf, kept);
}

// ---- The writer

class LetterWriter : public test::ReportTest {
protected:
  // The base fixture sets up the tables first, since the writer's module reads its codes from
  // them. The clock is fixed so that the DATE field shows "5 March 2007" in each expected text,
  // whatever day the tests run.
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    // The shipped letter codes of the blank tables are the merge fields.
    CreateWordPr().SetClock([] { return QDate(2007, 3, 5); });
  }
  // Taken down in the reverse order of SetUp: the writer's module goes while the base fixture's
  // database is still there.
  void TearDown() override {
    FreeWordPr();
    ReportTest::TearDown();
  }
  // The golden letters are read where they lie in the source tree. A test that saves must write to
  // a copy or to another name in the temporary folder, or it would change the reference for the
  // others.
  static QString golden(const char *name) {
    return QStringLiteral(KIVO_TEST_SUPPORT_DIR "/../richtext/data/golden/") + QLatin1String(name);
  }
  // A template: a greeting field, a field no code names, the picture field, a line of text.
  QString writeTemplate(const QString &name) {
    // Merged for a buyer greeted "Dear Ann", the first line reads "Dear Dear Ann, on 5 March 2007
    // Not Found! «PICTURE»": the first "Dear" is the template's own text, the second comes with
    // the greeting. NOCODE stands for a field with no letter code and shows "Not Found!".
    RichDocument doc = BlankLetter();
    QTextCursor c(doc.body());
    c.insertText(QStringLiteral("Dear "));
    insertMergeField(c, QStringLiteral("BUY_GREET"));
    c.insertText(QStringLiteral(", on "));
    insertMergeField(c, QStringLiteral("DATE"));
    c.insertText(QStringLiteral(" "));
    insertMergeField(c, QStringLiteral("NOCODE"));
    c.insertText(QStringLiteral(" "));
    insertMergeField(c, QStringLiteral("PICTURE"));
    c.insertBlock();
    c.insertText(QStringLiteral("Thank you for visiting."));
    const QString path = folder.filePath(name);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns the path.
    EXPECT_TRUE(WriteRtfFile(doc, path));
    return path;
  }
  static QString pdfText(const QString &file) {
    QProcess process;
    // The last argument "-" sends the text to standard output, and -layout keeps words where they
    // stand on the page. A form feed ends each page, which is why callers split on it and skip
    // empty parts. If the program cannot run, the text is empty and the callers' page counts fail.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  // Status "B" makes the contact a buyer, the category selectContacts works with, and "A" is the
  // salesperson's code.
  static void addBuyer(int code, const char *surname, const char *greeting) {
    addRow(QStringLiteral("CONTACT"),
           {{"Code", code}, {"Surname", surname}, {"Greeting", greeting}, {"Status", "B"}, {"Sper", "A"}});
  }
  static void selectContacts(const QList<int> &contacts) {
    // The rows are cleared and refilled in the order of the list, which is the order the letters
    // are merged in. An empty list leaves a selection without rows.
    CreateAndInitialiseReportsStuff(QStringLiteral("B"));
    ReportDS()->ClearTmp();
    for (int contact : contacts) {
      TReportFields f;
      f.GroupId = 1;
      f.Item = contact;
      f.Contact = contact;
      f.TypeID = QStringLiteral("B");
      ReportDS()->AddTmpRow(f);
    }
  }
  // Three listing letter rows (category "L"): listing n with property 100 + n ("Street n"), vendor
  // 20 + n ("Vendor n"), its advert ("Heading n") and buyer 50 + n ("Buyer n").
  static void selectListingLetters() {
    // Each table has a range of codes of its own: for listing 2 the property is 102, the vendor
    // 22, the advert 302 and the buyer 52. A table that followed the wrong key would find no row
    // or a visibly different text, not the right one by chance.
    for (int n = 1; n <= 3; ++n) {
      addRow(QStringLiteral("PROPERTY"), {{"Code", 100 + n}, {"Street", QStringLiteral("Street %1").arg(n)}});
      addRow(QStringLiteral("CONTACT"), {{"Code", 20 + n},
                                         {"Surname", "Seller"},
                                         {"Greeting", QStringLiteral("Vendor %1").arg(n)},
                                         {"Status", "VEND"}});
      addRow(QStringLiteral("LISTINGS"), {{"Code", n},
                                          {"Ref", QStringLiteral("R00%1").arg(n)},
                                          {"Property", 100 + n},
                                          {"Vendor", 20 + n},
                                          {"Status", "A"},
                                          {"ListBy", "A"}});
      addRow(QStringLiteral("ADTEXT"),
             {{"Code", 300 + n}, {"Listing", n}, {"AdNo", 0}, {"Heading", QStringLiteral("Heading %1").arg(n)}});
      // The Latin-1 bytes are a temporary that lives until this call has returned, so the pointer
      // is good for as long as addBuyer uses it.
      addBuyer(50 + n, "Buyer", QStringLiteral("Buyer %1").arg(n).toLatin1().constData());
    }
    CreateAndInitialiseReportsStuff(QStringLiteral("L"));
    ReportDS()->ClearTmp();
    for (int n = 1; n <= 3; ++n) {
      TReportFields f;
      f.GroupId = 1;
      f.Item = n;
      f.TypeID = QStringLiteral("L");
      f.Listing = n;
      f.Prop = 100 + n;
      // The row's contact is the buyer. The vendor is not in the row at all: it is reached through
      // the listing, which matters for the activities, as those of listing letters go to the
      // vendor.
      f.Contact = 50 + n;
      ReportDS()->AddTmpRow(f);
    }
  }
  // A template of the merge fields only, one a line.
  QString writeFieldsTemplate(const QString &name, const QStringList &fields) {
    RichDocument doc = BlankLetter();
    QTextCursor c(doc.body());
    for (const QString &field : fields) {
      // The position is 0 only before the first field, so paragraphs come between the fields and
      // no empty one stands ahead of them.
      if (c.position() > 0)
        c.insertBlock();
      insertMergeField(c, field);
    }
    const QString path = folder.filePath(name);
    EXPECT_TRUE(WriteRtfFile(doc, path));
    return path;
  }
  // The stored fields of each ACTIVITY row that hold a value, by name, in Code order.
  static QList<QMap<QString, QString>> activityRows() {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    QList<QMap<QString, QString>> rows;
    for (t.first(); !t.eof(); t.next()) {
      QMap<QString, QString> row;
      // Calculated and null fields are left out, so two rows are equal as maps when they store the
      // same values, and a field missing from a map means that the row holds nothing there.
      for (const db::FieldDef &f : t.fieldDefs())
        if (!f.calculated && !t.field(f.name).isNull())
          row.insert(f.name, t.field(f.name).asString());
      rows << row;
    }
    // Sorted by number, not as text, where "10" would come before "9"; the order the table hands
    // its rows out in is not relied on.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
      return a.value(QStringLiteral("Code")).toInt() < b.value(QStringLiteral("Code")).toInt();
    });
    return rows;
  }
  // Counts completed activities of type "L" for this contact and description. It is a count and
  // not a yes or no so that a letter logged twice shows as 2 where 1 is expected.
  static int letterActivities(int contact, const QString &description) {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    int n = 0;
    for (t.first(); !t.eof(); t.next())
      n += t.field("TypeID").asString() == "L" && t.field("Contact").asInteger() == contact &&
                   t.field("Description").asString() == description && t.field("Completed").isYes()
               ? 1
               : 0;
    return n;
  }

  // Templates, saved letters and printed PDF files all go here and are removed with the fixture.
  QTemporaryDir folder;
  test::ScriptedDialogs dialogs;
};

// Zooming rewrites the indents in the shown document, and showing lays it out anew. Either could
// mark the document as changed and make the close ask, so the flag is checked after each step and
// the message names the step that set it.
TEST_F(LetterWriter, ClosingAnUnchangedDocumentAsksNothing) {
  TfWordProcessor w;
  ASSERT_TRUE(w.OpenFile(golden("fields.rtf")));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Letter Writer - fields.rtf"));
  EXPECT_FALSE(w.Document().body()->isModified()) << "after open";
  w.WP()->setZoom(120);
  EXPECT_FALSE(w.Document().body()->isModified()) << "after zoom";
  w.WP()->show();
  EXPECT_FALSE(w.Document().body()->isModified()) << "after wp show";
  w.show();
  EXPECT_FALSE(w.Document().body()->isModified()) << "after show";
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.Document().body()->isModified()) << "after events";
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(dialogs.seen().isEmpty());
}

TEST_F(LetterWriter, YesThenCancellingTheSaveDialogKeepsTheFormOpenWithTheChanges) {
  const QString path = folder.filePath("letter.rtf");
  // The letter is edited as a copy, and at the end that copy is compared with the golden file:
  // saving under another name must leave the opened file as it was.
  ASSERT_TRUE(QFile::copy(golden("paragraphs.rtf"), path));
  TfWordProcessor w;
  ASSERT_TRUE(w.OpenFile(path));
  w.show();
  w.WP()->textCursor().insertText(QStringLiteral("Added line. "));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Changes")).buttons(YesNoCancel).answer(Yes);
  dialogs.expect(QStringLiteral("saveFile")).answer(Cancel);
  // Yes alone does not allow the close. As the file dialog was cancelled nothing has been saved,
  // so the form stays open with its text.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.WP()->toPlainText().contains("Added line."));
  // Cancel on the first question stops the close at once: no file dialog is expected after it.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Changes")).answer(Cancel);
  EXPECT_FALSE(w.close());
  // Yes and a file: saved, and the saved file reads back with the change.
  const QString saved = folder.filePath("saved.rtf");
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Changes")).answer(Yes);
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, saved);
  EXPECT_TRUE(w.close());
  dialogs.verify();
  RichDocument back;
  ASSERT_TRUE(ReadRtfFile(saved, back));
  EXPECT_TRUE(back.body()->toPlainText().contains("Added line."));
  EXPECT_EQ(fileBytes(path), fileBytes(golden("paragraphs.rtf")));
}

// The name chosen is "kept", but the writer adds the extension and would write "kept.rtf". The
// file dialog saw a name that does not exist, so the writer itself has to ask about the file it is
// really going to replace.
TEST_F(LetterWriter, SaveAsUnderANameWithoutTheExtensionAsksBeforeReplacingThatLetter) {
  const QString kept = folder.filePath("kept.rtf");
  ASSERT_TRUE(QFile::copy(golden("characters.rtf"), kept));
  TfWordProcessor w;
  ASSERT_TRUE(w.OpenFile(golden("paragraphs.rtf")));
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, folder.filePath("kept"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(No);
  EXPECT_FALSE(w.SaveAs());
  dialogs.verify();
  // After No the old letter must be whole, byte for byte, and SaveAs must report that nothing was
  // saved.
  EXPECT_EQ(fileBytes(kept), fileBytes(golden("characters.rtf")));
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, folder.filePath("kept"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(Yes);
  EXPECT_TRUE(w.SaveAs());
  dialogs.verify();
  // The letter was opened and not changed, so what replaces the old file is the exact content of
  // the letter that was opened.
  EXPECT_EQ(fileBytes(kept), fileBytes(golden("paragraphs.rtf")));
}

// Each golden letter is shown, laid out and zoomed between opening and saving, as those steps
// touch the document in memory. None of that may reach the file: a letter merely looked at is
// written back with the bytes it was read with.
TEST_F(LetterWriter, OpeningAndSavingGivesTheFileBackByteForByte) {
  for (const char *name : {"blank_letter.rtf", "characters.rtf", "fields.rtf", "headers.rtf", "lists.rtf",
                           "paragraphs.rtf", "pictures.rtf", "styles.rtf", "tables.rtf"}) {
    TfWordProcessor w;
    ASSERT_TRUE(w.OpenFile(golden(name))) << name;
    w.resize(900, 700);
    w.show();
    w.WP()->setZoom(150);
    QCoreApplication::processEvents();
    const QString out = folder.filePath(QString::fromLatin1(name));
    ASSERT_TRUE(w.SaveFile(out)) << name;
    EXPECT_EQ(fileBytes(out).toStdString(), fileBytes(golden(name)).toStdString()) << name;
  }
}

TEST_F(LetterWriter, ZoomMenuTicksTheAutomaticModeTheExactStepOrCustom) {
  TfWordProcessor w;
  w.resize(1000, 700);
  w.show();
  // The ticks are worked out when UpdateZoomTicks is called, so each check of a tick calls it
  // after the last change of zoom. A new writer starts in the automatic Page Width mode.
  w.UpdateZoomTicks();
  EXPECT_TRUE(w.ZoomItem("Page Width")->isChecked());
  w.findChild<QAction *>("miZoom100")->trigger();
  // Kept as the measure for 200 % further down: the ratio of the two widths shows that the page
  // really grew, not only that the menu item was triggered.
  const double width100 = w.WP()->document()->size().width();
  w.UpdateZoomTicks();
  EXPECT_TRUE(w.ZoomItem("100%")->isChecked());
  // Two clicks on the tool bar's zoom button: 120 %, which no item names.
  w.findChild<QAction *>("tbZoomIn")->trigger();
  w.findChild<QAction *>("tbZoomIn")->trigger();
  EXPECT_EQ(w.WP()->zoom(), 120);
  w.UpdateZoomTicks();
  EXPECT_TRUE(w.ZoomItem("Custom")->isChecked());
  EXPECT_FALSE(w.ZoomItem("100%")->isChecked());
  w.findChild<QAction *>("miZoom200")->trigger();
  EXPECT_NEAR(w.WP()->document()->size().width() / width100, 2.0, 0.05);
  w.findChild<QAction *>("miZoomWholePage")->trigger();
  w.UpdateZoomTicks();
  EXPECT_TRUE(w.ZoomItem("Whole Page")->isChecked());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Use the zoom buttons on the toolbar"));
  // Custom names a state, not a zoom to choose, so triggering it shows a message that points to
  // the tool bar.
  w.ZoomItem("Custom")->trigger();
  dialogs.verify();
}

// The ruler works in pixels of the shown page and the document keeps its page margins in twips. At
// 100 % a point is 96/72 pixels, so a centimetre is 38 pixels and a twip a fifteenth of a pixel.
TEST_F(LetterWriter, TheRulerMovesTheMarginsIndentsAndTabStopsWhereTheTextIs) {
  TfWordProcessor w;
  w.resize(1000, 700);
  w.show();
  w.findChild<QAction *>("miZoom100")->trigger();
  QCoreApplication::processEvents();
  auto *ruler = w.findChild<TWPRuler *>("WPRuler1");
  ASSERT_NE(ruler, nullptr);
  QTextCursor c = w.WP()->textCursor();
  c.insertText(
      QStringLiteral("A paragraph long enough to run onto a second line of the letter, so that the left "
                     "indent and the first line can be told apart when the ruler moves them."));
  w.WP()->setTextCursor(c);
  // Typing has marked the letter as changed. The mark is cleared here so that the later check
  // shows that the drag of an indent set it.
  w.Document().body()->setModified(false);
  // The markers are told apart by height: near the bottom of the ruler the pointer takes the left
  // indent, near the top (4 pixels down) the first-line indent.
  const int y = ruler->height() - 4;
  // The two heights are separate so that a drag can end below the ruler, which is how a tab stop
  // is thrown away; the other drags stay at one height.
  const auto drag = [ruler](int from, int to, int atY, int toY) {
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(from, atY));
    QTest::mouseMove(ruler, QPoint(to, toY));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(to, toY));
  };
  // The margin's edge one centimetre in: the page's margin grows by 567 twips, the letter changed.
  const int marginBefore = w.Document().page.marginLeft;
  const int left = ruler->markerX(TWPRuler::Marker::LeftMargin);
  // 72 / 2.54 points to the centimetre, in pixels of the page at this zoom: 28.35 times 1.33 makes
  // 37.8, rounded to 38.
  const int cm = qRound(72 / 2.54 * w.WP()->pagePixelsPerPoint());
  ASSERT_EQ(ruler->markerAt(QPoint(left, 4)), TWPRuler::Marker::FirstIndent) << "the indents stand on the margin";
  // The margin is taken where no indent stands over it: move the indents off it first.
  drag(ruler->markerX(TWPRuler::Marker::LeftIndent), left + 60, y, y);
  const QTextBlock block = w.WP()->textCursor().block();
  // The paragraph's indent is held in pixels of the current zoom. To keep the first line where it
  // was, the first-line indent has become -60 at the same time, and 60 - 60 leaves it on the
  // margin.
  EXPECT_EQ(block.blockFormat().leftMargin(), 60);
  // The first line stayed on the margin, the other lines moved in: as the ruler shows them.
  ASSERT_GE(block.layout()->lineCount(), 2);
  EXPECT_EQ(qRound(block.layout()->lineAt(0).x()),
            ruler->markerX(TWPRuler::Marker::FirstIndent) - ruler->markerX(TWPRuler::Marker::LeftMargin));
  EXPECT_EQ(qRound(block.layout()->lineAt(1).x()),
            ruler->markerX(TWPRuler::Marker::LeftIndent) - ruler->markerX(TWPRuler::Marker::LeftMargin));
  // The first-line indent is relative to the left indent: put 30 pixels in while the left indent
  // stands at 60, it becomes 30 - 60 = -30.
  drag(ruler->markerX(TWPRuler::Marker::FirstIndent), left + 30, 4, 4);
  EXPECT_EQ(w.WP()->textCursor().blockFormat().textIndent(), -30);
  EXPECT_TRUE(w.Document().body()->isModified());
  // Undo, enabled now, takes the indent back in one step.
  EXPECT_TRUE(w.findChild<QAction *>("aUndo")->isEnabled());
  w.WP()->undo();
  // One undo takes back the first-line drag alone: the indent returns to -60, as the drag of the
  // left indent had left it.
  EXPECT_EQ(w.WP()->textCursor().blockFormat().textIndent(), -60);
  drag(ruler->markerX(TWPRuler::Marker::LeftMargin), left + cm, y, y);
  // 1440 / 2.54 is 567 twips. The drag ends on a whole pixel, which is 15 twips at 100 %, so the
  // result may lie some twips to either side.
  EXPECT_NEAR(w.Document().page.marginLeft - marginBefore, 567, 25);
  EXPECT_EQ(ruler->markerX(TWPRuler::Marker::LeftMargin), left + cm);
  // A click sets a tab stop, a drag moves it, a drag off the ruler removes it.
  const int first = ruler->markerX(TWPRuler::Marker::FirstIndent);
  // Tab stops are set relative to the text, so the click is placed from the first-line marker,
  // which has moved along with the margin.
  QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(first + 100, y));
  ASSERT_EQ(w.WP()->textCursor().blockFormat().tabPositions().size(), 1);
  EXPECT_EQ(ruler->markerX(TWPRuler::Marker::Tab, 0), first + 100);
  drag(first + 100, first + 150, y, y);
  EXPECT_EQ(ruler->markerX(TWPRuler::Marker::Tab, 0), first + 150);
  // Released 30 pixels below the ruler's edge at the same x: leaving the ruler is what removes the
  // stop.
  drag(first + 150, first + 150, y, ruler->height() + 30);
  EXPECT_TRUE(w.WP()->textCursor().blockFormat().tabPositions().isEmpty());
  // The ruler follows the zoom: at 200 % a centimetre is twice as wide.
  w.findChild<QAction *>("miZoom200")->trigger();
  QCoreApplication::processEvents();
  EXPECT_NEAR(ruler->markerX(TWPRuler::Marker::RightMargin) - ruler->markerX(TWPRuler::Marker::LeftMargin),
              w.WP()->textWidthPixels(), 1);
  // The expected width is rounded at 100 % and then doubled, so it can differ from a width rounded
  // at 200 % by a pixel or two.
  EXPECT_NEAR(w.WP()->textWidthPixels(), 2 * qRound(w.Document().page.textSize().width() * 96 / 72.0), 2);
}

// The letter is written out by hand so that the sizes are known. Twenty twips make a point:
// \li1440 is 72 points, \fi-720 is 36 points back, \tx2880 is 144 points and \sb1440 is 72 points
// of space.
TEST_F(LetterWriter, IndentsSpacingAndTabStopsShowAtTheirSizeAtEveryZoomAndAreSavedAsTheyWere) {
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
      "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440 "
      "\\pard\\plain\\fs20 Plain\\par"
      "\\pard\\li1440\\fi-720 Hanging\\par"
      "\\pard\\tx2880 Tab\\tab Target\\par"
      "\\pard\\sb1440 Below\\par}";
  const QString file = folder.filePath("indents.rtf");
  {
    // The inner block closes the file, and with that flushes it, before the writer opens it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rtf);
  }
  TfWordProcessor w;
  w.resize(1000, 700);
  w.show();
  ASSERT_TRUE(w.OpenFile(file));
  auto *ruler = w.findChild<TWPRuler *>("WPRuler1");
  QTextDocument *body = w.Document().body();
  // Finds a paragraph by a word in it and reads it afresh at each call, so the format and layout
  // are those of the current zoom.
  const auto block = [body](const char *word) { return body->find(QLatin1String(word)).block(); };
  const auto layoutOf = body->documentLayout();
  for (const char *zoom : {"miZoom50", "miZoom100", "miZoom200"}) {
    SCOPED_TRACE(zoom);
    w.findChild<QAction *>(zoom)->trigger();
    QCoreApplication::processEvents();
    // Pixels to a point at this zoom. At 100 % it is 1.33, so the hanging first line is due at 36
    // * 1.33 = 48 pixels; at 50 % that is 24 and at 200 % it is 96.
    const double s = w.WP()->pagePixelsPerPoint();
    // Left indent an inch, first line half an inch back: on screen and on the ruler.
    const QTextBlock hanging = block("Hanging");
    // The first line begins at 72 - 36 = 36 points from the margin.
    EXPECT_NEAR(hanging.layout()->lineAt(0).x(), 36 * s, 1);
    QTextCursor c(hanging);
    // The ruler shows the paragraph the cursor is in, so the cursor goes there before the markers
    // are read.
    w.WP()->setTextCursor(c);
    EXPECT_NEAR(ruler->markerX(TWPRuler::Marker::LeftIndent) - ruler->markerX(TWPRuler::Marker::LeftMargin), 72 * s, 1);
    EXPECT_NEAR(ruler->markerX(TWPRuler::Marker::FirstIndent) - ruler->markerX(TWPRuler::Marker::LeftMargin), 36 * s,
                1);
    // A tab stop two inches in.
    const QTextBlock tab = block("Target");
    // The paragraph is "Tab", a tab character and "Target". Position 4 is just after the tab, so
    // its x is where the tab stop has sent the text.
    EXPECT_NEAR(tab.layout()->lineAt(0).cursorToX(4), 144 * s, 1);
    w.WP()->setTextCursor(QTextCursor(tab));
    EXPECT_NEAR(ruler->markerX(TWPRuler::Marker::Tab, 0) - ruler->markerX(TWPRuler::Marker::LeftMargin), 144 * s, 1);
    // An inch of space before.
    const QRectF above = layoutOf->blockBoundingRect(tab);
    // Measured between two neighbouring paragraphs, from the bottom of one to the top of the next,
    // so that the space before is all that lies between them.
    const QRectF below = layoutOf->blockBoundingRect(block("Below"));
    EXPECT_NEAR(below.top() - above.bottom(), 72 * s, 1.5);
  }
  // An indent set at one zoom is undone and redone right at another.
  w.findChild<QAction *>("miZoom100")->trigger();
  QCoreApplication::processEvents();
  w.WP()->setTextCursor(QTextCursor(block("Plain")));
  const int left = ruler->markerX(TWPRuler::Marker::LeftMargin);
  // At 100 % an inch is 96 pixels. The left indent starts on the margin because this paragraph has
  // none, and it is taken at the bottom of the ruler as that is where its marker stands.
  const int inch = qRound(72 * w.WP()->pagePixelsPerPoint());
  const int y = ruler->height() - 4;
  QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(left, y));
  QTest::mouseMove(ruler, QPoint(left + inch, y));
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(left + inch, y));
  w.findChild<QAction *>("miZoom200")->trigger();
  QCoreApplication::processEvents();
  EXPECT_NEAR(block("Plain").layout()->lineAt(1 - 1).x(), 0, 1) << "the first line stays on the margin";
  // The 96 pixels set at 100 % are 192 at 200 %; turned back with the current zoom they are still
  // 72 points.
  EXPECT_NEAR(w.WP()->indentToPoints(block("Plain").blockFormat().leftMargin()), 72, 0.5);
  // Undo and redo run at 200 % although the step was made at 100 %. Redo must give 192 pixels;
  // putting back the 96 that were recorded would halve the indent on the page.
  w.WP()->undo();
  EXPECT_EQ(block("Plain").blockFormat().leftMargin(), 0);
  w.WP()->redo();
  EXPECT_NEAR(block("Plain").blockFormat().leftMargin(), 72 * w.WP()->pagePixelsPerPoint(), 1);
  // Saved, the file holds the sizes it was opened with (and the indent set, in twips).
  const QString saved = folder.filePath("saved.rtf");
  ASSERT_TRUE(w.SaveFile(saved));
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.contains("\\li1440\\fi-720")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("\\tx2880")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("\\sb1440")) << bytes.constData();
  // Two paragraphs hold the inch now: the hanging one from the file and "Plain", whose indent was
  // dragged. A count of two also shows that the drag was written as exactly 1440 twips.
  EXPECT_TRUE(bytes.contains("\\li1440") && bytes.count("\\li1440") == 2) << bytes.constData();
}

// The top and bottom margins belong to the page, not to a paragraph, and the text area itself
// moves when the top one changes. The checks therefore compare the ruler with the viewport as well
// as with the page's twips.
TEST_F(LetterWriter, TheVerticalRulerMovesTheTopAndBottomMarginsOneUndoStepEachAndFollowsTheZoom) {
  TfWordProcessor w;
  w.resize(1000, 700);
  w.show();
  w.findChild<QAction *>("miZoom100")->trigger();
  QCoreApplication::processEvents();
  auto *ruler = w.findChild<TWPVertRuler *>("WPVertRuler1");
  ASSERT_NE(ruler, nullptr);
  EXPECT_TRUE(ruler->isVisible());
  const PageModel start = w.Document().page;
  double s = w.WP()->pagePixelsPerPoint();
  // The top margin's edge is where the text begins, the paper's edge a margin above it.
  const int textTop = w.WP()->viewport()->mapTo(&w, QPoint(0, 0)).y() - ruler->mapTo(&w, QPoint(0, 0)).y();
  // Both places are taken relative to the window, as the ruler and the text view are different
  // widgets and their own coordinates cannot be compared.
  EXPECT_EQ(ruler->markerY(TWPVertRuler::Marker::TopMargin), textTop);
  // Margins are in twips: divided by 20 they are points, times s they are pixels. The bottom edge
  // is measured from the top of the paper, as its height less the bottom margin.
  EXPECT_NEAR(ruler->markerY(TWPVertRuler::Marker::TopMargin) - ruler->paperY(), start.marginTop / 20.0 * s, 1);
  EXPECT_NEAR(ruler->markerY(TWPVertRuler::Marker::BottomMargin) - ruler->paperY(),
              (start.paperHeight - start.marginBottom) / 20.0 * s, 1);
  // The x of 10 lies inside the ruler's width; the height alone decides which margin is taken.
  const auto drag = [ruler](int from, int to) {
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(10, from));
    QTest::mouseMove(ruler, QPoint(10, to));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(10, to));
  };
  const int cm = qRound(72 / 2.54 * s);
  w.Document().body()->setModified(false);
  // The top margin a centimetre lower: the text moves down with it.
  const int topBefore = ruler->markerY(TWPVertRuler::Marker::TopMargin);
  drag(topBefore, topBefore + cm);
  EXPECT_NEAR(w.Document().page.marginTop - start.marginTop, 567, 25);
  EXPECT_NEAR(ruler->markerY(TWPVertRuler::Marker::TopMargin) - topBefore, cm, 1);
  // The text view has moved down along with the marker, so the ruler's zero and the first line of
  // text still agree.
  EXPECT_EQ(ruler->markerY(TWPVertRuler::Marker::TopMargin),
            w.WP()->viewport()->mapTo(&w, QPoint(0, 0)).y() - ruler->mapTo(&w, QPoint(0, 0)).y());
  EXPECT_TRUE(w.Document().body()->isModified());
  // The bottom margin: dragged down a centimetre (where the first page's text would end).
  const int bottom = ruler->markerY(TWPVertRuler::Marker::BottomMargin);
  // Makes sure that the pointer takes the bottom margin at this height before dragging, so a
  // failure here is not mistaken for a wrong margin.
  ASSERT_EQ(ruler->markerAt(QPoint(10, bottom)), TWPVertRuler::Marker::BottomMargin);
  drag(bottom, bottom + cm);
  // The edge moves towards the foot of the paper, so the margin gets smaller: the difference is
  // minus 567 twips.
  EXPECT_NEAR(w.Document().page.marginBottom - start.marginBottom, -567, 25);
  // Each drag is one step of the undo, and redo puts it back.
  w.WP()->undo();
  // The last drag is undone first, so the bottom margin is back while the top one is still a
  // centimetre larger.
  EXPECT_EQ(w.Document().page.marginBottom, start.marginBottom);
  EXPECT_NE(w.Document().page.marginTop, start.marginTop);
  w.WP()->undo();
  EXPECT_EQ(w.Document().page.marginTop, start.marginTop);
  w.WP()->redo();
  EXPECT_NEAR(w.Document().page.marginTop - start.marginTop, 567, 25);
  // A margin cannot leave the page without room for text.
  drag(ruler->markerY(TWPVertRuler::Marker::TopMargin), ruler->markerY(TWPVertRuler::Marker::BottomMargin) + 500);
  // The drag aims 500 pixels past the bottom margin and is held back so that at least 72 * 20 =
  // 1440 twips, an inch, are left for text; the one twip less allows for rounding.
  EXPECT_GE(w.Document().page.paperHeight - w.Document().page.marginTop - w.Document().page.marginBottom, 72 * 20 - 1);
  // Takes back the drag held at its limit, so the distances measured next are of an ordinary page.
  w.WP()->undo();
  // At 200 % the margins stand twice as far apart.
  const int at100 =
      ruler->markerY(TWPVertRuler::Marker::BottomMargin) - ruler->markerY(TWPVertRuler::Marker::TopMargin);
  w.findChild<QAction *>("miZoom200")->trigger();
  QCoreApplication::processEvents();
  EXPECT_NEAR(ruler->markerY(TWPVertRuler::Marker::BottomMargin) - ruler->markerY(TWPVertRuler::Marker::TopMargin),
              2 * at100, 2);
  // The page's margins are saved with the letter.
  const QString saved = folder.filePath("margins.rtf");
  ASSERT_TRUE(w.SaveFile(saved));
  RichDocument back;
  ASSERT_TRUE(ReadRtfFile(saved, back));
  // Compared exactly: the margins are kept in whole twips in memory and in the file, so no
  // rounding can come between them.
  EXPECT_EQ(back.page.marginTop, w.Document().page.marginTop);
  EXPECT_EQ(back.page.marginBottom, w.Document().page.marginBottom);
}

TEST_F(LetterWriter, TheBordersDialogFramesTheSelectedParagraphsInOneUndoStep) {
  TfWordProcessor w;
  w.resize(1000, 700);
  w.show();
  QTextCursor c = w.WP()->textCursor();
  c.insertText(QStringLiteral("First framed"));
  c.insertBlock();
  c.insertText(QStringLiteral("Second framed"));
  c.insertBlock();
  c.insertText(QStringLiteral("Left alone"));
  c.setPosition(0);
  // A cursor returned by find() stands at the end of the word it found, so the selection ends
  // after "Second", in the middle of that paragraph. A paragraph that is only partly selected is
  // framed as a whole.
  c.setPosition(w.Document().body()->find(QStringLiteral("Second")).position(), QTextCursor::KeepAnchor);
  w.WP()->setTextCursor(c);
  const auto block = [&w](const char *text) { return w.Document().body()->find(QLatin1String(text)).block(); };
  dialogs.expect(QStringLiteral("TWPValuesDialog"), QStringLiteral("WPParagraphBorderDlg1"))
      .answerFields(Ok, {{"Top", "Single"},
                         {"Bottom", "Double"},
                         {"Left", "None"},
                         {"Right", "Dotted"},
                         {"Width", 1.5},
                         {"Space", 2},
                         {"Colour", "Red"}});
  w.findChild<QAction *>("miFormatBorders")->trigger();
  dialogs.verify();
  // The dialog works in points and the border in twips: a width of 1.5 is 30 and a space of 2 is
  // 40. The same width, space and colour go to each side that has a line; only the kind of line
  // differs.
  const ParagraphBorder line{"brdrs", 30, 40, QColor(255, 0, 0)};
  for (const char *text : {"First", "Second"}) {
    SCOPED_TRACE(text);
    const ParagraphBorders b = paragraphBorders(block(text).blockFormat());
    EXPECT_EQ(b.sides[ParagraphBorders::Top], line);
    EXPECT_EQ(b.sides[ParagraphBorders::Bottom], (ParagraphBorder{"brdrdb", 30, 40, QColor(255, 0, 0)}));
    // "None" must leave a side with no border at all, not a line of width 0.
    EXPECT_FALSE(b.sides[ParagraphBorders::Left]);
    EXPECT_EQ(b.sides[ParagraphBorders::Right], (ParagraphBorder{"brdrdot", 30, 40, QColor(255, 0, 0)}));
  }
  EXPECT_FALSE(paragraphBorders(block("Left alone").blockFormat()).any());
  // The dialog opens on what the paragraph has.
  dialogs.expect(QStringLiteral("TWPValuesDialog"), QStringLiteral("WPParagraphBorderDlg1")).answerFields(Cancel);
  w.BordersDialog();
  dialogs.verify();
  // The dialog's fields arrive as a list of name and value pairs and are put in a map so that each
  // can be checked by its name.
  QVariantMap shown;
  for (const QVariant &field : dialogs.seen().last().fields.value(QStringLiteral("Fields")).toList())
    shown.insert(field.toMap().value("name").toString(), field.toMap().value("value"));
  EXPECT_EQ(shown.value("Top").toString(), "Single");
  EXPECT_EQ(shown.value("Bottom").toString(), "Double");
  EXPECT_EQ(shown.value("Left").toString(), "None");
  EXPECT_EQ(shown.value("Right").toString(), "Dotted");
  EXPECT_EQ(shown.value("Width").toDouble(), 1.5);
  EXPECT_EQ(shown.value("Colour").toString(), "Red");
  // Saved as rich text other programs read.
  const QString saved = folder.filePath("borders.rtf");
  ASSERT_TRUE(w.SaveFile(saved));
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The text searched for stops at \brdrcf, as the number after it is the colour's place in the
  // file's colour table and not a property of the border.
  EXPECT_TRUE(bytes.contains("\\brdrt\\brdrs\\brdrw30\\brsp40\\brdrcf")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("\\brdrb\\brdrdb\\brdrw30\\brsp40\\brdrcf")) << bytes.constData();
  // One undo takes the borders off both paragraphs.
  w.WP()->undo();
  EXPECT_FALSE(paragraphBorders(block("First").blockFormat()).any());
  EXPECT_FALSE(paragraphBorders(block("Second").blockFormat()).any());
}

TEST_F(LetterWriter, CodesShowParagraphMarksAndBlanksTogether) {
  TfWordProcessor w;
  QAction *codes = w.findChild<QAction *>("miCodes");
  // One item drives two things, the writer's own codes and the document's option to show tabs and
  // spaces. They are checked together both ways so that neither is left behind.
  codes->trigger();
  EXPECT_TRUE(w.WP()->codesShown());
  EXPECT_TRUE(w.WP()->document()->defaultTextOption().flags().testFlag(QTextOption::ShowTabsAndSpaces));
  codes->trigger();
  EXPECT_FALSE(w.WP()->codesShown());
  EXPECT_FALSE(w.WP()->document()->defaultTextOption().flags().testFlag(QTextOption::ShowTabsAndSpaces));
}

TEST_F(LetterWriter, AHyperlinkAndThePageLayoutSurviveSavingAndOpening) {
  TfWordProcessor w;
  w.WP()->textCursor().insertText(QStringLiteral("See "));
  dialogs.expect(QStringLiteral("TfInputHyperLink"))
      .answerFields(Ok, {{"Text", "our listings"}, {"HyperLink", "https://agency.example/listings"}});
  w.findChild<QAction *>("miInsertHyperLink")->trigger();
  w.WP()->textCursor().insertText(QStringLiteral(" today."));
  // The page dialog takes centimetres: 3.0 is 3 * 1440 / 2.54 = 1701 twips, the value read back at
  // the end. Choosing landscape also swaps the paper's sides, so that the width becomes the larger
  // one.
  dialogs.expect(QStringLiteral("TWPValuesDialog"), QStringLiteral("WPPagePropDlg1"))
      .answerFields(Ok, {{"MarginLeft", 3.0}, {"Orientation", "Landscape"}});
  w.findChild<QAction *>("miFormatPageLayout")->trigger();
  dialogs.verify();
  EXPECT_TRUE(w.Document().page.landscape);
  EXPECT_GT(w.Document().page.paperWidth, w.Document().page.paperHeight);
  const QString path = folder.filePath("link.rtf");
  ASSERT_TRUE(w.SaveFile(path));
  RichDocument back;
  ASSERT_TRUE(ReadRtfFile(path, back));
  EXPECT_EQ(back.body()->toPlainText(), QStringLiteral("See our listings today."));
  QString href;
  QString linked;
  // A link may be split over several text fragments, so their texts are joined. The exact match
  // shows that " today.", typed right after the link, did not become part of it.
  for (QTextBlock b = back.body()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) {
        href = it.fragment().charFormat().anchorHref();
        linked += it.fragment().text();
      }
  EXPECT_EQ(href, QStringLiteral("https://agency.example/listings"));
  EXPECT_EQ(linked, QStringLiteral("our listings"));
  EXPECT_EQ(back.page.marginLeft, 1701);
  EXPECT_TRUE(back.page.landscape);
}

TEST_F(LetterWriter, TheMergeFieldsMenuInsertsStandardFieldsAndEditingAsksToSave) {
  const QString path = writeTemplate("Welcome.rtf");
  TfVendaraWordProcessor w;
  EXPECT_NE(w.findChild<QMenu *>("MergeFields"), nullptr);
  // The menu actions are named "mf" and the letter code, which is how the tests find one whatever
  // caption it has.
  QAction *greeting = w.findChild<QAction *>("mfVEND_GREETING");
  ASSERT_NE(greeting, nullptr);
  ASSERT_TRUE(w.OpenFile(path));
  QTextCursor end = w.WP()->textCursor();
  end.movePosition(QTextCursor::End);
  w.WP()->setTextCursor(end);
  greeting->trigger();
  // The names come in document order, so the inserted field is last because the cursor was put at
  // the end.
  EXPECT_EQ(mergeFieldNames(w.Document().body()),
            (QStringList{"BUY_GREET", "DATE", "NOCODE", "PICTURE", "VEND_GREETING"}));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Changes")).answer(Yes);
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, path);
  w.show();
  EXPECT_TRUE(w.close());
  dialogs.verify();
  // Looked for in the raw file: the field has to be stored as a field instruction that can be
  // merged later, not as the name it shows.
  EXPECT_TRUE(fileBytes(path).contains("MERGEFIELD VEND_GREETING"));
}

// DoLetter shows the writer and waits until it is closed, so the button is pressed from the
// callback. The expected dialogs are in the order of the run: the question before it, the printer,
// and the question afterwards whose Yes closes the writer.
TEST_F(LetterWriter, PrintAllMergesEachRowIntoOneJobAndLogsEachLetter) {
  addBuyer(50, "Harper", "Dear Ann");
  addBuyer(51, "Ngata", "Kia ora Mere");
  const QString path = writeTemplate("Welcome.rtf");
  const QByteArray before = fileBytes(path);
  selectContacts({50, 51});
  const QString out = folder.filePath("letters.pdf");
  QString label;
  QString caption;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    // Read before the button is pressed, as printing steps through the rows and changes the label.
    label = w->findChild<QLabel *>("lRecordInfo")->text();
    caption = w->windowTitle();
    w->findChild<QPushButton *>("bbPrintAll")->click();
  });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print all Documents")).answer(Yes);
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", out}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print Finished, close?")).answer(Yes);
  EXPECT_TRUE(WordPr()->DoLetter(path, ReportDS()));
  dialogs.verify();
  EXPECT_EQ(label, QStringLiteral("1 of 2 Documents"));
  EXPECT_EQ(caption, QStringLiteral("Letter Writer - Merging - Welcome.rtf"));
  const QStringList pages = pdfText(out).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 2) << pdfText(out).toStdString();
  // The template's own "Dear " stands before the greeting "Dear Ann", hence the two. "Not Found!"
  // is what the field without a letter code prints.
  EXPECT_TRUE(pages[0].contains("Dear Dear Ann, on 5 March 2007 Not Found!")) << pages[0].toStdString();
  EXPECT_TRUE(pages[0].contains("Thank you for visiting.")) << pages[0].toStdString();
  EXPECT_TRUE(pages[1].contains("Dear Kia ora Mere, on 5 March 2007")) << pages[1].toStdString();
  // The picture field is left to itself: it shows its name.
  EXPECT_TRUE(pages[0].contains(QString::fromUtf8("«PICTURE»"))) << pages[0].toStdString();
  // An activity is described by the template's file name without its extension, so "Welcome.rtf"
  // is logged as "Welcome".
  EXPECT_EQ(letterActivities(50, "Welcome"), 1);
  EXPECT_EQ(letterActivities(51, "Welcome"), 1);
  // Merging never writes the template.
  EXPECT_EQ(fileBytes(path), before);
}

// A letter from the Contact Database: its rows filled from the highlight, then Print All. Every
// page is one highlighted contact's letter, in the order highlighted, with that contact's values
// and the template's text, whatever order the list shows them in.
TEST_F(LetterWriter, PrintAllOfAContactDatabaseHighlightGivesEachContactsLetterInTheOrderHighlighted) {
  // No two buyers share a value, so a page that took a single field from another contact's row
  // cannot match its expected text.
  const struct {
    int code;
    const char *title, *surname, *greeting, *add1, *add2;
  } buyers[] = {{50, "Ms A.", "Harper", "Dear Ann", "12 Kauri Street", "Remuera"},
                {51, "Mr J.", "Ngata", "Kia ora Hone", "3 Rata Road", "Ponsonby"},
                {52, "Dr P.", "Adler", "Dear Dr Adler", "9 Beach Parade", "Takapuna"},
                {53, "Mrs M.", "Zhou", "Dear May", "140 Great North Road", "Grey Lynn"},
                {54, "Mr T.", "Brown", "Dear Tom", "7 Hill Lane", "Epsom"}};
  for (const auto &b : buyers)
    addRow(QStringLiteral("CONTACT"), {{"Code", b.code},
                                       {"Tit_Init", b.title},
                                       {"Surname", b.surname},
                                       {"Greeting", b.greeting},
                                       {"Add1", b.add1},
                                       {"Add2", b.add2},
                                       {"Status", "B"},
                                       {"Sper", "A"}});
  // Each field but the last stands alone on a line, so the text of a page is the values in a known
  // order with nothing of the template between them.
  RichDocument doc = BlankLetter();
  QTextCursor c(doc.body());
  for (const char *field : {"BUY_TITLE", "BUY_ADD1", "BUY_ADD2"}) {
    insertMergeField(c, QLatin1String(field));
    c.insertBlock();
  }
  insertMergeField(c, QStringLiteral("DATE"));
  c.insertBlock();
  insertMergeField(c, QStringLiteral("BUY_GREET"));
  c.insertText(QStringLiteral(","));
  c.insertBlock();
  c.insertText(QStringLiteral("Thank you for coming to our open home."));
  const QString path = folder.filePath(QStringLiteral("Open home.rtf"));
  ASSERT_TRUE(WriteRtfFile(doc, path));

  // The list in surname order; four of its five rows highlighted in an order of their own.
  T__dmContactList &list = CreateContactListDS();
  // The list module is shared by the program, so it is released when the test leaves, also when an
  // ASSERT returns early.
  const auto freeList = qScopeGuard([] { FreeContactListDS(); });
  list.OpenList(BuildContactListStatement(TContactSelection{}, QString(), true), QStringLiteral("LowerSurname"), true);
  // Zhou, Harper, Brown, Ngata: neither the order of the codes nor that of the surnames, so pages
  // in either order would be noticed. Adler (52) is in the list but not highlighted.
  const QList<int> highlighted{53, 50, 54, 51};
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  // The rows go into the report module, so that module is made just before; the highlighted codes
  // alone decide which rows there are and in what order.
  ASSERT_TRUE(TContactBulk(list).FillReportRows(highlighted));

  const QString out = folder.filePath("letters.pdf");
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print all Documents")).answer(Yes);
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", out}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print Finished, close?")).answer(Yes);
  test::whenShown<TfVendaraWordProcessor>(
      [](TfVendaraWordProcessor *w) { w->findChild<QPushButton *>("bbPrintAll")->click(); });
  EXPECT_TRUE(WordPr()->DoLetter(path, ReportDS()));
  dialogs.verify();
  // The layout of the PDF text puts line breaks and runs of spaces between the words. They are
  // reduced to single spaces, so the comparison is of the words and their order.
  const auto words = [](const QString &text) { return text.simplified(); };
  const QStringList pages = pdfText(out).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), highlighted.size()) << pdfText(out).toStdString();
  for (int i = 0; i < highlighted.size(); ++i) {
    // The first page, for 53, must read "Mrs M. 140 Great North Road Grey Lynn 5 March 2007 Dear
    // May, Thank you for coming to our open home." The whole page is compared, so anything left
    // over from another letter fails as well.
    const auto &b = *std::find_if(std::begin(buyers), std::end(buyers),
                                  [&](const auto &row) { return row.code == highlighted[i]; });
    const QString expected =
        QStringLiteral("%1 %2 %3 5 March 2007 %4, Thank you for coming to our open home.")
            .arg(QLatin1String(b.title), QLatin1String(b.add1), QLatin1String(b.add2), QLatin1String(b.greeting));
    EXPECT_EQ(words(pages[i]), expected) << i;
    EXPECT_EQ(letterActivities(b.code, "Open home"), 1) << b.code;
  }
  // A contact in the list but not highlighted gets no letter and so no activity.
  EXPECT_EQ(letterActivities(52, "Open home"), 0);
}

// What Print All costs for each letter: the letter's own rows read and its activity written;
// nothing read again for an e-mail sender that nothing sends, and the activities checked for and
// written a batch at a time rather than one by one. The office prints, so the salesperson follows
// the rows as in the program.
TEST_F(LetterWriter, PrintAllRunsOnlyTheStatementsEachLetterNeeds) {
  UserPermission()->ActingAsOffice = true;
  // One batch for the whole run: a batch's commit is counted once, however slowly this build prints.
  const TLetterRun::BatchLength oneBatch(std::numeric_limits<qint64>::max());
  for (int code = 70; code < 96; ++code)
    addBuyer(code, "Harper", "Dear Ann");
  const QString path = writeTemplate("Welcome.rtf");
  // Prints a letter for each contact and returns how many statements the run took. A new writer is
  // made for each run, and its row links are undone at the end so that the next run starts as this
  // one did.
  const auto printAll = [&](const QList<int> &contacts) -> qint64 {
    selectContacts(contacts);
    ReportDS()->LinkSalespersonToRows();
    const auto unlink = qScopeGuard([] { ReportDS()->UnlinkSalesperson(); });
    TfVendaraWordProcessor w;
    EXPECT_TRUE(w.Load(path, true));
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Print all Documents")).answer(Yes);
    dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", folder.filePath("letters.pdf")}});
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Print Finished, close?")).answer(No);
    // Taken after the template is loaded, so what opening the writer costs is not counted as
    // printing.
    const db::StatementCount before = db::statementCount();
    EXPECT_TRUE(w.PrintAll());
    const qint64 ran = db::statementCount().run - before.run;
    dialogs.verify();
    // A run that stopped early would also be cheap, so the number of pages is checked before the
    // count is trusted. The same file is used for both runs, and each writes it anew.
    EXPECT_EQ(pdfText(folder.filePath("letters.pdf")).split(QLatin1Char('\f'), Qt::SkipEmptyParts).size(),
              contacts.size());
    return ran;
  };
  QList<int> many;
  // 23 contacts (73 to 95), none of them printed in the small run, so no letter is skipped as
  // already logged.
  for (int code = 73; code < 96; ++code)
    many << code;
  const qint64 few = printAll({70, 71, 72});
  const qint64 more = printAll(many);
  // The difference of the two runs takes out what a run costs once, whatever its length, and
  // leaves the cost of the 20 further letters. With 3 letters at 12 statements and 23 at 27, a
  // letter costs (27 - 12) / 20 = 0.75.
  const double perLetter = double(more - few) / double(many.size() - 3);
  // Each letter: its activity's row (SQLite: an insert of the batch's prepared statement; a server
  // takes the batch's rows in a few statements), the check for those already logged made once a
  // batch; the letters' contacts are read ahead, all at once. Checking for each letter's activity
  // on its own, reading the contact or the salesperson again at every letter, or committing each
  // activity on its own, goes past it.
  const double most = db::engineOf(kKivo) == db::Engine::SQLite ? 0.75 : 0.25;
  // The limit lets 20 further letters take at most 15 statements on SQLite and 5 on a server, so a
  // single extra statement for each letter goes well past it.
  EXPECT_LE(perLetter, most) << few << " statements for 3 letters, " << more << " for " << many.size();
  // The economy must not lose activities: over the two runs each of the 26 contacts has exactly
  // one.
  for (int code = 70; code < 96; ++code) {
    EXPECT_EQ(letterActivities(code, "Welcome"), 1) << code;
  }
}

// A letter writer whose merge fails at the second letter of Print All, as a database gone from
// under the run would.
class LetterWriterFailingPrintAll : public TfVendaraWordProcessor {
public:
  using TfVendaraWordProcessor::Records;
  // The count goes up only while Print All runs, so merges made on loading do not use it up. Once
  // it has gone past 2 on the way, or the run has ended, merges go through as usual, which lets
  // the test go on using the same writer.
  void MergeRecord(bool refreshImages) override {
    if (PrintingAll() && ++m_printed == 2)
      throw db::DbError(db::DbErrorKind::Connection, QStringLiteral("The server went away"));
    TfVendaraWordProcessor::MergeRecord(refreshImages);
  }

private:
  // Merges made by Print All so far, the failing one included.
  int m_printed = 0;
};

// Print All reads the letters' contacts ahead; stopped by a failure part-way it lets go of them
// as it does at the end of a whole run, so a contact another workstation changes afterwards shows
// its new values when the writer comes to its row.
TEST_F(LetterWriter, PrintAllStoppedByAFailureLetsGoOfTheContactsItReadAhead) {
  addBuyer(50, "Harper", "Dear Ann");
  addBuyer(51, "Ngata", "Kia ora Mere");
  addBuyer(52, "Adler", "Dear Dr Adler");
  const QString path = writeTemplate("Welcome.rtf");
  selectContacts({50, 51, 52});
  LetterWriterFailingPrintAll w;
  ASSERT_TRUE(w.Load(path, true));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print all Documents")).answer(Yes);
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", folder.filePath("letters.pdf")}});
  // The error must come out of PrintAll to its caller, with the clean-up done on the way.
  EXPECT_THROW(w.PrintAll(), db::DbError);
  dialogs.verify();
  // The first letter was printed before the failure and must be logged, although the batch it
  // belonged to was cut short; the second was not merged and is not logged.
  EXPECT_EQ(letterActivities(50, "Welcome"), 1);
  EXPECT_EQ(letterActivities(51, "Welcome"), 0);

  // The change is made through a second set-up of the database, as from another machine, so this
  // writer's own data module is told nothing of it.
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  ASSERT_NO_FATAL_FAILURE(
      test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("CONTACT"), 52, "Greeting", "Dear Pat"));
  db::Dataset *records = w.Records();
  ASSERT_TRUE(records->locate(QStringLiteral("Contact"), 52));
  // Locating the row and merging by hand stands in for moving to it in the window. If the contacts
  // read ahead were still held, the greeting would be the old "Dear Dr Adler".
  w.MergeRecord(true);
  EXPECT_EQ(w.FieldValue(QStringLiteral("BUY_GREET")).toStdString(), "Dear Pat");
}

TEST_F(LetterWriter, PrintAllGivesEachLetterItsOwnValuesAndOneActivityAlsoWhenRowsRepeatAValue) {
  // Two rows with the same greeting, one with none after them, then another: each letter shows its
  // own row's values, the one letter writer document merged again for each.
  addBuyer(60, "Harper", "Dear Ann");
  addBuyer(61, "Harper", "Dear Ann");
  addBuyer(62, "Nobody", "");
  addBuyer(63, "Ngata", "Kia ora Mere");
  // This letter was already logged for 62 today: it is not logged twice.
  ASSERT_TRUE(AddActivityNow(62, 0, QStringLiteral("L"), false, true, QStringLiteral("Welcome")));
  const QString path = writeTemplate("Welcome.rtf");
  selectContacts({60, 61, 62, 63});
  const QString out = folder.filePath("letters.pdf");
  QString label;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    w->findChild<QPushButton *>("bbPrintAll")->click();
    // The click returns when the run is over, so the label shows where it ended: on the last of
    // the four rows.
    label = w->findChild<QLabel *>("lRecordInfo")->text();
  });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print all Documents")).answer(Yes);
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", out}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print Finished, close?")).answer(Yes);
  EXPECT_TRUE(WordPr()->DoLetter(path, ReportDS()));
  dialogs.verify();
  EXPECT_EQ(label, QStringLiteral("4 of 4 Documents"));
  const QStringList pages = pdfText(out).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 4) << pdfText(out).toStdString();
  for (int i : {0, 1}) {
    EXPECT_TRUE(pages[i].contains("Dear Dear Ann, on 5 March 2007 Not Found!")) << pages[i].toStdString();
  }
  // With no greeting the field merges to nothing. The check for "Ann" matters as the letter before
  // had that greeting in the same document, and a field skipped because its value is empty would
  // still show it.
  EXPECT_TRUE(pages[2].contains(", on 5 March 2007 Not Found!")) << pages[2].toStdString();
  EXPECT_FALSE(pages[2].contains("Ann")) << pages[2].toStdString();
  EXPECT_TRUE(pages[3].contains("Dear Kia ora Mere, on 5 March 2007 Not Found!")) << pages[3].toStdString();
  for (int contact : {60, 61, 62, 63}) {
    EXPECT_EQ(letterActivities(contact, "Welcome"), 1) << contact;
  }
  db::Table t(QStringLiteral("ACTIVITY"));
  t.open();
  // Three activities are new and one was there before the run, for 62; five would mean that it had
  // been logged again.
  EXPECT_EQ(t.recordCount(), 4);
  for (t.first(); !t.eof(); t.next()) {
    // These rows have no listing, so it is stored as 0. A code above 0 shows that each activity
    // got a number, also when it was written as one of a batch.
    EXPECT_EQ(t.field("Listing").asInteger(), 0);
    EXPECT_EQ(t.field("ShowOn").asString(), QStringLiteral("N"));
    EXPECT_GT(t.field("Code").asInteger(), 0);
  }
}

// The writer leaves aside the tables a letter does not name, so that stepping does not read them.
// This checks the three things that could go wrong: a named table that lags behind, a table first
// read late that shows the wrong row, and a table still aside when the writer has gone.
TEST_F(LetterWriter, AfterEveryStepALetterShowsItsOwnRowOfEachTableItNamesAndOfAnyTableReadLater) {
  selectListingLetters();
  // What each letter code shows at row n.
  const auto expected = [](const QString &code, int n) {
    const QHash<QString, QString> values{{"STREET", QStringLiteral("Street %1").arg(n)},
                                         {"VEND_GREETING", QStringLiteral("Vendor %1").arg(n)},
                                         {"AD_HEADING", QStringLiteral("Heading %1").arg(n)},
                                         {"BUY_GREET", QStringLiteral("Buyer %1").arg(n)},
                                         {"CODE", QStringLiteral("R00%1").arg(n)}};
    // A code that is not in the table falls back to the date, which serves the DATE case: it is
    // the same at every row.
    return values.value(code, QStringLiteral("5 March 2007"));
  };
  const QStringList allCodes{"STREET", "VEND_GREETING", "AD_HEADING", "BUY_GREET", "CODE"};
  const struct {
    const char *what;
    QStringList fields;
  } cases[] = {
      {"a property field", {"STREET"}},
      {"a field of the listing's vendor (a table following a table)", {"VEND_GREETING"}},
      {"the advert and the buyer", {"AD_HEADING", "BUY_GREET"}},
      {"no table at all", {"DATE"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = writeFieldsTemplate(QStringLiteral("Fields.rtf"), c.fields);
    {
      // The writer has a block of its own because putting the tables back happens when it is
      // destroyed, and the checks after the block depend on that.
      TfVendaraWordProcessor w;
      ASSERT_TRUE(w.Load(path, true));
      // Loading stands on row 1. MoveTo(2) is the step to the next row, so the loop visits rows 1,
      // 2 and 3 in turn.
      for (int n = 1; n <= 3; ++n) {
        if (n > 1)
          w.MoveTo(2);
        // The letter as it prints: each field as the text it shows.
        const std::unique_ptr<QTextDocument> printed(w.Document().body()->clone());
        // The fields are turned into text in a clone, as the writer's own document needs them as
        // fields for the next row.
        replaceMergeFieldsAsShown(printed.get(), false);
        const QString letter = printed->toPlainText();
        for (const QString &field : c.fields)
          EXPECT_TRUE(letter.contains(expected(field, n)))
              << field.toStdString() << " at row " << n << ": " << letter.toStdString();
        // The advert is read at each row only by a letter that names it.
        EXPECT_EQ(ReportDS()->SetAside(ReportDS()->AdText), !c.fields.contains("AD_HEADING")) << n;
      }
      // Tables first read after two steps show the row the letter stands on, and follow it from then on.
      for (const QString &code : allCodes)
        EXPECT_EQ(w.FieldValue(code), expected(code, 3)) << code.toStdString();
      // MoveTo(0) goes back to the first row. All five tables have been read by now, so each has
      // to follow the step, also in the case whose letter names no table.
      w.MoveTo(0);
      for (const QString &code : allCodes)
        EXPECT_EQ(w.FieldValue(code), expected(code, 1)) << code.toStdString();
      // On to the last row, which is where the module is expected to stand once the writer has
      // gone.
      w.MoveTo(3);
    }
    // Once the writer is gone every table is back, on the last row, for whatever reads the module next.
    TReportDS &module = *ReportDS();
    for (db::Dataset *table : std::initializer_list<db::Dataset *>{&module.Listings, &module.Prop, &module.Vendor,
                                                                   &module.AdText, &module.Contact, &module.Spers}) {
      EXPECT_FALSE(module.SetAside(*table)) << table->displayName().toStdString();
      EXPECT_TRUE(table->isActive()) << table->displayName().toStdString();
    }
    EXPECT_EQ(module.Prop.field("Street").asString(), QStringLiteral("Street 3"));
    EXPECT_EQ(module.Vendor.field("Greeting").asString(), QStringLiteral("Vendor 3"));
    EXPECT_EQ(module.AdText.field("Heading").asString(), QStringLiteral("Heading 3"));
    EXPECT_EQ(module.Contact.field("Greeting").asString(), QStringLiteral("Buyer 3"));
    // The listings name salesperson "A", whose row comes with the fixture's tables; the letters
    // here never ask for it, so it is a table that is brought back without having been used.
    EXPECT_EQ(module.Spers.field("Surname").asString(), QStringLiteral("Adams"));
  }
}

// A letter to a buyer's greeting is still logged for the listing's vendor. As the letter names
// neither table, the vendor has to be found for the activity although stepping did not read it.
TEST_F(LetterWriter, PrintAllOfListingLettersLogsEachVendorWithTheActivityRulesValuesWhenTheLetterNamesNoListingTable) {
  selectListingLetters();
  // The buyer's greeting only: neither the listing nor its vendor is named by the letter.
  const QString path = writeFieldsTemplate(QStringLiteral("Welcome.rtf"), {"BUY_GREET"});
  const QString out = folder.filePath("letters.pdf");
  test::whenShown<TfVendaraWordProcessor>(
      [&](TfVendaraWordProcessor *w) { w->findChild<QPushButton *>("bbPrintAll")->click(); });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print all Documents")).answer(Yes);
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", out}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Print Finished, close?")).answer(Yes);
  EXPECT_TRUE(WordPr()->DoLetter(path, ReportDS()));
  dialogs.verify();
  const QStringList pages = pdfText(out).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 3) << pdfText(out).toStdString();
  for (int n = 1; n <= 3; ++n)
    EXPECT_TRUE(pages[n - 1].contains(QStringLiteral("Buyer %1").arg(n))) << pages[n - 1].toStdString();

  // What the activity rules make of a letter activity, written by hand through a table of its own.
  {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    ASSERT_TRUE(t.append());
    // Contact 99 and listing 9 belong to none of the letters, so this row can be told from theirs.
    t.field("Contact").setAsInteger(99);
    t.field("Listing").setAsInteger(9);
    t.field("TypeID").setAsString(QStringLiteral("L"));
    t.field("Description").setAsString(QStringLiteral("Welcome"));
    t.field("Completed").setYes(true);
    t.field("ShowOn").setYes(false);
    t.field("Date_").setAsDate(RuleNow().date());
    // The rules are called by hand before the post because this is a plain table of the test's
    // own. They fill in fields that are not set here, and the letters' rows are compared with the
    // result.
    BeforePostActivity(t);
    ASSERT_TRUE(t.post());
  }
  const QList<QMap<QString, QString>> rows = activityRows();
  ASSERT_EQ(rows.size(), 4);
  // The letters' rows: one a listing, to its vendor, numbered in turn, the others' fields as the rules
  // make them.
  QMap<QString, QString> reference = rows[3];
  // The rows are in Code order and this one was written last, so it should be the fourth; the
  // check makes sure before it is used as the model for the others.
  ASSERT_EQ(reference.value("Contact"), QStringLiteral("99"));
  const int first = rows[0].value("Code").toInt();
  // Only the contact, the listing and the number may differ from the model. For n = 2 they are 22,
  // 2 and one more than the first code. The whole map is compared, so a field that a letter's row
  // has too many or too few fails as well.
  for (int n = 1; n <= 3; ++n) {
    QMap<QString, QString> want = reference;
    want.insert("Contact", QString::number(20 + n));
    want.insert("Listing", QString::number(n));
    want.insert("Code", QString::number(first + n - 1));
    EXPECT_EQ(rows[n - 1], want) << n;
  }
  // The hand-written row takes the next number after the batch, so the batch used up exactly
  // three.
  EXPECT_EQ(reference.value("Code").toInt(), first + 3);
  // A field empty in the model and in the letters would compare as equal, so the ones that matter
  // are checked to be there at all.
  for (const char *field : {"Sys_no", "TypeID", "Description", "Completed", "ShowOn", "Date_"})
    EXPECT_TRUE(reference.contains(QLatin1String(field))) << field;
  EXPECT_EQ(reference.value("Completed"), QStringLiteral("Y"));
  EXPECT_EQ(reference.value("ShowOn"), QStringLiteral("N"));
}

TEST_F(LetterWriter, OneLetterPrintedFromTheNavigatorGoesToThatRowsContact) {
  addBuyer(50, "Harper", "Dear Ann");
  addBuyer(51, "Ngata", "Kia ora Mere");
  // The name is in capitals on purpose: the activity is described as "Vendor thank you", with a
  // capital at the start and small letters after it.
  const QString path = writeTemplate("VENDOR THANK YOU.rtf");
  selectContacts({50, 51});
  const QString out = folder.filePath("one.pdf");
  QString label;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    // The step to the second row comes before printing, so both the page and the activity have to
    // follow the navigator and not the first row.
    w->findChild<QToolButton *>("dbNavNext")->click();
    label = w->findChild<QLabel *>("lRecordInfo")->text();
    w->findChild<QPushButton *>("bbPrint")->click();
    // Printing a single letter leaves the writer open, and ShowWordVendaraProcessor returns when
    // it is closed.
    w->close();
  });
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", out}});
  EXPECT_TRUE(ShowWordVendaraProcessor(path, true, false));
  dialogs.verify();
  EXPECT_EQ(label, QStringLiteral("2 of 2 Documents"));
  EXPECT_TRUE(pdfText(out).contains("Dear Kia ora Mere")) << pdfText(out).toStdString();
  EXPECT_EQ(letterActivities(51, "Vendor thank you"), 1);
  EXPECT_EQ(letterActivities(50, "Vendor thank you"), 0);
}

TEST_F(LetterWriter, ATemplateOpenedForEditingShowsItsFieldsAndNoMergePanels) {
  const QString path = writeTemplate("Welcome.rtf");
  // The flags start at the values that fail, so the test does not pass if the callback is never
  // run.
  bool panelsHidden = false;
  bool markersShown = false;
  bool markersHiddenByTheMenu = false;
  QString caption;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    caption = w->windowTitle();
    panelsHidden =
        !w->findChild<QWidget *>("pDataControls")->isVisible() && !w->findChild<QWidget *>("pDataButtons")->isVisible();
    markersShown =
        insertPointsShown(w->Document().body()) && w->findChild<QAction *>("miViewInsertPoints")->isChecked();
    w->findChild<QAction *>("miViewInsertPoints")->trigger();
    // The same check on the document after the menu item has been triggered once: the field
    // markers are drawn by the document, so the item's tick alone would not show that they are
    // gone.
    markersHiddenByTheMenu = !insertPointsShown(w->Document().body());
    // Showing or hiding the markers is no change to the letter: closing asks nothing.
    w->close();
  });
  EXPECT_FALSE(ShowWordVendaraProcessor(path, false, false));
  EXPECT_EQ(caption, QStringLiteral("Letter Writer - Welcome.rtf"));
  EXPECT_TRUE(panelsHidden);
  EXPECT_TRUE(markersShown);
  EXPECT_TRUE(markersHiddenByTheMenu);
  EXPECT_TRUE(dialogs.seen().isEmpty());
}

TEST_F(LetterWriter, AMenuFileNamesTheFieldsByDataPathAndReportsItsFailingLines) {
  const QString menuFile = folder.filePath("kivo.menu");
  QFile f(menuFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Three heading lines come first, the third naming the groups; then each line has a group, a
  // data path, a letter code, a caption and a kind. A caption with spaces is put in quotes. The
  // first entry stops after its code, and the last has a kind that is neither text nor object.
  f.write(
      "TReportDS\r\nTmpDS\r\nBuyer,Pictures\r\n"
      "Buyer Contact.Greeting BUY_GREET\r\n"
      "Buyer Contact.Surname BUY_GREET \"Surname as greeting\" text\r\n"
      "Pictures Listings.Photo PHOTO Photo object\r\n"
      "Buyer Contact.Nothing ODD Odd other\r\n");
  // Closed so that the bytes are in the file before the writer reads it.
  f.close();
  SetMergeMenuFileName(menuFile);
  // The menu file's name is set for the whole program, so it is put back however the test ends;
  // otherwise later writers would read this file.
  const auto restore = qScopeGuard([] { SetMergeMenuFileName(QString()); });
  addBuyer(50, "Harper", "Dear Ann");
  selectContacts({50});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Failed on Line 3"));
  TfVendaraWordProcessor w;
  dialogs.verify();
  // The failing line is left out and the rest are kept. The entries keep the numbers of their
  // lines, so the first one left is number 2.
  ASSERT_EQ(w.MenuEntries().size(), 3);
  EXPECT_EQ(w.MenuEntries().first().number, 2);
  w.findChild<QAction *>("mfBUY_GREET")->trigger();
  w.findChild<QAction *>("mfPHOTO")->trigger();
  // A line with an unknown kind is not refused when the file is read: its item is there, and the
  // message comes when it is chosen.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Invalid Field Type"));
  w.findChild<QAction *>("mfODD")->trigger();
  dialogs.verify();
  // Only the text item has put in a merge field. PHOTO puts in a picture, and the invalid one
  // nothing.
  EXPECT_EQ(mergeFieldNames(w.Document().body()), QStringList{"BUY_GREET"});
  // The menu file gives this code the surname as its data, and that goes before the letter code's
  // own, which would give "Dear Ann".
  EXPECT_EQ(w.FieldValue("BUY_GREET"), QStringLiteral("Harper"));
  EXPECT_EQ(w.FieldValue("NOCODE"), QStringLiteral("Not Found!"));
  // A data path is a table and a field with a point between them; without the point there is
  // nothing to look up.
  EXPECT_EQ(w.DataPathValue("NoPoint"), QStringLiteral("Not Found!"));
  // The picture keeps its data path as its description, so a merge can refresh it.
  const QString path = folder.filePath("photo.rtf");
  ASSERT_TRUE(w.SaveFile(path));
  EXPECT_TRUE(fileBytes(path).contains("Listings.Photo"));
}

// The shipped merge-field menu file: the plain-text editor's groups and captions over the letter
// codes' data, put into the letters folder, so the writer's menu reads "Contact > Greeting" (not
// table and code names) and a template merges as it did without it.
TEST_F(LetterWriter, TheShippedMenuFileGivesTheEditorsCaptionsAndMergesAsTheLetterCodes) {
  const QString shipped = ShippedDataFolder() + QStringLiteral("kivo.menu");
  QFile f(shipped);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << shipped.toStdString();
  const MergeMenu menu = ReadMergeMenu(f.readAll());
  ASSERT_TRUE(menu.ok);
  EXPECT_TRUE(menu.failedLines.isEmpty());
  EXPECT_EQ(menu.dataModule, "ReportDS");
  EXPECT_EQ(menu.groups, QStringList({"Listing", "Vendor", "Contact", "Current Sper", "Listing Sper", "System"}));
  const QList<MergeFieldItem> &items = MergeFieldItems();
  const QList<report::LetterCode> codes = report::ReadLetterCodes(QStringLiteral("RE"));
  ASSERT_EQ(menu.entries.size(), items.size());
  // Compared entry by entry in order, so a caption added to the plain-text editor without a line
  // in the menu file, or the other way round, shows up here.
  for (int i = 0; i < items.size(); ++i) {
    const MergeMenuEntry &e = menu.entries[i];
    EXPECT_EQ(e.group, QString::fromUtf8(items[i].group)) << i;
    EXPECT_EQ(e.caption, QString::fromUtf8(items[i].caption)) << i;
    EXPECT_EQ(e.mergeName, QString::fromUtf8(items[i].code)) << i;
    EXPECT_EQ(e.kind, MergeMenuEntry::Text) << i;
    // The data path has to be the one of the letter code with the same name: its FileID, a point
    // and its Field, or empty for a code without a FileID.
    const auto code = std::find_if(codes.cbegin(), codes.cend(),
                                   [&](const report::LetterCode &c) { return c.Display_Name == e.mergeName; });
    ASSERT_NE(code, codes.cend()) << e.mergeName.toStdString();
    EXPECT_EQ(e.dataPath, code->FileID.isEmpty() ? QString() : code->FileID + u'.' + code->Field) << i;
  }

  // Put into the letters folder at start, where the writer finds it.
  kivoIni().writeString("Setup", "WPDir", folder.filePath("wp"));
  // The names returned are those of the files put in place by this call. The second call, further
  // down, returns none, as a file that is already there is kept.
  EXPECT_EQ(InstallShippedMergeMenu(), QStringList{"kivo.menu"});
  const QString installed = kivoIni().GetWPDir() + QStringLiteral("kivo.menu");
  ASSERT_TRUE(QFileInfo::exists(installed));
  EXPECT_TRUE(InstallShippedMergeMenu().isEmpty()) << "never replaced";
  SetMergeMenuFileName(installed);
  const auto restore = qScopeGuard([] { SetMergeMenuFileName(QString()); });
  addBuyer(50, "Harper", "Dear Ann");
  selectContacts({50});
  TfVendaraWordProcessor w;
  // A group's submenu is named "MergeFields" followed by the name of the group.
  auto *contact = w.findChild<QMenu *>("MergeFieldsContact");
  ASSERT_NE(contact, nullptr);
  QStringList captions;
  for (QAction *a : contact->actions())
    captions << a->text();
  // The doubled && is how Qt writes a plain ampersand in a menu; a single one would mark the next
  // character as the shortcut.
  EXPECT_EQ(captions.mid(0, 3), QStringList({"Name", "Greeting", "Titile && Initials"}));
  EXPECT_EQ(w.findChild<QAction *>("mfVEND_T&I")->text(), "Title && Initials");
  ASSERT_TRUE(w.Load(writeTemplate("Welcome.rtf"), true));
  EXPECT_EQ(w.FieldValue("BUY_GREET"), "Dear Ann");
  EXPECT_EQ(w.FieldValue("DATE"), "5 March 2007");
  EXPECT_EQ(w.FieldValue("NOCODE"), "Not Found!");
}

TEST_F(LetterWriter, AMissingTemplateSaysSoAndNothingIsPrinted) {
  // The rows are empty, but what stops the letter is the template: it is opened first, the message
  // names the file, and DoLetter returns false.
  selectContacts({});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Letter.RTF could not be opened"));
  EXPECT_FALSE(WordPr()->DoLetter(folder.filePath("Letter.RTF"), ReportDS()));
  dialogs.verify();
}

// File, Print Setup of the merge writer chooses the printer once; Print then starts from it.
TEST_F(LetterWriter, PrintSetupChoosesThePrinterThatPrintStartsFrom) {
  addBuyer(50, "Harper", "Dear Ann");
  const QString path = writeTemplate("Welcome.rtf");
  selectContacts({50});
  const QString out = folder.filePath("setup.pdf");
  bool offered = false;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    QAction *setup = w->findChild<QAction *>("miFilePrintSetup");
    offered = setup && setup->isVisible() && setup->isEnabled();
    // Each answer is queued just before the action that asks for it. The first names the output
    // file, the second gives none.
    dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(Ok, {{"outputFile", out}});
    if (setup)
      setup->trigger();
    dialogs.expect(QStringLiteral("TPrintDialog")).answer(Ok);
    w->findChild<QPushButton *>("bbPrint")->click();
    w->close();
  });
  EXPECT_TRUE(WordPr()->DoLetter(path, ReportDS()));
  dialogs.verify();
  EXPECT_TRUE(offered);
  ASSERT_EQ(dialogs.seen().size(), 2);
  // The second dialog opened with the file chosen in Print Setup already filled in, and with no
  // other answer the letter was printed there.
  EXPECT_EQ(dialogs.seen().at(1).fields.value("outputFile").toString(), out);
  EXPECT_TRUE(QFileInfo::exists(out));
  EXPECT_EQ(letterActivities(50, "Welcome"), 1);
}

// Merging fills the template with one contact's values: Ctrl+S (or File) never writes that over
// the template; Save As a new file stays, and editing a template still saves it in place.
TEST_F(LetterWriter, TheMergeWriterHasNoSaveOverItsTemplate) {
  addBuyer(50, "Harper", "Dear Ann");
  const QString path = writeTemplate("Welcome.rtf");
  const QByteArray before = fileBytes(path);
  selectContacts({50});
  const QString copy = folder.filePath("Ann.rtf");
  // Starts as true, the value that fails, so a callback that did not run is noticed; the flag for
  // Save As starts as false for the same reason.
  bool saveOffered = true;
  bool saveAsOffered = false;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    QAction *save = w->findChild<QAction *>("miFileSave");
    QAction *saveAs = w->findChild<QAction *>("miFileSaveAs");
    saveOffered = save && save->isVisible() && save->isEnabled();
    saveAsOffered = saveAs && saveAs->isVisible() && saveAs->isEnabled();
    w->activateWindow();
    // Qt gives a key shortcut to the active window, so without this wait Ctrl+S might reach no
    // action at all and the test would prove nothing.
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->WP(), Qt::Key_S, Qt::ControlModifier);
    // The action is triggered directly as well as by its key: hiding it in the menu is not enough
    // if it still works when called.
    if (save)
      save->trigger();
    dialogs.expect(QStringLiteral("saveFile")).answer(Ok, copy);
    saveAs->trigger();
    w->close();
  });
  // Nothing is printed, so the result is left alone; the files are what is checked.
  WordPr()->DoLetter(path, ReportDS());
  dialogs.verify();
  EXPECT_FALSE(saveOffered);
  EXPECT_TRUE(saveAsOffered);
  EXPECT_EQ(fileBytes(path), before) << "the template was written over";
  // The copy holds the merged values as the letter showed them, so it is one contact's letter and
  // not a second template.
  EXPECT_TRUE(fileBytes(copy).contains("Dear Ann"));
  // Opened for editing, Save writes the template itself.
  TfVendaraWordProcessor edit;
  ASSERT_TRUE(edit.Load(path, false));
  QAction *save = edit.findChild<QAction *>("miFileSave");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isVisible() && save->isEnabled());
  edit.WP()->textCursor().insertText(QStringLiteral("Edited. "));
  save->trigger();
  EXPECT_TRUE(fileBytes(path).contains("Edited."));
}

// ---- Merged letters by e-mail

// The leaf parts of a received message: type and decoded body, depth first.
QList<std::pair<QString, QByteArray>> letterLeaves(GMimeObject *part) {
  // A multipart adds its children's leaves and not itself, so the places in the result are those
  // of the parts a reader sees: for a letter with a picture and an attachment they are plain text,
  // HTML, picture, attachment.
  QList<std::pair<QString, QByteArray>> out;
  if (GMIME_IS_MULTIPART(part)) {
    for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(part)); ++i)
      out += letterLeaves(g_mime_multipart_get_part(GMIME_MULTIPART(part), i));
    return out;
  }
  QByteArray body;
  // A leaf that is not a plain MIME part, such as a message within the message, is listed with its
  // type and an empty body.
  if (GMIME_IS_PART(part)) {
    GMimeStream *mem = g_mime_stream_mem_new();
    // Writing the content out through its wrapper undoes the transfer encoding, so the bytes are
    // the real text or picture and not base64.
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(part)), mem);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    // Copied here because the byte array belongs to the stream and goes with it at the unref
    // below.
    body = QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(mem);
  }
  char *type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));  // the caller's to free
  out.append({QString::fromUtf8(type), body});
  g_free(type);
  return out;
}

// The plain-text part of a received message.
QString plainTextOf(const QByteArray &data) {
  const MimeMessage parsed = MimeMessage::Parse(data);
  if (parsed.IsNull())
    return {};
  // The first text/plain leaf is taken. The letter's own text comes before its attachments, so an
  // attached text file is not mistaken for it.
  for (const auto &[type, body] : letterLeaves(g_mime_message_get_mime_part(parsed.gmime())))
    if (type == QLatin1String("text/plain"))
      return QString::fromUtf8(body);
  return {};
}

class LetterWriterEmail : public LetterWriter {
protected:
  void SetUp() override {
    LetterWriter::SetUp();
    // The sender's address. Server and security are set in useServer, as the port is known only
    // once the server runs.
    kivoIni().writeString("Email", "Address", "office@agency.example");
  }
  void useServer(test::LoopbackSmtpServer &smtp, const QStringList &options = {}) {
    // The ASSERT leaves this helper and not the test that called it; the settings below are then
    // not written, and the failure is reported with the server's own message.
    ASSERT_TRUE(smtp.start(QStringList{"--security", "none"} + options)) << smtp.problem().toStdString();
    kivoIni().writeString("Email", "Server", smtp.hostAndPort());
    kivoIni().writeString("Email", "Security", "None");
  }
  // An empty email makes a contact without an address, who can still be sent a printed letter.
  static void addBuyerWithEmail(int code, const char *surname, const char *greeting, const char *email) {
    addRow(QStringLiteral("CONTACT"), {{"Code", code},
                                       {"Surname", surname},
                                       {"Greeting", greeting},
                                       {"EMail", email},
                                       {"Status", "B"},
                                       {"Sper", "A"}});
  }
  // A letter with the greeting field, a picture and a line of text.
  QString writePictureTemplate(const QString &name) {
    RichDocument doc = BlankLetter();
    QTextCursor c(doc.body());
    c.insertText(QStringLiteral("Dear "));
    insertMergeField(c, QStringLiteral("BUY_GREET"));
    c.insertText(QStringLiteral(","));
    c.insertBlock();
    // The picture is made here and stored as PNG. The mail is expected to carry it as JPEG, so its
    // bytes cannot be compared, only decoded.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Picture picture;
    picture.data = png;
    insertPicture(c, picture);
    c.insertBlock();
    c.insertText(QStringLiteral("Thank you for visiting."));
    const QString path = folder.filePath(name);
    EXPECT_TRUE(WriteRtfFile(doc, path));
    return path;
  }
  // Walking the rows moves the report module's current row, so this is called after the writer has
  // closed.
  static QList<int> rowsLeft() {
    QList<int> out;
    db::Dataset &tmp = ReportDS()->Tmp;
    for (tmp.first(); !tmp.eof(); tmp.next())
      out << tmp.field("Contact").asInteger();
    return out;
  }
};

TEST_F(LetterWriterEmail, EmailAllSendsEachMergedLetterAsHtmlWithItsPictureAndDropsTheRowsSent) {
  test::LoopbackSmtpServer smtp;
  useServer(smtp);
  addBuyerWithEmail(50, "Harper", "Dear Ann", "ann@example.com");
  addBuyerWithEmail(51, "Ngata", "Kia ora Mere", "");
  addBuyerWithEmail(52, "Cole", "Dear Cara", "cara@example.com");
  const QString path = writePictureTemplate("Welcome.rtf");
  const QString priceList = folder.filePath("Price list.pdf");
  {
    // The block closes the file, so its content is on disk before it is attached.
    QFile f(priceList);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 prices\n");
  }
  selectContacts({50, 51, 52});
  // All start as false, so a callback that does not run fails the checks.
  bool emailEnabled = false, emailAllEnabled = false, attachShown = false;
  QStringList labels;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    emailEnabled = w->findChild<QPushButton *>("bbEmail")->isEnabled();
    emailAllEnabled = w->findChild<QPushButton *>("bbEmailAll")->isEnabled();
    attachShown = w->findChild<QPushButton *>("bbEmailAttachments")->isVisibleTo(w);
    // A price list attached goes with every letter.
    test::whenShown<TfEmailAttachments>([&](TfEmailAttachments *d) {
      // The file dialog is answered from inside the attachments dialog, whose own steps were
      // registered before the button that opens it is pressed.
      dialogs.expect(QStringLiteral("openFiles")).answerFiles({priceList});
      d->aAdd->trigger();
      d->accept();
    });
    w->findChild<QPushButton *>("bbEmailAttachments")->click();
    test::whenShown<TfEmailSubjectDelay>([](TfEmailSubjectDelay *d) {
      d->findChild<QLineEdit *>("eSubject")->setText(QStringLiteral("Welcome to the agency"));
      // No pause between the letters, so the test does not wait for one.
      d->findChild<QSpinBox *>("seDelay")->setValue(0);
      d->accept();
    });
    w->findChild<QPushButton *>("bbEmailAll")->click();
    // Read after the sending: two of three rows have been dropped, so the writer has gone from
    // three documents to "1 of 1".
    labels << w->findChild<QLabel *>("lRecordInfo")->text();
    w->close();
  });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Email to all that have an Email Address?")).answer(Yes);
  // This question lists who was written to and offers to delete their letters. Yes takes those
  // rows out of the selection, so they are not printed as well.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Emails have been sent to the following people:"))
      .answer(Yes);
  EXPECT_TRUE(ShowWordVendaraProcessor(path, true, false));
  dialogs.verify();
  EXPECT_TRUE(emailEnabled);
  EXPECT_TRUE(emailAllEnabled);
  EXPECT_TRUE(attachShown);

  const auto got = smtp.messages();
  // Two mails for three rows: contact 51 has no address and is passed over without an error.
  ASSERT_EQ(got.size(), 2);
  const struct {
    const char *to, *greeting;
  } expected[] = {{"ann@example.com", "Dear Ann"}, {"cara@example.com", "Dear Cara"}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(got[i].Recipients, QStringList{QString::fromLatin1(expected[i].to)});
    const MimeMessage parsed = MimeMessage::Parse(got[i].Data);
    ASSERT_FALSE(parsed.IsNull());
    EXPECT_EQ(parsed.Header("Subject"), QStringLiteral("Welcome to the agency"));
    const auto parts = letterLeaves(g_mime_message_get_mime_part(parsed.gmime()));
    // Plain text, HTML, the picture and the price list, in that order; the checks below rely on
    // these places.
    ASSERT_EQ(parts.size(), 4) << got[i].Data.toStdString();
    EXPECT_EQ(parts[0].first, "text/plain");
    EXPECT_EQ(parts[1].first, "text/html");
    EXPECT_EQ(parts[2].first, "image/jpeg");
    EXPECT_EQ(parts[3].second, QByteArray("%PDF-1.4 prices\n"));
    // The merged value, as the letter shows it, in both texts; no field object left behind.
    EXPECT_TRUE(QString::fromUtf8(parts[0].second).contains(QStringLiteral("Dear ") + expected[i].greeting + u','));
    // The object replacement character is what Qt puts in a text where a field or picture stands,
    // so finding one, or the field's code, would mean that a field was sent unmerged.
    for (int p = 0; p < 2; ++p) {
      const QString text = QString::fromUtf8(parts[p].second);
      EXPECT_TRUE(text.contains(QString::fromLatin1(expected[i].greeting))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("Thank you for visiting."))) << text.toStdString();
      EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter)) << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("BUY_GREET"))) << text.toStdString();
    }
    // The HTML shows the picture by its content id, so it points into the same mail and not to a
    // file on this machine.
    EXPECT_TRUE(parts[1].second.contains("cid:img1.jpg"));
    EXPECT_FALSE(QImage::fromData(parts[2].second, "JPEG").isNull());
  }
  // An e-mailed letter is told from a printed one by the "Email: " before its name, with the
  // template's name in small letters.
  EXPECT_EQ(letterActivities(50, "Email: welcome"), 1);
  EXPECT_EQ(letterActivities(52, "Email: welcome"), 1);
  EXPECT_EQ(letterActivities(51, "Email: welcome"), 0);
  // The letter without an address stays to be printed; the writer shows it.
  EXPECT_EQ(rowsLeft(), QList<int>{51});
  EXPECT_EQ(labels, QStringList{"1 of 1 Documents"});
}

TEST_F(LetterWriterEmail, ARefusedLetterIsShownAndNotLoggedAndEmailNeedsAnAddress) {
  test::LoopbackSmtpServer smtp;
  // The server refuses this one recipient and takes the others, so both outcomes happen in one
  // session.
  useServer(smtp, {"--refuse", "ann@example.com"});
  addBuyerWithEmail(50, "Harper", "Dear Ann", "ann@example.com");
  addBuyerWithEmail(51, "Ngata", "Kia ora Mere", "");
  addBuyerWithEmail(52, "Cole", "Dear Cara", "cara@example.com");
  const QString path = writeTemplate("Welcome.rtf");
  selectContacts({50, 51, 52});
  // Taken at rows 2 and 3: the button is off for the contact without an address and on again for
  // the next, so it follows the row.
  QList<bool> enabled;
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    auto *email = w->findChild<QPushButton *>("bbEmail");
    email->click();
    w->findChild<QToolButton *>("dbNavNext")->click();
    enabled << email->isEnabled();
    w->findChild<QToolButton *>("dbNavNext")->click();
    enabled << email->isEnabled();
    email->click();
    w->close();
  });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Send this letter to\n\"Harper\" <ann@example.com>"))
      .answer(Yes);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("What do you want to use as a subject for this email"))
      .answer(Ok, QStringLiteral("Hello"));
  // After the subject comes a message naming the address that was refused, in place of "Email
  // Sent".
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ann@example.com")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Send this letter to\n\"Cole\" <cara@example.com>"))
      .answer(Yes);
  // An empty subject is allowed.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Email Subject")).answer(Ok, QString());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Email Sent")).answer(Ok);
  EXPECT_TRUE(ShowWordVendaraProcessor(path, true, false));
  dialogs.verify();
  EXPECT_EQ(enabled, QList<bool>({false, true}));
  const auto got = smtp.messages();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].Recipients, QStringList{"cara@example.com"});
  EXPECT_TRUE(plainTextOf(got[0].Data).contains("Dear Dear Cara, on 5 March 2007 Not Found!"))
      << got[0].Data.toStdString();
  // An activity records a letter the server has taken, so the refused one leaves none although it
  // was merged and offered to the server.
  EXPECT_EQ(letterActivities(50, "Email: welcome"), 0);
  EXPECT_EQ(letterActivities(52, "Email: welcome"), 1);
  // Nothing e-mailed is taken out of the selection by "Email".
  EXPECT_EQ(rowsLeft(), QList<int>({50, 51, 52}));
}

// The writer shows the letter at its zoom; the mail carries the letter's own sizes: an inch of
// indent is 72 points whatever the zoom it was sent at (the shown document's sizes went out).
TEST_F(LetterWriterEmail, ALetterEmailedAtAnyZoomKeepsItsIndentInPoints) {
  test::LoopbackSmtpServer smtp;
  useServer(smtp);
  addBuyerWithEmail(52, "Cole", "Dear Cara", "cara@example.com");
  RichDocument doc = BlankLetter();
  QTextCursor c(doc.body());
  QTextBlockFormat indented;
  // A letter made outside the writer holds its sizes in points, so 72 is an inch here. In the
  // writer at 200 % the same indent is 192.
  indented.setLeftMargin(72);
  c.setBlockFormat(indented);
  c.insertText(QStringLiteral("An inch in from the margin."));
  const QString path = folder.filePath("Indented.rtf");
  ASSERT_TRUE(WriteRtfFile(doc, path));
  selectContacts({52});
  test::whenShown<TfVendaraWordProcessor>([&](TfVendaraWordProcessor *w) {
    // Zoomed before sending, so the shown document has the larger numbers when the mail is made.
    w->findChild<QAction *>("miZoom200")->trigger();
    w->findChild<QPushButton *>("bbEmail")->click();
    w->close();
  });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Send this letter to\n\"Cole\" <cara@example.com>"))
      .answer(Yes);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("What do you want to use as a subject for this email"))
      .answer(Ok, QStringLiteral("Hello"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Email Sent")).answer(Ok);
  EXPECT_TRUE(ShowWordVendaraProcessor(path, true, false));
  dialogs.verify();
  const auto got = smtp.messages();
  ASSERT_EQ(got.size(), 1);
  const MimeMessage parsed = MimeMessage::Parse(got[0].Data);
  ASSERT_FALSE(parsed.IsNull());
  QString html;
  for (const auto &[type, body] : letterLeaves(g_mime_message_get_mime_part(parsed.gmime())))
    if (type == QLatin1String("text/html"))
      html = QString::fromUtf8(body);
  ASSERT_TRUE(html.contains(QStringLiteral("An inch in from the margin."))) << html.toStdString();
  // Qt writes the document's own number with "px" after it, so the letter's 72 points read as
  // 72px; taken from the shown document it would be 192px.
  EXPECT_TRUE(html.contains(QStringLiteral("margin-left:72px"))) << html.toStdString();
}

TEST_F(LetterWriterEmail, ARichTextLetterIsEmailedWithoutTheWriterShown) {
  test::LoopbackSmtpServer smtp;
  useServer(smtp);
  addBuyerWithEmail(50, "Harper", "Dear Ann", "ann@example.com");
  const QString path = writeTemplate("Welcome.rtf");
  selectContacts({50});
  // The delay is left as the dialog has it, since there is one letter and so none to wait between.
  test::whenShown<TfEmailSubjectDelay>([](TfEmailSubjectDelay *d) {
    d->findChild<QLineEdit *>("eSubject")->setText(QStringLiteral("Hi"));
    d->accept();
  });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Email to all that have an Email Address?")).answer(Yes);
  // No keeps the rows. The letter is sent and logged all the same, and its row is still in the
  // selection at the end.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("\"Harper\" <ann@example.com>\nDelete these letters"))
      .answer(No);
  EmailMergedLetters(path, ReportDS());
  dialogs.verify();
  const auto got = smtp.messages();
  ASSERT_EQ(got.size(), 1);
  EXPECT_TRUE(plainTextOf(got[0].Data).contains("Dear Dear Ann, on 5 March 2007")) << got[0].Data.toStdString();
  EXPECT_EQ(letterActivities(50, "Email: welcome"), 1);
  EXPECT_EQ(rowsLeft(), QList<int>{50});
}

}  // namespace LetterWriterTest_
