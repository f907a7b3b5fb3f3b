// The CD burner: files staged in a folder of the burner's own, then written to a recordable disc
// (or to an image file) by xorriso on a worker thread of its own, whose end comes back to the GUI
// thread as BurnDone.
//
//   TCDBurner burner(form);
//   if (burner.Equipped()) { burner.AddFile(zip); burner.StartBurn(); }   // then BurnDone(result)
//
// Where it writes: the setting [KivoUtil] BurnTarget of "kivo.ini" when given (a device such as
// "/dev/sr0", or any other path, which is taken as an ISO image file to write), else the first
// recorder xorriso lists. xorriso is looked up on the search path.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;
class QWidget;

namespace kivo::kivoutil {

// What BurnDone reports.
enum BurnResult : int {
  BurnWritten = 0,      // the disc (or image) was written and xorriso said so
  BurnNotStarted = -1,  // no recorder, or a burn was already running
  BurnFailed = 1,       // xorriso failed: LastError says why
  BurnCancelled = 2,    // the user cancelled it
};

class TCDBurner : public QObject {
  Q_OBJECT
public:
  // `owner` must be a window (raises std::logic_error otherwise). `burnArea` (tests) replaces the
  // staging folder under the user's temporary folder.
  explicit TCDBurner(QWidget *owner, const QString &burnArea = QString());
  ~TCDBurner() override;

  bool IsBurning() const { return m_burning; }
  bool Equipped() const { return m_equipped; }
  QString LastError() const { return m_lastError; }
  // The device (or "stdio:" image path) written to when equipped, else empty.
  QString BurnerDrive() const { return m_drive; }
  // The staging folder, with a trailing "/".
  QString BurnArea() const { return m_burnArea; }
  // Bytes queued plus all bytes already in the staging folder and its subfolders.
  qint64 BurnSize() const;

  // Queues a file found on disk; false when it is not there.
  bool AddFile(const QString &path, const QString &unused = QString());
  // Queues every file of the folder and its subfolders (links not followed); false for a missing
  // folder or when any file could not be queued.
  bool AddFolder(const QString &folder);
  // Empties the queue and the staging folder. Refused (false, with LastError) while burning, for
  // an empty path, a missing folder, or a staging folder that is not the one this burner made
  // (a link, or moved elsewhere). Links inside are removed, never followed.
  bool ClearFiles();
  // Copies the queue into the staging folder and writes the folder, on a thread of its own.
  // When it cannot start, BurnDone(BurnNotStarted) comes at once.
  void StartBurn();
  // Asks a running burn to stop; BurnDone(BurnCancelled) follows.
  void CancelBurn();

  // The xorriso program on the search path, empty when none.
  static QString BurnProgram();

signals:
  // On the GUI thread when a burn ends (BurnResult).
  void BurnDone(int result);
  // Percent written so far, on the GUI thread.
  void BurnProgress(int percent);

private:
  void FindRecorder();
  bool EmptyFolder(const QString &folder, int *failures);
  void Finish(int result, const QString &error);

  QString m_burnArea;
  QString m_madeArea;  // the staging folder as this burner made it, canonical
  QString m_drive;
  QString m_lastError;
  bool m_equipped = false;
  bool m_burning = false;
  QStringList m_queue;
  qint64 m_queuedSize = 0;
  std::shared_ptr<std::atomic<bool>> m_cancel;
  QThread *m_thread = nullptr;
};

}  // namespace kivo::kivoutil
