// Plain-text letters: templates in which merge codes stand as "<" + name + ">", each code defined
// by a row of LETFD (code set, name, dataset of the report data, field).
//
//   QString text = ReadLetterTemplate(file);              // EInOutError when it cannot be read
//   ReplaceLetterFields(text, reportDataContext(*ReportDS()), QString(), today);
//
// The datasets stay where the caller left them: each code takes its field's value at the current
// row. No widgets: the e-mail wizard, the TXT messages and the letter manager share this.
#pragma once

#include "report/ReportEngine.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kivo::report {

// One LETFD row.
struct LetterCode {
  QString TypeID;
  QString Display_Name;  // the code is "<" + Display_Name + ">", case-sensitive
  QString FileID;        // a dataset of the report data; empty for the built-in codes
  QString Field;         // with an empty FileID, "DATE" is the day's date
};

// The code set used while none is chosen.
inline constexpr const char *kDefaultLetterCodeSet = "RE";

// The rows of `codeSet` ("RE" when empty) in the table's key order. DbError when LETFD is missing
// or cannot be read.
QList<LetterCode> ReadLetterCodes(const QString &codeSet);

// A day as letters print it: "5 March 2007", always in English.
QString LetterDate(const QDate &day);

// A code's value: the field at its dataset's current row; empty when the dataset is missing, not
// open, tagged (tag not 0) or lacks the field. Built-in codes: "DATE" gives `today`, any other
// nothing.
QString LetterCodeValue(const LetterCode &code, const ReportDataContext &data, const QDate &today);

// Advert texts and clauses: one line break becomes an empty line between paragraphs (two CR LF),
// two become three CR LF; a value without line breaks is unchanged.
QString ConvertLetterLineBreaks(const QString &value);

// Every occurrence of `code` in `text` replaced by `value` (line breaks converted first when
// asked), left to right. The search goes on after each inserted value, so a value holding the
// code itself is inserted as it is and the replacing ends; codes of other rows inside a value
// are still seen by those rows.
void ReplaceLetterCode(const QString &code, QString &text, bool convertLineBreaks, const QString &value);

// Replaces every code of the set in `text` from the data, row by row in table order. Codes the
// set does not define, and codes written in another case, stay as they are. DbError (the text
// unchanged) when LETFD cannot be read.
void ReplaceLetterFields(QString &text, const ReportDataContext &data, const QString &codeSet, const QDate &today);
void ReplaceLetterFields(QString &text, const ReportDataContext &data, const QList<LetterCode> &codes,
                         const QDate &today);

// A template's text, decoded from Windows-1252 with its line ends as stored. The file's
// permissions are left as they are. EInOutError naming the file when it cannot be read.
QString ReadLetterTemplate(const QString &fileName);

}  // namespace kivo::report
