// Copying and renaming a listing: proposed references, the reference check, the copied rows and
// codes, the shared property, all-or-nothing writes, the existing-reference question, and the
// photos and media folder that follow a copy or rename.
#include "ListDataFixture.h"

#include "data/listings/ListEnqDS.h"
#include "data/listings/ListingCopy.h"

#include "data/listings/MediaDir.h"
#include "imaging/IProcessing.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace kivo;
using kivo::test::ListDataTest;
using kivo::test::ScriptedDialogs;

namespace {
namespace listing_copy_test {

using db::DatasetState;

// ---- The proposed reference

struct ProposalCase {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters, digits or underscores.
  const char *name;
  // The last reference with its prefix still on, or empty when there is none yet.
  const char *lastCode;
  const char *prefix;
  const char *proposed;
};
// GoogleTest finds this by argument type and shows the case's name in its output; without it the
// struct would be printed as raw bytes.
void PrintTo(const ProposalCase &c, std::ostream *os) { *os << c.name; }

class ProposedReference : public ::testing::TestWithParam<ProposalCase> {};

// The digits after the prefix are raised by one and padded back to their old width. L0999 has four
// digits, so the result is L1000; L9999 outgrows its four and becomes L10000.
TEST_P(ProposedReference, FollowsTheLastCodeKeepingItsWidth) {
  const ProposalCase &c = GetParam();
  EXPECT_EQ(ProposeListingRef(QLatin1String(c.lastCode), QLatin1String(c.prefix)), QLatin1String(c.proposed));
}

// When the last code gives no usable number, the count restarts at 1, padded so that prefix and
// digits fill seven characters: L000001, but ABC0001. A sign, a letter among the digits and a
// number beyond 32 bits all lead there.
INSTANTIATE_TEST_SUITE_P(Rows, ProposedReference,
                         ::testing::Values(ProposalCase{"NextNumber", "L00123", "L", "L00124"},
                                           ProposalCase{"CarryKeepsWidth", "L0999", "L", "L1000"},
                                           ProposalCase{"CarryGrowsPastWidth", "L9999", "L", "L10000"},
                                           ProposalCase{"NoLastCode", "", "L", "L000001"},
                                           ProposalCase{"LastCodeNotANumber", "L12A", "L", "L000001"},
                                           ProposalCase{"SignIsNoNumber", "L+12", "L", "L000001"},
                                           ProposalCase{"LongerPrefix", "PR0009", "PR", "PR0010"},
                                           ProposalCase{"ProspectPrefix", "P000041", "P", "P000042"},
                                           ProposalCase{"NoPrefix", "0099", "", "0100"},
                                           ProposalCase{"PrefixLongerThanLastCode", "A", "ABC", "ABC0001"},
                                           ProposalCase{"ManyLeadingZeros", "L0000000123", "L", "L0000000124"},
                                           ProposalCase{"BeyondThirtyTwoBits", "L99999999999", "L", "L000001"}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- The new reference's check

struct RefCase {
  // Names the test, and PrintTo below shows it in place of the struct's bytes.
  const char *name;
  QString ref;
  // True when the check must return an empty problem text, which is how it reports a usable
  // reference.
  bool accepted;
};
void PrintTo(const RefCase &c, std::ostream *os) { *os << c.name; }

class NewReferenceCheck : public ::testing::TestWithParam<RefCase> {};

// Two checks have to agree: the one on the whole reference and the one on single characters that
// ValidListingRefCharacter makes.
TEST_P(NewReferenceCheck, RefusesWhatNoFileNameMayHold) {
  const RefCase &c = GetParam();
  // 12 is the longest reference allowed. The problem text is printed on failure, so a wrong
  // refusal shows its reason.
  EXPECT_EQ(NewListingRefProblem(c.ref, 12).isEmpty(), c.accepted) << NewListingRefProblem(c.ref, 12).toStdString();
  if (!c.accepted) {
    // Stays true for an empty reference, as the loop then has nothing to test. The blank clause in
    // the check below covers that case.
    bool everyKeyValid = true;
    for (QChar ch : c.ref)
      everyKeyValid = everyKeyValid && ValidListingRefCharacter(ch);
    // A refused reference made only of valid keys must be refused for its whole (".." or blank).
    EXPECT_TRUE(!everyKeyValid || c.ref.contains(QLatin1String("..")) || c.ref.trimmed().isEmpty() ||
                c.ref.size() > 12);
  }
}

// The length limit is inclusive: twelve letters pass and thirteen do not. A blank inside a
// reference is allowed, while one made only of blanks is not.
INSTANTIATE_TEST_SUITE_P(
    Rows, NewReferenceCheck,
    ::testing::Values(RefCase{"Plain", QStringLiteral("A00200"), true},
                      RefCase{"InnerBlank", QStringLiteral("A 200"), true}, RefCase{"Empty", QString(), false},
                      RefCase{"Blanks", QStringLiteral("   "), false}, RefCase{"Slash", QStringLiteral("A/200"), false},
                      RefCase{"Backslash", QStringLiteral("A\\200"), false},
                      RefCase{"Colon", QStringLiteral("A:200"), false}, RefCase{"Star", QStringLiteral("A*"), false},
                      RefCase{"Question", QStringLiteral("A?"), false}, RefCase{"Quote", QStringLiteral("A\"1"), false},
                      RefCase{"Angle", QStringLiteral("<A1>"), false}, RefCase{"Pipe", QStringLiteral("A|1"), false},
                      RefCase{"Tab", QStringLiteral("A\t1"), false}, RefCase{"DotDot", QStringLiteral(".."), false},
                      RefCase{"DotDotInside", QStringLiteral("A..B"), false},
                      RefCase{"FullWidth", QStringLiteral("ABCDEFGHIJKL"), true},
                      RefCase{"WiderThanTheField", QStringLiteral("ABCDEFGHIJKLM"), false}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Copy and rename on a database

QByteArray fileBytes(const QString &path) {
  // A file that cannot be opened gives a marker text and not empty bytes, so a missing file
  // differs from an empty one and shows clearly in a failed comparison.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The standard listing filled out (every copied listing field that the listing's post does not
// work out again, a property with its values, a primary and an extra advert), open in the module;
// pictures and media folders in temporary folders.
class ListingCopyTest : public ListDataTest {
protected:
  // The order matters: the base set-up makes the database and settings, the media folder is
  // redirected next, and the listing is opened last, once the rows it shows have been written.
  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(media.isValid());
    // Media folders are looked for under this setting, so the tests create and move folders only
    // inside a temporary one.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), media.path() + QLatin1Char('/'));
    // The copied columns are given real values, because a column blank in both rows would compare
    // equal even if the copy forgot it.
    addRow("PROPERTY", {{"Code", 200},
                        {"St_No", "12A"},
                        {"Street", "Main Street"},
                        {"Suburb", "Hamilton"},
                        {"District", "Waikato"},
                        {"GV", 450000},
                        {"GV_Date", QDate(2023, 7, 1)},
                        {"LV", 200000},
                        {"Legal", "Lot 4 DP 1234"},
                        {"YearBuilt", "1965"},
                        {"Rates", "2400"},
                        {"Tenure", "FH"},
                        {"RollNo", 4410123},
                        {"Lot", "4"},
                        {"DP", "1234"},
                        {"CT", "SA12/44"},
                        {"Beds", 3},
                        {"Picture", "A00100"},
                        {"Map", "M12"},
                        {"PosX", 120},
                        {"PosY", 80},
                        {"Owner", 300},
                        {"PostCode", 3210},
                        {"Bathrooms", 2},
                        {"BathroomsComment", "+ ensuite"},
                        {"Garaging", 1},
                        {"GaragingComment", "Carport"},
                        {"LivingAreas", 2},
                        {"LivingAreasComment", "Open plan"},
                        {"TradeMeSuburbID", 77}});
    // This one contact is both the property's owner and the listing's vendor, so a copy that keeps
    // the vendor adds no contact.
    addRow("CONTACT", {{"Code", 300}, {"Surname", "Jones"}, {"Tit_Init", "Mr A"}, {"TypeID", "VEND"}, {"Status", "D"}});
    // Holds the links the copy must treat differently: the property 200 is duplicated or shared by
    // choice, while the vendor 300 is kept.
    addRow("LISTINGS", {{"Code", 100},
                        {"Ref", "A00100"},
                        {"Property", 200},
                        {"Vendor", 300},
                        {"Status", "A"},
                        {"StatusDate", QDate(2024, 2, 1)},
                        {"GroupId", "A"},
                        {"ListType", "SOL"},
                        {"ListBy", "KH"},
                        {"ListPrice", 455000},
                        {"ListDate", QDate(2024, 2, 1)},
                        {"CurrPrice", 449000},
                        {"CurrDate", QDate(2024, 3, 1)},
                        {"Bedrooms", 3},
                        {"BedCmt", "+ study"},
                        {"Category", "RES"},
                        {"Solictior", "SOL1"},
                        {"StreetShort", "Main Street"},
                        {"SuburbShort", "Hamilton"},
                        {"St_NoShort", "       12A"},
                        {"VendorShort", "Jones"},
                        {"Chattels", "DW,HP"},
                        {"KeyDetails", "Key at office"},
                        {"Style", "Villa"},
                        {"BuyerReq", "FAM"},
                        {"Pic1", "Front"},
                        {"Pic5", "Garden"},
                        {"ExcAgent", "Y"},
                        {"ExpiryDate", QDate(2024, 8, 1)},
                        {"ChattelsExtra", "Curtains"},
                        {"CmaComment", "Priced well"},
                        {"ChangeDate", kToday},
                        {"AdVendBudget", 1500},
                        {"Production", 12000},
                        {"AuctionDate", QDate(2024, 4, 20)},
                        {"AuctionDetails", "On site"},
                        {"PriceComment", "<$>"},
                        {"ProductionCmt", "Shared"},
                        {"Tenant", "TEN1"},
                        {"TenancyComment", "Periodic"},
                        {"CreationDate", QDate(2024, 1, 10)}});
    // Written before the primary advert, so taking the first stored row in place of the one with
    // AdNo 0 would carry the heading "Extra" and fail.
    addRow("ADTEXT", {{"Code", 2}, {"Listing", 100}, {"AdNo", 1}, {"AdPaper", "HER"}, {"Heading", "Extra"}});
    addRow("ADTEXT", {{"Code", 1},
                      {"Listing", 100},
                      {"AdNo", 0},
                      {"Heading", "Primary"},
                      {"Text", "A lovely villa"},
                      {"Features", "Sunny"},
                      {"OtherFeatures", "Quiet"},
                      {"AdFeatures", "Deck"},
                      {"ChangeDate", kToday}});  // the advert's post stamps it
    // Comes after every insert, so the module's listing, property, vendor and adverts load with
    // the rows above in place.
    openListing();
  }

  // Runs on the fixture's own module, which stands on listing 100. The defaults leave photos alone
  // and duplicate the property, so a test names only what it changes.
  TCopyListingResult run(const QString &newRef, TCopyMode mode, TPhotoAction photos = TPhotoAction::Ignore,
                         bool useExisting = false) {
    TCopyListingRequest r;
    r.NewRef = newRef;
    r.Mode = mode;
    r.Photos = photos;
    r.UseExistingProperty = useExisting;
    return CopyOrRenameListing(module(), r);
  }

  // The stored row of `table` whose `key` is `value`, in a table of its own.
  static std::unique_ptr<db::Table> stored(const QString &table, const QString &key, const QVariant &value) {
    // A separate table reads what was really stored and leaves the module's cursor where the copy
    // put it, which some tests check afterwards.
    auto t = std::make_unique<db::Table>(table);
    t->open();
    // A miss is recorded as a failure but does not stop the test, because a function that returns
    // a value cannot use the ASSERT form.
    EXPECT_TRUE(t->locate(key, value)) << table.toStdString() << " has no " << key.toStdString() << " "
                                       << value.toString().toStdString();
    return t;
  }

  // The tables in which a copy can leave rows. Comparing two of these shows whether anything was
  // added or removed without naming the row.
  struct Counts {
    int listings, properties, contacts, adverts, activities;
    friend bool operator==(const Counts &, const Counts &) = default;
  };
  static Counts counts() {
    // Filled by position, so this order must stay that of the members above.
    return {rows("LISTINGS"), rows("PROPERTY"), rows("CONTACT"), rows("ADTEXT"), rows("ACTIVITY")};
  }

  // A picture file of the pictures folder (sub-folder "Pic<n>" for n > 1) holding `content`.
  QString putPicture(int n, const QString &fileName, const QByteArray &content) {
    // Photo 1 lies in the pictures folder itself and the others in numbered sub-folders, so photo
    // 5 is in "/Pic5".
    const QString folder = n == 1 ? pictures.path() : pictures.path() + QStringLiteral("/Pic%1").arg(n);
    // mkpath also succeeds when the folder exists, so several pictures can go into one folder.
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + fileName;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }
  // Builds the same path as putPicture but writes nothing, so it suits a file that should appear
  // or be gone.
  QString picturePath(int n, const QString &fileName) const {
    return (n == 1 ? pictures.path() : pictures.path() + QStringLiteral("/Pic%1").arg(n)) + QLatin1Char('/') + fileName;
  }

  // Belongs to the fixture, so each test has its own folder, and it is deleted with its contents
  // when the fixture ends.
  QTemporaryDir media;
};

TEST_F(ListingCopyTest, CopyTakesEveryListedFieldUnderNewCodesAndKeepsTheVendor) {
  // Nothing is scripted, as a copy to a free reference with no photos or media folder has nothing
  // to ask.
  ScriptedDialogs dialogs;
  const int contactsBefore = rows("CONTACT");
  // Given in small letters and looked up below in capitals, so the test also shows that a
  // reference is stored in capitals.
  const TCopyListingResult r = run(QStringLiteral("a00200"), TCopyMode::Copy);
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(r.OldRef, QLatin1String("A00100"));

  const auto copy = stored(QStringLiteral("LISTINGS"), QStringLiteral("Ref"), QStringLiteral("A00200"));
  const auto old = stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), 100);
  EXPECT_NE(copy->field("Code").asInteger(), 100);
  EXPECT_EQ(copy->field("Code").asInteger(), r.ListingCode);
  EXPECT_EQ(copy->field("CreationDate").asDate(), kToday);
  // The loop follows the copying code's own list of fields, so a field added there is checked here
  // without a change.
  for (const QString &f : CopiedListingFields())
    EXPECT_EQ(copy->field(f).value(), old->field(f).value()) << f.toStdString();
  EXPECT_EQ(copy->field("Vendor").asInteger(), 300);
  EXPECT_EQ(rows("CONTACT"), contactsBefore) << "a blank vendor was written for the copy";

  const int newProperty = copy->field("Property").asInteger();
  EXPECT_NE(newProperty, 200);
  const auto newProp = stored(QStringLiteral("PROPERTY"), QStringLiteral("Code"), newProperty);
  const auto oldProp = stored(QStringLiteral("PROPERTY"), QStringLiteral("Code"), 200);
  for (const QString &f : CopiedPropertyFields())
    EXPECT_EQ(newProp->field(f).value(), oldProp->field(f).value()) << f.toStdString();
  // Checks the other way round: each stored PROPERTY column except Code must be in the copied
  // list. A column later added to the table fails here until it is copied too.
  for (const db::FieldDef &f : oldProp->fieldDefs()) {
    // Calculated fields are worked out and not stored, and Code has to differ, so both are passed
    // over. Names are compared without regard to case.
    if (!f.calculated && f.name.compare(QLatin1String("Code"), Qt::CaseInsensitive) != 0) {
      EXPECT_TRUE(CopiedPropertyFields().contains(f.name, Qt::CaseInsensitive))
          << f.name.toStdString() << " is not copied with the property";
    }
  }

  db::Table adverts(QStringLiteral("ADTEXT"));
  // The filter holds the code of the new listing, so the count below sees its adverts alone and
  // not the two of listing 100.
  adverts.setFilter(QStringLiteral("listing = %1").arg(r.ListingCode));
  adverts.setFiltered(true);
  adverts.open();
  ASSERT_EQ(adverts.recordCount(), 1) << "only the primary advert is copied";
  const auto oldAdvert = stored(QStringLiteral("ADTEXT"), QStringLiteral("Code"), 1);
  EXPECT_NE(adverts.field("Code").asInteger(), 1);
  for (const QString &f : CopiedAdvertFields())
    EXPECT_EQ(adverts.field(f).value(), oldAdvert->field(f).value()) << f.toStdString();

  db::Table activity(QStringLiteral("ACTIVITY"));
  activity.open();
  // Found by the new listing's code, so the activity is recorded on the copy while its text names
  // the reference it came from.
  ASSERT_TRUE(activity.locate(QStringLiteral("Listing"), r.ListingCode));
  EXPECT_EQ(activity.field("TypeID").asString(), QLatin1String("F"));
  EXPECT_EQ(activity.field("Description").asString(), QLatin1String("Listing copied from A00100"));
  EXPECT_EQ(activity.field("Contact").asInteger(), 0);
  EXPECT_EQ(activity.field("Date_").asDate(), kToday);

  // The screen stands on the copy, and the old listing is as it was.
  EXPECT_EQ(module().Listings.field("Code").asInteger(), r.ListingCode);
  // Browse means that no edit or insertion is left pending for the user to post by accident.
  EXPECT_EQ(module().Listings.state(), DatasetState::Browse);
  // This table was opened after the copy, so it shows the old row as stored now.
  EXPECT_EQ(old->field("Ref").asString(), QLatin1String("A00100"));
}

TEST_F(ListingCopyTest, UseExistingSharesThePropertySoAnAddressChangeShowsInBoth) {
  ScriptedDialogs dialogs;
  const int propertiesBefore = rows("PROPERTY");
  const TCopyListingResult r = run(QStringLiteral("A00200"), TCopyMode::Copy, TPhotoAction::Ignore, true);
  ASSERT_TRUE(r.Done);
  // With the existing property used, no PROPERTY row may be added; the new listing points at 200
  // like the old one.
  EXPECT_EQ(rows("PROPERTY"), propertiesBefore);
  EXPECT_EQ(stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), r.ListingCode)->field("Property").asInteger(),
            200);

  TKivoStdListData &m = module();
  // The module stands on the copy here, so this shows that its property detail followed it to the
  // shared row.
  ASSERT_EQ(m.Prop.field("Code").asInteger(), 200);
  ASSERT_TRUE(m.Prop.edit());
  m.Prop.field("Street").setAsString(QStringLiteral("Queen Street"));
  // Only the listing is posted, and the pending change of its property is saved with it. Moving to
  // listing 100 then has to show the new street, since both listings lead to property 200.
  ASSERT_TRUE(m.Listings.post());
  ASSERT_TRUE(m.Listings.locate("Code", 100));
  EXPECT_EQ(m.Prop.field("Street").asString(), QLatin1String("Queen Street"));
}

// A copy failing at each stage after the first write: nothing is left, the module is back on
// the old listing.
// ActivityFails: the activity's code cannot be issued (the table already holds the largest), after
// the listing's own post has finished.
enum class FailAt { PropertyRuleRefuses, AdvertPostThrows, ListingWrittenThenFails, ActivityFails };
// The last member separates the two ways to fail: true when the DbError reaches the caller, false
// when the call returns normally with Done false.
struct FailCase {
  const char *name;
  FailAt at;
  TCopyMode mode;
  bool raises;
};
void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class ListingCopyFailure : public ListingCopyTest, public ::testing::WithParamInterface<FailCase> {};

// Each case plants one failure in the module, counts the rows, runs the copy or rename and then
// compares both the stored rows and the module's position with how they were.
TEST_P(ListingCopyFailure, LeavesNothingWritten) {
  const FailCase &c = GetParam();
  TKivoStdListData &m = module();
  switch (c.at) {
  // A silent abort is a refusal and not an error, so this is the one case that must return without
  // throwing.
  case FailAt::PropertyRuleRefuses: m.Prop.beforePost = [](db::Dataset &) { db::abortSilently(); }; break;
  case FailAt::AdvertPostThrows:
    m.AdText.beforePost = [](db::Dataset &) {
      throw db::DbError(db::DbErrorKind::Conflict, QStringLiteral("advert refused"), QStringLiteral("ADTEXT"));
    };
    break;
  case FailAt::ListingWrittenThenFails:
    // Runs when the listing row has already been written, so only undoing the whole transaction
    // can take it away again.
    m.Listings.afterPost = [](db::Dataset &) {
      throw db::DbError(db::DbErrorKind::Conflict, QStringLiteral("after the write"), QStringLiteral("LISTINGS"));
    };
    break;
  // 2147483647 is the largest 32-bit code, so no higher one exists for the new activity. The row
  // is added before the counting below and is therefore part of the expected counts.
  case FailAt::ActivityFails: addRow("ACTIVITY", {{"Code", 2147483647}, {"Listing", 999}, {"TypeID", "N"}}); break;
  }
  ScriptedDialogs dialogs;
  // Taken after the failure is planted and before the run, so only what the run itself leaves can
  // make a difference.
  const Counts before = counts();
  if (c.raises)
    EXPECT_THROW(run(QStringLiteral("A00200"), c.mode), db::DbError);
  else
    EXPECT_FALSE(run(QStringLiteral("A00200"), c.mode).Done);
  // The hook would throw at the next post of this dataset, so it is taken off as soon as the run
  // is over.
  m.Listings.afterPost = nullptr;
  EXPECT_EQ(stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), 100)->field("Ref").asString(),
            QLatin1String("A00100"));

