// Copying a list of files block by block with progress and a cancel, never losing a file at the target.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// One copy run: every source to its target name, or into a folder under its own name.
//
// Each file is written to a temporary file beside its target and renamed over the target only
// when complete, so a cancelled or failed copy leaves whatever was at the target before exactly
// as it was (and no half-written file). Before anything is copied, every source must exist and no
// target may be its own source (copying a file onto itself would otherwise empty it):
// EInOutError for either, naming the file. Read and write failures raise EInOutError too; files
// already copied stay.
class FileCopyJob {
public:
  // Targets: a list of full target names (same count and order as the sources), or empty with a
  // folder. EInOutError when the counts differ.
  FileCopyJob(const QStringList &sources, const QStringList &targets, const QString &destFolder = QString());

  static constexpr qint64 BlockSize = 16384;

  // Called before every file and after every block; returning false cancels the run after the
  // current block (the file being copied is then discarded).
  std::function<bool()> keepGoing;
  // Called when a file starts (its name without folder) and after every block and file.
  std::function<void(const QString &fileName)> fileStarted;
  std::function<void()> progressed;

  const QStringList &sources() const { return sources_; }
  QString targetFor(int index) const;
  int fileCount() const { return int(sources_.size()); }
  qint64 totalBytes() const { return totalBytes_; }
  int filesDone() const { return filesDone_; }
  qint64 bytesDone() const { return bytesDone_; }
  bool cancelled() const { return cancelled_; }

  // Checks every pair, then copies. True when every file was copied, false when cancelled.
  bool run();

private:
  void checkPairs() const;
  // False when cancelled part-way.
  bool copyOne(const QString &source, const QString &target);

  QStringList sources_;
  QStringList targets_;
  QString destFolder_;
  qint64 totalBytes_ = 0;
  int filesDone_ = 0;
  qint64 bytesDone_ = 0;
  bool cancelled_ = false;
};

// How a copy run is carried out for code that cannot show windows itself (the media folders):
// plainly by default; the program installs the "Copying Files" window (installCopyFilesWindow).
// A runner returns what FileCopyJob::run returns and lets its errors pass.
using FileCopyRunner = std::function<bool(FileCopyJob &job)>;
// Installs a runner (an empty one restores the plain run); returns the previous one.
FileCopyRunner setFileCopyRunner(FileCopyRunner runner);
bool RunFileCopy(FileCopyJob &job);

}  // namespace kivo
