// The TradeMe property portal's data file: a header of 38 column names and one quoted CSV line
// per listing, Windows-1252 with CR LF; and the rules behind its columns (category mapping,
// price band, pricing type, phone prefixes, picture names and which pictures to send).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kivo {

constexpr int kTradeMeColumnCount = 38;

// The header line, written unquoted.
QString TradeMeHeader();

// The profile's identifiers the file carries.
struct TradeMeIds {
  QString companyId, officeId, providerId;
};

struct TradeMeListingRow {
  QString ref, category, listType, priceComment, listBy, tradeMeFeatured;
  // The category's TradeMe code in the listing-category table; nullopt when the category has no
  // row there.
  std::optional<QString> categoryCode;
  QString streetStNo, heading, body, bedrooms, bathrooms, floorAreaM2, landAreaM2, gv, currPrice;
  QDate auctionDate;
  QString agentFullName, mobilePhone, workPhone, agentEmail;
  int numPhotos = 0;
  QString suburbId;
};

// ListingType and PropertyType letters.
struct TradeMeCategory {
  QString listingType, propertyType;
};
TradeMeCategory TradeMeCategoryMapping(const QString &category, const std::optional<QString> &code);
// The upper bound of the price band of a whole-number price.
qint64 TradeMeApproxValue(qint64 price);
QString TradeMePricingType(const QString &listType, const QString &priceComment);
// Splits a phone into its prefix and the remaining digits; false (prefix empty, number all the
// digits) when no known prefix starts the phone as entered. An empty phone is no error.
bool SplitTradeMePhone(const QString &phone, QString &prefix, QString &number);
// The 38 values of a listing; `log` receives the problems the run reports (the line is written
// all the same): a phone without a known prefix, no suburb ID, no search price.
QStringList TradeMeValues(const TradeMeListingRow &row, const TradeMeIds &ids, QStringList *log = nullptr,
                          int *errorCount = nullptr);
QString TradeMeLine(const TradeMeListingRow &row, const TradeMeIds &ids, QStringList *log = nullptr,
                    int *errorCount = nullptr);
// Header and lines as the file's bytes.
QByteArray TradeMeFileBytes(const QStringList &lines);

// The data file's name: ProviderID + ".dat".
QString TradeMeDataFileName(const TradeMeIds &ids);
// ProviderID_CompanyID_Ref-NN.jpg.
QString TradeMePhotoFileName(const TradeMeIds &ids, const QString &ref, int n);
// Whether a picture last written at `fileTime` changed since it was marked online at `onlineSince`
// (invalid: never). Both instants are compared in UTC, so a time read back without a zone (the
// database's local wall time) and a file time in another zone still compare as instants.
bool PictureChangedSince(const QDateTime &fileTime, const QDateTime &onlineSince);

// The pictures of one listing for the portal: for n from 1 to `count`, the existing picture n of
// `ref` (under `picturesRoot`, or the settings' root when empty) is converted to 670 x 502 at
// most into `folder` under TradeMePhotoFileName, but only when it changed since `onlineSince(n)`
// (invalid: never sent). Returns the files written; conversion errors raise the picture errors.
QStringList ExportTradeMePictures(const TradeMeIds &ids, const QString &ref, int count, const QString &picturesRoot,
                                  const QString &folder, const std::function<QDateTime(int)> &onlineSince);

}  // namespace kivo
