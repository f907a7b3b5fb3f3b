// Smart letters, their print question and the date dialog, offscreen and driven by widget names.
#include "data/AddActivityFixture.h"

#include "WhenShown.h"

#include "common/KivoINIFile.h"
#include "contacts/ContactsInstall.h"
#include "contacts/SelDate.h"
#include "contacts/SmartLetterPrintOption.h"
#include "contacts/SmartLetters.h"
#include "services/ContactScreens.h"
#include "services/ServiceStandIns.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace kivo;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::SetArgReferee;

namespace SmartLetterTest {

// Covers three dialogs: the smart letter dialog, which saves an ACTIVITY row, the print question,
// which answers a number, and the date dialog, which answers a text. In each test an action is
// arranged first and runs once the dialog shows, because the opening call returns after the dialog
// is closed. The letter tests open their dialog through contactScreens() and let a mock play the
// letter chooser, so no real file choice takes place. Results are then read from the stored row or
// the returned value.
template <class T>
T *child(QWidget *dlg, const char *name) {
  T *w = dlg->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void click(QWidget *dlg, const char *name) { child<QAbstractButton>(dlg, name)->click(); }

QStringList captions(const QList<TLetterType> &types) {
  QStringList out;
  for (const TLetterType &t : types)
    out << t.Caption;
  return out;
}

// Gives each letter test its own data root, contact 3, listing 40 and a mock in place of the
// document services. run opens the dialog and chooserAnswers sets what the mock replies;
// chooserAnswers has to come first, since the dialog asks for the file while run is under way.
class SmartLetter : public test::ActivityTest {
protected:
  void SetUp() override {
    ActivityTest::SetUp();
    ASSERT_TRUE(root.isValid());
    qputenv("KIVO_DATA_ROOT", root.path().toUtf8());
    resetKivoIni();
    // The StoredPath cases treat Letters below the data root as this folder, so a file in it can
    // be stored by the part after Letters.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("WPDir"), QStringLiteral("C:\\Letters\\"));
    addContact(3, QStringLiteral("Harris"));
    addRow(QStringLiteral("LISTINGS"), {{QStringLiteral("Code"), 40}, {QStringLiteral("Ref"), QStringLiteral("R40")}});
    contacts::install();
    previous = setDocumentServices(&documents);
  }
  void TearDown() override {
    // Must happen before the mock is destroyed with the fixture, or the program would be left with
    // a pointer to a dead object.
    setDocumentServices(previous);
    qunsetenv("KIVO_DATA_ROOT");
    ActivityTest::TearDown();
  }

  // Opens the dialog through the contact table as other screens do and runs `act` once it
  // shows; a dialog left open is cancelled.
  void run(int contact, int listing, const std::function<void(TfSmartLetter *)> &act) {
    // Without this flag a dialog that never opened could go unnoticed, because none of the checks
    // in act would have run.
    bool acted = false;
    test::whenShown<TfSmartLetter>([&](TfSmartLetter *dlg) {
      act(dlg);
      acted = true;
      if (dlg->isVisible())
        dlg->reject();
    });
    contactScreens().ShowSmartLetterAdd(contact, listing);
    EXPECT_TRUE(acted) << "the dialog did not show";
  }

  // The letter the chooser answers with, and the types it was offered.
  void chooserAnswers(const QString &file, QList<TLetterType> *offered = nullptr) {
    // A single WillOnce means exactly one call: a test fails if the chooser is asked twice or not
    // at all. Argument 0 is the list of types offered, and argument 1 receives the file name.
    auto &call = EXPECT_CALL(documents, GetLetterFileName(_, _));
    if (offered)
      call.WillOnce(DoAll(SaveArg<0>(offered), SetArgReferee<1>(file), Return(true)));
    else
      call.WillOnce(DoAll(SetArgReferee<1>(file), Return(true)));
  }

  QTemporaryDir root;
  test::DocumentServicesStandIn documents;
  DocumentServices *previous = nullptr;
  test::ScriptedDialogs dialogs;
};

// One opening of the dialog; 0 for contact or listing means that none is given, and offered lists
// the captions in their order.
struct OfferCase {
  const char *name;
  int contact;
  int listing;
  QStringList offered;
};

class LetterOffers : public SmartLetter, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(LetterOffers, FollowWhoTheLetterIsFor) {
  const OfferCase &c = GetParam();
  QList<TLetterType> offered;
  // The chooser answers true but with an empty name; this test is after the types it was offered,
  // and run then cancels the dialog.
  chooserAnswers(QString(), &offered);
  run(c.contact, c.listing, [&](TfSmartLetter *dlg) {
    EXPECT_EQ(child<QWidget>(dlg, "pContact")->isVisible(), c.contact != 0);
    EXPECT_EQ(child<QWidget>(dlg, "pListing")->isVisible(), c.listing != 0);
    // A lookup button shows where the matching panel does not, that is, when no contact or listing
    // was handed in.
    EXPECT_EQ(child<QWidget>(dlg, "sbLookupContact")->isVisible(), c.contact == 0);
    EXPECT_EQ(child<QWidget>(dlg, "sbLookupListing")->isVisible(), c.listing == 0);
    click(dlg, "bSelectLetter");
  });
  EXPECT_EQ(captions(offered), c.offered);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 0) << "cancelled";
}

// A contact alone gets the buyers' type, a listing alone the vendors' type, and both together get
// both with the vendors' first.
INSTANTIATE_TEST_SUITE_P(
    Letters, LetterOffers,
    ::testing::Values(OfferCase{"FromContactEntry", 3, 0, {QStringLiteral("Buyers / Contacts")}},
                      OfferCase{"ListingWithVendor",
                                3,
                                40,
                                {QStringLiteral("Vendor / Listing"), QStringLiteral("Buyers / Contacts")}},
                      OfferCase{"ListingWithoutVendor", 0, 40, {QStringLiteral("Vendor / Listing")}}),
    [](const auto &row) { return std::string(row.param.name); });

// chosen is joined to the temporary root to form the full path the mock answers with, and stored
// is what the Description field must then hold.
struct PathCase {
  const char *name;
  const char *chosen;  // below the data root
  bool relative;
  const char *stored;  // "{root}" stands for the data root
};

class StoredPath : public SmartLetter, public ::testing::WithParamInterface<PathCase> {};

TEST_P(StoredPath, OkSavesTheLetterWithItsName) {
  const PathCase &c = GetParam();
  // The test makes the folder but no Thanks.rtf in it, so saving has to work from the path alone.
  ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/Letters/Contacts")));
  chooserAnswers(root.path() + u'/' + QLatin1String(c.chosen));
  run(3, 0, [&](TfSmartLetter *dlg) {
    EXPECT_FALSE(child<QPushButton>(dlg, "bbOK")->isEnabled()) << "no letter yet";
    child<QCheckBox>(dlg, "cbRelative")->setChecked(c.relative);
    click(dlg, "bSelectLetter");
    EXPECT_TRUE(child<QPushButton>(dlg, "bbOK")->isEnabled());
    click(dlg, "bbOK");
    EXPECT_FALSE(dlg->isVisible());
  });
  ASSERT_EQ(rows(QStringLiteral("ACTIVITY")), 1);
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  EXPECT_EQ(stored.field("Description").asString(),
            QString::fromLatin1(c.stored).replace(QStringLiteral("{root}"), root.path() + u'/'));
  EXPECT_EQ(stored.field("TypeID").asString(), QStringLiteral("L"));
  EXPECT_EQ(stored.field("ShowOn").asString(), QStringLiteral("N"));
  EXPECT_EQ(stored.field("Completed").asString(), QStringLiteral("N"));
  EXPECT_EQ(stored.field("Contact").asInteger(), 3);
  EXPECT_EQ(stored.field("Date_").asDate(), QDate(2024, 3, 15)) << "due today at first";
}

// With Letters as the base, letters/Contacts/Thanks.rtf is cut to Contacts/Thanks.rtf although the
// case differs. Other/Thanks.rtf lies outside it, so it stays a full path even when ticked.
INSTANTIATE_TEST_SUITE_P(
    Letters, StoredPath,
    ::testing::Values(PathCase{"RelativeInAnyCase", "letters/Contacts/Thanks.rtf", true, "Contacts/Thanks.rtf"},
                      PathCase{"FullWhenNotTicked", "Letters/Contacts/Thanks.rtf", false,
                               "{root}Letters/Contacts/Thanks.rtf"},
                      PathCase{"OutsideTheFolderStaysFull", "Other/Thanks.rtf", true, "{root}Other/Thanks.rtf"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SmartLetter, ADateTypedIsTheDueDateAndNoLetterMeansNothingSaved) {
  ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/Letters")));
  // The first request answers with a letter, the second with false and an empty name, as a
  // cancelled chooser would; a third would fail the test.
  EXPECT_CALL(documents, GetLetterFileName(_, _))
      .WillOnce(DoAll(SetArgReferee<1>(QString(root.path() + QStringLiteral("/Letters/Thanks.rtf"))), Return(true)))
      .WillOnce(DoAll(SetArgReferee<1>(QString()), Return(false)));
  run(3, 40, [&](TfSmartLetter *dlg) {
    click(dlg, "bSelectLetter");
    EXPECT_EQ(child<QLineEdit>(dlg, "dbeDescription")->text(), QStringLiteral("Thanks.rtf"));
    click(dlg, "bSelectLetter");  // cancelled: the letter is gone again
    EXPECT_EQ(child<QLineEdit>(dlg, "dbeDescription")->text(), QString());
    EXPECT_FALSE(child<QPushButton>(dlg, "bbOK")->isEnabled());
    dlg->accept();  // Enter or the like: refused while there is no letter
    EXPECT_TRUE(dlg->isVisible());
  });
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 0);
}

TEST_F(SmartLetter, TheDueDateTypedIsStored) {
  chooserAnswers(QStringLiteral("/srv/Thanks.rtf"));
  run(3, 0, [&](TfSmartLetter *dlg) {
    click(dlg, "bSelectLetter");
    auto *date = child<QLineEdit>(dlg, "dbeDate");
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("2/4/2024"));
    click(dlg, "bbOK");
  });
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  ASSERT_EQ(stored.recordCount(), 1);
  // 2/4/2024 is read with the day first, so it is 2 April and not 4 February.
  EXPECT_EQ(stored.field("Date_").asDate(), QDate(2024, 4, 2));
  EXPECT_EQ(stored.field("Listing").asInteger(), 0);
}

// ---- The print question

struct PrintCase {
  const char *name;
  const char *button;  // "" closes the dialog otherwise
  // 1 to 5 belong to the buttons; 0 is kept for closing, so a caller can tell it from Skip, which
  // is 4.
  int answer;
};

class PrintOption : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintOption, EachButtonAnswersItsNumber) {
  const PrintCase &c = GetParam();
  test::whenShown<TfSmartLetterPrintOption>([&](TfSmartLetterPrintOption *dlg) {
    EXPECT_EQ(child<QLabel>(dlg, "lHeading")->text(), QStringLiteral("Contacts/Thanks.rtf"));
    if (*c.button)
      click(dlg, c.button);
    else
      dlg->reject();
  });
  EXPECT_EQ(ShowSmartLetterPrintOption(QStringLiteral("Contacts/Thanks.rtf")), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Letters, PrintOption,
                         ::testing::Values(PrintCase{"Print", "bPrint", 1}, PrintCase{"Preview", "bPreview", 2},
                                           PrintCase{"PrintAll", "bPrintAll", 3}, PrintCase{"Skip", "bSkip", 4},
                                           PrintCase{"SkipAll", "bSkipAll", 5}, PrintCase{"Closed", "", 0}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- The date dialog

class DateDialog : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    fixedPermission(QStringLiteral("KH"));  // today is 15 March 2024
    delete SelDate.data();                  // each test starts without a kept date
  }
  // PopupDateWith on `text`, `act` run on the dialog once it shows.
  static QString popup(const QString &text, const std::function<void(TSelDate *)> &act) {
    // Unlike the letter tests there is no fallback that rejects the dialog, so each action must
    // click bbOK or bbCancel itself.
    test::whenShown<TSelDate>([&](TSelDate *dlg) { act(dlg); });
    return PopupDateWith(text);
  }
};

struct PopupCase {
  const char *name;
  const char *given;
  const char *button;  // "bbOK" or "bbCancel"
  const char *shown;   // the date the calendar opened on, d/m/yyyy
  const char *result;
};

class PopupDate : public DateDialog, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupDate, AnswersTheDateOrTheTextUnchanged) {
  const PopupCase &c = GetParam();
  QString shown;
  const QString result = popup(QString::fromLatin1(c.given), [&](TSelDate *dlg) {
    shown = SelDateText(dlg->date());
    click(dlg, c.button);
  });
  EXPECT_EQ(shown, QString::fromLatin1(c.shown));
  EXPECT_EQ(result, QString::fromLatin1(c.result));
}

