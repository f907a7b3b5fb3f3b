// Login tests: a fresh data folder, cheap password hashes, and defaults whose master and support
// logins are hashes made for the test.
#pragma once

#include "data/DataFixture.h"

#include "common/LoginSecrets.h"
#include "shell/StartupLogin.h"
#include "ui/WidgetDialogs.h"

#include <QFile>

namespace kivo::test {

// Installed over a ScriptedDialogs: the login forms come up for real (as many as the test has
// typing for), everything else goes to the script. A form beyond those is answered Cancel
// without showing, so it cannot block the test; formsAsked tells which came.
class FormsOnScreen final : public Dialogs {
public:
  explicit FormsOnScreen(int formsToShow) : formsLeft(formsToShow), previous(setDialogs(this)) { registerLoginForms(); }
  ~FormsOnScreen() override { setDialogs(previous); }
  FormsOnScreen(const FormsOnScreen &) = delete;
  FormsOnScreen &operator=(const FormsOnScreen &) = delete;

  Answer ask(const Prompt &p) override {
    if (!hasPromptForm(p.kind))
      return previous->ask(p);
    formsAsked << p.kind;
    if (formsLeft-- <= 0)
      return Answer{};
    return widgets.ask(p);
  }
  QStringList formsAsked;

private:
  int formsLeft;
  Dialogs *previous;
  WidgetDialogs widgets;
};

class LoginTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    oldLimits = setPasswordHashLimits(minimalPasswordHashLimits());
    const QString defaults = config.filePath(QStringLiteral("defaults.ini"));
    QFile f(defaults);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Security]\nMasterPassword=" + HashPassword(QStringLiteral("WIMBLE")).toLatin1() +
            "\nSupportUser=CEN\nSupportPassword=" + HashPassword(QStringLiteral("MARZIPANS")).toLatin1() + "\n");
    f.close();
    qputenv("KIVO_DEFAULTS_FILE", defaults.toUtf8());
  }
  void TearDown() override {
    qunsetenv("KIVO_DEFAULTS_FILE");
    setPasswordHashLimits(oldLimits);
    ShellTest::TearDown();
  }

  static void setLogin(const QString &loginPassword, const QString &sper) {
    setSystemField(QStringLiteral("LoginPassword"), loginPassword);
    setSystemField(QStringLiteral("Sper"), sper);
  }
  // A row of table Password as stored (hash or the old scramble).
  static void addUser(const QString &user, const QString &stored) {
    addRow(QStringLiteral("PASSWORD"), {{QStringLiteral("UserName"), user}, {QStringLiteral("Password"), stored}});
  }
  static QString storedPassword(const QString &user) {
    db::Table t(QStringLiteral("PASSWORD"));
    t.open();
    return t.locate(QStringLiteral("UserName"), user) ? t.field(QStringLiteral("Password")).asString() : QString();
  }

  PasswordHashLimits oldLimits;
};

}  // namespace kivo::test
