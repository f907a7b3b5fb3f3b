// Custom reports: the list under each tab, names that stay in the custom folder, the copy that
// never leaves half a file, the options file, the chooser's custom mode and its file actions, and
// the hidden edit mode's password.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "data/ReportFixture.h"

#include "common/KivoINIFile.h"
#include "common/LoginSecrets.h"
#include "documents/CustomReportOptions.h"
#include "documents/RepFormSel.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kivo;

namespace CustomReportsTest_ {

// Missing parent folders are made first, so a test can name a file under "custom" before that
// folder exists. WriteOnly truncates, so a second call on the same path replaces the old bytes.
// The ASSERT returns from this helper alone; the calling test goes on.
void touch(const QString &path, const QByteArray &bytes = "report") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array, so comparing with
// non-empty bytes also proves that the file is there.
QByteArray contentOf(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order of the entries, so comparing the result with an expected list checks the sorting
// as well as the choice of reports.
QStringList captions(const QList<CustomReportEntry> &entries) {
  QStringList list;
  for (const CustomReportEntry &e : entries)
    list << e.caption;
  return list;
}

}  // namespace CustomReportsTest_

using namespace CustomReportsTest_;

// One tab: the letter handed to CustomReportList and the captions it must give, in display order.
struct ListCase {
  const char *name;
  const char *letter;
  QStringList captions;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures in
// place of the struct's raw bytes. The other case structs have the same overload.
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

class CustomReportListing : public testing::TestWithParam<ListCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Each name probes one rule: "_Lx" has no second underscore, "_" has no tab letter, "_k_" and
    // "_K_" differ only in case, "Zed.QR2" has a capital extension, and the last two names do not
    // end in the report extension.
    for (const char *name : {"_Lx.qr2", "abc.qr2", "_.qr2", "_F_mine.qr2", "_k_card.qr2", "_K_flyer.qr2", "Zed.QR2",
                             "notes.txt", "_L_old.qr2.bak"})
      touch(folder.filePath(QLatin1String(name)));
    QDir(folder.path()).mkdir(QStringLiteral("sub.qr2"));  // a folder is no report
  }
  QTemporaryDir folder;
};

// The letter is matched by case, but the captions sort without regard to it: "Zed" comes after
// "abc" and "x", where a plain character-code sort would put it first.
TEST_P(CustomReportListing, ListsTheTabsOwnAndEveryTabsReportsByCaption) {
  const QList<CustomReportEntry> entries = CustomReportList(folder.path(), QLatin1String(GetParam().letter));
  EXPECT_EQ(captions(entries), GetParam().captions);
  for (const CustomReportEntry &e : entries) {
    // The caption has lost its prefix and extension, so fileName and path are what lead back to
    // the file on disk; they have to agree with each other.
    EXPECT_EQ(QFileInfo(e.path).fileName(), e.fileName);
    EXPECT_TRUE(QFileInfo::exists(e.path)) << e.path.toStdString();
  }
}

// For "L", "_Lx.qr2" becomes "x", while "abc" and "Zed" carry no prefix and so show under every
// tab here. "G" has no reports of its own and gets just those two. "_.qr2" is expected under no
// tab.
INSTANTIATE_TEST_SUITE_P(Tabs, CustomReportListing,
                         testing::Values(ListCase{"Lists", "L", {"abc", "x", "Zed"}},
                                         ListCase{"Flyers", "F", {"abc", "mine", "Zed"}},
                                         ListCase{"ZerurCards", "k", {"abc", "card", "Zed"}},
                                         ListCase{"ZerurFlyers", "K", {"abc", "flyer", "Zed"}},
                                         ListCase{"Graphs", "G", {"abc", "Zed"}}),
                         [](const testing::TestParamInfo<ListCase> &row) { return std::string(row.param.name); });

