// KivoUtil's entry point: the datafile utilities program.
#include "kivoutil/KivoUtilMain.h"

#include <QApplication>
#include <QWidget>

#include <memory>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KivoUtil"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vendara Utilities"));
  kivo::kivoutil::install();
  const std::unique_ptr<QWidget> window(kivo::kivoutil::CreateMainWindow(QApplication::arguments()));
  window->show();
  return app.exec();
}
