// The REAXML exporter over the report module's selected listings: categories from CODEDATA,
// suburbs through the translation table, both salespeople, pictures copied, the log shown.
#include "WhenShown.h"
#include "data/ReportFixture.h"

#include "data/listings/GalleryDS.h"
#include "listings/AustrelWizard.h"
#include "ui/ViewText.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>
#include <utility>

using namespace kivo;

namespace austrelexporttest {

// Exports two selected listings through the REAXML exporter's window and checks the document, the
// copied pictures and the log. SetUp stores the lookup rows and the listings AX1 and AX2, which
// differ in category, status, suburb and number of salespeople. A test prepares the form and
// clicks bbBegin, or calls Execute, which starts the run itself. A successful run shows its log in
// a second window that has to be closed, so that step is arranged before the run starts.
class AustrelExportTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(out.isValid());
    addRow("CONTACT", {{"Code", 20},
                       {"LinkCode", "T"},
                       {"Surname", "Tui"},
                       {"Status", "SP"},
                       {"Ph1", "06 555 0000"},
                       {"Ph1Type", "F"},
                       {"Ph2", "021 555 2222"},
                       {"Ph2Type", "M"}});
    // Gives LB its export category through ExtraString1. QQ has no such row on purpose, so AX2
    // takes the path without a conversion.
    addRow("CODEDATA", {{"Code", 9101},
                        {"TypeID", "CATEGORY"},
                        {"Short", "LB"},
                        {"Description", "Lifestyle"},
                        {"ExtraString1", "Rural,Lifestyle"}});
    // Only Levin is translated; Foxton has no row and must come out as it stands.
    addRow("SUBURBTRANSLATION",
           {{"Suburb", "Levin"}, {"AllvaneSuburb", "Levin Central"}, {"AllvaneRegion", "Manawatu"}});
    Create_ReportDS();
    // Empties the selection before the two listing() calls below add to it.
    ReportDS()->ClearTmp();
    listing(1, "AX1", "LB", "S", "Levin");
    listing(2, "AX2", "QQ", "W", "Foxton");
  }
  // Stores a listing with its property and selects it for export. The property's code is 100 above
  // the listing's, so listing 1 uses property 101, and only listing 1 gets a second salesperson.
  void listing(int code, const char *ref, const char *category, const char *status, const char *suburb) {
    addRow("LISTINGS", {{"Code", code},
                        {"Ref", ref},
                        {"Property", 100 + code},
                        {"Category", category},
                        {"Status", status},
                        {"ListBy", "T"},
                        {"ListBy2", code == 1 ? "A" : ""},
                        {"CurrPrice", 500000},
                        {"Bedrooms", 3}});
    addRow("PROPERTY", {{"Code", 100 + code},
                        {"St_No", "7"},
                        {"Street", "Kauri Road"},
                        {"Suburb", suburb},
                        {"District", "Horowhenua"},
                        {"Bathrooms", 1}});
    selectListing(code, 100 + code);
  }
  // Runs the exporter as the publishing run's screen does, by hand, into `folder`: the document
  // and the img file names in it.
  std::pair<QByteArray, QStringList> run(const QString &folder, TExportPhotoOnline::Hook onlineSince) {
    TfAustrelExport form;
    // The time is fixed, so two runs over the same data can be compared byte for byte.
    AustrelExportSettings s{"office", "secret",  "AGENT7",  "ALLVANE",
                            folder,   QString(), QString(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    // An empty hook leaves the question of what is already online to the exporter's own module.
    s.onlineSince = std::move(onlineSince);
    form.Prepare(s);
    form.show();
    // The click on bbBegin does not return until the log window is closed, so the closing is
    // arranged first.
    test::whenShown<TfVewTextFile>(
        [](TfVewTextFile *v) { QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton); });
    QTest::mouseClick(form.findChild<QPushButton *>("bbBegin"), Qt::LeftButton);
    QStringList imgs;
    QXmlStreamReader xml(form.Document());
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("img"))
        imgs << xml.attributes().value("file").toString();
    return {form.Document(), imgs};
  }
  // Writes a small real JPEG and makes its folder if needed. A file directly under the pictures
  // folder is picture 1; one under Pic3 is picture 3.
  void jpeg(const QString &relative) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    QDir().mkpath(QFileInfo(pictures.filePath(relative)).absolutePath());
    ASSERT_TRUE(image.save(pictures.filePath(relative), "JPG"));
  }
  QTemporaryDir out;
};

