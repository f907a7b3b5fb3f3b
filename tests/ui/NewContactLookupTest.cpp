// The contact picker: contains and locate searches, the salesperson's own contacts, e-mail only,
// ordering, OK and Cancel, Auto Refresh.
#include "ui/NewContactLookup.h"

#include "LookupFixture.h"
#include "WhenShown.h"

#include "data/core/LookupQueries.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using kivo::TfContactLookup;
using kivo::test::whenShown;

// The inner braces fill the filter by position: contains mode, search text, e-mail only,
// salesperson. The three strings after it describe the row being judged.
struct FilterCase {
  const char *name;
  kivo::ContactLookupFilter filter;
  QString orderValue, email, sper;
  bool accepted;
};
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

class ContactFilterRule : public ::testing::TestWithParam<FilterCase> {};

// Asks the filter directly, with no form or database, so a failure here points to the rule and not
// to the picker.
TEST_P(ContactFilterRule, Accepts) {
  const FilterCase &c = GetParam();
  EXPECT_EQ(c.filter.accepts(c.orderValue, c.email, c.sper), c.accepted);
}

// "mit" is found inside "smith", while "%" is not, as it stands for itself. Locate mode keeps the
// row even for "zzz", because there the text only moves the cursor. Salesperson "AB" hides a
// contact of "CD", but "O" sees it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContactFilterRule,
    ::testing::Values(FilterCase{"ContainsAnywhere", {true, "mit", false, ""}, "smith", "", "AB", true},
                      FilterCase{"ContainsMissing", {true, "jones", false, ""}, "smith", "", "AB", false},
                      FilterCase{"QuoteIsJustACharacter", {true, "o'brien", false, ""}, "o'brien", "", "AB", true},
                      FilterCase{"WildcardIsJustACharacter", {true, "%", false, ""}, "smith", "", "AB", false},
                      FilterCase{"LocateModeKeepsEveryRow", {false, "zzz", false, ""}, "smith", "", "AB", true},
                      FilterCase{"EmailOnlyWithout", {true, "", true, ""}, "smith", "", "AB", false},
                      FilterCase{"EmailOnlyWith", {true, "", true, ""}, "smith", "s@x.nz", "AB", true},
                      FilterCase{"OtherSalespersonsContact", {true, "", false, "AB"}, "smith", "", "CD", false},
                      FilterCase{"OwnContact", {true, "", false, "AB"}, "smith", "", "AB", true},
                      FilterCase{"OfficeSeesAll", {true, "", false, "O"}, "smith", "", "CD", true}),
    [](const auto &row) { return std::string(row.param.name); });

class ContactPicker : public kivo::test::LookupFixture {
protected:
  // The picker outlives the call that showed it, along with its list and search text. Deleting it
  // gives the next test a new one, before the base fixture resets the settings.
  void TearDown() override {
    delete kivo::fContactLookup.data();
    LookupFixture::TearDown();
  }
  // Clears the box first, so the text replaces an earlier search. The characters then arrive one
  // by one, as from a keyboard.
  static void type(TfContactLookup *f, const QString &text) {
    auto *ed = f->findChild<QLineEdit *>("edSearch");
    ed->clear();
    QTest::keyClicks(ed, text);
  }
  // Walking the list moves its current row, and OK returns that row's code. The bookmark puts the
  // cursor back, so a test can read the names and still get the row its search chose.
  static QStringList surnames(TfContactLookup *f) {
    QStringList out;
    kivo::db::Query *q = f->List();
    const auto bm = q->bookmark();
    for (q->first(); !q->eof(); q->next())
      out << q->field("Surname").asString();
    q->gotoBookmark(bm);
    return out;
  }
  // Looks for the common button base class, so the same helper works for push buttons and tool
  // buttons.
  static void click(QWidget *f, const char *name) {
    QTest::mouseClick(f->findChild<QAbstractButton *>(name), Qt::LeftButton);
  }
};

