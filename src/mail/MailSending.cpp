// The mail sender's steps; SMTP itself is in SmtpTransport.
#include "mail/MailSending.h"

#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "mail/MimeApi.h"
#include "mail/SmtpTransport.h"
#include "net/CurlApi.h"

#include <QDebug>
#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <exception>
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

// A local static is built at first use, so the factory can be set or asked for whatever the order
// of static initialisation.
SenderWindowFactory &windowFactory() {
  static SenderWindowFactory factory;
  return factory;
}

// Does not return null: a missing factory and a factory that returns nothing both lead to the
// headless window, so callers use the result unchecked.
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
      // Set under the mutex, so the change cannot fall between the worker's test of its condition
      // and its going to sleep, which would lose the wake-up and hang the join below.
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
    // A second job is refused, not queued. A send started from a window's log handler runs inside
    // the outer RunSend; waiting here for the outer job could block both.
    if (m_busy || m_stop)
      return false;
    // The thread starts with the first job. It blocks on the mutex held here until the job is
    // stored.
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
      // A job already stored is still run when the program is stopping; the thread ends only when
      // there is none.
      if (!m_job)
        return;
      // Emptying the members keeps the wait condition from firing twice for one job.
      std::function<void()> job = std::exchange(m_job, nullptr);
      std::function<void()> then = std::exchange(m_then, nullptr);
      lock.unlock();
      job();
      // What the job captured is released before then() tells the waiting side that it is over.
      job = nullptr;
      lock.lock();
      // Cleared before then(), because the caller woken by it may start its next send at once and
      // should find this thread free. A job stored while then() still runs is not lost: the wait
      // tests its condition before sleeping.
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

// How often the waiting thread hands a send's feed to its window.
constexpr int kHandoverMs = 40;

// Called before each attempt of a split send, since sendMessage derives both the envelope and the
// headers from the message.
void setRecipients(MimeMessage &message, const QList<mail::Mailbox> &to, const QList<mail::Mailbox> &cc,
                   const QList<mail::Mailbox> &bcc) {
  mail::SetAddresses(message, mail::AddressKind::To, to);
  mail::SetAddresses(message, mail::AddressKind::Cc, cc);
  mail::SetAddresses(message, mail::AddressKind::Bcc, bcc);
}

// One message to the lists as they stand; the result of the server. The sending thread.
mail::SmtpResult sendMessage(mail::SmtpTransport &smtp, SendFeed &feed, MimeMessage &message) {
  const mail::Envelope envelope = mail::EnvelopeOf(message);
  // The Bcc header is left out of the bytes, so the blind recipients reach the server through the
  // envelope alone.
  const QByteArray bytes = message.ToBytes(BccHeader::Hidden);
  feed.GaugeMax(bytes.size());
  feed.GaugePosition(0);
  feed.GaugeVisible(true);
  // Both callbacks write to the feed and not to the window, because they are called while the
  // sending thread is at work; the waiting thread passes the news on.
  smtp.SetLog([&feed](const QString &line) { feed.Log(line); });
  smtp.SetProgress([&feed](qint64 done, qint64) { feed.GaugePosition(done); });
  // The callbacks hold a reference to the feed, and the transport outlives it: in SendEmail the
  // feed is destroyed before the closing guard calls Disconnect(). Without this reset, also on an
  // exception, a late log line would reach a dead object.
  const auto unhook = qScopeGuard([&smtp] {
    smtp.SetLog({});
    smtp.SetProgress({});
  });
  return smtp.Send(envelope, bytes);
}

void removeBlankEntries(QStringList &list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](const QString &s) { return s.trimmed().isEmpty(); }),
             list.end());
}