// OK answers in the short form, so 05/03/2007 becomes 5/3/2007, while Cancel hands the given text
// back letter for letter. 31/02/2007 looks like a date but February has no 31st, so the dialog
// opens on today.
INSTANTIATE_TEST_SUITE_P(
    Dates, PopupDate,
    ::testing::Values(PopupCase{"ShortDateOk", "05/03/2007", "bbOK", "5/3/2007", "5/3/2007"},
                      PopupCase{"ShortDateCancel", "05/03/2007", "bbCancel", "5/3/2007", "05/03/2007"},
                      PopupCase{"DayMonthYearReads", "5/3/2007", "bbOK", "5/3/2007", "5/3/2007"},
                      PopupCase{"UnreadableOpensOnToday", "next week", "bbOK", "15/3/2024", "15/3/2024"},
                      PopupCase{"UnreadableCancelKeepsTheText", "31/02/2007", "bbCancel", "15/3/2024", "31/02/2007"},
                      PopupCase{"EmptyOpensOnToday", "", "bbOK", "15/3/2024", "15/3/2024"},
                      PopupCase{"EmptyCancelStaysEmpty", "", "bbCancel", "15/3/2024", ""}),
    [](const auto &row) { return std::string(row.param.name); });

struct StepCase {
  const char *name;
  const char *from;
  const char *button;
  const char *to;
  const char *month;
  const char *year;
};

