// "Rolling Pictures": see RollingPictureShow.h; settings, order, style choice, the timer's rule
// and the frames are common/RollingPictureRules'.
#include "listings/RollingPictureShow.h"

#include "ui_RollingPictureShow.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "listings/PicShow.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace kivo {

// Set while PictureShowFromDirectory() has its window open; deleting the window makes it null
// again.
QPointer<TfRollingPictures> fRollingPictures;

namespace RollingPictureShow {

// Only the timer's starting value: ArmTimer() puts in the pause from the form before each start.
constexpr int kDefaultInterval = 2000;

// The picture decoded at about `target`'s size: a JPEG at the libjpeg scale that still covers
// it, anything larger than the target scaled down to it, so a 12-megapixel photo never stays
// in memory whole.
QImage loadAtSize(const QString &file, const QSize &target) {
  // Takes the dimensions without decoding the picture. If they cannot be told, the scale stays 1
  // and the file is decoded whole.
  const QSize full = QImageReader(file).size();
  int scale = 1;
  // The larger ratio is the one that fits the picture inside the target. A 4000 by 3000 photo on a
  // 1920 by 1080 screen has ratios of about 2.08 and 2.78; 2.78 leaves 1440 by 1080.
  if (full.isValid() && target.isValid())
    scale = JpegScaleForRatio(qMax(double(full.width()) / target.width(), double(full.height()) / target.height()));
  QImage picture = LoadPicture(file, scale);
  // Pictures smaller than the target are not enlarged here.
  if (target.isValid() && (picture.width() > target.width() || picture.height() > target.height()))
    picture = picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return picture;
}

}  // namespace RollingPictureShow

TfRollingPictures::TfRollingPictures(const QString &section, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint),
      ui(new Ui::TfRollingPictures),
      m_section(section),
      m_ini(RollingPicturesIniFileName()) {
  ui->setupUi(this);
  m_timer = new QTimer(this);
  m_timer->setObjectName(QStringLiteral("Timer"));
  m_timer->setInterval(RollingPictureShow::kDefaultInterval);
  connect(m_timer, &QTimer::timeout, this, &TfRollingPictures::ShowNextPicture);
  // Gives a number from 0 to n - 1, handed to ChooseTransitionStyle() for its random choice.
  m_random = [](int n) { return static_cast<int>(QRandomGenerator::global()->bounded(n)); };

  TPicShow *show = ui->PicShow;
  show->setStretch(true);
  show->setStretchFine(true);
  show->setStep(5);
  show->setDelay(1);
  show->setStyle(0);
  show->onCustomDraw = [this](QPainter &painter, int progress) { customDraw(painter, progress); };
  show->installEventFilter(this);
  connect(show, &TPicShow::Complete, this, &TfRollingPictures::transitionComplete);

  // Settings of the section; a missing file or key gives the defaults.
  const RollingPictureSettings s = LoadRollingPictureSettings(m_ini, m_section);
  if (!s.background.isEmpty()) {
    // The setting is a path relative to the folder of the settings file, not to the working
    // directory.
    const QString background = QFileInfo(m_ini.fileName()).absolutePath() + QLatin1Char('/') + s.background;
    if (QFileInfo(background).isFile()) {
      try {
        show->setBackground(LoadPicture(background));
      } catch (const std::exception &) {
        // A background that cannot be read is left out: the show goes on over black.
      }
    }
  }
  // The controls are filled before their signals are connected below, so loading the settings does
  // not set off the handlers.
  ui->ShowPause->setValue(s.showPause);
  show->setStep(s.step);
  show->setDelay(s.delay);
  ui->ClearOldImage->setChecked(s.clearPreviousImage);
  ui->cbQuick->setChecked(s.quickEffectsOnly);
  ui->Auto->setChecked(s.autoChangeImage);
  ui->cbStretch->setChecked(s.stretchImage);
  ui->cbFineStretch->setChecked(s.fineStretch);

  m_current = 0;
  // The maximum comes before the value, because a spin box cuts a value down to the range it has
  // at that moment.
  ui->Style->setMaximum(kMaxTransitionStyle);
  ui->Style->setValue(show->Style());
  ui->Step->setValue(show->Step());
  ui->Delay->setValue(show->Delay());
  ui->ManualStyle->setChecked(show->Manual());
  // Random is the mode when neither of the other two is in force.
  if (!show->Manual() && !ui->TurnStyle->isChecked())
    ui->RandomStyle->setChecked(true);

  connect(ui->Style, &QSpinBox::valueChanged, this, [this](int v) { ui->PicShow->setStyle(v); });
  connect(ui->ShowPause, &QSpinBox::valueChanged, this, [this] { ui->PicShow->setStyle(ui->Style->value()); });
  connect(ui->Step, &QSpinBox::valueChanged, this, [this](int v) { ui->PicShow->setStep(v); });
  connect(ui->Delay, &QSpinBox::valueChanged, this, [this](int v) { ui->PicShow->setDelay(v); });
  for (QRadioButton *button : {ui->ManualStyle, ui->TurnStyle, ui->RandomStyle})
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        styleModeChosen();
    });
  connect(ui->Auto, &QCheckBox::toggled, this, [this] { ArmTimer(); });
  // The bar the Manual button's hint speaks of: with Manual, the transition moves only with it.
  connect(ui->sbProgress, &QScrollBar::valueChanged, this, [this](int v) {
    if (ui->PicShow->Manual())
      ui->PicShow->setProgress(v);
  });
  connect(ui->bbSave, &QPushButton::clicked, this, [this] { SaveSettings(); });
  ui->lbShowFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  // Mouse events pass through to what lies beneath, so clicking a name does not move the row that
  // marks the picture shown.
  ui->lbShowFiles->setAttribute(Qt::WA_TransparentForMouseEvents);
  buildPopupMenu();
}

