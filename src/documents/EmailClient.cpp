// The compose window.
#include "documents/EmailClient.h"

#include "ui_EmailClient.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/INISettingsEmail.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "documents/EmailDestination.h"
#include "documents/EmailOptions.h"
#include "documents/SpellCheck.h"
#include "mail/DesktopMail.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"
#include "ui/ViewLarPhoto.h"

#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QUrl>

namespace kivo {

namespace {

// Runs the compose window on its own message record, m_record. LoadRecord puts the record into the
// edits, and Gather brings the subject, body and account back before each of the three ways of
// sending. Recipients and attachments are changed directly in the record, so Gather leaves them
// alone, and the attachment list is rebuilt from the record after every change. A send that
// succeeded, may have succeeded, or is confirmed by the user accepts the dialog. The full path of
// an attachment sits in this hidden column, because the visible one shows just the file name.
constexpr int kPathColumn = 3;

// Deletes every entry of `list` whose address is `address` (without regard to case). An entry
// that merely contains it ("jimbob@x" for "bob@x") stays.
bool removeEqualAddress(QStringList &list, const QString &address) {
  const QString wanted = address.trimmed().toLower();
  const qsizetype before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const QString &entry) {
                              // An entry from which AddressOf gets nothing is compared whole,
                              // trimmed and in lower case, so even an unreadable entry can be
                              // taken out.
                              const QString a = mail::AddressOf(entry);
                              return (a.isEmpty() ? entry.trimmed().toLower() : a) == wanted;
                            }),
             list.end());
  return list.size() != before;
}

// Every address of the record as one mailbox, before the mail program is started: a bad one is
// the user's to mend, not a missing program.
void checkAddresses(const TEmailMetaData &record) {
  // Blank entries are passed over. The first address that RequireMailbox refuses ends the check by
  // exception, which SendInMailProgram shows to the user.
  for (const QStringList *list : {&record.ToList, &record.CcList, &record.BccList})
    for (const QString &text : *list)
      if (!text.trimmed().isEmpty())
        mail::RequireMailbox(text);
}

}  // namespace

TfEmailClient::TfEmailClient(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfEmailClient>()) {
  ui->setupUi(this);
  ui->lvAttachments->setColumnHidden(kPathColumn, true);
  ui->lvAttachments->setColumnWidth(0, 260);
  // The body takes the room; the attachment list keeps a few rows.
  ui->splitter->setStretchFactor(0, 4);
  ui->splitter->setStretchFactor(1, 1);

  m_menu = new QMenu(this);
  m_add = m_menu->addAction(QStringLiteral("Add"), this, &TfEmailClient::AddAttachments);
  m_add->setObjectName(QStringLiteral("miAdd"));
  m_remove = m_menu->addAction(QStringLiteral("Remove"), this, &TfEmailClient::RemoveAttachment);
  m_remove->setObjectName(QStringLiteral("miRemove"));
  m_removeAll = m_menu->addAction(QStringLiteral("Remove All"), this, &TfEmailClient::RemoveAllAttachments);
  m_removeAll->setObjectName(QStringLiteral("miRemoveAll"));
  // The actions are brought up to date just before the menu opens. The position arrives in the
  // coordinates of the list's viewport, so the viewport does the mapping to the screen.
  connect(ui->lvAttachments, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    updateAttachmentActions();
    m_menu->popup(ui->lvAttachments->viewport()->mapToGlobal(at));
  });
  connect(ui->lvAttachments, &QTreeWidget::itemSelectionChanged, this, &TfEmailClient::updateAttachmentActions);
  connect(ui->lvAttachments, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item) { OpenAttachment(item->text(kPathColumn)); });

  connect(ui->sbSendEmail, &QToolButton::clicked, this, &TfEmailClient::SendBySmtp);
  connect(ui->sbAttach, &QToolButton::clicked, this, &TfEmailClient::AddAttachments);
  // The dialog edits the recipient lists in m_record itself; there is nothing to load back into
  // this window.
  connect(ui->sbSendTo, &QToolButton::clicked, this, [this] { ShowEmailDestination(m_record); });
  // The record is passed so that the dialog can show its sender. Saved settings reach the record
  // through the next Gather.
  connect(ui->sbOptions, &QToolButton::clicked, this, [this] { ShowEmailOptions(&m_record); });
  // The spell checker is created at the first press when it does not exist yet. Further down, the
  // body is attached to its link only if it already exists, so opening this window does not create
  // it.
  connect(ui->sbSpellCheck, &QToolButton::clicked, this, [this] {
    T__dmSpellCheck &spell = dmSpellCheck() ? *dmSpellCheck() : Create__dmSpellCheck();
    spell.SpellCheck(ui->reBody);
  });
  connect(ui->sbOutlook, &QToolButton::clicked, this, &TfEmailClient::SendInMailProgram);
  connect(ui->sbSendUsingOutlookExpress, &QToolButton::clicked, this, &TfEmailClient::SendAsUnsentMessage);

  if (T__dmSpellCheck *spell = dmSpellCheck())
    spell->GetSpellLink().Attach(ui->reBody);
  updateAttachmentActions();
}

