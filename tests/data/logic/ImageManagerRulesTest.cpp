// The Image Manager's headless rules: which names "Save As" writes, the converter's rows, the
// resize arithmetic, loading by kind (and saying why nothing loaded), writing whole files, and the
// record's file list.
#include "data/listings/ImageManagerRules.h"
#include "imaging/BmpWriter.h"
#include "imaging/Quantize.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace ImageManagerRulesTest {

// Works for each case struct here because they all carry a name field; gtest joins it to the
// test's name, so it must be unique within its suite.
template <class P>
std::string rowName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

// Red grows with x, green with y, and blue with their sum, going back to 0 after 255. This gives
// many different colours, so cutting the depth to 8 bits has real work to do. The division is by
// the full width: at 40 wide the last red is 39 * 255 / 40 = 248, not 255.
QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) % 256));
  return image;
}

// ---- "Save As" names

struct SaveAsCase {
  const char *name;
  QString chosen;
  ManagerFileKind kind;
  // Compared just for the kinds that are written; a refused row leaves it empty.
  QString target;
};
class SaveAsNames : public ::testing::TestWithParam<SaveAsCase> {};

TEST_P(SaveAsNames, WritesJpgAndBmpOnly) {
  const SaveAsCase &c = GetParam();
  QString target;
  EXPECT_EQ(SaveAsKind(c.chosen, target), c.kind);
  // After a refusal the target is not checked, so callers should go by the returned kind and not
  // rely on what the string holds.
  if (c.kind != ManagerFileKind::Refused) {
    EXPECT_EQ(target, c.target);
  }
}

// The extension is matched in any case, but the target keeps it as typed. A name without one gets
// ".jpg". The name ".jpeg" is refused although it is a usual one for JPEG files, and "/p/.jpg" is
// refused because nothing stands before the extension.
INSTANTIATE_TEST_SUITE_P(
    Rows, SaveAsNames,
    ::testing::Values(SaveAsCase{"jpg", "/p/ABC.jpg", ManagerFileKind::Jpeg, "/p/ABC.jpg"},
                      SaveAsCase{"jpgUpperCase", "/p/ABC.JPG", ManagerFileKind::Jpeg, "/p/ABC.JPG"},
                      SaveAsCase{"bmp", "/p/ABC.Bmp", ManagerFileKind::Bmp, "/p/ABC.Bmp"},
                      SaveAsCase{"noExtensionGetsJpg", "/p/ABC", ManagerFileKind::Jpeg, "/p/ABC.jpg"},
                      SaveAsCase{"png", "/p/ABC.png", ManagerFileKind::Refused, ""},
                      SaveAsCase{"jpeg", "/p/ABC.jpeg", ManagerFileKind::Refused, ""},
                      SaveAsCase{"gif", "/p/ABC.gif", ManagerFileKind::Refused, ""},
                      SaveAsCase{"onlyExtension", "/p/.jpg", ManagerFileKind::Refused, ""},
                      SaveAsCase{"folderOnly", "/p/", ManagerFileKind::Refused, ""}),
    rowName<SaveAsCase>);

TEST(ImageManagerSaveRules, RefusalNamesTheFileAndTheKindsWritten) {
  const QString text = RefusedSaveAsMessage("/p/ABC.png");
  EXPECT_TRUE(text.contains("ABC.png"));
  EXPECT_TRUE(text.contains(".jpg"));
  EXPECT_TRUE(text.contains(".bmp"));
  // The reference is put straight behind the folder, which therefore brings its own closing slash.
  // The last argument picks ".bmp" when true and ".jpg" when false.
  EXPECT_EQ(SaveTarget("/pics/Pic2/", "ABC123", false), "/pics/Pic2/ABC123.jpg");
  EXPECT_EQ(SaveTarget("/pics/", "ABC123", true), "/pics/ABC123.bmp");
}

TEST(ImageManagerSaveRules, FiltersAreWellFormedAndOfferOnlyWhatIsWritten) {
  // Qt's form: groups split by ";;", each "Name (patterns)" with blank-separated patterns.
  for (const QString &filter : {ImageManagerOpenFilter(), ImageManagerSaveFilter()})
    for (const QString &group : filter.split(";;")) {
      // This also catches a stray ";;" at the end of a filter, as the split would then give an
      // empty group.
      EXPECT_TRUE(group.endsWith(')')) << group.toStdString();
      // Qt separates patterns at blanks, so "*.jpg,*.bmp" would be taken as one odd pattern and
      // match no ordinary picture.
      EXPECT_FALSE(group.contains(',')) << group.toStdString();
      EXPECT_FALSE(group.contains('|')) << group.toStdString();
    }
  EXPECT_TRUE(ImageManagerOpenFilter().contains("*.png"));
  // The whole text is searched, not just the patterns, so even a group's description must not
  // contain these words in lower case.
  EXPECT_FALSE(ImageManagerSaveFilter().contains("png"));
  EXPECT_FALSE(ImageManagerSaveFilter().contains("jpeg"));
}

// ---- Converter rows

