// Letter types and the letter manager.
#include "documents/WordPr.h"

#include "common/KivoINIFile.h"
#include "common/NotAvailable.h"

#include <QPointer>

namespace kivo {

namespace {
QPointer<TWordPr> g_wordPr;
}

QList<TLetterType> LetterTypes() {
  const QString letters = kivoIni().GetWPDir() + QStringLiteral("Letters/");
  return {{QStringLiteral("Buyers / Contacts"), letters + QStringLiteral("Contacts/")},
          {QStringLiteral("Vendor / Listing"), letters + QStringLiteral("Vendors/")},
          {QStringLiteral("Sales"), letters + QStringLiteral("Sales/")},
          {QStringLiteral("Flyers"), letters + QStringLiteral("Flyers/")}};
}

TLetterType LetterType(LetterKind kind) { return LetterTypes().at(static_cast<int>(kind)); }

bool TWordPr::DoLetter(const QString &, QObject *, int) {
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
