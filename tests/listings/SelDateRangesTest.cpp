// The Gallery's date dialog by its widgets' names, on a fixed day: what each set of dates loads
// as, the sales entries filling their boxes, the date check on OK (expiry boxes included), clear,
// and the form kept between uses.
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "listings/seldateRanges.h"

#include "common/KivoINIFile.h"
#include "ui/UsefulUi.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace SelDateRangesTest {

// GoogleTest builds the case names from this, so a name has to be unique within its suite and made
// of letters, digits or underscores. The row type needs a member called name that converts to
// std::string.
template <class P>
std::string caseName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

// Gives a test its own configuration directory, a fixed day and the shared form, which stays the
// same object for all the run() calls within that test. The dialog is worked from inside run(),
// and what it showed is copied out to locals and compared after it has closed.
class GalleryDatesForm : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    // The variable is set before the ini is reset and the form is created, so both steps run with
    // the temporary directory in place.
    qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
    resetKivoIni();
    // The clock captures the fixture and reads today when it is called, so a test may still change
    // the day after SetUp.
    CheckAndCreateForm(SelectDateRanges, TSelectDateRanges::Clock([this] { return today; }));
  }
  void TearDown() override {
    // The form's clock points into this fixture, so the form must not outlive it.
    delete SelectDateRanges;
    resetKivoIni();
    qunsetenv("KIVO_CONFIG_DIR");
  }

  // Returns true when act closed the dialog by OK or Clear. A dialog still open after act is
  // rejected, so a test that merely looks at the widgets gets false and the call can't hang. The
  // callback must be queued first, because the dialog is shown by the call after it.
  bool run(TGalleryDates &dates, const std::function<void(TSelectDateRanges *)> &act) {
    whenShown<TSelectDateRanges>([act](TSelectDateRanges *d) {
      act(d);
      if (d->isVisible())
        d->reject();
    });
    return ShowSelectDateRanges(dates, 0);
  }
  // Looks the widget up by its object name, which must exist in the dialog because the result is
  // used without a null check.
  static QString text(QWidget *d, const char *name) { return d->findChild<QLineEdit *>(name)->text(); }
  // QAbstractButton is the common base of radio buttons, check boxes and push buttons, so one
  // helper serves them all.
  static bool checked(QWidget *d, const char *name) { return d->findChild<QAbstractButton *>(name)->isChecked(); }
  static void click(QWidget *d, const char *name) { d->findChild<QAbstractButton *>(name)->click(); }

  QDate today{2006, 3, 1};
  QTemporaryDir config;
  kivo::test::ScriptedDialogs dialogs;
};

// ---- Loading, on 01/03/2006

struct FormLoadCase {
  const char *name;
  // Six texts as dd/mm/yyyy in the order listed from, listed to, sold from, sold to, expiry from,
  // expiry to. An empty text sets no limit.
  TGalleryDates dates;
  const char *listedButton;
  const char *expiryButton;
  const char *salesButton;  // nullptr: none
  QString lDateFrom;
  QString eDateTo;
  QString sDateFrom;
  QString sDateTo;
};

class GalleryDatesLoad : public GalleryDatesForm, public ::testing::WithParamInterface<FormLoadCase> {};

TEST_P(GalleryDatesLoad, ShowsTheEntriesThatGiveTheDates) {
  const FormLoadCase &c = GetParam();
  // The parameter is const and the dialog takes a reference, so it works on a copy that can be
  // compared with the original at the end.
  TGalleryDates dates = c.dates;
  // Collects the names of the buttons in the wrong state, so one failure message lists them all.
  QStringList wrong;
  QString lFrom, eTo, sFrom, sTo;
  EXPECT_FALSE(run(dates, [&](TSelectDateRanges *d) {
    for (const char *name : {c.listedButton, c.expiryButton})
      if (!checked(d, name))
        wrong << name;
    // Expects a tick on the named sales entry and none on the other five. With salesButton null
    // the expected state is unticked for all six.
    for (const char *name : {"rbSales6", "rbSales12", "rbSales18", "rbSales24", "rbSales36", "rbSalesAll"})
      if (checked(d, name) != (c.salesButton && qstrcmp(name, c.salesButton) == 0))
        wrong << name;
    lFrom = text(d, "LDateFrom");
    eTo = text(d, "EDateTo");
    sFrom = text(d, "SDateFrom");
    sTo = text(d, "SDateTo");
  }));
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
  EXPECT_EQ(lFrom, c.lDateFrom);
  EXPECT_EQ(eTo, c.eDateTo);
  EXPECT_EQ(sFrom, c.sDateFrom);
  EXPECT_EQ(sTo, c.sDateTo);
  EXPECT_EQ(dates, c.dates);  // Cancel writes nothing
}