// Defaulted here and not in the header, because unique_ptr needs the complete Ui class to delete
// it and the header only declares it.
TfEmailClient::~TfEmailClient() = default;

void TfEmailClient::LoadRecord() {
  fillAttachments();
  // The record holds the body as a list of lines. Joining with a line feed here and splitting on
  // it in Gather must stay a matching pair, or the body would change on its way through the
  // window.
  ui->reBody->setPlainText(m_record.Body.join(u'\n'));
  ui->eSubject->setText(m_record.Subject);
}

void TfEmailClient::Gather() {
  // CreateEmailOptions reloads the kept dialog from the settings, so the two addresses read from
  // it below are the saved ones, though the dialog is not shown.
  TfEmailOptions &options = CreateEmailOptions();
  m_record.Subject = ui->eSubject->text();
  const QString body = ui->reBody->toPlainText();
  // Splitting an empty text would give a list with one empty line; the test keeps an empty body as
  // an empty list.
  m_record.Body = body.isEmpty() ? QStringList() : body.split(u'\n');
  // A sender already in the record wins. The reply-to address is replaced together with the
  // sender, so the two come from the same account; a record with its own sender keeps its own
  // reply-to as well.
  if (m_record.FromAddress.isEmpty()) {
    m_record.FromAddress = options.FromAddress();
    m_record.ReplyTo = options.ReplyTo();
  }
  const TIniSettingsEmail &email = kivoIni().Email();
  // Unlike the sender, the server and login are overwritten every time, so an account changed
  // under Options between two tries is used by the next one.
  m_record.SmtpHost = email.SmtpServer_Handled();
  m_record.SmtpUser = email.UserID_Handled();
  m_record.SmtpPassword = email.Password_Handled();
}

void TfEmailClient::SendBySmtp() {
  Gather();
  // Cleared for each try, so that a doubtful outcome from an earlier one does not stick to this
  // one.
  m_record.OutcomeUnknown = false;
  // Answering No goes on with an empty sender; Yes returns to the window with nothing sent.
  if (m_record.FromAddress.isEmpty() &&
      messageDlg(QStringLiteral("You have not specified a from address, abort?"), MsgType::Confirmation, YesNo) == Yes)
    return;
  try {
    if (SendEmail(m_record)) {
      if (messageDlg(QStringLiteral("Email Sent, Close?"), MsgType::Confirmation, YesNo) == Yes)
        accept();
    } else {
      messageDlg(QStringLiteral("Problem!"), MsgType::Error, Ok);
    }
  } catch (const MailOutcomeUnknown &e) {
    // It may have gone: the window closes as sent (its caller notes what is known) rather than
    // invite sending it twice.
    m_record.OutcomeUnknown = true;
    messageDlg(e.Text(), MsgType::Warning, Ok);
    accept();
  } catch (const MailError &e) {
    // A refused recipient is handled by removing the address and leaving the window open for
    // another try. Other mail errors are shown and leave the recipient lists as they were.
    if (mail::IsRecipientRejection(e.Text()))
      dropRefusedRecipient(e.Text());
    else
      messageDlg(e.Text(), MsgType::Error, Ok);
  } catch (const std::exception &e) {
    messageDlg(QString::fromLocal8Bit(e.what()), MsgType::Error, Ok);
  }
}

void TfEmailClient::dropRefusedRecipient(const QString &errorText) {
  // The address is taken from the error text and removed from all three lists, since the same
  // person may stand in more than one. Gather does not refill these lists, so the removal still
  // holds at the next send.
  const QString address = mail::AddressInError(errorText);
  for (QStringList *list : {&m_record.ToList, &m_record.CcList, &m_record.BccList})
    removeEqualAddress(*list, address);
  messageDlg(QStringLiteral("The Email Address \"%1\" is invalid and the email has not yet been sent\n"
                            "Vendara has removed this person from the list of people you are sending email to, so "
                            "you can now click \"send\" button again (\"%1\" will not recieve this email)\n"
                            "However if this is the only person you are sending this email to you will need to "
                            "obtain a correct email address for them")
                 .arg(address),
             MsgType::Warning, Ok);
}

