// The base of most screens: window geometry kept per workstation in "Screen.ini", and the
// tables the form owns opened on show and saved and closed on close.
#pragma once

#include "common/KivoINIFile.h"

#include <QDialog>
#include <QMainWindow>

#include <QList>
#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

class QTimer;

namespace kivo {

class IniFile;

// Where a window's frame may lie: `frame` moved (and, when it is larger, shrunk) into the available
// area of the screen it overlaps most, or of the nearest screen when it overlaps none; unchanged
// without screens. Available areas leave out the desktop's panels.
QRect FitFrameOnScreens(const QRect &frame, const QList<QRect> &available);

// What both base forms share, working on the window it is given; each form derives from it, so
// these are the forms' own public functions.
//
// Geometry lives in "Screen.ini" (ScreenIniFileName() of common/KivoINIFile.h, the workstation's
// config folder), section "Forms", keys "<caption>Height", "<caption>Width" (the window's inside),
// "<caption>Top" and "<caption>Left" (the outer corner of its frame): read under the caption the
// window has when it is created, written under the caption it has when it is destroyed, and only
// while the window is in its normal state (a maximised or minimised window keeps what was stored
// before). Forms with the same caption share one set of keys. A missing or unreadable file gives
// the design-time geometry and is never reported; a window with no stored place is placed by the
// window manager. Once shown, the frame comes back exactly where it was stored, and is kept on a
// screen (FitFrameOnScreens), whatever frame the window manager gave it.
class StdFormCore {
public:
  explicit StdFormCore(QWidget *window);
  ~StdFormCore();
  StdFormCore(const StdFormCore &) = delete;
  StdFormCore &operator=(const StdFormCore &) = delete;

  void FormCreate();   // opens "Screen.ini" and restores the geometry; once per form
  void FormDestroy();  // stores the geometry and lets go of the file; once per form
  // The form's own tables are the kivo::db::Table objects whose parent is the form; tables of
  // data modules and other datasets are never touched.
  // FormShow opens every own table not open yet; a table that cannot be opened raises DbError.
  void FormShow();
  // FormClose posts every own table in edit or insert, then closes them all. A post that fails
  // raises DbError (or returns false when a before-post rule aborted it) and the tables stay
  // open, so the user stays on the form with the edit intact.
  bool FormClose();
  // Descendants that change their caption call SaveGeometry first to keep the old caption's
  // geometry, and LoadGeometry after to take up the new one's.
  void LoadGeometry();
  void SaveGeometry();
  bool created() const { return created_; }

protected:
  // Called from the forms' show events: once the window manager has framed the window, its
  // frame is put where it was stored and onto a screen.
  void placeAfterShow();
  // Called from the forms' hide events: a form hidden and shown again in the same run comes back
  // where it was hidden, not where it was when the run began; the place is stored at once.
  void rememberPlace();
  // FormShow and FormClose for the show and close events of both forms, where nothing may be
  // thrown: an engine error is shown to the user. False when the own tables did not open (the
  // form then closes again), or did not post (the form stays open).
  bool showing();
  bool closing();

private:
  void placeFrame(QRect frame);
  void placeFramed();

  QWidget *window_;
  std::unique_ptr<IniFile> ini_;
  std::optional<QPoint> storedCorner_;  // where the frame's corner belongs, when stored
  std::unique_ptr<QTimer> placing_;
  int placingTicks_ = 0;
  bool created_ = false;
  bool destroyed_ = false;
};

// The dialog form base. A descendant sets up its .ui in its constructor and then calls
// FormCreate() so the geometry is read under its own caption; a form that does not is given its
// geometry just before it is first shown. The geometry is stored when the form is destroyed.
// Own tables open when the form is shown; a table that fails to open is reported and the form
// closes again. Accept, reject and the close button post and close them first; when that fails
// the error is reported and the form stays open.
class TStdForm : public QDialog, public StdFormCore {
  Q_OBJECT
public:
  explicit TStdForm(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
  ~TStdForm() override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void done(int result) override;
};

// The same for the forms that are main windows (the main menu).
class TStdMainForm : public QMainWindow, public StdFormCore {
  Q_OBJECT
public:
  explicit TStdMainForm(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
  ~TStdMainForm() override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
};

}  // namespace kivo
