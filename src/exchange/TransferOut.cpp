// Transfers out: the chooser, the e-mail form and the buyer transfer.
#include "exchange/TransferOut.h"

#include "ui_DistributeTransfer.h"
#include "ui_EmailTransferData.h"
#include "ui_TransferBuyers.h"

#include "transfer/BuyersTransfer.h"
#include "transfer/MailToList.h"

#include "common/DbPrompts.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "db/Table.h"
#include "mail/MailSending.h"
#include "ui/UsefulUi.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace kivo {

namespace {

QPointer<TfDistributeTransfer> fDistributeTransfer;

const QString kEmailSection = QStringLiteral("email");
const QString kDefaultMailTo = QStringLiteral("default.mto");
const QString kTransferNotes = QStringLiteral("EmailTransferNotes.txt");

// A file the program keeps in its folder, found without regard to case; the name as given when
// there is none yet.
QString programFile(const QString &name) {
  // A file stored as "Default.MTO" is found for "default.mto", so saving again goes to that file
  // instead of making a second one beside it. A new name is appended without a separator, so the
  // folder must end with one.
  const QString found = FindEntryNoCase(DataRootFolder(), name, false);
  return found.isEmpty() ? DataRootFolder() + name : found;
}

// Both kinds of line ending are accepted, and one final line break is dropped: "a\r\nb\r\n" gives
// "a" and "b", with no empty third line. An empty file gives one empty line, while a file that
// can't be opened gives an empty list.
QStringList readLines(const QString &file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QString text = decode8BitText(f.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.endsWith(QLatin1Char('\n')))
    text.chop(1);
  return text.split(QLatin1Char('\n'));
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failure leaves
// the earlier file whole. The result of write needs no check of its own, because commit returns
// false after a write error.
bool writeText(const QString &file, const QString &text) {
  QSaveFile f(file);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(text.toUtf8());
  return f.commit();
}

// Shown in the instructions box as long as no notes file exists.
const QStringList kDefaultInstructions = {
    QStringLiteral("To read in this transfer, you need to:"),
    QStringLiteral(
        "1) Save the transferdata.zip (Listings Transfer) or PhotoTransfer.bck (Photo Transfer) to a floppy disk"),
    QStringLiteral("2) In Vendara Click on Read In Data"),
    QStringLiteral("3) Proceed as usual."),
    QString(),
    QStringLiteral("Varsk"),
    QStringLiteral("Corvel Systems")};

}  // namespace

// ---- "Distribute Transfer By..."

TfDistributeTransfer::TfDistributeTransfer(QWidget *parent) : QDialog(parent), ui(new Ui::TfDistributeTransfer) {
  ui->setupUi(this);
  connect(ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfDistributeTransfer::~TfDistributeTransfer() = default;

int TfDistributeTransfer::ItemIndex() const { return ui->rbEmail->isChecked() ? 1 : 0; }

int ShowTransferBy() {
  TfDistributeTransfer *form = CheckAndCreateForm(fDistributeTransfer);
  return form->exec() == QDialog::Accepted ? form->ItemIndex() : -1;
}

// ---- "Email Transfer Data"

QPointer<TfEmailTransferData> fEmailTransferData;

// Returns a reference to the one stored function, so assigning to Sender() replaces the sending
// for every form from then on.
std::function<bool(TEmailMetaData &)> &TfEmailTransferData::Sender() {
  static std::function<bool(TEmailMetaData &)> send = [](TEmailMetaData &record) { return SendEmail(record); };
  return send;
}

TfEmailTransferData::TfEmailTransferData(QWidget *parent) : QDialog(parent), ui(new Ui::TfEmailTransferData) {
  ui->setupUi(this);
  ui->pAdvanced->hide();
  QFile mailTo(programFile(kDefaultMailTo));
  // The default list is optional: when it can't be opened the recipients box simply stays as the
  // form was laid out.
  if (mailTo.open(QIODevice::ReadOnly))
    ui->mMailTo->setPlainText(ParseMailToList(mailTo.readAll()).join(QLatin1Char('\n')));
  const QString notes = programFile(kTransferNotes);
  // The file's existence decides, not its content: a user who saved empty instructions gets an
  // empty box again, not the default text.
  ui->mInstructions->setPlainText(
      (QFileInfo::exists(notes) ? readLines(notes) : kDefaultInstructions).join(QLatin1Char('\n')));
  connect(ui->bLoad, &QPushButton::clicked, this, &TfEmailTransferData::LoadClick);
  connect(ui->bSave, &QPushButton::clicked, this, &TfEmailTransferData::SaveClick);
  connect(ui->bAdvanced, &QPushButton::clicked, this, &TfEmailTransferData::AdvancedClick);
  connect(ui->bSaveInstructions, &QPushButton::clicked, this, &TfEmailTransferData::SaveInstructionsClick);
  connect(ui->bSendEmail, &QPushButton::clicked, this, [this] { SendEmailClick(); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
  // textChanged also fires when the program sets the text, so m_loading keeps Prepare's own
  // filling from counting as an edit by the user.
  for (QLineEdit *edit : {ui->eSmtp, ui->eUser, ui->eFromAddress})
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (!m_loading)
        m_settingsChanged = true;
    });
}

TfEmailTransferData::~TfEmailTransferData() = default;

// The form is reused, so the fields are read afresh from the settings each time. That also drops
// edits the user declined to save after an earlier showing. m_file stays the attachment until the
// next call.
void TfEmailTransferData::Prepare(const QString &file) {
  m_loading = true;
  // No mail host is built in: the office's own server is set here or in the e-mail settings.
  ui->eSmtp->setText(kivoIni().readString(kEmailSection, QStringLiteral("Server"), QString()));
  ui->eUser->setText(kivoIni().readString(kEmailSection, QStringLiteral("UserID"), QStringLiteral("default")));
  ui->eFromAddress->setText(kivoIni().readString(kEmailSection, QStringLiteral("Address"), QString()));
  m_loading = false;
  m_file = file;
  ui->lAttachmentSize->setText(FormatFileSize(GetFileSize(file)));
  m_settingsChanged = false;
}

// Has to run after exec() has returned and before the next Prepare, which overwrites the fields
// and clears the flag. The flag is cleared whatever the answer, so the same edits are not asked
// about twice.
void TfEmailTransferData::AfterClose() {
  if (m_settingsChanged && confirm(QStringLiteral("Email settings have changed, save changes?"))) {
    kivoIni().writeString(kEmailSection, QStringLiteral("Server"), ui->eSmtp->text());
    kivoIni().writeString(kEmailSection, QStringLiteral("UserID"), ui->eUser->text());
    kivoIni().writeString(kEmailSection, QStringLiteral("Address"), ui->eFromAddress->text());
  }
  m_settingsChanged = false;
}

void TfEmailTransferData::LoadClick() {
  // The variable goes in as the folder to start from and comes back as the chosen file.
  QString file = DataRootFolder();
  if (!openFileName(QStringLiteral("Load Mail-To List"), QStringLiteral("Mail to List (*.MTO *.mto)"), file) ||
      file.isEmpty())
    return;
  QFile list(file);
  if (list.open(QIODevice::ReadOnly))
    ui->mMailTo->setPlainText(ParseMailToList(list.readAll()).join(QLatin1Char('\n')));
}

void TfEmailTransferData::SaveClick() {
  QString file = DataRootFolder();
  if (!saveFileName(QStringLiteral("Save Mail-To List"), QStringLiteral("Mail to List (*.MTO *.mto)"), file) ||
      file.isEmpty())
    return;
  if (!completeSaveName(file, QStringLiteral(".MTO")))
    return;
  QSaveFile list(file);
  // The steps are chained so that the first failure stops the rest and a single message covers
  // opening, writing and committing. The box goes through the same parser that loading and sending
  // use, so the saved list holds the recipients that a send would take.
  if (!list.open(QIODevice::WriteOnly) ||
      list.write(MailToListBytes(ParseMailToList(ui->mMailTo->toPlainText().toUtf8()))) < 0 || !list.commit())
    messageDlg(QStringLiteral("%1 could not be written.").arg(QDir::toNativeSeparators(file)), MsgType::Error, Ok);
}

void TfEmailTransferData::AdvancedClick() {
  // isVisible() is also false while the form itself is not on screen, so the toggle works only in
  // a shown form; called earlier, it would ask for showing each time.
  const bool show = !ui->pAdvanced->isVisible();
  ui->pAdvanced->setVisible(show);
  ui->bAdvanced->setText(show ? QStringLiteral("Advanced <<") : QStringLiteral("Advanced >>"));
}

void TfEmailTransferData::SaveInstructionsClick() {
  const QString file = programFile(kTransferNotes);
  // readLines drops one final line break, so one is added here. Without it, instructions ending in
  // an empty line would lose that line with each save and reload.
  if (!writeText(file, ui->mInstructions->toPlainText() + QLatin1Char('\n')))
    messageDlg(QStringLiteral("%1 could not be written.").arg(QDir::toNativeSeparators(file)), MsgType::Error, Ok);
}

bool TfEmailTransferData::SendEmailClick() {
  TEmailMetaData record;
  // A blank line names no one: it is left out rather than failing the send.
  record.ToList = ParseMailToList(ui->mMailTo->toPlainText().toUtf8());
  record.FromAddress = ui->eFromAddress->text();
  record.FromName = QStringLiteral("Transfer Utility");
  // The C locale keeps the day name in English whatever the desktop's language, for example
  // "Monday 05/01/2026, 09:30".
  record.Subject = QStringLiteral("Vendara Transfer for ") +
                   QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("dddd dd/MM/yyyy, hh:mm"));
  record.Body = ui->mInstructions->toPlainText().split(QLatin1Char('\n'));
  record.Attachments << m_file;
  record.SmtpHost = ui->eSmtp->text();
  record.SmtpUser = ui->eUser->text();
  // This runs from a button's signal, and an exception must not pass through Qt's event loop, so
  // it ends here as a message and a false result.
  try {
    return Sender()(record);
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    return false;
  }
}

bool ShowEmailTransfer(const QString &file) {
  // The order matters: Prepare fills the fields before the form appears, and AfterClose reads them
  // once it has closed. The result says nothing about whether anything was sent.
  TfEmailTransferData *form = CheckAndCreateForm(fEmailTransferData);
  form->Prepare(file);
  form->exec();
  form->AfterClose();
  return true;
}

// ---- "Transfer Buyers"

std::function<void(const QString &)> &TfTransferBuyers::RevealFile() {
  static std::function<void(const QString &)> reveal = [](const QString &file) {
    // The desktop's file manager selects the file; without one the folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URLs, not plain paths, and a startup id, which is left empty.
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // The call blocks the window for at most 3000 ms. An error or a timeout comes back as
    // something other than a reply message, and the folder is opened instead.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
  };
  return reveal;
}

TfTransferBuyers::TfTransferBuyers(QWidget *parent) : QDialog(parent), ui(new Ui::TfTransferBuyers) {
  ui->setupUi(this);
  connect(ui->bCreate, &QPushButton::clicked, this, [this] { CreateClick(); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfTransferBuyers::~TfTransferBuyers() = default;

void TfTransferBuyers::SetBuyers(const QStringList &codes) {
  // CreateClick packs this list, not the rows of the grid, so a code without a contact shows no
  // row but is still passed on.
  m_codes = codes;
  const QStringList columns = {QStringLiteral("Code"),     QStringLiteral("Surname"), QStringLiteral("Tit_Init"),
                               QStringLiteral("LinkCode"), QStringLiteral("TypeID"),  QStringLiteral("Sper")};
  QTableWidget *grid = ui->DBGrid1;
  // clear() removes the headings as well as the cells, so the headings are set after it. It keeps
  // the rows, which setRowCount(0) then drops, so a second call doesn't add to the first one's
  // contacts.
  grid->clear();
  grid->setColumnCount(int(columns.size()));
  grid->setHorizontalHeaderLabels(columns);
  grid->setRowCount(0);
  db::Table contacts(QStringLiteral("CONTACT"));
  contacts.open();
  // The column list serves both as headings and as field names of CONTACT, so an entry added to it
  // must name a field there. Codes that are not found are passed over.
  for (int code : BuyerCodes(codes)) {
    if (!contacts.locate(QStringLiteral("Code"), code))
      continue;
    const int row = grid->rowCount();
    grid->insertRow(row);
    for (int c = 0; c < columns.size(); ++c)
      grid->setItem(row, c, new QTableWidgetItem(contacts.field(columns.at(c)).asString()));
  }
  grid->resizeColumnsToContents();
}

void TfTransferBuyers::ShowBuyers(const QStringList &codes) {
  SetBuyers(codes);
  exec();
}

QString TfTransferBuyers::CreateClick() {
  // Comes first because the archive's folder is looked up through the KivoTransfer alias further
  // down.
  if (!CreateTransferAlias(DataRootFolder()))
    return QString();
  QString zip, error;
  if (!WriteBuyersTransfer(m_codes, db::GetBDEAliasPath(QStringLiteral("KivoTransfer")), zip, error)) {
    messageDlg(error, MsgType::Error, Ok);
    return QString();
  }
  // From here on the archive exists and its path is returned whichever way is chosen, even if the
  // copy to the disk fails, since the file is copied and not moved.
  switch (ShowTransferBy()) {
  case 0: {
    // Onto the transfer disk under its own name, over an earlier one.
    const QString media = RemovableMediaFolder();
    // The earlier copy may differ in case, such as "TRANSFER.ZIP" beside "transfer.zip", and would
    // otherwise stay next to the new one.
    const QString earlier = FindEntryNoCase(media, QFileInfo(zip).fileName(), false);
    const QString target = QDir(media).filePath(QFileInfo(zip).fileName());
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a partial file left by an interrupted run would block
    // every later copy.
    QFile::remove(part);
    bool copied = QDir().mkpath(media) && QFile::copy(zip, part);
    // The earlier archive goes only once the new one is completely on the disk, so a full disk or
    // a failed copy leaves it in place. The disk therefore needs room for both for a moment.
    if (copied && !earlier.isEmpty())
      QFile::remove(earlier);
    // QFile::rename doesn't overwrite either, so a target that is still there is removed first. If
    // that fails the rename is not tried, and the partial file is cleaned up below.
    copied = copied && (QFile::exists(target) ? QFile::remove(target) : true) && QFile::rename(part, target);
    if (!copied) {
      QFile::remove(part);
      messageDlg(QStringLiteral("The transfer could not be copied to %1").arg(QDir::toNativeSeparators(media)),
                 MsgType::Error, Ok);
    }
    break;
  }
  case 1: ShowEmailTransfer(zip); break;
  // Closing the chooser without OK gives -1 and lands here: the archive is already made, so the
  // user is shown where it is.
  default:
    showMessage(
        QStringLiteral("Vendara will now show you the file created - you will need to copy it to the machine "
                       "that you want to read it in and use the Vendara Transfer in Read In Data"));
    // Setting an empty function turns the showing off; calling it unchecked would throw.
    if (RevealFile())
      RevealFile()(zip);
    break;
  }
  return zip;
}

void ShowTransferBuyers(const QStringList &codes) {
  TfTransferBuyers form;
  form.ShowBuyers(codes);
}

}  // namespace kivo

#include "moc_TransferOut.cpp"
