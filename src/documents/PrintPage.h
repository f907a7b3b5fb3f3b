// "Print Page": which page of a contract to print (1 to 3), none chosen at first.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfPrintPage;
}

namespace kivo {

class TfPrintPage : public QDialog {
  Q_OBJECT
public:
  explicit TfPrintPage(QWidget *parent = nullptr);
  ~TfPrintPage() override;
  // The chosen page, 0 when none is chosen.
  int ChosenPage() const;

private:
  std::unique_ptr<Ui::TfPrintPage> ui;
};

// The page to print: 1 to 3, or 0 when cancelled or no page was chosen. Asked through the dialogs
// service (prompt "TfPrintPage", field "Page").
int ShowContractPrintPage();
void registerPrintPageForm();

}  // namespace kivo
