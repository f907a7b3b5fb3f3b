// The CD burner over xorriso.
#include "kivoutil/cdburner.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>

namespace kivo::kivoutil {

namespace {

// How long xorriso may take to list the recorders.
constexpr int kDeviceScanMs = 20000;
// How long a cancelled xorriso is given to stop before it is killed.
constexpr int kStopGraceMs = 5000;

// The default staging folder, under the user's temp folder or, when that is empty, the system's.
// StartBurn appends bare file names to the burn area, so the path has to end in a separator.
QString defaultBurnArea() {
  QString base = kivoIni().GetUserTempDir();
  if (base.isEmpty())
    base = QDir::tempPath();
  return CheckAppendBackSlash(base) + QStringLiteral("BurnArea/");
}

// The last lines xorriso wrote that say what went wrong, for the user.
QString xorrisoComplaint(const QString &output) {
  static const QRegularExpression serious(QStringLiteral("(FAILURE|SORRY|FATAL|ABORT)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  // A line naming -abort_on is passed over because it holds the word FAILURE as an argument, not
  // as a complaint.
  for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (serious.match(line).hasMatch() && !line.contains(QLatin1String("-abort_on")))
      found << line.trimmed();
  // Of seven matching lines, mid(3) keeps the last four.
  if (found.size() > 4)
    found = found.mid(found.size() - 4);
  return found.join(QLatin1Char('\n'));
}

}  // namespace

// Prepares the burn area and looks for a recorder at once. A missing recorder does not throw:
// m_equipped stays false, and StartBurn then answers BurnNotStarted.
TCDBurner::TCDBurner(QWidget *owner, const QString &burnArea)
    : QObject(owner), m_cancel(std::make_shared<std::atomic<bool>>(false)) {
  if (!owner)
    throw std::logic_error("Error: Component must be owned by TForm");
  m_burnArea = CheckAppendBackSlash(burnArea.isEmpty() ? defaultBurnArea() : burnArea);
  // The canonical path is what EmptyFolder compares against. It stays empty when the folder cannot
  // be made, and EmptyFolder then refuses everything.
  if (QDir().mkpath(m_burnArea))
    m_madeArea = QFileInfo(m_burnArea).canonicalFilePath();
  FindRecorder();
}

TCDBurner::~TCDBurner() {
  // The worker holds this object: it is stopped and waited for.
  if (m_thread) {
    // Without the flag the wait would last until xorriso had finished the whole burn.
    m_cancel->store(true);
    m_thread->wait();
    delete m_thread;
  }
}

QString TCDBurner::BurnProgram() { return QStandardPaths::findExecutable(QStringLiteral("xorriso")); }

// Settles m_drive: BurnTarget from the settings comes first and skips the scan, then the first
// device xorriso lists. When neither gives one, m_equipped stays false and m_lastError says why.
void TCDBurner::FindRecorder() {
  m_equipped = false;
  m_drive.clear();
  const QString program = BurnProgram();
  if (program.isEmpty()) {
    m_lastError =
        QStringLiteral("No CD writing program is installed: xorriso was not found (install the package \"xorriso\")");
    return;
  }
  const QString target = kivoIni().readString(QStringLiteral("KivoUtil"), QStringLiteral("BurnTarget")).trimmed();
  if (!target.isEmpty()) {
    // A block or character device is written as a drive, any other path as an image file.
    struct stat st {};
    // stat follows links, so a link to a drive counts as a drive. /dev/sr0 as a device is kept as
    // it is; /data/b.iso becomes stdio:/data/b.iso, also when no such file exists yet.
    const bool device =
        ::stat(QFile::encodeName(target).constData(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
    m_drive = device ? target : QStringLiteral("stdio:") + target;
    m_equipped = true;
    return;
  }
  QProcess scan;
  scan.setProcessChannelMode(QProcess::MergedChannels);
  scan.start(program, {QStringLiteral("-devices")});
  if (!scan.waitForFinished(kDeviceScanMs)) {
    scan.kill();
    scan.waitForFinished();
    m_lastError = QStringLiteral("No CD Burner was found: the search for recorders did not end");
    return;
  }
  // From a line holding -dev '/dev/sr0' the capture is /dev/sr0.
  static const QRegularExpression device(QStringLiteral("-dev\\s+'([^']+)'"));
  const QString listing = QString::fromLocal8Bit(scan.readAll());
  for (const QString &line : listing.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = device.match(line);
    if (!m.hasMatch())
      continue;
    m_drive = m.captured(1);
    m_equipped = true;
    return;
  }
  m_lastError = QStringLiteral("No CD Burner was found");
}

// Adds the staging folder's present content to the queue, because xorriso maps the whole folder
// onto the disc, not just the queued files.
qint64 TCDBurner::BurnSize() const {
  qint64 total = m_queuedSize;
  QDirIterator it(m_burnArea, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

// Notes only the path and the present size. The copy is made by StartBurn's worker, so the file
// has to stay in place until then.
bool TCDBurner::AddFile(const QString &path, const QString &) {
  const QFileInfo info(path);
  if (!info.isFile())
    return false;
  m_queue << info.absoluteFilePath();
  m_queuedSize += info.size();
  return true;
}

bool TCDBurner::AddFolder(const QString &folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return false;
  bool ok = true;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  // AddFile stands before "&& ok" so that it still runs for the remaining files after one has
  // failed.
  while (it.hasNext())
    ok = AddFile(it.next()) && ok;
  return ok;
}

// Refused during a burn because the worker copies into the staging folder and xorriso reads from
// it. The queue is dropped first, so it is empty even when the folder cannot be cleared.
bool TCDBurner::ClearFiles() {
  if (m_burning) {
    m_lastError = QStringLiteral("Cannot delete staging files while burning!");
    return false;
  }
  m_queue.clear();
  m_queuedSize = 0;
  int failures = 0;
  if (!EmptyFolder(m_burnArea, &failures))
    return false;
  if (failures > 0) {
    m_lastError = QStringLiteral("Could not delete %1 files/folders in burn area").arg(failures);
    return false;
  }
  return true;
}

// Returns false only for a refusal, before anything is removed. Entries that cannot be removed are
// counted in failures and the result is still true, so callers check both. The folder itself
// stays.
bool TCDBurner::EmptyFolder(const QString &folder, int *failures) {
  if (folder.trimmed().isEmpty()) {
    m_lastError = QStringLiteral("ASSERT FAILED:  Will not EmptyFolder without explicit path.");
    return false;
  }
  const QFileInfo info(folder);
  if (!info.exists() && !info.isSymLink()) {
    m_lastError = QStringLiteral("ASSERT FAILED:  Folder not Found");
    return false;
  }
  // Only the folder this burner made: a link put in its place, or a folder elsewhere, is refused.
  const QString clean = QDir::cleanPath(info.absoluteFilePath());
  // canonicalFilePath resolves links anywhere in the path, cleanPath does not. With both equal to
  // m_madeArea, no parent folder is a link either.
  if (info.isSymLink() || !info.isDir() || m_madeArea.isEmpty() || info.canonicalFilePath() != m_madeArea ||
      clean != m_madeArea) {
    m_lastError = QStringLiteral("Will not empty %1: it is not the burner's own staging folder").arg(folder);
    return false;
  }
  // Depth first; a link (to a file or a folder) is removed as a link and never followed.
  const std::function<void(const QString &)> empty = [&](const QString &dir) {
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
      const QString path = e.absoluteFilePath();
      if (e.isDir() && !e.isSymLink()) {
        empty(path);
        // A file that cannot be removed also holds its folders: one in a/b counts three times, for
        // itself, for b and for a.
        if (!QDir().rmdir(path))
          ++*failures;
      } else if (!QFile::remove(path) && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        // An entry that has vanished meanwhile is no failure. The isSymLink test catches a
        // dangling link, for which exists() is false.
        ++*failures;
      }
    }
  };
  empty(clean);
  return true;
}

// The outcome comes through BurnDone: BurnNotStarted is emitted before this returns, the other
// results later from Finish. A call during a burn also gets BurnNotStarted, while the running burn
// goes on.
void TCDBurner::StartBurn() {
  if (m_burning || !m_equipped) {
    if (!m_equipped && m_lastError.isEmpty())
      m_lastError = QStringLiteral("No CD Burner was found");
    emit BurnDone(BurnNotStarted);
    return;
  }
  const QString program = BurnProgram();
  if (program.isEmpty()) {
    m_lastError = QStringLiteral("xorriso was not found");
    emit BurnDone(BurnNotStarted);
    return;
  }
  m_burning = true;
  m_lastError.clear();
  // A cancel left from the previous burn would otherwise stop this one.
  m_cancel->store(false);
  // The worker gets copies, so changes to the queue in the burner's thread do not reach it.
  const QStringList queue = m_queue;
  const QString area = m_burnArea;
  const QString drive = m_drive;
  const auto cancel = m_cancel;
  // The destructor waits for the worker, and calls it posted to a destroyed burner are dropped.
  TCDBurner *const self = this;

  m_thread = QThread::create([=] {
    int result = BurnWritten;
    QString error;
    // 1. The queue into the staging folder; an existing file is never replaced.
    int copyFailures = 0;
    for (const QString &file : queue) {
      // Folders are dropped: of a/x.txt and b/x.txt, the second finds x.txt taken and counts as a
      // failed copy. So does a file still staged from an earlier burn, until ClearFiles has run.
      const QString target = area + QFileInfo(file).fileName();
      if (QFileInfo::exists(target) || !QFile::copy(file, target))
        ++copyFailures;
    }
    // 2. The folder written by xorriso. An image is written beside its place and renamed
    // when complete, so a failed write leaves the old image as it was.
    const bool image = drive.startsWith(QLatin1String("stdio:"));
    // The prefix is six characters long: stdio:/data/b.iso gives /data/b.iso, written first as
    // /data/b.iso.part.
    const QString imagePath = image ? drive.mid(6) : QString();
    const QString part = image ? imagePath + QStringLiteral(".part") : QString();
    if (image)
      QFile::remove(part);
    QStringList args;
    // An image file is only ever the one named here: xorriso is told it may write it wherever it
    // lies (its caution otherwise refuses files below /dev, such as /dev/shm).
    if (image)
      args << QStringLiteral("-drive_class") << QStringLiteral("harmless") << part;
    args << QStringList{QStringLiteral("-abort_on"),
                        QStringLiteral("FAILURE"),
                        QStringLiteral("-report_about"),
                        QStringLiteral("UPDATE"),
                        QStringLiteral("-pacifier"),
                        QStringLiteral("xorriso"),
                        QStringLiteral("-outdev"),
                        image ? QStringLiteral("stdio:") + part : drive,
                        QStringLiteral("-volid"),
                        QStringLiteral("VENDARA_BACKUP"),
                        QStringLiteral("-joliet"),
                        QStringLiteral("on"),
                        QStringLiteral("-map"),
                        area,
                        QStringLiteral("/"),
                        QStringLiteral("-commit")};
    // Only a real drive has a disc to eject.
    if (!image)
      args << QStringLiteral("-eject") << QStringLiteral("all");
    QProcess burn;
    burn.setProcessChannelMode(QProcess::MergedChannels);
    burn.start(program, args);
    QString output;
    static const QRegularExpression percent(QStringLiteral("Writing:.*?([0-9]+(?:\\.[0-9]+)?)%"));
    // What xorriso wrote since the last look: kept for the error text, its progress passed on.
    const auto takeOutput = [&] {
      const QString chunk = QString::fromLocal8Bit(burn.readAll());
      output += chunk;
      for (const QString &line : chunk.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = percent.match(line);
        if (m.hasMatch()) {
          // The fraction is cut off: "Writing: 37.9%" is passed on as 37.
          const int p = int(m.captured(1).toDouble());
          // This runs in the worker, so the signal is queued to be emitted in the burner's own
          // thread.
          QMetaObject::invokeMethod(
              self, [self, p] { emit self->BurnProgress(p); }, Qt::QueuedConnection);
        }
      }
    };
    bool cancelled = false;
    if (!burn.waitForStarted()) {
      result = BurnFailed;
      error = QStringLiteral("xorriso could not be started: %1").arg(burn.errorString());
    } else {
      // Each wait ends after 200 ms at the latest, so that progress is passed on and a cancel is
      // noticed while xorriso runs.
      while (burn.state() != QProcess::NotRunning && !burn.waitForFinished(200)) {
        takeOutput();
        if (cancel->load() && !cancelled) {
          cancelled = true;
          // Asks xorriso to end by itself; the kill follows only when it is still running after
          // kStopGraceMs.
          burn.terminate();
          if (!burn.waitForFinished(kStopGraceMs))
            burn.kill();
        }
      }
      // Picks up what was written between the last look and the end, which xorrisoComplaint needs
      // too.
      takeOutput();
      // Tested before the exit code, so that an xorriso stopped on request is not reported as a
      // failed burn.
      if (cancelled) {
        result = BurnCancelled;
        error = QStringLiteral("The burn was cancelled");
      } else if (burn.exitStatus() != QProcess::NormalExit || burn.exitCode() != 0) {
        result = BurnFailed;
        const QString why = xorrisoComplaint(output);
        error = QStringLiteral("xorriso stopped with code %1").arg(burn.exitCode());
        if (!why.isEmpty())
          error += QStringLiteral(":\n") + why;
      }
    }
    if (image) {
      if (result == BurnWritten) {
        // QFile::rename does not replace an existing file, so the old image has to go first.
        QFile::remove(imagePath);
        if (!QFile::rename(part, imagePath)) {
          result = BurnFailed;
          error = QStringLiteral("The image could not be put in place as %1").arg(imagePath);
        }
      }
      QFile::remove(part);
    }
    // The result stays BurnWritten; the files left out show only in the error text that Finish
    // stores.
    if (result == BurnWritten && copyFailures > 0)
      error = QStringLiteral("%1 files could not be copied into the burn area and were not written").arg(copyFailures);
    // Posted, because Finish waits for this thread and deletes it, which the thread cannot do to
    // itself.
    QMetaObject::invokeMethod(
        self, [self, result, error] { self->Finish(result, error); }, Qt::QueuedConnection);
  });
  m_thread->start();
}

void TCDBurner::CancelBurn() {
  if (m_burning)
    m_cancel->store(true);
}

// Runs in the burner's thread. The worker posts this as its last step and may still be returning,
// hence the wait before the delete. m_burning is cleared before the signal, so a slot on BurnDone
// can already call ClearFiles or StartBurn.
void TCDBurner::Finish(int result, const QString &error) {
  if (m_thread) {
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
  }
  m_burning = false;
  m_lastError = error;
  emit BurnDone(result);
}

}  // namespace kivo::kivoutil

#include "moc_cdburner.cpp"
