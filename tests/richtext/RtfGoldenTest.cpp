// Rich-text files feature by feature: each hand-written file (as Word and LibreOffice write them)
// reads with its formats where they belong, writes as its checked-in reference, and the reference
// reads back to the same document and writes itself again byte for byte.
#include "DocumentDump.h"

#include "richtext/MergeFields.h"
#include "richtext/ParagraphBorders.h"
#include "richtext/Pictures.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;

namespace {

// Gives an empty array when the file cannot be opened, so callers cannot tell a missing file from
// an empty one and have to check for both.
QByteArray readBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The reference for `got`; KIVO_UPDATE_GOLDEN=1 writes a missing one (never replaces one).
void expectMatchesGolden(const QByteArray &got, const QString &golden) {
  // The variable only has to be set; its value is not looked at. An existing reference is left
  // alone, so to renew one, delete it first and run with the variable set.
  if (!QFile::exists(golden) && qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN")) {
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(golden).absolutePath());
    QFile out(golden);
    // ASSERT leaves this function only, which is why it returns void; the calling test goes on
    // after a failure here.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << golden.toStdString();
    // `out` is closed at the end of this block, which flushes it; the comparison below reads the
    // file again and would otherwise find it short.
    out.write(got);
  }
  ASSERT_TRUE(QFile::exists(golden)) << "missing " << golden.toStdString() << " (KIVO_UPDATE_GOLDEN=1 writes it)";
  // Compared as std::string so that gtest prints a readable difference; the conversion keeps every
  // byte, zeros included.
  EXPECT_EQ(got.toStdString(), readBytes(golden).toStdString()) << golden.toStdString();
}

// The first run holding `text`, and its paragraph.
QTextFragment runWith(const QTextDocument *doc, const QString &text) {
  // The text must lie within a single run. Qt starts a new run wherever the character format
  // changes, so a phrase that is half bold is not found here, though blockWith would find it.
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(text))
        return it.fragment();
  // Records the failure and goes on: the empty fragment returned has a default format, so the
  // caller's own checks then fail too instead of crashing.
  ADD_FAILURE() << "no run holds " << text.toStdString();
  return QTextFragment();
}

// The first paragraph holding `text`, in document order and including those in table cells. Since
// the first match wins, a search word must not turn up in an earlier paragraph of the input. With
// no match the test fails and an invalid block comes back, whose format is the default one.
QTextBlock blockWith(const QTextDocument *doc, const QString &text) {
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    if (b.text().contains(text))
      return b;
  ADD_FAILURE() << "no paragraph holds " << text.toStdString();
  return QTextBlock();
}

QTextCharFormat formatOf(const RichDocument &d, const QString &text) { return runWith(d.body(), text).charFormat(); }

// The formats of the inline objects, pictures and merge fields alike, in document order; the
// checks index the result by that order.
QList<QTextCharFormat> objects(const QTextDocument *doc) {
  QList<QTextCharFormat> out;
  // Goes character by character because neighbouring objects with equal formats share one run;
  // counting runs would take two such objects for one.
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      for (QChar c : it.fragment().text())
        if (c == QChar::ObjectReplacementCharacter)
          out << it.fragment().charFormat();
  return out;
}

// `name` picks both the input and the reference file, so renaming a feature means renaming its
// files. `check` runs on two documents, the one read from the input and the one read back from the
// written text, so it may only expect what survives writing.
struct Feature {
  const char *name;
  std::function<void(const RichDocument &)> check;
};

// Names the feature in gtest's messages, where the std::function would otherwise be printed as
// bytes.
void PrintTo(const Feature &f, std::ostream *os) { *os << f.name; }

class RtfFeatureTest : public testing::TestWithParam<Feature> {};

