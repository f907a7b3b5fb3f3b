// The mass mailer.
#include "documents/SpamEmailer.h"

#include "ui_SpamEmailer.h"

#include "common/Dialogs.h"
#include "common/INISettingsEmail.h"
#include "common/KivoINIFile.h"
#include "common/Windows1252.h"
#include "documents/EmailSender.h"
#include "mail/MailSending.h"
#include "mail/MassMail.h"
#include "mail/SmtpTransport.h"

#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>

namespace kivo {

namespace {

class QtMassMailTimer final : public MassMailTimer {
public:
  // The timer repeats until Stop. OnTimer is tested on each tick because calling an empty
  // std::function throws; the connection ends with m_timer, so it cannot outlive the captured
  // object.
  QtMassMailTimer() {
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (OnTimer)
        OnTimer();
    });
  }
  void Start() override { m_timer.start(); }
  void Stop() override { m_timer.stop(); }
  bool IsActive() const override { return m_timer.isActive(); }

private:
  QTimer m_timer;
};

// A function-local static exists from its first use, so a factory can be set at any time without
// depending on the order in which globals are initialised.
MassMailTimerFactory &massMailTimerFactory() {
  static MassMailTimerFactory factory;
  return factory;
}

// The log of a batch: the SMTP conversation goes to the window's log.
class MassMailLog final : public SenderWindow {
public:
  explicit MassMailLog(QPlainTextEdit *memo) : m_memo(memo) {}
  void Open() override {}
  void AddLog(const QString &line) override { m_memo->appendPlainText(line); }
  void SetGaugeVisible(bool) override {}
  void SetGaugeMax(qint64) override {}
  void SetGaugePosition(qint64) override {}
  void Close() override {}
  void ShowErrors(const QString &text) override { m_memo->appendPlainText(text); }
  // The mailer stays live while a message goes: its Stop and close wait for the message (they
  // are the mailer's own), the log is the job's window.
  void RunSend(SendFeed &feed, const std::function<void(ProgressSink &)> &work) override {
    runSendWithLive(feed, *this, m_memo, {}, work);
  }

private:
  QPlainTextEdit *m_memo;
};

// The starting body, replaced by the saved one when settings can be read. It is converted with
// fromLatin1, so it must stay within Latin-1 characters.
const char *const kSampleBody =
    "Good Afternoon <GREETING>,\n"
    "\n"
    "A successful negotiation starts long before the first offer:\n"
    "\n"
    "1. Know what the property is worth to you, and to the market.\n"
    "2. Put your best points in writing.\n"
    "3. Leave room to move, and know where you will stop.\n"
    "\n"
    "Call us any time to talk it through.\n";

}  // namespace

void SetMassMailTimerFactory(MassMailTimerFactory factory) { massMailTimerFactory() = std::move(factory); }