struct FormatCase {
  const char *name;
  int index;
  PixelLayout layout;
  bool coloursEnabled;
  // Compared for rows with coloursEnabled set; the zeros in the other rows are not checked.
  int coloursMax;
  // The other half of the same choice: compared when coloursEnabled is false, so the empty labels
  // for 4 and 8 bits say nothing about the real ones.
  QString label;
  bool grey;
  bool dither;
};
class ConverterRows : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ConverterRows, SetTheTargetAndTheControls) {
  const FormatCase &c = GetParam();
  const ConverterFormat &row = ConverterFormatAt(c.index);
  EXPECT_EQ(row.layout, c.layout);
  EXPECT_EQ(row.coloursEnabled, c.coloursEnabled);
  if (c.coloursEnabled) {
    EXPECT_EQ(row.coloursMax, c.coloursMax);
  } else {
    EXPECT_EQ(QString::fromLatin1(row.label), c.label);
  }
  EXPECT_EQ(row.greyEnabled, c.grey);
  EXPECT_EQ(row.ditherEnabled, c.dither);
}

// The index is the row's place in the converter's list, so reordering that list breaks these rows.
// 4 and 8 bits allow up to 2^4 = 16 and 2^8 = 256 colours, while 1 bit is fixed at two and has its
// count control off. Grey goes with the three indexed layouts; dithering also covers the two
// 16-bit ones and stops at 24 bits.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConverterRows,
    ::testing::Values(FormatCase{"bpp1", 0, PixelLayout::Indexed1, false, 2, "Colors: 2", true, true},
                      FormatCase{"bpp4", 1, PixelLayout::Indexed4, true, 16, "", true, true},
                      FormatCase{"bpp8", 2, PixelLayout::Indexed8, true, 256, "", true, true},
                      FormatCase{"bpp555", 3, PixelLayout::Rgb555, false, 0, "Colors:", false, true},
                      FormatCase{"bpp565", 4, PixelLayout::Rgb565, false, 0, "Colors:", false, true},
                      FormatCase{"bpp24", 5, PixelLayout::Bgr24, false, 0, "Colors:", false, false},
                      FormatCase{"bpp32", 6, PixelLayout::Bgra32, false, 0, "Colors:", false, false}),
    rowName<FormatCase>);

// ---- Resize arithmetic

TEST(ImageManagerResizeRules, AspectTrackBarAndEdits) {
  // The arguments are the new side, its old length and the other side's old length: 512 * 768 /
  // 1024 = 384.
  EXPECT_EQ(KeptAspectSide(512, 1024, 768), 384);
  EXPECT_EQ(KeptAspectSide(384, 768, 1024), 512);
  // 100 * 2 / 3 is 66.67, which becomes 67.
  EXPECT_EQ(KeptAspectSide(100, 3, 2), 67);  // rounded, not cut
  EXPECT_EQ(KeptAspectSide(50, 0, 7), 7);    // no old side: nothing to scale by
  // The bar counts in thousandths: 500 of 1000 on a side of 1024 gives 512.
  EXPECT_EQ(TrackBarSide(500, 1024), 512);
  EXPECT_EQ(TrackBarSide(333, 1000), 333);
  // 1 * 999 / 1000 is below one and is cut to 0, so this result can't be used as an image side as
  // it stands.
  EXPECT_EQ(TrackBarSide(1, 999), 0);  // div, as the bar gives it; OK makes it 1
  EXPECT_EQ(TrackBarPercent(1000), "100.0%");
  EXPECT_EQ(TrackBarPercent(5), "0.5%");
  // Blanks around the number are ignored. Text, zero and a negative number all become 1, the
  // smallest side an image can have.
  EXPECT_EQ(SizeEditValue(" 42 "), 42);
  EXPECT_EQ(SizeEditValue("abc"), 1);
  EXPECT_EQ(SizeEditValue("0"), 1);
  EXPECT_EQ(SizeEditValue("-5"), 1);
}

// ---- Loading and writing

