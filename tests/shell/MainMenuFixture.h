// A main menu over the report fixture's data folder, with a scripted login.
#pragma once

#include "data/ReportFixture.h"

#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace kivo::test {

// Rejects every modal window that comes up while it lives, noting its class, so a test that
// expects none cannot hang on one.
class ModalWatch {
public:
  ModalWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        seen << QString::fromLatin1(dialog->metaObject()->className());
        dialog->reject();
      }
    });
    timer_.start(10);
  }
  QStringList seen;

private:
  QTimer timer_;
};

class MenuTest : public ReportTest {
protected:
  void TearDown() override {
    menu.reset();
    ReportTest::TearDown();
  }

  // Creates the modules the start-up creates before the menu, then the menu itself, whose
  // login answers `login`; its quit request is only noted.
  TMMenu &makeMenu(StartupLoginResult login = {true, QStringLiteral("O")}) {
    Create_dmKivoGlobal();
    Create_ReportDS();
    menu = std::make_unique<TMMenu>();
    menu->SetLoginFunction([login](TPermission &) { return login; });
    menu->SetToday([] { return QDate(2024, 3, 15); });
    menu->SetTerminator([this] { ++quitRequests; });
    return *menu;
  }
  // A control or action of the menu by its name.
  template <class W = QWidget>
  W *child(const char *name) {
    W *found = menu->findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::unique_ptr<TMMenu> menu;
  int quitRequests = 0;
};

}  // namespace kivo::test
