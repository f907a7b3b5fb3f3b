// System maintenance's bulk work on both engines, each against the bare work it stands for.
//
// SalesPhotoCheck: the sales photo check over 100,000 sales on 50,000 properties with a pictures
// folder of 50,000 pictures (a tenth of the sales name a missing picture, a third of the
// properties have none), against one hand-written walk over the same rows on the raw driver with
// the same rules and bound UPDATEs. Both start from the same rows; target within 3x.
// DuplicateActivity: "Delete Duplicate Activity" over 1,000,000 activities (half of listings,
// half of contacts, one in a hundred a copy of the row before it), against one ordered walk per
// pass on the raw driver with bound DELETEs. The growth of the process's peak memory during the
// run is reported (it stays flat: the walk must not hold the table); target within 3x.
// TransferFiles: FindTransferFiles over a folder of 20,000 pictures, against the bare listing of
// the folder (readdir and stat of each entry); target within 2x.
#include "BenchDb.h"

#include "data/listings/GalleryPhotoCheck.h"
#include "data/listings/PictureStore.h"
#include "maintenance/MiscTools.h"
#include "maintenance/PhotoTransferFiles.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

using namespace kivo;

namespace {

constexpr int kSales = 100000;
constexpr int kSaleProperties = 50000;
constexpr int kPictures = 50000;
constexpr int kActivities = 1000000;
constexpr int kCopyEvery = 100;  // row n with n % 100 == 99 copies row n - 1
constexpr int kActivityListings = 20000;
constexpr int kActivityContacts = 50000;
constexpr int kTransferFiles = 20000;
const QDate kBaseDay(2020, 1, 1);

const QString kKivo = QStringLiteral("KIVO");

// Rows written straight through the driver: the fills need hundreds of thousands of them.
class Inserter {
public:
  Inserter(const QString &table, const QStringList &columns)
      : m_sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, columns.join(QStringLiteral(", ")),
                       QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")))),
        m_table(table) {}
  void add(const QVariantList &values) { m_cache.exec(kKivo, m_sql, values, m_table); }

private:
  QString m_sql;
  QString m_table;
  db::sql::StatementCache m_cache;
};

QVariant stored(db::FieldType type, const QVariant &value) { return db::dialectOf(kKivo).toStorage(type, value); }

void run(const QString &sql) { db::sql::run(db::connection(kKivo), sql); }

void report(benchmark::State &state, double layer, double raw, int rows) {
  state.counters["layer_ms"] = layer * 1000;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
  state.counters["rows"] = rows;
}

// A walk that writes on its own connection as it goes: forward-only on SQLite; PostgreSQL's driver
// takes such a result row by row and loses it at the first write, so there it comes in one piece.
bool walkForwardOnly() { return db::dialectOf(kKivo).engine() == db::Engine::SQLite; }

QString pictureName(int n) { return QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0')); }

// ---- The sales photo check

std::unique_ptr<QTemporaryDir> g_pictures;

void makePictures() {
  if (g_pictures)
    return;
  g_pictures = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivo-bench-pictures-XXXXXX"));
  for (int n = 1; n <= kPictures; ++n) {
    QFile f(g_pictures->path() + QLatin1Char('/') + pictureName(n) + (n % 2 ? QStringLiteral(".jpg") : ".JPG"));
    if (!f.open(QIODevice::WriteOnly) || f.write("x", 1) != 1)
      throw std::runtime_error("cannot write the pictures folder");
  }
}

// The sales and properties, and a copy of their pictures each run starts from.
void fillSales(db::Engine engine) {
  bench::freshKivoDatabase(engine);
  db::Transaction tx(kKivo);
  Inserter property(QStringLiteral("property"), {"code", "street", "picture"});
  for (int p = 1; p <= kSaleProperties; ++p)
    property.add({p, QStringLiteral("Road %1").arg(p % 900), p % 3 == 0 ? QVariant() : QVariant(pictureName(p))});
  Inserter sales(QStringLiteral("sales"), {"code", "ref", "property", "saledate", "picture"});
  for (int j = 1; j <= kSales; ++j) {
    // A missing picture on every tenth sale; half of those have a Ref that is a picture.
    const QString ref = j % 20 == 9 ? pictureName(1 + (j * 7) % kPictures) : QStringLiteral("RS%1").arg(j);
    const QVariant picture = j % 10 == 9   ? QVariant(QStringLiteral("X%1").arg(j))
                             : j % 10 == 4 ? QVariant()
                                           : QVariant(pictureName(1 + j % kPictures));
    sales.add({j, ref, 1 + j % kSaleProperties, stored(db::FieldType::Date, kBaseDay.addDays(j % 1500)), picture});
  }
  run(QStringLiteral("DROP TABLE IF EXISTS bench_sales_pictures"));
  run(QStringLiteral("DROP TABLE IF EXISTS bench_property_pictures"));
  // Copies with the key's own column type, so the restore below finds each row by its index.
  run(QStringLiteral("CREATE TABLE bench_sales_pictures AS SELECT code, picture FROM sales"));
  run(QStringLiteral("CREATE TABLE bench_property_pictures AS SELECT code, picture FROM property"));
  run(QStringLiteral("CREATE UNIQUE INDEX bench_sales_pictures_code ON bench_sales_pictures (code)"));
  run(QStringLiteral("CREATE UNIQUE INDEX bench_property_pictures_code ON bench_property_pictures (code)"));
  tx.commit();
  run(QStringLiteral("ANALYZE"));
}

void restorePictures() {
  db::Transaction tx(kKivo);
  run(
      QStringLiteral("UPDATE sales SET picture = (SELECT b.picture FROM bench_sales_pictures b WHERE b.code = "
                     "sales.code)"));
  run(
      QStringLiteral("UPDATE property SET picture = (SELECT b.picture FROM bench_property_pictures b WHERE b.code "
                     "= property.code)"));
  tx.commit();
}

// The same rules by hand: the folder's names listed once, the sales walked in one statement, each
// change one bound UPDATE.
int rawSalesCheck(const QString &folder) {
  QSet<QString> names;
  for (const QString &file : QDir(folder).entryList(QDir::Files)) {
    const QString lower = file.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".bmp")))
      names.insert(file.left(file.size() - 4).toUpper());
  }
  const auto present = [&names](const QString &n) { return !n.isEmpty() && names.contains(n.toUpper()); };
  QSqlDatabase c = db::connection(kKivo);
  QHash<qint64, QString> propertyPictures;
  {
    QSqlQuery q(c);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT code, picture FROM property"));
    while (q.next())
      propertyPictures.insert(q.value(0).toLongLong(), q.value(1).toString().trimmed());
  }
  QSqlQuery setSale(c), setProperty(c);
  setSale.prepare(QStringLiteral("UPDATE sales SET picture = ? WHERE code = ?"));
  setProperty.prepare(QStringLiteral("UPDATE property SET picture = ? WHERE code = ?"));
  const auto write = [](QSqlQuery &q, const QString &picture, const QVariant &code) {
    q.bindValue(0, picture);
    q.bindValue(1, code);
    if (!q.exec())
      throw std::runtime_error("the raw update failed");
  };
  QSqlQuery q(c);
  q.setForwardOnly(walkForwardOnly());
  q.exec(QStringLiteral("SELECT code, ref, property, picture FROM sales ORDER BY code"));
  int updated = 0;
  while (q.next()) {
    const QVariant code = q.value(0);
    bool written = false;
    QString picture = q.value(3).toString().trimmed();
    if (!present(picture)) {
      const QString ref = q.value(1).toString().trimmed();
      const QString replacement = present(ref) ? ref : QString();
      if (replacement != q.value(3).toString()) {
        write(setSale, replacement, code);
        written = true;
      }
      picture = replacement;
    }
    if (!q.value(2).isNull()) {
      const qint64 p = q.value(2).toLongLong();
      const auto it = propertyPictures.find(p);
      if (it != propertyPictures.end()) {
        if (present(picture) && !present(*it)) {
          write(setProperty, picture, p);
          *it = picture;
        } else if (!present(picture) && present(*it)) {
          write(setSale, *it, code);
          written = true;
        }
      }
    }
    updated += written;
  }
  return updated;
}

