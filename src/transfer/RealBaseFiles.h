// RealBase's contact table (the Access database "DATABAND.MDB", table Contacts) as contact
// records, matched by RealBase's own ContactIDCode so that reading it again adds no contact.
//
//   AccessTable t;  if (!ReadAccessTable(path, QStringLiteral("Contacts"), t, error)) ...
//   ContactImportFile f = RealBaseContacts(t, QStringLiteral("DATABAND.MDB"));
#pragma once

#include "transfer/AccessTable.h"
#include "transfer/ContactImport.h"
#include "transfer/ListingImport.h"

#include <QByteArray>

#include <QString>
#include <QStringList>

namespace kivo {

// The columns of Contacts the transfer reads.
const QStringList &RealBaseContactColumns();

// The contact price of RealBase's range: 9999999 in `to` is no upper limit. From and to give
// their average (rounded toward zero), from alone itself, to alone itself; neither: empty.
QString RealBaseContactPrice(qint64 from, qint64 to);

// One record per row. A table without one of RealBaseContactColumns() is refused naming it.
ContactImportFile RealBaseContacts(const AccessTable &table, const QString &fileName);

// ---- Listings ("RealBaseTransfer.zip" holding "RealBaseTransfer.cds")

struct RealBaseListingOptions {
  bool keepAddresses = true;  // "Don't overwrite Address": street number, street, suburb of new listings only
  bool keepAdverts = false;   // "Don't overwrite advertising": ADVERT, REMARKS, BrochureHead not read
};

// The RealBase feature rule: nothing for empty, "no", "n", "0" or "0.00"; the name for "y" or
// "yes"; else the name, ":" and the value.
void RealBaseAddFeature(QStringList &features, const QString &name, const QString &value);

// The listings of RealBase's client-data-set export in its XML form, one record per row, the
// reference upper-cased. The binary form is refused with a message asking for the XML export; so
// is a packet that does not read or has no "REF#" column.
ListingImportFile ParseRealBaseListings(const QByteArray &bytes, const QString &fileName,
                                        const RealBaseListingOptions &options);

}  // namespace kivo
