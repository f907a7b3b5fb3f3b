// The combining and e-mail image rules without widgets: the drag kind at every part of an overlay,
// what a drag does to the bounds (and the size it refuses), the overlays laid on the photo in the
// order they were added, the sizes offered, and the e-mail copies of a listing's pictures.
#include "data/listings/ImageCombinerRules.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace ImageCombinerRulesTest {

// Turns a row into the last part of its test's name. gtest takes letters, digits and underscores
// there and wants no name twice in a suite, so a new row needs a name such as "TopEdge", without
// blanks or hyphens.
template <class P>
std::string rowName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

// ---- Where a press grabs an overlay of 40 x 30

struct KindCase {
  const char *name;
  // Relative to the overlay's own top left corner, so the points inside run from 0 to 39 across
  // and from 0 to 29 down.
  QPoint at;
  int kind;
  Qt::CursorShape cursor;
};
class DragKinds : public ::testing::TestWithParam<KindCase> {};

// The cursor is asked for with the kind DragKindAt just returned, not with the row's kind, so the
// two functions are tested as a chain and a wrong kind normally fails both lines.
TEST_P(DragKinds, KindAndCursorAtThePoint) {
  const KindCase &c = GetParam();
  EXPECT_EQ(DragKindAt(QSize(40, 30), c.at), c.kind);
  EXPECT_EQ(DragCursor(DragKindAt(QSize(40, 30), c.at)), c.cursor);
}

// The rows fix a margin three pixels deep: x from 0 to 2 grabs the left edge and from 37 to 39 the
// right, y from 0 to 2 the top and from 27 to 29 the bottom. Where two margins meet, the corner
// wins over either edge. (3, 3) and (36, 26) are the first points that move the whole overlay, and
// x = 40 is already outside because the last column is 39.
INSTANTIATE_TEST_SUITE_P(
    Rows, DragKinds,
    ::testing::Values(KindCase{"TopLeftCorner", {0, 0}, dkTopLeft, Qt::SizeFDiagCursor},
                      KindCase{"TopLeftInnermost", {2, 2}, dkTopLeft, Qt::SizeFDiagCursor},
                      KindCase{"LeftEdge", {1, 15}, dkLeft, Qt::SizeHorCursor},
                      KindCase{"BottomLeftCorner", {2, 27}, dkBottomLeft, Qt::SizeBDiagCursor},
                      KindCase{"TopRightCorner", {39, 0}, dkTopRight, Qt::SizeBDiagCursor},
                      KindCase{"RightEdge", {37, 15}, dkRight, Qt::SizeHorCursor},
                      KindCase{"BottomRightCorner", {39, 29}, dkBottomRight, Qt::SizeFDiagCursor},
                      KindCase{"TopEdge", {20, 2}, dkTop, Qt::SizeVerCursor},
                      KindCase{"BottomEdge", {20, 29}, dkBottom, Qt::SizeVerCursor},
                      KindCase{"JustInsideTheLeftMargin", {3, 3}, dkMove, Qt::PointingHandCursor},
                      KindCase{"JustInsideTheBottomRightMargin", {36, 26}, dkMove, Qt::PointingHandCursor},
                      KindCase{"Outside", {40, 10}, dkNone, Qt::ArrowCursor},
                      KindCase{"OutsideAbove", {10, -1}, dkNone, Qt::ArrowCursor}),
    rowName<KindCase>);

// ---- What a drag does to the bounds (10, 20, 40 x 30)

struct DragCase {
  const char *name;
  int kind;
  // How far the mouse has moved, not where it is; an edge drag uses just the axis that its edge
  // can move along.
  QPoint delta;
  QRect bounds;
};
class DragBounds : public ::testing::TestWithParam<DragCase> {};

// Each row starts from the same bounds. A refused size gives back the bounds passed in, not bounds
// cut to the smallest size allowed.
TEST_P(DragBounds, NewBoundsOrTheOldWhenTooSmall) {
  const DragCase &c = GetParam();
  EXPECT_EQ(DraggedBounds(QRect(10, 20, 40, 30), c.kind, c.delta), c.bounds);
}

