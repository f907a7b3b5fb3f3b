// The KPX export's columns by name and the column map that turns a record into a listing record;
// no database and no widgets.
#include "transfer/KPXListing.h"

#include "common/Useful.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace kivo {

namespace {

// What a column of the map does. F adds to the advert's features, C to its comments, K sets a
// chattel code and B a buyer-requirement code; FB is a feature and a buyer-requirement code. The
// others are the columns with rules of their own, handled where the map meets them.
enum class KPXUse {
  F,
  C,
  K,
  FB,
  // From here on a use has a case of its own in KPXRecordBuilder::apply. Such a rule may read
  // further columns by name: FloorArea starts at Dwell.Area and reads Fl.Area too.
  Consultant,
  Tenancy,
  Price,
  VendorName,
  VendorContact,
  Advert,
  Agency,
  Age,
  AuctionDate,
  AuctionDetails,
  Bedrooms,
  RV,
  DoubleBedrooms,
  Excluded,
  ExpiryDate,
  FloorArea,
  RVDate,
  Style,
  Key,
  LandArea,
  LV,
  Legal,
  ListDate,
  Status,
  Motivation,
  OtherChattels,
  Category,
  Rates,
  SingleBedrooms,
  Address,
  Suburb,
  Tenure,
};

// One row of the column map. The same column may stand in two rows with different uses, as TypeID
// does for a comment and for the category. K and FB rows need `code`, and the Style row needs
// `label`, because apply uses them there without a fallback. Row order matters beyond the order of
// the features: ExcludedChattels has to stand before OtherChattels, whose rule appends the
// exclusion text.
struct KPXColumn {
  const char *name;  // the column (for a rule of its own, the column it starts with)
  KPXUse use;
  const char *label = nullptr;  // the feature or comment label; the column name when not given
  const char *code = nullptr;   // the chattel or buyer-requirement code
};

// The column map in processing order: the features and comments are listed in this order.
const KPXColumn kKPXColumns[] = {
    {"ListingBranch", KPXUse::C, "Listing Branch"},
    {"ListingConsultant", KPXUse::Consultant},
    {"TenantName", KPXUse::C, "Tenant Name"},
    {"TenantPhone", KPXUse::C, "Tenant Phone"},
    {"TenantName", KPXUse::Tenancy},
    {"Price", KPXUse::Price},
    {"SellingBranch", KPXUse::C, "Selling Branch"},
    {"SellingConsultant", KPXUse::C, "Selling Consultant"},
    {"Vendor1Name", KPXUse::VendorName},
    {"Vendor1Company", KPXUse::VendorContact},
    {"Access", KPXUse::F},
    {"Advert.Body", KPXUse::Advert},
    {"Agency", KPXUse::Agency},
    {"AirCond.", KPXUse::F, "Air Conditioning"},
    {"Alrm", KPXUse::C, "Alarm"},
    {"AlrmInstr.", KPXUse::C, "Alarm Instructions"},
    {"Age", KPXUse::Age},
    {"aspect", KPXUse::F, "Aspect"},
    {"Auct.Date", KPXUse::AuctionDate},
    {"ActnLoc.", KPXUse::AuctionDetails},
    {"AutoGgeDr", KPXUse::F, "Auto Garage Door"},
    {"Aviary", KPXUse::F},
    {"Awnings", KPXUse::F},
    {"Bthrm(s)", KPXUse::F, "Bathrooms"},
    {"BBQ", KPXUse::FB, nullptr, "BBQ"},
    {"Bdrms", KPXUse::Bedrooms},
    {"Billiard", KPXUse::F},
    {"Blinds", KPXUse::K, nullptr, "BL"},
    {"BdyCorp.", KPXUse::F, "Body Corp. Fee"},
    {"Bond", KPXUse::F},
    {"Build.Name", KPXUse::F, "Building Name"},
    {"RV", KPXUse::RV},
    {"CV", KPXUse::F, "Capital Value"},
    {"Ceil.Insl.", KPXUse::F, "Ceiling Insulation"},
    {"Cent.Htg", KPXUse::F, "Central Heating"},
    {"Cen.Vac", KPXUse::F, "Central Vacuum System"},
    {"ClthLine", KPXUse::F, "Clothesline"},
    {"Conf.Date", KPXUse::C, "Confirm Date"},
    {"Consv.", KPXUse::F, "Conservatory"},
    {"Const.", KPXUse::F, "Construction"},
    {"Contour", KPXUse::F},
    {"ContractNumber", KPXUse::C, "Contract Number"},
    {"Cncl", KPXUse::C, "Council"},
    {"Crtns", KPXUse::K, nullptr, "CUR"},
    {"AddDate", KPXUse::C, "Date Added"},
    {"Deck", KPXUse::F},
    {"Dining", KPXUse::F},
    {"Dishwshr", KPXUse::K, nullptr, "DW"},
    {"DblBdrms", KPXUse::DoubleBedrooms},
    {"DblWdb(s)", KPXUse::F, "Double Wardrobes"},
    {"Drps", KPXUse::K, nullptr, "DR"},
    {"ElcCook", KPXUse::F, "Electric Cooking"},
    {"Elec.Htg", KPXUse::F, "Electric Heating"},
    {"ElecWtrHtg", KPXUse::F, "Electric Waterheating"},
    {"Ens.", KPXUse::FB, "Ensuite", "ENS"},
    {"ExcludedChattels", KPXUse::Excluded},
    {"Exp.Date", KPXUse::ExpiryDate},
    {"Fam.Rm.", KPXUse::FB, "Family Room", "FRM"},
    {"Fan", KPXUse::F},
    {"Fence", KPXUse::F, "Fencing"},
    {"Flat", KPXUse::F},
    {"Dwell.Area", KPXUse::FloorArea},
    {"FlrCvrgs", KPXUse::K, nullptr, "FFC"},
    {"FlrInsl.", KPXUse::F, "Floor Insulation"},
    {"Grg", KPXUse::F, "Garage"},
    {"GrgAcs", KPXUse::F, "Garage Access"},
    {"Grgs", KPXUse::F, "Garages"},
    {"Shed", KPXUse::F, "Garden Shed"},
    {"GasCook.", KPXUse::F, "Gas Cooking"},
    {"GasHtg", KPXUse::F, "Gas Heating"},
    {"GasWtrHtg", KPXUse::F, "Gas Waterheating"},
    {"Geo.Htg", KPXUse::F, "Geothermal Heating"},
    {"GlsHse", KPXUse::F, "Glasshouse"},
    {"GndRent", KPXUse::F, "Ground Rent"},
    {"GSTInc.", KPXUse::F, "GST Inc."},
    {"RVDate", KPXUse::RVDate},
    {"style", KPXUse::Style, "House Style"},
    {"StyleOther", KPXUse::F, "House Style Other"},
    {"Intercom", KPXUse::F},
    {"Join.", KPXUse::F, "Joinery"},
    {"Key", KPXUse::Key},
    {"KtchnFnsh", KPXUse::F, "Kitchen Finish"},
    {"L.AreaUnits", KPXUse::LandArea},
    {"LV", KPXUse::LV},
    {"LastUpd", KPXUse::C, "Last Updated"},
    {"Lndry", KPXUse::F, "Laundry"},
    {"LglDsc", KPXUse::Legal},
    {"Lessor", KPXUse::F},
    {"Lvl(s)", KPXUse::F, "Levels"},
    {"L.Accom.", KPXUse::F, "Life Accomodation"},
    {"L.Bldgs", KPXUse::F, "Life Buildings"},
    {"L.Cmnts", KPXUse::F, "Life Comments"},
    {"L.Cntr", KPXUse::F, "Life Contour"},
    {"L.Fence", KPXUse::F, "Life Fencing"},
    {"L.GST#", KPXUse::F, "Life GST Number"},
    {"L.GST", KPXUse::F, "Life GST Registered"},
    {"L/Scape", KPXUse::F, "Life Landscaping"},
    {"L.Town", KPXUse::F, "Life Nearest Town"},
    {"L.Pdks", KPXUse::F, "Life Paddocks"},
    {"L.Plant.", KPXUse::F, "Life Plantings"},
    {"L.WtrFts", KPXUse::F, "Life Water Features"},
    {"L.Wtr", KPXUse::F, "Life Water Supply"},
    {"Lghtftgs", KPXUse::K, nullptr, "LF"},
    {"ListDate", KPXUse::ListDate},
    {"Source", KPXUse::C, "Listing Source"},
    {"Status", KPXUse::Status},
    {"Lounge", KPXUse::F},
    {"MarketingBudget", KPXUse::C, "Marketing Budget"},
    {"MediaRm", KPXUse::F, "Media Room"},
    {"MdrnKtchn", KPXUse::F, "Modern Kitchen"},
    {"MotivationComment", KPXUse::Motivation},
    {"NewKtchn", KPXUse::F, "New Kitchen"},
    {"NoinBlk", KPXUse::F, "no. In Block"},
    {"Notice", KPXUse::C, "Notice To View"},
    {"O/Fire", KPXUse::F, "Open Fire"},
    {"O/PKtchn", KPXUse::F, "Open Plan Kitchen"},
    {"OtherChattels", KPXUse::OtherChattels},
    {"OtherFeatures", KPXUse::F, "Other Features"},
    {"Pantry", KPXUse::F},
    {"Patio", KPXUse::F},
    {"Pgla", KPXUse::F, "Pergola"},
    {"PM", KPXUse::FB, "Permanent Materials", "LM"},
    {"PhoneExtensions", KPXUse::F, "Phone Extensions"},
    {"Pool", KPXUse::FB, nullptr, "POOL"},
    {"Porch", KPXUse::F},
    {"Poss.Date", KPXUse::C, "Possession Date"},
    {"Proc.Fee", KPXUse::C, "Procurement Fee"},
    {"Proc.FeeTo", KPXUse::C, "Procurement Fee To"},
    {"TypeID", KPXUse::C, "Property Type"},
    {"TypeID", KPXUse::Category},
    {"Rnghd", KPXUse::K, nullptr, "RH"},
    {"Rates", KPXUse::Rates},
    {"Referral", KPXUse::F},
    {"Ref.From", KPXUse::F, "Referral From"},
    {"Remarks", KPXUse::C},
    {"RentFreq.", KPXUse::F, "Rent Frequency"},
    {"Rental", KPXUse::F},
    {"RvwDate", KPXUse::C, "Review Date"},
    {"Roll", KPXUse::C, "Roll Number"},
    {"Roof", KPXUse::F, "Roof Type"},
    {"RoofOther", KPXUse::F, "Roof Type Other"},
    {"Rump.Rm", KPXUse::F, "Rumpus Room"},
    {"SaleDate", KPXUse::C, "Sale Date"},
    {"SalePrice", KPXUse::C, "Sale Price"},
    {"ScrtyLght", KPXUse::F, "Security Lights"},
    {"ScrtySys.", KPXUse::F, "Security System"},
    {"SellMeth.", KPXUse::C, "Selling Method"},
    {"Sep.Ktchn", KPXUse::F, "Separate Kitchen"},
    {"Swrg", KPXUse::F, "Sewerage"},
    {"Sign", KPXUse::C},
    {"SglBdrms", KPXUse::SingleBedrooms},
    {"SglWdbs", KPXUse::F, "Single Wardrobes"},
    {"SlrWtrHtg", KPXUse::F, "Solar Waterheating"},
    {"Spa", KPXUse::FB, nullptr, "SPA"},
    {"Stove", KPXUse::K, nullptr, "ST"},
    {"StNo", KPXUse::Address},
    {"Study", KPXUse::FB, nullptr, "STUD"},
    {"Suburb", KPXUse::Suburb},
    {"TnsCrt", KPXUse::F, "Tennis Court"},
    {"Ten.", KPXUse::Tenure},
    {"Title", KPXUse::C},
    {"Tlts", KPXUse::F, "Toilets"},
    {"TVArl", KPXUse::K, nullptr, "TVA"},
    {"Level", KPXUse::F, "Unit Level"},
    {"VenSol", KPXUse::C, "Vendor Sol."},
    {"View", KPXUse::F},
    {"WalkIdWdb", KPXUse::F, "Walk-in Wardrobe"},
    {"WallInsl.", KPXUse::F, "Wall Insulation"},
    {"W/Taps", KPXUse::K, nullptr, "WMT"},
    {"WstDisp.", KPXUse::K, nullptr, "WD"},
    {"Wtr", KPXUse::F, "Water"},
    {"W/BWtrHtg", KPXUse::F, "Wetback Waterheating"},
    {"WdBnr", KPXUse::F, "Woodburner"},
    {"W/S", KPXUse::F, "Workshop"},
    {"Zoning", KPXUse::F},
    {"PurchaserName", KPXUse::C, "Purchaser Name"},
    {"PurchaserAddress", KPXUse::C, "Purchaser Address"},
    {"PurchaserPhone", KPXUse::C, "Purchaser Phone"},
    {"PurSol", KPXUse::C, "Purchaser Sol."},
    {"FormalLounge", KPXUse::F, "Formal Lounge"},
    {"SaltWaterPool", KPXUse::F, "Salt Water Pool"},
    {"Sec.lght", KPXUse::F},
    {"SunRoom", KPXUse::F, "Sun Room"},
    {"Bar", KPXUse::F},
    {"Views", KPXUse::F},
};

// Yes/no and free-text values into the feature or comment list.
void kpxAddLabelled(QStringList &list, const QString &label, const QString &value) {
  // "Y" for Deck adds the bare label "Deck", while "Brick" for Const. adds "Construction=Brick".
  // Blank, "N" and "N.A." add nothing, which lets callers pass on a value they could not use
  // without testing it first.
  const QString t = value.trimmed();
  if (t.isEmpty() || t == QLatin1String("N") || value == QLatin1String("N.A."))
    return;
  list << (value == QLatin1String("Y") ? label : label + QLatin1Char('=') + value);
}

// A chattel or buyer-requirement code: any value but "N" adds it, "N" removes it, empty leaves it.
void kpxApplyCode(QStringList &codes, const QString &code, const QString &value) {
  if (value.isEmpty())
    return;
  if (value == QLatin1String("N"))
    codes.removeAll(code);
  else if (!codes.contains(code))
    codes << code;
}

// Keeps the digits and the characters in `allowed`, in their order, and drops the rest:
// "$1,250.50" gives "1250.50" with "." allowed. A text without any of them comes back empty.
QString kpxKeep(const QString &value, const QString &allowed) {
  QString out;
  for (const QChar c : value)
    if (c.isDigit() || allowed.contains(c))
      out += c;
  return out;
}

// The comma text of the program's code lists: codes with a blank or comma are quoted.
QStringList kpxCommaText(const QString &text) {
  QStringList out;
  // Empty parts vanish and the quotes around a part are taken off, so POOL,"SPA",,BBQ gives POOL,
  // SPA and BBQ, and kpxApplyCode can compare bare codes.
  for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    QString p = part.trimmed();
    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
      p = p.mid(1, p.size() - 2);
    if (!p.isEmpty())
      out << p;
  }
  return out;
}

