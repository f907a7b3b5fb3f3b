// Kivo's entry point. Until the shell lands it opens a window naming the data folder in use.
#include "common/DbPrompts.h"
#include "ui/DataFileCodeError.h"
#include "ui/WidgetDialogs.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kivo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vendara"));
  kivo::installWidgetDialogs();
  kivo::registerDataFileCodeErrorForm();
  kivo::installDbPrompts();
  const QString root = qEnvironmentVariable("KIVO_DATA_ROOT", QDir::home().filePath(QStringLiteral("Kivo")));
  const QString data = QDir(root).filePath(QStringLiteral("data"));
  QDir().mkpath(data);
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Kivora Vendara"));
  auto *label = new QLabel(QStringLiteral("Data folder: %1").arg(QDir::toNativeSeparators(data)), &w);
  label->setMargin(24);
  w.setCentralWidget(label);
  w.show();
  return app.exec();
}
