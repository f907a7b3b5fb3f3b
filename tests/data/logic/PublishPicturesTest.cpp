// Picture names per profile kind, and the preparation of one picture for a publishing run.
#include "data/publishing/PublishPictures.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace publishpicturestest {

// One row of the naming table. The name field becomes part of the test's name, so it must be
// unique and made of letters and digits.
struct NameCase {
  const char *name;
  QString kind;
  int n;
  bool thumb;
  QString expected;
};
class GetFilenameTest : public ::testing::TestWithParam<NameCase> {};
TEST_P(GetFilenameTest, NamePerKind) {
  EXPECT_EQ(GetFilename(GetParam().kind, QStringLiteral("R1234"), GetParam().n, GetParam().thumb), GetParam().expected);
}
// Picture 1 has no number for GLOBE but has one for NALVO and ALLVANE. REALENZ and NALVO join the
// number with a hyphen, the others with an underscore. A thumb adds "_s" before the extension, and
// numbers are not padded.
INSTANTIATE_TEST_SUITE_P(Kinds, GetFilenameTest,
                         ::testing::Values(NameCase{"GlobeFirst", "GLOBE", 1, false, "R1234.jpg"},
                                           NameCase{"GlobeFirstThumb", "GLOBE", 1, true, "R1234_s.jpg"},
                                           NameCase{"GlobeSecond", "GLOBE", 2, false, "R1234_2.jpg"},
                                           NameCase{"GlobeSecondThumb", "GLOBE", 2, true, "R1234_2_s.jpg"},
                                           NameCase{"RealenzThird", "REALENZ", 3, false, "R1234-3.jpg"},
                                           NameCase{"NalvoFirstThumb", "NALVO", 1, true, "R1234-1_s.jpg"},
                                           NameCase{"TrademeTwelfth", "TRADEME", 12, false, "R1234_12.jpg"},
                                           NameCase{"AllvaneFirst", "ALLVANE", 1, false, "R1234_1.jpg"}),
                         [](const auto &row) { return std::string(row.param.name); });

// Sources and results live in two separate temporary folders, so a test can look at the output
// folder alone to see what a run wrote.
class NewProcessImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running without its folders.
    ASSERT_TRUE(pictures.isValid());
    ASSERT_TRUE(out.isValid());
  }
  void writePicture(const QString &relative, const QSize &size, const char *format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 30));
    const QString path = pictures.filePath(relative);
    // QImage::save does not create folders, so a path such as "Pic2/R7.jpg" needs its parent made
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, format));
  }
  // Builds a job whose slot is still at its defaults. Each test then switches on the picture or
  // thumb it needs.
  PublishPictureJob job(const QString &kind, int n) {
    PublishPictureJob j;
    j.profileName = kind;
    j.code = QStringLiteral("R7");
    j.number = n;
    j.folder = out.path();
    // QTemporaryDir::path has no trailing slash, so one is added for picturesRoot.
    j.picturesRoot = pictures.path() + QChar('/');
    return j;
  }
  QTemporaryDir pictures, out;
};

TEST_F(NewProcessImageTest, DontChangeOfBmpWritesSameSizeJpeg) {
  writePicture(QStringLiteral("R7.bmp"), QSize(64, 48), "BMP");
  PublishPictureJob j = job(QStringLiteral("GLOBE"), 1);
  j.slot.usePic = true;
  // Option 3 keeps the picture's size. A BMP still has to be encoded anew, because the result is
  // named .jpg.
  j.slot.picOptions = 3;
  const QStringList written = NewProcessImage(j);
  ASSERT_EQ(written, QStringList{out.filePath(QStringLiteral("R7.jpg"))});
  QFile file(written.first());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(3);
  EXPECT_EQ(head, QByteArray("\xFF\xD8\xFF"));  // JPEG data, not "BM"
  const QImage back = DecodeJpegFile(written.first());
  EXPECT_EQ(back.size(), QSize(64, 48));
}

TEST_F(NewProcessImageTest, DontChangeOfJpegCopiesBytes) {
  // Picture 2 is read from the Pic2 subfolder, while picture 1 lies directly in the root.
  writePicture(QStringLiteral("Pic2/R7.jpg"), QSize(40, 30), "JPG");
  PublishPictureJob j = job(QStringLiteral("TRADEME"), 2);
  j.slot.usePic = true;
  j.slot.picOptions = 3;
  const QStringList written = NewProcessImage(j);
  ASSERT_EQ(written.size(), 1);
  QFile a(pictures.filePath(QStringLiteral("Pic2/R7.jpg"))), b(written.first());
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  // Encoding a JPEG again would normally change its bytes, so equality shows that the file was
  // copied.
  EXPECT_EQ(a.readAll(), b.readAll());
  EXPECT_TRUE(written.first().endsWith(QStringLiteral("R7_2.jpg")));
}

TEST_F(NewProcessImageTest, ThumbAndPictureAreShrunkIntoTheirBoxes) {
  writePicture(QStringLiteral("Pic3/R7.jpg"), QSize(400, 300), "JPG");
  PublishPictureJob j = job(QStringLiteral("REALENZ"), 3);
  j.slot.useThumb = true;
  j.slot.thumbWidth = 100;
  j.slot.thumbHeight = 100;
  j.slot.usePic = true;
  j.slot.picWidth = 200;
  j.slot.picHeight = 200;
  const QStringList written = NewProcessImage(j);
  // The thumb comes first in the returned list, then the picture; the indexes below rely on that
  // order.
  ASSERT_EQ(written,
            (QStringList{out.filePath(QStringLiteral("R7-3_s.jpg")), out.filePath(QStringLiteral("R7-3.jpg"))}));
  // The smaller ratio decides: 100/400 is 0.25 and 100/300 is 0.33, so 400x300 becomes 100x75. For
  // the 200 box the ratio is 0.5, which gives 200x150.
  EXPECT_EQ(DecodeJpegFile(written[0]).size(), QSize(100, 75));
  EXPECT_EQ(DecodeJpegFile(written[1]).size(), QSize(200, 150));
}

TEST_F(NewProcessImageTest, GlobeAgentPictureIsTheAgentsFirstNamedAsFirst) {
  writePicture(QStringLiteral("R7.jpg"), QSize(30, 20), "JPG");
  // For GLOBE, slot 6 is the agent picture. It is read from the root as R7.jpg, not from a Pic6
  // folder, and is written without a number.
  PublishPictureJob j = job(QStringLiteral("GLOBE"), 6);
  j.slot.usePic = true;
  j.slot.picWidth = 30;
  j.slot.picHeight = 20;
  EXPECT_EQ(NewProcessImage(j), QStringList{out.filePath(QStringLiteral("R7.jpg"))});
}

TEST_F(NewProcessImageTest, MissingPictureOrUnsafeCodeWritesNothing) {
  PublishPictureJob j = job(QStringLiteral("GLOBE"), 4);
  j.slot.usePic = j.slot.useThumb = true;
  // No source exists for slot 4 yet; that gives an empty list, not an exception.
  EXPECT_TRUE(NewProcessImage(j).isEmpty());
  writePicture(QStringLiteral("R7.jpg"), QSize(30, 20), "JPG");
  j.number = 1;
  // The code becomes part of the file names, so "../R7" would lead one level above the intended
  // folder.
  j.code = QStringLiteral("../R7");
  EXPECT_TRUE(NewProcessImage(j).isEmpty());
  // The returned list alone would not reveal a leftover file, so the output folder itself is
  // checked after both runs.
  EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace publishpicturestest