TEST_F(ContactPicker, ContainsSearchNarrowsAndOkReturnsTheCode) {
  QStringList seen;
  whenShown<TfContactLookup>([&seen](TfContactLookup *f) {
    type(f, "smi");
    seen = surnames(f);
    // The search leaves both Smith (1) and Smithers (3). Moving to the second shows that OK
    // returns the current row and not simply the first.
    f->List()->locate("Surname", "Smithers");
    click(f, "bbOK");
  });
  EXPECT_EQ(kivo::ShowNewContactLookup(), 3);
  EXPECT_EQ(seen, (QStringList{"Smith", "Smithers"}));
}

TEST_F(ContactPicker, CancelReturnsZero) {
  whenShown<TfContactLookup>([](TfContactLookup *f) { click(f, "bbCancel"); });
  // Zero stands for no choice, and no contact in the data has that code.
  EXPECT_EQ(kivo::ShowNewContactLookup(), 0);
}

TEST_F(ContactPicker, AQuoteInTheSearchFindsTheName) {
  QStringList seen;
  whenShown<TfContactLookup>([&seen](TfContactLookup *f) {
    type(f, "O'Bri");
    seen = surnames(f);
    click(f, "bbOK");
  });
  EXPECT_EQ(kivo::ShowNewContactLookup(), 2);
  EXPECT_EQ(seen, QStringList{"O'Brien"});
}

TEST_F(ContactPicker, LocateModeMovesToTheFirstMatchAndKeepsEveryRow) {
  int rows = 0;
  whenShown<TfContactLookup>([&rows](TfContactLookup *f) {
    // The mode is switched before typing, as in contains mode the same text would cut the list to
    // two rows.
    click(f, "sbLocate");
    type(f, "smi");
    rows = surnames(f).size();
    click(f, "bbOK");
  });
  // Smith, code 1, comes before Smithers in surname order, so it is the first match for "smi".
  EXPECT_EQ(kivo::ShowNewContactLookup(), 1);
  EXPECT_EQ(rows, 5);
}

TEST_F(ContactPicker, ASalespersonSeesOnlyTheirOwnContacts) {
  // Signed in before the picker opens, because the list is read already at that point.
  signInAs("CD");
  QStringList seen;
  whenShown<TfContactLookup>([&seen](TfContactLookup *f) {
    seen = surnames(f);
    click(f, "bbCancel");
  });
  kivo::ShowNewContactLookup();
  EXPECT_EQ(seen, (QStringList{"Adams", "Smithers"}));
}

TEST_F(ContactPicker, EmailToggleAndTitleClickOrder) {
  QStringList withEmail, byLinkCode;
  QString orderLabel;
  whenShown<TfContactLookup>([&](TfContactLookup *f) {
    click(f, "sbEmailOnly");
    withEmail = surnames(f);
    // The second click switches the filter off again. The order check below needs all five
    // contacts.
    click(f, "sbEmailOnly");
    auto *grid = f->findChild<QTableView *>("DBGrid1");
    // Mouse events of a header go to its viewport. The point is five pixels inside the fifth
    // title, clear of the edge where a drag would resize the column.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(4) + 5, 5));
    byLinkCode = surnames(f);
    orderLabel = f->findChild<QLabel *>("lOrderedBy")->text();
    // Tit_Init has no lower-case companion: the order stays.
    EXPECT_FALSE(f->SetOrderField("Tit_Init"));
    click(f, "bbCancel");
  });
  kivo::ShowNewContactLookup();
  EXPECT_EQ(withEmail, (QStringList{"Adams", "Smith"}));
  // The link codes run ADA1, BRO1, OBR1, SMI1, SMI2.
  EXPECT_EQ(byLinkCode, (QStringList{"Adams", "Brown", "O'Brien", "Smith", "Smithers"}));
  EXPECT_EQ(orderLabel, "Ordered By LinkCode");
}