class ImageManagerFiles : public ::testing::Test {
protected:
  // gtest skips the test's body after a fatal failure here, so no test runs without its folder.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString &name) const { return dir.path() + "/" + name; }
  // A failed ASSERT leaves this helper but not the test that called it; gtest still records the
  // failure. The file is closed when f goes out of scope, so the bytes are there to read on
  // return.
  void writeBytes(const QString &name, const QByteArray &bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // gtest builds a new fixture for each test, so each gets an empty folder of its own, which is
  // deleted with the fixture.
  QTemporaryDir dir;
};

// The JPEG is compared by layout and size because encoding alters its pixels; the bitmap has to
// come back exactly.
TEST_F(ImageManagerFiles, JpegAndPngLoadAs24BitsABitmapKeepsItsDepth) {
  const DepthImage photo = ToDirectLayout(gradient(40, 30), PixelLayout::Bgr24);
  WriteManagerPicture(photo, path("A.jpg"), ManagerFileKind::Jpeg, JpegOptions{90, false});
  const DepthImage eight = ConvertDepth(photo, PixelLayout::Indexed8, 50, false, false);
  WriteManagerPicture(eight, path("B.bmp"), ManagerFileKind::Bmp, {});
  // Written by Qt itself, since the manager's own writer has no kind for PNG.
  ASSERT_TRUE(gradient(20, 10).save(path("C.png"), "PNG"));

  QString error;
  const DepthImage jpeg = LoadManagerPicture(path("A.jpg"), error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(jpeg.layout, PixelLayout::Bgr24);
  EXPECT_EQ(jpeg.image.size(), QSize(40, 30));

  const DepthImage bmp = LoadManagerPicture(path("B.bmp"), error);
  EXPECT_EQ(bmp.layout, PixelLayout::Indexed8);
  // Equal tables alone would not show that the pixels point at the right entries, so the next line
  // compares the visible colours too.
  EXPECT_EQ(bmp.image.colorTable(), eight.image.colorTable());
  EXPECT_EQ(bmp.image.convertToFormat(QImage::Format_RGB32), eight.image.convertToFormat(QImage::Format_RGB32));

  const DepthImage png = LoadManagerPicture(path("C.png"), error);
  EXPECT_EQ(png.layout, PixelLayout::Bgr24);
  EXPECT_EQ(png.image.size(), QSize(20, 10));
}

struct LoadFailCase {
  const char *name;
  QString file;
  QByteArray bytes;  // written unless empty
  QString inMessage;
};
// WithParamInterface adds the row to a fixture that already derives from Test; TestWithParam would
// bring in Test a second time.
class ImageManagerLoadFails : public ImageManagerFiles, public ::testing::WithParamInterface<LoadFailCase> {};

// The row without bytes never gets its file written, which makes it the test for a missing file.
// In each case the picture is null and the message names the file.
TEST_P(ImageManagerLoadFails, LoadsNothingAndSaysWhy) {
  const LoadFailCase &c = GetParam();
  if (!c.bytes.isEmpty())
    writeBytes(c.file, c.bytes);
  QString error;
  EXPECT_TRUE(LoadManagerPicture(path(c.file), error).isNull());
  EXPECT_TRUE(error.contains(c.inMessage, Qt::CaseInsensitive)) << error.toStdString();
}

// Covers an extension that is not a picture's, a missing file, and files whose content does not
// fit their extension: the right name alone must not be enough to load.
INSTANTIATE_TEST_SUITE_P(Rows, ImageManagerLoadFails,
                         ::testing::Values(LoadFailCase{"otherKind", "notes.txt", "hello", "notes.txt"},
                                           LoadFailCase{"htmlAsJpeg", "page.jpg", "<html></html>", "page.jpg"},
                                           LoadFailCase{"missingJpeg", "gone.jpg", {}, "gone.jpg"},
                                           LoadFailCase{"textAsBmp", "x.bmp", "not a bitmap", "x.bmp"},
                                           LoadFailCase{"textAsPng", "x.png", "not a png", "x.png"}),
                         rowName<LoadFailCase>);

// Compares the bytes of A.jpg from before and after three failing writes, the first of them aimed
// at that very file.
TEST_F(ImageManagerFiles, AFailedWriteKeepsTheEarlierFileWhole) {
  const DepthImage photo = ToDirectLayout(gradient(16, 16), PixelLayout::Bgr24);
  WriteManagerPicture(photo, path("A.jpg"), ManagerFileKind::Jpeg, JpegOptions{80, false});
  QFile before(path("A.jpg"));
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray bytes = before.readAll();
  // On Windows an open file can't normally be replaced, so with this handle still open the file
  // might survive for the wrong reason.
  before.close();
  // A null picture cannot be encoded: the write fails before anything replaces the file.
  EXPECT_THROW(WriteManagerPicture(DepthImage(), path("A.jpg"), ManagerFileKind::Jpeg, {}), EImageError);
  // A missing folder is reported as an error; the writer does not create it.
  EXPECT_THROW(WriteManagerPicture(photo, path("no/such/folder/A.bmp"), ManagerFileKind::Bmp, {}), EImageError);
  // A different exception from the other two: passing a refused kind is a mistake by the caller,
  // not a failure to encode or write.
  EXPECT_THROW(WriteManagerPicture(photo, path("A.png"), ManagerFileKind::Refused, {}), std::invalid_argument);
  QFile after(path("A.jpg"));
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), bytes);
  // The list also shows that the refused A.png was never created.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"A.jpg"});  // no temporary left
}

// "ABC1234.jpg" begins with the reference but is another record's file, and "ABC123" has no
// extension; both are left out.
TEST_F(ImageManagerFiles, TheRecordsFilesAreItsNameWithAnyExtensionInAnyCase) {
  for (const char *name : {"ABC123.jpg", "abc123.BMP", "ABC1234.jpg", "other.jpg", "ABC123"})
    writeBytes(name, "x");
  // The order counts in this comparison: ignoring case, ".BMP" comes before ".jpg", whereas a sort
  // by character code would put the capitals of "ABC123.jpg" first.
  EXPECT_EQ(PictureFilesOf(dir.path() + "/", "ABC123"), (QStringList{"abc123.BMP", "ABC123.jpg"}));
  // An empty reference must give no files, not the whole folder.
  EXPECT_TRUE(PictureFilesOf(dir.path() + "/", "").isEmpty());
}

}  // namespace ImageManagerRulesTest
