// The report rows written together: the Gallery's "tmp" rows and the report module's state after
// the walk are those of handing each row over as it is found (listings, sales, both, nothing,
// passed-over ticks, a cancel), a run that fails midway leaves the previous rows and the module
// as they were, and the report module writes many rows as it writes one.
#include "ListDataFixture.h"

#include "data/documents/RptDS.h"
#include "data/listings/GalleryBatch.h"
#include "data/listings/GalleryDS.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <memory>
#include <ostream>
#include <stdexcept>

namespace kivo::test {
namespace TmpRowsBulkTest {

// Hands each row to the report module as the walk finds it.
class OneByOne : public TReportRows {
public:
  explicit OneByOne(TReportDS &report) : m_report(report) {}
  void ClearTmp() override { m_report.ClearTmp(); }
  void AddTmpRow(const TReportFields &fields) override { m_report.AddTmpRow(fields); }

private:
  TReportDS &m_report;
};

QString text(const QVariant &v) { return v.isNull() ? QStringLiteral("<null>") : v.toString(); }

// What a report run reads: every stored column of every "tmp" row in the table's order, the
// selection dataset (its state and every field of its current row, calculated ones included) and
// where each table following it stands.
struct ReportState {
  QList<QStringList> stored;
  QStringList selection;
  QStringList followers;
  friend bool operator==(const ReportState &, const ReportState &) = default;
  friend void PrintTo(const ReportState &s, std::ostream *os) {
    for (const QStringList &row : s.stored)
      *os << "\n  tmp: " << row.join(QLatin1Char('|')).toStdString();
    *os << "\n  selection: " << s.selection.join(QLatin1Char('|')).toStdString();
    *os << "\n  followers: " << s.followers.join(QLatin1Char('|')).toStdString();
  }
};

ReportState reportState() {
  ReportState s;
  db::Table tmp(QStringLiteral("tmp"));
  tmp.setDatabaseName(QStringLiteral("TMP"));
  tmp.setIndexName(QStringLiteral("GroupOrder"));
  tmp.open();
  for (tmp.first(); !tmp.eof(); tmp.next()) {
    QStringList row;
    for (int i = 0; i < tmp.fieldDefs().size(); ++i)
      if (!tmp.fieldDefs()[i].calculated)
        row << text(tmp.fieldAt(i).value());
    s.stored << row;
  }
  TReportDS &r = *ReportDS();
  db::Table &sel = r.Tmp;
  s.selection << QString::number(int(sel.state())) << QString::number(sel.isEmpty());
  if (!sel.isEmpty())
    for (int i = 0; i < sel.fieldDefs().size(); ++i)
      s.selection << sel.fieldDefs()[i].name + QLatin1Char('=') + text(sel.fieldAt(i).value());
  for (db::Dataset *t : std::initializer_list<db::Dataset *>{&r.Listings, &r.Prop, &r.sales, &r.Contact, &r.Activity,
                                                             &r.Spers, &r.Vendor}) {
    QString where = t->objectName() + QLatin1Char(':');
    if (!t->isActive())
      where += QStringLiteral("closed");
    else if (t->isEmpty())
      where += QStringLiteral("empty");
    else
      where += text(t->field(QStringLiteral("Code")).value());
    s.followers << where;
  }
  return s;
}

// Four listings on their own properties and vendors, three sales on three of those properties.
class TmpRowsBulk : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    for (int code = 1; code <= 4; ++code) {
      addRow("PROPERTY", {{"Code", 100 + code}, {"Street", "Main Street"}, {"Suburb", "Hamilton"}});
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", QStringLiteral("A000%1").arg(code)},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", "A"},
                          {"ListType", "SOL"},
                          {"Category", "R"},
                          {"Bedrooms", code + 1},
                          {"CurrPrice", 100000 * code},
                          {"ListPrice", 110000 * code},
                          {"ListDate", kToday.addDays(-10 * code)},
                          {"ListBy", code % 2 ? "KH" : "JB"}});
    }
    for (int code = 1; code <= 3; ++code)
      addRow("SALES", {{"Code", code},
                       {"Ref", code == 2 ? QStringLiteral("REINZ") : QStringLiteral("RS%1").arg(code)},
                       {"Property", 100 + code},
                       {"Beds", code},
                       {"ListDate", kToday.addDays(-40 - code)},
                       {"SaleDate", kToday.addDays(-code)},
                       {"ListPrice", 290000 + code},
                       {"SalePrice", 300000 + code}});
    // The report module as a report run has it: tables open and following the selection.
    CreateAndInitialiseReportsStuff(QStringLiteral("L"));
    gallery = std::make_unique<T__dmGallery>();
    gallery->ResetGallerySelection();
    gallery->OpenListings();
    gallery->OpenSales();
  }
  void TearDown() override {
    gallery.reset();
    ListDataTest::TearDown();
  }

  // An earlier run's rows, the selection on the last of them.
  void earlierRun() {
    CreateTmpFile(*gallery, {{4}, {1}}, *ReportDS(), kToday);
    ASSERT_EQ(ReportDS()->Tmp.field(QStringLiteral("Sale")).asInteger(), 1);
  }

  // Refuses the selection row of that item, as a full disk or a damaged file would.
  static void refuseItem(int item) {
    db::ExecQuery(QStringLiteral("CREATE TRIGGER refuse_tmp_item BEFORE INSERT ON tmp WHEN NEW.item = %1 "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                      .arg(item),
                  QStringLiteral("TMP"));
  }
  static void acceptAll() { db::ExecQuery(QStringLiteral("DROP TRIGGER refuse_tmp_item"), QStringLiteral("TMP")); }

  std::unique_ptr<T__dmGallery> gallery;
};

