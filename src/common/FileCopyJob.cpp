// The block-by-block file copy behind the "Copying Files" window.
#include "common/FileCopyJob.h"

#include "common/Useful.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace kivo {

namespace {

// Copies files through a temporary file that is renamed over the target, so the target changes
// only once the new content is whole. The constructor fixes the pairs and adds up the bytes; run
// checks every pair, resets the counters and hands each pair to copyOne, which reports through the
// callbacks. Errors leave as EInOutError, while a cancel is a false return with cancelled_ set.
// RunFileCopy sends a job through an installed runner, or straight to run when there is none.
[[noreturn]] void fail(const QString &text) { throw EInOutError(text.toStdString()); }

// An error from equivalent, such as for paths that do not exist, counts as "not the same", so a
// target yet to be created passes the check.
bool sameFile(const QString &a, const QString &b) {
  std::error_code ec;
  const bool same =
      std::filesystem::equivalent(std::filesystem::path(a.toStdString()), std::filesystem::path(b.toStdString()), ec);
  return !ec && same;
}

}  // namespace

FileCopyJob::FileCopyJob(const QStringList &sources, const QStringList &targets, const QString &destFolder)
    : sources_(sources), targets_(targets), destFolder_(destFolder) {
  // An empty target list selects folder mode, so the counts are compared only when names were
  // given.
  if (!targets_.isEmpty() && targets_.size() != sources_.size())
    fail(QStringLiteral("%1 files to copy but %2 target names").arg(sources_.size()).arg(targets_.size()));
  // targetFor joins folder and name by plain concatenation, so the separator has to be there
  // already.
  if (targets_.isEmpty() && !destFolder_.isEmpty())
    destFolder_ = CheckAppendBackSlash(destFolder_);
  for (const QString &s : sources_) {
    const qint64 size = GetFileSize(s);
    if (size > 0)
      totalBytes_ += size;
  }
}

QString FileCopyJob::targetFor(int index) const {
  if (!targets_.isEmpty())
    return targets_.at(index);
  return destFolder_ + QFileInfo(sources_.at(index)).fileName();
}

void FileCopyJob::checkPairs() const {
  for (int i = 0; i < sources_.size(); ++i)
    if (sameFile(sources_.at(i), targetFor(i)))
      fail(QStringLiteral("Cannot copy %1 onto itself").arg(sources_.at(i)));
}

bool FileCopyJob::run() {
  // All pairs are checked before the first block is written, so a bad last pair stops the run with
  // nothing copied.
  checkPairs();
  filesDone_ = 0;
  bytesDone_ = 0;
  cancelled_ = false;
  for (int i = 0; i < sources_.size(); ++i) {
    if (keepGoing && !keepGoing()) {
      cancelled_ = true;
      return false;
    }
    if (!copyOne(sources_.at(i), targetFor(i)))
      return false;
    ++filesDone_;
    // For an empty source this is the only progress call, as copyOne reports after written blocks
    // only.
    if (progressed)
      progressed();
  }
  return true;
}

namespace {
FileCopyRunner &copyRunner() {
  static FileCopyRunner runner;
  return runner;
}
}  // namespace

FileCopyRunner setFileCopyRunner(FileCopyRunner runner) {
  // The moved-from runner has no dependable content, so the next line must assign it at once.
  FileCopyRunner previous = std::move(copyRunner());
  copyRunner() = std::move(runner);
  return previous;
}

bool RunFileCopy(FileCopyJob &job) {
  const FileCopyRunner &runner = copyRunner();
  return runner ? runner(job) : job.run();
}

bool FileCopyJob::copyOne(const QString &source, const QString &target) {
  const QFileInfo targetInfo(target);
  if (fileStarted)
    fileStarted(QFileInfo(source).fileName());

  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    fail(QStringLiteral("Cannot open file \"%1\". %2").arg(source, in.errorString()));
  const QString folder = targetInfo.absolutePath();
  if (!QDir().mkpath(folder))
    fail(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
  // The copy grows under a temporary name in the target's folder and replaces the target in one
  // rename only when whole; until then the target (if any) is untouched.
  QTemporaryFile out(folder + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".XXXXXX.part"));
  if (!out.open())
    fail(QStringLiteral("Cannot create file \"%1\". %2").arg(target, out.errorString()));

  QByteArray block;
  while (true) {
    if (keepGoing && !keepGoing()) {
      cancelled_ = true;
      return false;  // the temporary file goes with `out`
    }
    // A source of 40000 bytes arrives as 16384, 16384 and 7232 bytes, then an empty block.
    block = in.read(BlockSize);
    // An empty block means either the end or a read error; without the error test a truncated copy
    // would replace the target.
    if (block.isEmpty()) {
      if (in.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read file \"%1\". %2").arg(source, in.errorString()));
      break;
    }
    if (out.write(block) != block.size())
      fail(QStringLiteral("Cannot write file \"%1\". %2").arg(target, out.errorString()));
    bytesDone_ += block.size();
    if (progressed)
      progressed();
  }
  // Buffered bytes can still fail to be written, so this must succeed before the rename.
  if (!out.flush())
    fail(QStringLiteral("Cannot write file \"%1\". %2").arg(target, out.errorString()));
  // The copy is an ordinary writable file whatever the source's or the old target's attributes.
  out.setPermissions(in.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  out.close();
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(out.fileName().toStdString()),
                          std::filesystem::path(target.toStdString()), ec);
  if (ec)
    fail(QStringLiteral("Cannot create file \"%1\". %2").arg(target, QString::fromStdString(ec.message())));
  // Only now is the content under its final name. On every earlier exit, thrown or cancelled,
  // auto-remove is still on and deletes the temporary file.
  out.setAutoRemove(false);
  return true;
}

}  // namespace kivo
