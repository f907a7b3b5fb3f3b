// Where the database aliases point, taken from the workstation's settings in "kivo.ini".
//
// - "KIVO": SQLite file "kivo.db" in the data folder [Setup] DataDir (default <data root>/data/),
//   unless [Database] Engine is "PostgreSQL": then the server named by [Database] Host, Port,
//   Database, User and Password (the password kept scrambled like every settings password).
// - "TMP": always this workstation's own SQLite file "tmp.db" in [Setup] TmpDir (default
//   <data root>/tmp/).
// - "KivoTransfer": the folder <data root>/TransferData/ (made by db::CreateTransferAlias).
// Folders that still hold a Windows path are mapped under the data root like every folder setting.
#pragma once

#include "common/schema/Tables.h"

#include <QString>

namespace kivo {

// The data folder's alias, for the modules that open its tables.
inline const QString &kKivo = schema::kKivoAlias;

struct DataAliasFolders {
  QString dataDir;      // with a trailing "/"
  QString tmpDir;       // with a trailing "/"
  QString transferDir;  // with a trailing "/"; empty when the folder could not be made
  bool postgres = false;
};

// Configures the three aliases from the settings and creates the folders they need.
DataAliasFolders ConfigureDataAliases();

// The alias whose template "tmp1" the report selection "tmp" is refreshed from at start: the
// data folder's own ("KIVO") when the data is a SQLite file in a folder on this machine and holds
// the template; "TMP" (the workstation's copy) when the data lies on a network share or a
// database server, where reading the template at every start would cross the network, or when
// the data holds no template.
QString SelectionTemplateAlias();

}  // namespace kivo
