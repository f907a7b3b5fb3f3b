// KivoUtil's entry point: the datafile utilities program.
#include "kivoutil/KivoUtilMain.h"
#include "ui/UsefulUi.h"

#include <QApplication>
#include <QWidget>

#include <memory>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KivoUtil"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vendara Utilities"));
  kivo::kivoutil::install();
  std::unique_ptr<QWidget> window(kivo::kivoutil::CreateMainWindow(QApplication::arguments()));
  window->show();
  const int result = app.exec();
  // The window, then what else is left and the connections: a normal close leaves no SQLite
  // write-ahead log for the next start to take for a crash.
  window.reset();
  kivo::EndProgramRun();
  return result;
}
