// Aliases and their connections: "KIVO", "TMP" and "KivoTransfer" configured in code, one
// database connection per alias and thread.
//
//   AliasConfig kivo = AliasConfig::sqlite("/data/kivo.sqlite");
//   configureAlias("KIVO", kivo);          // alias names are matched without regard to case
//   QSqlDatabase db = connection("kivo");  // opened on first use in this thread
//
// Nothing above the dataset layer should call connection(); it is for the layer itself and for
// the few helpers that run one-shot statements.
#pragma once

#include "db/DbError.h"
#include "db/Dialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::db {

struct AliasConfig {
  enum class Kind { SQLite, PostgreSQL, Folder };
  Kind kind = Kind::SQLite;
  QString sqliteFile;  // SQLite: the database file (created when missing, never recreated)
  QString folder;      // the alias's folder (data folder, or the whole alias for Folder)
  QString host;        // PostgreSQL: host name, address or socket folder
  int port = 5432;
  QString database;
  QString user;
  QString password;  // held in memory only; never written into messages or logs
  QString schema;    // PostgreSQL: optional schema placed first on the search path
  int connectTimeoutSeconds = 10;
  int busyTimeoutMs = 10000;  // SQLite: how long a writer waits for another's lock

  static AliasConfig sqlite(const QString &file);
  static AliasConfig postgres(const QString &host, int port, const QString &database, const QString &user,
                              const QString &password = QString());
  static AliasConfig plainFolder(const QString &folder);
};

// Adds or replaces an alias. Open connections of that alias in this thread are closed, so the
// next use opens the new target.
void configureAlias(const QString &alias, const AliasConfig &config);
void removeAlias(const QString &alias);
bool aliasExists(const QString &alias);
// The configuration; DbError NotFound for an unknown alias.
AliasConfig aliasConfig(const QString &alias);
QStringList aliasNames();
// The alias's folder: the configured folder, else the folder of its SQLite file; empty if none.
QString aliasFolder(const QString &alias);

// This thread's connection of the alias, opened on first use. Throws DbError: NotFound for an
// unknown alias or a Folder alias, Connection when the server cannot be reached, Corrupt when a
// SQLite file is not a readable database (the file is left as it is).
//
// A PostgreSQL connection the server ended (it restarted or stopped, or the network went) is
// opened again here, once no transaction is open on it, so the next statement reaches the server
// as it is now. A statement that fails because the connection was lost is run once more on a new
// connection when nothing of it can have taken effect: outside a transaction, a read, or a write
// the server refused by ending the session before running it (SQLSTATE 57P01 to 57P03). Otherwise
// it fails with DbError Connection and kConnectionLostMessage.
QSqlDatabase connection(const QString &alias);
// Opens this thread's connection of the alias now, when the caller can say what it is waiting
// for (start-up's splash); the errors of connection().
void openConnection(const QString &alias);
// Starts opening this thread's connection of a PostgreSQL alias on a thread of its own, so that
// loading the server's client library and the server's answer overlap with what this thread does
// meanwhile (start-up builds its splash). The next connection() of the alias on this thread takes
// that connection, waiting for it if it is not yet open, or raises the error its opening met;
// configuring or closing the alias first lets it go. Nothing for an alias of another kind, or
// where this thread already has the connection or one on its way. True when an opening started:
// then `whenDone`, if given, is called once it has ended, opened or failed, on the opening thread
// (the waiting thread's event loop can be woken from there: start-up repaints its splash meanwhile).
bool openConnectionAhead(const QString &alias, std::function<void()> whenDone = {});
// Where the alias's data lies, for a person: "server <host> port <port> (database <name>)" or the
// SQLite file; never the password.
QString describeTarget(const QString &alias);
Engine engineOf(const QString &alias);
const Dialect &dialectOf(const QString &alias);
// Closes this thread's connection of the alias (all aliases when empty).
void closeConnections(const QString &alias = QString());

