// The Image Manager.
#include "listings/IMan.h"

#include "common/Dialogs.h"
#include "common/IProcessing.h"
#include "common/ImageManagerRules.h"
#include "common/Quantize.h"
#include "listings/Adjuster.h"
#include "listings/Converts.h"
#include "listings/IManSave.h"
#include "listings/JPEGOpts.h"
#include "listings/frmResize.h"
#include "ui/UsefulUi.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace kivo {

QPointer<TIMan> IMan;

namespace IMan_cpp {
QPushButton *button(QWidget *parent, const char *name, const QString &text) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}
}  // namespace IMan_cpp

TIMan::TIMan(QWidget *parent) : QDialog(parent) {
  using IMan_cpp::button;
  setObjectName(QStringLiteral("IMan"));
  setWindowTitle(QStringLiteral("Image Manager"));
  resize(657, 381);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  FastIMG1 = new QLabel;
  FastIMG1->setObjectName(QStringLiteral("FastIMG1"));
  ScrollBox1->setWidget(FastIMG1);
  auto *Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(105);
  lRes = new QLabel(Panel2);
  lRes->setObjectName(QStringLiteral("lRes"));
  lBitDepth = new QLabel(Panel2);
  lBitDepth->setObjectName(QStringLiteral("lBitDepth"));
  lPath = new QLabel(Panel2);
  lPath->setObjectName(QStringLiteral("lPath"));
  flbFiles = new QListWidget(Panel2);
  flbFiles->setObjectName(QStringLiteral("flbFiles"));
  LoadFromFile = button(Panel2, "LoadFromFile", QStringLiteral("&Browse"));
  bbSave = button(Panel2, "bbSave", QStringLiteral("&Save"));
  bbSaveAs = button(Panel2, "bbSaveAs", QStringLiteral("Save &As"));
  bbRotate = button(Panel2, "bbRotate", QStringLiteral("Rotate"));
  BRescale = button(Panel2, "BRescale", QStringLiteral("Rescale"));
  bbNColours = button(Panel2, "bbNColours", QStringLiteral("# of Colours"));
  bbColour = button(Panel2, "bbColour", QStringLiteral("Colour"));
  BJpegOpts = button(Panel2, "BJpegOpts", QStringLiteral("Jpeg Options"));
  BUndo = button(Panel2, "BUndo", QStringLiteral("&Undo"));
  BUndo->setEnabled(false);  // there is no undo: every action replaces the picture
  QPushButton *bbClose = button(Panel2, "bbClose", QStringLiteral("&Close"));

  auto *info = new QGridLayout;
  info->addWidget(new QLabel(QStringLiteral("Resolution:"), Panel2), 0, 0);
  info->addWidget(lRes, 0, 1);
  info->addWidget(new QLabel(QStringLiteral("Pixel Depth:"), Panel2), 1, 0);
  info->addWidget(lBitDepth, 1, 1);
  info->addWidget(lPath, 2, 0, 1, 2);
  auto *buttons = new QGridLayout;
  QPushButton *const all[] = {LoadFromFile, bbSave,   bbSaveAs,  bbRotate, BRescale,
                              bbNColours,   bbColour, BJpegOpts, BUndo,    bbClose};
  for (int i = 0; i < 10; ++i)
    buttons->addWidget(all[i], i / 5, i % 5);
  auto *panel = new QHBoxLayout(Panel2);
  panel->addLayout(info);
  panel->addWidget(flbFiles);
  panel->addLayout(buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(ScrollBox1, 1);
  layout->addWidget(Panel2);

  connect(LoadFromFile, &QPushButton::clicked, this, [this] { guarded([this] { browse(); }); });
  connect(bbSave, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
  connect(bbSaveAs, &QPushButton::clicked, this, [this] { guarded([this] { saveAs(); }); });
  connect(bbRotate, &QPushButton::clicked, this, [this] { guarded([this] { rotate(); }); });
  connect(BRescale, &QPushButton::clicked, this, [this] { guarded([this] { rescale(); }); });
  connect(bbNColours, &QPushButton::clicked, this, [this] { guarded([this] { numberOfColours(); }); });
  connect(bbColour, &QPushButton::clicked, this, [this] { guarded([this] { colour(); }); });
  connect(BJpegOpts, &QPushButton::clicked, this, [] { ShowJPEGOpts(); });
  connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TIMan::guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok, windowTitle());
  }
  refreshDisplay();
}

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
  const QString mask = m_pictureName + QStringLiteral(".*");
  lPath->setText((m_folder + mask).toLower());
  flbFiles->clear();
  flbFiles->addItems(PictureFilesOf(m_folder, m_pictureName));
  FastIMG1->setPixmap(m_picture.isNull() ? QPixmap() : QPixmap::fromImage(m_picture.image));
  FastIMG1->adjustSize();
  const bool hasPicture = m_picture.width() > 0 && m_picture.height() > 0;
  bbSave->setEnabled(hasPicture);
  bbSaveAs->setEnabled(hasPicture);
}

bool TIMan::Execute(const QString &file, QString &pictureName, const QString &folder) {
  m_picture = DepthImage();
  m_folder = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  m_pictureName = pictureName;
  m_saved = false;
  if (!file.isEmpty())
    loadPicture(file);
  refreshDisplay();
  exec();
  if (m_pictureName != pictureName)
    pictureName = m_pictureName;
  return m_saved;
}

void TIMan::browse() {
  QString file = m_folder;
  if (openFileName(QStringLiteral("Open Picture"), ImageManagerOpenFilter(), file))
    loadPicture(file);
}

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
  m_saved = true;
}

void TIMan::saveAs() {
  QString file = m_folder + m_pictureName;
  if (!saveFileName(QStringLiteral("Save Picture As"), ImageManagerSaveFilter(), file))
    return;
  QString target;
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
  m_pictureName = QFileInfo(target).completeBaseName();
}

void TIMan::rotate() {
  if (m_picture.isNull())
    return;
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
  m_picture = ConvertDepth(m_picture, choice.layout, choice.colours, choice.greyScale, choice.dither);
}

void TIMan::colour() {
  if (m_picture.isNull())
    return;
  CheckAndCreateForm(Adjuster)->Execute(m_picture, [this] { refreshDisplay(); });
}

bool ShowImageManager(const QString &file, QString &pictureName, const QString &folder) {
  return CheckAndCreateForm(IMan)->Execute(file, pictureName, folder);
}

}  // namespace kivo
