// The code-list service: descriptions of whole codes, list orders, storage modes and the numbering of new rows.
#include "DataFixture.h"

#include "common/DataAliases.h"
#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Transaction.h"

using namespace kivo;
using kivo::test::ShellTest;

namespace {

class CodeFuncTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A list of our own, so the blank set's rows do not matter; GroupID orders DescribeCodes.
    addCode(9001, "TESTTYPE", "VE", "Vendor-ish", 2);
    addCode(9002, "TESTTYPE", "VEND", "Vendor", 1);
    addCode(9003, "TESTTYPE", "BUY", "Buyer", 1);
    addCode(9004, "TESTTYPE", "", "Heading without code", 0);
    addCode(9005, "OTHERTYPE", "BUY", "Other list's buyer", 1);
    addCode(9006, "testtype", "VEND", "Lower-case list", 1);
    addRow("CODEHEAD", {{"TypeID", "TESTTYPE"}, {"Return", "D"}});
  }
};

struct DescribeCase {
  const char *name;
  const char *codes;
  const char *expected;
};

class DescribeCodesTest : public CodeFuncTest, public ::testing::WithParamInterface<DescribeCase> {};

TEST_P(DescribeCodesTest, WholeCodesOnly) {
  EXPECT_EQ(CodeFunc().DescribeCodes(QStringLiteral("TESTTYPE"), QLatin1String(GetParam().codes), QStringLiteral(", ")),
            QLatin1String(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Texts, DescribeCodesTest,
                         ::testing::Values(DescribeCase{"NoSubstringMatch", "VEND,BUY", "Buyer, Vendor"},
                                           DescribeCase{"ShortCodeItself", "VE", "Vendor-ish"},
                                           DescribeCase{"BlanksAroundCodes", " BUY , VE ", "Buyer, Vendor-ish"},
                                           DescribeCase{"CaseCounts", "vend", ""}, DescribeCase{"Empty", "", ""},
                                           DescribeCase{"OnlyCommas", ",,", ""},
                                           DescribeCase{"UnknownCode", "XYZ", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(CodeFuncTest, DescriptionOfOneCode) {
  EXPECT_EQ(CodeFunc().GetCodeDescription(QStringLiteral("TESTTYPE"), QStringLiteral("VEND")),
            QStringLiteral("Vendor"));
  EXPECT_EQ(CodeFunc().GetCodeDescription(QStringLiteral("TESTTYPE"), QStringLiteral("Vend")), QString());
  EXPECT_EQ(CodeFunc().GetCodeDescription(QStringLiteral("testtype"), QStringLiteral("VEND")),
            QStringLiteral("Lower-case list"));
  EXPECT_EQ(CodeFunc().GetCodeDescription(QStringLiteral("NOSUCH"), QStringLiteral("VEND")), QString());
}

TEST_F(CodeFuncTest, ListsInDescriptionOrder) {
  QStringList shorts, descriptions;
  CodeFunc().GetCodeLists(QStringLiteral("TESTTYPE"), shorts, descriptions);
  EXPECT_EQ(shorts, QStringList({"BUY", "", "VEND", "VE"}));
  EXPECT_EQ(descriptions, QStringList({"Buyer", "Heading without code", "Vendor", "Vendor-ish"}));

  QStringList appended{"kept"};
  CodeFunc().AddDescriptions(QStringLiteral("OTHERTYPE"), appended);
  EXPECT_EQ(appended, QStringList({"kept", "Other list's buyer"}));
}

TEST_F(CodeFuncTest, GroupReturnFromTheListHead) {
  EXPECT_EQ(CodeFunc().GetGroupReturn(QStringLiteral("TESTTYPE")), QStringLiteral("D"));
  EXPECT_EQ(CodeFunc().GetGroupReturn(QStringLiteral("NOHEAD")), QString());
}

TEST_F(CodeFuncTest, NewRowsNumberedFromTheCounter) {
  db::Table &codes = CodeFunc().CodeData();
  ASSERT_TRUE(codes.append());
  codes.field("TypeID").setAsString(QStringLiteral("TESTTYPE"));
  codes.field("Short").setAsString(QStringLiteral("NEW"));
  ASSERT_TRUE(codes.post());
  const int first = codes.field("Code").asInteger();
  EXPECT_GT(first, 9006);  // after the highest code of the table
  ASSERT_TRUE(codes.append());
  ASSERT_TRUE(codes.post());
  EXPECT_EQ(codes.field("Code").asInteger(), first + 1);
}

TEST_F(CodeFuncTest, TwoWorkstationsAddingAtOnceNeverClash) {
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  db::Table mine(QStringLiteral("CODEDATA"));
  db::Table theirs(QStringLiteral("CODEDATA"));
  theirs.setDatabaseName(QStringLiteral("KIVO2"));
  mine.beforePost = theirs.beforePost = &TCodeFunc::CodeDataBeforePost;
  mine.open();
  theirs.open();
  // Both rows are numbered before either is written: the moment max + 1 gave both one number.
  ASSERT_TRUE(mine.append());
  ASSERT_TRUE(theirs.append());
  TCodeFunc::CodeDataBeforePost(mine);
  TCodeFunc::CodeDataBeforePost(theirs);
  ASSERT_TRUE(theirs.post());
  ASSERT_TRUE(mine.post());
  EXPECT_NE(mine.field("Code").asInteger(), theirs.field("Code").asInteger());
  EXPECT_EQ(rows(QStringLiteral("CODEDATA"), QStringLiteral("Code > 9006")), 2);
}

TEST_F(CodeFuncTest, RealClashStillReportsTheKeyViolation) {
  db::Table &codes = CodeFunc().CodeData();
  ASSERT_TRUE(codes.append());
  codes.field("Code").setAsInteger(9002);  // taken
  codes.field("TypeID").setAsString(QStringLiteral("TESTTYPE"));
  try {
    codes.post();
    FAIL() << "a second row with code 9002 was accepted";
  } catch (const db::DbError &e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
  codes.cancel();
  EXPECT_EQ(rows(QStringLiteral("CODEDATA"), QStringLiteral("Code = 9002")), 1);
}

}  // namespace

// Descriptions are kept between calls (a listing walk asks on every row), but never past a change
// this program makes to the codes, nor past a rollback of one.
TEST_F(CodeFuncTest, AChangedDescriptionShowsAtOnceAndARolledBackOneNever) {
  const auto describe = [] { return CodeFunc().GetCodeDescription(QStringLiteral("TESTTYPE"), QStringLiteral("BUY")); };
  const auto rename = [](const QString &description) {
    db::Table &codes = CodeFunc().CodeData();
    ASSERT_TRUE(codes.locate(QStringLiteral("Code"), 9003));
    ASSERT_TRUE(codes.edit());
    codes.field(QStringLiteral("Description")).setAsString(description);
    ASSERT_TRUE(codes.post());
  };
  ASSERT_EQ(describe(), QStringLiteral("Buyer"));
  rename(QStringLiteral("Purchaser"));
  EXPECT_EQ(describe(), QStringLiteral("Purchaser"));
  EXPECT_EQ(CodeFunc().DescribeCodes(QStringLiteral("TESTTYPE"), QStringLiteral("BUY,VE"), QStringLiteral(", ")),
            QStringLiteral("Purchaser, Vendor-ish"));
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    rename(QStringLiteral("Taker"));
    EXPECT_EQ(describe(), QStringLiteral("Taker"));  // read inside the transaction, kept nowhere
  }
  EXPECT_EQ(describe(), QStringLiteral("Purchaser"));
}

// The code boxes' lists and the list heads are kept the same way: the boxes of one list on a
// screen read it once; another workstation's change waits for the kept copy to age, a change this
// program makes shows at once.
TEST_F(CodeFuncTest, BoxListsAndListHeadsAreKeptUntilThisProgramChangesThem) {
  const auto list = [] {
    QStringList shorts, descriptions;
    CodeFunc().GetCodeLists(QStringLiteral("TESTTYPE"), shorts, descriptions);
    return shorts;
  };
  const auto head = [] { return CodeFunc().GetGroupReturn(QStringLiteral("TESTTYPE")); };
  const QStringList shorts{QStringLiteral("BUY"), QString(), QStringLiteral("VEND"), QStringLiteral("VE")};
  ASSERT_EQ(list(), shorts);
  ASSERT_EQ(head(), QStringLiteral("D"));

  // Written past this program's tables, as another workstation writes.
  db::ExecQuery(QStringLiteral("UPDATE codehead SET \"return\" = ? WHERE typeid = ?"), kKivo,
                {QStringLiteral("S"), QStringLiteral("TESTTYPE")});
  db::ExecQuery(QStringLiteral("DELETE FROM codedata WHERE code = ?"), kKivo, {9002});
  EXPECT_EQ(list(), shorts);
  EXPECT_EQ(head(), QStringLiteral("D"));

  // This program's own change of either table shows both as stored now.
  addCode(9007, "TESTTYPE", "AGT", "Agent", 1);
  EXPECT_EQ(list(), (QStringList{QStringLiteral("AGT"), QStringLiteral("BUY"), QString(), QStringLiteral("VE")}));
  EXPECT_EQ(head(), QStringLiteral("S"));
  addRow("CODEHEAD", {{"TypeID", "OTHER"}, {"Return", "D"}});
  EXPECT_EQ(head(), QStringLiteral("S"));
  db::ExecQuery(QStringLiteral("UPDATE codehead SET \"return\" = ? WHERE typeid = ?"), kKivo,
                {QStringLiteral("D"), QStringLiteral("TESTTYPE")});
  EXPECT_EQ(head(), QStringLiteral("S"));
  db::Table heads(QStringLiteral("CODEHEAD"));
  heads.open();
  ASSERT_TRUE(heads.locate(QStringLiteral("TypeID"), QStringLiteral("OTHER")));
  ASSERT_TRUE(heads.deleteRecord());
  EXPECT_EQ(head(), QStringLiteral("D"));
}
