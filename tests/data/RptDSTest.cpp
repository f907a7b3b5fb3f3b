// The report data module: selection rows, date range, category links, calculated pictures, salesperson tables,
// invoices.
#include "ReportFixture.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/MemDataset.h"
#include "db/Query.h"
#include "db/Sql.h"

#include <QDir>
#include <QFileInfo>

using namespace kivo;
using kivo::test::ReportTest;

namespace {

// Adds what these tests share on top of the report fixture. addPicture creates the files that the
// calculated picture fields look up, pictureOf turns a calculated path back into a short name so
// that expectations do not depend on the folder, and codes lists the rows a linked dataset shows.
class ReportDSTest : public ReportTest {
protected:
  // Writes picture n of a picture name into the pictures folder.
  void addPicture(const QString &name, int n = 1) {
    // Number 1 goes straight into the pictures folder and higher numbers into a subfolder:
    // addPicture("B", 2) writes Pic2/B.bmp, which pictureOf later reports as "Pic2/B".
    const QString folder = n == 1 ? pictures.path() : pictures.path() + QStringLiteral("/Pic%1").arg(n);
    // mkpath also succeeds when the folder is already there, so several pictures can be added to
    // the same one.
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(4, 4, QImage::Format_RGB32);
    // A QImage built from a size alone has undefined pixels, so it is filled before it is saved.
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".bmp"), "BMP"));
  }
  // The picture name a calculated file name stands for ("" when none), with its folder for n > 1.
  static QString pictureOf(db::Dataset &ds, const QString &field) {
    const QString file = ds.field(field).asString();
    if (file.isEmpty())
      return {};
    const QFileInfo info(file);
    // A calculated name must point to a real file. The check is not fatal, so the name is still
    // returned and the caller's comparison reports as well.
    EXPECT_TRUE(info.exists()) << qPrintable(file);
    // The folder name decides whether a prefix is kept: a file in Pic2 gives "Pic2/" and its base
    // name, while one directly in the pictures folder gives the bare name.
    const QString folder = info.dir().dirName();
    return folder.startsWith(QLatin1String("Pic")) ? folder + QLatin1Char('/') + info.completeBaseName()
                                                   : info.completeBaseName();
  }
  static QList<int> codes(db::Dataset &ds) {
    QList<int> out;
    // The walk ends past the last row, so a test that needs a current record afterwards has to
    // position the dataset again. Rows come in the order of the dataset's active index.
    for (ds.first(); !ds.eof(); ds.next())
      out << ds.field(QStringLiteral("Code")).asInteger();
    return out;
  }
};

// DoRefresh opens SperCurr when it is closed and moves it to the row of the signed-in code. It
// reads SperCode at the moment of the call, which is why each change of the code below is followed
// by another DoRefresh.
TEST_F(ReportDSTest, DoRefreshOpensAndFindsTheActingSalesperson) {
  addRow(QStringLiteral("SPERS"), {{"LinkCode", "B"}, {"MonthGoal", 5000.0}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  EXPECT_TRUE(r.SysFile.isActive());
  EXPECT_FALSE(r.SperCurr.isActive());

  UserPermission()->SperCode = QStringLiteral("B");
  r.DoRefresh(r.SperCurr);
  ASSERT_TRUE(r.SperCurr.isActive());
  EXPECT_EQ(r.SperCurr.field("LinkCode").asString(), QStringLiteral("B"));
  EXPECT_EQ(r.SperCurr.field("FullName").asString(), QStringLiteral("Brown"));
  // Opened once here and never again in this test: from then on its rows follow SperCurr, so it is
  // empty at the end when SperCurr moves to a salesperson without extra details.
  r.SperCurrExtra.open();
  EXPECT_EQ(r.SperCurrExtra.recordCount(), 1);
  EXPECT_EQ(r.SperCurrExtra.field("MonthGoal").asFloat(), 5000.0);

  // Only salespeople: a buyer's code leaves the table where it was.
  UserPermission()->SperCode = QStringLiteral("Z");
  r.DoRefresh(r.SperCurr);
  EXPECT_EQ(r.SperCurr.field("LinkCode").asString(), QStringLiteral("B"));
  // All four salespeople are still there, so DoRefresh positions the table and does not narrow it
  // to one person.
  EXPECT_EQ(r.SperCurr.recordCount(), 4);

  // A salesperson without a SPERS row has none.
  UserPermission()->SperCode = QStringLiteral("A");
  r.DoRefresh(r.SperCurr);
  EXPECT_TRUE(r.SperCurrExtra.isEmpty());
}

// The link has to make Spers2 follow ListBy2 without any further call. Opening on listing 1 gives
// C and moving to listing 2 gives A.
TEST_F(ReportDSTest, SecondSalespersonFollowsTheListingUntilUnlinked) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"ListBy2", "C"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 2}, {"Ref", "A002"}, {"ListBy2", "A"}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();

  // The link is set while the report tables are still to be opened, and OpenTables then brings
  // Spers2 up already on the salesperson of the current listing.
  r.LinkSpers2(&listings);
  r.OpenTables();
  EXPECT_TRUE(r.Spers2Linked());
  EXPECT_EQ(r.Spers2.field("LinkCode").asString(), QStringLiteral("C"));
  listings.next();
  EXPECT_EQ(r.Spers2.field("LinkCode").asString(), QStringLiteral("A"));
  EXPECT_EQ(r.Spers2.field("FullName").asString(), QStringLiteral("Adams"));

  r.UnlinkSpers2();
  EXPECT_FALSE(r.Spers2Linked());
  // The current listing names A, so finding B shows that the table is no longer restricted to the
  // listing's salesperson.
  EXPECT_TRUE(r.Spers2.locate("LinkCode", QStringLiteral("B")));
  // The first listing names C. A link still in force would pull Spers2 there, so staying on B
  // proves it is gone.
  listings.first();
  EXPECT_EQ(r.Spers2.field("LinkCode").asString(), QStringLiteral("B"));
}