// The side opposite the grabbed one stays put: the top left corner dragged by (4, 6) goes from
// (10, 20) to (14, 26), and the size shrinks to 40 - 4 = 36 by 30 - 6 = 24. Seven pixels is the
// least side taken: 40 - 33 = 7 passes, while 40 - 34 = 6 and, for the height, 30 - 24 = 6 keep
// the old bounds. A left edge dragged 60 to the right would give a width of -20 and is refused the
// same way.
INSTANTIATE_TEST_SUITE_P(
    Rows, DragBounds,
    ::testing::Values(DragCase{"MoveKeepsTheSize", dkMove, {5, -3}, QRect(15, 17, 40, 30)},
                      DragCase{"TopLeftMovesTwoEdges", dkTopLeft, {4, 6}, QRect(14, 26, 36, 24)},
                      DragCase{"TopMovesTheTopOnly", dkTop, {9, -5}, QRect(10, 15, 40, 35)},
                      DragCase{"TopRight", dkTopRight, {5, 5}, QRect(10, 25, 45, 25)},
                      DragCase{"Right", dkRight, {-3, 8}, QRect(10, 20, 37, 30)},
                      DragCase{"BottomRightGrows", dkBottomRight, {10, 10}, QRect(10, 20, 50, 40)},
                      DragCase{"Bottom", dkBottom, {7, -2}, QRect(10, 20, 40, 28)},
                      DragCase{"BottomLeft", dkBottomLeft, {-2, 2}, QRect(8, 20, 42, 32)},
                      DragCase{"Left", dkLeft, {3, 3}, QRect(13, 20, 37, 30)},
                      DragCase{"NoneChangesNothing", dkNone, {3, 3}, QRect(10, 20, 40, 30)},
                      DragCase{"SevenWideIsTaken", dkBottomRight, {-33, 0}, QRect(10, 20, 7, 30)},
                      DragCase{"SixWideKeepsTheLastSize", dkBottomRight, {-34, 0}, QRect(10, 20, 40, 30)},
                      DragCase{"SixHighKeepsTheLastSize", dkTop, {0, 24}, QRect(10, 20, 40, 30)},
                      DragCase{"TurnedInsideOutKeepsTheLastSize", dkLeft, {60, 0}, QRect(10, 20, 40, 30)}),
    rowName<DragCase>);

// The JPEG question must end with the whole plain question, so the two can't drift apart: it is
// the same text with the quality warning and a line break in front.
TEST(ImageCombinerRules, StatusTextAndQuestions) {
  EXPECT_EQ(DragStatusText(QRect(3, 4, 50, 60)), "X=3, Y=4, Width=50, Height=60");
  EXPECT_TRUE(CombineSaveQuestion(true).startsWith("Warning: Saving Jpeg image will result in quality loss\nThis "));
  EXPECT_TRUE(CombineSaveQuestion(true).endsWith(CombineSaveQuestion(false)));
  EXPECT_TRUE(CombineSaveQuestion(false).startsWith("This will overwrite your existing Image"));
}

