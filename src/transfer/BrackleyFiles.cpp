// The Brackley head-office files as records: FORSALE rows (any dataset) to listing records and the
// sales file; no database writes and no widgets.
#include "transfer/BrackleyTransfer.h"

#include "transfer/ReadInText.h"

#include "db/Dataset.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kivo {

// A FORSALE field as trimmed text; empty when the table lacks it.
QString BrackleyFieldText(db::Dataset &ds, const char *name) {
  // A missing column, a null and a blank all come back as the same empty string, so the code that
  // builds records needs one isEmpty() test and works with tables that lack some columns.
  const QString field = QString::fromLatin1(name);
  if (!ds.hasField(field) || ds.field(field).isNull())
    return QString();
  return ds.field(field).asString().trimmed();
}

namespace {

// A number of FORSALE: a numeric field as it is, a text field read as a number.
bool brackleyNumber(db::Dataset &ds, const char *name, double &value) {
  const QString text = BrackleyFieldText(ds, name);
  if (text.isEmpty())
    return false;
  bool ok = false;
  value = QString(text).remove(QLatin1Char(',')).remove(QLatin1Char('$')).toDouble(&ok);
  return ok;
}

// A count (bedrooms, toilets): a number with its fraction dropped, when a count can hold it; a
// figure past that (or not a number at all) is no count.
bool brackleyCount(db::Dataset &ds, const char *name, int &count) {
  double value = 0;
  // The range is tested on the double, since converting one that does not fit an int is undefined.
  // The limits are one wider at both ends and exclusive because the fraction is dropped
  // afterwards: 2147483647.5 still fits. The test is written as a negated "inside" so that a NaN,
  // which fails both comparisons, is refused too. 3.5 gives 3.
  if (!brackleyNumber(ds, name, value) ||
      !(value > double(std::numeric_limits<int>::min()) - 1 && value < double(std::numeric_limits<int>::max()) + 1))
    return false;
  count = int(value);
  return true;
}

}  // namespace

// A FORSALE field as a date-time: a date or time-stamp field, or day/month/year text.
QDateTime BrackleyFieldDateTime(db::Dataset &ds, const char *name) {
  const QString field = QString::fromLatin1(name);
  if (!ds.hasField(field) || ds.field(field).isNull())
    return {};
  const QVariant v = ds.field(field).value();
  // Typed values are taken before any text is tried, so they do not depend on how a date is
  // written out. A plain date becomes the start of its day.
  if (v.metaType().id() == QMetaType::QDateTime)
    return v.toDateTime();
  if (v.metaType().id() == QMetaType::QDate)
    return v.toDate().startOfDay();
  const QString text = v.toString().trimmed();
  // A format has to match the whole text, so those with a time and those without do not compete,
  // and the first valid result is taken. "5/3/2024 9:05" fails the two-digit formats and is read
  // by the third; "5/3/2024" is left to the last.
  for (const char *format : {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "d/M/yyyy h:mm", "dd/MM/yyyy", "d/M/yyyy"}) {
    const QDateTime d = QDateTime::fromString(text, QString::fromLatin1(format));
    if (d.isValid())
      return d;
  }
  return {};
}

// With own codes AB and CD, acting code CD gives "CD", while an acting code outside the list gives
// "AB", the first. The empty list is dealt with at the top, which is what makes first() valid at
// the end.
QString BrackleySettings::OwnListerCode() const {
  if (officeInstall || ownCodes.isEmpty())
    return QStringLiteral("O");
  if (ownCodes.contains(actingCode))
    return actingCode;
  return ownCodes.first();
}

// BrackleySettingsFromSystem fills no own codes for an office install, so there the acting code
// decides instead. "O" is ruled out because BrackleyListingRecord gives it to listings whose agent
// is not the named one; an acting code of "O" would otherwise claim them all. The comparison is
// case-sensitive.
bool BrackleySettings::IsOwnCode(const QString &listBy) const {
  const QString code = listBy.trimmed();
  if (code.isEmpty())
    return false;
  if (officeInstall)
    return code != QLatin1String("O") && code == actingCode;
  return ownCodes.contains(code);
}

