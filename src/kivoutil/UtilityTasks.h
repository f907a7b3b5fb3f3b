// KivoUtil's work without a window: the switches, the clean-up of counters, work and lock files,
// the guard against a running Kivo, and the full rebuild with its log.
#pragma once

#include "db/Schema.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivo::db {
class MaintenanceLock;
}

namespace kivo::kivoutil {

// "/rr" (upgrade the table formats) and "/ri" (rebuild and reindex), found in any case anywhere
// in an argument; both may be given.
struct Switches {
  bool upgrade = false;
  bool reindex = false;
};
Switches ParseSwitches(const QStringList &arguments);

// The program folder's stand-in: a folder under the data root for what KivoUtil keeps ("NewDat",
// "indexlog.txt", "ReIndex", "priv"), with a trailing "/".
QString DefaultProgramFolder();
// "KivoUtilBackup.ini" in the workstation's config folder.
QString BackupSettingsFile();

// Resets the alias's record-code counters, so codes go on from each table's highest plus one.
// False when the alias is not a database alias or the counters could not be cleared.
bool DeleteCounterFiles(const QString &alias);
// Deletes the old engine's work files in the data folder ("Backup.*", "*.Val", "resttem*.*",
// "letters.*", "appttemp.*", "ProcHelp.*", "LetTmp.*", "Verify.*", "TranHist.*"), matched in any
// case. A database file and its -wal, -shm and -journal files are never touched. Failures are
// ignored; returns the files deleted.
QStringList DeleteWorkFiles(const QString &dataFolder);
// Deletes "Paradox.lck" and "Pdoxusrs.lck" (any case) in the folder; the paths that could not be
// deleted.
QStringList DeleteLockFiles(const QString &folder);

// True when a Kivo uses the data: one on this machine answers on its socket, or (PostgreSQL)
// another workstation holds its claim. Otherwise `lock` holds the data for the caller until it
// goes.
bool IsMainProgramRunning(const QString &dataFolder, std::unique_ptr<db::MaintenanceLock> &lock);

// One log line: the table name right-aligned in 28 characters, a blank and the message; a longer
// name is written whole.
QString LogLine(const QString &table, const QString &message);
// What a verify level says.
QString VerifyMessage(db::VerifyLevel level);
inline const QString kRebuildSucceeded = QStringLiteral("Rebuild was successful.");
inline const QString kRebuildFailed = QStringLiteral("Rebuild was not successful.");

// The tables of a full run on the alias: every live table, and the described ones it lacks.
QStringList TablesOfAlias(const QString &alias);
// Verifies and rebuilds one table, adding its log lines. True when it ended clean.
bool RebuildOneTable(const QString &alias, const QString &table, QStringList &log);
// Rebuilds every table in turn; a table that fails is logged and the run goes on. `progress` is
// told each table before its turn and may answer false to stop. Returns the log lines.
QStringList RebuildAllTables(const QString &alias, const QStringList &tables,
                             const std::function<bool(int index, const QString &table)> &progress = {});
// True when the alias's data carries a schema version newer than this program's: it is refused.
bool DataNewerThanProgram(const QString &alias);
// The code rows the product adds after an upgrade (TENURE "U", LSTAT "Q", "L" and "B"), each
// inserted with a new code when no row has its TypeID and Short (exactly); returns how many.
int AddMissingCodeRows();
// Replaces the described table of "KIVO" by a blank one with its blank rows, in one step: the old
// table goes only with the new one in place.
void RestoreBlankTable(const QString &table);
// The rows a table holds (0 when it is missing).
qint64 TableRowCount(const QString &alias, const QString &table);

// Writes the log lines to the file, replacing it. False when it cannot be written.
bool SaveLog(const QString &file, const QStringList &lines);

}  // namespace kivo::kivoutil
