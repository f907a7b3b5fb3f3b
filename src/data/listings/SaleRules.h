// The rules behind recording a sale: checking the three answers of the sale dialogs, and the
// lists "Lookup Sale" and the sale wizard show.
//
//   TSaleAnswers answers;
//   const SaleCheck check = CheckSaleAnswers(dateText, priceText, soldBy, answers);
//   if (check != SaleCheck::Ok) showMessage(SaleCheckMessage(check));   // the dialog stays open
//
// The sale price is kept as a 32-bit integer of whole dollars, so a text is accepted only when
// it is such a number: digits, optionally grouped in threes by commas ("500,000" is 500000, as
// staff naturally type it and as it can only mean one thing), nothing else. A "$", cents, blanks,
// a sign or a wrongly grouped comma ("5,00") are refused before the dialog closes, so a listing
// can no longer be left sold with its sale row silently missing.
#pragma once

#include "db/MemDataset.h"
#include "db/Query.h"
#include "db/WindowedList.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace kivo {

// The sale as the dialogs hand it over once checked.
struct TSaleAnswers {
  QDate SaleDate;
  int SalePrice = 0;
  QString SoldBy;
};

enum class SaleCheck {
  Ok,
  BadDate,             // a date text that is no date (day/month/year)
  MissingDateOrPrice,  // no date, or a price that is empty or starts with "$", "-", a blank...
  BadPrice,            // a price that is not a whole number from 0 to 2147483647
};

inline constexpr QLatin1String kSaleBadDateMessage("Please Enter a Correct Date, Including / between day/month/Year");
inline constexpr QLatin1String kSaleMissingMessage("You need to provide a Sale date and Sale price");
inline constexpr QLatin1String kSaleBadPriceMessage(
    "The Sale Price must be a whole number of dollars from 0 to 2147483647, without '$' or cents "
    "(commas between thousands are allowed, e.g. 500,000)");

// The price a text stands for, or nothing when it is not a whole number from 0 to 2147483647
// (digits, commas only between groups of three digits).
std::optional<int> SalePriceFromText(const QString &text);
// Checks the answers in the order the dialog reports them (date, then missing values, then the
// price) and fills `answers` when they pass. The date is read as the program's short date.
SaleCheck CheckSaleAnswers(const QString &dateText, const QString &priceText, const QString &soldBy,
                           TSaleAnswers &answers);
// What the user is told; empty for Ok.
QString SaleCheckMessage(SaleCheck check);

// ---- "Lookup Sale"

// Every sale with its property's street: the sale's own Code (never the property's), the grid's
// columns, in no particular order.
QString SaleLookupSql();
// The same list's columns (name, SQL), FROM list and condition, for the list read in windows.
QList<db::WindowedList::Column> SaleLookupColumns();
QString SaleLookupFrom();
QString SaleLookupWhere();

// The list behind "Lookup Sale" and the seek that typing in "Locate" runs.
//
// The list is read in windows (a few hundred sales held, the rest counted), so it opens on an
// office's hundreds of thousands of sales as fast as on a few. Before a column is chosen it lists
// by the sale's Code; a chosen column orders it (text without regard to case, in the layer's text
// order; a blank first), then by Code. Locate moves to the first row, in the list's order, whose
// sort field starts with the text without regard to case (a number or date field must equal it).
// Choosing a column reads the first window in that order (by street from PROPERTY's index); the
// first keystroke in Locate reads the list's order once (each sale's id and that column's value,
// kept in memory), so every keystroke is a seek in memory and one window read, whatever the size.
class TSaleLookupList {
public:
  TSaleLookupList();
  db::WindowedList &List() { return list_; }
  // Reads the list afresh (closing it first when open), keeping its sort order.
  void Read();
  // Sorts by `field` (text without regard to case). False, leaving the order as it was, when the
  // list has no such field or cannot sort by it.
  bool SortBy(const QString &field);
  // False, without moving, when no row matches, the list is closed or has no sort order yet, or
  // the text does not fit the field: typing never raises.
  bool Locate(const QString &text);

private:
  db::WindowedList list_;
};

// ---- The sale wizard's existing sales

// The earlier sales of a listing, :ref its Ref.
QString ExistingSalesSql();
bool ListingHasSales(const QString &ref);

}  // namespace kivo
