// "Add On Images": pictures and lines of text laid over a photo, moved and resized with the mouse,
// and written back over the photo file.
//
//   ShowImageCombiner(picturesRoot + "A100.jpg");   // modal; the file is rewritten on "Save"
//
// The overlays are saved in the order they were added, whatever their order on the screen.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>

#include <memory>
#include <vector>

namespace Ui {
class TfImageCombiner;
}

namespace kivo {

class TBorderImage;

class TfImageCombiner : public QDialog {
  Q_OBJECT
public:
  explicit TfImageCombiner(QWidget *parent = nullptr);
  ~TfImageCombiner() override;

  // Loads the photo; false (after saying why) when it cannot be read.
  bool LoadPhoto(const QString &fileName);
  // Adds an overlay at the top of the list; `name` is the entry's text.
  TBorderImage *AddOverlay(const QImage &picture, const QString &name);
  // The overlays in the order they were added.
  const std::vector<TBorderImage *> &overlays() const { return m_addOrder; }

private:
  void guarded(const std::function<void()> &action);
  void newPicture();
  void addText();
  void deleteSelected();
  void sendToBack();
  void bringToFront();
  void save();
  void showBounds(TBorderImage *overlay);
  TBorderImage *selectedOverlay() const;
  void selectOverlay(TBorderImage *overlay);
  void updateButtons();

  std::unique_ptr<Ui::TfImageCombiner> ui;
  QString m_fileName;
  QImage m_photo;
  QFont m_font;
  std::vector<TBorderImage *> m_addOrder;
};

extern QPointer<TfImageCombiner> fImageCombiner;
// Creates "Add On Images" on the photo file, shows it modally and frees it.
void ShowImageCombiner(const QString &fileName);

}  // namespace kivo
