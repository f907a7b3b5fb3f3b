// "Rolling Pictures": every picture of a folder full screen, one after another, each change an
// animated transition. Settings per caller group in "RollingPictures.ini" in the user's config
// folder ("MainMenu" for the main menu and report preview, "RollingPictures" for Listing Enquiry,
// the Gallery and sales history).
//
//   PictureShowFromDirectory(mediaFolder, "RollingPictures");   // modal; Esc ends it
//
// The show starts at the second file of the folder (the first comes last in each cycle). Only the
// picture shown and the next one are held, each decoded at about the screen's size.
#pragma once

#include "common/IniFile.h"
#include "data/listings/RollingPictureRules.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TfRollingPictures;
}

class QMenu;
class QTimer;

namespace kivo {

class TPicShow;

class TfRollingPictures : public QDialog {
  Q_OBJECT
public:
  explicit TfRollingPictures(const QString &section, QWidget *parent = nullptr);
  ~TfRollingPictures() override;

  // Lists the folder's picture files; warns and keeps the previous list when it has none.
  bool LoadFolder(const QString &folder);
  // Current moves on one (wrapping) and that file becomes the component's next picture.
  void LoadNextPicture();
  // The timer's tick, a double click and Space: the transition to the loaded picture.
  void ShowNextPicture();
  // Switches the change timer on or off as the show's state asks.
  void ArmTimer();
  // "Save Settings".
  void SaveSettings();

  int Current() const { return m_current; }
  QString Folder() const { return m_folder; }
  const QStringList &files() const { return m_files; }
  TPicShow *picShow() const;
  QTimer *timer() const { return m_timer; }
  QMenu *popupMenu() const { return m_popup; }
  // The generator of random styles (answers 0..n-1); tests fix it.
  void setRandom(std::function<int(int)> random) { m_random = std::move(random); }

public slots:
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void transitionComplete();
  void selectFolder();
  void styleModeChosen();
  void customDraw(QPainter &painter, int progress);
  StyleMode styleMode() const;
  void buildPopupMenu();

  std::unique_ptr<Ui::TfRollingPictures> ui;
  QString m_section;
  IniFile m_ini;
  QString m_folder;  // with a trailing "/"
  QStringList m_files;
  int m_current = 0;
  QTimer *m_timer = nullptr;
  QMenu *m_popup = nullptr;
  std::function<int(int)> m_random;
};

extern QPointer<TfRollingPictures> fRollingPictures;
// Shows the pictures of `folder` with the settings of `section`, modally, and frees the form.
void PictureShowFromDirectory(const QString &folder, const QString &section);

}  // namespace kivo
