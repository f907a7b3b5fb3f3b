// The zipped table transfer read in: archives written as another installation writes them, read
// through every section; a second read adds nothing, a failure keeps the records before it and
// nothing of its own, a Cancel stops after the current record, a buyers-only archive offers buyers.
#include "TransferArchiveWriter.h"
#include "TransferFixture.h"

#include "transfer/TransferArchive.h"
#include "transfer/VDReadInEngine.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/ModuleLoader.h"

#include <QScopeGuard>
#include <QTemporaryDir>

namespace kivo::test {
namespace {

// Shared fixture for the read tests. A test calls load to unpack an archive and open its tables,
// then read to run sections over them. The run folder, the open tables, the log and the summary
// are members that the next load or read replaces, so a check sees the latest read alone.
class VDReadInTest : public ReadInTest {
protected:
  // The summary counts listings refused for a wrong suburb, so the suburb the test archives use is
  // put in place before each test. The archive also spells it "Remuera"; that listing is still
  // expected to be read, so the case does not matter.
  void SetUp() override {
    ReadInTest::SetUp();
    addRow("SUBURBS",
           {{"Suburb", "REMUERA"}, {"FromREINZ", "Y"}, {"FromListingTransfers", "Y"}, {"OnMarketShare", "N"}});
  }
  void TearDown() override {
    // The tables are opened on the files in the run folder, so they are closed before the folder
    // is removed; Windows does not delete a file that is still open.
    tables.Close();
    // Empty when the test never loaded an archive, as in the one on the settings.
    if (!run.isEmpty())
      RemoveRunFolder(run);
    ReadInTest::TearDown();
  }

  // The archive another office sends: two listings with property and vendor, a sale, an advert,
  // a buyer, a salesperson and a solicitor, two activities.
  static TransferArchiveWriter fullArchive() {
    TransferArchiveWriter w;
    // A read to its end stamps the day alone: 20 February 2024 at 9:15 must come out of SYSTEM as
    // 20 February 2024.
    w.listingsDate = QDateTime(QDate(2024, 2, 20), QTime(9, 15));
    // The codes 501, 901 and 801 link rows within the archive only. Some rows are there to miss:
    // the advert for ZZ9 has no listing, and the second activity names the contact ZZ99, which no
    // row brings. The two SPERSOL rows differ in the case of their status, which decides whether a
    // salesperson or a solicitor is made.
    w.row("LISTINGS", {{"Code", 501},
                       {"Ref", "AB1"},
                       {"Property", 901},
                       {"Vendor", 801},
                       {"CurrPrice", 450000},
                       {"Status", "A"},
                       {"ListDate", QDate(2024, 2, 1)},
                       {"BuyerReq", "Families"},
                       {"ListBy", "KH"}})
        .row(
            "LISTINGS",
            {{"Code", 502}, {"Ref", "AB2"}, {"Property", 902}, {"Vendor", 802}, {"CurrPrice", 600000}, {"Status", "S"}})
        .row("PROPERTY", {{"Code", 901}, {"St_No", "12"}, {"Street", "Main Street"}, {"Suburb", "REMUERA"}})
        .row("PROPERTY", {{"Code", 902}, {"St_No", "3"}, {"Street", "Quay Road"}, {"Suburb", "Remuera"}})
        .row("PROPERTY", {{"Code", 903}, {"St_No", "7A"}, {"Street", "Sale Street"}, {"Suburb", "REMUERA"}})
        .row("VENDORS",
             {{"Code", 801}, {"Surname", "Jones"}, {"Comment", "From office"}, {"LinkCode", "JON1"}, {"Status", "D"}})
        .row("VENDORS", {{"Code", 802}, {"Surname", "O'Brien \"Bob\""}, {"TypeID", "VE"}, {"LinkCode", "OBR1"}})
        .row("SALES", {{"Code", 71},
                       {"Ref", "S1"},
                       {"Property", 903},
                       {"SaleDate", QDate(2024, 1, 5)},
                       {"SalePrice", 720000},
                       {"StreetShort", "Sale Street"},
                       {"StNoShort", "7A"},
                       {"SuburbShort", "REMUERA"}})
        .row("ADVERTISING", {{"Ref", "AB1"}, {"Code", 5}, {"Heading", "Sunny"}, {"Text", "Big garden"}})
        .row("ADVERTISING", {{"Ref", "ZZ9"}, {"Code", 6}, {"Heading", "Lost"}})
        .row("BUYERS", {{"Code", 1}, {"Surname", "Buyer"}, {"LinkCode", "BUY1"}, {"TypeID", "B"}, {"Sper", "KH"}})
        .row("SPERSOL", {{"LinkCode", "SP1"}, {"Surname", "Seller"}, {"status", "SP"}})
        .row("SPERSOL", {{"LinkCode", "SOL1"}, {"Surname", "Lawyer"}, {"status", "sp"}})
        .row("ACTIVITY", {{"Sys_no", 9},
                          {"Code", 100},
                          {"TypeID", "N"},
                          {"Description", "Called"},
                          {"Date_", QDate(2024, 2, 2)},
                          {"ListingRef", "AB1"},
                          {"ContactLinkCode", "BUY1"}})
        .row("ACTIVITY", {{"Sys_no", 9},
                          {"Code", 101},
                          {"TypeID", "N"},
                          {"Description", "Met"},
                          {"Date_", QDate(2024, 2, 3)},
                          {"ContactLinkCode", "ZZ99"}});
    return w;
  }

