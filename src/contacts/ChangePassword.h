// "Change Password": a new password typed twice.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TfChangePassword;
}

namespace kivo {

// Both edits start empty; Enter in the first moves to the second. OK with two different texts
// says "Passwords not identical!" and stays. The edits are cleared again as soon as the dialog
// closes, so the typed text is held only by the caller, which hashes it at once.
class TfChangePassword : public QDialog {
  Q_OBJECT
public:
  explicit TfChangePassword(QWidget *parent = nullptr);
  ~TfChangePassword() override;

  // True on OK, with the password typed.
  bool Execute(QString &password);

protected:
  void done(int result) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TfChangePassword> ui;
  QString m_accepted;
};

extern QPointer<TfChangePassword> fChangePassword;

bool ShowChangePassword(QString &password);

}  // namespace kivo
