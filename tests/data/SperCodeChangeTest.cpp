// Renaming a salesperson's or solicitor's code across the data: everything in one transaction,
// only for the office, photos copied after the commit.
#include "data/contacts/SperCodeChange.h"

#include "DataFixture.h"

#include "common/KivoINIFile.h"
#include "db/Query.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace kivo;

namespace SperCodeChangeTest {

// Every column a salesperson's code lives in, as "TABLE.Field".
const char *const kSperColumns[] = {
    "LISTINGS.ListBy",    "LISTINGS.ListBy2",       "SALES.SoldBy",
    "CONTACT.Sper",       "ACTIVITY.Sper",          "AGENTCODETRANSLATION.VendaraAgentCode",
    "DebtorsHeader.Sper", "DebtorsItems.Sper",      "RsSale.Sper",
    "SperCom.Sper",       "SperInvoiceHeader.Sper", "SperInvoiceRecovery.Sper",
    "SPERS.LinkCode",     "PASSWORD.UserName"};

// Contact 1 is the person being renamed, with link code AB. The fixture places AB in each column
// of kSperColumns, so a test can check that all of them moved or that none did. Rows with XY and
// the solicitor columns act as controls that a salesperson's rename must leave alone.
class CodeChange : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(pictures.isValid());
    // The pictures folder is a temporary one, set with a trailing slash, so photo copies stay
    // inside the test's own directory.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + u'/');
    // Changing a code needs the office's permission. Each test starts with it, and the test for
    // other users replaces it.
    fixedPermission(QStringLiteral("O"));
    addRow("CONTACT", {{"Code", 1}, {"Surname", "Brown"}, {"LinkCode", "AB"}, {"Status", "SP"}});
    addRow("CONTACT", {{"Code", 2}, {"Surname", "Buyer"}, {"Sper", "AB"}, {"Sol", "AB"}});
    addRow("CONTACT", {{"Code", 3}, {"Surname", "Other"}, {"Sper", "XY"}});
    // AB stands in ListBy here and in ListBy2 in the next row, with XY in the other column each
    // time. An update that changed both columns whenever one matched would therefore alter an XY
    // and be noticed.
    addRow("LISTINGS", {{"Code", 10}, {"Ref", "R10"}, {"ListBy", "AB"}, {"ListBy2", "XY"}, {"Solictior", "AB"}});
    addRow("LISTINGS", {{"Code", 11}, {"Ref", "R11"}, {"ListBy", "XY"}, {"ListBy2", "AB"}});
    addRow("SALES", {{"Code", 20}, {"SoldBy", "AB"}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 30}, {"Sper", "AB"}});
    addRow("AGENTCODETRANSLATION", {{"ExternalAgentName", "Anne Brown"}, {"VendaraAgentCode", "AB"}});
    for (const char *table :
         {"DebtorsHeader", "DebtorsItems", "RsSale", "SperCom", "SperInvoiceHeader", "SperInvoiceRecovery"})
      addRow(table, {{"Sper", "AB"}});
    addRow("SPERS", {{"LinkCode", "AB"}, {"Gst_number", "123"}});
    addRow("PASSWORD", {{"UserName", "AB"}, {"Password", "x"}});
  }

  // How many rows hold `code` in the column ("TABLE.Field").
  static int holding(const char *column, const QString &code) {
    const QStringList parts = QString::fromLatin1(column).split(u'.');
    db::Query q;
    // Table and column names can't be bound as parameters, so they are put into the text; the code
    // itself is bound. COUNT returns a row even when nothing matches, so the field can be read
    // without a check.
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2 = :code").arg(parts[0], parts[1]));
    q.setParam(QStringLiteral("code"), code);
    q.open();
    return q.field(QStringLiteral("N")).asInteger();
  }
  static QString linkCode(int code) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT LinkCode FROM CONTACT WHERE Code = :code"));
    q.setParam(QStringLiteral("code"), code);
    q.open();
    return q.field(QStringLiteral("LinkCode")).asString();
  }
  void writePicture(const QString &relative) {
    const QString path = pictures.path() + u'/' + relative;
    // Creates subfolders such as Pic2 when needed. The file's content names its source, which lets
    // a test recognise a copy by its beginning.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picture of " + relative.toUtf8());
  }
  // The dialogs of a salesperson's change answered with `typed` and Yes to everything.
  void answerAllYes(const QString &typed) {
    dialogs.expect("input", "Enter a new code for this person").caption("Change Code").answer(Ok, typed);
    dialogs.expect("message", "You are about to change the LinkCode").answer(Yes);
    // These pieces are matched against the program's own wording, so they have to stay spelled as
    // they are. Their order is the order in which a salesperson's change asks its questions.
    for (const char *q : {"convert accross listings", "convert Sales History Across", "convert Contacts Across",
                          "convert Activity Across", "convert other office related tables", "convert Photo Across"})
      dialogs.expect("message", QString::fromLatin1(q)).answer(Yes);
  }

  QTemporaryDir pictures;
  test::ScriptedDialogs dialogs;
};

