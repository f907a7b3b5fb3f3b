// "Read In from ILS": listings of a shared listing service's comma-separated export, each written
// in its own transaction and found by its MLS number (leading zeros ignored), so a second read
// adds nothing; "Examine Data" shows the file's records in a grid.
//
//   TfReadInILS form;
//   form.SetFile(path);
//   form.exec();                 // "Begin Read In"
#pragma once

#include "ui/TransferAbstractClass.h"

#include <QString>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kivo {

class TfReadInILS : public TfTransferAbstractClass {
  Q_OBJECT
public:
  explicit TfReadInILS(QWidget *parent = nullptr);
  ~TfReadInILS() override;

  void SetFile(const QString &fileName) { m_file = fileName; }
  // "Examine Data": the file's records in "Show DataSet"; false when it cannot be read (shown).
  bool bExamineDataClick();
  QString LogText() const;

  QCheckBox *cbDontChangeAdverts = nullptr;
  QRadioButton *rbOverwrite = nullptr;
  QRadioButton *rbIgnore = nullptr;
  QPushButton *bExamineData = nullptr;
  QPlainTextEdit *Memo1 = nullptr;

protected:
  // "Begin Read In".
  void aBeginExecute() override;

private:
  QString m_file;
};

// The hub's "First Place" entry: the form on the chosen file, shown modally.
bool ShowReadInILS(const QString &fileName);

}  // namespace kivo
