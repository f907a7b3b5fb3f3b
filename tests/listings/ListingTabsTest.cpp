// Listing Enquiry's advert, features, activity and internet pages and its toolbar, driven by widget
// names over a listing module on a database: the word gauge, the advert composer, the activity
// filter, the web link, the features clear, the activity switch, and the hand-overs to reports
// and e-mail recorded by stand-ins of the entry-point tables.
#include "data/ListDataFixture.h"
#include "services/ServiceStandIns.h"

#include "data/documents/RptDS.h"
#include "data/listings/ListingActions.h"
#include "listings/ListingAdvertTabs.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gmock/gmock.h>

using namespace kivo;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

namespace {
namespace listing_tabs_test {

using StandInDocumentServices = test::DocumentServicesStandIn;

using StandInListingScreens = test::ListingScreensStandIn;

// Builds an advert of n words, each with an apostrophe, so a counter that splits "don't" in two
// would report 2n. The text is 6n - 1 characters long for n above 0: ten words make 59. Zero gives
// an empty string.
QString words(int n) {
  QStringList list;
  for (int i = 0; i < n; ++i)
    list << QStringLiteral("don't");
  return list.join(QLatin1Char(' '));
}

// Opens the standard listing, replaces the document services and the URL opener with recorders,
// and builds the tabs over the module. The tests then find controls by object name, act on them,
// and check the controls, the module's datasets or the stored rows.
class ListingTabsTest : public test::ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    addStandardListing();
    openListing();
    previousDocuments = setDocumentServices(&documents);
    // Records the address and reports success, so a test can check what would have been opened
    // without starting a browser.
    previousOpener = setUrlOpener([this](const QUrl &url) {
      opened << url;
      return true;
    });
    tabs = std::make_unique<TListingAdvertTabs>(module());
    tabs->show();
    // Keyboard focus needs an active window. The writing aids depend on the focused control, so
    // without this line the focus tests would have nothing to work on.
    QApplication::setActiveWindow(tabs.get());
  }
  void TearDown() override {
    // The tabs go first, while the module, the opener and the document services they use are still
    // there. The globals are then restored before the members they point to are destroyed.
    tabs.reset();
    setUrlOpener(previousOpener);
    setDocumentServices(previousDocuments);
    ListDataTest::TearDown();
  }

