// The Image Manager.
#include "listings/IMan.h"

#include "ui_IMan.h"

#include "common/Dialogs.h"
#include "data/listings/ImageManagerRules.h"
#include "imaging/IProcessing.h"
#include "imaging/Quantize.h"
#include "listings/Adjuster.h"
#include "listings/Converts.h"
#include "listings/IManSave.h"
#include "listings/JPEGOpts.h"
#include "listings/frmResize.h"
#include "ui/UsefulUi.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include <exception>

namespace kivo {

// Works on one picture held in memory: buttons load, turn, resize, recolour or replace it, and the
// window is redrawn after each. ShowImageManager uses a kept form, so Execute first resets the
// state left by the previous call. The picture buttons run through guarded, which reports errors
// and refreshes the display. Files are written only by save and saveAs, which set m_saved, the
// result of Execute; saveAs also changes the picture name handed back to the caller.
QPointer<TIMan> IMan;

TIMan::TIMan(QWidget *parent) : QDialog(parent), ui(new Ui::TIMan) {
  ui->setupUi(this);
  // These members have no default values and are used throughout the class, so they are set
  // straight after setupUi has created the widgets.
  ScrollBox1 = ui->ScrollBox1;
  FastIMG1 = ui->FastIMG1;
  lRes = ui->lRes;
  lBitDepth = ui->lBitDepth;
  lPath = ui->lPath;
  flbFiles = ui->flbFiles;
  LoadFromFile = ui->LoadFromFile;
  bbSave = ui->bbSave;
  bbSaveAs = ui->bbSaveAs;
  bbRotate = ui->bbRotate;
  BRescale = ui->BRescale;
  bbNColours = ui->bbNColours;
  bbColour = ui->bbColour;
  BJpegOpts = ui->BJpegOpts;
  BUndo = ui->BUndo;
  // There is no undo: every action replaces the picture (BUndo stays disabled).
  connect(LoadFromFile, &QPushButton::clicked, this, [this] { guarded([this] { browse(); }); });
  connect(bbSave, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
  connect(bbSaveAs, &QPushButton::clicked, this, [this] { guarded([this] { saveAs(); }); });
  connect(bbRotate, &QPushButton::clicked, this, [this] { guarded([this] { rotate(); }); });
  connect(BRescale, &QPushButton::clicked, this, [this] { guarded([this] { rescale(); }); });
  connect(bbNColours, &QPushButton::clicked, this, [this] { guarded([this] { numberOfColours(); }); });
  connect(bbColour, &QPushButton::clicked, this, [this] { guarded([this] { colour(); }); });
  connect(BJpegOpts, &QPushButton::clicked, this, [] { ShowJPEGOpts(); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

TIMan::~TIMan() = default;

// The refresh follows success and failure alike, so actions need not redraw for themselves. Only
// exceptions derived from std::exception are caught.
void TIMan::guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok, windowTitle());
  }
  refreshDisplay();
}

// Loads into a local first: when the file cannot be read, the picture already open stays as it
// was.
bool TIMan::loadPicture(const QString &file) {
  QString error;
  DepthImage loaded = LoadManagerPicture(file, error);
  if (loaded.isNull()) {
    messageDlg(error, MsgType::Error, Ok, windowTitle());
    return false;
  }
  m_picture = std::move(loaded);
  return true;
}

void TIMan::refreshDisplay() {
  lRes->setText(QStringLiteral("%1 x %2").arg(m_picture.width()).arg(m_picture.height()));
  lBitDepth->setText(m_picture.isNull() ? QString() : QString::number(m_picture.bitsPerPixel()));
  // With folder "/Pics/" and name "A00012" the label reads "/pics/a00012.*". Lower case is for the
  // label only; the file list is given the folder and name unchanged.
  const QString mask = m_pictureName + QStringLiteral(".*");
  lPath->setText((m_folder + mask).toLower());
  flbFiles->clear();
  flbFiles->addItems(PictureFilesOf(m_folder, m_pictureName));
  FastIMG1->setPixmap(m_picture.isNull() ? QPixmap() : QPixmap::fromImage(m_picture.image));
  FastIMG1->adjustSize();
  // save and saveAs do not test for a missing picture themselves; disabling their buttons is what
  // keeps them from running without one.
  const bool hasPicture = m_picture.width() > 0 && m_picture.height() > 0;
  bbSave->setEnabled(hasPicture);
  bbSaveAs->setEnabled(hasPicture);
}

bool TIMan::Execute(const QString &file, QString &pictureName, const QString &folder) {
  m_picture = DepthImage();
  // Targets are made by joining folder and name, so "C:/Pics" becomes "C:/Pics/". An empty folder
  // stays empty, since adding a slash would turn it into the root.
  m_folder = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  m_pictureName = pictureName;
  m_saved = false;
  // A failed load is reported, but the window still opens, without a picture, and another file can
  // be browsed for.
  if (!file.isEmpty())
    loadPicture(file);
  refreshDisplay();
  exec();
  if (m_pictureName != pictureName)
    pictureName = m_pictureName;
  return m_saved;
}

// Starts in the record's folder. Only the picture changes, not m_pictureName, so Save then writes
// the opened picture under the record's name.
void TIMan::browse() {
  QString file = m_folder;
  if (openFileName(QStringLiteral("Open Picture"), ImageManagerOpenFilter(), file))
    loadPicture(file);
}

// The name is checked before the file type is asked for, so the user does not answer a question
// whose answer cannot be used.
void TIMan::save() {
  const QString problem = PictureNameProblem(m_pictureName);
  if (m_pictureName.isEmpty() || !problem.isEmpty()) {
    messageDlg(
        m_pictureName.isEmpty() ? QStringLiteral("There is no picture name to save under: use Save As.") : problem,
        MsgType::Warning, Ok, windowTitle());
    return;
  }
  const TIManSave::Choice choice = ShowIManSave();
  if (choice == TIManSave::Cancelled)
    return;
  const bool bitmap = choice == TIManSave::Bitmap;
  const QString target = SaveTarget(m_folder, m_pictureName, bitmap);
  if (QFileInfo::exists(target) &&
      messageDlg(QStringLiteral("File Exists, Overwrite?"), MsgType::Confirmation, YesNo, windowTitle()) != Yes)
    return;  // nothing written: not counted as saved
  WriteManagerPicture(m_picture, target, bitmap ? ManagerFileKind::Bmp : ManagerFileKind::Jpeg, SetJPGOpts());
  // Set after the write, so an exception there does not count as a save. Once true it stays true
  // for the rest of the call.
  m_saved = true;
}

void TIMan::saveAs() {
  QString file = m_folder + m_pictureName;
  if (!saveFileName(QStringLiteral("Save Picture As"), ImageManagerSaveFilter(), file))
    return;
  QString target;
  // Fills in target, the name really written, along with the kind, which decides the format.
  const ManagerFileKind kind = SaveAsKind(file, target);
  if (kind == ManagerFileKind::Refused) {
    messageDlg(RefusedSaveAsMessage(file), MsgType::Warning, Ok, windowTitle());
    return;
  }
  // The file dialog asked about the name as typed; a name that got ".jpg" here was not asked about.
  if (target != file && QFileInfo::exists(target) &&
      messageDlg(QStringLiteral("File Exists, Overwrite?"), MsgType::Confirmation, YesNo, windowTitle()) != Yes)
    return;
  WriteManagerPicture(m_picture, target, kind, SetJPGOpts());
  m_saved = true;
  // Drops the folder and the last extension only: "A00012.b.jpg" gives "A00012.b". Later saves in
  // this window use the new name.
  m_pictureName = QFileInfo(target).completeBaseName();
}

void TIMan::rotate() {
  if (m_picture.isNull())
    return;
  // Pictures of 1 or 4 bits per pixel are turned away with a message; 8 bits and more go on.
  if (m_picture.bitsPerPixel() <= 4) {
    messageDlg(QStringLiteral("Rotate90 only works with Bpp > 4"), MsgType::Information, Ok, windowTitle());
    return;
  }
  m_picture = Rotate90(m_picture);
}

void TIMan::rescale() {
  if (m_picture.isNull())
    return;
  if (m_picture.bitsPerPixel() <= 4) {
    messageDlg(QStringLiteral("Resize only works with Bpp > 4"), MsgType::Information, Ok, windowTitle());
    return;
  }
  int width = 0, height = 0;
  ResampleKind kind = ResampleKind::Bilinear;
  if (!CheckAndCreateForm(frmResize)->Execute(m_picture.width(), m_picture.height(), width, height, kind))
    return;
  // Created after the dialog has closed, so the wait cursor covers only the calculation and ends
  // with the method.
  ScopedWaitCursor wait;
  m_picture = Resize(m_picture, width, height, kind);
}

void TIMan::numberOfColours() {
  if (m_picture.isNull())
    return;
  ConverterChoice choice;
  if (!CheckAndCreateForm(Converts)->Execute(choice))
    return;
  ScopedWaitCursor wait;
  // Converts the picture as it now stands, so colours lost in an earlier conversion do not come
  // back by choosing more.
  m_picture = ConvertDepth(m_picture, choice.layout, choice.colours, choice.greyScale, choice.dither);
}

void TIMan::colour() {
  if (m_picture.isNull())
    return;
  // The Adjuster gets a callback so that it can have this window redrawn while it is still open;
  // guarded refreshes once more at the end.
  CheckAndCreateForm(Adjuster)->Execute(m_picture, [this] { refreshDisplay(); });
}

bool ShowImageManager(const QString &file, QString &pictureName, const QString &folder) {
  return CheckAndCreateForm(IMan)->Execute(file, pictureName, folder);
}

}  // namespace kivo

#include "moc_IMan.cpp"
