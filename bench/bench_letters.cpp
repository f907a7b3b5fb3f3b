// Letters: Print All of 1,000 merged letters into one PDF through the letter writer (each buyer's
// values merged into the template, printed, logged as a letter activity), against the unmerged
// template printed 1,000 times through the same printer path; and the plain-text merge
// (ReplaceFields) of a 2 kB template holding every shipped letter code. Targets: the merged run
// within 2x of the template run with the resident memory flat from round to round, and the
// plain-text merge under 5 ms.
#include "BenchWidgets.h"

#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/documents/RptDS.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Table.h"
#include "documents/VendaraWordProcessor.h"
#include "documents/WordPr.h"
#include "report/LetterMerge.h"
#include "richtext/MergeFields.h"
#include "richtext/RichDocument.h"
#include "richtext/RichPrint.h"
#include "richtext/RtfWriter.h"

#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdio>
#include <string>

using namespace kivo;
using namespace kivo::bench;

namespace {

constexpr int kLetters = 1000;

void addRow(const QString &table, const QVariantMap &values) {
  db::Table t(table);
  t.open();
  if (!t.append())
    throw std::runtime_error("cannot append a row");
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    t.field(it.key()).setValue(it.value());
  if (!t.post())
    throw std::runtime_error("cannot post a row");
}

// The letter writer with its print step and its selection rows within reach, as Print All uses them.
class Writer : public TfVendaraWordProcessor {
public:
  using TfVendaraWordProcessor::Records;
  using TfWordProcessor::PrintInto;
};

// The office of one engine: salespeople, 1,000 buyers selected for a letter, the template.
struct Office {
  QTemporaryDir folder;
  QString templ;
  db::Engine engine = db::Engine::SQLite;
  bool ready = false;
};

Office &office() {
  static Office o;
  return o;
}

void freeOffice() {
  FreeWordPr();
  Free_ReportDS();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
}

bool prepareOffice(db::Engine engine) {
  Office &o = office();
  if (o.ready && o.engine == engine)
    return true;
  freeOffice();
  freshKivoDatabase(engine);
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), o.folder.path() + QLatin1Char('/'));
  CreateUserPermission();
  addRow(QStringLiteral("CONTACT"), {{"Code", 1}, {"LinkCode", "A"}, {"Surname", "Adams"}, {"Status", "SP"}});
  QList<TReportFields> rows;
  {
    db::Table contacts(QStringLiteral("CONTACT"));
    contacts.open();
    for (int i = 0; i < kLetters; ++i) {
      const int code = 100 + i;
      if (!contacts.append())
        return false;
      contacts.field(QStringLiteral("Code")).setValue(code);
      contacts.field(QStringLiteral("Surname")).setValue(QStringLiteral("Buyer %1").arg(i));
      contacts.field(QStringLiteral("Greeting")).setValue(QStringLiteral("Dear Buyer %1").arg(i));
      contacts.field(QStringLiteral("Status")).setValue(QStringLiteral("B"));
      contacts.field(QStringLiteral("Sper")).setValue(QStringLiteral("A"));
      if (!contacts.post())
        return false;
      TReportFields f;
      f.GroupId = 1;
      f.Item = code;
      f.Contact = code;
      f.TypeID = QStringLiteral("B");
      rows << f;
    }
  }
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  ReportDS()->ClearTmp();
  ReportDS()->AddTmpRows(rows);
  CreateWordPr().SetClock([] { return QDate(2007, 3, 5); });

  // A one-page letter: greeting, date, address fields and some paragraphs of text.
  RichDocument doc = BlankLetter();
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Dear "));
  insertMergeField(c, QStringLiteral("BUY_GREET"));
  c.insertText(QStringLiteral(", on "));
  insertMergeField(c, QStringLiteral("DATE"));
  c.insertBlock();
  for (int p = 0; p < 6; ++p) {
    c.insertBlock();
    c.insertText(
        QStringLiteral("Thank you for visiting our open home at the weekend. We would be glad to show "
                       "you other homes in the area that suit what you are looking for. "));
  }
  c.insertBlock();
  c.insertText(QStringLiteral("Kind regards"));
  o.templ = o.folder.filePath(QStringLiteral("Welcome.rtf"));
  if (!WriteRtfFile(doc, o.templ))
    return false;
  o.engine = engine;
  o.ready = true;
  return true;
}

