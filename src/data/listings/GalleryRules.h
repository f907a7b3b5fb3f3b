// The Gallery's small rules, apart from any dataset: its price text, sale months and days on the
// market, own sales, the sales period's label, the quick-status test, the name of a new sale photo
// and the two pages' sort orders.
//
//   GalleryPriceText(450000, false, "SOL", "", describe);          // "$450,000"
//   GalleryPriceText(5, false, "SOL", "", describe);               // describe("RSNEG", "05")
//   SaleYYMM(QDate(2024, 12, 3));                                   // 20249166
//   IsOwnSaleRef("RS1234", OwnSalePrefixes("RS,RU"));              // true
//   SalesRangeLabel("01/03/2023", QDate(2024, 3, 15));             // "12mths"
//   ListingsOrderBy(TitleClickSortIndex(0, "DisplayPrice", 5));     // "Listings.CurrPrice"
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// ---- Prices and dates

// The descriptions of the codes of a code list named in a comma text, whole codes only (the
// listing module's DescribeCodes): RSNEG for the price codes.
using CodeDescriber = std::function<QString(const QString &typeId, const QString &codes)>;

// The Gallery's price text of a listing. Up to 100 (after rounding, halves to even) the price is
// a code of the price-by-negotiation list "RSNEG" (one digit gets a leading "0"; no price or 0 is
// "Auction" or "Tender" for those list types); above it, money without cents. A comment replaces
// it, each "<$>" in the comment standing for that text.
QString GalleryPriceText(double currPrice, bool priceIsNull, const QString &listType, const QString &priceComment,
                         const CodeDescriber &describe);

// Days a sale was on the market: at least 1; 0 without a list date (or a sale date).
int SaleDaysOnMarket(const QDate &listed, const QDate &sold);
// Days a listing has been listed until `today`, as they are (no lower limit); 0 without a list date.
int ListingDaysListed(const QDate &listed, const QDate &today);
// year * 10000 + the month's share of 10000 (March 1666, December 9166), so one year's months sort
// together and before the next year's; 0 without a date.
int SaleYYMM(const QDate &sold);
// "Mar24" and "Mar 24" (English month names whatever the desktop says); empty without a date.
QString SaleMonthShort(const QDate &sold);
QString SaleMonthYear(const QDate &sold);

// ---- Own sales

// The office's own listing prefixes from the SYSTEM field ListCodesKeep (comma text or lines),
// blank ones left out.
QStringList OwnSalePrefixes(const QString &listCodesKeep);
// True when the reference begins with one of the prefixes (with regard to case).
bool IsOwnSaleRef(const QString &ref, const QStringList &ownPrefixes);

// ---- The sales page

// "All" without a sold-from date; "6mths", "12mths", "18mths", "24mths", "36mths" when it is the
// first day of the month that many months before `today` (short date "dd/MM/yyyy"); else "Range".
QString SalesRangeLabel(const QString &soldFrom, const QDate &today);

// True when the status list holds exactly the letters of `statusText`, one entry each, in any
// order ("AC": the list is A and C). Entries compare trimmed.
bool IsStatus(const QStringList &statuses, const QString &statusText);

// The picture name a new main photo of a sale gets: from its Picture, else its Ref, else "RE"
// (upper-cased); one beginning with "VN" a new name with the prefix "VNZ", "RE" a new "RE" name,
// "RU" a new "RU" name, anything else itself. A [Gallery] SalesPhotoPrefix that is not empty
// wins: a new name with that prefix. `newName` makes a free name for a prefix (NewPictureName).
QString NewSalePictureName(const QString &picture, const QString &ref, const QString &salesPhotoPrefix,
                           const std::function<QString(const QString &prefix)> &newName);
// The same with [Gallery] SalesPhotoPrefix of the settings and free names in the pictures root.
// A name that is not the sale's own Picture and whose photo exists already (the listing's, named
// by the same Ref) is another record's: a new "RE" name is given instead, so that no other
// record's photo is ever written over.
QString NewSalePictureName(const QString &picture, const QString &ref);

// Whether a record other than the given sale and its property names the picture: a listing whose
// Ref it is (a listing's photos carry its Ref, which a new sale takes as its Picture), another
// sale or another property whose Picture it is. Names compare without case or outer spaces. A
// sale's photo file that this finds is never deleted from the sale.
bool PictureNamedElsewhere(const QString &name, int sale, int property);

// Whether a sale's Picture names the picture (a new sale takes its listing's Ref as its Picture,
// so it shows the listing's photo files). Names compare without case or outer spaces. A listing's
// photo file that this finds is never deleted from the listing.
bool PictureNamedBySale(const QString &name);

// ---- Sort orders

enum GalleryPage { gpListings = 0, gpSales = 1 };

// The combo's items of a page, in order.
const QStringList &GallerySortItems(int page);
// The order-by text of an item of the page; empty for an index outside the list (the query then
// takes its default order). "Custom" also wants the custom order dialog: IsCustomSortIndex.
QString GalleryOrderBy(int page, int index);
bool IsCustomSortIndex(int page, int index);
// The default orders when no item's order is set.
QString DefaultListingsOrderBy();
QString DefaultSalesOrderBy();
// The item a click on the title of the column of that field picks (any case); `current` for a
// column that has no order of its own.
int TitleClickSortIndex(int page, const QString &fieldName, int current);
// The item index kept in a setting ([Gallery] SortOrderListings / SortOrderSales): the number, or
// `fallback` (2 listings, 1 sales) when it is no number or names no item of the page.
int SortIndexSetting(int page, const QString &setting);

}  // namespace kivo
