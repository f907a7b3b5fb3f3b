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
// What the verify checked on its engine, as a sentence: SQLite's check of the table and its
// indexes, PostgreSQL's amcheck on each index, each with a read of every row, or that read alone
// and why; empty when nothing was checked (no such table, no description).
QString VerifyMethodMessage(const db::TableVerify &verify);
inline const QString kRebuildSucceeded = QStringLiteral("Rebuild was successful.");
inline const QString kRebuildFailed = QStringLiteral("Rebuild was not successful.");

// The tables of a full run on the alias: every live table, and the described ones it lacks.
QStringList TablesOfAlias(const QString &alias);
// What a run says when the data cannot be opened for a check.
inline const QString kCannotCheckAdvice = QStringLiteral(
    "Nothing was checked or repaired. Restore the data from a backup with \"Restore\" in Vendara Datafile "
    "Utilities; the damaged file is left as it is.");
// The log lines of a run whose data could not be opened: the engine's message and what to do.
QStringList CannotCheckLog(const QString &alias, const QString &error);
// The end of a full run: the whole data file's check (db::settleWholeFile); a file still damaged
// after every table had its turn (a table is still unreadable) is logged with what to do. False
// when it is.
bool FinishRun(const QString &alias, QStringList &log);
// Asks whether to cut the table's text values that are longer than their fields' widths; each
// cut value is logged whole first, values kept are logged as kept. False when the cut failed.
bool OfferToCutOverlongText(const QString &alias, const QString &table, const QList<db::OverlongText> &overlong,
                            QStringList &log);
// Offers to recover the rows of a SQLite table that can still be read (db::salvageTable); the log
// says how many came back, what was lost and where the damaged file was kept. True only when
// nothing was lost.
bool OfferToSalvage(const QString &alias, const QString &table, QStringList &log);
// Verifies and rebuilds one table, adding its log lines (over-long text is offered to be cut once
// the table stands). True when it ended clean.
bool RebuildOneTable(const QString &alias, const QString &table, QStringList &log);
// Rebuilds every table in turn; a table that fails is logged and the run goes on, and the run ends
// with FinishRun. `progress` is told each table before its turn and may answer false to stop.
// Returns the log lines.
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