void BM_SalesPhotoCheck(benchmark::State &state) {
  makePictures();
  fillSales(bench::engineArg(state));
  const QString folder = g_pictures->path();
  int rawUpdated = 0;
  QElapsedTimer t;
  t.start();
  rawUpdated = rawSalesCheck(folder);
  const double raw = t.nsecsElapsed() / 1e9;
  double layer = 0;
  TPhotoCheckResult result;
  for (auto _ : state) {
    state.PauseTiming();
    restorePictures();
    state.ResumeTiming();
    TPicturesFolder store(folder);
    t.restart();
    result = CheckSalesPhotos(store);
    layer += t.nsecsElapsed() / 1e9;
  }
  if (result.Refused || result.Rows != kSales || result.Updated != rawUpdated || rawUpdated == 0) {
    state.SkipWithError("the check and the raw walk differ");
    return;
  }
  report(state, layer / double(state.iterations()), raw, result.Updated);
}

// ---- Duplicate activities

struct ActivityRow {
  int code;
  int listing;
  int contact;
  QString type;
  QDate date;
  QString description;
};

ActivityRow activityRow(int n) {
  const int original = n % kCopyEvery == kCopyEvery - 1 ? n - 1 : n;
  const int k = original - original / kCopyEvery;  // the original's own number
  const char *const types[] = {"N", "O", "L", "A", "V"};
  ActivityRow r;
  r.code = n + 1;
  const int half = k / 2;
  if (k % 2 == 0) {  // a listing's: each of its rows on a day of its own
    r.listing = 1 + half % kActivityListings;
    r.contact = 0;
    r.date = kBaseDay.addDays(half / kActivityListings);
  } else {  // a contact's
    r.listing = 0;
    r.contact = 1 + half % kActivityContacts;
    r.date = kBaseDay.addDays(half / kActivityContacts);
  }
  r.type = QString::fromLatin1(types[k % 5]);
  r.description = QStringLiteral("Phoned about %1").arg(k);
  return r;
}

