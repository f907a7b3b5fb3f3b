// Salesperson and solicitor maintenance offscreen, driven by widget names: modes, the office
// pages, "Current Agent", passwords that log in, new people and "Change Code".
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "common/EncryptIt.h"
#include "common/LoginSecrets.h"
#include "contacts/ChangePassword.h"
#include "contacts/ContactsInstall.h"
#include "contacts/MaintSPSol.h"
#include "services/ContactScreens.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace kivo;

namespace MaintSPSolTest {

// EXPECT_NE does not stop the test, so a wrong name is reported and null is still handed back to
// the caller.
template <class T>
T *child(QWidget *dlg, const char *name) {
  T *w = dlg->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Looks for QAbstractButton, so it serves push buttons and check boxes alike. Qt ignores click()
// on a disabled button, so a press without effect may mean the button was off.
void click(QWidget *dlg, const char *name) { child<QAbstractButton>(dlg, name)->click(); }

QString text(QWidget *dlg, const char *name) { return child<QLineEdit>(dlg, name)->text(); }

// Tells whether the page's tab is offered at all, not whether it is the page in front.
bool pageVisible(QWidget *dlg, const char *page) {
  auto *pages = child<QTabWidget>(dlg, "pcPages");
  return pages->isTabVisible(pages->indexOf(child<QWidget>(dlg, page)));
}

// Holds one salesperson, one solicitor and one buyer, with a listing and a settings row tied to
// the salesperson's code AB. Tests reach the form through run() and check the outcome in the
// tables with stored() or rows().
class Maintenance : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Cheap hashing keeps the password tests quick. TearDown puts the interactive limits back,
    // since the setting outlives the fixture.
    setPasswordHashLimits(minimalPasswordHashLimits());
    // "O" gives the user office rights; a test that needs someone else sets another permission
    // before it opens the form.
    fixedPermission(QStringLiteral("O"));
    addRow("CONTACT", {{"Code", 1}, {"Surname", "Brown"}, {"LinkCode", "AB"}, {"Status", "SP"}, {"TypeID", "CURR"}});
    addRow("CONTACT", {{"Code", 2}, {"Surname", "Lawson"}, {"LinkCode", "SOL1"}, {"Status", "SOL"}});
    // The buyer's Sper and the listing's ListBy both hold AB, so a change of code has references
    // to carry along.
    addRow("CONTACT", {{"Code", 3}, {"Surname", "Buyer"}, {"Sper", "AB"}});
    addRow("SPERS", {{"LinkCode", "AB"}, {"Gst_number", "123"}});
    addRow("LISTINGS", {{"Code", 10}, {"Ref", "R10"}, {"ListBy", "AB"}});
    contacts::install();
  }
  void TearDown() override {
    // Removes a form left over from the test before the base fixture is torn down. Deleting null
    // does nothing, so this also holds when no form is left.
    delete MaintSPSol.data();
    setPasswordHashLimits(interactivePasswordHashLimits());
    ShellTest::TearDown();
  }

  // Opens the form through the contact table as other screens do and runs `act` once it shows;
  // the form is then closed (any question on the way answered by the test's script).
  void run(const QString &kind, const QString &code, const std::function<void(TMaintSPSol *)> &act) {
    // Stays false if the form never shows; without it a test whose checks were all skipped would
    // pass.
    bool acted = false;
    test::whenShown<TMaintSPSol>([&](TMaintSPSol *form) {
      act(form);
      acted = true;
      // act may have closed the form itself, as the closing test does.
      if (form->isVisible())
        click(form, "bbClose");
    });
    contactScreens().ShowMaintSPSol(kind, code);
    EXPECT_TRUE(acted) << "the form did not show";
  }
  static QString stored(int code, const char *field) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    return t.locate(QStringLiteral("Code"), code) ? t.field(QLatin1String(field)).asString() : QStringLiteral("<none>");
  }
  // Types the password twice into the password dialog once it shows and presses OK.
  static void typePasswords(const QString &first, const QString &second) {
    // Call this before the click that opens the dialog. The lambda runs after this function has
    // returned, so it copies both texts instead of referring to them.
    test::whenShown<TfChangePassword>([=](TfChangePassword *dlg) {
      QTest::keyClicks(child<QLineEdit>(dlg, "edPassword"), first);
      QTest::keyClicks(child<QLineEdit>(dlg, "edVerify"), second);
      click(dlg, "bbOK");
      // OK leaves the dialog open when the two entries differ; Cancel then closes it so the test
      // can go on.
      if (dlg->isVisible())
        click(dlg, "bbCancel");
    });
  }

  test::ScriptedDialogs dialogs;
};

// One way of opening the form and what it should show. The name becomes part of the test's name,
// so it may hold letters and digits but no spaces.
struct ModeCase {
  const char *name;
  const char *kind;
  const char *code;
  const char *caption;
  const char *shown;  // the LinkCode the form opens on
  int rows;
};

