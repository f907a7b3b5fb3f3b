// The photo checks run before the Gallery narrows to rows with photos: HasPhoto of the listings,
// the sales' and their properties' Picture names against the pictures folder.
#include "ListDataFixture.h"

#include "data/listings/GalleryPhotoCheck.h"

#include "db/DbError.h"
#include "db/Table.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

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

// Sales of one property in code order: each sees the property's picture as the sales before it
// left it, as stored (the property's Picture is narrower than the sale's).
TEST_F(GalleryPhotoCheck, SalesOfOnePropertySeeEachOthersChanges) {
  addPicture(QStringLiteral("LONGNAME12.jpg"));
  addPicture(QStringLiteral("RS13.jpg"));
  addRow("PROPERTY", {{"Code", 201}});
  addRow("SALES", {{"Code", 11}, {"Ref", "X11"}, {"Picture", "LONGNAME12"}, {"Property", 201}});  // lends it, cut
  addRow("SALES", {{"Code", 12}, {"Ref", "X12"}, {"Property", 201}});  // the cut name is no picture
  addRow("SALES", {{"Code", 13}, {"Ref", "X13"}, {"Picture", "RS13"}, {"Property", 201}});  // lends its own
  addRow("SALES", {{"Code", 14}, {"Ref", "X14"}, {"Property", 201}});                       // takes it
  const TPhotoCheckResult done = CheckSalesPhotos();
  EXPECT_EQ(done.Rows, 4);
  EXPECT_EQ(done.Updated, 1);
  EXPECT_EQ(text("SALES", 11, "Picture"), QStringLiteral("LONGNAME12"));
  EXPECT_EQ(text("SALES", 12, "Picture"), QString());
  EXPECT_EQ(text("SALES", 13, "Picture"), QStringLiteral("RS13"));
  EXPECT_EQ(text("SALES", 14, "Picture"), QStringLiteral("RS13"));
  EXPECT_EQ(text("PROPERTY", 201, "Picture"), QStringLiteral("RS13"));
  // A second run gives sale 12 the picture its property has now.
  EXPECT_EQ(CheckSalesPhotos().Updated, 1);
  EXPECT_EQ(text("SALES", 12, "Picture"), QStringLiteral("RS13"));
}

// The check writes a sale as a post would: an edit of it read before the check is refused as a
// conflict afterwards; a sale changed elsewhere after the check read it keeps that change.
TEST_F(GalleryPhotoCheck, ChangesMadeElsewhereMeanwhileStay) {
  addPicture(QStringLiteral("RS1.jpg"));
  addPicture(QStringLiteral("RS2.jpg"));
  addRow("SALES", {{"Code", 1}, {"Ref", "RS1"}});
  addRow("SALES", {{"Code", 2}, {"Ref", "RS2"}, {"Picture", "GONE"}});
  db::Table editor(QStringLiteral("SALES"));
  editor.open();
  ASSERT_TRUE(editor.locate(QStringLiteral("Code"), 1));
  editor.edit();
  editor.field(QStringLiteral("Ref")).setAsString(QStringLiteral("RS1A"));
  bool first = true;
  const TPhotoCheckResult done = CheckSalesPhotos([&](const QString &) {
    if (first) {  // another workstation, while the check is at sale 1
      db::Table other(QStringLiteral("SALES"));
      other.open();
      EXPECT_TRUE(other.locate(QStringLiteral("Code"), 2));
      other.edit();
      other.field(QStringLiteral("Picture")).setAsString(QStringLiteral("MINE"));
      EXPECT_TRUE(other.post());
      first = false;
    }
    return true;
  });
  EXPECT_EQ(done.Rows, 2);
  EXPECT_EQ(done.Updated, 1);
  EXPECT_EQ(text("SALES", 1, "Picture"), QStringLiteral("RS1"));
  EXPECT_EQ(text("SALES", 2, "Picture"), QStringLiteral("MINE"));
  EXPECT_THROW(editor.post(), db::DbError);
}

// A pictures folder that exists but cannot be listed, which a root test run cannot make on disk.
class UnreadablePictures final : public TPictureStore {
public:
  QString Folder() const override { return QStringLiteral("/somewhere/pics1/"); }
  FolderState State() override { return Unreadable; }
  bool HasPicture(const QString &, int) override { return false; }
  void Refresh() override {}
};

// Every Picture and HasPhoto value, to show a refused check changed nothing.
QStringList photoColumns() {
  QStringList out;
  for (const char *table : {"SALES", "PROPERTY", "LISTINGS"}) {
    db::Table t{QLatin1String(table)};
    t.open();
    const QString field =
        QLatin1String(table) == QLatin1String("LISTINGS") ? QStringLiteral("HasPhoto") : QStringLiteral("Picture");
    for (t.first(); !t.eof(); t.next())
      out << QStringLiteral("%1 %2 %3")
                 .arg(QLatin1String(table), t.field(QStringLiteral("Code")).asString(),
                      t.field(field).isNull() ? QStringLiteral("<null>") : t.field(field).asString());
  }
  return out;
}