  // Finds a control by object name and type. A wrong name or type is reported as a failure, but
  // null is still returned, because gtest's ASSERT macros can't be used in a function that returns
  // a value. A caller that dereferences the result then crashes right after the message.
  template <class W>
  W *child(const char *name) {
    W *w = tabs->findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Moves the focus and runs the pending events, so that whatever reacts to the change has done so
  // before the next check.
  void focus(QWidget *w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }

  NiceMock<StandInDocumentServices> documents;
  QList<QUrl> opened;
  std::unique_ptr<TListingAdvertTabs> tabs;

private:
  DocumentServices *previousDocuments = nullptr;
  UrlOpener previousOpener;
};

// ---- Gauge

struct GaugeRow {
  const char *name;
  int words;
  // Expected value of the progress bar, which is not always the word count: 120 words stop at 100.
  int position;
  // Passed through QColor and name() before the comparison, so both sides have the same "#rrggbb"
  // form.
  const char *colour;
};

class GaugeTest : public ListingTabsTest, public ::testing::WithParamInterface<GaugeRow> {};

// Runs once for each GaugeRow: fills the advert, checks bar, colour and caption, then empties it
// and expects bar and caption to disappear.
TEST_P(GaugeTest, FollowsTheAdvertText) {
  auto *text = child<QTextEdit>("dbreAdText");
  auto *gauge = child<QProgressBar>("pbWords");
  auto *label = child<QLabel>("lblWords");
  const QString advert = words(GetParam().words);
  // Nothing is posted in this test, so the gauge has to follow the text in the control and not the
  // stored advert.
  text->setPlainText(advert);
  EXPECT_FALSE(gauge->isHidden());
  EXPECT_EQ(gauge->value(), GetParam().position);
  EXPECT_EQ(gauge->property("gaugeColour").toString(), QColor(QString::fromLatin1(GetParam().colour)).name());
  // The caption counts separators too: the row with ten words must read "Characters 59, Words:
  // 10", which is 50 letters and apostrophes plus 9 spaces.
  EXPECT_EQ(label->text(), QStringLiteral("Characters %1, Words: %2").arg(advert.size()).arg(GetParam().words));
  text->clear();
  EXPECT_TRUE(gauge->isHidden());
  EXPECT_TRUE(label->isHidden());
}

// One row for each colour. The last argument turns the row's name into the test's name, so the
// names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Adverts, GaugeTest,
                         ::testing::Values(GaugeRow{"HundredTwentyFullRed", 120, 100, "#ff0000"},
                                           GaugeRow{"SixtyYellow", 60, 60, "#ffff00"},
                                           GaugeRow{"TenGreen", 10, 10, "#00ff00"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingTabsTest, TheAdvertOfTheListingIsShownAndEditedAsPlainText) {
  EXPECT_EQ(child<QLineEdit>("dbeHeading")->text(), QStringLiteral("Primary"));
  auto *text = child<QTextEdit>("dbreAdText");
  EXPECT_FALSE(text->acceptRichText());
  focus(text);
  // The tags are there to prove that markup is treated as ordinary characters: the stored text
  // must still contain them, where a rich text field would have turned them into bold type.
  text->insertPlainText(QStringLiteral("<b>Sunny</b>"));
  focus(child<QLineEdit>("dbeCmaComment"));
  ASSERT_TRUE(module().Listings.post());
  // A second table is opened on ADTEXT, so the check reads what the database holds and not the
  // module's own record. It also shows that posting the listing stores the advert with it.
  db::Table ad(QStringLiteral("ADTEXT"));
  ad.open();
  ASSERT_TRUE(ad.locate(QStringLiteral("Listing"), 100));
  EXPECT_EQ(ad.field(QStringLiteral("Text")).asString(), QStringLiteral("<b>Sunny</b>"));
}

// ---- Composer

struct ComposeRow {
  const char *name;
  const char *target;  // the control focused
  // One of the aw constants; the test returns it from askAdvertWhere as though the user had picked
  // that place.
  int where;
  const char *before;
  // Expected content of the target afterwards. It equals before where the phrase is refused or the
  // user cancels.
  const char *after;
};

class ComposerTest : public ListingTabsTest, public ::testing::WithParamInterface<ComposeRow> {};

// Puts the before text in the target, focuses it, triggers the composer and compares the result.
// The two hooks replace the screens that would ask for a phrase and a place, so no dialog opens
// except the refusal message.
TEST_P(ComposerTest, PutsThePhraseWhereAsked) {
  const ComposeRow &r = GetParam();
  tabs->selectAdPhrase = [] { return QStringLiteral("Sea views"); };
  tabs->askAdvertWhere = [&] { return r.where; };
  QAction *composer = tabs->action(QStringLiteral("aAdvertComposer"));
  ASSERT_NE(composer, nullptr);
  const bool heading = QLatin1String(r.target) == QLatin1String("dbeHeading");
  // QLineEdit and QTextEdit pointers have no common type that the conditional operator would find,
  // so each side is cast to QWidget.
  QWidget *target = heading ? static_cast<QWidget *>(child<QLineEdit>("dbeHeading"))
                            : static_cast<QWidget *>(child<QTextEdit>(r.target));
  if (heading) {
    // The heading is filled through its field, which must be in edit mode first. The text controls
    // are filled directly because the cursor position matters there.
    ASSERT_TRUE(module().AdText.edit());
    module().AdText.field(QStringLiteral("Heading")).setAsString(QString::fromLatin1(r.before));
  } else {
    auto *edit = qobject_cast<QTextEdit *>(target);
    edit->setPlainText(QString::fromLatin1(r.before));
    // textCursor() returns a copy, so moving it changes nothing until it is set back. Position 2
    // in "Home" lies after "Ho", which is why the cursor row expects "HoSea viewsme".
    QTextCursor c = edit->textCursor();
    c.setPosition(2);  // the cursor inside the text
    edit->setTextCursor(c);
  }
  focus(child<QCheckBox>("cbEditAsText"));  // away: the composer is not offered
  EXPECT_FALSE(composer->isEnabled());
  focus(target);
  ASSERT_TRUE(composer->isEnabled());
  test::ScriptedDialogs d;
  // A heading can't take the phrase at the cursor. This is the one combination that shows a
  // message, and the heading must stay as it was.
  if (r.where == awAtCursor && heading)
    d.expect(QStringLiteral("message"), kAtCursorNotSupported);
  composer->trigger();
  const QString now = heading ? module().AdText.field(QStringLiteral("Heading")).asString()
                              : qobject_cast<QTextEdit *>(target)->toPlainText();
  EXPECT_EQ(now, QString::fromLatin1(r.after));
}

// The separator depends on target and place. In the heading, the two parts are joined by a full
// stop and two spaces, but an empty heading gets the bare phrase. In the text controls, a phrase
// at the end follows a single space, while one at the beginning or at the cursor goes in with no
// separator.
INSTANTIATE_TEST_SUITE_P(
    Places, ComposerTest,
    ::testing::Values(ComposeRow{"HeadingAtBeginning", "dbeHeading", awAtBeginning, "Home", "Sea views.  Home"},
                      ComposeRow{"HeadingAtCursorRefused", "dbeHeading", awAtCursor, "Home", "Home"},
                      ComposeRow{"HeadingAtEnd", "dbeHeading", awAtEnd, "Home", "Home.  Sea views"},
                      ComposeRow{"HeadingAtEndOfNothing", "dbeHeading", awAtEnd, "", "Sea views"},
                      ComposeRow{"HeadingReplaced", "dbeHeading", awReplace, "Home", "Sea views"},
                      ComposeRow{"HeadingCancel", "dbeHeading", awCancel, "Home", "Home"},
                      ComposeRow{"TextAtBeginning", "dbreAdText", awAtBeginning, "Home", "Sea viewsHome"},
                      ComposeRow{"TextAtCursor", "dbreAdText", awAtCursor, "Home", "HoSea viewsme"},
                      ComposeRow{"TextAtEnd", "dbreAdText", awAtEnd, "Home", "Home Sea views"},
                      ComposeRow{"TextReplaced", "dbreAdText", awReplace, "Home", "Sea views"},
                      ComposeRow{"FeaturesAtEnd", "dbreAdFeatures", awAtEnd, "Pool", "Pool Sea views"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingTabsTest, WritingAidsFollowTheFocusAndReachTheirScreens) {
  QAction *composer = tabs->action(QStringLiteral("aAdvertComposer"));
  // A check box holds no text, so with the focus there the four writing aids must be off; the
  // heading then turns them on.
  focus(child<QCheckBox>("cbEditAsText"));
  for (const char *name : {"aSpellCheck", "aThesaurus", "aReadAdvert", "aAdvertComposer"})
    EXPECT_FALSE(tabs->action(QString::fromLatin1(name))->isEnabled()) << name;
  focus(child<QLineEdit>("dbeHeading"));
  for (const char *name : {"aSpellCheck", "aThesaurus", "aReadAdvert", "aAdvertComposer"})
    EXPECT_TRUE(tabs->action(QString::fromLatin1(name))->isEnabled()) << name;
  // Without the composer's screens: they say so and the heading stays.
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("ShowAdTemplateClassSelector is not available"));
  composer->trigger();
  EXPECT_EQ(module().AdText.field(QStringLiteral("Heading")).asString(), QStringLiteral("Primary"));
}

TEST_F(ListingTabsTest, RightPressFocusesTheText) {
  auto *features = child<QTextEdit>("dbreAdFeatures");
  focus(child<QLineEdit>("dbeHeading"));
  // A text edit receives its mouse events through its viewport, so the press is sent there with a
  // local and a matching global position. The focus starts in the heading, so finding it in the
  // features shows that the right press moved it.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), features->viewport()->mapToGlobal(QPointF(5, 5)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(features->viewport(), &press);
  QApplication::processEvents();
  EXPECT_TRUE(features->hasFocus());
  EXPECT_TRUE(tabs->action(QStringLiteral("aReadAdvert"))->isEnabled());
}

TEST_F(ListingTabsTest, SpellCheckAndThesaurusWorkOnTheFocusedControl) {
  auto *heading = child<QLineEdit>("dbeHeading");
  auto *text = child<QTextEdit>("dbreAdText");
  text->setPlainText(QStringLiteral("Sunny hmoe"));
  // The mock corrects the text in place and returns true, as a user accepting the change would.
  // The tabs have to write the changed text back into the focused control.
  EXPECT_CALL(documents, SpellCheckText(_)).WillRepeatedly(Invoke([](QString &t) {
    t.replace(QStringLiteral("hmoe"), QStringLiteral("home"));
    return true;
  }));
  EXPECT_CALL(documents, ThesaurusLookup(_)).WillRepeatedly(Invoke([](QString &w) {
    // The reply depends on the word handed over: "Primary" gives "Principal" and anything else
    // "Bright".
    w = w == QStringLiteral("Primary") ? QStringLiteral("Principal") : QStringLiteral("Bright");
    return true;
  }));
  focus(text);
  tabs->action(QStringLiteral("aSpellCheck"))->trigger();
  EXPECT_EQ(text->toPlainText(), QStringLiteral("Sunny home"));
  QTextCursor c = text->textCursor();
  // Position 2 selects nothing; the tabs must find the word around the cursor themselves.
  // Replacing "Sunny" and leaving the rest gives "Bright home".
  c.setPosition(2);  // inside "Sunny"
  text->setTextCursor(c);
  tabs->action(QStringLiteral("aThesaurus"))->trigger();
  EXPECT_EQ(text->toPlainText(), QStringLiteral("Bright home"));
  focus(heading);
  heading->setCursorPosition(3);
  tabs->action(QStringLiteral("aThesaurus"))->trigger();
  EXPECT_EQ(module().AdText.field(QStringLiteral("Heading")).asString(), QStringLiteral("Principal"));
  ASSERT_TRUE(module().Listings.post());
  // Heading and text were changed through different controls, and one post of the listing must
  // store both in the same advert row.
  EXPECT_EQ(rows(QStringLiteral("ADTEXT"), QStringLiteral("Heading = 'Principal' and Text = 'Bright home'")), 1);
}

TEST_F(ListingTabsTest, ThesaurusWithoutAWordAtTheCursorSaysWhatToDo) {
  // With no word to look up, the service must not be reached at all; the user gets a hint instead.
  // The test tries this in an empty text and in an empty heading, as the two are different kinds
  // of control.
  EXPECT_CALL(documents, ThesaurusLookup(_)).Times(0);
  auto *text = child<QTextEdit>("dbreAdText");
  text->setPlainText(QString());
  focus(text);
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("Click on a word first, then the Thesaurus button."));
  tabs->action(QStringLiteral("aThesaurus"))->trigger();
  auto *heading = child<QLineEdit>("dbeHeading");
  focus(heading);
  heading->setText(QString());
  d.expect(QStringLiteral("message"), QStringLiteral("Click on a word first"));
  tabs->action(QStringLiteral("aThesaurus"))->trigger();
  d.verify();
}

TEST_F(ListingTabsTest, ReadAloudReadsTheFocusedField) {
  NiceMock<StandInListingScreens> screens;
  // The mock is a local of this test, so the earlier table has to be put back before the test
  // returns.
  ListingScreens *previous = setListingScreens(&screens);
  EXPECT_CALL(screens, ReadAloud(QStringLiteral("Primary")));
  EXPECT_CALL(screens, ReadAloud(QStringLiteral("Pool and spa")));
  ASSERT_TRUE(module().AdText.edit());
  module().AdText.field(QStringLiteral("AdFeatures")).setAsString(QStringLiteral("Pool and spa"));
  focus(child<QLineEdit>("dbeHeading"));
  tabs->action(QStringLiteral("aReadAdvert"))->trigger();
  focus(child<QTextEdit>("dbreAdFeatures"));
  tabs->action(QStringLiteral("aReadAdvert"))->trigger();
  // 100 is the listing's own code: the button must open the additional adverts of the listing
  // shown.
  EXPECT_CALL(screens, ShowAdditionalAdvertising(100));
  child<QPushButton>("bbMoreAdds")->click();
  setListingScreens(previous);
}

// What was typed and not yet posted is what is read: the heading's and the advert text's edits.
TEST_F(ListingTabsTest, ReadAloudReadsWhatWasTypedBeforeThePost) {
  NiceMock<StandInListingScreens> screens;
  ListingScreens *previous = setListingScreens(&screens);
  EXPECT_CALL(screens, ReadAloud(QStringLiteral("Sunny family home")));
  EXPECT_CALL(screens, ReadAloud(QStringLiteral("Lovely garden")));
  auto *heading = child<QLineEdit>("dbeHeading");
  focus(heading);
  // With the old heading selected, the typed keys replace it, so the reader must get exactly the
  // new words and no leftover of "Primary".
  heading->selectAll();
  QTest::keyClicks(heading, QStringLiteral("Sunny family home"));  // typed: the edit is not finished
  // Triggering the action leaves the focus in the heading, so the line edit has not yet signalled
  // that editing is finished. The reader therefore can't wait for that signal to get the text.
  tabs->action(QStringLiteral("aReadAdvert"))->trigger();
  auto *text = child<QTextEdit>("dbreAdText");
  focus(text);
  text->selectAll();
  QTest::keyClicks(text, QStringLiteral("Lovely garden"));
  tabs->action(QStringLiteral("aReadAdvert"))->trigger();
  setListingScreens(previous);
}

// ---- Activity

TEST_F(ListingTabsTest, ScheduledNotesFiltersAndCaptions) {
  tabs->showActivityPage();
  auto *completed = child<QTabBar>("tcCompleted");
  auto *type = child<QTabBar>("tcActivityType");
  auto *caption = child<QLabel>("lblActivityFilter");
  EXPECT_EQ(caption->text(), QString());
  EXPECT_FALSE(module().Activity.filtered());
  EXPECT_EQ(module().Activity.recordCount(), 2);
  // The two tab bars add up: the first gives Completed <> 'Y', the second TypeID = 'N', and "and"
  // joins them. The caption is built the same way, as "Scheduled - Notes", and the count falls
  // from 2 to 1.
  completed->setCurrentIndex(1);
  type->setCurrentIndex(6);
  EXPECT_EQ(type->tabText(6), QStringLiteral("Notes"));
  EXPECT_EQ(caption->text(), QStringLiteral("Scheduled - Notes"));
  EXPECT_EQ(module().Activity.filter(), QStringLiteral("Completed <> 'Y' and TypeID = 'N'"));
  EXPECT_TRUE(module().Activity.filtered());
  EXPECT_EQ(module().Activity.recordCount(), 1);
  // Checks the grid's model as well as the table, so a filter that never reached the grid would be
  // noticed.
  EXPECT_EQ(child<QTableView>("dbgActivity")->model()->rowCount(), 1);
  tabs->showActivityPage();  // showing the page starts from the first tabs again
  EXPECT_EQ(completed->currentIndex(), 0);
  EXPECT_EQ(caption->text(), QString());
  EXPECT_FALSE(module().Activity.filtered());
}

TEST_F(ListingTabsTest, DisableActivityHidesTheGridAndClosesTheTable) {
  auto *disable = child<QCheckBox>("cbDisableActivity");
  // Ticking the box swaps the grid for a notice and also closes the activity table. Clearing it
  // must open the table again before the buttons and the grid are of use.
  disable->setChecked(true);
  EXPECT_TRUE(child<QTableView>("dbgActivity")->isHidden());
  EXPECT_FALSE(child<QLabel>("pnlActivityDisabled")->isHidden());
  EXPECT_FALSE(child<QPushButton>("bbAddActivity")->isEnabled());
  EXPECT_FALSE(module().Activity.isActive());
  disable->setChecked(false);
  EXPECT_TRUE(module().Activity.isActive());
  EXPECT_TRUE(child<QPushButton>("bbDeleteActivity")->isEnabled());
  EXPECT_FALSE(child<QTableView>("dbgActivity")->isHidden());
}

TEST_F(ListingTabsTest, DeleteActivityAsksFirst) {
  test::ScriptedDialogs d;
  // The same click is made twice with different answers. No must leave both stored rows, and Yes
  // must remove exactly one.
  d.expect(QStringLiteral("message"), QStringLiteral("Delete Activity Record?")).answer(No);
  child<QPushButton>("bbDeleteActivity")->click();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 2);
  d.expect(QStringLiteral("message"), QStringLiteral("Delete Activity Record?")).answer(Yes);
  child<QPushButton>("bbDeleteActivity")->click();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 1);
}

