// The TradeMe exporter over the report module's selected listings: the data file, the log shown
// at the end, the pictures sent only when changed, and the checks before anything is written.
#include "WhenShown.h"
#include "data/ReportFixture.h"

#include "ScriptedDialogs.h"

#include "common/IniFile.h"
#include "data/listings/GalleryDS.h"
#include "listings/TradeMeExporter.h"
#include "ui/ViewText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace kivo;

namespace trademeexportertest {

// One agent lists three properties, each taking another way through the exporter: TM1 is complete,
// TM2 lacks a suburb and a price, and TM3 is an auction whose category has no row. Tests add
// pictures and read what lands in the out folder.
class TradeMeExporterTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test writes without a
    // folder.
    ASSERT_TRUE(out.isValid());
    // The mobile number is split into "021" and "1234567". The work number has no valid prefix: it
    // goes out whole as "065551234" after an empty prefix field, and is logged as an error for
    // each listing.
    addRow("CONTACT", {{"Code", 20},
                       {"LinkCode", "T"},
                       {"Surname", "Tui"},
                       {"Status", "SP"},
                       {"EMail", "tui@example.test"},
                       {"Ph1", "021 123 4567"},
                       {"Ph1Type", "M"},
                       {"Ph2", "(06) 555 1234"},
                       {"Ph2Type", "W"}});
    // The two letters of the TradeMe code become two fields, so "RH" is written as "R","H".
    addRow("LISTINGCATEGORY", {{"ShortCode", "R"}, {"Description", "Residential"}, {"TradeMe", "RH"}});
    // A blank code still gives "S","S" for this category, whereas ZZ of TM3, which has no row at
    // all, gives two empty fields.
    addRow("LISTINGCATEGORY", {{"ShortCode", "SR"}, {"Description", "Section"}, {"TradeMe", ""}});
    Create_ReportDS();
    ReportDS()->ClearTmp();
    listing(1, "TM1", "R", "T", 450000, 1181);
    listing(2, "TM2", "SR", "T", 0, 0);
    listing(3, "TM3", "ZZ", "T", 900000, 7);
  }
  void listing(int code, const char *ref, const char *category, const char *listBy, int price, int suburbId) {
    addRow("LISTINGS", {{"Code", code},
                        {"Ref", ref},
                        {"Property", 100 + code},
                        {"Category", category},
                        {"ListBy", listBy},
                        {"CurrPrice", price},
                        {"ListType", code == 3 ? "AUC" : "EX"},
                        {"PriceComment", "Offers over $400,000"},
                        {"TradeMeFeatured", code == 1 ? "Y" : "N"}});
    // The property's code is the listing's plus 100, the same link the listing row holds. A suburb
    // of 0 counts as none, which TM2 uses to get its message.
    addRow("PROPERTY", {{"Code", 100 + code}, {"St_No", "7"}, {"Street", "Kauri Road"}, {"TradeMeSuburbID", suburbId}});
    selectListing(code, 100 + code);
  }
  void picture(const QString &relative) {
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The folder is made first, since saving an image does not create "Pic2" by itself.
    QDir().mkpath(QFileInfo(pictures.filePath(relative)).absolutePath());
    ASSERT_TRUE(image.save(pictures.filePath(relative), "JPG"));
  }
  TradeMeExportSettings settings() {
    TradeMeExportSettings s;
    // Company, office, provider, in that order. Company and provider also name the picture files,
    // as in PRV_CO1_TM1-01.jpg.
    s.ids = {"CO1", "OF2", "PRV"};
    s.profileName = "TRADEME";
    s.folder = out.path();
    return s;
  }
  QTemporaryDir out;
};