TfRollingPictures::~TfRollingPictures() = default;

TPicShow *TfRollingPictures::picShow() const { return ui->PicShow; }

// Random also stands for the case where no button is checked.
StyleMode TfRollingPictures::styleMode() const {
  if (ui->ManualStyle->isChecked())
    return StyleMode::Manual;
  return ui->TurnStyle->isChecked() ? StyleMode::Turn : StyleMode::Random;
}

void TfRollingPictures::buildPopupMenu() {
  m_popup = new QMenu(this);
  m_popup->setObjectName(QStringLiteral("PopupMenu1"));
  auto add = [this](const char *name, const QString &text, bool checkable) {
    QAction *action = m_popup->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
  };
  connect(add("miSelectFolder", QStringLiteral("Select Folder"), false), &QAction::triggered, this,
          [this] { selectFolder(); });
  QAction *border = add("miViewBorder", QStringLiteral("View Border"), true);
  connect(border, &QAction::triggered, this, [this] {
    const bool framed = windowFlags() & Qt::FramelessWindowHint;
    setWindowFlag(Qt::FramelessWindowHint, !framed);
    // Changing a window flag hides the window, so it has to be shown again.
    show();
  });
  QAction *options = add("miViewOptions", QStringLiteral("View Options"), true);
  connect(options, &QAction::triggered, this, [this] {
    // Panel1 decides for both panels, so they are always switched to the same state.
    const bool visible = !ui->Panel1->isVisible();
    ui->Panel1->setVisible(visible);
    ui->Panel4->setVisible(visible);
  });
  QAction *files = add("miShowFiles", QStringLiteral("Show Files"), true);
  connect(files, &QAction::triggered, this, [this] { ui->lbShowFiles->setVisible(!ui->lbShowFiles->isVisible()); });
  QAction *autoChange = add("miAutoChangeImage", QStringLiteral("Auto Change Image"), true);
  connect(autoChange, &QAction::triggered, this, [this](bool on) { ui->Auto->setChecked(on); });
  // The check marks are taken from the real state each time the menu opens, as the border, panels
  // and "Auto" box can change without the menu.
  connect(m_popup, &QMenu::aboutToShow, this, [this, border, options, files, autoChange] {
    border->setChecked(!(windowFlags() & Qt::FramelessWindowHint));
    options->setChecked(ui->Panel1->isVisible());
    files->setChecked(ui->lbShowFiles->isVisible());
    autoChange->setChecked(ui->Auto->isChecked());
  });
  connect(ui->PicShow, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { m_popup->popup(ui->PicShow->mapToGlobal(at)); });
}

