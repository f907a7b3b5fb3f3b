// The contact picker's contains search on the large office (100,000 contacts), on SQLite and on
// PostgreSQL: three keys typed into the picker as a user types them, the picker shown offscreen.
//
// For each sequence of three keys ("w", "wi", "wil" and others), each key's least time of three
// rounds (after one to warm up), per key:
//   "<seq>_key_ms"        the slowest key as typed quickly: the key handled, then the search after
//                         the pause (SearchNow), the rows the grid shows and the count read;
//   "<seq>_statements"    the statements the three keys ran;
//   "<seq>_slow_key_ms"   the slowest key typed slowly (a search after every key: narrowing where
//                         the rows held allow it);
//   "<seq>_slow_keyN_ms"  each of those keys: N = 1, 2, 3 for a text of that many characters;
//   "<seq>_unindexed_key_ms" the same typed slowly with the search index taken away (SQLite: its
//                         triggers dropped; PostgreSQL: the trigram indexes and the trigger of its
//                         table of texts), as every key cost before it;
//   "<seq>_floor_ms"      the floor: a plain SELECT of CONTACT's first 40 rows the picker lists
//                         for the last text, by the same bound LIKE, read to its end (no index of
//                         the search serves it: the search's indexes are on its own tables).
// The grid is read as it shows: the count and a page from the current row.
//
//   scripts/with-postgres.sh build/bench/bench_pickersearch
#include "BenchWidgets.h"
#include "LargeOffice.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/schema/ContactSearch.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/StatementCount.h"
#include "ui/NewContactLookup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QList<QStringList> kSequences{{"w", "wi", "wil"}, {"s", "sm", "smi"}, {"m", "mü", "mül"}, {"o", "o'", "o'b"},
                                    {"1", "12", "123"}, {"z", "zq", "zqx"}, {"p", "pe", "per"}};

// The large office on `engine` as a first start leaves it (the SQLite copy kept between runs).
void makeOffice(kivo::db::Engine engine) {
  kivo::bench::freshKivoDatabase(engine);
  bool fill = true;
  if (engine == kivo::db::Engine::SQLite) {
    const QString cached = kivo::bench::largeOfficeCacheFile();
    if (QFile::exists(cached)) {
      const QString file = kivo::db::aliasConfig(QStringLiteral("KIVO")).sqliteFile;
      kivo::db::closeConnections();
      QFile::remove(file);
      QFile::copy(cached, file);
      QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
      kivo::prepareDataTables();
      fill = false;
    }
  }
  if (fill) {
    // As bench_screens makes the office it shares: a residential office (no first-start question).
    kivo::db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE system SET residential = :yes"),
                             {{QStringLiteral("yes"), true}});
    kivo::bench::fillLargeOffice(QStringLiteral("KIVO"));
    if (engine == kivo::db::Engine::SQLite) {
      const QString file = kivo::db::aliasConfig(QStringLiteral("KIVO")).sqliteFile;
      kivo::db::closeConnections();
      const QString cached = kivo::bench::largeOfficeCacheFile();
      QDir().mkpath(QFileInfo(cached).absolutePath());
      QFile::copy(file, cached);
    }
  }
  if (engine == kivo::db::Engine::PostgreSQL) {
    // Settled as a server in use has it (see bench_screens).
    QSqlQuery vacuum(kivo::db::connection(QStringLiteral("KIVO")));
    if (!vacuum.exec(QStringLiteral("CHECKPOINT")) || !vacuum.exec(QStringLiteral("VACUUM ANALYZE")))
      std::fprintf(stderr, "the office was not settled: %s\n", qPrintable(vacuum.lastError().text()));
  }
}

// The search index taken away, as a folder had it before the index.
void dropSearchIndex() {
  QSqlQuery q(kivo::db::connection(QStringLiteral("KIVO")));
  if (kivo::db::engineOf(QStringLiteral("KIVO")) == kivo::db::Engine::SQLite) {
    q.exec(QStringLiteral("DROP TRIGGER kivo_search_contact_ai"));
  } else {
    for (const QString &f : kivo::schema::contactSearchFields())
      q.exec(QStringLiteral("DROP INDEX kivo_search_contact_text_%1_trgm").arg(f.toLower()));
    q.exec(QStringLiteral("DROP TRIGGER kivo_search_contact_kept ON contact"));
  }
}

