// Where the database aliases point, taken from the workstation's settings in "kivo.ini".
//
// - "KIVO": SQLite file "kivo.db" in the data folder [Setup] DataDir (default <data root>/data/),
//   unless [Database] Engine is "PostgreSQL": then the server named by [Database] Host (default
//   "localhost"; a folder is a Unix socket folder), Port (5432), Database ("kivo"), User ("kivo")
//   and Password (see DatabasePassword).
// - "TMP": always this workstation's own SQLite file "tmp.db" in [Setup] TmpDir (default
//   <data root>/tmp/).
// - "KivoTransfer": the folder <data root>/TransferData/ (made by db::CreateTransferAlias).
// Folders that still hold a Windows path are mapped under the data root like every folder setting.
#pragma once

#include "common/schema/Tables.h"

#include <QString>

namespace kivo {

class IniFile;
class TKivoIni;

// [Database] Password as the settings file holds it. Whoever sets up an office types the password
// in plain text; the program moves it into the keyring at its next start, or where there is none
// stores it scrambled, with a marker that tells the stored form from a typed one:
// - "scrambled:" followed by EncryptToHexString of the password: the stored form, always written.
// - "plain:" followed by the password: the password as it stands (for one that looks like the
//   form below, or that itself begins with "scrambled:").
// - Upper-case hexadecimal digits alone (an even number) that unscramble to text without control
//   characters: the form the program stored before the marker existed, still read, never rewritten
//   (if it was in fact a password typed in plain text, its text is not lost).
// - Anything else, including "": the password in plain text.
inline constexpr QLatin1StringView kScrambledPasswordMarker{"scrambled:"};
inline constexpr QLatin1StringView kPlainPasswordMarker{"plain:"};

struct SettingsPassword {
  QString plain;           // the password itself
  bool plainText = false;  // held in plain text: to be stored scrambled
};
SettingsPassword ReadSettingsPassword(const QString &stored);
// The stored form of a password: "scrambled:" + hex; "" for "".
QString ScrambledSettingsPassword(const QString &plain);
// A password of the settings file stored in the forms above, kept in the user's keyring
// (SettingsSecrets.h): one found in the file (typed in plain text, or scrambled with the marker)
// moves there at once. Without a keyring one held in plain text is written back scrambled at once
// (a failed write is logged and the password still used); the old bare scramble stays in the file
// either way.
QString SettingsPasswordSecret(IniFile &ini, const QString &section, const QString &key);
// [Database] Password of the settings (SettingsPasswordSecret).
QString DatabasePassword(TKivoIni &ini);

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
