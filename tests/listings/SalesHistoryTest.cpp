// The sales history on Listing Enquiry's module: "Show Sale" opens it on the found sale, photos 2
// to 5 of the sale's picture name, the photo menu's offers, paste refusals and the paste itself,
// deleting the main photo, the Image Manager's name, unlinking the map.
#include "ListingEnquiryFixture.h"
#include "ScriptedDialogs.h"
#include "services/ServiceStandIns.h"

#include "data/listings/KivoStdListDataSet.h"
#include "listings/SalesHistory.h"
#include "services/ListingScreens.h"
#include "ui/DBPic.h"
#include "ui/DateSelector2.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>

namespace kivo::test {
namespace SalesHistoryTest {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Eq;
using ::testing::Return;
using ::testing::SetArgReferee;

class SalesHistoryTest : public ListingEnquiryTest {
protected:
  void SetUp() override {
    ListingEnquiryTest::SetUp();
    // Ends in a slash, so the tests can append file names directly.
    root = pictures.path() + QLatin1Char('/');
    QImage photo(24, 16, QImage::Format_RGB32);
    photo.fill(qRgb(9, 99, 199));
    // The same name is saved in the main folder and in Pic2, so sale 900 has photos 1 and 2 but no
    // photos 3 to 5.
    ASSERT_TRUE(photo.save(root + "RS900.jpg", "JPG"));
    ASSERT_TRUE(QDir(root).mkpath("Pic2"));
    ASSERT_TRUE(photo.save(root + "Pic2/RS900.jpg", "JPG"));
    ASSERT_TRUE(photo.save(root + "MAP00001.jpg", "JPG"));
    // The map's name is kept on the property, not on the sale.
    db::Query::execSql("KIVO", "UPDATE PROPERTY SET Map = :map WHERE Code = :code",
                       {{"map", "MAP00001"}, {"code", 201}});
    addRow("SALES", {{"Code", 900}, {"Ref", "L00101"}, {"Picture", "RS900"}, {"SalePrice", 450000}, {"Property", 201}});
    // The counterpart to sale 900: no picture name, and a property that is given no map.
    addRow("SALES", {{"Code", 901}, {"Ref", "X901"}, {"SalePrice", 300000}, {"Property", 202}});
  }
  void TearDown() override {
    // The form works on the module's tables, so it goes before the base class takes those down.
    FreeSalesHistory();
    // The clipboard belongs to the whole application; a picture left on it would switch Paste on
    // in a later test.
    QApplication::clipboard()->clear();
    ListingEnquiryTest::TearDown();
  }
  // The sales history on the enquiry's module, standing on that sale.
  TSalesHistory &history(int sale) {
    // Moves the module's own sales table to the sale first and then shows the form on it. A second
    // call moves the same form to another sale, so references and widgets taken earlier stay
    // usable until FreeSalesHistory().
    db::Table &sales = dm().sales;
    if (!sales.isActive())
      sales.open();
    // Reads the table again, so that rows a test has added since it was opened can be located.
    sales.refresh();
    EXPECT_TRUE(sales.locate(QStringLiteral("Code"), sale));
    ShowSalesHistory(QString::number(sale), &dm());
    return *SalesHistory();
  }
  static QAction *item(QMenu *menu, const char *name) {
    QAction *a = menu->findChild<QAction *>(QLatin1String(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Gives the value in the module's current record, including an edit not yet posted; stored() is
  // used where the saved row matters.
  QString salePicture() { return dm().sales.field(QStringLiteral("Picture")).asString().trimmed(); }

  QString root;
};

TEST_F(SalesHistoryTest, ShowSaleOpensTheSalesHistoryOnTheFoundSale) {
  // Listing 101 is marked as sold before the form opens; sale 900 is the one with its property,
  // 201.
  db::Query::execSql("KIVO", "UPDATE LISTINGS SET Status = :status WHERE Code = :code",
                     {{"status", "S"}, {"code", 101}});
  form();
  dm().sales.refresh();
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  ASSERT_TRUE(button("sbShowSale")->isEnabled());
  button("sbShowSale")->click();
  TSalesHistory *shown = SalesHistory();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  // The cast gives both pointers the same base type before their addresses are compared.
  EXPECT_EQ(shown->ListData(), static_cast<TKivoStdListData *>(&dm()));
  EXPECT_EQ(dm().sales.field(QStringLiteral("Code")).asInteger(), 900);
  // Looks just for "450", so the way the form groups or decorates 450000 does not matter.
  EXPECT_TRUE(shown->findChild<QLineEdit *>("dbeSalePrice")->text().contains(QLatin1String("450")));
  // Not the Gallery's module: no tick.
  EXPECT_FALSE(shown->findChild<QWidget *>("TickNo")->isVisibleTo(shown));
  // The enquiry's sales follow no other table: a sale can be looked up.
  EXPECT_TRUE(shown->findChild<QAbstractButton *>("sbLookupSale")->isEnabled());
}

TEST_F(SalesHistoryTest, ExtraPhotosShowTheSaleNameInTheirFolders) {
  TSalesHistory &h = history(900);
  EXPECT_TRUE(h.Photo(1)->GetPictureFileName().endsWith(QLatin1String("/RS900.jpg")));
  EXPECT_TRUE(h.Photo(2)->GetPictureFileName().endsWith(QLatin1String("Pic2/RS900.jpg")));
  // These photos would have the same name in their own folders, but no such file exists, so the
  // controls stay empty.
  for (int n = 3; n <= 5; ++n)
    EXPECT_TRUE(h.Photo(n)->GetPictureFileName().isEmpty()) << n;
  EXPECT_TRUE(h.Map()->GetPictureFileName().endsWith(QLatin1String("/MAP00001.jpg")));
  for (const char *name : {"DBPic1", "DBPic2", "DBPic3", "DBPic4", "DBPic5", "dbpMap"})
    EXPECT_NE(h.findChild<TDBPic *>(QLatin1String(name)), nullptr) << name;
}

TEST_F(SalesHistoryTest, PhotoMenuOffersWhatThePressedPhotoAllows) {
  TSalesHistory &h = history(900);
  // Paste depends on the clipboard at the moment the menu is prepared, so it is emptied first.
  QApplication::clipboard()->clear();
  QMenu *menu = h.PreparePhotoMenu(h.Photo(1));
  EXPECT_EQ(menu->objectName(), QStringLiteral("pmPicture"));
  EXPECT_TRUE(item(menu, "miEdit")->isEnabled());
  EXPECT_TRUE(item(menu, "miDeletePhoto")->isEnabled());
  EXPECT_TRUE(item(menu, "miCopy")->isEnabled());
  EXPECT_FALSE(item(menu, "miPaste")->isEnabled());
  // Only the presence of an image counts here; its pixels are left unset.
  QApplication::clipboard()->setImage(QImage(8, 8, QImage::Format_RGB32));
  // Prepares the same menu again for an empty photo, so the items are read through the pointer
  // taken above. Edit, delete and copy go off, and paste comes on.
  h.PreparePhotoMenu(h.Photo(3));
  EXPECT_FALSE(item(menu, "miEdit")->isEnabled());  // only the main photo
  EXPECT_FALSE(item(menu, "miDeletePhoto")->isEnabled());
  EXPECT_FALSE(item(menu, "miCopy")->isEnabled());
  EXPECT_TRUE(item(menu, "miPaste")->isEnabled());
}

TEST_F(SalesHistoryTest, PasteIsRefusedOnAPhotoAndWithoutAMainPicture) {
  QImage pasted(40, 30, QImage::Format_RGB32);
  pasted.fill(Qt::red);
  QApplication::clipboard()->setImage(pasted);
  TSalesHistory &h = history(900);
  script->expect(QStringLiteral("message"), QStringLiteral("A picture already exists, delete it first"));
  // PastePhoto() takes no argument: it works on the photo the menu was last prepared for, so this
  // call must come first.
  h.PreparePhotoMenu(h.Photo(2));
  h.PastePhoto();
  // Sale 901 has no main picture: no extra photo may come first.
  history(901);
  script->expect(QStringLiteral("message"),
                 QStringLiteral("There has to be a primary picture before you can add extra images"));
  h.PreparePhotoMenu(h.Photo(3));
  h.PastePhoto();
  EXPECT_TRUE(salePicture().isEmpty());
  // A refused paste must not even have put the sale into edit.
  EXPECT_EQ(dm().sales.state(), db::DatasetState::Browse);
  script->verify();
}

TEST_F(SalesHistoryTest, PasteIntoAnExtraPhotoMakesItsFolder) {
  QImage pasted(40, 30, QImage::Format_RGB32);
  pasted.fill(Qt::red);
  QApplication::clipboard()->setImage(pasted);
  TSalesHistory &h = history(900);
  // The set-up makes Pic2 but not Pic3, so the paste has to create the folder before it can save
  // the file.
  h.PreparePhotoMenu(h.Photo(3));
  h.PastePhoto();
  EXPECT_TRUE(QFile::exists(root + "Pic3/RS900.jpg"));
  EXPECT_FALSE(h.Photo(3)->GetPictureFileName().isEmpty());
  // An extra photo is stored under the sale's existing name, so the Picture field does not change.
  EXPECT_EQ(salePicture(), QStringLiteral("RS900"));
}

// A sale without a picture takes its name from its Ref, which names the listing: when that
// listing's photo is there, the pasted photo gets a name of its own and the listing's stays.
TEST_F(SalesHistoryTest, PasteOnASaleWithoutPictureNeverReplacesTheListingsPhoto) {
  // Differs from the pasted image in both size and colour, so overwriting it would change the
  // file's bytes.
  QImage listingPhoto(24, 16, QImage::Format_RGB32);
  listingPhoto.fill(Qt::blue);
  ASSERT_TRUE(listingPhoto.save(root + "L00100.jpg", "JPG"));
  const QByteArray listingBytes = [&] {
    QFile f(root + "L00100.jpg");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // Has no Picture but a Ref equal to the name of the photo just saved, which is the clash being
  // tested.
  addRow("SALES", {{"Code", 902}, {"Ref", "L00100"}, {"SalePrice", 350000}, {"Property", 200}});
  QImage pasted(40, 30, QImage::Format_RGB32);
  pasted.fill(Qt::red);
  QApplication::clipboard()->setImage(pasted);
  TSalesHistory &h = history(902);
  // Compared in capitals, because names that differ only in case mean the same file on a file
  // system that ignores case.
  EXPECT_NE(h.NewSalePictureName().toUpper(), QStringLiteral("L00100"));
  h.PreparePhotoMenu(h.Photo(1));
  h.PastePhoto();
  QFile f(root + "L00100.jpg");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), listingBytes) << "the listing's photo was replaced";
  const QString name = salePicture();
  EXPECT_FALSE(name.isEmpty());
  EXPECT_NE(name.toUpper(), QStringLiteral("L00100"));
  EXPECT_TRUE(QFile::exists(root + name + ".jpg")) << name.toStdString();
  // The Image Manager is offered the same new name.
  ::testing::NiceMock<ListingScreensStandIn> screens;
  ListingScreens *previous = setListingScreens(&screens);
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });
  // Drops the name the paste gave the sale, so the Image Manager has to be offered a new one
  // again.
  ASSERT_TRUE(dm().sales.cancel());
  EXPECT_CALL(screens, ShowImageManager(_, ::testing::Ne(QStringLiteral("L00100")), _)).WillOnce(Return(false));
  h.EditMainPhoto();
}

// Closing the sales history saves the sale and its property being edited there.
TEST_F(SalesHistoryTest, WithNoSaleTypingMakesNoRowAndNewStartsOne) {
  // Works on an empty SALES table, so there is no record for the fields to show or change.
  db::Query::execSql("KIVO", "DELETE FROM SALES");
  db::Table &salesShown = dm().sales;
  if (!salesShown.isActive())
    salesShown.open();
  salesShown.refresh();
  ASSERT_TRUE(salesShown.isEmpty());
  ShowSalesHistory(QString(), &dm());
  ASSERT_NE(SalesHistory(), nullptr);
  TSalesHistory &h = *SalesHistory();
  // Both counts are taken before any typing, to compare with after Post.
  const int sales = rows(QStringLiteral("SALES")), properties = rows(QStringLiteral("PROPERTY"));
  // The sale's own field and one of its property's.
  for (auto [name, text] : {std::pair{"dbeSalePrice", "450000"}, std::pair{"dbeStreet", "Remuera Road"}}) {
    auto *field = h.findChild<QLineEdit *>(QLatin1String(name));
    ASSERT_NE(field, nullptr) << name;
    QTest::keyClicks(field, QLatin1String(text));
    // Typing alone does not finish an edit, so the signal is sent by hand to give the field its
    // chance to write.
    Q_EMIT field->editingFinished();
    EXPECT_TRUE(field->isReadOnly()) << name;
    EXPECT_EQ(field->text(), QString()) << name;
  }
  // Neither table may have started a record because of the typing.
  EXPECT_EQ(dm().sales.state(), db::DatasetState::Browse);
  EXPECT_EQ(dm().propSales.state(), db::DatasetState::Browse);
  // Post with nothing under way must leave both tables as they were.
  h.findChild<QAbstractButton *>("DBNavigator1Post")->click();
  EXPECT_EQ(rows(QStringLiteral("SALES")), sales);
  EXPECT_EQ(rows(QStringLiteral("PROPERTY")), properties);

  // The screen's New starts a sale, and then its fields take typing.
  h.findChild<QAbstractButton *>("DBNavigator1New")->click();
  ASSERT_EQ(dm().sales.state(), db::DatasetState::Insert);
  auto *ref = h.findChild<QLineEdit *>("dbeListingReference");
  EXPECT_FALSE(ref->isReadOnly());
  QTest::keyClicks(ref, QStringLiteral("X905"));
  h.findChild<QAbstractButton *>("DBNavigator1Post")->click();
  // Counts only the row with the typed Ref, which shows that Post saved what was entered after
  // New.
  EXPECT_EQ(rows(QStringLiteral("SALES"), QStringLiteral("Ref = 'X905'")), 1);
}

TEST_F(SalesHistoryTest, CloseSavesTheSaleBeingEdited) {
  TSalesHistory &h = history(900);
  h.findChild<QAbstractButton *>("DBNavigator1Edit")->click();
  ASSERT_EQ(dm().sales.state(), db::DatasetState::Edit);
  dm().sales.field(QStringLiteral("SalePrice")).setAsFloat(470000);
  // Starts an edit on the property only if none is open yet, so the test holds whether or not
  // editing the sale also opened its property.
  if (dm().propSales.state() == db::DatasetState::Browse) {
    ASSERT_TRUE(dm().propSales.edit());
  }
  dm().propSales.field(QStringLiteral("Street")).setAsString(QStringLiteral("Sold Street"));
  h.findChild<QAbstractButton *>("bbClose")->click();
  EXPECT_FALSE(h.isVisible());
  EXPECT_EQ(dm().sales.state(), db::DatasetState::Browse);
  // Read from the stored rows, to show that both edits were posted and not just left in the
  // module.
  EXPECT_EQ(stored("SALES", 900, "SalePrice").toInt(), 470000);
  EXPECT_EQ(stored("PROPERTY", 201, "Street").toString(), QStringLiteral("Sold Street"));
}

TEST_F(SalesHistoryTest, DeletingTheMainPhotoClearsThePicture) {
  TSalesHistory &h = history(900);
  // The first answer is No, and neither the file nor the name may change.
  script->expect(QStringLiteral("message"), QStringLiteral("Delete Photo?")).answer(kivo::No);
  h.PreparePhotoMenu(h.Photo(1));
  h.DeletePhoto();
  EXPECT_TRUE(QFile::exists(root + "RS900.jpg"));
  EXPECT_EQ(salePicture(), QStringLiteral("RS900"));
  script->expect(QStringLiteral("message"), QStringLiteral("Delete Photo?")).answer(kivo::Yes);
  // The menu is not prepared again: photo 1 is still the one being worked on.
  h.DeletePhoto();
  EXPECT_FALSE(QFile::exists(root + "RS900.jpg"));
  // The file is already gone, while the cleared name is still in an edit that has not been posted.
  EXPECT_EQ(dm().sales.state(), db::DatasetState::Edit);
  EXPECT_TRUE(salePicture().isEmpty());
  // Photo 2 of the name stays: only the pressed control's file goes.
  EXPECT_TRUE(QFile::exists(root + "Pic2/RS900.jpg"));
}

// A sale's photo file that another record names (the listing whose Ref a new sale takes as its
// Picture, another sale with the same Picture) is never deleted from the sale: the main photo is
// only unlinked from the sale, and its property, and an extra photo stays where it is.
TEST_F(SalesHistoryTest, DeletingASharedPhotoKeepsTheOtherRecordsFile) {
  QImage photo(24, 16, QImage::Format_RGB32);
  photo.fill(Qt::green);
  ASSERT_TRUE(photo.save(root + "L00100.jpg", "JPG"));
  ASSERT_TRUE(photo.save(root + "Pic2/L00100.jpg", "JPG"));
  // A new sale of listing L00100 (property 200) took the listing's picture name.
  addRow("SALES", {{"Code", 903}, {"Ref", "L00100"}, {"Picture", "L00100"}, {"SalePrice", 350000}, {"Property", 200}});
  // Now the property names the photo too, besides the listing and the sale.
  db::Query::execSql("KIVO", "UPDATE PROPERTY SET Picture = :p WHERE Code = :code", {{"p", "L00100"}, {"code", 200}});
  // Another sale shows the same photo as sale 900.
  addRow("SALES", {{"Code", 904}, {"Ref", "X904"}, {"Picture", "RS900"}, {"SalePrice", 310000}, {"Property", 202}});
  struct Case {
    int sale;
    int photo;
    QString file;
    bool unlinked;  // the sale's Picture is cleared
  };
  // For each sale the extra photo comes before the main one. Unlinking the main photo clears the
  // Picture, and photo 2 is found by that same name.
  const Case cases[] = {
      {903, 2, "Pic2/L00100.jpg", false},
      {903, 1, "L00100.jpg", true},
      {900, 2, "Pic2/RS900.jpg", false},
      {900, 1, "RS900.jpg", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    TSalesHistory &h = history(c.sale);
    const QString before = salePicture();
    script->expect(QStringLiteral("message"), QStringLiteral("Delete Photo?")).answer(kivo::Yes);
    // Keeping an extra photo brings a second message; the main photo is unlinked without one.
    if (c.photo != 1)
      script->expect(QStringLiteral("message"), QStringLiteral("another record")).answer(kivo::Ok);
    h.PreparePhotoMenu(h.Photo(c.photo));
    h.DeletePhoto();
    EXPECT_TRUE(QFile::exists(root + c.file)) << "another record's photo was deleted";
    EXPECT_EQ(salePicture().isEmpty(), c.unlinked);
    if (!c.unlinked) {
      EXPECT_EQ(salePicture(), before);
    }
    // Unlinking leaves the sale in edit, so it is posted here for the stored row to be checked.
    if (dm().sales.state() != db::DatasetState::Browse) {
      ASSERT_TRUE(dm().sales.post());
    }
    EXPECT_EQ(stored("SALES", c.sale, "Picture").toString().trimmed().isEmpty(), c.unlinked);
    // Each case gets a new form, so nothing is carried over from the sale before it.
    FreeSalesHistory();
  }
  // Sale 904 shares the photo with sale 900 and must keep its name after 900 has been unlinked.
  EXPECT_EQ(stored("SALES", 904, "Picture").toString().trimmed(), QStringLiteral("RS900"));
}

TEST_F(SalesHistoryTest, ImageManagerGetsTheSaleNameAndItsAnswerIsKept) {
  ::testing::NiceMock<ListingScreensStandIn> screens;
  ListingScreens *previous = setListingScreens(&screens);
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });
  TSalesHistory &h = history(900);
  EXPECT_CALL(screens, ShowImageManager(Eq(root + "RS900.jpg"), Eq(QStringLiteral("RS900")), _))
      .WillOnce(DoAll(SetArgReferee<1>(QStringLiteral("RS900B")), Return(true)));
  h.findChild<QAbstractButton *>("bbIMan")->click();
  EXPECT_EQ(dm().sales.state(), db::DatasetState::Edit);
  EXPECT_EQ(salePicture(), QStringLiteral("RS900B"));
  // Nothing saved: nothing changes.
  ASSERT_TRUE(dm().sales.cancel());
  // GoogleMock tries the newest expectation first, so this call is answered with false.
  EXPECT_CALL(screens, ShowImageManager(_, _, _)).WillOnce(Return(false));
  h.EditMainPhoto();
  EXPECT_EQ(dm().sales.state(), db::DatasetState::Browse);
  EXPECT_EQ(salePicture(), QStringLiteral("RS900"));
}

TEST_F(SalesHistoryTest, UnlinkMapClearsOnlyTheName) {
  TSalesHistory &h = history(900);
  QMenu *menu = h.PrepareMapMenu();
  EXPECT_EQ(menu->objectName(), QStringLiteral("pmMap"));
  // The two items exclude each other: a linked map can be unlinked, and a new one can be fetched
  // only once the name is empty.
  EXPECT_TRUE(item(menu, "miUnlinkMap")->isEnabled());
  EXPECT_FALSE(item(menu, "miGetMap")->isEnabled());
  const QString question = QStringLiteral("This will unlink the map from this sale");
  // The question is asked twice, first answered No, which must leave the link in place.
  script->expect(QStringLiteral("message"), question).answer(kivo::No);
  h.UnlinkMap();
  EXPECT_EQ(dm().propSales.field(QStringLiteral("Map")).asString().trimmed(), QStringLiteral("MAP00001"));
  script->expect(QStringLiteral("message"), question).answer(kivo::Yes);
  h.UnlinkMap();
  EXPECT_TRUE(dm().propSales.field(QStringLiteral("Map")).asString().trimmed().isEmpty());
  // Unlinking takes the name off the property and leaves the map's file on disk.
  EXPECT_TRUE(QFile::exists(root + "MAP00001.jpg"));
  menu = h.PrepareMapMenu();
  EXPECT_FALSE(item(menu, "miUnlinkMap")->isEnabled());
  EXPECT_TRUE(item(menu, "miGetMap")->isEnabled());
}

TEST_F(SalesHistoryTest, GetMapLinksOnlyWhatTheMapWindowSaved) {
  TSalesHistory &h = history(901);  // property 202: 12 Main Street, no map
  EXPECT_TRUE(item(h.PrepareMapMenu(), "miGetMap")->isEnabled());
  QStringList asked;
  bool saved = false;
  // Takes the place of the map window: it notes what it was asked and returns the value of
  // `saved`. That is captured by reference, so changing it later changes the answer without
  // setting a new function.
  h.showMapZone = [&](const QString &target, const QString &caption, const QString &number, const QString &street) {
    asked = {target, caption, number, street};
    return saved;
  };
  h.GetMap();
  // MAP00001 is taken in the pictures folder, so the next free name is offered.
  EXPECT_EQ(asked, QStringList({root + "MAP00002.jpg", "Finding Map For: 12 Main Street", "12", "Main Street"}));
  // With false returned, the property is neither put into edit nor given a name.
  EXPECT_EQ(dm().propSales.state(), db::DatasetState::Browse);
  EXPECT_TRUE(dm().propSales.field(QStringLiteral("Map")).asString().trimmed().isEmpty());
  saved = true;
  // Goes through the menu item this time, which shows that it is connected to the same work as
  // GetMap().
  item(h.PrepareMapMenu(), "miGetMap")->trigger();
  EXPECT_EQ(dm().propSales.state(), db::DatasetState::Edit);
  EXPECT_EQ(dm().propSales.field(QStringLiteral("Map")).asString().trimmed(), QStringLiteral("MAP00002"));
}

TEST_F(SalesHistoryTest, RollingPicturesOnlyForASaleWithAMediaFolder) {
  QTemporaryDir media;
  ASSERT_TRUE(media.isValid());
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), media.path() + QLatin1Char('/'));
  // The media folder is named after the sale's Ref, here L00101 for sale 900.
  ASSERT_TRUE(QDir(media.path()).mkpath("L00101"));
  ::testing::NiceMock<ListingScreensStandIn> screens;
  ListingScreens *previous = setListingScreens(&screens);
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });

  TSalesHistory &h = history(900);
  auto *action = h.findChild<QAction *>("aShowRollingPics");
  ASSERT_NE(action, nullptr);
  auto *button = h.findChild<QAbstractButton *>("sbRollingPictureShow");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(action->isEnabled());
  EXPECT_TRUE(button->isEnabled());
  // The folder is handed over with a closing slash, hence the "/L00101/" in the expected path.
  EXPECT_CALL(screens,
              PictureShowFromDirectory(Eq(QString(media.path() + "/L00101/")), Eq(QStringLiteral("RollingPictures"))))
      .Times(1);
  button->click();
  ::testing::Mock::VerifyAndClearExpectations(&screens);

  // X901 has no media folder, and none is made by looking.
  history(901);
  // The same action and button as before: the form was moved to sale 901 and must have updated
  // them.
  EXPECT_FALSE(action->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_CALL(screens, PictureShowFromDirectory(_, _)).Times(0);
  // Called directly, because a click on the disabled button would not reach it; the method itself
  // must also do nothing without a folder.
  h.ShowRollingPics();
  EXPECT_FALSE(QDir(media.path() + "/X901").exists());
}

