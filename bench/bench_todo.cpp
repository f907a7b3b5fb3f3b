// The to-do list's general page on both engines over 1,000,000 activities (KIVO_BENCH_TODO_ROWS
// sets another number) of 2,000 contacts and five salespeople, a tenth of them uncompleted.
//
// Each run sets the module's filter (types V and T, "My Activity Only" for KH) and range ("Next
// 7 Days" with earlier uncompleted ones), then reads what the grid first asks for: the row count
// and the first 50 rows with their calculated fields. Against it: one hand-written bound
// statement on the raw driver for the same count and the same 50 rows. Target: within 3x.
#include "BenchDb.h"

#include "data/contacts/ToDoDS.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QDate>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

using namespace kivo;

namespace {

constexpr int kContacts = 2000;
constexpr int kShown = 50;
const QDate kToday(2024, 3, 15);
const char *const kSpers[] = {"KH", "JB", "MR", "TS", "AL"};
const char *const kTypes[] = {"N", "T", "V", "L", "A", "T", "M"};

std::optional<db::Engine> g_engine;

int activityRows() {
  const int n = qEnvironmentVariableIntValue("KIVO_BENCH_TODO_ROWS");
  return n > 0 ? n : 1000000;
}

QVariant stored(db::FieldType type, const QVariant &value) {
  return db::dialectOf(QStringLiteral("KIVO")).toStorage(type, value);
}

void useEngine(db::Engine e) {
  if (g_engine == e)
    return;
  Free_dmToDo();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  bench::freshKivoDatabase(e);
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    db::sql::StatementCache cache;
    const QString contact = QStringLiteral("INSERT INTO contact (code, surname, tit_init, sper) VALUES (?, ?, ?, ?)");
    for (int c = 1; c <= kContacts; ++c)
      cache.exec(QStringLiteral("KIVO"), contact,
                 {c, QStringLiteral("Surname %1").arg(c), QStringLiteral("A"), kSpers[c % 5]});
    const QString activity = QStringLiteral(
        "INSERT INTO activity (sys_no, code, listing, contact, typeid, date_, description, completed, sper) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const int rows = activityRows();
    for (int k = 1; k <= rows; ++k)
      cache.exec(
          QStringLiteral("KIVO"), activity,
          {1, k, 0, 1 + k % kContacts, kTypes[k % 7], stored(db::FieldType::Date, kToday.addDays(200 - (k * 7) % 1500)),
           QStringLiteral("Follow up %1").arg(k % 1000), k % 10 == 0 ? "N" : "Y", kSpers[(k / 7) % 5]});
    tx.commit();
  }
  db::sql::run(db::connection(QStringLiteral("KIVO")), QStringLiteral("ANALYZE"));
  if (!UserPermission())
    CreateUserPermission([] { return QDateTime(kToday, QTime(10, 30)); }).SperCode = QStringLiteral("KH");
  g_engine = e;
}

// The page through the module: filter, range, count, first rows with calculated fields.
QList<int> showPage(int &count) {
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QStringLiteral("VT"), true, QStringLiteral("KH")});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Next7Days, kToday, true));
  count = m.Activity.recordCount();
  QList<int> codes;
  const int code = m.Activity.fieldIndex(QStringLiteral("Code"));
  for (const db::Row &r : m.Activity.peekRows({}, true, 0, kShown))
    codes << m.Activity.rowValue(r, code).toInt();
  return codes;
}

// The same rows by hand: one bound count and one bound window on the same index order.
QList<int> rawPage(int &count) {
  const QString where = QStringLiteral(
      "completed = ? AND (date_ <= ? OR date_ IS NULL) AND (completed <> ? OR completed IS NULL) "
      "AND (typeid = ? OR typeid = ?) AND sper = ?");
  const QVariantList values{QStringLiteral("N"), stored(db::FieldType::Date, kToday.addDays(8)),
                            QStringLiteral("Y"), QStringLiteral("V"),
                            QStringLiteral("T"), QStringLiteral("KH")};
  const QSqlDatabase db = db::connection(QStringLiteral("KIVO"));
  count = db::sql::scalar(db, QStringLiteral("SELECT count(*) FROM activity WHERE ") + where, values).toInt();
  QSqlQuery q = db::sql::run(db,
                             QStringLiteral("SELECT code, contact, date_, time_, typeid, description, sper FROM "
                                            "activity WHERE ") +
                                 where + QStringLiteral(" ORDER BY completed, date_, time_, sys_no, code LIMIT 50"),
                             values);
  QList<int> codes;
  QVariantList contacts;
  while (q.next()) {
    codes << q.value(0).toInt();
    contacts << q.value(1);
  }
  // The contacts' names, as the grid's column shows them; read after the rows, since PostgreSQL's
  // driver hands a forward-only result over row by row and another statement would end it.
  for (const QVariant &contact : std::as_const(contacts))
    db::sql::scalar(db, QStringLiteral("SELECT surname FROM contact WHERE code = ?"), {contact});
  return codes;
}

void BM_ToDoGeneral(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  int rawCount = 0, count = 0;
  QList<int> rawCodes, codes;
  const double raw = bench::bestOf3([&] { rawCodes = rawPage(rawCount); });
  double layer = 0;
  for (auto _ : state) {
    Free_dmToDo();
    QElapsedTimer t;
    t.start();
    codes = showPage(count);
    layer += t.nsecsElapsed() / 1e9;
  }
  // Rows of one day and time may come in another order on each side: the counts must agree.
  if (count != rawCount || codes.size() != rawCodes.size()) {
    const std::string why = QStringLiteral(
                                "the page and the raw statement differ: %1 rows against %2, first %3 "
                                "against %4")
                                .arg(count)
                                .arg(rawCount)
                                .arg(codes.size())
                                .arg(rawCodes.size())
                                .toStdString();
    state.SkipWithError(why.c_str());
  }
  const double perRun = layer / double(state.iterations());
  state.counters["layer_ms"] = perRun * 1000;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? perRun / raw : 0;
  state.counters["rows"] = count;
}

void registerAll() { bench::registerPerEngine("ToDoGeneral", BM_ToDoGeneral, bench::engineRuns(5)); }

void freeModules() {
  Free_dmToDo();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, freeModules); }