TEST_F(TradeMeExporterTest, WritesHeaderAndOneLinePerListingAndShowsTheLog) {
  picture("TM1.jpg");
  picture("Pic2/TM1.jpg");
  // Picture 2 went online after it was last written: not sent again.
  addRow("PHOTOSONLINE", {{"ProfileName", "TRADEME"},
                          {"ListingRef", "TM1"},
                          {"PhotoNumber", 2},
                          {"WhenUploaded", QDateTime::currentDateTime().addSecs(60)}});
  TfTradeMeExporter form;
  form.Prepare(settings());
  form.show();
  QString shown;
  // Set up before the click, because the log window opens while the click is still being handled.
  // Its text has to be copied before it is closed.
  test::whenShown<TfVewTextFile>([&shown](TfVewTextFile *v) {
    shown = v->Text();
    QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton);
  });
  QTest::mouseClick(form.findChild<QPushButton *>("bbBegin"), Qt::LeftButton);

  QFile file(form.DataFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file is decoded from Windows-1252 and split at CR LF, so a plain LF would leave lines
  // joined and the count wrong.
  const QStringList lines = decodeWindows1252(file.readAll()).split("\r\n");
  ASSERT_EQ(lines.size(), 5);  // header, three listings, nothing after the last CR LF
  EXPECT_EQ(lines[0], TradeMeHeader());
  EXPECT_TRUE(lines[1].startsWith("\"TM1\",\"CO1\",\"OF2\",\"R\",\"H\",")) << lines[1].toStdString();
  // The phone fields, the e-mail address and the suburb 1181 are checked as one run, which fixes
  // their order as well as their values.
  EXPECT_TRUE(lines[1].contains(",\"021\",\"1234567\",\"\",\"065551234\",\"tui@example.test\",\"2\",\"1181\","))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(",\"PRV\",\"\",\"\",\"\",\"\",\"\",\"\",\"Y\""));
  EXPECT_TRUE(lines[2].startsWith("\"TM2\",\"CO1\",\"OF2\",\"S\",\"S\",")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].startsWith("\"TM3\",\"CO1\",\"OF2\",\"\",\"\",")) << lines[3].toStdString();
  // For a price of 900000 the field just before the reference holds 1000000, while the price
  // itself is written unchanged after the "A" that the list type AUC becomes.
  EXPECT_TRUE(lines[3].contains(",\"1000000\",\"TM3\",")) << lines[3].toStdString();
  EXPECT_TRUE(lines[3].contains(",\"A\",\"900000\",")) << lines[3].toStdString();
  EXPECT_EQ(lines[4], QString());

  // Only picture 1 is written: the online mark of picture 2 lies 60 seconds ahead, so it is later
  // than the file.
  EXPECT_EQ(QDir(out.path()).entryList({"*.jpg"}, QDir::Files), QStringList{"PRV_CO1_TM1-01.jpg"});
  EXPECT_TRUE(shown.contains("(06) 555 1234 does not have a valid prefix for agent T")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("TM2 does not have a TradeMe suburb ID"));
  // The notes about TM2's suburb and price are logged but not counted, which is why Errors() below
  // stays at 3.
  EXPECT_TRUE(shown.contains("TM2 does not have a search price"));
  EXPECT_FALSE(shown.contains("TM1 does not have"));
  EXPECT_EQ(form.Errors(), 3);  // one bad work phone per listing
}

// The publishing run calls Execute under the window's own modal loop: the run ends it by itself.
TEST_F(TradeMeExporterTest, ExecuteClosesTheWindowWhenTheRunEnds) {
  picture("TM1.jpg");
  test::whenShown<TfVewTextFile>(
      [](TfVewTextFile *v) { QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton); });
  TfTradeMeExporter form;
  // Empty until the watcher has reported, which lets the test tell "not yet" from "gave up".
  std::optional<bool> closedByItself;
  // A hidden window is not enough, since the form is also hidden before Execute shows it. The
  // count of 3 proves that the listings were handled.
  test::whenReady([&form] { return !form.isVisible() && form.Count() == 3; },
                  [&form] {
                    if (form.isVisible())
                      form.done(QDialog::Rejected);  // the guard: never hang
                  },
                  closedByItself);
  EXPECT_TRUE(form.Execute(settings()));
  // The watcher may report only after Execute has returned, so the event loop runs for up to 15
  // seconds more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return closedByItself.has_value(); }, 15000));
  EXPECT_TRUE(*closedByItself) << "the window stayed open after the run";
  EXPECT_FALSE(form.Cancelled());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  QFile file(form.DataFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(decodeWindows1252(file.readAll()).split("\r\n").size(), 5);
  EXPECT_EQ(QDir(out.path()).entryList({"*.jpg"}, QDir::Files), QStringList{"PRV_CO1_TM1-01.jpg"});
}

// A file that cannot be written is reported, the window stays for the user to close, and the
// run does not count as done.
TEST_F(TradeMeExporterTest, ExecuteAfterAWriteFailureIsNotASuccess) {
  test::whenShown<TfVewTextFile>(
      [](TfVewTextFile *v) { QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton); });
  test::ScriptedDialogs d;
  d.expect("message", "Could not write");
  TradeMeExportSettings s = settings();
  // The parent folder does not exist either, so the data file cannot be opened. The last check
  // shows that the exporter does not create the folder itself.
  s.folder = out.filePath("missing/folder");
  TfTradeMeExporter form;
  std::optional<bool> reported;
  // All three conditions are needed: the message was shown, the window is still there, and the run
  // is over. Only then is the window closed, as a user would do it.
  test::whenReady([&d, &form] { return d.saw("message", "Could not write") && form.isVisible() && !form.Running(); },
                  [&form] { form.aClose()->trigger(); }, reported);
  EXPECT_FALSE(form.Execute(s));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }, 15000));
  EXPECT_TRUE(*reported);
  EXPECT_FALSE(QFileInfo::exists(s.folder));
}

