// KivoUtil's work without a window.
#include "kivoutil/UtilityTasks.h"

#include "common/BlankTables.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/SingleInstance.h"
#include "common/schema/Tables.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/MaintenanceLock.h"
#include "db/Table.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace kivo::kivoutil {

// Carries out the maintenance jobs behind the utilities window: clearing counters, work and lock
// files, guarding against a running Kivo, rebuilding tables and putting blank ones in their place.
// A full rebuild goes through RebuildAllTables, which gives each table to RebuildOneTable and
// closes with FinishRun, all adding to one list of log lines that SaveLog can write.
// RebuildOneTable may pass on to OfferToSalvage for unreadable rows or to OfferToCutOverlongText
// for long values, and those two ask the user. Apart from the guard, the jobs do not check for a
// running Kivo themselves, so the caller does that first.
Switches ParseSwitches(const QStringList &arguments) {
  Switches s;
  for (const QString &a : arguments) {
    // A switch once found stays set whatever follows, and one argument can set both: "/RR/ri"
    // turns on upgrade and reindex.
    s.upgrade = s.upgrade || a.contains(QLatin1String("/rr"), Qt::CaseInsensitive);
    s.reindex = s.reindex || a.contains(QLatin1String("/ri"), Qt::CaseInsensitive);
  }
  return s;
}

QString DefaultProgramFolder() { return DataRootFolder() + QStringLiteral("KivoUtil/"); }

QString BackupSettingsFile() { return ConfigDir() + QStringLiteral("KivoUtilBackup.ini"); }

bool DeleteCounterFiles(const QString &alias) {
  // An alias without a path ends here, before any counter is touched.
  if (!db::IsAParadoxAlias(QStringLiteral("KIVO")) || db::GetBDEAliasPath(alias).isEmpty())
    return false;
  return db::ResetCodeCounters(alias);
}

namespace {

// Protects live data from the wildcards of DeleteWorkFiles: "Backup.db" and "Backup.db-wal" both
// fit "Backup.*" and must stay. The suffix tests after the pattern also keep the side files of a
// database with another extension, such as "Backup.dat-wal".
bool isDatabaseFile(const QString &name) {
  static const QRegularExpression database(QStringLiteral("\\.(db|sqlite|sqlite3)(-wal|-shm|-journal)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
  return database.match(name).hasMatch() || name.endsWith(QLatin1String("-wal"), Qt::CaseInsensitive) ||
         name.endsWith(QLatin1String("-shm"), Qt::CaseInsensitive) ||
         name.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive);
}

// Matches names by regular expression and not by QDir's own filters, so that case is ignored on
// file systems that tell it apart. The result holds full paths in the order of the patterns.
QStringList matchingFiles(const QString &folder, const QStringList &patterns) {
  QStringList out;
  // An empty path would make QDir look in the current directory, and the callers delete what is
  // returned here.
  if (folder.isEmpty())
    return out;
  QDir dir(folder);
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &pattern : patterns) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    // A name can fit two patterns, as "Backup.Val" fits "Backup.*" and "*.Val"; it is listed once,
    // so a caller does not try to delete it twice.
    for (const QString &name : names)
      if (re.match(name).hasMatch() && !out.contains(dir.filePath(name)))
        out << dir.filePath(name);
  }
  return out;
}

}  // namespace

QStringList DeleteWorkFiles(const QString &dataFolder) {
  static const QStringList patterns{
      QStringLiteral("Backup.*"),  QStringLiteral("*.Val"),      QStringLiteral("resttem*.*"),
      QStringLiteral("letters.*"), QStringLiteral("appttemp.*"), QStringLiteral("ProcHelp.*"),
      QStringLiteral("LetTmp.*"),  QStringLiteral("Verify.*"),   QStringLiteral("TranHist.*")};
  QStringList deleted;
  // The name is tested before the removal, and a file that could not be removed is simply left out
  // of the result.
  for (const QString &file : matchingFiles(dataFolder, patterns))
    if (!isDatabaseFile(QFileInfo(file).fileName()) && QFile::remove(file))
      deleted << file;
  return deleted;
}

QStringList DeleteLockFiles(const QString &folder) {
  QStringList failed;
  for (const QString &file : matchingFiles(folder, {QStringLiteral("Paradox.lck"), QStringLiteral("Pdoxusrs.lck")}))
    if (!QFile::remove(file))
      failed << file;
  return failed;
}

