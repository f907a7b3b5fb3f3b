// The transfer progress form on its own: the counts shown once set, the times before the first record, the buttons,
// and a run whose window keeps answering: its count shown as it goes, "Cancel Transfer" and the close box stopping it.
#include "ui/TransferAbstractClass.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString transferFormLabel(const QWidget &form, const char *name) {
  return form.findChild<QLabel *>(QString::fromLatin1(name))->text();
}

class TransferForm : public ::testing::Test {
protected:
  QString label(const char *name) const { return form.findChild<QLabel *>(QString::fromLatin1(name))->text(); }
  bool shown(const char *name) const { return form.findChild<QLabel *>(QString::fromLatin1(name))->isVisible(); }
  kivo::TfTransferAbstractClass form;
};

TEST_F(TransferForm, SkippedAndErrorCountsShowOnceSet) {
  form.show();
  EXPECT_FALSE(shown("lSkipped"));
  EXPECT_FALSE(shown("lErrors"));
  form.SetSkippedCount(2);
  EXPECT_TRUE(shown("lSkipped"));
  EXPECT_FALSE(shown("lErrors"));
  form.SetErrorCount(1);
  EXPECT_TRUE(shown("lErrors"));
  EXPECT_EQ(label("lSkipped"), "2");
  EXPECT_EQ(label("lErrors"), "1");
  EXPECT_EQ(form.Skipped(), 2);
  EXPECT_EQ(form.Errors(), 1);
}

TEST_F(TransferForm, NoRecordYetGivesNoTimePerRecord) {
  form.SetTotal(4);
  form.StartTiming();
  form.SetProgress(0);
  EXPECT_EQ(form.TimePerRecordText(), "???");
  EXPECT_EQ(label("lTotal"), "4");
  form.SetProgress(2);
  EXPECT_EQ(label("lCount"), "2");
  EXPECT_TRUE(form.TimePerRecordText().contains('.'));
}

TEST_F(TransferForm, IdleFormOffersBeginAndCloseButNotCancel) {
  form.show();
  EXPECT_TRUE(form.aBegin()->isEnabled());
  EXPECT_TRUE(form.aClose()->isEnabled());
  EXPECT_FALSE(form.aCancel()->isEnabled());
}

// Counts records until it is cancelled or reaches its cap; at record `stopAt` it asks for `stop`
// through the event queue, as a user's click arrives while the run goes on.
class CountingTransfer : public kivo::TfTransferAbstractClass {
public:
  static constexpr int Cap = 100000;
  std::function<void(CountingTransfer &)> stop;
  int stopAt = 5;
  int processed = 0;
  QString countShownAtStop;
  bool cancelEnabledAtStop = false;
  bool beginEnabledAtStop = true;

protected:
  void aBeginExecute() override {
    TfTransferAbstractClass::aBeginExecute();
    SetTotal(Cap);
    for (int i = 1; i <= Cap && !Cancelled(); ++i) {
      QThread::msleep(1);  // a record's work
      ++processed;
      SetProgress(i);
      if (i == stopAt)
        QMetaObject::invokeMethod(
            this,
            [this] {
              countShownAtStop = findChild<QLabel *>(QStringLiteral("lCount"))->text();
              cancelEnabledAtStop = aCancel()->isEnabled();
              beginEnabledAtStop = aBegin()->isEnabled();
              stop(*this);
            },
            Qt::QueuedConnection);
    }
  }
};

class TransferRun : public ::testing::TestWithParam<const char *> {};

TEST_P(TransferRun, TheWindowAnswersDuringTheRunAndStopsIt) {
  CountingTransfer form;
  const std::string how = GetParam();
  form.stop = [how](CountingTransfer &f) {
    if (how == "cancel button")
      f.findChild<QPushButton *>(QStringLiteral("bbCancel"))->click();
    else
      f.close();
  };
  form.show();
  form.aBegin()->trigger();
  // The queued stop came while the run went on: the count it saw had been shown, the buttons were
  // those of a run, and the run ended before its cap.
  EXPECT_GE(form.countShownAtStop.toInt(), form.stopAt);
  EXPECT_TRUE(form.cancelEnabledAtStop);
  EXPECT_FALSE(form.beginEnabledAtStop);
  EXPECT_TRUE(form.Cancelled());
  EXPECT_GE(form.processed, form.stopAt);
  EXPECT_LT(form.processed, CountingTransfer::Cap);
  EXPECT_EQ(form.Count(), form.processed) << "the last record's count is shown at the end";
  EXPECT_EQ(transferFormLabel(form, "lCount"), QString::number(form.processed));
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(form.isVisible()) << "the close box stops the run; the window stays";
  EXPECT_TRUE(form.aBegin()->isEnabled());
  EXPECT_FALSE(form.aCancel()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Transfer, TransferRun, ::testing::Values("cancel button", "close box"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                           return std::string(param.param).replace(std::string(param.param).find(' '), 1, "_");
                         });

}  // namespace
