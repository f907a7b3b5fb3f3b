// The ILS record of the New Zealand internet listing system (profile kinds "REALENZ" and "NALVO"):
// one line of 74 "|"-separated fields per listing, Windows-1252 with CR LF.
//
// Plain rows in, bytes out: the publishing run reads the listing, its property, its primary
// advert, its REALENZ_MAIN row and its salespeople's RealENZ numbers into an IlsListingRow.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace kivo {

constexpr int kIlsFeatureCount = 35;
constexpr int kIlsFieldCount = 74;

struct IlsListingRow {
  // Listing.
  QString ref, bedrooms, webSite;
  QDate listDate, creationDate, currDate;
  bool hasListBy2 = false;
  // Pictures that exist from 1 upwards without a gap (the caller caps it at MaxPhotos).
  int pictureCount = 0;
  // Salespeople's RealENZ numbers (empty when unknown).
  QString listByNumber, listBy2Number;
  // Property.
  QString suburb, stNo, street, floorAreaM2, landAreaM2, landArea, landAreaUnit, yearBuilt, garaging;
  // Primary advert.
  QString heading, text;
  // The REALENZ_MAIN row.
  QString listingType, listingClassCode, subDivisionNumber, saleType, pricingCode, priceCurrent, priceMin, priceMax,
      pubAddrWeb, newConstructionYN, noOfStories, bathrooms, ensuites;
  std::array<QString, kIlsFeatureCount> features;  // Features1 .. Features35
};

struct IlsOptions {
  QString dataFile;  // the profile's DataFile; written without its extension
  QString officeId;  // [ListingEnquiry] RealENZOfficeID
};

// A field made safe for the line: LF becomes a blank, CR and "|" go, then it is cut to
// maxLength (0: no limit).
QString DoFieldILS(const QString &value, int maxLength = 0);
// Sixteen "0" then ddMMyyyy; a null date gives "000000000000000001012000".
QString FormatILSDate(const QDate &date);
// The heading of feature n (1-based) for the listing type: 1 residential, 2 commercial, 3 rural;
// empty where the feature has none or the type is unknown. Headings end in ": ".
QString IlsFeatureHeading(int listingType, int n);
int IlsFeatureCountForType(int listingType);
// Heading + text of feature n; empty when n is beyond the type's features or the text is empty.
QString GetILSFeatures(const IlsListingRow &row, int n, int listingType);
// A number field as a whole number, halves to the even neighbour; `empty` when the text is
// empty or not a number.
QString IlsWholeNumber(const QString &text, const QString &empty);

// The 74 fields, each already through DoFieldILS.
QStringList IlsRecordFields(const IlsListingRow &row, const IlsOptions &options);
QByteArray IlsRecordBytes(const IlsListingRow &row, const IlsOptions &options);
// The messages the run collects for a row: an agent without a RealENZ number.
QStringList IlsRecordWarnings(const IlsListingRow &row);

}  // namespace kivo
