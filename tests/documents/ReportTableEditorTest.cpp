// The report table editor over the catalogue: the category shown, a new row's values, the copy
// of a standard report into the custom folder, and a code that another report holds.
#include "ScriptedDialogs.h"
#include "data/ReportFixture.h"

#include "common/KivoINIFile.h"
#include "db/Table.h"
#include "documents/RTE.h"
#include "documents/RepFormSel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;

namespace ReportTableEditorTest_ {

// Missing parent folders are made first, so a test can write into the custom folder before
// anything else has created it. A failed ASSERT here returns from this helper alone; the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing copy fails a comparison with non-empty
// content instead of needing its own check.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace ReportTableEditorTest_

using namespace ReportTableEditorTest_;

class ReportTableEditorTest : public test::ReportTest {
protected:
  // The editor is a member and is therefore constructed before this runs, so each test must call
  // Prepare, or open the editor through the chooser, after the folders and rows below are in
  // place.
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(reports.isValid());
    ASSERT_TRUE(branded.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), reports.path());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDirFirst"), branded.path());
    // The first two rows sit in categories that differ only in letter case, "k" and "K". A filter
    // that ignored case would list both and fail the grid checks.
    addRow(QStringLiteral("RPTS"), {{"Code", "ZC1"},
                                    {"Description", "Zerur card"},
                                    {"RptList", "k"},
                                    {"Main", "zcard"},
                                    {"RptProg", "R"},
                                    {"display", true}});
    addRow(QStringLiteral("RPTS"), {{"Code", "ZF1"},
                                    {"Description", "Zerur flyer"},
                                    {"RptList", "K"},
                                    {"Main", "zflyer"},
                                    {"RptProg", "R"},
                                    {"display", true}});
    // This row has RptProg "W" and display off, the opposite of what a new row is expected to get,
    // so values carried over from the current row would show up in the new-row test.
    addRow(QStringLiteral("RPTS"), {{"Code", "FL1"},
                                    {"Description", "Window flyer"},
                                    {"RptList", "F"},
                                    {"Main", "flyer"},
                                    {"RptProg", "W"},
                                    {"display", false}});
  }

  // ASSERT cannot be used in a function that returns a value, so a missing child is recorded with
  // its name and the null pointer still goes back to the caller.
  template <class W>
  W *child(const char *name) {
    W *w = editor.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Texts are gathered row by row and cells without an item are skipped. Comparing with a
  // one-entry list therefore also proves that no other cell in the grid holds an item.
  QStringList gridTexts() {
    QStringList texts;
    auto *grid = child<QTableWidget>("DBCtrlGrid1");
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->item(r, c))
          texts << grid->item(r, c)->text();
    return texts;
  }
  // An empty name gives the custom folder itself, which some tests list. The path is built without
  // checking that anything exists there.
  QString customFile(const QString &name) const { return QDir(reports.path()).filePath("custom/" + name); }
  static QString stored(const QString &code, const QString &field) {
    db::Table rpts(QStringLiteral("RPTS"));
    rpts.open();
    if (!rpts.locate(QStringLiteral("Code"), code))
      return QStringLiteral("<none>");
    return rpts.field(field).asString();
  }

  QTemporaryDir reports;
  QTemporaryDir branded;
  test::ScriptedDialogs dialogs;
  // Declared last so that it is destroyed first, while the scripted dialogs and both temporary
  // folders still exist.
  TfRTE editor;
};

TEST_F(ReportTableEditorTest, LowerCaseKShowsZerurCardsNotZerurFlyers) {
  // The first argument decides whether the edit panel is shown: false hides pEdit here, and the
  // later calls with true bring it back on the same editor.
  editor.Prepare(false, QStringLiteral("k"), QStringLiteral("rpts"));
  EXPECT_EQ(child<QComboBox>("cbCategory")->currentText(), QStringLiteral("k - Zerur Cards"));
  EXPECT_EQ(editor.Category(), QStringLiteral("k"));
  EXPECT_EQ(gridTexts(), QStringList{"Zerur card"});
  EXPECT_EQ(editor.Table().field(QStringLiteral("Code")).asString(), QStringLiteral("ZC1"));
  // The editor has not been shown, so isVisible() would be false for any child. isHidden() tells
  // whether the panel itself was hidden.
  EXPECT_TRUE(child<QWidget>("pEdit")->isHidden());
  // The upper-case letter is the other category; a row switched off is still listed here.
  editor.Prepare(true, QStringLiteral("K"), QStringLiteral("rpts"));
  EXPECT_EQ(gridTexts(), QStringList{"Zerur flyer"});
  EXPECT_FALSE(child<QWidget>("pEdit")->isHidden());
  editor.Prepare(true, QStringLiteral("F"), QStringLiteral("rpts"));
  EXPECT_EQ(gridTexts(), QStringList{"Window flyer"});
  // The picture is an extra, taken when KIVO_SHOT_DIR is set. Otherwise the test ends without
  // showing the window.
  if (const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR"); !dir.isEmpty()) {
    editor.show();
    EXPECT_TRUE(editor.grab().save(dir + QStringLiteral("/i21-rte-editor.png")));
  }
}