// A name as typed by the user and whether it may be used inside the custom folder.
struct NameCase {
  const char *name;
  const char *typed;
  bool safe;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class CustomReportNames : public testing::TestWithParam<NameCase> {};

TEST_P(CustomReportNames, OnlyNamesThatStayInTheFolderAreTaken) {
  EXPECT_EQ(IsSafeCustomReportName(QString::fromUtf8(GetParam().typed)), GetParam().safe);
}

// Both separators are refused, as is ".." anywhere: "_F_..mine" fails although it has no separator
// and could not climb out. Blanks within a name are fine, but a name of nothing else counts as
// empty. The extension is optional at this stage.
INSTANTIATE_TEST_SUITE_P(
    Typed, CustomReportNames,
    testing::Values(NameCase{"Prefixed", "_F_mine", true}, NameCase{"WithExtension", "_F_mine.qr2", true},
                    NameCase{"Blanks", "Sales by month", true}, NameCase{"Empty", "", false},
                    NameCase{"OnlyBlanks", "   ", false}, NameCase{"Slash", "_F_/mine", false},
                    NameCase{"Backslash", "_F_\\mine", false}, NameCase{"ParentFolder", "../mine", false},
                    NameCase{"DotsInside", "_F_..mine", false}, NameCase{"Absolute", "/tmp/mine", false}),
    [](const testing::TestParamInfo<NameCase> &row) { return std::string(row.param.name); });

TEST(CustomReportCopy, ReplacesOnlyWhenAskedAndNeverLeavesAPartialTarget) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath("a.qr2");
  const QString target = dir.filePath("b.qr2");
  touch(source, "new");
  touch(target, "old");
  QString error;
  // The third argument permits replacing. Without it an existing target makes the copy fail, and
  // the message has to name that target.
  EXPECT_FALSE(CopyReportFile(source, target, false, &error));
  EXPECT_TRUE(error.contains(target)) << error.toStdString();
  EXPECT_EQ(contentOf(target), QByteArray("old"));
  EXPECT_TRUE(CopyReportFile(source, target, true, &error));
  EXPECT_EQ(contentOf(target), QByteArray("new"));
  // A source that cannot be read leaves the target as it was and says which file failed.
  error.clear();
  // Replacing is allowed here, so the missing source is the only reason to fail. The target must
  // still hold "new", which shows that it is not emptied before the source has been opened.
  EXPECT_FALSE(CopyReportFile(dir.filePath("missing.qr2"), target, true, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("missing.qr2"))) << error.toStdString();
  EXPECT_EQ(contentOf(target), QByteArray("new"));
  // Hidden files are listed too, so a temporary file left behind by either the successful or the
  // failed copies would show up as an extra entry.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.qr2", "b.qr2"}));
}

class CustomReportOptionsTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QTemporaryDir dir;
  test::ScriptedDialogs dialogs;
};