// What the grid shows after a search: the count and a page of rows from the current one, where
// the grid scrolls to (a search starts on its first row).
void readShown(kivo::TfContactLookup &form) {
  kivo::db::Query *list = form.List();
  benchmark::DoNotOptimize(list->recordCount());
  auto *grid = form.findChild<QTableView *>(QStringLiteral("DBGrid1"));
  QAbstractItemModel *model = grid ? grid->model() : nullptr;
  if (!model || list->isEmpty())
    return;
  const int current = std::max(0, list->recNo() - 1);
  for (int r = current; r < std::min(current + 20, model->rowCount()); ++r)
    benchmark::DoNotOptimize(model->data(model->index(r, 0)));
}

struct Typed {
  double slowestKeyMs = 0;
  std::vector<double> keyMs;
  qint64 statements = 0;
};

// Types the sequence into a picker reset to an empty search, quickly (one search after the last
// key) or slowly (a search after every key).
Typed type(kivo::TfContactLookup &form, const QStringList &keys, bool slowly) {
  auto *edit = form.findChild<QLineEdit *>(QStringLiteral("edSearch"));
  edit->clear();
  readShown(form);
  Typed out;
  const qint64 before = kivo::db::statementCount().run;
  for (int i = 0; i < keys.size(); ++i) {
    QElapsedTimer t;
    t.start();
    edit->setText(keys[i]);
    QApplication::processEvents();
    if (slowly || i == keys.size() - 1) {
      form.SearchNow();
      readShown(form);
    }
    out.keyMs.push_back(t.nsecsElapsed() / 1e6);
    out.slowestKeyMs = std::max(out.slowestKeyMs, out.keyMs.back());
  }
  out.statements = kivo::db::statementCount().run - before;
  return out;
}

// Typed kRounds times: each key's least time, the slowest of those, and the statements of the last.
constexpr int kRounds = 3;
Typed leastOf(kivo::TfContactLookup &form, const QStringList &keys, bool slowly) {
  Typed out = type(form, keys, slowly);
  for (int round = 1; round < kRounds; ++round) {
    const Typed again = type(form, keys, slowly);
    for (size_t k = 0; k < out.keyMs.size(); ++k)
      out.keyMs[k] = std::min(out.keyMs[k], again.keyMs[k]);
    out.statements = again.statements;
  }
  out.slowestKeyMs = *std::max_element(out.keyMs.begin(), out.keyMs.end());
  return out;
}

double floorMs(const QString &text) {
  QElapsedTimer t;
  t.start();
  QSqlQuery q(kivo::db::connection(QStringLiteral("KIVO")));
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("select * from contact where coalesce(lower(surname), '') like ? order by "
                     "coalesce(lower(surname), ''), code limit 40"));
  q.addBindValue(QString(QLatin1Char('%') + text + QLatin1Char('%')));
  if (!q.exec())
    return -1;
  while (q.next()) {
  }
  return t.nsecsElapsed() / 1e6;
}

void BM_PickerThreeKeys(benchmark::State &state) {
  const kivo::db::Engine engine = kivo::bench::engineArg(state);
  makeOffice(engine);
  for (auto _ : state) {
    auto form = std::make_unique<kivo::TfContactLookup>();
    form->show();
    QApplication::processEvents();
    for (const QStringList &keys : kSequences) {
      const std::string name = keys.last().toStdString();
      // Each typed once to warm up, then kRounds times: each key's least time counts (other work
      // on the machine only ever adds to a key's time).
      type(*form, keys, false);
      const Typed quick = leastOf(*form, keys, false);
      type(*form, keys, true);
      const Typed slow = leastOf(*form, keys, true);
      state.counters[name + "_key_ms"] = quick.slowestKeyMs;
      state.counters[name + "_statements"] = double(quick.statements);
      state.counters[name + "_slow_key_ms"] = slow.slowestKeyMs;
      for (size_t k = 0; k < slow.keyMs.size(); ++k)
        state.counters[name + "_slow_key" + std::to_string(k + 1) + "_ms"] = slow.keyMs[k];
      state.counters[name + "_floor_ms"] = std::min({floorMs(keys.last()), floorMs(keys.last()), floorMs(keys.last())});
    }
    form.reset();
    dropSearchIndex();
    form = std::make_unique<kivo::TfContactLookup>();
    form->show();
    QApplication::processEvents();
    for (const QStringList &keys : kSequences) {
      type(*form, keys, true);
      state.counters[keys.last().toStdString() + "_unindexed_key_ms"] = leastOf(*form, keys, true).slowestKeyMs;
    }
    form.reset();
    kivo::schema::ensureContactSearch(QStringLiteral("KIVO"));
  }
}

void registerAll() {
  kivo::bench::registerPerEngine("BM_PickerThreeKeys", BM_PickerThreeKeys, kivo::bench::engineRuns(1));
}

}  // namespace

int main(int argc, char **argv) { return kivo::bench::runWidgetBenchMain(argc, argv, registerAll); }
