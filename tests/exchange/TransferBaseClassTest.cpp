// The listing transfers' progress window: its captions, the sales count and "Add Listings Only".
#include "exchange/TransferBaseClass.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Checks the transfer progress form through its widgets, found by object name, and through its
// NewOnly and SalesCount members. One test compares the fixed texts and ties the check box to
// NewOnly(); the other follows the two sales labels from hidden to shown. labelText reads a
// caption: a missing label records a failure with its name and gives an empty string, so the
// remaining checks still run.
QString labelText(QWidget &form, const char *name) {
  auto *label = form.findChild<QLabel *>(QLatin1String(name));
  EXPECT_NE(label, nullptr) << name;
  return label ? label->text() : QString();
}

TEST(TransferBaseClass, CaptionsAndOption) {
  TfTransferBaseClass form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Listing Transfer Base Class - You should Never See This"));
  EXPECT_EQ(labelText(form, "lRecordsTransferedCaption"), QStringLiteral("Litings Transfered"));
  EXPECT_EQ(labelText(form, "lTimePerRecordCaption"), QStringLiteral("Time per Listing"));
  EXPECT_EQ(labelText(form, "lSkippedCaption"), QStringLiteral("Listings Skipped"));
  EXPECT_EQ(labelText(form, "lSalesText"), QStringLiteral("Sales Created"));
  auto *newOnly = form.findChild<QCheckBox *>(QStringLiteral("cbNewOnly"));
  ASSERT_NE(newOnly, nullptr);
  EXPECT_EQ(newOnly->text(), QStringLiteral("Add Listings Only"));
  EXPECT_EQ(newOnly->toolTip(), QStringLiteral("This will Prevent listings being Updated"));
  EXPECT_EQ(newOnly->statusTip(), QStringLiteral("When this is checked only new listings will be added.  Existing "
                                                 "listings will not be updated"));
  EXPECT_FALSE(form.NewOnly());
  newOnly->setChecked(true);
  EXPECT_TRUE(form.NewOnly());
}

TEST(TransferBaseClass, SalesLabelsShowFromTheFirstCountEvenZero) {
  TfTransferBaseClass form;
  // isVisible() is false for every child of a window that is not shown, so without this the checks
  // for hidden labels would prove nothing.
  form.show();
  auto *sales = form.findChild<QLabel *>(QStringLiteral("lSales"));
  auto *salesText = form.findChild<QLabel *>(QStringLiteral("lSalesText"));
  ASSERT_TRUE(sales && salesText);
  EXPECT_FALSE(sales->isVisible());
  EXPECT_FALSE(salesText->isVisible());
  // Zero is enough to reveal both labels: the call matters, not a positive count.
  form.SetSalesCount(0);
  EXPECT_TRUE(sales->isVisible());
  EXPECT_TRUE(salesText->isVisible());
  EXPECT_EQ(sales->text(), QStringLiteral("0"));
  EXPECT_TRUE(sales->alignment() & Qt::AlignRight);
  // Unsigned 32-bit: the largest count shows whole.
  form.SetSalesCount(form.SalesCount() + 1);
  EXPECT_EQ(sales->text(), QStringLiteral("1"));
  // Read as a signed 32-bit number, this value would show as -1.
  form.SetSalesCount(4294967295u);
  EXPECT_EQ(sales->text(), QStringLiteral("4294967295"));
}

}  // namespace
