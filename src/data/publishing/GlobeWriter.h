// The GLOBE publishing data file ("vendara.dat"): a header line, 22 lines per listing and one NUL
// byte at the end. Windows-1252 text with CR LF line ends, as the web site's importer reads it.
//
// The writer takes plain rows so it works (and is tested) without the Gallery's datasets; the
// publishing run fills one GlobeListingRow per ticked listing.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kivo {

struct GlobeListingRow {
  // Listing.
  QString ref, currPrice, displayPrice, catDesc, bedrooms, pic1, pic4, webSite, nextOHDate;
  // Property.
  QString stNo, street, suburb, district, gv, lv, landArea, landAreaUnit, bathrooms, garaging;
  // Primary advert: Features is rich text (RTF) or plain text.
  QString heading, text, adFeatures, features;
  // The listing's agent.
  QString agentFullName, agentFullPhone, agentEMail, agentLinkCode;
};

// The two profile choices the record reads: CustomField1 = 1 writes the advert's features as
// plain text on line 13 (else the listing's Pic1); CustomField2 picks the valuation comment.
struct GlobeOptions {
  int customField1 = 0;
  int customField2 = 0;
};

// One value made into exactly one line: edge blanks and control characters trimmed, an inner
// CR LF becomes CR and a lone LF becomes CR.
QString DoLine(const QString &value);
// The valuation comment by mode: 1 rateable value, 2 land value, 3 both, 4 rateable value and
// land area, 5 (and any other mode) the land area.
QString BuildGVLVComment(const GlobeListingRow &row, int mode);
QString BuildBathroomsGaragingComment(const GlobeListingRow &row);
QString BuildLink(const QString &webSite);
QString CalcNextOpenTime(const QString &nextOHDate);

// The 22 values of one listing, before DoLine.
QList<QString> GlobeRecordValues(const GlobeListingRow &row, const GlobeOptions &options);
// The bytes the file receives for the header, for one listing, and at the end.
QByteArray GlobeHeaderBytes(const QString &companyName);
QByteArray GlobeRecordBytes(const GlobeListingRow &row, const GlobeOptions &options);
QByteArray GlobeTrailerBytes();
// The whole file for a run: header, the records in order, the NUL byte.
QByteArray GlobeFileBytes(const QString &companyName, const QList<GlobeListingRow> &rows, const GlobeOptions &options);

}  // namespace kivo