// Looks for a Kivo on this machine first and then tries the maintenance lock, which also shows use
// from elsewhere. False does not prove that the lock is held: without the alias, or when the data
// cannot be reached, `lock` stays as the caller passed it.
bool IsMainProgramRunning(const QString &dataFolder, std::unique_ptr<db::MaintenanceLock> &lock) {
  if (IsKivoRunning(dataFolder))
    return true;
  if (!db::aliasExists(QStringLiteral("KIVO")))
    return false;
  auto taken = std::make_unique<db::MaintenanceLock>(QStringLiteral("KIVO"));
  try {
    // A lock that is refused means someone else is using the data, which counts as a running Kivo.
    if (!taken->tryAcquire())
      return true;
  } catch (const db::DbError &e) {
    // Data that cannot be reached is no sign of a Kivo: the command itself reports it.
    qWarning("Maintenance lock not taken: %s", qPrintable(e.message()));
    return false;
  }
  // Handed over only once acquired, so the caller is not given a lock object that failed to take
  // hold.
  lock = std::move(taken);
  return false;
}

QString LogLine(const QString &table, const QString &message) {
  // The positive width pads on the left: "CODEDATA" has 8 characters and gets 20 blanks before it.
  // An empty table name gives 28 blanks, which keeps the messages in one column.
  return QStringLiteral("%1 %2").arg(table, 28).arg(message);
}

// "Verification Successful" says here that the check ran, not that the table is sound; the second
// sentence carries the finding, and only Clean means no errors.
QString VerifyMessage(db::VerifyLevel level) {
  switch (level) {
  case db::VerifyLevel::Clean: return QStringLiteral("Verification Successful. Table has no errors.");
  case db::VerifyLevel::Repairable: return QStringLiteral("Verification Successful. Verification completed.");
  case db::VerifyLevel::Unfinished:
    return QStringLiteral("Verification Successful. Verification could not be completed.");
  case db::VerifyLevel::RowsUnreadable:
    return QStringLiteral("Verification Successful. Table must be rebuild manually.");
  case db::VerifyLevel::NoDescription: return QStringLiteral("Verification Successful. Table cannot be rebuilt.");
  }
  // Reached by a level that has no case above.
  return QStringLiteral("Verification unsuccessful.");
}

QString VerifyMethodMessage(const db::TableVerify &verify) {
  if (verify.method.isEmpty())
    return QString();
  // A method that starts with "full read" already names the reading of the rows, so the sentence
  // does not mention it a second time.
  if (verify.method.startsWith(QLatin1String("full read")))
    return QStringLiteral("Checked by a %1.").arg(verify.method);
  return QStringLiteral("Checked by %1 and a full read of the rows.").arg(verify.method);
}

QStringList TablesOfAlias(const QString &alias) {
  QStringList out;
  for (const QString &live : db::liveTableNames(alias)) {
    const db::TableDef *t = db::registry().find(live);
    // A live table takes its described name only if the description belongs to this alias; one
    // described under another alias keeps its live name.
    out << (t && t->alias().compare(alias, Qt::CaseInsensitive) == 0 ? t->name() : live);
  }
  // Described tables that are not live are added after the live ones, so a full run comes to them
  // too. The comparison ignores case, or a table spelled differently would be listed twice.
  for (const db::TableDef &t : db::registry().tablesOf(alias))
    if (!out.contains(t.name(), Qt::CaseInsensitive))
      out << t.name();
  return out;
}

QStringList CannotCheckLog(const QString &alias, const QString &error) {
  return {LogLine(alias, QStringLiteral("The data cannot be opened for a check: ") + error),
          LogLine(alias, kCannotCheckAdvice)};
}

bool FinishRun(const QString &alias, QStringList &log) {
  QStringList problems;
  try {
    problems = db::settleWholeFile(alias);
  } catch (const db::DbError &e) {
    // A check that throws counts as a problem like those it returns, so the run cannot end as
    // sound when the file was not checked.
    problems << e.message();
  }
  if (problems.isEmpty())
    return true;
  for (const QString &p : std::as_const(problems))
    log << LogLine(alias, p);
  log << LogLine(alias, QStringLiteral("The data file is still damaged, so Vendara will not write to it: restore it "
                                       "from a backup with \"Restore\" in Vendara Datafile Utilities."));
  return false;
}