TEST_F(AustrelExportTest, DocumentCarriesEachListingAndPicturesAreCopied) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::green);
  ASSERT_TRUE(image.save(pictures.filePath("AX1.jpg"), "JPG"));
  QDir(pictures.path()).mkdir("Pic2");
  // Picture 2 exists only as a BMP. The lists expected below hold AX1-1.jpg alone, so it is
  // neither named in the document nor copied.
  ASSERT_TRUE(image.save(pictures.filePath("Pic2/AX1.bmp"), "BMP"));

  TfAustrelExport form;
  QStringList sources, targets;
  form.Prepare({"office", "secret", "AGENT7", "ALLVANE", out.path(), QString(), QString(),
                QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))},
               &sources, &targets);
  form.show();
  QString shown;
  test::whenShown<TfVewTextFile>([&shown](TfVewTextFile *v) {
    // The text is taken before the close, while the window surely still exists.
    shown = v->Text();
    QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton);
  });
  QTest::mouseClick(form.findChild<QPushButton *>("bbBegin"), Qt::LeftButton);

  const QByteArray doc = form.Document();
  EXPECT_TRUE(doc.contains("<!DOCTYPE propertyList SYSTEM \"http://reaxml.realestate.com.au/propertyList.dtd\">"));
  QXmlStreamReader xml(doc);
  QStringList kinds, suburbs, names, imgs;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement())
      continue;
    const QString n = xml.name().toString();
    if (n == "rural" || n == "residential")
      kinds << n + "/" + xml.attributes().value("status").toString();
    else if (n == "suburb")
      suburbs << xml.readElementText();
    else if (n == "name")
      names << xml.readElementText();
    else if (n == "img")
      imgs << xml.attributes().value("file").toString();
  }
  // atEnd is also true after a parse error, so without this check a broken document would just
  // look like a short one.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // LB became rural through its CODEDATA row and QQ fell back to residential; the statuses S and W
  // came out as sold and withdrawn.
  EXPECT_EQ(kinds, (QStringList{"rural/sold", "residential/withdrawn"}));
  EXPECT_EQ(suburbs, (QStringList{"Levin Central", "Foxton"}));
  EXPECT_EQ(names.size(), 3);  // two salespeople on the first listing, one on the second
  EXPECT_EQ(imgs, QStringList{"AX1-1.jpg"});
  EXPECT_EQ(targets, QStringList{"AX1-1.jpg"});
  EXPECT_EQ(sources.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(out.filePath("AX1-1.jpg")));
  // The log names the category without a conversion and the listing without a picture. AX1 has its
  // picture, so the same message must not appear for it.
  EXPECT_TRUE(shown.contains("No Conversion for Category QQ Vendara will guess")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("AX2: Main Image Required"));
  EXPECT_FALSE(shown.contains("AX1: Main Image Required"));
}

