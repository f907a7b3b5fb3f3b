// The synchronisation read-in of 5,000 listings, each with its property and vendor, from
// kivo-syncd on 127.0.0.1 (the office's database on SQLite), on each engine of the desk.
//
// ReadInListings: GetListings and the merge of every listing through the read-in module (each
// listing, property and vendor posted through their record rules, one transaction a listing),
// against the same rows written by bound inserts in one transaction (target: within 3x, download
// and merge together): RawFullRows writes every field the server sends of each listing, its
// property and its vendor, which is what the read-in stores (161 values a listing); RawInserts
// writes the few fields the office was filled with (14 values a listing), a lower floor kept for
// comparison with earlier figures. The counters give the download and the merge apart, in
// wall seconds and in this process's CPU seconds ("cpu"; PostgreSQL's server work is not in it);
// server_cpu_s is kivo-syncd's CPU seconds during the download.
#include "BenchDb.h"

#include "sync/SynchroIniFile.h"
#include "sync/SyncroServerData.h"
#include "transfer/ReadinDS.h"
#include "transfer/SyncReadIn.h"

#include "common/LoginSecrets.h"
#include "common/Permissions.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include <time.h>
#include <unistd.h>

using namespace kivo;

namespace {

constexpr int kSyncListings = 5000;
const char *kSyncBenchCompany = "Harbour Realty";
const char *kSyncBenchPassword = "SECRET9";

// This process's CPU seconds.
double syncBenchCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The CPU seconds (user and system) of process `pid` so far; 0 when they cannot be read.
double syncBenchProcessCpu(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray stat = f.readAll();
  // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13)
    return 0;
  return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

bool syncBenchWrite(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Writes the listings, their properties and vendors with bound inserts in one transaction on
// `connection` (codes from `first`).
void syncBenchRawInserts(QSqlDatabase connection, int first) {
  const QDate today = QDate::currentDate();
  connection.transaction();
  QSqlQuery property(connection), contact(connection), listing(connection);
  property.prepare(QStringLiteral("INSERT INTO property (code, st_no, street, suburb) VALUES (?, ?, ?, ?)"));
  contact.prepare(QStringLiteral("INSERT INTO contact (code, surname, status, linkcode) VALUES (?, ?, ?, ?)"));
  listing.prepare(QStringLiteral(
      "INSERT INTO listings (code, ref, property, vendor, category, changedate) VALUES (?, ?, ?, ?, ?, ?)"));
  for (int i = 0; i < kSyncListings; ++i) {
    const int code = first + i;
    property.addBindValue(code);
    property.addBindValue(QString::number(i % 200 + 1));
    property.addBindValue(QStringLiteral("Street %1").arg(i % 97));
    property.addBindValue(i % 2 ? QStringLiteral("Ponsonby") : QStringLiteral("Avondale"));
    contact.addBindValue(code);
    contact.addBindValue(QStringLiteral("Vendor %1").arg(i));
    contact.addBindValue(QStringLiteral("V"));
    contact.addBindValue(QStringLiteral("V%1").arg(code));
    listing.addBindValue(code);
    listing.addBindValue(QStringLiteral("SB%1").arg(i, 5, 10, QLatin1Char('0')));
    listing.addBindValue(code);
    listing.addBindValue(code);
    listing.addBindValue(QStringLiteral("RES"));
    listing.addBindValue(today);
    if (!property.exec() || !contact.exec() || !listing.exec())
      throw std::runtime_error("the raw inserts failed");
  }
  connection.commit();
}

// The office: its SQLite database with the listings, its settings, and kivo-syncd serving it.
class SyncBenchOffice {
public:
  SyncBenchOffice() {
    const QString root = m_dir.path();
    const db::AliasConfig desk = db::aliasConfig(QStringLiteral("KIVO"));
    db::closeConnections();
    db::configureAlias(QStringLiteral("KIVO"), db::AliasConfig::sqlite(root + QStringLiteral("/data/kivo.db")));
    QDir().mkpath(root + QStringLiteral("/data"));
    schema::registerTables();
    db::createMissingTables(QStringLiteral("KIVO"));
    syncBenchRawInserts(db::connection(QStringLiteral("KIVO")), 1);
    db::closeConnections();
    db::configureAlias(QStringLiteral("KIVO"), desk);
    for (const char *folder : {"pics", "media", "reports", "letters"})
      QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    syncBenchWrite(root + QStringLiteral("/office.ini"),
                   QStringLiteral("[Setup]\nDataDir=%1/data/\nPicturesDir=%1/pics/\nMediaDir=%1/media/\n"
                                  "ReportsDir=%1/reports/\nWPDir=%1/letters/\n")
                       .arg(root)
                       .toUtf8());
    const PasswordHashLimits limits = setPasswordHashLimits(minimalPasswordHashLimits());
    syncBenchWrite(
        root + QStringLiteral("/kivo-syncd.ini"),
        QStringLiteral("[Server]\nKivoIni=%1/office.ini\nAddress=127.0.0.1\nPort=0\nRequireTls=0\n"
                       "[Logins]\n%2=%3\n")
            .arg(root, QString::fromLatin1(kSyncBenchCompany), HashPassword(QString::fromLatin1(kSyncBenchPassword)))
            .toUtf8());
    setPasswordHashLimits(limits);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVO_CONFIG_DIR"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("KIVO_DATA_ROOT"), root + QStringLiteral("/root"));
    m_server.setProcessEnvironment(env);
    m_server.start(QStringLiteral(KIVO_SYNCD_PATH),
                   {QStringLiteral("--config"), root + QStringLiteral("/kivo-syncd.ini"), QStringLiteral("--listen"),
                    QStringLiteral("127.0.0.1:0")});
    static const QRegularExpression listening(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray seen;
    for (int i = 0; i < 100 && m_server.state() != QProcess::NotRunning; ++i) {
      m_server.waitForReadyRead(100);
      seen += m_server.readAllStandardOutput();
      const QRegularExpressionMatch m = listening.match(QString::fromUtf8(seen));
      if (m.hasMatch()) {
        port = quint16(m.captured(1).toInt());
        return;
      }
    }
    throw std::runtime_error("kivo-syncd did not start");
  }
  ~SyncBenchOffice() {
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
      m_server.kill();
  }
  quint16 port = 0;
  double cpu() const { return syncBenchProcessCpu(m_server.processId()); }

private:
  QTemporaryDir m_dir;
  QProcess m_server;
};

std::unique_ptr<SyncBenchOffice> g_office;

// The desk on a fresh database of the engine (the office made the first time): the office's name and login, the server
// in "Synchro.ini", no listings.
void syncBenchDesk(db::Engine engine) {
  Free_dmRead();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
  bench::freshKivoDatabase(engine);
  if (!g_office)
    g_office = std::make_unique<SyncBenchOffice>();
  db::Table system(QStringLiteral("SYSTEM"));
  system.open();
  if (system.isEmpty())
    system.append();
  else
    system.edit();
  system.field(QStringLiteral("CompanyName")).setAsString(QString::fromLatin1(kSyncBenchCompany));
  system.field(QStringLiteral("SperName")).setAsString(QStringLiteral("Office"));
  system.field(QStringLiteral("Sper")).setAsString(QStringLiteral("*"));
  system.field(QStringLiteral("Sys_No")).setAsInteger(1);
  system.post();
  system.close();
  CreateUserPermission().SperCode = QStringLiteral("KH");
  resetSynchroIni();
  TSynchroINISetting server(QStringLiteral("Default"));
  server.SetHost(QStringLiteral("127.0.0.1:%1").arg(g_office->port));
  server.SetPassword(QString::fromLatin1(kSyncBenchPassword));
  server.SetLastTransfer(QDate::currentDate().addDays(-10));
  SynchroIni().writeBool(QStringLiteral("Default"), QStringLiteral("UseEncryption"), false);
}

void syncBenchClearListings() {
  QSqlDatabase c = db::connection(QStringLiteral("KIVO"));
  QSqlQuery q(c);
  for (const char *table : {"listings", "property", "contact", "adtext"})
    q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

void ReadInListings(benchmark::State &state) {
  syncBenchDesk(bench::engineArg(state));
  double download = 0, downloadCpu = 0, serverCpu = 0, merge = 0, mergeCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    syncBenchClearListings();
    Free_dmRead();
    sync::T__dmSyncroServer server;
    SyncReadIn readIn(server, Create_dmRead());
    SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
    run.Silent = true;
    run.GetAdvertising = run.GetSales = run.GetPhotos = run.GetActivity = false;
    state.ResumeTiming();
    const double deskBefore = syncBenchCpu(), serverBefore = g_office->cpu();
    QElapsedTimer t;
    t.start();
    if (!readIn.GetDataFromServer(run)) {
      const std::string why = readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
      state.SkipWithError(why.c_str());
      break;
    }
    download += t.nsecsElapsed() / 1e9;
    downloadCpu += syncBenchCpu() - deskBefore;
    serverCpu += g_office->cpu() - serverBefore;
    t.restart();
    const double cpu = syncBenchCpu();
    if (!readIn.ReadDataIntoDatabase(run) || server.cdsMain.recordCount() != kSyncListings) {
      state.SkipWithError("the read-in did not complete");
      break;
    }
    merge += t.nsecsElapsed() / 1e9;
    mergeCpu += syncBenchCpu() - cpu;
  }
  state.counters["download_s"] = download / double(state.iterations());
  state.counters["download_cpu_s"] = downloadCpu / double(state.iterations());
  state.counters["server_cpu_s"] = serverCpu / double(state.iterations());
  state.counters["merge_s"] = merge / double(state.iterations());
  state.counters["merge_cpu_s"] = mergeCpu / double(state.iterations());
  state.counters["listings"] = kSyncListings;
}

void RawInserts(benchmark::State &state) {
  syncBenchDesk(bench::engineArg(state));
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    syncBenchClearListings();
    state.ResumeTiming();
    const double start = syncBenchCpu();
    syncBenchRawInserts(db::connection(QStringLiteral("KIVO")), 1000);
    cpu += syncBenchCpu() - start;
  }
  state.counters["listings"] = kSyncListings;
  state.counters["raw_cpu_s"] = cpu / double(state.iterations());
}

// What the read-in writes, without its rules: every field the server sent of each listing, its
// property and its vendor (whole rows, as the merge writes them) by bound inserts in one
// transaction, from the packet downloaded once before the timed loop. The floor under
// ReadInListings' merge (merge_s) on this engine.
void RawFullRows(benchmark::State &state) {
  syncBenchDesk(bench::engineArg(state));
  Free_dmRead();
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  run.GetAdvertising = run.GetSales = run.GetPhotos = run.GetActivity = false;
  if (!readIn.GetDataFromServer(run)) {
    state.SkipWithError("the download failed");
    return;
  }
  sync::SyncDataset &p = server.cdsMain;
  struct Target {
    QString part, table, linkField;  // linkField: the listing's field holding this row's code
    QStringList columns;
    QList<int> at;
  };
  Target targets[] = {{QStringLiteral("Listings"), QStringLiteral("listings"), QString(), {}, {}},
                      {QStringLiteral("Prop"), QStringLiteral("property"), QStringLiteral("Property"), {}, {}},
                      {QStringLiteral("Vendor"), QStringLiteral("contact"), QStringLiteral("Vendor"), {}, {}}};
  for (int i = 0; i < p.fieldCount(); ++i) {
    QString part, field;
    SyncReadIn::SplitOrigin(p.origin(i), part, field);
    for (Target &t : targets)
      if (part.compare(t.part, Qt::CaseInsensitive) == 0 && !field.isEmpty()) {
        t.columns << field.toLower();
        t.at << i;
      }
  }
  QSqlDatabase connection = db::connection(QStringLiteral("KIVO"));
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    syncBenchClearListings();
    state.ResumeTiming();
    const double start = syncBenchCpu();
    connection.transaction();
    std::vector<std::unique_ptr<QSqlQuery>> inserts;
    for (const Target &t : targets) {
      QStringList columns = t.columns;
      if (!t.linkField.isEmpty())
        columns.prepend(QStringLiteral("code"));
      QStringList marks;
      for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
      inserts.push_back(std::make_unique<QSqlQuery>(connection));
      inserts.back()->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(t.table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    }
    for (p.first(); !p.eof(); p.next())
      for (std::size_t k = 0; k < inserts.size(); ++k) {
        const Target &t = targets[k];
        QSqlQuery &q = *inserts[k];
        if (!t.linkField.isEmpty())
          q.addBindValue(p.field(t.linkField).value());
        for (const int i : t.at)
          q.addBindValue(p.fieldAt(i).value());
        if (!q.exec())
          throw std::runtime_error(q.lastError().text().toStdString());
      }
    connection.commit();
    cpu += syncBenchCpu() - start;
  }
  state.counters["listings"] = kSyncListings;
  state.counters["fields"] = p.fieldCount();
  state.counters["raw_cpu_s"] = cpu / double(state.iterations());
}

void registerSyncBenches() {
  bench::registerPerEngine({{"ReadInListings", &ReadInListings, bench::engineRuns(1)},
                            {"RawInserts", &RawInserts, bench::engineRuns(3)},
                            {"RawFullRows", &RawFullRows, bench::engineRuns(3)}});
}

void syncBenchCleanup() {
  Free_dmRead();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
  g_office.reset();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, &registerSyncBenches, &syncBenchCleanup); }
