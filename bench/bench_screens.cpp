// The program as a person meets it on a large office: started offscreen to the main menu, then
// each screen opened once from where the user opens it (the main menu's buttons, F4's contact
// picker, a contact's entry form), on SQLite and on PostgreSQL. For each step: the wall time from
// the click to the window shown, the processor time the program spent on it (user and system, all
// its threads: on a busy machine the steadier figure) and the resident memory after it
// ("<step>_ms", "<step>_cpu_ms", "<step>_mb"), the peak over the run ("peak_mb"). The yardsticks beside them: a bare Qt
// window with a grid of rows
// ("bare_ms", "bare_mb" before anything of ours ran) and a plain SELECT of the rows each screen
// first shows ("<step>_sql_ms"). The listing and sale lookups also show what reading their whole
// list cost ("<step>_whole_ms": the statement read whole into a dataset, as they once opened).
//
// Each step is a first opening in its process (the "cold" opening a user meets once a day): run
// one engine per process, several times, and take medians:
//   for e in 0 1; do for i in 1 2 3 4 5; do
//     scripts/with-postgres.sh build/bench/bench_screens --benchmark_filter=Screens.*engine:$e; done; done
// Each start ends as the program's run ends (its screens and data modules freed, its connections
// closed), so every benchmark can run in one process as `make bench` runs them; only the first is
// then a cold opening.
// BM_GalleryFirstOpening starts to the menu and opens the Gallery first, as a user who goes there
// straight away meets it (its menu action makes Listing Enquiry's data module too, so nothing of
// that is loaded before): "gallery_ms" and its processor time.
// With KIVO_BENCH_LOG_STATEMENTS set, on PostgreSQL the server logs every statement the program
// runs from the start-up on, each with the time it took, and a statement
// "SELECT 'kivo-bench step <name>'" marks the start of each step and "SELECT 'kivo-bench step end'"
// its end, so the statements of one opening are those between the two marks in the server's log.
// "<step>_statements" counts the statements the program ran for a step on either engine
// (db/StatementCount.h); the Contact Database and the To Do list are then shown a second time
// ("contactdb_again_...", "todo_again_..."), which costs no more than the first.
#include "BenchDb.h"
#include "LargeOffice.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "contacts/ContactsInstall.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/LookupQueries.h"
#include "data/listings/SaleRules.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/StatementCount.h"
#include "db/WindowedList.h"
#include "documents/DocumentsInstall.h"
#include "imaging/StandInPictures.h"
#include "listings/ListingsInstall.h"
#include "listings/SaleLookup.h"
#include "services/ContactScreens.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "ui/ListLkup.h"
#include "ui/NewContactLookup.h"
#include "ui/UsefulUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include <sys/resource.h>

namespace {

// A figure of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMb(const char *key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// The processor time of the process so far (user and system, every thread), in milliseconds.
double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::set<QWidget *> shownWindows() {
  std::set<QWidget *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible())
      out.insert(w);
  return out;
}

struct Opening {
  double ms = -1;  // wall time; negative when no window came within a minute
  double cpuMs = 0;
  double thenMs = -1, thenCpuMs = 0;  // what `then` took on the window shown
};

// Runs `open` and returns the milliseconds until a window that was not shown before is shown and
// the events it posted are handled, and the processor time spent until then; that window is then
// closed. A modal window is found from inside its own event loop. `then`, when given, is done on
// the window shown before it is closed, timed apart (a tab chosen, say), with the events it posted.
Opening openAndClose(const std::function<void()> &open, const std::function<void(QWidget *)> &then = {}) {
  const std::set<QWidget *> before = shownWindows();
  QElapsedTimer t;
  Opening out;
  double &ms = out.ms;
  double cpuStart = 0;
  const auto look = [&] {
    if (ms >= 0)
      return;
    for (QWidget *w : shownWindows())
      if (!before.count(w)) {
        QApplication::processEvents();
        ms = t.nsecsElapsed() / 1e6;
        out.cpuMs = cpuMs() - cpuStart;
        if (then) {
          QElapsedTimer k;
          const double thenCpu = cpuMs();
          k.start();
          then(w);
          QApplication::processEvents();
          out.thenMs = k.nsecsElapsed() / 1e6;
          out.thenCpuMs = cpuMs() - thenCpu;
        }
        w->close();
        return;
      }
  };
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, look);
  cpuStart = cpuMs();
  t.start();
  poll.start();
  open();
  while (ms < 0 && t.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  poll.stop();
  QApplication::processEvents();
  return out;
}

