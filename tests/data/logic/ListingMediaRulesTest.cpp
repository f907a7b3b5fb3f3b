// A listing's photos and media folder: the quick conversion's box and sizes, the overwrite
// question, copy names, renames refused, the media list and thumbnail grid, what a double click
// may open, and the Open2View count and downloads.
#include "data/listings/ListingMediaRules.h"

#include "ScriptedDialogs.h"
#include "common/SettingsEnv.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kivo;

namespace listingmediarulestest {

struct BoxRow {
  std::string name;
  // The box is stored as an index written as text, not as a width and height.
  QString setting;
  QSize box;
};

class QuickConvertBox : public testing::TestWithParam<BoxRow> {};

TEST_P(QuickConvertBox, IndexOrTheDefault) { EXPECT_EQ(QuickConvertResolution(GetParam().setting), GetParam().box); }

// Indexes 0 to 4 choose a box. Anything else, be it too high, negative, a letter or empty, falls
// back to 640 x 480, the same box as index 2.
INSTANTIATE_TEST_SUITE_P(Settings, QuickConvertBox,
                         testing::Values(BoxRow{"Zero", "0", {480, 360}}, BoxRow{"One", "1", {512, 384}},
                                         BoxRow{"Two", "2", {640, 480}}, BoxRow{"Three", "3", {800, 600}},
                                         BoxRow{"Four", "4", {1024, 768}}, BoxRow{"Seven", "7", {640, 480}},
                                         BoxRow{"Letter", "x", {640, 480}}, BoxRow{"Negative", "-1", {640, 480}},
                                         BoxRow{"Empty", "", {640, 480}}),
                         test::RowName());

struct SizeRow {
  std::string name;
  QSize picture;
  bool borders;
  QSize result;
};

class QuickConvertSize : public testing::TestWithParam<SizeRow> {};

// Fitting comes before padding: a picture is first shrunk into the box with its shape kept, and
// white is then added up to 4:3 if borders are asked for.
TEST_P(QuickConvertSize, FitsShrinkingOnlyThenPadsToFourByThree) {
  QImage picture(GetParam().picture, QImage::Format_RGB32);
  picture.fill(Qt::black);
  const QImage out = QuickConvertImage(picture, {640, 480}, GetParam().borders);
  EXPECT_EQ(out.size(), GetParam().result);
}

// 1000 x 500 shrinks by 0.64 to 640 x 320, and padding raises the height to 640 * 3 / 4 = 480. 300
// x 600 shrinks to 240 x 480 and is padded in width to 640. 400 x 300 is smaller than the box and
// already 4:3, so nothing changes; it is not enlarged.
INSTANTIATE_TEST_SUITE_P(Pictures, QuickConvertSize,
                         testing::Values(SizeRow{"SmallFourByThreeKept", {400, 300}, true, {400, 300}},
                                         SizeRow{"WideShrunk", {1000, 500}, false, {640, 320}},
                                         SizeRow{"WideShrunkAndPadded", {1000, 500}, true, {640, 480}},
                                         SizeRow{"TallShrunkAndPadded", {300, 600}, true, {640, 480}}),
                         test::RowName());

TEST(QuickConvertSize, PaddingIsWhiteAroundThePicture) {
  QImage picture(1000, 500, QImage::Format_RGB32);
  picture.fill(Qt::black);
  const QImage out = QuickConvertImage(picture, {640, 480}, true);
  ASSERT_EQ(out.size(), QSize(640, 480));
  // The shrunk picture is 320 rows high in a frame of 480, which leaves 80 white rows above and
  // below. Row 5 lies in the upper band and row 240 in the picture.
  EXPECT_EQ(out.pixel(320, 5), qRgb(255, 255, 255));
  EXPECT_EQ(qGray(out.pixel(320, 240)), 0);
}

class QuickConvertFiles : public test::SettingsEnv {
protected:
  QString pics;
  QString source;
  void SetUp() override {
    SettingsEnv::SetUp();
    pics = root() + QStringLiteral("pics/");
    QDir().mkpath(pics);
    source = root() + QStringLiteral("media.jpg");
    // The shape is neither 4:3 nor small enough for the box, so the size of a result shows whether
    // it was shrunk and whether it was padded.
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    SavePicture(picture, source, JpegOptions{90, false});
  }
  // Puts a file where a photo will go and returns its bytes for a later comparison. The folder is
  // made first, because SetUp creates only the pictures folder itself.
  QByteArray old(const QString &file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    WriteFileAtomically(file, "old photo");
    return readFile(file);
  }
};

// Photo 1 lies directly in the pictures folder, the others in a PicN folder beneath it. The test
// does not create Pic3, so the conversion has to. No photo exists yet at either place, so no
// question is asked.
TEST_F(QuickConvertFiles, PhotoThreeGoesToItsFolder) {
  EXPECT_EQ(QuickConvertPic(source, pics, QStringLiteral("L100"), 3, {640, 480}, true), QuickConvertOutcome::Written);
  EXPECT_EQ(QImage(pics + QStringLiteral("Pic3/L100.jpg")).size(), QSize(640, 480));
  EXPECT_EQ(QuickConvertPic(source, pics, QStringLiteral("L100"), 1, {640, 480}, false), QuickConvertOutcome::Written);
  EXPECT_EQ(QImage(pics + QStringLiteral("L100.jpg")).size(), QSize(640, 320));
}

struct OverwriteRow {
  std::string name;
  DlgButton answer;
  bool replaced;
};

// The fixture already has a testing::Test base through SettingsEnv. TestWithParam would bring in a
// second one, so only the parameter interface is added.
class QuickConvertOverwrite : public QuickConvertFiles, public testing::WithParamInterface<OverwriteRow> {};

TEST_P(QuickConvertOverwrite, OnlyYesReplacesTheExistingPhoto) {
  const QString target = pics + QStringLiteral("Pic2/L100.jpg");
  const QByteArray before = old(target);
  test::ScriptedDialogs dialogs;
  // The answer has to be scripted before the conversion runs, because the question comes up inside
  // that call.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Overwrite existing image?")).answer(GetParam().answer);
  const QuickConvertOutcome r = QuickConvertPic(source, pics, QStringLiteral("L100"), 2, {640, 480}, true);
  // Declining is reported as Kept, not Failed, so a caller can tell a user's choice from an error.
  // Cancel counts as No here.
  EXPECT_EQ(r, GetParam().replaced ? QuickConvertOutcome::Written : QuickConvertOutcome::Kept);
  // Comparing bytes shows that a refusal leaves the photo untouched; a picture written again at
  // the same size would not pass.
  EXPECT_EQ(readFile(target) == before, !GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(Answers, QuickConvertOverwrite,
                         testing::Values(OverwriteRow{"Yes", Yes, true}, OverwriteRow{"No", No, false},
                                         OverwriteRow{"Cancel", Cancel, false}),
                         test::RowName());

TEST_F(QuickConvertFiles, RefusedReferenceOrUnreadableSourceFails) {
  QString message;
  // The reference becomes part of the file name, so "../x" would put the photo outside the
  // pictures folder. It is refused with a message before any photo is written.
  EXPECT_EQ(QuickConvertPic(source, pics, QStringLiteral("../x"), 1, {640, 480}, true, &message),
            QuickConvertOutcome::Failed);
  EXPECT_FALSE(message.isEmpty());
  WriteFileAtomically(root() + QStringLiteral("bad.jpg"), "not a picture");
  EXPECT_EQ(
      QuickConvertPic(root() + QStringLiteral("bad.jpg"), pics, QStringLiteral("L100"), 1, {640, 480}, true, &message),
      QuickConvertOutcome::Failed);
  // A source that cannot be decoded must leave no photo behind, not even an empty or partial file
  // that would later pass for one.
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("L100.jpg")));
}

struct FixAspectRow {
  std::string name;
  DlgButton answer;
  QSize after;  // the picture's size afterwards
};

class FixAspect : public QuickConvertFiles, public testing::WithParamInterface<FixAspectRow> {};

// Padding works on the file in place: 400 x 200 keeps its width and grows to 400 * 3 / 4 = 300
// rows.
TEST_P(FixAspect, OnlyYesPadsThePictureToFourByThree) {
  const QString file = pics + QStringLiteral("MAP00001.jpg");
  QImage picture(400, 200, QImage::Format_RGB32);
  picture.fill(Qt::darkBlue);
  SavePicture(picture, file, JpegOptions{90, false});
  const QByteArray before = readFile(file);
  test::ScriptedDialogs dialogs;
  dialogs
      .expect(QStringLiteral("message"), QStringLiteral("Do you want to fix the the aspect ratio of\n") + file +
                                             QStringLiteral("\nWarning this may degrade the quality of the image"))
      .answer(GetParam().answer);
  // The result tells whether the user agreed, not whether the picture was changed.
  EXPECT_EQ(AskFixAspect(file), GetParam().answer == Yes);
  EXPECT_EQ(QImage(file).size(), GetParam().after);
  EXPECT_EQ(readFile(file) == before, GetParam().answer != Yes);
}

INSTANTIATE_TEST_SUITE_P(Answers, FixAspect,
                         testing::Values(FixAspectRow{"Yes", Yes, {400, 300}}, FixAspectRow{"No", No, {400, 200}}),
                         test::RowName());

TEST_F(QuickConvertFiles, FixAspectOfAnUnreadablePictureSaysWhyAndLeavesIt) {
  const QString file = pics + QStringLiteral("L100.jpg");
  WriteFileAtomically(file, "not a picture");
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to fix")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not fix ") + file + QStringLiteral(": ")).answer(Ok);
  // Still true although the fix failed, because Yes was answered. The failure reaches the user
  // through the second message instead, and the file keeps its bytes.
  EXPECT_TRUE(AskFixAspect(file));
  dialogs.verify();
  EXPECT_EQ(readFile(file), QByteArray("not a picture"));
}

