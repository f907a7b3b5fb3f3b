// The Gallery's small rules.
#include "data/listings/GalleryRules.h"

#include "data/core/StdCalcFields.h"

#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "imaging/IProcessing.h"

#include <QLocale>

#include <cmath>

namespace kivo {

namespace GalleryRules {

// A sort's position in its array is its index: the title tables, the saved setting and
// IsCustomSortIndex all refer to sorts by that number, so inserting or moving an entry means
// changing those too. `orderBy` goes into the statement as it stands.
struct SortItem {
  const char *caption;
  const char *orderBy;
};

// The listings' orders do not ignore case; the sales' street and suburb orders use the lower-case
// copies the sales query selects.
const SortItem kListingSorts[] = {{"Ref Order", "Listings.Ref"},
                                  {"Street Order", "property.street, listings.st_noShort"},
                                  {"CurrPrice Order", "Listings.CurrPrice"},
                                  {"Suburb Order", "Property.Suburb, Property.Street, listings.st_noShort"},
                                  {"Land Area Order", "Property.LandAreaM2, Listings.CurrPrice"},
                                  {"Floor Area Order", "Property.FloorAreaM2, Listings.CurrPrice"},
                                  {"Production Order", "Listings.Production, Listings.CurrPrice"},
                                  {"Category, CurrPrice", "Listings.Category, Listings.CurrPrice"},
                                  {"Agent, CurrPrice", "Listings.ListBy, Listings.CurrPrice"},
                                  {"Expiry Date", "Listings.ExpiryDate"},
                                  {"Listed Date", "Listings.ListDate DESC"},
                                  {"Vendor Surname", "surname"},
                                  {"Custom", "Listings.CustomSort"}};
// LowerStreet, LowerStNoShort and LowerSuburb are column names of the sales select list, so they
// must match the names given there.
const SortItem kSalesSorts[] = {{"Sale Date Order", "Sales.SaleDate"},
                                {"Sale Price Order", "Sales.SalePrice"},
                                {"Street Order", "LowerStreet, LowerStNoShort"},
                                {"Suburb Order", "LowerSuburb, LowerStreet"},
                                {"Ref Order", "Sales.Ref, LowerSuburb, LowerStreet"},
                                {"Floor Area Order", "Property.FloorAreaM2"},
                                {"Land Area Order", "Property.LandAreaM2"}};

// `field` must be in lower case, because TitleClickSortIndex lowers the clicked name and then
// compares exactly.
struct TitleItem {
  const char *field;
  int index;
};
const TitleItem kListingTitles[] = {{"ref", 0},        {"address", 1},     {"displayprice", 2}, {"suburb", 3},
                                    {"landaream2", 4}, {"flooraream2", 5}, {"production", 6},   {"category", 7},
                                    {"catdesc", 7},    {"listby", 8},      {"expirydate", 9},   {"listdate", 10}};
const TitleItem kSalesTitles[] = {{"saledate", 0}, {"saleprice", 1},   {"address", 2},   {"suburb", 3},
                                  {"ref", 4},      {"flooraream2", 5}, {"landaream2", 6}};

// Any page other than gpSales gets the listings' sorts.
std::pair<const SortItem *, int> sortsOf(int page) {
  if (page == gpSales)
    return {kSalesSorts, int(std::size(kSalesSorts))};
  return {kListingSorts, int(std::size(kListingSorts))};
}

// A number as the old run-time wrote it: "5", "100.4"; empty for NULL.
QString plainNumber(double value, bool isNull) {
  if (isNull)
    return QString();
  // Fifteen significant digits hide the binary remainder of a value such as 100.4, which matters
  // because the text is used as a lookup code.
  return QString::number(value, 'g', 15);
}

}  // namespace GalleryRules

// A price that rounds to more than 100 is money; anything else is a code whose wording `describe`
// supplies. So 100.6 rounds to 101 and shows as money, while 100.5 rounds to 100 and is looked up
// as "100.5". Without a describer a code gives an empty text.
QString GalleryPriceText(double currPrice, bool priceIsNull, const QString &listType, const QString &priceComment,
                         const CodeDescriber &describe) {
  // std::nearbyint rounds halves to the even number in the default rounding mode: 100.5 -> 100.
  const double whole = priceIsNull ? 0 : std::nearbyint(currPrice);
  QString price;
  if (whole > 100) {
    price = FormatMoneyNoCents(currPrice);
  } else {
    QString code = GalleryRules::plainNumber(currPrice, priceIsNull);
    code.remove(QLatin1Char(' '));
    const QString type = listType.trimmed();
    // Only a NULL or zero price gives way to the listing type; an "AUC" listing with price 5 still
    // shows the wording of code 5.
    if ((code.isEmpty() || code == QLatin1String("0")) && type == QLatin1String("AUC")) {
      price = QStringLiteral("Auction");
    } else if ((code.isEmpty() || code == QLatin1String("0")) && type == QLatin1String("TEN")) {
      price = QStringLiteral("Tender");
    } else {
      // Codes are looked up with at least two characters: 5 becomes "05" and 0 becomes "00", while
      // an empty code (NULL price) stays empty.
      if (code.size() == 1)
        code.prepend(QLatin1Char('0'));
      price = describe ? describe(QStringLiteral("RSNEG"), code) : QString();
    }
  }
  if (priceComment.isEmpty())
    return price;
  // Each "<$>" in the comment is replaced by the price; a comment without one stands instead of
  // the price.
  QString text = priceComment;
  return text.replace(QLatin1String("<$>"), price);
}

// 0 means a date is missing. With both dates the result is at least 1, even for a sale on or
// before the listing day.
int SaleDaysOnMarket(const QDate &listed, const QDate &sold) {
  if (!listed.isValid() || !sold.isValid())
    return 0;
  return int(std::max<qint64>(1, listed.daysTo(sold)));
}

// Unlike SaleDaysOnMarket there is no minimum: a listing dated today gives 0, one dated tomorrow
// -1.
int ListingDaysListed(const QDate &listed, const QDate &today) {
  return listed.isValid() ? int(listed.daysTo(today)) : 0;
}

// The year and the month as an even fraction of it, in ten-thousandths: July 2023 gives 20230000 +
// 60000 / 12 = 20235000. The day plays no part, and 0 stands for no date.
int SaleYYMM(const QDate &sold) {
  if (!sold.isValid())
    return 0;
  return sold.year() * 10000 + ((sold.month() - 1) * 10000) / 12;
}

// The C locale keeps the month names English whatever the user's system language, as in "Mar24".
QString SaleMonthShort(const QDate &sold) {
  return sold.isValid() ? QLocale::c().toString(sold, QStringLiteral("MMMyy")) : QString();
}

QString SaleMonthYear(const QDate &sold) {
  return sold.isValid() ? QLocale::c().toString(sold, QStringLiteral("MMM yy")) : QString();
}

QStringList OwnSalePrefixes(const QString &listCodesKeep) {
  QStringList prefixes;
  QString text = listCodesKeep;
  // All line endings become "\n" first, so "A,B\r\nC" yields A, B and C with no empty line
  // between.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  for (const QString &line : text.split(QLatin1Char('\n')))
    for (const QString &item : CommaTextToStrings(line))
      if (!item.trimmed().isEmpty())
        prefixes << item.trimmed();
  return prefixes;
}

// The match is case-sensitive. An empty prefix is skipped because every reference starts with it.
bool IsOwnSaleRef(const QString &ref, const QStringList &ownPrefixes) {
  for (const QString &prefix : ownPrefixes)
    if (!prefix.isEmpty() && ref.startsWith(prefix))
      return true;
  return false;
}

QString SalesRangeLabel(const QString &soldFrom, const QDate &today) {
  if (soldFrom.isEmpty())
    return QStringLiteral("All");
  const QDateTime now(today, QTime(12, 0));
  // The range is recognised by its start date alone, compared as text with what DateToStr writes;
  // a date one day off any of these reads "Range".
  for (const int months : {6, 12, 18, 24, 36})
    if (soldFrom == DateToStr(MonthsAgo(months, true, now).date()))
      return QStringLiteral("%1mths").arg(months);
  return QStringLiteral("Range");
}

// Order does not matter: {"C", "A"} matches "AC", but {"A"} fails on size and {"A", "A"} fails
// because C is not found. The letters of `statusText` are expected to be distinct.
bool IsStatus(const QStringList &statuses, const QString &statusText) {
  if (statuses.size() != statusText.size())
    return false;
  for (const QChar letter : statusText) {
    bool found = false;
    for (const QString &entry : statuses)
      if (entry.trimmed() == QString(letter)) {
        found = true;
        break;
      }
    if (!found)
      return false;
  }
  return true;
}

// A configured prefix wins over everything. Otherwise the picture, then the reference, then "RE"
// decides: "vn12" asks for a new VNZ name, while "AB7" matches no family and is returned itself,
// without calling `newName`.
QString NewSalePictureName(const QString &picture, const QString &ref, const QString &salesPhotoPrefix,
                           const std::function<QString(const QString &prefix)> &newName) {
  if (!salesPhotoPrefix.isEmpty())
    return newName(salesPhotoPrefix);
  QString start = picture.toUpper();
  if (start.isEmpty())
    start = ref.toUpper();
  if (start.isEmpty())
    start = QStringLiteral("RE");
  if (start.startsWith(QLatin1String("VN")))
    return newName(QStringLiteral("VNZ"));
  if (start.startsWith(QLatin1String("RE")))
    return newName(QStringLiteral("RE"));
  if (start.startsWith(QLatin1String("RU")))
    return newName(QStringLiteral("RU"));
  return start;
}

QString NewSalePictureName(const QString &picture, const QString &ref) {
  const QString prefix = kivoIni().readString(QStringLiteral("Gallery"), QStringLiteral("SalesPhotoPrefix"));
  const QString name = NewSalePictureName(picture, ref, prefix, [](const QString &p) { return NewPictureName(p); });
  const QString root = PicturesRoot();
  // The name is kept when it is the sale's present picture or no picture 1 exists under it.
  // Otherwise it belongs to files already in the folder, and a fresh RE name avoids sharing them.
  if (name.isEmpty() || root.isEmpty() || name.compare(picture.trimmed(), Qt::CaseInsensitive) == 0 ||
      CheckForPicOther(name, root, 1).isEmpty())
    return name;
  return NewPictureName(QStringLiteral("RE"));
}

// `sale` and `property` are the codes of the rows to leave out of the count, so a row's own use of
// the name does not count. Listings have no such exception: any listing whose reference equals the
// name counts.
bool PictureNamedElsewhere(const QString &name, int sale, int property) {
  const QString key = name.trimmed().toUpper();
  // An empty key would match the rows whose picture name is blank.
  if (key.isEmpty())
    return false;
  const auto named = [&key](const QString &sql, const QVariantList &others) {
    return db::OpenQueryField(sql, QStringLiteral("KIVO"), QVariantList{key} + others).toInt() > 0;
  };
  return named(QStringLiteral("SELECT COUNT(*) FROM listings WHERE UPPER(TRIM(ref)) = ?"), {}) ||
         named(QStringLiteral("SELECT COUNT(*) FROM sales WHERE UPPER(TRIM(picture)) = ? AND code <> ?"), {sale}) ||
         named(QStringLiteral("SELECT COUNT(*) FROM property WHERE UPPER(TRIM(picture)) = ? AND code <> ?"),
               {property});
}

bool PictureNamedBySale(const QString &name) {
  const QString key = name.trimmed().toUpper();
  return !key.isEmpty() &&
         db::OpenQueryField(QStringLiteral("SELECT COUNT(*) FROM sales WHERE UPPER(TRIM(picture)) = ?"),
                            QStringLiteral("KIVO"), {key})
                 .toInt() > 0;
}

const QStringList &GallerySortItems(int page) {
  static const auto build = [](int p) {
    QStringList items;
    const auto [sorts, count] = GalleryRules::sortsOf(p);
    for (int i = 0; i < count; ++i)
      items << QString::fromLatin1(sorts[i].caption);
    return items;
  };
  // Both lists are built once and live until the program ends, so the returned reference stays
  // valid.
  static const QStringList listings = build(gpListings), sales = build(gpSales);
  return page == gpSales ? sales : listings;
}

QString GalleryOrderBy(int page, int index) {
  const auto [sorts, count] = GalleryRules::sortsOf(page);
  if (index < 0 || index >= count)
    return QString();
  // The empty text for an index out of range is never a usable order, so callers check the index
  // or supply a default.
  return QString::fromLatin1(sorts[index].orderBy);
}

// 12 is the position of "Custom" in kListingSorts and must follow it if that table changes.
bool IsCustomSortIndex(int page, int index) { return page == gpListings && index == 12; }

// Spelled exactly as in kListingSorts: the listings statement compares the order case-sensitively
// when deciding whether to read its first rows apart.
QString DefaultListingsOrderBy() { return QStringLiteral("Listings.CurrPrice"); }
QString DefaultSalesOrderBy() { return QStringLiteral("Sales.Saleprice"); }

// A title without a sort of its own leaves the current sort in place.
int TitleClickSortIndex(int page, const QString &fieldName, int current) {
  const QString name = fieldName.toLower();
  if (page == gpSales) {
    for (const auto &t : GalleryRules::kSalesTitles)
      if (name == QLatin1String(t.field))
        return t.index;
  } else {
    for (const auto &t : GalleryRules::kListingTitles)
      if (name == QLatin1String(t.field))
        return t.index;
  }
  return current;
}

int SortIndexSetting(int page, const QString &setting) {
  // The fallbacks are the positions of "Sale Price Order" and "CurrPrice Order", the same orders
  // as the two default texts above.
  const int fallback = page == gpSales ? 1 : 2;
  bool ok = false;
  const int index = setting.trimmed().toInt(&ok);
  if (!ok || index < 0 || index >= GallerySortItems(page).size())
    return fallback;
  return index;
}

}  // namespace kivo
