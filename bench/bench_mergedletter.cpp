// A merged letter to about a thousand contacts of the large office, as the Contact Database sends
// one: the list opened over every contact in surname order, 1,030 of its rows highlighted (every
// 97th), then "Print/Email Letter": the report rows filled from the highlight, the report data
// module opened for contacts, the letter writer opened merging the first letter ("open_s"), and
// Print All into one PDF (each letter merged, printed and logged as a letter activity, the
// activities written and committed in batches as Print All writes them, "print_s"; "log_s" the
// logging's part).
// The floor beside it: the same contacts read by one plain QtSql statement, and a QTextDocument of
// the letter's text laid out and drawn once a page into a PDF of as many pages ("floor_s"). Target:
// opening plus printing within 3x the floor on each engine ("ratio"); the same in this process's
// processor time ("cpu_ratio", "open_cpu_s", "print_cpu_s", "floor_cpu_s"), which a busy machine
// distorts less (the server's own time on PostgreSQL is not in it).
//
// One engine per process (the data modules live as long as the process):
//   build/bench/bench_mergedletter --benchmark_filter=sqlite
//   scripts/with-postgres.sh build/bench/bench_mergedletter --benchmark_filter=postgres
#include "BenchWidgets.h"
#include "LargeOffice.h"

#include "common/Permissions.h"
#include "common/Progress.h"
#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactBulk.h"
#include "data/contacts/ContactSelection.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/documents/RptDS.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "documents/LetterPrinting.h"
#include "documents/VendaraWordProcessor.h"
#include "documents/WordPr.h"
#include "richtext/MergeFields.h"
#include "richtext/RichDocument.h"
#include "richtext/RichPrint.h"
#include "richtext/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

using namespace kivo;

namespace {

constexpr int kEvery = 97;
const QString kParagraph = QStringLiteral(
    "Thank you for visiting our open home at the weekend. We would be glad to show you other homes in the area "
    "that suit what you are looking for. ");

class LetterWriter : public TfVendaraWordProcessor {
public:
  using TfVendaraWordProcessor::Records;
  using TfWordProcessor::PrintInto;
};

struct Office {
  QTemporaryDir dir;
  QString templ;
  std::unique_ptr<bench::BenchDatabases> pg;
  QList<int> codes;
};

// The large office on `engine` (SQLite's copy kept between runs), a salesperson logged in acting
// as the office, the letter template.
std::unique_ptr<Office> makeOffice(db::Engine engine) {
  auto o = std::make_unique<Office>();
  qputenv("KIVO_CONFIG_DIR", o->dir.filePath(QStringLiteral("config")).toUtf8());
  qputenv("KIVO_DATA_ROOT", o->dir.path().toUtf8());
  resetKivoIni();
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), o->dir.filePath("pics/"));
  db::configureAlias(QStringLiteral("TMP"), db::AliasConfig::sqlite(o->dir.filePath(QStringLiteral("tmp.db"))));
  bool fill = true;
  db::AliasConfig kivo;
  if (engine == db::Engine::SQLite) {
    kivo = db::AliasConfig::sqlite(o->dir.filePath(QStringLiteral("kivo.db")));
    const QString cached = bench::largeOfficeCacheFile();
    if (QFile::exists(cached)) {
      QFile::copy(cached, kivo.sqliteFile);
      QFile(kivo.sqliteFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
      fill = false;
    }
  } else {
    o->pg = std::make_unique<bench::BenchDatabases>(QStringLiteral("letter"));
    kivo = o->pg->configure(QStringLiteral("KIVO"), engine);
  }
  db::configureAlias(QStringLiteral("KIVO"), kivo);
  prepareDataTables();
  if (fill) {
    bench::fillLargeOffice(QStringLiteral("KIVO"));
    if (engine == db::Engine::SQLite) {
      db::closeConnections();
      const QString cached = bench::largeOfficeCacheFile();
      QDir().mkpath(QFileInfo(cached).absolutePath());
      QFile::copy(kivo.sqliteFile, cached);
    }
  }
  if (engine == db::Engine::PostgreSQL) {
    QSqlQuery vacuum(db::connection(QStringLiteral("KIVO")));
    if (!vacuum.exec(QStringLiteral("CHECKPOINT")) || !vacuum.exec(QStringLiteral("VACUUM")))
      std::fprintf(stderr, "the office was not settled: %s\n", qPrintable(vacuum.lastError().text()));
  }
  CreateUserPermission();
  TPermission &p = *UserPermission();
  p.ActingAsOffice = true;

  RichDocument doc = BlankLetter();
  QTextCursor c(doc.body());
  for (const char *field : {"BUY_NAME", "BUY_ADD1", "BUY_ADD2", "BUY_ADD3"}) {
    insertMergeField(c, QLatin1String(field));
    c.insertBlock();
  }
  c.insertBlock();
  c.insertText(QStringLiteral("Dear "));
  insertMergeField(c, QStringLiteral("BUY_GREET"));
  c.insertText(QStringLiteral(","));
  for (int i = 0; i < 6; ++i) {
    c.insertBlock();
    c.insertText(kParagraph);
  }
  c.insertBlock();
  c.insertText(QStringLiteral("Kind regards"));
  c.insertBlock();
  insertMergeField(c, QStringLiteral("SPCURR_FULLNAME"));
  o->templ = o->dir.filePath(QStringLiteral("Open home thank you.rtf"));
  if (!WriteRtfFile(doc, o->templ))
    return nullptr;
  return o;
}

