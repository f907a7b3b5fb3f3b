// "Printing Offset": the X and Y offsets in millimetres by which a contract page is moved on the
// paper fed into the printer.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfPageDelta;
}

namespace kivo {

class TfPageDelta : public QDialog {
  Q_OBJECT
public:
  explicit TfPageDelta(QWidget *parent = nullptr);
  ~TfPageDelta() override;
  void SetOffsets(double x, double y);
  double OffsetX() const { return m_x; }
  double OffsetY() const { return m_y; }

  // The number an offset edit holds (a decimal point, or the locale's decimal sign); false when it
  // holds none.
  static bool ParseOffset(const QString &text, double &value);

private:
  // OK: both edits must hold numbers; otherwise the first that does not is named, gets the focus,
  // and the form stays open with the offsets unchanged.
  void tryAccept();

  std::unique_ptr<Ui::TfPageDelta> ui;
  double m_x = 0;
  double m_y = 0;
};

// Shows the offsets and writes the edited ones back on OK; true on OK. Asked through the dialogs
// service (prompt "TfPageDelta", fields "X" and "Y").
bool ShowPageOffset(double &x, double &y);
// Shows the form for that prompt on screen; the documents subsystem's install calls this.
void registerPageDeltaForm();

}  // namespace kivo