TEST_F(CustomReportOptionsTest, DateOptionsRoundTripThroughTheFileBesideTheReport) {
  const QString report = dir.filePath("_L_sales.month.qr2");
  // Only the last extension is exchanged. Cutting at the first dot would give "_L_sales.ini",
  // which every report whose name starts with "_L_sales." would then share.
  EXPECT_EQ(CustomReportOptionsFile(report), dir.filePath("_L_sales.month.ini"));
  // QString compares null and empty as equal, so this accepts either as the answer for a missing
  // file.
  EXPECT_EQ(ReadCustomReportDateOptions(report), QString());  // no file: no date question
  ASSERT_TRUE(WriteCustomReportDateOptions(report, QStringLiteral("FT")));
  EXPECT_EQ(ReadCustomReportDateOptions(report), QStringLiteral("FT"));
  // Reads the raw file rather than going through the reader, which pins the key name on disk; a
  // reader and writer that both changed the key would still agree with each other.
  EXPECT_TRUE(contentOf(dir.filePath("_L_sales.month.ini")).contains("DateOptions=FT"));

  // The form loads the file, takes the typing upper-cased and writes it back.
  TfCustomReportOptions form(report);
  auto *edit = form.findChild<QLineEdit *>(QStringLiteral("eDateOptions"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("FT"));
  // keyClicks inserts at the cursor, so without clearing, the typed letters would be added to the
  // loaded "FT".
  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("mf"));
  EXPECT_EQ(form.DateOptions(), QStringLiteral("MF"));
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(ReadCustomReportDateOptions(report), QStringLiteral("MF"));

  // Through the dialogs service: Cancel keeps the file, OK writes the answer.
  dialogs.expect(QStringLiteral("TfCustomReportOptions")).answerFields(kivo::Cancel, {{"DateOptions", "Y"}});
  EXPECT_FALSE(ShowCustomReportOptions(report));
  EXPECT_EQ(ReadCustomReportDateOptions(report), QStringLiteral("MF"));
  // The lower-case answer must reach the file as "T", so capitals are ensured on this route too
  // and not just for typed keys.
  dialogs.expect(QStringLiteral("TfCustomReportOptions")).answerFields(kivo::Ok, {{"DateOptions", "t"}});
  EXPECT_TRUE(ShowCustomReportOptions(report));
  EXPECT_EQ(ReadCustomReportDateOptions(report), QStringLiteral("T"));
  ASSERT_FALSE(dialogs.seen().isEmpty());
  // The first dialog seen is the cancelled one. Its recorded field is "MF" and not the answer "Y",
  // so it shows what the form had loaded from the file when it opened.
  EXPECT_EQ(dialogs.seen().first().fields.value("DateOptions").toString(), QStringLiteral("MF"));
}

// A row with has set needs a non-empty password in set: the test checks that the stored text does
// not contain it, and every string contains the empty one.
struct PasswordCase {
  const char *name;
  const char *set;  // nullptr: never set; "": set, then cleared
  const char *typed;
  bool has;
  bool matches;
};

void PrintTo(const PasswordCase &c, std::ostream *os) { *os << c.name; }

class ReportEditPassword : public testing::TestWithParam<PasswordCase> {
protected:
  // Argon2 is slow and memory-hungry by design, so the tests hash with minimal limits. The setter
  // returns the limits in force before, which TearDown puts back for the tests that follow.
  void SetUp() override { previous = setPasswordHashLimits(minimalPasswordHashLimits()); }
  void TearDown() override { setPasswordHashLimits(previous); }
  test::TempSettings settings;
  PasswordHashLimits previous;
};

TEST_P(ReportEditPassword, IsAHashInTheSettingsAndUnsetOpensNothing) {
  const PasswordCase &c = GetParam();
  if (c.set) {
    // For the cleared case a real password is stored first, so the empty one has something to
    // remove; otherwise this row would only repeat the unset case.
    if (QLatin1String(c.set).isEmpty()) {
      ASSERT_TRUE(SetReportEditPassword(QStringLiteral("kivo42")));
    }
    ASSERT_TRUE(SetReportEditPassword(QLatin1String(c.set)));
  }
  // Read straight from the settings, past the password functions, to see what is really stored.
  const QString stored = kivoIni().readString(QStringLiteral("Security"), QStringLiteral("ReportEditPassword"));
  if (c.has) {
    // Encoded Argon2 hashes begin with this marker. The search for the plain password ignores case
    // because matching does too, so a lower- or upper-cased copy in the settings would give it
    // away just as well.
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String(c.set), Qt::CaseInsensitive));
  }
  EXPECT_EQ(HasReportEditPassword(), c.has);
  EXPECT_EQ(IsReportEditPassword(QLatin1String(c.typed)), c.matches);
}

