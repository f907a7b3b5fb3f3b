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
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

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

// What the sending thread has for the window: log lines and the gauge's position, handed over
// in batches by the caller's thread. A wake-up of that thread per line cost a send more than the
// SMTP conversation itself on a busy machine.
struct Handover {
  std::mutex mutex;
  QStringList lines;
  qint64 position = -1;  // -1: unchanged since the last hand-over
};

// One message's send on another thread: its result, and when it is in.
class TransferJob {
public:
  void Finish(mail::SmtpResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = std::move(result);
    m_done = true;
    m_finished.notify_all();
  }
  mail::SmtpResult Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [this] { return m_done; });
    return m_result;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_finished;
  bool m_done = false;
  mail::SmtpResult m_result;
};

// The thread the transfers run on, kept between messages. A thread made afresh for each message
// waited for the scheduler's start-up delay, which on a busy machine was tens of milliseconds a
// message, more than the conversation itself; a kept thread woken again does not.
class TransferThread {
public:
  static TransferThread &instance() {
    static TransferThread thread;
    return thread;
  }
  ~TransferThread() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
      m_thread.join();
  }
  // Starts `job` on the kept thread, then `then` once the thread is free for the next; false when
  // it is busy with another.
  bool Run(std::function<void()> job, std::function<void()> then) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_busy || m_stop)
      return false;
    if (!m_thread.joinable())
      m_thread = std::thread([this] { work(); });
    m_job = std::move(job);
    m_then = std::move(then);
    m_busy = true;
    m_wake.notify_all();
    return true;
  }

private:
  TransferThread() = default;
  void work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || m_job; });
      if (!m_job)
        return;
      std::function<void()> job = std::exchange(m_job, nullptr);
      std::function<void()> then = std::exchange(m_then, nullptr);
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      m_busy = false;
      lock.unlock();
      then();
      then = nullptr;
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::function<void()> m_job, m_then;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

// How often the window is brought up to date while a message is under way.
constexpr int kHandoverMs = 40;

// One SMTP transfer on a worker thread; the caller's thread handles events (log, gauge, Abort)
// until it ends.
mail::SmtpResult transfer(mail::SmtpTransport &smtp, SenderWindow &window, const mail::Envelope &envelope,
                          const QByteArray &bytes) {
  if (!QCoreApplication::instance()) {
    smtp.SetLog([&window](const QString &line) { window.AddLog(line); });
    smtp.SetProgress([&window](qint64 done, qint64) { window.SetGaugePosition(done); });
    return smtp.Send(envelope, bytes);
  }
  auto pending = std::make_shared<Handover>();
  smtp.SetLog([pending](const QString &line) {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->lines << line;
  });
  smtp.SetProgress([pending](qint64 done, qint64) {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->position = done;
  });
  qint64 shown = -1;
  const auto handOver = [&window, &pending, &shown] {
    QStringList lines;
    qint64 position = -1;
    {
      std::lock_guard<std::mutex> lock(pending->mutex);
      lines.swap(pending->lines);
      position = std::exchange(pending->position, -1);
    }
    for (const QString &line : std::as_const(lines))
      window.AddLog(line);
    if (position >= 0 && position != shown) {
      shown = position;
      window.SetGaugePosition(position);
    }
  };
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(kHandoverMs);
  QObject::connect(&timer, &QTimer::timeout, &loop, handOver);
  timer.start();
  auto job = std::make_shared<TransferJob>();
  auto result = std::make_shared<mail::SmtpResult>();
  const auto send = [result, &smtp, &envelope, &bytes] { *result = smtp.Send(envelope, bytes); };
  const auto finished = [job, result, &loop] {
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    job->Finish(*result);
  };
  std::thread extra;
  if (!TransferThread::instance().Run(send, finished))
    // The kept thread is busy with another send (one started from a window of this loop).
    extra = std::thread([send, finished] {
      send();
      finished();
    });
  loop.exec();
  // The loop may also have been ended by the program's exit: the send is waited for either way.
  const mail::SmtpResult sent = job->Wait();
  if (extra.joinable())
    extra.join();
  timer.stop();
  smtp.SetLog({});
  smtp.SetProgress({});
  handOver();  // the last log lines before the window closes
  return sent;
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

namespace {

// A failed send as the caller is to see it.
[[noreturn]] void raiseFailure(const mail::SmtpResult &r) {
  if (r.Outcome == mail::SmtpResult::Unknown)
    throw MailOutcomeUnknown(r.Error);
  throw MailError(r.Error);
}

// Takes a refused address off the record's list too, so the record names whom the mail went to.
void removeFromRecord(QStringList &list, const QString &address) {
  const QString wanted = address.trimmed().toLower();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QString a = mail::AddressOf(list[i]);
    if ((a.isEmpty() ? list[i].trimmed() : a).toLower() == wanted) {
      list.removeAt(i);
      return;
    }
  }
}

}  // namespace

bool SendEmail(TEmailMetaData &record) {
  record.OutcomeUnknown = false;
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
        raiseFailure(r);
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
            raiseFailure(r);
          errors << r.Error;
          const QString address = mail::AddressInError(r.Error);
          bool removed = false;
          for (QList<mail::Mailbox> *list : {&to, &cc, &groupBcc})
            if (mail::RemoveAddress(*list, address)) {
              removed = true;
              for (QStringList *kept : {&record.ToList, &record.CcList, &record.BccList})
                removeFromRecord(*kept, address);
              window->AddLog(
                  QStringLiteral("Invalid Email Address %1, Removed from recipient list - sending again").arg(address));
            }
          if (!removed)
            raiseFailure(r);
        }
      }
    }
  } catch (const MailOutcomeUnknown &) {
    record.OutcomeUnknown = true;
    smtp.Disconnect();
    window->Close();
    throw;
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

bool IsOutcomeUnknown(const QString &errorText) { return errorText.contains(QLatin1String(kOutcomeUnknown)); }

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
