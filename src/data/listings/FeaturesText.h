// The features text of a listing: writing it from the entry form's values and reading values back.
//
// The text is one rich-text document of headed groups, one group per headed page of the features
// category (a page without heading continues the group before it), each group a heading item and
// the items that have content:
//
//   {\rtf1 ...start... HF Heading FF   FH Bedrooms FF:3, FH FH Pool FF, \par HF Outside ...}
//
// HF, FH and FF are the rich-text control words of the page's heading, label and value fonts.
// Readers find pieces by plain substring search, so a value must never hold a backslash or a
// brace raw; and the text is saved and sent in 8-bit code pages, so it holds nothing outside 7-bit
// ASCII. Headings, labels and values are written with backslashes, braces and every other
// character as rich-text escapes: "\'hh" for what Windows-1252 holds ("\'5c", "\'7b", "\'7d",
// "\'e9", "\'80"), "\uN?" for the rest ("\u257?" for a macron "a"). Any rich-text reader shows
// them as the characters themselves, and the readers here turn them back. Texts stored before
// every character was escaped hold those characters raw; the readers find their labels and
// headings in either form.
#pragma once

#include <QList>
#include <QString>

namespace kivo {

// One page of a features category with its fonts looked up.
struct FeaturesPage {
  QString heading;
  bool showHeading = true;   // false: the page continues the group of the headed page before it
  QString headingFont;       // HF
  QString fieldHeadingFont;  // FH
  QString fieldFont;         // FF
};

// The kinds of field a page holds, by their one-letter type (compared in upper case).
enum class FeatureKind { None, Short, Long, Memo, Combo, Check };
FeatureKind featureKindOf(const QString &typeId);

// One field's value as the form holds it when the text is written.
struct FeatureValue {
  FeatureKind kind = FeatureKind::None;
  QString name;  // the label's text, or the check box's caption
  QString text;  // entries, memos and drop-down boxes
  bool checked = false;
};

struct FeaturesPageValues {
  FeaturesPage page;
  QList<FeatureValue> values;
};

// What every features text starts with (214 characters, the last a blank).
QString featuresTextStart();

// The whole text anew from the pages in order. An item already written word for word is not
// written again; a group with no content writes neither its heading nor a separator.
QString buildFeaturesText(const QList<FeaturesPageValues> &pages);

struct FeatureReading {
  bool found = false;
  QString value;
};

// One field's value read back from a text. `currentHeading` is the heading of the field's page,
// or for a page without heading that of the last headed page before it (empty: none); the field
// is looked for in that heading's paragraph, or in the first paragraph when the heading does not
// occur. A check box is ticked exactly when `found`.
FeatureReading readFeatureValue(const QString &features, const QString &currentHeading, const QString &name,
                                const QString &fieldFont, const QString &fieldHeadingFont);

// The items of the group headed by `page` as plain text, or empty when its heading does not occur.
QString featuresGroupText(const QString &features, const FeaturesPage &page);

}  // namespace kivo
