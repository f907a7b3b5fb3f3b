// A connection of an alias apart from the layer's own, for work that must not share its
// transactions or its rights (the data explorer's free SQL).
//
//   QSqlDatabase db = openSeparateConnection("KIVO", "kivo:explorer:1", true);
//   ...; db.close(); db = {}; QSqlDatabase::removeDatabase("kivo:explorer:1");
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kivo::db {

// A connection of its own to the alias's target, with the alias's settings and login, added under
// `name` (the caller closes it and removes `name` once done); not this thread's connection of the
// alias, so nothing done on it touches the layer's transactions. A SQLite file is opened
// read-only when `readOnly`. The errors of connection() (DbError).
QSqlDatabase openSeparateConnection(const QString &alias, const QString &name, bool readOnly);

}  // namespace kivo::db