// The unset row types an empty word: comparing it with an empty setting would wrongly match, so
// having no password must fail before any comparison. The two "Right" rows differ in case in
// opposite directions, one with the capital in the stored password and one in the typed word.
INSTANTIATE_TEST_SUITE_P(Settings, ReportEditPassword,
                         testing::Values(PasswordCase{"Unset", nullptr, "", false, false},
                                         PasswordCase{"UnsetAnyWord", nullptr, "abc123", false, false},
                                         PasswordCase{"Right", "Kivo42", "kivo42", true, true},
                                         PasswordCase{"RightInCapitals", "kivo42", "KIVO42", true, true},
                                         PasswordCase{"Wrong", "kivo42", "kivo43", true, false},
                                         PasswordCase{"Empty", "kivo42", "", true, false},
                                         PasswordCase{"Cleared", "", "kivo42", false, false}),
                         [](const testing::TestParamInfo<PasswordCase> &row) { return std::string(row.param.name); });

// The chooser in custom mode over a report folder of its own.
class CustomReportsChooserTest : public test::ReportTest {
protected:
  // The base fixture is set up first, then the settings point at the temporary folder before any
  // form is built. The RPTS row supplies one standard report under "F". Each test dereferences
  // ReportDS(), so Create_ReportDS() has to have run by then.
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(reports.isValid());
    ASSERT_TRUE(elsewhere.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), reports.path());
    addRow(QStringLiteral("RPTS"), {{"Code", "FLY"}, {"Description", "Flyer"}, {"RptList", "F"}, {"display", true}});
    Create_ReportDS();
  }
  // Only builds the path below the configured reports folder; the "custom" folder itself appears
  // when touch() first writes into it.
  QString custom(const QString &name) const { return QDir(reports.path()).filePath("custom/" + name); }
  template <class W>
  W *child(TReportsFormSel &form, const char *name) {
    // EXPECT_NE does not stop the test. A wrong name is reported here, and the null pointer still
    // goes back to the caller, which will dereference it.
    W *w = form.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Reads the rows from the widget rather than from CustomReports(), so it checks what the user
  // sees, including whether the list was refreshed after a file action.
  QStringList listed(TReportsFormSel &form) {
    QStringList texts;
    auto *list = child<QTreeWidget>(form, "lvCustom");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts << list->topLevelItem(i)->text(0);
    return texts;
  }
  // Gives the position that SelectCustomReport() takes, or -1 if the caption is missing. Look it
  // up again after a rename, since the list is sorted and positions can shift.
  int indexOf(TReportsFormSel &form, const QString &caption) {
    return int(captions(form.CustomReports()).indexOf(caption));
  }

  QTemporaryDir reports;
  // Stands for a place outside the reports folder, as the source of copies in and the target of
  // copies out.
  QTemporaryDir elsewhere;
  test::ScriptedDialogs dialogs;
};

TEST_F(CustomReportsChooserTest, TheChoiceIsReadAtOpenAndWrittenAtClose) {
  // Lower case on purpose: reading accepts "true", while closing the form writes "TRUE" or
  // "FALSE".
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("true"));
  touch(custom("_F_mine.qr2"));
  touch(custom("_L_list.qr2"));
  {
    TReportsFormSel form(*ReportDS());
    // The letters set the tab order, so index 0 is "L" and index 1 is "F" in the checks below.
    form.SetCategories(QStringLiteral("LF"));
    EXPECT_TRUE(form.CustomMode());
    // isHidden() is used because the form is not shown: isVisible() would be false for every child
    // of an unshown window, whatever the mode.
    EXPECT_FALSE(child<QWidget>(form, "pCustom")->isHidden());
    EXPECT_TRUE(child<QWidget>(form, "pDescription")->isHidden());
    EXPECT_FALSE(child<QWidget>(form, "sbEdit")->isHidden());
    EXPECT_EQ(listed(form), QStringList{"list"});
    child<QTabBar>(form, "ShowRptList")->setCurrentIndex(1);
    EXPECT_EQ(listed(form), QStringList{"mine"});
    // Saves a picture of the form only when the environment variable names a folder; in an
    // ordinary run the form stays unshown.
    if (const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR"); !dir.isEmpty()) {
      form.show();
      EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/i21-rte-custom.png")));
    }
    child<QRadioButton>(form, "rbStandard")->setChecked(true);
    EXPECT_FALSE(form.CustomMode());
    EXPECT_TRUE(child<QWidget>(form, "pCustom")->isHidden());
    EXPECT_TRUE(child<QWidget>(form, "sbEdit")->isHidden());
    child<QPushButton>(form, "bbClose")->click();
    EXPECT_EQ(kivoIni().readString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports")),
              QStringLiteral("FALSE"));
    // The form object outlives its close, so the same one is switched back and closed again to
    // check the other value. That also leaves "TRUE" in the settings for the second form.
    child<QRadioButton>(form, "rbCustom")->setChecked(true);
    child<QPushButton>(form, "bbClose")->click();
    EXPECT_EQ(kivoIni().readString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports")),
              QStringLiteral("TRUE"));
  }
  TReportsFormSel again(*ReportDS());
  EXPECT_TRUE(again.CustomMode());
}