TfSpamEmailer::TfSpamEmailer(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfSpamEmailer>()) {
  ui->setupUi(this);
  cdsEmails = new QStandardItemModel(0, ColumnCount, this);
  cdsEmails->setObjectName(QStringLiteral("cdsEmails"));
  cdsEmails->setHorizontalHeaderLabels({QStringLiteral("Greeting"), QStringLiteral("EmailAddress")});
  ui->dbgEmails->setModel(cdsEmails);
  ui->dbgEmails->setColumnWidth(Greeting, 100);
  ui->dbgEmails->setColumnWidth(EmailAddress, 200);
  ui->dbgEmails->horizontalHeader()->setStretchLastSection(true);
  // This must follow setModel, which gives the view a new selection model. A move that the mailer
  // did not make itself clears m_atEnd, so sending can start again from the chosen row.
  connect(ui->dbgEmails->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!m_movingHere)
      m_atEnd = false;
    showPosition();
  });
  connect(cdsEmails, &QAbstractItemModel::rowsInserted, this, [this] { showPosition(); });
  connect(cdsEmails, &QAbstractItemModel::rowsRemoved, this, [this] { showPosition(); });

  connect(ui->nbFirst, &QToolButton::clicked, this, [this] { SetCurrentRow(0); });
  connect(ui->nbPrior, &QToolButton::clicked, this, [this] { SetCurrentRow(qMax(0, CurrentRow() - 1)); });
  connect(ui->nbNext, &QToolButton::clicked, this,
          [this] { SetCurrentRow(qMin(cdsEmails->rowCount() - 1, CurrentRow() + 1)); });
  connect(ui->nbLast, &QToolButton::clicked, this, [this] { SetCurrentRow(cdsEmails->rowCount() - 1); });
  connect(ui->nbInsert, &QToolButton::clicked, this, [this] {
    InsertRow(QString(), QString());
    ui->dbgEmails->edit(cdsEmails->index(CurrentRow(), Greeting));
  });
  // Deleting is ignored during a batch: sendBatch holds a row number across the sending of a
  // message, and a removal would shift the rows under it.
  connect(ui->nbDelete, &QToolButton::clicked, this, [this] {
    const int row = CurrentRow();
    if (row >= 0 && !m_inBatch)
      cdsEmails->removeRow(row);
  });

  connect(ui->bLoadFromFile, &QPushButton::clicked, this, &TfSpamEmailer::LoadFromFile);
  connect(ui->Button1, &QPushButton::clicked, this, &TfSpamEmailer::CountPeople);
  connect(ui->bSavedEmail, &QPushButton::clicked, this, &TfSpamEmailer::LoadSavedEmail);
  connect(ui->bSendEmails, &QPushButton::clicked, this, &TfSpamEmailer::SendEmails);
  connect(ui->bStop, &QPushButton::clicked, this, &TfSpamEmailer::StopSending);

  // An empty factory and a factory that returns null both end in the real timer, so m_timer is
  // never null afterwards.
  m_timer = massMailTimerFactory() ? massMailTimerFactory()() : nullptr;
  if (!m_timer)
    m_timer = std::make_unique<QtMassMailTimer>();
  m_timer->OnTimer = [this] { Timer1Timer(); };

  ui->eFrom->setText(kivoIni().Email().GetAddress());
  ui->eName->setText(QStringLiteral("Corvel Systems"));
  ui->eSubject->setText(QStringLiteral("<GREETING>, Steps for successful negotiation"));
  ui->mBody->setPlainText(QString::fromLatin1(kSampleBody));
  // The values set above are only defaults. When the settings file can be read, all four are
  // replaced, including the sender address taken from the INI settings.
  mail::MassMailSettings saved;
  if (mail::ReadMassMailSettings(mail::MassMailSettingsFile(), saved)) {
    ui->eFrom->setText(saved.From);
    ui->eSubject->setText(saved.Subject);
    ui->eName->setText(saved.Name);
    ui->mBody->setPlainText(saved.Body);
  }
  showPosition();
}

TfSpamEmailer::~TfSpamEmailer() = default;

// Inserting before the current row and then making the new row current reverses the order: A, B
// and C added in turn to an empty list stand as C, B, A. Greetings are cut to 60 characters and
// addresses to 200.
void TfSpamEmailer::InsertRow(const QString &emailAddress, const QString &greeting) {
  const int row = qMax(0, CurrentRow());
  auto *g = new QStandardItem(greeting.left(60));
  auto *a = new QStandardItem(emailAddress.left(200));
  cdsEmails->insertRow(row, QList<QStandardItem *>{g, a});
  SetCurrentRow(row);
}

// With no current cell the first row counts as current; -1 means the list is empty.
int TfSpamEmailer::CurrentRow() const {
  const QModelIndex current = ui->dbgEmails->currentIndex();
  return current.isValid() ? current.row() : (cdsEmails->rowCount() > 0 ? 0 : -1);
}