// This process's processor time so far, in seconds.
double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The best wall and processor times of a step over the rounds, in seconds.
struct BestTime {
  double wall = 1e30, cpu = 1e30;
  // Runs `step` once, keeping its times where they beat the best so far; returns what it returns.
  template <class Step>
  auto time(Step &&step) {
    QElapsedTimer t;
    t.start();
    const double cpuAtStart = cpuSeconds();
    auto result = step();
    wall = std::min(wall, t.nsecsElapsed() / 1e9);
    cpu = std::min(cpu, cpuSeconds() - cpuAtStart);
    return result;
  }
};

// The floor: the contacts read by one statement, each letter's text laid out once and drawn on a
// page of its own.
int floorRun(const QList<int> &codes, const QString &pdfFile) {
  QStringList marks;
  for (qsizetype i = 0; i < codes.size(); ++i)
    marks << QStringLiteral("?");
  QSqlQuery q(db::connection(QStringLiteral("KIVO")));
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT code, surname, tit_init, greeting, add1, add2, add3 FROM contact WHERE code IN (") +
            marks.join(QLatin1Char(',')) + QLatin1Char(')'));
  for (int code : codes)
    q.addBindValue(code);
  if (!q.exec()) {
    std::fprintf(stderr, "the floor's statement failed: %s\n", qPrintable(q.lastError().text()));
    return -1;
  }
  QPdfWriter pdf(pdfFile);
  pdf.setResolution(1200);
  QPainter painter;
  int pages = 0;
  while (q.next()) {
    if (pages == 0 && !painter.begin(&pdf)) {
      std::fprintf(stderr, "the floor's PDF did not open\n");
      return -1;
    }
    if (pages > 0 && !pdf.newPage()) {
      std::fprintf(stderr, "the floor's PDF took no new page\n");
      return -1;
    }
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&pdf);
    QString text = q.value(2).toString() + QLatin1Char(' ') + q.value(1).toString();
    for (int i = 4; i <= 6; ++i)
      text += QLatin1Char('\n') + q.value(i).toString();
    text += QStringLiteral("\n\nDear ") + q.value(3).toString() + QLatin1Char(',');
    for (int i = 0; i < 6; ++i)
      text += QLatin1Char('\n') + kParagraph;
    text += QStringLiteral("\nKind regards\nAdams");
    doc.setPlainText(text);
    doc.setTextWidth(pdf.width());
    doc.drawContents(&painter);
    ++pages;
  }
  painter.end();
  return pages;
}