TEST_F(CustomReportsChooserTest, PopupItemsNeedASelectedReport) {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
  touch(custom("_F_mine.qr2"));
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("F"));
  // Collects the texts of the enabled menu items in menu order, evaluated afresh on each call so
  // it can be compared before and after a selection.
  auto enabled = [&] {
    QStringList on;
    for (QAction *a : form.pmCustomPopup()->actions())
      if (a->isEnabled())
        on << a->text();
    return on;
  };
  EXPECT_EQ(enabled(), QStringList());
  EXPECT_FALSE(child<QWidget>(form, "sbReportOptions")->isEnabled());
  EXPECT_EQ(form.GetSelectedReportFile(), QString());
  // A double click with nothing selected must explain itself with a message. As in the tests
  // below, the expectation is queued first, then the action runs, then verify() checks the script.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("You must double click on a report name"));
  form.lvCustomDblClick();
  dialogs.verify();
  form.SelectCustomReport(0);
  EXPECT_EQ(enabled(), (QStringList{"Open With", "Rename", "Delete", "Report Options"}));
  EXPECT_TRUE(child<QWidget>(form, "sbReportOptions")->isEnabled());
  EXPECT_EQ(form.GetSelectedReportFile(), QFileInfo(custom("_F_mine.qr2")).absoluteFilePath());
  // The options are written after the report was selected and must still be found, so they are
  // read when asked for and not kept from the moment of selection.
  ASSERT_TRUE(WriteCustomReportDateOptions(form.GetSelectedReportFile(), QStringLiteral("M")));
  EXPECT_EQ(form.GetSelectedDateOptions(), QStringLiteral("M"));
}

TEST_F(CustomReportsChooserTest, CopyInProposesTheTabsPrefixAndAddsTheExtension) {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
  const QString source = elsewhere.filePath("mine.qr2");
  touch(source, "from a disk");
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("F"));
  // Copying in asks twice, first for the source file and then for the name, so the answers are
  // queued in that order.
  dialogs.expect(QStringLiteral("openFile")).answer(kivo::Ok, source);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter a filename"))
      .answer(kivo::Ok, QStringLiteral("_F_ours"));
  child<QToolButton>(form, "sbFromFloppy")->click();
  dialogs.verify();
  ASSERT_EQ(dialogs.seen().size(), 2);
  // The second dialog is the name prompt. It offers the tab's prefix plus the source's own name:
  // "_F_" and "mine.qr2" give "_F_mine.qr2". The answer "_F_ours" has no extension and lands as
  // "_F_ours.qr2".
  EXPECT_EQ(dialogs.seen().at(1).value, QStringLiteral("_F_mine.qr2"));
  EXPECT_EQ(contentOf(custom("_F_ours.qr2")), QByteArray("from a disk"));
  EXPECT_EQ(listed(form), QStringList{"ours"});

  // Again under the same name: asked, and No keeps the first copy.
  touch(source, "changed");
  dialogs.expect(QStringLiteral("openFile")).answer(kivo::Ok, source);
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QStringLiteral("_F_ours.qr2"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists, overwrite?")).answer(kivo::No);
  child<QToolButton>(form, "sbFromFloppy")->click();
  dialogs.verify();
  EXPECT_EQ(contentOf(custom("_F_ours.qr2")), QByteArray("from a disk"));

  // A name that would leave the folder is refused.
  dialogs.expect(QStringLiteral("openFile")).answer(kivo::Ok, source);
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QStringLiteral("../../escaped"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("cannot be a report name"));
  child<QToolButton>(form, "sbFromFloppy")->click();
  dialogs.verify();
  // Seen from "custom", "../../escaped" lands beside the reports folder, which is checked first;
  // the second check covers a file that climbed only one level.
  EXPECT_FALSE(QFileInfo::exists(QDir(reports.path()).filePath("../escaped.qr2")));
  EXPECT_FALSE(QFileInfo::exists(QDir(reports.path()).filePath("escaped.qr2")));
}