TEST_F(GalleryPhotoCheck, PicturesMatchInAnyCaseAndJpegsAloneMakeTheList) {
  addPicture(QStringLiteral("ab12.JPG"));  // no ".bmp" anywhere in the folder
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "AB12"}, {"HasPhoto", false}});
  addRow("PROPERTY", {{"Code", 101}});
  addRow("SALES", {{"Code", 1}, {"Ref", "AB12"}, {"Property", 101}});  // empty Picture, a JPEG of its Ref
  addRow("SALES", {{"Code", 2}, {"Ref", "CD34"}});                     // empty Picture stays empty
  EXPECT_EQ(CheckSalesPhotos().Updated, 1);
  EXPECT_EQ(text("SALES", 1, "Picture"), QStringLiteral("AB12"));
  EXPECT_EQ(text("PROPERTY", 101, "Picture"), QStringLiteral("AB12"));
  EXPECT_EQ(text("SALES", 2, "Picture"), QString());
  EXPECT_EQ(CheckListingPhotos().Updated, 1);
  EXPECT_TRUE(value("LISTINGS", 1, "HasPhoto").toBool());
}

TEST_F(GalleryPhotoCheck, AFolderThatCannotBeTrustedChangesNothing) {
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "AB12"}, {"HasPhoto", true}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "CD34"}});
  addRow("PROPERTY", {{"Code", 101}, {"Picture", "AB12"}});
  addRow("SALES", {{"Code", 1}, {"Ref", "AB12"}, {"Picture", "AB12"}, {"Property", 101}});
  const QStringList before = photoColumns();
  const QString file = pictures.filePath(QStringLiteral("not-a-folder"));
  QFile(file).open(QIODevice::WriteOnly);
  struct Case {
    const char *what;
    QString folder;  // empty: the unreadable stand-in
    bool salesRefused, listingsRefused;
  };
  for (const Case &c : {Case{"missing", pictures.filePath(QStringLiteral("gone")), true, true},
                        Case{"a file", file, true, true}, Case{"unreadable", QString(), true, true},
                        Case{"empty", pictures.filePath(QStringLiteral("empty")), true, false}}) {
    SCOPED_TRACE(c.what);
    if (!c.listingsRefused)
      continue;  // an empty folder is a true answer for the listings: shown below
    UnreadablePictures unreadable;
    TPicturesFolder folder(c.folder);
    TPictureStore &store = c.folder.isEmpty() ? static_cast<TPictureStore &>(unreadable) : folder;
    const TPhotoCheckResult sales = CheckSalesPhotos(store);
    EXPECT_EQ(sales.Refused, c.salesRefused);
    EXPECT_EQ(sales.Rows, 0);
    EXPECT_FALSE(sales.Reason.isEmpty());
    const TPhotoCheckResult listings = CheckListingPhotos(store);
    EXPECT_TRUE(listings.Refused);
    EXPECT_EQ(photoColumns(), before);
  }
  // An empty folder: the sales check refuses; the listing check rightly finds no photos.
  ASSERT_TRUE(QDir().mkpath(pictures.filePath(QStringLiteral("empty"))));
  TPicturesFolder empty(pictures.filePath(QStringLiteral("empty")));
  EXPECT_EQ(empty.State(), TPictureStore::Empty);
  const TPhotoCheckResult sales = CheckSalesPhotos(empty);
  EXPECT_TRUE(sales.Refused);
  EXPECT_TRUE(sales.Reason.contains(QStringLiteral("holds no pictures"))) << sales.Reason.toStdString();
  EXPECT_EQ(photoColumns(), before);
  const TPhotoCheckResult listings = CheckListingPhotos(empty);
  EXPECT_FALSE(listings.Refused);
  EXPECT_FALSE(value("LISTINGS", 1, "HasPhoto").toBool());
}

TEST_F(GalleryPhotoCheck, AFolderWithoutReadRightsIsUnreadable) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "every folder is readable to root";
  const QString folder = pictures.filePath(QStringLiteral("locked"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile(folder + QStringLiteral("/A1.jpg")).open(QIODevice::WriteOnly);
  QFile::setPermissions(folder, QFileDevice::WriteOwner);
  TPicturesFolder store(folder);
  EXPECT_EQ(store.State(), TPictureStore::Unreadable);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace GalleryPhotoCheckTest
}  // namespace kivo::test
