// The picture naming rule, kinds and conversions, scaling and aspect rules, the byte-limit
// quality search and thumbnails, on small generated pictures in a scratch pictures root.
#include "common/FileCopyJob.h"
#include "data/listings/MediaDir.h"
#include "imaging/IProcessing.h"
#include "imaging/Resample.h"

#include "ScriptedDialogs.h"
#include "common/SettingsEnv.h"
#include "db/DbError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

using namespace kivo;

namespace {

// Red grows from left to right and green from top to bottom, so the last column and row reach 255:
// with w = 40, x = 39 gives 39 * 255 / 39. The max(1, ...) keeps a picture one pixel wide or high
// from dividing by zero.
QImage gradientImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x * y) % 256));
  return image;
}

// Detail that JPEG cannot squeeze much: sizes then spread widely over the quality range.
QImage noisy(int w, int h) {
  QImage image = gradientImage(w, h);
  // The fixed seed gives the same picture on each run, so the encoded sizes that the limit tests
  // rely on do not change. About one pixel in three is replaced.
  QRandomGenerator rng(42);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rng.bounded(3) == 0)
        image.setPixel(x, y, qRgb(int(rng.bounded(256)), int(rng.bounded(256)), int(rng.bounded(256))));
  return image;
}

// Base fixture for the tests that need files: it makes an empty pictures root in the scratch
// folder and points PicturesDir at it. Tests name files relative to that root.
class PictureFiles : public test::SettingsEnv {
protected:
  // Ends in a slash, because the tests build full names by plain joining.
  QString pics;

  void SetUp() override {
    SettingsEnv::SetUp();
    pics = root() + QStringLiteral("pics/");
    QDir().mkpath(pics);
    setting(QStringLiteral("[Setup]\nPicturesDir=") + pics + QStringLiteral("\n"));
  }

  // Writes the whole kivo.ini anew, so a text without PicturesDir also removes the root set in
  // SetUp. The reset has to follow the write for the new values to be read.
  void setting(const QString &iniText) {
    QDir().mkpath(config());
    writeFile(config() + QStringLiteral("kivo.ini"), iniText.toUtf8());
    resetKivoIni();
  }

  // Writes a small real picture (the file's content matches its extension).
  QString picture(const QString &relative, QSize size = QSize(40, 30)) {
    const QString file = pics + relative;
    // Makes the subfolder first, so a name such as "Pic2/A1234.jpg" works without any preparation
    // in the test.
    QDir().mkpath(QFileInfo(file).absolutePath());
    SavePicture(gradientImage(size.width(), size.height()), file, JpegOptions{80, false});
    return file;
  }
};

}  // namespace

// --- The naming rule ---

struct FindRow {
  const char *name;
  const char *existing;  // files under the pictures root, ";"-separated
  int number;
  const char *expected;  // relative to the root; "" for none
};

class CheckForPicFinds : public PictureFiles, public testing::WithParamInterface<FindRow> {};

TEST_P(CheckForPicFinds, ExistingPicture) {
  const auto &row = GetParam();
  // The rows leave the number out of this list: which picture a file counts as follows only from
  // its folder.
  for (const QString &f : QString::fromLatin1(row.existing).split(u';', Qt::SkipEmptyParts))
    picture(f);
  const QString found = CheckForPic(QStringLiteral("A1234"), row.number, npNone);
  // An empty expected text must stay an empty QString. Joined to the root it would become the root
  // folder itself.
  const QString expected = *row.expected ? pics + QLatin1String(row.expected) : QString();
  EXPECT_EQ(found, expected);
}