// Rounded to whole dollars, with commas from the English locale whatever the machine's own
// settings: 449999.5 gives "$450,000".
QString BrackleyMoney(double amount) {
  return QLatin1Char('$') + QLocale(QLocale::English).toString(qint64(std::llround(amount)));
}

// Codes come out in the order of the table, not of the text, and names are matched with their
// exact case. "Blinds,Stove,Heat Pump" loses "Stove," and then "Blinds,", giving ST and BL with
// "Heat Pump" in `rest`.
QStringList BrackleyChattelCodes(const QString &text, QString &rest) {
  static const QList<QPair<QString, QString>> known = {
      {QStringLiteral("Stove"), QStringLiteral("ST")},
      {QStringLiteral("TV Aerials"), QStringLiteral("TVA")},
      {QStringLiteral("Fixed Floor Coverings"), QStringLiteral("FFC")},
      {QStringLiteral("Blinds"), QStringLiteral("BL")},
      {QStringLiteral("Curtains"), QStringLiteral("CUR")},
      {QStringLiteral("Drapes"), QStringLiteral("DR")},
      {QStringLiteral("Light Fittings"), QStringLiteral("LF")},
  };
  QStringList codes;
  rest = text;
  for (const auto &[name, code] : known) {
    const qsizetype at = rest.indexOf(name);
    if (at < 0)
      continue;
    codes << code;
    // The length goes one past the name to take its comma. For a name at the very end this reaches
    // beyond the text, which QString::remove allows: it just cuts there.
    rest.remove(at, name.size() + 1);  // with the separator after it
  }
  rest = rest.trimmed();
  return codes;
}

bool BrackleyArea(const QString &text, double &area) {
  QString t = text;
  t.remove(QStringLiteral("m2"), Qt::CaseInsensitive)
      .remove(QStringLiteral("sqm"), Qt::CaseInsensitive)
      .remove(QString::fromUtf8("m\u00b2"), Qt::CaseInsensitive);
  bool ok = false;
  area = t.trimmed().toDouble(&ok);
  return ok;
}

