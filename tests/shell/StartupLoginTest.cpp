// The start-up login decision, end to end: SYSTEM as stored, the real password prompt and user
// login forms typed into by their widget names, and the messages the user sees.
#include "LoginFixture.h"

#include "ModalDriver.h"

#include "common/EncryptIt.h"
#include "shell/StartupLogin.h"
#include "shell/login.h"
#include "shell/passdlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

using kivo::test::FormsOnScreen;
using kivo::test::LoginTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenModal;

// One round of typing. The password prompt reads only the password, while the user login types
// both fields, so a row for the wrong form would leave one of them unread.
struct Attempt {
  const char *user;  // null at the password prompt
  const char *password;
};

// One row of the decision table: the first fields are stored before the login runs, form and
// attempts drive the screen, and the last three are what must come out. The rows fill it by
// position, so a field added or moved here shifts the meaning of every row.
struct LoginCase {
  const char *name;
  const char *loginPassword;  // "#hash:TEXT" stores a hash of TEXT
  // A single "*" is what the test expects to set OfficeInstall. Any other text, even a list such
  // as "KH;JB", counts as one copy and comes back whole as the login code.
  const char *sper;
  const char *userRow;  // "ABC" with "#hash:SECRET" or "#old:SECRET"
  const char *userStored;
  // The class name without its namespace: typeInto puts "kivo::" in front, while the list of forms
  // asked is compared with the bare name.
  const char *form;               // the form that must come up, or null for none
  std::vector<Attempt> attempts;  // typed in turn; null password at the prompt means Cancel
  bool ok;
  // Checked on refused starts too: a wrong password at the prompt still gives "KH", whereas
  // quitting the user login gives an empty code.
  const char *loginCode;
  const char *message;  // the one message shown, or null
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name for a parameter
// instead of its raw bytes.
void PrintTo(const LoginCase &c, std::ostream *os) { *os << c.name; }

// Turns a table value into what is stored. "#hash:SECRET" loses its six-character prefix and
// becomes the hash of SECRET, "#old:SECRET" loses five and is scrambled, and other text is stored
// as it stands. Null becomes an empty string.
QString resolve(const char *value) {
  const QString v = QString::fromUtf8(value ? value : "");
  if (v.startsWith(QLatin1String("#hash:")))
    return kivo::HashPassword(v.mid(6));
  if (v.startsWith(QLatin1String("#old:")))
    return kivo::TrivialEncrypt(v.mid(5));
  return v;
}

// Finds a widget by its object name, so renaming one in a form fails here with the name in the
// output. An ASSERT cannot stand in this function because it returns a value.
template <class T>
T *child(QWidget *form, const char *name) {
  T *w = form->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Types the attempts into the form that is up. The user login stays open after a refused
// attempt, emptied and with the focus in the user code; when every attempt was refused "Quit"
// ends it.
void typeInto(QWidget *form, const LoginCase &c) {
  EXPECT_STREQ(form->metaObject()->className(), (std::string("kivo::") + c.form).c_str());
  if (qstrcmp(c.form, "TPasswordScreen") == 0) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kivora Vendara Password"));
    // The prompt is answered once, so only the first attempt counts and a row that names this form
    // must have at least one.
    const Attempt &a = c.attempts.front();
    // Null is not the same as an empty password: null presses Cancel, while "" would press OK with
    // nothing typed.
    if (!a.password) {
      QTest::mouseClick(child<QPushButton>(form, "CancelBtn"), Qt::LeftButton);
      return;
    }
    QTest::keyClicks(child<QLineEdit>(form, "Password"), QString::fromUtf8(a.password));
    QTest::mouseClick(child<QPushButton>(form, "OKBtn"), Qt::LeftButton);
    return;
  }
  auto *user = child<QLineEdit>(form, "eUserName");
  auto *password = child<QLineEdit>(form, "ePassword");
  // With the attempts zz then abc, the first click leaves the form up with both fields cleared,
  // and the second closes it and returns before Quit is reached.
  for (const Attempt &a : c.attempts) {
    QTest::keyClicks(user, QString::fromUtf8(a.user));
    EXPECT_EQ(user->text(), QString::fromUtf8(a.user).toUpper()) << "typed text is upper-cased";
    QTest::keyClicks(password, QString::fromUtf8(a.password));
    QTest::mouseClick(child<QPushButton>(form, "bbOK"), Qt::LeftButton);
    // The click is handled before mouseClick returns, so a form no longer visible here means the
    // login was accepted.
    if (!form->isVisible())
      return;
    // The next round types into these same fields without clearing them, so text left over would
    // run into the next user code.
    EXPECT_TRUE(user->text().isEmpty());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(form->focusWidget(), user);
  }
  // The form is modal: unless it is closed here, the login call waiting on it would not return.
  QTest::mouseClick(child<QPushButton>(form, "bbQuit"), Qt::LeftButton);
}

class StartupLogin : public LoginTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(StartupLogin, FollowsTheDecisionTable) {
  const LoginCase &c = GetParam();
  setLogin(resolve(c.loginPassword), QString::fromUtf8(c.sper));
  if (c.userRow)
    addUser(QString::fromUtf8(c.userRow), resolve(c.userStored));
  // Stored as a date alone and expected back below as midnight of that day.
  setSystemField(QStringLiteral("LastTransfer"), QDate(2024, 3, 1));

