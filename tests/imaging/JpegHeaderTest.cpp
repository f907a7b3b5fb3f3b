// The JPEG comment and size reader against crafted marker streams and against real pictures.
#include "common/Useful.h"
#include "imaging/JpegCodec.h"
#include "imaging/fuzz/JpegSegments.h"
#include "imaging/uJPEGComment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

using namespace kivo;
namespace seg = JpegSegments;

namespace JpegHeaderTest {

// Feeds hand-built marker streams and encoder output to ReadCommentAndSize, then checks the size
// and comment it hands back or the exception it raises. In the table-driven tests readBytes puts
// the bytes behind a device, readFrom calls the reader and turns EInvalidJPGFormat into a flag,
// and the test body compares the result with its row. The later tests go through files in a
// temporary directory and the overload that takes a path. Sizes start at -1, so an output the
// reader left alone differs from the 0 expected when no frame header was found.
struct HeaderResult {
  int width = -1;
  int height = -1;
  QString comment;
  bool invalid = false;
};

// Only EInvalidJPGFormat becomes a result; any other exception leaves the helper and fails the
// test. After a refusal the size and comment are whatever the reader had stored by then, so
// callers look at the flag alone.
HeaderResult readFrom(QIODevice &device) {
  HeaderResult r;
  try {
    ReadCommentAndSize(device, QStringLiteral("crafted.jpg"), r.width, r.height, r.comment);
  } catch (const EInvalidJPGFormat &) {
    r.invalid = true;
  }
  return r;
}

HeaderResult readBytes(const QByteArray &data, bool sequential) {
  // QBuffer works on the caller's array through a non-const pointer, hence the local copy. It is
  // declared before the device so that it is destroyed after it.
  QByteArray copy = data;
  std::unique_ptr<QIODevice> device;
  if (sequential)
    device = std::make_unique<JpegSegments::TrickleDevice>(data);
  else
    device = std::make_unique<QBuffer>(&copy);
  // Unbuffered stops QIODevice from reading ahead into a buffer of its own, so the reader's reads
  // and skips reach the device under test directly.
  device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  return readFrom(*device);
}

// Red grows to the right and green downwards, each reaching 255 at the last pixel: with w = 333, x
// = 166 gives 166 * 255 / 332 = 127. The max keeps a side of one pixel from dividing by zero.
QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 90));
  return image;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure
// therefore ends this helper and marks the test failed, but the calling test runs on. The file is
// closed when f goes out of scope, so the content is on disk before the reader opens it.
void writeFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(data), data.size());
}

// One crafted stream and what the reader must make of it; no expected size/comment means the
// stream is refused as not a JPEG.
struct CraftedRow {
  const char *name;
  QByteArray data;
  std::optional<HeaderResult> expected;
};

// Every frame-header kind gives the size; the codes that share the range but are no frames
// (Huffman tables, the reserved 0xC8, arithmetic conditioning) give none.
struct FrameKindRow {
  const char *name;
  int code;
  bool isFrame;
};

// A size of 0 by 0 stands for a stream that is accepted although no usable frame header came
// before its scan or end.
HeaderResult ok(int width, int height, const QString &comment) { return HeaderResult{width, height, comment, false}; }

// Rows print as their names in test listings.
void PrintTo(const CraftedRow &row, std::ostream *os) { *os << row.name; }
// GoogleTest finds these overloads through the namespace of the row types, so they must stay
// beside the structs.
void PrintTo(const FrameKindRow &row, std::ostream *os) { *os << row.name; }

}  // namespace JpegHeaderTest

namespace jht = JpegHeaderTest;

class CraftedJpegHeaders : public ::testing::TestWithParam<jht::CraftedRow> {};

// Read both from a seekable buffer and from a pipe-like one: the two ways of skipping a segment
// must agree.
TEST_P(CraftedJpegHeaders, CommentAndSizeOrRefusal) {
  const jht::CraftedRow &row = GetParam();
  for (bool sequential : {false, true}) {
    SCOPED_TRACE(sequential ? "sequential" : "seekable");
    const jht::HeaderResult got = jht::readBytes(row.data, sequential);
    if (!row.expected) {
      EXPECT_TRUE(got.invalid);
      // Goes on to the next device rather than returning, so a refusal is checked on the
      // sequential device as well.
      continue;
    }
    // Ends the whole test body, so when the seekable read is refused the sequential one is not
    // tried.
    ASSERT_FALSE(got.invalid);
    EXPECT_EQ(got.width, row.expected->width);
    EXPECT_EQ(got.height, row.expected->height);
    EXPECT_EQ(got.comment, row.expected->comment);
  }
}

