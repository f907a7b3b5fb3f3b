// The per-user login form and its registration with the dialogs service.
#include "shell/login.h"

#include "common/Dialogs.h"
#include "common/LoginSecrets.h"
#include "ui/UsefulUi.h"
#include "ui/WidgetDialogs.h"

#include "ui_login.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QValidator>

#include <exception>

namespace kivo {

namespace {

// Upper-cases whatever reaches the edit, typed or pasted.
class UpperCaseValidator final : public QValidator {
public:
  using QValidator::QValidator;
  // QLineEdit takes over the changed input. As the answer is Acceptable for any text, nothing
  // typed is refused, not even an empty edit.
  State validate(QString &input, int &) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

}  // namespace

// A QPointer turns null by itself when the form is deleted, so no dangling pointer is left between
// logins.
QPointer<TfOfficeLogin> fOfficeLogin;

QString InvalidLoginText() {
  return QStringLiteral(
      "Invalid Username or Password\n\rIf you are unsure of your password, please ask your administrator");
}

TfOfficeLogin::TfOfficeLogin(QWidget *parent) : QDialog(parent), ui(new Ui::TfOfficeLogin) {
  ui->setupUi(this);
  auto *upper = new UpperCaseValidator(this);
  ui->eUserName->setValidator(upper);
  ui->ePassword->setValidator(upper);
  // The filter sees the key before the edit does; otherwise Enter would travel on to the dialog
  // and press its default button.
  ui->eUserName->installEventFilter(this);
  connect(ui->bbOK, &QPushButton::clicked, this, &TfOfficeLogin::okClicked);
}

TfOfficeLogin::~TfOfficeLogin() = default;

// The form is kept between logins, so each showing drops the previous code and empties both edits.
// Without this an earlier login could still be read from Code().
void TfOfficeLogin::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  m_code.clear();
  restart();
}

void TfOfficeLogin::restart() {
  ui->eUserName->clear();
  ui->ePassword->clear();
  ui->eUserName->setFocus();
}

bool TfOfficeLogin::eventFilter(QObject *watched, QEvent *event) {
  // Enter in the user code moves on instead of pressing the default button.
  if (watched == ui->eUserName && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextChild();
      // True ends the handling of the key here, so the dialog never receives this Enter.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfOfficeLogin::okClicked() {
  QString code;
  // The exception is caught here because Qt does not support exceptions leaving a slot.
  try {
    code = OfficeLoginCode(ui->eUserName->text(), ui->ePassword->text());
  } catch (const std::exception &e) {
    // The user table cannot be read: say so and stay open (Quit still ends the login).
    showMessage(QString::fromUtf8(e.what()));
    restart();
    return;
  }
  // An empty code means the pair was refused. The dialog stays open, with no limit on attempts in
  // this method.
  if (code.isEmpty()) {
    showMessage(InvalidLoginText());
    restart();
    return;
  }
  // Set before accept(), because the registered prompt handler reads Code() as soon as exec()
  // returns.
  m_code = code;
  accept();
}

void registerOfficeLoginForm() {
  // The handler ignores the prompt's caption, text and buttons; the form shows its own.
  registerPromptForm(QString::fromLatin1(officeLoginKind), [](const Prompt &, QWidget *) {
    TfOfficeLogin *form = CheckAndCreateForm(fOfficeLogin);
    Answer a;
    a.button = form->exec() == QDialog::Accepted ? Ok : Cancel;
    if (a.button == Ok)
      a.value = form->Code();
    return a;
  });
}

bool ShowOfficeLogin(QString &code) {
  const QString kind = QString::fromLatin1(officeLoginKind);
  // Registers only when the kind has no form yet, so one registered earlier stays in use.
  if (!hasPromptForm(kind))
    registerOfficeLoginForm();
  Prompt p;
  p.kind = kind;
  p.type = MsgType::Custom;
  p.caption = QStringLiteral("User Login");
  p.text = QStringLiteral("Vendara User Login");
  p.buttons = Ok | Cancel;
  const Answer a = dialogs().ask(p);
  // Any button but Ok clears the caller's string, and Ok with an empty value also counts as no
  // login.
  code = a.button == Ok ? a.value : QString();
  return !code.isEmpty();
}

}  // namespace kivo

#include "moc_login.cpp"
