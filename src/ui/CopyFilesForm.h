// "Copying Files": the progress window through which the system copies files, with a Cancel.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace Ui {
class TfCopyFiles;
}

namespace kivo {

class FileCopyJob;

class TfCopyFiles : public QDialog {
  Q_OBJECT
public:
  explicit TfCopyFiles(QWidget *parent = nullptr);
  ~TfCopyFiles() override;

  bool Cancelled() const { return cancelled_; }
  void SetCancelled(bool value) { cancelled_ = value; }

  // Runs `job` with this window showing: every other window disabled meanwhile, the display kept
  // up to date after every block and file, the window painting and its Cancel seen as the copy
  // reports (the Cancel stops it before the next block).
  // Whatever happens the other windows are enabled again and this one closes; errors pass on.
  // True when every file was copied.
  bool Run(FileCopyJob &job);

  // What the labels show, for the display update.
  void UpdateDisplay();

Q_SIGNALS:
  // After every block and file, with the bytes copied so far in this run.
  void progressed(qint64 bytesDone);

protected:
  void reject() override;

private:
  std::unique_ptr<Ui::TfCopyFiles> ui;
  FileCopyJob *job_ = nullptr;
  bool cancelled_ = false;
  QElapsedTimer started_;
  QList<QPointer<QWidget>> disabled_;
  int scale_ = 1;  // the bar counts in units of this many bytes, so sizes past 2 GB fit its range
};

extern QPointer<TfCopyFiles> fCopyFiles;

// Copies every file into `destFolder` under its own name, with the progress window, which is freed
// afterwards. The copy functions return false when the user cancelled; errors (a source that
// cannot be read, a target that cannot be written, a file copied onto itself) raise EInOutError
// after the window has closed.
bool CopyTheseFiles(const QStringList &sources, const QString &destFolder);
// Copies each source to the target name at the same position, creating missing folders.
bool CopyTheseFiles(const QStringList &sources, const QStringList &targets);
bool CopyThisSingleFile(const QString &source, const QString &target);

// Makes the copy runs of code below the widget layer (media folders) show this window, freed
// after each run like the folder form of CopyTheseFiles. Called once at start-up.
void installCopyFilesWindow();

}  // namespace kivo