// Cuts `text` at its first run of two blanks: the part before, and the text after them unchanged.
QString kpxCutAtTwoBlanks(const QString &text, QString &after) {
  // Without two blanks the whole text is returned and `after` is emptied. A third blank in the run
  // stays at the front of `after`.
  const qsizetype at = text.indexOf(QStringLiteral("  "));
  if (at < 0) {
    after.clear();
    return text;
  }
  after = text.mid(at + 2);
  return text.left(at);
}

// The builder of one record's listing.
class KPXRecordBuilder {
public:
  // The builder keeps references to all three arguments, so they must outlive it. Buyer
  // requirements start from the codes an existing listing already has, so that a column with no
  // value leaves its code in place; chattels start empty and are built from the record alone.
  KPXRecordBuilder(KPXValues &values, const KPXReadInOptions &options, const KPXListingNow &listingNow)
      : v(values), o(options), now(listingNow) {
    buyerReq = now.exists ? kpxCommaText(now.buyerReq) : QStringList();
  }

  // Handles one row of the map; KPXListingRecord calls it for every row in table order. Results go
  // straight into `r`, or collect in the lists and counts below until finish() writes them.
  void apply(const KPXColumn &c) {
    const QString name = QString::fromLatin1(c.name);
    const QString label = c.label ? QString::fromLatin1(c.label) : name;
    switch (c.use) {
    case KPXUse::F: kpxAddLabelled(features, label, v.Value(name)); break;
    case KPXUse::C: kpxAddLabelled(comments, label, v.Value(name)); break;
    case KPXUse::K: kpxApplyCode(chattels, QString::fromLatin1(c.code), v.Value(name)); break;
    // One value serves both lists: "Y" in Ens. adds the feature "Ensuite" and the code ENS, "N"
    // adds no feature and takes ENS away, and an empty value changes neither.
    case KPXUse::FB: {
      const QString value = v.Value(name);
      kpxAddLabelled(features, label, value);
      kpxApplyCode(buyerReq, QString::fromLatin1(c.code), value);
      break;
    }
    // With agent codes in use the value goes to both the listing and its vendor; otherwise it is
    // kept as a comment. When ListBy stays unset, KPXListingRecord supplies a default for a new
    // listing.
    case KPXUse::Consultant: {
      const QString value = v.Value(name);
      if (!o.useAgentCodes)
        kpxAddLabelled(comments, QStringLiteral("Listing Consultant"), value);
      else if (!value.isEmpty()) {
        r.listing.insert(QStringLiteral("ListBy"), value);
        r.vendor.insert(QStringLiteral("Sper"), value);
      }
      break;
    }
    case KPXUse::Tenancy: {
      const QString tenant = v.Value(QStringLiteral("TenantName"));
      if (!tenant.isEmpty())
        r.listing.insert(QStringLiteral("TenancyComment"),
                         QString(tenant + QLatin1Char(' ') + v.Value(QStringLiteral("TenantPhone"))));
      break;
    }
    // The text is kept as PriceComment with " 000" turned into ",000", so "450 000" reads
    // "450,000", while KPXPrice works out the number. A result of 0 means no usable price and
    // leaves CurrPrice out. ListPrice is filled only while the listing has none, so a later price
    // change does not move it.
    case KPXUse::Price: {
      const QString value = v.Value(name);
      r.listing.insert(QStringLiteral("PriceComment"),
                       QString(value).replace(QStringLiteral(" 000"), QStringLiteral(",000")));
      const int price = KPXPrice(value);
      if (price != 0) {
        r.listing.insert(QStringLiteral("CurrPrice"), price);
        if (!now.hasListPrice)
          r.listing.insert(QStringLiteral("ListPrice"), price);
      }
      break;
    }
    // For an existing listing the noOverwriteVendor option skips this rule whole: name, greeting
    // and address are left out of the record.
    case KPXUse::VendorName:
      if (!(now.exists && o.noOverwriteVendor)) {
        r.vendor.insert(QStringLiteral("Surname"), v.Value(QStringLiteral("Vendor1Name")));
        r.vendor.insert(QStringLiteral("Greeting"), v.Value(QStringLiteral("Vendor1Salutation")));
        QString stNo, street, add2, add3;
        SplitAddressFull(v.Value(QStringLiteral("Vendor1Address")), stNo, street, add2, add3);
        r.vendor.insert(QStringLiteral("StNo"), stNo);
        r.vendor.insert(QStringLiteral("Street"), street);
        r.vendor.insert(QStringLiteral("Add2"), add2);
        r.vendor.insert(QStringLiteral("Add3"), add3);
      }
      break;
    case KPXUse::VendorContact: {
      r.vendor.insert(QStringLiteral("Company"), v.Value(QStringLiteral("Vendor1Company")));
      r.vendor.insert(QStringLiteral("EMail"), v.Value(QStringLiteral("Vendor1Email")));
      const QStringList phones = SplitPhoneNumber(v.Value(QStringLiteral("Vendor1Phone")));
      // phones.value(i) gives an empty text past the end of the list, so Ph1 to Ph3 are all put in
      // the map, however few numbers the record has.
      for (int i = 0; i < 3; ++i)
        r.vendor.insert(QStringLiteral("Ph%1").arg(i + 1), phones.value(i));
      break;
    }
    case KPXUse::Advert:
      // The writer leaves an advert with text alone when the option asks it to.
      r.advert.insert(QStringLiteral("Text"), v.Value(name).replace(QStringLiteral("|||"), QStringLiteral("\r\n")));
      r.advert.insert(QStringLiteral("Heading"), v.Value(QStringLiteral("Advert.Teaser")));
      break;
    case KPXUse::Agency: {
      const QString value = v.Value(name);
      if (value == QLatin1String("E"))
        r.listing.insert(QStringLiteral("ListType"), QStringLiteral("EX"));
      else if (value == QLatin1String("O"))
        r.listing.insert(QStringLiteral("ListType"), QStringLiteral("O"));
      else
        kpxAddLabelled(comments, QStringLiteral("Agency Type"), value);
      break;
    }
    // The last argument of digits() picks the stored type: RV and LV go in as numbers, YearBuilt
    // and Rates as the text of the kept characters. Of the four only Rates keeps a decimal point,
    // so "$1,850.40" is stored as "1850.40".
    case KPXUse::Age: digits(r.property, "YearBuilt", name, QString(), "Approx Age", false); break;
    case KPXUse::RV: digits(r.property, "GV", name, QString(), "Ratable Value", true); break;
    case KPXUse::LV: digits(r.property, "LV", name, QString(), "Land Value", true); break;
    case KPXUse::Rates: digits(r.property, "Rates", name, QStringLiteral("."), "Rates", false); break;
    case KPXUse::AuctionDate: date(r.listing, "AuctionDate", name); break;
    case KPXUse::ExpiryDate: date(r.listing, "ExpiryDate", name); break;
    case KPXUse::ListDate: date(r.listing, "ListDate", name); break;
    case KPXUse::AuctionDetails: r.listing.insert(QStringLiteral("AuctionDetails"), v.Value(name)); break;
    case KPXUse::Key: r.listing.insert(QStringLiteral("KeyDetails"), v.Value(name)); break;
    case KPXUse::Legal: r.property.insert(QStringLiteral("Legal"), v.Value(name)); break;
    case KPXUse::Motivation: r.vendor.insert(QStringLiteral("Comment"), v.Value(name)); break;
    // The whole value must be a number: "3" is stored, while "3 + study" becomes the feature
    // "Bedrooms=3 + study". An empty value fails the conversion too, and kpxAddLabelled then drops
    // it.
    case KPXUse::Bedrooms: {
      const QString value = v.Value(name);
      bool ok = false;
      const double n = value.trimmed().toDouble(&ok);
      if (ok)
        r.listing.insert(QStringLiteral("Bedrooms"), n);
      else
        kpxAddLabelled(features, QStringLiteral("Bedrooms"), value);
      break;
    }
    case KPXUse::DoubleBedrooms: count(name, doubles, "Double Bedrooms"); break;
    case KPXUse::SingleBedrooms: count(name, singles, "Single Bedrooms"); break;
    // The text is remembered in `excluded` as well, because the OtherChattels row comes later and
    // puts its own text in front of it. With no other chattels, chattelsExtra stays as set here.
    case KPXUse::Excluded: {
      const QString value = v.Value(name);
      if (!value.trimmed().isEmpty())
        excluded = QStringLiteral("EXCLUDING: ") + value;
      chattelsExtra = excluded;
      break;
    }
    // Both Dwell.Area and Fl.Area must be numbers before anything is stored. FloorArea is then the
    // Dwell.Area figure rounded, 142.6 to "143", and Fl.Area only decides whether the unit is "m2"
    // or empty. If either is no number, the text of Fl.Area becomes a feature.
    case KPXUse::FloorArea: {
      bool dwellOk = false, floorOk = false;
      const double dwelling = v.Value(name).trimmed().toDouble(&dwellOk);
      const QString floorText = v.Value(QStringLiteral("Fl.Area"));
      const double floor = floorText.trimmed().toDouble(&floorOk);
      if (dwellOk && floorOk) {
        r.property.insert(QStringLiteral("FloorArea"), QString::number(std::llround(dwelling)));
        r.property.insert(QStringLiteral("FloorAreaUnit"), floor > 0 ? QStringLiteral("m2") : QString());
      } else {
        kpxAddLabelled(features, QStringLiteral("Floor Area"), floorText);
      }
      break;
    }
    case KPXUse::RVDate: {
      const QDateTime d = ConvertKPXDate(v.Value(name));
      r.property.insert(QStringLiteral("GV_Date"), d.isValid() ? QVariant(d.date()) : QVariant());
      break;
    }
    case KPXUse::Style: {
      const QString value = v.Value(name);
      kpxAddLabelled(features, QString::fromLatin1(c.label), value);
      r.listing.insert(QStringLiteral("Style"), value);
      break;
    }
    // The unit decides how the area is read. With "sqm" or "ha", in upper or lower case, L.Area is
    // stripped to digits and points, so "1,012" with "sqm" is stored as 1012 and M2; an area that
    // gives no number is stored as null. With another unit both texts go to the features and the
    // area fields are left out.
    case KPXUse::LandArea: {
      const QString units = v.Value(name);
      const QString unit = units.toLower();
      if (unit == QLatin1String("sqm") || unit == QLatin1String("ha")) {
        r.property.insert(QStringLiteral("LandAreaUnit"),
                          unit == QLatin1String("sqm") ? QStringLiteral("M2") : QStringLiteral("HA"));
        const QString area = kpxKeep(v.Value(QStringLiteral("L.Area")), QStringLiteral("."));
        bool ok = false;
        const double value = area.toDouble(&ok);
        r.property.insert(QStringLiteral("LandArea"), ok ? QVariant(value) : QVariant());
      } else {
        kpxAddLabelled(features, QStringLiteral("Land Area"), v.Value(QStringLiteral("L.Area")));
        kpxAddLabelled(features, QStringLiteral("Land Area Units"), units);
      }
      break;
    }
    case KPXUse::Status: {
      const QString value = v.Value(name);
      const QString code = KPXStatusCode(value);
      if (!code.isEmpty()) {
        r.listing.insert(QStringLiteral("Status"), code);
      } else {
        kpxAddLabelled(comments, QStringLiteral("Listing Status"), value);
        if (!value.trimmed().isEmpty())
          r.notes << QStringLiteral("the status \"%1\" is not known, the status is left as it is").arg(value);
      }
      break;
    }
    // Other chattels come first and the exclusion on a line of its own after them, for example
    // "Heat pump" and then "EXCLUDING: curtains". An empty value keeps what ExcludedChattels set.
    case KPXUse::OtherChattels: {
      const QString value = v.Value(name);
      if (!value.isEmpty())
        chattelsExtra = excluded.isEmpty() ? value : value + QStringLiteral("\r\n") + excluded;
      break;
    }
    // Two types share the code R. A type outside this list leaves Category out of the record, and
    // its text still reaches the comments through the other TypeID row.
    case KPXUse::Category: {
      static const QHash<QString, QString> categories = {{QStringLiteral("House"), QStringLiteral("R")},
                                                         {QStringLiteral("Section"), QStringLiteral("SR")},
                                                         {QStringLiteral("Commercial"), QStringLiteral("C")},
                                                         {QStringLiteral("Town House/Unit"), QStringLiteral("R")},
                                                         {QStringLiteral("Lifestyle"), QStringLiteral("LB")}};
      const QString value = v.Value(name);
      if (categories.contains(value))
        r.listing.insert(QStringLiteral("Category"), categories.value(value));
      break;
    }
    case KPXUse::Address:
      r.property.insert(QStringLiteral("St_No"),
                        QString(v.Value(QStringLiteral("UnitNo.")) + QLatin1Char(' ') + v.Value(name)).trimmed());
      r.property.insert(QStringLiteral("Street"), v.Value(QStringLiteral("Street")));
      break;
    case KPXUse::Suburb: {
      QString value = v.Value(name);
      if (o.amendCase)
        StrCapsFirst(value, false);
      r.property.insert(QStringLiteral("Suburb"), value);
      break;
    }
    // Three exact words become codes; another one, "Strata" for example, is kept as the feature
    // "Tenure=Strata" and the Tenure field is left out.
    case KPXUse::Tenure: {
      const QString value = v.Value(name);
      if (value == QLatin1String("Freehold"))
        r.property.insert(QStringLiteral("Tenure"), QStringLiteral("F"));
      else if (value == QLatin1String("Crosslease"))
        r.property.insert(QStringLiteral("Tenure"), QStringLiteral("C"));
      else if (value == QLatin1String("Leasehold"))
        r.property.insert(QStringLiteral("Tenure"), QStringLiteral("L"));
      else
        kpxAddLabelled(features, QStringLiteral("Tenure"), value);
      break;
    }
    }
  }

