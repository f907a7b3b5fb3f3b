// Every code combo of Contact Entry and Listing Enquiry on a data folder as a new office has it
// (blank tables and the shipped starter lists): whichever row the user chooses, something is
// stored, and it fits the field.
#include "data/DataFixture.h"

#include "common/ShippedFiles.h"
#include "contacts/ContactEntry.h"
#include "data/contacts/ContactEntryDS.h"
#include "data/core/DataSource.h"
#include "data/core/StarterCodeLists.h"
#include "data/listings/ListEnqDS.h"
#include "listings/listenq.h"
#include "ui/DBCode.h"

#include "db/Dataset.h"

#include <QSignalBlocker>
#include <QTemporaryDir>

#include <set>

namespace kivo::test {
namespace {
namespace code_combos_test {

// Opens Contact Entry or Listing Enquiry on one prepared record, chooses each row of one code
// combo in turn, and checks that the value to be stored is not blank and fits the bound field. The
// kCombos table serves twice: each entry is a test case, and together they are the list against
// which the combos found on the open form are checked. The fixture installs the code lists and
// adds the records before a screen opens, and in TearDown it frees each screen before its data
// module.
enum class Screen { ContactEntry, ListingEnquiry };

// The combo is given by its object name, and list is the code group it must be bound to, compared
// with GroupID().
struct ComboCase {
  Screen screen;
  const char *combo;
  const char *list;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ComboCase. A failure then prints "ContactEntry.dbcStyle" rather than the raw bytes of the
// struct.
void PrintTo(const ComboCase &c, std::ostream *os) {
  *os << (c.screen == Screen::ContactEntry ? "ContactEntry." : "ListingEnquiry.") << c.combo;
}

// Every code combo of the two screens; the test also fails when a screen has one not listed here.
const ComboCase kCombos[] = {
    {Screen::ContactEntry, "dbcPh1Type", "PHONE"},           {Screen::ContactEntry, "dbcPh2Type", "PHONE"},
    {Screen::ContactEntry, "dbcPh3Type", "PHONE"},           {Screen::ContactEntry, "dbcStatus", "BSTATUS"},
    {Screen::ContactEntry, "dbcCategory", "CATEGORY"},       {Screen::ContactEntry, "dbcStyle", "STYLE"},
    {Screen::ContactEntry, "dbcLocation", "LOCATION"},       {Screen::ContactEntry, "dbcLandAreaUnit", "AREAUNIT"},
    {Screen::ContactEntry, "dbcFloorAreaUnit", "AREAUNIT"},  {Screen::ListingEnquiry, "dbcTenure", "TENURE"},
    {Screen::ListingEnquiry, "dbcLandAreaUnit", "AREAUNIT"}, {Screen::ListingEnquiry, "dbcFloorAreaUnit", "AREAUNIT"},
    {Screen::ListingEnquiry, "dbcPh1Type", "PHONE"},         {Screen::ListingEnquiry, "dbcPh2Type", "PHONE"},
    {Screen::ListingEnquiry, "dbcPh3Type", "PHONE"},         {Screen::ListingEnquiry, "dbcCategory", "CATEGORY"},
    {Screen::ListingEnquiry, "dbcStyle", "STYLE"},           {Screen::ListingEnquiry, "dbcListType", "LISTTYPE"},
    {Screen::ListingEnquiry, "dbcStatus", "LSTAT"},
};

class CodeCombos : public ShellTest, public ::testing::WithParamInterface<ComboCase> {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(pictures.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
    const StarterCodesInstall starter = InstallStarterCodeLists(ShippedDataFolder());
    ASSERT_TRUE(starter.error.isEmpty()) << starter.error.toStdString();
    // Stops early if the lists were not installed, which would otherwise show up later as a string
    // of empty combos.
    ASSERT_TRUE(starter.listsAdded.contains(QStringLiteral("STYLE")));
    // A buyer's location is the office's own list: one added as its editor adds it (no Short).
    addCode(9001, "LOCATION", "", "North Shore", 0);
    fixedPermission(QStringLiteral("KH"));
    Create_dmKivoGlobal();
    script = std::make_unique<ScriptedDialogs>();
    // The three rows belong together: listing 100 points to property 200 and vendor 300, and
    // contact 300 is also the one Contact Entry opens. Changing a code here means changing it in
    // open() too.
    addRow("PROPERTY", {{"Code", 200}, {"St_No", "10"}, {"Street", "Main Street"}});
    addRow("CONTACT", {{"Code", 300}, {"Surname", "Vendor"}, {"Status", "D"}, {"Sper", "KH"}});
    addRow("LISTINGS", {{"Code", 100}, {"Ref", "L00100"}, {"Property", 200}, {"Vendor", 300}, {"Status", "A"}});
  }
  void TearDown() override {
    FreeContactEntry();
    FreeContactEntryDataModule();
    // The form goes before its data module because its combos are bound to datasets. When the case
    // opened the other screen and there is no form, deleting a null pointer does nothing.
    delete listingEnquiryForm();
    FreeListingEnquiryDataModule();
    script.reset();
    ShellTest::TearDown();
  }

