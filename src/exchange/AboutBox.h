// The photo transfer's "About" box (KivoUtil has an about box of its own).
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfAbout;
}

namespace kivo::phototransfer {

class TfAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfAbout(QWidget *parent = nullptr);
  ~TfAbout() override;

private:
  std::unique_ptr<Ui::TfAbout> ui;
};

// Shows the box modally.
void ShowAbout(QWidget *parent = nullptr);

}  // namespace kivo::phototransfer
