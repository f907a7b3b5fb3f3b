// Photo links after a photo transfer was restored: listings, sales and their properties.
#include "data/ListDataFixture.h"

#include "maintenance/PhotoLinks.h"

#include "db/Table.h"

#include <QDir>

namespace kivo::test {
namespace PhotoLinksTest {

class PhotoLinks : public ListDataTest {
protected:
  static QVariant value(const char *table, int code, const char *field) {
    db::Table t{QLatin1String(table)};
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), code)) << table << ' ' << code;
    return t.field(QLatin1String(field)).value();
  }
  static QString text(const char *table, int code, const char *field) {
    return value(table, code, field).toString().trimmed();
  }
  void addPicture2(const QString &fileName) {
    ASSERT_TRUE(QDir(pictures.path()).mkpath(QStringLiteral("Pic2")));
    QFile f(pictures.filePath(QStringLiteral("Pic2/") + fileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
};

TEST(PictureBaseName, EitherSeparatorAndNoExtension) {
  const struct {
    const char *path, *base;
  } cases[] = {
      {"c:\\pics1\\pic2\\AB12.jpg", "AB12"}, {"/home/kivo/pics1/pic2/AB12.jpg", "AB12"},
      {"c:/pics1\\mixed/AB12.BMP", "AB12"},  {"AB12", "AB12"},
      {"AB12.old.jpg", "AB12.old"},          {"c:\\pics1\\", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PictureBaseName(QLatin1String(c.path)), QLatin1String(c.base)) << c.path;
}

TEST_F(PhotoLinks, AFileOfAListingAndASaleUpdatesBoth) {
  addPicture(QStringLiteral("abc123.jpg"));  // restored in the archive's lower case
  addRow("PROPERTY", {{"Code", 201}});
  addRow("PROPERTY", {{"Code", 202}, {"Picture", "GONE"}});
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "ABC123"}, {"Property", 201}});
  addRow("SALES", {{"Code", 1}, {"Ref", "ABC123"}, {"Picture", "GONE"}, {"Property", 202}});
  TPicturesFolder store;
  const TLinkResult done = LinkRestoredPhotos({pictures.filePath(QStringLiteral("abc123.jpg"))}, store);
  EXPECT_EQ(done.Listings, 1);
  EXPECT_EQ(done.Sales, 1);
  EXPECT_TRUE(value("LISTINGS", 1, "HasPhoto").toBool());
  EXPECT_EQ(text("PROPERTY", 201, "Picture"), QStringLiteral("ABC123"));
  EXPECT_EQ(text("SALES", 1, "Picture"), QStringLiteral("ABC123"));
  EXPECT_EQ(text("PROPERTY", 202, "Picture"), QStringLiteral("ABC123"));
}

TEST_F(PhotoLinks, HasPhotoFollowsPictureOneOnly) {
  addPicture2(QStringLiteral("P2ONLY.jpg"));  // a second picture without the first
  addPicture(QStringLiteral("BOTH.jpg"));
  addPicture2(QStringLiteral("BOTH.jpg"));
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "P2ONLY"}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "BOTH"}, {"HasPhoto", false}});
  TPicturesFolder store;
  LinkRestoredPhotos({QStringLiteral("c:\\pics1\\pic2\\p2only.jpg"), QStringLiteral("c:\\pics1\\pic2\\both.jpg")},
                     store);
  EXPECT_FALSE(value("LISTINGS", 1, "HasPhoto").isNull());
  EXPECT_FALSE(value("LISTINGS", 1, "HasPhoto").toBool());
  EXPECT_TRUE(value("LISTINGS", 2, "HasPhoto").toBool());
}

TEST_F(PhotoLinks, NamesUpToTheRefWidthAreLinkedAndLongerOnesPassedOver) {
  addPicture(QStringLiteral("ABCDEFGHIJKL.jpg"));   // 12: the width of Ref
  addPicture(QStringLiteral("ABCDEFGHIJKLM.jpg"));  // 13
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "ABCDEFGHIJKL"}});
  TPicturesFolder store;
  const TLinkResult done = LinkRestoredPhotos(
      {pictures.filePath(QStringLiteral("ABCDEFGHIJKL.jpg")), pictures.filePath(QStringLiteral("ABCDEFGHIJKLM.jpg"))},
      store);
  EXPECT_EQ(done.Names, 1);
  EXPECT_TRUE(value("LISTINGS", 1, "HasPhoto").toBool());
}

TEST_F(PhotoLinks, NoFilesOrUnknownNamesChangeNothing) {
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}});
  TPicturesFolder store;
  EXPECT_EQ(LinkRestoredPhotos({}, store).Names, 0);
  const TLinkResult done = LinkRestoredPhotos({QStringLiteral("/x/ZZ9.jpg")}, store);
  EXPECT_EQ(done.Names, 1);
  EXPECT_EQ(done.Listings + done.Sales + done.Properties, 0);
  EXPECT_TRUE(value("LISTINGS", 1, "HasPhoto").isNull());
}

}  // namespace PhotoLinksTest
}  // namespace kivo::test
