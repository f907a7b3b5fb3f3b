// The selection-row transfer form over the report module's "tmp": counting rows, the module following each row,
// cancelling, the error log, a failing step.
#include "WhenShown.h"
#include "data/ReportFixture.h"

#include "ui/ViewText.h"
#include "ui/transfertmpAbstractClass.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

using namespace kivo;

// An exporter that writes down each row's listing and what the report module shows for it, and
// can fail, cancel, close or log an error on a chosen listing.
class RowRecorder : public TfTransfer_tmp_AbstractClass {
public:
  using TfTransfer_tmp_AbstractClass::TfTransfer_tmp_AbstractClass;
  void ProcessRecord() override {
    const int code = Rows()->field("Listing").asInteger();
    if (code == failOn)
      throw std::runtime_error("Listing file is locked");
    if (code == cancelOn)
      QTest::mouseClick(findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
    if (code == closeOn)
      close();  // the window's close button
    if (code == errorOn)
      AddError(QStringLiteral("Listing %1 has no photo").arg(code));
    processed << code;
    TReportDS &r = *ReportDS();
    refs << r.Listings.field("Ref").asString();
    streets << r.Prop.field("Street").asString();
  }
  QString label(const char *name) const { return findChild<QLabel *>(name)->text(); }
  void begin() { QTest::mouseClick(findChild<QPushButton *>("bbBegin"), Qt::LeftButton); }

  QList<int> processed;
  QStringList refs, streets;
  int failOn = -1, cancelOn = -1, errorOn = -1, closeOn = -1;
};

class TransferTmp : public test::ReportTest {
protected:
  // `count` listings, each with its own property, handed over as selection rows.
  void fill(int count) {
    Create_ReportDS();
    ReportDS()->ClearTmp();
    for (int i = 1; i <= count; ++i) {
      addRow(QStringLiteral("LISTINGS"),
             {{"Code", i}, {"Ref", QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0'))}, {"Property", 100 + i}});
      addRow(QStringLiteral("PROPERTY"), {{"Code", 100 + i}, {"Street", QStringLiteral("Street %1").arg(i)}});
      TReportFields f;
      f.GroupId = 1;
      f.Item = i;
      f.TypeID = QStringLiteral("L");
      f.Listing = i;
      f.Prop = 100 + i;
      ReportDS()->AddTmpRow(f);
    }
  }
};

TEST_F(TransferTmp, WalksEveryRowWithTheReportModuleOnIt) {
  fill(3);
  RowRecorder form;
  form.show();
  EXPECT_EQ(form.Total(), 3);
  EXPECT_EQ(form.label("lTotal"), "3");
  EXPECT_EQ(form.Rows(), &ReportDS()->Tmp);
  EXPECT_TRUE(form.aBegin()->isEnabled());
  EXPECT_FALSE(form.aCancel()->isEnabled());
  form.begin();
  EXPECT_EQ(form.processed, (QList<int>{1, 2, 3}));
  EXPECT_EQ(form.refs, (QStringList{"A001", "A002", "A003"}));
  EXPECT_EQ(form.streets, (QStringList{"Street 1", "Street 2", "Street 3"}));
  EXPECT_EQ(form.Count(), 3);
  EXPECT_EQ(form.label("lCount"), "3");
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.aClose()->isEnabled());
  EXPECT_FALSE(form.aCancel()->isEnabled());
  EXPECT_TRUE(form.TimePerRecordText().contains('.'));
  // No log, no skipped or error counts on show.
  EXPECT_FALSE(form.findChild<QLabel *>("lErrors")->isVisible());
  EXPECT_FALSE(form.findChild<QLabel *>("lSkipped")->isVisible());
}

TEST_F(TransferTmp, CancelStopsBeforeTheNextRecord) {
  fill(6);
  RowRecorder form;
  form.cancelOn = 3;
  form.show();
  form.begin();
  EXPECT_EQ(form.processed, (QList<int>{1, 2, 3}));
  EXPECT_EQ(form.Count(), 4);  // the record about to be processed is counted, not processed
  EXPECT_TRUE(form.Cancelled());
  EXPECT_FALSE(form.Running());
}

TEST_F(TransferTmp, EmptySelectionEndsAtOnce) {
  fill(0);
  RowRecorder form;
  form.show();
  EXPECT_EQ(form.Total(), 0);
  form.begin();
  EXPECT_TRUE(form.processed.isEmpty());
  EXPECT_EQ(form.TimePerRecordText(), "???");
}

TEST_F(TransferTmp, AFailingStepIsReportedAndTheFormRecovers) {
  fill(4);
  test::ScriptedDialogs dialogs;
  dialogs.expect("message", "Listing file is locked").type(MsgType::Error).answer(Ok);
  RowRecorder form;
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

TEST_F(TransferTmp, TheErrorLogIsShownAtTheEnd) {
  fill(3);
  RowRecorder form;
  form.errorOn = 2;
  form.show();
  QString shown;
  test::whenShown<TfVewTextFile>([&shown](TfVewTextFile *v) {
    shown = v->Text();
    QTest::mouseClick(v->findChild<QPushButton *>("bbClose"), Qt::LeftButton);
  });
  form.begin();
  EXPECT_EQ(shown, "Listing 2 has no photo");
  EXPECT_EQ(form.processed.size(), 3);
}

TEST_F(TransferTmp, ClosingWhileRunningOnlyCancels) {
  fill(3);
  RowRecorder form;
  form.show();
  form.closeOn = 2;
  form.begin();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.processed, (QList<int>{1, 2}));
  EXPECT_TRUE(form.Cancelled());
  form.close();  // idle again: now it closes
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