  // Must run after the last apply, because only then are the lists and counts complete. The fields
  // are written even when empty. BedCmt reads "2S 1D" for two singles and one double, or "3D" when
  // only doubles were given.
  void finish() {
    r.listing.insert(QStringLiteral("Chattels"), chattels.join(QLatin1Char(',')));
    r.listing.insert(QStringLiteral("BuyerReq"), buyerReq.join(QLatin1Char(',')));
    r.advert.insert(QStringLiteral("Features"), features.join(QStringLiteral("; ")));
    r.advert.insert(QStringLiteral("OtherFeatures"), comments.join(QStringLiteral("; ")));
    QString bed;
    if (singles >= 0)
      bed += QString::number(singles) + QStringLiteral("S ");
    if (doubles >= 0)
      bed += QString::number(doubles) + QLatin1Char('D');
    r.listing.insert(QStringLiteral("BedCmt"), bed);
    r.listing.insert(QStringLiteral("ChattelsExtra"), chattelsExtra);
  }

  ListingImportRecord r;

private:
  // Digits (and `also`) of the value to a field; a value that keeps none becomes a feature.
  void digits(QVariantMap &map, const char *field, const QString &name, const QString &also, const char *label,
              bool number) {
    const QString value = v.Value(name);
    if (value.trimmed().isEmpty())
      return;
    const QString kept = kpxKeep(value, also);
    // Nothing is stored unless some character was kept: for Age, "1965 approx" gives "1965", while
    // "unknown" keeps none and becomes the feature "Approx Age=unknown". A failed conversion to a
    // number ends in a feature too.
    bool ok = !kept.isEmpty();
    if (ok && number) {
      const double n = kept.toDouble(&ok);
      if (ok)
        map.insert(QString::fromLatin1(field), n);
    } else if (ok) {
      map.insert(QString::fromLatin1(field), kept);
    }
    if (!ok)
      kpxAddLabelled(features, QString::fromLatin1(label), value);
  }