TEST_F(CodeChange, AllYesLeavesNoOldCodeAnywhereAndCopiesThePhotos) {
  writePicture(QStringLiteral("AB.jpg"));
  writePicture(QStringLiteral("Pic2/AB.bmp"));
  writePicture(QStringLiteral("Pic5/AB.jpg"));
  // The answer is trimmed and put in upper case before use, so "  cd " becomes CD in the data and
  // in the photo names.
  answerAllYes(QStringLiteral("  cd "));
  const SperCodeChange::Result r = SperCodeChange(SPSolMode::Salespeople, 1, QStringLiteral("AB")).Run();
  ASSERT_TRUE(r.Changed);
  EXPECT_EQ(r.NewCode, QStringLiteral("CD"));
  for (const char *column : kSperColumns) {
    EXPECT_EQ(holding(column, QStringLiteral("AB")), 0) << column;
    // Counting the new code as well rules out an update that got rid of AB by emptying or deleting
    // the rows.
    EXPECT_GE(holding(column, QStringLiteral("CD")), 1) << column;
  }
  EXPECT_EQ(holding("LISTINGS.ListBy2", QStringLiteral("XY")), 1) << "other salespeople's rows stay";
  EXPECT_EQ(holding("CONTACT.Sper", QStringLiteral("XY")), 1);
  EXPECT_EQ(holding("CONTACT.Sol", QStringLiteral("AB")), 1) << "a salesperson's change leaves solicitors alone";
  EXPECT_EQ(linkCode(1), QStringLiteral("CD"));
  EXPECT_EQ(r.PhotoFailures, QStringList());
  // One photo comes from the main folder and two from numbered subfolders, and both jpg and bmp
  // are found. Each copy keeps its folder and extension.
  EXPECT_EQ(r.PhotosCopied.size(), 3);
  for (const char *copied : {"CD.jpg", "Pic2/CD.bmp", "Pic5/CD.jpg"}) {
    QFile f(pictures.path() + u'/' + QLatin1String(copied));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << copied;
    EXPECT_TRUE(f.readAll().startsWith("picture of ")) << copied;
  }
  EXPECT_TRUE(QFile::exists(pictures.path() + QStringLiteral("/AB.jpg"))) << "the old photos stay";
}

// "C/D" is a valid code for the data but not for a file name: the copy would have to go into a
// folder C that doesn't exist. Photos are copied only after the commit, so the rename can no
// longer be undone by this and the failure is reported on its own.
TEST_F(CodeChange, APhotoThatCannotTakeTheNewNameIsReportedByName) {
  writePicture(QStringLiteral("AB.jpg"));
  answerAllYes(QStringLiteral("c/d"));
  dialogs.expect("message", QRegularExpression(QStringLiteral("could not be copied:\\n.*AB\\.jpg"))).answer(Ok);
  const SperCodeChange::Result r = SperCodeChange(SPSolMode::Salespeople, 1, QStringLiteral("AB")).Run();
  EXPECT_TRUE(r.Changed) << "the data change stands; only the copy failed";
  EXPECT_EQ(linkCode(1), QStringLiteral("C/D"));
  ASSERT_EQ(r.PhotoFailures.size(), 1);
  EXPECT_TRUE(r.PhotoFailures[0].startsWith(pictures.path() + QStringLiteral("/AB.jpg")));
  EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files), QStringList{QStringLiteral("AB.jpg")}) << "nothing written";
}