void TfEmailClient::SendInMailProgram() {
  Gather();
  try {
    // Checked apart from the start of the mail program: a bad address returns here, and so does
    // not reach the handler below that disables the button.
    checkAddresses(m_record);
  } catch (const MailError &e) {
    messageDlg(e.Text(), MsgType::Error, Ok);
    return;
  }
  try {
    OpenInOutLook(m_record);
  } catch (const MailError &e) {
    messageDlg(QStringLiteral("The desktop mail program is not available\n") + e.Text(), MsgType::Error, Ok);
    // The button stays disabled for the rest of this window's life. Its state also serves as the
    // failure flag for the test below, which skips the question whether the mail was sent.
    ui->sbOutlook->setEnabled(false);
  }
  if (ui->sbOutlook->isEnabled() &&
      messageDlg(
          QStringLiteral("Did your mail program send the email (Clicking Yes will close and save any activity)?"),
          MsgType::Confirmation, YesNo) == Yes)
    accept();
}

void TfEmailClient::SendAsUnsentMessage() {
  Gather();
  try {
    // A failure returns before the question below, so the user is not asked about a message that
    // could not be handed over.
    SendEmailEmailClient(m_record);
  } catch (const MailError &e) {
    messageDlg(e.Text(), MsgType::Error, Ok);
    return;
  }
  if (messageDlg(QStringLiteral("Did you send the email (Clicking Yes will close and save any activity)?"),
                 MsgType::Confirmation, YesNo) == Yes)
    accept();
}

void TfEmailClient::AddAttachments() {
  QStringList files;
  if (!openFileNames(QStringLiteral("Attach Files"), QStringLiteral("All Files (*);;Images (*.jpg *.jpeg *.bmp *.gif)"),
                     files))
    return;
  // Paths stay as chosen (letter case matters to the file system); a path already listed in
  // any letter case is not added again.
  for (const QString &file : std::as_const(files))
    if (!m_record.Attachments.contains(file, Qt::CaseInsensitive))
      m_record.Attachments << file;
  fillAttachments();
}

void TfEmailClient::RemoveAttachment() {
  // The path is taken as a copy first, because fillAttachments clears the list items it was read
  // from. It is empty when nothing is selected, for example when Delete is pressed in an empty
  // list.
  const QString path = selectedAttachment();
  if (path.isEmpty())
    return;
  m_record.Attachments.removeOne(path);
  fillAttachments();
}

void TfEmailClient::RemoveAllAttachments() {
  m_record.Attachments.clear();
  fillAttachments();
}

void TfEmailClient::OpenAttachment(const QString &path) {
  // The suffix is compared in lower case, so "House.JPG" opens in the photo viewer. Other kinds,
  // "gif" among them, go to the program the desktop has for them.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"bmp")
    ShowLargePhoto(path);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TfEmailClient::keyPressEvent(QKeyEvent *event) {
  // Delete removes an attachment only while the attachment list has the focus; in other places the
  // key keeps its usual meaning.
  if (event->key() == Qt::Key_Delete && ui->lvAttachments->hasFocus()) {
    RemoveAttachment();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfEmailClient::fillAttachments() {
  QTreeWidget *list = ui->lvAttachments;
  list->clear();
  QFileIconProvider icons;
  for (const QString &path : std::as_const(m_record.Attachments)) {
    const QFileInfo info(path);
    auto *item = new QTreeWidgetItem(list);
    item->setIcon(0, icons.icon(info));
    item->setText(0, info.fileName());
    // An attachment whose file no longer exists keeps its row, with size and date blank, so the
    // user can see it and remove it.
    item->setText(1, info.exists() ? FormatFileSize(info.size()) : QString());
    item->setText(2, info.exists() ? info.lastModified().date().toString(FormatSettings().ShortDateFormat) : QString());
    item->setText(kPathColumn, path);
  }
  updateAttachmentActions();
}

QString TfEmailClient::selectedAttachment() const {
  const QList<QTreeWidgetItem *> selected = ui->lvAttachments->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text(kPathColumn);
}

void TfEmailClient::updateAttachmentActions() {
  // Remove depends on the selected row, Remove All on the record. This has to run after a change
  // to either, which is why fillAttachments ends with it.
  m_remove->setEnabled(!selectedAttachment().isEmpty());
  m_removeAll->setEnabled(!m_record.Attachments.isEmpty());
}

}  // namespace kivo

#include "moc_EmailClient.cpp"
