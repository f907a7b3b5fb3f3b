// What the settings editor shows and writes: the keys of "kivo.ini" it offers, read with the
// defaults the rest of the program uses, and written back in one fixed order on OK.
//
//   IniSettingsModel m;
//   m.Load(kivoIni());
//   m.setValue("seGalleryZoom", 150);
//   const QStringList missing = m.Save(kivoIni());   // folders that were not written
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <span>

namespace kivo {

class TKivoIni;

// How a setting is read, held and written.
enum class IniSettingKind {
  Text,           // text as typed
  Bool,           // a tick, written "1" / "0"
  Integer,        // a number box
  Item,           // a choice's item number, from 0
  TrueFalse,      // a tick, written "TRUE" / "FALSE"
  FolderChecked,  // a folder, written with a trailing "/" only when it exists (DirOK)
  FolderAsTyped,  // a folder, written as typed
  // Through the objects that own these keys (their setters, their defaults).
  EmailAddress,
  EmailReplyTo,
  EmailServer,
  EmailUser,
  EmailLetVendaraHandle,
  CopyToSelf,
  ShowHelpBalloons,
  RealENZMaxPhotos,
};

struct IniSetting {
  const char *control;  // the editor's control
  const char *section;
  const char *key;
  IniSettingKind kind;
  // Shown when the key is absent and the program has no default of its own for it; nullptr
  // where the program's default (the key catalogue or the owning object) applies.
  const char *editorDefault;
};

// Every setting the editor writes on OK, in the order it writes them. The e-mail password and
// the last backup date are handled apart (see IniSettingsModel).
std::span<const IniSetting> IniSettingsCatalogue();
const IniSetting *FindIniSetting(const QString &control);

// "TRUE" or "FALSE".
QString Boolean2String(bool value);

// Appends a trailing "/" (a backslash to a drive path written with backslashes) to `dir` (in place) and tells whether
// that folder exists; a missing one is appended to `missing`. Drive paths ("c:\pics1") are looked up where the settings
// map them. An empty text means "no folder" and is not missing.
bool DirOK(QString &dir, QStringList &missing);

// Whether the folder a folder setting names exists (drive paths mapped); false for an empty text.
bool FolderExists(const QString &dir);

// Why the desktop mail program cannot be used to send e-mail, or an empty text when it can: the
// program "xdg-email" must be on the PATH and the desktop must name a handler of mailto links
// ("xdg-mime query default x-scheme-handler/mailto").
QString DesktopMailProgramProblem();

class IniSettingsModel {
public:
  // Reads every setting as stored (folders too: a drive path stays one); an absent key gets the
  // default the program itself uses when reading it, so writing it back changes nothing.
  // A branded-reports folder that is not set is proposed as the reports folder plus "branded/";
  // nothing is created here.
  void Load(const TKivoIni &ini);

  // QString, bool or int by the setting's kind; an invalid QVariant for an unknown control.
  QVariant value(const QString &control) const;
  void setValue(const QString &control, const QVariant &value);

  // [KivoUtil] LastBackup as stored; clearing it deletes the key on Save.
  QString LastBackup() const { return m_lastBackup; }
  void ClearLastBackup() { m_lastBackup.clear(); }

  // The stored password is never read into the model: it is replaced only when a new one is set.
  bool PasswordStored() const { return m_passwordStored; }
  void SetNewPassword(const QString &password);
  bool PasswordEdited() const { return m_passwordEdited; }

  // The proposed branded-reports folder (empty when the setting was already set).
  QString ProposedBrandedFolder() const { return m_brandedProposal; }

  // Writes every setting in the catalogue's order, the last backup date and the password when
  // they changed. An absent key whose default belongs to the installation (program or data folder,
  // the installation's mail server) is written only when changed. Creates the proposed branded-reports folder (with its
  // parents) first when it is still the value. Returns the folders that do not exist and were therefore not written.
  QStringList Save(TKivoIni &ini) const;

private:
  std::map<QString, QVariant> m_values;
  std::map<QString, QVariant> m_loaded;  // absent keys whose default follows the installation, as shown
  QString m_lastBackup;
  bool m_lastBackupStored = false;
  bool m_passwordStored = false;
  bool m_passwordEdited = false;
  QString m_newPassword;
  QString m_brandedProposal;
};

// The closing message of Save when folders were missing.
QString MissingFoldersMessage(const QStringList &missing);

}  // namespace kivo