class Modes : public Maintenance, public ::testing::WithParamInterface<ModeCase> {};

// The row count shows that the form's dataset is narrowed to one kind of person: the fixture has
// three contacts, yet each mode sees one.
TEST_P(Modes, CaptionAndRowsFollowTheMode) {
  const ModeCase &c = GetParam();
  run(QString::fromLatin1(c.kind), QString::fromLatin1(c.code), [&](TMaintSPSol *form) {
    EXPECT_EQ(form->windowTitle(), QString::fromLatin1(c.caption));
    EXPECT_EQ(text(form, "dbeLinkCode"), QString::fromLatin1(c.shown));
    EXPECT_EQ(form->SPSol.recordCount(), c.rows);
  });
}

// Lower-case "ab" and "sol" show that neither code nor kind depends on case. An empty kind falls
// back to salespeople, and an empty code opens on AB, the one salesperson there is.
INSTANTIATE_TEST_SUITE_P(People, Modes,
                         ::testing::Values(ModeCase{"Salespeople", "SP", "ab", "Maintain Salespeople", "AB", 1},
                                           ModeCase{"Solicitors", "sol", "SOL1", "Maintain Solicitors", "SOL1", 1},
                                           ModeCase{"AnyOtherKindIsSalespeople", "", "", "Maintain Salespeople", "AB",
                                                    1}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(Maintenance, OfficePagesAndChangeCodeOnlyForTheOffice) {
  run("SP", "AB", [&](TMaintSPSol *form) {
    EXPECT_TRUE(pageVisible(form, "tsOffice"));
    EXPECT_TRUE(pageVisible(form, "tsMoreOffice"));
    EXPECT_FALSE(pageVisible(form, "tsCommission"));
    // The commission page stays hidden even from the office until this button is pressed.
    click(form, "bDefaultCommission");
    EXPECT_TRUE(pageVisible(form, "tsCommission"));
  });
  // Changed between the two runs, so the second form opens for a user without office rights.
  fixedPermission(QStringLiteral("KH"));
  run("SP", "AB", [&](TMaintSPSol *form) {
    EXPECT_FALSE(pageVisible(form, "tsOffice"));
    EXPECT_FALSE(pageVisible(form, "tsMoreOffice"));
    EXPECT_FALSE(child<QPushButton>(form, "bChangeCode")->isEnabled());
    dialogs.expect("message", "Only the office").answer(Ok);
    form->ChangeCode();  // refused by the operation itself, not only by the button
  });
  EXPECT_EQ(stored(1, "LinkCode"), QStringLiteral("AB"));
}

// tick says which way the click turns the box, and typeId is what CONTACT should hold once the row
// is posted.
struct AgentCase {
  const char *name;
  bool tick;
  const char *typeId;
};

class CurrentAgent : public Maintenance, public ::testing::WithParamInterface<AgentCase> {};

TEST_P(CurrentAgent, TheBoxStoresCurrOrFalse) {
  const AgentCase &c = GetParam();
  // The fixture stores CURR, which opens the box ticked. To test ticking, TypeID is first set to
  // False, so the form opens with the box clear.
  if (c.tick) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    ASSERT_TRUE(t.locate(QStringLiteral("Code"), 1));
    t.edit();
    t.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("False"));
    ASSERT_TRUE(t.post());
  }
  run("SP", "AB", [&](TMaintSPSol *form) {
    auto *box = child<QCheckBox>(form, "cbCurrentAgent");
    // For Ticked the box starts clear and ends as CURR; for Unticked it starts ticked and ends as
    // False.
    EXPECT_EQ(box->isChecked(), !c.tick);
    box->click();
    click(form, "nbPost");
  });
  EXPECT_EQ(stored(1, "TypeID"), QString::fromLatin1(c.typeId));
  // The box changes TypeID alone; a former agent is still a salesperson.
  EXPECT_EQ(stored(1, "Status"), QStringLiteral("SP"));
}

