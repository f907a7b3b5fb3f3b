// Record codes issued per second by 8 processes at once, through GetNextCodeFromCntFile and, for
// the ratio, through the raw engine's own atomic increment of one counter row; with the count of
// duplicate codes (must be 0). SQLite always; PostgreSQL when KIVO_TEST_PGHOST is set (run under
// scripts/with-postgres.sh). Target: at least 2,000 codes/s across 8 processes on SQLite.
//
// The benchmark starts this executable again as its workers ("--codes-worker"); each connects,
// says READY, waits for "go" on its input, takes its codes and prints them with its start and end
// times, so process start-up is not counted.
#include "BenchDb.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace kivo::db;

namespace {

constexpr int kProcesses = 8;
constexpr int kCodesEach = 500;

qint64 nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// Worker: argv = --codes-worker <layer|raw> <sqlite file | pg schema> <engine 0|1> <count>
int runWorker(const QStringList &args) {
  const bool raw = args.value(2) == QLatin1String("raw");
  const QString target = args.value(3);
  const bool pg = args.value(4) == QLatin1String("1");
  const int count = args.value(5).toInt();
  configureAlias(QStringLiteral("KIVO"), pg ? kivo::bench::postgresConfig(target) : AliasConfig::sqlite(target));
  setDataFileCodeErrorHandler([](const QString &, const QString &, const QString &) { return CodeErrorResult::Retry; });
  QSqlDatabase db = connection(QStringLiteral("KIVO"));  // connected before the start signal
  std::printf("READY\n");
  std::fflush(stdout);
  char go[16];
  if (!std::fgets(go, sizeof go, stdin))
    return 1;
  const qint64 start = nowUs();
  QString out;
  for (int i = 0; i < count; ++i) {
    int code = 0;
    if (raw) {
      // The engine's own atomic increment of one row, the least any counter needs.
      for (;;) {
        QSqlQuery q(db);
        if (!q.exec(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
          continue;
        q.exec(QStringLiteral("UPDATE rawcounter SET lastcode = lastcode + 1 RETURNING lastcode"));
        code = q.next() ? q.value(0).toInt() : 0;
        q.finish();
        if (q.exec(QStringLiteral("COMMIT")))
          break;
        q.exec(QStringLiteral("ROLLBACK"));
      }
    } else {
      code = GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("Sales"), QStringLiteral("Code"));
    }
    out += QString::number(code) + QLatin1Char('\n');
  }
  const qint64 end = nowUs();
  std::printf("START %lld\nEND %lld\n%s", start, end, out.toUtf8().constData());
  std::fflush(stdout);
  db = QSqlDatabase();  // let go of the handle so the connection can be removed cleanly
  closeConnections();
  return 0;
}

struct RunResult {
  double codesPerSecond = 0;
  int duplicates = 0;
  int codes = 0;
};

RunResult runWorkers(const QString &mode, const QString &target, bool pg) {
  QList<QProcess *> workers;
  for (int i = 0; i < kProcesses; ++i) {
    auto *p = new QProcess;
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--codes-worker"), mode, target, pg ? QStringLiteral("1") : QStringLiteral("0"),
              QString::number(kCodesEach)});
    workers << p;
  }
  for (QProcess *p : std::as_const(workers)) {
    while (!p->canReadLine() && p->state() != QProcess::NotRunning)
      p->waitForReadyRead(30000);
    p->readLine();  // READY
  }
  for (QProcess *p : std::as_const(workers))
    p->write("go\n");
  qint64 first = std::numeric_limits<qint64>::max(), last = 0;
  QList<int> codes;
  for (QProcess *p : std::as_const(workers)) {
    p->waitForFinished(300000);
    for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
      if (line.startsWith("START "))
        first = std::min(first, line.mid(6).toLongLong());
      else if (line.startsWith("END "))
        last = std::max(last, line.mid(4).toLongLong());
      else if (!line.trimmed().isEmpty())
        codes << line.trimmed().toInt();
    }
    const QByteArray err = p->readAllStandardError();
    if (!err.isEmpty())
      std::cerr << err.constData();
  }
  qDeleteAll(workers);
  std::sort(codes.begin(), codes.end());
  RunResult r;
  r.codes = int(codes.size());
  r.duplicates = int(codes.size() - (std::unique(codes.begin(), codes.end()) - codes.begin()));
  r.codesPerSecond = last > first ? r.codes / ((last - first) / 1e6) : 0;
  return r;
}

void BM_CodesFrom8Processes(benchmark::State &state) {
  const bool pg = state.range(0) == 1;
  const AliasConfig c = kivo::bench::databases().configure(
      pg ? QStringLiteral("CODESPG") : QStringLiteral("CODESSQLITE"), pg ? Engine::PostgreSQL : Engine::SQLite);
  const QString alias = pg ? QStringLiteral("CODESPG") : QStringLiteral("CODESSQLITE");
  QSqlDatabase db = connection(alias);
  sql::run(db, QStringLiteral("DROP TABLE IF EXISTS sales"));
  sql::run(db, QStringLiteral("CREATE TABLE sales (code INTEGER)"));
  sql::run(db, QStringLiteral("DROP TABLE IF EXISTS rawcounter"));
  sql::run(db, QStringLiteral("CREATE TABLE rawcounter (lastcode INTEGER NOT NULL)"));
  sql::run(db, QStringLiteral("INSERT INTO rawcounter (lastcode) VALUES (0)"));
  closeConnections(alias);
  const QString target = pg ? c.schema : c.sqliteFile;

  RunResult layer, raw;
  for (auto _ : state) {
    layer = runWorkers(QStringLiteral("layer"), target, pg);
    raw = runWorkers(QStringLiteral("raw"), target, pg);
  }
  state.counters["codes_per_s"] = layer.codesPerSecond;
  state.counters["raw_codes_per_s"] = raw.codesPerSecond;
  state.counters["ratio"] = layer.codesPerSecond > 0 ? raw.codesPerSecond / layer.codesPerSecond : 0;
  state.counters["duplicates"] = layer.duplicates;
  state.counters["codes"] = layer.codes;
  if (layer.codes != kProcesses * kCodesEach)
    state.SkipWithError("a worker did not deliver all its codes");
}

void registerAll() {
  kivo::bench::registerPerEngine("CodesFrom8Processes", BM_CodesFrom8Processes, kivo::bench::engineRuns(1));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--codes-worker") == 0) {
    QCoreApplication app(argc, argv);
    return runWorker(QCoreApplication::arguments());
  }
  return kivo::bench::runBenchMain(argc, argv, registerAll);
}