  EXPECT_TRUE(counts() == before) << "rows were left by a failed copy";
  // The reference must be free again, so that the user can try the same copy once more.
  EXPECT_FALSE(DoesListingRefExist(QStringLiteral("A00200")));
  EXPECT_EQ(m.Listings.state(), DatasetState::Browse);
  // A failed copy puts the module back on listing 100, where it stood, and not on the row that was
  // undone.
  EXPECT_EQ(m.Listings.field("Code").asInteger(), 100);
  // The casts give the list one element type, which the range loop needs. A detail left in edit or
  // insert would carry values of the failed copy into a later post.
  for (db::Dataset *detail : {static_cast<db::Dataset *>(&m.Prop), static_cast<db::Dataset *>(&m.Vendor),
                              static_cast<db::Dataset *>(&m.AdText)})
    EXPECT_EQ(detail->state(), DatasetState::Browse) << detail->objectName().toStdString();
}

// The property and advert failures apply to a copy, which writes those rows. The failures at the
// listing and at the activity are tried for a rename as well.
INSTANTIATE_TEST_SUITE_P(
    Stages, ListingCopyFailure,
    ::testing::Values(FailCase{"PropertyRuleRefuses", FailAt::PropertyRuleRefuses, TCopyMode::Copy, false},
                      FailCase{"AdvertPostThrows", FailAt::AdvertPostThrows, TCopyMode::Copy, true},
                      FailCase{"ListingWrittenThenFails", FailAt::ListingWrittenThenFails, TCopyMode::Copy, true},
                      FailCase{"CopyActivityFails", FailAt::ActivityFails, TCopyMode::Copy, true},
                      FailCase{"RenameThenFails", FailAt::ListingWrittenThenFails, TCopyMode::Rename, true},
                      FailCase{"RenameActivityFails", FailAt::ActivityFails, TCopyMode::Rename, true}),
    [](const auto &row) { return std::string(row.param.name); });