class DateSteps : public DateDialog, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DateSteps, KeepTheDayWhereTheMonthHasIt) {
  const StepCase &c = GetParam();
  QString month, year;
  const QString result = popup(QString::fromLatin1(c.from), [&](TSelDate *dlg) {
    click(dlg, c.button);
    month = child<QLabel>(dlg, "lMonth")->text();
    year = child<QLabel>(dlg, "lYear")->text();
    click(dlg, "bbOK");
  });
  EXPECT_EQ(result, QString::fromLatin1(c.to));
  EXPECT_EQ(month, QString::fromLatin1(c.month));
  EXPECT_EQ(year, QString::fromLatin1(c.year));
}

// A day the new month lacks falls back to its last day: 31 January 2008 steps to 29 February, and
// 31 January 2009 to 28 February. A day it has is kept, so 29 February steps to 29 March, not to
// the 31st.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateSteps,
    ::testing::Values(
        StepCase{"LeapDayNextYear", "29/02/2008", "sbNextYear", "28/2/2009", "February", "2009"},
        StepCase{"LeapDayPriorYear", "29/02/2008", "sbPrevYear", "28/2/2007", "February", "2007"},
        StepCase{"LeapDayNextMonth", "29/02/2008", "sbNextMonth", "29/3/2008", "March", "2008"},
        StepCase{"JanuaryEndIntoLeapFebruary", "31/01/2008", "sbNextMonth", "29/2/2008", "February", "2008"},
        StepCase{"JanuaryEndIntoFebruary", "31/01/2009", "sbNextMonth", "28/2/2009", "February", "2009"},
        StepCase{"JanuaryEndBackIntoDecember", "31/01/2009", "sbPrevMonth", "31/12/2008", "December", "2008"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(DateDialog, TheWeekStartsOnSundayAndTheLastDateIsKept) {
  popup(QStringLiteral("5/3/2007"), [](TSelDate *dlg) {
    EXPECT_EQ(dlg->findChild<QCalendarWidget *>(QStringLiteral("Calendar"))->firstDayOfWeek(), Qt::Sunday);
    click(dlg, "bbOK");
  });
  QString shown;
  // The second popup gets an empty text and opens on 5/3/2007 from the first, not on today; SetUp
  // removes the kept date, which is why the empty cases above open on 15/3/2024. Cancel still
  // answers the empty text.
  EXPECT_EQ(popup(QString(),
                  [&](TSelDate *dlg) {
                    shown = SelDateText(dlg->date());
                    click(dlg, "bbCancel");
                  }),
            QString());
  EXPECT_EQ(shown, QStringLiteral("5/3/2007"));
}

}  // namespace SmartLetterTest
