// Letters: the letter manager that other screens hand letters to, and the letter chooser.
//
//   WordPr()->DoLetter(file, ReportDS());            // one letter per selection row
//   QString text;
//   WordPr()->MergePlainText(file, ReportDS(), text);  // a plain-text template merged
//
// Plain-text templates (".txt") are merged here, printed as one job and logged as letter
// activities. Rich-text templates go to the mail-merge letter writer (VendaraWordProcessor.h).
#pragma once

#include "common/LetterTypes.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kivo {

class TReportDS;

// The letter manager, created at start-up and kept to the end.
class TWordPr : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The merge-code set of LETFD to use; empty: "RE".
  QString PrintSystem;

  // The letter writer in use: always "STD".
  QString WPInUse() const { return QStringLiteral("STD"); }
  void WPInUse(QString &name) const { name = WPInUse(); }
  // Writes the letters of the selection rows the caller prepared in the report module
  // (`reportData`, or the start-up's one): a plain-text template is merged once per row, printed
  // as one job "Vendara Letter" and each letter logged; a rich-text one opens the letter writer.
  // False: no letter was written.
  bool DoLetter(const QString &letterFile, TReportDS *reportData = nullptr, int flags = 0);
  // The file read by OpenAsText with every merge code replaced (ReplaceFields). Errors pass on:
  // EInOutError for the file, db::DbError for LETFD; `text` is then unchanged.
  void MergePlainText(const QString &fileName, TReportDS *reportData, QString &text);
  // Replaces every merge code of the current set by its value at the report module's current
  // rows; the date code from the clock.
  void ReplaceFields(QString &text, TReportDS *reportData);
  // The file's text, decoded from Windows-1252, line ends as stored. EInOutError when unreadable.
  void OpenAsText(const QString &fileName, QString &text);
  // Every occurrence of `code` replaced by `value`, its line breaks converted when asked.
  void StrReplace(const QString &code, QString &text, bool convertLineBreaks, const QString &value);

  // The day merged letters carry (the record rules' clock unless set).
  void SetClock(std::function<QDate()> today) { m_today = std::move(today); }
  QDate Today() const;

private:
  bool PrintPlainTextLetters(const QString &letterFile, TReportDS &reportData);
  std::function<QDate()> m_today;
};

TWordPr *WordPr();
TWordPr &CreateWordPr();
void FreeWordPr();

// The description a printed letter is logged with: the file's name without folder and extension,
// lower case with its first character upper case ("VENDOR THANK YOU.rtf" -> "Vendor thank you").
QString LetterActivityDescription(const QString &letterFile);

// The letter chooser "Select Letter to Merge / Print" over the given types' folders. True with
// the chosen letter's full name; false (and `fileName` emptied) when cancelled.
bool GetLetterFileName(const QList<TLetterType> &types, QString &fileName);
// Opens the salesperson whose details letters carry, when the report screens have not.
void OpenLetterSalesperson(TReportDS &report);

}  // namespace kivo