// A folder without pictures is refused before anything is changed, so the files shown so far stay
// in use. m_current is left to the caller.
bool TfRollingPictures::LoadFolder(const QString &folder) {
  const QStringList files = RollingPictureFiles(folder);
  if (files.isEmpty()) {
    messageDlg(folder + QStringLiteral("\n\rdoes not contain any supported image file"), MsgType::Warning, Ok,
               windowTitle());
    return false;
  }
  m_files = files;
  // The path ends in a slash because file paths are made by appending the bare name: "photos" is
  // kept as "photos/".
  m_folder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  ui->lbShowFiles->clear();
  ui->lbShowFiles->addItems(m_files);
  ui->lbShowFiles->setCurrentRow(0);
  return true;
}

void TfRollingPictures::selectFolder() {
  QString folder = m_folder;
  // The qualified name is needed: inside the class, selectFolder alone would mean this method. The
  // choice comes back in folder.
  if (!kivo::selectFolder(QStringLiteral("Select Folder"), folder))
    return;
  if (LoadFolder(folder)) {
    m_current = 0;
    ArmTimer();
  }
}

// Only prepares a picture by handing it to PicShow; the transition that reveals it is started by
// ShowNextPicture(). The index moves on before the load, so a file that fails is passed over and
// not tried again at once.
void TfRollingPictures::LoadNextPicture() {
  if (m_files.isEmpty())
    return;
  m_current = NextPictureIndex(m_current, static_cast<int>(m_files.size()));
  const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // The size of the whole screen is used, so the picture is still large enough when the window
  // grows. Without a screen the size is invalid, and loadAtSize() then keeps the full picture.
  const QSize target = screen ? screen->size() : QSize();
  QImage picture;
  try {
    picture = RollingPictureShow::loadAtSize(m_folder + m_files[m_current], target);
  } catch (const std::exception &) {
    // A file that does not decode shows as the background; the show goes on to the next.
  }
  ui->PicShow->setPicture(picture);
}

// One turn of the show: the picture loaded beforehand is revealed, transitionComplete() then loads
// the following one, and ArmTimer() waits out the pause before the timer calls this again. Space
// and a double-click enter here too and cut the wait short.
void TfRollingPictures::ShowNextPicture() {
  TPicShow *show = ui->PicShow;
  show->setStretch(ui->cbStretch->isChecked());
  show->setStretchFine(ui->cbFineStretch->isChecked());
  if (m_files.isEmpty())
    return;
  // A transition still running is cut off, and the step that normally follows its end is done by
  // hand, so Execute() below has the next picture to show.
  if (show->Busy()) {
    show->Stop();
    transitionComplete();
  }
  // PicShow receives the style through the spin box's valueChanged connection. If the same style
  // is chosen again no signal comes, and none is needed.
  ui->Style->setValue(ChooseTransitionStyle(styleMode(), ui->Style->value(), ui->cbQuick->isChecked(), m_random));
  if (ui->ClearOldImage->isChecked()) {
    show->Clear();
    // Paints at once instead of waiting for the event loop, so the old picture is gone from the
    // screen before the transition starts.
    show->repaint();
  }
  {
    // Without the blocker, putting the bar back to 0 in Manual mode would pass through its handler
    // and set PicShow's progress.
    const QSignalBlocker quiet(ui->sbProgress);
    ui->sbProgress->setValue(0);
  }
  show->Execute();
  ui->lbShowFiles->setCurrentRow(m_current);
  ArmTimer();
}

// The next picture is decoded now, during the pause, so it is ready when the timer fires.
void TfRollingPictures::transitionComplete() {
  LoadNextPicture();
  ArmTimer();
}

