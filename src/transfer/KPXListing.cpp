// The KPX export's records written into listings through the shared listing writer.
#include "transfer/KPXListing.h"

#include "transfer/KPXFile.h"
#include "transfer/OwnListings.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadInText.h"
#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kivo {

namespace {

const QString kKPXSection = QStringLiteral("Transfers");

// What a column of the map does. F adds to the advert's features, C to its comments, K sets a
// chattel code and B a buyer-requirement code; FB is a feature and a buyer-requirement code. The
// others are the columns with rules of their own, handled where the map meets them.
enum class KPXUse {
  F,
  C,
  K,
  FB,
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
  KPXRecordBuilder(KPXValues &values, const KPXReadInOptions &options, const KPXListingNow &listingNow)
      : v(values), o(options), now(listingNow) {
    buyerReq = now.exists ? kpxCommaText(now.buyerReq) : QStringList();
  }

  void apply(const KPXColumn &c) {
    const QString name = QString::fromLatin1(c.name);
    const QString label = c.label ? QString::fromLatin1(c.label) : name;
    switch (c.use) {
    case KPXUse::F: kpxAddLabelled(features, label, v.Value(name)); break;
    case KPXUse::C: kpxAddLabelled(comments, label, v.Value(name)); break;
    case KPXUse::K: kpxApplyCode(chattels, QString::fromLatin1(c.code), v.Value(name)); break;
    case KPXUse::FB: {
      const QString value = v.Value(name);
      kpxAddLabelled(features, label, value);
      kpxApplyCode(buyerReq, QString::fromLatin1(c.code), value);
      break;
    }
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
    case KPXUse::Excluded: {
      const QString value = v.Value(name);
      if (!value.trimmed().isEmpty())
        excluded = QStringLiteral("EXCLUDING: ") + value;
      chattelsExtra = excluded;
      break;
    }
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
    case KPXUse::OtherChattels: {
      const QString value = v.Value(name);
      if (!value.isEmpty())
        chattelsExtra = excluded.isEmpty() ? value : value + QStringLiteral("\r\n") + excluded;
      break;
    }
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
    const QDateTime d = value.trimmed().isEmpty() ? QDateTime() : ConvertKPXDate(value);
    map.insert(QString::fromLatin1(field), d.isValid() ? QVariant(d.date()) : QVariant());
  }

  void count(const QString &name, int &target, const char *label) {
    const QString value = v.Value(name);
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
  int singles = -1, doubles = -1;
};

// The sale a record shows: "Sold" with a sale date and price.
void kpxSale(KPXValues &v, ListingImportRecord &r) {
  const QString status = v.Value(QStringLiteral("Status"));
  const QString saleDate = v.Value(QStringLiteral("SaleDate"));
  const QString salePrice = v.Value(QStringLiteral("SalePrice"));
  if (status != QLatin1String("Sold") || saleDate.isEmpty() || salePrice.isEmpty())
    return;
  const QDateTime date = ConvertKPXDate(saleDate);
  if (!date.isValid())
    return;
  bool ok = false;
  const double price = kpxKeep(salePrice, QStringLiteral(".")).toDouble(&ok);
  r.hasSale = true;
  r.saleDate = date.date();
  r.salePrice =
      ok && std::isfinite(price) && std::fabs(price) < std::numeric_limits<int>::max() ? int(std::llround(price)) : 0;
  r.saleSeller = v.Value(QStringLiteral("SellingConsultant")).trimmed();
}

}  // namespace

KPXReadInOptions KPXReadInOptionsFromIni() {
  const TKivoIni &ini = kivoIni();
  KPXReadInOptions o;
  o.useAgentCodes = ini.readBool(kKPXSection, QStringLiteral("KPX_UseAgentCodes"), true);
  o.noOverwriteVendor = ini.readBool(kKPXSection, QStringLiteral("KPX_NoOverwriteVendor"), true);
  o.amendCase = ini.readBool(kKPXSection, QStringLiteral("KPX_AmmendCase"), true);
  o.overwrite = qBound(0, ini.readInteger(kKPXSection, QStringLiteral("KPX_OverwriteListing"), 1), 2);
  o.noOverwriteAdverts = ini.readBool(kKPXSection, QStringLiteral("KPX_NoOverwriteAdverts"), false);
  return o;
}

void SaveKPXReadInOptions(const KPXReadInOptions &o) {
  TKivoIni &ini = kivoIni();
  ini.writeBool(kKPXSection, QStringLiteral("KPX_UseAgentCodes"), o.useAgentCodes);
  ini.writeBool(kKPXSection, QStringLiteral("KPX_NoOverwriteVendor"), o.noOverwriteVendor);
  ini.writeBool(kKPXSection, QStringLiteral("KPX_AmmendCase"), o.amendCase);
  ini.writeInteger(kKPXSection, QStringLiteral("KPX_OverwriteListing"), o.overwrite);
  ini.writeBool(kKPXSection, QStringLiteral("KPX_NoOverwriteAdverts"), o.noOverwriteAdverts);
}

KPXValues::KPXValues(const QStringList &names) : m_names(names) {
  for (int i = 0; i < names.size(); ++i)
    if (!m_positions.contains(names.at(i)))
      m_positions.insert(names.at(i), i);
}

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
  for (const char *format : {"d/M/yyyy", "d/M/yyyy h:mm", "d/M/yyyy h:mm:ss", "d/M/yyyy h:mm AP", "d/M/yyyy h:mm:ss AP",
                             "d/M/yy", "d/M/yy h:mm", "d/M/yy h:mm:ss"}) {
    QDateTime d = QDateTime::fromString(t, QString::fromLatin1(format));
    if (!d.isValid())
      continue;
    if (QByteArray(format).contains("yyyy") == false && d.date().year() < 1950)
      d = d.addYears(100);  // two-digit years are of this century from 50 down
    return d;
  }
  return {};
}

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
  const qint64 low = number(kept.left(dash));
  const qint64 high = number(kept.mid(dash + 1).remove(QLatin1Char('-')));
  if (low != 0 && high != 0)
    return int((low + high) / 2);
  return int(low != 0 ? low : high);
}

