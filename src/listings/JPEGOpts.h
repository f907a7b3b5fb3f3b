// "JPEG Options": the workstation's JPEG quality and progressive setting, shown and stored
// through GetJPGQuality / SetJPGQuality and GetJPGProgressive / SetJPGProgressive.
//
// The quality bar runs from 10, the lowest quality SetJPGQuality keeps, so no value the user can
// pick is silently dropped.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TJPEGOpts;
}

class QCheckBox;
class QLabel;
class QSlider;

namespace kivo {

class TJPEGOpts : public QDialog {
  Q_OBJECT
public:
  explicit TJPEGOpts(QWidget *parent = nullptr);
  ~TJPEGOpts() override;

protected:
  void showEvent(QShowEvent *event) override;
  void accept() override;

private:
  std::unique_ptr<Ui::TJPEGOpts> ui;
  QSlider *TrackBar1;
  QLabel *Label2;
  QCheckBox *PEnc;
};

extern QPointer<TJPEGOpts> JPEGOpts;
// Shows "JPEG Options" modally; true when OK stored the choice.
bool ShowJPEGOpts();

}  // namespace kivo
