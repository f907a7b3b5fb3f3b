// The simple please-wait progress window that lives for the whole run and is stepped by callers.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TPleaseWait;
}

namespace kivo {

class TPleaseWait : public QDialog {
  Q_OBJECT
public:
  explicit TPleaseWait(QWidget *parent = nullptr);
  ~TPleaseWait() override;

  // Hourglass cursor; caption = `caption` or "Please Wait . . . " when empty; shows the window
  // with its bar at 0 of `maximum`.
  void Start(int maximum, const QString &caption = QString());
  // Bar plus one, painted at once.
  void Step();
  // Default cursor back, window closed, the program's main window brought to the front.
  void Finish();

  // A job's report (the runner's plainPleaseWaitView): the bar at `done` of `total`.
  void ShowReport(qint64 done, qint64 total);

  int Position() const;
  int Maximum() const;

private:
  std::unique_ptr<Ui::TPleaseWait> ui;
  bool cursorSet_ = false;  // Start without Finish must not stack hourglasses
};

// The long-lived instance, created at start-up (CreatePleaseWait) and kept to the end.
extern TPleaseWait *PleaseWait;
TPleaseWait *CreatePleaseWait();

}  // namespace kivo
