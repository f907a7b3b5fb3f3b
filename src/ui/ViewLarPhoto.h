// The large-photo viewer: one picture file in a big window, fitted or at its natural size.
#pragma once

#include "ui/KivostdForm.h"

#include <QImage>
#include <QPointer>

#include <memory>

namespace Ui {
class TViewLargePhoto;
}

namespace kivo {

class TViewLargePhoto : public TStdForm {
  Q_OBJECT
public:
  explicit TViewLargePhoto(QWidget *parent = nullptr);
  ~TViewLargePhoto() override;

  // Loads the file into Photo and shows its name and size; false when it cannot be shown.
  bool LoadPhoto(const QString &fileName);
  // Fitted into the scroll box keeping the picture's proportions, or at its natural size.
  bool Stretch() const { return m_stretch; }
  void SetStretch(bool on);
  // Places Photo for the current mode and the scroll box's size.
  void LayoutPhoto();
  const QImage &Picture() const { return m_picture; }

  Ui::TViewLargePhoto *ui() const { return m_ui.get(); }

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  std::unique_ptr<Ui::TViewLargePhoto> m_ui;
  QImage m_picture;
  bool m_stretch = true;
};

// The viewer form, created on first use and kept for later calls.
extern QPointer<TViewLargePhoto> ViewLargePhoto;

// Shows the picture file modally in the given window state (callers ask for maximised); nothing
// is shown when the file does not exist. A file that cannot be read is reported.
void ShowLargePhoto(const QString &fileName, Qt::WindowState state = Qt::WindowMaximized);

}  // namespace kivo