double g_merged[2] = {0, 0}, g_template[2] = {0, 0};
long g_rssGrowth[2] = {0, 0};

void keepBest(double &best, double seconds) {
  if (best == 0 || seconds < best)
    best = seconds;
}

// Where one round of Print All spends its time: merging, printing, logging (nanoseconds).
qint64 g_phase[3] = {0, 0, 0};

// Print All: each selection row merged into the letter, printed into the one job and logged (one
// new activity a letter).
int printMerged(const QString &pdfFile) {
  Writer w;
  if (!w.Load(office().templ, true))
    return -1;
  db::Dataset *records = w.Records();
  QPdfWriter pdf(pdfFile);
  RichPrintJob job(pdf);
  int letters = 0;
  QElapsedTimer t;
  for (records->first(); !records->eof(); records->next()) {
    t.start();
    w.MergeRecord(true);
    g_phase[0] += t.nsecsElapsed();
    t.start();
    if (!w.PrintInto(job))
      return -1;
    g_phase[1] += t.nsecsElapsed();
    t.start();
    w.LogLetterActivity();
    g_phase[2] += t.nsecsElapsed();
    ++letters;
  }
  // The last letter printed was the last buyer's.
  if (w.FieldValue(QStringLiteral("BUY_GREET")) != QStringLiteral("Dear Buyer %1").arg(kLetters - 1))
    return -1;
  return job.Finish() ? letters : -1;
}

// The template as it stands, printed as many times through the same job.
int printTemplate(const QString &pdfFile) {
  Writer w;
  if (!w.Load(office().templ, false))
    return -1;
  QPdfWriter pdf(pdfFile);
  RichPrintJob job(pdf);
  for (int i = 0; i < kLetters; ++i)
    if (!w.PrintInto(job))
      return -1;
  return job.Finish() ? kLetters : -1;
}

void BM_PrintAllMerged(benchmark::State &state) {
  const int e = int(state.range(0));
  if (!prepareOffice(engineArg(state))) {
    state.SkipWithError("cannot prepare the office");
    return;
  }
  const QString out = office().folder.filePath(QStringLiteral("merged.pdf"));
  long firstRss = 0;
  for (auto _ : state) {
    // Every round logs its 1,000 letters afresh: the last round's activities go first, untimed.
    db::ExecQuery(QStringLiteral("DELETE FROM activity"), QStringLiteral("KIVO"));
    db::ChangeNotifier::instance().announce(QStringLiteral("KIVO"), QStringLiteral("ACTIVITY"));
    QElapsedTimer t;
    g_phase[0] = g_phase[1] = g_phase[2] = 0;
    t.start();
    if (printMerged(out) != kLetters) {
      state.SkipWithError("Print All did not print every letter");
      return;
    }
    keepBest(g_merged[e], t.nsecsElapsed() / 1e9);
    const QVariant logged = db::OpenQueryField(
        QStringLiteral("SELECT count(*) FROM activity WHERE typeid = 'L' AND completed = 'Y'"), QStringLiteral("KIVO"));
    if (logged.toInt() != kLetters) {
      state.SkipWithError("Print All did not log one letter activity a letter");
      return;
    }
    if (!firstRss)
      firstRss = bench::residentKb();
  }
  g_rssGrowth[e] = bench::residentKb() - firstRss;
  state.counters["pdf_kb"] = QFileInfo(out).size() / 1024.0;
  state.counters["merge_s"] = g_phase[0] / 1e9;
  state.counters["print_s"] = g_phase[1] / 1e9;
  state.counters["log_s"] = g_phase[2] / 1e9;
  state.counters["rss_mb"] = bench::residentKb() / 1024.0;
  state.counters["rss_growth_mb"] = g_rssGrowth[e] / 1024.0;
}