  ScriptedDialogs script;
  if (c.message)
    script.expect(QStringLiteral("message"), QString::fromUtf8(c.message)).answer(kivo::Ok).anyNumberOfTimes();
  FormsOnScreen forms(c.form ? 1 : 0);
  // Arranged before the login is called, because that call does not come back while the form is
  // up.
  if (c.form)
    whenModal([&c](QWidget *form) { typeInto(form, c); });

  kivo::TPermission &perm = fixedPermission(QStringLiteral("KH"));
  // Set to true first so that the check for false below proves the login cleared it.
  perm.ShowSQL = true;
  const kivo::StartupLoginResult r = kivo::CheckStartupLogin(perm);

  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.loginCode, QString::fromUtf8(c.loginCode));
  // The whole list is compared, so a second form, or any form in a row that names none, fails the
  // row.
  EXPECT_EQ(forms.formsAsked, c.form ? QStringList{QString::fromUtf8(c.form)} : QStringList{});
  // The script leaves the number of messages open, so this is the check that one did appear.
  EXPECT_EQ(script.saw(QStringLiteral("message")), c.message != nullptr);
  // Depends on the stored value alone, so it must hold for refused and cancelled logins as well.
  EXPECT_EQ(perm.OfficeInstall, qstrcmp(c.sper, "*") == 0);
  EXPECT_EQ(perm.LastTransfer, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
  EXPECT_FALSE(perm.ShowSQL);
  // A row scrambled by an older copy holds a hash after its good login.
  if (c.ok && c.userRow && QByteArray(c.userStored).startsWith("#old:")) {
    // Reads the row back from storage after the login. For OldScrambledRowAccepted it went in as
    // the scrambled SECRET and must now be a hash.
    EXPECT_TRUE(kivo::IsPasswordHash(storedPassword(QString::fromUtf8(c.userRow))));
  }
}

const Attempt kCancel{nullptr, nullptr};

// The user login comes up only for "bureau" in small letters together with "*". Change either, as
// in "Bureau" with "*" or "bureau" with "KH;JB", and the password prompt appears instead; an empty
// password asks nothing. The lambda makes each row's name part of the test name, so names must be
// unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Login, StartupLogin,
    ::testing::Values(
        LoginCase{"EmptyPasswordAsksNothing", "", "KH", nullptr, nullptr, nullptr, {}, true, "KH", nullptr},
        LoginCase{"EmptyPasswordInAnOffice", "", "*", nullptr, nullptr, nullptr, {}, true, "O", nullptr},
        LoginCase{"BureauInAnOfficeIsThePerUserLogin",
                  "bureau",
                  "*",
                  "ABC",
                  "#hash:SECRET",
                  "TfOfficeLogin",
                  {{"abc", "secret"}},
                  true,
                  "ABC",
                  nullptr},
        LoginCase{"BureauOnASingleCopyIsAPassword",
                  "bureau",
                  "KH;JB",
                  nullptr,
                  nullptr,
                  "TPasswordScreen",
                  {{nullptr, "BuReAu"}},
                  true,
                  "KH;JB",
                  nullptr},
        LoginCase{"CapitalBureauInAnOfficeIsAPassword",
                  "Bureau",
                  "*",
                  nullptr,
                  nullptr,
                  "TPasswordScreen",
                  {{nullptr, "bureau"}},
                  true,
                  "O",
                  nullptr},
        LoginCase{"OfficePasswordAnyCase",
                  "LetMeIn",
                  "KH",
                  nullptr,
                  nullptr,
                  "TPasswordScreen",
                  {{nullptr, "LETMEIN"}},
                  true,
                  "KH",
                  nullptr},
        LoginCase{"HashedOfficePassword",
                  "#hash:LETMEIN",
                  "KH",
                  nullptr,
                  nullptr,
                  "TPasswordScreen",
                  {{nullptr, "letmein"}},
                  true,
                  "KH",
                  nullptr},
        LoginCase{"MasterPasswordAnyCase",
                  "LetMeIn",
                  "KH",
                  nullptr,
                  nullptr,
                  "TPasswordScreen",
                  {{nullptr, "wImBlE"}},
                  true,
                  "KH",
                  nullptr},
        LoginCase{"WrongPassword",
                  "LetMeIn",
                  "KH",
                  nullptr,
                  nullptr,
                  "TPasswordScreen",
                  {{nullptr, "letmeout"}},
                  false,
                  "KH",
                  "Incorrect Password"},
        LoginCase{
            "CancelSaysNothing", "LetMeIn", "KH", nullptr, nullptr, "TPasswordScreen", {kCancel}, false, "KH", nullptr},
        LoginCase{"SupportLoginActsAsTheOffice",
                  "bureau",
                  "*",
                  nullptr,
                  nullptr,
                  "TfOfficeLogin",
                  {{"cen", "marzipans"}},
                  true,
                  "O",
                  nullptr},
        LoginCase{"OldScrambledRowAccepted",
                  "bureau",
                  "*",
                  "ABC",
                  "#old:SECRET",
                  "TfOfficeLogin",
                  {{"abc", "SECRET"}},
                  true,
                  "ABC",
                  nullptr},
        LoginCase{"WrongUserStaysOpenThenRight",
                  "bureau",
                  "*",
                  "ABC",
                  "#hash:SECRET",
                  "TfOfficeLogin",
                  {{"zz", "secret"}, {"abc", "secret"}},
                  true,
                  "ABC",
                  "Invalid Username or Password"},
        LoginCase{"WrongUserThenQuit",
                  "bureau",
                  "*",
                  "ABC",
                  "#hash:SECRET",
                  "TfOfficeLogin",
                  {{"abc", "wrong"}},
                  false,
                  "",
                  "Invalid Username or Password"}),
    [](const ::testing::TestParamInfo<LoginCase> &row) { return std::string(row.param.name); });