// Presets are recognised by counting from 01/03/2006: 30/01 is exactly 30 days back and ticks the
// preset, while 31/01 is 29 days back and falls to Between. Likewise 15/03 is 14 days ahead, and
// 01/09/2004 is 18 months back. The listed and expiry boxes take over the dates just for Between,
// whereas the sales boxes show the period in use for any entry.
INSTANTIATE_TEST_SUITE_P(
    OnTheFirstOfMarch, GalleryDatesLoad,
    ::testing::Values(
        FormLoadCase{
            "Nothing", {}, "rbListedAll", "rbExpiryAll", "rbSalesAll", "", "31/12/2999", "01/01/0001", "31/12/2999"},
        FormLoadCase{"ThirtyDaysBack",
                     {"30/01/2006", "31/12/2999", "", "", "", ""},
                     "rbListed30",
                     "rbExpiryAll",
                     "rbSalesAll",
                     "",
                     "31/12/2999",
                     "01/01/0001",
                     "31/12/2999"},
        FormLoadCase{"OtherDayIsBetween",
                     {"31/01/2006", "", "", "", "", ""},
                     "rbListedBetween",
                     "rbExpiryAll",
                     "rbSalesAll",
                     "31/01/2006",
                     "31/12/2999",
                     "01/01/0001",
                     "31/12/2999"},
        FormLoadCase{"ExpiringNextFortnight",
                     {"", "", "", "", "01/03/2006", "15/03/2006"},
                     "rbListedAll",
                     "rbExpiryNext14",
                     "rbSalesAll",
                     "",
                     "31/12/2999",
                     "01/01/0001",
                     "31/12/2999"},
        FormLoadCase{"ExpiringBetween",
                     {"", "", "", "", "02/03/2006", "09/03/2006"},
                     "rbListedAll",
                     "rbExpiryBetween",
                     "rbSalesAll",
                     "",
                     "09/03/2006",
                     "01/01/0001",
                     "31/12/2999"},
        FormLoadCase{"EighteenMonthsOfSales",
                     {"", "", "01/09/2004", "01/03/2006", "", ""},
                     "rbListedAll",
                     "rbExpiryAll",
                     "rbSales18",
                     "",
                     "31/12/2999",
                     "01/09/2004",
                     "01/03/2006"},
        FormLoadCase{"OtherSoldFromChoosesNoEntry",
                     {"", "", "17/06/2005", "", "", ""},
                     "rbListedAll",
                     "rbExpiryAll",
                     nullptr,
                     "",
                     "31/12/2999",
                     "17/06/2005",
                     "31/12/2999"}),
    caseName<FormLoadCase>);

// ---- Choosing and writing

TEST_F(GalleryDatesForm, SixMonthsToTheEndOfLastMonth) {
  // Takes effect although the form already exists, because the clock reads this member when asked.
  today = QDate(2006, 5, 15);
  TGalleryDates dates;
  QString from, to;
  ASSERT_TRUE(run(dates, [&](TSelectDateRanges *d) {
    d->findChild<QCheckBox *>("cbEndOfLastMonth")->setChecked(true);
    click(d, "rbSales6");
    from = text(d, "SDateFrom");
    to = text(d, "SDateTo");
    click(d, "OKBtn");
  }));
  // The period ends on the last day of April and covers six whole calendar months, November to
  // April. Counting from 15 May itself would give other dates.
  EXPECT_EQ(from, "01/11/2005");
  EXPECT_EQ(to, "30/04/2006");
  EXPECT_EQ(dates, (TGalleryDates{"", "", "01/11/2005", "30/04/2006", "", ""}));
}

