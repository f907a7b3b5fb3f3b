// "Resize Image": the new width and height, with Keep Aspect Ratio and a percentage bar, and the
// resampling filter.
#pragma once

#include "imaging/ImageDepth.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfrmResize;
}

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace kivo {

class TfrmResize : public QDialog {
  Q_OBJECT
public:
  explicit TfrmResize(QWidget *parent = nullptr);
  ~TfrmResize() override;
  // Opens with the picture's size, the bar at 1000 and "100%"; true on OK with the new size
  // (each at least 1) and the filter.
  bool Execute(int inWidth, int inHeight, int &outWidth, int &outHeight, ResampleKind &kind);

private:
  std::unique_ptr<Ui::TfrmResize> ui;
  void widthEdited();
  void heightEdited();
  void trackMoved(int position);

  QLineEdit *eWidth;
  QLineEdit *eHeight;
  QCheckBox *btnKAR;
  QComboBox *FilterBox;
  QSlider *TrackBar1;
  QLabel *lPercent;
  int m_inWidth = 0;
  int m_inHeight = 0;
  bool m_updating = false;  // a change the dialog makes itself does not update back
};

extern QPointer<TfrmResize> frmResize;

}  // namespace kivo
