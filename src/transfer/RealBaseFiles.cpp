// RealBase's Contacts rows mapped to contact fields.
#include "transfer/RealBaseFiles.h"

#include "common/Useful.h"
#include "db/DataPacket.h"
#include "db/DbError.h"

#include <QDateTime>
#include <QLocale>

namespace kivo {

// Every column RealBaseContacts reads by name must be in this list. The list is both the set of
// columns a table must have and the set of names given an index there; a name read but not listed
// would look up index 0 and silently yield the first column's value. The order matters only for
// which missing column is reported first.
const QStringList &RealBaseContactColumns() {
  static const QStringList columns = {
      QStringLiteral("Contact Name"),    QStringLiteral("Selection Name"),  QStringLiteral("Company Name"),
      QStringLiteral("Address Line 1a"), QStringLiteral("Address Line 1b"), QStringLiteral("Address Line 2"),
      QStringLiteral("Address Line 3"),  QStringLiteral("Notes"),           QStringLiteral("Phone No"),
      QStringLiteral("Fax No"),          QStringLiteral("Staff Code"),      QStringLiteral("First Name"),
      QStringLiteral("Title"),           QStringLiteral("MinBeds"),         QStringLiteral("PriceFrom"),
      QStringLiteral("PriceTo"),         QStringLiteral("Suburb1"),         QStringLiteral("PhoneHm"),
      QStringLiteral("PhoneWk"),         QStringLiteral("mobile"),          QStringLiteral("Email"),
      QStringLiteral("ContactIDCode")};
  return columns;
}

// Reduces a contact's price range to one figure, as text. With both ends given it is the midpoint
// in whole numbers: 200000 to 300000 gives "250000". An upper end of kNoLimit means open-ended, so
// 200000 to 9999999 gives "200000". With no lower end the upper one stands alone, and when neither
// end says anything the result is empty, which the caller takes as no price to set.
QString RealBaseContactPrice(qint64 from, qint64 to) {
  constexpr qint64 kNoLimit = 9999999;
  if (from != 0)
    return QString::number(to == kNoLimit ? from : (from + to) / 2);
  if (to != 0 && to != kNoLimit)
    return QString::number(to);
  return QString();
}

// Maps each row of the Contacts table to one import record. All the columns are resolved to
// indexes first, so a table that lacks one is refused with `error` set and no records at all,
// while a single unusable row only adds a line to `problems` and the rest are still read.
ContactImportFile RealBaseContacts(const AccessTable &table, const QString &fileName) {
  ContactImportFile f;
  f.file = fileName;
  QHash<QString, int> at;
  for (const QString &c : RealBaseContactColumns()) {
    const int i = table.column(c);
    if (i < 0) {
      f.error = QStringLiteral("%1: the table Contacts has no column \"%2\"; it is not RealBase's contact table")
                    .arg(fileName, c);
      return f;
    }
    at.insert(c, i);
  }
  for (qsizetype n = 0; n < table.rows.size(); ++n) {
    const QStringList &row = table.rows[n];
    // Trimmed text of a listed column. A row shorter than the column's index gives an empty
    // string, the same as a blank cell, so the tests below need no separate case for it.
    const auto v = [&](const char *column) { return row.value(at.value(QLatin1String(column))).trimmed(); };
    ContactImportRecord r;
    const auto put = [&](const char *field, const QString &value) { r.values.insert(QLatin1String(field), value); };
    put("FormalGreeting", v("Contact Name"));
    // The company stands in for a missing surname, so the check at the end of the loop drops only
    // rows where both are blank.
    put("Surname", v("Selection Name").isEmpty() ? v("Company Name") : v("Selection Name"));
    put("Company", v("Company Name"));
    if (!v("Address Line 1a").isEmpty()) {
      put("StNo", v("Address Line 1a"));
      put("Street", v("Address Line 1b"));
    } else {
      QString number, street;
      SplitAddress(v("Address Line 1b"), number, street);
      put("StNo", number);
      put("Street", street);
    }
    put("Add2", v("Address Line 2"));
    put("Add3", v("Address Line 3"));
    // The notes bypass v(), so their leading and trailing white space is kept, unlike that of the
    // other fields.
    put("ExtraComments", row.value(at.value(QStringLiteral("Notes"))));
    put("Ph1", v("Phone No"));
    put("Fax", v("Fax No"));
    put("Sper", v("Staff Code").toUpper());
    put("Greeting", v("First Name"));
    put("Tit_Init", v("Title"));
    bool ok = false;
    const QString beds = v("MinBeds");
    // `ok` stays false for a blank cell, which is why the tests below look at `beds` first. "3"
    // gives Bedrooms "3", "3.5" is cut to "3", "3 or 4" is not a number and goes whole into
    // BedCmt, and "0" or a blank sets neither field.
    const int minBeds = beds.isEmpty() ? 0 : int(beds.toDouble(&ok));
    if (!beds.isEmpty() && !ok)
      put("BedCmt", beds);
    else if (minBeds != 0)
      put("Bedrooms", QString::number(minBeds));
    // A blank or non-numeric price converts to 0, which RealBaseContactPrice takes as an end that
    // was not given.
    const qint64 from = qint64(v("PriceFrom").toDouble());
    const qint64 to = qint64(v("PriceTo").toDouble());
    const QString price = RealBaseContactPrice(from, to);
    if (!price.isEmpty())
      put("Price", price);
    put("Location", v("Suburb1"));
    put("Ph2", v("PhoneHm"));
    if (!v("PhoneHm").isEmpty())
      put("Ph2Type", QStringLiteral("H"));
    put("Ph3", v("PhoneWk"));
    if (!v("PhoneWk").isEmpty())
      put("Ph3Type", QStringLiteral("W"));
    // With no main phone the mobile takes its place, replacing the blank Ph1 put above, and only
    // then is Ph1Type set. When both are present the mobile is not carried over.
    if (v("Phone No").isEmpty() && !v("mobile").isEmpty()) {
      put("Ph1", v("mobile"));
      put("Ph1Type", QStringLiteral("M"));
    }
    put("EMail", v("Email"));
    put("Status", QStringLiteral("A"));
    r.linkCode = v("ContactIDCode");
    if (!r.linkCode.isEmpty())
      put("LinkCode", r.linkCode);
    // Rows count from 1 over the whole table, skipped ones included, so the number still points to
    // the source row after a row has been dropped. The surname must already be in `values` here.
    r.place = {fileName, int(n) + 1, r.values.value(QStringLiteral("Surname"))};
    if (r.values.value(QStringLiteral("Surname")).isEmpty()) {
      f.problems << QStringLiteral("%1, row %2: no surname or company; not read").arg(fileName).arg(n + 1);
      continue;
    }
    f.records << r;
  }
  return f;
}

// ---- Listings

void RealBaseAddFeature(QStringList &features, const QString &name, const QString &value) {
  // Blank, "no", "n" and zero values mean the feature is absent and add nothing. A yes adds the
  // bare name and anything else is added as its value: for Garaging, "Y" gives "Garaging" and "2"
  // gives "Garaging:2".
  if (value.isEmpty() || value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
      value.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0 || value == QLatin1String("0") ||
      value == QLatin1String("0.00"))
    return;
  if (value.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0 ||
      value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
    features << name;
  else
    features << name + QLatin1Char(':') + value;
}

namespace {

// A packet value as the old data set's text of it.
QString realBaseText(const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return QString();
  // A date-time at exactly midnight is written as a date alone. Doubles use the C locale with 15
  // significant digits, so 450000.0 becomes "450000" and the C-locale conversions further down can
  // read it back whatever the user's regional settings are.
  switch (v.typeId()) {
  case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
  case QMetaType::QDateTime: {
    const QDateTime dt = v.toDateTime();
    return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd/MM/yyyy"))
                                    : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
  }
  case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  case QMetaType::Double: return QLocale::c().toString(v.toDouble(), 'g', 15);
  default: return v.toString();
  }
}

// Typed dates are taken directly and lose any time of day. Text has to match one of the formats in
// full, tried in this order with the day before the month: "5/3/2024" is 5 March. Blank or
// unmatched text gives an invalid date, so callers must test isValid().
QDate realBaseDate(const QVariant &v) {
  if (v.typeId() == QMetaType::QDate)
    return v.toDate();
  if (v.typeId() == QMetaType::QDateTime)
    return v.toDateTime().date();
  const QString t = v.toString().trimmed();
  for (const char *format : {"d/M/yyyy", "d/M/yyyy h:mm:ss", "d/M/yyyy h:mm", "d/M/yy", "yyyy-MM-dd"}) {
    const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
    if (dt.isValid())
      return dt.date();
  }
  return QDate();
}

}  // namespace

// Turns a listing export into one import record per row. Problems with the file as a whole (not
// XML, an unreadable packet, no REF# column) set `error` and return without records; a value that
// cannot be read costs only its own field. REF# is the one required column. Most fields are
// entered in the maps only if their column exists, so a missing key means the export did not have
// the column, while a blank cell is entered as an empty or null value.
ListingImportFile ParseRealBaseListings(const QByteArray &bytes, const QString &fileName,
                                        const RealBaseListingOptions &options) {
  ListingImportFile f;
  f.file = fileName;
  // Only the start is examined, past white space and a UTF-8 mark, to tell XML from the binary
  // form before the parser sees it. An empty file has no '<' either and gets the same message. The
  // parser is still given the untouched bytes.
  QByteArray head = bytes.left(64).trimmed();
  if (head.startsWith("\xEF\xBB\xBF"))
    head = head.mid(3);
  if (!head.startsWith('<')) {
    f.error = QStringLiteral(
                  "%1 is in RealBase's binary form, which this program cannot read. Export the listings from "
                  "RealBase in its XML form and read in that file; nothing was read in.")
                  .arg(fileName);
    f.errorLine = 1;
    return f;
  }
  db::DataPacket p;
  try {
    p = db::readDataPacket(bytes);
  } catch (const db::DbError &e) {
    f.error = QStringLiteral("%1: %2").arg(fileName, e.message());
    f.errorLine = 1;
    return f;
  }
  if (p.fieldIndex(QStringLiteral("REF#")) < 0) {
    f.error = QStringLiteral("%1 has no REF# column: it is not RealBase's listing export").arg(fileName);
    f.errorLine = 1;
    return f;
  }
  for (std::size_t n = 0; n < p.rows.size(); ++n) {
    const QVariantList &row = p.rows[n];
    const auto has = [&](const char *c) { return p.fieldIndex(QLatin1String(c)) >= 0; };
    // An absent column gives an invalid QVariant, which text() turns into an empty string. The
    // code below can therefore call text() on any column without asking has() first.
    const auto raw = [&](const char *c) {
      const int i = p.fieldIndex(QLatin1String(c));
      return i < 0 ? QVariant() : row.value(i);
    };
    const auto text = [&](const char *c) { return realBaseText(raw(c)); };
    ListingImportRecord r;
    r.ref = text("REF#").trimmed().toUpper();
    r.place = {fileName, int(n) + 1, r.ref};
    const auto note = [&](const QString &t) { r.notes << t; };
    const auto put = [&](QVariantMap &map, const char *field, const char *column) {
      if (has(column))
        map.insert(QLatin1String(field), text(column));
    };
    // A blank cell stores a null value rather than 0, and text that is not a number leaves the key
    // out and adds a note.
    const auto number = [&](QVariantMap &map, const char *field, const char *column, const char *label) {
      if (!has(column))
        return;
      const QString t = text(column).trimmed();
      bool ok = true;
      const double d = t.isEmpty() ? 0.0 : QLocale::c().toDouble(t, &ok);
      if (!ok)
        note(QStringLiteral("%1: %2: \"%3\" is not a number").arg(r.ref, QLatin1String(label), t));
      else
        map.insert(QLatin1String(field), t.isEmpty() ? QVariant() : QVariant(d));
    };
    const auto date = [&](QVariantMap &map, const char *field, const char *column) {
      if (!has(column))
        return;
      const QVariant v = raw(column);
      const QDate d = realBaseDate(v);
      // There are three outcomes: a valid date is stored, a blank cell stores a null, and text
      // that fits no format stores nothing and is noted.
      if (d.isValid() || realBaseText(v).trimmed().isEmpty())
        map.insert(QLatin1String(field), d.isValid() ? QVariant(d) : QVariant());
      else
        note(QStringLiteral("%1 \"%2\" is not a date and was left").arg(QLatin1String(column), realBaseText(v)));
    };
    // With keepAddresses the three address fields go to propertyIfNew in place of `property`. The
    // other property fields below are written to `property` whatever the option says.
    QVariantMap &address = options.keepAddresses ? r.propertyIfNew : r.property;
    put(address, "St_No", "ROAD NO");
    put(address, "Street", "ROAD NAME");
    put(address, "Suburb", "SUBURB");
    number(r.listing, "CurrPrice", "PRICE", "PRICE");
    put(r.vendor, "Surname", "VENDOR SURNAME");
    // The trim removes the joining space when one part is blank: "Mr" and "J" give "Mr J", "Mr"
    // alone gives "Mr".
    if (has("VENDOR TITLE") || has("VENDOR INITIALS"))
      r.vendor.insert(QStringLiteral("Tit_Init"),
                      QString(text("VENDOR TITLE") + QLatin1Char(' ') + text("VENDOR INITIALS")).trimmed());
    put(r.vendor, "Greeting", "VENDOR FIRST NAMES");
    // The number is stored even when blank, but its type is set only beside an actual number.
    const auto phone = [&](const char *field, const char *typeField, const char *type, const char *column) {
      if (!has(column))
        return;
      r.vendor.insert(QLatin1String(field), text(column));
      if (!text(column).isEmpty())
        r.vendor.insert(QLatin1String(typeField), QLatin1String(type));
    };
    phone("Ph1", "Ph1Type", "H", "VENDOR PHONE (PVT)");
    phone("Ph2", "Ph2Type", "W", "VENDOR PHONE (BUS)");
    if (has("VENDOR ADDRESS LINE 1")) {
      QString stNo, street;
      SplitAddress(text("VENDOR ADDRESS LINE 1"), stNo, street);
      r.vendor.insert(QStringLiteral("StNo"), stNo);
      r.vendor.insert(QStringLiteral("Street"), street);
    }
    put(r.vendor, "Add2", "VENDOR ADDRESS LINE 2");
    put(r.vendor, "Add3", "VENDOR ADDRESS LINE 3");
    put(r.listing, "Status", "ST");
    date(r.listing, "StatusDate", "S/DATE");
    date(r.listing, "ListDate", "L/DATE");
    // Only the first letter decides, and it must be a capital: "Exclusive" gives "EX". A blank
    // agency sets no type and adds no note; an unknown letter adds a note that quotes the whole
    // text.
    const QString agency = text("AGENCY").left(1);
    if (agency == QLatin1String("A"))
      r.listing.insert(QStringLiteral("ListType"), QStringLiteral("AUC"));
    else if (agency == QLatin1String("E"))
      r.listing.insert(QStringLiteral("ListType"), QStringLiteral("EX"));
    else if (agency == QLatin1String("G"))
      r.listing.insert(QStringLiteral("ListType"), QStringLiteral("O"));
    else if (agency == QLatin1String("T"))
      r.listing.insert(QStringLiteral("ListType"), QStringLiteral("TEN"));
    else if (!agency.isEmpty())
      note(QStringLiteral("the agency \"%1\" is not known, the listing type is left as it is").arg(text("AGENCY")));
    date(r.listing, "ExpiryDate", "TO");
    // Handled apart from number() because this price is stored as a whole number: 399000.75
    // becomes 399000. A blank still stores a null.
    if (has("L/PRICE")) {
      const QString t = text("L/PRICE").trimmed();
      bool ok = true;
      const double d = t.isEmpty() ? 0.0 : QLocale::c().toDouble(t, &ok);
      if (ok)
        r.listing.insert(QStringLiteral("ListPrice"), t.isEmpty() ? QVariant() : QVariant(qint64(d)));
      else
        note(QStringLiteral("L/PRICE \"%1\" is not a number and was left").arg(t));
    }
    put(r.listing, "ListBy", "REP");
    number(r.property, "LV", "LV", "LV");
    number(r.property, "GV", "CV", "GV");
    put(r.listing, "KeyDetails", "Key");
    put(r.listing, "TenancyComment", "TENCY");
    put(r.listing, "Category", "PROPTYPE");
    put(r.listing, "Style", "STYLE");
    put(r.property, "YearBuilt", "AGE APP");
    if (has("BEDRMS")) {
      const QString t = text("BEDRMS").trimmed();
      bool ok = true;
      const int beds = t.isEmpty() ? 0 : int(QLocale::c().toDouble(t, &ok));
      if (ok)
        r.listing.insert(QStringLiteral("Bedrooms"), t.isEmpty() ? QVariant() : QVariant(beds));
    }
    QStringList features, chattels;
    // The three feature lists all append to `features`, so the order of their entries and of the
    // loops is the order in the finished text. An absent column reads as blank and adds nothing.
    const auto features1 = {std::pair{"SEP LNGE", "Seperate Lounge"},
                            {"LOUNGE/DINING", "Lounge/Dining"},
                            {"RUMPUS", "Rumpus"},
                            {"KITCH DIN", "Kitchen/Dining"},
                            {"SEP DIN", "Seperate Dining"},
                            {"KITCHEN", "Kitchen"},
                            {"FAM RM", "Family Room"},
                            {"SUNROOM", "Sun Room"},
                            {"STUDY", "Study"},
                            {"ENSUITE", "Ensuite"},
                            {"SHWR OB", "Shower over bath"},
                            {"SHWR SEP", "Seperate Shower"},
                            {"SEP WC", "Seperate Toilet"},
                            {"COMB WC", "Combined Toilet"},
                            {"LAUNDRY", "Laundry"},
                            {"WORKSHOP", "Workshop"},
                            {"GARAGES", "Garaging"},
                            {"C/PORT", "Car Port"},
                            {"OTHER RMS", "Other Rooms"},
                            {"CONDITION", "Condition"},
                            {"S/POOL", "S/Pool"},
                            {"SPA POOL", "Spa Pool"}};
    for (const auto &[column, name] : features1)
      RealBaseAddFeature(features, QLatin1String(name), text(column));
    put(r.property, "Lot", "LOT");
    put(r.property, "DP", "DP");
    // The conversion is only a check; what is stored is the trimmed text, so "1234.50" keeps its
    // digits. A blank skips the check and is stored as an empty string.
    if (has("RATES")) {
      const QString t = text("RATES").trimmed();
      bool ok = true;
      if (!t.isEmpty())
        QLocale::c().toDouble(t, &ok);
      if (ok)
        r.property.insert(QStringLiteral("Rates"), t);
      else
        note(QStringLiteral("RATES \"%1\" is not a number and was left").arg(t));
    }
    const auto features2 = {std::pair{"ASPECT", "Aspect"},
                            {"VIEW", "View"},
                            {"CONT", "Cont"},
                            {"PADD", "Padd"},
                            {"WATER", "Water"},
                            {"FENC", "Fencing"},
                            {"GAS AV", "Gas"},
                            {"TRANS KM", "Transport (km)"},
                            {"SHOPS KM", "Shops (km)"},
                            {"SCHOOLS KM", "Schools (km)"}};
    for (const auto &[column, name] : features2)
      RealBaseAddFeature(features, QLatin1String(name), text(column));
    const auto chattelColumns = {std::pair{"FFC", "FFC"}, {"L/F", "LF"},   {"DRPS", "DR"}, {"CURTAINS", "CUR"},
                                 {"BLD", "BL"},           {"TV/A", "TVA"}, {"STVE", "ST"}, {"R/H", "RH"},
                                 {"D/W", "DW"},           {"W/M", "WMT"}};
    // Unlike the features, only a "Y" in either case counts here, and any other value is ignored.
    // FFC "Y", DRPS "y" and TV/A "N" end up as "FFC,DR".
    for (const auto &[column, code] : chattelColumns)
      if (text(column).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0)
        chattels << QLatin1String(code);
    // Blank advert texts are left out altogether, so these three keys are present only when the
    // export has something to say. The option does not govern Features, which is written further
    // down in either case.
    if (!options.keepAdverts) {
      if (!text("ADVERT").isEmpty())
        r.advert.insert(QStringLiteral("Text"), text("ADVERT"));
      if (!text("REMARKS").isEmpty())
        r.advert.insert(QStringLiteral("OtherFeatures"), text("REMARKS"));
      if (!text("BrochureHead").isEmpty())
        r.advert.insert(QStringLiteral("Heading"), text("BrochureHead"));
    }
    put(r.listing, "ListBy2", "REP2");
    // These are exact, case-sensitive matches; for any other value Tenure is not set.
    if (text("LEASE_FREE") == QLatin1String("F"))
      r.property.insert(QStringLiteral("Tenure"), QStringLiteral("F"));
    else if (text("LEASE_FREE") == QLatin1String("XL"))
      r.property.insert(QStringLiteral("Tenure"), QStringLiteral("C"));
    const auto features3 = {std::pair{"BASEMENT", "Basement"},
                            {"POOL ACCESSORIES", "Pool Accessories"},
                            {"WASH TAPS", "Waching Machine Taps"},
                            {"FRIDGE", "Fridge"},
                            {"MICROWAVE", "Microwave"}};
    for (const auto &[column, name] : features3)
      RealBaseAddFeature(features, QLatin1String(name), text(column));
    put(r.property, "CT", "CT");
    // The legal description is kept in the property's legal text (the longer one of the two).
    put(r.property, "Legal", "Legal Desc");
    put(r.vendor, "Fax", "VFax");
    put(r.listing, "ChattelsExtra", "Extra Chattels");
    put(r.vendor, "EMail", "email");
    phone("Ph3", "Ph3Type", "M", "VMobile");
    date(r.listing, "AuctionDate", "AuctionDate");
    put(r.listing, "AuctionDetails", "AuctionLocn");
    put(r.vendor, "LegalName", "Vendor Fullname");
    // Chattels and Features are set in every record, as empty strings when nothing was collected,
    // and must come after all the loops that fill the two lists.
    r.listing.insert(QStringLiteral("Chattels"), chattels.join(QLatin1Char(',')));
    r.advert.insert(QStringLiteral("Features"), features.join(QStringLiteral(", ")));

    const QString sold = text("DATE/SOLD").trimmed();
    const qint64 price = qint64(QLocale::c().toDouble(text("@")));
    // A sale needs all three: status "S", something in DATE/SOLD and a non-zero price in the "@"
    // column, where text that is not a number counts as 0. If only the date cannot be read, the
    // listing is still imported, without a sale and with a note.
    if (text("ST") == QLatin1String("S") && !sold.isEmpty() && price != 0) {
      const QDate d = realBaseDate(raw("DATE/SOLD"));
      if (d.isValid()) {
        r.hasSale = true;
        r.salePrice = int(price);
        r.saleDate = d;
        r.saleSeller = text("SOLD BY").trimmed();
      } else {
        note(QStringLiteral("DATE/SOLD \"%1\" is not a date: no sale was made").arg(sold));
      }
    }
    f.records << r;
  }
  return f;
}

}  // namespace kivo