// A plain read of what a screen first shows: `sql` run to its end; milliseconds.
double plainSelect(const QString &sql) {
  QElapsedTimer t;
  t.start();
  QSqlQuery q(kivo::db::connection(QStringLiteral("KIVO")));
  q.setForwardOnly(true);
  if (!q.exec(sql))
    return -1;
  while (q.next()) {
  }
  return t.nsecsElapsed() / 1e6;
}

struct Folder {
  QTemporaryDir dir;
  std::unique_ptr<kivo::bench::BenchDatabases> pg;
  kivo::db::AliasConfig kivo, tmp;
};

// The large office on `engine`, with a settings folder of its own, as a first start leaves it.
std::unique_ptr<Folder> makeOffice(kivo::db::Engine engine) {
  auto f = std::make_unique<Folder>();
  qputenv("KIVO_CONFIG_DIR", f->dir.filePath(QStringLiteral("config")).toUtf8());
  qputenv("KIVO_DATA_ROOT", f->dir.path().toUtf8());
  kivo::resetKivoIni();
  kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), f->dir.filePath("data/"));
  kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TmpDir"), f->dir.filePath("tmp/"));
  f->tmp = kivo::db::AliasConfig::sqlite(f->dir.filePath(QStringLiteral("tmp.db")));
  kivo::db::configureAlias(QStringLiteral("TMP"), f->tmp);
  bool fill = true;
  if (engine == kivo::db::Engine::SQLite) {
    f->kivo = kivo::db::AliasConfig::sqlite(f->dir.filePath(QStringLiteral("kivo.db")));
    const QString cached = kivo::bench::largeOfficeCacheFile();
    if (QFile::exists(cached)) {
      QFile::copy(cached, f->kivo.sqliteFile);
      QFile(f->kivo.sqliteFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
      fill = false;
    }
  } else {
    f->pg = std::make_unique<kivo::bench::BenchDatabases>(QStringLiteral("screens"));
    f->kivo = f->pg->configure(QStringLiteral("KIVO"), engine);
  }
  kivo::db::configureAlias(QStringLiteral("KIVO"), f->kivo);
  kivo::prepareDataTables();
  kivo::PrepareNewPicturesFolder();
  if (fill) {
    kivo::db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE system SET residential = :yes"),
                             {{QStringLiteral("yes"), true}});
    kivo::bench::fillLargeOffice(QStringLiteral("KIVO"));
    if (engine == kivo::db::Engine::SQLite) {
      kivo::db::closeConnections();
      const QString cached = kivo::bench::largeOfficeCacheFile();
      QDir().mkpath(QFileInfo(cached).absolutePath());
      QFile::copy(f->kivo.sqliteFile, cached);
    }
  }
  if (engine == kivo::db::Engine::PostgreSQL) {
    // As the server's autovacuum leaves an office in use, rather than racing the first steps: the
    // rows just written marked committed and their pages all-visible, so index-only scans read no
    // table and no step pays for marking what the fill wrote.
    //
    // The throwaway server commits asynchronously, and PostgreSQL marks a row committed only once
    // the WAL holding its commit is flushed; VACUUM found it not yet flushed in most runs
    // and left every page of the table it was on (often CONTACT) not all-visible, and the Gallery's
    // first count then read and marked every contact. The checkpoint flushes the WAL first, as an
    // office's server, committing synchronously, has long done.
    QSqlQuery vacuum(kivo::db::connection(QStringLiteral("KIVO")));  // no parameters: not prepared
    if (!vacuum.exec(QStringLiteral("CHECKPOINT")) || !vacuum.exec(QStringLiteral("VACUUM")))
      std::fprintf(stderr, "the office was not settled: %s\n", qPrintable(vacuum.lastError().text()));
  }
  kivo::db::closeConnections();
  return f;
}

QAbstractButton *menuButton(const char *name) {
  QWidget *menu = kivo::startupMainForm();
  return menu ? menu->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
}

