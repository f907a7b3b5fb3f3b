// The solicitor, phone, distinct-value and vendor's-listing pickers and the search-as-you-type base.
#include "ui/LocateVendorListing.h"
#include "ui/LookupBaseClass.h"
#include "ui/LookupByPhone.h"
#include "ui/SelectDistinceField.h"
#include "ui/SolicitorLookup.h"

#include "LookupFixture.h"
#include "WhenShown.h"
#include "data/core/LookupQueries.h"

#include "db/DbError.h"
#include "db/MemDataset.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using kivo::test::whenShown;

void click(QWidget *f, const char *name) { QTest::mouseClick(f->findChild<QPushButton *>(name), Qt::LeftButton); }

class SmallLookups : public kivo::test::LookupFixture {
protected:
  // These two pickers stay alive between calls, so they are deleted here. Otherwise a list from
  // one test would meet the new tables of the next.
  void TearDown() override {
    delete kivo::fSolicitorLookup.data();
    delete kivo::fLookupByPhone.data();
    LookupFixture::TearDown();
  }
};

TEST_F(SmallLookups, SolicitorSearchAndOrder) {
  whenShown<kivo::TfSolicitorLookup>([](kivo::TfSolicitorLookup *f) {
    // Only Adams and Brown have the status SOL, so the other three contacts must not appear.
    EXPECT_EQ(f->List()->recordCount(), 2);
    QTest::keyClicks(f->findChild<QLineEdit *>("edSearch"), "bro");
    EXPECT_EQ(f->CurrentLinkCode(), "BRO1");
    f->findChild<QComboBox *>("cbOrder")->setCurrentText("LinkCode");
    EXPECT_EQ(f->OrderField(), "LinkCode");
    // By link code, ADA1 comes before BRO1. OK then has to return ADA1 and not the row the search
    // found.
    f->List()->first();
    EXPECT_EQ(f->List()->field("FullName").asString(), "J Adams");
    click(f, "bbOK");
  });
  EXPECT_EQ(kivo::ShowSolicitorLookup(), "ADA1");
  whenShown<kivo::TfSolicitorLookup>([](kivo::TfSolicitorLookup *f) { click(f, "bbCancel"); });
  EXPECT_EQ(kivo::ShowSolicitorLookup(), "");
}

TEST_F(SmallLookups, PhoneSearchTakesDigitsOnly) {
  // The space, the dash and the letter drop out, and the seven digits keep their order.
  EXPECT_EQ(kivo::PhoneDigits("09 555-12a"), "0955512");
  whenShown<kivo::TfLookupByPhone>([](kivo::TfLookupByPhone *f) {
    auto *ed = f->findChild<QLineEdit *>("edPhone");
    QTest::keyClicks(ed, "5x5%5");
    EXPECT_EQ(ed->text(), "555");  // the letter and the wildcard never got in
    // The digits may stand anywhere in the number: 095551234 and 095559999 both contain 555.
    EXPECT_EQ(f->List()->recordCount(), 2);
    f->List()->locate("Code", 3);
    EXPECT_EQ(f->List()->field("FullName").asString(), "J Smithers");
    click(f, "bbOK");
  });
  EXPECT_EQ(kivo::ShowLookupByPhone(), 3);
}

TEST_F(SmallLookups, DistinctValuesOfADescribedField) {
  whenShown<kivo::TfDistinctField>([](kivo::TfDistinctField *f) {
    // Five contacts share two salespersons, three with AB and two with CD, so each value must be
    // listed once.
    EXPECT_EQ(f->List()->recordCount(), 2);  // AB and CD
    QTest::keyClicks(f->findChild<QLineEdit *>("edSearch"), "c");
    click(f, "bbOK");
  });
  // Table and field are given in lower case here although they are described as CONTACT and Sper,
  // so the names must be found whatever their case.
  EXPECT_EQ(kivo::ShowSelectDistinceField("contact", "sper"), "CD");
  whenShown<kivo::TfDistinctField>([](kivo::TfDistinctField *f) { click(f, "bbCancel"); });
  EXPECT_EQ(kivo::ShowSelectDistinceField("CONTACT", "Status"), "");
}

struct BadName {
  const char *name;
  const char *table;
  const char *field;
};
void PrintTo(const BadName &b, std::ostream *os) { *os << b.name; }

class DistinctFieldNames : public kivo::test::LookupFixture, public ::testing::WithParamInterface<BadName> {};

// Names that are not in the descriptions never reach the database.
TEST_P(DistinctFieldNames, AreRefused) {
  // The check sits in the function that builds the SQL text, so a refused name throws before there
  // is a statement to run.
  EXPECT_THROW(kivo::DistinctFieldSql(GetParam().table, GetParam().field), kivo::db::DbError);
}

