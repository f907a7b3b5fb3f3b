// The contact picker over 100,000 contacts on SQLite: its opening (time, and the memory it keeps:
// a window of rows, not the office's contacts), the list narrowing as the user types and the
// type-ahead, per keystroke, against a plain scan of the same lower-case surnames in a vector.
#include "common/KivoINIFile.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Transaction.h"
#include "ui/NewContactLookup.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kContacts = 100000;
// What the user types, one keystroke at a time, then clears.
const QStringList kKeystrokes{"s", "sm", "smi", "smit", "smith", ""};

QString surname(QRandomGenerator &rng) {
  static const char *stems[] = {"Smith",    "Brown",    "Wilson",   "Taylor",  "Ngata",     "Walker", "Young", "Harris",
                                "Thompson", "Williams", "Te Whare", "O'Neill", "Mackenzie", "Patel",  "Chen",  "Singh"};
  return QString::fromLatin1(stems[rng.bounded(16)]) + QString::number(rng.bounded(1000));
}

struct Contacts {
  QTemporaryDir dir;
  std::vector<QString> lowerSurnames;
  Contacts() {
    kivo::db::configureAlias("KIVO", kivo::db::AliasConfig::sqlite(dir.filePath("kivo.sqlite")));
    qputenv("KIVO_CONFIG_DIR", dir.path().toUtf8());
    kivo::db::TableDef t("CONTACT");
    t.field("Code", kivo::db::FieldType::Long, 0, true)
        .field("LinkCode", kivo::db::FieldType::Alpha, 10)
        .field("Surname", kivo::db::FieldType::Alpha, 50)
        .field("Tit_Init", kivo::db::FieldType::Alpha, 30)
        .field("Greeting", kivo::db::FieldType::Alpha, 30)
        .field("Street", kivo::db::FieldType::Alpha, 30)
        .field("EMail", kivo::db::FieldType::Alpha, 50)
        .field("Sper", kivo::db::FieldType::Alpha, 10)
        .primaryKey({"Code"});
    if (!kivo::db::registry().find("CONTACT"))
      kivo::db::registry().add(t);
    kivo::db::createMissingTables("KIVO");
    QRandomGenerator rng(7);
    kivo::db::Transaction tx("KIVO");
    for (int i = 1; i <= kContacts; ++i) {
      const QString s = surname(rng);
      QVariantMap v;
      v["c"] = i;
      v["l"] = QString("L%1").arg(i);
      v["s"] = s;
      v["t"] = QString("J");
      v["g"] = QString("Dear " + s);
      v["st"] = QString("%1 Kauri Road").arg(i % 400);
      v["e"] = i % 3 ? QString() : QString(s + "@example.nz");
      v["sp"] = QString(i % 2 ? "AB" : "CD");
      kivo::db::Query::execSql("KIVO",
                               "insert into contact (code, linkcode, surname, tit_init, greeting, street, email, sper) "
                               "values (:c, :l, :s, :t, :g, :st, :e, :sp)",
                               v);
      lowerSurnames.push_back(s.toLower());
    }
    tx.commit();
  }
};

// Resident memory of this process, in MB.
double residentMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

Contacts &contacts() {
  static Contacts c;
  return c;
}

// One keystroke in the picker: the list narrowed (or widened) and the grid told.
void BM_ContactLookupKeystroke(benchmark::State &state) {
  contacts();
  kivo::TfContactLookup form;
  form.PrepareList();
  auto *edit = form.findChild<QLineEdit *>("edSearch");
  int k = 0;
  for (auto _ : state) {
    edit->setText(kKeystrokes[k]);
    benchmark::DoNotOptimize(form.List()->recordCount());
    k = (k + 1) % kKeystrokes.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["contacts"] = kContacts;
}
BENCHMARK(BM_ContactLookupKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same keystrokes as a bare scan of a vector of lower-case surnames: the floor.
void BM_RawScanKeystroke(benchmark::State &state) {
  const std::vector<QString> &names = contacts().lowerSurnames;
  int k = 0;
  for (auto _ : state) {
    int n = 0;
    for (const QString &s : names)
      n += s.contains(kKeystrokes[k]) ? 1 : 0;
    benchmark::DoNotOptimize(n);
    k = (k + 1) % kKeystrokes.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawScanKeystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Reading the picker's list once (first use, "Refresh", or every use with "Auto Refresh").
// Target: under 300 ms, and memory flat (a few MB for the window, whatever the office's size).
void BM_ContactLookupOpen(benchmark::State &state) {
  contacts();
  kivo::TfContactLookup form;
  const double before = residentMegabytes();
  for (auto _ : state) {
    form.Refresh();
    benchmark::DoNotOptimize(form.List()->recordCount());
  }
  state.counters["kept_MB"] = residentMegabytes() - before;
}
BENCHMARK(BM_ContactLookupOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke of the type-ahead ("L"): the list moves to the first surname starting with it.
void BM_ContactLookupTypeAhead(benchmark::State &state) {
  contacts();
  kivo::TfContactLookup form;
  form.findChild<QToolButton *>("sbLocate")->setChecked(true);
  form.PrepareList();
  auto *edit = form.findChild<QLineEdit *>("edSearch");
  int k = 0;
  for (auto _ : state) {
    edit->setText(kKeystrokes[k]);
    benchmark::DoNotOptimize(form.CurrentCode());
    k = (k + 1) % kKeystrokes.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContactLookupTypeAhead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