TEST_F(SalesHistoryTest, DateButtonsWriteTheChosenDateIntoTheirField) {
  TSalesHistory &h = history(900);
  // Pairs each button with the field it fills; the two dates differ, so a date written to the
  // wrong field would show.
  const struct {
    const char *button, *field;
    QDate date;
  } rows[] = {{"sbSaleDate", "SaleDate", QDate(2024, 5, 6)}, {"sbListDate", "ListDate", QDate(2023, 11, 30)}};
  for (const auto &row : rows) {
    auto *button = h.findChild<QAbstractButton *>(row.button);
    ASSERT_NE(button, nullptr) << row.button;
    // The click returns while the date window is still open, so the window is worked from here and
    // needs no handler set up beforehand.
    button->click();
    ASSERT_FALSE(fDateSelection2.isNull()) << row.button;
    EXPECT_TRUE(fDateSelection2->isVisible()) << row.button;
    fDateSelection2->setDate(row.date);
    // Return accepts the date, which puts the sale into edit and fills the field without posting.
    QTest::keyClick(fDateSelection2.data(), Qt::Key_Return);
    EXPECT_EQ(dm().sales.state(), db::DatasetState::Edit) << row.button;
    EXPECT_EQ(dm().sales.field(QLatin1String(row.field)).asDate(), row.date) << row.button;
    // Drops the edit, so the next button starts from a sale that is not being edited and its own
    // check for Edit means something.
    ASSERT_TRUE(dm().sales.cancel());
  }
}

}  // namespace SalesHistoryTest
}  // namespace kivo::test