  // Unpacks and opens the archive as the form's load does.
  void load(const QString &zip) {
    // Same order as in TearDown: the tables let go of the previous run's files before that folder
    // is removed. A test may therefore load as often as it likes.
    tables.Close();
    if (!run.isEmpty())
      RemoveRunFolder(run);
    QString error;
    // A failed ASSERT returns from this helper only, not from the test that called it; the tables
    // then stay closed and the test's next checks report it.
    ASSERT_TRUE(UnpackTransferArchive(zip, transferFolder.path(), run, error)) << error.toStdString();
    tables.Open(run);
  }
  // Runs the given sections on the archive last loaded and returns what Run returned. It does not
  // load by itself, so two calls in a row read the same unpacked files twice.
  bool read(const QList<TVDReadIn::Section> &sections, TVDReadInOptions options = {},
            std::function<bool(const QString &, int, int)> step = {}) {
    // A new log for each read, so that no line of an earlier read can satisfy a check on this one.
    log = std::make_unique<TReadInLog>(QStringLiteral("Vendara Readin"));
    // Takes the data module that is already there if a test has created one. The failure tests
    // depend on this: they replace an event on the module first, and the reader then runs into it.
    TVDReadIn reader(Create_dmRead(), tables, *log, options);
    // Called as the read goes on; returning true cancels it. Left empty, the read runs to its end
    // or to an error.
    reader.Step = std::move(step);
    summary.clear();
    return reader.Run(sections, summary);
  }
  // Opens SYSTEM anew at each call, so it gives what is stored now, including a date set by
  // another session. An invalid date means that no read has stamped it.
  static QDate lastTransfer() {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    return sys.field("LastTransfer").asDate();
  }
  // Row counts of the tables a read may add to. Comparing two of these maps shows in one check
  // that a read added no row and removed none.
  QMap<QString, int> counts() {
    QMap<QString, int> c;
    for (const char *t : {"LISTINGS", "PROPERTY", "CONTACT", "SALES", "ADTEXT", "ACTIVITY", "SUBURBS"})
      c[t] = rows(t);
    return c;
  }

  // Listings stand before the adverts and activities that name them by Ref, and buyers before the
  // activities that name them by link code.
  const QList<TVDReadIn::Section> all = {TVDReadIn::Listings, TVDReadIn::Sales,   TVDReadIn::Advertising,
                                         TVDReadIn::Buyers,   TVDReadIn::SperSol, TVDReadIn::Activity};
  QTemporaryDir work, transferFolder;
  // Empty until load has unpacked an archive. Both load and TearDown take a name here as a folder
  // they have to remove.
  QString run;
  T__dmVDReadIn tables;
  std::unique_ptr<TReadInLog> log;
  QString summary;
};

TEST_F(VDReadInTest, EverySectionReadsAndASecondReadAddsNothing) {
  load(fullArchive().write(work.path()));
  ASSERT_TRUE(tables.ListingsOpen() && tables.SalesOpen() && tables.AdvertisingOpen())
      << tables.Reasons().join('\n').toStdString();
  EXPECT_TRUE(tables.BuyersOpen() && tables.SperSolOpen() && tables.ActivityOpen());
  EXPECT_TRUE(tables.Messages().isEmpty());

  ASSERT_TRUE(read(all)) << log->Text().toStdString();
  // The counts hang on the Ref: neither AB1 nor AB2 was here before, so both are added and none
  // updated.
  EXPECT_TRUE(summary.contains("Listings\n Updated: 0, Added: 2, Not Read (wrong suburb or otherwise): 0\n"))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains("Sales\n Updated: 0, Added: 1,")) << summary.toStdString();
  // A new listing starts with an empty primary advert, which the transfer's advert fills.
  EXPECT_TRUE(summary.contains("Added: 0 Updated: 1 Ignored: 0 Listing not Fount: 1")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("Buyers: Added 1, Updated 0"));
  // One SPERSOL row each: the status "SP" makes a salesperson, "sp" a solicitor.
  EXPECT_TRUE(summary.contains("SalesPeople: Added 1, Updated 0\nSolicitors: Added 1, Updated 0"));
  EXPECT_TRUE(summary.contains("Activity 0 updated, 2 added"));