// With KIVO_BENCH_LOG_STATEMENTS: the server logs the statements of every later session of the
// benchmark's user and their durations (the program's connections are opened after this).
void logStatementsFromNowOn(kivo::db::Engine engine) {
  if (engine != kivo::db::Engine::PostgreSQL || !qEnvironmentVariableIsSet("KIVO_BENCH_LOG_STATEMENTS"))
    return;
  QSqlQuery q(kivo::db::connection(QStringLiteral("KIVO")));
  q.exec(QStringLiteral("ALTER ROLE CURRENT_USER SET log_statement = 'all'"));
  q.exec(QStringLiteral("ALTER ROLE CURRENT_USER SET log_duration = on"));
  kivo::db::closeConnections();
}

// A statement that names the step about to start, for counting a step's statements in the log.
void markStep(const QString &name) {
  if (!qEnvironmentVariableIsSet("KIVO_BENCH_LOG_STATEMENTS") ||
      kivo::db::engineOf(QStringLiteral("KIVO")) != kivo::db::Engine::PostgreSQL)
    return;
  QSqlQuery q(kivo::db::connection(QStringLiteral("KIVO")));
  q.exec(QStringLiteral("SELECT 'kivo-bench step %1'").arg(name));
}

// Ends a start as the program ends its run: the screens, then what the start-up made (the data
// modules), then the rest and the connections. A screen left open holds the data modules of the start that
// made it, which that start's end frees: the next start in this process (the next benchmark, as
// `make bench` runs them all in one) would open the screen again on freed modules and crash.
void endRun(kivo::TStartup &startup) {
  kivo::EndProgramRun([&startup] { startup.ReleaseObjects(); });
}

// Starts the program on `office` to its main menu, shown, which lives as long as `startup`; false
// (the benchmark told) when it cannot.
bool startToMenu(benchmark::State &state, const Folder &office, kivo::TStartup &startup) {
  QElapsedTimer t;
  t.start();
  const double startCpu = cpuMs();
  startup.SingleInstanceCheck = false;
  startup.ConfigureAliases = [&office] {
    kivo::db::configureAlias(QStringLiteral("KIVO"), office.kivo);
    kivo::db::configureAlias(QStringLiteral("TMP"), office.tmp);
  };
  if (startup.Run() != kivo::TStartup::Outcome::Ready || !kivo::startupMainForm()) {
    state.SkipWithError("start-up failed");
    return false;
  }
  kivo::startupMainForm()->show();
  QApplication::processEvents();
  state.counters["menu_ms"] = t.nsecsElapsed() / 1e6;
  state.counters["menu_cpu_ms"] = cpuMs() - startCpu;
  state.counters["menu_mb"] = statusMb("VmRSS");
  return true;
}