void addActivities(bool copiesOnly) {
  db::Transaction tx(kKivo);
  Inserter activity(QStringLiteral("activity"),
                    {"sys_no", "code", "listing", "contact", "typeid", "date_", "time_", "description", "completed"});
  const QVariant noTime = stored(db::FieldType::Time, QVariant());
  for (int n = copiesOnly ? kCopyEvery - 1 : 0; n < kActivities; n += copiesOnly ? kCopyEvery : 1) {
    const ActivityRow r = activityRow(n);
    activity.add(
        {1, r.code, r.listing, r.contact, r.type, stored(db::FieldType::Date, r.date), noTime, r.description, "Y"});
  }
  tx.commit();
}

struct RawKey {
  qint64 code = 0, listing = 0, contact = 0;
  QString type, description;
  QVariant date, time;
  bool duplicates(const RawKey &k) const {
    return code != k.code && listing == k.listing && contact == k.contact && type == k.type && date == k.date &&
           time == k.time && description == k.description;
  }
};

// One ordered walk per pass, each copy deleted by one bound DELETE.
int rawDuplicatePass(const QString &order, int owner) {
  QSqlDatabase c = db::connection(kKivo);
  QSqlQuery del(c);
  del.prepare(QStringLiteral("DELETE FROM activity WHERE sys_no = ? AND code = ?"));
  QSqlQuery q(c);
  q.setForwardOnly(walkForwardOnly());
  if (!q.exec(QStringLiteral("SELECT sys_no, code, listing, contact, typeid, date_, time_, description FROM activity "
                             "ORDER BY ") +
              order))
    throw std::runtime_error("the raw walk failed");
  std::optional<RawKey> kept;
  int deleted = 0;
  while (q.next()) {
    RawKey here;
    here.listing = q.value(2).toLongLong();
    here.contact = q.value(3).toLongLong();
    if ((owner == 2 ? here.listing : here.contact) <= 0)
      continue;
    here.code = q.value(1).toLongLong();
    here.type = q.value(4).toString();
    here.date = q.value(5);
    here.time = q.value(6);
    here.description = q.value(7).toString();
    if (kept && here.duplicates(*kept)) {
      del.bindValue(0, q.value(0));
      del.bindValue(1, q.value(1));
      if (!del.exec())
        throw std::runtime_error("the raw delete failed");
      ++deleted;
    } else {
      kept = here;
    }
  }
  return deleted;
}

