// The contacts' exchange with the address book over 10,000 contacts, on both engines.
//
// Export10k: every contact written to its card in an empty vCard folder through
// TAddressBookExchange::ExportContactCodes (each row's link stored back into CONTACT), as the
// Contact Database's "Export Contacts" does. Import10k: the folder listed and every card imported
// into its linked row, as "Import All" does. Each is set against plain file I/O of the same bytes
// (the cards written, then read, with QFile). Target: 1,000 contacts per second each way; the
// counters give the rate and the ratio to plain I/O.
#include "BenchDb.h"

#include "data/contacts/AddressBookExchange.h"
#include "data/listings/KivoStdListDataSet.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/Connection.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

using namespace kivo;

namespace {

constexpr int kContacts = 10000;

std::optional<db::Engine> g_engine;

// "KIVO" on a fresh database of the engine with 10,000 contacts carrying every mapped field.
void useEngine(db::Engine e) {
  if (g_engine == e)
    return;
  bench::freshKivoDatabase(e);
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    db::Table contact(QStringLiteral("CONTACT"));
    contact.open();
    for (int i = 1; i <= kContacts; ++i) {
      contact.append();
      contact.field(QStringLiteral("Code")).setValue(i);
      contact.field(QStringLiteral("Surname")).setValue(QStringLiteral("Surname%1").arg(i));
      contact.field(QStringLiteral("Greeting")).setValue(QStringLiteral("Anna"));
      contact.field(QStringLiteral("Status")).setValue(QStringLiteral("A"));
      contact.field(QStringLiteral("Sper")).setValue(QStringLiteral("O"));
      contact.field(QStringLiteral("Ph1")).setValue(QStringLiteral("09 %1").arg(1000000 + i));
      contact.field(QStringLiteral("Ph1Type")).setValue(QStringLiteral("H"));
      contact.field(QStringLiteral("Ph2")).setValue(QStringLiteral("09 %1").arg(2000000 + i));
      contact.field(QStringLiteral("Ph2Type")).setValue(QStringLiteral("W"));
      contact.field(QStringLiteral("Ph3")).setValue(QStringLiteral("021 %1").arg(3000000 + i));
      contact.field(QStringLiteral("Ph3Type")).setValue(QStringLiteral("M"));
      contact.field(QStringLiteral("EMail")).setValue(QStringLiteral("person%1@example.com").arg(i));
      contact.field(QStringLiteral("Company")).setValue(QStringLiteral("Company %1 Ltd").arg(i % 97));
      contact.field(QStringLiteral("Add1")).setValue(QStringLiteral("%1 Long Street").arg(i));
      contact.field(QStringLiteral("Add2")).setValue(QStringLiteral("Hillcrest"));
      contact.field(QStringLiteral("Add3")).setValue(QStringLiteral("Hamilton"));
      contact.post();
    }
    tx.commit();
  }
  TPermission &p = CreateUserPermission();
  p.SperCode = QStringLiteral("O");
  p.ActingAsOffice = true;
  g_engine = e;
}

QStringList allCodes() {
  QStringList codes;
  codes.reserve(kContacts);
  for (int i = 1; i <= kContacts; ++i)
    codes << QString::number(i);
  return codes;
}

// Every card of the folder: name and bytes.
QList<std::pair<QString, QByteArray>> readFolder(const QString &folder) {
  QList<std::pair<QString, QByteArray>> files;
  for (const QString &name : QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
    QFile f(folder + QLatin1Char('/') + name);
    if (f.open(QIODevice::ReadOnly))
      files.append({name, f.readAll()});
  }
  return files;
}

// Plain I/O of the same bytes: each card written to its file, then every file read back.
void plainIo(const QList<std::pair<QString, QByteArray>> &cards, double &writeSeconds, double &readSeconds) {
  QTemporaryDir out;
  QElapsedTimer t;
  t.start();
  for (const auto &[name, bytes] : cards) {
    QFile f(out.filePath(name));
    if (f.open(QIODevice::WriteOnly))
      f.write(bytes);
  }
  writeSeconds = t.nsecsElapsed() / 1e9;
  t.restart();
  benchmark::DoNotOptimize(readFolder(out.path()));
  readSeconds = t.nsecsElapsed() / 1e9;
}

// Clears the links so the export writes new cards.
void clearLinks() {
  db::Transaction tx(QStringLiteral("KIVO"));
  db::Table contact(QStringLiteral("CONTACT"));
  contact.open();
  for (contact.first(); !contact.eof(); contact.next()) {
    contact.edit();
    contact.field(QStringLiteral("OutlookEntryID")).clear();
    contact.post();
  }
  tx.commit();
}

void BM_Exchange(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  const bool exporting = state.range(1) == 0;
  double layer = 0, plainWrite = 0, plainRead = 0;
  int done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clearLinks();
    QTemporaryDir folder;
    TVCardAddressBook book(folder.path(), [](const QUrl &) { return true; });
    TKivoStdListData data;
    data.Contact.open();
    TAddressBookExchange exchange(book, data.Contact);
    QElapsedTimer t;
    if (exporting) {
      state.ResumeTiming();
      t.start();
      done = exchange.ExportContactCodes(allCodes());
      layer += t.nsecsElapsed() / 1e9;
      state.PauseTiming();
    } else {
      exchange.ExportContactCodes(allCodes());
      state.ResumeTiming();
      t.start();
      const int lines = exchange.FillList().size();
      done = 0;
      for (int line = 0; line < lines; ++line)
        done += exchange.ImportListedContact(line) ? 1 : 0;
      layer += t.nsecsElapsed() / 1e9;
      state.PauseTiming();
    }
    const auto cards = readFolder(folder.path());
    if (cards.size() != kContacts || done != kContacts) {
      state.SkipWithError("not every contact went through the exchange");
      return;
    }
    double w = 0, r = 0;
    plainIo(cards, w, r);
    plainWrite += w;
    plainRead += r;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  layer /= n;
  const double plain = (exporting ? plainWrite : plainRead) / n;
  state.counters["contacts"] = done;
  state.counters["exchange_s"] = layer;
  state.counters["per_second"] = layer > 0 ? kContacts / layer : 0;
  state.counters["plain_io_ms"] = plain * 1000;
  state.counters["ratio"] = plain > 0 ? layer / plain : 0;
}

void registerAll() {
  const auto exchange = [](int importing) {
    return [importing](benchmark::internal::Benchmark *b, int engine) {
      b->Args({engine, importing})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
  };
  bench::registerPerEngine({{"Export10k", BM_Exchange, exchange(0)}, {"Import10k", BM_Exchange, exchange(1)}});
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, FreeUserPermission); }