// Picture 1 lies in the root and picture n in the folder Pic plus n, so A1234.jpg in the root is
// never an answer for number 2. A bmp wins over a jpg of the same name. Folder and file match in
// any case, and the answer carries the spelling found on disk, not the one asked for.
INSTANTIATE_TEST_SUITE_P(Rule, CheckForPicFinds,
                         testing::Values(FindRow{"Picture1Bmp", "A1234.bmp", 1, "A1234.bmp"},
                                         FindRow{"Picture1Jpg", "A1234.jpg", 1, "A1234.jpg"},
                                         FindRow{"BmpBeforeJpg", "A1234.jpg;A1234.bmp", 1, "A1234.bmp"},
                                         FindRow{"Picture2InPic2", "A1234.jpg;Pic2/A1234.jpg", 2, "Pic2/A1234.jpg"},
                                         FindRow{"Picture19InPic19", "Pic19/A1234.jpg", 19, "Pic19/A1234.jpg"},
                                         FindRow{"Picture2NotInRoot", "A1234.jpg", 2, ""},
                                         FindRow{"FolderUpperCase", "PIC2/A1234.jpg", 2, "PIC2/A1234.jpg"},
                                         FindRow{"FolderLowerCase", "pic3/A1234.bmp", 3, "pic3/A1234.bmp"},
                                         FindRow{"FileNameCase", "a1234.JPG", 1, "a1234.JPG"},
                                         FindRow{"BmpBeforeJpgAnyCase", "A1234.jpg;a1234.BMP", 1, "a1234.BMP"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(PictureFiles, MissingPicturePerMode) {
  // Looking only: nothing found and nothing created.
  EXPECT_EQ(CheckForPic(QStringLiteral("B1"), 3, npNone), QString());
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("Pic3")));
  // About to write: the folder is made and the file to write is answered.
  EXPECT_EQ(CheckForPic(QStringLiteral("B1"), 3, npBmp), pics + QStringLiteral("Pic3/B1.bmp"));
  EXPECT_TRUE(QFileInfo(pics + QStringLiteral("Pic3")).isDir());
  // The mode chooses the extension of the file to write: npBmp gave .bmp above, npJpg gives .jpg.
  EXPECT_EQ(CheckForPic(QStringLiteral("B1"), 4, npJpg), pics + QStringLiteral("Pic4/B1.jpg"));
  // An existing folder in another case is used rather than a second one made.
  QDir().mkpath(pics + QStringLiteral("PIC5"));
  EXPECT_EQ(CheckForPic(QStringLiteral("B1"), 5, npJpg), pics + QStringLiteral("PIC5/B1.jpg"));
  // A second folder differing only in case would split the pictures of one number over two places.
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("Pic5")));
  // An empty name or a number below 1 gives no path, even in a mode that would otherwise create
  // one.
  EXPECT_EQ(CheckForPic(QString(), 1, npJpg), QString());
  EXPECT_EQ(CheckForPic(QStringLiteral("B1"), 0, npJpg), QString());
}

// With no root, a path built by joining would be relative to the working folder or start at the
// top of the disk, so the answer must be empty even when about to write.
TEST_F(PictureFiles, UnsetRootFindsAndCreatesNothing) {
  setting(QStringLiteral("[Setup]\nPicturesDir=\n"));
  EXPECT_EQ(PicturesRoot(), QString());
  EXPECT_EQ(CheckForPic(QStringLiteral("B1"), 2, npJpg), QString());
}

struct HostileRow {
  const char *name;
  // A QString and not a C string, because one row holds a NUL character, at which a C string would
  // end.
  QString picture;
};

class HostileNames : public PictureFiles, public testing::WithParamInterface<HostileRow> {};

