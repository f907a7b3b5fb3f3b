// Merge fields: how instructions name them, how they show, merging values in and writing them
// back with their switches.
#include "richtext/MergeFields.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <map>

using namespace kivo;

namespace {

// Takes merge fields from the instruction string, through a Qt document, to RTF and back. Several
// tests start from a new letter() and fill it through valueOf, which knows two of the letter's
// three names, so a field without a value is met as well. mergeFieldValues leaves the fields in
// place and can run again, while replaceMergeFields turns each filled field into text that can't
// be merged any more. Shown text, line widths and written results are read after the merge they
// depend on.
struct Instruction {
  const char *name;
  QString instruction;
  std::optional<QString> field;
};

void PrintTo(const Instruction &i, std::ostream *os) { *os << i.name; }

class MergeFieldInstructionTest : public testing::TestWithParam<Instruction> {};

TEST_P(MergeFieldInstructionTest, NamesTheField) {
  EXPECT_EQ(mergeFieldNameOf(GetParam().instruction), GetParam().field);
}

// An unquoted name ends at the next blank, so the number format after PRICE is not part of it. In
// quotes, blanks belong to the name and a backslash keeps a quote from ending it: MERGEFIELD "A
// \"B\"" names A "B". The keyword may be in either case but must be a whole word. A missing name
// gives std::nullopt, which is not the same as an empty string.
INSTANTIATE_TEST_SUITE_P(
    RichText, MergeFieldInstructionTest,
    testing::Values(Instruction{"Plain", QStringLiteral("MERGEFIELD PRICE"), QStringLiteral("PRICE")},
                    Instruction{"AnyCase", QStringLiteral("  mergeField Vendor "), QStringLiteral("Vendor")},
                    Instruction{"Quoted", QStringLiteral("MERGEFIELD \"First Name\""), QStringLiteral("First Name")},
                    Instruction{"Switches", QStringLiteral("MERGEFIELD PRICE \\# \"$#,##0\" \\* MERGEFORMAT"),
                                QStringLiteral("PRICE")},
                    Instruction{"QuoteInsideName", QStringLiteral("MERGEFIELD \"A \\\"B\\\"\""),
                                QStringLiteral("A \"B\"")},
                    Instruction{"NoName", QStringLiteral("MERGEFIELD"), std::nullopt},
                    Instruction{"OtherField", QStringLiteral("HYPERLINK \"x\""), std::nullopt},
                    Instruction{"KeywordInsideAWord", QStringLiteral("XMERGEFIELD PRICE"), std::nullopt}));

TEST(MergeFields, NewInstructionsQuoteOnlyWhatNeedsIt) {
  EXPECT_EQ(mergeFieldInstruction(QStringLiteral("PRICE")), QStringLiteral("MERGEFIELD PRICE"));
  EXPECT_EQ(mergeFieldInstruction(QStringLiteral("First Name")), QStringLiteral("MERGEFIELD \"First Name\""));
  // Writing and reading must be inverse: the quotes and the backslash in the third name have to
  // come back unchanged, however the instruction escapes them.
  for (const QString &name : {QStringLiteral("PRICE"), QStringLiteral("First Name"), QStringLiteral("A \"B\" \\C")})
    EXPECT_EQ(mergeFieldNameOf(mergeFieldInstruction(name)), name);
}

// A template: "Dear «VEND_GREETING», «PRICE» «PICTURE»" with the greeting in bold.
RichDocument letter() {
  RichDocument doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Dear "));
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  // A field takes the cursor's format at the moment it is inserted, so bold is set first; the
  // reset after it keeps the comma and the later fields plain.
  c.setCharFormat(bold);
  insertMergeField(c, QStringLiteral("VEND_GREETING"));
  c.setCharFormat(QTextCharFormat());
  c.insertText(QStringLiteral(", "));
  insertMergeField(c, QStringLiteral("PRICE"));
  c.insertText(QStringLiteral(" "));
  insertMergeField(c, QStringLiteral("PICTURE"));
  return doc;
}

const std::map<QString, QString> kValues = {{QStringLiteral("VEND_GREETING"), QStringLiteral("Mr & Mrs Smith")},
                                            {QStringLiteral("PRICE"), QStringLiteral("$450,000\r\nor near offer")}};

// An unknown name must give std::nullopt and not an empty string: without a value the field keeps
// its name, while an empty string would be merged.
std::optional<QString> valueOf(const QString &name) {
  const auto it = kValues.find(name);
  return it == kValues.end() ? std::nullopt : std::optional<QString>(it->second);
}

TEST(MergeFields, AFieldIsOneAtomicCharacter) {
  RichDocument doc = letter();
  // The sample has 11 characters, one X for each field, and Qt also counts the mark that ends the
  // last paragraph, so 12 is expected however long the names are.
  EXPECT_EQ(doc.body()->characterCount(), int(QStringLiteral("Dear X, X X").size()) + 1);
  EXPECT_EQ(mergeFieldNames(doc.body()),
            (QStringList{QStringLiteral("VEND_GREETING"), QStringLiteral("PRICE"), QStringLiteral("PICTURE")}));
}

TEST(MergeFields, ShowNamesWithInsertPointsOnAndValuesWhenMerged) {
  RichDocument doc = letter();
  EXPECT_EQ(mergeFieldValues(doc.body(), valueOf), 2);
  QTextCursor c(doc.body());
  // QTextCursor::charFormat describes the character before the cursor. "Dear " fills 0 to 4 and
  // the field is at 5, so the cursor has to stand at 6.
  c.setPosition(6);  // after the first field
  const QTextCharFormat field = c.charFormat();
  ASSERT_TRUE(isMergeField(field));
  EXPECT_EQ(mergeFieldDisplayText(field, true), QStringLiteral("\u00abVEND_GREETING\u00bb"));
  EXPECT_EQ(mergeFieldDisplayText(field, false), QStringLiteral("Mr & Mrs Smith"));
  EXPECT_EQ(field.fontWeight(), QFont::Bold);
  setInsertPointsShown(doc.body(), false);
  EXPECT_FALSE(insertPointsShown(doc.body()));
  // A field the merge gives nothing keeps its name.
  c.setPosition(doc.body()->characterCount() - 1);
  EXPECT_EQ(mergeFieldDisplayText(c.charFormat(), false), QStringLiteral("\u00abPICTURE\u00bb"));
}

TEST(MergeFields, EachMergeIsOneEditAndTheLineIsLaidOutForTheNewValues) {
  QTextDocument doc;
  registerMergeFieldDrawing(&doc);
  setInsertPointsShown(&doc, false);
  QTextCursor c(&doc);
  c.insertText(QStringLiteral("Dear "));
  insertMergeField(c, QStringLiteral("GREETING"));
  c.insertText(QStringLiteral(", on "));
  insertMergeField(c, QStringLiteral("DATE"));
  doc.setTextWidth(2000);
  // naturalTextWidth is the width the text takes up, not the 2000 available. size() has to come
  // first, as it makes Qt complete the layout that lineAt reads.
  const auto lineWidth = [&doc] {
    doc.size();  // the layout finished
    return doc.begin().layout()->lineAt(0).naturalTextWidth();
  };
  const auto merge = [&doc](const QString &greeting) {
    return mergeFieldValues(&doc, [&greeting](const QString &name) {
      return std::optional<QString>(name == QLatin1String("DATE") ? QStringLiteral("5 March 2007") : greeting);
    });
  };
  const auto shown = [&doc](int position) {
    QTextCursor field(&doc);
    field.setPosition(position + 1);
    return mergeFieldDisplayText(field.charFormat(), false);
  };
  // "Dear " takes 0 to 4, the greeting field 5 and ", on " 6 to 10, which puts the date field at
  // 11.
  const int greeting = 5, date = 11;
  EXPECT_EQ(merge(QStringLiteral("Ann")), 2);
  const qreal shortLine = lineWidth();
  // One undo takes the whole merge back.
  doc.undo();
  EXPECT_EQ(shown(greeting), QStringLiteral("\u00abGREETING\u00bb"));
  EXPECT_EQ(shown(date), QStringLiteral("\u00abDATE\u00bb"));
  doc.redo();
  EXPECT_EQ(shown(greeting), QStringLiteral("Ann"));
  EXPECT_EQ(shown(date), QStringLiteral("5 March 2007"));
  EXPECT_EQ(merge(QStringLiteral("Mr and Mrs Fitzgerald-Montgomery")), 2);
  EXPECT_GT(lineWidth(), shortLine + 50);
  // The same values again change nothing: no edit to undo, the line as it was.
  const int steps = doc.availableUndoSteps();
  const qreal longLine = lineWidth();
  // Still 2, because fields given a value are counted even when they already hold that value.
  EXPECT_EQ(merge(QStringLiteral("Mr and Mrs Fitzgerald-Montgomery")), 2);
  EXPECT_EQ(doc.availableUndoSteps(), steps);
  EXPECT_EQ(lineWidth(), longLine);
  EXPECT_EQ(merge(QStringLiteral("Ann")), 2);
  EXPECT_EQ(lineWidth(), shortLine);
  EXPECT_EQ(shown(greeting), QStringLiteral("Ann"));
  // An empty value is a value too.
  EXPECT_EQ(merge(QString()), 2);
  EXPECT_EQ(shown(greeting), QString());
  EXPECT_LT(lineWidth(), shortLine);
}

TEST(MergeFields, ReplacingMakesTextInTheFieldsFormatAndLeavesUnfilledFields) {
  RichDocument doc = letter();
  EXPECT_EQ(replaceMergeFields(doc.body(), valueOf), 2);
  // The CR LF in the price becomes one U+2028, which breaks the line without starting a paragraph.
  // PICTURE got no value, so its object character U+FFFC is still there at the end.
  EXPECT_EQ(doc.body()->begin().text(), QStringLiteral("Dear Mr & Mrs Smith, $450,000\u2028or near offer \ufffc"));
  EXPECT_EQ(doc.body()->blockCount(), 1);  // the value's line break stays in the paragraph
  QTextCursor c(doc.body());
  c.setPosition(7);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_FALSE(isMergeField(c.charFormat()));
  EXPECT_EQ(mergeFieldNames(doc.body()), QStringList{QStringLiteral("PICTURE")});
}

TEST(MergeFields, WrittenAsStandardFieldsAndReadBackWithTheirSwitches) {
  RichDocument doc;
  // With the C++ escapes removed the RTF has two backslashes before #, which RTF reads as one, so
  // the stored instruction holds the switch \# and its format.
  ASSERT_TRUE(ReadRtf("{\\rtf1 {\\field{\\*\\fldinst MERGEFIELD PRICE \\\\# \"$#,##0\"}{\\fldrslt x}}}", doc).ok);
  QTextCursor c(doc.body());
  c.movePosition(QTextCursor::End);
  insertMergeField(c, QStringLiteral("First Name"));
  const QByteArray rtf = WriteRtf(doc);
  // The result is made anew from the field: no value was merged, so the x that was read gives way
  // to the name between \'ab and \'bb, the Windows-1252 bytes of « and ».
  EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst MERGEFIELD PRICE \\\\# \"$#,##0\"}{\\fldrslt \\'abPRICE\\'bb}}"))
      << rtf.toStdString();
  EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst MERGEFIELD \"First Name\"}{\\fldrslt \\'abFirst Name\\'bb}}"))
      << rtf.toStdString();
  RichDocument back;
  ASSERT_TRUE(ReadRtf(rtf, back).ok);
  EXPECT_EQ(mergeFieldNames(back.body()), (QStringList{QStringLiteral("PRICE"), QStringLiteral("First Name")}));
}

