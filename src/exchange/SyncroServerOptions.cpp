// The options dialog of one synchronisation server.
#include "exchange/SyncroServerOptions.h"

#include "ui_SyncroServerOptions.h"

#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "sync/SynchroIniFile.h"

#include <QRadioButton>
#include <QValidator>

namespace kivo {

namespace {

// Upper-cases whatever reaches the edit, typed or pasted.
class SyncroUpperCaseValidator final : public QValidator {
public:
  using QValidator::QValidator;
  // Changes the text in place and refuses nothing, so the edit accepts any input and just shows it
  // in capitals.
  State validate(QString &input, int &) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// Names the section in the kivoIni() settings, not in the per-server file; the sales suburbs
// choice kept there is therefore shared by all servers.
const QString kOldSection = QStringLiteral("SyncroServer");

}  // namespace

QPointer<TfSynchroServerOptions> fSynchroServerOptions;

TfSynchroServerOptions::TfSynchroServerOptions(QWidget *parent) : QDialog(parent), ui(new Ui::TfSynchroServerOptions) {
  ui->setupUi(this);
  // One validator serves both edits, as it keeps no state of its own.
  auto *upper = new SyncroUpperCaseValidator(this);
  ui->eReferenceFilter->setValidator(upper);
  ui->ePassword->setValidator(upper);
  connect(ui->cbPhotos, &QCheckBox::toggled, this, &TfSynchroServerOptions::updateIdle);
  connect(ui->cbUseEncryption, &QCheckBox::toggled, this, &TfSynchroServerOptions::updateIdle);
  // Empties just the dialog's copy. The stored certificate is touched by save(), so Cancel keeps
  // it.
  connect(ui->bbForgetCertificate, &QPushButton::clicked, this, [this] {
    m_certificate.clear();
    updateIdle();
  });
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfSynchroServerOptions::~TfSynchroServerOptions() = default;

// Brings the dependent controls in line with the ticks and m_certificate. The signals cover the
// two ticks, but code that changes m_certificate has to call this itself.
void TfSynchroServerOptions::updateIdle() {
  // Media and maps come with the photos; their ticks are kept while they are off.
  ui->cbMedia->setEnabled(ui->cbPhotos->isChecked());
  ui->cbMaps->setEnabled(ui->cbPhotos->isChecked());
  ui->lUnencrypted->setVisible(!ui->cbUseEncryption->isChecked());
  ui->lCertificate->setText(m_certificate.isEmpty()
                                ? QStringLiteral("No certificate accepted yet: the first encrypted connection asks.")
                                : QStringLiteral("Accepted certificate (SHA-256): %1").arg(m_certificate));
  ui->bbForgetCertificate->setEnabled(!m_certificate.isEmpty());
}

int TfSynchroServerOptions::suburbIndex() const {
  // The order gives the stored number: rbSuburb0 is 0 and rbSuburb3 is 3. load() has to use the
  // same order.
  const QRadioButton *buttons[] = {ui->rbSuburb0, ui->rbSuburb1, ui->rbSuburb2, ui->rbSuburb3};
  for (int i = 0; i < 4; ++i)
    if (buttons[i]->isChecked())
      return i;
  // With no button checked this gives 2, the same default load() uses.
  return 2;
}

// Fills the controls from the settings of one server. Some setChecked() calls already run
// updateIdle on the way, when m_certificate may still be that of an earlier load, so the closing
// call is needed to show the right state.
void TfSynchroServerOptions::load(TSynchroINI &ini, const QString &name) {
  const TSynchroINISetting s = ini.Setting(name);
  ui->eAddress->setText(s.Host());
  // Capitals here match what the validator makes of typed text, so a stored "ab" is shown as "AB"
  // and written back that way on OK.
  ui->eReferenceFilter->setText(s.ReferenceFilter().toUpper());
  ui->eCategory->setText(s.Category());
  // Adds five days of overlap to the time since the last transfer: a transfer 20 days ago gives
  // 25, one made today gives 5.
  ui->eDaysBack->setText(QString::number(s.LastTransfer().daysTo(QDate::currentDate()) + 5));
  ui->ePassword->setText(s.Password().toUpper());
  ui->cbPhotos->setChecked(s.ByDefaultReadinPhotos());
  ui->cbMedia->setChecked(s.ByDefaultReadinMedia());
  ui->cbActivity->setChecked(s.ByDefaultReadinActivity());
  ui->cbListings->setChecked(s.ByDefaultReadinListings());
  ui->cbAdvertising->setChecked(s.ByDefaultReadinAdverts());
  ui->cbSales->setChecked(s.ByDefaultReadinSales());
  ui->cbMaps->setChecked(s.ByDefaultReadinMaps());
  // A server without this key counts as encrypted.
  ui->cbUseEncryption->setChecked(ini.readBool(name, QStringLiteral("UseEncryption"), true));
  m_certificate = s.CertificateSha256();
  int suburbs = kivoIni().readInteger(kOldSection, QStringLiteral("SalesSuburbs"), 2);
  // The value indexes the four buttons below, so a number such as 7 or -1 in the file must be
  // replaced before it is used.
  if (suburbs < 0 || suburbs > 3)
    suburbs = 2;
  QRadioButton *buttons[] = {ui->rbSuburb0, ui->rbSuburb1, ui->rbSuburb2, ui->rbSuburb3};
  buttons[suburbs]->setChecked(true);
  updateIdle();
}

// Writes the controls back under the server's section. A SettingsError can leave it after earlier
// values have been written, and EditServer lets it through to its caller.
void TfSynchroServerOptions::save(TSynchroINI &ini, const QString &name) {
  TSynchroINISetting s = ini.Setting(name);
  s.SetHost(ui->eAddress->text());
  s.SetReferenceFilter(ui->eReferenceFilter->text());
  s.SetCategory(ui->eCategory->text());
  s.SetPassword(ui->ePassword->text());
  s.SetByDefaultReadinPhotos(ui->cbPhotos->isChecked());
  // Written as ticked even while the box is disabled, so the choice is still there when photos are
  // switched on again.
  s.SetByDefaultReadinMedia(ui->cbMedia->isChecked());
  s.SetByDefaultReadinActivity(ui->cbActivity->isChecked());
  s.SetByDefaultReadinListings(ui->cbListings->isChecked());
  s.SetByDefaultReadinAdverts(ui->cbAdvertising->isChecked());
  s.SetByDefaultReadinSales(ui->cbSales->isChecked());
  s.SetByDefaultReadinMaps(ui->cbMaps->isChecked());
  if (!ini.writeBool(name, QStringLiteral("UseEncryption"), ui->cbUseEncryption->isChecked()))
    throw SettingsError(QStringLiteral("Cannot write %1: %2").arg(ini.fileName(), ini.lastError()).toStdString());
  // Written only on a real change, which here means that the user chose to forget the certificate.
  if (m_certificate != s.CertificateSha256())
    s.SetCertificateSha256(m_certificate);
  if (!kivoIni().writeInteger(kOldSection, QStringLiteral("SalesSuburbs"), suburbIndex()))
    throw SettingsError(
        QStringLiteral("Cannot write %1: %2").arg(kivoIni().fileName(), kivoIni().lastError()).toStdString());
}

bool TfSynchroServerOptions::EditServer(TSynchroINI &ini, const QString &serverName) {
  // Has to come before load(), so that the controls show the settings as they stand after it.
  RunSynchroCarryOver();
  load(ini, serverName);
  ui->eAddress->setFocus();
  // exec() blocks until the user decides; Cancel and closing the window both skip save(), so the
  // settings stay as loaded.
  const bool ok = exec() == QDialog::Accepted;
  if (ok)
    save(ini, serverName);
  ui->ePassword->clear();  // the password is held only while the dialog is open
  return ok;
}

}  // namespace kivo

#include "moc_SyncroServerOptions.cpp"