TEST_F(ReportTableEditorTest, ChooserDisplayOptionsOpensTheEditorOnItsTab) {
  Create_ReportDS();
  TReportsFormSel form(*ReportDS());
  // Two letters give two tabs, so index 1 below selects "k". That differs from the first tab, so
  // an editor that opened on the first category would be noticed.
  form.SetCategories(QStringLiteral("Fk"));
  form.findChild<QTabBar *>(QStringLiteral("ShowRptList"))->setCurrentIndex(1);
  QString shownCategory;
  bool editPanelHidden = false;
  // Queued before the click because it has to run in the event loop that the click keeps going
  // until the editor closes. The ASSERT leaves just this lambda, so the results are copied out and
  // checked after click() returns.
  QTimer::singleShot(0, [&] {
    TfRTE *shown = ReportsTableEditor();
    ASSERT_NE(shown, nullptr);
    shownCategory = shown->Category();
    editPanelHidden = shown->findChild<QWidget *>(QStringLiteral("pEdit"))->isHidden();
    shown->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  auto *button = form.findChild<QPushButton *>(QStringLiteral("sbDisplayOptions"));
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_EQ(shownCategory, QStringLiteral("k"));
  EXPECT_TRUE(editPanelHidden);
  // The editor reached through ReportsTableEditor() does not belong to the fixture, so the test
  // deletes it. A null pointer would do no harm here.
  delete ReportsTableEditor();
}

TEST_F(ReportTableEditorTest, NewRowOnFlyersTakesTheCategoryRunsAsAReportAndIsDisplayed) {
  editor.Prepare(true, QStringLiteral("F"), QStringLiteral("rpts"));
  child<QToolButton>("nb2Insert")->click();
  // The table must already be in Insert before any typing, so the two values checked next come
  // from the insert itself and not from the post.
  ASSERT_EQ(editor.Table().state(), db::DatasetState::Insert);
  EXPECT_EQ(child<QLineEdit>("eRptList")->text(), QStringLiteral("F"));
  EXPECT_EQ(child<QLineEdit>("eRptProg")->text(), QStringLiteral("R"));
  QTest::keyClicks(child<QLineEdit>("eCode"), QStringLiteral("NEW1"));
  QTest::keyClicks(child<QLineEdit>("eDescription"), QStringLiteral("New flyer"));
  child<QToolButton>("nb2Post")->click();
  EXPECT_EQ(editor.Table().state(), db::DatasetState::Browse);
  EXPECT_EQ(stored("NEW1", "RptList"), QStringLiteral("F"));
  EXPECT_EQ(stored("NEW1", "RptProg"), QStringLiteral("R"));
  // stored() returns text, so the flag is read as a boolean through a separate table. It must be
  // on although the flyer that was current before the insert has it off.
  db::Table rpts(QStringLiteral("RPTS"));
  rpts.open();
  ASSERT_TRUE(rpts.locate(QStringLiteral("Code"), QStringLiteral("NEW1")));
  EXPECT_TRUE(rpts.field(QStringLiteral("display")).asBoolean());
  EXPECT_EQ(stored("NEW1", "Description"), QStringLiteral("New flyer"));
  EXPECT_TRUE(gridTexts().contains(QStringLiteral("New flyer")));
}

// One attempt at saving a code. When refused is set, the test expects a message quoting the code
// and a row that stays open; otherwise the post must go through.
struct DuplicateCase {
  const char *name;
  bool insert;       // a new row, else the flyer edited
  const char *code;  // typed into "Code (unique)"
  bool refused;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const DuplicateCase &c, std::ostream *os) { *os << c.name; }

class ReportTableEditorDuplicate : public ReportTableEditorTest, public testing::WithParamInterface<DuplicateCase> {};

TEST_P(ReportTableEditorDuplicate, ACodeAnotherRowHoldsIsNamedAndTheRowStaysInEdit) {
  const DuplicateCase &c = GetParam();
  editor.Prepare(true, QStringLiteral("F"), QStringLiteral("rpts"));
  if (c.insert) {
    child<QToolButton>("nb2Insert")->click();
  } else {
    // FL1 is the one row in category F, so it is the row that goes into edit.
    ASSERT_TRUE(editor.Table().edit());
  }
  auto *code = child<QLineEdit>("eCode");
  // Typing replaces the selected text. Without the selection, "ZF1" would be added to the "FL1"
  // already in the field.
  code->selectAll();
  QTest::keyClicks(code, QLatin1String(c.code));
  // The seeded rows have no heading, so "Typed" marks whether this post reached the catalogue, and
  // under which code.
  QTest::keyClicks(child<QLineEdit>("eHeading"), QStringLiteral("Typed"));
  if (c.refused)
    dialogs.expect(QStringLiteral("message"), QStringLiteral("\"%1\"").arg(QLatin1String(c.code))).answer(kivo::Ok);
  child<QToolButton>("nb2Post")->click();
  dialogs.verify();
  if (c.refused) {
    // A refusal must not drop the user's work: the row keeps the state it had before the post, and
    // the field still shows the rejected code.
    EXPECT_EQ(editor.Table().state(), c.insert ? db::DatasetState::Insert : db::DatasetState::Edit);
    EXPECT_EQ(code->text(), QLatin1String(c.code));
    EXPECT_EQ(stored(QLatin1String(c.code), "Heading"), QString());  // the other row untouched
    // Cancel gives up the typing and leaves the catalogue as it was.
    child<QToolButton>("nb2Cancel")->click();
    EXPECT_EQ(editor.Table().state(), db::DatasetState::Browse);
  } else {
    EXPECT_EQ(editor.Table().state(), db::DatasetState::Browse);
    EXPECT_EQ(stored(QLatin1String(c.code), "Heading"), QStringLiteral("Typed"));
  }
  // Holds in all four cases: the flyer's own row survives a refused edit, an accepted edit and
  // either kind of insert.
  EXPECT_EQ(stored("FL1", "Main"), QStringLiteral("flyer"));
}

// ZC1 belongs to category k and is not listed under F, so the check has to cover the whole table.
// FL1 keeping its own code must not count as a duplicate of itself.
INSTANTIATE_TEST_SUITE_P(Codes, ReportTableEditorDuplicate,
                         testing::Values(DuplicateCase{"NewRowWithAnotherCategorysCode", true, "ZC1", true},
                                         DuplicateCase{"EditedToAnotherRowsCode", false, "ZF1", true},
                                         DuplicateCase{"EditedKeepingItsOwnCode", false, "FL1", false},
                                         DuplicateCase{"NewRowWithAFreeCode", true, "FL2", false}),
                         [](const testing::TestParamInfo<DuplicateCase> &row) { return std::string(row.param.name); });

TEST_F(ReportTableEditorTest, CopyToCustomCopiesTheBrandedFileUnderTheProposedName) {
  // Both folders hold flyer.qr2 with different contents, so the bytes of the copy tell which one
  // was used: the ReportsDirFirst folder wins over ReportsDir.
  writeFile(QDir(branded.path()).filePath("flyer.qr2"), "branded set");
  writeFile(QDir(reports.path()).filePath("flyer.qr2"), "standard set");
  editor.Prepare(false, QStringLiteral("F"), QStringLiteral("rpts"));
  dialogs.expect(QStringLiteral("input"), QStringLiteral("leave first 3 characters \"_F_\""));  // Ok, as proposed
  child<QPushButton>("bbCopyToCustom")->click();
  dialogs.verify();
  ASSERT_FALSE(dialogs.seen().isEmpty());
  // The proposal is the category in underscores followed by the row's Main value: "_F_" and
  // "flyer" give "_F_flyer". The extension is added when the file is written.
  EXPECT_EQ(dialogs.seen().first().value, QStringLiteral("_F_flyer"));
  EXPECT_EQ(readFile(customFile("_F_flyer.qr2")), QByteArray("branded set"));
}

TEST_F(ReportTableEditorTest, CopyToCustomOfAMissingReportSaysWhichFile) {
  editor.Prepare(false, QStringLiteral("F"), QStringLiteral("rpts"));
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QStringLiteral("_F_mine"));
  // Neither folder has the file. The name is asked for first, and the message then gives the path
  // in the ReportsDir folder, not the one in the branded folder.
  dialogs
      .expect(QStringLiteral("message"),
              QStringLiteral("File Not Found: ") + QDir(reports.path()).filePath("flyer.qr2"))
      .answer(kivo::Ok);
  child<QPushButton>("bbCopyToCustom")->click();
  dialogs.verify();
  EXPECT_FALSE(QFileInfo::exists(customFile("_F_mine.qr2")));
}

struct OverwriteCase {
  const char *name;
  kivo::DlgButton answer;
  const char *left;  // the custom file's content afterwards
};

void PrintTo(const OverwriteCase &c, std::ostream *os) { *os << c.name; }

class ReportTableEditorOverwrite : public ReportTableEditorTest, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(ReportTableEditorOverwrite, AnExistingCustomFileIsReplacedOnlyOnYes) {
  writeFile(QDir(reports.path()).filePath("flyer.qr2"), "standard set");
  // Written under the very name the editor will propose, so accepting the proposal runs into the
  // existing file.
  writeFile(customFile("_F_flyer.qr2"), "my own edits");
  editor.Prepare(false, QStringLiteral("F"), QStringLiteral("rpts"));
  dialogs.expect(QStringLiteral("input"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Exists, Overwrite?")).answer(GetParam().answer);
  child<QPushButton>("bbCopyToCustom")->click();
  dialogs.verify();
  EXPECT_EQ(readFile(customFile("_F_flyer.qr2")), QByteArray(GetParam().left));
  // The folder must hold this one file, so neither answer may leave a second copy behind. "x" is
  // never created; it serves to get the folder's path.
  EXPECT_EQ(QDir(QFileInfo(customFile("x")).path()).entryList(QDir::Files), QStringList{"_F_flyer.qr2"});
}

INSTANTIATE_TEST_SUITE_P(Answers, ReportTableEditorOverwrite,
                         testing::Values(OverwriteCase{"No", kivo::No, "my own edits"},
                                         OverwriteCase{"Yes", kivo::Yes, "standard set"}),
                         [](const testing::TestParamInfo<OverwriteCase> &row) { return std::string(row.param.name); });

TEST_F(ReportTableEditorTest, CopyToCustomUnderANameTypedWithItsExtensionKeepsOneExtension) {
  writeFile(QDir(reports.path()).filePath("flyer.qr2"), "standard set");
  editor.Prepare(false, QStringLiteral("F"), QStringLiteral("rpts"));
  // The extension is recognised whatever its case and kept as typed, so the result is
  // "_F_mine.QR2" and not "_F_mine.QR2.qr2".
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QStringLiteral("_F_mine.QR2"));
  child<QPushButton>("bbCopyToCustom")->click();
  dialogs.verify();
  EXPECT_EQ(QDir(customFile("")).entryList(QDir::Files), QStringList{"_F_mine.QR2"});
}

class ReportTableEditorRefusedName : public ReportTableEditorTest, public testing::WithParamInterface<const char *> {};

// The name is accepted in the input dialog and refused by a message afterwards. The source file
// exists, so a missing report cannot be the reason for the refusal.
TEST_P(ReportTableEditorRefusedName, NamesThatLeaveTheCustomFolderAreRefused) {
  writeFile(QDir(reports.path()).filePath("flyer.qr2"), "standard set");
  editor.Prepare(false, QStringLiteral("F"), QStringLiteral("rpts"));
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QLatin1String(GetParam()));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("cannot be a report name")).answer(kivo::Ok);
  child<QPushButton>("bbCopyToCustom")->click();
  dialogs.verify();
  // Nothing was written anywhere under the report folder but the (empty) custom folder.
  QStringList written;
  for (const QFileInfo &f : QDir(reports.path()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    written << f.fileName();
  // Sorted so that the comparison does not depend on the listing order. The custom folder may or
  // may not have been made by then, and both outcomes are accepted.
  written.sort();
  EXPECT_TRUE(written == QStringList{"flyer.qr2"} || written == (QStringList{"custom", "flyer.qr2"}))
      << written.join(',').toStdString();
  // Listing a folder that does not exist also gives an empty list, so this holds in both outcomes.
  EXPECT_TRUE(QDir(customFile("")).entryList(QDir::Files).isEmpty());
}

// "../escaped" would land beside flyer.qr2, and the next two use either kind of slash. "_F_..x"
// has no separator, yet its two dots are enough for a refusal. Test names cannot contain such
// characters, so the index is used.
INSTANTIATE_TEST_SUITE_P(Names, ReportTableEditorRefusedName,
                         testing::Values("../escaped", "_F_/sub", "..\\up", "_F_..x"),
                         [](const testing::TestParamInfo<const char *> &row) { return std::to_string(row.index); });
