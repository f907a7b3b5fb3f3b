// The "Serious Data File Error" form: its texts, its answers, and the whole way from a locked
// record counter to the form on screen.
#include "ui/DataFileCodeError.h"

#include "ModalDriver.h"
#include "TestDatabase.h"

#include "common/DbPrompts.h"
#include "db/BDESupport.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "ui/WidgetDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using kivo::test::whenModal;

namespace {

// Checks the form shown when a record number cannot be allocated: its labels, the answer each way
// of closing it gives, and the route from a locked counter up to the form and back. This scope
// puts a WidgetDialogs service in place and registers the form for as long as a test needs it.
// Since asking blocks until the form closes, tests hand whenModal a callback first, and that
// callback reads the labels and presses a button.
struct WidgetDialogsScope {
  // The service is declared before old, so it is fully built by the time setDialogs receives its
  // address.
  WidgetDialogsScope() : old(kivo::setDialogs(&service)) { kivo::registerDataFileCodeErrorForm(); }
  // The former service is put back here, before the member service is destroyed. Registering an
  // empty function under the form's name drops the registration made by the constructor.
  ~WidgetDialogsScope() {
    kivo::setDialogs(old);
    kivo::registerPromptForm(QStringLiteral("TfDataFileCodeError"), {});
  }
  kivo::WidgetDialogs service;
  kivo::Dialogs *old;
};

// A missing label gives a text such as "<no lTable>", so the comparison fails with a readable
// message instead of a crash on a null pointer.
QString labelText(QWidget *form, const char *name) {
  auto *label = form->findChild<QLabel *>(QLatin1String(name));
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

TEST(DataFileCodeErrorForm, ShowsTheOldTextsUnderTheirNames) {
  kivo::TfDataFileCodeError form;
  form.setValues(QStringLiteral("KIVO"), QStringLiteral("Contact"), QStringLiteral("code"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Serious Data File Error"));
  EXPECT_EQ(labelText(&form, "lAlias"), QStringLiteral("KIVO"));
  EXPECT_EQ(labelText(&form, "lTable"), QStringLiteral("Contact"));
  EXPECT_EQ(labelText(&form, "lField"), QStringLiteral("code"));
  // These captions are looked for among the texts of all labels on the form, so their object names
  // do not matter.
  QStringList texts;
  for (const QLabel *l : form.findChildren<QLabel *>())
    texts << l->text();
  for (const char *t :
       {"Alias=", "Table=", "Field=", "Retry allocating a unique field number",
        "Assign a random value (and hope for the best)", "Before proceeding you should contact Corvel Systems"})
    EXPECT_TRUE(texts.contains(QLatin1String(t))) << t;
  auto *retry = form.findChild<QPushButton *>(QStringLiteral("bbRetry"));
  auto *random = form.findChild<QPushButton *>(QStringLiteral("Random"));
  ASSERT_NE(retry, nullptr);
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(random->text(), QStringLiteral("Random"));
  // Being the default button, Retry is what Enter presses in the dialog.
  EXPECT_TRUE(retry->isDefault());
}

struct AnswerCase {
  const char *name;
  const char *button;  // objectName to click; null: close with Escape
  kivo::DlgButton expected;
};

// Lets GoogleTest print the case's name in its messages instead of the raw bytes of the struct.
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

class DataFileCodeErrorAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DataFileCodeErrorAnswers, ComeBackThroughTheDialogsService) {
  const AnswerCase &c = GetParam();
  WidgetDialogsScope scope;
  // Filled in while the form is up, and compared after ask has returned.
  QString shownTable;
  QWidget *shownForm = nullptr;
  whenModal([&](QWidget *w) {
    shownForm = w;
    shownTable = labelText(w, "lTable");
    if (c.button)
      QTest::mouseClick(w->findChild<QPushButton *>(QLatin1String(c.button)), Qt::LeftButton);
    else
      QTest::keyClick(w, Qt::Key_Escape);
  });
  const kivo::Answer a = kivo::dialogs().ask(
      kivo::dataFileCodeErrorPrompt(QStringLiteral("KIVO"), QStringLiteral("Sales"), QStringLiteral("code")));
  EXPECT_EQ(a.button, c.expected);
  EXPECT_EQ(shownTable, QStringLiteral("Sales"));
  // Created on first use and kept for the next call.
  EXPECT_EQ(shownForm, kivo::fDataFileCodeError.data());
  ASSERT_FALSE(kivo::fDataFileCodeError.isNull());
}

// Random comes back as Ok, not under a name of its own, while Escape gives Cancel; callers have to
// tell the three apart by these values.
INSTANTIATE_TEST_SUITE_P(Buttons, DataFileCodeErrorAnswers,
                         ::testing::Values(AnswerCase{"Retry", "bbRetry", kivo::Retry},
                                           AnswerCase{"Random", "Random", kivo::Ok},
                                           AnswerCase{"Closed", nullptr, kivo::Cancel}),
                         [](const ::testing::TestParamInfo<AnswerCase> &row) { return std::string(row.param.name); });

// From a counter that another workstation holds to the form, and "Random" back to the caller.
TEST(DataFileCodeErrorForm, ALockedCounterBringsItUpAndRandomGivesANegativeCode) {
  using namespace kivo::db;
  kivo::test::freshDatabases();
  TableDef sales(QStringLiteral("SALES"));
  sales.field(QStringLiteral("Code"), FieldType::Long, 0, true).primaryKey({QStringLiteral("Code")});
  registry().add(sales);
  createMissingTables(QStringLiteral("KIVO"));
  // A short wait lets the held counter fail soon. The call returns the former value, which is put
  // back at the end.
  const int previousWait = setCounterLockWait(20);
  WidgetDialogsScope scope;
  kivo::installDbPrompts();
  // The first code is taken while nothing is locked. It also leaves a counter row behind, without
  // which the row lock below would have nothing to hold.
  ASSERT_EQ(GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("Sales"), QStringLiteral("Code")), 1);

  kivo::test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  QSqlDatabase other = connection(QStringLiteral("KIVO2"));
  // SQLite has no row locks, so BEGIN IMMEDIATE takes the write lock on the whole database; the
  // other engine locks the counter rows with FOR UPDATE.
  if (engineOf(QStringLiteral("KIVO2")) == Engine::SQLite) {
    sql::run(other, QStringLiteral("BEGIN IMMEDIATE"));
  } else {
    sql::run(other, QStringLiteral("BEGIN"));
    sql::run(other, QStringLiteral("SELECT lastcode FROM kivocounters FOR UPDATE"));
  }
  QString shownField;
  whenModal([&](QWidget *w) {
    shownField = labelText(w, "lField");
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Random")), Qt::LeftButton);
  });
  // Blocks on the locked counter, then on the form, until the callback presses Random.
  const int code = GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("Sales"), QStringLiteral("Code"));
  // Ends the other workstation's lock, so that the last request below can reach the counter.
  sql::run(other, QStringLiteral("ROLLBACK"));

  EXPECT_LE(code, -2);
  EXPECT_EQ(shownField, QStringLiteral("Code"));
  // The counter gave 1 before, so 2 shows that the random code used up no number.
  EXPECT_EQ(GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("Sales"), QStringLiteral("Code")), 2);

  // The wait, the handlers, the alias and the table definition are shared by the whole process, so
  // they are undone for the tests that follow.
  setCounterLockWait(previousWait);
  setDataFileCodeErrorHandler({});
  setBusyIndicator({});
  removeAlias(QStringLiteral("KIVO2"));
  registry().remove(QStringLiteral("SALES"));
}

}  // namespace