  QWidget *open(Screen screen) {
    if (screen == Screen::ContactEntry) {
      ShowContactEntry(300);
      return &ContactEntry();
    }
    // EXPECT, since a function with a result cannot use ASSERT; the caller's null check stops the
    // test if no form came.
    EXPECT_TRUE(ShowListingEnquiry(true, true, 100));
    return listingEnquiryForm();
  }

  QTemporaryDir pictures;
  std::unique_ptr<ScriptedDialogs> script;
};

TEST_P(CodeCombos, EveryRowChosenStoresAValueThatFitsTheField) {
  const ComboCase c = GetParam();
  QWidget *form = open(c.screen);
  ASSERT_NE(form, nullptr);
  std::set<std::string> listed;
  for (const ComboCase &k : kCombos)
    if (k.screen == c.screen)
      listed.insert(k.combo);
  // Catches a combo added to a screen but not to the table. The opposite case, a table entry whose
  // combo is gone, fails at the lookup by name below.
  for (const TDBCode *combo : form->findChildren<TDBCode *>())
    EXPECT_TRUE(listed.count(combo->objectName().toStdString()))
        << "a code combo not in the table: " << combo->objectName().toStdString();

  auto *combo = form->findChild<TDBCode *>(QLatin1String(c.combo));
  ASSERT_NE(combo, nullptr);
  combo->Loaded();
  EXPECT_EQ(combo->GroupID(), QLatin1String(c.list));
  ASSERT_NE(combo->dataSource(), nullptr);
  db::Dataset *ds = combo->dataSource()->dataSet();
  ASSERT_NE(ds, nullptr);
  const int width = ds->field(combo->dataField()).size();
  // Without this, an empty list would skip the loop and pass.
  ASSERT_GT(combo->count(), 0) << "the list offers nothing";
  for (int i = 0; i < combo->count(); ++i) {
    // Chosen without the screen's reactions (a status would start a sale): only what is stored.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(i);
    const QString stored = combo->TheValue();
    EXPECT_FALSE(stored.trimmed().isEmpty())
        << "choosing \"" << combo->itemText(i).toStdString() << "\" stores nothing";
    // A field size of 0 is taken as no length limit. Otherwise a size of 2 accepts "AB" and fails
    // "ABC".
    if (width > 0) {
      EXPECT_LE(stored.size(), width) << "\"" << stored.toStdString() << "\" is cut to the field's " << width;
    }
  }
}

// Test names may hold only letters, digits and underscores, hence "_" where PrintTo has a dot. The
// screen's prefix keeps names unique: dbcStyle exists on both screens and gives
// ContactEntry_dbcStyle and ListingEnquiry_dbcStyle.
INSTANTIATE_TEST_SUITE_P(Screens, CodeCombos, ::testing::ValuesIn(kCombos),
                         [](const ::testing::TestParamInfo<ComboCase> &param) {
                           return std::string(param.param.screen == Screen::ContactEntry ? "ContactEntry_"
                                                                                         : "ListingEnquiry_") +
                                  param.param.combo;
                         });

}  // namespace code_combos_test
}  // namespace
}  // namespace kivo::test