// The second salesperson is a salesperson or nobody: a listing without one (or naming a buyer)
// prints no vendor or buyer in that place, though contacts without a link code abound.
TEST_F(ReportDSTest, SecondSalespersonIsNobodyWithoutASalespersonsCode) {
  // These two contacts have no LinkCode, just as listing A001 below has no ListBy2. Matching one
  // missing code with another would wrongly bring up Smith or Visitor.
  addRow(QStringLiteral("CONTACT"), {{"Code", 6}, {"Surname", "Smith"}, {"Status", "D"}});
  addRow(QStringLiteral("CONTACT"), {{"Code", 7}, {"Surname", "Visitor"}, {"Status", "A"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 2}, {"Ref", "A002"}, {"ListBy2", "Z"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 3}, {"Ref", "A003"}, {"ListBy2", "B"}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  r.LinkSpers2(&listings);
  r.OpenTables();
  // A001 has no second salesperson and A002 names Z, who is a buyer, so both must leave Spers2
  // without rows. A003 names B and must show Brown, which proves the link itself works.
  for (const auto &[ref, fullName] : {std::pair{"A001", ""}, std::pair{"A002", ""}, std::pair{"A003", "Brown"}}) {
    ASSERT_TRUE(listings.locate("Ref", QString::fromLatin1(ref)));
    EXPECT_EQ(r.Spers2.isEmpty(), *fullName == '\0') << ref;
    // The name is read only when there is a row to read it from. The reference goes into the
    // message because one loop checks all three listings.
    EXPECT_EQ(r.Spers2.isEmpty() ? QString() : r.Spers2.field("FullName").asString(), QString::fromLatin1(fullName))
        << ref;
  }
}

TEST_F(ReportDSTest, SecondSalespersonCannotBeChangedThroughTheReport) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  // The table is opened first so that the refusals below come from its being read-only and not
  // from its being closed.
  r.OpenTables();
  EXPECT_FALSE(r.Spers2.canModify());
  // Edit, append and delete are separate ways into a change, so each has to throw by itself.
  EXPECT_THROW(r.Spers2.edit(), db::DbError);
  EXPECT_THROW(r.Spers2.append(), db::DbError);
  EXPECT_THROW(r.Spers2.deleteRecord(), db::DbError);
}

// A listing row as the listing modules hand it over.
TReportFields listingRow(int listing, qint64 item, const QString &sper = QString()) {
  TReportFields f;
  f.GroupId = 1;
  f.SubGroup = 0;
  f.Item = item;
  f.TypeID = QStringLiteral("L");
  f.Listing = listing;
  f.SperLinkCode = sper;
  return f;
}

// The numbers from Listing to Invoice all differ, so a value written to the wrong column among
// them cannot pass unnoticed.
TEST_F(ReportDSTest, AddTmpRowWritesEveryFieldAndClearTmpEmptiesTheRows) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  TReportFields f;
  // Clearing first gives the members not set below, such as SaleDate, a known empty value. The
  // check for a null SaleDate depends on it.
  ClearReportFields(f);
  f.Listing = 11;
  f.SaleNum = 2;
  f.Contact = 7;
  f.Sale = 5;
  f.Prop = 9;
  f.GroupId = 1;
  f.SubGroup = 3;
  f.Item = 4;
  f.Activity = 12;
  f.Sys_No = 6;
  f.Sper = 8;
  f.Invoice = 42;
  f.TypeID = QStringLiteral("S");
  f.OnMyMarketShare = true;
  f.ListDate = QDateTime(QDate(2024, 1, 10), QTime(0, 0));
  f.DOM = 65;
  f.Beds = 3;
  f.SaleYYMM = 20241666;
  f.ListYYMM = 20240000;
  f.SaleMonth = QStringLiteral("Mar24");
  f.ListMonth = QStringLiteral("Jan24");
  f.ListPrice = 450000;
  f.SalePrice = 462500.5;
  f.SperLinkCode = QStringLiteral("B");
  r.AddTmpRow(f);

  // A second table object reads the stored rows, so the checks do not rely on what r.Tmp holds in
  // memory.
  db::Table tmp(QStringLiteral("tmp"));
  tmp.open();
  ASSERT_EQ(tmp.recordCount(), 1);
  // Numbers and texts are compared as strings so that one loop can serve all types. Beds is
  // expected as text although the record holds a number. The flag and the dates need their own
  // typed checks after the loop.
  for (const auto &[field, value] : std::initializer_list<std::pair<const char *, QVariant>>{{"Listing", 11},
                                                                                             {"SaleNum", 2},
                                                                                             {"Contact", 7},
                                                                                             {"Sale", 5},
                                                                                             {"Prop", 9},
                                                                                             {"GroupId", 1},
                                                                                             {"SubGroup", 3},
                                                                                             {"Item", 4},
                                                                                             {"Activity", 12},
                                                                                             {"Sys_No", 6},
                                                                                             {"Sper", 8},
                                                                                             {"Invoice", 42},
                                                                                             {"TypeID", "S"},
                                                                                             {"Dom", 65},
                                                                                             {"Beds", "3"},
                                                                                             {"SaleYYMM", 20241666},
                                                                                             {"ListYYMM", 20240000},
                                                                                             {"SaleMonth", "Mar24"},
                                                                                             {"ListMonth", "Jan24"},
                                                                                             {"ListPrice", 450000.0},
                                                                                             {"SalePrice", 462500.5},
                                                                                             {"SperLinkCode", "B"}})
    EXPECT_EQ(tmp.field(QString::fromLatin1(field)).asString(), value.toString()) << field;
  EXPECT_TRUE(tmp.field(QStringLiteral("OnMyMarketShare")).asBoolean());
  EXPECT_EQ(tmp.field(QStringLiteral("ListDate")).asDate(), QDate(2024, 1, 10));
  // No sale date in the record: none in the row.
  EXPECT_TRUE(tmp.field(QStringLiteral("SaleDate")).isNull());

  // A filter on the rows does not keep any of them from being emptied.
  r.AddTmpRow(listingRow(12, 5));
  // The filter shows the "L" row just added and hides the "S" row from before. Emptying that
  // walked just the visible rows would leave the hidden one behind.
  r.Tmp.setFilter(QStringLiteral("TypeID = 'L'"));
  r.Tmp.setFiltered(true);
  r.ClearTmp();
  // ClearTmp switches the filter off to reach all rows and does not switch it back on, so a caller
  // that wants a filter has to set it again afterwards.
  EXPECT_FALSE(r.Tmp.filtered());
  EXPECT_TRUE(r.Tmp.isEmpty());
  EXPECT_EQ(rows(QStringLiteral("tmp")), 0);
  // Controls have to be enabled again when ClearTmp returns, because calculated fields of the rows
  // stay blank while they are off.
  EXPECT_FALSE(r.Tmp.controlsDisabled());
}

