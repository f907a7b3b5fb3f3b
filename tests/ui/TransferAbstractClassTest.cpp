// The transfer progress forms: counting rows, cancelling, times, the error log, a failing step.
#include "ui/TransferAbstractClass.h"
#include "ui/ViewText.h"
#include "ui/transfertmpAbstractClass.h"

#include "ScriptedDialogs.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "db/Schema.h"
#include "db/Table.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kivo::db::FieldType;
using kivo::db::Table;

// An exporter that writes down the codes of the rows it was given, and can fail or cancel on a
// chosen code.
class RowRecorder : public kivo::TfTransfer_tmp_AbstractClass {
public:
  using TfTransfer_tmp_AbstractClass::TfTransfer_tmp_AbstractClass;
  void ProcessRecord() override {
    const int code = Rows()->field("Code").asInteger();
    if (code == failOn)
      throw std::runtime_error("Listing file is locked");
    if (code == cancelOn)
      QTest::mouseClick(findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
    if (code == closeOn)
      close();  // the window's close button
    if (code == errorOn)
      AddError(QStringLiteral("Listing %1 has no photo").arg(code));
    processed << code;
  }
  QString label(const char *name) const { return findChild<QLabel *>(name)->text(); }
  void begin() { QTest::mouseClick(findChild<QPushButton *>("bbBegin"), Qt::LeftButton); }

  QList<int> processed;
  int failOn = -1, cancelOn = -1, errorOn = -1, closeOn = -1;
};

class Transfer : public ::testing::Test {
protected:
  void SetUp() override {
    kivo::test::freshDatabases();
    kivo::db::TableDef t("SELROWS", "TMP");
    t.field("Code", FieldType::Long, 0, true).primaryKey({"Code"});
    kivo::db::registry().add(t);
    kivo::db::createMissingTables("TMP");
    rows = std::make_unique<Table>("SELROWS");
  }
  void fill(int count) {
    Table t("SELROWS");
    t.open();
    for (int i = 1; i <= count; ++i) {
      t.append();
      t.field("Code").setAsInteger(i);
      t.post();
    }
  }
  std::unique_ptr<Table> rows;
};

TEST_F(Transfer, CountsEveryRowAndShowsTheTimes) {
  fill(5);
  RowRecorder form(rows.get());
  form.show();
  EXPECT_EQ(form.label("lTotal"), "5");
  EXPECT_TRUE(form.aBegin()->isEnabled());
  EXPECT_FALSE(form.aCancel()->isEnabled());
  form.begin();
  EXPECT_EQ(form.processed, (QList<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(form.Count(), 5);
  EXPECT_EQ(form.label("lCount"), "5");
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.aClose()->isEnabled());
  EXPECT_FALSE(form.aCancel()->isEnabled());
  EXPECT_TRUE(form.TimePerRecordText().contains('.'));
  // No log, no skipped or error counts on show.
  EXPECT_FALSE(form.findChild<QLabel *>("lErrors")->isVisible());
  EXPECT_FALSE(form.findChild<QLabel *>("lSkipped")->isVisible());
}

TEST_F(Transfer, CancelStopsBeforeTheNextRecord) {
  fill(6);
  RowRecorder form(rows.get());
  form.cancelOn = 3;
  form.show();
  form.begin();
  EXPECT_EQ(form.processed, (QList<int>{1, 2, 3}));
  EXPECT_EQ(form.Count(), 4);  // the record about to be processed is counted, not processed
  EXPECT_TRUE(form.Cancelled());
  EXPECT_FALSE(form.Running());
}

TEST_F(Transfer, EmptySelectionEndsAtOnce) {
  RowRecorder form(rows.get());
  form.show();
  form.begin();
  EXPECT_TRUE(form.processed.isEmpty());
  EXPECT_EQ(form.TimePerRecordText(), "???");
}

TEST_F(Transfer, AFailingStepIsReportedAndTheFormRecovers) {
  fill(4);
  kivo::test::ScriptedDialogs dialogs;
  dialogs.expect("message", "Listing file is locked").type(kivo::MsgType::Error).answer(kivo::Ok);
  RowRecorder form(rows.get());
  form.failOn = 3;
  form.show();
  form.begin();
  EXPECT_EQ(form.processed, (QList<int>{1, 2}));
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.aBegin()->isEnabled());
  EXPECT_TRUE(form.aClose()->isEnabled());
  dialogs.verify();

  form.failOn = -1;
  form.processed.clear();
  form.begin();
  EXPECT_EQ(form.processed, (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(form.Count(), 4);
}

TEST_F(Transfer, TheErrorLogIsShownAtTheEnd) {
  fill(3);
  RowRecorder form(rows.get());
  form.errorOn = 2;
  form.show();
  QString shown;
  kivo::test::whenShown<kivo::TfVewTextFile>([&shown](kivo::TfVewTextFile *v) {
    shown = v->Text();
    QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton);
  });
  form.begin();
  EXPECT_EQ(shown, "Listing 2 has no photo");
  EXPECT_EQ(form.processed.size(), 3);
}

TEST_F(Transfer, ClosingWhileRunningOnlyCancels) {
  fill(3);
  RowRecorder form(rows.get());
  form.show();
  form.closeOn = 2;
  form.begin();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.processed, (QList<int>{1, 2}));
  EXPECT_TRUE(form.Cancelled());
  form.close();  // idle again: now it closes
  EXPECT_FALSE(form.isVisible());
}

TEST_F(Transfer, SkippedAndErrorCountsShowOnceSet) {
  RowRecorder form(rows.get());
  form.show();
  form.SetSkippedCount(2);
  form.SetErrorCount(1);
  EXPECT_TRUE(form.findChild<QLabel *>("lSkipped")->isVisible());
  EXPECT_EQ(form.label("lSkipped"), "2");
  EXPECT_EQ(form.label("lErrors"), "1");
}

}  // namespace