// ---- Features

TEST_F(ListingTabsTest, ClearEmptiesTheFeaturesOnlyOnYes) {
  ASSERT_TRUE(module().AdText.edit());
  module().AdText.field(QStringLiteral("Features")).setAsString(QStringLiteral("Double garage"));
  // Posted first, so that after No the field is compared with a value that is really stored and
  // not with a pending edit.
  ASSERT_TRUE(module().AdText.post());
  EXPECT_EQ(child<QTextEdit>("dbreFeatures")->toPlainText(), QStringLiteral("Double garage"));
  EXPECT_TRUE(child<QTextEdit>("dbreFeatures")->isReadOnly());
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("This will clear all Features")).answer(No);
  child<QPushButton>("bbClearFeatures")->click();
  EXPECT_EQ(module().AdText.field(QStringLiteral("Features")).asString(), QStringLiteral("Double garage"));
  d.expect(QStringLiteral("message"), QStringLiteral("This will clear all Features")).answer(Yes);
  child<QPushButton>("bbClearFeatures")->click();
  // The test makes no post of its own after the click, so finding the empty value in the database
  // shows that clearing also stores it.
  EXPECT_EQ(rows(QStringLiteral("ADTEXT"), QStringLiteral("Listing = 100 and AdNo = 0 and Features = ''")), 1);
}

