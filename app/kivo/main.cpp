// Kivo's entry point: the start-up, then the main menu's message loop.
#include "common/DbPrompts.h"
#include "common/TerminalPassword.h"
#include "contacts/ContactsInstall.h"
#include "documents/DocumentsInstall.h"
#include "exchange/ConfirmRestore.h"
#include "exchange/ExchangeInstall.h"
#include "exchange/SysMaint.h"
#include "listings/ListingsInstall.h"
#include "shell/INISettings.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "ui/ContactNewCodeForm.h"
#include "ui/CopyFilesForm.h"
#include "ui/DataFileCodeError.h"
#include "ui/DeleteFilesForm.h"
#include "ui/DeleteListingForm.h"
#include "ui/UsefulUi.h"
#include "ui/WidgetDialogs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScopeGuard>

#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char **argv) {
  // `kivo --hash-password`: the hash of a password for kivo.ini, asked at the terminal; no window.
  if (argc == 2 && std::strcmp(argv[1], "--hash-password") == 0) {
    QTextStream out(stdout), err(stderr);
    return kivo::RunHashPassword(kivo::ReadTerminalPassword, kivo::StdinIsTerminal(), out, err);
  }
  // No shared drawing context is asked for: it would load the graphics driver (tens of megabytes,
  // a compiler among them with a software driver) before the first window, for the map page's
  // browser engine alone. That engine, loaded with its page, draws in software without one.
  QApplication app(argc, argv);
  // The desktop's fonts are read (fontconfig's set-up and its list of fonts, the longest step
  // before the first window) on a thread of their own while the start reads its settings and
  // opens the data; the first text measured waits for them if they are not yet read. Joined
  // before the application goes.
  std::thread fonts([] { QFontDatabase::families(); });
  const auto fontsRead = qScopeGuard([&fonts] { fonts.join(); });
  QApplication::setApplicationName(QStringLiteral("Kivo"));
  kivo::installWidgetDialogs();
  kivo::registerDataFileCodeErrorForm();
  kivo::installCopyFilesWindow();
  kivo::installDbPrompts();
  kivo::registerDeleteListingForm();
  kivo::registerContactNewCodeForm();
  kivo::registerDeleteFilesForm();
  kivo::registerConfirmRestoreForm();
  // Every subsystem's entry points, before the start-up opens the first screen.
  kivo::contacts::install();
  kivo::listings::install();
  kivo::documents::install();
  kivo::exchange::install();
  // What System Maintenance shows and opens of the shell.
  kivo::setStartupSecondsSource([] { return kivo::StartupSeconds; });
  kivo::setIniSettingsEditor([](QWidget *parent) { kivo::ShowIniSettings(parent); });

  kivo::TStartup startup;
  // However the run ends, while the application lives: the windows (the main menu among them),
  // then what the start-up made (the data modules), then the rest and the connections.
  const auto endRun = [&startup] { kivo::EndProgramRun([&startup] { startup.ReleaseObjects(); }); };
  switch (startup.Run()) {
  case kivo::TStartup::Outcome::SecondCopy: return 0;
  case kivo::TStartup::Outcome::Failed: endRun(); return startup.ExitCode();
  case kivo::TStartup::Outcome::Ready: break;
  }
  // The main menu's first show runs the login and the rest of its set-up.
  if (QWidget *form = kivo::startupMainForm())
    form->show();
  const int result = app.exec();
  endRun();
  return result;
}