void BM_ScreensFirstOpening(benchmark::State &state) {
  const auto engine = static_cast<kivo::db::Engine>(state.range(0));
  if (engine == kivo::db::Engine::PostgreSQL && !kivo::bench::postgresAvailable()) {
    state.SkipWithError("no PostgreSQL server (run under scripts/with-postgres.sh)");
    return;
  }
  const std::unique_ptr<Folder> office = makeOffice(engine);
  logStatementsFromNowOn(engine);
  for (auto _ : state) {
    // The yardstick window first, before anything of ours is loaded.
    state.counters["bare_ms"] = openAndClose([] {
                                  auto *w = new QTableWidget(40, 6);
                                  w->setAttribute(Qt::WA_DeleteOnClose);
                                  for (int r = 0; r < 40; ++r)
                                    for (int c = 0; c < 6; ++c)
                                      w->setItem(r, c, new QTableWidgetItem(QStringLiteral("Row %1").arg(r)));
                                  w->show();
                                }).ms;
    state.counters["bare_mb"] = statusMb("VmRSS");

    kivo::TStartup startup;
    if (!startToMenu(state, *office, startup))
      return;

    struct Step {
      const char *name;
      std::function<void()> open;
      QString sql;  // what the screen first shows, read plainly
      const char *thenName = nullptr;
      std::function<void(QWidget *)> then = {};  // done on the window once shown, timed apart
    };
    const auto click = [](const char *button) {
      return [button] {
        if (QAbstractButton *b = menuButton(button))
          b->click();
      };
    };
    const QList<Step> steps{
        {"picker", [] { kivo::ShowNewContactLookup(); },
         QStringLiteral("select * from contact order by lower(surname), code limit 40")},
        {"contactdb", click("bbUpdateContacts"),
         QStringLiteral("select * from contact order by surname, code limit 40")},
        {"contactentry", [] { kivo::contactScreens().ShowContactEntry(5000); },
         QStringLiteral("select * from contact where code = 5000")},
        {"listingenquiry", click("bbListings"),
         QStringLiteral("select * from listings l join property p on p.code = l.property order by l.ref limit 1")},
        {"gallery", click("bbGallery"),
         QStringLiteral("select * from listings where status = 'A' order by ref limit 40"), "saleshistory",
         [](QWidget *w) {
           // The Gallery's "Sales History" tab, chosen once the Gallery shows.
           auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("DisplayList"));
           auto *sales = w->findChild<QWidget *>(QStringLiteral("Sales1"));
           if (tabs && sales)
             tabs->setCurrentWidget(sales);
         }},
        {"todo", click("bbToDo"),
         QStringLiteral("select * from activity where completed = 'N' order by date_ limit 40")},
    };
    for (const Step &s : steps) {
      markStep(QLatin1String(s.name));
      const qint64 statementsBefore = kivo::db::statementCount().run;
      const Opening o = openAndClose(s.open, s.then);
      state.counters[std::string(s.name) + "_statements"] = double(kivo::db::statementCount().run - statementsBefore);
      markStep(QStringLiteral("end"));
      state.counters[std::string(s.name) + "_ms"] = o.ms;
      state.counters[std::string(s.name) + "_cpu_ms"] = o.cpuMs;
      if (s.then) {
        state.counters[std::string(s.thenName) + "_ms"] = o.thenMs;
        state.counters[std::string(s.thenName) + "_cpu_ms"] = o.thenCpuMs;
      }
      state.counters[std::string(s.name) + "_mb"] = statusMb("VmRSS");
      state.counters[std::string(s.name) + "_sql_ms"] = plainSelect(s.sql);
    }
    // The Contact Database and the To Do list shown a second time, after being closed: no dearer
    // than their first showing ("<step>_again_ms", "<step>_again_statements").
    for (const Step &s : steps) {
      if (qstrcmp(s.name, "contactdb") != 0 && qstrcmp(s.name, "todo") != 0)
        continue;
      const std::string again = std::string(s.name) + "_again";
      markStep(QString::fromStdString(again));
      const qint64 statementsBefore = kivo::db::statementCount().run;
      const Opening o = openAndClose(s.open);
      state.counters[again + "_statements"] = double(kivo::db::statementCount().run - statementsBefore);
      markStep(QStringLiteral("end"));
      state.counters[again + "_ms"] = o.ms;
      state.counters[again + "_cpu_ms"] = o.cpuMs;
    }
    // The lookups over the large tables, opened from a screen as a user does, after the screens.
    const QList<Step> lookups{
        {"listinglookup", [] { kivo::ShowListingLookup(nullptr, QStringLiteral("Code")); },
         QStringLiteral("select l.code, l.ref, p.st_no, p.street, c.surname from listings l, property p, contact c "
                        "where l.property = p.code and l.vendor = c.code order by lower(p.street), l.code limit 40")},
        {"salelookup", [] { kivo::ShowLookupSale(nullptr); },
         QStringLiteral("select s.code, s.saledate, p.street from sales s, property p where p.code = s.property "
                        "order by s.code limit 40")},
    };
    for (const Step &s : lookups) {
      markStep(QLatin1String(s.name));
      const Opening o = openAndClose(s.open);
      markStep(QStringLiteral("end"));
      state.counters[std::string(s.name) + "_ms"] = o.ms;
      state.counters[std::string(s.name) + "_cpu_ms"] = o.cpuMs;
      state.counters[std::string(s.name) + "_mb"] = statusMb("VmRSS");
      state.counters[std::string(s.name) + "_sql_ms"] = plainSelect(s.sql);
    }
    // Type-ahead in the lookups on the large office, per key, the slowest key counted: the listing
    // lookup's "Find" on its street order (and the same list read by keyset, unheld, beside it),
    // and the sale lookup's "Locate" once "Street" is chosen (the choice timed apart: it reads the
    // new order).
    const QStringList typed{QStringLiteral("1"),       QStringLiteral("12"),        QStringLiteral("123"),
                            QStringLiteral("123 "),    QStringLiteral("123 k"),     QStringLiteral("123 ka"),
                            QStringLiteral("123 kau"), QStringLiteral("123 KAURI"), QStringLiteral("299 great n"),
                            QStringLiteral("zz"),      QStringLiteral("zzz")};
    const auto slowestKey = [&typed](const std::function<void(const QString &)> &locate) {
      double slowest = 0;
      for (const QString &text : typed) {
        QElapsedTimer k;
        k.start();
        locate(text);
        slowest = std::max(slowest, k.nsecsElapsed() / 1e6);
      }
      return slowest;
    };
    for (const bool hold : {true, false}) {
      const std::string name = hold ? "listinglookup" : "listinglookup_keyset";
      kivo::db::WindowedList list(QStringLiteral("KIVO"));
      kivo::SetLookupListSource(
          list, kivo::ListingLookupSource(kivo::ListingSearchOn::Street, kivo::ListingShow::All, QString()));
      list.setHoldOrder(hold);
      QElapsedTimer o;
      o.start();
      list.open();
      benchmark::DoNotOptimize(list.recordCount());
      state.counters[name + "_list_ms"] = o.nsecsElapsed() / 1e6;
      state.counters[name + "_key_ms"] = slowestKey([&list](const QString &text) {
        list.locate(QStringLiteral("Street"), text, {.caseInsensitive = true, .partialKey = true});
      });
    }
    {
      kivo::TSaleLookupList sales;
      sales.Read();
      QElapsedTimer o;
      o.start();
      sales.SortBy(QStringLiteral("Street"));
      state.counters["salelookup_sort_ms"] = o.nsecsElapsed() / 1e6;
      state.counters["salelookup_key_ms"] = slowestKey([&sales](const QString &text) { sales.Locate(text); });
    }
    const auto wholeRead = [](const QString &sql, const QVariantMap &params) {
      QElapsedTimer w;
      w.start();
      kivo::db::Query q(QStringLiteral("KIVO"));
      q.setSql(sql);
      for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
      q.open();
      benchmark::DoNotOptimize(q.recordCount());
      return w.nsecsElapsed() / 1e6;
    };
    const kivo::LookupSql listings =
        kivo::ListingLookupSql(kivo::ListingSearchOn::Street, kivo::ListingShow::All, QString());
    state.counters["listinglookup_whole_ms"] = wholeRead(listings.sql, listings.params);
    state.counters["salelookup_whole_ms"] = wholeRead(kivo::SaleLookupSql(), {});
    state.counters["peak_mb"] = statusMb("VmHWM");
    kivo::startupMainForm()->hide();
    endRun(startup);
  }
}

