// The Image Manager: a record's photo opened, rotated, rescaled, reduced in colours, adjusted and
// saved back under the record's picture name as JPEG or bitmap, or under another name.
//
//   QString name = ref;
//   if (ShowImageManager(file, name, picturesFolder))   // true only when a file was written
//     refreshPhotos();                                   // `name` changed after "Save As"
//
// Every write goes through a temporary file renamed over the target, so a photo rewritten in place
// is never left half written.
#pragma once

#include "imaging/ImageDepth.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TIMan;
}

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace kivo {

class TIMan : public QDialog {
  Q_OBJECT
public:
  explicit TIMan(QWidget *parent = nullptr);
  ~TIMan() override;

  // Opens `file` (empty: no picture) for `pictureName` in `folder`, modally. True only when a
  // file was written; `pictureName` comes back changed when "Save As" wrote under another name.
  bool Execute(const QString &file, QString &pictureName, const QString &folder);

  const DepthImage &picture() const { return m_picture; }

private:
  std::unique_ptr<Ui::TIMan> ui;
  bool loadPicture(const QString &file);
  void refreshDisplay();
  // Runs an action, reporting a failure through the dialogs service instead of throwing.
  void guarded(const std::function<void()> &action);
  void browse();
  void save();
  void saveAs();
  void rotate();
  void rescale();
  void numberOfColours();
  void colour();

  QScrollArea *ScrollBox1;
  QLabel *FastIMG1;
  QLabel *lRes;
  QLabel *lBitDepth;
  QLabel *lPath;
  QListWidget *flbFiles;
  QPushButton *LoadFromFile;
  QPushButton *bbSave;
  QPushButton *bbSaveAs;
  QPushButton *bbRotate;
  QPushButton *BRescale;
  QPushButton *bbNColours;
  QPushButton *bbColour;
  QPushButton *BJpegOpts;
  QPushButton *BUndo;

  DepthImage m_picture;
  QString m_folder;       // ends in "/"
  QString m_pictureName;  // without extension
  bool m_saved = false;   // a file was written
};

extern QPointer<TIMan> IMan;
bool ShowImageManager(const QString &file, QString &pictureName, const QString &folder);

}  // namespace kivo
