// Drives the next window of a GUI test as soon as it shows (modal dialogs, pop-ups and modeless
// windows too), polled from whatever event loop runs (a modal dialog's, a pop-up's wait loop).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace kivo::test {

// Calls `act` with what `find` returns once it returns a window. Gives up with a test failure
// naming `what` after `timeoutMs`, so a window that never appears cannot leave the timer behind.
template <class W>
void whenFound(std::function<W *()> find, std::function<void(W *)> act, int timeoutMs, const char *what) {
  auto *timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, find, act, waited, timeoutMs, what] {
    if (W *w = find()) {
      timer->stop();
      timer->deleteLater();
      act(w);
      return;
    }
    *waited += timer->interval();
    if (*waited >= timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << what;
    }
  });
  timer->start();
}

// Calls `act` with the first visible top-level window of type W; with `ready`, only once that
// holds for it.
template <class W>
void whenShown(std::function<void(W *)> act, int timeoutMs = 5000, std::function<bool(W *)> ready = {}) {
  const std::function<W *()> find = [ready]() -> W * {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *typed = dynamic_cast<W *>(w);
      if (typed && typed->isVisible() && (!ready || ready(typed)))
        return typed;
    }
    return nullptr;
  };
  whenFound<W>(find, std::move(act), timeoutMs, "No window of the expected kind appeared");
}

// Calls `act` with the active modal widget as soon as one is up.
inline void whenModal(std::function<void(QWidget *)> act, int timeoutMs = 5000) {
  whenFound<QWidget>([] { return QApplication::activeModalWidget(); }, std::move(act), timeoutMs,
                     "No modal window appeared");
}

// Calls `act` once `ready` holds, polled from whatever event loop runs. After `timeoutMs` it runs
// `act` anyway, so a window left open cannot hang the test. `verdict` is set when `act` runs (true:
// `ready` held); it must outlive that, so a test waits for it (QTest::qWaitFor) before it ends.
inline void whenReady(std::function<bool()> ready, std::function<void()> act, std::optional<bool> &verdict,
                      int timeoutMs = 10000) {
  auto *timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, ready, act, waited, timeoutMs, &verdict] {
    *waited += timer->interval();
    const bool now = ready();
    if (!now && *waited < timeoutMs)
      return;
    verdict = now;
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start();
}

}  // namespace kivo::test