// Photos of one listing share a file name and differ only in their folder, so copies sent to one
// place would overwrite each other. The number keeps them apart: photo 5 becomes L100_5.jpg. The
// extension stays as it was.
TEST(SendToName, NumberAfterTheNameExceptForPhotoOne) {
  EXPECT_EQ(SendToName(QStringLiteral("/p/Pic5/L100.jpg"), 5), QStringLiteral("L100_5.jpg"));
  EXPECT_EQ(SendToName(QStringLiteral("/p/L100.bmp"), 1), QStringLiteral("L100.bmp"));
}

class MediaFolder : public test::SettingsEnv {
protected:
  QString folder;
  void SetUp() override {
    SettingsEnv::SetUp();
    // The trailing slash is needed, since the tests add file names to it directly.
    folder = root() + QStringLiteral("media/L100/");
    QDir().mkpath(folder);
  }
  void put(const QString &name, const QByteArray &bytes = "x") { WriteFileAtomically(folder + name, bytes); }
};

struct RenameRow {
  std::string name;
  // The name without its extension, as the user would type it.
  QString newBase;
  bool ok;
};

class MediaRename : public MediaFolder, public testing::WithParamInterface<RenameRow> {};

// A refused rename must leave plan.pdf in place and give a reason. The neighbour Other.PDF is
// checked in each case, because a rename onto it would destroy its contents.
TEST_P(MediaRename, PlainNewNamesOnly) {
  put(QStringLiteral("plan.pdf"), "plan");
  put(QStringLiteral("Other.PDF"), "other");
  QString message;
  EXPECT_EQ(RenameMediaFile(folder, QStringLiteral("plan.pdf"), GetParam().newBase, &message), GetParam().ok)
      << message.toStdString();
  EXPECT_EQ(message.isEmpty(), GetParam().ok);
  EXPECT_EQ(readFile(folder + QStringLiteral("Other.PDF")), QByteArray("other"));
  EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("plan.pdf")), !GetParam().ok);
}

