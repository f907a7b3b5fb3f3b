// The photo pages' rules without widgets: the menu's enabling from what is known as it opens,
// the 4:3 test, swaps of different kinds, the media copy's name, pasted pictures fitted into the
// box, and sending a photo to a folder under its numbered name.
#include "data/listings/ListingMediaRules.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kivo;

namespace listingphotosrulestest {

// Pairs what is known as the menu opens with the whole enabling expected from it. The rows go
// through one parameterised test, and `name` becomes the ending of that test's name, so it must be
// unique and made of letters and digits.
struct MenuRow {
  std::string name;
  PhotoMenuFacts facts;
  PhotoMenuState expected;
};

// A size given as `{}` is an invalid QSize, which is how a row says that the picture's size could
// not be read.
PhotoMenuFacts facts(bool exists, QSize size, bool image, QStringList files, const char *desc) {
  PhotoMenuFacts f;
  f.exists = exists;
  f.size = size;
  f.clipboardImage = image;
  f.clipboardFiles = std::move(files);
  f.sendToDesc = QLatin1String(desc);
  return f;
}

// copy, view, addToMedia, remove, sendTo all follow `exists`.
PhotoMenuState state(bool exists, bool paste, bool fixAspect, bool other) {
  PhotoMenuState s;
  s.copy = s.view = s.addToMedia = s.remove = s.sendTo = exists;
  // The web download is offered just where there is no photo yet, so it is the opposite of the
  // five items above.
  s.getFromWeb = !exists;
  s.paste = paste;
  s.fixAspect = fixAspect;
  s.other = other;
  return s;
}

class PhotoMenuRules : public testing::TestWithParam<MenuRow> {};

TEST_P(PhotoMenuRules, EnablingFromTheFacts) {
  // The fields are compared one by one so that a failure names the menu item. A field added to
  // PhotoMenuState goes unchecked until it gets its own line here.
  const PhotoMenuState got = PhotoMenuEnabling(GetParam().facts);
  const PhotoMenuState &want = GetParam().expected;
  EXPECT_EQ(got.copy, want.copy);
  EXPECT_EQ(got.view, want.view);
  EXPECT_EQ(got.addToMedia, want.addToMedia);
  EXPECT_EQ(got.remove, want.remove);
  EXPECT_EQ(got.sendTo, want.sendTo);
  EXPECT_EQ(got.getFromWeb, want.getFromWeb);
  EXPECT_EQ(got.paste, want.paste);
  EXPECT_EQ(got.fixAspect, want.fixAspect);
  EXPECT_EQ(got.other, want.other);
}

// "Wide" is 1000/500 = 2.0, far from 4:3, so the fix is offered; "Unreadable" keeps the file items
// but has no size to judge. In "FirstFileNotJpeg" the second file is a JPEG and paste still stays
// off, because the first copied file decides.
INSTANTIATE_TEST_SUITE_P(
    Facts, PhotoMenuRules,
    testing::Values(MenuRow{"Missing", facts(false, {}, false, {}, ""), state(false, false, false, false)},
                    MenuRow{"FourByThree", facts(true, {640, 480}, false, {}, ""), state(true, false, false, false)},
                    MenuRow{"Wide", facts(true, {1000, 500}, false, {}, ""), state(true, false, true, false)},
                    MenuRow{"Unreadable", facts(true, {}, false, {}, ""), state(true, false, false, false)},
                    MenuRow{"Bitmap", facts(false, {}, true, {}, ""), state(false, true, false, false)},
                    MenuRow{"JpegFileAnyCase", facts(false, {}, false, {"/x/a.JpG", "/x/b.txt"}, ""),
                            state(false, true, false, false)},
                    MenuRow{"FirstFileNotJpeg", facts(false, {}, false, {"/x/a.png", "/x/b.jpg"}, ""),
                            state(false, false, false, false)},
                    MenuRow{"OtherNamed", facts(true, {640, 480}, false, {}, "USB"), state(true, false, false, true)}),
    [](const auto &row) { return row.param.name; });

struct AspectRow {
  std::string name;
  QSize size;
  bool fix;
};

class FourByThree : public testing::TestWithParam<AspectRow> {};

// The tenth is a plain difference in width over height, not ten percent: 700x480 gives 1.458,
// which is 0.125 above 1.333 and needs the fix, though that is under ten percent of 1.333.
TEST_P(FourByThree, DiffersByMoreThanATenth) { EXPECT_EQ(PhotoNeedsFourByThree(GetParam().size), GetParam().fix); }

// "Portrait" is 0.75 and so 0.58 away from 4:3. "NoSize" has a height of zero and must come out as
// false, without a ratio being taken from it.
INSTANTIATE_TEST_SUITE_P(Sizes, FourByThree,
                         testing::Values(AspectRow{"Exact", {640, 480}, false},
                                         AspectRow{"WithinATenth", {660, 480}, false},  // 1.375
                                         AspectRow{"JustOver", {700, 480}, true},       // 1.458
                                         AspectRow{"Portrait", {480, 640}, true},
                                         AspectRow{"TwoByOne", {1000, 500}, true}, AspectRow{"NoSize", {0, 0}, false}),
                         [](const auto &row) { return row.param.name; });

TEST(PhotoSwap, SameKindInAnyCaseOnly) {
  // An empty answer means the swap may go ahead; otherwise the answer is the text for the user,
  // compared here in full.
  EXPECT_TRUE(PhotoSwapProblem(QStringLiteral("/p/A.jpg"), QStringLiteral("/p/Pic2/A.JPG")).isEmpty());
  EXPECT_TRUE(PhotoSwapProblem(QStringLiteral("/p/A.bmp"), QStringLiteral("/p/Pic2/A.BMP")).isEmpty());
  EXPECT_EQ(PhotoSwapProblem(QStringLiteral("/p/A.bmp"), QStringLiteral("/p/Pic2/A.jpg")),
            QStringLiteral("Sorry you can only swap files if they are the same type (i.e. Both JPG or Both BMP not one "
                           "BMP and one JPG"));
}

TEST(PhotoMediaName, PictureAndTheNumberWithTheFilesExtension) {
  // The listing's own name is dropped and the number comes from the argument. The extension is
  // taken as it is spelt, so ".BMP" stays in capitals.
  EXPECT_EQ(PhotoMediaName(QStringLiteral("/p/Pic5/L00100.jpg"), 5), QStringLiteral("Picture5.jpg"));
  EXPECT_EQ(PhotoMediaName(QStringLiteral("/p/L00100.BMP"), 1), QStringLiteral("Picture1.BMP"));
  EXPECT_EQ(PhotoMediaName(QStringLiteral("/p/Pic12/L00100.jpg"), 12), QStringLiteral("Picture12.jpg"));
}

TEST(FitPastedPhoto, ShrinksIntoTheBoxNeverEnlarges) {
  QImage wide(1000, 500, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  // The smaller of the two factors wins: 640/1000 = 0.64 against 480/500 = 0.96 gives 640x320. The
  // tall picture below is held by its height, 480/1000 = 0.48, and becomes 240x480.
  EXPECT_EQ(FitPastedPhoto(wide, {640, 480}).size(), QSize(640, 320));
  QImage small(300, 200, QImage::Format_RGB32);
  small.fill(Qt::blue);
  EXPECT_EQ(FitPastedPhoto(small, {640, 480}).size(), QSize(300, 200));
  QImage tall(500, 1000, QImage::Format_RGB32);
  tall.fill(Qt::blue);
  EXPECT_EQ(FitPastedPhoto(tall, {640, 480}).size(), QSize(240, 480));
}

class SendPhoto : public testing::Test {
protected:
  QTemporaryDir dir;
  // Makes the sub-folders too, and writes 11 bytes that are no real picture; sending copies the
  // file without needing to decode it.
  QString photo(const QString &relative) {
    const QString file = dir.path() + u'/' + relative;
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("photo bytes");
    return file;
  }
  // QFile::copy does not overwrite: it returns false when the target is already there.
  static bool copy(const QString &from, const QString &to) { return QFile::copy(from, to); }
};

TEST_F(SendPhoto, NumberedNameExceptPhotoOne) {
  const QString target = dir.path() + QStringLiteral("/floppy");
  ASSERT_TRUE(QDir().mkpath(target));
  QString problem;
  // The listing's photos share one file name in different folders, so photo 5 arrives as
  // L00100_5.jpg and cannot collide with photo 1 in the target.
  EXPECT_TRUE(SendPhotoTo(photo(QStringLiteral("Pic5/L00100.jpg")), 5, target, copy, &problem))
      << problem.toStdString();
  // The target ends in a slash here and has none above; both spellings must work.
  EXPECT_TRUE(SendPhotoTo(photo(QStringLiteral("L00100.jpg")), 1, target + u'/', copy, &problem));
  EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"L00100.jpg", "L00100_5.jpg"}));
}