TEST_F(ReportDSTest, RowsComeInGroupSubGroupItemOrder) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.ClearTmp();
  // The rows are added in the wrong order on purpose: 2/1, then 1/2, then 1/1. Sorted by group and
  // then item they give listings 10, 20, 30.
  for (const auto &[group, item, listing] : {std::tuple{2, 1, 30}, std::tuple{1, 2, 20}, std::tuple{1, 1, 10}}) {
    TReportFields f = listingRow(listing, item);
    f.GroupId = group;
    r.AddTmpRow(f);
  }
  QList<int> order;
  for (r.Tmp.first(); !r.Tmp.eof(); r.Tmp.next())
    order << r.Tmp.field(QStringLiteral("Listing")).asInteger();
  EXPECT_EQ(order, (QList<int>{10, 20, 30}));
}

// AddTmpRow and ClearTmp work on whatever dataset TmpDS points to, not on Tmp directly. With TmpDS
// redirected, the rows land in memory and the database table must stay empty.
TEST_F(ReportDSTest, AnInMemorySelectionIsFilledAndEmptiedToo) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  db::MemDataset memory;
  // Taking the stored fields of Tmp gives the memory dataset the columns AddTmpRow writes, without
  // the calculated ones.
  memory.setFields(r.Tmp.tableDef().storedFields());
  r.TmpDS.setDataSet(&memory);
  r.AddTmpRow(listingRow(1, 1));
  r.AddTmpRow(listingRow(2, 2));
  EXPECT_EQ(memory.recordCount(), 2);
  EXPECT_EQ(rows(QStringLiteral("tmp")), 0);
  r.ClearTmp();
  EXPECT_EQ(memory.storedRowCount(), 0);
  // The memory dataset is local and disappears at the end of this test, so TmpDS has to point back
  // to Tmp before that.
  r.TmpDS.setDataSet(&r.Tmp);
}

// A plain test without the fixture, as the record needs neither database nor module. The members
// are set to something other than their cleared value first, since otherwise a reset that did
// nothing would pass.
TEST(ReportFields, ClearResetsEveryValue) {
  TReportFields f;
  f.Listing = 3;
  f.TypeID = QStringLiteral("L");
  f.OnMyMarketShare = true;
  f.SaleDate = QDateTime::currentDateTime();
  f.ListPrice = 1.5;
  f.SperLinkCode = QStringLiteral("B");
  ClearReportFields(f);
  EXPECT_EQ(f.Listing, 0);
  EXPECT_TRUE(f.TypeID.isEmpty());
  EXPECT_FALSE(f.OnMyMarketShare);
  EXPECT_FALSE(f.SaleDate.isValid());
  EXPECT_EQ(f.ListPrice, 0.0);
  EXPECT_TRUE(f.SperLinkCode.isEmpty());
}

// ---- The date range

TEST_F(ReportDSTest, SetDateRangeTwiceLeavesOneRowWithTheSecondRange) {
  fixedPermission(QStringLiteral("B"));
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.SetDateRange(QDate(2024, 1, 1), QDate(2024, 1, 31));
  // The second range replaces the first. A second row in TMPRANGE would make it unclear which
  // range the selection rows carry.
  r.SetDateRange(QDate(2024, 2, 1), QDate(2024, 2, 29));
  db::Table range(QStringLiteral("TMPRANGE"));
  range.open();
  ASSERT_EQ(range.recordCount(), 1);
  EXPECT_EQ(range.field(QStringLiteral("DateStart")).asDate(), QDate(2024, 2, 1));
  EXPECT_EQ(range.field(QStringLiteral("DateStop")).asDate(), QDate(2024, 2, 29));

  // Every selection row carries the range and the day.
  r.AddTmpRow(listingRow(0, 1));
  // The row is read again so that its range and day are worked out from the current TMPRANGE row.
  // The expected day is a constant, so the test needs the fixture to hold the clock at 15 March
  // 2024.
  r.Tmp.refresh();
  EXPECT_EQ(r.Tmp.field(QStringLiteral("DateStart")).asDate(), QDate(2024, 2, 1));
  EXPECT_EQ(r.Tmp.field(QStringLiteral("DateStop")).asDate(), QDate(2024, 2, 29));
  EXPECT_EQ(r.Tmp.field(QStringLiteral("DateToday")).asDate(), QDate(2024, 3, 15));
}

// ---- Pictures of the selection rows

struct RowPictureCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char *name;
  int listing;
  int sale;
  int prop;
  const char *expected;  // the picture name whose files the row shows
};

class RowPictures : public ReportDSTest, public ::testing::WithParamInterface<RowPictureCase> {};