// Whether a picture goes again is the Gallery module's answer: the publishing run's module through
// the hook and the exporter's own module write the same document for a listing with a picture
// marked online after it was written and one with a picture marked only for another profile.
TEST_F(AustrelExportTest, PicturesMarkedOnlineAreLeftOutTheSameThroughEitherModule) {
  jpeg("AX1.jpg");
  jpeg("Pic3/AX1.jpg");
  jpeg("AX2.jpg");
  // A minute ahead, so the mark is later than the picture files just written, however coarse their
  // file times are.
  const QDateTime later = QDateTime::currentDateTime().addSecs(60);
  addRow("PHOTOSONLINE",
         {{"ProfileName", "ALLVANE"}, {"ListingRef", "AX1"}, {"PhotoNumber", 1}, {"WhenUploaded", later}});
  // The same kind of mark under another profile, which must not hold AX2's picture back.
  addRow("PHOTOSONLINE",
         {{"ProfileName", "OTHER"}, {"ListingRef", "AX2"}, {"PhotoNumber", 1}, {"WhenUploaded", later}});

  // A folder of its own, so the files listed in out at the end come from the second run alone.
  QTemporaryDir viaGallery;
  T__dmGallery gallery;
  const auto [galleryDoc, galleryImgs] = run(
      viaGallery.path(), [&gallery](const QString &ref, int n) { return gallery.PhotoOnlineSince("ALLVANE", ref, n); });
  const auto [ownDoc, ownImgs] = run(out.path(), {});
  // Picture 1 of AX1 is left out as already online. Picture 3 keeps its own number and does not
  // move up to AX1-1.
  EXPECT_EQ(galleryImgs, (QStringList{"AX1-3.jpg", "AX2-1.jpg"}));
  EXPECT_EQ(ownImgs, galleryImgs);
  EXPECT_EQ(ownDoc, galleryDoc);
  EXPECT_EQ(QDir(out.path()).entryList({"*.jpg"}, QDir::Files, QDir::Name), (QStringList{"AX1-3.jpg", "AX2-1.jpg"}));
}

// The publishing run calls Execute under the window's own modal loop: the run ends it by itself.
TEST_F(AustrelExportTest, ExecuteClosesTheWindowWhenTheRunEnds) {
  jpeg("AX1.jpg");
  test::whenShown<TfVewTextFile>(
      [](TfVewTextFile *v) { QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton); });
  TfAustrelExport form;
  // Empty means the watcher has not reported yet, which differs from a report that the window
  // stayed open.
  std::optional<bool> closedByItself;
  // A form that is not visible may simply not be shown yet, so the condition also needs both
  // listings counted.
  test::whenReady([&form] { return !form.isVisible() && form.Count() == 2; },
                  [&form] {
                    if (form.isVisible())
                      form.done(QDialog::Rejected);  // the guard: never hang
                  },
                  closedByItself);
  QStringList sources, targets;
  EXPECT_TRUE(form.Execute({"office", "secret", "AGENT7", "ALLVANE", out.path(), QString(), QString(),
                            QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))},
                           &sources, &targets));
  // The watcher may report after Execute has returned. Waiting here also keeps the form and the
  // flag it refers to alive until then.
  ASSERT_TRUE(QTest::qWaitFor([&] { return closedByItself.has_value(); }, 15000));
  EXPECT_TRUE(*closedByItself) << "the window stayed open after the run";
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(targets, QStringList{"AX1-1.jpg"});
  EXPECT_TRUE(form.Document().contains("AX1-1.jpg"));
}

// A picture that cannot be copied fails the run: the window closes by itself and says why, and the
// run is not taken for a cancel.
TEST_F(AustrelExportTest, APictureThatCannotBeCopiedFailsTheRunAndClosesTheWindow) {
  jpeg("AX1.jpg");
  // This folder is never created, so the first picture has nowhere to go.
  const QString missingFolder = out.filePath(QStringLiteral("not-there"));
  TfAustrelExport form;
  std::optional<bool> closedByItself;
  // Both listings are counted even in a run that fails, so the same condition works here. No log
  // window is expected this time, and nothing is arranged to close one.
  test::whenReady([&form] { return !form.isVisible() && form.Count() == 2; },
                  [&form] {
                    if (form.isVisible())
                      form.done(QDialog::Rejected);  // the guard: never hang
                  },
                  closedByItself);
  EXPECT_FALSE(form.Execute({"office", "secret", "AGENT7", "ALLVANE", missingFolder, QString(), QString(),
                             QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closedByItself.has_value(); }, 15000));
  EXPECT_TRUE(*closedByItself) << "the window stayed open after the failure";
  // Execute returns false here; these checks establish that the reason is the failed copy, named
  // by its file, and not a cancel.
  EXPECT_FALSE(form.Cancelled());
  EXPECT_TRUE(form.Failure().startsWith(QStringLiteral("Could not copy"))) << form.Failure().toStdString();
  EXPECT_TRUE(form.Failure().contains(QStringLiteral("AX1-1.jpg")));
}

}  // namespace austrelexporttest
