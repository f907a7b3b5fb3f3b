// "User Login": the per-user login of an office installation, and ShowOfficeLogin.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TfOfficeLogin;
}

namespace kivo {

// The prompt kind through which ShowOfficeLogin asks the dialogs service. The answer is Ok with
// the code logged in as (the form checks the user code and password itself), or Cancel for Quit.
inline constexpr const char *officeLoginKind = "TfOfficeLogin";

// "Invalid Username or Password" with the old line feed and carriage return.
QString InvalidLoginText();

// Both edits turn what is typed into upper case. Enter in the user code moves on to the password;
// "OK" checks the pair (OfficeLoginCode): a good one closes the dialog with Code() set, a bad one
// shows InvalidLoginText(), empties both edits and puts the focus back in the user code, the
// dialog staying open. "Quit" closes it with Cancel.
class TfOfficeLogin : public QDialog {
  Q_OBJECT
public:
  explicit TfOfficeLogin(QWidget *parent = nullptr);
  ~TfOfficeLogin() override;

  // The code logged in as: "O" for the support login, else the user code as typed.
  const QString &Code() const { return m_code; }

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void okClicked();
  void restart();

  std::unique_ptr<Ui::TfOfficeLogin> ui;
  QString m_code;
};

// The form, created on first use and kept for later calls.
extern QPointer<TfOfficeLogin> fOfficeLogin;

// The per-user login: true with the code ("O" for the support login) on OK; false with an empty
// code when the user quits.
bool ShowOfficeLogin(QString &code);

// Registers the form with the on-screen dialogs service for the kind above (done on first use).
void registerOfficeLoginForm();

}  // namespace kivo
