// The bulk repairs of "Maintain Misc Items" on small tables: the rows before and after each.
#include "data/ListDataFixture.h"

#include "maintenance/CodeTables.h"
#include "maintenance/MiscTools.h"

#include "db/Table.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace kivo::test {
namespace MiscToolsTest {

// Keeps each report's rows done and cancels once `cancelAt` rows are done (0: never), as the
// progress window's Cancel does.
class MiscReports : public ProgressState {
public:
  explicit MiscReports(qint64 cancelAt = 0) : m_cancelAt(cancelAt) {}
  QList<qint64> done;

protected:
  void changed() override {
    done << snapshot().done;
    if (m_cancelAt > 0 && done.last() >= m_cancelAt)
      cancel();
  }

private:
  qint64 m_cancelAt;
};

class MiscTools : public ListDataTest {
protected:
  // The activities left, as "code:description" in code order.
  static QStringList activities() {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    QStringList out;
    for (t.first(); !t.eof(); t.next())
      out << QString::number(t.field("Code").asInteger());
    out.sort();
    return out;
  }
  static void activity(int code, int listing, int contact, const char *type, const QDate &date, const QTime &time,
                       const char *description) {
    QVariantMap row{{"Sys_no", 1},    {"Code", code},  {"Listing", listing},        {"Contact", contact},
                    {"TypeID", type}, {"Date_", date}, {"Description", description}};
    if (time.isValid())
      row.insert(QStringLiteral("Time_"), time);
    addRow(QStringLiteral("ACTIVITY"), row);
  }
};

TEST_F(MiscTools, DuplicateActivityDeletion) {
  const QDate d(2024, 5, 1);
  const QTime nine(9, 0), ten(10, 0);
  // Listing 7: three equal rows (the second and third go), one at another time (kept).
  activity(1, 7, 20, "V", d, nine, "Viewing");
  activity(2, 7, 20, "V", d, nine, "Viewing");
  activity(3, 7, 20, "V", d, nine, "Viewing");
  activity(4, 7, 20, "V", d, ten, "Viewing");
  // Another description or contact: kept.
  activity(5, 7, 20, "V", d, nine, "Second viewing");
  activity(6, 7, 21, "V", d, nine, "Viewing");
  // Listing 0: only the pass over contacts sees them.
  activity(7, 0, 30, "N", d, nine, "Called");
  activity(8, 0, 30, "N", d, nine, "Called");
  // No listing and no contact: neither pass touches them.
  activity(9, 0, 0, "N", d, nine, "Orphan");
  activity(10, 0, 0, "N", d, nine, "Orphan");
  ASSERT_EQ(activities().size(), 10);

  MiscReports passes;
  const TDuplicateResult r = DeleteDuplicateActivity(passes);
  EXPECT_EQ(r.ListingPass, 2);
  EXPECT_EQ(r.ContactPass, 1);
  EXPECT_FALSE(r.Cancelled);
  // Each pass reads every row there is, the bar starting again for the second.
  EXPECT_EQ(passes.done.count(0), 2);
  const qsizetype second = passes.done.lastIndexOf(0);
  EXPECT_EQ(passes.done.mid(0, second), (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(passes.done.mid(second), (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(passes.snapshot().total, 8);
  EXPECT_EQ(activities(), (QStringList{"1", "10", "4", "5", "6", "7", "9"}));

  // Run again: nothing more is a duplicate.
  const TDuplicateResult again = DeleteDuplicateActivity();
  EXPECT_EQ(again.ListingPass + again.ContactPass, 0);
}

// Runs of copies longer than the walk's first windows: each run keeps its first row, whichever
// window its copies fall in, and a table open meanwhile counts what is left.
TEST_F(MiscTools, DuplicatesAcrossTheWalksWindows) {
  const QDate d(2024, 5, 1);
  for (int i = 0; i < 150; ++i)
    activity(i + 1, 7, 20, "V", d.addDays(i / 3), QTime(9, 0),
             QStringLiteral("Visit %1").arg(i / 3).toLatin1().constData());
  db::Table open(QStringLiteral("ACTIVITY"));
  open.open();
  ASSERT_EQ(open.recordCount(), 150);
  const TDuplicateResult r = DeleteDuplicateActivity();
  EXPECT_EQ(r.ListingPass, 100);
  EXPECT_EQ(r.ContactPass, 0);
  QStringList kept;
  for (int i = 0; i < 150; i += 3)
    kept << QString::number(i + 1);
  kept.sort();
  EXPECT_EQ(activities(), kept);
  EXPECT_EQ(open.recordCount(), 50);
}

TEST_F(MiscTools, DuplicateDeletionStopsWhenCancelled) {
  const QDate d(2024, 5, 1);
  activity(1, 7, 20, "V", d, QTime(9, 0), "Viewing");
  activity(2, 7, 20, "V", d, QTime(9, 0), "Viewing");
  MiscReports progress(1);  // Cancel once the first row is read
  const TDuplicateResult r = DeleteDuplicateActivity(progress);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(activities().size(), 2) << "the first row read changes nothing";
}

TEST_F(MiscTools, ListedActivitiesOncePerListingWithADate) {
  fixedPermission();
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}, {"ListDate", QDate(2024, 2, 1)}, {"Vendor", 40}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "A2"}});
  addRow("LISTINGS", {{"Code", 3}, {"Ref", "A3"}, {"ListDate", QDate(2024, 2, 3)}, {"Vendor", 41}});
  activity(500, 3, 41, "N", QDate(2024, 2, 3), QTime(), "Listed");

  const TListedResult first = GenerateListedActivity();
  EXPECT_EQ(first.Added, 1);
  EXPECT_EQ(first.NoListDate, 1);
  EXPECT_EQ(first.AlreadyPresent, 1);
  EXPECT_EQ(ListedResultText(first),
            QStringLiteral("Activity Added: 1, Listings with no Listed Date: 1, Activity Already Present: 1"));
  db::Table t(QStringLiteral("ACTIVITY"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Listing"), 1));
  EXPECT_EQ(t.field("Description").asString(), QStringLiteral("Listed"));
  EXPECT_EQ(t.field("Date_").asDate(), QDate(2024, 2, 1));
  EXPECT_EQ(t.field("Contact").asInteger(), 40);
  EXPECT_EQ(t.field("Completed").asString(), QStringLiteral("Y"));
  EXPECT_EQ(t.field("TypeID").asString(), QStringLiteral("N"));
  EXPECT_GT(t.field("Code").asInteger(), 0) << "the activity rule gave it a code";

  const TListedResult second = GenerateListedActivity();
  EXPECT_EQ(second.Added, 0);
  EXPECT_EQ(second.AlreadyPresent, 2);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 2);
}

TEST_F(MiscTools, ListedActivitiesStopWhenCancelledKeepingThoseAdded) {
  fixedPermission();
  for (int code : {1, 2, 3})
    addRow("LISTINGS", {{"Code", code},
                        {"Ref", QStringLiteral("A%1").arg(code)},
                        {"ListDate", QDate(2024, 2, code)},
                        {"Vendor", 40 + code}});
  MiscReports progress(1);  // Cancel once the first listing is done
  const TListedResult r = GenerateListedActivity(progress);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Added, 1);
  EXPECT_EQ(progress.done, (QList<qint64>{1}));
  EXPECT_EQ(progress.snapshot().total, 3);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 1);
  // Run again: the rest are added, the one kept is not added twice.
  const TListedResult rest = GenerateListedActivity();
  EXPECT_EQ(rest.Added, 2);
  EXPECT_EQ(rest.AlreadyPresent, 1);
}