INSTANTIATE_TEST_SUITE_P(People, CurrentAgent,
                         ::testing::Values(AgentCase{"Unticked", false, "False"}, AgentCase{"Ticked", true, "CURR"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(Maintenance, APasswordSetHereLogsInInAnyCaseAndIsNeverStoredInClear) {
  // A login row written by an older copy for another salesperson.
  addRow("PASSWORD", {{"UserName", "XY"}, {"Password", TrivialEncrypt(QStringLiteral("LEGACY"))}});
  // The three messages answer the three presses of bChangePassword in order: first password,
  // mismatch, replacement.
  dialogs.expect("message", "Password Added").answer(Ok);
  dialogs.expect("message", "Passwords not identical!").answer(Ok);
  dialogs.expect("message", "Password Updated").answer(Ok);
  run("SP", "AB", [&](TMaintSPSol *form) {
    typePasswords(QStringLiteral("Secret1"), QStringLiteral("Secret1"));
    click(form, "bChangePassword");
    // The user name and password are both typed in another case than they were set in, and the
    // code comes back as stored, AB.
    EXPECT_EQ(OfficeLoginCode(QStringLiteral("ab"), QStringLiteral("SECRET1")), QStringLiteral("AB"));
    typePasswords(QStringLiteral("one"), QStringLiteral("two"));  // refused, then cancelled
    click(form, "bChangePassword");
    // The refused pair "one" and "two" changed nothing, so the first password still logs in.
    EXPECT_EQ(OfficeLoginCode(QStringLiteral("AB"), QStringLiteral("secret1")), QStringLiteral("AB"));
    typePasswords(QStringLiteral("Other2"), QStringLiteral("Other2"));
    click(form, "bChangePassword");
  });
  EXPECT_EQ(OfficeLoginCode(QStringLiteral("ab"), QStringLiteral("other2")), QStringLiteral("AB"));
  // The replaced password no longer works; a failed login gives an empty code.
  EXPECT_EQ(OfficeLoginCode(QStringLiteral("AB"), QStringLiteral("Secret1")), QString());
  // Setting AB's password left XY's older kind of entry alone, and it still logs in, again in any
  // case.
  EXPECT_EQ(OfficeLoginCode(QStringLiteral("xy"), QStringLiteral("legacy")), QStringLiteral("XY"));
  db::Table logins(QStringLiteral("PASSWORD"));
  logins.open();
  ASSERT_TRUE(logins.locate(QStringLiteral("UserName"), QStringLiteral("AB")));
  const QString hash = logins.field(QStringLiteral("Password")).asString();
  EXPECT_TRUE(IsPasswordHash(hash));
  // Compared without regard to case, because the password may be folded to one case before it is
  // hashed.
  EXPECT_FALSE(hash.contains(QLatin1String("OTHER2"), Qt::CaseInsensitive));
}

// As a new office user would: add a salesperson, give them a password, and they can log in.
TEST_F(Maintenance, ANewSalespersonGetsTheCodeTypedTheirOwnSettingsAndALogin) {
  // The typed code is trimmed and put in capitals: "  zz " becomes ZZ, which the form shows before
  // the row is posted.
  dialogs.expect("TfContactNewCode", "Contact Code").answer(Ok, QStringLiteral("  zz "));
  dialogs.expect("message", "Password Added").answer(Ok);
  run("SP", "", [&](TMaintSPSol *form) {
    click(form, "nbInsert");
    EXPECT_EQ(text(form, "dbeLinkCode"), QStringLiteral("ZZ"));
    QTest::keyClicks(child<QLineEdit>(form, "dbeSurname"), QStringLiteral("Zealand"));
    child<QCheckBox>(form, "dbcbModifyListing")->click();
    // Posting stores the new person in CONTACT and the ticked permission in SPERS under the same
    // code, ZZ.
    click(form, "nbPost");
    typePasswords(QStringLiteral("Kiwi7"), QStringLiteral("Kiwi7"));
    click(form, "bChangePassword");
  });
  EXPECT_EQ(OfficeLoginCode(QStringLiteral("zz"), QStringLiteral("kiwi7")), QStringLiteral("ZZ"));
  db::Table t(QStringLiteral("CONTACT"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("LinkCode"), QStringLiteral("ZZ")));
  EXPECT_EQ(t.field(QStringLiteral("Surname")).asString(), QStringLiteral("Zealand"));
  EXPECT_EQ(t.field(QStringLiteral("Status")).asString(), QStringLiteral("SP"));
  // The test never touches the Current Agent box, so a new salesperson starts as current.
  EXPECT_EQ(t.field(QStringLiteral("TypeID")).asString(), QStringLiteral("CURR"));
  db::Table spers(QStringLiteral("SPERS"));
  spers.open();
  ASSERT_TRUE(spers.locate(QStringLiteral("LinkCode"), QStringLiteral("ZZ")));
  EXPECT_TRUE(spers.field(QStringLiteral("PermissionModifyListing")).asBoolean());
  // The permission that was not ticked stays off, so the new person does not begin with AB's or
  // full rights.
  EXPECT_FALSE(spers.field(QStringLiteral("PermissionModifyContact")).asBoolean());
}

TEST_F(Maintenance, ChangeCodeKeepsTheEditsAndTheFormShowsTheNewCode) {
  // " cd" is trimmed and put in capitals, giving CD.
  dialogs.expect("input", "Enter a new code for this person").answer(Ok, QStringLiteral(" cd"));
  dialogs.expect("message", "You are about to change the LinkCode").answer(Yes);
  // Six conversion questions are expected, each answered Yes, so the references to AB move to the
  // new code.
  dialogs.expect("message", QRegularExpression(QStringLiteral("^Do you want to convert"))).answer(Yes).times(6);
  run("SP", "AB", [&](TMaintSPSol *form) {
    // Typing adds to the stored 123, giving 1239, while the surname is selected first and so
    // replaced. Both edits are still unposted when the code is changed.
    QTest::keyClicks(child<QLineEdit>(form, "dbeGstNumber"), QStringLiteral("9"));
    auto *surname = child<QLineEdit>(form, "dbeSurname");
    surname->selectAll();
    QTest::keyClicks(surname, QStringLiteral("Browne"));
    click(form, "bChangeCode");
    EXPECT_EQ(text(form, "dbeLinkCode"), QStringLiteral("CD"));
    // Browse means no edit is left open: the change of code also posted what was typed.
    EXPECT_EQ(form->SPSol.state(), db::DatasetState::Browse);
    EXPECT_EQ(text(form, "dbeGstNumber"), QStringLiteral("1239"));
  });
  EXPECT_EQ(stored(1, "LinkCode"), QStringLiteral("CD"));
  EXPECT_EQ(stored(1, "Surname"), QStringLiteral("Browne"));
  EXPECT_EQ(stored(3, "Sper"), QStringLiteral("CD"));
  EXPECT_EQ(rows(QStringLiteral("LISTINGS"), QStringLiteral("ListBy = 'CD'")), 1);
  EXPECT_EQ(rows(QStringLiteral("SPERS"), QStringLiteral("LinkCode = 'CD' and Gst_number = '1239'")), 1);
  // Still one settings row, so the old one was given the new code rather than copied.
  EXPECT_EQ(rows(QStringLiteral("SPERS")), 1);
}

TEST_F(Maintenance, ClosingWithAnEditAsksAndSaves) {
  dialogs.expect("message", "Current SalesPerson/Solicitor not Posted, save changes?").answer(Yes);
  run("SOL", "SOL1", [&](TMaintSPSol *form) {
    QTest::keyClicks(child<QLineEdit>(form, "dbeComment"), QStringLiteral("Conveyancing"));
    // Focus leaves the comment before the form is closed, as when a user moves on to another
    // field.
    child<QLineEdit>(form, "dbeSurname")->setFocus();
    click(form, "bbClose");
    EXPECT_FALSE(form->isVisible());
  });
  EXPECT_EQ(stored(2, "Comment"), QStringLiteral("Conveyancing"));
  EXPECT_EQ(stored(2, "Status"), QStringLiteral("SOL"));
}

// Picture 1 is the file named after the salesperson's code in the pictures folder, and picture 2
// has the same name in Pic2. Real files in a temporary folder stand behind both.
TEST_F(Maintenance, ThePhotoMenuWorksOnTheSalespersonsPictures) {
  QTemporaryDir pictures;
  ASSERT_TRUE(pictures.isValid());
  // Set before the form opens, with a closing slash; the paths expected below are this folder
  // followed by the file name.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + u'/');
  ASSERT_TRUE(QDir().mkpath(pictures.path() + QStringLiteral("/Pic2")));
  QImage photo(30, 40, QImage::Format_RGB32);
  photo.fill(Qt::darkGreen);
  ASSERT_TRUE(photo.save(pictures.path() + QStringLiteral("/AB.jpg")));
  ASSERT_TRUE(photo.save(pictures.path() + QStringLiteral("/Pic2/AB.jpg")));
  // The messages follow the calls below: pasting over picture 1 is refused, editing it is not
  // available, and deleting picture 2 asks first.
  dialogs.expect("message", "A picture already exists, delete it first").answer(Ok);
  dialogs.expect("message", "The Image Manager is not available in this version yet.").answer(Ok);
  dialogs.expect("message", "Delete the picture").answer(Yes);
  run("SP", "AB", [&](TMaintSPSol *form) {
    EXPECT_EQ(form->PictureFile(1), pictures.path() + QStringLiteral("/AB.jpg"));
    EXPECT_EQ(form->PictureFile(2), pictures.path() + QStringLiteral("/Pic2/AB.jpg"));
    form->PastePicture(1);
    form->EditPicture(1);
    form->DeletePicture(2);
    // With the file gone the path comes back empty, so PictureFile reports a picture that exists,
    // not where one would go.
    EXPECT_EQ(form->PictureFile(2), QString());
  });
  // Deleting picture 2 leaves picture 1 in place, though both files have the same name.
  EXPECT_TRUE(QFile::exists(pictures.path() + QStringLiteral("/AB.jpg")));
  EXPECT_FALSE(QFile::exists(pictures.path() + QStringLiteral("/Pic2/AB.jpg")));
}

}  // namespace MaintSPSolTest
