// Listing Enquiry on a listing whose property or vendor has no row: what typing into their
// fields writes. A value the user leaves in a field starts the row; typing that ends where it
// began (the text typed and rubbed out again) writes none. The property's Owner names the vendor
// typed in, as it names the listing's vendor; with no vendor typed it stays as it was.
#include "ListingEnquiryFixture.h"

#include "db/BDESupport.h"

#include <QTest>

namespace kivo::test {
namespace {
namespace listing_detail_rows_test {

struct DetailCase {
  const char *name;
  const char *table;  // the detail table whose row is missing
  const char *link;   // the listing's field naming it (for the advert, which names the listing: Code)
  int code;           // the row it named; its link set to 0 when `unlinked`
  bool unlinked;
  const char *widget;  // a field of it on the form
  const char *field;
  const char *typed;  // what the user leaves in the field; empty: typed and rubbed out
};
void PrintTo(const DetailCase &c, std::ostream *os) { *os << c.name; }

class DetailRowsTest : public ListingEnquiryTest, public ::testing::WithParamInterface<DetailCase> {
protected:
  void SetUp() override {
    ListingEnquiryTest::SetUp();
    const DetailCase &c = GetParam();
    // The property is owned by the listing's vendor, as linking that vendor left it.
    db::ExecQuery(QStringLiteral("UPDATE PROPERTY SET Owner = 300 WHERE Code = 200"), QStringLiteral("KIVO"));
    if (c.unlinked)
      db::ExecQuery(QStringLiteral("UPDATE LISTINGS SET %1 = 0 WHERE Code = 100").arg(QLatin1String(c.link)),
                    QStringLiteral("KIVO"));
    else
      db::ExecQuery(QStringLiteral("DELETE FROM %1 WHERE Code = ?").arg(QLatin1String(c.table)), QStringLiteral("KIVO"),
                    {c.code});
    ShowListingEnquiry(true, true, 100);
  }
};

TEST_P(DetailRowsTest, ARowIsWrittenOnlyForAValueTheUserLeft) {
  const DetailCase &c = GetParam();
  const int before = rows(QLatin1String(c.table));
  QLineEdit *e = edit(c.widget);
  ASSERT_NE(e, nullptr);
  e->setFocus();
  const QString typed = QString::fromLatin1(c.typed);
  QTest::keyClicks(e, typed.isEmpty() ? QStringLiteral("Xy") : typed);
  if (typed.isEmpty()) {
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClick(e, Qt::Key_Backspace);
  }
  // A change of the listing's own saves the listing with whatever its details hold.
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("sunny"));
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "BedCmt").toString(), QStringLiteral("sunny"));
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  const int named = stored("LISTINGS", 100, QLatin1String(c.link)).toInt();
  if (typed.isEmpty()) {
    EXPECT_EQ(rows(QLatin1String(c.table)), before) << "an empty row was written";
    EXPECT_EQ(named, c.unlinked ? 0 : c.code);
  } else {
    EXPECT_EQ(rows(QLatin1String(c.table)), before + 1);
    EXPECT_NE(named, 0) << "the row typed in is no row of the listing's";
    EXPECT_EQ(stored(QLatin1String(c.table), named, QLatin1String(c.field)).toString(), typed);
    if (!c.unlinked) {
      EXPECT_EQ(named, c.code);
    }
  }
  if (rows(QStringLiteral("PROPERTY"), QStringLiteral("Code = 200")) == 1) {
    const bool vendorTyped = QLatin1String(c.table) == QLatin1String("CONTACT") && !typed.isEmpty();
    EXPECT_EQ(stored(QStringLiteral("PROPERTY"), 200, QStringLiteral("Owner")).toInt(), vendorTyped ? named : 300);
  }
  // The next edit and save of the listing writes nothing more.
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("sunnier"));
  PostListing();
  EXPECT_EQ(rows(QLatin1String(c.table)), typed.isEmpty() ? before : before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Details, DetailRowsTest,
    ::testing::Values(
        DetailCase{"VendorTyped", "CONTACT", "Vendor", 300, false, "dbeSurname", "Surname", "Smith"},
        DetailCase{"VendorRubbedOut", "CONTACT", "Vendor", 300, false, "dbeSurname", "Surname", ""},
        DetailCase{"UnlinkedVendorTyped", "CONTACT", "Vendor", 300, true, "dbeSurname", "Surname", "Smith"},
        DetailCase{"UnlinkedVendorRubbedOut", "CONTACT", "Vendor", 300, true, "dbeSurname", "Surname", ""},
        DetailCase{"PropertyTyped", "PROPERTY", "Property", 200, false, "dbeRates", "Rates", "1200"},
        DetailCase{"PropertyRubbedOut", "PROPERTY", "Property", 200, false, "dbeRates", "Rates", ""},
        // The listing has no primary advert: its heading typed and rubbed out.
        DetailCase{"AdvertRubbedOut", "ADTEXT", "Code", 100, false, "dbeHeading", "Heading", ""}),
    [](const ::testing::TestParamInfo<DetailCase> &param) { return std::string(param.param.name); });

}  // namespace listing_detail_rows_test
}  // namespace
}  // namespace kivo::test