// The six questions cover only the references in other tables. The person's link code, settings
// row and login are part of the change itself and move whatever the answers are.
TEST_F(CodeChange, NoToEveryQuestionStillMovesThePersonsOwnRows) {
  dialogs.expect("input", "Enter a new code").answer(Ok, QStringLiteral("CD"));
  dialogs.expect("message", "You are about to change the LinkCode").answer(Yes);
  dialogs.expect("message", QRegularExpression(QStringLiteral("^Do you want to convert"))).answer(No).times(6);
  ASSERT_TRUE(SperCodeChange(SPSolMode::Salespeople, 1, QStringLiteral("AB")).Run().Changed);
  EXPECT_EQ(linkCode(1), QStringLiteral("CD"));
  EXPECT_EQ(holding("SPERS.LinkCode", QStringLiteral("CD")), 1);
  EXPECT_EQ(holding("PASSWORD.UserName", QStringLiteral("CD")), 1);
  EXPECT_EQ(holding("LISTINGS.ListBy", QStringLiteral("AB")), 1) << "not asked for";
  EXPECT_EQ(holding("ACTIVITY.Sper", QStringLiteral("AB")), 1);
}

// PASSWORD is the last table to be updated, so by the time it fails all the other updates have
// been made inside the transaction. That makes it the strictest check that everything is rolled
// back.
TEST_F(CodeChange, AFailureInTheLastTableLeavesEverythingOnTheOldCodeAndKeepsTheEdits) {
  // A stale login row for the new code makes the last statement break the PASSWORD key.
  addRow("PASSWORD", {{"UserName", "CD"}, {"Password", "y"}});
  writePicture(QStringLiteral("AB.jpg"));
  // Stands for a form with an unsaved edit open on the same contact that the change is about to
  // update.
  db::Table person(QStringLiteral("CONTACT"));
  person.open();
  ASSERT_TRUE(person.locate(QStringLiteral("Code"), 1));
  person.edit();
  person.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Brown-Smith"));
  answerAllYes(QStringLiteral("CD"));
  dialogs.expect("message").type(MsgType::Error).answer(Ok);
  SperCodeChange change(SPSolMode::Salespeople, 1, QStringLiteral("AB"));
  // The change calls this to save the form's open edit within its own transaction, which is why
  // the surname is rolled back with the rest. The lambda captures person by reference, so the
  // table must live until Run returns.
  change.postPending = [&] { ASSERT_TRUE(person.post()); };
  EXPECT_FALSE(change.Run().Changed);
  for (const char *column : kSperColumns) {
    // The login row added above holds CD from the start, so this column can't show whether the
    // rollback worked.
    if (QLatin1String(column) == QLatin1String("PASSWORD.UserName"))
      continue;
    EXPECT_EQ(holding(column, QStringLiteral("CD")), 0) << column;
  }
  EXPECT_EQ(holding("LISTINGS.ListBy", QStringLiteral("AB")), 1);
  EXPECT_EQ(holding("SPERS.LinkCode", QStringLiteral("AB")), 1);
  EXPECT_EQ(linkCode(1), QStringLiteral("AB"));
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Surname = 'Brown-Smith'")), 0) << "the edit rolled back";
  // Rolling back the data alone would lose what the user typed. The dataset has to return to its
  // edit state with the new surname still in it.
  EXPECT_EQ(person.state(), db::DatasetState::Edit) << "the user's edit is kept for another try";
  EXPECT_EQ(person.field(QStringLiteral("Surname")).asString(), QStringLiteral("Brown-Smith"));
  EXPECT_FALSE(QFile::exists(pictures.path() + QStringLiteral("/CD.jpg"))) << "no photos before a commit";
}