TEST_P(HostileNames, RefusedBeforeTouchingTheDisk) {
  const QString name = GetParam().picture;
  // Gives the bad names something real to reach: seen from Pic2, "../inside" is this very file, so
  // a missing refusal would show up as a found picture.
  picture(QStringLiteral("inside.jpg"));
  QString error;
  EXPECT_EQ(CheckForPic(name, 2, npJpg, &error), QString());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("cannot be used as a file name"))) << error.toStdString();
  EXPECT_FALSE(IsSafePictureName(name));
  EXPECT_EQ(CheckForPicOther(name, pics, 1), QString());
  // The npJpg mode normally makes the folder, so its absence shows that the name was refused
  // before any folder was created.
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("Pic2")));
  // The same names must be refused by the media folder lookup, here with creation asked for, and
  // as a prefix for new pictures.
  EXPECT_EQ(GetMediaDirOther(name, pics, true), QString());
  EXPECT_EQ(NewPictureName(name, pics), QString());
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames,
                         testing::Values(HostileRow{"ParentFolder", QStringLiteral("../inside")},
                                         HostileRow{"DotDot", QStringLiteral("..")},
                                         HostileRow{"SingleDot", QStringLiteral(".")},
                                         HostileRow{"Slash", QStringLiteral("sub/inside")},
                                         HostileRow{"Backslash", QStringLiteral("sub\\inside")},
                                         HostileRow{"AbsolutePath", QStringLiteral("/etc/passwd")},
                                         HostileRow{"ControlCharacter", QStringLiteral("in\x01side")},
                                         HostileRow{"LineBreak", QStringLiteral("in\nside")},
                                         HostileRow{"NulCharacter", QString(QChar(0)) + QStringLiteral("x")}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(PictureFiles, PlainNamesWithDotsAndBlanksAreFine) {
  EXPECT_TRUE(IsSafePictureName(QStringLiteral("A1.2 B")));
  EXPECT_TRUE(IsSafePictureName(QStringLiteral(" A1 ")));
  // An empty name counts as safe here although CheckForPic finds nothing for it, so callers need
  // their own check for empty names.
  EXPECT_TRUE(IsSafePictureName(QString()));
}

// C9 has pictures 1, 2 and 4. The count stops at the missing 3 and answers 2, so picture 4 is not
// counted although its file exists.
TEST_F(PictureFiles, CountStopsAtTheFirstGap) {
  picture(QStringLiteral("C9.jpg"));
  picture(QStringLiteral("Pic2/C9.bmp"));
  picture(QStringLiteral("Pic4/C9.jpg"));
  EXPECT_EQ(CheckForPicNumber(QStringLiteral("C9")), 2);
  EXPECT_EQ(CheckForPicNumber(QStringLiteral("None")), 0);
  // Fills numbers 2 to 20, and the root file below adds number 1. With no gap in between, the
  // count must come out at kMaxPictures.
  for (int n = 2; n <= 20; ++n)
    picture(QStringLiteral("Pic%1/D1.jpg").arg(n));
  picture(QStringLiteral("D1.jpg"));
  EXPECT_EQ(CheckForPicNumber(QStringLiteral("D1")), kMaxPictures);
  EXPECT_TRUE(CheckForPicDate(QStringLiteral("C9"), 2).isValid());
  // A missing picture gives an invalid date rather than an error.
  EXPECT_FALSE(CheckForPicDate(QStringLiteral("C9"), 3).isValid());
}

// A number is taken as soon as either extension exists, which is why the bmp blocks 2. The number
// is padded with zeros to a name of eight characters: RE gets six digits and MAP five. LONGPREFIX
// is already longer than that, so its number is added without padding.
TEST_F(PictureFiles, NewPictureNameTakesTheFirstFreeNumber) {
  picture(QStringLiteral("RE000001.jpg"));
  picture(QStringLiteral("RE000002.bmp"));
  EXPECT_EQ(NewPictureName(QStringLiteral("RE")), QStringLiteral("RE000003"));
  EXPECT_EQ(NewPictureName(QStringLiteral("MAP")), QStringLiteral("MAP00001"));
  EXPECT_EQ(NewPictureName(QStringLiteral("LONGPREFIX")), QStringLiteral("LONGPREFIX1"));
  // In another folder, only that folder counts.
  EXPECT_EQ(NewPictureName(QStringLiteral("RE"), root()), QStringLiteral("RE000001"));
}

// --- Kinds and conversions ---

struct KindRow {
  const char *name;
  const char *file;
  int kind;
};

class Kinds : public testing::TestWithParam<KindRow> {};

TEST_P(Kinds, ByExtension) { EXPECT_EQ(ImageKind(QString::fromLatin1(GetParam().file)), GetParam().kind); }

// Only the text after the last dot decides, in any case. The spelling "jpeg" is not treated as a
// JPEG here, and a file called "bmp" without a dot has no kind, so both are ikOther.
INSTANTIATE_TEST_SUITE_P(Names, Kinds,
                         testing::Values(KindRow{"Bmp", "a.bmp", ikBitmap}, KindRow{"BmpUpper", "A.BMP", ikBitmap},
                                         KindRow{"Jpg", "a.Jpg", ikJpeg}, KindRow{"Png", "x/a.png", ikPng},
                                         KindRow{"JpegIsOther", "a.jpeg", ikOther},
                                         KindRow{"ThumbNailIsOther", "a.ThumbNail", ikOther},
                                         KindRow{"NoExtension", "bmp", ikOther}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(PictureFiles, ConversionsBetweenBmpAndJpg) {
  const QString jpg = picture(QStringLiteral("conv.jpg"), QSize(64, 48));
  // A missing source is answered with false and does not throw.
  EXPECT_FALSE(JpgToBmp(pics + QStringLiteral("missing.jpg"), pics + QStringLiteral("x.bmp")));
  ASSERT_TRUE(JpgToBmp(jpg, pics + QStringLiteral("conv.bmp")));
  EXPECT_EQ(QImage(pics + QStringLiteral("conv.bmp"), "BMP").size(), QSize(64, 48));
  ASSERT_TRUE(BmpToJpg(pics + QStringLiteral("conv.bmp"), pics + QStringLiteral("back.jpg")));
  EXPECT_EQ(DecodeJpegFile(pics + QStringLiteral("back.jpg")).size(), QSize(64, 48));
  // Between files of the same kind the bytes are copied unchanged, which the comparison below
  // proves. Encoding the JPEG again would lose quality with each copy. The extension case plays no
  // part.
  CopyAutoConv(jpg, pics + QStringLiteral("copy.JPG"));
  QFile a(jpg), b(pics + QStringLiteral("copy.JPG"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  CopyAutoConv(jpg, pics + QStringLiteral("auto.bmp"));
  EXPECT_EQ(QImage(pics + QStringLiteral("auto.bmp")).size(), QSize(64, 48));
  // A target of an unsupported kind is passed over without an error, so a caller sees the failure
  // only by looking for the file.
  CopyAutoConv(jpg, pics + QStringLiteral("ignored.gif"));
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("ignored.gif")));
}

TEST_F(PictureFiles, ResolutionAndAspectOfFiles) {
  const QString jpg = picture(QStringLiteral("r.jpg"), QSize(400, 300));
  int w = 0, h = 0;
  GetGraphicResolution(jpg, w, h);
  EXPECT_EQ(QSize(w, h), QSize(400, 300));
  EXPECT_DOUBLE_EQ(GetAspecRatio(jpg), 4.0 / 3.0);
  // The two functions treat a missing file differently: the ratio answers 0, so a caller must
  // check before dividing by it, while the resolution throws.
  EXPECT_DOUBLE_EQ(GetAspecRatio(pics + QStringLiteral("none.jpg")), 0.0);
  EXPECT_THROW(GetGraphicResolution(pics + QStringLiteral("none.jpg"), w, h), EImageError);
}

// --- Scaling and aspect ---

struct FileScaleRow {
  const char *name;
  QSize picture;
  int width, height, fit;
  QSize expected;
  // Set when the rule leaves the size as it is, so the picture can be taken over without
  // resampling.
  bool copy;
};

class ScaleRule : public testing::TestWithParam<FileScaleRow> {};

TEST_P(ScaleRule, Size) {
  const auto &row = GetParam();
  bool copy = false;
  EXPECT_EQ(ScaledSize(row.picture, row.width, row.height, row.fit, &copy), row.expected);
  EXPECT_EQ(copy, row.copy);
}

// With both sides given, the smaller factor wins: 300x600 into 640x480 has 2.13 and 0.8, so it
// becomes 240x480. With one side given, the other follows the picture's ratio, and even
// fmFitShrinkOnly enlarges then. Halves go to the even neighbour: 5 * 0.5 = 2.5 becomes 2 and 7 *
// 0.5 = 3.5 becomes 4. 1000x10 at width 10 would be 0.1 high and is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Rule, ScaleRule,
    testing::Values(FileScaleRow{"FitEnlarges", {100, 100}, 500, 400, fmFit, {400, 400}, false},
                    FileScaleRow{"ShrinkOnlyKeepsSmall", {100, 100}, 500, 400, fmFitShrinkOnly, {100, 100}, true},
                    FileScaleRow{"Stretch", {100, 100}, 500, 400, fmStretch, {500, 400}, false},
                    FileScaleRow{"WidthOnlyStretch", {100, 100}, 500, 0, fmStretch, {500, 500}, false},
                    FileScaleRow{"WidthOnlyFit", {100, 100}, 500, 0, fmFit, {500, 500}, false},
                    FileScaleRow{"WidthOnlyShrinkOnly", {100, 100}, 500, 0, fmFitShrinkOnly, {500, 500}, false},
                    FileScaleRow{"HeightOnly", {400, 300}, 0, 150, fmFit, {200, 150}, false},
                    FileScaleRow{"NothingGiven", {400, 300}, 0, 0, fmFit, {400, 300}, true},
                    FileScaleRow{"ShrinkLandscape", {800, 600}, 640, 480, fmFitShrinkOnly, {640, 480}, false},
                    FileScaleRow{"FitPortraitIntoLandscape", {300, 600}, 640, 480, fmFit, {240, 480}, false},
                    FileScaleRow{"ShrinkOnlyFitsAlready", {320, 240}, 640, 480, fmFitShrinkOnly, {320, 240}, true},
                    FileScaleRow{"HalfRoundsToEvenDown", {5, 2}, 0, 1, fmFit, {2, 1}, false},
                    FileScaleRow{"HalfRoundsToEvenUp", {7, 2}, 0, 1, fmFit, {4, 1}, false},
                    FileScaleRow{"NeverBelowOnePixel", {1000, 10}, 10, 0, fmFit, {10, 1}, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Scaling, BitmapGetsTheRuleSizeAndInputStaysUntouched) {
  const QImage source = gradientImage(120, 90);
  // A deep copy: a plain assignment would share the pixels with the source, and a write past Qt's
  // sharing could then go unseen.
  const QImage before = source.copy();
  const QImage out = ScaleBitmapXY(source, 60, 60, rfLanczos3, fmFit);
  EXPECT_EQ(out.size(), QSize(60, 45));
  EXPECT_EQ(source, before);
  // The picture already fits into the box, so shrink-only must return the same pixels and not a
  // resampled version of them.
  EXPECT_EQ(ScaleBitmapXY(source, 500, 400, rfLanczos3, fmFitShrinkOnly), source);
  QSize size;
  // ScaleGraphicXY answers JPEG data and not an image, so the size is read back from the encoded
  // bytes.
  ASSERT_TRUE(ReadJpegSize(ScaleGraphicXY(source, 30, 0, rfBox, fmFit), size));
  EXPECT_EQ(size, QSize(30, 22));  // 90 * 0.25 = 22.5, rounded to the even neighbour
}

struct AspectRow {
  const char *name;
  QSize picture;
  // Width divided by height; the tolerance is the distance from it that is accepted without
  // padding.
  double ratio;
  double tolerance;
  bool padded;
  QSize expected;
  QPoint at;  // where the picture lies in the padded result
};

class Aspect : public testing::TestWithParam<AspectRow> {};

TEST_P(Aspect, PadsWithTheColourAndCentres) {
  const auto &row = GetParam();
  QImage picture(row.picture, QImage::Format_RGB32);
  // Black on white padding lets single pixels tell picture and border apart.
  picture.fill(Qt::black);
  QImage holder;
  EXPECT_EQ(AdjustAspect(picture, holder, Qt::white, row.tolerance, row.ratio), row.padded);
  // The holder is filled in both cases: without padding it has the size of the picture itself. The
  // test stops here on a mismatch, since the pixel checks need the right size.
  ASSERT_EQ(holder.size(), row.expected);
  if (!row.padded)
    return;
  EXPECT_EQ(holder.pixel(row.at), qRgb(0, 0, 0));
  // Checking the opposite corner as well shows that the picture was neither scaled nor moved.
  EXPECT_EQ(holder.pixel(row.at + QPoint(row.picture.width() - 1, row.picture.height() - 1)), qRgb(0, 0, 0));
  EXPECT_EQ(holder.pixel(0, 0) == qRgb(255, 255, 255), row.at != QPoint(0, 0));
}

// Only the side that is too short grows. 1000x500 needs 1000 / (4/3) = 750 rows, and half of the
// 250 added ones gives the offset 125. 300x400 needs 533 columns, and 233 / 2 is cut to 116.
// 820x600 has a ratio of 1.367, which is 0.033 off: inside a tolerance of 0.1, but padded to
// 820x615 when it is 0.0001.
INSTANTIATE_TEST_SUITE_P(
    Rule, Aspect,
    testing::Values(AspectRow{"WideToFourThree", {1000, 500}, 4.0 / 3, 0.1, true, {1000, 750}, {0, 125}},
                    AspectRow{"AlreadyFourThree", {800, 600}, 4.0 / 3, 0.1, false, {800, 600}, {}},
                    AspectRow{"WithinTolerance", {820, 600}, 4.0 / 3, 0.1, false, {820, 600}, {}},
                    AspectRow{"PortraitGetsSides", {300, 400}, 4.0 / 3, 0.1, true, {533, 400}, {116, 0}},
                    AspectRow{"TightTolerance", {820, 600}, 4.0 / 3, 0.0001, true, {820, 615}, {0, 7}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(PictureFiles, FixAspectRatioRewritesOnlyWhatItPads) {
  const QString wide = picture(QStringLiteral("wide.jpg"), QSize(200, 50));
  const QString fine = picture(QStringLiteral("fine.jpg"), QSize(200, 150));
  QFile f(fine);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  // Closed so that the file can be rewritten by the call below, and so that the later read starts
  // at the beginning again.
  f.close();
  EXPECT_TRUE(FixAspectRatio(wide, 4.0 / 3));
  // True also means that nothing had to be done. The result does not tell whether the file was
  // changed.
  EXPECT_TRUE(FixAspectRatio(fine, 4.0 / 3));
  EXPECT_DOUBLE_EQ(GetAspecRatio(wide), 200.0 / 150.0);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Equal bytes prove that the file was not saved again, as a new JPEG encoding could cost quality
  // for nothing.
  EXPECT_EQ(f.readAll(), before);
}

// --- Byte limit ---

TEST(QualitySearch, MeetsAReachableLimitInAtMostSevenTrials) {
  const QImage picture = noisy(320, 240);
  // The limit comes from the picture's own size at quality 60, plus ten bytes, so it can be met
  // and the best answer lies close to 60.
  const qint64 limit = EncodeJpeg(picture, JpegOptions{60, false}).size() + 10;
  QByteArray encoded;
  int trials = 0;
  const int quality = FindJpegQualityForLimit(picture, limit, false, &encoded, &trials);
  EXPECT_LE(encoded.size(), limit);
  EXPECT_GE(quality, 55);
  EXPECT_LE(quality, 99);
  // Halving the range from 10 to 99 takes at most seven trials: it has 90 values, more than 2^6 =
  // 64 and fewer than 2^7 = 128.
  EXPECT_LE(trials, 7);
  // The bytes handed back belong to the quality returned, so a caller can write them without
  // encoding once more.
  EXPECT_EQ(encoded, EncodeJpeg(picture, JpegOptions{quality, false}));
  // A limit everything fits: the search climbs to 99, never 100.
  EXPECT_EQ(FindJpegQualityForLimit(picture, 100'000'000, false), 99);
}

TEST(QualitySearch, UnreachableLimitFallsBackToTen) {
  const QImage picture = noisy(320, 240);
  QByteArray encoded;
  // Here 10 means that the search gave up: the bytes are those of quality 10 and may be over the
  // limit. A caller that must keep the limit has to compare the size itself.
  EXPECT_EQ(FindJpegQualityForLimit(picture, 500, false, &encoded), 10);
  EXPECT_EQ(encoded, EncodeJpeg(picture, JpegOptions{10, false}));
}

TEST_F(PictureFiles, ConvJPGSpeicialWritesUnderTheLimit) {
  const QString source = pics + QStringLiteral("big.jpg");
  WriteFileAtomically(source, EncodeJpeg(noisy(1600, 1200), JpegOptions{95, false}));
  const QString target = pics + QStringLiteral("small.jpg");
  const qint64 limit = 40'000;
  const int quality = ConvJPGSpeicial(source, target, 640, 480, rfLanczos3, fmFit, limit);
  // More than 10 shows that the limit was really met by the search and not missed by the fallback.
  EXPECT_GT(quality, 10);
  EXPECT_LE(QFileInfo(target).size(), limit);
  int w = 0, h = 0;
  GetGraphicResolution(target, w, h);
  EXPECT_EQ(QSize(w, h), QSize(640, 480));
  // The source itself may be the target.
  EXPECT_EQ(ConvJPGSpeicial(source, source, 100, 0, rfBox, fmFit, 1), 10);
  GetGraphicResolution(source, w, h);
  EXPECT_EQ(QSize(w, h), QSize(100, 75));
}

TEST_F(PictureFiles, ConvJPGSpeicialWithoutLimitUsesTheSettingsQuality) {
  setting(QStringLiteral("[Setup]\nPicturesDir=") + pics + QStringLiteral("\nJPGQuality=33\n"));
  const QString bmp = pics + QStringLiteral("p.bmp");
  SavePicture(gradientImage(80, 60), bmp, JpegOptions{});
  // A limit of 0 means no limit: no quality is searched for, and the one from the settings is used
  // and returned.
  EXPECT_EQ(ConvJPGSpeicial(bmp, pics + QStringLiteral("p.jpg"), 40, 30, rfLanczos3, fmStretch, 0), 33);
  // An empty JPGQuality counts as not set and gives 60. This text also drops PicturesDir, which
  // does no harm because the calls use full paths.
  setting(QStringLiteral("[Setup]\nJPGQuality=\n"));
  EXPECT_EQ(ConvJPGSpeicial(bmp, pics + QStringLiteral("p.jpg"), 40, 30, rfLanczos3, fmStretch, 0), 60);
  EXPECT_EQ(SetJPGOpts().quality, 60);
}

TEST_F(PictureFiles, ConvJPGSpeicialRefusesOtherKinds) {
  const QString png = pics + QStringLiteral("p.png");
  SavePicture(gradientImage(8, 8), png, JpegOptions{});
  // Caught by hand instead of with EXPECT_THROW, because the message text is checked too.
  try {
    ConvJPGSpeicial(png, pics + QStringLiteral("p.jpg"), 4, 4, rfBox, fmFit, 0);
    FAIL() << "no ERescaleProblem";
  } catch (const ERescaleProblem &e) {
    EXPECT_STREQ(e.what(), "Image is not a Jpeg or BMP");
  }
}

TEST_F(PictureFiles, ProgressiveSettingReachesSavedJpegs) {
  // The section is written in lower case here and as [Setup] in other tests; both spellings must
  // be read.
  setting(QStringLiteral("[setup]\nIsJPGProgressive=FALSE\n"));
  EXPECT_FALSE(SetJPGOpts().progressive);
  setting(QStringLiteral("[setup]\nIsJPGProgressive=TRUE\n"));
  EXPECT_TRUE(SetJPGOpts().progressive);
}

// --- Thumbnails ---

TEST_F(PictureFiles, SpeedReadGivesAPaddedThumbnailOfTheBox) {
  const QString jpg = picture(QStringLiteral("t.jpg"), QSize(1600, 800));
  // 1600x800 fits into the box as 160x80, which leaves 20 white rows above and 20 below. That is
  // why row 0 is padding and row 60 lies in the picture.
  const QImage thumb = JpegSpeedRead(jpg, 160, 120);
  ASSERT_EQ(thumb.size(), QSize(160, 120));
  EXPECT_EQ(thumb.pixel(80, 0), qRgb(255, 255, 255));   // padding above
  EXPECT_NE(thumb.pixel(80, 60), qRgb(255, 255, 255));  // the picture in the middle
  // A missing file gives a null image, but a file that exists and cannot be decoded throws.
  // Callers have to handle both.
  EXPECT_TRUE(JpegSpeedRead(pics + QStringLiteral("none.jpg"), 160, 120).isNull());
  WriteFileAtomically(pics + QStringLiteral("bad.jpg"), "<html>not a picture</html>");
  EXPECT_THROW(JpegSpeedRead(pics + QStringLiteral("bad.jpg"), 160, 120), EImageError);
}

// --- Media folders ---

class MediaFolders : public PictureFiles {
protected:
  QString media;
  void SetUp() override {
    PictureFiles::SetUp();
    media = root() + QStringLiteral("media/");
    QDir().mkpath(media);
    // Replaces the settings of the base class, so PicturesDir is no longer set in these tests.
    setting(QStringLiteral("[setup]\nmediadir=") + media + QStringLiteral("\n"));
  }
};

// A folder belongs to a reference when its name is the reference alone or the reference followed
// by a blank and more text, in any case. The answer uses the name on disk and ends in a slash.
TEST_F(MediaFolders, FoundByReferenceWithOrWithoutAddress) {
  QDir().mkpath(media + QStringLiteral("A100 12 Main Street"));
  QDir().mkpath(media + QStringLiteral("a200"));
  EXPECT_EQ(GetMediaDir(QStringLiteral("A100"), false), media + QStringLiteral("A100 12 Main Street/"));
  EXPECT_EQ(GetMediaDir(QStringLiteral("A200"), false), media + QStringLiteral("a200/"));
  // Not there: the folder it would be, created only when asked.
  EXPECT_EQ(GetMediaDir(QStringLiteral("A300"), false), media + QStringLiteral("A300/"));
  EXPECT_FALSE(QFileInfo::exists(media + QStringLiteral("A300")));
  EXPECT_EQ(GetMediaDir(QStringLiteral("A300"), true), media + QStringLiteral("A300/"));
  EXPECT_TRUE(QFileInfo(media + QStringLiteral("A300")).isDir());
  // A reference that only starts like another one's folder is not that folder.
  EXPECT_EQ(GetMediaDir(QStringLiteral("A10"), false), media + QStringLiteral("A10/"));
}

TEST_F(MediaFolders, PhotosShiftAndCopy) {
  QDir().mkpath(media + QStringLiteral("B1 Hill Road"));
  // The upper-case extension must count as a photo.
  WriteFileAtomically(media + QStringLiteral("B1 Hill Road/plan.JPG"), "x");
  WriteFileAtomically(media + QStringLiteral("B1 Hill Road/notes.txt"), "y");
  EXPECT_TRUE(MediaDirHasPhotos(QStringLiteral("B1")));
  EXPECT_FALSE(MediaDirHasPhotos(QStringLiteral("B2")));

  ASSERT_TRUE(CopyMediaDir(QStringLiteral("B1"), QStringLiteral("B2")));
  EXPECT_TRUE(QFileInfo::exists(media + QStringLiteral("B2/plan.JPG")));
  // The copy takes all files along, not only the photos.
  EXPECT_TRUE(QFileInfo::exists(media + QStringLiteral("B2/notes.txt")));

  test::ScriptedDialogs dialogs;
  // Two messages are expected, one from the refused copy and one from the refused shift. The shift
  // names the target "b2", so an existing folder in another case blocks it as well.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Directory already exists!")).times(2);
  EXPECT_FALSE(CopyMediaDir(QStringLiteral("B1"), QStringLiteral("B2")));
  EXPECT_FALSE(ShiftMediaDir(QStringLiteral("B1"), QStringLiteral("b2")));
  dialogs.verify();

  ASSERT_TRUE(ShiftMediaDir(QStringLiteral("B2"), QStringLiteral("B3")));
  EXPECT_TRUE(QFileInfo::exists(media + QStringLiteral("B3/plan.JPG")));
  // A shift moves the folder, so nothing may remain under the old reference.
  EXPECT_FALSE(QFileInfo::exists(media + QStringLiteral("B2")));
}

// A reference of a lone "." would name the media root itself: its files are no listing's.
TEST_F(MediaFolders, LoneDotReferenceIsNotTheMediaRoot) {
  WriteFileAtomically(media + QStringLiteral("loose.jpg"), "x");
  // Empty even with creation asked for: joined to the root, "." would give the root itself.
  EXPECT_EQ(GetMediaDir(QStringLiteral("."), true), QString());
  EXPECT_FALSE(MediaDirHasPhotos(QStringLiteral(".")));
  // There is no folder to copy, and that counts as success. The target must not be made either, or
  // the loose files of the root could end up in a listing.
  EXPECT_TRUE(CopyMediaDir(QStringLiteral("."), QStringLiteral("E1")));
  EXPECT_FALSE(QFileInfo::exists(media + QStringLiteral("E1")));
  // A shift that took "." for the root would move the media of all listings at once.
  EXPECT_TRUE(ShiftMediaDir(QStringLiteral("."), QStringLiteral("E2")));
  EXPECT_TRUE(QFileInfo::exists(media + QStringLiteral("loose.jpg")));
}

// The copy goes through the shared copy run: the program's window, or here a runner that
// cancels after the first file.
TEST_F(MediaFolders, CopyRunsThroughTheSharedCopyJobAndACancelLeavesNoHalfFile) {
  QDir().mkpath(media + QStringLiteral("D1 Beach Road"));
  WriteFileAtomically(media + QStringLiteral("D1 Beach Road/a.jpg"), QByteArray(40000, 'a'));
  WriteFileAtomically(media + QStringLiteral("D1 Beach Road/b.jpg"), QByteArray(40000, 'b'));
  WriteFileAtomically(media + QStringLiteral("D1 Beach Road/c.txt"), QByteArray(10, 'c'));
  QStringList targets;
  // Setting a runner returns the one that was active, which is kept to be put back. The target
  // names are collected before the run, so the list is complete although the job is cancelled.
  const FileCopyRunner previous = setFileCopyRunner([&targets](FileCopyJob &job) {
    for (int i = 0; i < job.fileCount(); ++i)
      targets << job.targetFor(i);
    // Answers true until one file is done, so the run ends after a.jpg and before b.jpg is
    // finished.
    job.keepGoing = [&job] { return job.filesDone() == 0; };
    return job.run();
  });
  // Puts the old runner back from a destructor, so it also happens when an ASSERT leaves the test
  // early. The lambda refers to the local list and must not stay installed after it.
  struct Restore {
    FileCopyRunner runner;
    ~Restore() { setFileCopyRunner(std::move(runner)); }
  } restore{previous};

  EXPECT_FALSE(CopyMediaDir(QStringLiteral("D1"), QStringLiteral("D2")));
  const QString to = media + QStringLiteral("D2/");
  EXPECT_EQ(targets,
            (QStringList{to + QStringLiteral("a.jpg"), to + QStringLiteral("b.jpg"), to + QStringLiteral("c.txt")}));
  // Hidden files are listed too, so a partly written file under a dot name would be noticed. The
  // file finished before the cancel stays.
  EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.jpg")});
  QFile copied(to + QStringLiteral("a.jpg"));
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), QByteArray(40000, 'a'));
}

TEST_F(MediaFolders, CopyErrorIsNamedInAMessage) {
  QDir().mkpath(media + QStringLiteral("E1"));
  WriteFileAtomically(media + QStringLiteral("E1/plan.jpg"), "x");
  // Once the new folder is made, a folder takes the place where its file must go: the copy
  // cannot be renamed into place.
  const FileCopyRunner previous = setFileCopyRunner([this](FileCopyJob &job) {
    // The inner folder makes plan.jpg a folder that is not empty, so no rename can replace it with
    // the file.
    QDir().mkpath(media + QStringLiteral("E2/plan.jpg/inside"));
    return job.run();
  });
  struct Restore {
    FileCopyRunner runner;
    ~Restore() { setFileCopyRunner(std::move(runner)); }
  } restore{previous};
  test::ScriptedDialogs dialogs;
  // The message has to contain the name of the file that failed, not just say that the copy did.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("plan.jpg"));
  EXPECT_FALSE(CopyMediaDir(QStringLiteral("E1"), QStringLiteral("E2")));
  dialogs.verify();
}

TEST_F(MediaFolders, AFolderMadeRightAfterALookupIsFoundInAnyCase) {
  // The second folder comes within the same file-time tick as the first lookup's listing.
  EXPECT_EQ(GetMediaDir(QStringLiteral("D1"), false), media + QStringLiteral("D1/"));
  QDir().mkpath(media + QStringLiteral("d1 Bay Road"));
  // The lookup above found nothing, and that result must not be remembered: the new folder has to
  // be found although its case differs and an address follows.
  EXPECT_EQ(GetMediaDir(QStringLiteral("D1"), false), media + QStringLiteral("d1 Bay Road/"));
  QDir().mkpath(media + QStringLiteral("e1"));
  EXPECT_TRUE(QDir(media).rename(QStringLiteral("d1 Bay Road"), QStringLiteral("x1")));
  EXPECT_EQ(GetMediaDir(QStringLiteral("E1"), false), media + QStringLiteral("e1/"));
  // After the rename, the folder must be found under its new name, so lookups have to follow
  // renames as well as new folders.
  EXPECT_EQ(GetMediaDir(QStringLiteral("X1"), false), media + QStringLiteral("x1/"));
}

TEST_F(MediaFolders, FolderThatCannotBeMadeAbortsSilently) {
  // A plain file stands where the root folder should be, so no folder can be created below it.
  WriteFileAtomically(media + QStringLiteral("blocker"), "a file where a folder should go");
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not be created!"));
  // The user gets the message first, then db::Abort ends the operation, so a caller never receives
  // a path to a folder that does not exist.
  EXPECT_THROW(GetMediaDirOther(QStringLiteral("C1"), media + QStringLiteral("blocker/"), true), db::Abort);
}