TEST_P(RowPictures, PicturesComeFromTheListingTheSaleOrTheProperty) {
  // Listing and sales share property 77, which has a picture of its own. If the property were
  // tried too early, P77 would show up where A001 or S55 is expected.
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"Property", 77}});
  addRow(QStringLiteral("SALES"), {{"Code", 5}, {"Ref", "S5"}, {"Property", 77}, {"Picture", "S55"}});
  addRow(QStringLiteral("SALES"), {{"Code", 6}, {"Ref", "S6"}, {"Property", 77}});
  addRow(QStringLiteral("PROPERTY"), {{"Code", 77}, {"Picture", "P77"}});
  // No file is written for X99, so this property has a picture name that leads nowhere.
  addRow(QStringLiteral("PROPERTY"), {{"Code", 78}, {"Picture", "X99"}});
  for (const char *name : {"A001", "S55", "P77"}) {
    addPicture(QString::fromLatin1(name));
    addPicture(QString::fromLatin1(name), 2);
  }
  addPicture(QStringLiteral("nopic"));
  Create_dmKivoGlobal();
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  TReportFields f;
  f.GroupId = 1;
  f.TypeID = QStringLiteral("S");
  f.Listing = GetParam().listing;
  f.Sale = GetParam().sale;
  f.Prop = GetParam().prop;
  r.AddTmpRow(f);
  r.Tmp.refresh();
  const QString expected = QString::fromLatin1(GetParam().expected);
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("Picture")), expected);
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("Picture2")),
            expected == QLatin1String("nopic") ? QString() : QStringLiteral("Pic2/") + expected);
  // No test file has the number 3, so the field must be blank rather than repeat an earlier
  // picture.
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("Picture3")), QString());
}

INSTANTIATE_TEST_SUITE_P(Rows, RowPictures,
                         ::testing::Values(RowPictureCase{"ListingByItsRef", 1, 0, 77, "A001"},
                                           RowPictureCase{"SaleWithItsOwnPicture", 0, 5, 77, "S55"},
                                           RowPictureCase{"SaleWithoutPictureTakesThePropertys", 0, 6, 77, "P77"},
                                           RowPictureCase{"NoFileGivesTheStandIn", 0, 0, 78, "nopic"},
                                           RowPictureCase{"MissingListingGivesTheStandIn", 9, 5, 77, "nopic"}),
                         [](const ::testing::TestParamInfo<RowPictureCase> &row) {
                           return std::string(row.param.name);
                         });

TEST_F(ReportDSTest, SalespersonPhotosOfAListingRowFollowWhoIsSignedIn) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"ListBy", "B"}, {"ListBy2", "C"}});
  for (const char *name : {"A", "B", "C", "LastMap", "nopic"})
    addPicture(QString::fromLatin1(name));
  addPicture(QStringLiteral("B"), 2);
  addPicture(QStringLiteral("A"), 2);
  // The reference changes the shared permission record, so assigning to it later in the test acts
  // as another person signing in. Rows already calculated need a refresh to show it.
  TPermission &p = *UserPermission();
  p.SperCode = QStringLiteral("O");
  p.ActingAsOffice = true;
  Create_dmKivoGlobal();
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  // The row belongs to A while its listing belongs to B and C. The three different names show
  // which source a photo came from.
  r.AddTmpRow(listingRow(1, 1, QStringLiteral("A")));
  TReportFields other = listingRow(0, 2, QStringLiteral("A"));
  other.TypeID = QStringLiteral("C");
  r.AddTmpRow(other);
  TReportFields nobody = listingRow(0, 3, QStringLiteral("Q"));
  nobody.TypeID = QStringLiteral("C");
  r.AddTmpRow(nobody);

  // The office signed in: the listing's own salespeople.
  r.Tmp.refresh();
  r.Tmp.first();
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto")), "B");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto1")), "B");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhotoPic2")), "Pic2/B");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto2")), "C");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("ListingAgentPhoto")), "B");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("Map")), "LastMap");
  // Other rows show the salesperson the row belongs to, or the stand-in.
  r.Tmp.next();
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto")), "A");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto1")), QString());
  r.Tmp.next();
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto")), "nopic");

  // A salesperson signed in: their own photo on everything they print.
  p.SperCode = QStringLiteral("A");
  p.ActingAsOffice = false;
  // Recalculates the rows for the new person. SperPhoto and SperPhotoPic2 change from B to A,
  // while SperPhoto2 and ListingAgentPhoto still show the listing's C and B.
  r.Tmp.refresh();
  r.Tmp.first();
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto")), "A");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhotoPic2")), "Pic2/A");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto2")), "C");
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("ListingAgentPhoto")), "B");

  // Rows walked with the controls off are not calculated.
  r.Tmp.disableControls();
  r.Tmp.first();
  EXPECT_EQ(r.Tmp.field("SperPhoto").asString(), QString());
  EXPECT_TRUE(r.Tmp.field("DateToday").isNull());
  r.Tmp.enableControls();
  // Moving to a row after the controls are back on makes it calculated again.
  r.Tmp.first();
  EXPECT_EQ(pictureOf(r.Tmp, QStringLiteral("SperPhoto")), "A");
}

// ---- Links per category

enum class ActivityOf { Listing, Contact, Row };

// A category letter with the links it must produce: the master and index of Activity, and whether
// ContactProperty is set.
struct CategoryCase {
  const char *name;
  const char *letter;
  ActivityOf activity;
  const char *index;
  bool contactProperty;
};