TEST_F(ListingTabsTest, EditFeaturesUsesTheListingsFeatureSetAndPosts) {
  ASSERT_TRUE(module().Listings.edit());
  module().Listings.field(QStringLiteral("Category")).setAsString(QStringLiteral("UW"));
  // The category is stored before the button is pressed, because the editor is handed the
  // listing's category to choose its feature set.
  ASSERT_TRUE(module().Listings.post());
  QString askedCategory;
  // Stands in for the feature editor: it notes the category, changes the features through the
  // reference and returns true to accept them. While it runs, the advert page must be disabled,
  // and enabled again once it returns.
  tabs->editFeatures = [&](const QString &category, QString &features) {
    askedCategory = category;
    EXPECT_FALSE(child<QWidget>("pageAdvert")->isEnabled());
    features = QStringLiteral("Heat pump");
    return true;
  };
  child<QPushButton>("bbEditFeatures")->click();
  EXPECT_EQ(askedCategory, QStringLiteral("UW"));
  EXPECT_TRUE(child<QWidget>("pageAdvert")->isEnabled());
  // As with the clear, nothing is posted by the test, so the accepted features must have been
  // stored by the button itself.
  EXPECT_EQ(rows(QStringLiteral("ADTEXT"), QStringLiteral("Listing = 100 and AdNo = 0 and Features = 'Heat pump'")), 1);
  // The features have two controls, and this box chooses which one shows: ticked, dbmFeatures
  // replaces the read-only dbreFeatures.
  child<QCheckBox>("cbEditAsText")->setChecked(true);
  EXPECT_FALSE(child<QWidget>("dbmFeatures")->isHidden());
  EXPECT_TRUE(child<QWidget>("dbreFeatures")->isHidden());
}

