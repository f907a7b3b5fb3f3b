// The XLSX export of a prepared report: one worksheet, a row per printed line and a cell per text
// run in order across the line (the lines the text and CSV exports read). A run that reads as a
// number is written as one, with a number format that shows it as printed; anything else, codes
// with leading zeros and phone numbers included, stays text. A chart becomes a picture (drawn at 150
// dots to the inch by the registered chart painter or its frame-and-title fallback) anchored at the
// row of the first line below its top and shown at its box's size; it floats over the cells, which
// stay as the lines put them.
#pragma once

#include "report/PreparedPages.h"

#include <QString>

#include <optional>

namespace kivo::report {

// A cell's number when `text` is one as a report prints it ("1234", "-12.5", "1,234.50",
// "$350,000", "12.5%"), with the Excel number format that shows it the same way (empty: general).
struct XlsxNumber {
  double value = 0;
  QString format;
};
std::optional<XlsxNumber> xlsxNumber(const QString &text);

// Writes the workbook beside `fileName` and renames it into place once complete. False with `error`
// naming the file; a report without pages, or with more lines than a worksheet holds, is refused.
bool exportReportToXlsx(const PreparedReport &report, const QString &fileName, QString *error);

}  // namespace kivo::report
