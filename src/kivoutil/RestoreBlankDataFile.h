// "Restore Blank Data File": one table of the data replaced by its blank copy.
#pragma once

#include <QDialog>

namespace Ui {
class TfRestoreBlankDataFile;
}

namespace kivo::kivoutil {

class TfRestoreBlankDataFile : public QDialog {
  Q_OBJECT
public:
  explicit TfRestoreBlankDataFile(QWidget *parent = nullptr);
  ~TfRestoreBlankDataFile() override;

  // Lists the tables a blank copy exists for.
  void FillTables();
  // Asks, naming the table and its rows, then replaces the chosen table; true when replaced.
  bool RestoreDataFile();

private:
  Ui::TfRestoreBlankDataFile *ui;
};

}  // namespace kivo::kivoutil
