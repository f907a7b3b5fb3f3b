// KivoUtil's entry point: the datafile utilities program.
#include "common/DbPrompts.h"
#include "ui/DataFileCodeError.h"
#include "ui/WidgetDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KivoUtil"));
  kivo::installWidgetDialogs();
  kivo::registerDataFileCodeErrorForm();
  kivo::installDbPrompts();
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Kivo Datafile Utilities"));
  w.setCentralWidget(new QLabel(QStringLiteral("Kivo Datafile Utilities"), &w));
  w.show();
  return app.exec();
}
