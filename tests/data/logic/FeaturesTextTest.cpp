// Writing a features text from page values and reading fields and groups back out of it.
#include "data/listings/FeaturesText.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Builds the expected rich text by hand from small helpers, holds buildFeaturesText to it
// character by character, then feeds written texts to readFeatureValue and featuresGroupText. The
// page and value helpers make the input and the item helpers make the expected output. Both take
// their fonts from the constants here, so changing a constant moves input and expectation
// together. One table-driven suite compares what follows the start literal, the other reads fields
// back under the heading last shown. Single tests cover missing headings, foreign texts and fonts
// that are not set.
const QString HF = QStringLiteral("\\b\\fs28\\cf1");
// The label font stands before an item's name and FF before its value. The page takes them in that
// order, but readFeatureValue wants the value font first: FF, then FH.
const QString FH = QStringLiteral("\\b\\fs20\\cf0");
const QString FF = QStringLiteral("\\plain\\fs20");

// The page is filled by position: heading, whether it is shown, then heading, label and value
// font. The three fonts have one type, so swapping two would still compile and only the expected
// texts would tell.
FeaturesPage headed(const QString &heading) { return {heading, true, HF, FH, FF}; }
// A page whose heading is not shown: its items join the group before it, and its own heading is
// left out of the text.
FeaturesPage continued(const QString &heading) { return {heading, false, HF, FH, FF}; }

FeatureValue entry(const QString &name, const QString &text) { return {FeatureKind::Short, name, text, false}; }
FeatureValue combo(const QString &name, const QString &text) { return {FeatureKind::Combo, name, text, false}; }
FeatureValue memo(const QString &name, const QString &text) { return {FeatureKind::Memo, name, text, false}; }
// A check box carries no text. Its state alone decides whether its name is written.
FeatureValue check(const QString &name, bool checked) { return {FeatureKind::Check, name, QString(), checked}; }

// The pieces of the text as the format lays them down.
QString headingItem(const QString &heading) { return HF + u' ' + heading + FF + QStringLiteral("   "); }
// An entry ends by opening the label font again, so the item after it begins with that font twice,
// as Ensuite does in the layout test below. The blank after a font string ends its last control
// word and is not part of the shown text.
QString entryItem(const QString &name, const QString &value) {
  return FH + u' ' + name + FF + u':' + value + QStringLiteral(", ") + FH + u' ';
}
// A ticked box is its name alone, with no colon and no value. An unticked one has no item at all.
QString checkItem(const QString &name) { return FH + u' ' + name + FF + QStringLiteral(", "); }
// Unlike an entry, a memo does not reopen the label font, so a memo at the very end is followed
// directly by the closing brace. A reader cannot count on a label font to mark the end of a memo's
// value.
QString memoItem(const QString &name, const QString &value) {
  return FH + u' ' + name + FF + u':' + value + QStringLiteral(", ");
}
const QString par = QStringLiteral("\\par ");

TEST(FeaturesText, StartLiteralIs214CharactersEndingInABlank) {
  const QString start = featuresTextStart();
  EXPECT_EQ(start.size(), 214);
  EXPECT_TRUE(start.startsWith(QStringLiteral("{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl")));
  // The last control word needs this blank as its end. Without it, text put right after the start
  // would run into the control word.
  EXPECT_TRUE(start.endsWith(QStringLiteral("\\cf0 ")));
}

TEST(FeaturesText, OneGroupIsWrittenInTheStoredLayout) {
  // Spelled out in full instead of using the item helpers, so a mistake shared by the helpers and
  // the table rows would still show here. It holds all three endings: the entry with its reopened
  // label font, the bare check box name and the memo before the brace.
  const QString text = buildFeaturesText(
      {{headed("Interior"), {entry("Bedrooms", "3"), check("Ensuite", true), memo("Notes", "Sunny")}}});
  EXPECT_EQ(text, featuresTextStart() +
                      QStringLiteral("\\b\\fs28\\cf1 Interior\\plain\\fs20   \\b\\fs20\\cf0 Bedrooms\\plain\\fs20:3, "
                                     "\\b\\fs20\\cf0 \\b\\fs20\\cf0 Ensuite\\plain\\fs20, \\b\\fs20\\cf0 "
                                     "Notes\\plain\\fs20:Sunny, }"));
}

TEST(FeaturesText, FieldTypesByLetterInAnyCase) {
  EXPECT_EQ(featureKindOf("s"), FeatureKind::Short);
  EXPECT_EQ(featureKindOf("L"), FeatureKind::Long);
  EXPECT_EQ(featureKindOf("m"), FeatureKind::Memo);
  EXPECT_EQ(featureKindOf("C"), FeatureKind::Combo);
  EXPECT_EQ(featureKindOf("y"), FeatureKind::Check);
  // Unknown letters and an empty string give None, and the writer leaves out fields of that kind
  // even when they hold text and are ticked.
  EXPECT_EQ(featureKindOf("X"), FeatureKind::None);
  EXPECT_EQ(featureKindOf(""), FeatureKind::None);
}