class ExistingReferenceQuestion : public ListingCopyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExistingReferenceQuestion, IsAskedBeforeAnythingIsWritten) {
  const bool proceed = GetParam();
  // Makes A00200 taken before the copy asks for it. It shares the property and vendor, so no other
  // table needs a row.
  addRow("LISTINGS", {{"Code", 150}, {"Ref", "A00200"}, {"Property", 200}, {"Vendor", 300}});
  ScriptedDialogs dialogs;
  // The question has to be scripted before the run, since the answer is needed while the copy is
  // under way.
  dialogs.expect("message", "The listing Reference A00200 already exists, proceed (not recomended)?")
      .buttons(YesNo)
      .answer(proceed ? Yes : No);
  const Counts before = counts();
  const TCopyListingResult r = run(QStringLiteral("A00200"), TCopyMode::Copy);
  EXPECT_EQ(r.Done, proceed);
  // A Yes allows a second listing with the same reference, so exactly one row is added; a No adds
  // none.
  EXPECT_EQ(rows("LISTINGS"), before.listings + (proceed ? 1 : 0));
  if (!proceed) {
    // Covers all the counted tables, so a property or advert written ahead of the question would
    // show.
    EXPECT_TRUE(counts() == before);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ExistingReferenceQuestion, ::testing::Values(false, true),
                         [](const auto &row) { return row.param ? std::string("Yes") : std::string("No"); });

// The reference holds both a slash and "..", and the request also asks to move photos. The refusal
// must therefore come before any file is touched as well as before any row is written.
TEST_F(ListingCopyTest, InvalidReferenceIsRefusedWithNothingWritten) {
  putPicture(1, QStringLiteral("A00100.jpg"), "ours");
  ScriptedDialogs dialogs;
  dialogs.expect("message", "which no file name may hold");
  const Counts before = counts();
  const TCopyListingResult r = run(QStringLiteral("../A1"), TCopyMode::Rename, TPhotoAction::Move);
  EXPECT_FALSE(r.Done);
  EXPECT_TRUE(counts() == before);
  EXPECT_EQ(stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), 100)->field("Ref").asString(),
            QLatin1String("A00100"));
  EXPECT_TRUE(QFile::exists(picturePath(1, QStringLiteral("A00100.jpg"))));
  // Counts the files of the folder itself, so a picture copied under some other name would be
  // noticed.
  EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ListingCopyTest, RenameMovesEveryPhotoAndTheMediaFolder) {
  // Takes in photo 1, which has no sub-folder of its own, and several numbers from the
  // sub-folders.
  const QList<int> numbers{1, 2, 5, 6, 7, 19};
  for (int n : numbers)
    putPicture(n, n == 7 ? QStringLiteral("a00100.BMP") : QStringLiteral("A00100.jpg"), QByteArray::number(n));
  // The folder's name goes on after the reference with an address, so it has to be found by its
  // beginning.
  ASSERT_TRUE(QDir().mkpath(media.path() + QStringLiteral("/A00100 12A Main Street")));
  {
    // The inner block ends the file object before the rename, which flushes and closes it; some
    // systems refuse to move a folder that has an open file.
    QFile plan(media.path() + QStringLiteral("/A00100 12A Main Street/plan.pdf"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write("plan");
  }
  ScriptedDialogs dialogs;
  const Counts before = counts();
  const TCopyListingResult r = run(QStringLiteral("A00200"), TCopyMode::Rename, TPhotoAction::Move);
  ASSERT_TRUE(r.Done);
  // A rename keeps the listing's code, so whatever points at 100 still finds it.
  EXPECT_EQ(r.ListingCode, 100);
  EXPECT_EQ(stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), 100)->field("Ref").asString(),
            QLatin1String("A00200"));
  EXPECT_EQ(rows("LISTINGS"), before.listings);
  // A rename adds an activity and no other row, and its text keeps the old reference.
  EXPECT_EQ(rows("ACTIVITY"), before.activities + 1);
  db::Table activity(QStringLiteral("ACTIVITY"));
  activity.open();
  ASSERT_TRUE(activity.locate(QStringLiteral("Listing"), 100));
  EXPECT_EQ(activity.field("Description").asString(), QLatin1String("Listing renamed from A00100"));

  // Six photos were placed, one for each number in the list.
  EXPECT_EQ(r.PhotosCarried, numbers.size());
  for (int n : numbers) {
    // The finder returns an empty path when there is no such photo. It has to find the photo under
    // the new reference and no longer under the old.
    const QString moved = CheckForPicOther(QStringLiteral("A00200"), pictures.path(), n);
    EXPECT_FALSE(moved.isEmpty()) << "photo " << n << " was left behind";
    // Each file holds its own number, so a photo moved into the wrong folder would be noticed.
    EXPECT_EQ(fileBytes(moved), QByteArray::number(n)) << "photo " << n;
    EXPECT_TRUE(CheckForPicOther(QStringLiteral("A00100"), pictures.path(), n).isEmpty()) << "photo " << n;
  }
  // Photo 7 was stored as a00100.BMP: it is found despite the small letter, and the renamed file
  // keeps its extension as it was written.
  EXPECT_TRUE(QFile::exists(picturePath(7, QStringLiteral("A00200.BMP"))));

  const QString mediaNow = GetMediaDir(QStringLiteral("A00200"), false);
  // The file name is appended directly, so the folder path comes back with its closing slash.
  EXPECT_EQ(fileBytes(mediaNow + QStringLiteral("plan.pdf")), QByteArray("plan"));
  EXPECT_FALSE(QFileInfo::exists(media.path() + QStringLiteral("/A00100 12A Main Street")));
}

