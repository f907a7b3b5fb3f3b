// Advert template groups and their ".Adverts" files, and the additional adverts' rules: line
// orders unique per group, up and down at the ends, the file's bytes, import into a group named
// in another case, and copy and swap with the primary advert.
#include "DataFixture.h"
#include "ScriptedDialogs.h"

#include "data/listings/AdvertTemplateData.h"
#include "data/listings/PrimaryAdvert.h"

#include "db/BDESupport.h"
#include "db/DbError.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kivo;

namespace adverttemplatedatatest {

// Each test gets its template object from CreateAdvertTemplates and compares what the object
// reports with what the tables hold.
class AdvertTemplateDataTest : public test::ShellTest {
protected:
  // The template object is released before the base fixture is torn down, so it does not outlive
  // the test it was made for.
  void TearDown() override {
    FreeAdvertTemplates();
    ShellTest::TearDown();
  }
  // Reads LineOrder with a query of its own, so a test sees the stored numbers and not only the
  // sequence that Lines() returns.
  static QList<int> orders(int group) {
    db::Query q("KIVO");
    q.setSql("SELECT LineOrder FROM ADVERTTEMPLATEITEMS WHERE GroupID = :g ORDER BY LineOrder");
    q.setParam("g", group);
    q.open();
    QList<int> out;
    for (q.first(); !q.eof(); q.next())
      out << q.fieldAt(0).asInteger();
    return out;
  }
  QTemporaryDir dir;
};

TEST_F(AdvertTemplateDataTest, UpAndDownExchangeNeighboursAndDoNothingAtTheEnds) {
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int g = t.NewGroup("Kitchens");
  // AppendLine returns the new line's order, and the move calls use that number to name a line
  // within its group.
  const int a = t.AppendLine(g, "a");
  const int b = t.AppendLine(g, "b");
  const int c = t.AppendLine(g, "c");
  EXPECT_EQ(t.Lines(g), (QStringList{"a", "b", "c"}));
  // The first line cannot go up nor the last one down; both calls return false and leave the group
  // as it was.
  EXPECT_FALSE(t.MoveLineUp(g, a));
  EXPECT_FALSE(t.MoveLineDown(g, c));
  EXPECT_EQ(t.Lines(g), (QStringList{"a", "b", "c"}));
  // The lines trade order numbers: "c" now holds the order b and "b" holds c. Line "a" has not
  // moved, so the number a still names it in the next move.
  EXPECT_TRUE(t.MoveLineUp(g, c));
  EXPECT_EQ(t.Lines(g), (QStringList{"a", "c", "b"}));
  EXPECT_TRUE(t.MoveLineDown(g, a));
  EXPECT_EQ(t.Lines(g), (QStringList{"c", "a", "b"}));
  // Three moves of text across the same three numbers: the group ends with exactly the orders it
  // began with.
  EXPECT_EQ(orders(g), (QList<int>{a, b, c}));  // no order left parked
  // An order that no line of the group holds is refused in the same way as a move past the end.
  EXPECT_FALSE(t.MoveLineUp(g, 999));
}

TEST_F(AdvertTemplateDataTest, AMovedLineWhoseOrderIsTakenGoesAfterTheTargetsLast) {
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int g1 = t.NewGroup("One");
  const int g2 = t.NewGroup("Two");
  ASSERT_NE(g1, g2);
  // Two groups whose lines share orders, as imports make them.
  ShellTest::addRow("ADVERTTEMPLATEITEMS", {{"GroupID", g1}, {"LineOrder", 3}, {"BodyText", "moving"}});
  ShellTest::addRow("ADVERTTEMPLATEITEMS", {{"GroupID", g2}, {"LineOrder", 3}, {"BodyText", "stays"}});
  ShellTest::addRow("ADVERTTEMPLATEITEMS", {{"GroupID", g2}, {"LineOrder", 8}, {"BodyText", "last"}});
  EXPECT_EQ(t.MoveLine(g1, 3, g1), 3);  // same group: unchanged
  // Order 3 is taken in the second group, whose last is 8, so the line gets 8 + 1 = 9. The
  // returned number is the one to use for the line from now on.
  EXPECT_EQ(t.MoveLine(g1, 3, g2), 9);
  EXPECT_EQ(t.Lines(g2), (QStringList{"stays", "last", "moving"}));
  EXPECT_TRUE(t.Lines(g1).isEmpty());
  // A new line whose counted order is taken in its group also goes last.
  db::ExecQuery("UPDATE kivocounters SET lastcode = ? WHERE tablename = 'ADVERTTEMPLATEITEMS'", "KIVO", {2});
  // With the counter at 2 the next counted order is 3, which "stays" already holds. The group's
  // last order is 9 after the move above, so the new line gets 10.
  EXPECT_EQ(t.AppendLine(g2, "new"), 10);
}

TEST_F(AdvertTemplateDataTest, FileRoundTripKeepsEmptyLinesAndAccentsAsWindows1252CrLf) {
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int g = t.NewGroup("Views");
  // The two bytes c3 a9 are é in UTF-8. A hex escape runs on through every hex digit that follows,
  // so the space after it is what ends it here.
  t.AppendLine(g, QString::fromUtf8("Caf\xc3\xa9 nearby"));
  t.AppendLine(g, "");
  t.AppendLine(g, "Sea views");
  const QString file = dir.filePath("Views.Adverts");
  EXPECT_EQ(t.ExportGroup(g, file), 3);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // é is now the single byte e9, and the empty line is a bare CRLF between two others. Comparing
  // raw bytes also shows that the last line is ended and that no byte order mark is written.
  EXPECT_EQ(f.readAll(), QByteArray("Caf\xe9 nearby\r\n\r\nSea views\r\n"));
  f.close();

  // With the group gone, the import has to make a new one, named after the file without its
  // extension, and the lines read back can only come from the file.
  t.DeleteGroup(g);
  EXPECT_EQ(rows("ADVERTTEMPLATEITEMS"), 0);
  const int back = t.ImportFile(file);
  ASSERT_GT(back, 0);
  EXPECT_EQ(
      db::OpenQueryField("SELECT Description FROM ADVERTTEMPLATEHEADER WHERE Code = ?", "KIVO", {back}).toString(),
      QStringLiteral("Views"));
  EXPECT_EQ(t.Lines(back), (QStringList{QString::fromUtf8("Caf\xc3\xa9 nearby"), "", "Sea views"}));
}

TEST_F(AdvertTemplateDataTest, ImportIntoAGroupNamedInOtherCaseAppendsAfterItsLastLine) {
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int g = t.NewGroup("Garden Views");
  // The order is set by hand to 40 so that the expected 41 and 42 show the new lines following the
  // group's last one.
  ShellTest::addRow("ADVERTTEMPLATEITEMS", {{"GroupID", g}, {"LineOrder", 40}, {"BodyText", "old"}});
  // Both the name and the extension differ in case from what an export of this group would use.
  const QString file = dir.filePath("GARDEN VIEWS.adverts");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("first\r\nsecond\r\n");
  f.close();
  // The existing group's code comes back, and the single header row checked next shows that no
  // second group was made.
  EXPECT_EQ(t.ImportFile(file), g);
  EXPECT_EQ(rows("ADVERTTEMPLATEHEADER"), 1);
  EXPECT_EQ(t.Lines(g), (QStringList{"old", "first", "second"}));
  EXPECT_EQ(orders(g), (QList<int>{40, 41, 42}));
  QString error;
  // A file that cannot be read gives 0 in place of a group code and puts a message in error. That
  // argument may be left out, as in the call above.
  EXPECT_EQ(t.ImportFile(dir.filePath("missing.Adverts"), &error), 0);
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(AdvertTemplateDataTest, DeletingAGroupTakesItsLinesOnly) {
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int g1 = t.NewGroup("A");
  const int g2 = t.NewGroup("B");
  t.AppendLine(g1, "x");
  t.AppendLine(g2, "y");
  t.DeleteGroup(g1);
  // These counts run over the whole table, so they would also show lines left behind by the
  // deleted group.
  EXPECT_EQ(rows("ADVERTTEMPLATEHEADER"), 1);
  EXPECT_EQ(t.Lines(g2), QStringList{"y"});
  EXPECT_EQ(rows("ADVERTTEMPLATEITEMS"), 1);
}

// Listing 10 has a primary advert (code 1) and two additional ones (codes 2 and 3). Code 4 belongs
// to another listing and is there to show that a copy or swap does not reach beyond its own.
class AdditionalAdvertTest : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // An invalid QVariant leaves AdNo null, and that is what marks an advert as the primary.
    addAdvert(1, 10, QVariant(), "", "Primary heading", "Primary text");
    addAdvert(2, 10, 1, "ADVRT1", "Extra heading", "Extra text");
    addAdvert(3, 10, 2, "ADVRT2", "Second heading", "Second text");
    addAdvert(4, 11, QVariant(), "", "Other listing", "Other text");
    table = std::make_unique<db::Table>(QStringLiteral("ADTEXT"));
    // The open table shows only listing 10, so the copy and swap start from a set of three rows.
    table->setFilter("Listing = 10");
    table->setFiltered(true);
    table->setIndexName("Prop_idx");
    table->open();
  }
  void addAdvert(int code, int listing, const QVariant &adNo, const char *paper, const char *heading,
                 const char *text) {
    addRow("ADTEXT", {{"Code", code},
                      {"Listing", listing},
                      {"AdNo", adNo},
                      {"AdPaper", paper},
                      {"Heading", heading},
                      {"Text", text}});
  }
  // Reads the stored row by Code with a separate query, which neither moves the table's cursor nor
  // depends on its filter.
  static QString headingOf(int code) {
    return db::OpenQueryField("SELECT Heading FROM ADTEXT WHERE Code = ?", "KIVO", {code}).toString();
  }
  static QString textOf(int code) {
    return db::OpenQueryField("SELECT Text FROM ADTEXT WHERE Code = ?", "KIVO", {code}).toString();
  }
  void TearDown() override {
    // The table is closed while the test's database still exists.
    table.reset();
    ShellTest::TearDown();
  }
  // Leaves the cursor on the first match, or at the end if there is none. A null AdNo reads as 0,
  // so gotoAdNo(0) finds the primary. Where two adverts share a number it cannot reach the second.
  bool gotoAdNo(int adNo) {
    db::Table &ads = *table;
    for (ads.first(); !ads.eof(); ads.next())
      if (ads.field("AdNo").asInteger() == adNo)
        return true;
    return false;
  }
  // Made once the test's database exists.
  std::unique_ptr<db::Table> table;
};

