// The table of report categories and the caption-to-letter look-up.
#include "data/documents/ReportConst.h"

namespace kivo {

const QList<TReportCategory> &ReportCategories() {
  // Stored reports carry these letters: the letters and the captions never change.
  static const QList<TReportCategory> categories{
      {"Lists", 'L'},         {"Single Listing", '1'}, {"Flyers", 'F'},           {"Zerur Flyers", 'K'},
      {"Window Env", '2'},    {"CMA's", 'C'},          {"Alterations", 'A'},      {"Personalised Flyers", 'D'},
      {"Contact Lists", 'B'}, {"Contacts", 'Z'},       {"Rolling Pics", 'R'},     {"System Reports", 'S'},
      {"Graphs", 'G'},        {"Zerur Cards", 'k'},    {"To Do List", 'T'},       {"Performance Tracking", 'P'},
      {"Promo", 'E'},         {"Promos", 'I'},         {"Dual Agent", 'J'},       {"Invoicing", 'X'},
      {"Managers", 'M'},      {"A3 Flyers", '3'},      {"Listing Activity", '9'},
  };
  return categories;
}

QString ReportDescToChar(const QString &caption) {
  for (const TReportCategory &c : ReportCategories())
    if (caption == QLatin1String(c.Caption))
      return QString(QLatin1Char(c.Letter));
  return {};
}

}  // namespace kivo
