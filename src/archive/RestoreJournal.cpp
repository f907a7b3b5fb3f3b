// The journal of a restore's file swap.
#include "archive/RestoreJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace kivo {

namespace {

// Records a file swap on disk so that a later start can finish or undo it. The journal is a state
// line followed by one tab-separated line for each file. Begin takes the lock and writes the first
// state, MarkLoaded rewrites the whole record with the second, and End removes it.
// FinishInterruptedRestore reads the state to choose the direction, and uses the lock to tell a
// running restore from a dead one.
const QString kSwapping = QStringLiteral("swapping");
const QString kLoaded = QStringLiteral("loaded");
const QString kAsideSuffix = QStringLiteral(".before-restore");

QString lockFileOf(const QString &journal) { return journal + QStringLiteral(".lock"); }

bool renameFile(const QString &from, const QString &to) {
  // QFile::rename may fall back to copying; this either renames or fails.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

QString RestoreJournalFile(const QString &dataFolder) {
  return QDir(dataFolder).filePath(QStringLiteral("kivo-restore.journal"));
}

RestoreJournal::RestoreJournal(const QString &dataFolder) : m_file(RestoreJournalFile(dataFolder)) {}

RestoreJournal::~RestoreJournal() = default;

bool RestoreJournal::write(const QString &state) {
  // QSaveFile replaces the journal only at commit, so an interruption while writing leaves the
  // previous record whole.
  QSaveFile out(m_file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
    return false;
  QTextStream text(&out);
  text << state << '\n';
  for (const RestoreSwap &s : std::as_const(m_swaps))
    text << s.target << '\t' << s.part << '\t' << s.aside << '\t' << (s.hadOld ? 1 : 0) << '\n';
  // The stream buffers its text; without the flush, commit could miss the end of the record.
  text.flush();
  return out.commit();
}

bool RestoreJournal::Begin(const QList<RestoreSwap> &swaps) {
  m_lock = std::make_unique<QLockFile>(lockFileOf(m_file));
  m_lock->setStaleLockTime(0);  // held for as long as this process lives, however long the restore
  if (!m_lock->tryLock(0)) {
    m_lock.reset();
    return false;
  }
  // Kept because MarkLoaded writes the full list again, so Begin must come first.
  m_swaps = swaps;
  return write(kSwapping);
}

// On false the "swapping" record still stands, and an interruption would be undone, not finished.
bool RestoreJournal::MarkLoaded() { return write(kLoaded); }

void RestoreJournal::End() {
  // Removed while the lock is still held: in the other order, another program could take the lock
  // and act on the record of a restore that has ended.
  QFile::remove(m_file);
  m_lock.reset();
}

QString FinishInterruptedRestore(const QString &dataFolder) {
  if (dataFolder.trimmed().isEmpty() || !QDir(dataFolder).exists())
    return {};
  const QString journal = RestoreJournalFile(dataFolder);
  if (QFileInfo::exists(journal)) {
    // A restore running now holds the journal's lock; one whose program died left it stale.
    QLockFile lock(lockFileOf(journal));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
      return {};
    QFile in(journal);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
      return QStringLiteral(
                 "The record of an interrupted restore, %1, cannot be read: the files it names were "
                 "left as they are.")
          .arg(journal);
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    in.close();
    // Any other first line, or an empty journal, counts as not loaded.
    const bool loaded = !lines.isEmpty() && lines.first() == kLoaded;
    QStringList failed;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QStringList f = lines[i].split(QLatin1Char('\t'));
      if (f.size() < 4)
        continue;
      const QString &target = f[0], &part = f[1], &aside = f[2];
      if (loaded) {
        // The restored files were all in place before the data was loaded: the old ones go.
        QFile::remove(part);
        if (QFileInfo::exists(aside) && !QFile::remove(aside))
          failed << aside;
        continue;
      }
      QFile::remove(part);
      // An old file moved aside goes back over whatever took its place. With none aside and a "1",
      // the old file had not been moved yet, so the target is the original and stays.
      if (QFileInfo::exists(aside)) {
        QFile::remove(target);
        if (!renameFile(aside, target))
          failed << target;
      } else if (f[3] != QLatin1String("1")) {
        // Added by the restore, with nothing before it: it goes again.
        QFile::remove(target);
      }
    }
    if (!failed.isEmpty())
      return QStringLiteral(
                 "A restore was interrupted, and these files could not be put right: %1. Restore the "
                 "backup again.")
          .arg(failed.join(QStringLiteral(", ")));
    // Reached only when no file failed; otherwise the journal stays and the next call tries again.
    // Files already put right have nothing aside any more and are passed over.
    QFile::remove(journal);
    return loaded ? QStringLiteral(
                        "A restore was interrupted after the restored data was in place: it has been "
                        "finished, and the restored data is in use.")
                  : QStringLiteral(
                        "A restore was interrupted before it was complete: it has been undone, and the "
                        "data is as it was before the restore. Restore the backup again if you need it.");
  }
  // An older program's restore, with no journal: an old file moved aside whose place is empty
  // comes back.
  QStringList back;
  for (const QFileInfo &info : QDir(dataFolder).entryInfoList({QStringLiteral("*") + kAsideSuffix}, QDir::Files)) {
    const QString target = info.absoluteFilePath().chopped(kAsideSuffix.size());
    // Where the target exists, both files stay: with no journal, nothing tells which one is
    // wanted.
    if (!QFileInfo::exists(target) && renameFile(info.absoluteFilePath(), target))
      back << QFileInfo(target).fileName();
  }
  if (back.isEmpty())
    return {};
  return QStringLiteral(
             "A restore was interrupted before it was complete: these files were put back as they were "
             "before it: %1.")
      .arg(back.join(QStringLiteral(", ")));
}

}  // namespace kivo