// Headers a message must carry that a ready message built elsewhere may lack.
void completeHeaders(MimeMessage &message) {
  GMimeMessage *m = message.gmime();
  if (!gmime::message_get_date(m)) {
    // The message takes its own reference to the date, so this one is given back.
    GDateTime *now = g_date_time_new_now_local();
    gmime::message_set_date(m, now);
    g_date_time_unref(now);
  }
  if (!gmime::message_get_message_id(m)) {
    const QList<mail::Mailbox> from = mail::Addresses(message, mail::AddressKind::From);
    char *id = gmime::utils_generate_message_id(
        from.isEmpty() ? "localhost" : from.first().Address.section(u'@', 1).toUtf8().constData());
    gmime::message_set_message_id(m, id);
    g_free(id);
  }
  if (message.Header(QStringLiteral("X-Mailer")).isEmpty())
    message.SetHeader(QStringLiteral("X-Mailer"), QStringLiteral("Vendara"));
}

}  // namespace

// An empty factory brings the headless window back.
void SetSenderWindowFactory(SenderWindowFactory factory) { windowFactory() = std::move(factory); }

namespace {

// Takes a refused address off the record's list too, so the record names whom the mail went to.
void removeFromRecord(QStringList &list, const QString &address) {
  const QString wanted = address.trimmed().toLower();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QString a = mail::AddressOf(list[i]);
    // An entry may carry a display name, so the bare address is compared, or the trimmed text when
    // no address can be read from it. Case is ignored, and the first match ends the search.
    if ((a.isEmpty() ? list[i].trimmed() : a).toLower() == wanted) {
      list.removeAt(i);
      return;
    }
  }
}

}  // namespace

// Lines pile up until the next handover, while the gauge setters below keep just the latest value.
void SendFeed::Log(const QString &line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines << line;
}

void SendFeed::GaugeVisible(bool visible) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Three states: 1 to show, 0 to hide, and -1 for no news since the last handover.
  m_visible = visible ? 1 : 0;
}

void SendFeed::GaugeMax(qint64 bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_max = bytes;
}

void SendFeed::GaugePosition(qint64 bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_position = bytes;
}

void SendFeed::HandTo(SenderWindow &window) {
  QStringList lines;
  int visible = -1;
  qint64 max = -1, position = -1;
  {
    // Everything is taken in one short lock and the window is called after it. A slow window, or
    // one that starts another send from its log, therefore does not hold up the sending thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    lines.swap(m_lines);
    visible = std::exchange(m_visible, -1);
    max = std::exchange(m_max, -1);
    position = std::exchange(m_position, -1);
  }
  for (const QString &line : std::as_const(lines))
    window.AddLog(line);
  // The maximum goes before the position, so that the position is set against the new message's
  // size.
  if (max >= 0)
    window.SetGaugeMax(max);
  if (visible >= 0)
    window.SetGaugeVisible(visible == 1);
  if (position >= 0)
    window.SetGaugePosition(position);
}

// Runs the work on another thread while this one feeds the window, and returns only after the work
// has ended. That is what lets the job use this function's locals by reference.
void SenderWindow::RunSend(SendFeed &feed, const std::function<void(ProgressSink &)> &work) {
  ProgressState state;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
  const auto job = [&] {
    try {
      work(state);
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is carried over and
      // thrown again in the waiting thread.
      failure = std::current_exception();
    }
  };
  const auto finished = [&] {
    // Notifying under the lock keeps the waiting side from seeing done, returning and destroying
    // the condition variable while it is still in use here.
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
  };
  std::thread extra;
  if (!TransferThread::instance().Run(job, finished))
    // The kept thread is busy with another send (one started from this window's log).
    extra = std::thread([&] {
      job();
      finished();
    });
  // Sends can nest, so the outer send's state is remembered and put back before this one's goes
  // out of scope.
  ProgressState *const outer = std::exchange(m_running, &state);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      // Wakes at the end of the work or after 40 ms, whichever is first. A spurious wake-up only
      // means an early handover, as done is tested again under the lock.
      ended.wait_for(lock, std::chrono::milliseconds(kHandoverMs));
      // The window may start another send from here (a log line's handler): not under the lock.
      lock.unlock();
      feed.HandTo(*this);
      lock.lock();
    }
  }
  if (extra.joinable())
    extra.join();
  m_running = outer;
  // Lines logged between the last handover and the end of the work are still in the feed; they are
  // shown before a failure is thrown.
  feed.HandTo(*this);
  if (failure)
    std::rethrow_exception(failure);
}

