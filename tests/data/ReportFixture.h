// The report data module's world over a fresh data folder: salespeople, a pictures folder with the stand-in photo.
#pragma once

#include "DataFixture.h"

#include "common/KivoINIFile.h"
#include "data/RptDS.h"

#include <QImage>
#include <QTemporaryDir>

#include <tuple>

namespace kivo::test {

class ReportTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(pictures.isValid());
    QImage stand(8, 8, QImage::Format_RGB32);
    stand.fill(Qt::gray);
    ASSERT_TRUE(stand.save(pictures.filePath(QStringLiteral("nopicsp.bmp")), "BMP"));
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
    CreateUserPermission();
    setSystemField(QStringLiteral("Residential"), true);
    for (const auto &[code, link, surname] : {std::tuple{1, "O", "Office"}, std::tuple{2, "A", "Adams"},
                                              std::tuple{3, "B", "Brown"}, std::tuple{4, "C", "Clark"}})
      addRow(QStringLiteral("CONTACT"), {{"Code", code},
                                         {"LinkCode", QString::fromLatin1(link)},
                                         {"Surname", QString::fromLatin1(surname)},
                                         {"Status", "SP"}});
    // A buyer with a link code is no salesperson.
    addRow(QStringLiteral("CONTACT"), {{"Code", 5}, {"LinkCode", "Z"}, {"Surname", "Zed"}, {"Status", "B"}});
  }
  void TearDown() override {
    Free_ReportDS();
    ShellTest::TearDown();
  }

  // Puts a listing and its property among the report module's selected rows, in group 1.
  static void selectListing(int listing, int property) {
    TReportFields f;
    f.GroupId = 1;
    f.Item = listing;
    f.TypeID = QStringLiteral("L");
    f.Listing = listing;
    f.Prop = property;
    ReportDS()->AddTmpRow(f);
  }
  static QVariant systemValue(const QString &field) {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    return sys.field(field).value();
  }

  QTemporaryDir pictures;
};

}  // namespace kivo::test