  // Codes are this office's own; the links between the rows follow them.
  db::Table l(QStringLiteral("LISTINGS"));
  l.open();
  // Found by Ref, since the code 501 belongs to the sending office and must not turn up here.
  ASSERT_TRUE(l.locate("Ref", "AB1"));
  EXPECT_NE(l.field("Code").asInteger(), 501);
  EXPECT_EQ(l.field("CurrPrice").asFloat(), 450000.0);
  EXPECT_EQ(l.field("BuyerReq").asString(), QStringLiteral("Families"));
  // The code given here. The advert and the activity below must carry this one, not 501.
  const int listing = l.field("Code").asInteger();
  // Follows the listing's own Property code to the row, so a property stored with a wrong link
  // would fail here even though its street is right.
  EXPECT_EQ(
      rows("PROPERTY", QStringLiteral("Code = %1 and Street = 'Main Street'").arg(l.field("Property").asInteger())), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = %1 and Surname = 'Jones'").arg(l.field("Vendor").asInteger())), 1);
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Listing = %1 and Heading = 'Sunny'").arg(listing)), 1);
  ASSERT_TRUE(l.locate("Ref", "AB2"));
  EXPECT_EQ(l.field("GroupId").asString(), QStringLiteral("U")) << "the listing's rules ran";
  EXPECT_EQ(rows("SALES", QStringLiteral("SalePrice = 720000")), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("LinkCode = 'SP1' and Status = 'SP'")), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("LinkCode = 'SOL1' and Status = 'SOL'")), 1) << "\"sp\" is not \"SP\"";
  // Activities keep the other office's keys; an unknown contact stays named in the description.
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Sys_no = 9 and Code = 100 and Listing = %1").arg(listing)), 1);
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Sys_no = 9 and Code = 101 and Description = '(ZZ99) Met'")), 1);
  EXPECT_EQ(lastTransfer(), QDate(2024, 2, 20)) << "the date Listings.db was packed";

  // Taken after the first read. The same archive is then unpacked again and has to match the rows
  // it made: listings by Ref, activities by their keys.
  const QMap<QString, int> before = counts();
  load(fullArchive().write(work.path()));
  ASSERT_TRUE(read(all)) << log->Text().toStdString();
  EXPECT_EQ(counts(), before);
  EXPECT_TRUE(summary.contains("Updated: 2, Added: 0,")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("Sales\n Updated: 1, Added: 0,")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("Activity 2 updated, 0 added"));
  // The archive still says "Met" while the stored row says "(ZZ99) Met". The second read has to
  // end with one prefix, not with "(ZZ99) (ZZ99) Met".
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Description = '(ZZ99) Met'")), 1) << "not prefixed twice";
}

// One set of options and what a second read must leave behind with it. The listing result is only
// a part of the summary line, so a case can check as many of the counts as it needs.
struct OptionCase {
  const char *name;
  TVDReadInOptions options;
  const char *listingResult;
  const char *vendorComment;  // the present vendor's comment after the read
  const char *heading;        // the present advert's heading after the read
};

// GoogleTest finds this by the argument's type and prints the case name for a failing parameter
// instead of its raw bytes.
void PrintTo(const OptionCase &c, std::ostream *os) { *os << c.name; }