TEST_F(CustomReportsChooserTest, RenameKeepsOtherReportsAndTakesTheOptionsAlong) {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
  touch(custom("_F_one.qr2"), "one");
  touch(custom("_F_two.qr2"), "two");
  ASSERT_TRUE(WriteCustomReportDateOptions(custom("_F_one.qr2"), QStringLiteral("FT")));
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("F"));
  // Selected by caption, because the position depends on the sorting of all reports in the tab.
  form.SelectCustomReport(indexOf(form, "one"));
  // Onto another report: refused, both kept.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("The prefix for this tab is _F_"))
      .answer(kivo::Ok, QStringLiteral("_F_two"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("could not rename to"));
  form.Rename1Click();
  dialogs.verify();
  EXPECT_EQ(contentOf(custom("_F_two.qr2")), QByteArray("two"));
  // Out of the folder: refused.
  form.SelectCustomReport(indexOf(form, "one"));
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QStringLiteral("../_F_out"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("cannot be a report name"));
  form.Rename1Click();
  dialogs.verify();
  // A free name: moved with its options.
  form.SelectCustomReport(indexOf(form, "one"));
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QStringLiteral("_F_three"));
  form.Rename1Click();
  dialogs.verify();
  // The old file must be gone and its bytes be under the new name, so this is a move and not a
  // copy. The options live in a separate file named after the report and would be lost if they
  // were not renamed with it.
  EXPECT_FALSE(QFileInfo::exists(custom("_F_one.qr2")));
  EXPECT_EQ(contentOf(custom("_F_three.qr2")), QByteArray("one"));
  EXPECT_EQ(ReadCustomReportDateOptions(custom("_F_three.qr2")), QStringLiteral("FT"));
  EXPECT_EQ(listed(form), (QStringList{"three", "two"}));
  // A name typed with its extension keeps one extension.
  form.SelectCustomReport(indexOf(form, "three"));
  dialogs.expect(QStringLiteral("input")).answer(kivo::Ok, QStringLiteral("_F_four.qr2"));
  form.Rename1Click();
  dialogs.verify();
  EXPECT_EQ(contentOf(custom("_F_four.qr2")), QByteArray("one"));
  EXPECT_FALSE(QFileInfo::exists(custom("_F_four.qr2.qr2")));
  // The options follow a second rename as well, from "_F_three" to "_F_four", although this name
  // was typed with its extension.
  EXPECT_EQ(ReadCustomReportDateOptions(custom("_F_four.qr2")), QStringLiteral("FT"));
  EXPECT_EQ(listed(form), (QStringList{"four", "two"}));
}

