// "Email Options" offscreen: the account read from and written to [Email], the password typed
// unseen, the security choice, and the sender panel shown for a record that has a sender.
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "documents/EmailOptions.h"
#include "mail/SmtpTransport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Drives a modal dialog from inside its own event loop. A test first registers a step with
// whenFound and then calls ShowEmailOptions, which does not return until that step has pressed a
// button. The step finds widgets by object name, compares them with the stored settings, types new
// values and ends the dialog; what follows the call reads the settings back through kivoIni(), the
// state shared by test and dialog. Starting values therefore have to be written, and the step
// registered, before the dialog opens.
class EmailOptionsTest : public ::testing::Test {
protected:
  // gtest runs TearDown before the fixture's members are destroyed, so the dialog is released
  // while the settings of this test still exist.
  void TearDown() override { FreeEmailOptions(); }
  // findChild gives null when no line edit has that name, and the callers use the result directly,
  // so the names must match the dialog's object names.
  static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(name); }
  // Clicks the real button, so the dialog ends by its own OK or Cancel handling. The button must
  // be one the box was built with, as button() returns null for others.
  static void press(QWidget *w, QDialogButtonBox::StandardButton which) {
    w->findChild<QDialogButtonBox *>("bbButtons")->button(which)->click();
  }
  test::TempSettings settings;
};

TEST_F(EmailOptionsTest, OkWritesTheAccountWithThePasswordScrambledAndTheSecurity) {
  TIniSettingsEmail &email = kivoIni().Email();
  email.SetSmtpServer("smtp.old.example");
  email.SetPassword("old-pass");
  // Set inside the step and tested after the call, to prove that the expectations in the lambda
  // were reached.
  bool checked = false;
  test::whenFound<QWidget>([] { return QApplication::activeModalWidget(); },
                           [&](QWidget *w) {
                             EXPECT_EQ(w->windowTitle(), "Email Options");
                             EXPECT_EQ(edit(w, "eServer")->text(), "smtp.old.example");
                             EXPECT_EQ(edit(w, "ePassword")->echoMode(), QLineEdit::Password);
                             EXPECT_EQ(edit(w, "ePassword")->text(), "old-pass");
                             // The test writes no Security beforehand, so this is what the dialog
                             // offers for an unset value.
                             EXPECT_EQ(w->findChild<QComboBox *>("cbSecurity")->currentText(), "STARTTLS");
                             // Without a record the address panel shows and the sender panel is
                             // hidden; the next test checks the reverse.
                             EXPECT_TRUE(w->findChild<QWidget *>("pAddress")->isVisible());
                             EXPECT_FALSE(w->findChild<QWidget *>("pEMDAddress")->isVisible());
                             // The port is typed as part of the server name and has to come back
                             // in the same string, not split off.
                             edit(w, "eServer")->setText("mail.agency.example:465");
                             edit(w, "eUserID")->setText("agent");
                             edit(w, "ePassword")->setText("N3w-Secret");
                             edit(w, "eAddress")->setText("office@agency.example");
                             edit(w, "eReplyTo")->setText("sales@agency.example");
                             w->findChild<QComboBox *>("cbSecurity")->setCurrentText("TLS");
                             checked = true;
                             // Comes last because the click ends the dialog and lets
                             // ShowEmailOptions return.
                             press(w, QDialogButtonBox::Ok);
                           },
                           10000, "Email Options never showed");
  EXPECT_TRUE(ShowEmailOptions());
  EXPECT_TRUE(checked);
  EXPECT_EQ(email.GetSmtpServer(), "mail.agency.example:465");
  EXPECT_EQ(email.GetUserID(), "agent");
  // The getter returns the typed text while the raw entry read next differs from it, so the stored
  // form can be turned back.
  EXPECT_EQ(email.GetPassword(), "N3w-Secret");
  EXPECT_NE(kivoIni().readString("Email", "Password"), "N3w-Secret") << "never stored as typed";
  EXPECT_EQ(email.GetAddress(), "office@agency.example");
  EXPECT_EQ(email.GetReplyTo(), "sales@agency.example");
  EXPECT_EQ(kivoIni().readString("Email", "Security"), "TLS");
}

TEST_F(EmailOptionsTest, ARecordWithASenderShowsItAndCancelWritesNothing) {
  kivoIni().Email().SetAddress("office@agency.example");
  TEmailMetaData record;
  record.FromAddress = QStringLiteral("Jo <jo@agency.example>");
  test::whenFound<QWidget>([] { return QApplication::activeModalWidget(); },
                           [&](QWidget *w) {
                             // Qt reports a child as visible only while its window is shown too,
                             // so these checks have to run while the dialog is open.
                             EXPECT_FALSE(w->findChild<QWidget *>("pAddress")->isVisible());
                             EXPECT_TRUE(w->findChild<QWidget *>("pEMDAddress")->isVisible());
                             EXPECT_EQ(w->findChild<QLabel *>("lEMDAddress")->text(), record.FromAddress);
                             // Changed before Cancel so that a dialog which saved regardless would
                             // be caught by the address check at the end.
                             edit(w, "eAddress")->setText("changed@agency.example");
                             press(w, QDialogButtonBox::Cancel);
                           },
                           10000, "Email Options never showed");
  EXPECT_FALSE(ShowEmailOptions(&record));
  EXPECT_EQ(kivoIni().Email().GetAddress(), "office@agency.example");
}

// A plain office or local server: its port and "None" chosen in Options, STARTTLS offered first,
// and the account then goes to that port.
TEST_F(EmailOptionsTest, ThePortAndTheSecurityAreChosenHereWithStartTlsTheDefault) {
  QStringList offered;
  QString security;
  bool portShown = false;
  test::whenFound<QWidget>([] { return QApplication::activeModalWidget(); },
                           [&](QWidget *w) {
                             auto *combo = w->findChild<QComboBox *>("cbSecurity");
                             for (int i = 0; i < combo->count(); ++i)
                               offered << combo->itemText(i);
                             security = combo->currentText();
                             auto *port = w->findChild<QSpinBox *>("sePort");
                             // The test for null comes first, so a dialog without the spin box
                             // ends in a failed expectation below. Zero is what it shows while no
                             // port is stored.
                             portShown = port && port->isVisible() && port->value() == 0;
                             edit(w, "eServer")->setText("127.0.0.1");
                             if (port)
                               port->setValue(2525);
                             combo->setCurrentText("None");
                             press(w, QDialogButtonBox::Ok);
                           },
                           10000, "Email Options never showed");
  EXPECT_TRUE(ShowEmailOptions());
  // Compared as a list, so the order of the choices counts as well as their names.
  EXPECT_EQ(offered, QStringList({"STARTTLS", "TLS", "None"}));
  EXPECT_EQ(security, "STARTTLS");
  EXPECT_TRUE(portShown);
  EXPECT_EQ(kivoIni().readString("Email", "Security"), "None");
  EXPECT_EQ(kivoIni().readInteger("Email", "Port", 0), 2525);
  const mail::SmtpAccount account = mail::AccountFromSettings(kivoIni().Email().SmtpServer_Handled(), "", "");
  EXPECT_EQ(account.Server, "127.0.0.1:2525");
  EXPECT_EQ(account.Security, mail::SmtpSecurity::None);
  // A port written in the server's name stands.
  kivoIni().Email().SetSmtpServer("mail.agency.example:587");
  // Port 2525 is still stored here, so 587 in the result shows that a port in the name wins over
  // the setting.
  EXPECT_EQ(mail::AccountFromSettings(kivoIni().Email().SmtpServer_Handled(), "", "").Server,
            "mail.agency.example:587");
}

}  // namespace