// The fixture already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class VDReadInOptionTest : public VDReadInTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(VDReadInOptionTest, OptionsDecideWhatAPresentListingTakes) {
  const OptionCase &c = GetParam();
  load(fullArchive().write(work.path()));
  // The first read makes the rows that are "present" for the second: vendor comment "From office"
  // and advert heading "Sunny".
  ASSERT_TRUE(read({TVDReadIn::Listings, TVDReadIn::Advertising}));
  // Changed here since: the vendor's comment and the advert's heading.
  db::Table l(QStringLiteral("LISTINGS"));
  l.open();
  ASSERT_TRUE(l.locate("Ref", "AB1"));
  // Changed by SQL, past the data module, so none of the module's events run for these two
  // changes.
  db::ExecQuery(QStringLiteral("UPDATE contact SET Comment = 'Local note' WHERE Code = ?"), QStringLiteral("KIVO"),
                {l.field("Vendor").asInteger()});
  db::ExecQuery(QStringLiteral("UPDATE adtext SET Heading = 'Local' WHERE Listing = ?"), QStringLiteral("KIVO"),
                {l.field("Code").asInteger()});
  // Drops the data module, which may still hold rows as they were before the two updates; the next
  // read creates it again.
  Free_dmRead();

  // No load in between: the same unpacked archive is read a second time, now with the options of
  // the case.
  ASSERT_TRUE(read({TVDReadIn::Listings, TVDReadIn::Advertising}, c.options)) << log->Text().toStdString();
  EXPECT_TRUE(summary.contains(QLatin1String(c.listingResult))) << summary.toStdString();
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Jones' and Comment = '%1'").arg(c.vendorComment)), 1);
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Heading = '%1'").arg(c.heading)), 1);
  // Whatever the options, a listing whose Ref is already here is never added a second time.
  EXPECT_EQ(rows("LISTINGS"), 2);
}

// Within the braces the second value is the partial vendor, the third overwriting listings and the
// fourth overwriting adverts; empty braces are the defaults. With listings not overwritten, both
// count as not read and the vendor keeps "Local note", yet the advert still becomes "Sunny":
// adverts follow their own option.
INSTANTIATE_TEST_SUITE_P(
    Transfer, VDReadInOptionTest,
    testing::Values(
        OptionCase{"Overwrite", {}, "Updated: 2, Added: 0, Not Read", "From office", "Sunny"},
        OptionCase{"PartialVendorKeepsTheComment", {false, true, true, true}, "Updated: 2", "Local note", "Sunny"},
        OptionCase{"NotOverwritingListings",
                   {false, false, false, true},
                   "Updated: 0, Added: 0, Not Read (wrong suburb or otherwise): 2",
                   "Local note",
                   "Sunny"},
        OptionCase{"NotOverwritingAdverts", {false, false, true, false}, "Updated: 2", "From office", "Local"}));

TEST_F(VDReadInTest, AnEmptyTransferAdvertNeverOverwritesAPresentOne) {
  TransferArchiveWriter w = fullArchive();
  load(w.write(work.path()));
  ASSERT_TRUE(read({TVDReadIn::Listings, TVDReadIn::Advertising}));
  // Holds no listings at all, so the advert has to find AB1 among the listings already here. It
  // brings neither heading nor text and must count as ignored, leaving both stored values alone.
  TransferArchiveWriter blank;
  blank.row("ADVERTISING", {{"Ref", "AB1"}, {"Code", 5}});
  load(blank.write(work.path()));
  ASSERT_TRUE(read({TVDReadIn::Advertising}));
  EXPECT_TRUE(summary.contains("Added: 0 Updated: 0 Ignored: 1 Listing not Fount: 0")) << summary.toStdString();
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Heading = 'Sunny' and Text = 'Big garden'")), 1);
}