TEST_F(MiscTools, AdvertFixClearsNumbersOfAdvertsWithoutAPaper) {
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 1}, {"AdNo", 11}});                      // paper NULL
  addRow("ADTEXT", {{"Code", 2}, {"Listing", 1}, {"AdNo", 12}, {"AdPaper", ""}});     // empty
  addRow("ADTEXT", {{"Code", 3}, {"Listing", 1}, {"AdNo", 13}, {"AdPaper", "HER"}});  // kept
  addRow("ADTEXT", {{"Code", 4}, {"Listing", 1}, {"AdPaper", ""}});                   // no number
  EXPECT_EQ(ClearStrayAdvertNumbers(), 2);
  db::Table t(QStringLiteral("ADTEXT"));
  t.open();
  QStringList after;
  for (t.first(); !t.eof(); t.next())
    after << QStringLiteral("%1=%2")
                 .arg(t.field("Code").asInteger())
                 .arg(t.field("AdNo").isNull() ? QStringLiteral("null") : t.field("AdNo").asString());
  after.sort();
  EXPECT_EQ(after, (QStringList{"1=null", "2=null", "3=13", "4=null"}));
  EXPECT_EQ(ClearStrayAdvertNumbers(), 0);
}

TEST(ActivityPurgeSql, KindsFromTheFixedLetters) {
  const struct {
    const char *name;
    TPurgeRequest request;
    const char *sql;
  } cases[] = {
      {"count all",
       {QDate(2022, 1, 1), false, {}, true},
       "select count(*) as activitycount from activity\nwhere date_ <= :pdate"},
      {"delete all", {QDate(2022, 1, 1), false, {3}, false}, "delete from activity\nwhere date_ <= :pdate"},
      {"letters and alterations",
       {QDate(2022, 1, 1), true, {3, 7}, true},
       "select count(*) as activitycount from activity\nwhere date_ <= :pdate\n and TypeID in ('L', 'F')"},
      {"one kind",
       {QDate(2022, 1, 1), true, {0}, false},
       "delete from activity\nwhere date_ <= :pdate\n and TypeID in ('V')"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PurgeSql(c.request), QLatin1String(c.sql)) << c.name;
  EXPECT_EQ(DefaultPurgeDate(QDate(2024, 3, 15)), QDate(2022, 3, 15));
}

TEST_F(MiscTools, PurgeCountsThenDeletesUpToItsDay) {
  activity(1, 1, 1, "L", QDate(2021, 12, 31), QTime(), "old letter");
  activity(2, 1, 1, "F", QDate(2022, 1, 1), QTime(), "alteration on the day");
  activity(3, 1, 1, "V", QDate(2021, 6, 1), QTime(), "old visit");
  activity(4, 1, 1, "L", QDate(2022, 1, 2), QTime(), "newer letter");
  TPurgeRequest r{QDate(2022, 1, 1), true, {3, 7}, true};
  EXPECT_EQ(RunActivityPurge(r), 2);
  EXPECT_EQ(activities().size(), 4) << "counting deletes nothing";
  r.Count = false;
  EXPECT_EQ(RunActivityPurge(r), 2);
  EXPECT_EQ(activities(), (QStringList{"3", "4"}));
  EXPECT_EQ(RunActivityPurge(TPurgeRequest{QDate(2030, 1, 1), true, {}, false}), -1);
  EXPECT_EQ(activities().size(), 2);
  EXPECT_EQ(RunActivityPurge(TPurgeRequest{QDate(2030, 1, 1), false, {}, false}), 2);
}

TEST_F(MiscTools, ReUploadForgetsOneProfileBoundAsAValue) {
  const QDateTime when(QDate(2024, 1, 1), QTime(9, 0));
  addRow("PHOTOSONLINE",
         {{"ProfileName", "O'Brien's site"}, {"ListingRef", "A1"}, {"PhotoNumber", 1}, {"WhenUploaded", when}});
  addRow("PHOTOSONLINE",
         {{"ProfileName", "O'Brien's site"}, {"ListingRef", "A1"}, {"PhotoNumber", 2}, {"WhenUploaded", when}});
  addRow("PHOTOSONLINE", {{"ProfileName", "Portal"}, {"ListingRef", "A1"}, {"PhotoNumber", 1}, {"WhenUploaded", when}});
  EXPECT_EQ(PhotosOnlineProfiles(), (QStringList{"O'Brien's site", "Portal"}));
  EXPECT_EQ(ForgetPhotosOnline(QStringLiteral("O'Brien's site")), 2);
  EXPECT_EQ(PhotosOnlineProfiles(), (QStringList{"Portal"}));
}

TEST_F(MiscTools, ResaveRunsTheRecordRuleOnEveryRow) {
  fixedPermission();
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 1}, {"Text", QString("one\x01two")}});
  addRow("ADTEXT", {{"Code", 2}, {"Listing", 2}, {"Text", "plain"}});
  MiscReports seen;
  EXPECT_EQ(ResaveTable(TResaveKind::Adtext, seen), 2);
  EXPECT_EQ(seen.done, (QList<qint64>{1, 2}));
  EXPECT_EQ(seen.snapshot().total, 2);
  db::Table t(QStringLiteral("ADTEXT"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Listing"), 1));
  EXPECT_EQ(t.field("Text").asString(), QStringLiteral("onetwo")) << "the advert rule removed the control character";
  EXPECT_EQ(t.field("ChangeDate").asDate(), QDate(2024, 3, 15));
  // Cancelled after the first row: the second keeps its old state.
  MiscReports stop(1);
  EXPECT_EQ(ResaveTable(TResaveKind::Adtext, stop), 1);
  EXPECT_EQ(ResaveCaption(TResaveKind::Contact).Caption, QStringLiteral("ReSave contact records"));
}

class VisionPhotos : public MiscTools {
protected:
  void SetUp() override {
    MiscTools::SetUp();
    ASSERT_TRUE(source.isValid());
  }
  void put(const QString &name, const QByteArray &bytes) {
    QFile f(source.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray jpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    return EncodeJpeg(image, {});
  }
  TVisionPhotoResult load() {
    TVisionPhotoRun run;
    run.Source = source.path();
    run.Pictures = pictures.path();
    run.AbortOnError = [this](const QString &ref, const QString &error) {
      errors << ref + QStringLiteral(": ") + error;
      return false;
    };
    return LoadVisionPhotos(run);
  }
  QTemporaryDir source;
  QStringList errors;
};

TEST_F(VisionPhotos, ConvertsJpegsAndLeavesWhatItMayNotTouch) {
  put(QStringLiteral("house.JPG"), jpeg(1280, 960));
  put(QStringLiteral("notes.txt"), "text");
  put(QStringLiteral("plan.png"), "png");
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QFile x(outside.filePath(QStringLiteral("x.jpg")));
  ASSERT_TRUE(x.open(QIODevice::WriteOnly));
  x.write(jpeg(10, 10));
  x.close();
  const QString escape = QStringLiteral("../") + QDir(outside.path()).dirName() + QStringLiteral("/x.jpg");
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "V1"}, {"Pic1", "house.jpg"}});  // any case
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "V2"}, {"Pic1", "notes.txt"}});
  addRow("LISTINGS", {{"Code", 3}, {"Ref", "V3"}, {"Pic1", "plan.png"}});
  addRow("LISTINGS", {{"Code", 4}, {"Ref", "V4"}, {"Pic1", escape}});
  addRow("LISTINGS", {{"Code", 5}, {"Ref", "V5"}, {"Pic1", "missing.jpg"}});

  const TVisionPhotoResult r = load();
  EXPECT_FALSE(r.Refused);
  EXPECT_EQ(r.Converted, 1);
  const QImage converted(pictures.filePath(QStringLiteral("V1.jpg")));
  EXPECT_EQ(converted.size(), QSize(640, 480));
  EXPECT_FALSE(QFile::exists(source.filePath(QStringLiteral("house.JPG"))));
  EXPECT_TRUE(r.Log.contains(QStringLiteral("V1: Found Photo house.jpg (Converted!)")));
  EXPECT_TRUE(r.Log.contains(QStringLiteral("Deleted house.jpg")));
  EXPECT_EQ(errors, (QStringList{"V3: Image is not a Jpeg or BMP"}));
  EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("x.jpg")))) << "a name outside the folder is refused";
  EXPECT_FALSE(QFile::exists(pictures.filePath(QStringLiteral("V4.jpg"))));
  EXPECT_EQ(r.Log.last(), QStringLiteral("Files Remaining: notes.txt,plan.png"));
}

