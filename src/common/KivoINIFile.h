// The workstation's settings object on "kivo.ini", the catalogue of its keys, and where the
// system's files live.
//
// Where files live (the same for Kivo and KivoUtil, which share these files):
// - Config folder, holding "kivo.ini" and "Screen.ini": $KIVO_CONFIG_DIR when set, else
//   ~/.config/Kivo/ (the generic config location plus "Kivo", not the per-application one, so both
//   programs find the same files).
// - Data root: $KIVO_DATA_ROOT when set, else ~/Kivo/. Windows folders map under it
//   (MapWindowsPath): "c:\pics1\media\" is <root>/pics1/media/, "c:\vendra\reports\" is
//   <root>/vendra/reports/, another drive keeps its letter ("d:\photos" is <root>/d/photos), and
//   the floppy "a:\" is the removable-media folder ($KIVO_REMOVABLE_DIR, else <root>/removable/).
//   Stored values that still hold a drive path are mapped the same way when read. Each mapped part
//   matches an existing folder without regard to case, so "c:\Vendra\Buttons" and
//   "c:\vendra\reports" share one "vendra" folder.
// - Program folder (GetProgramDir): the executable's folder; read-only once installed. It holds
//   what ships with the program: the button pictures ("buttons/"), the blank tables and the
//   installation's defaults "defaults.ini" (DefaultsIniFileName; share/kivo/ in the sources).
// - What the old program kept writable in its program folder lives elsewhere: "Screen.ini" in the
//   config folder; the proposed data folder ("data"), the database engine's private folder
//   ("PRIV") and the presentations folder ("Presentations") under the data root
//   (DataRootFolder()).
// - Per-user folders ("Vendra/Settings/", "Vendra/Temp/" and the private work folders), created
//   when absent, below UserDataFolder() (PrivateFolder.h): $KIVO_CONFIG_DIR/Vendra/ when that is
//   set, so a workstation run on settings of its own keeps them with its kivo.ini; else the
//   generic application-data location (~/.local/share) plus "Vendra/".
//
// Folder getters return the folder with a trailing "/"; an empty value gives a lone "/", the
// contract callers test for "not set" (see IsUnsetFolder).
#pragma once

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"

#include <QString>

#include <memory>
#include <span>
#include <stdexcept>

namespace kivo {

// Raised when a folder the settings promise cannot be created.
class SettingsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// --- Where files live ---
QString ConfigDir();             // with a trailing "/"
QString KivoIniFileName();       // ConfigDir() + "kivo.ini"
QString ScreenIniFileName();     // ConfigDir() + "Screen.ini"
QString DataRootFolder();        // with a trailing "/"
QString RemovableMediaFolder();  // with a trailing "/"
// The installation's defaults ("defaults.ini"): $KIVO_DEFAULTS_FILE when set, else beside the
// program, else <program>/../share/kivo/defaults.ini; empty when there is none.
QString DefaultsIniFileName();
// A Windows drive path as a folder under the data root (see above); any other text only has its
// "\" turned into "/". Case of mapped parts follows existing folders.
QString MapWindowsPath(const QString &path);
// The folder-getter rule: mapped, with a trailing "/" ("" gives "/").
QString AsFolder(const QString &value);
inline bool IsUnsetFolder(const QString &folder) { return folder == QLatin1String("/"); }

// --- The catalogue of "kivo.ini" as the main program reads it ---
enum class IniType { Text, Integer, Bool, Folder, Date, TrueFalse };

struct IniEntry {
  const char *section;
  const char *key;
  IniType type;
  // The reading part's default, as the Windows program gave it; nullptr when there is none.
  // "{program}" and "{data}" stand for the program folder and the data root.
  const char *def;
};

std::span<const IniEntry> IniCatalogue();
const IniEntry *FindIniEntry(const QString &section, const QString &key);
// The default of a catalogued key in this system's terms: folders mapped with a trailing "/",
// "{program}" and "{data}" resolved; empty for keys without one.
QString IniDefault(const QString &section, const QString &key);

// --- The settings object ---
class TKivoIni : public IniFile {
public:
  // On the given file; the global instance uses KivoIniFileName().
  explicit TKivoIni(const QString &fileName);
  ~TKivoIni() override;

  static QString GetProgramDir();

  bool GetAutoRefreshLookupLists() const;
  bool SetAutoRefreshLookupLists(bool value);
  QString GetReportsDirFirst() const;
  QString GetButtonsDir() const;
  QString GetCustomReportsDir() const;
  TIniSettingsEmail &GetEmail() const;
  TIniSettingsEmail &Email() const { return GetEmail(); }
  bool GetCopyToSelf() const;
  bool SetCopyToSelf(bool value);
  int GetZoom() const;
  int GetImagesColumn() const;
  bool GetDontChangeAdverts() const;
  bool SetDontChangeAdverts(bool value);
  bool GetOverwriteIfPresent() const;
  bool SetOverwriteIfPresent(bool value);
  QString GetMediaDir() const;
  QString GetPicturesDir() const;
  int GetRealENZMaxPhotos() const;
  bool SetRealENZMaxPhotos(int value);
  QString GetAllvaneDoctypeURL() const;
  QString GetAllvaneRegionListHost() const;
  QString GetReportsDir() const;
  bool GetUseOutlook() const;
  // The web folder the Learning Centre fetches its guide list and guides from.
  QString GetTrainingWebFolder() const;
  bool GetShowHelpBalloons() const;
  bool SetShowHelpBalloons(bool value);
  int GetSalesSuburbs() const;
  QString GetWPDir() const;
  // Created with all missing parents; raise SettingsError when that fails.
  QString GetUserSettingsDir() const;
  QString GetUserTempDir() const;

  // Typed reads of catalogued keys with the catalogue's default.
  QString ReadCataloguedString(const QString &section, const QString &key) const;
  int ReadCataloguedInteger(const QString &section, const QString &key) const;
  bool ReadCataloguedBool(const QString &section, const QString &key) const;
  QString ReadCataloguedFolder(const QString &section, const QString &key) const;

private:
  std::unique_ptr<TIniSettingsEmail> m_email;
};

// --- A settings file that cannot be read ---
// What CheckSettingsFile found.
struct SettingsFileCheck {
  enum class Result {
    Fine,        // missing, or settings text: nothing done
    KeptAside,   // not settings: renamed to `keptAs`, so a new file starts empty
    Unreadable,  // cannot be opened or read (permissions): left as it is
    NotMovable,  // not settings, and renaming it failed: left as it is
  };
  Result result = Result::Fine;
  QString problem;  // why it is not settings, or the system's error
  QString keptAs;   // KeptAside: the new name, "<file>.bad-yyyyMMdd-HHmmss" (then "-2", "-3"...)
  QString message;  // what the user was told; empty for Fine
};
// Checks a settings file before anything reads it. One that is not settings (SettingsTextProblem)
// is never taken as empty settings: it is renamed aside and the user told which file could not be
// read and where it is kept. One that cannot be opened is left where it is and the user told; so is
// one that cannot be renamed. The message goes through the dialogs service.
SettingsFileCheck CheckSettingsFile(const QString &fileName);
// Start-up's check of "kivo.ini" before the first read of it: false when the start must stop
// (the file is there but cannot be read or kept aside); after a file was kept aside the settings
// object is reopened on the new, empty file, so the start-up asks for the data folder again.
bool CheckKivoIni();

// The one settings object, created on first use on KivoIniFileName() (or by the start-up).
TKivoIni &kivoIni();
// Frees the instance; the next kivoIni() opens the file again (tests, after changing the folders).
void resetKivoIni();

}  // namespace kivo