TEST_P(RtfFeatureTest, ReadsWritesTheReferenceAndReadsItBackTheSame) {
  const Feature &feature = GetParam();
  const QString name = QString::fromLatin1(feature.name);
  const QString input = test::testDataDir() + QStringLiteral("/input/") + name + QStringLiteral(".rtf");
  const QString golden = test::testDataDir() + QStringLiteral("/golden/") + name + QStringLiteral(".rtf");
  // The blank letter has no input file: its source is what BlankLetterRtf makes, so the same round
  // trip covers that function too.
  const QByteArray source = name == QLatin1String("blank_letter") ? BlankLetterRtf() : readBytes(input);
  // Also catches an input that could not be opened, as readBytes gives an empty array for it.
  ASSERT_FALSE(source.isEmpty()) << input.toStdString();

  RichDocument first;
  const RtfReadResult read = ReadRtf(source, first);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  {
    // The same check runs twice, so its failures need this note to tell the two apart. The braces
    // end the trace before the next step.
    SCOPED_TRACE("as read from the input");
    feature.check(first);
  }
  // Written before anything is compared, as both the reference check and the second reading use
  // these bytes.
  const QByteArray written = WriteRtf(first);
  // A mismatch here does not stop the test. The second reading starts from `written`, not from the
  // file, so the round trip is still tried when the reference is missing or differs.
  expectMatchesGolden(written, golden);

  RichDocument second;
  const RtfReadResult again = ReadRtf(written, second);
  ASSERT_TRUE(again.ok) << again.error.toStdString();
  {
    SCOPED_TRACE("as read from what was written");
    feature.check(second);
  }
  // The feature's check looks at a few properties; comparing the dumps also catches differences it
  // does not ask about.
  EXPECT_EQ(richtexttest::dumpDocument(second).toStdString(), richtexttest::dumpDocument(first).toStdString());
  // Writing must settle after one pass: if a second writing differed, each opening and saving
  // could change the file again.
  EXPECT_EQ(WriteRtf(second).toStdString(), written.toStdString());
}

