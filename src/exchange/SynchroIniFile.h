// The synchronisation servers' settings in "Synchro.ini" (per-user settings folder), one section
// per server, and the start-up's load of the server "Default".
//
// Only reading lives here so far; the carry-over of the older [SyncroServer] keys of "kivo.ini"
// into the file comes with the synchronisation client. Until the file has a "Default" server,
// those older keys stand in for it.
#pragma once

#include "common/IniFile.h"

#include <QDate>
#include <QString>

namespace kivo {

struct TSynchroServer {
  QString Name;
  QString Host;
  QString ReferenceFilter;
  QString Category;
  QDate LastTransfer;  // the last complete read-in
  QString Password;    // in plain text; enciphered in the files
  bool ByDefaultReadinListings = true;
  bool ByDefaultReadinAdverts = true;
  bool ByDefaultReadinSales = true;
  bool ByDefaultReadinPhotos = true;
  bool ByDefaultReadinMedia = false;
  bool ByDefaultReadinActivity = false;
  bool ByDefaultReadinMaps = true;
};

class TSynchroINI : public IniFile {
public:
  explicit TSynchroINI(const QString &fileName);
  // The server of that section, missing keys giving the defaults (LastTransfer 20 days back).
  TSynchroServer Server(const QString &name) const;
};

// "Synchro.ini" in the per-user settings folder.
QString SynchroIniFileName();
// The one instance, on SynchroIniFileName(); created on first use.
TSynchroINI &SynchroIni();
void resetSynchroIni();

// The start-up's synchronisation settings: the server "Default" when "Synchro.ini" has one, else
// the older [SyncroServer] keys of "kivo.ini" with the same defaults.
TSynchroServer LoadDefaultSynchroServer();

}  // namespace kivo
