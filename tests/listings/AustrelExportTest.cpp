// The REAXML exporter over the report module's selected listings: categories from CODEDATA,
// suburbs through the translation table, both salespeople, pictures copied, the log shown.
#include "WhenShown.h"
#include "data/ReportFixture.h"

#include "listings/AustrelWizard.h"
#include "ui/ViewText.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace kivo;

namespace austrelexporttest {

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
    addRow("CODEDATA", {{"Code", 9101},
                        {"TypeID", "CATEGORY"},
                        {"Short", "LB"},
                        {"Description", "Lifestyle"},
                        {"ExtraString1", "Rural,Lifestyle"}});
    addRow("SUBURBTRANSLATION",
           {{"Suburb", "Levin"}, {"AllvaneSuburb", "Levin Central"}, {"AllvaneRegion", "Manawatu"}});
    Create_ReportDS();
    ReportDS()->ClearTmp();
    listing(1, "AX1", "LB", "S", "Levin");
    listing(2, "AX2", "QQ", "W", "Foxton");
  }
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
  QTemporaryDir out;
};

TEST_F(AustrelExportTest, DocumentCarriesEachListingAndPicturesAreCopied) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::green);
  ASSERT_TRUE(image.save(pictures.filePath("AX1.jpg"), "JPG"));
  QDir(pictures.path()).mkdir("Pic2");
  ASSERT_TRUE(image.save(pictures.filePath("Pic2/AX1.bmp"), "BMP"));

  TfAustrelExport form;
  QStringList sources, targets;
  form.Prepare({"office", "secret", "AGENT7", "ALLVANE", out.path(), QString(), QString(),
                QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))},
               &sources, &targets);
  form.show();
  QString shown;
  test::whenShown<TfVewTextFile>([&shown](TfVewTextFile *v) {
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
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(kinds, (QStringList{"rural/sold", "residential/withdrawn"}));
  EXPECT_EQ(suburbs, (QStringList{"Levin Central", "Foxton"}));
  EXPECT_EQ(names.size(), 3);  // two salespeople on the first listing, one on the second
  EXPECT_EQ(imgs, QStringList{"AX1-1.jpg"});
  EXPECT_EQ(targets, QStringList{"AX1-1.jpg"});
  EXPECT_EQ(sources.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(out.filePath("AX1-1.jpg")));
  EXPECT_TRUE(shown.contains("No Conversion for Category QQ Vendara will guess")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("AX2: Main Image Required"));
  EXPECT_FALSE(shown.contains("AX1: Main Image Required"));
}

}  // namespace austrelexporttest