// ---------------------------------------------------------------------------------------------

struct BuildCase {
  // Used as the last part of the test's name, so it has to differ between rows and hold letters
  // and digits only.
  const char *name;
  QList<FeaturesPageValues> pages;
  QString body;  // what follows the start literal
};

// GoogleTest finds this by argument type when it prints a parameter. Without it, a failure would
// list the raw bytes of the struct.
void PrintTo(const BuildCase &row, std::ostream *os) { *os << row.name; }

class FeaturesBuildTest : public testing::TestWithParam<BuildCase> {};

TEST_P(FeaturesBuildTest, WritesTheText) {
  EXPECT_EQ(buildFeaturesText(GetParam().pages), featuresTextStart() + GetParam().body);
}

// Headings wait for content: an empty page leaves no heading and no separator, but a continued
// page with content brings out the heading of the empty page before it. An item already written is
// dropped, so Security, holding only the repeated Alarm, vanishes whole. Characters of
// Windows-1252 become two hex digits, others a signed 16-bit decimal with a question mark as
// fallback: 0xF0B7 is 61623, less 65536 gives -3913. An emoji is written as its two surrogates.
// The hex form takes exactly two digits, so the b after an escaped backslash stays a letter.
INSTANTIATE_TEST_SUITE_P(
    FeaturesText, FeaturesBuildTest,
    testing::Values(
        BuildCase{"NoPages", {}, "}"},
        BuildCase{"NoContent",
                  {{headed("Interior"), {entry("Bedrooms", ""), check("Pool", false), memo("Notes", "")}},
                   {headed("Outside"), {}}},
                  "}"},
        BuildCase{"GroupsSeparatedByPar",
                  {{headed("Interior"), {entry("Bedrooms", "3")}},
                   {headed("Outside"), {check("Pool", true), memo("Notes", "Flat")}}},
                  headingItem("Interior") + entryItem("Bedrooms", "3") + par + headingItem("Outside") +
                      checkItem("Pool") + memoItem("Notes", "Flat") + "}"},
        BuildCase{"EmptyGroupWritesNeitherHeadingNorSeparator",
                  {{headed("Interior"), {entry("Bedrooms", "3")}},
                   {headed("Empty"), {entry("Nothing", "")}},
                   {headed("Outside"), {check("Pool", true)}}},
                  headingItem("Interior") + entryItem("Bedrooms", "3") + par + headingItem("Outside") +
                      checkItem("Pool") + "}"},
        BuildCase{"PagesWithoutHeadingContinueTheGroup",
                  {{headed("Interior"), {entry("Bedrooms", "3")}},
                   {continued("More"), {check("Ensuite", true)}},
                   {continued("Even more"), {combo("Heating", "Gas")}},
                   {headed("Outside"), {check("Pool", true)}}},
                  headingItem("Interior") + entryItem("Bedrooms", "3") + checkItem("Ensuite") +
                      entryItem("Heating", "Gas") + par + headingItem("Outside") + checkItem("Pool") + "}"},
        BuildCase{"ContinuedPageWritesTheHeadingOfAnEmptyHeadedPage",
                  {{headed("Interior"), {entry("Bedrooms", "")}}, {continued("More"), {check("Ensuite", true)}}},
                  headingItem("Interior") + checkItem("Ensuite") + "}"},
        BuildCase{
            "RepeatedItemWrittenOnce",
            {{headed("Interior"), {check("Alarm", true)}},
             {headed("Security"), {check("Alarm", true)}},
             {headed("Outside"), {check("Pool", true)}}},
            headingItem("Interior") + checkItem("Alarm") + par + headingItem("Outside") + checkItem("Pool") + "}"},
        BuildCase{"BracesAndBackslashesOfValuesEscaped",
                  {{headed("Interior"), {entry("Garage", "{double} a\\b")}}},
                  headingItem("Interior") + entryItem("Garage", "\\'7bdouble\\'7d a\\'5cb") + "}"},
        BuildCase{"CharactersOutsideAsciiWrittenAsEscapes",
                  {{headed(QStringLiteral("Māori land")),
                    {entry(QStringLiteral("Town"), QStringLiteral("Ōtaki café")),
                     check(QStringLiteral("Sea views – north"), true),
                     memo(QStringLiteral("Price"), QStringLiteral("€450k 北"))}}},
                  headingItem("M\\u257?ori land") + entryItem("Town", "\\u332?taki caf\\'e9") +
                      checkItem("Sea views \\'96 north") + memoItem("Price", "\\'80450k \\u21271?") + "}"},
        BuildCase{"CharactersAboveTheSignedRangeWrittenNegative",
                  {{headed("Interior"), {entry("Note", QString(QChar(0xF0B7)) + QChar(0xD83D) + QChar(0xDE00))}}},
                  headingItem("Interior") + entryItem("Note", "\\u-3913?\\u-10179?\\u-8704?") + "}"},
        BuildCase{"FieldsOfNoKindWriteNothing",
                  {{headed("Interior"), {FeatureValue{FeatureKind::None, "Odd", "x", true}}}},
                  "}"}),
    [](const auto &row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------

// Every field read back from a text written from it gives its value again.
struct RoundTripCase {
  const char *name;
  QList<FeaturesPageValues> pages;
};

void PrintTo(const RoundTripCase &row, std::ostream *os) { *os << row.name; }

class FeaturesRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(FeaturesRoundTripTest, ReadsBackWhatWasWritten) {
  const QString text = buildFeaturesText(GetParam().pages);
  // Empty until a page shows its heading, so pages before the first heading are read back with an
  // empty one.
  QString heading;
  for (const FeaturesPageValues &page : GetParam().pages) {
    // A continued page must be looked up under the last heading shown, because its own is not in
    // the text. Fields of "More" are read under "Interior".
    if (page.page.showHeading)
      heading = page.page.heading;
    for (const FeatureValue &v : page.values) {
      const FeatureReading r = readFeatureValue(text, heading, v.name, page.page.fieldFont, page.page.fieldHeadingFont);
      // For a check box, being found is the value: ticked means its name is in the group, unticked
      // means it was not written.
      if (v.kind == FeatureKind::Check) {
        EXPECT_EQ(r.found, v.checked) << v.name.toStdString();
      } else {
        // An empty value is not written, so its field counts as not found and reads as empty.
        EXPECT_EQ(r.found, !v.text.isEmpty()) << v.name.toStdString();
        EXPECT_EQ(r.value, v.text) << v.name.toStdString();
      }
    }
  }
}

// The rows aim at places where a value's end or its group could be mistaken: a comma and blank
// inside a memo, a memo with only the brace after it, the same name in two groups, and a value
// holding a literal \par, whose escaped backslash keeps it from splitting the paragraph.
INSTANTIATE_TEST_SUITE_P(
    FeaturesText, FeaturesRoundTripTest,
    testing::Values(
        RoundTripCase{"EveryKind",
                      {{headed("Interior"),
                        {entry("Bedrooms", "3"), combo("Heating", "Heat pump"), check("Ensuite", true),
                         check("Spa", false), memo("Notes", "Sunny, north facing")}},
                       {headed("Outside"), {entry("Land", "800 m2"), check("Pool", true)}}}},
        RoundTripCase{"MemoLastInTheWholeText",
                      {{headed("Interior"), {entry("Bedrooms", "4")}}, {headed("Outside"), {memo("Notes", "Flat")}}}},
        RoundTripCase{"EntryLastInTheWholeText", {{headed("Interior"), {entry("Bedrooms", "4")}}}},
        RoundTripCase{"ContinuedPagesUnderOneHeading",
                      {{headed("Interior"), {entry("Bedrooms", "3")}},
                       {continued("More"), {entry("Lounges", "2")}},
                       {headed("Outside"), {entry("Decks", "1")}}}},
        RoundTripCase{"PagesBeforeTheFirstHeading",
                      {{continued("Intro"), {entry("Style", "Villa"), check("Views", true)}},
                       {headed("Interior"), {entry("Bedrooms", "3")}}}},
        RoundTripCase{"SameNameInTwoGroupsReadsItsOwn",
                      {{headed("Interior"), {entry("Area", "120")}}, {headed("Outside"), {entry("Area", "700")}}}},
        RoundTripCase{
            "MacronsInHeadingsLabelsAndValues",
            {{headed(QStringLiteral("Whakatāne")),
              {entry(QStringLiteral("Māori name"), QStringLiteral("Ōtaki")), check(QStringLiteral("Pōhutukawa"), true),
               memo(QStringLiteral("Notes"), QStringLiteral("€ {x} \\ é"))}},
             {continued(QStringLiteral("Ōhope")), {entry(QStringLiteral("Área"), QStringLiteral("北京 😀"))}}}},
        RoundTripCase{
            "ValuesWithRichTextCharacters",
            {{headed("Interior"), {entry("Garage", "{double}"), memo("Notes", "C:\\par }"), entry("After", "x")}}}}),
    [](const auto &row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------

TEST(FeaturesRead, NameInsideAnotherItemOfTheGroupTicksACheckBox) {
  // The unticked Pool writes nothing itself, but its letters stand in the label "Pool heating".
  // The lookup matches the name as a piece of the group's text, not as a whole item.
  const QString text = buildFeaturesText({{headed("Outside"), {check("Pool", false), entry("Pool heating", "Solar")}}});
  EXPECT_TRUE(readFeatureValue(text, "Outside", "Pool", FF, FH).found);
}

TEST(FeaturesRead, MissingHeadingLooksInTheFirstParagraph) {
  const QString text =
      buildFeaturesText({{headed("Interior"), {entry("Bedrooms", "3")}}, {headed("Outside"), {entry("Decks", "2")}}});
  // The first paragraph of a written text ends at the start's "\pard": the fields of a group
  // that is missing come up empty instead of taking the values of another group.
  EXPECT_FALSE(readFeatureValue(text, "Garden", "Bedrooms", FF, FH).found);
  // Decks does have a value in this text, under Outside, so this would fail if the search ran on
  // past the first paragraph.
  EXPECT_FALSE(readFeatureValue(text, "Garden", "Decks", FF, FH).found);
  // A text of one paragraph is read whole.
  const FeatureReading plain =
      readFeatureValue(QStringLiteral("Bedrooms") + FF + QStringLiteral(":4, ") + FH, "Garden", "Bedrooms", FF, FH);
  // With no paragraph mark the missing heading does not matter. The value is what stands between
  // the colon and the comma before the label font, here "4".
  EXPECT_TRUE(plain.found);
  EXPECT_EQ(plain.value, "4");
}

TEST(FeaturesRead, TextWrittenByOtherMeansGivesEmptyFields) {
  // From no text at all to a start literal with nothing in it: none of them holds the name Garage,
  // so the lookup has to end without a match.
  for (const QString &text : {QString(), QStringLiteral("Three bedrooms, sunny"),
                              QStringLiteral("{\\rtf1\\ansi Bedrooms}"), QString(featuresTextStart() + u'}')}) {
    const FeatureReading r = readFeatureValue(text, "Interior", "Garage", FF, FH);
    EXPECT_FALSE(r.found) << text.toStdString();
    EXPECT_TRUE(r.value.isEmpty());
  }
  // A name found with nothing readable after it gives an empty value, never a crash.
  const FeatureReading cut = readFeatureValue(QStringLiteral("Bedrooms"), QString(), "Bedrooms", FF, FH);
  // Found depends on the name alone. The value font that should follow is absent, so the value
  // stays empty.
  EXPECT_TRUE(cut.found);
  EXPECT_TRUE(cut.value.isEmpty());
  // An empty name would match at the start of any text, so it has to be refused before the search.
  EXPECT_FALSE(readFeatureValue(QStringLiteral("anything"), QString(), QString(), FF, FH).found);
}

// ---------------------------------------------------------------------------------------------

TEST(FeaturesGroup, ItemsOfTheGroupAsPlainText) {
  const QString text = buildFeaturesText(
      {{headed("Interior"), {entry("Bedrooms", "3"), check("Ensuite", true), memo("Notes", "Sunny {north}")}},
       {continued("More"), {combo("Heating", "Gas")}},
       {headed("Outside"), {check("Pool", true)}}});
  // The result leaves out the heading and the comma and blank after the last item, turns escapes
  // back into braces, and includes the continued page, since that was written into the same
  // paragraph.
  EXPECT_EQ(featuresGroupText(text, headed("Interior")), "Bedrooms:3, Ensuite, Notes:Sunny {north}, Heating:Gas");
  EXPECT_EQ(featuresGroupText(text, headed("Outside")), "Pool");
}

TEST(FeaturesGroup, MissingOrEmptyHeadingGivesNothing) {
  const QString text = buildFeaturesText({{headed("Interior"), {entry("Bedrooms", "3")}}});
  EXPECT_EQ(featuresGroupText(text, headed("Outside")), QString());
  // An empty heading is no wildcard here, although readFeatureValue accepts one for the items
  // before the first heading.
  EXPECT_EQ(featuresGroupText(text, headed(QString())), QString());
  EXPECT_EQ(featuresGroupText(QString(), headed("Interior")), QString());
}

TEST(FeaturesGroup, FontsNotSetLeaveTheBlanksOfValues) {
  // With empty font strings, the blank that would end a font code stands alone and looks like the
  // blanks inside "Land area" and "800 m2". Clearing away the layout must not take those with it.
  const FeaturesPage bare{QStringLiteral("Interior"), true, QString(), QString(), QString()};
  const QString text = buildFeaturesText({{bare, {entry("Land area", "800 m2")}}});
  EXPECT_EQ(featuresGroupText(text, bare), "Land area:800 m2");
}

}  // namespace
