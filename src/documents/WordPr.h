// Letters: the letter manager that other screens hand letters to, the letter chooser and the
// letter writer. The writer itself is not part of this version yet: its entry points say so and
// report that nothing was done.
#pragma once

#include "common/LetterTypes.h"

#include <QList>
#include <QObject>
#include <QString>

namespace kivo {

class TReportDS;

// The letter manager, created at start-up and kept to the end.
class TWordPr : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // The letter writer in use: always "STD".
  QString WPInUse() const { return QStringLiteral("STD"); }
  // Opens the letter writer on the file, merging over the report rows the caller prepared in
  // `reportData` (or none). False: no letter was written.
  bool DoLetter(const QString &letterFile, TReportDS *reportData = nullptr, int flags = 0);
};

TWordPr *WordPr();
TWordPr &CreateWordPr();
void FreeWordPr();

// The letter chooser "Select Letter to Merge / Print" over the given types' folders. True with
// the chosen letter's full name; false (and `fileName` emptied) when cancelled.
bool GetLetterFileName(const QList<TLetterType> &types, QString &fileName);
// The letter writer on a file, merged over the report rows when `merge`; printed at once when
// `printOnly`. True when the letter was printed.
bool ShowWordVendaraProcessor(const QString &letterFile, bool merge, bool printOnly);

}  // namespace kivo
