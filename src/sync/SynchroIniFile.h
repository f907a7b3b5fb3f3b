// The synchronisation servers' settings in "Synchro.ini" (per-user settings folder), one section
// per server, and the start-up's load of the server "Default".
//
// Each server's password is kept in the user's keyring (common/SettingsSecrets.h); one an older
// copy left enciphered in either file (EncryptToHexString) moves there when it is first read.
// Without a keyring the file holds it enciphered, never in clear text, and is written readable by
// its owner only: the cipher keeps the password from a glance, not from someone who can read the
// file. RunSynchroCarryOver() carries the older [SyncroServer] keys of
// "kivo.ini" into a server "Default"; until it has run, those older keys stand in for it.
#pragma once

#include "common/IniFile.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kivo {

struct TSynchroServer {
  QString Name;
  QString Host;
  QString ReferenceFilter;
  QString Category;
  QDate LastTransfer;  // the last complete read-in
  QString Password;    // in plain text; in the keyring (without one, enciphered in the files)
  bool ByDefaultReadinListings = true;
  bool ByDefaultReadinAdverts = true;
  bool ByDefaultReadinSales = true;
  bool ByDefaultReadinPhotos = true;
  bool ByDefaultReadinMedia = false;
  bool ByDefaultReadinActivity = false;
  bool ByDefaultReadinMaps = true;
};

class TSynchroINISetting;

class TSynchroINI : public IniFile {
public:
  explicit TSynchroINI(const QString &fileName);
  // The server of that section, missing keys giving the defaults (LastTransfer 20 days back).
  // Reads the password too, which can move it from the file into the keyring.
  TSynchroServer Server(const QString &name);
  // The server's keys one by one, through the global SynchroIni(); the file is not touched.
  TSynchroINISetting Setting(const QString &name) const;
};

// One server of SynchroIni() by its section name: a read and a write per key, reads giving the
// defaults of missing keys, the password deciphered on reading and enciphered on writing. A write
// that fails raises SettingsError with the file's reason.
class TSynchroINISetting {
public:
  explicit TSynchroINISetting(QString name = QString()) : m_name(std::move(name)) {}
  const QString &Name() const { return m_name; }

  QString Host() const;
  void SetHost(const QString &value);
  QString ReferenceFilter() const;
  void SetReferenceFilter(const QString &value);
  QString Category() const;
  void SetCategory(const QString &value);
  // Now minus 20 days when missing or not a date.
  QDate LastTransfer() const;
  void SetLastTransfer(const QDate &value);
  QString Password() const;
  void SetPassword(const QString &value);
  bool ByDefaultReadinListings() const;
  void SetByDefaultReadinListings(bool value);
  bool ByDefaultReadinAdverts() const;
  void SetByDefaultReadinAdverts(bool value);
  bool ByDefaultReadinSales() const;
  void SetByDefaultReadinSales(bool value);
  bool ByDefaultReadinPhotos() const;
  void SetByDefaultReadinPhotos(bool value);
  bool ByDefaultReadinMedia() const;
  void SetByDefaultReadinMedia(bool value);
  bool ByDefaultReadinActivity() const;
  void SetByDefaultReadinActivity(bool value);
  bool ByDefaultReadinMaps() const;
  void SetByDefaultReadinMaps(bool value);
  // The SHA-256 fingerprint (hex) of the server certificate accepted at the first encrypted
  // connection; empty when none was.
  QString CertificateSha256() const;
  void SetCertificateSha256(const QString &value);

private:
  QString m_name;
};

// "Synchro.ini" in the per-user settings folder.
QString SynchroIniFileName();
// The one instance, on SynchroIniFileName(); created on first use.
TSynchroINI &SynchroIni();
void resetSynchroIni();

// The start-up's synchronisation settings: the server "Default" when "Synchro.ini" has one, else
// the older [SyncroServer] keys of "kivo.ini" with the same defaults.
TSynchroServer LoadDefaultSynchroServer();

// The carry-over of the older single server: when `ini` has a server "Default", only its empty
// reference filter is filled from [SyncroServer] of `kivo` when both name the same host (any
// case); otherwise "Default" is made from [SyncroServer] key by key (the password enciphered
// again) and [SyncroServer] DefaultServer = "Default" is written. SettingsError when a key cannot
// be written.
void SynchroCarryOver(TSynchroINI &ini, IniFile &kivo);
// SynchroCarryOver on SynchroIni() and "kivo.ini", once per program run; the synchronisation
// screens call it before they read any server.
void RunSynchroCarryOver();
// The start-up's call of RunSynchroCarryOver: a settings file that cannot be written is named in
// a message and the program goes on (the older keys stand in until a later start).
void RunSynchroCarryOverAtStart();
// [SyncroServer] LastTransfer of "kivo.ini" as the older releases wrote it: the program's own
// formats ("dd/MM/yyyy", with "h:nnam/pm" or a 24-hour time, seconds optional), then ISO 8601;
// never the locale's. Invalid when it is none of them.
QDateTime ReadCarriedLastTransfer(const QString &text);

}  // namespace kivo