bool OfferToCutOverlongText(const QString &alias, const QString &table, const QList<db::OverlongText> &overlong,
                            QStringList &log) {
  QStringList found;
  for (const db::OverlongText &o : overlong)
    found << QStringLiteral("%1 rows hold a %2 longer than its width of %3 characters")
                 .arg(o.rows)
                 .arg(o.field)
                 .arg(o.width);
  const QString question =
      QStringLiteral(
          "%1: %2.\n\nCut these values to the width of their fields? Each value is written whole to the "
          "log first.\n\nNo keeps them whole: the fields hold them as wider fields would, and Vendara "
          "shows and prints them cut.")
          .arg(table, found.join(QStringLiteral("; ")));
  // No is the default answer, so the values are cut only on a deliberate Yes.
  if (messageDlg(question, MsgType::Confirmation, YesNo, QString(), No) != Yes) {
    for (const QString &f : std::as_const(found))
      log << LogLine(table, f + QStringLiteral(": kept whole"));
    // Keeping the values is a valid choice and not a failure, so the table still counts as done.
    return true;
  }
  try {
    for (const db::CutText &c : db::cutOverlongText(alias, table))
      log << LogLine(table,
                     QStringLiteral("%1 of the row with %2 cut to its width; it was: %3").arg(c.field, c.row, c.value));
    return true;
  } catch (const db::DbError &e) {
    log << LogLine(table, QStringLiteral("The long values could not be cut: ") + e.message());
    return false;
  }
}

bool OfferToSalvage(const QString &alias, const QString &table, QStringList &log) {
  if (messageDlg(QStringLiteral("Rows of %1 cannot be read.\n\nRecover every row that can still be read into a "
                                "rebuilt %1? The damaged data file is copied beside it first and kept until you "
                                "delete it.\n\nNo leaves %1 as it is, to be restored from a backup.")
                     .arg(table),
                 MsgType::Confirmation, YesNo, QString(), No) != Yes) {
    log << LogLine(table, QStringLiteral("Left as it is: restore it from a backup"));
    // The table is still unreadable, so declining is a failure, unlike declining the cut in
    // OfferToCutOverlongText.
    return false;
  }
  const db::TableRebuild s = db::salvageTable(alias, table);
  if (!s.ok) {
    log << LogLine(table, QStringLiteral("The readable rows could not be recovered: ") + s.message);
    return false;
  }
  log << LogLine(table, QStringLiteral("%1 rows recovered into the rebuilt table").arg(s.rows));
  for (const QString &range : s.lost)
    log << LogLine(table, QStringLiteral("Rows that could not be read are lost: ") + range);
  // The count is an upper limit, hence "At most"; the ranges logged above say where the rows were.
  if (s.lostRows > 0)
    log << LogLine(table,
                   QStringLiteral("At most %1 rows lost; restore them from a backup if you have one").arg(s.lostRows));
  log << LogLine(table, QStringLiteral("The damaged file is kept as %1: delete it once you have checked the recovered "
                                       "rows")
                            .arg(s.keptFile));
  // Rows lost make the run a failure to look into, even with the table standing again.
  return s.lostRows == 0;
}

bool RebuildOneTable(const QString &alias, const QString &table, QStringList &log) {
  db::TableRebuild r;
  try {
    r = db::rebuildTable(alias, table);
  } catch (const db::DbError &e) {
    // The exception is turned into an ordinary failed result, so the logging below serves both
    // kinds of failure.
    r.ok = false;
    r.message = e.message();
  }
  // `before` is the state found ahead of the rebuild. Its findings are logged even when the
  // rebuild then succeeds, so the log shows what was wrong.
  if (r.before.level != db::VerifyLevel::Clean) {
    log << LogLine(table, VerifyMessage(r.before.level));
    for (const QString &p : std::as_const(r.before.problems))
      log << LogLine(table, p);
  }
  if (r.before.method.startsWith(QLatin1String("full read")))
    log << LogLine(table, VerifyMethodMessage(r.before));
  if (r.refused > 0)
    log << LogLine(
        table,
        QStringLiteral("%1 rows refused by a unique key were kept in the table %2").arg(r.refused).arg(r.sideTable));
  log << LogLine(table, r.ok ? kRebuildSucceeded : kRebuildFailed);
  if (!r.ok && !r.message.isEmpty())
    log << LogLine(table, r.message);
  // Salvage is offered only on SQLite and only for unreadable rows. Its answer replaces the failed
  // one: a table recovered without loss counts as clean although the rebuild before it failed.
  if (!r.ok && r.before.level == db::VerifyLevel::RowsUnreadable && db::engineOf(alias) == db::Engine::SQLite)
    return OfferToSalvage(alias, table, log);
  // Long values were found by the check before the rebuild, but the cut waits until the table
  // stands again.
  if (r.ok && !r.before.overlong.isEmpty())
    return OfferToCutOverlongText(alias, table, r.before.overlong, log);
  return r.ok;
}