// An ASSERT inside a check leaves only that lambda, so the remaining steps of the test still run.
// The checks use this to guard sizes and pointers before they index or dereference them.
INSTANTIATE_TEST_SUITE_P(
    RichText, RtfFeatureTest,
    testing::Values(
        Feature{"blank_letter",
                [](const RichDocument &d) {
                  EXPECT_EQ(WriteRtf(d).count("\r\n"), 11);
                  // Page measures stay in twips, 1440 to the inch: 11909 by 16834 is about 8.27 by
                  // 11.69 inches, which is A4, and the margins of 1440 are one inch.
                  EXPECT_EQ(d.page.paperWidth, 11909);
                  EXPECT_EQ(d.page.paperHeight, 16834);
                  EXPECT_EQ(d.page.marginLeft, 1886);
                  EXPECT_EQ(d.page.marginRight, 1886);
                  EXPECT_EQ(d.page.marginTop, 1440);
                  EXPECT_EQ(d.page.marginBottom, 1440);
                  EXPECT_EQ(d.page.headerDistance, 720);
                  EXPECT_EQ(d.page.footerDistance, 720);
                  EXPECT_EQ(d.page.defaultTab, 254);
                  ASSERT_EQ(d.fonts.size(), 1);
                  EXPECT_EQ(d.fonts[0].name, QStringLiteral("Arial"));
                  EXPECT_EQ(d.fonts[0].charset, 0);
                  ASSERT_EQ(d.colours.size(), 16);
                  EXPECT_EQ(d.colours[2], QColor(0, 128, 0));
                  EXPECT_EQ(d.colours[6], QColor(128, 0, 128));
                  EXPECT_EQ(d.colours[13], QColor(192, 192, 192));
                  EXPECT_EQ(d.colours[15], QColor(0, 0, 0));
                  ASSERT_EQ(d.outlineLevels.size(), 9);
                  EXPECT_EQ(d.outlineLevels[0].style, QTextListFormat::ListUpperRoman);
                  // The fourth level has a bracket after the number only; the fifth to the ninth,
                  // indices 4 to 8 below, have one on either side.
                  EXPECT_EQ(d.outlineLevels[3].after, QStringLiteral(")"));
                  EXPECT_EQ(d.outlineLevels[3].before, QString());
                  for (int i = 4; i < 9; ++i)
                    EXPECT_EQ(d.outlineLevels[i].before + d.outlineLevels[i].after, QStringLiteral("()")) << i;
                  EXPECT_EQ(d.outlineLevels[8].style, QTextListFormat::ListDecimal);
                  // A QTextDocument has at least one block, so an empty letter is one empty block.
                  // The letter's closing \par must end that paragraph and not start a second one.
                  EXPECT_EQ(d.body()->blockCount(), 1);
                  EXPECT_TRUE(d.body()->toPlainText().isEmpty());
                  EXPECT_EQ(d.body()->begin().blockFormat().alignment(), Qt::AlignLeft);
                }},
        Feature{"characters",
                [](const RichDocument &d) {
                  // Each search word names the format its run should have, and formatOf takes the
                  // first run that holds it.
                  EXPECT_EQ(formatOf(d, QStringLiteral("bold")).fontWeight(), QFont::Bold);
                  EXPECT_TRUE(formatOf(d, QStringLiteral("italic")).fontItalic());
                  EXPECT_EQ(formatOf(d, QStringLiteral("under")).underlineStyle(), QTextCharFormat::SingleUnderline);
                  EXPECT_EQ(formatOf(d, QStringLiteral("dotted")).underlineStyle(), QTextCharFormat::DotLine);
                  EXPECT_TRUE(formatOf(d, QStringLiteral("struck")).fontStrikeOut());
                  EXPECT_EQ(formatOf(d, QStringLiteral("small")).fontCapitalization(), QFont::SmallCaps);
                  EXPECT_EQ(formatOf(d, QStringLiteral("2")).verticalAlignment(), QTextCharFormat::AlignSuperScript);
                  EXPECT_EQ(formatOf(d, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
                  EXPECT_EQ(formatOf(d, QStringLiteral("marked")).background().color(), QColor(255, 255, 0));
                  EXPECT_EQ(formatOf(d, QStringLiteral("big")).fontPointSize(), 18);
                  EXPECT_EQ(formatOf(d, QStringLiteral("Plain")).fontPointSize(), 10);
                  // Read as a list because Qt keeps the families of a format as a list of names;
                  // it must hold this one and no fallback beside it.
                  EXPECT_EQ(formatOf(d, QStringLiteral("roman")).fontFamilies().toStringList(),
                            QStringList{QStringLiteral("Times New Roman")});
                  EXPECT_EQ(formatOf(d, QStringLiteral("wide")).fontLetterSpacing(), 2);
                  // Code pages: the document's, a Cyrillic font's, the Symbol font's own; \uN with
                  // its stand-ins skipped as \ucN says.
                  const QString text = d.body()->toPlainText();
                  EXPECT_TRUE(
                      text.contains(QStringLiteral("caf\u00e9 \u20ac \u201cquoted\u201d \u20ac \u201c two\u201dzero")))
                      << text.toStdString();
                  EXPECT_TRUE(text.contains(QStringLiteral("\u03b1\u2022"))) << text.toStdString();
                  EXPECT_TRUE(text.contains(QStringLiteral("\u0414\u0430"))) << text.toStdString();
                }},
        Feature{"paragraphs",
                [](const RichDocument &d) {
                  const QTextDocument *b = d.body();
                  EXPECT_EQ(blockWith(b, QStringLiteral("centred")).blockFormat().alignment(), Qt::AlignHCenter);
                  EXPECT_EQ(blockWith(b, QStringLiteral("right")).blockFormat().alignment(), Qt::AlignRight);
                  EXPECT_EQ(blockWith(b, QStringLiteral("justified")).blockFormat().alignment(), Qt::AlignJustify);
                  const QTextBlockFormat indented = blockWith(b, QStringLiteral("indented")).blockFormat();
                  // Formats hold points, 20 twips each: a left indent of 720 twips is 36. The
                  // negative first-line indent hangs, so the first line starts at 36 - 18 = 18
                  // points.
                  EXPECT_EQ(indented.leftMargin(), 36);
                  EXPECT_EQ(indented.rightMargin(), 18);
                  EXPECT_EQ(indented.textIndent(), -18);
                  const QTextBlockFormat spaced = blockWith(b, QStringLiteral("spaced")).blockFormat();
                  EXPECT_EQ(spaced.topMargin(), 12);
                  EXPECT_EQ(spaced.bottomMargin(), 6);
                  const QTextBlockFormat half = blockWith(b, QStringLiteral("one and a half")).blockFormat();
                  // RTF counts proportional spacing in 240ths of a line and Qt in percent, so one
                  // and a half lines, 360 in RTF, is 150 here.
                  EXPECT_EQ(half.lineHeightType(), QTextBlockFormat::ProportionalHeight);
                  EXPECT_EQ(half.lineHeight(), 150);
                  const QTextBlockFormat exact = blockWith(b, QStringLiteral("exactly")).blockFormat();
                  // RTF tells exact from least height by the sign of \sl, negative meaning exact.
                  // Losing the sign would turn this paragraph into the "at least" one below.
                  EXPECT_EQ(exact.lineHeightType(), QTextBlockFormat::FixedHeight);
                  EXPECT_EQ(exact.lineHeight(), 15);
                  EXPECT_EQ(blockWith(b, QStringLiteral("at least")).blockFormat().lineHeightType(),
                            QTextBlockFormat::MinimumHeight);
                  const QTextBlockFormat kept = blockWith(b, QStringLiteral("kept")).blockFormat();
                  EXPECT_TRUE(kept.nonBreakableLines());
                  // Qt's block format has no setting for keeping a paragraph with the next, so it
                  // travels as a property of our own; nonBreakableLines covers only the lines
                  // within the paragraph.
                  EXPECT_TRUE(kept.boolProperty(kKeepWithNextProperty));
                  EXPECT_EQ(blockWith(b, QStringLiteral("shaded")).blockFormat().background().color(),
                            QColor(221, 221, 221));
                  const QList<QTextOption::Tab> tabs = blockWith(b, QStringLiteral("1.5")).blockFormat().tabPositions();
                  ASSERT_EQ(tabs.size(), 4);
                  // One inch: 1440 twips, or 72 points.
                  EXPECT_EQ(tabs[0].position, 72);
                  EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
                  EXPECT_EQ(tabs[1].type, QTextOption::CenterTab);
                  EXPECT_EQ(tabs[2].type, QTextOption::RightTab);
                  // Qt's delimiter tab stands for RTF's decimal tab.
                  EXPECT_EQ(tabs[3].type, QTextOption::DelimiterTab);
                  // One character for each of the four tabs, in the same order, with a space for
                  // no leader: here only the third, the right tab, has dots. The string and the
                  // tab list must therefore stay in step.
                  EXPECT_EQ(blockWith(b, QStringLiteral("1.5")).blockFormat().stringProperty(kTabLeadersProperty),
                            QStringLiteral("  . "));
                  // A page break belongs to the paragraph that starts the new page, as a policy in
                  // its format, and adds no character to the text.
                  EXPECT_EQ(blockWith(b, QStringLiteral("new page")).blockFormat().pageBreakPolicy(),
                            QTextFormat::PageBreak_AlwaysBefore);
                }},
        Feature{"styles",
                [](const RichDocument &d) {
                  ASSERT_EQ(d.styles.size(), 3);
                  EXPECT_EQ(d.styles[1].name, QStringLiteral("Heading 1"));
                  EXPECT_EQ(d.styles[1].basedOn, 0);
                  EXPECT_EQ(d.styles[1].blockFormat.alignment(), Qt::AlignHCenter);
                  EXPECT_EQ(d.styles[1].charFormat.fontWeight(), QFont::Bold);
                  EXPECT_EQ(d.styles[2].kind, RtfStyle::Character);
                  // The id is the style's number in the file, not its place in the list: this
                  // style is at index 2 but has the id 10, and it is the id that text refers to.
                  EXPECT_EQ(d.styles[2].id, 10);
                  // The paragraph stores the number of its style, so that it can be written again
                  // as styled text.
                  EXPECT_EQ(blockWith(d.body(), QStringLiteral("Heading")).blockFormat().intProperty(kStyleProperty),
                            1);
                  const QTextCharFormat stress = formatOf(d, QStringLiteral("stress"));
                  // The run carries both the number of its character style and the italics
                  // themselves; Qt draws from the format alone and knows nothing of the style.
                  EXPECT_EQ(stress.intProperty(kCharStyleProperty), 10);
                  EXPECT_TRUE(stress.fontItalic());
                }},
        Feature{"lists",
                [](const RichDocument &d) {
                  const QTextDocument *b = d.body();
                  QTextList *numbered = blockWith(b, QStringLiteral("first")).textList();
                  ASSERT_NE(numbered, nullptr);
                  EXPECT_EQ(numbered->format().style(), QTextListFormat::ListDecimal);
                  EXPECT_EQ(numbered->format().numberSuffix(), QStringLiteral("."));
                  // Compares pointers on purpose: two separate lists could have equal formats, and
                  // the second item would then be numbered 1 again.
                  EXPECT_EQ(blockWith(b, QStringLiteral("second")).textList(), numbered);
                  // itemNumber counts from 0, so 1 is the second item.
                  EXPECT_EQ(numbered->itemNumber(blockWith(b, QStringLiteral("second"))), 1);
                  QTextList *nested = blockWith(b, QStringLiteral("nested")).textList();
                  ASSERT_NE(nested, nullptr);
                  EXPECT_EQ(nested->format().style(), QTextListFormat::ListLowerAlpha);
                  // Qt's list indent counts levels from 1, so 2 is a list one level down.
                  EXPECT_EQ(nested->format().indent(), 2);
                  EXPECT_EQ(nested->format().numberSuffix(), QStringLiteral(")"));
                  // Finds the first paragraph with this word, so in the input the "old bullet" one
                  // has to come later.
                  QTextList *bullets = blockWith(b, QStringLiteral("bullet")).textList();
                  ASSERT_NE(bullets, nullptr);
                  EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
                  QTextList *roman = blockWith(b, QStringLiteral("roman")).textList();
                  ASSERT_NE(roman, nullptr);
                  EXPECT_EQ(roman->format().style(), QTextListFormat::ListUpperRoman);
                  EXPECT_EQ(roman->format().numberPrefix(), QStringLiteral("("));
                  // The number the list starts at is kept in a property of the list's format,
                  // beside the style and the brackets that Qt holds itself.
                  EXPECT_EQ(roman->format().intProperty(kListStartProperty), 3);
                  QTextList *old = blockWith(b, QStringLiteral("old style")).textList();
                  ASSERT_NE(old, nullptr);
                  EXPECT_EQ(old->format().style(), QTextListFormat::ListLowerAlpha);
                  EXPECT_EQ(old->format().numberSuffix(), QStringLiteral(")"));
                  QTextList *oldBullet = blockWith(b, QStringLiteral("old bullet")).textList();
                  ASSERT_NE(oldBullet, nullptr);
                  EXPECT_EQ(oldBullet->format().style(), QTextListFormat::ListDisc);
                  // The numbers old readers show are not text.
                  EXPECT_FALSE(b->toPlainText().contains(QStringLiteral("1.")));
                }},
        Feature{
            "tables",
            [](const RichDocument &d) {
              // A cursor placed in a cell's paragraph leads to the table round it; currentTable
              // gives null outside a table, which the last check of this feature relies on.
              QTextCursor c(blockWith(d.body(), QStringLiteral("Head 1")));
              QTextTable *table = c.currentTable();
              ASSERT_NE(table, nullptr);
              EXPECT_EQ(table->rows(), 3);
              EXPECT_EQ(table->columns(), 3);
              EXPECT_EQ(table->format().headerRowCount(), 1);
              const QTextTableCellFormat head = table->cellAt(0, 0).format().toTableCellFormat();
              EXPECT_EQ(head.background().color(), QColor(204, 204, 255));
              // Border widths are in points as well: 0.5 is 10 twips.
              EXPECT_EQ(head.topBorder(), 0.5);
              EXPECT_EQ(table->cellAt(0, 1).format().toTableCellFormat().verticalAlignment(),
                        QTextCharFormat::AlignMiddle);
              // Merged cells keep the grid at 3 by 3. The cell at (1, 0) covers rows 1 and 2, and
              // those at (1, 1) and (2, 1) each cover columns 1 and 2, so every place of the grid
              // still belongs to a cell.
              EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2);     // vertically merged
              EXPECT_EQ(table->cellAt(1, 1).columnSpan(), 2);  // one cell as wide as two
              EXPECT_EQ(table->cellAt(2, 1).columnSpan(), 2);  // merged the old way
              // The first and last cursor positions of a cell lie in its first and last
              // paragraphs, which shows that both ended up in the one merged cell.
              EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("wide across two"));
              EXPECT_EQ(table->cellAt(1, 1).lastCursorPosition().block().text(), QStringLiteral("second paragraph"));
              EXPECT_EQ(table->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("merged old style"));
              QTextTable *second = QTextCursor(blockWith(d.body(), QStringLiteral("second table"))).currentTable();
              ASSERT_NE(second, nullptr);
              // The second table must be an object of its own and not further rows of the first.
              EXPECT_NE(second, table);
              EXPECT_EQ(QTextCursor(blockWith(d.body(), QStringLiteral("after"))).currentTable(), nullptr);
            }},
        Feature{
            "borders",
            [](const RichDocument &d) {
              const QTextDocument *b = d.body();
              // Looks a paragraph up by its text and gives its borders as ParagraphBorders, so the
              // checks below can compare whole sides at once.
              const auto sides = [b](const char *text) {
                return paragraphBorders(blockWith(b, QLatin1String(text)).blockFormat());
              };
              const ParagraphBorders overUnder = sides("over and under");
              EXPECT_FALSE(overUnder.box);
              EXPECT_EQ(overUnder.sides[ParagraphBorders::Top], (ParagraphBorder{"brdrs", 10, 20, QColor(255, 0, 0)}));
              // The empty braces are an invalid QColor: no colour was given, which is not the same
              // as black.
              EXPECT_EQ(overUnder.sides[ParagraphBorders::Bottom], (ParagraphBorder{"brdrdb", 15, 40, {}}));
              // A side converts to bool and is false when it has no border, so the "or" of two
              // sides is false only when both are bare.
              EXPECT_FALSE(overUnder.sides[ParagraphBorders::Left] || overUnder.sides[ParagraphBorders::Right]);
              const ParagraphBorders boxed = sides("boxed");
              EXPECT_TRUE(boxed.box);
              // A box has to fill in all four sides alike as well as setting the flag, so code
              // that looks at single sides sees it too.
              for (const auto &side : boxed.sides)
                EXPECT_EQ(side, (ParagraphBorder{"brdrs", 15, 60, QColor(0, 0, 128)}));
              const ParagraphBorders beside = sides("beside");
              EXPECT_EQ(beside.sides[ParagraphBorders::Left], (ParagraphBorder{"brdrth", 30, 0, {}}));
              EXPECT_EQ(beside.sides[ParagraphBorders::Right], (ParagraphBorder{"brdrdot", 5, 100, {}}));
              EXPECT_FALSE(beside.sides[ParagraphBorders::Top] || beside.sides[ParagraphBorders::Bottom]);
              EXPECT_EQ(sides("dashed").sides[ParagraphBorders::Top], (ParagraphBorder{"brdrdash", 20, 0, {}}));
              // A side named bare (as LibreOffice writes them) has none.
              EXPECT_FALSE(sides("dashed").sides[ParagraphBorders::Left] ||
                           sides("dashed").sides[ParagraphBorders::Bottom]);
              // Borders end with their paragraph; a cell's border words are the cell's.
              EXPECT_FALSE(sides("plain afterwards").any());
              EXPECT_FALSE(sides("cell").any());
              EXPECT_FALSE(sides("last").any());
              QTextCursor c(blockWith(b, QStringLiteral("cell")));
              ASSERT_NE(c.currentTable(), nullptr);
              // Here is where the cell's border went: 15 twips, or 0.75 points, in the cell's
              // format, while the paragraph inside it has none.
              EXPECT_EQ(c.currentTable()->cellAt(0, 0).format().toTableCellFormat().topBorder(), 0.75);
            }},
        Feature{"breaks",
                [](const RichDocument &d) {
                  // Takes the block's text and not toPlainText, which turns no-break spaces into
                  // plain ones and line separators into line feeds and so would hide what is
                  // checked here.
                  const QString text = d.body()->begin().text();
                  EXPECT_TRUE(text.contains(QStringLiteral("no\u00a0break\u2011hyphen soft\u00adhyphen")));
                  EXPECT_TRUE(text.contains(QStringLiteral("\u2014\u2013\u2022\u2018\u2019\u201c\u201d")));
                  EXPECT_TRUE(blockWith(d.body(), QStringLiteral("new line")).text().contains(QChar::LineSeparator));
                  EXPECT_TRUE(text.contains(QStringLiteral("\ttabbed")));
                  EXPECT_TRUE(text.contains(QChar::LineSeparator));
                  EXPECT_EQ(blockWith(d.body(), QStringLiteral("after the break")).blockFormat().pageBreakPolicy(),
                            QTextFormat::PageBreak_AlwaysBefore);
                  // Compares the whole text, so that neither the words after the break nor a
                  // character for the break itself may stay in this paragraph.
                  EXPECT_EQ(blockWith(d.body(), QStringLiteral("before the break")).text(),
                            QStringLiteral("before the break"));
                  EXPECT_EQ(d.body()->blockCount(), 4);
                }},
        Feature{"pictures",
                [](const RichDocument &d) {
                  const QList<QTextCharFormat> pictures = objects(d.body());
                  ASSERT_EQ(pictures.size(), 4);  // the \nonshppict copy is not one
                  const auto photo = pictureOf(d.body(), pictures[0].toImageFormat());
                  ASSERT_TRUE(photo);
                  EXPECT_EQ(photo->kind, PictureKind::Png);
                  EXPECT_EQ(photo->description, QStringLiteral("Listings.Photo"));
                  // Shown size in points: 72 by 36 is 1440 by 720 twips, an inch by half an inch.
                  EXPECT_EQ(photo->size, QSizeF(72, 36));
                  // The picture's own bytes are kept in its file format, so writing does not have
                  // to encode it again.
                  EXPECT_TRUE(photo->data.startsWith("\x89PNG"));
                  const auto scaled = pictureOf(d.body(), pictures[1].toImageFormat());
                  ASSERT_TRUE(scaled);
                  EXPECT_EQ(scaled->size, QSizeF(15, 15));  // 600 twips at 50 %, read from \bin
                  EXPECT_TRUE(scaled->data.startsWith("\x89PNG"));
                  const auto wmf = pictureOf(d.body(), pictures[2].toImageFormat());
                  ASSERT_TRUE(wmf);
                  EXPECT_EQ(wmf->kind, PictureKind::Wmf);
                  // The number attached to the picture's type word is kept with it, since
                  // \wmetafile carries a mapping mode that has to be written back.
                  EXPECT_EQ(wmf->kindArgument, 8);
                  EXPECT_EQ(wmf->data, QByteArray::fromHex("010009000003"));
                  // The image drawn is a resource of the document, found under the name in the
                  // format; it is separate from the original bytes that pictureOf gives.
                  const QImage shown =
                      d.body()
                          ->resource(QTextDocument::ImageResource, QUrl(pictures[2].toImageFormat().name()))
                          .value<QImage>();
                  EXPECT_FALSE(shown.isNull());  // a placeholder stands for what Qt cannot draw
                  const auto emf = pictureOf(d.body(), pictures[3].toImageFormat());
                  ASSERT_TRUE(emf);
                  EXPECT_EQ(emf->kind, PictureKind::Emf);
                }},
        Feature{"fields",
                [](const RichDocument &d) {
                  const QList<QTextCharFormat> fields = objects(d.body());
                  // Only merge fields become objects. The link and the page and date fields below
                  // are ordinary text and must not be counted.
                  ASSERT_EQ(fields.size(), 3);
                  EXPECT_EQ(mergeFieldName(fields[0]), QStringLiteral("VEND_GREETING"));
                  EXPECT_EQ(mergeFieldName(fields[1]), QStringLiteral("Full Name"));
                  // The instruction is kept as it was typed, with its lower case, double space and
                  // switches, while the name is taken out of it without the quotes.
                  EXPECT_EQ(fields[1].stringProperty(kMergeFieldInstructionProperty),
                            QStringLiteral("mergefield  \"Full Name\" \\* MERGEFORMAT"));
                  // The object's character format carries the look of the field, so text merged in
                  // its place can take it over.
                  EXPECT_EQ(fields[1].fontWeight(), QFont::Bold);
                  EXPECT_EQ(mergeFieldName(fields[2]), QStringLiteral("PRICE"));
                  // The keyword is in mixed case here and in lower case above; both have to be
                  // recognised.
                  EXPECT_EQ(fields[2].stringProperty(kMergeFieldInstructionProperty),
                            QStringLiteral("MergeField PRICE \\# \"$#,##0\""));
                  const QTextCharFormat link = formatOf(d, QStringLiteral("our site"));
                  EXPECT_TRUE(link.isAnchor());
                  EXPECT_EQ(link.anchorHref(), QStringLiteral("http://example.com/listing?id=7"));
                  EXPECT_EQ(link.underlineStyle(), QTextCharFormat::SingleUnderline);
                  // A link to a place within the document gets "#" before the bookmark's name, as
                  // in HTML.
                  EXPECT_EQ(formatOf(d, QStringLiteral("top")).anchorHref(), QStringLiteral("#top"));
                  // The spaces pick out the run between the two links; the link format must end
                  // with its field and not spill into it.
                  EXPECT_FALSE(formatOf(d, QStringLiteral(" or ")).isAnchor());
                  // Other fields show their result.
                  EXPECT_EQ(blockWith(d.body(), QStringLiteral("page")).text(),
                            QStringLiteral("page 1 dated 5 March 2007"));
                }},
        Feature{"headers",
                [](const RichDocument &d) {
                  // A landscape page has its width and height already exchanged: 16838 twips,
                  // about 11.69 inches, is the long side of A4. The flag only records the
                  // orientation.
                  EXPECT_EQ(d.page.paperWidth, 16838);
                  EXPECT_TRUE(d.page.landscape);
                  EXPECT_TRUE(d.page.titlePage);
                  EXPECT_EQ(d.page.marginRight, 1100);
                  EXPECT_EQ(d.page.headerDistance, 500);
                  EXPECT_EQ(d.page.footerDistance, 600);
                  // header() and its fellows give null when the document has no such part, so each
                  // is checked before it is used.
                  ASSERT_NE(d.header(), nullptr);
                  EXPECT_EQ(d.header()->toPlainText(), QStringLiteral("Office header"));
                  EXPECT_EQ(d.header()->begin().blockFormat().alignment(), Qt::AlignRight);
                  ASSERT_NE(d.footer(), nullptr);
                  EXPECT_EQ(d.footer()->toPlainText(), QStringLiteral("Page footer 1"));
                  ASSERT_NE(d.firstPageHeader(), nullptr);
                  EXPECT_EQ(d.firstPageHeader()->toPlainText(), QStringLiteral("First page header"));
                  ASSERT_NE(d.firstPageFooter(), nullptr);
                  // An exact match, so header and footer text that leaked into the body would
                  // show.
                  EXPECT_EQ(d.body()->toPlainText(), QStringLiteral("Body"));
                  EXPECT_EQ(d.page.pageLayout().orientation(), QPageLayout::Landscape);
                }},
        Feature{"skipped", [](const RichDocument &d) {
                  // Compared whole, since anything read out of a group that should be skipped
                  // would turn up as extra text.
                  EXPECT_EQ(d.body()->toPlainText(), QStringLiteral("Visible text\nend"));
                  // The same holds for the font table: skipped content must not add fonts to it
                  // either.
                  ASSERT_EQ(d.fonts.size(), 1);
                  EXPECT_EQ(d.fonts[0].name, QStringLiteral("Arial"));
                }}));