TEST_F(CodeChange, OnlyTheOfficeMayChangeCodes) {
  // Replaces the office permission given in SetUp.
  fixedPermission(QStringLiteral("KH"));
  dialogs.expect("message", "Only the office").answer(Ok);
  EXPECT_FALSE(SperCodeChange(SPSolMode::Salespeople, 1, QStringLiteral("AB")).Run().Changed);
  SperCodeChange direct(SPSolMode::Salespeople, 1, QStringLiteral("AB"));
  // Run refuses with a message, while Apply throws. Code that calls Apply directly, without the
  // dialogs, is therefore held to the same rule.
  EXPECT_THROW(direct.Apply(QStringLiteral("CD"), {}), std::invalid_argument) << "checked in the operation itself";
  EXPECT_EQ(linkCode(1), QStringLiteral("AB"));
  EXPECT_EQ(holding("SPERS.LinkCode", QStringLiteral("AB")), 1);
}

struct RefusedCase {
  const char *name;
  const char *oldCode;
  const char *typed;
  const char *message;  // "" when the change stops without a word
};

class RefusedCode : public CodeChange, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCode, ChangesNothing) {
  const RefusedCase &c = GetParam();
  // With a blank old code the change stops before it asks for a new one, so no input dialog is
  // scripted.
  if (*c.oldCode)
    dialogs.expect("input", "Enter a new code").answer(Ok, QString::fromLatin1(c.typed));
  if (*c.message)
    dialogs.expect("message", QString::fromLatin1(c.message)).answer(Ok);
  EXPECT_FALSE(SperCodeChange(SPSolMode::Salespeople, 1, QString::fromLatin1(c.oldCode)).Run().Changed);
  EXPECT_EQ(linkCode(1), QStringLiteral("AB"));
  EXPECT_EQ(holding("LISTINGS.ListBy", QStringLiteral("AB")), 1);
}