TEST_F(AdditionalAdvertTest, PrimaryOffersNeitherCopyNorSwap) {
  db::Table &ads = *table;
  ASSERT_TRUE(gotoAdNo(0));
  EXPECT_TRUE(IsPrimaryAdvert(ads));
  EXPECT_FALSE(CopyAdvertOverPrimary(ads));
  EXPECT_FALSE(SwapAdvertWithPrimary(ads));
  EXPECT_EQ(headingOf(1), QStringLiteral("Primary heading"));
}

TEST_F(AdditionalAdvertTest, CopyWritesThePrimaryWithoutAnAdNoNotTheFirstRow) {
  db::Table &ads = *table;
  ASSERT_TRUE(gotoAdNo(2));
  ASSERT_TRUE(CopyAdvertOverPrimary(ads));
  EXPECT_EQ(headingOf(1), QStringLiteral("Second heading"));
  EXPECT_EQ(textOf(1), QStringLiteral("Second text"));
  // The other additional advert and the other listing's primary keep their headings, so exactly
  // the primary of this listing was written.
  EXPECT_EQ(headingOf(2), QStringLiteral("Extra heading"));
  EXPECT_EQ(headingOf(4), QStringLiteral("Other listing"));
  // The cursor is back on the advert the copy started from, although the write went to another
  // row.
  EXPECT_EQ(ads.field("AdNo").asInteger(), 2);
}

