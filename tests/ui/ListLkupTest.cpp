// The listing picker: the Show choices, the prospect prefix, the key field returned and positioned.
#include "ui/ListLkup.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"

#include "LookupFixture.h"
#include "WhenShown.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using kivo::TListLookup;
using kivo::test::whenShown;

// Runs the listing picker over four listings, one for each status A, S, P and C, whose streets are
// added out of alphabetical order so that sorting shows. A test first hands whenShown a callback,
// then calls ShowListingLookup; the callback drives the form and has to press a button for the
// call to return.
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
    // The picker stays behind in fListLookup after a call, so it is deleted here to give the next
    // test a new one. Deleting null does nothing when no picker was opened.
    delete kivo::fListLookup.data();
    LookupFixture::TearDown();
  }
  // Walks the form's own query and leaves it at the end, so call it only where the current row no
  // longer matters.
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
    // Cancel hands back 0 in place of a key.
    EXPECT_EQ(kivo::ShowListingLookup(nullptr, "Code"), 0);
    return out;
  }
};

TEST_F(ListingPicker, ShowChoices) {
  EXPECT_EQ(refsShown(kivo::ListingShow::All), (QStringList{"1002", "1004", "P17", "1001"}));  // by street
  // Statuses A and C both count as available: Beach Road (C) sorts before Queen Street (A).
  EXPECT_EQ(refsShown(kivo::ListingShow::Available), (QStringList{"1004", "1001"}));
  EXPECT_EQ(refsShown(kivo::ListingShow::Sold), QStringList{"1002"});
  EXPECT_EQ(refsShown(kivo::ListingShow::Prospect), QStringList{"P17"});
}

TEST_F(ListingPicker, ProspectPrefixFromTheOfficeElseZ) {
  kivo::kivoIni().SetAutoRefreshLookupLists(true);                      // each use reads the listings again
  EXPECT_TRUE(refsShown(kivo::ListingShow::ProspectPrefix).isEmpty());  // no SYSTEM row: "Z"
  // P17 does not begin with "Z", so the list was empty until this ref came in.
  kivo::test::addListing(105, "Z9", 4, "P", "Zed Lane");
  EXPECT_EQ(refsShown(kivo::ListingShow::ProspectPrefix), QStringList{"Z9"});
  kivo::db::Table sys("SYSTEM");
  sys.open();
  sys.append();
  sys.field("Sys_No").setAsInteger(1);
  sys.field("ProspectPrefix").setAsString("P");
  sys.post();
  // With "P" stored the fallback no longer applies: P17 comes in and Z9 drops out.
  EXPECT_EQ(refsShown(kivo::ListingShow::ProspectPrefix), QStringList{"P17"});
}

TEST_F(ListingPicker, FindThenOkReturnsTheKeyAndPositionsTheCallersTable) {
  kivo::db::Table listings("LISTINGS");
  listings.open();
  whenShown<TListLookup>([](TListLookup *f) {
    // Typed in small letters, it still has to find "Beach Road", the street of listing 104.
    QTest::keyClicks(f->findChild<QLineEdit *>("edFind"), "beach");
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_EQ(kivo::ShowListingLookup(&listings, "Code"), 104);
  // The key comes from "Code", while the ref is read from the caller's own table, which shows that
  // the table was moved as well.
  EXPECT_EQ(listings.field("Ref").asString(), "1004");
}

}  // namespace

// The older contact lookup: restrictions that last for one call.
#include "ui/ContLkup.h"

namespace {

class OldContactLookup : public kivo::test::LookupFixture {
protected:
  // Takes the lookup as a function so that one walk serves each of the entry points. The form is a
  // local here, not a kept one, and it outlives the call that shows it.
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
  // Contact 4 is missing from the plain list above, so a lookup by status is not held to what that
  // list shows.
  EXPECT_EQ(codesShown([](auto &f) { return f.LookupContactByStatus(nullptr, "Code", "SOL"); }), (QList<int>{4, 5}));
  EXPECT_EQ(codesShown([](auto &f) { return f.LookupContactOfSalesperson(nullptr, "Code", "CD"); }),
            (QList<int>{4, 3}));
}

// The table lookups are standard forms: each keeps its size and place in "Screen.ini" under its
// own caption, and a new one takes them up.
struct LookupGeometryRow {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char *name;
  // Serves twice: as the window title to expect and as the start of the keys in the ini file.
  const char *caption;
  // A factory, because the test needs two forms: one to leave its geometry behind and one to take
  // it up.
  std::function<std::unique_ptr<kivo::TRLookUp>()> make;
};
// GoogleTest finds this by argument lookup and shows the name in its messages instead of the bytes
// of the struct.
void PrintTo(const LookupGeometryRow &row, std::ostream *os) { *os << row.name; }

class LookupFormGeometry : public kivo::test::LookupFixture, public ::testing::WithParamInterface<LookupGeometryRow> {};

TEST_P(LookupFormGeometry, KeptInScreenIniUnderItsCaption) {
  const LookupGeometryRow &row = GetParam();
  QSize designed;
  {
    // The inner block destroys this form before the ini file is read and before the second form is
    // made.
    std::unique_ptr<kivo::TRLookUp> f = row.make();
    ASSERT_EQ(f->windowTitle(), row.caption);
    designed = f->size();
    f->show();
    // Sized relative to the design, so the stored size cannot be mistaken for the default: a form
    // designed at 400 by 300 would be kept as 437 by 323.
    f->resize(designed.width() + 37, designed.height() + 23);
    f->move(41, 52);
  }
  const kivo::IniFile ini(kivo::ScreenIniFileName());
  const QString caption = QString::fromUtf8(row.caption);
  // The key is caption and word run together, as in "ListLookupWidth". The default of -1 makes a
  // missing key fail the check.
  EXPECT_EQ(ini.readInteger("Forms", caption + "Width", -1), designed.width() + 37);
  EXPECT_EQ(ini.readInteger("Forms", caption + "Height", -1), designed.height() + 23);
  EXPECT_EQ(ini.readInteger("Forms", caption + "Left", -1), 41);
  EXPECT_EQ(ini.readInteger("Forms", caption + "Top", -1), 52);

  std::unique_ptr<kivo::TRLookUp> again = row.make();
  // Size and place must be there as soon as the form is built; showing it afterwards must not put
  // the designed size back.
  EXPECT_EQ(again->size(), QSize(designed.width() + 37, designed.height() + 23));
  EXPECT_EQ(again->pos(), QPoint(41, 52));
  again->show();
  EXPECT_EQ(again->size(), QSize(designed.width() + 37, designed.height() + 23)) << "kept when shown";
}

INSTANTIATE_TEST_SUITE_P(Forms, LookupFormGeometry,
                         ::testing::Values(LookupGeometryRow{"ListingPicker", "ListLookup",
                                                             [] { return std::make_unique<TListLookup>(); }},
                                           LookupGeometryRow{"OldContactPicker", "ContactLookUp",
                                                             [] { return std::make_unique<kivo::TContactLookUp>(); }}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(OldContactLookup, FindAndOkPositionTheCallersTable) {
  kivo::db::Table contacts("CONTACT");
  contacts.open();
  kivo::TContactLookUp form;
  whenShown<kivo::TContactLookUp>([](kivo::TContactLookUp *f) {
    // Capitals on purpose: the match with "Smithers" must not depend on case.
    QTest::keyClicks(f->findChild<QLineEdit *>("edFind"), "SMITHE");
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_EQ(form.LookupContact(&contacts, "Code"), 3);
  EXPECT_EQ(contacts.field("Surname").asString(), "Smithers");
}

}  // namespace