// False means that the user declined or that there is nobody to send to. Failures of the transfer
// are thrown as MailError or MailOutcomeUnknown.
bool SendEmail(TEmailMetaData &record) {
  // A record may be sent again, so the mark of an earlier attempt is cleared.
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
  // Declared after the transport, so it runs while the transport is still alive, on exceptions
  // too. The abort handler refers to the transport and must be gone before it is.
  const auto closeWindow = qScopeGuard([&] {
    smtp.Disconnect();
    window->SetAbortHandler({});
    window->Close();
  });
  // Both modules a send needs, the transport's first, before anything is built.
  if (QString problem; !LoadCurlApi(&problem))
    throw MailError(problem);
  MimeMessage message = mail::BuildMessage(record);
  const int bcc = int(mail::Addresses(message, mail::AddressKind::Bcc).size());
  window->SetGaugeMax(message.ToBytes(BccHeader::Hidden).size());
  bool split = false;
  // Only Bcc is counted, because only Bcc is divided. With a limit of 95, the question comes at 95
  // addresses and not at 94.
  if (bcc >= groupSize)
    split = messageDlg(QStringLiteral("You are sending an email to more people (%1) than the maximum recommend "
                                      "limit (%2), Vendara can automatically split this email up, would you like "
                                      "to do this (recommended)")
                           .arg(bcc)
                           .arg(groupSize),
                       MsgType::Warning, YesNo) == Yes;
  if (split)
    window->AddLog(QStringLiteral("Too many recipients, will split into multiple emails"));
  SendFeed feed;
  mail::BatchResult sent;
  // A group size of 0 tells SendBatch to send the message whole.
  window->RunSend(feed, [&](ProgressSink &progress) {
    sent = mail::SendBatch(smtp, message, split ? groupSize : 0, feed, progress);
  });
  // The record names whom the mail went to: the caller notes only those.
  for (const QString &address : std::as_const(sent.removed))
    for (QStringList *kept : {&record.ToList, &record.CcList, &record.BccList})
      removeFromRecord(*kept, address);
  if (!sent.ok()) {
    // Kept apart from a plain failure because the mail may have been delivered, and sending it
    // again could produce duplicates.
    if (sent.failure.Outcome == mail::SmtpResult::Unknown) {
      record.OutcomeUnknown = true;
      throw MailOutcomeUnknown(mail::BatchFailureText(sent));
    }
    throw MailError(mail::BatchFailureText(sent));
  }
  // The connection ends before the refusals are shown, so it is not held open while the user reads
  // them.
  smtp.Disconnect();
  if (!sent.refusals.isEmpty())
    window->ShowErrors(mail::ErrorListText(sent.refusals));
  return true;
}

// Transfer failures and MailError come back as false with the text in error, which is left alone
// on success.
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
    r = mail::SendThroughWindow(smtp, *window, message);
  } catch (const MailError &e) {
    r.Error = e.Text();
  }
  smtp.Disconnect();
  window->SetAbortHandler({});
  window->Close();
  if (!r.ok()) {
    error = r.Error;
    return false;
  }
  return true;
}

namespace mail {

// An empty setting matches no host, not even an empty one. Blanks around the names and their case
// are ignored.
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

// Takes away the first match only and tells whether the list became shorter; SendBatch relies on
// that answer to end its retries.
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
  SendFeed feed;
  SmtpResult result;
  window.RunSend(feed, [&](ProgressSink &progress) {
    // Catches an abort that came before the work got its turn, so no connection is tried.
    if (progress.cancelled()) {
      result.Outcome = SmtpResult::Aborted;
      result.Error = QStringLiteral("Sending was aborted");
      return;
    }
    result = sendMessage(smtp, feed, message);
  });
  return result;
}