long statusKb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t len = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, len, field) == 0)
      return std::stol(line.substr(len + 1));
  return -1;
}

// Starts a new peak: the kernel sets the peak resident size back to the present one.
void resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void BM_DuplicateActivity(benchmark::State &state) {
  bench::freshKivoDatabase(bench::engineArg(state));
  addActivities(false);
  run(QStringLiteral("ANALYZE"));
  const int copies = kActivities / kCopyEvery;
  QElapsedTimer t;
  t.start();
  const int rawDeleted =
      rawDuplicatePass(QStringLiteral("listing, typeid, date_"), 2) + rawDuplicatePass("contact, date_, time_", 1);
  const double raw = t.nsecsElapsed() / 1e9;
  double layer = 0;
  TDuplicateResult result;
  long growthKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    addActivities(true);
    db::closeConnections();
    const long before = statusKb("VmRSS:");
    resetPeak();
    state.ResumeTiming();
    t.restart();
    result = DeleteDuplicateActivity();
    layer += t.nsecsElapsed() / 1e9;
    growthKb = std::max(growthKb, statusKb("VmHWM:") - before);
  }
  if (rawDeleted != copies || result.ListingPass + result.ContactPass != copies || result.Cancelled) {
    state.SkipWithError("the deletion and the raw walk differ");
    return;
  }
  state.counters["peak_growth_mb"] = double(growthKb) / 1024.0;
  report(state, layer / double(state.iterations()), raw, copies);
}

// ---- Transfer files

void BM_TransferFiles(benchmark::State &state) {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kivo-bench-transfer-XXXXXX"));
  for (int n = 0; n < kTransferFiles; ++n) {
    QFile f(dir.path() + QStringLiteral("/T%1.jpg").arg(n, 6, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write("xy", 2) != 2) {
      state.SkipWithError("cannot write the folder");
      return;
    }
  }
  const QByteArray path = QFile::encodeName(dir.path());
  int rawFound = 0;
  const double raw = bench::bestOf3([&] {
    rawFound = 0;
    DIR *d = opendir(path.constData());
    if (!d)
      return;
    std::string full;
    while (const dirent *e = readdir(d)) {
      if (e->d_name[0] == '.')
        continue;
      full.assign(path.constData()).append("/").append(e->d_name);
      struct stat st {};
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        ++rawFound;
    }
    closedir(d);
  });
  TTransferFilter filter;
  filter.Type = ptDateOnly;
  filter.DaysBack = 10;
  filter.Now = QDateTime::currentDateTime();
  double layer = 0;
  qsizetype found = 0;
  for (auto _ : state) {
    QList<TFileData> files;
    QElapsedTimer t;
    t.start();
    FindTransferFiles(files, dir.path(), QStringLiteral("*.jpg"), filter);
    layer += t.nsecsElapsed() / 1e9;
    found = files.size();
  }
  if (found != kTransferFiles || rawFound != kTransferFiles) {
    state.SkipWithError("the search and the listing differ");
    return;
  }
  report(state, layer / double(state.iterations()), raw, int(found));
}

void registerAll() {
  bench::registerPerEngine({{"SalesPhotoCheck", BM_SalesPhotoCheck, bench::engineRuns(1)},
                            {"DuplicateActivity", BM_DuplicateActivity, bench::engineRuns(1)}});
  benchmark::RegisterBenchmark("TransferFiles", BM_TransferFiles)
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void cleanup() {
  db::closeConnections();
  g_pictures.reset();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, cleanup); }
