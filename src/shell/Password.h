// "Password Dialog": one masked edit with OK and Cancel.
#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class TPasswordDlg;
}

namespace kivo {

// Centred on the screen when shown; the edit `Password` has the focus.
class TPasswordDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPasswordDlg(QWidget *parent = nullptr);
  ~TPasswordDlg() override;

  QLineEdit *PasswordEdit() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::unique_ptr<Ui::TPasswordDlg> ui;
};

}  // namespace kivo
