// The listing quick entry by its widgets: the proposed reference, OK's rule, the status returned,
// the looked-up vendor, the existing-reference question, the reference check on accept, the
// "New Reference" button and the street that fills the suburb.
#include "listings/ListingQuickEntry.h"

#include "WhenShown.h"
#include "data/ListDataFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace kivo;
using kivo::test::ListDataTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenShown;

namespace {
namespace quick_entry_test {

// Asks by type and name, so a base class such as QAbstractButton finds push buttons and radio
// buttons alike. ASSERT cannot be used in a function that returns a value, so a missing widget is
// reported by EXPECT and comes back as null.
template <class W>
W *widget(QWidget *form, const char *name) {
  W *w = form->findChild<W *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << "no widget " << name;
  return w;
}
QLineEdit *edit(QWidget *form, const char *name) { return widget<QLineEdit>(form, name); }
// A click as the user makes it (clicked, toggled, the group told); a mouse click at a stretched
// radio button's centre may miss its label.
void click(QWidget *form, const char *name) { widget<QAbstractButton>(form, name)->click(); }
// Sends real key presses, so input filters and completion take part as they do for a user. Tests
// that want to get past those call setText instead.
void type(QWidget *form, const char *name, const QString &text) {
  QLineEdit *e = edit(form, name);
  e->clear();
  QTest::keyClicks(e, text);
}

// The standard listing A00100 and a second property on Queen Street, Frankton, for the street
// list; the quick entry freed after each test.
class QuickEntryTest : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    addStandardListing();
    // The contact that the vendor lookups in these tests return by its code 310. Its three name
    // fields are the ones the form is expected to show.
    addRow("CONTACT", {{"Code", 310}, {"Surname", "Brown"}, {"Tit_Init", "Ms K"}, {"Greeting", "Kate"}});
    addRow("PROPERTY", {{"Code", 201}, {"St_No", "3"}, {"Street", "Queen Street"}, {"Suburb", "Frankton"}});
  }
  void TearDown() override {
    // Deleting null does nothing, so this also holds when the form is already gone. The form goes
    // before the data of the base fixture.
    delete fListingQuickEntry.data();
    ListDataTest::TearDown();
  }

  // Runs the quick entry on L00123 / P0041 with prefixes L and P; `act` drives the form. A form
  // `act` leaves open is cancelled, so a failing step cannot leave the test waiting.
  bool run(const std::function<void(TfListingQuickEntry *)> &act, TNewListingRec &rec) {
    // The handler is set up first because ShowListingQuickEntry returns only when the form has
    // closed. An `act` that pressed OK with success has already hidden the form, so reject is
    // skipped and the result stays true.
    whenShown<TfListingQuickEntry>([act](TfListingQuickEntry *f) {
      act(f);
      if (f->isVisible())
        f->reject();
    });
    // From these last references the form proposes L00124 and P0042: the number goes up by one and
    // keeps its width. The result is true for an accepted form and false for a cancelled one, and
    // `rec` receives the entry.
    return ShowListingQuickEntry(QStringLiteral("L00123"), QStringLiteral("P0041"), QStringLiteral("L"),
                                 QStringLiteral("P"), rec);
  }

  // Street and suburb are set directly, because keys typed into the street edit are completed from
  // the street list. The reference is left as the form proposed it.
  static void fillAddressAndVendor(TfListingQuickEntry *f) {
    type(f, "eStNo", QStringLiteral("7"));
    edit(f, "eStreet")->setText(QStringLiteral("Elm Road"));
    edit(f, "eSuburb")->setText(QStringLiteral("Hillcrest"));
    type(f, "eDistrict", QStringLiteral("Waikato"));
    type(f, "eTitInit", QStringLiteral("Mr B"));
    type(f, "eSurname", QStringLiteral("Smith"));
    type(f, "eGreeting", QStringLiteral("Bob"));
  }
};