// Out-of-range rows are ignored, which is why the navigation buttons need no check for an empty
// list: Last then asks for row -1 and nothing happens. The current column is kept, or column 0
// when there is no current cell, whose column would be -1.
void TfSpamEmailer::SetCurrentRow(int row) {
  if (row < 0 || row >= cdsEmails->rowCount())
    return;
  const int column = qMax(0, ui->dbgEmails->currentIndex().column());
  ui->dbgEmails->setCurrentIndex(cdsEmails->index(row, column));
}

// The gauge counts people from 1: with three rows and row 1 current it shows 2 of 3. The maximum
// stays at least 1 so that an empty list still has a range, shown at 0.
void TfSpamEmailer::showPosition() {
  const int rows = cdsEmails->rowCount();
  ui->Gauge1->setMaximum(qMax(1, rows));
  ui->Gauge1->setValue(rows == 0 ? 0 : (m_atEnd ? rows : CurrentRow() + 1));
}

void TfSpamEmailer::CountPeople() { ui->lCount->setText(QString::number(cdsEmails->rowCount())); }

void TfSpamEmailer::LoadFromFile() {
  QString file;
  if (!openFileName(QStringLiteral("Load From File"), QStringLiteral("Text files (*.txt *.csv);;All files (*)"), file))
    return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("%1 cannot be read: %2").arg(file, in.errorString()), MsgType::Error, Ok);
    return;
  }
  QString text = decode8BitText(in.readAll());
  // Without this, lines of a Windows text file would keep a carriage return at their end. Lines
  // for which MassMailImportLine gives no row are skipped, and later lines land above earlier ones
  // because of InsertRow.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
    if (const auto row = mail::MassMailImportLine(line))
      InsertRow(row->EmailAddress, row->Greeting);
}

void TfSpamEmailer::LoadSavedEmail() {
  QString file;
  if (!openFileName(QStringLiteral("Load Saved Email"), QStringLiteral("Saved emails (*.eml);;All files (*)"), file))
    return;
  try {
    // Loading comes before any change to the window, so a file that fails to load leaves the
    // former body or saved email in use. Once m_savedEmailFile is set, sendRow builds from that
    // file instead of the typed body.
    const MimeMessage message = mail::LoadSavedMessage(file);
    m_savedEmailFile = file;
    ui->mBody->hide();
    ui->lSavedEmail->setText(QStringLiteral("Sending the saved email ") + file);
    ui->lSavedEmail->show();
    ui->eSubject->setText(mail::SubjectOf(message));
  } catch (const MailError &e) {
    messageDlg(e.Text(), MsgType::Error, Ok);
  }
}

void TfSpamEmailer::SendEmails() {
  // A second start is refused while a batch is being sent or the countdown runs. The checks below
  // come before any state changes, so a failed one leaves the mailer idle.
  if (m_inBatch || m_timer->IsActive())
    return;
  // Without the mail module no address would pass: say what is missing instead.
  if (const QString problem = mail::MailModuleProblem(); !problem.isEmpty()) {
    messageDlg(problem, MsgType::Error, Ok);
    return;
  }
  if (!mail::ParseMailbox(ui->eFrom->text())) {
    messageDlg(QStringLiteral("The From Address \"%1\" is not an email address").arg(ui->eFrom->text()), MsgType::Error,
               Ok);
    return;
  }
  if (kivoIni().Email().SmtpServer_Handled().trimmed().isEmpty()) {
    messageDlg(QStringLiteral("No mail server is set up: enter it in Email Options first"), MsgType::Error, Ok);
    return;
  }
  // Sending starts from the current row, after a full countdown: the first batch waits as long as
  // the later ones.
  m_counter = 0;
  m_stopRequested = false;
  ui->bSendEmails->setEnabled(false);
  ui->bStop->setEnabled(true);
  m_timer->Start();
}

