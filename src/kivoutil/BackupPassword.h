// TfBackupPassword "Backup Password": the zip password of the offsite backup, with the note that
// a backup cannot be restored without it.
#pragma once

#include <QDialog>

namespace Ui {
class TfBackupPassword;
}

namespace kivo::kivoutil {

class TfBackupPassword : public QDialog {
  Q_OBJECT
public:
  explicit TfBackupPassword(QWidget *parent = nullptr);
  ~TfBackupPassword() override;

  // Offers `password`; true on OK with the text typed in `password`.
  static bool Ask(QWidget *parent, QString &password);

  Ui::TfBackupPassword *ui;
};

}  // namespace kivo::kivoutil
