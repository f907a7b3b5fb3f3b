// "Attachments": the files that go with every merged letter e-mailed from one letter writer.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QAction;

namespace Ui {
class TfEmailAttachments;
}

namespace kivo {

class TfEmailAttachments : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailAttachments(QWidget *parent = nullptr);
  ~TfEmailAttachments() override;

  void SetFiles(const QStringList &files);
  QStringList Files() const;
  // Asks for files (several at once) and appends them.
  void Add();
  // Removes the selected lines.
  void Delete();

  QAction *aAdd = nullptr;
  QAction *aDelete = nullptr;

private:
  void changed();

  std::unique_ptr<Ui::TfEmailAttachments> ui;
};

// Shows the list; OK replaces the caller's list with the dialog's, Cancel leaves it. Returns the
// dialog's result.
int ShowEmailAttachments(QStringList &files);

}  // namespace kivo
