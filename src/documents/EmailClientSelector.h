// "Email Selection": which way a new e-mail is written (the wizard, the built-in compose window or
// the desktop mail program). Created and freed per call.
#pragma once

#include "common/EmailMetaData.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfEmailClientSelector;
}

namespace kivo {

class TfEmailClientSelector : public QDialog {
  Q_OBJECT
public:
  explicit TfEmailClientSelector(QWidget *parent = nullptr);
  ~TfEmailClientSelector() override;

private:
  std::unique_ptr<Ui::TfEmailClientSelector> ui;
};

}  // namespace kivo
