// The listing picker: the Show choices, the prospect prefix, the key field returned and positioned.
#include "ui/ListLkup.h"

#include "LookupFixture.h"
#include "WhenShown.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using kivo::TListLookup;
using kivo::test::whenShown;

class ListingPicker : public kivo::test::LookupFixture {
protected:
  void SetUp() override {
    LookupFixture::SetUp();
    kivo::test::addListing(101, "1001", 1, "A", "Queen Street");
    kivo::test::addListing(102, "1002", 2, "S", "Albert Road");
    kivo::test::addListing(103, "P17", 3, "P", "Kings Way");
    kivo::test::addListing(104, "1004", 1, "C", "Beach Road");
  }
  void TearDown() override {
    delete kivo::fListLookup.data();
    LookupFixture::TearDown();
  }
  static QStringList refs(TListLookup *f) {
    QStringList out;
    for (f->ListQuery()->first(); !f->ListQuery()->eof(); f->ListQuery()->next())
      out << f->ListQuery()->field("Ref").asString();
    return out;
  }
  static QStringList refsShown(kivo::ListingShow show) {
    QStringList out;
    whenShown<TListLookup>([&out, show](TListLookup *f) {
      f->SetShow(show);
      out = refs(f);
      QTest::mouseClick(f->findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(kivo::ShowListingLookup(nullptr, "Code"), 0);
    return out;
  }
};

TEST_F(ListingPicker, ShowChoices) {
  EXPECT_EQ(refsShown(kivo::ListingShow::All), (QStringList{"1002", "1004", "P17", "1001"}));  // by street
  EXPECT_EQ(refsShown(kivo::ListingShow::Available), (QStringList{"1004", "1001"}));
  EXPECT_EQ(refsShown(kivo::ListingShow::Sold), QStringList{"1002"});
  EXPECT_EQ(refsShown(kivo::ListingShow::Prospect), QStringList{"P17"});
}

TEST_F(ListingPicker, ProspectPrefixFromTheOfficeElseZ) {
  kivo::kivoIni().SetAutoRefreshLookupLists(true);  // each use reads the listings again
  EXPECT_TRUE(refsShown(kivo::ListingShow::ProspectPrefix).isEmpty());  // no SYSTEM row: "Z"
  kivo::test::addListing(105, "Z9", 4, "P", "Zed Lane");
  EXPECT_EQ(refsShown(kivo::ListingShow::ProspectPrefix), QStringList{"Z9"});
  kivo::db::Table sys("SYSTEM");
  sys.open();
  sys.append();
  sys.field("Sys_No").setAsInteger(1);
  sys.field("ProspectPrefix").setAsString("P");
  sys.post();
  EXPECT_EQ(refsShown(kivo::ListingShow::ProspectPrefix), QStringList{"P17"});
}

TEST_F(ListingPicker, FindThenOkReturnsTheKeyAndPositionsTheCallersTable) {
  kivo::db::Table listings("LISTINGS");
  listings.open();
  whenShown<TListLookup>([](TListLookup *f) {
    QTest::keyClicks(f->findChild<QLineEdit *>("edFind"), "beach");
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_EQ(kivo::ShowListingLookup(&listings, "Code"), 104);
  EXPECT_EQ(listings.field("Ref").asString(), "1004");
}

}  // namespace

// The older contact lookup: restrictions that last for one call.
#include "ui/ContLkup.h"

namespace {

class OldContactLookup : public kivo::test::LookupFixture {
protected:
  static QList<int> codesShown(std::function<int(kivo::TContactLookUp &)> call) {
    kivo::TContactLookUp form;
    QList<int> codes;
    whenShown<kivo::TContactLookUp>([&codes](kivo::TContactLookUp *f) {
      for (f->ListQuery()->first(); !f->ListQuery()->eof(); f->ListQuery()->next())
        codes << f->ListQuery()->field("Code").asInteger();
      QTest::mouseClick(f->findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(call(form), 0);
    return codes;
  }
};

TEST_F(OldContactLookup, RestrictionsForOneCall) {
  signInAs("AB");
  EXPECT_EQ(codesShown([](auto &f) { return f.LookupContact(nullptr, "Code"); }), (QList<int>{5, 2, 1}));
  EXPECT_EQ(codesShown([](auto &f) { return f.LookupContactByStatus(nullptr, "Code", "SOL"); }), (QList<int>{4, 5}));
  EXPECT_EQ(codesShown([](auto &f) { return f.LookupContactOfSalesperson(nullptr, "Code", "CD"); }), (QList<int>{4, 3}));
}

TEST_F(OldContactLookup, FindAndOkPositionTheCallersTable) {
  kivo::db::Table contacts("CONTACT");
  contacts.open();
  kivo::TContactLookUp form;
  whenShown<kivo::TContactLookUp>([](kivo::TContactLookUp *f) {
    QTest::keyClicks(f->findChild<QLineEdit *>("edFind"), "SMITHE");
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_EQ(form.LookupContact(&contacts, "Code"), 3);
  EXPECT_EQ(contacts.field("Surname").asString(), "Smithers");
}

}  // namespace
