// Spelling with the Australian English dictionary: words right and wrong, repeated words,
// abbreviations and addresses, the user's words kept across runs, auto-corrections, the
// thesaurus, and the live underlining of a text document.
#include "spelling/SpellHighlighter.h"
#include "spelling/Speller.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kivo::spelling;

namespace SpellerTest_ {

// Turns the findings into plain strings in the order they were found, so one list comparison
// checks words, order and kind. The prefix keeps a doubled "the" apart from a misspelt word.
QStringList flagged(const QList<Misspelling> &found) {
  QStringList words;
  for (const Misspelling &m : found)
    words << (m.repeated ? QStringLiteral("repeated:") : QString()) + m.word;
  return words;
}

// GoogleTest builds a new fixture for every test, so each one has its own temporary folder and no
// test sees words another has added.
class Spelling : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // A fatal failure in SetUp keeps the test body from running, so a missing package is reported
    // once by name and not as a row of wrong spellings.
    ASSERT_FALSE(Speller::dictionaryFor("en_AU").isEmpty()) << "hunspell-en-au is not installed";
  }
  // Each call opens a new Speller on the same two files, so a second call within a test stands for
  // the program's next run.
  std::unique_ptr<Speller> speller() {
    return std::make_unique<Speller>(Speller::dictionaryFor("en_AU"), folder.filePath("UserWords.adu"),
                                     folder.filePath("AutoCorrect.acl"));
  }
  QTemporaryDir folder;
};

struct CheckCase {
  // Becomes part of the GoogleTest name, so it must be unique and hold only letters and digits.
  const char *name;
  const char *text;
  QStringList expected;
};

class SpellingTable : public Spelling, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(SpellingTable, FlagsWhatTheCheckerObjectsTo) {
  const CheckCase &c = GetParam();
  auto s = speller();
  ASSERT_TRUE(s->isLoaded()) << s->error().toStdString();
  EXPECT_EQ(flagged(s->check(QString::fromUtf8(c.text))), c.expected);
}

// "exampel" is no English word, so the address row passes only if addresses are skipped whole. In
// the last row "don't" and "vendor's" pass as single words while "wishs" is still caught.
INSTANTIATE_TEST_SUITE_P(
    Words, SpellingTable,
    ::testing::Values(CheckCase{"AustralianSpellingIsRight", "The colour of the neighbour's organised garden.", {}},
                      CheckCase{"AmericanSpellingIsFlagged", "The color of the house.", {"color"}},
                      CheckCase{"RepeatedWordIsFlagged", "Thank you for the the visit.", {"repeated:the"}},
                      CheckCase{"RepeatedAcrossACommaIsNot", "Yes, yes it is.", {}},
                      CheckCase{"AbbreviationsAndNumbersPass", "REINZ and NZ figures for 3BR homes in 2024.", {}},
                      CheckCase{"AddressesPass", "Write to ann@exampel.co.nz or see www.exampel.co.nz/houses now.", {}},
                      CheckCase{"DoubleCapitalIsFlagged", "THe house.", {"THe"}},
                      CheckCase{"ApostrophesStayInTheWord", "We don't know the vendor's wishs.", {"wishs"}}),
    [](const ::testing::TestParamInfo<CheckCase> &row) { return std::string(row.param.name); });

TEST_F(Spelling, SuggestsAndMendsDoubleCapitals) {
  auto s = speller();
  EXPECT_TRUE(s->suggestions("color").contains("colour"));
  // value(0) gives an empty string for an empty list, so having no suggestions fails the
  // comparison instead of reading past the end.
  EXPECT_EQ(s->suggestions("THe").value(0), QStringLiteral("The"));
}