class CategoryLinks : public ReportDSTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryLinks, TablesFollowTheRowAsTheCategoryNeeds) {
  // One row naming listing 1, contact 2 (Adams) and activity 11.
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}});
  // The three activities are laid out so that their codes reveal the link in use. Listing 1 owns
  // only 10, contact 2 owns 11 and 12, and the row itself names 11.
  addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1}, {"Code", 10}, {"Listing", 1}, {"Date_", QDate(2024, 3, 1)}});
  addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1}, {"Code", 11}, {"Contact", 2}, {"Date_", QDate(2024, 3, 2)}});
  addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1}, {"Code", 12}, {"Contact", 2}, {"Date_", QDate(2024, 3, 3)}});
  Create_dmKivoGlobal();
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  TReportFields f = listingRow(1, 1);
  f.Contact = 2;
  f.Sys_No = 1;
  f.Activity = 11;
  r.AddTmpRow(f);

  const CategoryCase &c = GetParam();
  CreateAndInitialiseReportsStuff(QString::fromLatin1(c.letter));
  // Listings and Contact follow the selection row in every category tried here. What varies is
  // Activity and the ContactProperty flag.
  EXPECT_EQ(r.Listings.master(), &r.Tmp);
  EXPECT_EQ(r.Contact.master(), &r.Tmp);
  EXPECT_EQ(r.Contact.field(QStringLiteral("Surname")).asString(), "Adams");
  EXPECT_EQ(r.Activity.indexName(), QString::fromLatin1(c.index));
  EXPECT_EQ(r.ContactProperty, c.contactProperty);
  // Checking the master alone would miss a link on the wrong fields, so the rows that come through
  // are compared as well.
  switch (c.activity) {
  case ActivityOf::Listing:
    EXPECT_EQ(r.Activity.master(), &r.Listings);
    EXPECT_EQ(codes(r.Activity), (QList<int>{10}));
    break;
  case ActivityOf::Contact:
    EXPECT_EQ(r.Activity.master(), &r.Contact);
    EXPECT_EQ(codes(r.Activity), (QList<int>{11, 12}));
    break;
  case ActivityOf::Row:
    EXPECT_EQ(r.Activity.master(), &r.Tmp);
    EXPECT_EQ(codes(r.Activity), (QList<int>{11}));
    break;
  }
}

// Following the listing is the default. B, Z and D switch to the contact and T to the row, while C
// keeps the default and sets ContactProperty. The whole text is compared and case counts, so "b",
// "c" and "BZ" match no rule and get the default.
INSTANTIATE_TEST_SUITE_P(
    Letters, CategoryLinks,
    ::testing::Values(CategoryCase{"Lists", "L", ActivityOf::Listing, "Listing_Date_Idx", false},
                      CategoryCase{"SingleListing", "1", ActivityOf::Listing, "Listing_Date_Idx", false},
                      CategoryCase{"ContactLists", "B", ActivityOf::Contact, "Cont_Idx", false},
                      CategoryCase{"Contacts", "Z", ActivityOf::Contact, "Cont_Idx", false},
                      CategoryCase{"PersonalisedFlyers", "D", ActivityOf::Contact, "Cont_Idx", false},
                      CategoryCase{"ToDoList", "T", ActivityOf::Row, "", false},
                      CategoryCase{"ListingActivity", "9", ActivityOf::Listing, "Listing_Date_Idx", false},
                      CategoryCase{"CmaShowsContactsProperty", "C", ActivityOf::Listing, "Listing_Date_Idx", true},
                      CategoryCase{"SmallCIsNotCma", "c", ActivityOf::Listing, "Listing_Date_Idx", false},
                      CategoryCase{"SmallBIsNotContactLists", "b", ActivityOf::Listing, "Listing_Date_Idx", false},
                      CategoryCase{"TwoLettersMatchNoRule", "BZ", ActivityOf::Listing, "Listing_Date_Idx", false}),
    [](const ::testing::TestParamInfo<CategoryCase> &row) { return std::string(row.param.name); });

// T ties Activity to the row, and C has no Activity rule of its own. If the links were not reset
// between categories, Activity would still follow Tmp after the second call.
TEST_F(ReportDSTest, ALaterCategoryStartsFromTheDefaultLinks) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  CreateAndInitialiseReportsStuff(QStringLiteral("T"));
  EXPECT_EQ(r.Activity.master(), &r.Tmp);
  CreateAndInitialiseReportsStuff(QStringLiteral("C"));
  EXPECT_EQ(r.Activity.master(), &r.Listings);
  EXPECT_TRUE(r.ContactProperty);
  // Without a letter the tables are only re-read: the links stay as they were.
  CreateAndInitialiseReportsStuff(QString());
  EXPECT_TRUE(r.ContactProperty);
  // After this call Contact follows nothing, so a category has to be initialised again before the
  // tables follow the rows.
  r.ResetTableLinks();
  EXPECT_EQ(r.Contact.master(), nullptr);
}