  void date(QVariantMap &map, const char *field, const QString &name) {
    const QString value = v.Value(name);
    // The key is written in any case: a blank or unreadable date stores a null.
    const QDateTime d = value.trimmed().isEmpty() ? QDateTime() : ConvertKPXDate(value);
    map.insert(QString::fromLatin1(field), d.isValid() ? QVariant(d.date()) : QVariant());
  }

  void count(const QString &name, int &target, const char *label) {
    const QString value = v.Value(name);
    // A blank leaves `target` as it was; "2+1" is no whole number and becomes a feature, for
    // example "Double Bedrooms=2+1".
    if (value.trimmed().isEmpty())
      return;
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (ok)
      target = n;
    else
      kpxAddLabelled(features, QString::fromLatin1(label), value);
  }

  KPXValues &v;
  const KPXReadInOptions &o;
  const KPXListingNow &now;
  QStringList features, comments, chattels, buyerReq;
  QString chattelsExtra, excluded;
  // -1 means the column gave no count, so a real 0 still shows in BedCmt, as "0D" for doubles.
  int singles = -1, doubles = -1;
};

// The sale a record shows: "Sold" with a sale date and price.
void kpxSale(KPXValues &v, ListingImportRecord &r) {
  // All three columns are read before any test, so that KPXValues counts them as used even when
  // the record shows no sale.
  const QString status = v.Value(QStringLiteral("Status"));
  const QString saleDate = v.Value(QStringLiteral("SaleDate"));
  const QString salePrice = v.Value(QStringLiteral("SalePrice"));
  if (status != QLatin1String("Sold") || saleDate.isEmpty() || salePrice.isEmpty())
    return;
  // A sale date that cannot be read means no sale at all, whereas a price that cannot be read
  // still records one, with price 0.
  const QDateTime date = ConvertKPXDate(saleDate);
  if (!date.isValid())
    return;
  bool ok = false;
  const double price = kpxKeep(salePrice, QStringLiteral(".")).toDouble(&ok);
  r.hasSale = true;
  r.saleDate = date.date();
  // Converting a double beyond int's range is undefined, so the price is tested first and stored
  // as 0 when it does not fit. "$450,000.50" is kept as 450000.50 and rounds to 450001.
  r.salePrice =
      ok && std::isfinite(price) && std::fabs(price) < std::numeric_limits<int>::max() ? int(std::llround(price)) : 0;
  r.saleSeller = v.Value(QStringLiteral("SellingConsultant")).trimmed();
}

}  // namespace

