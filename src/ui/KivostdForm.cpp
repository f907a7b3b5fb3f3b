// The standard form base: "Screen.ini" geometry and the form's own tables.
#include "ui/KivostdForm.h"

#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "db/Table.h"

#include <QCloseEvent>
#include <QDir>
#include <QStandardPaths>

namespace kivo {

namespace {

const QString kSection = QStringLiteral("Forms");

bool isNormalState(const QWidget *w) {
  return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

QList<db::Table *> ownTables(QWidget *form) { return form->findChildren<db::Table *>(Qt::FindDirectChildrenOnly); }

// Runs one of the form's table steps from an event handler, where nothing may be thrown:
// an engine error is shown to the user and reported as a failure.
template <typename F>
bool reportingDbErrors(F &&step) {
  try {
    return step();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  }
  return false;
}

}  // namespace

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

void StdFormCore::FormShow() {
  for (db::Table *t : ownTables(window_))
    if (!t->isActive())
      t->open();
}

bool StdFormCore::FormClose() {
  const QList<db::Table *> tables = ownTables(window_);
  for (db::Table *t : tables)
    if (t->state() == db::DatasetState::Edit || t->state() == db::DatasetState::Insert)
      if (!t->post())
        return false;
  for (db::Table *t : tables)
    t->close();
  return true;
}

void StdFormCore::LoadGeometry() {
  if (!ini_)
    return;
  const QString caption = window_->windowTitle();
  // Each value is applied as it is read, so a missing key keeps the design-time value.
  window_->resize(window_->width(), ini_->readInteger(kSection, caption + QStringLiteral("Height"), window_->height()));
  window_->resize(ini_->readInteger(kSection, caption + QStringLiteral("Width"), window_->width()), window_->height());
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

bool StdFormCore::showing() {
  return reportingDbErrors([this] {
    FormShow();
    return true;
  });
}

bool StdFormCore::closing() {
  return reportingDbErrors([this] { return FormClose(); });
}

TStdForm::TStdForm(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f), StdFormCore(this) {}

TStdForm::~TStdForm() { FormDestroy(); }

void TStdForm::showEvent(QShowEvent *event) {
  FormCreate();
  QDialog::showEvent(event);
  if (!showing())
    QMetaObject::invokeMethod(
        this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

void TStdForm::done(int result) {
  // Accept, reject, Escape and the close button all end here.
  if (closing())
    QDialog::done(result);
}

TStdMainForm::TStdMainForm(QWidget *parent, Qt::WindowFlags f) : QMainWindow(parent, f), StdFormCore(this) {}

TStdMainForm::~TStdMainForm() { FormDestroy(); }

void TStdMainForm::showEvent(QShowEvent *event) {
  FormCreate();
  QMainWindow::showEvent(event);
  if (!showing())
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TStdMainForm::closeEvent(QCloseEvent *event) {
  if (closing())
    QMainWindow::closeEvent(event);
  else
    event->ignore();
}

}  // namespace kivo
