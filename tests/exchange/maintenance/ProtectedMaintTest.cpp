// The protected panel of System Maintenance by its widget names: its password (a setting holding
// a hash), the last transfer reset, the change-date switch, the features form editor and the
// audited fields.
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/ListDataFixture.h"
#include "services/ServiceStandIns.h"

#include "common/LoginSecrets.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "exchange/ProtectedSystemsMaint.h"
#include "ui/MaintCodeData.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QScopeGuard>
#include <QTableView>

namespace kivo::test {
namespace ProtectedMaintTest {

class ProtectedMaint : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    previousLimits = setPasswordHashLimits(minimalPasswordHashLimits());
    previousDocuments = setDocumentServices(&documents);
  }
  void TearDown() override {
    delete ProtectedSystemsMaint.data();
    delete FFEditor.data();
    delete MaintOther.data();
    setDocumentServices(previousDocuments);
    setPasswordHashLimits(previousLimits);
    ListDataTest::TearDown();
  }
  // Answers the password prompt and reports whether the panel opened.
  bool opensWith(DlgButton button, const QString &answer) {
    ScriptedDialogs d;
    d.expect("password").caption(QStringLiteral("Kivora Vendara Password")).answer(button, answer);
    bool shown = false;
    if (button == Ok)
      whenShown<TfProtectedSystemsMaint>(
          [&](TfProtectedSystemsMaint *f) {
            shown = true;
            f->accept();
          },
          300);
    ShowProtectedSystemsMaint();
    d.verify();
    return shown;
  }
  template <class W>
  static W *child(QWidget &form, const char *name) {
    auto *w = form.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  PasswordHashLimits previousLimits;
  ::testing::StrictMock<DocumentServicesStandIn> documents;
  DocumentServices *previousDocuments = nullptr;
};

TEST_F(ProtectedMaint, PasswordFromTheSettingAnyCase) {
  // The installation's defaults as shipped.
  qputenv("KIVO_DEFAULTS_FILE", QByteArray(KIVO_TEST_SUPPORT_DIR "/../../share/kivo/defaults.ini"));
  const auto unset = qScopeGuard([] { qunsetenv("KIVO_DEFAULTS_FILE"); });
  EXPECT_TRUE(opensWith(Ok, QStringLiteral("QuilLON"))) << "the installation's default";
  EXPECT_TRUE(ProtectedSystemsMaint);
  ASSERT_TRUE(SetProtectedMaintPassword(QStringLiteral("Griffin")));
  EXPECT_TRUE(opensWith(Ok, QStringLiteral("GRIFFIN")));
  EXPECT_TRUE(IsProtectedMaintPassword(QStringLiteral("griffin")));
  EXPECT_FALSE(IsProtectedMaintPassword(QStringLiteral("quillon"))) << "the old word no longer opens it";
  EXPECT_TRUE(kivoIni()
                  .readString(QStringLiteral("Security"), QStringLiteral("ProtectedMaintPassword"))
                  .startsWith(QLatin1String("$argon2")));
}

TEST_F(ProtectedMaint, WrongOrCancelledShowsNothing) {
  // A wrong answer: no panel, nothing said (the scripted dialogs fail on any other prompt).
  ScriptedDialogs d;
  d.expect("password").answer(Ok, QStringLiteral("guess"));
  ShowProtectedSystemsMaint();
  d.expect("password").answer(Cancel, QStringLiteral("quillon"));
  ShowProtectedSystemsMaint();
  d.verify();
  EXPECT_FALSE(ProtectedSystemsMaint);
}

TEST_F(ProtectedMaint, ResetTransferChangeDatesAndTheirButtons) {
  TPermission &p = fixedPermission();
  p.LastTransfer = QDateTime(QDate(2024, 1, 5), QTime(9, 0));
  p.StampChangeDate = false;
  setSystemField(QStringLiteral("LastTransfer"), QDate(2024, 1, 5));
  TfProtectedSystemsMaint form;
  form.show();
  auto *stamp = child<QCheckBox>(form, "cbUpdateChangeDates");
  EXPECT_FALSE(stamp->isChecked()) << "read from the permission object when shown";
  stamp->click();
  EXPECT_TRUE(p.StampChangeDate);
  stamp->click();
  EXPECT_FALSE(p.StampChangeDate);

  child<QAbstractButton>(form, "sbResetTransfer")->click();
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  EXPECT_TRUE(sys.field("LastTransfer").isNull());
  EXPECT_FALSE(p.LastTransfer.isValid());

  child<QAbstractButton>(form, "bEnableDebugMode")->click();
  EXPECT_TRUE(p.ShowSQL);
  EXPECT_CALL(documents, ShowReportsTableEditor(true, QString("L"), QString("rpts")));
  child<QAbstractButton>(form, "bModifyReportTables")->click();
  QString tenure;
  whenShown<TMaintOther>([&](TMaintOther *f) {
    tenure = f->windowTitle();
    f->reject();
  });
  child<QAbstractButton>(form, "bTenureTypes")->click();
  EXPECT_FALSE(tenure.isEmpty());
  for (const char *name : {"bDataExplorer", "bInternetPublishing", "bMangleData"})
    EXPECT_FALSE(child<QAbstractButton>(form, name)->isEnabled()) << name;
}

TEST_F(ProtectedMaint, FeaturesEditorShowsTheFieldsOfThePageChosen) {
  addRow("EXHEAD", {{"Code", 1}, {"Category", "RES"}, {"Heading", "Outside"}});
  addRow("EXHEAD", {{"Code", 2}, {"Category", "RES"}, {"Heading", "Inside"}});
  addRow("EXFLDS", {{"Link", 1}, {"Name", "Garage"}, {"Top", 1}, {"Across", 1}});
  addRow("EXFLDS", {{"Link", 2}, {"Name", "Heating"}, {"Top", 1}, {"Across", 1}});
  addRow("EXFLDS", {{"Link", 2}, {"Name", "Kitchen"}, {"Top", 2}, {"Across", 1}});
  TfFFEditor form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Features Form Editor"));
  auto *fields = child<QTableView>(form, "DBGrid2");
  ASSERT_TRUE(form.Pages().locate(QStringLiteral("Code"), 2));
  EXPECT_EQ(fields->model()->rowCount(), 2);
  child<QAbstractButton>(form, "DBNavigator2Insert")->click();
  form.Fields().field("Name").setAsString(QStringLiteral("Laundry"));
  form.accept();  // closing posts the new field, linked to its page
  EXPECT_EQ(rows(QStringLiteral("EXFLDS"), QStringLiteral("Link = 2")), 3);
}

TEST_F(ProtectedMaint, AuditedFieldsGrid) {
  addRow("ALTERATIONTABLEFIELDS", {{"TableName", "Listings"}, {"FieldName", "CurrPrice"}});
  TfSelectAlterationFields form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Save Alterations on the Following..."));
  auto *grid = child<QTableView>(form, "DBGrid1");
  EXPECT_EQ(grid->model()->rowCount(), 1);
  child<QAbstractButton>(form, "DBNavigator1Insert")->click();
  dmKivoGlobal()->tAlterationFields.field("TableName").setAsString(QStringLiteral("Property"));
  dmKivoGlobal()->tAlterationFields.field("FieldName").setAsString(QStringLiteral("Street"));
  form.accept();
  EXPECT_EQ(rows(QStringLiteral("ALTERATIONTABLEFIELDS")), 2);
}

}  // namespace ProtectedMaintTest
}  // namespace kivo::test