// The rows draw a line between damage and truncation. Data that ends early keeps what the whole
// segments before it gave, while a missing start marker, a stray byte where a marker is due or a
// length below 2 refuses the stream. The length field counts its own two bytes, which is why 0 and
// 1 are impossible and why 65533 bytes of payload make the largest segment, 65535.
// FrameTooShortIsPassedOver announces one component but ends before that component's bytes, so its
// 20 by 10 size must not be taken.
INSTANTIATE_TEST_SUITE_P(
    Streams, CraftedJpegHeaders,
    ::testing::Values(
        jht::CraftedRow{"TwoCommentsGiveTheSecond",
                        seg::soi() + seg::comment("first") + seg::frame(0xC0, 100, 50) + seg::comment("second") +
                            seg::scan() + seg::eoi(),
                        jht::ok(100, 50, "second")},
        jht::CraftedRow{"ProgressiveGivesCommentAndSize",
                        seg::soi() + seg::jfif() + seg::comment("Sunny deck") + seg::frame(0xC2, 640, 480) +
                            seg::scan() + seg::eoi(),
                        jht::ok(640, 480, "Sunny deck")},
        jht::CraftedRow{"CommentAfterTheFrame",
                        seg::soi() + seg::frame(0xC0, 3, 4) + seg::comment("late but before scan") + seg::scan(),
                        jht::ok(3, 4, "late but before scan")},
        jht::CraftedRow{"FillBytesBeforeMarkerCodes",
                        seg::soi() + seg::bytes({0xFF, 0xFF, 0xFF}) + seg::comment("filled") +
                            seg::bytes({0xFF, 0xFF}) + seg::frame(0xC1, 7, 9) + seg::scan(),
                        jht::ok(7, 9, "filled")},
        jht::CraftedRow{"CommentReadAsWindows1252",
                        seg::soi() + seg::comment(seg::bytes({'C', 'a', 'f', 0xE9, ' ', 0x80, ' ', 0x93, 'x', 0x94})),
                        jht::ok(0, 0, QString::fromUtf8("Caf\u00e9 \u20ac \u201cx\u201d"))},
        jht::CraftedRow{"EmptyComment", seg::soi() + seg::comment("") + seg::scan(), jht::ok(0, 0, "")},
        jht::CraftedRow{"NothingReadAfterTheScanHeader",
                        seg::soi() + seg::comment("kept") + seg::scan() + seg::comment("inside data") +
                            seg::frame(0xC0, 1, 1) + seg::bytes({0x00, 0x01}),
                        jht::ok(0, 0, "kept")},
        jht::CraftedRow{"EndOfImageStops",
                        seg::soi() + seg::comment("a") + seg::eoi() + seg::comment("b") + seg::frame(0xC0, 5, 5),
                        jht::ok(0, 0, "a")},
        jht::CraftedRow{"RestartAndTemMarkersHaveNoLength",
                        seg::soi() + seg::bytes({0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD7}) + seg::comment("after") +
                            seg::frame(0xC0, 2, 3) + seg::scan(),
                        jht::ok(2, 3, "after")},
        jht::CraftedRow{"LongSegmentSkipped",
                        seg::soi() + seg::segment(0xE1, QByteArray(65533, '\xFF')) + seg::comment("after exif") +
                            seg::frame(0xC0, 4000, 3000) + seg::scan(),
                        jht::ok(4000, 3000, "after exif")},
        jht::CraftedRow{"FrameTooShortIsPassedOver",
                        seg::soi() + seg::segment(0xC0, seg::bytes({8, 0, 10, 0, 20, 1})) + seg::comment("c"),
                        jht::ok(0, 0, "c")},
        jht::CraftedRow{"OnlyTheStartMarker", seg::soi(), jht::ok(0, 0, "")},
        jht::CraftedRow{"TruncatedInsideComment",
                        seg::soi() + seg::frame(0xC0, 10, 20) + seg::comment("whole") + seg::segment(0xFE, "cut", 40),
                        jht::ok(10, 20, "whole")},
        jht::CraftedRow{"TruncatedInsideFrame", seg::soi() + seg::comment("before") + seg::frame(0xC2, 10, 20).left(7),
                        jht::ok(0, 0, "before")},
        jht::CraftedRow{"TruncatedInsideLength", seg::soi() + seg::comment("x") + seg::bytes({0xFF, 0xFE, 0x00}),
                        jht::ok(0, 0, "x")},
        jht::CraftedRow{"TruncatedAfterMarkerStart", seg::soi() + seg::comment("y") + seg::bytes({0xFF}),
                        jht::ok(0, 0, "y")},
        jht::CraftedRow{"TruncatedInsideSkippedSegment",
                        seg::soi() + seg::comment("z") + seg::segment(0xE0, "JFIF", 300), jht::ok(0, 0, "z")},
        jht::CraftedRow{"NonMarkerByteWhereMarkerDue",
                        seg::soi() + seg::comment("c") + seg::bytes({0x00, 0xFF, 0xFE, 0x00, 0x03, 'x'}), std::nullopt},
        jht::CraftedRow{"SegmentLongerThanItSays", seg::soi() + seg::segment(0xE0, "abcdef", 4) + seg::scan(),
                        std::nullopt},
        jht::CraftedRow{"LengthZero", seg::soi() + seg::bytes({0xFF, 0xFE, 0x00, 0x00}) + seg::comment("never"),
                        std::nullopt},
        jht::CraftedRow{"LengthOne", seg::soi() + seg::bytes({0xFF, 0xC0, 0x00, 0x01}) + seg::frame(0xC0, 1, 1),
                        std::nullopt},
        jht::CraftedRow{"LengthOneOnTheScan", seg::soi() + seg::bytes({0xFF, 0xDA, 0x00, 0x01}), std::nullopt},
        jht::CraftedRow{"NoStartMarker", seg::comment("c") + seg::frame(0xC0, 1, 1), std::nullopt},
        jht::CraftedRow{"EndMarkerFirst", seg::eoi() + seg::soi(), std::nullopt},
        jht::CraftedRow{"Empty", QByteArray(), std::nullopt},
        jht::CraftedRow{"OneByte", seg::bytes({0xFF}), std::nullopt},
        jht::CraftedRow{"NotAPicture", QByteArray("<html>Not found</html>"), std::nullopt}),
    [](const ::testing::TestParamInfo<jht::CraftedRow> &row) { return std::string(row.param.name); });