TEST_F(ContactPicker, TitleClickSortsTheRowsAlreadyReadWithoutReadingAgain) {
  // With Auto Refresh off, only a title click could cause a second read, and that is what the test
  // watches for.
  kivo::kivoIni().SetAutoRefreshLookupLists(false);
  QStringList byEmail, bySurname;
  QString orderLabel;
  whenShown<TfContactLookup>([&](TfContactLookup *f) {
    // Added behind the picker's back: a list read again would show it.
    kivo::test::addContacts({{6, "Aaron", "AAR1", "aaron@example.nz", "AB", "B", ""}});
    auto *grid = f->findChild<QTableView *>("DBGrid1");
    const auto clickTitle = [grid](int column) {
      QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(grid->horizontalHeader()->sectionViewportPosition(column) + 5, 5));
    };
    clickTitle(3);  // EMail: blanks first, then by Code among them
    byEmail = surnames(f);
    orderLabel = f->findChild<QLabel *>("lOrderedBy")->text();
    // Going back to the first column must sort again without reading, just as the click on EMail
    // did.
    clickTitle(0);
    bySurname = surnames(f);
    click(f, "bbCancel");
  });
  kivo::ShowNewContactLookup();
  // O'Brien, Smithers and Brown have no address and follow their codes 2, 3 and 5. Aaron is
  // missing although the row is in the table, which shows that the list was not read again.
  EXPECT_EQ(byEmail, (QStringList{"O'Brien", "Smithers", "Brown", "Adams", "Smith"}));
  EXPECT_EQ(orderLabel, "Ordered By EMail");
  EXPECT_EQ(bySurname, (QStringList{"Adams", "Brown", "O'Brien", "Smith", "Smithers"}));
}

TEST_F(ContactPicker, TitleClickKeepsTheContainsFilterOnTheNewColumn) {
  QStringList shown;
  whenShown<TfContactLookup>([&](TfContactLookup *f) {
    // Sets the order by calling the form directly, so the test does not depend on where the titles
    // lie.
    ASSERT_TRUE(f->SetOrderField("EMail"));
    type(f, "example");
    shown = surnames(f);
    ASSERT_TRUE(f->SetOrderField("Surname"));  // "example" is in no surname
    EXPECT_TRUE(surnames(f).isEmpty());
    // The search text is still in the box, so going back to EMail must bring the same two rows
    // without typing again.
    ASSERT_TRUE(f->SetOrderField("EMail"));
    EXPECT_EQ(surnames(f), shown);
    click(f, "bbCancel");
  });
  kivo::ShowNewContactLookup();
  EXPECT_EQ(shown, (QStringList{"Adams", "Smith"}));
}

TEST_F(ContactPicker, AutoRefreshIsKeptInTheSettingsAndRereadsTheList) {
  // Set before the picker is created, so the ticked box can only come from the settings.
  kivo::kivoIni().SetAutoRefreshLookupLists(true);
  whenShown<TfContactLookup>([](TfContactLookup *f) {
    EXPECT_TRUE(f->findChild<QCheckBox *>("cbAutoRefresh")->isChecked());
    click(f, "bbCancel");
  });
  kivo::ShowNewContactLookup();
  // The form still exists after the call, but its list is closed. That is how the next opening is
  // made to read it again.
  EXPECT_FALSE(kivo::fContactLookup->List()->isActive());  // read again next time

  // Without it, the list is kept, so a contact added since is not seen until "Refresh".
  whenShown<TfContactLookup>([](TfContactLookup *f) {
    f->findChild<QCheckBox *>("cbAutoRefresh")->setChecked(false);
    click(f, "bbCancel");
  });
  kivo::ShowNewContactLookup();
  EXPECT_FALSE(kivo::kivoIni().GetAutoRefreshLookupLists());
  // Added between two openings: the kept list still has five rows, and only the Refresh click
  // brings the sixth.
  kivo::test::addContacts({{6, "Zane", "ZAN1", "", "AB", "B", ""}});
  int before = 0, after = 0;
  whenShown<TfContactLookup>([&](TfContactLookup *f) {
    before = surnames(f).size();
    click(f, "bbRefresh");
    after = surnames(f).size();
    click(f, "bbCancel");
  });
  kivo::ShowNewContactLookup();
  EXPECT_EQ(before, 5);
  EXPECT_EQ(after, 6);
}

}  // namespace