// The listing's reference names the picture: one that is no plain file name writes nothing and
// keeps the Vision file; a ".bmp" photo 1 of the listing, which would hide the new ".jpg", goes.
TEST_F(VisionPhotos, ReferenceIsThePictureNameAndTheNewJpegIsPhotoOne) {
  put(QStringLiteral("one.jpg"), jpeg(800, 600));
  put(QStringLiteral("two.jpg"), jpeg(800, 600));
  const QString escape = QStringLiteral("sub/W2");
  ASSERT_TRUE(QDir(pictures.path()).mkpath(QStringLiteral("sub")));
  QFile old(pictures.filePath(QStringLiteral("W1.bmp")));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "W1"}, {"Pic1", "one.jpg"}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", escape}, {"Pic1", "two.jpg"}});

  const TVisionPhotoResult r = load();
  EXPECT_EQ(r.Converted, 1);
  EXPECT_EQ(CheckForPicOther(QStringLiteral("W1"), pictures.path(), 1), pictures.filePath(QStringLiteral("W1.jpg")));
  EXPECT_FALSE(QFile::exists(pictures.filePath(QStringLiteral("sub/W2.jpg"))));
  EXPECT_TRUE(QFile::exists(source.filePath(QStringLiteral("two.jpg"))));
  EXPECT_TRUE(r.Log.contains(escape + QStringLiteral(": Skipped Photo two.jpg (") + PictureNameProblem(escape) + u')'))
      << r.Log.join(u'\n').toStdString();
}