TEST_F(GalleryDatesForm, LastYearReopensAsLastYear) {
  TGalleryDates dates;
  ASSERT_TRUE(run(dates, [&](TSelectDateRanges *d) {
    click(d, "rbListedYear");
    click(d, "rbSalesAll");
    click(d, "OKBtn");
  }));
  // The listed period starts one year before 01/03/2006 and has the far end 31/12/2999. All sales
  // is written with an empty start and the end 01/01/2100, not the 31/12/2999 that the box shows
  // for an empty date.
  EXPECT_EQ(dates, (TGalleryDates{"01/03/2005", "31/12/2999", "", "01/01/2100", "", ""}));
  TSelectDateRanges *first = SelectDateRanges;
  bool lastYear = false;
  run(dates, [&](TSelectDateRanges *d) { lastYear = checked(d, "rbListedYear"); });
  EXPECT_TRUE(lastYear);
  // The same pointer shows that the second use reopened the kept form and built no new one.
  EXPECT_EQ(SelectDateRanges, first);
}

TEST_F(GalleryDatesForm, TypingInABoxChoosesBetweenAndAnEmptyEndRunsToTheFarEnd) {
  TGalleryDates dates;
  ASSERT_TRUE(run(dates, [&](TSelectDateRanges *d) {
    QLineEdit *from = d->findChild<QLineEdit *>("EDateFrom");
    // Sends key events, since QLineEdit::setText would not emit textEdited.
    QTest::keyClicks(from, "01/04/2006");
    d->findChild<QLineEdit *>("EDateTo")->clear();
    click(d, "OKBtn");
  }));
  EXPECT_EQ(dates[gdExpiryFrom], "01/04/2006");
  EXPECT_EQ(dates[gdExpiryTo], "31/12/2999");
}

TEST_F(GalleryDatesForm, ABadDateKeepsTheDialogOpenExpiryBoxesToo) {
  // One message is expected for each of the two OK clicks.
  dialogs.expect("message", "Please Enter a Correct Date").times(2).answer(kivo::Ok);
  TGalleryDates dates;
  bool openAfterListed = false, openAfterExpiry = false;
  EXPECT_FALSE(run(dates, [&](TSelectDateRanges *d) {
    // Has the right shape but is no calendar day, so a check of the pattern alone would let it
    // through.
    QTest::keyClicks(d->findChild<QLineEdit *>("LDateFrom"), "31/02/2006");
    click(d, "OKBtn");
    openAfterListed = d->isVisible();
    // Leaves Between in the listed group, so the second refusal comes from the expiry box.
    click(d, "rbListedAll");
    QTest::keyClicks(d->findChild<QLineEdit *>("EDateFrom"), "soon");
    click(d, "OKBtn");
    openAfterExpiry = d->isVisible();
  }));
  EXPECT_TRUE(openAfterListed);
  EXPECT_TRUE(openAfterExpiry);
  dialogs.verify();
}

TEST_F(GalleryDatesForm, ClearGivesTheDefaultSalesPeriodWithoutChecks) {
  // Written after SetUp has called CheckAndCreateForm, so the six months must be picked up later
  // than that.
  kivoIni().writeInteger(QStringLiteral("Gallery"), QStringLiteral("SalesGoBackMonths"), 6);
  // Both this start value and the typed "x" are invalid dates, yet Clear closes with success. Six
  // months back from 01/03/2006 gives the 01/09/2005 expected below.
  TGalleryDates dates{"bad", "", "", "", "", ""};
  ASSERT_TRUE(run(dates, [&](TSelectDateRanges *d) {
    QTest::keyClicks(d->findChild<QLineEdit *>("LDateFrom"), "x");
    click(d, "btnClear");
  }));
  EXPECT_EQ(dates, (TGalleryDates{"", "", "01/09/2005", "01/03/2006", "", ""}));
}

}  // namespace SelDateRangesTest