TEST(RtfWriter, BlankLetterIsTheElevenLinesOfANewTemplate) {
  const QByteArray blank = BlankLetterRtf();
  const QList<QByteArray> lines = blank.split('\n');
  // Splitting at the line feed leaves the carriage return on each line, and the last line feed
  // gives a twelfth, empty entry.
  ASSERT_EQ(lines.size(), 12);  // eleven lines, each ended
  EXPECT_EQ(lines[0], "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab254\r");
  EXPECT_EQ(lines[1], "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r");
  EXPECT_EQ(lines[3],
            "\\paperw11909\\paperh16834\\margl1886\\margr1886\\margt1440\\margb1440\\headery720\\footery720\r");
  EXPECT_EQ(lines[9], "\\pard\\plain\\ql\\par\r");
  EXPECT_EQ(lines[10], "}\r");
}

TEST(RtfWriter, TextOutsideTheCodePageIsWrittenAsUnicode) {
  RichDocument doc;
  QTextCursor(doc.body())
      .insertText(QStringLiteral("\u00a3 \u00e9 \u00b2 \u20ac \u0141\u00f3d\u017a {brace} back\\slash"));
  const QByteArray rtf = WriteRtf(doc);
  EXPECT_TRUE(rtf.contains("\\'a3 \\'e9 \\'b2 \\'80 \\u321?\\'f3d\\u378? \\{brace\\} back\\\\slash"))
      << rtf.toStdString();
  RichDocument back;
  ASSERT_TRUE(ReadRtf(rtf, back).ok);
  EXPECT_EQ(back.body()->toPlainText(), doc.body()->toPlainText());
}

}  // namespace