// Values are sorted into maps for the listing, property, vendor and advert. A field that is blank
// or not understood is mostly left out of its map, which stands for leaving the stored value
// alone, as the notes on unknown types and statuses say. Columns without a field of their own are
// gathered as "label=value" text. Nothing is written here, so the caller can still remove or add
// keys before the import.
ListingImportRecord BrackleyListingRecord(db::Dataset &f, const BrackleySettings &s, int row) {
  ListingImportRecord r;
  r.place = ReadInPlace{QStringLiteral("FORSALE"), row};
  r.ref = BrackleyFieldText(f, "Ref_No");
  QStringList features, other;
  const auto add = [](QStringList &list, const QString &label, const QString &value) {
    if (!value.isEmpty())
      list << label + QLatin1Char('=') + value;
  };
  const auto feature = [&](const char *label, const char *field) {
    add(features, QString::fromLatin1(label), BrackleyFieldText(f, field));
  };
  const auto otherLine = [&](const char *label, const char *field) {
    add(other, QString::fromLatin1(label), BrackleyFieldText(f, field));
  };
  const auto text = [&](QVariantMap &map, const char *target, const char *field) {
    const QString v = BrackleyFieldText(f, field);
    if (!v.isEmpty())
      map.insert(QString::fromLatin1(target), v);
  };

  r.listing.insert(QStringLiteral("Ref"), r.ref);
  const QDateTime listed = BrackleyFieldDateTime(f, "Date");
  if (listed.isValid())
    r.listing.insert(QStringLiteral("ListDate"), listed.date());
  text(r.listing, "KeyDetails", "Access");
  otherLine("Agent", "Agent");
  otherLine("Second Agent", "Listed_By");
  const QString agent = BrackleyFieldText(f, "Agent");
  // The empty-name test matters: without it a row with no agent would equal a missing `sperName`
  // and be given to the user's own code.
  if (!s.sperName.isEmpty() && agent.compare(s.sperName, Qt::CaseInsensitive) == 0) {
    r.listing.insert(QStringLiteral("ListBy"), s.OwnListerCode());
    r.vendor.insert(QStringLiteral("Sper"), s.OwnListerCode());
  } else {
    r.listing.insert(QStringLiteral("ListBy"), QStringLiteral("O"));
  }
  // Kept as written, apart from the ListBy code; ReadBrackleyListings clears it when it is too
  // long for the translation table.
  r.agentName = agent;

  static const QHash<QString, QString> categories = {{QStringLiteral("Home"), QStringLiteral("R")},
                                                     {QStringLiteral("Unit"), QStringLiteral("RU")},
                                                     {QStringLiteral("Section"), QStringLiteral("SR")},
                                                     {QStringLiteral("Rural Lifestyle"), QStringLiteral("LB")},
                                                     {QStringLiteral("Home and Income"), QStringLiteral("RI")},
                                                     {QStringLiteral("Apartment"), QStringLiteral("RA")},
                                                     {QStringLiteral("Investment Flats"), QStringLiteral("IF")}};
  const QString type = BrackleyFieldText(f, "Type");
  if (categories.contains(type))
    r.listing.insert(QStringLiteral("Category"), categories.value(type));
  else if (!type.isEmpty())
    r.notes << QStringLiteral("the type \"%1\" is not known, the category is left as it is").arg(type);
  // This must come before the price: a market type of Tender or Auction puts TEN or AUC over the
  // ListType chosen here. Other agency types set nothing.
  const QString agency = BrackleyFieldText(f, "Agency_Type");
  if (agency == QLatin1String("Exclusive"))
    r.listing.insert(QStringLiteral("ListType"), QStringLiteral("EX"));
  else if (agency == QLatin1String("General"))
    r.listing.insert(QStringLiteral("ListType"), QStringLiteral("O"));

  // The price by its market type.
  double price = 0, low = 0, high = 0;
  const bool hasPrice = brackleyNumber(f, "Price", price);
  // The results are not tested, as both figures start at 0 and a blank field leaves them so.
  brackleyNumber(f, "Low_Range", low);
  brackleyNumber(f, "High_Range", high);
  const double mean = (low + high) / 2;
  const QString market = BrackleyFieldText(f, "Market_Type");
  const auto setPrice = [&](const QString &comment, double value) {
    r.listing.insert(QStringLiteral("PriceComment"), comment);
    r.listing.insert(QStringLiteral("CurrPrice"), qint64(std::llround(value)));
  };
  // A range of 400,000 to 450,000 gives the comment "$400,000-$450,000" and a current price of
  // 425000, the mean. The types that quote the single price need one that could be read; without
  // it neither comment nor price is set, so that no "$0" goes out.
  if (market == QLatin1String("Range"))
    setPrice(BrackleyMoney(low) + QLatin1Char('-') + BrackleyMoney(high), mean);
  else if (market == QLatin1String("BEO") && hasPrice)
    setPrice(QStringLiteral("Offers Over ") + BrackleyMoney(price), price);
  else if (market == QLatin1String("Tender")) {
    setPrice(QStringLiteral("Tender"), mean);
    r.listing.insert(QStringLiteral("ListType"), QStringLiteral("TEN"));
  } else if (market == QLatin1String("Auction")) {
    setPrice(QStringLiteral("Auction"), mean);
    r.listing.insert(QStringLiteral("ListType"), QStringLiteral("AUC"));
  } else if (market == QLatin1String("Priced") && hasPrice)
    setPrice(BrackleyMoney(price), price);
  else if (market == QLatin1String("BBO") && hasPrice)
    setPrice(QStringLiteral("Buyer Budget Over ") + BrackleyMoney(price), price);

  const QDateTime expiry = BrackleyFieldDateTime(f, "Exclusive_Expiry_Date");
  if (expiry.isValid())
    r.listing.insert(QStringLiteral("ExpiryDate"), expiry.date());
  else
    otherLine("Exclusive_Expiry_Date", "Exclusive_Expiry_Date");
  static const QHash<QString, QString> statuses = {{QStringLiteral("Current"), QStringLiteral("A")},
                                                   {QStringLiteral("Withdrawn"), QStringLiteral("W")},
                                                   {QStringLiteral("Under Offer"), QStringLiteral("C")},
                                                   {QStringLiteral("Sold"), QStringLiteral("S")}};
  // Matched with exact case. A blank status gives no note, but an unknown one does, since the
  // listing then keeps a status head office did not send.
  const QString status = BrackleyFieldText(f, "Status");
  if (statuses.contains(status))
    r.listing.insert(QStringLiteral("Status"), statuses.value(status));
  else if (!status.isEmpty())
    r.notes << QStringLiteral("the status \"%1\" is not known, the status is left as it is").arg(status);

  // Address and names (left out later for an existing listing when the office keeps its own).
  const QString address = BrackleyFieldText(f, "Address");
  const QString street = BrackleyFieldText(f, "Street");
  // Searching for an empty string would succeed at position 0 and store a blank street, hence the
  // -1. For "12A High Street" with street "High Street" the match is at 4, so St_No becomes "12A".
  const qsizetype at = street.isEmpty() ? -1 : address.indexOf(street);
  if (at >= 0) {
    r.property.insert(QStringLiteral("Street"), street);
    r.property.insert(QStringLiteral("St_No"), address.left(at).trimmed());
  } else {
    // With no match the whole address goes into Street, and St_No is set blank on purpose: a
    // number stored earlier would otherwise stand in front of an address that already has one.
    r.property.insert(QStringLiteral("St_No"), QString());
    r.property.insert(QStringLiteral("Street"), address);
  }
  // The one Vendors column fills both names; DropBrackleyAddress has to remove both again when the
  // office keeps its own.
  text(r.vendor, "Surname", "Vendors");
  text(r.vendor, "LegalName", "Vendors");
  text(r.vendor, "Add2", "Vendor_Address");
  text(r.property, "Suburb", "Suburb");
  const QString home = BrackleyFieldText(f, "Vendor_Phone_Home");
  if (!home.isEmpty()) {
    // The type goes in only together with its number, so a blank phone column cannot relabel a
    // number already stored. Home is the second phone and work the first.
    r.vendor.insert(QStringLiteral("Ph2"), home);
    r.vendor.insert(QStringLiteral("Ph2Type"), QStringLiteral("H"));
  }
  const QString work = BrackleyFieldText(f, "Vendor_Phone_Work");
  if (!work.isEmpty()) {
    r.vendor.insert(QStringLiteral("Ph1"), work);
    r.vendor.insert(QStringLiteral("Ph1Type"), QStringLiteral("W"));
  }
  otherLine("Solicitor", "Solicitor");
  const QString tenant = BrackleyFieldText(f, "Tenants_Name");
  if (!tenant.isEmpty()) {
    r.listing.insert(QStringLiteral("TenancyComment"), QStringLiteral("Yes"));
    // The three values are passed in one arg() call, so a "%2" inside a tenant's name is not taken
    // for a placeholder. The tenant's phones are kept only when there is a name.
    other << QStringLiteral("Tenant=%1; home=%2; work=%3")
                 .arg(tenant, BrackleyFieldText(f, "Tenant_Phone_Home"), BrackleyFieldText(f, "Tenant_Phone_Work"));
  }
  for (const auto &[field, target] :
       {std::pair{"Capital_Value", "GV"}, std::pair{"Land_Value", "LV"}, std::pair{"Rates", "Rates"}}) {
    double v = 0;
    if (brackleyNumber(f, field, v))
      r.property.insert(QString::fromLatin1(target), v);
  }
  text(r.vendor, "Comment", "Sale_Reason");
  feature("Heating", "Heating");
  feature("Roof", "Roof");
  feature("Cladding", "Cladding");
  // Three outcomes: a blank is ignored, a readable figure is stored with its unit, and any other
  // text is kept as a feature under the FORSALE column's name, so a size in hectares is not lost.
  const auto area = [&](const char *field, const char *target, const char *unit) {
    const QString v = BrackleyFieldText(f, field);
    if (v.isEmpty())
      return;
    double value = 0;
    if (BrackleyArea(v, value)) {
      r.property.insert(QString::fromLatin1(target), value);
      r.property.insert(QString::fromLatin1(unit), QStringLiteral("M2"));
    } else {
      add(features, QString::fromLatin1(field), v);
    }
  };
  area("Land_Area", "LandArea", "LandAreaUnit");
  feature("Age", "Age");
  area("Floor_Area", "FloorArea", "FloorAreaUnit");
  text(r.property, "Legal", "Legal_Description");
  int bedrooms = 0;
  if (brackleyCount(f, "Bedrooms_Number", bedrooms))
    r.listing.insert(QStringLiteral("Bedrooms"), bedrooms);
  text(r.listing, "BedCmt", "Bedrooms_Type");
  feature("Lounge", "Lounge");
  feature("Kitchen", "Kitchen");
  feature("Dining", "Dining");
  // The column is used twice: as its text among the features, and below as the bathroom count when
  // it is a number.
  feature("WCs", "WCs");
  int wcs = 0;
  if (brackleyCount(f, "WCs", wcs))
    r.property.insert(QStringLiteral("Bathrooms"), wcs);
  for (const char *name : {"Bath", "Shower", "Vanity", "Ensuite", "Laundry", "Rumpus", "Condition"})
    feature(name, name);
  feature("Levels", "Number_Of_Levels");
  const QString garaging = BrackleyFieldText(f, "Garaging");
  if (!garaging.isEmpty()) {
    add(features, QStringLiteral("Garaging"), garaging);
    // Only these exact words give a number of cars. Any other text, "Carport" for example, leaves
    // the count out but is still kept as the comment and as a feature.
    const int cars = garaging == QLatin1String("Single")   ? 1
                     : garaging == QLatin1String("Double") ? 2
                     : garaging == QLatin1String("Triple") ? 3
                                                           : 0;
    if (cars > 0)
      r.property.insert(QStringLiteral("Garaging"), cars);
    r.property.insert(QStringLiteral("GaragingComment"), garaging);
  }
  feature("Other_Rooms", "Other_Rooms");
  feature("Piles", "Piles");
  feature("Insulation", "Insulation");
  otherLine("Possession", "Possession");
  feature("Section_Type", "Section_Type");
  otherLine("Referral", "Referral");
  otherLine("Commission_Rate", "Commission_Rate");
  QString chattelsExtra;
  const QStringList codes = BrackleyChattelCodes(BrackleyFieldText(f, "Chattels"), chattelsExtra);
  // Inserted even when no known name was found, unlike the fields `text` fills, so the list
  // describes this row alone. ChattelsExtra below is treated the same way.
  r.listing.insert(QStringLiteral("Chattels"), codes.join(QLatin1Char(',')));
  otherLine("Comments", "Comments");
  feature("Open Day", "Day_Date");
  feature("Open_Time", "Open_Time");
  text(r.advert, "Heading", "Teaser");
  text(r.advert, "Text", "Text_1");
  const QString auction = BrackleyFieldText(f, "Auction_Tender_Date");
  if (!auction.isEmpty()) {
    // The text is kept as sent whether or not it can be read as a date. When it can't, it goes to
    // the other features too, as AuctionDate then has nothing to show.
    r.listing.insert(QStringLiteral("AuctionDetails"), auction);
    const QDateTime when = BrackleyFieldDateTime(f, "Auction_Tender_Date");
    if (when.isValid())
      r.listing.insert(QStringLiteral("AuctionDate"), when);
    else
      add(other, QStringLiteral("Auction_Tender_Date"), auction);
  }
  otherLine("ExcludedChattels", "ExcludedChattels");
  const QString extra = BrackleyFieldText(f, "ExtraChattels");
  // What BrackleyChattelCodes did not recognise comes first: "Heat Pump" left over and
  // "Dishwasher" in this column give "Heat Pump, Dishwasher".
  if (!extra.isEmpty())
    chattelsExtra = chattelsExtra.isEmpty() ? extra : chattelsExtra + QStringLiteral(", ") + extra;
  r.listing.insert(QStringLiteral("ChattelsExtra"), chattelsExtra);
  otherLine("Brackleyineducation", "Brackleyineducation");
  feature("View", "View");
  feature("Fencing", "Fencing");
  feature("OHDescription", "OHDescription");
  otherLine("AgencyTypeListed", "AgencyTypeListed");
  // The two lists are joined here, so any `feature` or `otherLine` call has to come before this
  // point to reach the advert.
  r.advert.insert(QStringLiteral("Features"), features.join(QStringLiteral("; ")));
  r.advert.insert(QStringLiteral("OtherFeatures"), other.join(QStringLiteral("; ")));
  if (!s.webSite.isEmpty())
    r.listing.insert(QStringLiteral("WebSite"), QString(s.webSite + QLatin1Char('/') + r.ref));
  // The record is returned all the same; ReadBrackleyListings refuses it by its empty reference
  // and logs this text.
  if (r.ref.isEmpty())
    r.error = QStringLiteral("the row has no Ref_No");
  return r;
}

