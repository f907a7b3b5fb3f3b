// KivoUtil's installation and main window.
#include "kivoutil/KivoUtilMain.h"

#include "common/DbPrompts.h"
#include "ui/DataFileCodeError.h"
#include "ui/WidgetDialogs.h"

#include <QLabel>
#include <QMainWindow>

namespace kivo::kivoutil {

void install() {
  installWidgetDialogs();
  registerDataFileCodeErrorForm();
  installDbPrompts();
}

QWidget *CreateMainWindow() {
  auto *window = new QMainWindow;
  window->setWindowTitle(QStringLiteral("Kivo Datafile Utilities"));
  window->setCentralWidget(new QLabel(QStringLiteral("Kivo Datafile Utilities"), window));
  return window;
}

}  // namespace kivo::kivoutil
