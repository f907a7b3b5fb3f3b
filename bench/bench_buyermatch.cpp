// Buyer matching for one listing over 100,000 generated contacts, on both engines.
//
// BuyersForListing: what "Find Buyers for this listing" does to the Contact Database's list: the
// selection set as ShowBuyersForPrice sets it (active buyers within a sixth either side of the
// listing's price), the list opened on its bound statement in surname order, its count, every
// row's stored fields read as the screen reads them for its highlight and colours, each row's
// price-rainbow colour from GetColour, and the grid's first block of rows read with their
// calculated fields as the grid shows them. Against one hand-written prepared SELECT of the same rows, coloured the
// same way; both are checked to give the same codes and colours before anything is timed. Target: under 50 ms on
// SQLite; the ratio is printed on each engine.
#include "BenchDb.h"

#include "data/contacts/BuyerMatchColour.h"
#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactSelection.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/Connection.h"
#include "db/Sql.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace kivo;

namespace {

constexpr int kContacts = 100000;
const TMatchListing kListing{true, QStringLiteral("FB,HS"), 600000, 3};
const QColor kWindow(255, 255, 255);
constexpr int kGridBlock = 100;

std::optional<db::Engine> g_engine;

// "KIVO" on a fresh database of the engine with 100,000 contacts: a mix of statuses, prices from
// 100,000 to 1,500,000, some requirement codes and bedrooms; the same rows on every run.
void useEngine(db::Engine e) {
  if (g_engine == e)
    return;
  FreeContactListDS();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  bench::freshKivoDatabase(e);
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    db::Table codes(QStringLiteral("CODEDATA")), contact(QStringLiteral("CONTACT"));
    codes.open();
    contact.open();
    const char *lookFor[][2] = {{"FB", "Family home"}, {"HS", "Hill site"}, {"GA", "Garage"}, {"SEC", "Section"}};
    int code = 9000;
    for (const auto &c : lookFor) {
      codes.append();
      codes.field(QStringLiteral("Code")).setValue(++code);
      codes.field(QStringLiteral("TypeID")).setValue(QStringLiteral("LOOKFOR"));
      codes.field(QStringLiteral("Short")).setValue(QLatin1String(c[0]));
      codes.field(QStringLiteral("Description")).setValue(QLatin1String(c[1]));
      codes.post();
    }
    QRandomGenerator rng(15);
    const char *statuses[] = {"A", "A", "C", "P", "S"};
    for (int i = 1; i <= kContacts; ++i) {
      QStringList wants;
      for (const auto &c : lookFor)
        if (rng.bounded(3) == 0)
          wants << QLatin1String(c[0]);
      contact.append();
      contact.field(QStringLiteral("Code")).setValue(i);
      contact.field(QStringLiteral("Surname")).setValue(QStringLiteral("Buyer %1").arg(rng.bounded(50000)));
      contact.field(QStringLiteral("Tit_Init")).setValue(QStringLiteral("J"));
      contact.field(QStringLiteral("Status")).setValue(QLatin1String(statuses[rng.bounded(5)]));
      contact.field(QStringLiteral("Sper")).setValue(i % 2 ? QStringLiteral("KH") : QStringLiteral("JB"));
      contact.field(QStringLiteral("LookingFor")).setValue(wants.join(QLatin1Char(',')));
      contact.field(QStringLiteral("Price")).setValue(100000 + rng.bounded(1400001));
      contact.field(QStringLiteral("Bedrooms")).setValue(1 + rng.bounded(5));
      contact.field(QStringLiteral("Ph1")).setValue(QStringLiteral("09 %1").arg(1000000 + i));
      contact.post();
    }
    tx.commit();
  }
  if (e == db::Engine::PostgreSQL)
    db::sql::run(db::connection(QStringLiteral("KIVO")), QStringLiteral("ANALYZE"));
  TPermission &p = CreateUserPermission();
  p.SperCode = QStringLiteral("O");
  p.ActingAsOffice = true;
  g_engine = e;
}

using Colours = QHash<int, QRgb>;
const TRainbowSwitches kPriceRainbow{false, true, false};

