// Kivo's entry point. Until the shell lands it prepares the data folder (every table a new one
// needs, the later tables an older one lacks) and opens a window naming it.
#include "common/BlankTables.h"
#include "common/DataAliases.h"
#include "common/DbPrompts.h"
#include "common/Dialogs.h"
#include "ui/CopyFilesForm.h"
#include "ui/DataFileCodeError.h"
#include "ui/WidgetDialogs.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>

#include <exception>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kivo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vendara"));
  kivo::installWidgetDialogs();
  kivo::registerDataFileCodeErrorForm();
  kivo::installCopyFilesWindow();
  kivo::installDbPrompts();

  QString text;
  try {
    const kivo::DataAliasFolders folders = kivo::ConfigureDataAliases();
    const QStringList created = kivo::prepareDataTables();
    text = QStringLiteral("Data folder: %1\n%2")
               .arg(QDir::toNativeSeparators(folders.dataDir),
                    created.isEmpty() ? QStringLiteral("Every table is present.")
                                      : QStringLiteral("Tables created: %1").arg(created.size()));
  } catch (const std::exception &e) {
    kivo::messageDlg(QString::fromUtf8(e.what()) + QStringLiteral("\n\nVendara will now close"), kivo::MsgType::Error,
                     kivo::Ok, QStringLiteral("Exception"));
    return 1;
  }

  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Kivora Vendara"));
  auto *label = new QLabel(text, &w);
  label->setMargin(24);
  w.setCentralWidget(label);
  w.show();
  return app.exec();
}
