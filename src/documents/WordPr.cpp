// The letter manager and the letter chooser.
#include "documents/WordPr.h"

#include "common/NotAvailable.h"

#include <QPointer>

namespace kivo {

namespace {
QPointer<TWordPr> g_wordPr;
}

bool TWordPr::DoLetter(const QString &, TReportDS *, int) {
  ShowNotAvailable(QStringLiteral("DoLetter"));
  return false;
}

TWordPr *WordPr() { return g_wordPr.data(); }

TWordPr &CreateWordPr() {
  if (!g_wordPr)
    g_wordPr = new TWordPr();
  return *g_wordPr;
}

void FreeWordPr() { delete g_wordPr.data(); }

bool GetLetterFileName(const QList<TLetterType> &, QString &fileName) {
  ShowNotAvailable(QStringLiteral("GetLetterFileName"));
  fileName.clear();
  return false;
}

bool ShowWordVendaraProcessor(const QString &, bool, bool) {
  ShowNotAvailable(QStringLiteral("ShowWordVendaraProcessor"));
  return false;
}

}  // namespace kivo
