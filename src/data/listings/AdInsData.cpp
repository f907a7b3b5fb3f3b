// The advertising insertion's values from the dialog.
#include "data/listings/AdInsData.h"

#include "data/core/DayNumber.h"
#include "db/Dataset.h"

#include <QLocale>

#include <cmath>

namespace kivo {

// Supplies the paper codes to choose from, then turns the chosen date, code and cost text into one
// insertion record. The functions share the caller's publication dataset, opening it when closed
// and leaving its current row moved.
QStringList AdPaperCodes(db::Dataset &adPaper) {
  QStringList codes;
  if (!adPaper.isActive())
    adPaper.open();
  for (adPaper.first(); !adPaper.eof(); adPaper.next())
    codes << adPaper.field(QStringLiteral("Code")).asString();
  return codes;
}

// Surrounding blanks are ignored: " 12.50 " gives 12.5. A number too large for a float, such as
// "1e60", gives 0 rather than infinity.
float AdInsCost(const QString &text) {
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(float(value)) ? float(value) : 0.0f;
}

bool AdInsCostKeyAccepted(const QString &text, QChar typed) {
  if (typed.isDigit() || typed == QChar(u'\b'))
    return true;
  return !text.contains(QLatin1Char('.'));
}

void FillAdInsData(TAdInsData &data, const QDate &date, const QString &paperCode, const QString &costText,
                   db::Dataset &adPaper) {
  data.Date = DayNumberOf(date);
  data.PaperCode = paperCode;
  if (!adPaper.isActive())
    adPaper.open();
  // An empty code skips the search, leaving the current row alone. An unmatched " X1 " becomes
  // "Advert in X1".
  if (!paperCode.isEmpty() && adPaper.locate(QStringLiteral("Code"), paperCode))
    data.Description = QStringLiteral("Advert in %1 - %2")
                           .arg(adPaper.field(QStringLiteral("Paper")).asString(),
                                adPaper.field(QStringLiteral("Description")).asString());
  else
    data.Description = paperCode.trimmed().isEmpty() ? QStringLiteral("Advert")
                                                     : QStringLiteral("Advert in %1").arg(paperCode.trimmed());
  data.Cost = AdInsCost(costText);
}

}  // namespace kivo