class JpegFrameKinds : public ::testing::TestWithParam<jht::FrameKindRow> {};

TEST_P(JpegFrameKinds, SizeFromEveryFrameHeader) {
  const jht::FrameKindRow &row = GetParam();
  // The same frame-shaped segment goes in under each code, so the code alone decides whether 321
  // by 123 counts as a size.
  const jht::HeaderResult got =
      jht::readBytes(seg::soi() + seg::comment("k") + seg::frame(row.code, 321, 123) + seg::scan(), false);
  ASSERT_FALSE(got.invalid);
  EXPECT_EQ(got.comment, "k");
  // The 0 for a code that is no frame is not the -1 readFrom starts with, so the reader has to set
  // the size even when it finds none.
  EXPECT_EQ(got.width, row.isFrame ? 321 : 0);
  EXPECT_EQ(got.height, row.isFrame ? 123 : 0);
}

// Covers the sixteen codes 0xC0 to 0xCF, of which 0xC4, 0xC8 and 0xCC are no frames. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, JpegFrameKinds,
    ::testing::Values(jht::FrameKindRow{"SOF0_Baseline", 0xC0, true}, jht::FrameKindRow{"SOF1_Extended", 0xC1, true},
                      jht::FrameKindRow{"SOF2_Progressive", 0xC2, true}, jht::FrameKindRow{"SOF3_Lossless", 0xC3, true},
                      jht::FrameKindRow{"DHT", 0xC4, false}, jht::FrameKindRow{"SOF5", 0xC5, true},
                      jht::FrameKindRow{"SOF6", 0xC6, true}, jht::FrameKindRow{"SOF7", 0xC7, true},
                      jht::FrameKindRow{"JPG_Reserved", 0xC8, false}, jht::FrameKindRow{"SOF9_Arithmetic", 0xC9, true},
                      jht::FrameKindRow{"SOF10", 0xCA, true}, jht::FrameKindRow{"SOF11", 0xCB, true},
                      jht::FrameKindRow{"DAC", 0xCC, false}, jht::FrameKindRow{"SOF13", 0xCD, true},
                      jht::FrameKindRow{"SOF14", 0xCE, true}, jht::FrameKindRow{"SOF15", 0xCF, true}),
    [](const ::testing::TestParamInfo<jht::FrameKindRow> &row) { return std::string(row.param.name); });