// Only the first of two columns with the same name gets a position; the second is not reached by
// Value and so shows up in Unused.
KPXValues::KPXValues(const QStringList &names) : m_names(names) {
  for (int i = 0; i < names.size(); ++i)
    if (!m_positions.contains(names.at(i)))
      m_positions.insert(names.at(i), i);
}

// Reading a value here also marks its column as used. A name that is not among the columns is
// noted once in m_missing and reads as empty, so a caller sees no difference between an absent and
// an empty column. Each "#" is turned into an apostrophe: "O#Brien" gives "O'Brien".
QString KPXValues::Value(const QString &name) {
  const auto it = m_positions.constFind(name);
  if (it == m_positions.cend()) {
    if (!m_missing.contains(name))
      m_missing << name;
    return QString();
  }
  m_used.insert(it.value());
  return m_values.value(it.value()).replace(QLatin1Char('#'), QLatin1Char('\''));
}

// Names come in column order. Columns are marked as their values are read, so the answer is
// meaningful only after records have been mapped; a rule skipped by an option, such as VendorName,
// does not mark its columns.
QStringList KPXValues::Unused() const {
  QStringList out;
  for (int i = 0; i < m_names.size(); ++i)
    if (!m_used.contains(i))
      out << m_names.at(i);
  return out;
}

