// Drives the next modal window of a GUI test: waits for it to come up, then acts on it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace kivo::test {

// Calls `act` with the active modal widget as soon as one is up (polled from the event loop that
// the modal dialog runs). Gives up with a test failure after `timeoutMs`, so a prompt that never
// appears cannot leave the timer behind.
inline void whenModal(std::function<void(QWidget *)> act, int timeoutMs = 5000) {
  auto *timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, waited, timeoutMs] {
    if (QWidget *w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(w);
      return;
    }
    *waited += timer->interval();
    if (*waited >= timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "No modal window appeared";
    }
  });
  timer->start();
}

}  // namespace kivo::test
