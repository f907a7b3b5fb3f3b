// Kivo's entry point: the start-up, then the main menu's message loop.
#include "common/DbPrompts.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "ui/CopyFilesForm.h"
#include "ui/DataFileCodeError.h"
#include "ui/WidgetDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

namespace {

// Stands in for the main menu until it is built: the caption KivoUtil and users know it by.
QPointer<QMainWindow> g_mainForm;

void createMainForm() {
  g_mainForm = new QMainWindow();
  g_mainForm->setWindowTitle(QStringLiteral("Kivora Vendara"));
  auto *label = new QLabel(QStringLiteral("Vendara"), g_mainForm);
  label->setMargin(24);
  g_mainForm->setCentralWidget(label);
  kivo::setStartupMainForm(g_mainForm);
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kivo"));
  kivo::installWidgetDialogs();
  kivo::registerDataFileCodeErrorForm();
  kivo::installCopyFilesWindow();
  kivo::installDbPrompts();

  kivo::TStartup startup;
  startup.Plug(QStringLiteral("MainMenu"), createMainForm, [] { delete g_mainForm.data(); });
  switch (startup.Run()) {
  case kivo::TStartup::Outcome::SecondCopy:
    return 0;
  case kivo::TStartup::Outcome::Failed:
    return startup.ExitCode();
  case kivo::TStartup::Outcome::Ready:
    break;
  }
  if (QWidget *form = kivo::startupMainForm())
    form->show();
  return app.exec();
}