// ---- The walk's rows: together as one by one

struct TickCase {
  const char *name;
  TGalleryTicks ticks;
  int stopAfter;  // rows walked before the user cancels; -1: never
  int rows;       // "tmp" rows expected
};

void PrintTo(const TickCase &c, std::ostream *os) { *os << c.name; }

class TmpRowsTogether : public TmpRowsBulk, public ::testing::WithParamInterface<TickCase> {
protected:
  struct Run {
    TGalleryWalkResult result;
    ReportState state;
  };
  Run run(TReportRows *rows) {
    earlierRun();
    int walked = 0;
    const int stopAfter = GetParam().stopAfter;
    const auto step = [&](const QString &) { return stopAfter < 0 || ++walked < stopAfter; };
    Run r;
    r.result = CreateTmpFile(*gallery, GetParam().ticks, *ReportDS(), kToday, rows, step);
    r.state = reportState();
    return r;
  }
};

TEST_P(TmpRowsTogether, LeaveWhatRowsHandedOverOneByOneLeave) {
  OneByOne oneByOne(*ReportDS());
  const Run each = run(&oneByOne);
  const Run together = run(nullptr);
  EXPECT_EQ(together.state, each.state);
  EXPECT_EQ(together.result.Listings, each.result.Listings);
  EXPECT_EQ(together.result.Sales, each.result.Sales);
  EXPECT_EQ(together.result.Skipped, each.result.Skipped);
  EXPECT_EQ(together.result.Cancelled, each.result.Cancelled);
  EXPECT_EQ(together.result.Cancelled, GetParam().stopAfter >= 0);
  // Both wrote this run's rows (not nothing, not the earlier run's) and stand on the last.
  ASSERT_EQ(together.state.stored.size(), GetParam().rows);
  ASSERT_EQ(ReportDS()->Tmp.isEmpty(), GetParam().rows == 0);
  if (GetParam().rows > 0) {
    EXPECT_EQ(ReportDS()->Tmp.field(QStringLiteral("Item")).asInteger(), GetParam().rows - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Ticks, TmpRowsTogether,
                         ::testing::Values(TickCase{"Listings", {{3, 1, 4}, {}}, -1, 3},
                                           TickCase{"Sales", {{}, {2, 1, 3}}, -1, 3},
                                           TickCase{"ListingsAndSales", {{3, 1}, {2, 1, 3}}, -1, 5},
                                           TickCase{"NothingTicked", {{}, {}}, -1, 0},
                                           TickCase{"GoneAndRepeatedTicks", {{9, 2, 2}, {7, 3}}, -1, 3},
                                           TickCase{"CancelledMidway", {{3, 1}, {2, 1, 3}}, 3, 3}),
                         [](const ::testing::TestParamInfo<TickCase> &row) { return std::string(row.param.name); });

// ---- All or nothing

TEST_F(TmpRowsBulk, AWalkFailingMidwayLeavesTheEarlierRowsAndTheModuleAsTheyWere) {
  earlierRun();
  const ReportState before = reportState();
  ASSERT_EQ(before.stored.size(), 2);
  int walked = 0;
  const auto failAtThird = [&](const QString &) {
    if (++walked == 3)
      throw std::runtime_error("picture unreadable");
    return true;
  };
  EXPECT_THROW(CreateTmpFile(*gallery, {{3, 1}, {2, 1}}, *ReportDS(), kToday, nullptr, failAtThird),
               std::runtime_error);
  EXPECT_EQ(reportState(), before);
  // The same through the one-row hand-over.
  OneByOne oneByOne(*ReportDS());
  walked = 0;
  EXPECT_THROW(CreateTmpFile(*gallery, {{3, 1}, {2, 1}}, *ReportDS(), kToday, &oneByOne, failAtThird),
               std::runtime_error);
  EXPECT_EQ(reportState(), before);
}

TEST_F(TmpRowsBulk, AWriteFailingMidwayLeavesTheEarlierRowsAndTheModuleAsTheyWere) {
  earlierRun();
  const ReportState before = reportState();
  refuseItem(2);
  EXPECT_THROW(CreateTmpFile(*gallery, {{3, 1}, {2, 1}}, *ReportDS(), kToday), db::DbError);
  EXPECT_EQ(reportState(), before);
  // Once the rows can be written, the next run writes them all.
  acceptAll();
  const TGalleryWalkResult done = CreateTmpFile(*gallery, {{3, 1}, {2, 1}}, *ReportDS(), kToday);
  EXPECT_EQ(done.Listings + done.Sales, 4);
  EXPECT_EQ(reportState().stored.size(), 4);
  EXPECT_EQ(ReportDS()->Tmp.field(QStringLiteral("Sale")).asInteger(), 1);
  EXPECT_EQ(ReportDS()->Tmp.state(), db::DatasetState::Browse);
}

// ---- The report module: many rows as one

// Every field of a row set, and a row of nothing but empties.
QList<TReportFields> everyField() {
  TReportFields full;
  full.Listing = 3;
  full.SaleNum = 17;
  full.Contact = 203;
  full.Sale = 2;
  full.Prop = 103;
  full.GroupId = 1;
  full.SubGroup = 2;
  full.Item = 0;
  full.Activity = 44;
  full.Sys_No = 1;
  full.Sper = 5;
  full.Invoice = 901;
  full.TypeID = QStringLiteral("S");
  full.OnMyMarketShare = true;
  full.SaleDate = QDateTime(QDate(2024, 2, 29), QTime(0, 0));
  full.ListDate = QDateTime(QDate(2023, 12, 1), QTime(0, 0));
  full.DOM = 90;
  full.Beds = 3;
  full.SaleYYMM = 2402;
  full.ListYYMM = 2312;
  full.SaleMonth = QStringLiteral("Feb 24");
  full.ListMonth = QStringLiteral("Dec 23");
  full.ListPrice = 455000.5;
  full.SalePrice = 450000;
  full.SperLinkCode = QStringLiteral("KH");
  TReportFields empty;
  ClearReportFields(empty);
  empty.Item = 1;
  TReportFields longText = full;
  longText.Item = 2;
  longText.SperLinkCode = QStringLiteral("ABCDEFGHIJKLMNOP");  // wider than its column
  return {full, empty, longText};
}

TEST_F(TmpRowsBulk, ManyRowsAreWrittenAsOneRowIs) {
  TReportDS &r = *ReportDS();
  r.ClearTmp();
  for (const TReportFields &f : everyField())
    r.AddTmpRow(f);
  const ReportState each = reportState();
  r.ClearTmp();
  r.AddTmpRows(everyField());
  EXPECT_EQ(reportState(), each);
  ASSERT_EQ(each.stored.size(), 3);
  // What was stored, field by field, for the full row and the empty one.
  db::Table tmp(QStringLiteral("tmp"));
  tmp.setDatabaseName(QStringLiteral("TMP"));
  tmp.setIndexName(QStringLiteral("GroupOrder"));
  tmp.open();
  ASSERT_TRUE(tmp.findKey({1, 2, 0}));
  EXPECT_EQ(tmp.field(QStringLiteral("SaleDate")).asDate(), QDate(2024, 2, 29));
  EXPECT_EQ(tmp.field(QStringLiteral("Beds")).asString(), QStringLiteral("3"));
  EXPECT_TRUE(tmp.field(QStringLiteral("OnMyMarketShare")).asBoolean());
  EXPECT_DOUBLE_EQ(tmp.field(QStringLiteral("ListPrice")).asFloat(), 455000.5);
  EXPECT_EQ(tmp.field(QStringLiteral("Invoice")).asInteger(), 901);
  ASSERT_TRUE(tmp.findKey({0, 0, 1}));
  EXPECT_TRUE(tmp.field(QStringLiteral("SaleDate")).isNull());
  EXPECT_TRUE(tmp.field(QStringLiteral("SperLinkCode")).isNull());
  ASSERT_TRUE(tmp.findKey({1, 2, 2}));
  EXPECT_EQ(tmp.field(QStringLiteral("SperLinkCode")).asString(), QStringLiteral("ABCDEFGHIJ"));
}

TEST_F(TmpRowsBulk, ManyRowsThatCannotAllBeWrittenAreNotWrittenAtAll) {
  earlierRun();
  const ReportState before = reportState();
  refuseItem(2);
  QList<TReportFields> rows = everyField();
  for (TReportFields &f : rows)
    f.GroupId = 1;
  EXPECT_THROW(
      {
        db::Transaction tx(QStringLiteral("TMP"));
        ReportDS()->AddTmpRows(rows);
        tx.commit();
      },
      db::DbError);
  EXPECT_EQ(reportState(), before);
  acceptAll();
}

}  // namespace TmpRowsBulkTest
}  // namespace kivo::test
