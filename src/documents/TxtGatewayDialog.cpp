// The TXT gateway dialog.
#include "documents/TxtGatewayDialog.h"

#include "ui_TxtGatewayDialog.h"

#include "common/Dialogs.h"

#include <QPushButton>

namespace kivo {

// OK goes to tryAccept and not straight to accept(), which lets unusable settings keep the dialog
// open.
TfTxtGateway::TfTxtGateway(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfTxtGateway>()) {
  ui->setupUi(this);
  connect(ui->cbGateway, &QComboBox::currentIndexChanged, this, &TfTxtGateway::showKind);
  connect(ui->cbAuth, &QComboBox::currentIndexChanged, this, &TfTxtGateway::showKind);
  connect(ui->bbButtons, &QDialogButtonBox::accepted, this, &TfTxtGateway::tryAccept);
}

TfTxtGateway::~TfTxtGateway() = default;

void TfTxtGateway::Load(const txt::GatewaySettings &s) {
  // The list positions are the enum values, here and for the format and the authentication, so the
  // items in the form must keep the enums' order. Settings() casts them back the same way.
  ui->cbGateway->setCurrentIndex(int(s.Kind));
  ui->eEmailTemplate->setText(s.EmailTemplate);
  ui->eUrl->setText(s.Url);
  ui->eFields->setText(s.FieldTemplate);
  ui->cbFormat->setCurrentIndex(int(s.Format));
  ui->cbAuth->setCurrentIndex(int(s.Auth));
  ui->eUser->setText(s.User);
  ui->eSecret->setText(s.Secret);
  ui->eSuccessText->setText(s.SuccessText);
  ui->seTimeout->setValue(s.TimeoutSeconds);
  // Setting an index that is already current raises no signal, so the groups are brought up to
  // date here.
  showKind();
}

txt::GatewaySettings TfTxtGateway::Settings() const {
  txt::GatewaySettings s;
  s.Kind = txt::GatewayKind(ui->cbGateway->currentIndex());
  s.EmailTemplate = ui->eEmailTemplate->text().trimmed();
  s.Url = ui->eUrl->text().trimmed();
  s.FieldTemplate = ui->eFields->text().trimmed();
  s.Format = txt::BodyFormat(ui->cbFormat->currentIndex());
  s.Auth = txt::AuthKind(ui->cbAuth->currentIndex());
  // User, secret and success text are taken exactly as typed, while the address and template
  // fields above lose their outer spaces.
  s.User = ui->eUser->text();
  s.Secret = ui->eSecret->text();
  s.SuccessText = ui->eSuccessText->text();
  s.TimeoutSeconds = ui->seTimeout->value();
  return s;
}

void TfTxtGateway::showKind() {
  const auto kind = txt::GatewayKind(ui->cbGateway->currentIndex());
  ui->gbEmail->setVisible(kind == txt::GatewayKind::Email);
  ui->gbHttp->setVisible(kind == txt::GatewayKind::Http);
  const auto auth = txt::AuthKind(ui->cbAuth->currentIndex());
  // A user name applies to Basic alone; the secret applies to every kind but None.
  ui->eUser->setEnabled(auth == txt::AuthKind::Basic);
  ui->eSecret->setEnabled(auth != txt::AuthKind::None);
  // Fits the window to the group now shown.
  adjustSize();
}

void TfTxtGateway::tryAccept() {
  const txt::GatewaySettings s = Settings();
  // No gateway is a valid choice and skips the check, so sending can be turned off.
  if (s.Kind != txt::GatewayKind::None) {
    const QString problem = txt::GatewayProblem(s);
    if (!problem.isEmpty()) {
      messageDlg(problem, MsgType::Error, Ok);
      return;
    }
  }
  accept();
}

bool ShowTxtGateway() {
  TfTxtGateway dialog;
  dialog.Load(txt::LoadGatewaySettings());
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // Reached only after tryAccept let the settings through; a cancelled dialog leaves the stored
  // ones alone.
  txt::SaveGatewaySettings(dialog.Settings());
  return true;
}

}  // namespace kivo

#include "moc_TxtGatewayDialog.cpp"
