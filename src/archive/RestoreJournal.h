// The record a restore keeps while it swaps the data folder's files, so that one cut short (the
// program killed, the machine off) is finished or undone at the next start of either program.
//
//   RestoreJournal journal(dataFolder);
//   journal.Begin(swaps);      // before the first old file is moved aside
//   ... swap, load the database ...
//   journal.MarkLoaded();      // the restored data is in place: from here on it is finished
//   ... the old files go ...
//   journal.End();
//
// At start, before the data is opened: FinishInterruptedRestore(dataFolder).
#pragma once

#include <QList>
#include <QString>

#include <memory>

class QLockFile;

namespace kivo {

// One file of the data folder a restore replaces: the new copy beside it while the swap runs and
// the old file moved aside ("<file>.before-restore").
struct RestoreSwap {
  QString target;
  QString part;
  QString aside;
  bool hadOld = false;
};

// "kivo-restore.journal" in the data folder.
QString RestoreJournalFile(const QString &dataFolder);

class RestoreJournal {
public:
  explicit RestoreJournal(const QString &dataFolder);
  ~RestoreJournal();
  RestoreJournal(const RestoreJournal &) = delete;
  RestoreJournal &operator=(const RestoreJournal &) = delete;

  // Writes the journal and holds it for this process. False when it cannot be written: the
  // restore must not begin.
  bool Begin(const QList<RestoreSwap> &swaps);
  // The restored data is in place: an interruption from here on is finished, not undone.
  bool MarkLoaded();
  // The restore ended (done, or undone by itself): the journal goes.
  void End();

private:
  bool write(const QString &state);

  QString m_file;
  QList<RestoreSwap> m_swaps;
  std::unique_ptr<QLockFile> m_lock;
};

// A restore cut short in the data folder is finished (its data was in place: the old files moved
// aside go) or undone (the old files come back, the new copies go). Returns what was done, for the
// user; empty when there was nothing to do. A restore still running in another program is left
// alone. Old files moved aside with no journal (an older program's restore) are put back where
// their file is missing.
QString FinishInterruptedRestore(const QString &dataFolder);

}  // namespace kivo