TEST_F(AdditionalAdvertTest, SwapExchangesBoth) {
  db::Table &ads = *table;
  ASSERT_TRUE(gotoAdNo(1));
  ASSERT_TRUE(SwapAdvertWithPrimary(ads));
  EXPECT_EQ(headingOf(1), QStringLiteral("Extra heading"));
  EXPECT_EQ(textOf(1), QStringLiteral("Extra text"));
  EXPECT_EQ(headingOf(2), QStringLiteral("Primary heading"));
  EXPECT_EQ(textOf(2), QStringLiteral("Primary text"));
}

// The advert's number can be typed over, so two adverts may share one: the swap and the copy
// come back to the advert they started from, and no other advert is written.
TEST_F(AdditionalAdvertTest, SwapAndCopyComeBackToTheAdvertTheyStartedFromWhenNumbersRepeat) {
  db::ExecQuery("UPDATE ADTEXT SET AdNo = 1 WHERE Code = 3", "KIVO");
  db::Table &ads = *table;
  // The update went past the open table, which has to reread its rows before AdNo 1 shows on code
  // 3.
  ads.refresh();
  // The second of the two adverts numbered 1.
  ads.first();
  // Searches by Code, since gotoAdNo(1) would stop at whichever of the two comes first.
  while (!ads.eof() && ads.field("Code").asInteger() != 3)
    ads.next();
  ASSERT_EQ(ads.field("Code").asInteger(), 3);
  ASSERT_EQ(ads.field("AdNo").asInteger(), 1);
  ASSERT_TRUE(SwapAdvertWithPrimary(ads));
  EXPECT_EQ(headingOf(1), QStringLiteral("Second heading"));
  EXPECT_EQ(textOf(3), QStringLiteral("Primary text"));
  EXPECT_EQ(headingOf(3), QStringLiteral("Primary heading"));
  EXPECT_EQ(headingOf(2), QStringLiteral("Extra heading"));
  EXPECT_EQ(textOf(2), QStringLiteral("Extra text"));
  // Code is compared because AdNo is 1 on both adverts and could not tell them apart.
  EXPECT_EQ(ads.field("Code").asInteger(), 3);

  // After the swap code 3 holds the primary's first heading, so copying it over the primary brings
  // "Primary heading" back to code 1.
  ASSERT_TRUE(CopyAdvertOverPrimary(ads));
  EXPECT_EQ(headingOf(1), QStringLiteral("Primary heading"));
  EXPECT_EQ(ads.field("Code").asInteger(), 3);
}

TEST_F(AdditionalAdvertTest, FailedSwapLeavesBoth) {
  db::Table &ads = *table;
  // Refuses just the additional advert's post: its AdNo is 1, while the primary's null reads as 0
  // and passes. The swap thus fails with one of its two writes still possible.
  ads.beforePost = [](db::Dataset &row) {
    if (row.field("AdNo").asInteger() == 1)
      throw db::DbError(db::DbErrorKind::General, "refused");
  };
  ASSERT_TRUE(gotoAdNo(1));
  // The error reaches the caller, and the stored rows checked next must still hold their own
  // headings, with no half-done swap.
  EXPECT_ANY_THROW(SwapAdvertWithPrimary(ads));
  EXPECT_EQ(headingOf(1), QStringLiteral("Primary heading"));
  EXPECT_EQ(textOf(1), QStringLiteral("Primary text"));
  EXPECT_EQ(headingOf(2), QStringLiteral("Extra heading"));
}

}  // namespace adverttemplatedatatest