// "other" is refused although a case-sensitive disk could hold other.pdf beside Other.PDF; on a
// disk that ignores case they would be the same file. Two blanks count as an empty name, and a
// leading dot would hide the file.
INSTANTIATE_TEST_SUITE_P(Names, MediaRename,
                         testing::Values(RenameRow{"Plain", "floor plan", true}, RenameRow{"Slash", "a/b", false},
                                         RenameRow{"Parent", "..", false}, RenameRow{"UpAndOut", "../x", false},
                                         RenameRow{"Empty", "  ", false}, RenameRow{"Hidden", ".x", false},
                                         RenameRow{"ExistingInOtherCase", "other", false}),
                         test::RowName());

TEST_F(MediaFolder, TenJpegsAndAPdfGiveElevenItemsTenThumbnailsFourRows) {
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  for (int i = 0; i < 10; ++i)
    SavePicture(picture, folder + QStringLiteral("photo%1.jpg").arg(i), JpegOptions{80, false});
  put(QStringLiteral("contract.pdf"), "%PDF-1.4");
  put(QStringLiteral("broken.jpg"), "not a jpeg");
  QDir().mkpath(folder + QStringLiteral("sub"));
  const QList<MediaItem> items = ListMediaFiles(folder);
  // Ten photos, the PDF and the broken JPEG make 12; the subfolder is not listed.
  ASSERT_EQ(items.size(), 12);
  int jpegs = 0;
  for (const MediaItem &item : items) {
    jpegs += item.jpeg ? 1 : 0;
    if (item.name.startsWith(QLatin1String("photo"))) {
      EXPECT_EQ(item.resolution, QStringLiteral("64x48"));
    }
  }
  // The unreadable broken.jpg counts as a JPEG too, so the flag does not depend on the picture
  // being decoded. Only its resolution shows the trouble, as "?".
  EXPECT_EQ(jpegs, 11);
  // Items come sorted by name, so "broken" stands before "contract" and "photo0". The fixed
  // indexes here rely on that order.
  EXPECT_EQ(items.first().name, QStringLiteral("broken.jpg"));
  EXPECT_EQ(items.first().resolution, QStringLiteral("?"));
  EXPECT_EQ(items.at(1).resolution, QString());  // the PDF
  // A started row counts as a whole one: 10 pictures in 3 columns fill three rows and begin a
  // fourth, while 9 need exactly three. No pictures need no rows.
  EXPECT_EQ(MediaThumbRows(10, 3), 4);
  EXPECT_EQ(MediaThumbRows(9, 3), 3);
  EXPECT_EQ(MediaThumbRows(0, 5), 0);
}

