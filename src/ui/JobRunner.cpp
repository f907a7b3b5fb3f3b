// The job runner: a worker thread and a local event loop, or the GUI thread letting events through.
#include "ui/JobRunner.h"

#include "db/Connection.h"
#include "ui/PleaseWaitCancel.h"
#include "ui/plsWait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <vector>

namespace kivo {

namespace {

// A window shows a report at most this often.
constexpr qint64 kShowEveryMs = 50;

// The runner's sink: tells its owner of each change, on the reporting thread.
class RunnerProgress final : public ProgressState {
public:
  std::function<void()> onChange;

protected:
  void changed() override {
    if (onChange)
      onChange();
  }
};

// While the job runs: the view's window shown modal (unless its owner already shows it), its
// Cancel buttons, close box and Escape cancelling the sink instead of closing it; all put back
// when the job ends.
class WindowWatch final : public QObject {
public:
  WindowWatch(const JobView &view, ProgressState &progress) : m_window(view.window), m_progress(progress) {
    for (QAbstractButton *button : view.cancelButtons)
      if (button)
        m_connections.push_back(
            QObject::connect(button, &QAbstractButton::clicked, this, [this] { m_progress.cancel(); }));
    if (!m_window)
      return;
    m_window->installEventFilter(this);
    m_shownHere = !m_window->isVisible();
    if (m_shownHere) {
      m_modality = m_window->windowModality();
      m_window->setWindowModality(Qt::ApplicationModal);
      m_window->show();
      m_window->raise();
      m_window->activateWindow();
    }
  }
  ~WindowWatch() override {
    for (const QMetaObject::Connection &c : m_connections)
      QObject::disconnect(c);
    if (!m_window)
      return;
    m_window->removeEventFilter(this);
    if (m_shownHere) {
      m_window->hide();
      m_window->setWindowModality(m_modality);
    }
  }
  WindowWatch(const WindowWatch &) = delete;
  WindowWatch &operator=(const WindowWatch &) = delete;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != m_window)
      return false;
    if (event->type() == QEvent::Close) {
      event->ignore();
      m_progress.cancel();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      const auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        m_progress.cancel();
        return true;
      }
    }
    return false;
  }

private:
  QPointer<QWidget> m_window;
  ProgressState &m_progress;
  std::vector<QMetaObject::Connection> m_connections;
  bool m_shownHere = false;
  Qt::WindowModality m_modality = Qt::NonModal;
};

// Carries the worker's reports to the view on the GUI thread: one queued call while none is
// waiting, shown at most every kShowEveryMs, always the latest report.
class ReportCarrier final : public QObject {
public:
  ReportCarrier(const JobView &view, const ProgressState &progress) : m_view(view), m_progress(progress) {
    m_delay.setSingleShot(true);
    QObject::connect(&m_delay, &QTimer::timeout, this, [this] { showNow(); });
  }

  // Any thread.
  void request() {
    if (m_pending.exchange(true, std::memory_order_acq_rel))
      return;
    QMetaObject::invokeMethod(
        this, [this] { arrived(); }, Qt::QueuedConnection);
  }

  // The job has ended: its last report, shown now.
  void finish() {
    m_delay.stop();
    showNow();
  }

private:
  void arrived() {
    const qint64 wait = m_shown.isValid() ? kShowEveryMs - m_shown.elapsed() : 0;
    if (wait <= 0)
      showNow();
    else if (!m_delay.isActive())
      m_delay.start(static_cast<int>(wait));
  }
  void showNow() {
    // Cleared first: a report made while the view paints asks for the next call.
    m_pending.store(false, std::memory_order_release);
    m_shown.start();
    if (m_view.show)
      m_view.show(m_progress.snapshot());
  }

  const JobView &m_view;
  const ProgressState &m_progress;
  std::atomic<bool> m_pending{false};
  QElapsedTimer m_shown;
  QTimer m_delay;
};

JobEnd endOf(const ProgressState &progress) { return progress.cancelled() ? JobEnd::Cancelled : JobEnd::Finished; }

}  // namespace

JobEnd runJob(const JobView &view, const Job &job) {
  RunnerProgress progress;
  ReportCarrier carrier(view, progress);
  progress.onChange = [&carrier] { carrier.request(); };
  std::exception_ptr failure;
  {
    WindowWatch watch(view, progress);
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
      try {
        job(progress);
      } catch (...) {
        failure = std::current_exception();
      }
      // The job's connections were this thread's own: closed before it ends, so none is left
      // behind under a thread that no longer exists.
      try {
        db::closeConnections();
      } catch (const std::exception &e) {
        qWarning("Closing a job's database connections failed: %s", e.what());
      }
    }));
    worker->setObjectName(QStringLiteral("kivo-job"));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    // Without a window nothing tells the user to wait: their input waits with the job.
    if (!worker->isFinished())
      loop.exec(view.window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    carrier.finish();
  }
  if (failure)
    std::rethrow_exception(failure);
  return endOf(progress);
}

JobEnd runJobHere(const JobView &view, const Job &job) {
  RunnerProgress progress;
  QElapsedTimer shown;
  const auto showAndPump = [&] {
    shown.start();
    if (view.show)
      view.show(progress.snapshot());
    QCoreApplication::processEvents();
  };
  progress.onChange = [&] {
    if (!shown.isValid() || shown.elapsed() >= kShowEveryMs)
      showAndPump();
  };
  {
    WindowWatch watch(view, progress);
    QCoreApplication::processEvents();  // the window painted before the work begins
    job(progress);
    if (view.show)
      view.show(progress.snapshot());
  }
  return endOf(progress);
}

JobView pleaseWaitView(const QString &caption) {
  auto *window = new TfPleaseWaitCancel();
  window->Prepare(caption, 0);
  JobView view;
  view.ownedWindow.reset(window);
  view.window = window;
  const QPointer<TfPleaseWaitCancel> shown(window);
  view.show = [shown](const ProgressState::Snapshot &s) {
    if (shown)
      shown->ShowReport(s.done, s.total, s.text);
  };
  if (auto *cancel = window->findChild<QPushButton *>(QStringLiteral("bbCancel")))
    view.cancelButtons << cancel;
  return view;
}

JobView plainPleaseWaitView(const QString &caption) {
  auto *window = new TPleaseWait();
  window->setWindowTitle(caption.isEmpty() ? QStringLiteral("Please Wait . . . ") : caption);
  JobView view;
  view.ownedWindow.reset(window);
  view.window = window;
  const QPointer<TPleaseWait> shown(window);
  view.show = [shown](const ProgressState::Snapshot &s) {
    if (shown)
      shown->ShowReport(s.done, s.total);
  };
  return view;
}

}  // namespace kivo
