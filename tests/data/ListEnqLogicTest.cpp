// The last listing and prospect codes: the highest Ref of the prefix below prefix + "99999",
// whatever else sorts around it.
#include "DataFixture.h"

#include "data/listings/ListEnqLogic.h"
#include "db/Query.h"

namespace kivo::test {
namespace {
namespace list_enq_last_codes_test {

class LastCodeTest : public ShellTest {
protected:
  static void listing(int code, const char *ref) {
    addRow("LISTINGS", {{"Code", code}, {"Ref", QString::fromLatin1(ref)}});
  }
};

TEST_F(LastCodeTest, EmptyWhenNoRefHasThePrefix) {
  listing(1, "A00100");
  listing(2, "Z00001");
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("L")), QString());
}

TEST_F(LastCodeTest, PrefixRowsAtTheTablesEndGiveTheirHighest) {
  listing(1, "A00100");
  listing(2, "L00007");
  listing(3, "L00012");
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("L")), QStringLiteral("L00012"));
}

TEST_F(LastCodeTest, ForeignRefsAfterThePrefixAreSkipped) {
  listing(1, "L00012");
  listing(2, "L99999");  // not below the bound
  listing(3, "LA0001");  // sorts after the bound
  listing(4, "M00001");
  listing(5, "Z00001");
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("L")), QStringLiteral("L00012"));
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("Z")), QStringLiteral("Z00001"));
}

TEST_F(LastCodeTest, OtherCaseOfTheLettersIsNotThePrefix) {
  listing(1, "L00003");
  listing(2, "l00050");
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("L")), QStringLiteral("L00003"));
}

TEST_F(LastCodeTest, ForeignRefsFillingSeveralPagesAreWalkedPast) {
  // More Refs of other letters' case above the last code than one read holds, then the last
  // code, then lower ones: the walk goes on to the later pages, stops at the first that starts
  // with the prefix, and a range of only foreign Refs gives nothing.
  const int foreign = 2 * kLastCodePageRows + 5;
  int code = 1;
  for (int i = 0; i < foreign; ++i)
    listing(code++, QStringLiteral("l%1").arg(90000 - i, 5, 10, QLatin1Char('0')).toLatin1().constData());
  listing(code++, "L00040");
  listing(code++, "L00039");
  listing(code++, "l00001");
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("L")), QStringLiteral("L00040"));
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("l")), QStringLiteral("l90000"));

  db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("DELETE FROM listings WHERE code > :n"),
                     {{QStringLiteral("n"), foreign}});
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("L")), QString());
}

TEST_F(LastCodeTest, EmptyPrefixGivesNothing) {
  listing(1, "L00003");
  EXPECT_EQ(LastCodeWithPrefix(QString()), QString());
}

TEST_F(LastCodeTest, QuotesAndWildcardsInThePrefixAreText) {
  listing(1, "O'1");
  listing(2, "O%2");
  listing(3, "O_3");
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("O'")), QStringLiteral("O'1"));
  EXPECT_EQ(LastCodeWithPrefix(QStringLiteral("O%")), QStringLiteral("O%2"));
}

TEST_F(LastCodeTest, PrefixesAreReadFromTheSystemRow) {
  setSystemField(QStringLiteral("ListPrefix"), QStringLiteral("HAM"));
  setSystemField(QStringLiteral("ProspectPrefix"), QStringLiteral("PR"));
  const TListingPrefixes p = ReadListingPrefixes();
  EXPECT_EQ(p.ListPrefix, QStringLiteral("HAM"));
  EXPECT_EQ(p.ProspectPrefix, QStringLiteral("PR"));
}

}  // namespace list_enq_last_codes_test
}  // namespace
}  // namespace kivo::test
