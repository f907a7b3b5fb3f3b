// "Converter": the target depth, colour count, grey scale and dithering of "# of Colours".
#pragma once

#include "imaging/ImageDepth.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TConverts;
}

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollBar;

namespace kivo {

struct ConverterChoice {
  PixelLayout layout = PixelLayout::Indexed8;
  int colours = 256;
  bool greyScale = false;
  bool dither = true;
};

class TConverts : public QDialog {
  Q_OBJECT
public:
  explicit TConverts(QWidget *parent = nullptr);
  ~TConverts() override;
  // Opens at "DIB 8bpp" with 256 colours; true on OK, with the choice.
  bool Execute(ConverterChoice &choice);
  ConverterChoice choice() const;

private:
  std::unique_ptr<Ui::TConverts> ui;
  void selectFormat(int index);

  QComboBox *FormatBox;
  QScrollBar *btnColors;
  QLabel *Label2;
  QCheckBox *btnGray;
  QCheckBox *btnDither;
};

extern QPointer<TConverts> Converts;

}  // namespace kivo
