// Splitting one line of comma-separated text whose fields may stand in double quotes: the shipped
// csv catalogues, the suburb lists offices download, and the merge-field menu file.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kivo {

struct CommaTextRules {
  // Blanks outside quotes separate fields as commas do, and runs of blanks around a separator
  // count once (the old programs' comma text).
  bool blanksSeparate = false;
  // Blanks around each field's text are dropped.
  bool trim = false;
  // A quote left open, or text after a field's closing quote, refuses the line. Otherwise such a
  // quote is taken as it comes: an open one runs to the end of the line, and text after a closing
  // one joins the field.
  bool strict = false;
};

// The fields of `line`. Inside quotes "" stands for one quote and commas and blanks are text; a
// quote opens only at a field's start, elsewhere it is text. False (fields as far as read) when
// strict rules refuse the line.
bool SplitCommaText(QStringView line, QStringList &fields, const CommaTextRules &rules = {});
// The same, for callers that never refuse a line.
QStringList SplitCommaText(QStringView line, const CommaTextRules &rules = {});

}  // namespace kivo