TEST(MergeFields, AMergedButKeptFieldWritesItsValueAsTheResult) {
  RichDocument doc = letter();
  mergeFieldValues(doc.body(), valueOf);
  const QByteArray rtf = WriteRtf(doc);
  EXPECT_TRUE(rtf.contains("{\\fldrslt Mr & Mrs Smith}")) << rtf.toStdString();
  RichDocument back;
  ASSERT_TRUE(ReadRtf(rtf, back).ok);
  EXPECT_EQ(mergeFieldNames(back.body()).size(), 3);  // still fields to merge again
}

TEST(MergeFields, CopiesOfATemplateMergeApart) {
  const RichDocument templ = letter();
  // Each copy needs a document of its own; if they shared one, the first replacement would leave
  // the second no fields to fill.
  RichDocument one = templ;
  RichDocument two = templ;
  replaceMergeFields(one.body(), [](const QString &) { return QStringLiteral("1"); });
  replaceMergeFields(two.body(), [](const QString &) { return QStringLiteral("2"); });
  EXPECT_EQ(one.body()->toPlainText(), QStringLiteral("Dear 1, 1 1"));
  EXPECT_EQ(two.body()->toPlainText(), QStringLiteral("Dear 2, 2 2"));
  EXPECT_EQ(mergeFieldNames(templ.body()).size(), 3);
}

}  // namespace