TEST_F(ListingTabsTest, VendorPartsFollowTheVendorTabs) {
  tabs->setVendorVisible(false);
  for (const char *name : {"lblOtherFeatures", "dbmOtherFeatures", "bbClearFeatures", "bbEditFeatures"})
    EXPECT_TRUE(child<QWidget>(name)->isHidden()) << name;
  tabs->setVendorVisible(true);
  for (const char *name : {"lblOtherFeatures", "dbmOtherFeatures", "bbClearFeatures", "bbEditFeatures"})
    EXPECT_FALSE(child<QWidget>(name)->isHidden()) << name;
}

// ---- Toolbar and hand-overs

TEST_F(ListingTabsTest, WebLinkEnabledByTheSiteAndOpenedAsAWebAddress) {
  QAction *web = tabs->action(QStringLiteral("aWebLink"));
  EXPECT_FALSE(web->isEnabled());
  ASSERT_TRUE(module().Listings.edit());
  // Any text in the field enables the link, even a script address; the scheme is judged when the
  // link is triggered. The listing stays in edit mode, so the unposted value is what counts.
  module().Listings.field(QStringLiteral("WebSite")).setAsString(QStringLiteral("javascript:alert(1)"));
  EXPECT_TRUE(web->isEnabled());
  web->trigger();
  EXPECT_TRUE(opened.isEmpty());  // never a script
  module().Listings.field(QStringLiteral("WebSite")).setAsString(QStringLiteral("HTTP://kivo.example/A00100"));
  // Uses the toolbar button this time, so both ways to the link are covered. QUrl puts the scheme
  // in lower case but keeps the case of the path.
  child<QToolButton>("tbWebLink")->click();
  // Asserted, not merely expected, because first() on an empty list is undefined.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().scheme(), QStringLiteral("http"));
  EXPECT_EQ(opened.first().path(), QStringLiteral("/A00100"));
}

