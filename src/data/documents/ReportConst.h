// The report categories: each caption of the report catalogue and its one-letter category.
//
//   ReportDescToChar("Zerur Cards");    // "k"
//   ReportDescToChar("Zerur Flyers");   // "K" (letters and captions compare with regard to case)
//   ReportDescToChar("contact lists");  // "" (not a caption of the table)
#pragma once

#include <QList>
#include <QString>

namespace kivo {

struct TReportCategory {
  const char *Caption;
  char Letter;
};

// Every category in catalogue order.
const QList<TReportCategory> &ReportCategories();

// The letter of the first category whose caption equals `caption` exactly; empty when none does.
QString ReportDescToChar(const QString &caption);

}  // namespace kivo
