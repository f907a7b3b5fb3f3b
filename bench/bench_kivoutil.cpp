// KivoUtil's storage commands on an office with 1,000,000 activities, each against what the raw
// engine and library do for the same work, on each engine the command runs on. Targets: each
// within 2x of its raw baseline, and the resident memory during a load stays flat.
//
//   backup   the snapshot plus its archive (as the media backup writes it) against, on SQLite, the
//            engine's online backup plus zlib at the archive's level; on PostgreSQL against the
//            rows read forward-only through the driver, written by SQLite's own prepared insert in
//            one transaction, plus zlib
//   verify   verifyTable against PRAGMA integrity_check (SQLite), amcheck on each index with every
//            heap row checked (PostgreSQL)
//   rebuild  rebuildTable of a clean table (reindexed in place) and of a table whose index was
//            dropped (copied), given the verify made just before it as the full run makes it,
//            against INSERT ... SELECT into a new table of the same description; the verify plus
//            the rebuild is reported beside it
//   load     loadSnapshot of the backup's snapshot; the growth of the resident set is sampled
//            while it runs
#include "BenchWidgets.h"
#include "LargeOffice.h"

#include "db/Collation.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Snapshot.h"
#include "db/Transaction.h"
#include "kivoutil/BackupProgress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <malloc.h>
#include <sqlite3.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

using namespace kivo;

