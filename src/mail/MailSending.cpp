// The mail sender's steps; SMTP itself is in SmtpTransport.
#include "mail/MailSending.h"

#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "mail/GMimeInclude.h"
#include "mail/SmtpTransport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>

#include <atomic>
#include <thread>

namespace kivo {

namespace {

// Without a form: the log goes to the program's log.
class HeadlessSenderWindow final : public SenderWindow {
public:
  void Open() override {}
  void AddLog(const QString &line) override { qInfo().noquote() << "Email Sender:" << line; }
  void SetGaugeVisible(bool) override {}
  void SetGaugeMax(qint64) override {}
  void SetGaugePosition(qint64) override {}
  void Close() override {}
  void ShowErrors(const QString &text) override { qWarning().noquote() << text; }
};

SenderWindowFactory &windowFactory() {
  static SenderWindowFactory factory;
  return factory;
}

std::unique_ptr<SenderWindow> makeWindow() {
  if (windowFactory())
    if (auto w = windowFactory()())
      return w;
  return std::make_unique<HeadlessSenderWindow>();
}

QString connectionLine() {
  const int type = Internet_Connection_Type();
  return QStringLiteral("Connection = ") + (type == 0 ? QStringLiteral("none") : InternetConnectionString(type));
}

// One SMTP transfer on a worker thread; the caller's thread handles events (log, gauge, Abort)
// until it ends.
mail::SmtpResult transfer(mail::SmtpTransport &smtp, SenderWindow &window, const mail::Envelope &envelope,
                          const QByteArray &bytes) {
  if (!QCoreApplication::instance()) {
    smtp.SetLog([&window](const QString &line) { window.AddLog(line); });
    smtp.SetProgress([&window](qint64 done, qint64) { window.SetGaugePosition(done); });
    return smtp.Send(envelope, bytes);
  }
  QObject context;
  QEventLoop loop;
  smtp.SetLog([&context, &window](const QString &line) {
    QMetaObject::invokeMethod(
        &context, [&window, line] { window.AddLog(line); }, Qt::QueuedConnection);
  });
  auto last = std::make_shared<std::atomic<qint64>>(-1);
  smtp.SetProgress([&context, &window, last](qint64 done, qint64) {
    if (last->exchange(done) == done)
      return;
    QMetaObject::invokeMethod(
        &context, [&window, done] { window.SetGaugePosition(done); }, Qt::QueuedConnection);
  });
  mail::SmtpResult result;
  std::thread worker([&] {
    result = smtp.Send(envelope, bytes);
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QCoreApplication::sendPostedEvents(&context);  // the last log lines before the window closes
  smtp.SetLog({});
  smtp.SetProgress({});
  return result;
}

void setRecipients(MimeMessage &message, const QList<mail::Mailbox> &to, const QList<mail::Mailbox> &cc,
                   const QList<mail::Mailbox> &bcc) {
  mail::SetAddresses(message, mail::AddressKind::To, to);
  mail::SetAddresses(message, mail::AddressKind::Cc, cc);
  mail::SetAddresses(message, mail::AddressKind::Bcc, bcc);
}

// One message to the lists as they stand; the result of the server.
mail::SmtpResult sendMessage(mail::SmtpTransport &smtp, SenderWindow &window, MimeMessage &message) {
  const mail::Envelope envelope = mail::EnvelopeOf(message);
  const QByteArray bytes = message.ToBytes(BccHeader::Hidden);
  window.SetGaugeMax(bytes.size());
  window.SetGaugePosition(0);
  window.SetGaugeVisible(true);
  return transfer(smtp, window, envelope, bytes);
}

void removeBlankEntries(QStringList &list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](const QString &s) { return s.trimmed().isEmpty(); }),
             list.end());
}

// Headers a message must carry that a ready message built elsewhere may lack.
void completeHeaders(MimeMessage &message) {
  GMimeMessage *m = message.gmime();
  if (!g_mime_message_get_date(m)) {
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(m, now);
    g_date_time_unref(now);
  }
  if (!g_mime_message_get_message_id(m)) {
    const QList<mail::Mailbox> from = mail::Addresses(message, mail::AddressKind::From);
    char *id = g_mime_utils_generate_message_id(
        from.isEmpty() ? "localhost" : from.first().Address.section(u'@', 1).toUtf8().constData());
    g_mime_message_set_message_id(m, id);
    g_free(id);
  }
  if (message.Header(QStringLiteral("X-Mailer")).isEmpty())
    message.SetHeader(QStringLiteral("X-Mailer"), QStringLiteral("Vendara"));
}

}  // namespace

void SetSenderWindowFactory(SenderWindowFactory factory) { windowFactory() = std::move(factory); }

