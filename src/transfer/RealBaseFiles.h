// RealBase's contact table (the Access database "DATABAND.MDB", table Contacts) as contact
// records, matched by RealBase's own ContactIDCode so that reading it again adds no contact.
//
//   AccessTable t;  if (!ReadAccessTable(path, QStringLiteral("Contacts"), t, error)) ...
//   ContactImportFile f = RealBaseContacts(t, QStringLiteral("DATABAND.MDB"));
#pragma once

#include "transfer/AccessTable.h"
#include "transfer/ContactImport.h"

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

}  // namespace kivo
