// The change-salesperson dialog: acting code, whose contacts show, and the second agent's source.
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "data/core/StdCalcFields.h"
#include "shell/ChangeSperLogin.h"
#include "ui/ContLkup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace {

using kivo::test::ShellTest;

// Drives the change-salesperson dialog with mouse clicks and reads the outcome from the permission
// object, the CONTACT table and the link flag. The dialog reaches the second agent through
// source(), which hands it the table plus a getter and a setter; the setter keeps each call in
// linkCalls, so a test sees needless calls as well as the final state. SetUp adds three contacts
// and then opens the table on Kate Harris, the row the second-agent labels start from. The
// permission is passed by reference, so the tests can read the dialog's changes from their own
// variable.
class ChangeSperLogin : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addContact(1, "Harris", "Kate", "KH", "SP");
    addContact(2, "Brown", "Jo", "JB", "SP");
    // The row the lookup has to leave out: its status is B, not SP. Adams sorts before Brown and
    // Harris, so a lost filter would give 3, 2, 1 instead of 2, 1.
    addContact(3, "Adams", "Sam", "", "B");
    // The calculation is attached before open(), so the first row read already has its FullName.
    table = std::make_unique<kivo::db::Table>(QStringLiteral("CONTACT"));
    // As the report data module's table: FullName is calculated.
    table->onCalcFields = [](kivo::db::Dataset &ds) { kivo::CalcFullName(ds, QStringLiteral("FullName")); };
    table->open();
    ASSERT_TRUE(table->locate(QStringLiteral("Code"), 1));
  }
  void TearDown() override {
    // The table is closed before the base fixture clears up, so it does not outlive what that
    // fixture provides.
    table.reset();
    ShellTest::TearDown();
  }
  static void addContact(int code, const char *surname, const char *initials, const char *link, const char *status) {
    addRow(QStringLiteral("CONTACT"), {{QStringLiteral("Code"), code},
                                       {QStringLiteral("Surname"), QString::fromUtf8(surname)},
                                       {QStringLiteral("Tit_Init"), QString::fromUtf8(initials)},
                                       {QStringLiteral("LinkCode"), QString::fromUtf8(link)},
                                       {QStringLiteral("Status"), QString::fromUtf8(status)},
                                       {QStringLiteral("Sper"), QStringLiteral("O")}});
  }
  // The table pointer does not own, and both lambdas capture the fixture, so the result must not
  // be used after the test ends.
  kivo::SecondAgentSource source() {
    return {table.get(), [this] { return linked; },
            [this](bool l) {
              linked = l;
              linkCalls.push_back(l);
            }};
  }
  template <class T>
  static T *child(QWidget *dlg, const char *name) {
    // EXPECT is used because ASSERT cannot return from a function with a result. A misspelt name
    // is thus reported before the caller uses the null pointer.
    T *w = dlg->findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // On the indicator: a radio button stretched wider than its text takes no click right of it.
  static void click(QWidget *dlg, const char *name) {
    QAbstractButton *b = child<QAbstractButton>(dlg, name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  }
  // isVisibleTo asks whether the widget would show whenever the dialog does, so a hidden parent
  // panel counts as hidden too.
  static bool shown(QWidget *dlg, const char *name) { return child<QWidget>(dlg, name)->isVisibleTo(dlg); }

  std::unique_ptr<kivo::db::Table> table;
  bool linked = true;
  std::vector<bool> linkCalls;
};

// The buttons are numbered from 0 in the order of the codes: in "KH;JB", JB is rbSper1 and starts
// checked because the permission already acts as JB.
TEST_F(ChangeSperLogin, TheCopysCodesAreOfferedAndChoosingOneMakesItAct) {
  kivo::TPermission &perm = fixedPermission(QStringLiteral("JB"));
  kivo::TfChangeSperLogin dlg(QStringLiteral("KH;JB"), perm, source());
  dlg.show();
  EXPECT_EQ(dlg.Codes(), (QStringList{QStringLiteral("KH"), QStringLiteral("JB")}));
  EXPECT_EQ(child<QRadioButton>(&dlg, "rbSper0")->text(), QStringLiteral("KH"));
  EXPECT_TRUE(child<QRadioButton>(&dlg, "rbSper1")->isChecked());
  EXPECT_TRUE(child<QRadioButton>(&dlg, "rbMyContacts")->isChecked());
  EXPECT_TRUE(shown(&dlg, "rgDualAgent"));
  click(&dlg, "rbSper0");
  EXPECT_EQ(perm.SperCode, QStringLiteral("KH"));
}

// With two codes the salesperson group still hides while acting as the office. Going back to own
// contacts takes KH, the first code in the string, and the office code O returns with all
// contacts.
TEST_F(ChangeSperLogin, AllContactsActsAsTheOfficeAndMyContactsAsTheFirstCode) {
  kivo::TPermission &perm = fixedPermission(QStringLiteral("O"));
  perm.ActingAsOffice = true;
  kivo::TfChangeSperLogin dlg(QStringLiteral("KH;JB"), perm, source());
  dlg.show();
  EXPECT_TRUE(child<QRadioButton>(&dlg, "rbAllContacts")->isChecked());
  EXPECT_FALSE(shown(&dlg, "rgDualAgent"));
  click(&dlg, "rbMyContacts");
  EXPECT_FALSE(perm.ActingAsOffice);
  EXPECT_EQ(perm.SperCode, QStringLiteral("KH"));
  EXPECT_TRUE(shown(&dlg, "rgDualAgent"));
  click(&dlg, "rbAllContacts");
  EXPECT_TRUE(perm.ActingAsOffice);
  EXPECT_EQ(perm.SperCode, QStringLiteral("O"));
  EXPECT_FALSE(shown(&dlg, "rgDualAgent"));
}

TEST_F(ChangeSperLogin, OneCodeOffersNoChoiceOfSalesperson) {
  kivo::TPermission &perm = fixedPermission(QStringLiteral("KH"));
  kivo::TfChangeSperLogin dlg(QStringLiteral("KH"), perm, source());
  dlg.show();
  EXPECT_FALSE(shown(&dlg, "rgDualAgent"));
  EXPECT_TRUE(child<QRadioButton>(&dlg, "rbMyContacts")->isChecked());
}

TEST_F(ChangeSperLogin, ChoosingTheSecondAgentUnlinksAndLooksUpSalespeopleOnly) {
  kivo::TPermission &perm = fixedPermission(QStringLiteral("KH"));
  kivo::TfChangeSperLogin dlg(QStringLiteral("KH"), perm, source());
  dlg.show();
  EXPECT_TRUE(child<QRadioButton>(&dlg, "rbLinkSecond")->isChecked());
  EXPECT_FALSE(shown(&dlg, "pSecondAgent"));
  click(&dlg, "rbChooseSecond");
  // Comparing the whole vector also proves that the setter was called once, and not at all while
  // the dialog was being made.
  EXPECT_EQ(linkCalls, std::vector<bool>{false});
  EXPECT_TRUE(shown(&dlg, "pSecondAgent"));
  EXPECT_EQ(child<QLabel>(&dlg, "lSecondFullName")->text(), QStringLiteral("Kate Harris"));
  EXPECT_EQ(child<QLabel>(&dlg, "lSecondLinkCode")->text(), QStringLiteral("KH"));
  EXPECT_EQ(child<QToolButton>(&dlg, "sbLookupSecond")->toolTip(),
            QStringLiteral("Lookup Second Salesperson|Vendara supports two listing agents"));

  QList<int> offered;
  // Arranged before the click that opens the lookup, because the answer has to be given while that
  // click is still being handled: the lines after it already expect the chosen row.
  kivo::test::whenShown<kivo::TContactLookUp>([&offered](kivo::TContactLookUp *f) {
    for (f->ListQuery()->first(); !f->ListQuery()->eof(); f->ListQuery()->next())
      offered << f->ListQuery()->field(QStringLiteral("Code")).asInteger();
    QTest::keyClicks(f->findChild<QLineEdit *>(QStringLiteral("edFind")), QStringLiteral("Brown"));
    QTest::mouseClick(f->findChild<QPushButton *>(QStringLiteral("bbOK")), Qt::LeftButton);
  });
  click(&dlg, "sbLookupSecond");
  EXPECT_EQ(offered, (QList<int>{2, 1})) << "salespeople only, by surname";
  // The choice moves the dialog's source table itself from code 1 to code 2, and the labels follow
  // its current row.
  EXPECT_EQ(table->field(QStringLiteral("Code")).asInteger(), 2);
  EXPECT_EQ(child<QLabel>(&dlg, "lSecondFullName")->text(), QStringLiteral("Jo Brown"));
  EXPECT_EQ(child<QLabel>(&dlg, "lSecondLinkCode")->text(), QStringLiteral("JB"));

  click(&dlg, "rbLinkSecond");
  EXPECT_EQ(linkCalls, (std::vector<bool>{false, true}));
  EXPECT_FALSE(shown(&dlg, "pSecondAgent"));
}

TEST_F(ChangeSperLogin, AnUnlinkedTableShowsChooseSecondAgentOnCreate) {
  // Set before the dialog is made, since it is the starting state that is tested. The empty
  // linkCalls then shows that checking the button to match did not write the flag back.
  linked = false;
  kivo::TPermission &perm = fixedPermission(QStringLiteral("KH"));
  kivo::TfChangeSperLogin dlg(QStringLiteral("KH"), perm, source());
  dlg.show();
  EXPECT_TRUE(child<QRadioButton>(&dlg, "rbChooseSecond")->isChecked());
  EXPECT_TRUE(shown(&dlg, "pSecondAgent"));
  EXPECT_TRUE(linkCalls.empty()) << "showing the dialog changes nothing";
}

}  // namespace