// A name has to match a described one as a whole. "contact; drop table contact" starts with a real
// table name and is still unknown, and Password is refused because CONTACT has no such field here.
INSTANTIATE_TEST_SUITE_P(Names, DistinctFieldNames,
                         ::testing::Values(BadName{"UnknownTable", "nosuch", "Code"},
                                           BadName{"UnknownField", "CONTACT", "Password"},
                                           BadName{"InjectedTable", "contact; drop table contact", "Code"},
                                           BadName{"InjectedField", "CONTACT", "Code from contact; --"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(SmallLookups, VendorListingsAskOnlyWhenThereIsAChoice) {
  kivo::test::addListing(201, "2001", 1, "A", "High Street");
  // No whenShown is set up for these two calls, as neither may open a dialog.
  EXPECT_EQ(kivo::ShowLocateVendorListing(1), 201);  // one: no dialog
  EXPECT_EQ(kivo::ShowLocateVendorListing(9), 0);    // none
  // A second listing of the same vendor creates the choice, and from now on the picker has to ask.
  kivo::test::addListing(202, "2002", 1, "A", "Low Street");
  QString address;
  whenShown<kivo::TfLocateVendorListing>([&address](kivo::TfLocateVendorListing *f) {
    auto *grid = f->findChild<QTableView *>("DBGrid1");
    address = grid->model()->index(1, 2).data().toString();
    // The second row is selected because the first is the likely default, so the result 202 shows
    // that the selection counts.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    click(f, "bbOK");
  });
  EXPECT_EQ(kivo::ShowLocateVendorListing(1), 202);
  EXPECT_EQ(address, "202 Low Street, Remuera");
}

// A picker over an in-memory list, as the portal-suburb picker builds it.
TEST(LookupBase, TypingSmiFindsSmith) {
  // Declared before the form, so it is destroyed after it: the form is only given a pointer to
  // this list.
  kivo::db::MemDataset suburbs;
  suburbs.addField("Name", kivo::db::FieldType::Alpha, 30).addField("Region", kivo::db::FieldType::Alpha, 30);
  suburbs.open();
  for (const char *n : {"Smithfield", "Albany", "smithton", "Papakura"}) {
    suburbs.append();
    suburbs.field("Name").setAsString(n);
    suburbs.post();
  }
  kivo::TfLookupBaseClass form;
  form.SetList(&suburbs, {"Name", "Region"}, "Name");
  // Capitals find "Smithfield" as well as "smithton", so case does not matter.
  QTest::keyClicks(form.findChild<QLineEdit *>("edSearch"), "SMI");
  EXPECT_EQ(suburbs.recordCount(), 2);
  // The keys are added to what is already there, so the search is now for "SMIth'", which no
  // suburb contains.
  QTest::keyClicks(form.findChild<QLineEdit *>("edSearch"), "th'");  // a quote is only a character
  EXPECT_EQ(suburbs.recordCount(), 0);
  // An empty box must lift the filter and bring all four suburbs back.
  form.findChild<QLineEdit *>("edSearch")->clear();
  EXPECT_EQ(suburbs.recordCount(), 4);
  // Starts from a known row, so that one click on Next must end on record 2.
  suburbs.first();
  QTest::mouseClick(form.findChild<QPushButton *>("bbNext"), Qt::LeftButton);
  EXPECT_EQ(suburbs.recNo(), 2);
}

struct LiteralRow {
  const char *name;
  const char *typed;
  int rows;
};
void PrintTo(const LiteralRow &row, std::ostream *os) { *os << row.name; }

class LookupBaseLiteral : public ::testing::TestWithParam<LiteralRow> {};

// What is typed is found as it stands: "%" and "_" are characters, never wildcards.
TEST_P(LookupBaseLiteral, TypedTextIsFoundAsItStands) {
  kivo::db::MemDataset names;
  names.addField("Name", kivo::db::FieldType::Alpha, 30);
  names.open();
  for (const char *n : {"50% Off Homes", "5000 Hills", "A_B Realty", "AxB Realty", "Ab Realty"}) {
    names.append();
    names.field("Name").setAsString(n);
    names.post();
  }
  kivo::TfLookupBaseClass form;
  form.SetList(&names, {"Name"}, "Name");
  // The rows left in the dataset are counted, since the form filters the list it was given.
  QTest::keyClicks(form.findChild<QLineEdit *>("edSearch"), GetParam().typed);
  EXPECT_EQ(names.recordCount(), GetParam().rows);
}

// The text is matched from the start of the name, whatever its case. "50%" finds "50% Off Homes"
// but not "5000 Hills", and "a_" finds "A_B Realty" but not "AxB Realty". Alone, "%" and "_" find
// nothing, though each occurs inside a name. "a" finds the three Realty rows.
INSTANTIATE_TEST_SUITE_P(Typed, LookupBaseLiteral,
                         ::testing::Values(LiteralRow{"Percent", "50%", 1}, LiteralRow{"PercentAlone", "%", 0},
                                           LiteralRow{"Underscore", "a_", 1}, LiteralRow{"UnderscoreAlone", "_", 0},
                                           LiteralRow{"Plain", "a", 3}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace

#include "ui/DataSetShow.h"

namespace {

TEST(DataSetViewers, ShowTheRowsAndFreeThemselves) {
  kivo::db::MemDataset rows;
  rows.addField("Name", kivo::db::FieldType::Alpha, 20);
  rows.open();
  for (const char *n : {"Albany", "Botany"}) {
    rows.append();
    rows.field("Name").setAsString(n);
    rows.post();
  }
  // The QPointer turns null when the viewer is destroyed, so the test can see it free itself
  // without touching a deleted object.
  QPointer<kivo::TfDataSetShow> viewer = kivo::TfDataSetShow::Create(&rows, false);
  ASSERT_TRUE(viewer);
  auto *grid = viewer->findChild<QTableView *>("DBGrid1");
  EXPECT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(grid->model()->index(1, 0).data().toString(), "Botany");
  viewer->close();
  // Deferred deletes wait for an event loop, and none is running here. Sending them by hand lets
  // the viewer go before the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(viewer.isNull());

  int shown = -1;
  whenShown<kivo::TfShowDataSet>([&shown](kivo::TfShowDataSet *f) {
    shown = f->findChild<QTableView *>("DBGrid1")->model()->rowCount();
    click(f, "bbClose");
  });
  // The same dataset is used again after the first viewer has gone, so closing a viewer must leave
  // the rows with their owner.
  kivo::ShowThisDataSet(&rows);
  EXPECT_EQ(shown, 2);
}

}  // namespace
