// The password prompt and the user login form on screen, by their widget names.
#include "LoginFixture.h"

#include "ModalDriver.h"

#include "db/Connection.h"
#include "db/Sql.h"
#include "shell/StartupLogin.h"
#include "shell/login.h"
#include "shell/passdlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using kivo::test::FormsOnScreen;
using kivo::test::LoginTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenModal;

// findChildren searches nested widgets too, so a label inside a panel or frame is included. Tests
// look for a text anywhere in the list and do not depend on the layout.
QStringList labelTexts(const QWidget *form) {
  QStringList texts;
  for (const QLabel *l : form->findChildren<QLabel *>())
    texts << l->text();
  return texts;
}

TEST(PasswordDialog, ShowsItsTextsUnderTheirNames) {
  kivo::TPasswordDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Password Dialog"));
  EXPECT_TRUE(labelTexts(&dlg).contains(QStringLiteral("Enter password:")));
  auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("Password"));
  // Stops the test here when the field is missing, as the next line would use a null pointer.
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("OKBtn"));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  ASSERT_NE(dlg.findChild<QPushButton *>(QStringLiteral("CancelBtn")), nullptr);
  EXPECT_EQ(kivo::TPasswordScreen().windowTitle(), QStringLiteral("Kivora Vendara Password"));
}

TEST(PasswordScreen, StartsEmptyEachTimeUnderTheGivenCaptionAndIsKept) {
  ScriptedDialogs script;
  // Two prompts are opened below, so two may be shown; a third would be answered Cancel unseen. It
  // must be declared after the script, because it passes other prompts on to it and puts it back
  // when destroyed.
  FormsOnScreen forms(2);
  // Arranged before ShowPasswordScreen, which does not return until the form is closed.
  whenModal([](QWidget *form) {
    QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("Password")), QStringLiteral("Abc"));
    // Sent to the form and not to the edit: Return presses the default button, which is how the
    // prompt is accepted.
    QTest::keyClick(form, Qt::Key_Return);
  });
  QString password = QStringLiteral("unchanged");
  ASSERT_TRUE(kivo::ShowPasswordScreen(password, QStringLiteral("First")));
  EXPECT_EQ(password, QStringLiteral("Abc")) << "the prompt keeps the case; the login compares upper-cased";
  // Kept for comparison with the second call: closing hides the prompt and the same form is used
  // again, which is why its text has to be cleared each time.
  QWidget *first = kivo::fPasswordScreen.data();

  // Copied out while the second prompt is open, before Escape closes it.
  QString shownText, shownTitle;
  whenModal([&](QWidget *form) {
    shownTitle = form->windowTitle();
    shownText = form->findChild<QLineEdit *>(QStringLiteral("Password"))->text();
    QTest::keyClick(form, Qt::Key_Escape);
  });
  EXPECT_FALSE(kivo::ShowPasswordScreen(password, QStringLiteral("Second")));
  EXPECT_EQ(password, QStringLiteral("Abc")) << "Cancel leaves the answer alone";
  EXPECT_EQ(shownTitle, QStringLiteral("Second"));
  EXPECT_TRUE(shownText.isEmpty());
  EXPECT_EQ(kivo::fPasswordScreen.data(), first);
}

TEST(OfficeLoginForm, ShowsItsTextsUnderTheirNames) {
  kivo::TfOfficeLogin form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("User Login"));
  const QStringList texts = labelTexts(&form);
  for (const char *t : {"Vendara User Login", "User Code", "Password"})
    EXPECT_TRUE(texts.contains(QLatin1String(t))) << t;
  auto *ok = form.findChild<QPushButton *>(QStringLiteral("bbOK"));
  auto *quit = form.findChild<QPushButton *>(QStringLiteral("bbQuit"));
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(quit->text(), QStringLiteral("Quit"));
  EXPECT_EQ(form.findChild<QLineEdit *>(QStringLiteral("ePassword"))->echoMode(), QLineEdit::Password);
}

// Enter in the user code moves on to the password instead of pressing OK; the password is
// upper-cased as typed too; Quit gives an empty code.
TEST_F(LoginTest, EnterInTheUserCodeMovesOnAndQuitGivesNoCode) {
  // With no expectation scripted, a message box has no answer waiting.
  ScriptedDialogs script;  // no message may come up
  FormsOnScreen forms(1);
  bool stayedOpen = false;
  QWidget *focusAfterEnter = nullptr;
  QString passwordTyped;
  whenModal([&](QWidget *form) {
    auto *user = form->findChild<QLineEdit *>(QStringLiteral("eUserName"));
    auto *password = form->findChild<QLineEdit *>(QStringLiteral("ePassword"));
    EXPECT_EQ(form->focusWidget(), user);
    QTest::keyClicks(user, QStringLiteral("kh"));
    // Sent to the edit itself. OK is the form's default button, so unless the edit handles Return,
    // the form would try to log in with an empty password.
    QTest::keyClick(user, Qt::Key_Return);
    stayedOpen = form->isVisible();
    focusAfterEnter = form->focusWidget();
    QTest::keyClicks(password, QStringLiteral("pw"));
    passwordTyped = password->text();
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("bbQuit")), Qt::LeftButton);
  });
  // Starts with a text so that clearing can be seen: Quit empties the code, unlike Cancel on the
  // password prompt, which leaves its argument alone.
  QString code = QStringLiteral("before");
  EXPECT_FALSE(kivo::ShowOfficeLogin(code));
  EXPECT_TRUE(code.isEmpty());
  EXPECT_TRUE(stayedOpen);
  // The login form is kept after it closes, so the edit can still be looked up and compared with
  // the pointer taken while it was open.
  EXPECT_EQ(focusAfterEnter, kivo::fOfficeLogin->findChild<QLineEdit *>(QStringLiteral("ePassword")));
  EXPECT_EQ(passwordTyped, QStringLiteral("PW"));
}

// A user table that cannot be read is reported and the form stays open.
TEST_F(LoginTest, AMissingUserTableIsReportedAndTheFormStaysOpen) {
  // Dropped after the fixture has made its tables, so the failure comes at the login's own read
  // when OK is pressed.
  kivo::db::sql::run(kivo::db::connection(QStringLiteral("KIVO")), QStringLiteral("DROP TABLE password"));
  ScriptedDialogs script;
  script.expect(QStringLiteral("message")).answer(kivo::Ok);
  FormsOnScreen forms(1);
  bool stayedOpen = false;
  whenModal([&](QWidget *form) {
    QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("eUserName")), QStringLiteral("abc"));
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("bbOK")), Qt::LeftButton);
    // Read after the message has been answered and before Quit, so it shows that the failed login
    // did not close the form.
    stayedOpen = form->isVisible();
    // ShowOfficeLogin returns only when the form closes, so the test has to leave through Quit.
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("bbQuit")), Qt::LeftButton);
  });
  QString code;
  EXPECT_FALSE(kivo::ShowOfficeLogin(code));
  EXPECT_TRUE(stayedOpen);
}

}  // namespace