TEST(JpegHeader, InvalidFormatNamesTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("photo 1.jpg");
  jht::writeFile(path, QByteArray("GIF89a"));
  int w = -1, h = -1;
  QString c;
  // A try block instead of EXPECT_THROW, because the message is checked too; FAIL covers the case
  // where nothing is thrown.
  try {
    ReadCommentAndSize(path, w, h, c);
    FAIL() << "a GIF was read as a JPEG";
  } catch (const EInvalidJPGFormat &e) {
    EXPECT_EQ(QString::fromStdString(e.what()), path + " is not a valid JPG file, or unknown JPG format");
  }
}

TEST(JpegHeader, MissingFileRaisesInOutError) {
  QTemporaryDir dir;
  int w = -1, h = -1;
  QString c = "old";
  // An absent file is expected as EInOutError, whereas wrong content gives EInvalidJPGFormat.
  EXPECT_THROW(ReadCommentAndSize(dir.filePath("absent.jpg"), w, h, c), EInOutError);
}

// Pictures as the system writes them: the codec's baseline and progressive output with a comment
// put in by hand, the reading stopping at the scan (not decoding it).
TEST(JpegHeader, PicturesWrittenByTheCodec) {
  QTemporaryDir dir;
  // Neither side is a multiple of 8, so a size rounded up to whole JPEG blocks, 336 by 224, would
  // be noticed.
  const QImage picture = jht::gradient(333, 217);
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const QByteArray jpeg = EncodeJpeg(picture, JpegOptions{80, progressive});
    const QString path = dir.filePath(progressive ? "p.jpg" : "b.jpg");
    // The comment is stored as single Windows-1252 bytes: 0xB7 must come back as the middle dot
    // and 0xE9 as e with an acute accent.
    jht::writeFile(
        path,
        seg::withComment(jpeg, seg::bytes({'4', '2', ' ', 'Q', 'u', 'a', 'y', ' ', 'S', 't', ' ', 0xB7, ' ', 0xE9})));
    int w = -1, h = -1;
    QString c;
    ReadCommentAndSize(path, w, h, c);
    EXPECT_EQ(w, 333);
    EXPECT_EQ(h, 217);
    EXPECT_EQ(c, QString::fromUtf8("42 Quay St \u00b7 \u00e9"));
    // Without a comment the size alone.
    jht::writeFile(path, jpeg);
    // c still holds the text of the first read, so the check for an empty comment also shows that
    // the reader clears it.
    ReadCommentAndSize(path, w, h, c);
    EXPECT_EQ(QSize(w, h), QSize(333, 217));
    EXPECT_TRUE(c.isEmpty());
  }
}

// Qt's own writer puts a description text into a comment segment.
TEST(JpegHeader, PictureWrittenByQtWithADescription) {
  QTemporaryDir dir;
  const QString path = dir.filePath("qt.jpg");
  QImageWriter writer(path, "jpeg");
  writer.setText("Description", "Harbour view");
  ASSERT_TRUE(writer.write(jht::gradient(64, 40))) << writer.errorString().toStdString();
  int w = -1, h = -1;
  QString c;
  ReadCommentAndSize(path, w, h, c);
  EXPECT_EQ(QSize(w, h), QSize(64, 40));
  // Looks for the text inside the comment rather than for equality, since Qt writes the key along
  // with the description.
  EXPECT_TRUE(c.contains("Harbour view")) << c.toStdString();
}

// A photo cut off by an interrupted copy keeps what its whole segments said.
TEST(JpegHeader, PictureCutShortKeepsItsHeader) {
  QTemporaryDir dir;
  const QByteArray jpeg = seg::withComment(EncodeJpeg(jht::gradient(50, 60), JpegOptions{}), "cut");
  const QString path = dir.filePath("cut.jpg");
  const qsizetype scanAt = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
  // indexOf gives -1 when no scan marker is found, and the cut below would then keep just two
  // bytes.
  ASSERT_GT(scanAt, 0);
  // Keeps the marker's two bytes and the first byte of the scan's length, so the data ends inside
  // that length field, after the frame and comment segments have passed whole.
  jht::writeFile(path, jpeg.left(scanAt + 3));
  int w = -1, h = -1;
  QString c;
  ReadCommentAndSize(path, w, h, c);
  EXPECT_EQ(QSize(w, h), QSize(50, 60));
  EXPECT_EQ(c, "cut");
}