TEST_F(Spelling, AnAddedWordIsKeptForTheNextRunAndAnIgnoredOneIsNot) {
  {
    auto s = speller();
    // Both words must be unknown at first, or accepting them later would prove nothing.
    EXPECT_FALSE(s->isCorrect("Kowhai"));
    EXPECT_FALSE(s->isCorrect("Papatoetoe"));
    ASSERT_TRUE(s->addWord("Kowhai"));
    s->ignore("Papatoetoe");
    EXPECT_TRUE(s->isCorrect("Kowhai"));
    EXPECT_TRUE(s->isCorrect("Papatoetoe"));
  }
  // The first Speller is gone by now, so what this one knows beyond the dictionary can only come
  // from the files.
  auto again = speller();
  EXPECT_TRUE(again->isCorrect("Kowhai"));
  EXPECT_FALSE(again->isCorrect("Papatoetoe"));
  EXPECT_EQ(again->userWords(), QStringList{"Kowhai"});
}

TEST_F(Spelling, AutoCorrectionsAreKept) {
  {
    auto s = speller();
    ASSERT_TRUE(s->addAutoCorrection("teh", "the"));
    // A tab inside the word is refused, and the caller learns it from the false result.
    EXPECT_FALSE(s->addAutoCorrection("a\tb", "c"));
  }
  EXPECT_EQ(speller()->autoCorrection("teh"), QStringLiteral("the"));
  EXPECT_TRUE(speller()->autoCorrection("house").isEmpty());
}

TEST_F(Spelling, WithoutADictionaryEverythingPasses) {
  // A failed load is reported through isLoaded() and error(), while checking goes on and accepts
  // every word, so a missing dictionary does not flag a whole text.
  Speller none(folder.filePath("missing"));
  EXPECT_FALSE(none.isLoaded());
  EXPECT_FALSE(none.error().isEmpty());
  EXPECT_TRUE(none.isCorrect("colr"));
  EXPECT_TRUE(none.suggestions("colr").isEmpty());
}

TEST_F(Spelling, ThesaurusGivesTheSensesOfAWord) {
  Thesaurus thesaurus(Thesaurus::thesaurusFor("en_AU"));
  ASSERT_TRUE(thesaurus.isLoaded()) << "mythes-en-au is not installed";
  // The capital is part of the test: the lookup has to find the entry for "happy".
  const QList<Meaning> senses = thesaurus.lookup("Happy");
  ASSERT_FALSE(senses.isEmpty());
  // Synonyms of all senses are pooled, as the expected one may belong to any of them.
  QStringList all;
  for (const Meaning &m : senses)
    all << m.synonyms;
  EXPECT_TRUE(all.contains("glad") || all.contains("felicitous")) << all.join(", ").toStdString();
  EXPECT_TRUE(thesaurus.lookup("zzqxv").isEmpty());
  EXPECT_TRUE(Thesaurus(folder.filePath("none")).lookup("happy").isEmpty());
}

TEST_F(Spelling, TheHighlighterUnderlinesTheFlaggedWordsOfEachBlock) {
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("Right colour.\nWrong color and the the end."));
  // Shared, so the word added further down reaches the same checker the highlighter was given.
  std::shared_ptr<Speller> s = speller();
  SpellHighlighter highlighter(&doc, s);
  // QSyntaxHighlighter leaves its first pass to the event loop, which does not run here, so the
  // pass is made directly.
  highlighter.rehighlight();
  EXPECT_TRUE(SpellHighlighter::underlined(doc.begin()).isEmpty());
  const QList<Misspelling> second = SpellHighlighter::underlined(doc.begin().next());
  EXPECT_EQ(flagged(second), (QStringList{"color", "repeated:the"}));
  const QList<QTextLayout::FormatRange> formats = doc.begin().next().layout()->formats();
  ASSERT_EQ(formats.size(), 2);
  // Starts count from the block, not the document: "Wrong " takes 0 to 5, so "color" starts at 6.
  EXPECT_EQ(formats.first().start, 6);
  EXPECT_EQ(formats.first().length, 5);
  EXPECT_EQ(formats.first().format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
  // Added words are no longer underlined once checked again.
  s->addWord("color");
  highlighter.rehighlight();
  // The repeated word stays flagged, since adding "color" settles only the spelling.
  EXPECT_EQ(flagged(SpellHighlighter::underlined(doc.begin().next())), QStringList{"repeated:the"});
}

}  // namespace SpellerTest_