// Whether a picture goes again is the Gallery module's answer: the publishing run's module through
// the hook and the exporter's own module give the same file and the same pictures, for a listing
// with a picture marked online after it was written and one with none marked.
struct OnlineCase {
  const char *name;
  // True sets the onlineSince hook; false leaves it unset, so the exporter has to look the mark up
  // by itself.
  bool throughGallery;
};
class TradeMeExporterOnlineTest : public TradeMeExporterTest, public ::testing::WithParamInterface<OnlineCase> {};
TEST_P(TradeMeExporterOnlineTest, PicturesMarkedOnlineAreNotSentAgain) {
  picture("TM1.jpg");
  picture("Pic2/TM1.jpg");
  picture("TM3.jpg");
  picture("Pic2/TM3.jpg");
  // One minute ahead, so that the mark is later than the files just written.
  const QDateTime later = QDateTime::currentDateTime().addSecs(60);
  addRow("PHOTOSONLINE",
         {{"ProfileName", "TRADEME"}, {"ListingRef", "TM1"}, {"PhotoNumber", 1}, {"WhenUploaded", later}});
  // The same picture for another profile says nothing about this one.
  addRow("PHOTOSONLINE",
         {{"ProfileName", "OTHER"}, {"ListingRef", "TM3"}, {"PhotoNumber", 1}, {"WhenUploaded", later}});
  // Declared before the settings and the form, so it outlives the hook that holds a reference to
  // it.
  T__dmGallery gallery;
  TradeMeExportSettings s = settings();
  if (GetParam().throughGallery)
    s.onlineSince = [&gallery](const QString &ref, int n) { return gallery.PhotoOnlineSince("TRADEME", ref, n); };
  test::whenShown<TfVewTextFile>(
      [](TfVewTextFile *v) { QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton); });
  TfTradeMeExporter form;
  form.Prepare(s);
  form.show();
  QTest::mouseClick(form.findChild<QPushButton *>("bbBegin"), Qt::LeftButton);
  // Only TM1's first picture is held back. Both of TM3's go, as its mark belongs to the profile
  // OTHER.
  EXPECT_EQ(QDir(out.path()).entryList({"*.jpg"}, QDir::Files, QDir::Name),
            (QStringList{"PRV_CO1_TM1-02.jpg", "PRV_CO1_TM3-01.jpg", "PRV_CO1_TM3-02.jpg"}));
  // The header and three listings. Unlike the split file, the list has no empty entry at the end.
  ASSERT_EQ(form.Lines().size(), 4);
  EXPECT_TRUE(form.Lines()[1].startsWith("\"TM1\",")) << form.Lines()[1].toStdString();
  EXPECT_TRUE(form.Lines()[3].startsWith("\"TM3\",")) << form.Lines()[3].toStdString();
}
INSTANTIATE_TEST_SUITE_P(Rule, TradeMeExporterOnlineTest,
                         ::testing::Values(OnlineCase{"ThroughTheRunsGallery", true},
                                           OnlineCase{"ThroughItsOwnModule", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// One set of ids that must be refused, with the full text of the expected error.
struct BlankCase {
  const char *name;
  TradeMeIds ids;
  const char *message;
};
class TradeMeExporterBlankTest : public TradeMeExporterTest, public ::testing::WithParamInterface<BlankCase> {};
TEST_P(TradeMeExporterBlankTest, StopsBeforeWriting) {
  TfTradeMeExporter form;
  TradeMeExportSettings s = settings();
  s.ids = GetParam().ids;
  // Execute must throw before it shows a window or a log, as nothing here would close one. An
  // exception of another type would leave the block and fail the test.
  try {
    form.Execute(s);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
  EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
  // With the provider "../PRV" the data file would land beside the work folder, where the folder
  // listing above would not show it.
  EXPECT_FALSE(QFileInfo::exists(out.filePath("../PRV.dat")));
}
// With office and company both blank, the office message is expected, which fixes the order of the
// checks.
INSTANTIATE_TEST_SUITE_P(
    Ids, TradeMeExporterBlankTest,
    ::testing::Values(BlankCase{"NoOffice", {"CO1", "", "PRV"}, "TradeMe OfficeID cannot be blank"},
                      BlankCase{"NoCompany", {"", "OF2", "PRV"}, "TradeMe CompanyID cannot be blank"},
                      BlankCase{"NeitherSaysOfficeFirst", {"", "", "PRV"}, "TradeMe OfficeID cannot be blank"},
                      // The ids come from the profile file and name the files written: they must
                      // not lead out of the work folder.
                      BlankCase{"ProviderClimbsOut",
                                {"CO1", "OF2", "../PRV"},
                                "The TradeMe ProviderID \"../PRV\" cannot name a file."},
                      BlankCase{"CompanyWithAFolder",
                                {"sub/CO1", "OF2", "PRV"},
                                "The TradeMe CompanyID \"sub/CO1\" cannot name a file."}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace trademeexportertest
