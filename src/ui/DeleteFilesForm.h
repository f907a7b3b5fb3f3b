// TfDeleteFiles: "Delete Files", the question asked before an archive is written to a disk or
// folder that already holds files (the prompt "TfDeleteFiles" of maintenance/DeleteFiles.h).
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TfDeleteFiles;
}

namespace kivo {

class TfDeleteFiles : public QDialog {
  Q_OBJECT
public:
  explicit TfDeleteFiles(QWidget *parent = nullptr);
  ~TfDeleteFiles() override;

  void SetFiles(const QString &folder, const QStringList &files);
  // The button pressed (the dialogs service's Yes, No, Retry or Abort); Cancel when closed otherwise.
  int Answer() const { return m_answer; }

private:
  std::unique_ptr<Ui::TfDeleteFiles> ui;
  int m_answer = 0;
};

// Answers the prompt "TfDeleteFiles" with the form through the dialogs service on screen.
void registerDeleteFilesForm();

}  // namespace kivo