TEST_F(QuickEntryTest, ProposesTheNextReferenceOfTheChosenType) {
  TNewListingRec rec;
  // The result is not looked at: nothing presses OK here, so run cancels the form.
  run(
      [](TfListingQuickEntry *f) {
        EXPECT_EQ(f->windowTitle(), QLatin1String("Listing Quick Entry"));
        EXPECT_EQ(widget<QLabel>(f, "lLastListingCode")->text(), QLatin1String("L00123"));
        EXPECT_EQ(widget<QLabel>(f, "lLastProspectCode")->text(), QLatin1String("P0041"));
        EXPECT_TRUE(widget<QRadioButton>(f, "rbAvailableListing")->isChecked());
        EXPECT_EQ(edit(f, "eRef")->text(), QLatin1String("L00124"));
        EXPECT_TRUE(widget<QCheckBox>(f, "cbIncomplete")->isVisible());
        click(f, "rbProspectListing");
        EXPECT_EQ(edit(f, "eRef")->text(), QLatin1String("P0042"));
        EXPECT_FALSE(widget<QCheckBox>(f, "cbIncomplete")->isVisible());
        // Switching back must bring the listing reference again, not leave the prospect one or
        // count on to L00125.
        click(f, "rbAvailableListing");
        EXPECT_EQ(edit(f, "eRef")->text(), QLatin1String("L00124"));
      },
      rec);
}

// Changes one condition at a time, so that each expectation shows the effect of a single edit on
// the OK button.
TEST_F(QuickEntryTest, OkNeedsAnAddressAVendorAndAReference) {
  TNewListingRec rec;
  run(
      [](TfListingQuickEntry *f) {
        QPushButton *ok = widget<QPushButton>(f, "bbOK");
        EXPECT_FALSE(ok->isEnabled());
        // A street number alone is enough of an address. OK stays disabled here because of the
        // vendor.
        type(f, "eStNo", QStringLiteral("7"));
        EXPECT_FALSE(ok->isEnabled()) << "no vendor yet";
        type(f, "eSurname", QStringLiteral("Smith"));
        EXPECT_TRUE(ok->isEnabled());
        // Two spaces are not an empty text, so this shows that the reference is judged without its
        // blanks.
        edit(f, "eRef")->setText(QStringLiteral("  "));
        EXPECT_FALSE(ok->isEnabled()) << "a blank reference";
        edit(f, "eRef")->setText(QStringLiteral("L00124"));
        // The street number was the one address edit filled so far, so clearing it leaves no
        // address at all.
        edit(f, "eStNo")->clear();
        // An address typed into another of its edits counts as well.
        EXPECT_FALSE(ok->isEnabled());
        edit(f, "eDistrict")->setText(QStringLiteral("Waikato"));
        EXPECT_TRUE(ok->isEnabled());
      },
      rec);
}

// One row of the table below: what is chosen on the form, then the status and reference that must
// come back. The name becomes part of the test's name, so it must be unique and made of letters
// and digits.
struct StatusCase {
  const char *name;
  bool prospect;
  bool incomplete;
  const char *status;
  const char *ref;
};
// googletest finds this by the argument's namespace and uses it to print a failing row. Without it
// the struct would be printed as raw bytes.
void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

// QuickEntryTest already brings in ::testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would add a second Test base.
class QuickEntryStatus : public QuickEntryTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(QuickEntryStatus, OkReturnsTheEntryWithItsStatus) {
  const StatusCase &c = GetParam();
  TNewListingRec rec;
  const bool ok = run(
      [&c](TfListingQuickEntry *f) {
        // Set before the type is chosen, because choosing the prospect type hides the box. The
        // tick then stays behind in a hidden box, which is the case of the last row.
        widget<QCheckBox>(f, "cbIncomplete")->setChecked(c.incomplete);
        if (c.prospect)
          click(f, "rbProspectListing");
        fillAddressAndVendor(f);
        click(f, "bbOK");
      },
      rec);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rec.Status, QLatin1String(c.status));
  EXPECT_EQ(rec.Ref, QLatin1String(c.ref));
  // Zero means that the vendor was typed and not looked up. A looked-up vendor comes back with its
  // contact code.
  EXPECT_EQ(rec.Code, 0);
  EXPECT_EQ(rec.St_No, QLatin1String("7"));
  EXPECT_EQ(rec.Street, QLatin1String("Elm Road"));
  EXPECT_EQ(rec.Suburb, QLatin1String("Hillcrest"));
  EXPECT_EQ(rec.District, QLatin1String("Waikato"));
  EXPECT_EQ(rec.Tit_Init, QLatin1String("Mr B"));
  EXPECT_EQ(rec.Surname, QLatin1String("Smith"));
  EXPECT_EQ(rec.Greeting, QLatin1String("Bob"));
}

