/*
 * Turns a listing and its related records into a row of text values, and a list of such rows into
 * the bytes of a CSV file in Windows-1252. BrackleyRowValues reads the datasets of a TReportDS,
 * sends the stored codes through small mapping functions and the price through TPriceObject.
 * BrackleyFileBytes then sets the names from BrackleyColumns above the rows. Nothing but position
 * ties a value to its column, so the two lists must be changed together. A missing property,
 * vendor or agent leaves its cells empty, except Rates, which becomes 0; a missing listing throws.
 */
#include "data/publishing/BrackleyExport.h"

#include "common/IniFile.h"
#include "data/contacts/ContactBulk.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"

#include <limits>

namespace kivo {

namespace brackleyexport {

// A whole number of 32 bits, or nothing.
std::optional<qint32> wholeNumber(const QString &text) {
  bool ok = false;
  // The conversion fails on empty text and on values beyond 32 bits, such as 2147483648, so
  // neither passes as a 0.
  const qint32 n = text.toInt(&ok);
  return ok ? std::optional<qint32>(n) : std::nullopt;
}

// A closed or empty dataset gives an empty cell, which lets the row be built without testing each
// related record first.
QString text(db::Dataset &ds, const char *field) {
  if (!ds.isActive() || ds.isEmpty())
    return QString();
  return ds.field(field).asString();
}

// A null date has to be caught before the conversion so that it becomes an empty cell.
QString date(db::Dataset &ds, const char *field) {
  if (!ds.isActive() || ds.isEmpty() || ds.field(field).isNull())
    return QString();
  return ds.field(field).asDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Zero is written as an empty cell, so a price column that does not apply stays blank.
QString whenAny(qint64 value) { return value != 0 ? QString::number(value) : QString(); }

}  // namespace brackleyexport

// Sorts a price into a market type by the words in displayPrice, and fills either SinglePrice or
// the two range members. The first match wins, in the order below: "Auction over 500000" becomes
// BBO.
TPriceObject::TPriceObject(qint64 searchPrice, const QString &displayPrice) {
  // A search price outside 32 bits is held at the nearest limit instead of wrapping: 3000000000
  // becomes 2147483647.
  const qint32 p = searchPrice > std::numeric_limits<qint32>::max()   ? std::numeric_limits<qint32>::max()
                   : searchPrice < std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::min()
                                                                      : qint32(searchPrice);
  MarketType = QStringLiteral("Priced");
  const QString d = displayPrice.toLower();
  if (d.contains(QLatin1String("bbo")) || d.contains(QLatin1String("over"))) {
    MarketType = QStringLiteral("BBO");
  } else if (d.contains(QLatin1String("tender"))) {
    MarketType = QStringLiteral("Tender");
  } else if (d.contains(QLatin1String("auction"))) {
    MarketType = QStringLiteral("Auction");
  } else if (d.contains(QLatin1Char('-'))) {
    // Only digits and dashes are kept, so "$450,000 - $500,000" becomes "450000-500000" and splits
    // at the first dash into 450000 and 500000.
    QString kept;
    for (const QChar c : d)
      if (c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        kept += c;
    const int dash = kept.indexOf(QLatin1Char('-'));
    const auto low = brackleyexport::wholeNumber(kept.left(dash));
    const auto high = brackleyexport::wholeNumber(kept.mid(dash + 1));
    // Both halves must be numbers. Text that merely contains a dash, such as "negotiable - call",
    // leaves an empty half, stays "Priced" and takes the search price below.
    if (low && high) {
      MarketType = QStringLiteral("Range");
      LowRange = *low;
      HighRange = *high;
      // Leaves before the search price is stored, so a range carries its two ends and no single
      // price from here.
      return;
    }
  }
  // Tender and auction put the search price in both ends of the range; "Priced" and "BBO" put it
  // in SinglePrice.
  if (MarketType == QLatin1String("Tender") || MarketType == QLatin1String("Auction")) {
    LowRange = HighRange = p;
  } else {
    SinglePrice = p;
  }
}

// The names go into the header line exactly as spelled here, in this order. A column added or
// moved needs the same change in BrackleyRowValues.
const QStringList &BrackleyColumns() {
  static const QStringList columns{QStringLiteral("Ref_No"),
                                   QStringLiteral("Date"),
                                   QStringLiteral("Branch"),
                                   QStringLiteral("Type"),
                                   QStringLiteral("Market_Type"),
                                   QStringLiteral("Price"),
                                   QStringLiteral("Low_Range"),
                                   QStringLiteral("High_Range"),
                                   QStringLiteral("Agency_Type"),
                                   QStringLiteral("Exclusive_Expiry_Date"),
                                   QStringLiteral("Status"),
                                   QStringLiteral("Address"),
                                   QStringLiteral("Street"),
                                   QStringLiteral("Suburb"),
                                   QStringLiteral("Vendors"),
                                   QStringLiteral("Vendor_Address"),
                                   QStringLiteral("Vendor_Phone_Home"),
                                   QStringLiteral("Vendor_Phone_Work"),
                                   QStringLiteral("Capital_Value"),
                                   QStringLiteral("Land_Value"),
                                   QStringLiteral("Rates"),
                                   QStringLiteral("Land_Area"),
                                   QStringLiteral("Floor_Area"),
                                   QStringLiteral("Bedrooms_Number"),
                                   QStringLiteral("WCs"),
                                   QStringLiteral("Garaging"),
                                   QStringLiteral("Teaser"),
                                   QStringLiteral("Text_1"),
                                   QStringLiteral("Agent"),
                                   QStringLiteral("Contact"),
                                   QStringLiteral("Branch_Phone"),
                                   QStringLiteral("AppraisalLisiting"),
                                   QStringLiteral("Lastchanged"),
                                   QStringLiteral("RecordNewDate"),
                                   QStringLiteral("OHDescription")};
  return columns;
}

QString BrackleyBranch(const QString &ref) {
  if (ref.isEmpty())
    return QStringLiteral("No Reference");
  // Only the first character decides, so "1045" and "1" give the same branch.
  if (ref.front() == QLatin1Char('1'))
    return QStringLiteral("Zizeza");
  if (ref.front() == QLatin1Char('2'))
    return QStringLiteral("Raviredo");
  return QStringLiteral("Unknown");
}

// Blanks around the code and its case do not matter. An empty or unlisted category counts as
// "Home".
QString BrackleyType(const QString &category) {
  const QString c = category.trimmed().toUpper();
  if (c == QLatin1String("H&I") || c == QLatin1String("HI"))
    return QStringLiteral("Home and Income");
  if (c == QLatin1String("RU"))
    return QStringLiteral("Unit");
  if (c == QLatin1String("LB") || c == QLatin1String("LH"))
    return QStringLiteral("Rural Lifestyle");
  if (c == QLatin1String("APT"))
    return QStringLiteral("Apartment");
  if (c == QLatin1String("SR") || c == QLatin1String("RS"))
    return QStringLiteral("Section");
  return QStringLiteral("Home");
}

// Only "O", in either case, gives "General"; an empty list type counts as "Exclusive".
QString BrackleyAgencyType(const QString &listType) {
  return listType.trimmed().compare(QLatin1String("O"), Qt::CaseInsensitive) == 0 ? QStringLiteral("General")
                                                                                  : QStringLiteral("Exclusive");
}

// Any status other than these three letters, an empty one included, is written as "Current".
QString BrackleyStatus(const QString &status) {
  const QString s = status.trimmed().toUpper();
  if (s == QLatin1String("S"))
    return QStringLiteral("Sold");
  if (s == QLatin1String("W"))
    return QStringLiteral("Withdrawn");
  if (s == QLatin1String("C"))
    return QStringLiteral("Under Offer");
  return QStringLiteral("Current");
}

QString BrackleyGaraging(int garaging, const QString &comment) {
  switch (garaging) {
  case 1: return QStringLiteral("Single");
  case 2: return QStringLiteral("Double");
  case 3: return QStringLiteral("Triple");
  // Zero, negative numbers and anything above 3 have no word of their own, so the typed comment is
  // written instead.
  default: return comment;
  }
}

QString BrackleyRates(const QString &rates) {
  bool ok = false;
  const double n = rates.trimmed().toDouble(&ok);
  // A whole amount is written without decimals, any other with two: "1850.00" becomes "1850" and
  // "1850.5" becomes "1850.50". Text that is no number, empty text included, gives "0".
  return ok ? QString::number(n, 'f', n == double(qint64(n)) ? 0 : 2) : QStringLiteral("0");
}

QStringList BrackleyRowValues(TReportDS &r) {
  using brackleyexport::date;
  using brackleyexport::text;
  using brackleyexport::whenAny;
  // Checked first because the fields of Listings are read directly below, without the guard that
  // text() and date() have.
  if (!r.Listings.isActive() || r.Listings.isEmpty())
    throw std::runtime_error("the listing could not be found");
  const QString ref = text(r.Listings, "Ref");
  // The conversion to qint64 drops any cents: 499999.95 goes in as 499999.
  const TPriceObject price(qint64(r.Listings.field("CurrPrice").asFloat()), text(r.Listings, "DisplayPrice"));
  const bool vendor = r.Vendor.isActive() && !r.Vendor.isEmpty();
  const bool agent = r.Spers.isActive() && !r.Spers.isEmpty();
  // The flag keeps the phone lookup from running on a dataset that is closed or has no record.
  const auto phone = [](db::Dataset &ds, bool any, const char *type) {
    return any ? GetPhoneNoFromType(ds, QLatin1String(type)) : QString();
  };
  QString expiry;
  // Unlike the other dates this one carries a time of day, so it does not go through date().
  if (!r.Listings.field("ExpiryDate").isNull())
    expiry = r.Listings.field("ExpiryDate").asDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // Garaging is read as a number straight from the field, so it needs its own test that a property
  // is there.
  const bool prop = r.Prop.isActive() && !r.Prop.isEmpty();
  QStringList v;
  // The values follow BrackleyColumns one for one, 35 in all. An empty cell must still be added,
  // or every later value would move one column to the left.
  v << ref << date(r.Listings, "ListDate") << BrackleyBranch(ref) << BrackleyType(text(r.Listings, "Category"))
    << price.MarketType << whenAny(price.SinglePrice) << whenAny(price.LowRange) << whenAny(price.HighRange)
    << BrackleyAgencyType(text(r.Listings, "ListType")) << expiry << BrackleyStatus(text(r.Listings, "Status"))
    << text(r.Prop, "Address") << text(r.Prop, "Street") << text(r.Prop, "Suburb") << text(r.Vendor, "FullName")
    << (vendor ? QStringList{text(r.Vendor, "Add1"), text(r.Vendor, "Add2"), text(r.Vendor, "Add3")}.join(
                     QStringLiteral(", "))
               : QString())
    << phone(r.Vendor, vendor, "H") << phone(r.Vendor, vendor, "W") << text(r.Prop, "GV") << text(r.Prop, "LV")
    << BrackleyRates(text(r.Prop, "Rates")) << text(r.Prop, "LandAreaM2") << text(r.Prop, "FloorAreaM2")
    << text(r.Listings, "Bedrooms") << text(r.Prop, "Bathrooms")
    << (prop ? BrackleyGaraging(r.Prop.field("Garaging").asInteger(), text(r.Prop, "GaragingComment")) : QString())
    << text(r.AdText, "Heading") << text(r.AdText, "Text") << text(r.Spers, "FullName") << phone(r.Spers, agent, "M")
    << phone(r.Spers, agent, "W") << QStringLiteral("Listing") << date(r.Listings, "ChangeDate")
    << date(r.Listings, "CreationDate") << text(r.Listings, "NextOHDate");
  return v;
}

QByteArray BrackleyFileBytes(const QList<QStringList> &rows) {
  // Every line ends in CR LF, the last one too, and with no rows the result is the header line
  // alone.
  QByteArray bytes = encodeWindows1252(CsvLine(BrackleyColumns(), false)) + "\r\n";
  for (const QStringList &row : rows)
    bytes += encodeWindows1252(CsvLine(row, false)) + "\r\n";
  return bytes;
}

}  // namespace kivo