// An advert finds its listing by the Ref as it stands (case and trailing blanks count), whether
// the listing came with the transfer or was here before; one whose listing is missing is logged.
TEST_F(VDReadInTest, AnAdvertFindsItsListingByItsRefAsItStands) {
  // Here before the read, changed long ago: saved again with its advert, as on its screen.
  addRow("PROPERTY", {{"Code", 9050}, {"St_No", "5"}, {"Street", "Old Road"}, {"Suburb", "REMUERA"}});
  addRow("CONTACT", {{"Code", 9040}, {"Surname", "Here"}, {"TypeID", "VEND"}, {"Status", "D"}});
  // Added straight to the table, so it has no advert row yet. OLD1 is also missing from the
  // archive's listings; only an advert names it.
  addRow("LISTINGS", {{"Code", 9010},
                      {"Ref", "OLD1"},
                      {"Property", 9050},
                      {"Vendor", 9040},
                      {"Status", "A"},
                      {"ChangeDate", QDate(2020, 1, 2)}});
  TransferArchiveWriter w;
  int code = 500;
  // Three Refs that differ only in case or in one trailing blank. The codes run 501 to 503, with
  // properties 901 to 903 and vendors 801 to 803, so each listing has its own rows.
  for (const char *ref : {"AB1", "ab1", "AB1 "}) {
    ++code;
    w.row("LISTINGS", {{"Code", code}, {"Ref", ref}, {"Property", code + 400}, {"Vendor", code + 300}})
        .row("PROPERTY", {{"Code", code + 400}, {"St_No", "1"}, {"Street", ref}, {"Suburb", "REMUERA"}})
        .row("VENDORS", {{"Code", code + 300}, {"Surname", ref}});
  }
  // The adverts come in another order than their listings, so matching them by position would give
  // wrong headings.
  w.row("ADVERTISING", {{"Ref", "ab1"}, {"Heading", "lower case"}})
      .row("ADVERTISING", {{"Ref", "AB1 "}, {"Heading", "trailing blank"}})
      .row("ADVERTISING", {{"Ref", "AB1"}, {"Heading", "as typed"}})
      .row("ADVERTISING", {{"Ref", "OLD1"}, {"Heading", "here before"}})
      .row("ADVERTISING", {{"Ref", "AB1  "}, {"Heading", "two blanks"}})
      .row("ADVERTISING", {{"Ref", "Ab1"}, {"Heading", "mixed case"}});
  load(w.write(work.path()));
  ASSERT_TRUE(read({TVDReadIn::Listings, TVDReadIn::Advertising})) << log->Text().toStdString();
  ASSERT_EQ(rows("LISTINGS"), 4) << "three Refs, three listings";
  // The three new listings have their empty adverts filled, which makes 3 updated. OLD1 had none,
  // which makes 1 added. "AB1" with two blanks and "Ab1" match no Ref, which makes 2 not found.
  EXPECT_TRUE(summary.contains("Added: 1 Updated: 3 Ignored: 0 Listing not Fount: 2")) << summary.toStdString();

  db::Table l(QStringLiteral("LISTINGS"));
  l.open();
  for (const auto &[ref, heading] : {std::pair{"AB1", "as typed"}, std::pair{"ab1", "lower case"},
                                     std::pair{"AB1 ", "trailing blank"}, std::pair{"OLD1", "here before"}}) {
    SCOPED_TRACE(ref);
    ASSERT_TRUE(l.locate("Ref", QString::fromLatin1(ref)));
    const int listing = l.field("Code").asInteger();
    // Counted without the heading first: exactly one advert for each listing, so an added second
    // one cannot hide behind the right heading.
    EXPECT_EQ(rows("ADTEXT", QStringLiteral("Listing = %1").arg(listing)), 1);
    EXPECT_EQ(rows("ADTEXT", QStringLiteral("Listing = %1 and Heading = '%2'").arg(listing).arg(heading)), 1);
    // The expected day is the fixture's today. OLD1 started with a change date in 2020, so this
    // shows that its advert saved the listing too.
    EXPECT_EQ(l.field("ChangeDate").asDate(), QDate(2024, 3, 15)) << "the listing saved today";
  }
  // The loop ended on OLD1 and the table still stands there; keep OLD1 last in the list.
  EXPECT_EQ(l.field("VendorShort").asString(), QStringLiteral("Here")) << "the listing's own rules ran";
  // The log writes the Ref as it stands: "AB1" with its two blanks and then the blank before the
  // dash make three blanks in a row.
  for (const char *missing : {"Ignored AB1   - Listing Not Found", "Ignored Ab1 - Listing Not Found"})
    EXPECT_TRUE(log->Text().contains(QLatin1String(missing))) << missing << "\n" << log->Text().toStdString();

  // A second read adds nothing and finds each advert again.
  const QMap<QString, int> before = counts();
  load(w.write(work.path()));
  ASSERT_TRUE(read({TVDReadIn::Listings, TVDReadIn::Advertising})) << log->Text().toStdString();
  EXPECT_EQ(counts(), before);
  // OLD1 has its advert from the first read, so the one added before is now the fourth updated.
  EXPECT_TRUE(summary.contains("Added: 0 Updated: 4 Ignored: 0 Listing not Fount: 2")) << summary.toStdString();
}

