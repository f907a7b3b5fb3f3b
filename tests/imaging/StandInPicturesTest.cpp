// The stand-in pictures: real drawings, written only where a folder lacks them, and the pictures
// folder a new data folder gets.
#include "common/Useful.h"
#include "imaging/IProcessing.h"
#include "imaging/StandInPictures.h"

#include "common/SettingsEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

using namespace kivo;

namespace {

// ---- The drawings

struct DrawingCase {
  const char *name;
  const char *file;
  QSize size;
};

class StandInDrawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(StandInDrawing, IsAPictureWithAShapeOnAPlainGround) {
  const QImage image = DrawStandInPicture(QString::fromLatin1(GetParam().file));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), GetParam().size);
  // Something is drawn: the ground shades downwards, a shape stands out from it over a fair part
  // of the picture, and its edges are smoothed (a blank or a flat fill has one or two colours).
  const int top = image.pixelColor(5, 5).lightness();
  const int bottom = image.pixelColor(5, image.height() - 6).lightness();
  EXPECT_GT(top - bottom, 5);
  QSet<QRgb> colours;
  int shape = 0;
  int all = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      colours.insert(image.pixel(x, y));
      shape += image.pixelColor(x, y).lightness() < top - 40 ? 1 : 0;
      ++all;
    }
  EXPECT_GT(colours.size(), 20);
  EXPECT_GT(shape * 100 / all, 3);
  EXPECT_LT(shape * 100 / all, 50);
}

INSTANTIATE_TEST_SUITE_P(Pictures, StandInDrawing,
                         ::testing::Values(DrawingCase{"House", "nopic.bmp", QSize(400, 300)},
                                           DrawingCase{"Salesperson", "nopicsp.bmp", QSize(240, 300)},
                                           DrawingCase{"AnyCase", "NOPICSP.BMP", QSize(240, 300)}),
                         test::RowName());

TEST(StandInDrawing, OtherNamesHaveNone) {
  EXPECT_TRUE(DrawStandInPicture(QStringLiteral("nopic.jpg")).isNull());
  EXPECT_TRUE(DrawStandInPicture(QStringLiteral("logo.bmp")).isNull());
  EXPECT_EQ(StandInPictureNames(), QStringList({"nopic.bmp", "nopicsp.bmp"}));
}

// ---- Writing into a folder

struct FolderCase {
  const char *name;
  QStringList present;  // the office's own files, kept byte for byte
  QStringList written;
};

class StandInFolder : public test::SettingsEnv, public ::testing::WithParamInterface<FolderCase> {
protected:
  static QByteArray own(const QString &name) { return QByteArray("the office's own ") + name.toUtf8(); }
};

TEST_P(StandInFolder, WritesOnlyWhatTheFolderLacks) {
  const QString folder = root() + QStringLiteral("pics1/");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString &name : GetParam().present)
    writeFile(folder + name, own(name));

  EXPECT_EQ(WriteStandInPictures(folder), GetParam().written);

  for (const QString &name : GetParam().present)
    EXPECT_EQ(readFile(folder + name), own(name)) << name.toStdString();
  for (const QString &name : GetParam().written) {
    const QImage loaded = LoadPicture(folder + name);
    EXPECT_FALSE(loaded.isNull()) << name.toStdString();
    EXPECT_EQ(loaded.size(), DrawStandInPicture(name).size()) << name.toStdString();
  }
  // Every stand-in is found the way the screens look for it, whichever file answers.
  EXPECT_FALSE(CheckForPicIn(QStringLiteral("nopic"), folder, 1, npNone).isEmpty());
  EXPECT_FALSE(FindEntryNoCase(folder, QStringLiteral("nopicsp.bmp"), false).isEmpty());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), GetParam().present.size() + GetParam().written.size());
}

INSTANTIATE_TEST_SUITE_P(Folders, StandInFolder,
                         ::testing::Values(FolderCase{"EmptyGetsBoth", {}, {"nopic.bmp", "nopicsp.bmp"}},
                                           FolderCase{"OwnHouseAsJpegIsKept", {"nopic.jpg"}, {"nopicsp.bmp"}},
                                           FolderCase{
                                               "OwnSalespersonInOtherCaseIsKept", {"NoPicSp.BMP"}, {"nopic.bmp"}},
                                           FolderCase{"BothOwnGetNothing", {"NOPIC.BMP", "nopicsp.bmp"}, {}}),
                         test::RowName());

class StandInWrite : public test::SettingsEnv {};

TEST_F(StandInWrite, MissingFolderIsCreatedWithItsParents) {
  const QString folder = root() + QStringLiteral("office/pics1");
  EXPECT_EQ(WriteStandInPictures(folder), QStringList({"nopic.bmp", "nopicsp.bmp"}));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/nopicsp.bmp")));
}

TEST_F(StandInWrite, FolderThatCannotBeMadeGetsNothingAndRaisesNothing) {
  ASSERT_TRUE(QDir().mkpath(root()));
  writeFile(root() + QStringLiteral("plainfile"), "not a folder");
  EXPECT_EQ(WriteStandInPictures(root() + QStringLiteral("plainfile/pics1/")), QStringList());
  EXPECT_EQ(WriteStandInPictures(QString()), QStringList());
}

// ---- The pictures folder of a new data folder

struct SettingCase {
  const char *name;
  const char *ini;     // kivo.ini before; "{root}" is the data root
  const char *folder;  // the pictures folder after, under the data root
};

class NewPicturesFolder : public test::SettingsEnv, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(NewPicturesFolder, IsSetCreatedAndGivenTheStandIns) {
  QDir().mkpath(config());
  writeFile(config() + QStringLiteral("kivo.ini"),
            QString::fromLatin1(GetParam().ini).replace(QStringLiteral("{root}"), root()).toUtf8());
  resetKivoIni();
  const QString expected = root() + QString::fromLatin1(GetParam().folder);

  EXPECT_EQ(PrepareNewPicturesFolder(), expected);

  // Every picture look-up now reads this folder, and finds the stand-ins in it.
  EXPECT_EQ(PicturesRoot(), expected);
  EXPECT_EQ(kivoIni().GetPicturesDir(), expected);
  EXPECT_EQ(CheckForPic(QStringLiteral("nopic"), 1, npNone), expected + QStringLiteral("nopic.bmp"));
  EXPECT_TRUE(QFile::exists(expected + QStringLiteral("nopicsp.bmp")));
  // A second start of the same folder changes nothing.
  const QByteArray before = readFile(config() + QStringLiteral("kivo.ini"));
  EXPECT_EQ(PrepareNewPicturesFolder(), expected);
  EXPECT_EQ(readFile(config() + QStringLiteral("kivo.ini")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, NewPicturesFolder,
    ::testing::Values(SettingCase{"NoneTakesTheDefault", "[Setup]\nDataDir={root}data/\n", "pics1/"},
                      SettingCase{"EmptyTakesTheDefault", "[Setup]\nPicturesDir=\n", "pics1/"},
                      SettingCase{"OwnIsKeptAndMade", "[setup]\npicturesdir={root}photos/office\n", "photos/office/"},
                      SettingCase{"WindowsFormIsMapped", "[Setup]\nPicturesDir=c:\\Pics1\\\n", "Pics1/"}),
    test::RowName());

}  // namespace