// Cells are 4:3, and five of 100 pixels take 500 of the 532, leaving 32 free. Zooming out raises
// the number and zooming in lowers it, held between 3 and 10; at a limit the call returns its
// input.
TEST(MediaThumbGrid, CellAndZoomLimits) {
  EXPECT_EQ(MediaThumbCell(532, 5), QSize(100, 75));
  EXPECT_EQ(MediaZoomOut(9), 10);
  EXPECT_EQ(MediaZoomOut(10), 10);
  EXPECT_EQ(MediaZoomIn(4), 3);
  EXPECT_EQ(MediaZoomIn(3), 3);
}

TEST_F(MediaFolder, ProgramsScriptsAndDesktopEntriesAreNotOpened) {
  put(QStringLiteral("brochure.pdf"), "%PDF-1.4");
  // The literal is split because a hex escape takes every hex digit that follows, and E is one:
  // written together, "\x7fE" would be read as a single, too large character.
  put(QStringLiteral("tool"),
      "\x7f"
      "ELF");
  QFile::setPermissions(folder + QStringLiteral("tool"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  put(QStringLiteral("launch.desktop"), "[Desktop Entry]\nExec=rm -rf ~\n");
  // The extension promises plain text, so the name alone would let it through. The "#!" at its
  // start is what gives the script away.
  put(QStringLiteral("notes.txt"), "#!/bin/sh\nrm -rf ~\n");
  // The capitals make sure that a check by extension does not depend on case.
  put(QStringLiteral("setup.EXE"), "MZ");
  EXPECT_TRUE(MediaFileMayOpen(folder + QStringLiteral("brochure.pdf")));
  EXPECT_FALSE(MediaFileMayOpen(folder + QStringLiteral("tool")));
  EXPECT_FALSE(MediaFileMayOpen(folder + QStringLiteral("launch.desktop")));
  EXPECT_FALSE(MediaFileMayOpen(folder + QStringLiteral("notes.txt")));
  EXPECT_FALSE(MediaFileMayOpen(folder + QStringLiteral("setup.EXE")));
  // A missing file is refused even though its extension would be acceptable.
  EXPECT_FALSE(MediaFileMayOpen(folder + QStringLiteral("missing.pdf")));
}

// Zero stands for "no usable count", so callers need no separate error. Blanks around the number
// are ignored, but "1.5" is refused, not cut to 1, and 100 is one more than the two digits of the
// target names can hold.
TEST(Open2View, CountIsAWholeNumberOneToNinetyNine) {
  EXPECT_EQ(Open2ViewCount(QStringLiteral("16")), 16);
  EXPECT_EQ(Open2ViewCount(QStringLiteral(" 5 ")), 5);
  EXPECT_EQ(Open2ViewCount(QStringLiteral("0")), 0);
  EXPECT_EQ(Open2ViewCount(QStringLiteral("100")), 0);
  EXPECT_EQ(Open2ViewCount(QStringLiteral("1.5")), 0);
  EXPECT_EQ(Open2ViewCount(QStringLiteral("x")), 0);
}

TEST(Open2View, SourcesAndTwoDigitTargets) {
  QStringList sources, targets;
  // The two lists run in parallel, the first source belonging to the first target. Numbers start
  // at 1, plain in the source and with two digits in the file name, so the files sort in picture
  // order. The folder comes without a trailing slash and gets one.
  Open2ViewDownloads(QStringLiteral("https://img.example/"), QStringLiteral("4711"), 3, QStringLiteral("/m/L1"),
                     sources, targets);
  // The extra parentheses are needed: the preprocessor splits macro arguments at commas inside
  // braces, so the list would otherwise arrive as several arguments.
  EXPECT_EQ(sources,
            (QStringList{QStringLiteral("https://img.example/4711/1"), QStringLiteral("https://img.example/4711/2"),
                         QStringLiteral("https://img.example/4711/3")}));
  EXPECT_EQ(targets, (QStringList{QStringLiteral("/m/L1/Open2View_01.jpg"), QStringLiteral("/m/L1/Open2View_02.jpg"),
                                  QStringLiteral("/m/L1/Open2View_03.jpg")}));
}

}  // namespace listingmediarulestest