INSTANTIATE_TEST_SUITE_P(Types, QuickEntryStatus,
                         ::testing::Values(StatusCase{"Available", false, false, "A", "L00124"},
                                           StatusCase{"AvailableIncomplete", false, true, "I", "L00124"},
                                           StatusCase{"Prospect", true, false, "P", "P0042"},
                                           StatusCase{"ProspectIgnoresIncomplete", true, true, "P", "P0042"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(QuickEntryTest, LookedUpVendorLocksTheNameAndComesBackByCode) {
  TNewListingRec rec;
  const bool ok = run(
      [](TfListingQuickEntry *f) {
        // The lookup is a replaceable function, so the test hands over the code 310 without any
        // window. The form fills in the names from that contact by itself.
        f->LookupVendor = [] { return 310; };
        type(f, "eStNo", QStringLiteral("7"));
        click(f, "bbLookupVendor");
        EXPECT_EQ(edit(f, "eSurname")->text(), QLatin1String("Brown"));
        EXPECT_EQ(edit(f, "eTitInit")->text(), QLatin1String("Ms K"));
        EXPECT_EQ(edit(f, "eGreeting")->text(), QLatin1String("Kate"));
        // While a looked-up vendor is set its names cannot be edited, so they cannot drift from
        // the code that is returned.
        for (const char *name : {"eTitInit", "eSurname", "eGreeting"})
          EXPECT_FALSE(edit(f, name)->isEnabled()) << name;
        click(f, "bbOK");
      },
      rec);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rec.Code, 310);
  EXPECT_EQ(rec.Surname, QLatin1String("Brown"));
}

TEST_F(QuickEntryTest, ClearForgetsTheVendorAndCancelStillFillsTheRecord) {
  TNewListingRec rec;
  // Starts at a value that the form cannot produce here, so the 0 at the end proves that the
  // record was written despite the cancel.
  rec.Code = 99;
  const bool ok = run(
      [](TfListingQuickEntry *f) {
        f->LookupVendor = [] { return 310; };
        click(f, "bbLookupVendor");
        // Makes sure a vendor really was taken. Otherwise the 0 after the clear would prove
        // nothing.
        ASSERT_EQ(f->VendorCode(), 310);
        click(f, "bbClearVendor");
        EXPECT_EQ(f->VendorCode(), 0);
        for (const char *name : {"eTitInit", "eSurname", "eGreeting"}) {
          EXPECT_TRUE(edit(f, name)->isEnabled()) << name;
          EXPECT_TRUE(edit(f, name)->text().isEmpty()) << name;
        }
        type(f, "eSurname", QStringLiteral("Green"));
        click(f, "bbCancel");
      },
      rec);
  EXPECT_FALSE(ok);
  EXPECT_EQ(rec.Code, 0);
  EXPECT_EQ(rec.Surname, QLatin1String("Green"));
}

TEST_F(QuickEntryTest, AnExistingReferenceIsOnlyTakenAfterYes) {
  // Both questions are scripted in the order they come: the first OK is answered No, the second
  // Yes. A00100 is the reference of the standard listing, so it is already in the data.
  ScriptedDialogs dialogs;
  dialogs.expect("message", "The listing Reference A00100 already exists, proceed (not recomended)?")
      .buttons(YesNo)
      .answer(No);
  dialogs.expect("message", "The listing Reference A00100 already exists").answer(Yes);
  TNewListingRec rec;
  bool stayedOpen = false;
  const bool ok = run(
      [&](TfListingQuickEntry *f) {
        fillAddressAndVendor(f);
        edit(f, "eRef")->setText(QStringLiteral("A00100"));
        click(f, "bbOK");
        // Read between the two clicks, because the second one closes the form.
        stayedOpen = f->isVisible();
        click(f, "bbOK");
      },
      rec);
  EXPECT_TRUE(stayedOpen) << "No closed the form";
  ASSERT_TRUE(ok);
  EXPECT_EQ(rec.Ref, QLatin1String("A00100"));
}

TEST_F(QuickEntryTest, AReferenceNoFileNameMayHoldIsRefusedHoweverItGotIn) {
  ScriptedDialogs dialogs;
  // Matched by a part of the message. One refusal is expected, from the OK below; the filtered
  // keys and the paste raise no message.
  dialogs.expect("message", "which no file name may hold");
  TNewListingRec rec;
  bool stayedOpen = false;
  const bool ok = run(
      [&](TfListingQuickEntry *f) {
        fillAddressAndVendor(f);
        // The slash and the colon are dropped and the letters turned to capitals, so five keys
        // leave A1B.
        type(f, "eRef", QStringLiteral("a/1:b"));
        EXPECT_EQ(edit(f, "eRef")->text(), QLatin1String("A1B")) << "the keys are filtered";
        QApplication::clipboard()->setText(QStringLiteral("X\\2"));
        // Not all platforms let a test set the clipboard, so the paste is tried only when the text
        // can be read back. The edit then still holds A1B: the text with the backslash is turned
        // away as a whole, not cut down to X2.
        if (QApplication::clipboard()->text() == QLatin1String("X\\2")) {
          edit(f, "eRef")->paste();
          EXPECT_EQ(edit(f, "eRef")->text(), QLatin1String("A1B")) << "a paste is filtered too";
        }
        // Text set past the filter is caught on OK.
        edit(f, "eRef")->setText(QStringLiteral("../A1"));
        // The form refuses and stays open, so it is run that cancels it afterwards, which makes
        // the result false.
        click(f, "bbOK");
        stayedOpen = f->isVisible();
      },
      rec);
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(ok);
}

TEST_F(QuickEntryTest, NewReferenceFollowsTheHighestOfThePrefix) {
  ScriptedDialogs dialogs;
  // The small letter is meant: the prefix is taken as A. The highest reference with that prefix is
  // A00100, so the next is A00101, and it replaces the proposed L00124.
  dialogs.expect("input", "Enter the prefix").caption(QStringLiteral("New Reference Code")).answer(Ok, "a");
  TNewListingRec rec;
  run(
      [](TfListingQuickEntry *f) {
        click(f, "bbNewRef");
        EXPECT_EQ(edit(f, "eRef")->text(), QLatin1String("A00101"));
      },
      rec);
}

TEST_F(QuickEntryTest, LeavingAKnownStreetFillsItsSuburbAndEnterDoesNotAccept) {
  TNewListingRec rec;
  run(
      [](TfListingQuickEntry *f) {
        // Leaves the form ready to be accepted. Street and suburb are cleared next, but number,
        // district and vendor remain, so Enter could accept the form if it reached the OK button.
        fillAddressAndVendor(f);
        edit(f, "eStreet")->clear();
        edit(f, "eSuburb")->clear();
        QTest::keyClicks(edit(f, "eStreet"), QStringLiteral("Que"));
        EXPECT_EQ(edit(f, "eStreet")->text(), QLatin1String("Queen Street")) << "completed from the street list";
        // Return in the street edit counts as leaving it and sets off the suburb lookup, here into
        // an empty suburb.
        QTest::keyClick(edit(f, "eStreet"), Qt::Key_Return);
        EXPECT_EQ(edit(f, "eSuburb")->text(), QLatin1String("Frankton"));
        EXPECT_TRUE(f->isVisible()) << "Enter in an edit accepted the form";
        // A suburb already typed stays.
        edit(f, "eSuburb")->setText(QStringLiteral("Hillcrest"));
        QTest::keyClick(edit(f, "eStreet"), Qt::Key_Return);
        EXPECT_EQ(edit(f, "eSuburb")->text(), QLatin1String("Hillcrest"));
      },
      rec);
}

}  // namespace quick_entry_test
}  // namespace