// Solictior holds the LinkCode of the solicitor. S2 is the second of the two, so a table simply
// left on its first row would show Law and fail.
TEST_F(ReportDSTest, SingleListingPositionsTheSolicitorOfTheListing) {
  addRow(QStringLiteral("CONTACT"), {{"Code", 20}, {"LinkCode", "S1"}, {"Surname", "Law"}, {"Status", "SOL"}});
  addRow(QStringLiteral("CONTACT"), {{"Code", 21}, {"LinkCode", "S2"}, {"Surname", "Counsel"}, {"Status", "SOL"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"Solictior", "S2"}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.AddTmpRow(listingRow(1, 1));
  CreateAndInitialiseReportsStuff(QStringLiteral("1"));
  EXPECT_EQ(r.Sol.field(QStringLiteral("Surname")).asString(), "Counsel");
  // Sol is positioned and not linked. ContPrnCalcFields throws when Sol has a master, so a link
  // here would stop contact prints.
  EXPECT_EQ(r.Sol.master(), nullptr);
}

// Contact 30 belongs to C while B is signed in and not acting as the office. The link from the row
// must still find the contact. The "B" passed below is the category letter, not the salesperson.
TEST_F(ReportDSTest, EveryContactIsReachableWhateverSalespersonActs) {
  addRow(QStringLiteral("CONTACT"), {{"Code", 30}, {"Surname", "Buyer"}, {"Sper", "C"}});
  UserPermission()->SperCode = QStringLiteral("B");
  UserPermission()->ActingAsOffice = false;
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  TReportFields f = listingRow(0, 1);
  f.Contact = 30;
  r.AddTmpRow(f);
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  EXPECT_EQ(r.Contact.field(QStringLiteral("Surname")).asString(), "Buyer");
}

TEST_F(ReportDSTest, ThePeopleAndActivitiesOfTheRowsListing) {
  // The listing names its people in two ways: ListBy, ListBy2 and Tenant hold a LinkCode, while
  // Vendor holds the numeric Code of the contact.
  addRow(QStringLiteral("LISTINGS"),
         {{"Code", 1}, {"Ref", "A001"}, {"ListBy", "B"}, {"ListBy2", "C"}, {"Tenant", "T1"}, {"Vendor", 50}});
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 50}, {"Surname", "Vendorson"}, {"Add1", "1 Main Street"}, {"Ph1", "09 123"}});
  addRow(QStringLiteral("CONTACT"), {{"Code", 51}, {"LinkCode", "T1"}, {"Surname", "Tenny"}, {"Ph1", "021 5"}});
  // The activity names both a listing and a contact, so its two calculated names can be checked on
  // one row.
  addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1}, {"Code", 10}, {"Listing", 1}, {"Contact", 50}});
  Create_dmKivoGlobal();
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.AddTmpRow(listingRow(1, 1));
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  EXPECT_EQ(r.Spers.field(QStringLiteral("FullName")).asString(), "Brown");
  EXPECT_EQ(r.Spers2.field(QStringLiteral("FullName")).asString(), "Clark");
  EXPECT_EQ(r.Tenant.field(QStringLiteral("FullName")).asString(), "Tenny");
  // The composed texts are searched and not compared whole, so the test does not depend on how
  // phones and addresses are laid out.
  EXPECT_TRUE(r.Tenant.field(QStringLiteral("PhoneDetails")).asString().contains("021 5"));
  EXPECT_TRUE(r.Vendor.field(QStringLiteral("AddressMultiLine")).asString().contains("1 Main Street"));
  EXPECT_TRUE(r.Vendor.field(QStringLiteral("FullPhoneMultiLine")).asString().contains("09 123"));
  EXPECT_EQ(r.Activity.field(QStringLiteral("ContactFullName")).asString(), "Vendorson");
  EXPECT_EQ(r.Activity.field(QStringLiteral("ListingRef")).asString(), "A001");
}

// ---- Opening and refreshing

TEST_F(ReportDSTest, ATableThatCannotOpenIsReportedAndTheOthersOpen) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  // The table is dropped after the module exists, so the failure happens inside OpenTables.
  db::sql::run(db::connection(QStringLiteral("KIVO")), QStringLiteral("DROP TABLE rpthead"));
  test::ScriptedDialogs dialogs;
  // The message has to be announced before the call that shows it. The text after the line break
  // comes from the database, so any wording is accepted as long as there is some.
  dialogs.expect("message", QRegularExpression(QStringLiteral("^Could not open RptHead Because\n.+")));
  r.OpenTables();
  dialogs.verify();
  EXPECT_FALSE(r.RptHead.isActive());
  // RptHead failing must not end the opening of the others, so these are checked one by one, with
  // the object name in the message.
  for (db::Dataset *t : std::initializer_list<db::Dataset *>{&r.Prop, &r.Contact, &r.Listings, &r.Activity, &r.Tenant,
                                                             &r.RptTable, &r.chkProp, &r.ActTmp, &r.Tmp})
    EXPECT_TRUE(t->isActive()) << qPrintable(t->objectName());
}

TEST_F(ReportDSTest, RefreshTablesNamesATableLeftClosed) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  CreateAndInitialiseReportsStuff(QString());
  EXPECT_FALSE(r.Refreshed());
  // A closed table cannot be re-read. RefreshTables must name it to the user and carry on, and
  // Refreshed becomes true all the same.
  r.Tenant.close();
  test::ScriptedDialogs dialogs;
  dialogs.expect("message", QStringLiteral("Could not refresh closed table Tenant"));
  r.RefreshTables();
  dialogs.verify();
  EXPECT_TRUE(r.Refreshed());
}

// ---- The salesperson of the rows

TEST_F(ReportDSTest, ActingAsTheOfficeTheSalespersonFollowsEachRow) {
  UserPermission()->SperCode = QStringLiteral("O");
  UserPermission()->ActingAsOffice = true;
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.AddTmpRow(listingRow(0, 1, QStringLiteral("A")));
  r.AddTmpRow(listingRow(0, 2, QStringLiteral("C")));
  // SperCurr starts on the office's own row. LinkSalespersonToRows then makes it follow
  // SperLinkCode, giving Adams for A and Clark for C.
  r.DoRefresh(r.SperCurr);
  r.LinkSalespersonToRows();
  r.Tmp.first();
  EXPECT_EQ(r.SperCurr.field(QStringLiteral("Surname")).asString(), "Adams");
  r.Tmp.next();
  EXPECT_EQ(r.SperCurr.field(QStringLiteral("Surname")).asString(), "Clark");
  r.UnlinkSalesperson();
  EXPECT_EQ(r.SperCurr.master(), nullptr);
  // Unlinking also returns to the signed-in code. Without that, the table would stay on the
  // salesperson of the last row printed.
  EXPECT_EQ(r.SperCurr.field(QStringLiteral("LinkCode")).asString(), "O");
}