class OverwriteQuestion : public ListingCopyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OverwriteQuestion, DecidesWhetherTheNewReferencesPhotoIsReplaced) {
  const bool overwrite = GetParam();
  // Photo 1 meets no file under the new reference, so it must be moved whatever is answered about
  // photo 2.
  putPicture(1, QStringLiteral("A00100.jpg"), "one");
  const QString source = putPicture(2, QStringLiteral("A00100.jpg"), "ours");
  // Returned by the helper and used again in the expected question, so the question must name this
  // very path.
  const QString theirs = putPicture(2, QStringLiteral("A00200.jpg"), "theirs");
  ScriptedDialogs dialogs;
  dialogs.expect("message", QStringLiteral("File %1 already exists, overwrite").arg(theirs))
      .buttons(YesNo)
      .answer(overwrite ? Yes : No);
  const TCopyListingResult r = run(QStringLiteral("A00200"), TCopyMode::Rename, TPhotoAction::Move);
  // A No to the overwrite concerns one photo, so the rename as a whole is still done.
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(fileBytes(picturePath(1, QStringLiteral("A00200.jpg"))), QByteArray("one"));
  if (overwrite) {
    // After a Yes the old reference's picture stands under the new name and its source is gone.
    EXPECT_EQ(fileBytes(theirs), QByteArray("ours"));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_TRUE(r.PhotosKept.isEmpty());
  } else {
    // Both files stay as they were: the moved photo is never removed without its copy.
    EXPECT_EQ(fileBytes(theirs), QByteArray("theirs"));
    EXPECT_EQ(fileBytes(source), QByteArray("ours"));
    // A photo that was not replaced is reported by the path of the file that stood in its way, so
    // the caller can tell the user.
    EXPECT_EQ(r.PhotosKept, QStringList{theirs});
  }
  // No half-made ".copying" file may stay behind, whichever answer was given.
  EXPECT_TRUE(QDir(pictures.path() + QStringLiteral("/Pic2")).entryList({QStringLiteral("*.copying")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteQuestion, ::testing::Values(false, true),
                         [](const auto &row) { return row.param ? std::string("Yes") : std::string("No"); });

TEST_F(ListingCopyTest, CopyWithCopiedPhotosKeepsTheOldOnesAndAsksAboutTheMediaFolder) {
  putPicture(1, QStringLiteral("A00100.jpg"), "one");
  putPicture(9, QStringLiteral("A00100.jpg"), "nine");
  ASSERT_TRUE(QDir().mkpath(media.path() + QStringLiteral("/A00100")));
  {
    QFile plan(media.path() + QStringLiteral("/A00100/plan.pdf"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write("plan");
  }
  ScriptedDialogs dialogs;
  // The answer No means that the folder is copied, so the plan must be found under both references
  // at the end.
  dialogs.expect("message", "Do you want to Move the Media Directory?").buttons(YesNoCancel).answer(No);
  const TCopyListingResult r = run(QStringLiteral("A00200"), TCopyMode::Copy, TPhotoAction::Copy);
  ASSERT_TRUE(r.Done);
  // Photos 1 and 9, the only two that were placed.
  EXPECT_EQ(r.PhotosCarried, 2);
  for (int n : {1, 9}) {
    EXPECT_FALSE(CheckForPicOther(QStringLiteral("A00100"), pictures.path(), n).isEmpty());
    EXPECT_FALSE(CheckForPicOther(QStringLiteral("A00200"), pictures.path(), n).isEmpty());
  }
  EXPECT_EQ(fileBytes(media.path() + QStringLiteral("/A00100/plan.pdf")), QByteArray("plan"));
  EXPECT_EQ(fileBytes(GetMediaDir(QStringLiteral("A00200"), false) + QStringLiteral("plan.pdf")), QByteArray("plan"));
}

// The Gallery's photo choice reads HasPhoto: once photo 1 has moved to the copy, the old
// listing has none and the copy has one.
TEST_F(ListingCopyTest, PhotoOneMovedToTheCopyMovesHasPhotoWithIt) {
  // Written by a statement of its own, past the module, so the refresh below is needed before the
  // module sees the flag.
  db::ExecQuery(QStringLiteral("UPDATE listings SET hasphoto = ? WHERE code = 100"), QStringLiteral("KIVO"), {true});
  module().Listings.refresh();
  putPicture(1, QStringLiteral("A00100.jpg"), "one");
  ScriptedDialogs dialogs;
  const TCopyListingResult r = run(QStringLiteral("A00200"), TCopyMode::Copy, TPhotoAction::Move);
  ASSERT_TRUE(r.Done);
  // Makes sure that the file itself has moved before the flags are compared with it.
  ASSERT_FALSE(CheckForPicOther(QStringLiteral("A00200"), pictures.path(), 1).isEmpty());
  EXPECT_FALSE(stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), 100)->field("HasPhoto").asBoolean());
  EXPECT_TRUE(stored(QStringLiteral("LISTINGS"), QStringLiteral("Ref"), QStringLiteral("A00200"))
                  ->field("HasPhoto")
                  .asBoolean());
}

// A relisted listing's sale took the old reference as its Picture and shows those files: a copy
// or rename that moves the photos copies them instead, so the sale keeps them, and says so.
TEST_F(ListingCopyTest, PhotosASaleShowsAreCopiedRatherThanMoved) {
  const QString one = putPicture(1, QStringLiteral("A00100.jpg"), "one");
  const QString three = putPicture(3, QStringLiteral("A00100.jpg"), "three");
  // The sale holds the reference in small letters, so the match between sale and photos must not
  // depend on case.
  addRow("SALES", {{"Code", 900}, {"Ref", "A00100"}, {"Picture", "a00100"}, {"Property", 200}});
  // Both modes use the same source files. The rename can follow the copy because the copy leaves
  // the originals in place, and the two new references keep the passes apart.
  for (const TCopyMode mode : {TCopyMode::Copy, TCopyMode::Rename}) {
    const QString newRef = mode == TCopyMode::Copy ? QStringLiteral("A00200") : QStringLiteral("A00300");
    SCOPED_TRACE(newRef.toStdString());
    ScriptedDialogs dialogs;
    // A notice with no choice to make; the photos are then copied although a move was asked for.
    dialogs.expect("message", "A sale shows the photos of A00100").answer(Ok);
    const TCopyListingResult r = run(newRef, mode, TPhotoAction::Move);
    ASSERT_TRUE(r.Done);
    EXPECT_EQ(r.PhotosCarried, 2);
    EXPECT_EQ(fileBytes(one), QByteArray("one"));
    EXPECT_EQ(fileBytes(three), QByteArray("three"));
    EXPECT_EQ(fileBytes(picturePath(3, newRef + QStringLiteral(".jpg"))), QByteArray("three"));
    // The new reference has a photo 1 of its own, so its flag is set even though nothing was
    // moved.
    EXPECT_TRUE(stored(QStringLiteral("LISTINGS"), QStringLiteral("Ref"), newRef)->field("HasPhoto").asBoolean());
    // Checked within the pass, so a missing notice is reported for the mode that left it out.
    dialogs.verify();
    // After the copy the module stands on A00200, so it is opened again on the first listing
    // before that one is renamed. The rename is the last pass and needs no such step.
    if (mode == TCopyMode::Copy)
      openListing();
  }
}

// The media folder question of a copy: Yes shifts the folder to the copy, No copies it, Cancel
// leaves it.
struct MediaCase {
  const char *name;
  DlgButton answer;
  // Whether the plan is still under the old reference, and whether it is under the new one.
  bool oldKept, newMade;
};
void PrintTo(const MediaCase &c, std::ostream *os) { *os << c.name; }

class CopyMediaQuestion : public ListingCopyTest, public ::testing::WithParamInterface<MediaCase> {};

// The request leaves photos alone, so the question about the media folder is shown to come up
// whatever the photo choice.
TEST_P(CopyMediaQuestion, DecidesWhereTheMediaFolderGoes) {
  const MediaCase &c = GetParam();
  ASSERT_TRUE(QDir().mkpath(media.path() + QStringLiteral("/A00100")));
  {
    QFile plan(media.path() + QStringLiteral("/A00100/plan.pdf"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write("plan");
  }
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Yes Shifts, No Copies, Cancel does nothing").buttons(YesNoCancel).answer(c.answer);
  ASSERT_TRUE(run(QStringLiteral("A00200"), TCopyMode::Copy).Done);
  EXPECT_EQ(QFile::exists(media.path() + QStringLiteral("/A00100/plan.pdf")), c.oldKept);
  EXPECT_EQ(QFile::exists(media.path() + QStringLiteral("/A00200/plan.pdf")), c.newMade);
}

// The three answers give three different pairs: moved is gone and made, copied is kept and made,
// cancelled is kept and not made.
INSTANTIATE_TEST_SUITE_P(Answers, CopyMediaQuestion,
                         ::testing::Values(MediaCase{"YesShifts", Yes, false, true},
                                           MediaCase{"NoCopies", No, true, true},
                                           MediaCase{"CancelLeavesIt", Cancel, true, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// A listing whose reference was stored in small letters takes the capitals: its photo is the same
// file under either name, so it is renamed, never "overwritten" (which would delete it).
TEST_F(ListingCopyTest, RenameToTheSameReferenceInCapitalsRenamesThePhotoFile) {
  // Added by a direct insert, which keeps the small letters that saving through the copy would
  // have turned into capitals.
  addRow("LISTINGS", {{"Code", 101}, {"Ref", "b00101"}, {"Property", 200}, {"Vendor", 300}});
  putPicture(1, QStringLiteral("b00101.jpg"), "small");
  ASSERT_TRUE(module().Listings.locate("Code", 101));
  ScriptedDialogs dialogs;
  // Nothing is scripted: the listing's own reference and its own photo must not count as ones
  // already in use.
  const TCopyListingResult r = run(QStringLiteral("B00101"), TCopyMode::Rename, TPhotoAction::Move);
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(r.PhotosCarried, 1);
  // The content proves that the picture survived the renaming and was not removed as its own
  // target.
  EXPECT_EQ(fileBytes(picturePath(1, QStringLiteral("B00101.jpg"))), QByteArray("small"));
  EXPECT_FALSE(QFile::exists(picturePath(1, QStringLiteral("b00101.jpg"))));
}

// The module is left in edit on purpose. The pending value has to reach listing 100 first, as the
// copy would otherwise be made from the older stored value.
TEST_F(ListingCopyTest, PendingEditIsPostedBeforeTheCopy) {
  TKivoStdListData &m = module();
  ASSERT_TRUE(m.Listings.edit());
  m.Listings.field("BedCmt").setAsString(QStringLiteral("+ sleepout"));
  ScriptedDialogs dialogs;
  const TCopyListingResult r = run(QStringLiteral("A00200"), TCopyMode::Copy);
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), 100)->field("BedCmt").asString(),
            QLatin1String("+ sleepout"));
  EXPECT_EQ(stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), r.ListingCode)->field("BedCmt").asString(),
            QLatin1String("+ sleepout"));
}

// Listing Enquiry's own module with the alteration audit on (the Ref of a listing listed): the
// audit rows of a copy or rename commit with it, or not at all.
class ListingCopyAuditTest : public ListingCopyTest {
protected:
  void SetUp() override {
    ListingCopyTest::SetUp();
    // Set before the module is created, together with the row that names the field to watch, so
    // that both are in place when the module starts.
    kivoIni().writeBool(QStringLiteral("ListingEnquiry"), QStringLiteral("RecordAlterations"), true);
    addRow("ALTERATIONTABLEFIELDS", {{"TableName", "listings"}, {"FieldName", "Ref"}});
    // The fixture's own module is let go, so the tests run on the enquiry module alone.
    dm.reset();
    T__dmListingEnquiry &m = CreateListingEnquiryDataModule();
    // Stops at once if the audit is off, as the test of a failed copy would then pass with no rows
    // for the wrong reason.
    ASSERT_TRUE(m.RecordAlterations());
    ASSERT_TRUE(m.Listings.locate("Code", 100));
  }
  void TearDown() override {
    // Freed before the base tear-down, in the reverse order of the set-up.
    FreeListingEnquiryDataModule();
    ListingCopyTest::TearDown();
  }
  // Works like run, but on the enquiry module that the set-up created, and with the request's own
  // defaults for photos and property.
  static TCopyListingResult runOnEnquiry(const QString &newRef, TCopyMode mode) {
    TCopyListingRequest r;
    r.NewRef = newRef;
    r.Mode = mode;
    return CopyOrRenameListing(*dmListingEnquiry(), r);
  }
  static QStringList alterations() {
    // Each audit row becomes one line: kind, reference, field, old value and new value, parted by
    // blanks. Empty values leave their blanks standing, which the expected texts have to show.
    db::Table t(QStringLiteral("LISTINGALTERATIONS"));
    t.open();
    QStringList out;
    for (t.first(); !t.eof(); t.next())
      out << t.field("UpdateKind").asString() + QLatin1Char(' ') + t.field("Ref").asString() + QLatin1Char(' ') +
                 t.field("FieldName").asString() + QLatin1Char(' ') + t.field("OldValue").asString() +
                 QLatin1Char(' ') + t.field("NewValue").asString();
    return out;
  }
};

TEST_F(ListingCopyAuditTest, RenameIsAuditedWithItsActivity) {
  ScriptedDialogs dialogs;
  ASSERT_TRUE(runOnEnquiry(QStringLiteral("A00200"), TCopyMode::Rename).Done);
  // The row carries the new reference, and the old one is found only as the old value. Exactly one
  // row is expected, as only Ref is watched.
  EXPECT_EQ(alterations(), QStringList{QStringLiteral("U A00200 Ref A00100 A00200")});
}

TEST_F(ListingCopyAuditTest, CopyIsAuditedAsAnInsertion) {
  ScriptedDialogs dialogs;
  const TCopyListingResult r = runOnEnquiry(QStringLiteral("A00200"), TCopyMode::Copy);
  ASSERT_TRUE(r.Done);
  // An insertion names no field and no values, so three blanks follow the reference.
  EXPECT_EQ(alterations(), QStringList{QStringLiteral("I A00200   ")});
  // The module's own defaults apply to the copy.
  EXPECT_EQ(
      stored(QStringLiteral("LISTINGS"), QStringLiteral("Code"), r.ListingCode)->field("TradeMeFeatured").asString(),
      QLatin1String("N"));
}

TEST_F(ListingCopyAuditTest, FailedCopyLeavesNoAuditRow) {
  // Fails the copy at its advert, so any audit row written by then has to be undone with the rest.
  dmListingEnquiry()->AdText.beforePost = [](db::Dataset &) {
    throw db::DbError(db::DbErrorKind::Conflict, QStringLiteral("advert refused"), QStringLiteral("ADTEXT"));
  };
  ScriptedDialogs dialogs;
  const Counts before = counts();
  EXPECT_THROW(runOnEnquiry(QStringLiteral("A00200"), TCopyMode::Copy), db::DbError);
  EXPECT_TRUE(alterations().isEmpty());
  EXPECT_TRUE(counts() == before);
  // The enquiry module, too, must be back on the listing it stood on.
  EXPECT_EQ(dmListingEnquiry()->Listings.field("Code").asInteger(), 100);
}

// ---- Two workstations entering a new listing at the same moment

// A new listing as the quick entry leaves it in `m`: the reference, an address and a new vendor.
void fillNewListing(TKivoStdListData &m, const QString &ref, const QString &street) {
  // Appending the listing also makes its property and vendor ready for input, so their fields are
  // set without an append of their own. A failed assertion leaves only this helper and not the
  // test that called it.
  ASSERT_TRUE(m.Listings.append());
  m.Listings.field("Ref").setAsString(ref);
  m.Prop.field("St_No").setAsString(QStringLiteral("7"));
  m.Prop.field("Street").setAsString(street);
  m.Prop.field("Suburb").setAsString(QStringLiteral("Hamilton"));
  // The surname is built from the street, so each new listing has a vendor that can be told apart.
  m.Vendor.field("Surname").setAsString(QStringLiteral("Vendor of ") + street);
}

// Another workstation saves its new listing under the reference both were offered and holds it
// uncommitted while this one saves its own: this one waits, finds the reference taken and asks
// for another (the next free one of the prefix proposed); its listing is saved under that.
TEST_F(ListingCopyTest, TwoWorkstationsOfferedOneReferenceNeverBothWriteIt) {
  // Atomic, since the other thread sets it while this one waits on it. The error text beside it is
  // plain and is read only after the join.
  std::atomic<bool> posted{false};
  std::string otherError;
  // The other workstation is a process of its own in use: here a thread with a connection of its
  // own that touches none of this process's shared modules (their tables keep statements prepared
  // on the connection of the thread that used them). It writes its listing as a post does: under
  // the office-wide lock of listing references, inside its transaction.
  std::thread other([&] {
    try {
      // If anything below throws before the commit, leaving the block ends the transaction without
      // saving, and the waiting side is not held up for good.
      db::Transaction tx(QStringLiteral("KIVO"));
      db::lockOfficeWide(QStringLiteral("KIVO"), QStringLiteral("listing reference"));
      db::Table listings(QStringLiteral("LISTINGS"));
      listings.open();
      listings.append();
      // A fixed code keeps this thread away from the code counter, so the two sides meet only over
      // the reference.
      listings.field("Code").setAsInteger(9002);
      listings.field("Ref").setAsString(QStringLiteral("L000002"));
      listings.field("StreetShort").setAsString(QStringLiteral("Hill Road"));
      if (!listings.post())
        otherError = "the other workstation's listing was not saved";
      // Set after the row is written and before it is committed, so the main thread starts its own
      // save while the reference is held but cannot yet be seen.
      posted = true;
      // Keeps the transaction open long enough for the other save to run into the lock.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      tx.commit();
    } catch (const std::exception &e) {
      otherError = e.what();
    }
    // Set once more for the case of an error, so the main thread does not wait out its full time.
    posted = true;
    // Called on this thread because the connection belongs to it.
    db::closeConnections();
  });
  // Waits at most 500 times 10 milliseconds, about five seconds, so a stuck thread cannot hang the
  // test here.
  for (int i = 0; i < 500 && !posted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ScriptedDialogs dialogs;
  // The answer is the reference under which the listing should finally be saved.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("L000002 was given to another listing a moment ago"))
      .answer(Ok, QStringLiteral("L000003"));
  TKivoStdListData &m = module();
  fillNewListing(m, QStringLiteral("L000002"), QStringLiteral("Bay View"));
  // Starts from a value that is not the expected one, so a call that ends early cannot pass for a
  // success.
  TNewListingPost outcome = TNewListingPost::Refused;
  // An exception must not leave the test here: the thread would then be destroyed before its join,
  // which ends the whole program. False says that the user has not chosen a reference already in
  // use.
  EXPECT_NO_THROW(outcome = PostNewListing(m, false, {QStringLiteral("L"), QStringLiteral("P")}));
  // Comes before the error text is read and the rows are counted, so the other side has finished
  // with both.
  other.join();
  EXPECT_EQ(otherError, std::string());
  EXPECT_EQ(outcome, TNewListingPost::Posted);
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Ref = 'L000002'")), 1);
  // Together with the count above, this shows that the one L000002 is the other workstation's
  // listing.
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Ref = 'L000002' and StreetShort = 'Hill Road'")), 1);
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Ref = 'L000003' and StreetShort = 'Bay View'")), 1);
  // Stops before the last entry is read if no dialog was shown, since an empty list has none.
  ASSERT_FALSE(dialogs.seen().isEmpty());
  // This is the value the dialog offered, not the one the script typed in, so it tests the
  // proposal itself.
  EXPECT_EQ(dialogs.seen().constLast().value, QStringLiteral("L000003")) << "the next free reference proposed";
}

// The user went on with a reference another listing has (the quick entry's question): it is
// saved as chosen, and nothing more is asked.
TEST_F(ListingCopyTest, AReferenceChosenInUseIsSavedWithoutAskingAgain) {
  ScriptedDialogs dialogs;
  TKivoStdListData &m = module();
  // A00100 belongs to listing 100 from the set-up, so the new listing takes a reference already in
  // use.
  fillNewListing(m, QStringLiteral("A00100"), QStringLiteral("Bay View"));
  // True says that the user has already agreed to the shared reference, so it must be posted
  // without a dialog.
  EXPECT_EQ(PostNewListing(m, true, {QStringLiteral("A")}), TNewListingPost::Posted);
  // Listing 100 and the new one, both stored under A00100.
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Ref = 'A00100'")), 2);
}

}  // namespace listing_copy_test
}  // namespace
