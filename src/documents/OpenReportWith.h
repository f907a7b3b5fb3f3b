// "Open Report With": whether a report run goes to the preview (0, "As a Report"), the built-in
// word processor (1) or the program the desktop opens RTF files with (2).
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfOpenReportWith;
}

namespace kivo {

class TfOpenReportWith : public QDialog {
  Q_OBJECT
public:
  explicit TfOpenReportWith(QWidget *parent = nullptr);
  ~TfOpenReportWith() override;
  int Choice() const;
  void SetChoice(int choice);

private:
  std::unique_ptr<Ui::TfOpenReportWith> ui;
};

// Asks through the dialogs service (prompt "TfOpenReportWith", field "choice"); the dialog starts
// with the last choice of the run (0 the first time) and however it is closed answers its choice.
int ShowOpenReportWith();
void registerOpenReportWithForm();

}  // namespace kivo