// The Contact Database's path: the selection of ShowBuyersForPrice, the list opened on it, the
// count, every row's colour, and the first block the grid shows.
// `openSeconds` (when given) gets the time the list took to open and count its rows.
Colours throughTheList(T__dmContactList &m, int &count, double *openSeconds = nullptr) {
  QElapsedTimer t;
  t.start();
  TContactSelection sel;
  sel.StatusCodes = QStringList{QStringLiteral("A")};
  sel.PriceRange = *FindBuyersPriceRange(kListing.Price);
  sel.BuyerReqHint = kListing.BuyerReq;
  const TPermission *p = UserPermission();
  m.OpenList(BuildContactListStatement(sel, p->SperCode, p->ActingAsOffice), QStringLiteral("LowerSurname"), true);
  db::Query &list = m.bdecdsContacts;
  count = list.recordCount();
  if (openSeconds)
    *openSeconds += t.nsecsElapsed() / 1e9;
  const int code = list.fieldIndex(QStringLiteral("Code"));
  const int lookingFor = list.fieldIndex(QStringLiteral("LookingFor"));
  const int price = list.fieldIndex(QStringLiteral("Price"));
  const int bedrooms = list.fieldIndex(QStringLiteral("Bedrooms"));
  Colours colours;
  colours.reserve(count);
  // The grid's first block (its model reads 100 rows at a time), calculated fields filled.
  benchmark::DoNotOptimize(list.peekRows(db::Bookmark{}, true, 0, kGridBlock));
  for (const db::Row &row :
       list.peekRows(db::Bookmark{}, true, 0, count, QList<int>{code, lookingFor, price, bedrooms})) {
    const TMatchContact contact{row.values.value(lookingFor).toString(),
                                qint64(std::llround(row.values.value(price).toDouble())),
                                qint64(std::llround(row.values.value(bedrooms).toDouble()))};
    colours.insert(int(std::llround(row.values.value(code).toDouble())),
                   GetColour(kListing, contact, kPriceRainbow, kWindow).rgb());
  }
  return colours;
}

// The same rows by one prepared statement, coloured the same way.
Colours throughOneSelect(int &count) {
  static db::sql::StatementCache cache;
  const std::optional<TNumRange> band = FindBuyersPriceRange(kListing.Price);
  QSqlQuery &q = cache.exec(QStringLiteral("KIVO"),
                            QStringLiteral("SELECT code, lookingfor, price, bedrooms FROM contact "
                                           "WHERE status = ? AND price >= ? AND price <= ? ORDER BY lower(surname)"),
                            {QStringLiteral("A"), band->From, band->To});
  Colours colours;
  count = 0;
  while (q.next()) {
    const TMatchContact contact{q.value(1).toString(), qint64(std::llround(q.value(2).toDouble())),
                                qint64(std::llround(q.value(3).toDouble()))};
    colours.insert(q.value(0).toInt(), GetColour(kListing, contact, kPriceRainbow, kWindow).rgb());
    ++count;
  }
  q.finish();
  return colours;
}

void BM_BuyersForListing(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  T__dmContactList &m = CreateContactListDS();
  int listCount = 0, rawCount = 0;
  const Colours fromList = throughTheList(m, listCount);
  const Colours fromSelect = throughOneSelect(rawCount);
  if (listCount != rawCount || fromList != fromSelect || listCount == 0) {
    state.SkipWithError("the list and the plain SELECT disagree");
    return;
  }
  const double raw = bench::bestOf3([&] { benchmark::DoNotOptimize(throughOneSelect(rawCount)); });
  double layer = 0, open = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(throughTheList(m, listCount, &open));
    layer += t.nsecsElapsed() / 1e9;
  }
  layer /= double(state.iterations());
  open /= double(state.iterations());
  // Where the list's time goes: opening (statement, fetch, order) and reading the rows as the
  // grid does (calculated fields) with their colours.
  state.counters["open_ms"] = open * 1000;
  state.counters["rows_ms"] = (layer - open) * 1000;
  state.counters["rows"] = listCount;
  state.counters["list_ms"] = layer * 1000;
  state.counters["select_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
}

void registerAll() { bench::registerPerEngine("BuyersForListing100k", BM_BuyersForListing, bench::engineRuns(5)); }

void freeModules() {
  FreeContactListDS();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, freeModules); }
