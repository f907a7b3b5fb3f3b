// The first grid column's picture mark for each mode, page and picture kind; the cell's text (the
// reference) always shows beside it.
#include "data/listings/GalleryPictureMark.h"

#include <gtest/gtest.h>

namespace kivo::test {
namespace GalleryPictureMarkTest {

// One row of the table; an empty file with a count of 0 describes a record that has no picture.
struct MarkCase {
  const char *name;
  int mode;
  int page;
  const char *file;
  int count;
  TGalleryPictureMark expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MarkCase; without it a failing row would print as raw bytes.
void PrintTo(const MarkCase &c, std::ostream *os) { *os << c.name; }

class GalleryPictureMarkCases : public ::testing::TestWithParam<MarkCase> {};

// The three fields are compared one by one, so a failure tells which is wrong; the icons go
// through int so that they print as numbers.
TEST_P(GalleryPictureMarkCases, MarkAndText) {
  const MarkCase &c = GetParam();
  const TGalleryPictureMark got = GalleryPictureMark(c.mode, c.page, QLatin1String(c.file), c.count);
  EXPECT_EQ(got.Text, c.expected.Text);
  EXPECT_EQ(int(got.Icon), int(c.expected.Icon));
  EXPECT_EQ(got.ShowCellText, c.expected.ShowCellText);
}

using Icon = GalleryPictureIcon;
// A null QString compares equal to an empty one, so these rows accept either as "no mark".
const QString kNone;

// Extensions match in any case. Icons appear in mode 2 on page 0 alone: "/p/S1.bmp" on page 1 gets
// mode 1's "^" instead. Mode 3 gives the count on both pages. Without a picture, or with an
// unknown mode such as 7, there is neither mark nor icon.
INSTANTIATE_TEST_SUITE_P(
    Modes, GalleryPictureMarkCases,
    ::testing::Values(MarkCase{"Mode0ListingText", 0, 0, "/p/A1.jpg", 3, {kNone, Icon::None, true}},
                      MarkCase{"Mode1ListingJpeg", 1, 0, "/p/A1.jpg", 3, {"v", Icon::None, true}},
                      MarkCase{"Mode1ListingJpegUpperCase", 1, 0, "/p/A1.JPEG", 3, {"v", Icon::None, true}},
                      MarkCase{"Mode1ListingBitmap", 1, 0, "/p/A1.bmp", 1, {"^", Icon::None, true}},
                      MarkCase{"Mode1SaleKeepsText", 1, 1, "/p/S1.jpg", 1, {"v", Icon::None, true}},
                      MarkCase{"Mode2ListingJpegIcon", 2, 0, "/p/A1.jpg", 1, {kNone, Icon::Jpeg, true}},
                      MarkCase{"Mode2ListingBitmapIcon", 2, 0, "/p/A1.BMP", 1, {kNone, Icon::Bitmap, true}},
                      MarkCase{"Mode2ListingOtherIcon", 2, 0, "/p/A1.png", 1, {kNone, Icon::Other, true}},
                      MarkCase{"Mode2SaleAsMode1", 2, 1, "/p/S1.bmp", 1, {"^", Icon::None, true}},
                      MarkCase{"Mode3ListingCount", 3, 0, "/p/A1.jpg", 4, {"4", Icon::None, true}},
                      MarkCase{"Mode3SaleCountOverText", 3, 1, "/p/S1.jpg", 2, {"2", Icon::None, true}},
                      MarkCase{"NoPictureListingText", 1, 0, "", 0, {kNone, Icon::None, true}},
                      MarkCase{"NoPictureIconModeText", 2, 0, "", 0, {kNone, Icon::None, true}},
                      MarkCase{"NoPictureCountModeText", 3, 1, "", 0, {kNone, Icon::None, true}},
                      MarkCase{"UnknownModeText", 7, 0, "/p/A1.jpg", 1, {kNone, Icon::None, true}}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace GalleryPictureMarkTest
}  // namespace kivo::test