// The refused-login message reads as the old one, line feed and carriage return included.
TEST_F(LoginTest, TheRefusedUserLoginMessageReadsAsBefore) {
  // No user row is added, so the code typed below has nothing to match.
  setLogin(QStringLiteral("bureau"), QStringLiteral("*"));
  ScriptedDialogs script;
  // A fragment is enough to match the message here; the full wording is compared at the end.
  script.expect(QStringLiteral("message"), QStringLiteral("Invalid Username")).answer(kivo::Ok);
  FormsOnScreen forms(1);
  whenModal([](QWidget *form) {
    QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("eUserName")), QStringLiteral("nobody"));
    // The refusal is shown and answered within this click, and the form is still open afterwards
    // for Quit to close.
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("bbOK")), Qt::LeftButton);
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("bbQuit")), Qt::LeftButton);
  });
  kivo::TPermission &perm = fixedPermission();
  EXPECT_FALSE(kivo::CheckStartupLogin(perm).ok);
  // Stops the test if the list is empty, since front() needs an entry, and also shows that
  // quitting adds no message of its own.
  ASSERT_EQ(script.seen().size(), 1);
  EXPECT_EQ(script.seen().front().text,
            QStringLiteral(
                "Invalid Username or Password\n\rIf you are unsure of your password, please ask your administrator"));
}

// A test script answers the user login with the code logged in as, as the form does.
TEST_F(LoginTest, AScriptedUserLoginGivesItsCode) {
  setLogin(QStringLiteral("bureau"), QStringLiteral("*"));
  ScriptedDialogs script;
  // The script answers under the form's class name, and the second value stands for the code
  // logged in as. No row for ABC is stored by this test, so the code in the result can only come
  // from this answer.
  script.expect(QStringLiteral("TfOfficeLogin")).answer(kivo::Ok, QStringLiteral("ABC"));
  kivo::TPermission &perm = fixedPermission();
  const kivo::StartupLoginResult r = kivo::CheckStartupLogin(perm);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.loginCode, QStringLiteral("ABC"));
}

}  // namespace