// Brings the timer into line with the present state, and is called after each change that may
// affect it. A timer already in the wanted state is left alone, so repeated calls do not restart
// its countdown; a new pause therefore takes effect at the next start.
void TfRollingPictures::ArmTimer() {
  const bool run =
      ChangeTimerShouldRun(ui->PicShow->Busy(), ui->Auto->isChecked(), styleMode(), static_cast<int>(m_files.size()));
  if (run == m_timer->isActive())
    return;
  if (run) {
    // The box holds seconds and the timer takes milliseconds: 3 becomes 3000.
    m_timer->setInterval(ui->ShowPause->value() * 1000);
    m_timer->start();
  } else {
    m_timer->stop();
  }
}

// Called for the button that was turned on. Choosing Manual while nothing is running starts a
// transition straight away, so that the progress bar has something to move; setManual() comes
// first so that Execute() already runs in that mode. The other modes disable the bar.
void TfRollingPictures::styleModeChosen() {
  const bool manual = ui->ManualStyle->isChecked();
  ui->PicShow->setManual(manual);
  ui->sbProgress->setEnabled(manual);
  if (manual && !ui->PicShow->Busy() && !m_files.isEmpty()) {
    const QSignalBlocker quiet(ui->sbProgress);
    ui->sbProgress->setValue(0);
    ui->PicShow->Execute();
    ui->lbShowFiles->setCurrentRow(m_current);
  }
  ArmTimer();
}

void TfRollingPictures::SaveSettings() {
  RollingPictureSettings s;
  // The pause as edited: the running timer may still hold the one it was armed with.
  s.showPause = ui->ShowPause->value();
  s.step = ui->PicShow->Step();
  s.delay = ui->PicShow->Delay();
  s.clearPreviousImage = ui->ClearOldImage->isChecked();
  s.quickEffectsOnly = ui->cbQuick->isChecked();
  s.autoChangeImage = ui->Auto->isChecked();
  s.stretchImage = ui->cbStretch->isChecked();
  s.fineStretch = ui->cbFineStretch->isChecked();
  // A failed save is reported and the show goes on with the settings in use.
  if (!SaveRollingPictureSettings(m_ini, m_section, s))
    messageDlg(QStringLiteral("The settings could not be saved to %1: %2").arg(m_ini.fileName(), m_ini.lastError()),
               MsgType::Error, Ok, windowTitle());
}

void TfRollingPictures::customDraw(QPainter &painter, int progress) {
  const QImage &picture = ui->PicShow->picture();
  if (!picture.isNull())
    painter.drawImage(QPoint(0, 0), picture);
  const QString text = QStringLiteral("CUSTOM: PROGRESS = %1%").arg(progress);
  painter.setPen(Qt::white);
  const QRect area = ui->PicShow->rect();
  const int width = painter.fontMetrics().horizontalAdvance(text);
  // Half the text's width is taken off the centre: in an area 800 wide the centre is 399, so a
  // text 200 wide starts at 299. The y given is the text's baseline.
  painter.drawText(QPoint(area.center().x() - width / 2, area.center().y()), text);
}

// The timer and the transition are stopped first, so no further picture is started once the window
// has closed.
void TfRollingPictures::reject() {
  m_timer->stop();
  ui->PicShow->Stop();
  QDialog::reject();
}

// Space is used up here; other keys go on to QDialog, where Escape ends the show through reject().
void TfRollingPictures::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Space) {
    ShowNextPicture();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Catches double-clicks meant for the picture widget, on which the constructor installed this
// filter. Answering true keeps the event from reaching that widget.
bool TfRollingPictures::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->PicShow && event->type() == QEvent::MouseButtonDblClick) {
    ShowNextPicture();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Returns when the window is closed. The first picture is loaded before exec(), so the first turn
// has something to reveal. If the folder holds no pictures the window still opens, empty, and
// another folder can be chosen from its menu. The form has no parent, so it is deleted here.
void PictureShowFromDirectory(const QString &folder, const QString &section) {
  auto *form = new TfRollingPictures(section);
  fRollingPictures = form;
  form->LoadFolder(folder);
  form->LoadNextPicture();
  form->ArmTimer();
  form->setWindowState(form->windowState() | Qt::WindowMaximized);
  form->exec();
  form->timer()->stop();
  delete form;
}

}  // namespace kivo

#include "moc_RollingPictureShow.cpp"