TEST_F(ListingTabsTest, InternetPageOpensOpen2ViewAndPicksTheTradeMeSuburb) {
  QAction *open2View = tabs->action(QStringLiteral("aOpen2View"));
  EXPECT_FALSE(open2View->isEnabled());
  EXPECT_FALSE(child<QPushButton>("bbOpen2View")->isEnabled());
  ASSERT_TRUE(module().Listings.edit());
  // Filling in the number enables both the action and its button, and the same number ends the
  // address that is opened.
  module().Listings.field(QStringLiteral("Open2ViewNumber")).setAsInteger(4711);
  EXPECT_TRUE(open2View->isEnabled());
  child<QPushButton>("bbOpen2View")->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toString(), QStringLiteral("http://www.open2view.com/Property/4711"));

  NiceMock<StandInListingScreens> screens;
  ListingScreens *previous = setListingScreens(&screens);
  // The first call returns 0, which means no suburb was picked and must leave the field null; the
  // second returns 88, which must be stored on the property.
  EXPECT_CALL(screens, SelectTradeMeSuburb()).WillOnce(Return(0)).WillOnce(Return(88));
  child<QToolButton>("sbTradeMeSuburb")->click();  // none chosen: nothing changes
  EXPECT_TRUE(module().Prop.field(QStringLiteral("TradeMeSuburbID")).isNull());
  child<QToolButton>("sbTradeMeSuburb")->click();
  EXPECT_EQ(child<QLineEdit>("dbeTradeMeSuburbID")->text(), QStringLiteral("88"));
  ASSERT_TRUE(module().Listings.post());
  EXPECT_EQ(rows(QStringLiteral("PROPERTY"), QStringLiteral("Code = 200 and TradeMeSuburbID = 88")), 1);

  // The first call is a cancel and must leave the suburb as Hamilton. The second fills both
  // strings, and the region it gives goes into the property's District field.
  EXPECT_CALL(screens, SelectAllvaneSuburb(_, _))
      .WillOnce(Return(false))
      .WillOnce(Invoke([](QString &suburb, QString &region) {
        suburb = QStringLiteral("Hillcrest");
        region = QStringLiteral("Waikato");
        return true;
      }));
  QAction *allvane = tabs->action(QStringLiteral("aLookupAllvaneRegionSuburb"));
  allvane->trigger();  // cancelled: the address stays
  EXPECT_EQ(module().Prop.field(QStringLiteral("Suburb")).asString(), QStringLiteral("Hamilton"));
  allvane->trigger();
  ASSERT_TRUE(module().Listings.post());
  EXPECT_EQ(
      rows(QStringLiteral("PROPERTY"), QStringLiteral("Code = 200 and Suburb = 'Hillcrest' and District = 'Waikato'")),
      1);
  setListingScreens(previous);
}

