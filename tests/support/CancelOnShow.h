// Clicks the Cancel of the cancellable please-wait window as it shows, and keeps the captions of
// the windows it cancelled: for a test that a long job stops at a cancel.
//
//   kivo::test::CancelOnShow cancel;      // watches every window while it lives
//   button->click();                      // the job starts, its window shows and is cancelled
//   EXPECT_EQ(cancel.Seen, QStringList{"Resizing Images"});
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace kivo::test {

class CancelOnShow : public QObject {
public:
  CancelOnShow() { qApp->installEventFilter(this); }
  ~CancelOnShow() override { qApp->removeEventFilter(this); }
  CancelOnShow(const CancelOnShow &) = delete;
  CancelOnShow &operator=(const CancelOnShow &) = delete;

  QStringList Seen;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Show || !watched->inherits("kivo::TfPleaseWaitCancel"))
      return false;
    auto *window = static_cast<QWidget *>(watched);
    if (auto *cancel = window->findChild<QAbstractButton *>(QStringLiteral("bbCancel"))) {
      Seen << window->windowTitle();
      cancel->click();
    }
    return false;
  }
};

}  // namespace kivo::test
