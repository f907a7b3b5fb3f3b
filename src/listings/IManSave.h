// "Save File Type": JPEG or bitmap for the Image Manager's "Save". The form is kept between
// calls, so the last choice stays.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TIManSave;
}

class QRadioButton;
class QGroupBox;

namespace kivo {

class TIManSave : public QDialog {
  Q_OBJECT
public:
  enum Choice { Cancelled = -1, Jpeg = 0, Bitmap = 1 };
  explicit TIManSave(QWidget *parent = nullptr);
  ~TIManSave() override;
  Choice Execute();

private:
  std::unique_ptr<Ui::TIManSave> ui;
  QGroupBox *RGFileType;
  QRadioButton *rbJpeg;
  QRadioButton *rbBmp;
};

extern QPointer<TIManSave> IManSave;
// Shows "Save File Type" modally: the file type chosen, or Cancelled.
TIManSave::Choice ShowIManSave();

}  // namespace kivo