// Two listings here share a vendor; the transfer changes the vendor with the second. The first
// listing's advert saves that listing again with its vendor as it now stands, as it did when the
// listing was read in by itself.
TEST_F(VDReadInTest, AnAdvertSavesItsListingWithAVendorAnotherListingChanged) {
  addRow("CONTACT", {{"Code", 9040}, {"Surname", "Shared"}, {"TypeID", "VEND"}, {"Status", "D"}});
  // Makes P1 with code 9010 and P2 with code 9011, each with its own property but both with
  // contact 9040 as vendor.
  for (int i : {0, 1}) {
    addRow("PROPERTY", {{"Code", 9050 + i}, {"St_No", "5"}, {"Street", "Old Road"}, {"Suburb", "REMUERA"}});
    addRow("LISTINGS", {{"Code", 9010 + i},
                        {"Ref", QStringLiteral("P%1").arg(i + 1)},
                        {"Property", 9050 + i},
                        {"Vendor", 9040},
                        {"Status", "A"}});
  }
  TransferArchiveWriter w;
  // The archive gives each listing a vendor of its own, 21 and 22, but both land on contact 9040:
  // P1 names it "First", then P2 names it "Second".
  w.row("LISTINGS", {{"Code", 1}, {"Ref", "P1"}, {"Property", 11}, {"Vendor", 21}})
      .row("LISTINGS", {{"Code", 2}, {"Ref", "P2"}, {"Property", 12}, {"Vendor", 22}})
      .row("PROPERTY", {{"Code", 11}, {"St_No", "5"}, {"Street", "Old Road"}, {"Suburb", "REMUERA"}})
      .row("PROPERTY", {{"Code", 12}, {"St_No", "5"}, {"Street", "Old Road"}, {"Suburb", "REMUERA"}})
      .row("VENDORS", {{"Code", 21}, {"Surname", "First"}})
      .row("VENDORS", {{"Code", 22}, {"Surname", "Second"}})
      .row("ADVERTISING", {{"Ref", "P1"}, {"Heading", "Sunny"}});
  load(w.write(work.path()));
  ASSERT_TRUE(read({TVDReadIn::Listings, TVDReadIn::Advertising})) << log->Text().toStdString();
  EXPECT_TRUE(summary.contains("Updated: 2, Added: 0")) << summary.toStdString();
  EXPECT_EQ(rows("CONTACT"), 1);
  // P1 was read while the vendor was "First". Only saving it again with its advert, after P2, can
  // bring "Second" into its short vendor name.
  EXPECT_EQ(rows("LISTINGS", "Ref = 'P1' and VendorShort = 'Second'"), 1);
  EXPECT_EQ(rows("ADTEXT", "Listing = 9010 and Heading = 'Sunny'"), 1);
}

TEST_F(VDReadInTest, AFailureKeepsTheRecordsBeforeItAndNothingOfItsOwn) {
  load(fullArchive().write(work.path()));
  // Created before the read so that the event replaced below is on the module the reader will use.
  T__dmRead &dm = Create_dmRead();
  // The second listing's vendor cannot be saved.
  const db::Dataset::Event rule = dm.Vendor.beforePost;
  // The former rule still runs first, so the vendor of AB1 is saved as usual; only the surname of
  // AB2's vendor then throws.
  dm.Vendor.beforePost = [rule](db::Dataset &ds) {
    if (rule)
      rule(ds);
    if (ds.field("Surname").asString().startsWith(QLatin1String("O'Brien")))
      throw db::DbError(db::DbErrorKind::State, QStringLiteral("disk full"), QStringLiteral("CONTACT"));
  };
  EXPECT_FALSE(read(all));
  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("LISTINGS", "Ref = 'AB1'"), 1);
  EXPECT_EQ(rows("PROPERTY"), 1) << "nothing of AB2";
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(rows("SALES"), 0) << "the read ended at the error";
  EXPECT_FALSE(lastTransfer().isValid());
  EXPECT_TRUE(log->Summary().contains("Error on listing AB2")) << log->Summary().toStdString();
  // The summary is filled even though Run returned false, and it counts AB1, which was saved
  // before the error.
  EXPECT_TRUE(summary.contains("Updated: 0, Added: 1,")) << summary.toStdString();
}