TEST_F(ListingTabsTest, PrintReportsHandsTheListingToTheChooser) {
  EXPECT_CALL(documents, ShowSelectReports(QStringLiteral("19kE3")));
  child<QToolButton>("tbPrintReports")->click();
  // The chooser gets its listing through the report module's Tmp table, which must hold one record
  // after the click.
  EXPECT_EQ(ReportDS()->Tmp.recordCount(), 1);
}

TEST_F(ListingTabsTest, VendorEmailAddsTheActivityOnlyAfterASend) {
  ASSERT_TRUE(module().Vendor.edit());
  module().Vendor.field(QStringLiteral("EMail")).setAsString(QStringLiteral("jones@example.com"));
  ASSERT_TRUE(module().Vendor.post());
  QAction *send = tabs->action(QStringLiteral("aSendVendorEmail"));
  ASSERT_NE(send, nullptr);
  EXPECT_CALL(documents, SelectEmailClient()).WillRepeatedly(Return(EmailClientChoice::BuiltIn));
  // The first call returns false, as when the message is closed unsent, so the two existing
  // activities stay alone. The second returns true with a subject, which becomes the description
  // of a third.
  EXPECT_CALL(documents, ShowEmailClient(_)).WillOnce(Return(false)).WillOnce(Invoke([](TEmailMetaData &m) {
    m.Subject = QStringLiteral("Offer");
    return true;
  }));
  send->trigger();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 2);
  send->trigger();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Description = 'Sent Email: Offer' and Contact = 300")), 1);
  EXPECT_EQ(module().Activity.recordCount(), 3);  // the grid's table refreshed
}