bool SendEmail(TEmailMetaData &record) {
  const int groupSize = mail::GroupSize(record.SmtpHost);
  std::unique_ptr<SenderWindow> window = makeWindow();
  if (messageDlg(QStringLiteral("You need to be connected to the internet at this point"), MsgType::Confirmation,
                 YesNo) != Yes)
    return false;
  removeBlankEntries(record.ToList);
  removeBlankEntries(record.CcList);
  removeBlankEntries(record.BccList);
  if (record.ToList.isEmpty() && record.CcList.isEmpty() && record.BccList.isEmpty()) {
    window->AddLog(QStringLiteral("No Reciepents"));
    messageDlg(QStringLiteral("No Reciepents, you need to send email to at least one person"), MsgType::Error, Ok);
    return false;
  }

  window->SetGaugeVisible(false);
  window->Open();
  window->AddLog(connectionLine());
  mail::SmtpTransport smtp(mail::AccountFromSettings(record.SmtpHost, record.SmtpUser, record.SmtpPassword));
  window->SetAbortHandler([&smtp] { smtp.Abort(); });
  QStringList errors;
  try {
    MimeMessage message = mail::BuildMessage(record);
    QList<mail::Mailbox> to = mail::Addresses(message, mail::AddressKind::To);
    QList<mail::Mailbox> cc = mail::Addresses(message, mail::AddressKind::Cc);
    const QList<mail::Mailbox> bcc = mail::Addresses(message, mail::AddressKind::Bcc);
    window->SetGaugeMax(message.ToBytes(BccHeader::Hidden).size());

    bool split = false;
    if (bcc.size() >= groupSize)
      split = messageDlg(QStringLiteral("You are sending an email to more people (%1) than the maximum recommend "
                                        "limit (%2), Vendara can automatically split this email up, would you like "
                                        "to do this (recommended)")
                             .arg(bcc.size())
                             .arg(groupSize),
                         MsgType::Warning, YesNo) == Yes;
    if (!split) {
      const mail::SmtpResult r = sendMessage(smtp, *window, message);
      if (!r.ok())
        throw MailError(r.Error);
    } else {
      window->AddLog(QStringLiteral("Too many recipients, will split into multiple emails"));
      QList<mail::Mailbox> work = bcc;
      int group = 0;
      while (!work.isEmpty()) {
        QList<mail::Mailbox> groupBcc = work.mid(0, groupSize);
        work.remove(0, groupBcc.size());
        ++group;
        window->AddLog(QStringLiteral("Sending Group ") + QString::number(group));
        QCoreApplication::processEvents();
        // Each refusal takes one listed address away, so this ends.
        while (!(to.isEmpty() && cc.isEmpty() && groupBcc.isEmpty())) {
          setRecipients(message, to, cc, groupBcc);
          const mail::SmtpResult r = sendMessage(smtp, *window, message);
          if (r.ok())
            break;
          if (r.Outcome != mail::SmtpResult::RecipientRefused || !mail::IsRecipientRejection(r.Error))
            throw MailError(r.Error);
          errors << r.Error;
          const QString address = mail::AddressInError(r.Error);
          bool removed = false;
          for (QList<mail::Mailbox> *list : {&to, &cc, &groupBcc})
            if (mail::RemoveAddress(*list, address)) {
              removed = true;
              window->AddLog(
                  QStringLiteral("Invalid Email Address %1, Removed from recipient list - sending again").arg(address));
            }
          if (!removed)
            throw MailError(r.Error);
        }
      }
    }
  } catch (...) {
    smtp.Disconnect();
    window->Close();
    throw;
  }
  smtp.Disconnect();
  if (!errors.isEmpty())
    window->ShowErrors(mail::ErrorListText(errors));
  window->Close();
  return true;
}

bool SendEmail_2(MimeMessage &message, const QString &host, const QString &user, const QString &password,
                 QString &error) {
  std::unique_ptr<SenderWindow> window = makeWindow();
  window->SetGaugeVisible(false);
  window->Open();
  mail::SmtpTransport smtp(mail::AccountFromSettings(host, user, password));
  window->SetAbortHandler([&smtp] { smtp.Abort(); });
  mail::SmtpResult r;
  try {
    completeHeaders(message);
    r = sendMessage(smtp, *window, message);
  } catch (const MailError &e) {
    r.Error = e.Text();
  }
  smtp.Disconnect();
  window->Close();
  if (!r.ok()) {
    error = r.Error;
    return false;
  }
  return true;
}

namespace mail {

int GroupSize(const QString &smtpHost) {
  const QString small = kivoIni().readString(QStringLiteral("Email"), QStringLiteral("SmallGroupsHost"));
  return !small.trimmed().isEmpty() && smtpHost.trimmed().toLower() == small.trimmed().toLower() ? 45 : 95;
}

bool IsRecipientRejection(const QString &errorText) {
  return errorText.startsWith(QStringLiteral("Invalid recipient")) ||
         errorText.contains(QStringLiteral("Recipient address rejected"));
}

QString AddressInError(const QString &errorText) {
  const qsizetype open = errorText.indexOf(u'<');
  if (open < 0)
    return {};
  const qsizetype shut = errorText.indexOf(u'>', open + 1);
  return shut < 0 ? errorText.mid(open + 1) : errorText.mid(open + 1, shut - open - 1);
}

bool RemoveAddress(QList<Mailbox> &list, const QString &address) {
  const QString wanted = address.toLower();
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].Address.toLower() == wanted) {
      list.removeAt(i);
      return true;
    }
  return false;
}

SmtpResult SendThroughWindow(SmtpTransport &smtp, SenderWindow &window, MimeMessage &message) {
  return sendMessage(smtp, window, message);
}

QString ErrorListText(const QStringList &errors) {
  return QStringList{QStringLiteral("The following Errors occured"),
                     QStringLiteral("Note: This window can remain open while you track down any invalid recipients")}
             .join(u'\n') +
         u'\n' + errors.join(u'\n');
}

}  // namespace mail
}  // namespace kivo
