// The standard form base: "Screen.ini" geometry and the form's own tables.
#include "ui/KivostdForm.h"

#include "common/IniFile.h"

#include <QDir>
#include <QStandardPaths>

namespace kivo {

namespace {

const QString kSection = QStringLiteral("Forms");

bool isNormalState(const QWidget *w) {
  return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

}  // namespace

QString ScreenIniFileName() {
  QString dir = qEnvironmentVariable("KIVO_CONFIG_DIR");
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return QDir(dir).filePath(QStringLiteral("Screen.ini"));
}

StdFormCore::StdFormCore(QWidget *window) : window_(window) {}

StdFormCore::~StdFormCore() = default;

void StdFormCore::FormCreate() {
  if (created_)
    return;
  created_ = true;
  const QString file = ScreenIniFileName();
  QDir().mkpath(QFileInfo(file).absolutePath());
  ini_ = std::make_unique<IniFile>(file);
  LoadGeometry();
}

void StdFormCore::FormDestroy() {
  if (!created_ || destroyed_)
    return;
  destroyed_ = true;
  SaveGeometry();
  ini_.reset();
}

void StdFormCore::LoadGeometry() {
  if (!ini_)
    return;
  const QString caption = window_->windowTitle();
  // Each value is applied as it is read, so a missing key keeps the design-time value.
  window_->resize(window_->width(),
                  ini_->readInteger(kSection, caption + QStringLiteral("Height"), window_->height()));
  window_->resize(ini_->readInteger(kSection, caption + QStringLiteral("Width"), window_->width()),
                  window_->height());
  window_->move(window_->x(), ini_->readInteger(kSection, caption + QStringLiteral("Top"), window_->y()));
  window_->move(ini_->readInteger(kSection, caption + QStringLiteral("Left"), window_->x()), window_->y());
}

void StdFormCore::SaveGeometry() {
  if (!ini_ || !isNormalState(window_))
    return;
  const QString caption = window_->windowTitle();
  // A failed write (read-only folder, full disk) only loses the remembered size.
  ini_->writeInteger(kSection, caption + QStringLiteral("Height"), window_->height());
  ini_->writeInteger(kSection, caption + QStringLiteral("Width"), window_->width());
  ini_->writeInteger(kSection, caption + QStringLiteral("Top"), window_->y());
  ini_->writeInteger(kSection, caption + QStringLiteral("Left"), window_->x());
}

TStdForm::TStdForm(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f), core_(this) {}

TStdForm::~TStdForm() { core_.FormDestroy(); }

void TStdForm::showEvent(QShowEvent *event) {
  core_.FormCreate();
  QDialog::showEvent(event);
}

TStdMainForm::TStdMainForm(QWidget *parent, Qt::WindowFlags f) : QMainWindow(parent, f), core_(this) {}

TStdMainForm::~TStdMainForm() { core_.FormDestroy(); }

void TStdMainForm::showEvent(QShowEvent *event) {
  core_.FormCreate();
  QMainWindow::showEvent(event);
}

}  // namespace kivo
