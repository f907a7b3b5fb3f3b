// A main menu over a fresh data folder: salespeople, a pictures folder with the stand-in photo, a scripted login.
#pragma once

#include "ShellFixture.h"

#include "common/KivoINIFile.h"
#include "shell/Main.h"
#include "shell/RptDS.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <memory>
#include <tuple>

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

class MenuTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(pictures.isValid());
    QImage stand(8, 8, QImage::Format_RGB32);
    stand.fill(Qt::gray);
    ASSERT_TRUE(stand.save(pictures.filePath(QStringLiteral("nopicsp.bmp")), "BMP"));
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
    CreateUserPermission();
    setSystemField(QStringLiteral("Residential"), true);
    for (const auto &[code, link, surname] :
         {std::tuple{1, "O", "Office"}, std::tuple{2, "A", "Adams"}, std::tuple{3, "B", "Brown"},
          std::tuple{4, "C", "Clark"}})
      addRow(QStringLiteral("CONTACT"), {{"Code", code}, {"LinkCode", QString::fromLatin1(link)},
                                         {"Surname", QString::fromLatin1(surname)}, {"Status", "SP"}});
    // A buyer with a link code is no salesperson.
    addRow(QStringLiteral("CONTACT"), {{"Code", 5}, {"LinkCode", "Z"}, {"Surname", "Zed"}, {"Status", "B"}});
  }
  void TearDown() override {
    menu.reset();
    Free_ReportDS();
    ShellTest::TearDown();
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
  static QVariant systemValue(const QString &field) {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    return sys.field(field).value();
  }

  QTemporaryDir pictures;
  std::unique_ptr<TMMenu> menu;
  int quitRequests = 0;
};

}  // namespace kivo::test
