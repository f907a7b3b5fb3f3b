// The e-mail account dialog.
#include "documents/EmailOptions.h"

#include "ui_EmailOptions.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "mail/SmtpTransport.h"

namespace kivo {

namespace {

// Edits the outgoing mail account in one kept dialog and also serves as the reader of the saved
// sender and reply-to addresses. CreateEmailOptions makes the dialog if needed and reloads it from
// the settings at every call; ShowEmailOptions then shows it and saves on OK.
TfEmailOptions *&keptOptions() {
  static TfEmailOptions *form = nullptr;
  return form;
}

const QString kEmail = QStringLiteral("Email");
const QString kSecurity = QStringLiteral("Security");
const QString kPort = QStringLiteral("Port");

}  // namespace

TfEmailOptions::TfEmailOptions(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfEmailOptions>()) {
  ui->setupUi(this);
  ui->eServer->setToolTip(
      QStringLiteral("The outgoing (SMTP) mail server your internet provider or office gives "
                     "you, for example smtp.yourisp.example or smtp.yourisp.example:587"));
}

TfEmailOptions::~TfEmailOptions() = default;

void TfEmailOptions::LoadSettings() {
  TIniSettingsEmail &email = kivoIni().Email();
  ui->eServer->setText(email.GetSmtpServer());
  ui->eUserID->setText(email.GetUserID());
  ui->ePassword->setText(email.GetPassword());
  ui->eAddress->setText(email.GetAddress());
  ui->eReplyTo->setText(email.GetReplyTo());
  // Converted to the mail library's value and back, so the box is given one of the texts
  // SecurityText produces instead of whatever was stored.
  ui->cbSecurity->setCurrentText(mail::SecurityText(mail::SecurityFromText(kivoIni().readString(kEmail, kSecurity))));
  ui->sePort->setValue(kivoIni().readInteger(kEmail, kPort, 0));
}

void TfEmailOptions::SaveSettings() {
  TIniSettingsEmail &email = kivoIni().Email();
  // Server and addresses are trimmed, but user and password are stored exactly as typed, because a
  // blank can be part of them.
  email.SetSmtpServer(ui->eServer->text().trimmed());
  email.SetUserID(ui->eUserID->text());
  email.SetPassword(ui->ePassword->text());
  email.SetAddress(ui->eAddress->text().trimmed());
  email.SetReplyTo(ui->eReplyTo->text().trimmed());
  kivoIni().writeString(kEmail, kSecurity, ui->cbSecurity->currentText());
  kivoIni().writeInteger(kEmail, kPort, ui->sePort->value());
}

QString TfEmailOptions::FromAddress() const { return ui->eAddress->text().trimmed(); }
QString TfEmailOptions::ReplyTo() const { return ui->eReplyTo->text().trimmed(); }

void TfEmailOptions::ShowAddressFor(const TEmailMetaData *record) {
  // Without a record, or with one that has no sender, the account's address edits are shown.
  const bool showAddress = !record || record->FromAddress.isEmpty();
  ui->pAddress->setVisible(showAddress);
  ui->pEMDAddress->setVisible(!showAddress);
  ui->lEMDAddress->setText(record ? record->FromAddress : QString());
}

TfEmailOptions &CreateEmailOptions() {
  if (!keptOptions())
    keptOptions() = new TfEmailOptions;
  // Reloading drops edits left from a cancelled dialog. It would also overwrite edits in progress,
  // so this must not be called while the dialog is open.
  keptOptions()->LoadSettings();
  return *keptOptions();
}

bool ShowEmailOptions(const TEmailMetaData *record) {
  TfEmailOptions &form = CreateEmailOptions();
  form.ShowAddressFor(record);
  if (form.exec() != QDialog::Accepted)
    return false;
  form.SaveSettings();
  return true;
}

void FreeEmailOptions() {
  delete keptOptions();
  // Reset to null so that the next CreateEmailOptions builds a new dialog.
  keptOptions() = nullptr;
}

}  // namespace kivo

#include "moc_EmailOptions.cpp"