TEST_F(CustomReportsChooserTest, CopyOutUnderANameWithoutTheExtensionAsksBeforeReplacingThatFile) {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
  touch(custom("_F_one.qr2"), "one");
  const QString out = elsewhere.filePath("out");
  touch(out + ".qr2", "someone else's");
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("F"));
  form.SelectCustomReport(0);
  // The save dialog returns "out", which does not exist, but the copy goes to "out.qr2", which
  // does. A question based on the returned name would miss it, so the check has to come after the
  // extension is added.
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, out);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::No);
  child<QToolButton>(form, "sbToFloppy")->click();
  dialogs.verify();
  EXPECT_EQ(contentOf(out + ".qr2"), QByteArray("someone else's"));
  form.SelectCustomReport(0);
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, out);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::Yes);
  // After Yes a second message confirms the copy, so both are queued before the click.
  dialogs.expect(QStringLiteral("message"), QStringLiteral(" Copied"));
  child<QToolButton>(form, "sbToFloppy")->click();
  dialogs.verify();
  EXPECT_EQ(contentOf(out + ".qr2"), QByteArray("one"));
}

TEST_F(CustomReportsChooserTest, DeleteAsksAndSaysWhatWasDeleted) {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
  touch(custom("_F_one.qr2"));
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("F"));
  form.SelectCustomReport(0);
  // The question names the full file with prefix and extension, not the caption "one" shown in the
  // list.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Are you sure you want to delete _F_one.qr2"))
      .answer(kivo::No);
  form.Delete1Click();
  dialogs.verify();
  EXPECT_TRUE(QFileInfo::exists(custom("_F_one.qr2")));
  form.SelectCustomReport(0);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Are you sure")).answer(kivo::Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("_F_one.qr2 deleted"));
  form.Delete1Click();
  dialogs.verify();
  EXPECT_FALSE(QFileInfo::exists(custom("_F_one.qr2")));
  // The list must be empty without the form being reopened, so deleting also refreshes it.
  EXPECT_EQ(listed(form), QStringList());
}

// A null typed means that the form must not ask at all: with no password set it shows a message
// instead of the prompt.
struct EditingCase {
  const char *name;
  const char *set;    // nullptr: no password set
  const char *typed;  // nullptr: no prompt expected
  bool shown;
};

void PrintTo(const EditingCase &c, std::ostream *os) { *os << c.name; }

// The chooser fixture already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class CustomReportsEditing : public CustomReportsChooserTest, public testing::WithParamInterface<EditingCase> {};

TEST_P(CustomReportsEditing, TheHiddenEditModeOpensOnlyOnTheSetPassword) {
  const EditingCase &c = GetParam();
  // The chooser fixture does not touch the hash limits, so this test lowers them itself and
  // restores them at the end.
  const PasswordHashLimits previous = setPasswordHashLimits(minimalPasswordHashLimits());
  if (c.set) {
    ASSERT_TRUE(SetReportEditPassword(QLatin1String(c.set)));
  }
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("F"));
  // The settings do not turn custom mode on here, so the edit button starts hidden and its
  // appearance can only come from Editing1Click().
  ASSERT_TRUE(child<QWidget>(form, "sbEdit")->isHidden());
  if (c.typed)
    dialogs.expect(QStringLiteral("password"), QStringLiteral("Enter Password"))
        .answer(kivo::Ok, QLatin1String(c.typed));
  else
    dialogs.expect(QStringLiteral("message"), QStringLiteral("none is set"));
  form.Editing1Click();
  dialogs.verify();
  EXPECT_EQ(!child<QWidget>(form, "sbEdit")->isHidden(), c.shown);
  setPasswordHashLimits(previous);
}

// "REP0RT" opens the mode because case is ignored; "report" has the letter o where the password
// has a zero and must leave the button hidden.
INSTANTIATE_TEST_SUITE_P(Passwords, CustomReportsEditing,
                         testing::Values(EditingCase{"Unset", nullptr, nullptr, false},
                                         EditingCase{"Right", "rep0rt", "REP0RT", true},
                                         EditingCase{"Wrong", "rep0rt", "report", false}),
                         [](const testing::TestParamInfo<EditingCase> &row) { return std::string(row.param.name); });
