// Record-code counters, alias helpers and one-shot statements of the dataset layer.
//
//   int code = GetNextCodeFromCntFile("KIVO", "Contact", "code");   // 1, 2, 3, ...
//   int n = ExecQuery("UPDATE contact SET status = ? WHERE code = ?", "KIVO", {"B", code});
//   QString ref = GetNewListingRef("A");                              // "A00013" after "A00012"
//
// Record codes live in the table KIVOCOUNTERS of the alias's database, one row per table and
// field (both upper-cased, so "Sales"/"sales" and "code"/"Code" share one counter), holding the
// last code issued. Taking a code is one short atomic step: SQLite takes the write lock first
// (BEGIN IMMEDIATE), PostgreSQL updates the row with UPDATE ... RETURNING; a missing row is
// created from max(field) + 1 of the table inside that same step, so two workstations starting a
// counter at once cannot both issue the first code. When the caller has a transaction open on
// the alias, the step joins it (as a savepoint) and the counter stays locked until it ends.
//
// A counter row that stays locked through three attempts 100 ms apart raises the "Serious Data
// File Error" prompt through the handler the program installs (setDataFileCodeErrorHandler):
// Retry starts three fresh attempts, "Random" gives a random negative code and leaves the
// counter alone. This layer shows nothing itself; src/common wires the handler to the dialogs
// service (installDbPrompts) and src/ui registers the form.
#pragma once

#include "db/Schema.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace kivo::db {

// The name of the counters table (described by counterTableDef()).
inline constexpr const char *counterTableName = "KIVOCOUNTERS";
// TableName Alpha(64), FieldName Alpha(64), LastCode Long; key TableName + FieldName.
TableDef counterTableDef(const QString &alias = QStringLiteral("KIVO"));

// ---- Record codes

// The answer to the "Serious Data File Error" prompt, as the old form's modal result: Ok is the
// "Random" button, Retry the retry button, Closed a window shut any other way (which retries).
enum class CodeErrorResult { Closed, Retry, Ok };

using DataFileCodeErrorHandler =
    std::function<CodeErrorResult(const QString &alias, const QString &table, const QString &field)>;
// Installs the handler that asks the user (empty: none). Returns the previous one.
DataFileCodeErrorHandler setDataFileCodeErrorHandler(DataFileCodeErrorHandler handler);

// Asks the installed handler. Without one there is nobody to ask: DbError Conflict naming the
// locked counter, so a headless run fails clearly instead of spinning.
CodeErrorResult ShowDataFileCodeError(const QString &alias, const QString &table, const QString &field);

// The next code of that table and field (see the top of this file). Throws DbError: NotFound
// whose message names BDESupport when the alias is not a database alias; NotFound naming the
// table or field when either does not exist (no counter row is created then); General when the
// counter would pass the largest 32-bit code. A "Random" answer returns a number between
// -2147483646 and -2; never -1, which callers read as "no code".
int GetNextCodeFromCntFile(const QString &alias, const QString &table, const QString &field);

// Inside a transaction the first code of a counter is taken from its row as above, which the
// transaction then holds (SQLite: the database's write lock; PostgreSQL: the row's lock) until it
// ends: nobody else can take a code of that counter meanwhile. The codes after it are counted on
// here, without a statement each, and the row is written once with the last of them as the
// outermost transaction commits. A savepoint rolled back takes its codes back as the row's update
// would have; a transaction rolled back writes nothing. So the stored counter (its row version too)
// ends as if each code had been written at once.

// Forgets every record-code counter of the alias, so each table's next code is its highest code
// plus one. True when there were none or all are gone; false (logged) when they cannot be cleared.
bool ResetCodeCounters(const QString &alias);

// How long one attempt waits for a counter row another workstation holds, before the pause of
// 100 ms and the next attempt (default 1000 ms). Returns the previous value; for tests.
int setCounterLockWait(int milliseconds);

// ---- Aliases

// True for an alias that holds tables (SQLite or PostgreSQL), false for a plain folder alias
// such as "KivoTransfer" or an unknown name.
bool IsAParadoxAlias(const QString &alias);
// The alias's folder with a trailing "/": the folder of a SQLite alias's file, the folder of a
// folder alias, the data folder configured beside a PostgreSQL alias. Empty when the alias is
// unknown or has no folder (never the file-system root). Never raises.
QString GetBDEAliasPath(const QString &alias);
bool BDEAliasExists(const QString &alias);
// Configures the alias as a SQLite database "<alias in lower case>.sqlite" in `folder`, creating
// the folder. True on success; false (no message) when the folder cannot be made.
bool CreateBDEAlias(const QString &alias, const QString &folder);
// Makes sure the folder alias "KivoTransfer" exists: when it does not, it is configured on
// `dataRoot` + "TransferData" and that folder is created with its parents. An existing alias is
// left as it is. False with `error` filled when the folder cannot be created; the caller shows
// the message (see common/DbPrompts.h).
bool CreateTransferAlias(const QString &dataRoot, QString *error = nullptr);
// The old engine's shared-access switch. Both engines share data between workstations by
// themselves, so it always reads as on, and switching it on does nothing.
bool GetLocalShare();
void SetLocalShare();

// ---- One-shot statements (values bound, never pasted into the text; DbError on failure)

// Shown around ExecQuery's statement (the hourglass); the program installs it, tests need not.
using BusyIndicator = std::function<void(bool busy)>;
BusyIndicator setBusyIndicator(BusyIndicator indicator);

// Runs the statement; the rows it changed.
int ExecQuery(const QString &sql, const QString &alias, const QVariantList &params = {});
// The number of rows the statement returns.
int CountRows(const QString &sql, const QString &alias, const QVariantList &params = {});
// The first field of the first row; a null QVariant when there is no row.
QVariant OpenQueryField(const QString &sql, const QString &alias, const QVariantList &params = {});
// The integer value of a field of the first record (in key order) of a described "KIVO" table.
int GetFieldFromTable_Integer(const QString &table, const QString &field);

// ---- Blank tables and listing references

// Creates a described table of "KIVO" when it is missing; an existing table is never recreated
// or touched. True when it was created; false otherwise, failures included (logged, no message).
bool CopyNewDatFile(const QString &table);
// The next free listing reference for a prefix: the highest LISTINGS.Ref made of the prefix and
// digits, plus one, keeping its width ("A00099" -> "A00100"); "<prefix>00001" when none.
QString GetNewListingRef(const QString &prefix);

namespace detail {
// The transaction guards' calls for the codes held in an open transaction (see above), on this
// thread's connection of the alias. Before the outermost COMMIT: writes each held counter's last
// code (DbError when it cannot; the transaction is then rolled back). A savepoint of `level`
// released or rolled back; the outermost transaction begun or ended.
void writeHeldCodes(const QString &alias);
void heldCodesReleased(const QString &alias, int level);
void heldCodesRolledBack(const QString &alias, int level);
void forgetHeldCodes(const QString &alias);
}  // namespace detail

}  // namespace kivo::db