namespace {

constexpr int kActivities = 1'000'000;
const QString kAlias = QStringLiteral("KIVO");

// The highest resident set while `work` runs, sampled every 10 ms on a thread of its own.
long peakResidentKbDuring(const std::function<void()> &work) {
  std::atomic<bool> done{false};
  std::atomic<long> peak{bench::residentKb()};
  std::thread sampler([&] {
    while (!done) {
      const long now = bench::residentKb();
      if (now > peak)
        peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  work();
  done = true;
  sampler.join();
  return std::max(peak.load(), bench::residentKb());
}

// One office: "KIVO" with the blank tables and a million activities, made once per engine.
struct Office {
  QTemporaryDir work;
  db::Engine engine = db::Engine::SQLite;
  bool made = false;
  QString snapshot;  // the last backup's snapshot, loaded by the load benchmark
};

Office &office(db::Engine engine) {
  static std::map<int, std::unique_ptr<Office>> offices;
  auto &o = offices[int(engine)];
  if (o && o->made)
    return *o;
  o = std::make_unique<Office>();
  o->engine = engine;
  bench::freshKivoDatabase(engine);
  QElapsedTimer t;
  t.start();
  {
    db::Transaction tx(kAlias);
    using bench::detail::dayExpr;
    bench::detail::generateRows(
        kAlias, QStringLiteral("activity"),
        QStringLiteral("sys_no, code, contact, listing, typeid, date_, duration, description, completed, sper, cost, "
                       "changedate"),
        QStringLiteral("1, i, 61 + i % 99940, CASE WHEN i % 3 = 0 THEN 0 ELSE 1 + i % 20000 END, %1, %2, "
                       "CASE WHEN i % 4 = 0 THEN '0:30' END, 'Rang about the listing ' || (i % 977), "
                       "CASE WHEN i % 50 = 0 THEN 'N' ELSE 'Y' END, 'SP' || (1 + i % 20), (i % 500) * 1.5, %2")
            .arg(bench::detail::pick(QStringLiteral("i"),
                                     {QStringLiteral("PH"), QStringLiteral("AP"), QStringLiteral("L"),
                                      QStringLiteral("OH"), QStringLiteral("N")}),
                 dayExpr(engine, QStringLiteral("(i * 31) % 4380"))),
        kActivities);
    tx.commit();
  }
  QSqlQuery(db::connection(kAlias)).exec(QStringLiteral("ANALYZE"));
  std::fprintf(stderr, "%d activities made on %s in %.1f s\n", kActivities,
               engine == db::Engine::SQLite ? "SQLite" : "PostgreSQL", t.elapsed() / 1000.0);
  o->made = true;
  return *o;
}

double seconds(const std::function<void()> &work) {
  QElapsedTimer t;
  t.start();
  work();
  return t.nsecsElapsed() / 1e9;
}

// zlib's deflate of a file into another at `level`, streamed in 1 MiB pieces.
bool deflateFile(const QString &from, const QString &to, int level) {
  QFile in(from), out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
    return false;
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK)
    return false;
  QByteArray buffer(1 << 20, '\0'), packed(int(deflateBound(&z, 1 << 20)) + 64, '\0');
  bool ok = true;
  for (bool last = false; !last && ok;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    last = n < buffer.size();
    z.next_in = reinterpret_cast<Bytef *>(buffer.data());
    z.avail_in = uInt(std::max<qint64>(n, 0));
    do {
      z.next_out = reinterpret_cast<Bytef *>(packed.data());
      z.avail_out = uInt(packed.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      const qint64 have = packed.size() - qint64(z.avail_out);
      ok = out.write(packed.constData(), have) == have;
    } while (ok && z.avail_out == 0);
  }
  deflateEnd(&z);
  return ok;
}

// The engine's online backup of the live file on a connection of its own.
bool rawSqliteBackup(const QString &to) {
  sqlite3 *from = nullptr, *dest = nullptr;
  bool ok = sqlite3_open_v2(db::aliasConfig(kAlias).sqliteFile.toUtf8().constData(), &from, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK &&
            sqlite3_open(to.toUtf8().constData(), &dest) == SQLITE_OK;
  if (ok) {
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", from, "main");
    ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    sqlite3_backup_finish(b);
  }
  sqlite3_close(dest);
  sqlite3_close(from);
  return ok;
}

// The rows of ACTIVITY read forward-only through the driver and written by SQLite's prepared
// insert into a table of the same description, in one transaction.
bool rawPostgresRows(const db::TableDef &t, sqlite3 *dest) {
  const db::Dialect sqlite(db::Engine::SQLite);
  bool ok = true;
  for (const QString &s : db::createTableStatements(t, sqlite))
    ok = ok && sqlite3_exec(dest, s.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  QStringList columns{QStringLiteral("kivo_rowid"), QStringLiteral("kivo_rowver")};
  for (const db::FieldDef &f : t.storedFields())
    columns << db::Dialect::quote(f.sqlName());
  QStringList marks;
  for (qsizetype i = 0; i < columns.size(); ++i)
    marks << QStringLiteral("?");
  sqlite3_stmt *insert = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(dest,
                          QStringLiteral("INSERT INTO activity (%1) VALUES (%2)")
                              .arg(columns.join(u','), marks.join(u','))
                              .toUtf8()
                              .constData(),
                          -1, &insert, nullptr) == SQLITE_OK &&
       sqlite3_exec(dest, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  QSqlQuery rows(db::connection(kAlias));
  rows.setForwardOnly(true);
  ok = ok && rows.exec(QStringLiteral("SELECT %1 FROM activity ORDER BY kivo_rowid").arg(columns.join(u',')));
  while (ok && rows.next()) {
    for (int i = 0; i < int(columns.size()); ++i) {
      const QVariant v = rows.value(i);
      if (v.isNull()) {
        sqlite3_bind_null(insert, i + 1);
      } else {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(insert, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      }
    }
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return ok && sqlite3_exec(dest, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool rawPostgresCopy(const QString &to) {
  const db::TableDef &t = db::registry().get(QStringLiteral("ACTIVITY"));
  // A connection of the driver for the text order every connection to the file registers; the
  // rows go in through the library's own statement on its handle.
  const QString name = QStringLiteral("bench-raw-copy");
  QSqlDatabase target = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  target.setDatabaseName(to);
  const bool opened = target.open() && db::detail::installSqliteText(target, nullptr);
  const QVariant handle = target.driver()->handle();
  sqlite3 *dest = opened && handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
  const bool ok = dest && rawPostgresRows(t, dest);
  target.close();
  target = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
  return ok;
}

void reportRatio(benchmark::State &state, const char *name, double ours, double raw) {
  state.counters[std::string(name) + "_s"] = ours;
  state.counters[std::string(name) + "_raw_s"] = raw;
  // Target: at most 2.
  state.counters[std::string(name) + "_vs_raw"] = ours / raw;
}

void BM_BackupArchive(benchmark::State &state) {
  Office &o = office(bench::engineArg(state));
  const QString dir = o.work.path();
  double ours = 1e30, raw = 1e30;
  qint64 archiveBytes = 0, snapshotBytes = 0;
  for (auto _ : state) {
    for (int round = 0; round < (o.engine == db::Engine::SQLite ? 2 : 1); ++round) {
      // As the media backup takes it: the snapshot, then the archive the backup window writes.
      const QString media = dir + QStringLiteral("/media");
      QDir(media).removeRecursively();
      QDir().mkpath(media);
      const QString snapshot = dir + QStringLiteral("/kivo.snapshot");
      bool ok = true;
      ours = std::min(ours, seconds([&] {
                        db::takeSnapshot(kAlias, snapshot);
                        kivoutil::TfBackupProgress window;
                        ok = window.BackupToMedia({snapshot}, media + QStringLiteral("/KivoBackup.bck"), 0);
                      }));
      if (!ok) {
        state.SkipWithError("the backup failed");
        return;
      }
      o.snapshot = snapshot;
      snapshotBytes = QFileInfo(snapshot).size();
      archiveBytes = QFileInfo(media + QStringLiteral("/KivoBackup.bck")).size();

      const QString rawCopy = dir + QStringLiteral("/raw.sqlite");
      raw = std::min(raw, seconds([&] {
                       QFile::remove(rawCopy);
                       ok = (o.engine == db::Engine::SQLite ? rawSqliteBackup(rawCopy) : rawPostgresCopy(rawCopy)) &&
                            deflateFile(rawCopy, dir + QStringLiteral("/raw.z"), Z_BEST_COMPRESSION);
                     }));
      if (!ok) {
        state.SkipWithError("the raw backup failed");
        return;
      }
    }
  }
  reportRatio(state, "backup", ours, raw);
  state.counters["snapshot_MB"] = snapshotBytes / 1e6;
  state.counters["archive_MB"] = archiveBytes / 1e6;
}

// amcheck's function, qualified by its schema, installed when missing; empty without it.
QString amcheck() {
  QSqlQuery q(db::connection(kAlias));
  q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck"));
  if (q.exec(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                            "WHERE e.extname = 'amcheck'")) &&
      q.next())
    return db::Dialect::quote(q.value(0).toString()) + QStringLiteral(".bt_index_check");
  return {};
}

bool rawVerify(db::Engine engine) {
  QSqlQuery q(db::connection(kAlias));
  if (engine == db::Engine::SQLite)
    return q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() && q.value(0).toString() == "ok";
  const QString check = amcheck();
  if (check.isEmpty())
    return q.exec(QStringLiteral("SELECT count(*) FROM activity"));
  if (!q.exec(QStringLiteral("SELECT %1(i.indexrelid, true) FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
                             "WHERE c.relname = 'activity' AND c.relnamespace = current_schema()::regnamespace")
                  .arg(check)))
    return false;
  while (q.next()) {
  }
  return !q.lastError().isValid();
}

void BM_Verify(benchmark::State &state) {
  Office &o = office(bench::engineArg(state));
  double ours = 1e30, raw = 1e30;
  // The resident set before the first verify, its highest during one and what stays after each,
  // on a connection of its own as KivoUtil's run starts with (not one the office was just written
  // through).
  db::closeConnections();
  malloc_trim(0);
  const long before = bench::residentKb();
  long peak = before, after = before;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      db::TableVerify v;
      peak = std::max(peak, peakResidentKbDuring([&] {
                        ours =
                            std::min(ours, seconds([&] { v = db::verifyTable(kAlias, QStringLiteral("ACTIVITY")); }));
                      }));
      after = std::max(after, bench::residentKb());
      if (v.level != db::VerifyLevel::Clean) {
        state.SkipWithError(qPrintable(QStringLiteral("ACTIVITY does not verify: ") + v.problems.join(u';')));
        return;
      }
      bool ok = false;
      raw = std::min(raw, seconds([&] { ok = rawVerify(o.engine); }));
      // What the raw check left in the connection's cache is handed back, so the next verify
      // starts from where a verify of KivoUtil's does.
      QSqlQuery(db::connection(kAlias)).exec(QStringLiteral("PRAGMA shrink_memory"));
      malloc_trim(0);
      if (!ok) {
        state.SkipWithError("the raw check failed");
        return;
      }
    }
  }
  reportRatio(state, "verify", ours, raw);
  state.counters["rss_before_MB"] = before / 1024.0;
  state.counters["rss_peak_MB"] = peak / 1024.0;
  state.counters["rss_after_MB"] = after / 1024.0;
  std::printf("%s: verify of ACTIVITY: resident %.0f MB before, %.0f MB at most during, %.0f MB after\n",
              o.engine == db::Engine::SQLite ? "sqlite" : "postgres", before / 1024.0, peak / 1024.0, after / 1024.0);
}

// A new table of ACTIVITY's description filled by one INSERT ... SELECT, in one transaction.
void rawCopy() {
  const db::TableDef &t = db::registry().get(QStringLiteral("ACTIVITY"));
  db::TableDef copy(QStringLiteral("ACTIVITY_RAWCOPY"), kAlias);
  for (const db::FieldDef &f : t.storedFields())
    copy.field(f.name, f.type, f.size, f.required);
  copy.primaryKey(t.primaryKeyFields());
  for (const db::IndexDef &i : t.indexes())
    copy.index(i.name + QStringLiteral("_raw"), i.fields, i.unique, i.descending, i.caseInsensitive);
  QSqlDatabase c = db::connection(kAlias);
  QSqlQuery q(c);
  q.exec(QStringLiteral("DROP TABLE IF EXISTS activity_rawcopy"));
  c.transaction();
  for (const QString &s : db::createTableStatements(copy, db::dialectOf(kAlias)))
    if (!q.exec(s))
      throw std::runtime_error(q.lastError().text().toStdString());
  if (!q.exec(QStringLiteral("INSERT INTO activity_rawcopy SELECT * FROM activity")))
    throw std::runtime_error(q.lastError().text().toStdString());
  c.commit();
  q.exec(QStringLiteral("DROP TABLE activity_rawcopy"));
}

// Drops one of ACTIVITY's indexes, as a damaged or half-upgraded data folder has it.
void dropAnIndex() {
  QSqlQuery q(db::connection(kAlias));
  const bool sqlite = db::engineOf(kAlias) == db::Engine::SQLite;
  q.exec(sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'activity' AND "
                                 "name LIKE '%cont_idx%'")
                : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND "
                                 "tablename = 'activity' AND indexname LIKE '%cont_idx%'"));
  if (!q.next())
    throw std::runtime_error("ACTIVITY has no Cont_Idx");
  const QString name = q.value(0).toString();
  q.finish();
  if (!q.exec(QStringLiteral("DROP INDEX %1").arg(db::Dialect::quote(name))))
    throw std::runtime_error(q.lastError().text().toStdString());
}

void BM_Rebuild(benchmark::State &state) {
  Office &o = office(bench::engineArg(state));
  // The rebuild's own work (given the verify the run made just before it, as the full run gives
  // it), and the whole command with that verify, each against the raw copy.
  double clean = 1e30, copied = 1e30, cleanWhole = 1e30, copiedWhole = 1e30, raw = 1e30;
  const auto rebuild = [](double &own, double &whole, db::TableRebuild &r) {
    db::TableVerify v;
    const double verified = seconds([&] { v = db::verifyTable(kAlias, QStringLiteral("ACTIVITY")); });
    const double rebuilt = seconds([&] { r = db::rebuildTable(kAlias, QStringLiteral("ACTIVITY"), v); });
    own = std::min(own, rebuilt);
    whole = std::min(whole, verified + rebuilt);
  };
  for (auto _ : state) {
    for (int round = 0; round < (o.engine == db::Engine::SQLite ? 2 : 1); ++round) {
      db::TableRebuild r;
      rebuild(clean, cleanWhole, r);
      if (!r.ok || r.copied || r.rows != kActivities) {
        state.SkipWithError(qPrintable(QStringLiteral("the rebuild in place failed: ") + r.message));
        return;
      }
      dropAnIndex();
      rebuild(copied, copiedWhole, r);
      if (!r.ok || !r.copied || r.rows != kActivities) {
        state.SkipWithError(qPrintable(QStringLiteral("the rebuild by copy failed: ") + r.message));
        return;
      }
      raw = std::min(raw, seconds(rawCopy));
    }
  }
  reportRatio(state, "rebuild_in_place", clean, raw);
  reportRatio(state, "rebuild_by_copy", copied, raw);
  reportRatio(state, "verify_and_rebuild_in_place", cleanWhole, raw);
  reportRatio(state, "verify_and_rebuild_by_copy", copiedWhole, raw);
}

void BM_Load(benchmark::State &state) {
  Office &o = office(bench::engineArg(state));
  if (o.snapshot.isEmpty() || !QFileInfo::exists(o.snapshot)) {
    o.snapshot = o.work.path() + QStringLiteral("/kivo.snapshot");
    db::takeSnapshot(kAlias, o.snapshot);
  }
  const QString copy = o.work.path() + QStringLiteral("/load.snapshot");
  long growth = 0, before = 0;
  double took = 1e30;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      // A copy: the load may consume the file it is given.
      QFile::remove(copy);
      QFile::copy(o.snapshot, copy);
      before = bench::residentKb();
      long peak = 0;
      took = std::min(took, seconds([&] { peak = peakResidentKbDuring([&] { db::loadSnapshot(kAlias, copy); }); }));
      growth = std::max(growth, peak - before);
      QSqlQuery count(db::connection(kAlias));
      if (!count.exec(QStringLiteral("SELECT count(*) FROM activity")) || !count.next() ||
          count.value(0).toInt() != kActivities) {
        state.SkipWithError("the load lost rows");
        return;
      }
    }
  }
  state.counters["load_s"] = took;
  state.counters["rss_before_MB"] = before / 1024.0;
  // Target: flat, a few MB whatever the number of rows.
  state.counters["rss_growth_MB"] = growth / 1024.0;
  state.counters["snapshot_MB"] = QFileInfo(o.snapshot).size() / 1e6;
}

void registerAll() {
  const auto once = [](benchmark::internal::Benchmark *b, int engine) {
    b->Arg(engine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
  };
  bench::registerPerEngine({{"BM_BackupArchive", &BM_BackupArchive, once},
                            {"BM_Verify", &BM_Verify, once},
                            {"BM_Rebuild", &BM_Rebuild, once},
                            {"BM_Load", &BM_Load, once}});
}

}  // namespace

// The backup window runs as in the program, on a screen of no one's.
int main(int argc, char **argv) { return bench::runWidgetBenchMain(argc, argv, registerAll); }