// A damaged SQLite file is never written to. A file is damaged once the engine reports it so
// (SQLITE_CORRUPT, SQLITE_NOTADB, "database disk image is malformed") or once it fails the quick
// check, which runs on open only when the file was not closed cleanly (a -wal or -shm left
// behind) or was found damaged before (a "<file>-damaged" marker beside it, written when the
// damage was seen, so a later start does not trust a file that merely closed cleanly). From then
// on every statement that writes is refused with DbError Corrupt naming the file; reads go on, so
// what is still readable can be exported. The judgement holds for every connection of the file in
// this program; a quick check that passes on a later open (the file was repaired or restored)
// removes the marker.
bool isDamaged(const QString &alias);

// Tells open datasets and screens that rows of a table changed. Writes inside a transaction are
// announced when it commits, and forgotten when it rolls back.
class ChangeNotifier : public QObject {
  Q_OBJECT
public:
  static ChangeNotifier &instance();
  // Announces now, or at commit when the alias has a transaction open in this thread.
  void announce(const QString &alias, const QString &table);
Q_SIGNALS:
  // alias and table in upper case
  void tableChanged(const QString &alias, const QString &table);
};

// What a statement lost with its connection says (DbError Connection).
inline const QString kConnectionLostMessage = QStringLiteral(
    "The database server restarted or the connection to it was lost, so the last change was not saved. Please try "
    "again.");

namespace detail {
// Whether `error` of a statement on `db` came from the server ending the connection.
bool connectionLost(const QSqlDatabase &db, const QSqlError &error);
// After a statement on `db` failed with `error`: a new connection of the same alias to run it once
// more on, when the connection was lost and running it again is safe (see connection()); an
// invalid one otherwise. `notRun`: it failed being prepared, so nothing of it ran.
QSqlDatabase reopenForRetry(const QSqlDatabase &db, const QSqlError &error, const QString &statement,
                            bool notRun = false);
// Kivo's shared claim on the data (holdSharedUse) is held on this thread's connection of the
// alias: it is taken again on a connection opened after one was lost.
void noteSharedUse(const QString &alias);
bool reclaimSharedUse(const QString &alias);
// Counts the layer's own schema changes (tables created or dropped), so that kept prepared
// statements are prepared afresh after one.
int schemaGeneration();
void noteSchemaChange();
// Bookkeeping of the transaction guards (see Transaction.h); per alias and thread.
int &transactionDepth(const QString &alias);
// The number of the outermost transaction open on the alias in this thread, 0 when none is open.
// Each outermost transaction gets a number of its own (never reused in the thread), so a cache can
// tell whether what it saw inside a transaction was seen in the one still open.
quint64 transactionSerial(const QString &alias);
void noteOuterTransactionBegun(const QString &alias);
QStringList &pendingAnnouncements(const QString &alias);
// The error of a statement that failed: DbError Corrupt (and the file marked damaged) when a
// SQLite engine reports damage, else DbError General with the engine's text.
DbError statementError(const QSqlDatabase &db, const QSqlError &error, const QString &table);
// DbError Corrupt when `statement` would write to a damaged file; cheap while nothing is damaged.
void checkWritable(const QSqlDatabase &db, const QString &statement, const QString &table = QString());
// How many quick checks this program has run (start-up stays fast: a clean file runs none).
int quickCheckCount();
// While one lives, this thread may write to the alias's damaged SQLite file: only the table
// rebuild, which repairs it, opens one.
class RepairScope {
public:
  explicit RepairScope(const QString &alias);
  ~RepairScope();
  RepairScope(const RepairScope &) = delete;
  RepairScope &operator=(const RepairScope &) = delete;

private:
  QString m_file;
};
// The alias's SQLite file passed a full check after a repair: writes are allowed again and the
// marker beside it goes.
void forgetDamage(const QString &alias);
// A check found the alias's SQLite file damaged: marked as the engine's own report marks it.
void markAliasDamaged(const QString &alias);
}  // namespace detail

}  // namespace kivo::db
