// "Select Resolution": the width and height of the slides made from a report's pages.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfSelectReportResolution;
}

namespace kivo {

class TfSelectReportResolution : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectReportResolution(QWidget *parent = nullptr);
  ~TfSelectReportResolution() override;
  void SetResolution(int width, int height);
  int ResolutionWidth() const;
  int ResolutionHeight() const;

private:
  std::unique_ptr<Ui::TfSelectReportResolution> ui;
};

// Starts with `width` and `height` and writes the edited values back on OK; true on OK. Asked
// through the dialogs service (prompt "TfSelectReportResolution", fields "Width" and "Height").
bool ShowSelectReportResolution(int &width, int &height);
// Shows the form for that prompt on screen; the program's main calls this once.
void registerSelectReportResolutionForm();

}  // namespace kivo