TEST_F(VDReadInTest, AnAdvertThatCannotBeSavedLeavesNothingOfItself) {
  load(fullArchive().write(work.path()));
  T__dmRead &dm = Create_dmRead();
  // The advert of AB1, a listing this read saves, cannot be saved.
  const db::Dataset::Event rule = dm.ListingAdverts.beforePost;
  // Throws at each post through this dataset. The empty adverts of the two new listings are stored
  // all the same, as checked below, so they do not pass through this event.
  dm.ListingAdverts.beforePost = [rule](db::Dataset &ds) {
    if (rule)
      rule(ds);
    throw db::DbError(db::DbErrorKind::State, QStringLiteral("disk full"), QStringLiteral("ADTEXT"));
  };
  EXPECT_FALSE(read(all));
  EXPECT_TRUE(log->Summary().contains("Error on the advert of AB1")) << log->Summary().toStdString();
  EXPECT_EQ(rows("LISTINGS"), 2) << "the listings before it stay";
  EXPECT_EQ(rows("ADTEXT"), 2) << "each new listing's empty advert";
  EXPECT_EQ(rows("ADTEXT", "Heading = 'Sunny'"), 0);
  EXPECT_EQ(rows("ACTIVITY"), 0) << "the read ended at the error";
  EXPECT_FALSE(lastTransfer().isValid());

  // Puts the former rule back on the same module; without this the next read would fail the same
  // way.
  dm.ListingAdverts.beforePost = rule;
  load(fullArchive().write(work.path()));
  ASSERT_TRUE(read(all)) << log->Text().toStdString();
  // Still two: the repeated read fills AB1's empty advert and does not add a third.
  EXPECT_EQ(rows("ADTEXT"), 2);
  EXPECT_EQ(rows("ADTEXT", "Heading = 'Sunny' and Text = 'Big garden'"), 1);
}

TEST_F(VDReadInTest, CancelStopsAfterTheCurrentRecord) {
  load(fullArchive().write(work.path()));
  EXPECT_FALSE(read(all, {}, [](const QString &, int at, int) { return at == 1; }));
  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("SALES"), 0);
  EXPECT_FALSE(lastTransfer().isValid());
  EXPECT_TRUE(log->Summary().contains("Cancelled at Listings.db, line 2, Ref AB2")) << log->Summary().toStdString();
}

// A read to its end stamps the day the transfer was packed whatever SYSTEM held when the program
// last read it: here another workstation or a tool set the date back after the first read.
class VDReadInStampTest : public VDReadInTest, public testing::WithParamInterface<ChangedElsewhere> {};

TEST_P(VDReadInStampTest, AReadToItsEndStampsThePackedDateOverAChangeMadeElsewhere) {
  load(fullArchive().write(work.path()));
  // The first read leaves 20 February in SYSTEM and in whatever the program keeps of it. The data
  // module is not freed afterwards, so the second read starts from that state.
  ASSERT_TRUE(read({TVDReadIn::Listings})) << log->Text().toStdString();
  ASSERT_EQ(lastTransfer(), QDate(2024, 2, 20));
  configureSecondWorkstation(QStringLiteral("KIVO_WS2"));
  // The helper reports its own trouble with fatal checks, which would end the helper only; this
  // wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(
      setOnlyRowElsewhere(GetParam(), QStringLiteral("KIVO_WS2"), "SYSTEM", "LastTransfer", QDate(2024, 1, 2)));
  ASSERT_EQ(lastTransfer(), QDate(2024, 1, 2));

  // The date to stamp equals the one the program wrote last. A stamp made only when it differs
  // from a remembered value would leave 2 January in the table.
  EXPECT_TRUE(read({TVDReadIn::Listings})) << log->Text().toStdString();
  EXPECT_EQ(lastTransfer(), QDate(2024, 2, 20));
  // The program's own copy has to follow too; it holds midnight, not the 9:15 of the archive.
  EXPECT_EQ(UserPermission()->LastTransfer, QDateTime(QDate(2024, 2, 20), QTime(0, 0)));
}

INSTANTIATE_TEST_SUITE_P(Transfer, VDReadInStampTest,
                         testing::Values(ChangedElsewhere::OnAnotherWorkstation, ChangedElsewhere::ByATool),
                         [](const testing::TestParamInfo<ChangedElsewhere> &param) {
                           // Gives each case a readable name in place of its index. GoogleTest
                           // requires such names to be unique and made of letters, digits and
                           // underscores.
                           return std::string(changedElsewhereName(param.param));
                         });