TEST_F(SendPhoto, MissingFolderOrFailedCopyIsSaid) {
  const QString five = photo(QStringLiteral("Pic5/L00100.jpg"));
  QString problem;
  EXPECT_FALSE(SendPhotoTo(five, 5, dir.path() + QStringLiteral("/gone"), copy, &problem));
  EXPECT_EQ(problem, QStringLiteral("Could Not Find ") + dir.path() + QStringLiteral("/gone"));
  problem.clear();
  // The copy step is passed in, so a failing one reaches the error path without a real disk fault.
  EXPECT_FALSE(SendPhotoTo(
      five, 5, dir.path(), [](const QString &, const QString &) { return false; }, &problem));
  EXPECT_TRUE(problem.startsWith(QStringLiteral("Could not copy ") + five)) << problem.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/L00100_5.jpg")));
}

TEST_F(SendPhoto, NeverOntoItself) {
  // Photo 1 sent to the pictures folder it lies in would copy the file onto itself.
  const QString one = photo(QStringLiteral("L00100.jpg"));
  QString problem;
  // Photo 1 gets no number, so in its own folder the target path would equal the source path.
  EXPECT_FALSE(SendPhotoTo(one, 1, dir.path(), copy, &problem));
  EXPECT_FALSE(problem.isEmpty());
  // Still the 11 bytes written by photo(), so the refusal came before the file was touched.
  EXPECT_EQ(QFileInfo(one).size(), 11);
}

}  // namespace listingphotosrulestest