void BM_MergedLetter(benchmark::State &state) {
  const db::Engine engine = bench::engineArg(state);
  std::unique_ptr<Office> o = makeOffice(engine);
  if (!o) {
    state.SkipWithError("cannot prepare the office");
    return;
  }
  T__dmContactList &m = CreateContactListDS();
  TContactSelection sel;
  m.OpenList(BuildContactListStatement(sel, UserPermission()->SperCode, true), QStringLiteral("LowerSurname"), true);
  const QList<int> all = m.bdecdsContacts.codesInOrder();
  for (qsizetype i = 0; i < all.size(); i += kEvery)
    o->codes << all[i];
  const QString pdf = o->dir.filePath(QStringLiteral("letters.pdf"));
  BestTime floor, open, print;
  // Where the last round's printing went: merging, laying out and drawing, logging (nanoseconds).
  qint64 phases[3] = {0, 0, 0};
  long firstRss = 0;
  for (auto _ : state) {
    // Each round logs its letters afresh: the last round's go first, untimed.
    db::ExecQuery(QStringLiteral("DELETE FROM activity WHERE typeid = 'L' AND description = 'Open home thank you'"),
                  QStringLiteral("KIVO"));
    if (const int pages = floor.time([&] { return floorRun(o->codes, pdf); }); pages != o->codes.size()) {
      std::fprintf(stderr, "the floor printed %d pages of %d\n", pages, int(o->codes.size()));
      state.SkipWithError("the floor did not print every letter");
      return;
    }
    std::optional<LetterWriter> w;
    const bool opened = open.time([&] {
      CreateAndInitialiseReportsStuff(QStringLiteral("B"));
      ReportDS()->LinkSalespersonToRows();
      TContactBulk bulk(m);
      bulk.FillReportRows(o->codes);
      return w.emplace().Load(o->templ, true);
    });
    if (!opened) {
      state.SkipWithError("the writer did not open");
      return;
    }
    phases[0] = phases[1] = phases[2] = 0;
    const int letters = print.time([&] {
      int printed = 0;
      QPdfWriter writer(pdf);
      RichPrintJob job(writer);
      db::Dataset *records = w->Records();
      QElapsedTimer phase;
      // The activities committed in batches as Print All commits them.
      TLetterRun run(NullProgress::instance(), records->recordCount(), w->LetterActivities());
      for (records->first(); !records->eof(); records->next()) {
        run.Begin();
        phase.start();
        w->MergeRecord(true);
        phases[0] += phase.nsecsElapsed();
        phase.start();
        if (!w->PrintInto(job))
          return -1;
        phases[1] += phase.nsecsElapsed();
        phase.start();
        w->LogLetterActivity();
        run.Done();
        phases[2] += phase.nsecsElapsed();
        ++printed;
      }
      phase.start();
      run.End();
      phases[2] += phase.nsecsElapsed();
      job.Finish();
      return printed;
    });
    ReportDS()->UnlinkSalesperson();
    if (letters < 0) {
      state.SkipWithError("a letter did not print");
      return;
    }
    if (letters != o->codes.size()) {
      state.SkipWithError("Print All did not print every letter");
      return;
    }
    if (!firstRss)
      firstRss = bench::residentKb();
  }
  state.counters["letters"] = double(o->codes.size());
  state.counters["open_s"] = open.wall;
  state.counters["print_s"] = print.wall;
  state.counters["floor_s"] = floor.wall;
  state.counters["merge_s"] = phases[0] / 1e9;
  state.counters["draw_s"] = phases[1] / 1e9;
  state.counters["log_s"] = phases[2] / 1e9;
  state.counters["ratio"] = (open.wall + print.wall) / floor.wall;
  state.counters["open_cpu_s"] = open.cpu;
  state.counters["print_cpu_s"] = print.cpu;
  state.counters["floor_cpu_s"] = floor.cpu;
  state.counters["cpu_ratio"] = (open.cpu + print.cpu) / floor.cpu;
  state.counters["rss_growth_mb"] = (bench::residentKb() - firstRss) / 1024.0;
  const char *name = engine == db::Engine::SQLite ? "sqlite" : "postgres";
  std::printf("%s: %d letters: open %.2f s + print %.2f s against the floor %.2f s: %.1fx (target 3x) %s\n", name,
              int(o->codes.size()), open.wall, print.wall, floor.wall, (open.wall + print.wall) / floor.wall,
              (open.wall + print.wall) <= 3 * floor.wall ? "met" : "MISSED");
  std::printf("%s: processor time: open %.2f s + print %.2f s against the floor %.2f s: %.1fx\n", name, open.cpu,
              print.cpu, floor.cpu, (open.cpu + print.cpu) / floor.cpu);
  FreeWordPr();
  Free_ReportDS();
  FreeContactListDS();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
  db::closeConnections();
}

void registerAll() { bench::registerPerEngine("MergedLetter", BM_MergedLetter, bench::engineRuns(3)); }

}  // namespace

int main(int argc, char **argv) { return bench::runWidgetBenchMain(argc, argv, registerAll); }