TEST_F(ReportDSTest, ASalespersonKeepsTheirOwnDetailsOnEveryRow) {
  UserPermission()->SperCode = QStringLiteral("B");
  UserPermission()->ActingAsOffice = false;
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.AddTmpRow(listingRow(0, 1, QStringLiteral("A")));
  r.DoRefresh(r.SperCurr);
  r.LinkSalespersonToRows();
  // For a salesperson, LinkSalespersonToRows sets no link at all: the row names A, but the details
  // stay B's. The matching unlink below must cope with there being no link to remove.
  EXPECT_EQ(r.SperCurr.master(), nullptr);
  EXPECT_EQ(r.SperCurr.field(QStringLiteral("LinkCode")).asString(), "B");
  r.UnlinkSalesperson();
  EXPECT_EQ(r.SperCurr.field(QStringLiteral("LinkCode")).asString(), "B");
}

// ---- Office settings

TEST_F(ReportDSTest, OfficeSettingsComposeTheClausesAndTheSalespersonsDetails) {
  fixedPermission(QStringLiteral("Q"));  // no such salesperson
  // The company name ends with a blank and SperName starts with one, so the composed texts below
  // show that parts are trimmed before they are joined with single spaces.
  for (const auto &[field, value] :
       std::initializer_list<std::pair<const char *, QVariant>>{{"CompanyName", "Harbour Realty "},
                                                                {"Phone", "09 555 1234"},
                                                                {"Fax", "09 555 9999"},
                                                                {"FromClause", "From"},
                                                                {"PrivateClause", "Private Sale"},
                                                                {"SperName", " Ann Office"},
                                                                {"Sper", "O"}})
    setSystemField(QString::fromLatin1(field), value);
  addPicture(QStringLiteral("nopic"));
  Create_dmKivoGlobal();
  Create_ReportDS();
  db::Table &s = ReportDS()->SysFile;
  s.refresh();
  // Reads the field anew on each call, so the same helper shows the recalculated values after a
  // later refresh.
  const auto text = [&s](const char *field) { return s.field(QString::fromLatin1(field)).asString(); };
  EXPECT_EQ(text("SperNameA"), "Ann Office");
  // The signed-in code Q matches no salesperson, so the office phone takes the place of a personal
  // one.
  EXPECT_EQ(text("SperPhone1"), "09 555 1234");
  EXPECT_EQ(text("FromClauseSper"), "From Ann Office");
  EXPECT_EQ(text("PrivateClauseCompany"), "Private Sale Harbour Realty 09 555 1234");
  EXPECT_EQ(text("CompanyPhFax"), "Harbour Realty Ph 09 555 1234 Fax 09 555 9999");
  // PreparedFull is FromClauseSper and CompanyPhFax joined by a space, so a change to either text
  // changes this one too.
  EXPECT_EQ(text("PreparedFull"), "From Ann Office Harbour Realty Ph 09 555 1234 Fax 09 555 9999");
  EXPECT_EQ(pictureOf(s, QStringLiteral("logofullpath")), "nopic");
  EXPECT_EQ(text("TodaysLongDate"), "Friday, 15 March 2024");
  EXPECT_EQ(s.field(QStringLiteral("TodaysDate")).asDateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
  EXPECT_FALSE(text("VersionNumber").isEmpty());

  // A salesperson of the data signed in: their phones; everybody sharing the data ("*"): their name.
  addRow(QStringLiteral("CONTACT"), {{"Code", 40},
                                     {"LinkCode", "K"},
                                     {"Surname", "King"},
                                     {"Status", "SP"},
                                     {"Ph1", " 021 111 "},
                                     {"Ph2", "09 222"}});
  addPicture(QStringLiteral("K"));
  UserPermission()->SperCode = QStringLiteral("K");
  // The contact was added after this module was created, so its contact table has to be read again
  // before K can be found.
  dmKivoGlobal()->tContact.refresh();
  // The date format is looked up when the row is calculated, so the new setting takes effect at
  // the next refresh without creating the module again.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("LongDateFormat"), QStringLiteral("d mmmm yyyy"));
  s.refresh();
  EXPECT_EQ(text("SperPhone1"), "021 111");
  EXPECT_EQ(text("SperPhone2"), "09 222");
  EXPECT_EQ(text("SperNameA"), "Ann Office");
  EXPECT_EQ(pictureOf(s, QStringLiteral("SperPhotoFullPath")), "K");
  EXPECT_EQ(text("TodaysLongDate"), "15 March 2024");
  // With Sper still "O", K gets their own phones but the office's name. The "*" makes the name
  // follow the signed-in person too, hence King.
  setSystemField(QStringLiteral("Sper"), QStringLiteral("*"));
  s.refresh();
  EXPECT_EQ(text("SperNameA"), "King");
}

// ---- Adverts and listings

TEST_F(ReportDSTest, AdvertAndListingDescriptionsOfTheRowsListing) {
  // The listing's Status is described from the LSTAT codes and its ListType from LISTTYPE. Each
  // code exists under one of the two kinds only, so a lookup in the wrong kind finds nothing.
  addCode(90001, "LSTAT", "ZQ", "Quietly Available", 0);
  addCode(90002, "LISTTYPE", "ZT", "Tender Only", 0);
  addRow(QStringLiteral("LISTINGS"),
         {{"Code", 1}, {"Ref", "A001"}, {"Status", "ZQ"}, {"ListType", "ZT"}, {"ChattelsExtra", "Curtains"}});
  // The features are separated by both kinds of line break, CR LF and a bare LF, and must split
  // the same way without a stray CR at the end of "Deck".
  addRow(QStringLiteral("ADTEXT"),
         {{"Code", 1}, {"Listing", 1}, {"AdNo", 0}, {"Text", "Sunny home"}, {"AdFeatures", "Deck\r\nPool\nViews"}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.AddTmpRow(listingRow(1, 1));
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  EXPECT_EQ(r.Listings.field(QStringLiteral("StatusDesc")).asString(), "Quietly Available");
  EXPECT_EQ(r.Listings.field(QStringLiteral("ListTypeDesc")).asString(), "Tender Only");
  EXPECT_EQ(r.Listings.field(QStringLiteral("ChattlesFullDesc")).asString(), "Curtains");
  // The length counts the characters of the text, blank included: "Sunny home" is 5 + 1 + 4 = 10.
  EXPECT_EQ(r.AdText.field(QStringLiteral("AdLength")).asInteger(), 10);
  const QStringList expected{"Deck", "Pool", "Views", "", "", "", ""};
  // The fields are numbered from 1 and the list from 0. Three lines of features fill AdFeature1 to
  // AdFeature3, and the remaining fields must exist but have nothing to show.
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(r.AdText.field(QStringLiteral("AdFeature%1").arg(i)).asString(), expected[i - 1]) << i;
}

TEST_F(ReportDSTest, ContactPrintsRefuseWhileTheSolicitorsFollowAnotherTable) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  // With Sol free, the calculation can move it to look up a solicitor, so the first call must
  // pass. It shows that the later refusal is due to the link alone.
  EXPECT_NO_THROW(r.ContPrnCalcFields(r.Contact));
  r.Sol.setMasterLink(&r.Listings, {QStringLiteral("LinkCode")}, {QStringLiteral("Solictior")});
  // Caught by hand because the wording is checked as well as the type. ADD_FAILURE covers the case
  // where nothing is thrown.
  try {
    r.ContPrnCalcFields(r.Contact);
    ADD_FAILURE() << "no refusal";
  } catch (const db::DbError &e) {
    EXPECT_EQ(e.message(), "Cannot lookup Solicitors, as the sol table linked to another table");
  }
}

// ---- Contact invoices

TEST_F(ReportDSTest, ANewInvoiceIsNumberedWithFiveDigits) {
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 41}, {"Contact", "A"}, {"Invoice", "00041"}});
  // The right is granted before the module is created, because the query is already expected to be
  // open straight afterwards.
  fixedPermission(QStringLiteral("B")).Invoicing = true;
  Create_ReportDS();
  db::Query &q = ReportDS()->qContactInvoice;
  ASSERT_TRUE(q.isActive());
  // A new parameter value counts from the next opening, so the query is closed and opened again to
  // show the invoices of A.
  q.setParam(QStringLiteral("LinkCode"), QStringLiteral("A"));
  q.close();
  q.open();
  ASSERT_EQ(q.recordCount(), 1);
  ASSERT_TRUE(q.append());
  // The number follows the highest existing code, 41, and not the count of rows, which would give
  // 2. The same number padded to five digits is the invoice text, and all these values are present
  // before the record is posted.
  EXPECT_EQ(q.field(QStringLiteral("Code")).asInteger(), 42);
  EXPECT_EQ(q.field(QStringLiteral("Invoice")).asString(), "00042");
  EXPECT_EQ(q.field(QStringLiteral("InvoiceType")).asString(), "I");
  EXPECT_EQ(q.field(QStringLiteral("InvoiceDate")).asDate(), QDate(2024, 3, 15));
  q.field(QStringLiteral("Contact")).setAsString(QStringLiteral("A"));
  q.field(QStringLiteral("Amount")).setAsFloat(100);
  q.field(QStringLiteral("AmountGST")).setAsFloat(15);
  ASSERT_TRUE(q.post());
  // The total is worked out from the amount and the tax: 100 + 15 = 115.
  EXPECT_DOUBLE_EQ(q.field(QStringLiteral("InvoiceTotal")).asFloat(), 115.0);
  EXPECT_EQ(rows(QStringLiteral("InvoiceContact")), 2);
}

