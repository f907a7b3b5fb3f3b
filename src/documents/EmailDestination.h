// "Send Email To": the To, BCC and CC lists of an e-mail, one address per line. Created on first
// use and kept for the run.
#pragma once

#include "common/EmailMetaData.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfEmailDestination;
}

namespace kivo {

class TfEmailDestination : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailDestination(QWidget *parent = nullptr);
  ~TfEmailDestination() override;

  void Load(const TEmailMetaData &record);
  // The memos' lines into the record's lists (blank lines left out).
  void Store(TEmailMetaData &record) const;

private:
  std::unique_ptr<Ui::TfEmailDestination> ui;
};

// Shows the record's recipients; on OK they replace the record's To, BCC and CC lists. True on OK.
bool ShowEmailDestination(TEmailMetaData &record);
// Frees the kept dialog (the program's end; tests).
void FreeEmailDestination();

}  // namespace kivo