QDateTime ConvertKPXDate(const QString &text) {
  const QString t = text.trimmed().simplified();
  if (t.isEmpty())
    return {};
  // The first format that matches the whole text wins, and four-digit years are tried before
  // two-digit ones. The day comes first: "3/4/2024" is 3 April.
  for (const char *format : {"d/M/yyyy", "d/M/yyyy h:mm", "d/M/yyyy h:mm:ss", "d/M/yyyy h:mm AP", "d/M/yyyy h:mm:ss AP",
                             "d/M/yy", "d/M/yy h:mm", "d/M/yy h:mm:ss"}) {
    QDateTime d = QDateTime::fromString(t, QString::fromLatin1(format));
    if (!d.isValid())
      continue;
    // Qt reads a two-digit year as 19xx, so "24" arrives as 1924 and becomes 2024, while "75"
    // stays 1975. Years written with four digits are left alone, however early.
    if (QByteArray(format).contains("yyyy") == false && d.date().year() < 1950)
      d = d.addYears(100);  // two-digit years are of this century from 50 down
    return d;
  }
  return {};
}

// The words must match exactly, case included. Empty means unknown: the callers then leave Status
// out of the record and, unless the text is blank, add a note.
QString KPXStatusCode(const QString &status) {
  if (status == QLatin1String("Available"))
    return QStringLiteral("A");
  if (status == QLatin1String("Under Offer"))
    return QStringLiteral("C");
  if (status == QLatin1String("Sold"))
    return QStringLiteral("S");
  if (status == QLatin1String("Withdrawn"))
    return QStringLiteral("W");
  return QString();
}

