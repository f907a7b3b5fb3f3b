// The registration of every table description of "KIVO" and "TMP".
#include "common/schema/Tables.h"

namespace kivo::schema {

QList<db::TableDef> registeredTables() { return coreTables() + codeTables() + otherTables() + tmpTables(); }

void registerTables() {
  // The registry replaces a description of the same name, so a second call changes nothing.
  for (const db::TableDef &t : registeredTables())
    db::registry().add(t);
}

}  // namespace kivo::schema