TEST_F(VisionPhotos, MissingFoldersChangeNothing) {
  put(QStringLiteral("a.jpg"), jpeg(10, 10));
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "V1"}, {"Pic1", "a.jpg"}});
  TVisionPhotoRun run;
  run.Source = source.path() + QStringLiteral("/nowhere");
  run.Pictures = pictures.path();
  TVisionPhotoResult r = LoadVisionPhotos(run);
  EXPECT_TRUE(r.Refused);
  EXPECT_EQ(r.Log.last(),
            QStringLiteral("Problem with Vision Pictures Path, check ini settings and that directory exists"));
  run.Source = source.path();
  run.Pictures = QString();
  r = LoadVisionPhotos(run);
  EXPECT_TRUE(r.Refused);
  EXPECT_EQ(r.Log.last(), QStringLiteral("Problem with Pics1"));
  EXPECT_TRUE(QFile::exists(source.filePath(QStringLiteral("a.jpg"))));
}

TEST_F(MiscTools, AgentNamesTranslateInAnyCaseAndUnknownOnesWaitForACode) {
  addRow("AGENTCODETRANSLATION", {{"ExternalAgentName", "John Smith"}, {"VendaraAgentCode", "JS"}});
  db::Table t(QStringLiteral("AGENTCODETRANSLATION"));
  t.open();
  EXPECT_EQ(TranslateAgentCode(t, QStringLiteral("JOHN SMITH")), QStringLiteral("JS"));
  EXPECT_EQ(TranslateAgentCode(t, QStringLiteral("Mary Jones")), QString());
  EXPECT_EQ(TranslateAgentCode(t, QStringLiteral("mary jones")), QString());
  EXPECT_EQ(rows(QStringLiteral("AGENTCODETRANSLATION")), 2);
  ASSERT_TRUE(t.locate(QStringLiteral("ExternalAgentName"), QStringLiteral("Mary Jones")));
  EXPECT_TRUE(t.field("VendaraAgentCode").asString().isEmpty());
}

TEST_F(MiscTools, StreetsAlreadyInTheAreaAreNotOfferedInAnyCase) {
  addRow("PROPERTY", {{"Code", 1}, {"Street", "Main Road"}});
  addRow("PROPERTY", {{"Code", 2}, {"Street", "Beach Road"}});
  addRow("PROPERTY", {{"Code", 3}, {"Street", "Beach Road"}});
  addRow("PROPERTY", {{"Code", 4}});
  const QStringList all = DistinctPropertyStreets();
  EXPECT_EQ(all, (QStringList{"Beach Road", "Main Road"}));
  EXPECT_EQ(AvailableStreets(all, {QStringLiteral("MAIN ROAD")}), (QStringList{"Beach Road"}));
  EXPECT_EQ(StreetsOfArea(AreaStreetsText({QStringLiteral("A St"), QStringLiteral("B St")})),
            (QStringList{"A St", "B St"}));
}

}  // namespace MiscToolsTest
}  // namespace kivo::test