// During a batch this only leaves a request, which sendBatch reads after the current message.
// Between batches the countdown can stop at once, and the next person is already current.
void TfSpamEmailer::StopSending() {
  if (m_inBatch) {
    m_stopRequested = true;
    ui->Memo1->appendPlainText(QStringLiteral("Stopping after this email"));
    return;
  }
  m_timer->Stop();
  finishSending(QStringLiteral("Stopped"));
}

void TfSpamEmailer::finishSending(const QString &status) {
  if (!status.isEmpty())
    ui->lStatus->setText(status);
  ui->bSendEmails->setEnabled(true);
  ui->bStop->setEnabled(false);
}

void TfSpamEmailer::Timer1Timer() {
  // At least one second, whatever the box was given.
  const int seconds = qMax(1, ui->seSeconds->value());
  // The counter runs on across batches and the remainder marks the end of each wait. With 5
  // seconds, tick 1 shows 4, tick 4 shows 1, and tick 5 shows 5 and sends. The box is read on each
  // tick, so a new value counts at once.
  ++m_counter;
  const int remaining = seconds - (m_counter % seconds);
  ui->lStatus->setText(QStringLiteral("Time before next send: ") + QString::number(remaining));
  if (m_counter % seconds == 0)
    sendBatch();
}

void TfSpamEmailer::addInvalid(const QString &address) { ui->mInvalidEmails->appendPlainText(address); }

bool TfSpamEmailer::sendRow(int row, mail::SmtpTransport &smtp, SenderWindow &log) {
  // Both texts are copied before sending, so this message does not depend on the cells while the
  // window stays live.
  const QString greeting = cdsEmails->item(row, Greeting)->text();
  const QString address = cdsEmails->item(row, EmailAddress)->text();
  // An address that is not one mailbox never reaches the server.
  if (!mail::ParseMailbox(address)) {
    log.AddLog(QStringLiteral("Invalid Email Address %1").arg(address));
    addInvalid(address);
    return true;
  }
  mail::SmtpResult result;
  try {
    TEmailMetaData record;
    record.FromAddress = ui->eFrom->text();
    record.FromName = ui->eName->text();
    record.Subject = mail::ReplaceGreeting(ui->eSubject->text(), greeting, Qt::CaseInsensitive);
    record.ToList = QStringList{address};
    // Declared outside the branch because record keeps a pointer to it, which must stay valid
    // until BuildMessage. The file is loaded afresh for each person, so one person's greeting is
    // not carried into the next person's message.
    MimeMessage saved;
    if (m_savedEmailFile.isEmpty()) {
      record.Body = mail::ReplaceGreeting(ui->mBody->toPlainText(), greeting, Qt::CaseInsensitive).split(u'\n');
    } else {
      saved = mail::LoadSavedMessage(m_savedEmailFile);
      mail::PersonaliseSavedMessage(saved, greeting);
      record.ReadyMessage = &saved;
    }
    MimeMessage message = mail::BuildMessage(record);
    // The mailer sends for the person or firm named on it: "Sender" says so beside From.
    mail::SetAddresses(message, mail::AddressKind::Sender, mail::Addresses(message, mail::AddressKind::From));
    result = mail::SendThroughWindow(smtp, log, message);
  } catch (const MailError &e) {
    // A thrown error becomes an ordinary failed result, so the code below decides in one place
    // whether the mailing goes on.
    result.Outcome = mail::SmtpResult::Failed;
    result.Error = e.Text();
  }
  log.AddLog(QStringLiteral("Work End"));
  if (result.ok())
    return true;
  if (result.Outcome == mail::SmtpResult::RecipientRefused || mail::IsRecipientRejection(result.Error)) {
    // Any wording of a refused recipient: listed, and the mailing goes on.
    addInvalid(address);
    return true;
  }
  // Other failures end the mailing. The row is not advanced, so Send Emails later begins with this
  // same address. The batch state is cleared before the error box, which holds this function until
  // it is answered.
  smtp.Disconnect();
  finishSending(QStringLiteral("Stopped at %1").arg(address));
  m_inBatch = false;
  messageDlg(result.Error, MsgType::Error, Ok);
  return false;
}

