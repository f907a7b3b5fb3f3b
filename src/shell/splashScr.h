// The splash window shown while Kivo starts: what is being created and how far start-up got.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TSplashScreen;
}

namespace kivo {

// Borderless and white, 479 x 251, centred on the screen; `lInfo` says what is happening and the
// gauge `Gauge1` (0 to 100, no text) how far start-up got.
class TSplashScreen : public QWidget {
  Q_OBJECT
public:
  explicit TSplashScreen(QWidget *parent = nullptr);
  ~TSplashScreen() override;

  // Shows the text and the percentage and repaints both at once (pending events processed).
  void ShowProgress(const QString &text, int percent);

  QString InfoText() const;
  int Percent() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::unique_ptr<Ui::TSplashScreen> ui;
};

}  // namespace kivo
