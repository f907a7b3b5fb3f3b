// The report engine: runs a definition over the datasets its caller linked and lays the bands out
// into prepared pages (lengths in tenths of a millimetre, as the definition has them).
//
// The master walk is the first detail band's dataset (the first listed dataset when the band names
// none). For each of its rows, in order: group footers then headers where a group expression
// changed (innermost footer first), the detail band with its child bands, then each sub-detail band
// over its own dataset (which the caller has linked to the master, so it follows the master's row).
// After the walk the open groups close and the summary prints. Loop and strings bands print where
// they stand in the definition, before or after the walk.
//
// Pages: the page header (every page), the title (first page), the column header (every page); a
// band that does not fit above the page footer starts a new page, and a keep-together band takes
// its child bands with it. Aggregates in group footers restart with their group, in page headers
// and footers with each page; elsewhere they run over the whole report. "PAGES" in a page header or
// footer is filled in when the last page is known; anywhere else the report is prepared twice.
#pragma once

#include "common/Progress.h"
#include "report/PreparedPages.h"
#include "report/QRFix.h"
#include "report/ReportDefinition.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::db {
class Dataset;
}

namespace kivo::report {

// The datasets a report reads, by report-data name (any case), linked as the caller wants them.
class ReportDataContext {
public:
  void add(const QString &name, db::Dataset *dataset) {
    if (!m_datasets.contains(name.toLower()))
      m_names.append(name);
    m_datasets.insert(name.toLower(), dataset);
  }
  db::Dataset *dataset(const QString &name) const { return m_datasets.value(name.toLower()); }
  // A dataset's tag, 0 unless set: letters merge nothing from a dataset whose tag is not 0.
  void setTag(const QString &name, int tag) { m_tags.insert(name.toLower(), tag); }
  int tag(const QString &name) const { return m_tags.value(name.toLower(), 0); }
  // The names as first added, in order (the designer's field picker lists them).
  const QStringList &names() const { return m_names; }

private:
  QHash<QString, db::Dataset *> m_datasets;
  QHash<QString, int> m_tags;
  QStringList m_names;
};

struct PrepareOptions {
  QDateTime now;                 // the report's date and time; invalid: the clock's
  QString picturesFolder;        // where relative picture names of DB images are looked up
  PrintBitmapSettings pictures;  // how stretched DB images fit their frames
  // Told how far the walk is as it advances (done of 100, reported as the percentage rises) and
  // asked at each page and report whether to go on: its cancel stops the preparation. None:
  // nothing is told and nothing stops it.
  ProgressSink *progress = nullptr;
  // Called once a page is complete (0-based index), so a preview can show it while the rest
  // prepares. Page-count texts on it are filled in only at the end.
  std::function<void(int page)> pageAvailable;
  // As pageAvailable, with the page itself. A report prepared twice (PAGES outside the page bands)
  // hands its pages over again from index 0 in the second pass.
  std::function<void(int page, const PreparedPage &content)> pagePrepared;
  // Called when a page handed over by pagePrepared has moved to disk, with the page as now stored
  // (its elements read back on demand): a preview holding the earlier copy swaps it for this one,
  // so it keeps no more pages in memory than the engine does.
  std::function<void(int page, const PreparedPage &stored)> pageSpilled;
  // Pages kept in memory while preparing: older ones move to a private temporary folder and are
  // read back when drawn or exported (PageSpill.h), so a long report's memory stays flat. 0 keeps
  // every page in memory.
  int pagesInMemory = 64;
};

struct PrepareResult {
  enum class Status { Done, Empty, Cancelled, Failed };
  Status status = Status::Failed;
  PreparedReport report;
  QString error;  // Failed: what and where ("band \"Detail\", control \"Total\": at position 4: ...")
};

PrepareResult prepareReport(const ReportDefinition &definition, const ReportDataContext &data,
                            const PrepareOptions &options = {});

// The page size as printed (landscape turned) in tenths of a millimetre.
QSizeF printedPageSize(const PageSetup &page);

}  // namespace kivo::report