QStringList RebuildAllTables(const QString &alias, const QStringList &tables,
                             const std::function<bool(int, const QString &)> &progress) {
  QStringList log;
  for (int i = 0; i < tables.size(); ++i) {
    // Asked before the table is begun: false at index 3 means that tables 0 to 2 have had their
    // turn and the fourth is not started.
    if (progress && !progress(i, tables[i])) {
      log << LogLine(QString(), QStringLiteral("Stopped before %1").arg(tables[i]));
      break;
    }
    // The result is not used here: a failed table leaves its lines in the log and the next one
    // follows.
    RebuildOneTable(alias, tables[i], log);
  }
  // Runs after a stop as well, so the state of the whole file is still checked and logged.
  FinishRun(alias, log);
  return log;
}

// An equal version is not newer, so data at exactly this program's version is accepted.
bool DataNewerThanProgram(const QString &alias) { return db::schemaVersion(alias) > schema::kSchemaVersion; }

int AddMissingCodeRows() {
  struct CodeRow {
    const char *typeId, *shortCode, *description;
  };
  static const CodeRow rows[] = {
      {"TENURE", "U", "Unit Title"}, {"LSTAT", "Q", "Quiet"}, {"LSTAT", "L", "Listed"}, {"LSTAT", "B", "Bought"}};
  const QString typeId = QStringLiteral("TypeID"), shortCode = QStringLiteral("Short");
  if (!db::tableExists(QStringLiteral("KIVO"), QString(schema::kCodeData)))
    throw db::DbError(db::DbErrorKind::General,
                      QStringLiteral("The code table CODEDATA is missing from the data folder, so the code rows could "
                                     "not be added. Run \"Reread Data Files\" on a data folder Vendara has opened, or "
                                     "restore the table with \"Restore Blank Data File\"."));
  db::Table t{QString(schema::kCodeData)};
  t.open();
  int added = 0;
  for (const CodeRow &r : rows) {
    // Both columns must match, so a second run adds nothing that is already there. With only LSTAT
    // "L" present, the other three rows are added and the result is 3.
    if (t.locate({typeId, shortCode}, {QString::fromLatin1(r.typeId), QString::fromLatin1(r.shortCode)}))
      continue;
    t.append();
    t.field(typeId).setAsString(QString::fromLatin1(r.typeId));
    t.field(shortCode).setAsString(QString::fromLatin1(r.shortCode));
    t.field(QStringLiteral("Description")).setAsString(QString::fromLatin1(r.description));
    // The code is drawn only for a row that is really missing, so existing rows use up no number.
    t.field(QStringLiteral("Code"))
        .setAsInteger(
            db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("CodeData"), QStringLiteral("code")));
    // The first refused row ends the job with an error, and the rows after it are not tried.
    if (!t.post())
      throw db::DbError(db::DbErrorKind::General,
                        QStringLiteral("The code row %1 %2 was refused")
                            .arg(QString::fromLatin1(r.typeId), QString::fromLatin1(r.shortCode)));
    ++added;
  }
  t.close();
  return added;
}

void RestoreBlankTable(const QString &table) {
  const db::TableDef def = db::registry().get(table);
  // The drop comes first because the blank table takes the same name. Both steps stay in one
  // withSchemaLock call, since apart they would leave a time with no table at all.
  db::withSchemaLock(def.alias(), [&] {
    db::dropTable(def);
    createBlankTable(def.name());
  });
}

qint64 TableRowCount(const QString &alias, const QString &table) {
  const db::TableDef *t = db::registry().find(table);
  // A table without a description is looked up under its lower-case name. The name is quoted in
  // the query below because an identifier cannot be passed as a parameter.
  const QString name = t ? t->sqlName() : table.toLower();
  if (!db::tableExists(alias, name))
    return 0;
  return db::OpenQueryField(QStringLiteral("SELECT count(*) FROM %1").arg(db::Dialect::quote(name)), alias)
      .toLongLong();
}

bool SaveLog(const QString &file, const QStringList &lines) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  // QSaveFile writes to a temporary file and replaces the old log only at commit, so a failed
  // write leaves the earlier log whole.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
    return false;
  for (const QString &line : lines)
    out.write(line.toUtf8() + '\n');
  // The writes above are not tested one by one because commit returns false if any of them failed.
  return out.commit();
}

}  // namespace kivo::kivoutil
