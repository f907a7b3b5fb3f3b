// The transfer progress form on its own: the counts shown once set, the times before the first record, the buttons.
#include "ui/TransferAbstractClass.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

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

}  // namespace
