// Another office's zipped table transfer ("transferdata.zip") read in, on both engines.
//
// ReadInEmpty / ReadInFull: an archive of 10,000 listings with their properties, vendors and
// adverts, 10,000 sales with their properties and 20,000 activities, unpacked and read through
// the read-in (each record in its own transaction), into an empty database and into the large
// office of LargeOffice.h. Against it: raw prepared inserts of the same rows into the same
// database, one transaction per record (a listing with its property and vendor, a sale with its
// property, an advert, an activity). Target: the read within 4x of the raw inserts on SQLite.
//
// The counters give both in wall seconds (read_s, raw_s, ratio) and in this process's CPU seconds
// (read_cpu_s, raw_cpu_s, cpu_ratio), which a busy machine distorts less; PostgreSQL's server work
// is in the wall figures only.
//
// KIVO_BENCH_TRANSFER_SCALE (a percentage, default 100) shrinks the archive for a quick look.
#include "BenchDb.h"
#include "LargeOffice.h"

#include "transfer/ParadoxWriter.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/TransferArchive.h"
#include "transfer/VDReadInEngine.h"

#include "common/Permissions.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/MemDataset.h"
#include "db/Query.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace kivo;

namespace {

// Full-size counts. Properties, vendors and adverts have no count of their own, since
// makeTransferRows() derives theirs from the listings and sales.
struct Sizes {
  int listings = 10000;
  int sales = 10000;
  int activities = 20000;
};

Sizes benchSizes() {
  // The value is held to 1..100: 250 counts as 100, and text that is no number reads as 0 and
  // becomes 1. At 1 there are still 100 listings, 100 sales and 200 activities, so no table is
  // empty.
  const int scale = qEnvironmentVariableIsEmpty("KIVO_BENCH_TRANSFER_SCALE")
                        ? 100
                        : qBound(1, qEnvironmentVariableIntValue("KIVO_BENCH_TRANSFER_SCALE"), 100);
  Sizes s;
  // Multiplied before it is divided, because in integers scale / 100 would be 0 below 100: 10000 *
  // 7 / 100 gives 700.
  s.listings = s.listings * scale / 100;
  s.sales = s.sales * scale / 100;
  s.activities = s.activities * scale / 100;
  return s;
}

const QStringList &benchSuburbs() {
  static const QStringList s = {QStringLiteral("REMUERA"),   QStringLiteral("Ponsonby"), QStringLiteral("GREY LYNN"),
                                QStringLiteral("Herne Bay"), QStringLiteral("MT EDEN"),  QStringLiteral("Epsom")};
  return s;
}

const QStringList &benchStreets() {
  static const QStringList s = {QStringLiteral("Kauri Road"), QStringLiteral("Jervois Road"),
                                QStringLiteral("Queen Street"), QStringLiteral("Rata Street"),
                                QStringLiteral("Great North Road")};
  return s;
}

// The other office's rows, table by table, as its transfer holds them.
struct TransferRows {
  // Keyed by the table's name in upper case. writeTransferArchive() and rawInserts() look the
  // tables up by that spelling, and a key that matches no schema table is left out of the archive.
  QMap<QString, QList<QVariantMap>> tables;
  // readTransfer() holds this against the number of records the log counts as added or updated.
  // Properties and vendors are not in it, as they belong to a listing's or a sale's record.
  int records = 0;  // listings, sales, adverts and activities
  int rows = 0;     // the rows they write: listing, property and vendor; sale and property; ...
};

// The rows depend on the sizes alone, with no clock or random numbers, so a later run builds again
// the rows that a kept archive was written from.
TransferRows makeTransferRows(const Sizes &n) {
  TransferRows t;
  // References to a QMap's values stay valid while other keys are inserted, so these six can be
  // taken one after another and filled together.
  auto &listings = t.tables[QStringLiteral("LISTINGS")];
  auto &property = t.tables[QStringLiteral("PROPERTY")];
  auto &vendors = t.tables[QStringLiteral("VENDORS")];
  auto &sales = t.tables[QStringLiteral("SALES")];
  auto &adverts = t.tables[QStringLiteral("ADVERTISING")];
  auto &activity = t.tables[QStringLiteral("ACTIVITY")];
  const QDate base(2022, 1, 1);
  // Text keys that tie the tables together: listing 42 has the ref "T000042" and its vendor the
  // link "TV000042". Adverts and activities carry them, and rawInserts() turns them back into
  // codes.
  const auto ref = [](int i) { return QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0')); };
  const auto link = [](int i) { return QStringLiteral("TV%1").arg(i, 6, 10, QLatin1Char('0')); };
  for (int i = 0; i < n.listings; ++i) {
    // Each kind of row has its own code range. The properties of listings start at 200000 and
    // those of sales at 500000; both go into PROPERTY, so the ranges must not meet.
    const int propertyCode = 200000 + i, vendorCode = 300000 + i;
    const QString street = benchStreets()[i % benchStreets().size()];
    const QString suburb = benchSuburbs()[i % benchSuburbs().size()];
    // For i = 7: code 100007, ref "T000007", price 520000, listed 8 January 2022, status "A", 3
    // bedrooms, listed by "SP8".
    listings << QVariantMap{{"Code", 100000 + i},
                            {"Ref", ref(i)},
                            {"Property", propertyCode},
                            {"Vendor", vendorCode},
                            {"ListPrice", 450000 + (i % 90) * 10000},
                            {"CurrPrice", 450000 + (i % 90) * 10000},
                            {"ListDate", base.addDays(i % 700)},
                            {"Status", i % 5 == 0 ? QStringLiteral("S") : QStringLiteral("A")},
                            {"Bedrooms", 1 + i % 5},
                            {"Category", QStringLiteral("R")},
                            {"ListBy", QStringLiteral("SP%1").arg(1 + i % 20)},
                            {"StreetShort", street.left(12)},
                            {"St_NoShort", QString::number(1 + i % 300)},
                            {"SuburbShort", suburb.left(12)},
                            {"Chattels", QStringLiteral("Fixed floor coverings, blinds, dishwasher")},
                            {"BuyerReq", QStringLiteral("Families")}};
    // One property per listing, in listing order and ahead of the sales' properties. rawInserts()
    // finds them by position, so this order must hold.
    property << QVariantMap{{"Code", propertyCode},
                            {"St_No", QString::number(1 + i % 300)},
                            {"Street", street},
                            {"Suburb", suburb},
                            {"GV", 500000 + (i % 80) * 10000},
                            {"LandArea", 300 + i % 900},
                            {"LandAreaUnit", QStringLiteral("M2")},
                            {"RollNo", QString::number(1000000 + i)},
                            {"Beds", 1 + i % 5}};
    // Vendor i belongs to listing i, which rawInserts() also relies on by position. LinkCode is
    // what the activities name the vendor by.
    vendors << QVariantMap{{"Code", vendorCode},
                           {"Surname", QStringLiteral("Vendor%1").arg(i)},
                           {"Tit_Init", QStringLiteral("Mr J")},
                           {"Greeting", QStringLiteral("John")},
                           {"Add1", QStringLiteral("%1 %2").arg(1 + i % 300).arg(street)},
                           {"Add2", suburb},
                           {"Ph1", QStringLiteral("09 %1").arg(4000000 + i)},
                           {"EMail", QStringLiteral("vendor%1@example.co.nz").arg(i)},
                           {"Status", QStringLiteral("D")},
                           {"TypeID", QStringLiteral("VE")},
                           {"LinkCode", link(i)}};
    adverts << QVariantMap{{"Ref", ref(i)},
                           {"Code", 400000 + i},
                           {"Listing", 100000 + i},
                           {"Heading", QStringLiteral("Sunny family home")},
                           {"Text", QStringLiteral("A fine home with a view over the park, close to schools.")},
                           {"AdFeatures", QStringLiteral("Garage, deck")}};
  }
  // Streets change every 7 sales and suburbs every 3, so sale 20 is in Queen Street, REMUERA. The
  // street number is 1 + i without wrapping, which gives each sale a different address.
  for (int i = 0; i < n.sales; ++i) {
    const int propertyCode = 500000 + i;
    const QString street = benchStreets()[(i / 7) % benchStreets().size()];
    const QString suburb = benchSuburbs()[(i / 3) % benchSuburbs().size()];
    // These rows lack RollNo and Beds, which the listings' properties have, so the rows of
    // PROPERTY do not share one set of keys.
    property << QVariantMap{{"Code", propertyCode},
                            {"St_No", QString::number(1 + i)},
                            {"Street", street},
                            {"Suburb", suburb},
                            {"GV", 600000 + (i % 70) * 10000},
                            {"LandArea", 400 + i % 700},
                            {"LandAreaUnit", QStringLiteral("M2")}};
    // The property was listed 40 days before its sale and at 20,000 less than the sale price. The
    // shift by 3 keeps seller and lister apart: sale 0 is sold by "SP1" and listed by "SP4".
    sales << QVariantMap{{"Code", 600000 + i},
                         {"Ref", QStringLiteral("TS%1").arg(i, 6, 10, QLatin1Char('0'))},
                         {"Property", propertyCode},
                         {"SaleDate", base.addDays(i % 900)},
                         {"SalePrice", 520000 + (i % 120) * 10000},
                         {"ListDate", base.addDays(i % 900 - 40)},
                         {"ListPrice", 500000 + (i % 120) * 10000},
                         {"Beds", 1 + i % 5},
                         {"Category", QStringLiteral("R")},
                         {"StreetShort", street.left(12)},
                         {"StNoShort", QString::number(1 + i)},
                         {"SuburbShort", suburb.left(12)},
                         {"SoldBy", QStringLiteral("SP%1").arg(1 + i % 20)},
                         {"ListBy", QStringLiteral("SP%1").arg(1 + (i + 3) % 20)},
                         {"Source", QStringLiteral("O")}};
  }
  for (int i = 0; i < n.activities; ++i) {
    // Activities wrap round the listings: with 10,000 listings, activity 12345 belongs to listing
    // 2345, and each listing gets two. The test avoids a remainder by zero when there are no
    // listings.
    const int listing = n.listings ? i % n.listings : 0;
    // No listing or contact code here: the row names both by ListingRef and ContactLinkCode alone,
    // so whoever stores it has to look the codes up.
    activity << QVariantMap{{"Sys_no", 7},
                            {"Code", 700000 + i},
                            {"TypeID", i % 2 ? QStringLiteral("PH") : QStringLiteral("AP")},
                            {"Date_", base.addDays(i % 700)},
                            {"Description", QStringLiteral("Rang about the listing")},
                            {"Completed", QStringLiteral("Y")},
                            {"Sper", QStringLiteral("SP%1").arg(1 + i % 20)},
                            {"ListingRef", ref(listing)},
                            {"ContactLinkCode", link(listing)}};
  }
  // Listings count twice because each has one advert. At full size: 20,000 + 10,000 + 20,000 =
  // 50,000 records.
  t.records = n.listings * 2 + n.sales + n.activities;
  // Four rows per listing (listing, property, vendor, advert), two per sale and one per activity:
  // 40,000 + 20,000 + 20,000 = 80,000 at full size.
  t.rows = n.listings * 4 + n.sales * 2 + n.activities;
  return t;
}

// Writes the tables as Paradox files and packs them into `folder`/transferdata.zip.
QString writeTransferArchive(const TransferRows &rows, const QString &folder) {
  QStringList files;
  // The schema decides the fields and the order of the files; a transfer table without rows here
  // gets no file.
  for (const db::TableDef &def : schema::transferTables()) {
    const auto it = rows.tables.constFind(def.name().toUpper());
    if (it == rows.tables.cend())
      continue;
    db::MemDataset ds;
    ds.setFields(def.storedFields());
    ds.open();
    for (const QVariantMap &values : *it) {
      ds.append();
      for (auto v = values.cbegin(); v != values.cend(); ++v)
        ds.field(v.key()).setValue(v.value());
      ds.post();
    }
    // The file takes the table's name with one leading capital, so LISTINGS becomes "Listings.db".
    QString name = def.name().toLower();
    name[0] = name[0].toUpper();
    const QString file = QDir(folder).filePath(name + QStringLiteral(".db"));
    QString error;
    // Only the fields the rows hold: the read-in copies what both sides have, and the Paradox
    // library writes a wide table's rows slowly enough to dominate making the archive.
    QStringList fields;
    // Gathered over all the rows and not from the first alone, because a table's rows may differ
    // in keys, as PROPERTY's do.
    for (const QVariantMap &values : *it)
      for (auto v = values.cbegin(); v != values.cend(); ++v)
        if (!fields.contains(v.key(), Qt::CaseInsensitive))
          fields << v.key();
    if (!WriteParadoxTable(file, ds, error, fields))
      throw std::runtime_error(error.toStdString());
    // The pattern takes in whatever was written beside the .db under the same base name, so a
    // table's companion files travel with it.
    for (const QFileInfo &f : QDir(folder).entryInfoList({name + QStringLiteral(".*")}, QDir::Files))
      files << f.absoluteFilePath();
  }
  const QString zip = QDir(folder).filePath(QStringLiteral("transferdata.zip"));
  QString error;
  if (!PackTransferArchive(zip, files, error))
    throw std::runtime_error(error.toStdString());
  // Only after the packing has succeeded, since the archive is made from these files. The zip is
  // then what remains of them in the folder.
  for (const QString &f : files)
    QFile::remove(f);
  return zip;
}

struct Archive {
  // Has to live as long as `zip`, which points into this folder when the archive could not be kept
  // in the cache.
  QTemporaryDir dir;
  TransferRows rows;
  QString zip;
};

// Where the archive is kept between runs: writing Paradox tables of this size takes minutes.
QString archiveCacheFile(const Sizes &n) {
  // The counts and the schema version are in the name, so another scale or schema gets its own
  // file. The rows' values are not: after a change to makeTransferRows() the kept file has to be
  // deleted, or the read-in and the raw inserts work on different rows.
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/kivo-bench/transferdata-%1-%2-%3-v%4.zip")
             .arg(n.listings)
             .arg(n.sales)
             .arg(n.activities)
             .arg(schema::kSchemaVersion);
}

// Built on the first call and kept for the process. The benchmarks call it before their loops, so
// that making the archive does not fall into a measured stretch.
Archive &archive() {
  static std::unique_ptr<Archive> a;
  if (!a) {
    a = std::make_unique<Archive>();
    const Sizes n = benchSizes();
    // Needed even when the zip is already there: rawInserts() writes these rows and the expected
    // counts come from them.
    a->rows = makeTransferRows(n);
    a->zip = archiveCacheFile(n);
    if (!QFile::exists(a->zip)) {
      QElapsedTimer t;
      t.start();
      const QString made = writeTransferArchive(a->rows, a->dir.path());
      QDir().mkpath(QFileInfo(a->zip).absolutePath());
      // The copy goes to a ".part" name and is renamed when whole, so an interrupted copy is not
      // taken for the archive by the next run. QFile::copy does not overwrite, hence the removal
      // of an old one first. If either step fails, the zip in the temporary folder serves for this
      // run.
      QFile::remove(a->zip + QStringLiteral(".part"));
      if (!QFile::copy(made, a->zip + QStringLiteral(".part")) ||
          !QFile::rename(a->zip + QStringLiteral(".part"), a->zip))
        a->zip = made;
      std::fprintf(stderr, "transferdata.zip of %d records written in %.1f s\n", a->rows.records, t.elapsed() / 1000.0);
    }
  }
  return *a;
}

// Seconds of CPU this process has used.
double cpuSeconds() {
  // The clock sums the CPU time of all the process's threads. Its absolute value says little;
  // callers take the difference of two readings.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Wall and CPU seconds of one run.
struct Took {
  double wall = 0;
  double cpu = 0;
};

// Both callers run this before they close the connections, so the modules are gone before the
// database under them changes.
void freeModules() {
  Free_dmRead();
  Free_dmKivoGlobal();
  FreeCodeFunc();
}

// PostgreSQL's database of the case running: a schema of its own each time, dropped when the
// next is made.
std::unique_ptr<bench::BenchDatabases> g_postgres;
// Numbers the schemas t1, t2 and so on, so that no two databases of one process share a name.
int g_postgresMade = 0;

// "KIVO" on a new database: the blank tables, and the large office's rows when `full`
// (SQLite's copied from the shared cache when it is there).
void freshTransferDatabase(db::Engine engine, bool full) {
  freeModules();
  resetKivoIni();
  db::closeConnections();
  db::AliasConfig c;
  if (engine == db::Engine::SQLite) {
    // Called first for the file's path. The connections are then closed again so that nothing
    // holds the file while it is deleted.
    c = bench::databases().configure(QStringLiteral("KIVO"), engine);
    db::closeConnections();
    // The empty suffix is the database itself. Its side files must go too, as SQLite could
    // otherwise take a leftover journal or WAL for the new file's.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
      QFile::remove(c.sqliteFile + QLatin1String(suffix));
    db::configureAlias(QStringLiteral("KIVO"), c);
  } else {
    // Emptied before the new one is made: a plain assignment would construct the new databases
    // first and have both in existence for a moment.
    g_postgres.reset();
    g_postgres = std::make_unique<bench::BenchDatabases>(QStringLiteral("t%1").arg(++g_postgresMade));
    c = g_postgres->configure(QStringLiteral("KIVO"), engine);
  }
  bench::databases().configure(QStringLiteral("TMP"), db::Engine::SQLite);
  if (full && engine == db::Engine::SQLite && QFile::exists(bench::largeOfficeCacheFile())) {
    db::closeConnections();
    // QFile::copy refuses an existing target, so the way is cleared while no connection is open.
    QFile::remove(c.sqliteFile);
    QFile::copy(bench::largeOfficeCacheFile(), c.sqliteFile);
    // QFile::copy carries the source's permissions over, and a write-protected cache file would
    // give a database that cannot be written.
    QFile(c.sqliteFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    db::configureAlias(QStringLiteral("KIVO"), c);
    prepareDataTables();
  } else {
    prepareDataTables();
    if (full) {
      bench::fillLargeOffice(QStringLiteral("KIVO"));
      if (engine == db::Engine::SQLite) {
        // Closing the last connection brings SQLite's pending WAL content into the main file, so
        // the single file copied to the cache is complete. The alias is then set up again for the
        // run.
        db::closeConnections();
        QDir().mkpath(QFileInfo(bench::largeOfficeCacheFile()).absolutePath());
        QFile::copy(c.sqliteFile, bench::largeOfficeCacheFile());
        db::configureAlias(QStringLiteral("KIVO"), c);
      }
    }
  }
  // Signed in as the office, as the program signs "O" in: every contact in view.
  TPermission &user = CreateUserPermission();
  user.SperCode = QStringLiteral("O");
  user.ActingAsOffice = true;
}

// The archive unpacked and read through every section it holds.
Took readTransfer(benchmark::State &state) {
  QTemporaryDir transfer;
  QElapsedTimer t;
  // The measured stretch covers unpacking, opening the tables, reading and removing the run
  // folder, as well as creating the read-in module, which freshTransferDatabase() has freed.
  t.start();
  const double cpu = cpuSeconds();
  QString run, error;
  if (!UnpackTransferArchive(archive().zip, transfer.path(), run, error)) {
    state.SkipWithError(qPrintable(error));
    return {};
  }
  T__dmVDReadIn tables;
  tables.Open(run);
  TReadInLog log(QStringLiteral("Vendara Readin"));
  TVDReadInOptions options;
  TVDReadIn reader(Create_dmRead(), tables, log, options);
  QString summary;
  const bool complete =
      reader.Run({TVDReadIn::Listings, TVDReadIn::Sales, TVDReadIn::Advertising, TVDReadIn::Activity}, summary);
  // Closed before the folder goes, since the tables were opened from the files in it.
  tables.Close();
  RemoveRunFolder(run);
  // Taken before the log is examined, so the checking below is not part of the time.
  const Took took{t.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
  const int expected = archive().rows.records;
  const int written = log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated);
  // A record counts whether it was added or updated. Fewer than expected means a part of the
  // archive was passed over, and the time would then flatter the read-in; the end of the log goes
  // to stderr to show why.
  if (!complete || written < expected) {
    std::fprintf(stderr, "%s\n", qPrintable(log.Text().right(2000)));
    state.SkipWithError("the transfer was not read in whole");
  }
  return took;
}

// The same rows by prepared inserts, one transaction per record, codes from `firstCode` up.
Took rawInserts(int firstCode) {
  const QSqlDatabase c = db::connection(QStringLiteral("KIVO"));
  const db::Dialect &d = db::dialect(db::engineOf(QStringLiteral("KIVO")));
  const auto def = [](const QString &table) { return db::registry().get(table); };
  // `fields` and `types` run in parallel and leave out the link columns, which are bound
  // separately.
  struct Insert {
    QSqlQuery q;
    QStringList fields;
    QList<db::FieldType> types;
  };
  // Builds one INSERT from the keys of the first sample row, which must exist. Keys that the table
  // lacks, calculated fields and the links are dropped, so vendor rows can go into CONTACT. Keys
  // that appear only in later rows would be missed; for PROPERTY the first row is a listing's,
  // which has the fullest set.
  const auto prepare = [&](const QString &table, const QList<QVariantMap> &sample, const QStringList &links) {
    const db::TableDef t = def(table);
    Insert ins{QSqlQuery(c), {}, {}};
    for (auto it = sample.first().cbegin(); it != sample.first().cend(); ++it)
      if (t.findField(it.key()) && !t.findField(it.key())->calculated && !links.contains(it.key(), Qt::CaseInsensitive))
        ins.fields << it.key();
    QStringList cols, marks;
    for (const QString &f : links) {
      cols << db::Dialect::quote(f.toLower());
      marks << QStringLiteral("?");
    }
    for (const QString &f : ins.fields) {
      // The column goes by its SQL name while `fields` keeps the row's key, which run() needs to
      // find the value.
      const db::FieldDef &fd = t.fields()[t.fieldIndex(f)];
      cols << db::Dialect::quote(fd.sqlName());
      marks << QStringLiteral("?");
      ins.types << fd.type;
    }
    ins.q.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(db::Dialect::quote(t.name().toLower()), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    return ins;
  };
  const TransferRows &rows = archive().rows;
  const auto &listings = rows.tables[QStringLiteral("LISTINGS")];
  const auto &property = rows.tables[QStringLiteral("PROPERTY")];
  const auto &vendors = rows.tables[QStringLiteral("VENDORS")];
  const auto &sales = rows.tables[QStringLiteral("SALES")];
  const auto &adverts = rows.tables[QStringLiteral("ADVERTISING")];
  const auto &activity = rows.tables[QStringLiteral("ACTIVITY")];
  if (listings.isEmpty())
    return {};
  // The order of the link names here is the order in which the calls to run() below must pass
  // their codes: code, property, vendor for a listing.
  Insert listing = prepare(QStringLiteral("LISTINGS"), listings, {"Code", "Property", "Vendor"});
  Insert prop = prepare(QStringLiteral("PROPERTY"), property, {"Code", "Owner"});
  Insert contact = prepare(QStringLiteral("CONTACT"), vendors, {"Code"});
  Insert sale = prepare(QStringLiteral("SALES"), sales, {"Code", "Property"});
  Insert advert = prepare(QStringLiteral("ADTEXT"), adverts, {"Code", "Listing"});
  Insert act = prepare(QStringLiteral("ACTIVITY"), activity, {"Code", "Listing", "Contact"});
  // The links are the first bound values, then the row's own in the order prepared.
  const auto run = [&](Insert &ins, const QVariantList &links, const QVariantMap &values) {
    // Binding is by position, and it starts again at the first placeholder after each exec, so one
    // prepared query serves all rows of its table. A key that a row lacks binds as null, as RollNo
    // does for a sale's property.
    for (const QVariant &v : links)
      ins.q.addBindValue(v);
    for (int i = 0; i < ins.fields.size(); ++i)
      ins.q.addBindValue(d.toStorage(ins.types[i], values.value(ins.fields[i])));
    if (!ins.q.exec())
      throw std::runtime_error(
          QString(ins.q.lastQuery() + QStringLiteral(": ") + ins.q.lastError().text()).toStdString());
  };
  // `c` is const and transaction() is not. A copied QSqlDatabase refers to the same connection, so
  // the prepared queries run inside these transactions.
  QSqlDatabase tx = c;
  QElapsedTimer t;
  // Started after the statements are prepared, so their preparation is not counted.
  t.start();
  const double cpu = cpuSeconds();
  int code = firstCode;
  QHash<QString, int> listingCodes, contactCodes;
  for (int i = 0; i < listings.size(); ++i) {
    // One counter serves all the tables. From 1000000 the first listing gets 1000001, its property
    // 1000002 and its vendor 1000003, and the next listing starts at 1000004.
    const int l = ++code, p = ++code, v = ++code;
    tx.transaction();
    // The vendor goes in first, then the property that names it as owner, then the listing that
    // names both.
    run(contact, {v}, vendors[i]);
    run(prop, {p, v}, property[i]);
    run(listing, {l, p, v}, listings[i]);
    tx.commit();
    // Remembered for the adverts and activities, which know their listing and vendor by text key
    // only. Filling and searching these tables is part of the raw time.
    listingCodes.insert(listings[i].value("Ref").toString(), l);
    contactCodes.insert(vendors[i].value("LinkCode").toString(), v);
  }
  for (int i = 0; i < sales.size(); ++i) {
    const int s = ++code, p = ++code;
    tx.transaction();
    // Sales' properties follow the listings' in the list, so with 10,000 listings sale 0 takes row
    // 10,000. They have no owner, hence the null.
    run(prop, {p, QVariant()}, property[listings.size() + i]);
    run(sale, {s, p}, sales[i]);
    tx.commit();
  }
  for (const QVariantMap &a : adverts) {
    tx.transaction();
    run(advert, {++code, listingCodes.value(a.value("Ref").toString())}, a);
    tx.commit();
  }
  for (const QVariantMap &a : activity) {
    tx.transaction();
    run(act,
        {++code, listingCodes.value(a.value("ListingRef").toString()),
         contactCodes.value(a.value("ContactLinkCode").toString())},
        a);
    tx.commit();
  }
  return {t.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
}

// Takes the figures of the last iteration. A rate or ratio whose divisor is zero, as after a
// failed run, is reported as 0.
void report(benchmark::State &state, const Took &read, const Took &raw) {
  const TransferRows &rows = archive().rows;
  state.counters["records"] = rows.records;
  state.counters["read_s"] = read.wall;
  state.counters["raw_s"] = raw.wall;
  state.counters["read_records_per_s"] = read.wall > 0 ? rows.records / read.wall : 0;
  state.counters["read_rows_per_s"] = read.wall > 0 ? rows.rows / read.wall : 0;
  state.counters["raw_rows_per_s"] = raw.wall > 0 ? rows.rows / raw.wall : 0;
  state.counters["ratio"] = raw.wall > 0 ? read.wall / raw.wall : 0;
  state.counters["read_cpu_s"] = read.cpu;
  state.counters["raw_cpu_s"] = raw.cpu;
  state.counters["cpu_ratio"] = raw.cpu > 0 ? read.cpu / raw.cpu : 0;
}

void BM_ReadInEmpty(benchmark::State &state) {
  archive();
  Took read, raw;
  for (auto _ : state) {
    // Each side gets a new database, so the second does not meet the first one's rows. Making them
    // happens inside the loop, so the figures to compare are the counters and not the benchmark's
    // own time.
    freshTransferDatabase(bench::engineArg(state), false);
    read = readTransfer(state);
    freshTransferDatabase(bench::engineArg(state), false);
    raw = rawInserts(1000000);
  }
  report(state, read, raw);
}

// The large office: the raw inserts first, their rows then removed, so both meet the same data.
void BM_ReadInFull(benchmark::State &state) {
  archive();
  Took read, raw;
  for (auto _ : state) {
    freshTransferDatabase(bench::engineArg(state), true);
    raw = rawInserts(50000000);
    // These are the six tables rawInserts() writes, whose codes start at 50000001, so a table
    // added there belongs here too. The large office's own codes must stay at or below 50000000,
    // or its rows would be deleted as well.
    for (const char *table : {"listings", "property", "contact", "sales", "adtext", "activity"})
      db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("DELETE FROM %1 WHERE code > 50000000").arg(table));
    read = readTransfer(state);
  }
  report(state, read, raw);
}

void registerAll() {
  bench::registerPerEngine({{"TransferReadInEmpty", BM_ReadInEmpty, bench::engineRuns(1)},
                            {"TransferReadInFull", BM_ReadInFull, bench::engineRuns(1)}});
}

// Modules go before the connections, and the PostgreSQL databases last. Left to the global's own
// destruction, they would be taken down only after main() has returned.
void cleanup() {
  freeModules();
  FreeUserPermission();
  db::closeConnections();
  g_postgres.reset();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, cleanup); }
