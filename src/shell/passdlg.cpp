// The start-up password prompt and its registration with the dialogs service.
#include "shell/passdlg.h"

#include "common/Dialogs.h"
#include "ui/UsefulUi.h"
#include "ui/WidgetDialogs.h"

#include <QLineEdit>

namespace kivo {

QPointer<TPasswordScreen> fPasswordScreen;

TPasswordScreen::TPasswordScreen(QWidget *parent) : TPasswordDlg(parent) {
  setWindowTitle(QStringLiteral("Kivora Vendara Password"));
}

void registerPasswordScreenForm() {
  registerPromptForm(QString::fromLatin1(passwordScreenKind), [](const Prompt &p, QWidget *) {
    TPasswordScreen *form = CheckAndCreateForm(fPasswordScreen);
    // The form is reused, so the password typed last time must be removed before it is shown
    // again.
    form->PasswordEdit()->clear();
    // Replaces the title set in the constructor with the caption of this request.
    form->setWindowTitle(p.caption);
    Answer a;
    a.button = form->exec() == QDialog::Accepted ? Ok : Cancel;
    if (a.button == Ok)
      a.value = form->PasswordEdit()->text();
    return a;
  });
}

bool ShowPasswordScreen(QString &password, const QString &caption) {
  const QString kind = QString::fromLatin1(passwordScreenKind);
  if (!hasPromptForm(kind))
    registerPasswordScreenForm();
  Prompt p;
  p.kind = kind;
  p.type = MsgType::Custom;
  p.caption = caption;
  p.text = QStringLiteral("Enter password:");
  p.buttons = OkCancel;
  const Answer a = dialogs().ask(p);
  // Returns before password is touched. Unlike ShowOfficeLogin, an empty entry confirmed with OK
  // counts as an answer and returns true, so callers must handle an empty password themselves.
  if (a.button != Ok)
    return false;
  password = a.value;
  return true;
}

}  // namespace kivo

#include "moc_passdlg.cpp"
