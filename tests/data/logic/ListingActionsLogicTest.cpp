// The listing actions' rules that need no database: the advert word gauge, where the advert
// composer puts a phrase, the activity filter and its caption, the report categories and the
// web and mail links.
#include "data/listings/ListingActions.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kivo;

namespace {
namespace listing_actions_logic_test {

// Builds an advert with a known count: n words parted by single blanks are 5n - 1 characters long,
// so words(10) has 49 characters. words(0) is an empty string.
QString words(int n) {
  QStringList list;
  for (int i = 0; i < n; ++i)
    list << QStringLiteral("room");
  return list.join(QLatin1Char(' '));
}

// ---- Word count

struct WordCase {
  // Becomes the end of the test's name through the lambda in the INSTANTIATE call. GoogleTest
  // accepts only letters, digits and underscores there, and two rows of one suite must not share a
  // name.
  const char *name;
  const char *text;
  int words;
};

class AdvertWordCountTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(AdvertWordCountTest, CountsWordsBetweenTheDelimiters) {
  // The text must be read as UTF-8: U+2019 takes three bytes, and reading them as Latin-1 would
  // put three other characters into "don't", so the row would no longer test a typographic
  // apostrophe.
  EXPECT_EQ(AdvertWordCount(QString::fromUtf8(GetParam().text)), GetParam().words);
}

// A comma, semicolon or full stop parts words even with no blank after it, so
// "Sunny,warm;quiet.Views!" has 4. Between digits the same marks part nothing: "$450,000" and
// "1.5" are one word each, which makes 6 in that row. A hyphen joins "open-plan" into one word,
// yet standing alone it counts for nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, AdvertWordCountTest,
    ::testing::Values(WordCase{"Empty", "", 0}, WordCase{"ApostropheInsideAWord", "don't miss it", 3},
                      WordCase{"TypographicApostrophe", "don\u2019t miss it", 3},
                      WordCase{"PunctuationEndsWords", "Sunny,warm;quiet.Views!", 4},
                      WordCase{"HyphenatedIsOneWord", "open-plan living", 2},
                      WordCase{"NumbersKeepTheirSeparators", "Offers over $450,000 on 1.5 acres", 6},
                      WordCase{"LoneMarksAreNoWords", "Views - and more ...", 3},
                      WordCase{"LinesAndTabs", "Three\nbed\thome\r\n", 3}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Gauge

struct GaugeCase {
  const char *name;
  int words;
  // Follows the word count one for one and stops at 100, so 79 words give 79 and 120 words give
  // 100.
  int position;
  GaugeColour colour;
};

class AdvertGaugeTest : public ::testing::TestWithParam<GaugeCase> {};

// The label must go on counting where the position stops: 120 words give position 100 but the
// label "Characters 599, Words: 120".
TEST_P(AdvertGaugeTest, PositionAndColourFollowTheWords) {
  const QString text = words(GetParam().words);
  const TAdvertGauge g = AdvertGauge(text);
  EXPECT_TRUE(g.Visible);
  EXPECT_EQ(g.Position, GetParam().position);
  EXPECT_EQ(g.Colour, GetParam().colour);
  EXPECT_EQ(g.Label, QStringLiteral("Characters %1, Words: %2").arg(text.size()).arg(GetParam().words));
}

// The rows stand on both sides of each colour change: red from 80 words, yellow from 50 to 79,
// green below 50. Moving a limit by a single word fails one of the pairs 80/79 or 50/49.
INSTANTIATE_TEST_SUITE_P(Adverts, AdvertGaugeTest,
                         ::testing::Values(GaugeCase{"HundredTwentyFullAndRed", 120, 100, GaugeColour::Red},
                                           GaugeCase{"EightyIsRed", 80, 80, GaugeColour::Red},
                                           GaugeCase{"SeventyNineIsYellow", 79, 79, GaugeColour::Yellow},
                                           GaugeCase{"SixtyIsYellow", 60, 60, GaugeColour::Yellow},
                                           GaugeCase{"FiftyIsYellow", 50, 50, GaugeColour::Yellow},
                                           GaugeCase{"FortyNineIsGreen", 49, 49, GaugeColour::Green},
                                           GaugeCase{"TenIsGreen", 10, 10, GaugeColour::Green}),
                         [](const auto &row) { return std::string(row.param.name); });

// Without any text the gauge is hidden, so its other fields are not looked at. In "Don't" the
// apostrophe counts as a character but does not part the word, hence 5 characters and 1 word.
TEST(AdvertGauge, HiddenForAnEmptyAdvert) {
  EXPECT_FALSE(AdvertGauge(QString()).Visible);
  EXPECT_EQ(AdvertGauge(QStringLiteral("Don't")).Label, QStringLiteral("Characters 5, Words: 1"));
}

// ---- Composer

struct HeadingCase {
  const char *name;
  const char *heading;
  int where;
  // False means that ComposeHeading returns no value at all, which is not the same as an empty
  // heading. The row's result is then a filler and is not compared.
  bool changes;
  const char *result;
};

class ComposeHeadingTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(ComposeHeadingTest, PlacesThePhrase) {
  const auto result =
      ComposeHeading(QString::fromLatin1(GetParam().heading), QStringLiteral("Sea views"), GetParam().where);
  // ASSERT leaves the test on a mismatch, so the comparison below runs only when a phrase was both
  // expected and returned.
  ASSERT_EQ(result.has_value(), GetParam().changes);
  if (result) {
    EXPECT_EQ(*result, QString::fromLatin1(GetParam().result));
  }
}

// Two texts are joined by a full stop and two blanks, whichever comes first. With an empty heading
// the phrase stands alone, without the separator. The cursor answer gives no value for a heading,
// though ComposeRichText accepts it.
INSTANTIATE_TEST_SUITE_P(
    Answers, ComposeHeadingTest,
    ::testing::Values(HeadingCase{"AtBeginning", "Family home", awAtBeginning, true, "Sea views.  Family home"},
                      HeadingCase{"AtBeginningOfNothing", "", awAtBeginning, true, "Sea views"},
                      HeadingCase{"AtCursorNotSupported", "Family home", awAtCursor, false, ""},
                      HeadingCase{"AtEnd", "Family home", awAtEnd, true, "Family home.  Sea views"},
                      HeadingCase{"AtEndOfNothing", "", awAtEnd, true, "Sea views"},
                      HeadingCase{"Replace", "Family home", awReplace, true, "Sea views"},
                      HeadingCase{"Cancel", "Family home", awCancel, false, ""}),
    [](const auto &row) { return std::string(row.param.name); });

struct RichCase {
  const char *name;
  int where;
  // When this is false the plan is absent, and the move, replaceAll and text of the row are
  // fillers that the test returns before reading.
  bool placed;
  TTextPlacement::Cursor move;
  bool replaceAll;
  const char *text;
};

class ComposeRichTextTest : public ::testing::TestWithParam<RichCase> {};

// ComposeRichText gets no existing text, only the phrase and the answer. What comes back is a
// plan: where to move the cursor, whether to replace everything, and what to insert.
TEST_P(ComposeRichTextTest, PlansTheInsert) {
  const auto p = ComposeRichText(QStringLiteral("Sea views"), GetParam().where);
  ASSERT_EQ(p.has_value(), GetParam().placed);
  if (!p)
    return;
  EXPECT_EQ(p->Move, GetParam().move);
  EXPECT_EQ(p->ReplaceAll, GetParam().replaceAll);
  EXPECT_EQ(p->Text, QString::fromLatin1(GetParam().text));
}

// Only the insert at the end brings its own leading blank, to part it from the text before it.
// Replacing leaves the cursor move at Keep, because ReplaceAll already covers the whole text.
INSTANTIATE_TEST_SUITE_P(
    Answers, ComposeRichTextTest,
    ::testing::Values(RichCase{"AtBeginning", awAtBeginning, true, TTextPlacement::ToStart, false, "Sea views"},
                      RichCase{"AtCursor", awAtCursor, true, TTextPlacement::Keep, false, "Sea views"},
                      RichCase{"AtEndWithABlank", awAtEnd, true, TTextPlacement::ToEnd, false, " Sea views"},
                      RichCase{"Replace", awReplace, true, TTextPlacement::Keep, true, "Sea views"},
                      RichCase{"Cancel", awCancel, false, TTextPlacement::Keep, false, ""}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Activity filter

struct FilterCase {
  const char *name;
  int completionTab;
  const char *completionCaption;
  // Only the caption function takes this index. The filter function gets the type as its caption,
  // so the caption's wording decides the TypeID clause.
  int typeTab;
  const char *typeCaption;
  const char *filter;
  const char *caption;
};

class ActivityFilterTest : public ::testing::TestWithParam<FilterCase> {};

// Filter and caption are worked out by separate calls from the same tabs. Checking them side by
// side shows that the text the user reads agrees with the rows that are let through.
TEST_P(ActivityFilterTest, FilterAndCaption) {
  const FilterCase &c = GetParam();
  EXPECT_EQ(ActivityFilterText(c.completionTab, QString::fromLatin1(c.typeCaption)), QString::fromLatin1(c.filter));
  EXPECT_EQ(ActivityFilterCaption(c.completionTab, QString::fromLatin1(c.completionCaption), c.typeTab,
                                  QString::fromLatin1(c.typeCaption)),
            QString::fromLatin1(c.caption));
}

// Each tab that is not "All" adds one clause, and two clauses are joined by "and". The type letter
// is not always the caption's first letter: Alterations gives 'F'. The completion caption "All "
// keeps its trailing blank, so "All " and " - " together leave two blanks in "All  - Alterations".
// With both tabs at "All", filter and caption are empty.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ActivityFilterTest,
    ::testing::Values(FilterCase{"AllAll", 0, "All ", 0, "All", "", ""},
                      FilterCase{"ScheduledNotes", 1, "Scheduled", 6, "Notes", "Completed <> 'Y' and TypeID = 'N'",
                                 "Scheduled - Notes"},
                      FilterCase{"CompletedOnly", 2, "Completed", 0, "All", "Completed = 'Y'", "Completed - All"},
                      FilterCase{"AlterationsOnly", 0, "All ", 8, "Alterations", "TypeID = 'F'", "All  - Alterations"},
                      FilterCase{"VisitsScheduled", 1, "Scheduled", 1, "Visits", "Completed <> 'Y' and TypeID = 'V'",
                                 "Scheduled - Visits"}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Report categories

TEST(ReportCategories, DualAgentOnlyWithASecondAgent) {
  // The first argument says whether there is a second agent, the second whether that answer
  // belongs to the current listing. The dual-agent tab is the J, and it stands before the 3.
  EXPECT_EQ(ReportCategories(false, true), QStringLiteral("19kE3"));
  EXPECT_EQ(ReportCategories(true, true), QStringLiteral("19kEJ3"));
  // A second salesperson table not following the listing cannot tell: the dual-agent tab too.
  EXPECT_EQ(ReportCategories(false, false), QStringLiteral("19kEJ3"));
}

// The caption names what a click will do and the hint names the present state, so they read as
// opposites: while the street is shown, the caption offers to hide it.
TEST(ShowStreetText, CaptionAndHintFollowTheFlag) {
  EXPECT_EQ(ShowStreetText(true).Caption, QStringLiteral("Hide Street"));
  EXPECT_EQ(ShowStreetText(true).Hint, QStringLiteral("Street No. / Street are currently being displayed on reports"));
  EXPECT_EQ(ShowStreetText(false).Caption, QStringLiteral("Show Street"));
  EXPECT_EQ(ShowStreetText(false).Hint,
            QStringLiteral("Street No. / Street are NOT currently being displayed on reports"));
}

// ---- Links

struct WebCase {
  const char *name;
  const char *site;
  const char *url;  // nullptr: no address at all, so nothing opens
};

class WebLinkTest : public ::testing::TestWithParam<WebCase> {};

// The text has to match QUrl's own normal form, not the typed one: scheme and host in lower case,
// the path's case kept, and percent codes in capitals, so %0a comes back as %0A.
TEST_P(WebLinkTest, OnlyWebAddressesOpen) {
  const QUrl url = WebLinkUrl(QString::fromLatin1(GetParam().site));
  EXPECT_EQ(url.toString(), QString::fromLatin1(GetParam().url));
  EXPECT_TRUE(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
      << url.scheme().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sites, WebLinkTest,
    ::testing::Values(WebCase{"Plain", "www.kivo.example/listing/12", "http://www.kivo.example/listing/12"},
                      WebCase{"Https", "https://www.kivo.example/a", "https://www.kivo.example/a"},
                      WebCase{"CapitalHttpKept", "HTTP://WWW.KIVO.EXAMPLE/A", "http://www.kivo.example/A"},
                      WebCase{"MixedCaseHttps", "HtTpS://kivo.example", "https://kivo.example"},
                      // The prefix makes the script text a host name: nothing runs.
                      WebCase{"JavascriptMadeHarmless", "javascript:alert(1)", nullptr},
                      WebCase{"JavascriptWithAHostName", "javascript://x.example/%0aalert(1)",
                              "http://javascript//x.example/%0Aalert(1)"},
                      WebCase{"FileMadeHarmless", "file:///etc/passwd", "http://file///etc/passwd"},
                      WebCase{"BlanksTrimmed", "  www.kivo.example  ", "http://www.kivo.example"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(WebLink, EmptyOpensNothing) { EXPECT_FALSE(WebLinkUrl(QStringLiteral("  ")).isValid()); }

// A recording opener takes the desktop's place, so the test sees what would be opened and starts
// no browser.
TEST(WebLink, ScriptTextNeverReachesTheDesktop) {
  QList<QUrl> opened;
  const UrlOpener previous = setUrlOpener([&](const QUrl &u) {
    opened << u;
    return true;
  });
  // With the prefix in front, the text after the colon stands where a port belongs. It is not a
  // number, so the URL is invalid, and OpenUrl returns false without calling the opener.
  EXPECT_FALSE(OpenUrl(WebLinkUrl(QStringLiteral("JavaScript:alert(document.cookie)"))));
  EXPECT_TRUE(OpenUrl(WebLinkUrl(QStringLiteral("www.kivo.example"))));
  // The opener holds a reference to the local list, so it has to be replaced before this function
  // ends. Putting it back before the ASSERT matters, since a failing ASSERT returns at once.
  setUrlOpener(previous);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toString().toStdString(), "http://www.kivo.example");
}

struct MailCase {
  const char *name;
  const char *address;
};

class MailtoTest : public ::testing::TestWithParam<MailCase> {};

// In a mailto link a "?" starts header fields and a "#" starts a fragment. Both must be encoded as
// part of the path, so that whatever stands in the address field stays one address.
TEST_P(MailtoTest, TheAddressStaysTheAddress) {
  const QString address = QString::fromLatin1(GetParam().address);
  const QUrl url = MailtoUrl(address);
  ASSERT_TRUE(url.isValid());
  EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
  EXPECT_FALSE(url.hasQuery()) << url.toString().toStdString();
  EXPECT_FALSE(url.hasFragment());
  // Decoding the path must give the input back character for character, which shows that nothing
  // was cut off to get rid of the query.
  EXPECT_EQ(url.path(QUrl::FullyDecoded), address);
  // What the desktop receives, read back, is the same single address.
  EXPECT_EQ(QUrl(url.toString(QUrl::FullyEncoded)).path(QUrl::FullyDecoded), address);
}

// Apart from the plain row, each address holds a character with a meaning of its own in a URL.
// Left unencoded, "?bcc=" would add a recipient to the mail.
INSTANTIATE_TEST_SUITE_P(Addresses, MailtoTest,
                         ::testing::Values(MailCase{"Plain", "jones@example.com"},
                                           MailCase{"QuestionMarkAddsNoHeader", "jones@example.com?bcc=spy@evil.test"},
                                           MailCase{"AmpersandAddsNoHeader", "a&b@example.com?subject=x&body=y"},
                                           MailCase{"HashAddsNoFragment", "jones@example.com#x"}),
                         [](const auto &row) { return std::string(row.param.name); });

// An empty address gives an invalid URL, not a bare "mailto:".
TEST(Mailto, EmptyOpensNothing) { EXPECT_FALSE(MailtoUrl(QString()).isValid()); }

}  // namespace listing_actions_logic_test
}  // namespace