TEST_F(ListingTabsTest, ShowStreetAndCmaCaptions) {
  auto *street = child<QPushButton>("bShowHideStreet");
  // The caption names what the next click will do, not the present state: "Hide Street" while the
  // street is shown on reports.
  EXPECT_EQ(street->text(), QStringLiteral("Hide Street"));
  street->click();
  EXPECT_EQ(street->text(), QStringLiteral("Show Street"));
  EXPECT_EQ(street->toolTip(), QStringLiteral("Street No. / Street are NOT currently being displayed on reports"));
  // The button's state lives in the shared report module, not in the tabs, so it outlasts this
  // test unless it is put back.
  EXPECT_FALSE(ReportDS()->FullAddress);
  ReportDS()->FullAddress = true;  // the next test's report module starts as the program's does
  tabs->setCmaAllowed(false);
  EXPECT_FALSE(tabs->action(QStringLiteral("aPrepareCMA"))->isEnabled());
  EXPECT_TRUE(
      tabs->action(QStringLiteral("aPrepareCMA"))->toolTip().startsWith(QStringLiteral("Unable to prepare CMA")));
  tabs->setCmaAllowed(true);
  EXPECT_EQ(tabs->action(QStringLiteral("aPrepareCMA"))->toolTip(), QStringLiteral("Prepare CMA"));
}

TEST_F(ListingTabsTest, PlacedIntoTheFormsPages) {
  // The pages are children of form but declared after it, so they are destroyed first and take
  // themselves off its list; form never deletes an object on the stack.
  QWidget form;
  QWidget advert(&form), features(&form), activity(&form), internet(&form), toolbar(&form);
  // The controls move under the given containers but still belong to the tabs object, which keeps
  // them tied to the listing and removes them when it is destroyed.
  tabs->placeInto(&advert, &features, &activity, &internet, &toolbar);
  EXPECT_NE(advert.findChild<QTextEdit *>(QStringLiteral("dbreAdText")), nullptr);
  EXPECT_NE(features.findChild<QPushButton *>(QStringLiteral("bbEditFeatures")), nullptr);
  EXPECT_NE(activity.findChild<QTableView *>(QStringLiteral("dbgActivity")), nullptr);
  EXPECT_NE(internet.findChild<QCheckBox *>(QStringLiteral("dbcbTradeMeFeatured")), nullptr);
  EXPECT_NE(toolbar.findChild<QPushButton *>(QStringLiteral("bShowHideStreet")), nullptr);
  // Moved, the pages still act on the listing.
  EXPECT_EQ(advert.findChild<QLineEdit *>(QStringLiteral("dbeHeading"))->text(), QStringLiteral("Primary"));
  tabs.reset();  // the pages go with their owner
  EXPECT_EQ(advert.findChild<QTextEdit *>(QStringLiteral("dbreAdText")), nullptr);
}

}  // namespace listing_tabs_test
}  // namespace
