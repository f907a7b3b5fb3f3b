// The photo checks run before the Gallery narrows to rows with photos: HasPhoto of the listings,
// the sales' and their properties' Picture names against the pictures folder.
#include "ListDataFixture.h"

#include "data/listings/GalleryPhotoCheck.h"

#include "db/Table.h"

namespace kivo::test {
namespace GalleryPhotoCheckTest {

class GalleryPhotoCheck : public ListDataTest {
protected:
  static QString text(const char *table, int code, const char *field) {
    db::Table t{QLatin1String(table)};
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), code)) << table << ' ' << code;
    return t.field(QLatin1String(field)).asString().trimmed();
  }
  static QVariant value(const char *table, int code, const char *field) {
    db::Table t{QLatin1String(table)};
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), code)) << table << ' ' << code;
    return t.field(QLatin1String(field)).value();
  }
};

TEST_F(GalleryPhotoCheck, ListingsHasPhotoFollowsTheFiles) {
  addPicture(QStringLiteral("A0001.jpg"));
  addPicture(QStringLiteral("A0003.bmp"));
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "A0001"}, {"HasPhoto", false}});  // wrong: has one
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "A0002"}});                       // empty: always written
  addRow("LISTINGS", {{"Code", 3}, {"Ref", "A0003"}, {"HasPhoto", true}});   // right already
  addRow("LISTINGS", {{"Code", 4}, {"Ref", "A0004"}, {"HasPhoto", true}});   // wrong: has none
  QStringList statuses;
  const TPhotoCheckResult done = CheckListingPhotos([&](const QString &status) {
    statuses << status;
    return true;
  });
  EXPECT_EQ(done.Rows, 4);
  EXPECT_EQ(done.Updated, 3);
  EXPECT_EQ(statuses,
            (QStringList{"A0001 required updating", "A0002 required updating", "", "A0004 required updating"}));
  EXPECT_TRUE(value("LISTINGS", 1, "HasPhoto").toBool());
  EXPECT_FALSE(value("LISTINGS", 2, "HasPhoto").isNull());
  EXPECT_FALSE(value("LISTINGS", 2, "HasPhoto").toBool());
  EXPECT_TRUE(value("LISTINGS", 3, "HasPhoto").toBool());
  EXPECT_FALSE(value("LISTINGS", 4, "HasPhoto").toBool());
  // A second run finds nothing to do.
  EXPECT_EQ(CheckListingPhotos().Updated, 0);
}

TEST_F(GalleryPhotoCheck, ListingCheckStopsWhenCancelled) {
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "A0001"}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "A0002"}});
  const TPhotoCheckResult done = CheckListingPhotos([](const QString &) { return false; });
  EXPECT_TRUE(done.Cancelled);
  EXPECT_EQ(done.Rows, 1);
  EXPECT_TRUE(value("LISTINGS", 2, "HasPhoto").isNull());
}

TEST_F(GalleryPhotoCheck, SalesAndPropertiesShareAPresentPicture) {
  addPicture(QStringLiteral("RS1.jpg"));
  addPicture(QStringLiteral("P2.jpg"));
  addPicture(QStringLiteral("RS3.jpg"));
  addPicture(QStringLiteral("rs5.jpg"));  // any case
  for (int code = 1; code <= 5; ++code)
    addRow("PROPERTY", {{"Code", 100 + code}});
  // 1: empty Picture, a picture of its Ref: takes the Ref, and lends it to its property.
  addRow("SALES", {{"Code", 1}, {"Ref", "RS1"}, {"Property", 101}});
  // 2: Picture gone, no Ref picture: emptied, then takes its property's.
  addRow("SALES", {{"Code", 2}, {"Ref", "RS2"}, {"Picture", "GONE"}, {"Property", 102}});
  db::Table prop(QStringLiteral("PROPERTY"));
  prop.open();
  ASSERT_TRUE(prop.locate(QStringLiteral("Code"), 102));
  prop.edit();
  prop.field(QStringLiteral("Picture")).setAsString(QStringLiteral("P2"));
  ASSERT_TRUE(prop.post());
  prop.close();
  // 3: present; its property has none: the property takes it.
  addRow("SALES", {{"Code", 3}, {"Ref", "X3"}, {"Picture", "RS3"}, {"Property", 103}});
  // 4: nothing anywhere: stays empty.
  addRow("SALES", {{"Code", 4}, {"Ref", "RS4"}, {"Property", 104}});
  // 5: property not there.
  addRow("SALES", {{"Code", 5}, {"Ref", "RS5"}, {"Property", 999}});
  const TPhotoCheckResult done = CheckSalesPhotos();
  EXPECT_EQ(done.Rows, 5);
  EXPECT_EQ(text("SALES", 1, "Picture"), QStringLiteral("RS1"));
  EXPECT_EQ(text("PROPERTY", 101, "Picture"), QStringLiteral("RS1"));
  EXPECT_EQ(text("SALES", 2, "Picture"), QStringLiteral("P2"));
  EXPECT_EQ(text("PROPERTY", 102, "Picture"), QStringLiteral("P2"));
  EXPECT_EQ(text("SALES", 3, "Picture"), QStringLiteral("RS3"));
  EXPECT_EQ(text("PROPERTY", 103, "Picture"), QStringLiteral("RS3"));
  EXPECT_EQ(text("SALES", 4, "Picture"), QString());
  EXPECT_EQ(text("PROPERTY", 104, "Picture"), QString());
  EXPECT_EQ(text("SALES", 5, "Picture"), QStringLiteral("RS5"));
  EXPECT_EQ(done.Updated, 3);  // sales 1, 2 and 5 written
}

}  // namespace GalleryPhotoCheckTest
}  // namespace kivo::test
