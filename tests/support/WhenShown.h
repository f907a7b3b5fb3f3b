// Drives the next window of a type as soon as it shows (pop-ups and modeless windows too).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kivo::test {

// Calls `act` with the first visible top-level window of type W, polled from whatever event loop
// runs (a modal dialog's, a pop-up's wait loop); with `ready`, only once that holds for it. Fails
// the test after `timeoutMs`.
template <class W>
void whenShown(std::function<void(W *)> act, int timeoutMs = 5000, std::function<bool(W *)> ready = {}) {
  auto *timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, waited, timeoutMs, ready] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *typed = dynamic_cast<W *>(w);
      if (typed && typed->isVisible() && (!ready || ready(typed))) {
        timer->stop();
        timer->deleteLater();
        act(typed);
        return;
      }
    }
    *waited += timer->interval();
    if (*waited >= timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "No window of the expected kind appeared";
    }
  });
  timer->start();
}

}  // namespace kivo::test
