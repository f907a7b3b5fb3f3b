// "Create Email Image" through the installed listing table on Listing Enquiry's current listing:
// its reference names the pictures and heads the clipboard text with its price and advert.
#include "ListingEnquiryFixture.h"
#include "WhenShown.h"

#include "listings/CreateEmailImage.h"
#include "listings/ListingsInstall.h"
#include "services/ListingScreens.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kivo;

namespace CreateEmailImageListingTest {

// Builds one listing with a price, an advert and two pictures, runs the email form on it and
// checks what comes out. The data and pictures go in first, then Listing Enquiry is opened on
// listing 102, and the form works from that current listing. The results are read back from the
// clipboard, the two expected messages and the email folder.
class EmailImageOfTheListing : public test::ListingEnquiryTest {};

TEST_F(EmailImageOfTheListing, InstalledEntryUsesTheCurrentListing) {
  ASSERT_EQ(db::Query::execSql("KIVO", "UPDATE LISTINGS SET CurrPrice = :price WHERE Code = :code",
                               {{"price", 455000}, {"code", 102}}),
            1);
  addRow("ADTEXT", {{"Code", 2}, {"Listing", 102}, {"AdNo", 0}, {"Heading", "Villa"}, {"Text", "Sunny villa"}});
  QImage photo(24, 16, QImage::Format_RGB32);
  photo.fill(qRgb(9, 99, 199));
  const QString root = pictures.path() + "/";
  ASSERT_TRUE(photo.save(root + "L00102.jpg", "JPG"));
  ASSERT_TRUE(QDir(root).mkpath("Pic2"));
  // Saved as a bitmap in Pic2, yet expected in the email folder as L00102_2.jpg, so this picture
  // covers both the suffix and the changed extension.
  ASSERT_TRUE(photo.save(root + "Pic2/L00102.bmp", "BMP"));
  listings::install();
  // Runs on every way out, including the return of a failed ASSERT, so the installed table is not
  // left for later tests.
  const auto restore = qScopeGuard([] { setListingScreens(nullptr); });
  ASSERT_TRUE(listingScreens().ShowListingEnquiry(true, true, 102));
  const QString price = dm().Listings.field("DisplayPrice").asString();
  EXPECT_TRUE(price.contains("455,000")) << price.toStdString();
  const QString details = "L00102\n" + price + "\nVilla\nSunny villa";
  script->expect("message", details + "\n\nThe Above text has been copied to the clipboard");
  script->expect("message", "2 image(s) have been copied to the directory " + root + "email/");
  test::whenShown<TfCreateEmailImage>([](TfCreateEmailImage *f) { f->findChild<QAbstractButton *>("OKBtn")->click(); });
  listingScreens().ShowCreateEmailImage();
  EXPECT_EQ(QApplication::clipboard()->text(), details);
  EXPECT_EQ(QDir(root + "email").entryList(QDir::Files), (QStringList{"L00102.jpg", "L00102_2.jpg"}));
  script->verify();
}

}  // namespace CreateEmailImageListingTest
