// The standard form base: the form's own tables opened on show, posted and closed on close.
#include "ui/KivostdForm.h"

#include "ScriptedDialogs.h"
#include "TestDatabase.h"

#include "db/Schema.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kivo::db::DatasetState;
using kivo::db::Table;

// Checks what a form does with the tables it owns: showing it opens them, and accept, reject and
// close alike post a pending insert first and leave the form open if that post fails. SetUp gives
// every test a new FORMNOTES table. A Table built with the form as parent belongs to that form, so
// the tests keep only a raw pointer to it. What really reached the database is counted through
// rows().
class StdFormTables : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
    kivo::test::freshDatabases();
    kivo::db::TableDef t("FORMNOTES");
    // The last argument makes a field required. The failed-post tests rely on Note being so, as
    // they first fill in Code alone.
    t.field("Code", kivo::db::FieldType::Long, 0, true)
        .field("Note", kivo::db::FieldType::Alpha, 20, true)
        .primaryKey({"Code"});
    // Registered first, because createMissingTables() gets only the database name and must learn
    // of FORMNOTES from the registry.
    kivo::db::registry().add(t);
    kivo::db::createMissingTables("KIVO");
  }
  void TearDown() override { qunsetenv("KIVO_CONFIG_DIR"); }

  // Counts through a separate table, so an insert still pending in the form's own table is not
  // included: 0 after a refused post, 1 once it has gone through.
  static int rows() {
    Table t("FORMNOTES");
    t.open();
    return t.recordCount();
  }

  QTemporaryDir config;
};

TEST_F(StdFormTables, OwnTablesOpenOnShowOthersAreLeftAlone) {
  kivo::TStdForm form;
  form.setWindowTitle("Notes");
  auto *own = new Table("FORMNOTES", &form);
  Table notOwned("FORMNOTES");
  form.show();
  EXPECT_TRUE(own->isActive());
  EXPECT_FALSE(notOwned.isActive());
  form.reject();
  EXPECT_FALSE(own->isActive());
  EXPECT_FALSE(form.isVisible());
}

TEST_F(StdFormTables, ValidInsertIsPostedOnClose) {
  kivo::TStdForm form;
  auto *own = new Table("FORMNOTES", &form);
  form.show();
  ASSERT_TRUE(own->append());
  own->field("Code").setAsInteger(1);
  own->field("Note").setAsString("ring vendor");
  form.accept();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(own->isActive());
  EXPECT_EQ(rows(), 1);
}

TEST_F(StdFormTables, FailedPostKeepsTheFormOpenWithTheEdit) {
  kivo::test::ScriptedDialogs d;
  d.expect("message").type(kivo::MsgType::Error).answer(kivo::Ok);
  kivo::TStdForm form;
  auto *own = new Table("FORMNOTES", &form);
  form.show();
  ASSERT_TRUE(own->append());
  own->field("Code").setAsInteger(2);  // the required Note is missing
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(own->isActive());
  EXPECT_EQ(own->state(), DatasetState::Insert);
  EXPECT_EQ(rows(), 0);

  // Completes the insert that was kept; there is no second append, so exactly one row must result.
  own->field("Note").setAsString("fixed");
  form.accept();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(rows(), 1);
}

TEST_F(StdFormTables, BeforePostAbortKeepsTheFormOpenSilently) {
  kivo::test::ScriptedDialogs d;  // nothing may be shown
  kivo::TStdForm form;
  auto *own = new Table("FORMNOTES", &form);
  // Refuses the post without a message, unlike the missing Note, which raises an error dialog.
  own->beforePost = [](kivo::db::Dataset &) { kivo::db::abortSilently(); };
  form.show();
  ASSERT_TRUE(own->append());
  own->field("Code").setAsInteger(3);
  own->field("Note").setAsString("x");
  form.reject();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(own->state(), DatasetState::Insert);
  own->beforePost = nullptr;
  // Reject posts as well: with the hook gone the same call now closes the form.
  form.reject();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(StdFormTables, TableThatCannotOpenIsReportedAndTheFormCloses) {
  kivo::test::ScriptedDialogs d;
  d.expect("message").type(kivo::MsgType::Error).answer(kivo::Ok);
  kivo::db::TableDef missing("NEVERCREATED");
  missing.field("Code", kivo::db::FieldType::Long).primaryKey({"Code"});
  // Registered but never created in the database, so opening it has to fail.
  kivo::db::registry().add(missing);
  kivo::TStdForm form;
  new Table("NEVERCREATED", &form);
  form.show();
  // Lets queued events run, so that a close deferred from show() also counts.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(d.pending(), 0);
}

TEST_F(StdFormTables, MainWindowFormRefusesToCloseOnAFailedPost) {
  kivo::test::ScriptedDialogs d;
  d.expect("message").type(kivo::MsgType::Error).answer(kivo::Ok);
  kivo::TStdMainForm form;
  auto *own = new Table("FORMNOTES", &form);
  form.show();
  ASSERT_TRUE(own->append());
  own->field("Code").setAsInteger(4);
  // QWidget::close() returns false when the close event is ignored.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  own->field("Note").setAsString("ok");
  EXPECT_TRUE(form.close());
  EXPECT_EQ(rows(), 1);
}

}  // namespace