// Reads a single price or a range: "$450,000" gives 450000 and "450,000 - 480,000" gives the
// middle, 465000. Where only one side of the dash has a number, that one is the price. A text
// without digits, or a number too large for an int, counts as 0, which apply takes as no price.
int KPXPrice(const QString &value) {
  const QString kept = kpxKeep(value, QStringLiteral("-"));
  const auto number = [](const QString &text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
  };
  const qsizetype dash = kept.indexOf(QLatin1Char('-'));
  if (dash < 0)
    return number(kept);
  // qint64 lets two prices near the int limit be added without overflow; their middle fits an int
  // again.
  const qint64 low = number(kept.left(dash));
  const qint64 high = number(kept.mid(dash + 1).remove(QLatin1Char('-')));
  if (low != 0 && high != 0)
    return int((low + high) / 2);
  return int(low != 0 ? low : high);
}

// SplitAddress fills stNo and `rest`, and the rest is then cut twice at double blanks. A rest of
// "High St  Westown  Northport" gives street "High St", add2 "Westown" and add3 "Northport".
// Without double blanks it all stays in `street` and the other two are emptied.
void SplitAddressFull(const QString &value, QString &stNo, QString &street, QString &add2, QString &add3) {
  QString rest;
  SplitAddress(value, stNo, rest);
  QString second;
  street = kpxCutAtTwoBlanks(rest, second);
  add2 = kpxCutAtTwoBlanks(second, add3);
}