TEST_F(VDReadInTest, ABuyersOnlyArchiveOffersOnlyBuyers) {
  TransferArchiveWriter w;
  w.row("BUYERS", {{"Code", 1}, {"Surname", "Buyer"}, {"LinkCode", "BUY1"}});
  load(w.write(work.path(), "TransferData.zip"));
  EXPECT_FALSE(tables.ListingsOpen());
  EXPECT_FALSE(tables.SalesOpen());
  EXPECT_FALSE(tables.AdvertisingOpen());
  EXPECT_TRUE(tables.BuyersOpen());
  EXPECT_FALSE(tables.SperSolOpen());
  EXPECT_FALSE(tables.ActivityOpen());
  // Five sections stay closed but there are three messages, so the messages do not match the
  // sections one to one.
  EXPECT_EQ(tables.Messages().size(), 3);
  EXPECT_TRUE(tables.Messages().at(0).startsWith("Could not open one of Listings"));
}

// Without the module that reads Paradox tables the transfer's tables say so once, naming it,
// rather than calling the transfer bad table by table; found again, the same run opens whole.
TEST_F(VDReadInTest, WithoutTheParadoxModuleTheTablesNameItOnce) {
  load(fullArchive().write(work.path()));
  QTemporaryDir nowhere;
  // The folders are a setting of the whole program, not of this fixture. The module is then looked
  // for in an empty folder and not found.
  SetOnDemandModuleFolders({nowhere.path()});
  // Resets the folders even if the test ends early, so that later tests find the module again.
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  tables.Open(run);
  const QString missing = QStringLiteral(
      "The tables of this transfer cannot be read: "
      "The module kivo_paradox is not installed.");
  // One text in each list, although six sections are closed.
  EXPECT_EQ(tables.Messages(), QStringList{missing});
  EXPECT_EQ(tables.Reasons(), QStringList{missing});
  EXPECT_FALSE(tables.ListingsOpen() || tables.SalesOpen() || tables.AdvertisingOpen() || tables.BuyersOpen() ||
               tables.SperSolOpen() || tables.ActivityOpen());

  // The folders are reset by hand in the next line, in the middle of the test, so the guard has
  // nothing left to do.
  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  tables.Open(run);
  EXPECT_TRUE(tables.ListingsOpen() && tables.SalesOpen() && tables.AdvertisingOpen() && tables.BuyersOpen() &&
              tables.SperSolOpen() && tables.ActivityOpen())
      << tables.Reasons().join('\n').toStdString();
  EXPECT_TRUE(tables.Messages().isEmpty());
}

TEST_F(VDReadInTest, AnotherSalespersonsBuyerIsSkippedNotAddedAgain) {
  addRow("CONTACT", {{"Code", 40}, {"Surname", "Theirs"}, {"LinkCode", "BUY1"}, {"Sper", "ZZ"}, {"TypeID", "B"}});
  // The filter hides the contact of salesperson ZZ from this dataset. A search through the filter
  // alone would not see BUY1 and would add it a second time.
  Create_dmRead().Contact.setFilter(QStringLiteral("Sper = 'KH'"));
  Create_dmRead().Contact.setFiltered(true);
  TransferArchiveWriter w;
  // The trailing blanks of the link code do not count here, unlike those of a listing's Ref.
  w.row("BUYERS", {{"Code", 1}, {"Surname", "Buyer"}, {"LinkCode", "BUY1  "}});
  load(w.write(work.path()));
  ASSERT_TRUE(read({TVDReadIn::Buyers}));
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(rows("CONTACT", "Surname = 'Theirs'"), 1);
  EXPECT_TRUE(log->Text().contains("belongs to another salesperson")) << log->Text().toStdString();
}

TEST_F(VDReadInTest, OptionsAreKeptInTheSettings) {
  TVDReadInOptions o = TVDReadInOptions::Load();
  EXPECT_EQ(o, TVDReadInOptions{}) << "defaults: overwrite listings and adverts";
  // Both values are set to the opposite of their defaults, so a Load that ignored the stored
  // settings would not compare equal.
  o.PartialVendor = true;
  o.OverwriteListings = false;
  o.Save();
  EXPECT_EQ(TVDReadInOptions::Load(), o);
}

}  // namespace
}  // namespace kivo::test