void SplitAddressFull(const QString &value, QString &stNo, QString &street, QString &add2, QString &add3) {
  QString rest;
  SplitAddress(value, stNo, rest);
  QString second;
  street = kpxCutAtTwoBlanks(rest, second);
  add2 = kpxCutAtTwoBlanks(second, add3);
}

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

ListingImportRecord KPXListingRecord(KPXValues &values, const KPXReadInOptions &options, const KPXListingNow &now,
                                     const ReadInPlace &place) {
  KPXRecordBuilder b(values, options, now);
  for (const KPXColumn &c : kKPXColumns)
    b.apply(c);
  b.finish();
  ListingImportRecord &r = b.r;
  r.place = place;
  r.ref = place.ref;
  if (!now.exists && !r.listing.contains(QStringLiteral("ListBy")))
    r.listing.insert(QStringLiteral("ListBy"), QStringLiteral("O"));
  kpxSale(values, r);
  return r;
}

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

KPXReadResult ReadKPXFile(const QString &fileName, T__dmRead &dm, TReadInLog &log, const KPXReadInOptions &options,
                          const KPXReadHooks &hooks, QStringList *photoRefs) {
  KPXReadResult result;
  const QString shortName = QFileInfo(fileName).fileName();
  const auto refuse = [&](int line, const QString &why) {
    result.refused = true;
    result.error = line > 0 ? QStringLiteral("%1, line %2: %3").arg(shortName).arg(line).arg(why)
                            : QStringLiteral("%1: %2").arg(shortName, why);
    log.Refused({shortName, line}, why);
    return result;
  };
  // The whole file is read and checked before anything is written.
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return refuse(0, file.errorString());
  result.fileTime = QFileInfo(file).lastModified();
  QString text;
  int badLine = 0;
  if (!DecodeContactText(file.readAll(), text, badLine))
    return refuse(badLine, QStringLiteral("this is not a text file"));
  file.close();
  const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  const QString headerLine = lineEnd < 0 ? text : text.left(lineEnd);
  const QStringList names = KPXHeaderNames(headerLine);
  if (names.isEmpty())
    return refuse(1, QStringLiteral("the first line holds no field names"));
  if (!names.contains(QStringLiteral("ListingNo")))
    return refuse(1, QStringLiteral("the first line has no \"ListingNo\" field; this is not a KPX export"));
  QString body;
  if (lineEnd >= 0)
    body = text.mid(lineEnd + (text.mid(lineEnd, 2) == QLatin1String("\r\n") ? 2 : 1));
  const int columns = int(names.size());
  const QList<KPXRecord> records = ReadKPXRecords(body, columns, 2);

  KPXValues values(names);
  ListingImportOptions writeOptions;
  writeOptions.match = ListingRefMatch::Exact;
  writeOptions.keepAdvertText = options.noOverwriteAdverts;
  writeOptions.saleWhenSkipped = true;
  const bool statusOnly = columns < 10;
  if (statusOnly)
    writeOptions.existingOnly = true;
  else if (options.overwrite == 2)
    writeOptions.newOnly = true;
  else if (options.overwrite == 1)
    writeOptions.keepListingsOf = OwnListingCodes();
  TListingImportWriter writer(dm, log, writeOptions);

  for (const KPXRecord &rec : records) {
    if (hooks.cancelled && hooks.cancelled()) {
      result.cancelled = true;
      log.Stopped({shortName, rec.firstLine}, QStringLiteral("the read was cancelled"));
      break;
    }
    QElapsedTimer timer;
    timer.start();
    ++result.records;
    const ReadInPlace where{shortName, rec.firstLine};
    if (rec.cutShort || rec.values.size() != columns) {
      const QString message =
          rec.cutShort ? QStringLiteral("The file ends inside this record: %1 in this record, there should be %2")
                             .arg(rec.values.size())
                             .arg(columns)
                       : QStringLiteral("%1 in this record, there should be %2").arg(rec.values.size()).arg(columns);
      ++result.shown;
      result.cutShort = rec.cutShort;
      log.Note(ReadInDecision::Error, where, message + QStringLiteral("; the record was not read in"));
      if (hooks.showRecord)
        hooks.showRecord(names, rec.values, message);
      if (hooks.step)
        hooks.step(rec.lines, timer.elapsed() / 1000.0);
      continue;
    }
    values.SetRecord(rec.values);
    const QString ref = values.Value(QStringLiteral("ListingNo")).toUpper().trimmed();
    const ReadInPlace place{shortName, rec.firstLine, ref};
    ListingImportRecord record;
    if (statusOnly) {
      record = KPXStatusRecord(values, place);
    } else {
      KPXListingNow now;
      db::Table &L = dm.Listings;
      if (!ref.isEmpty() && L.locate(QStringLiteral("Ref"), ref)) {
        now.exists = true;
        now.buyerReq = L.field("BuyerReq").asString();
        now.hasListPrice = !L.field("ListPrice").isNull() && L.field("ListPrice").asFloat() != 0;
      }
      record = KPXListingRecord(values, options, now, place);
    }
    if (writer.Import(record) && writer.LastDecision() != ReadInDecision::Skipped && photoRefs) {
      const QString status = dm.Listings.field("Status").asString();
      QString error;
      if ((status == QLatin1String("A") || status == QLatin1String("C")) &&
          CheckForPic(ref, 1, npNone, &error).isEmpty() && error.isEmpty() && !photoRefs->contains(ref))
        *photoRefs << ref;
    }
    if (hooks.step)
      hooks.step(rec.lines, timer.elapsed() / 1000.0);
  }
  result.added = writer.ListingsAdded();
  result.updated = writer.ListingsUpdated();
  result.sales = writer.SalesCreated();
  result.unused = values.Unused();
  result.missing = values.Missing();
  result.summary = writer.Summary();

  // The file's date is the office's last transfer.
  db::Table system(QStringLiteral("SYSTEM"));
  system.setDatabaseName(QStringLiteral("KIVO"));
  system.open();
  system.first();
  if (!system.eof() && system.edit()) {
    system.field("LastTransfer").setAsDateTime(result.fileTime);
    system.post();
  }
  if (TPermission *user = UserPermission())
    user->LastTransfer = result.fileTime;
  return result;
}

ListingPhotoQueue KPXPhotoQueue(const QStringList &refs, const QString &host, bool custom, QStringList &problems) {
  ListingPhotoQueue queue;
  QString base = host.trimmed();
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  if (base.isEmpty()) {
    problems << QStringLiteral("The franchise's photo host is not set; no photo was fetched");
    return queue;
  }
  // A host may name its own scheme ("https://photos.example"); only the web's are fetched.
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"));
  const QRegularExpressionMatch m = scheme.match(base);
  if (!m.hasMatch())
    base = QStringLiteral("http://") + base;
  else if (m.captured(1).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
           m.captured(1).compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    problems
        << QStringLiteral("The franchise's photo host \"%1\" is not a web address; no photo was fetched").arg(host);
    return queue;
  }
  for (const QString &ref : refs) {
    ListingImportRecord record;
    record.ref = ref;
    const QStringList urls = KPXPhotoUrls(base, ref, custom);
    for (int n = 0; n < urls.size(); ++n)
      record.photos << ListingImportPhoto{n + 1, urls.at(n)};
    QueueListingPhotos(record, false, queue, problems);
  }
  return queue;
}

}  // namespace kivo