void TfSpamEmailer::sendBatch() {
  ui->bSendEmails->setEnabled(false);
  ui->Memo1->clear();
  // The timer rests while messages go, so no tick can start a second batch inside this one. From
  // here m_inBatch makes Stop and closing wait.
  m_timer->Stop();
  m_inBatch = true;
  MassMailLog log(ui->Memo1);
  // The account is read from the settings for each batch, so a change made during the countdown
  // applies to the next one. One transport serves the whole batch.
  mail::SmtpTransport smtp(mail::AccountFromSettings(kivoIni().Email().SmtpServer_Handled(),
                                                     kivoIni().Email().UserID_Handled(),
                                                     kivoIni().Email().Password_Handled()));
  const int number = qMax(1, ui->seNumber->value());
  QString status;
  bool goOn = true;
  // With five people and two per batch, rows 0 and 1 go first, then 2 and 3, then row 4, where
  // m_atEnd ends the mailing without another wait.
  for (int i = 0; i < number; ++i) {
    const int row = CurrentRow();
    if (m_atEnd || row < 0) {
      status = QStringLiteral("Completed");
      goOn = false;
      break;
    }
    if (!sendRow(row, smtp, log)) {
      if (m_closeAfterBatch)
        done(QDialog::Rejected);
      return;
    }
    // The flag tells the row-change handler that this move is the mailer's own and not the user's.
    // The move comes before the stop check below, so a stopped mailing resumes with the next
    // person and nobody is mailed twice.
    m_movingHere = true;
    if (row + 1 < cdsEmails->rowCount())
      SetCurrentRow(row + 1);
    else
      m_atEnd = true;
    m_movingHere = false;
    showPosition();
    if (m_atEnd) {
      // The last person had theirs: no wait for an empty batch.
      status = QStringLiteral("Completed");
      goOn = false;
      break;
    }
    if (m_stopRequested) {
      status = QStringLiteral("Stopped");
      goOn = false;
      break;
    }
  }
  // The connection is given up before the countdown starts again. m_inBatch must be false by the
  // time done is called below, or closing would be put off once more.
  smtp.Disconnect();
  m_inBatch = false;
  if (goOn) {
    ui->bSendEmails->setEnabled(false);
    m_timer->Start();
  } else {
    finishSending(status);
  }
  if (m_closeAfterBatch)
    done(QDialog::Rejected);
}

// QDialog's accept and reject both end here, so this one override covers each way of closing. A
// close put off by a batch is finished by sendBatch, with Rejected as its result.
void TfSpamEmailer::done(int result) {
  if (m_inBatch) {
    // Closing waits for the email being sent.
    m_stopRequested = true;
    m_closeAfterBatch = true;
    return;
  }
  m_closeAfterBatch = false;
  m_timer->Stop();
  // The question comes whatever the result is. A failed save is reported, but the window still
  // closes.
  if (messageDlg(QStringLiteral("Save these settings"), MsgType::Confirmation, YesNo) == Yes) {
    mail::MassMailSettings s{ui->eFrom->text(), ui->eSubject->text(), ui->eName->text(), ui->mBody->toPlainText()};
    QString error;
    if (!mail::WriteMassMailSettings(mail::MassMailSettingsFile(), s, &error))
      messageDlg(QStringLiteral("The settings could not be saved: ") + error, MsgType::Error, Ok);
  }
  QDialog::done(result);
}

void ShowMassMailer(const QList<QPair<QString, QString>> &recipients) {
  TfSpamEmailer form;
  for (const auto &[address, greeting] : recipients)
    form.InsertRow(address, greeting);
  form.exec();
}

}  // namespace kivo

#include "moc_SpamEmailer.cpp"
