// The "New Code" dialog on screen: the proposal pressed at once with what was not typed selected,
// "Next Code" on a typed prefix, and the way from ShowNewTenantCode through the dialogs service to
// the form and back, refusing a taken code.
#include "data/DataFixture.h"

#include "ModalDriver.h"

#include "data/contacts/ContactNewCode.h"
#include "ui/ContactNewCodeForm.h"
#include "ui/WidgetDialogs.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace kivo;
using kivo::test::ShellTest;

namespace {

class ContactNewCodeFormTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addRow("CONTACT", {{"Code", 1}, {"LinkCode", "KH0001"}});
    addRow("CONTACT", {{"Code", 2}, {"LinkCode", "KH0345"}});
  }
  static QLineEdit *edit(QWidget *form) { return form->findChild<QLineEdit *>(QStringLiteral("eContactCode")); }
};

TEST_F(ContactNewCodeFormTest, ProposesAtOnceAndSelectsWhatWasNotTyped) {
  TfContactNewCode form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("New Code"));
  ASSERT_NE(edit(&form), nullptr);
  EXPECT_EQ(edit(&form)->toolTip(),
            QStringLiteral("Contact Code|Type in a unique code, or click on the \"Next Code\" button to generate one"));
  form.Start(QStringLiteral("KH"), true);
  EXPECT_EQ(edit(&form)->text(), QStringLiteral("KH000346"));
  EXPECT_EQ(edit(&form)->selectedText(), QStringLiteral("000346"));

  // Without a proposal the edit keeps the text; "Next Code" then proposes for what is typed.
  form.Start(QString(), false);
  EXPECT_EQ(edit(&form)->text(), QString());
  QTest::keyClicks(edit(&form), QStringLiteral("JB"));
  auto *next = form.findChild<QToolButton *>(QStringLiteral("sbNextCode"));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->text(), QStringLiteral("Next Code"));
  next->click();
  EXPECT_EQ(edit(&form)->text(), QStringLiteral("JB000001"));
  EXPECT_EQ(edit(&form)->selectedText(), QStringLiteral("000001"));
  EXPECT_EQ(edit(&form)->maxLength(), kLinkCodeWidth);
}

TEST_F(ContactNewCodeFormTest, ShowNewTenantCodeGoesThroughTheFormAndRefusesATakenCode) {
  WidgetDialogs onScreen;
  Dialogs *old = setDialogs(&onScreen);
  registerContactNewCodeForm();
  const auto restore = qScopeGuard([old] {
    setDialogs(old);
    registerPromptForm(QString::fromLatin1(contactNewCodeKind), {});
  });
  QString proposed, shownAgain, message;
  // First showing: the proposal for "KH" is there; the user types a taken code over it.
  test::whenShown<TfContactNewCode>([&](TfContactNewCode *f) {
    proposed = edit(f)->text();
    edit(f)->setText(QStringLiteral("KH0345"));
    f->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    // The refusal, then the dialog again as it was left.
    test::whenShown<QMessageBox>([&](QMessageBox *box) {
      message = box->text();
      box->accept();
      test::whenShown<TfContactNewCode>([&](TfContactNewCode *again) {
        shownAgain = edit(again)->text();
        edit(again)->setText(QStringLiteral("KH0346"));
        again->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
      });
    });
  });
  EXPECT_EQ(ShowNewTenantCode(QStringLiteral("KH")), QStringLiteral("KH0346"));
  EXPECT_EQ(proposed, QStringLiteral("KH000346"));
  EXPECT_EQ(message, QStringLiteral("This code is already taken!"));
  EXPECT_EQ(shownAgain, QStringLiteral("KH0345"));

  test::whenShown<TfContactNewCode>(
      [](TfContactNewCode *f) { f->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click(); });
  EXPECT_EQ(ShowNewTenantCode(QStringLiteral("KH")), QString());
}

}  // namespace