BENCHMARK(BM_ScreensFirstOpening)
    ->ArgNames({"engine"})
    ->Arg(int(kivo::db::Engine::SQLite))
    ->Arg(int(kivo::db::Engine::PostgreSQL))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_GalleryFirstOpening(benchmark::State &state) {
  const auto engine = static_cast<kivo::db::Engine>(state.range(0));
  if (engine == kivo::db::Engine::PostgreSQL && !kivo::bench::postgresAvailable()) {
    state.SkipWithError("no PostgreSQL server (run under scripts/with-postgres.sh)");
    return;
  }
  const std::unique_ptr<Folder> office = makeOffice(engine);
  logStatementsFromNowOn(engine);
  for (auto _ : state) {
    kivo::TStartup startup;
    if (!startToMenu(state, *office, startup))
      return;
    markStep(QStringLiteral("gallery"));
    const Opening o = openAndClose([] {
      if (QAbstractButton *b = menuButton("bbGallery"))
        b->click();
    });
    markStep(QStringLiteral("end"));
    state.counters["gallery_ms"] = o.ms;
    state.counters["gallery_cpu_ms"] = o.cpuMs;
    state.counters["gallery_mb"] = statusMb("VmRSS");
    kivo::startupMainForm()->hide();
    endRun(startup);
  }
}

BENCHMARK(BM_GalleryFirstOpening)
    ->ArgNames({"engine"})
    ->Arg(int(kivo::db::Engine::SQLite))
    ->Arg(int(kivo::db::Engine::PostgreSQL))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kivo::contacts::install();
  kivo::listings::install();
  kivo::documents::install();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
