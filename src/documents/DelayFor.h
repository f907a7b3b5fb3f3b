// "Delay": the countdown between merged e-mails, in whole tenths of a second, with "Go Now!" and
// Abort.
#pragma once

#include <QDialog>

#include <memory>

class QTimer;

namespace Ui {
class TfDelay;
}

namespace kivo {

class TfDelay : public QDialog {
  Q_OBJECT
public:
  explicit TfDelay(int seconds, QWidget *parent = nullptr);
  ~TfDelay() override;

  // One tenth of a second off; below nothing the dialog ends with OK. The timer calls it every
  // 100 ms; tests call it themselves.
  void Tick();
  // The tenths still to run.
  int RemainingTenths() const { return m_tenths; }
  QTimer *Timer1 = nullptr;

private:
  void showRemaining();

  std::unique_ptr<Ui::TfDelay> ui;
  int m_tenths;
};

// The countdown for `seconds`: true when it ran out or "Go Now!" was pressed, false on Abort.
bool ShowDelay(int seconds);

}  // namespace kivo