// All or nothing: the first line that cannot be read clears the sales gathered so far, so a caller
// does not write half a file. Blank lines are passed over, and an empty file gives no sales and no
// error.
BrackleySalesFile ParseBrackleySales(const QByteArray &bytes, const QString &fileName) {
  BrackleySalesFile f;
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes, text, badLine)) {
    f.error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    f.errorLine = badLine;
    return f;
  }
  // CR LF stands first among the alternatives so that it counts as one break. Taken as two, it
  // would add a blank line after each real one and the line numbers in messages would be wrong.
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines.at(i).trimmed();
    if (line.isEmpty())
      continue;
    const QStringList parts = line.split(QLatin1Char(','));
    const auto refuse = [&](const QString &why) {
      f.error = QStringLiteral("%1, line %2: %3").arg(fileName).arg(i + 1).arg(why);
      f.errorLine = i + 1;
      f.sales.clear();
      return f;
    };
    // Fields after the third are ignored. There is no quoting, so a price must have no commas:
    // "R12,450,000,5/3/2024" splits into price 450 and date "000", and is refused for its date.
    if (parts.size() < 3)
      return refuse(QStringLiteral("a sale needs a reference, a price and a date"));
    BrackleySale sale;
    sale.line = i + 1;
    sale.ref = parts.at(0).trimmed();
    bool ok = false;
    // toInt clears `ok` for fractions, currency signs and figures past an int, so these are
    // refused along with negative prices. Zero is accepted.
    sale.price = parts.at(1).trimmed().toInt(&ok);
    if (sale.ref.isEmpty())
      return refuse(QStringLiteral("the sale has no reference"));
    if (!ok || sale.price < 0)
      return refuse(QStringLiteral("the price \"%1\" is not a whole number").arg(parts.at(1).trimmed()));
    const QString date = parts.at(2).trimmed();
    for (const char *format :
         {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "d/M/yyyy h:mm:ss", "d/M/yyyy h:mm", "dd/MM/yyyy", "d/M/yyyy"}) {
      // Each try overwrites the date, so after the loop it is valid only if a format matched. A
      // date without a time becomes midnight, which the sales report then leaves out.
      sale.date = QDateTime::fromString(date, QString::fromLatin1(format));
      if (sale.date.isValid())
        break;
    }
    if (!sale.date.isValid())
      return refuse(QStringLiteral("the date \"%1\" is not a date").arg(date));
    f.sales << sale;
  }
  return f;
}

}  // namespace kivo