void BM_PrintTemplate(benchmark::State &state) {
  const int e = int(state.range(0));
  if (!prepareOffice(engineArg(state))) {
    state.SkipWithError("cannot prepare the office");
    return;
  }
  const QString out = office().folder.filePath(QStringLiteral("template.pdf"));
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    if (printTemplate(out) != kLetters) {
      state.SkipWithError("the template was not printed");
      return;
    }
    keepBest(g_template[e], t.nsecsElapsed() / 1e9);
  }
  state.counters["pdf_kb"] = QFileInfo(out).size() / 1024.0;
  state.counters["rss_mb"] = bench::residentKb() / 1024.0;
}

// A 2 kB plain-text letter holding every code of the shipped set, then filler text.
QString plainTemplate() {
  QString text;
  for (const report::LetterCode &code : report::ReadLetterCodes(QStringLiteral("RE")))
    text += QStringLiteral("<%1> ").arg(code.Display_Name);
  text += QStringLiteral("\r\n");
  while (text.size() < 2048)
    text += QStringLiteral("We would be glad to show you other homes in the area.\r\n");
  return text;
}

double g_replace[2] = {0, 0};
int g_codes = 0;

void BM_ReplaceFields(benchmark::State &state) {
  const int e = int(state.range(0));
  if (!prepareOffice(engineArg(state))) {
    state.SkipWithError("cannot prepare the office");
    return;
  }
  ReportDS()->Tmp.first();
  const QString templ = plainTemplate();
  g_codes = int(report::ReadLetterCodes(QStringLiteral("RE")).size());
  for (auto _ : state) {
    QString text = templ;
    QElapsedTimer t;
    t.start();
    WordPr()->ReplaceFields(text, ReportDS());
    keepBest(g_replace[e], t.nsecsElapsed() / 1e9);
    if (text == templ) {
      state.SkipWithError("nothing was merged");
      return;
    }
  }
  state.counters["codes"] = g_codes;
  state.counters["template_chars"] = double(templ.size());
}

void registerAll() {
  registerPerEngine({{"PrintAllMerged", BM_PrintAllMerged, engineRuns(3)},
                     {"PrintTemplate", BM_PrintTemplate, engineRuns(3)},
                     {"ReplaceFields", BM_ReplaceFields, [](benchmark::internal::Benchmark *b, int engine) {
                        b->Arg(engine)->Iterations(50)->Unit(benchmark::kMicrosecond)->UseRealTime();
                      }}});
}

void printFigures() {
  for (int e = 0; e < 2; ++e) {
    if (g_merged[e] == 0 || g_template[e] == 0)
      continue;
    const char *engine = e == 0 ? "sqlite" : "postgres";
    const double ratio = g_merged[e] / g_template[e];
    std::printf("%s: Print All of %d merged letters %.2f s, the template %d times %.2f s: %.2fx (target 2x) %s\n",
                engine, kLetters, g_merged[e], kLetters, g_template[e], ratio, ratio <= 2.0 ? "met" : "MISSED");
    std::printf("%s: resident memory after the first Print All round grew by %.1f MB\n", engine,
                g_rssGrowth[e] / 1024.0);
    std::printf("%s: ReplaceFields with %d codes on a 2 kB template %.3f ms (target 5 ms) %s\n", engine, g_codes,
                g_replace[e] * 1e3, g_replace[e] < 0.005 ? "met" : "MISSED");
  }
  freeOffice();
}

}  // namespace

// The letter writer is a window.
int main(int argc, char **argv) { return runWidgetBenchMain(argc, argv, registerAll, printFigures); }