// Returns at most three numbers, parted by two blanks; single blanks stay inside a number. The
// third takes all the rest uncut, so "A  B  C  D" gives "A", "B" and "C  D". An empty value gives
// an empty list, so callers must not index it blindly.
QStringList SplitPhoneNumber(const QString &value) {
  QStringList out;
  QString rest = value;
  for (int i = 0; i < 3 && !rest.isEmpty(); ++i) {
    QString after;
    out << (i < 2 ? kpxCutAtTwoBlanks(rest, after) : rest);
    rest = after;
  }
  return out;
}

// Builds a full listing record: every map row is applied, finish() writes the collected lists, and
// the place and the sale follow. The ListBy default can be tested only after the rows, once the
// Consultant rule has had its chance to set it.
ListingImportRecord KPXListingRecord(KPXValues &values, const KPXReadInOptions &options, const KPXListingNow &now,
                                     const ReadInPlace &place) {
  KPXRecordBuilder b(values, options, now);
  for (const KPXColumn &c : kKPXColumns)
    b.apply(c);
  b.finish();
  ListingImportRecord &r = b.r;
  r.place = place;
  r.ref = place.ref;
  // Only a new listing gets the default "O"; for an existing one ListBy stays out of the record
  // when no consultant code was given.
  if (!now.exists && !r.listing.contains(QStringLiteral("ListBy")))
    r.listing.insert(QStringLiteral("ListBy"), QStringLiteral("O"));
  kpxSale(values, r);
  return r;
}

// The short form for a status update: it bypasses the column map and fills in only Status and the
// sale, so the listing's other fields are left out. Columns beyond those two needs are not read
// and so not marked as used.
ListingImportRecord KPXStatusRecord(KPXValues &values, const ReadInPlace &place) {
  ListingImportRecord r;
  r.place = place;
  r.ref = place.ref;
  const QString status = values.Value(QStringLiteral("Status"));
  const QString code = KPXStatusCode(status);
  if (!code.isEmpty())
    r.listing.insert(QStringLiteral("Status"), code);
  else if (!status.trimmed().isEmpty())
    r.notes << QStringLiteral("the status \"%1\" is not known, the status is left as it is").arg(status);
  kpxSale(values, r);
  return r;
}

}  // namespace kivo