TEST_F(ReportDSTest, InvoicesStayClosedWithoutTheInvoicingRight) {
  Create_ReportDS();
  EXPECT_FALSE(ReportDS()->qContactInvoice.isActive());
}

// ---- Alterations

TEST_F(ReportDSTest, DeletedAlterationsWaitInTheCacheUntilApplied) {
  // An alteration is identified by Code and SystemNumber together. The other rows each share one
  // part with 1/2, so a delete that used a single part would remove one of them too.
  for (const auto &[code, system] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}})
    addRow(QStringLiteral("LISTINGALTERATIONS"), {{"Code", code}, {"SystemNumber", system}, {"UpdateKind", "U"}});
  Create_ReportDS();
  TAlterationsQuery &q = ReportDS()->qAlterations;
  q.open();
  ASSERT_TRUE(q.locate({QStringLiteral("Code"), QStringLiteral("SystemNumber")}, {1, 2}));
  ASSERT_TRUE(q.deleteRecord());
  EXPECT_EQ(q.recordCount(), 2);
  // The query hides the row at once while the table still has all three. Until the updates are
  // applied, the delete exists only as a pending key.
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS")), 3);
  EXPECT_EQ(q.PendingDeletes(), (QList<QPair<int, int>>{{1, 2}}));
  // ApplyUpdates sends the waiting deletes to the table and CommitUpdates then empties the cache,
  // so they are called in this order.
  q.ApplyUpdates();
  q.CommitUpdates();
  EXPECT_FALSE(q.UpdatesPending());
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS")), 2);
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS"), QStringLiteral("Code = 1 and SystemNumber = 1")), 1);
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS"), QStringLiteral("Code = 2 and SystemNumber = 1")), 1);

  // Cancelled: the row comes back and nothing is deleted.
  q.first();
  ASSERT_TRUE(q.deleteRecord());
  q.CancelUpdates();
  EXPECT_EQ(q.recordCount(), 2);
  EXPECT_FALSE(q.UpdatesPending());
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS")), 2);
  // The view never changes an alteration.
  q.first();
  // Editing and setting a value are let through, and the refusal comes at post. The record is then
  // still being edited, which is why cancel follows.
  q.edit();
  q.field(QStringLiteral("UpdateKind")).setAsString(QStringLiteral("D"));
  EXPECT_THROW(q.post(), db::DbError);
  q.cancel();
}

}  // namespace