// Length is checked after trimming: " abcdefghijk " has 11 letters left, one more than the column
// holds. Three blanks trim to nothing and count as no answer. "ab" becomes AB in upper case, which
// is the old code, so there is nothing to change.
INSTANTIATE_TEST_SUITE_P(Codes, RefusedCode,
                         ::testing::Values(RefusedCase{"BlankOldCode", "", "", "This person has no code"},
                                           RefusedCase{"LongerThanTheColumn", "AB", " abcdefghijk ",
                                                       "longer than 10 characters"},
                                           RefusedCase{"EmptyAnswer", "AB", "   ", ""},
                                           RefusedCase{"SameCodeInAnotherCase", "AB", "ab", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(CodeChange, ACodeOfAnotherContactNeedsConfirmation) {
  dialogs.expect("input", "Enter a new code").answer(Ok, QStringLiteral("xy"));
  // Until now XY was only used as a reference in contact 3. The question is about a contact whose
  // own link code is XY, so one is added here. The typed "xy" has to match it after being put in
  // upper case.
  addRow("CONTACT", {{"Code", 4}, {"Surname", "Young"}, {"LinkCode", "XY"}});
  dialogs.expect("message", "There already exists a contact with this code").answer(No);
  EXPECT_FALSE(SperCodeChange(SPSolMode::Salespeople, 1, QStringLiteral("AB")).Run().Changed);
  EXPECT_EQ(linkCode(1), QStringLiteral("AB"));
}

TEST_F(CodeChange, ASolicitorIsAskedNothingAndTakesItsReferencesAlong) {
  addRow("CONTACT", {{"Code", 5}, {"Surname", "Law"}, {"LinkCode", "SOL1"}, {"Status", "SOL"}});
  addRow("CONTACT", {{"Code", 6}, {"Surname", "Client"}, {"Sol", "SOL1"}});
  // The same code also stands in ListBy, a salesperson's column, to show that the mode decides
  // which columns are changed and not the mere presence of the code.
  addRow("LISTINGS", {{"Code", 12}, {"Ref", "R12"}, {"Solictior", "SOL1"}, {"ListBy", "SOL1"}});
  addRow("SPERS", {{"LinkCode", "SOL1"}});
  // Only the new code is asked for. The conversion questions belong to the salespeople's mode; a
  // solicitor's references are moved without asking.
  dialogs.expect("input", "Enter a new code").answer(Ok, QStringLiteral("sol2"));
  ASSERT_TRUE(SperCodeChange(SPSolMode::Solicitors, 5, QStringLiteral("SOL1")).Run().Changed);
  EXPECT_EQ(linkCode(5), QStringLiteral("SOL2"));
  EXPECT_EQ(holding("CONTACT.Sol", QStringLiteral("SOL2")), 1);
  EXPECT_EQ(holding("LISTINGS.Solictior", QStringLiteral("SOL2")), 1);
  EXPECT_EQ(holding("LISTINGS.ListBy", QStringLiteral("SOL1")), 1) << "only solicitor columns follow";
  EXPECT_EQ(holding("CONTACT.Sol", QStringLiteral("AB")), 1);
  EXPECT_EQ(holding("SPERS.LinkCode", QStringLiteral("SOL2")), 1) << "the form's own settings row follows too";
  EXPECT_EQ(holding("SPERS.LinkCode", QStringLiteral("AB")), 1);
}

// Checks the plan of updates by itself, without running any of it. SPERS and PASSWORD have no flag
// among the conversions and come last, and the rollback test above relies on PASSWORD being the
// final one.
TEST(SperCodeStatementList, EachTableOnceInTheOrderOfTheQuestions) {
  SperCodeConversions all;
  all.Listings = all.SalesHistory = all.Contacts = all.Activity = all.OfficeTables = true;
  QStringList tables;
  int activityFields = 0;
  for (const SperCodeStatement &s : SperCodeStatements(SPSolMode::Salespeople, all)) {
    tables << s.table;
    if (s.table == QLatin1String("ACTIVITY"))
      activityFields = int(s.fields.size());
  }
  EXPECT_EQ(tables, QStringList({"LISTINGS", "SALES", "CONTACT", "ACTIVITY", "AGENTCODETRANSLATION", "DebtorsHeader",
                                 "DebtorsItems", "RsSale", "SperCom", "SperInvoiceHeader", "SperInvoiceRecovery",
                                 "SPERS", "PASSWORD"}));
  // Activities hold the salesperson in a single column, unlike LISTINGS, which has two.
  EXPECT_EQ(activityFields, 1);
  // Both codes are bound as :newcode and :oldcode, so the statement is the same for each rename
  // and a code containing a quote can't alter it.
  const QString sql = SperCodeStatementSql({QStringLiteral("LISTINGS"), {"ListBy", "ListBy2"}});
  EXPECT_FALSE(sql.contains(QLatin1String("AB")));
  EXPECT_TRUE(sql.contains(QLatin1String(":newcode")) && sql.contains(QLatin1String(":oldcode")));
}

// The mode is read without regard to case, and an empty text means salespeople. Caption and status
// both follow from the mode.
TEST(SPSolModes, CaptionAndStatusFollowTheMode) {
  EXPECT_EQ(SPSolModeOf(QStringLiteral("sol")), SPSolMode::Solicitors);
  EXPECT_EQ(SPSolModeOf(QStringLiteral("SP")), SPSolMode::Salespeople);
  EXPECT_EQ(SPSolModeOf(QString()), SPSolMode::Salespeople);
  EXPECT_EQ(SPSolCaption(SPSolMode::Solicitors), QStringLiteral("Maintain Solicitors"));
  EXPECT_EQ(SPSolCaption(SPSolMode::Salespeople), QStringLiteral("Maintain Salespeople"));
  EXPECT_EQ(SPSolStatus(SPSolMode::Solicitors), QStringLiteral("SOL"));
}

}  // namespace SperCodeChangeTest
