// "Select Resolution": one of eight picture sizes for down-sampling media pictures.
//
//   int w = 0, h = 0;
//   if (TfSelectResolution::SelectResolution(w, h))   // 1024 x 768 is chosen at first
//     downSample(w, h);
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfSelectResolution;
}

namespace kivo {

class TfSelectResolution : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectResolution(QWidget *parent = nullptr);
  ~TfSelectResolution() override;

  // The row chosen, 0 to 7.
  int choice() const;
  // Shows the dialog modally; on OK the chosen size and true.
  static bool SelectResolution(int &width, int &height);

private:
  std::unique_ptr<Ui::TfSelectResolution> ui;
};

}  // namespace kivo