// RGB32 pixels read back fully opaque, as qRgb makes them, so the tests can compare colours for
// equality.
QImage filled(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Red covers 0 to 19 both ways and blue 10 to 29, so they share the square from 10 to 19, and (15,
// 15) shows which was drawn last.
TEST(ImageCombinerRules, OverlaysDrawnStretchedInTheGivenOrder) {
  const QImage photo = filled(60, 40, qRgb(10, 10, 10));
  const QRgb red = qRgb(250, 0, 0), blue = qRgb(0, 0, 250);
  // Red first, blue over it where they share pixels; red stretched from 5 x 5 to 20 x 20.
  const QImage out =
      CombineOverlays(photo, {{filled(5, 5, red), QRect(0, 0, 20, 20)}, {filled(8, 8, blue), QRect(10, 10, 20, 20)}});
  // Stops the test on a wrong size, since the reads below need their points to lie inside the
  // image.
  ASSERT_EQ(out.size(), photo.size());
  EXPECT_EQ(out.pixel(2, 2), red);
  // The last red column. Without stretching, the 5 x 5 picture would end at x = 4 and the photo
  // would show here.
  EXPECT_EQ(out.pixel(19, 5), red);
  EXPECT_EQ(out.pixel(15, 15), blue);  // shared: the later one wins
  EXPECT_EQ(out.pixel(29, 29), blue);
  EXPECT_EQ(out.pixel(45, 35), qRgb(10, 10, 10));
  // Just right of red, and above blue, which starts at y = 10: the photo must be untouched here.
  EXPECT_EQ(out.pixel(21, 5), qRgb(10, 10, 10));
  // The same two overlays with their places in the list exchanged; the shared pixel must change
  // colour with them.
  const QImage swapped =
      CombineOverlays(photo, {{filled(8, 8, blue), QRect(10, 10, 20, 20)}, {filled(5, 5, red), QRect(0, 0, 20, 20)}});
  EXPECT_EQ(swapped.pixel(15, 15), red);
}

TEST(ImageCombinerRules, SavedOverBitmapAndJpegOthersRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage picture = filled(30, 20, qRgb(200, 100, 50));
  SaveCombinedPicture(picture, dir.filePath("a.bmp"));
  // A bitmap keeps colours exactly, so a pixel can be compared. JPEG changes them slightly, which
  // is why the next picture is checked by its size.
  EXPECT_EQ(QImage(dir.filePath("a.bmp")).pixel(5, 5), qRgb(200, 100, 50));
  // The upper case extension shows that case does not matter when the format is chosen.
  SaveCombinedPicture(picture, dir.filePath("a.JPG"));
  EXPECT_EQ(QImage(dir.filePath("a.JPG"), "JPG").size(), QSize(30, 20));
  EXPECT_THROW(SaveCombinedPicture(picture, dir.filePath("a.png")), EImageError);
  // The refusal has to come before a file is created, or an empty a.png would stay behind.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.png")));
}

// Choices run from 0 to 7. A number on either side of that range gives an empty caption and no
// error.
TEST(ImageCombinerRules, ResolutionCaptions) {
  EXPECT_EQ(ResolutionCaption(0), "320x240");
  EXPECT_EQ(ResolutionCaption(kDefaultResolutionChoice), "1024x768");
  EXPECT_EQ(ResolutionCaption(7), "2048x1536");
  EXPECT_EQ(ResolutionCaption(8), "");
  EXPECT_EQ(ResolutionCaption(-1), "");
}

// ---- E-mail copies

TEST(ImageCombinerRules, EmailNames) {
  // With or without a closing slash, the folder comes out with exactly one before "email" and one
  // at the end, ready for a file name to be appended.
  EXPECT_EQ(EmailImageFolder("/p/pics"), "/p/pics/email/");
  EXPECT_EQ(EmailImageFolder("/p/pics/"), "/p/pics/email/");
  // The first picture has no number in its name; a later one gets it after an underscore, so 3
  // gives REF_3.jpg.
  EXPECT_EQ(EmailImageTarget("/e/", "REF", 1), "/e/REF.jpg");
  EXPECT_EQ(EmailImageTarget("/e/", "REF", 3), "/e/REF_3.jpg");
  EXPECT_EQ(EmailClipboardText("A1", "$500,000", "Sunny", "Three rooms"), "A1\n$500,000\nSunny\nThree rooms");
  EXPECT_EQ(EmailCopiedMessage(2, "/e/"), "2 image(s) have been copied to the directory /e/");
}

// Four pictures are asked for: 1 is a JPEG in the root, 2 has no file, 3 is a bitmap in Pic3 and 4
// is a broken bitmap in Pic4. One bad picture must not stop the rest, so 3 is still written after
// 2 has failed.
TEST(ImageCombinerRules, EmailCopiesCountOnlyFilesWrittenAndNameFailures) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + "/";
  ASSERT_TRUE(QDir(root).mkpath("Pic3"));
  ASSERT_TRUE(QDir(root).mkpath("Pic4"));
  ASSERT_TRUE(filled(40, 30, qRgb(1, 2, 3)).save(root + "REF.jpg", "JPG"));
  ASSERT_TRUE(filled(40, 30, qRgb(90, 80, 70)).save(root + "Pic3/REF.bmp", "BMP"));
  // Picture 4 is a ".bmp" that holds no picture: converting it to JPEG fails.
  QFile broken(root + "Pic4/REF.bmp");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a bitmap");
  broken.close();
  const QString folder = EmailImageFolder(root);
  ASSERT_TRUE(QDir().mkpath(folder));

  const EmailCopyResult result = CopyEmailImages("REF", root, {1, 2, 3, 4}, folder);
  EXPECT_EQ(result.copied, 2);
  // The lines below index the list, so a wrong count has to end the test here; the joined texts
  // show what went wrong.
  ASSERT_EQ(result.failures.size(), 2) << result.failures.join("|").toStdString();
  // A failure is named after the copy that was to be written, not after its source, and failures
  // keep the order in which the pictures were asked for.
  EXPECT_TRUE(result.failures[0].startsWith("REF_2.jpg: ")) << result.failures[0].toStdString();
  EXPECT_TRUE(result.failures[1].startsWith("REF_4.jpg: ")) << result.failures[1].toStdString();
  // Picture 1 copied byte for byte, picture 3 converted to JPEG.
  QFile a(root + "REF.jpg"), b(folder + "REF.jpg");
  // Equal bytes prove a plain file copy; decoding and saving again would normally change them and
  // cost quality.
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  EXPECT_EQ(ImageKind(folder + "REF_3.jpg"), ikJpeg);
  EXPECT_EQ(QImage(folder + "REF_3.jpg", "JPG").size(), QSize(40, 30));
  // A failed picture leaves no file under its target name, so the folder holds nothing that was
  // not counted.
  EXPECT_FALSE(QFileInfo::exists(folder + "REF_2.jpg"));
  EXPECT_FALSE(QFileInfo::exists(folder + "REF_4.jpg"));
}

}  // namespace ImageCombinerRulesTest