BatchResult SendBatch(SmtpTransport &smtp, MimeMessage &message, int groupSize, SendFeed &feed,
                      ProgressSink &progress) {
  BatchResult out;
  // These copies last for the whole batch: an address refused in one group stays out of To and Cc
  // for the later ones.
  QList<Mailbox> to = Addresses(message, AddressKind::To);
  QList<Mailbox> cc = Addresses(message, AddressKind::Cc);
  QList<Mailbox> work = Addresses(message, AddressKind::Bcc);
  const auto stopped = [&] {
    if (!progress.cancelled())
      return false;
    out.cancelled = true;
    return true;
  };
  // Sent whole, a refused recipient is not removed and retried; the refusal becomes the batch's
  // failure.
  if (groupSize <= 0) {
    out.total = 1;
    progress.report(0, 1);
    if (stopped())
      return out;
    out.failure = sendMessage(smtp, feed, message);
    if (out.failure.ok())
      progress.report(++out.sent, 1);
    return out;
  }
  // Rounds up: 200 addresses in groups of 95 give (200 + 94) / 95 = 3, that is 95, 95 and 10.
  out.total = int((work.size() + groupSize - 1) / groupSize);
  int group = 0;
  while (!work.isEmpty()) {
    // mid() stops at the end of the list, so the last group may be short, and its real size is
    // what is removed.
    QList<Mailbox> groupBcc = work.mid(0, groupSize);
    work.remove(0, groupBcc.size());
    ++group;
    progress.report(out.sent, out.total, QStringLiteral("Sending Group ") + QString::number(group));
    if (stopped())
      return out;
    feed.Log(QStringLiteral("Sending Group ") + QString::number(group));
    // Each refusal takes one listed address away, so this ends.
    while (!(to.isEmpty() && cc.isEmpty() && groupBcc.isEmpty())) {
      // To and Cc go with each group, so those recipients get one copy per group.
      setRecipients(message, to, cc, groupBcc);
      const SmtpResult r = sendMessage(smtp, feed, message);
      if (r.ok()) {
        ++out.sent;
        break;
      }
      // Both the outcome and the text must point to a refused recipient. Anything else ends the
      // batch, with the groups sent so far still counted.
      if (r.Outcome != SmtpResult::RecipientRefused || !IsRecipientRejection(r.Error)) {
        out.failure = r;
        return out;
      }
      out.refusals << r.Error;
      const QString address = AddressInError(r.Error);
      bool removed = false;
      // The address is taken from each list that holds it, or the next attempt would be refused
      // for it again. It is recorded once per list.
      for (QList<Mailbox> *list : {&to, &cc, &groupBcc})
        if (RemoveAddress(*list, address)) {
          removed = true;
          out.removed << address;
          feed.Log(
              QStringLiteral("Invalid Email Address %1, Removed from recipient list - sending again").arg(address));
        }
      // If the refused address is in no list, another attempt would be the same as this one and
      // the loop would not end.
      if (!removed) {
        out.failure = r;
        return out;
      }
      if (stopped())
        return out;
    }
  }
  // A group that lost all its addresses is passed over, so sent can end below total.
  progress.report(out.sent, out.total);
  // Set explicitly, because the result of a group that went through is not stored above.
  out.failure.Outcome = SmtpResult::Sent;
  return out;
}

// The count is added only for a split send, for example "1 of 3 emails were sent before sending
// stopped".
QString BatchFailureText(const BatchResult &result) {
  QString text = result.cancelled ? QStringLiteral("Sending was aborted") : result.failure.Error;
  if (result.total > 1)
    text += QStringLiteral("\n%1 of %2 emails were sent before sending stopped").arg(result.sent).arg(result.total);
  return text;
}

QString ErrorListText(const QStringList &errors) {
  return QStringList{QStringLiteral("The following Errors occured"),
                     QStringLiteral("Note: This window can remain open while you track down any invalid recipients")}
             .join(u'\n') +
         u'\n' + errors.join(u'\n');
}

}  // namespace mail
}  // namespace kivo
