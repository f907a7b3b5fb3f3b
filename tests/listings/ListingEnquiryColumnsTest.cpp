// Listing Enquiry's activity grid keeps the user's column layout in "ListingEnquiryActivity2.Columns".
#include "ListingEnquiryFixture.h"
#include "TempSettings.h"

#include "ui/DatasetModel.h"
#include "ui/GridColumns.h"

#include <QFile>
#include <QTableView>

namespace ListingEnquiryColumnsTest {

class ListingEnquiryColumns : public kivo::test::ListingEnquiryTest {
protected:
  void SetUp() override {
    ListingEnquiryTest::SetUp();
    file = kivo::GridLayoutFile(QLatin1String(kivo::gridListingEnquiryActivity));
  }
  QTableView *grid() { return form().findChild<QTableView *>(QStringLiteral("dbgActivity")); }
  QStringList fieldsShown() {
    auto *model = qobject_cast<kivo::DatasetModel *>(grid()->model());
    QStringList fields;
    for (int i = 0; i < model->columnCount(); ++i)
      fields << model->fieldOfColumn(i);
    return fields;
  }
  kivo::test::TempSettings settings;  // the layout file lands in a folder of the test's own
  QString file;
};

TEST_F(ListingEnquiryColumns, TheLayoutIsWrittenWhenTheScreenGoesAndReadWhenItComes) {
  ASSERT_NE(grid(), nullptr);
  const QStringList delivered = fieldsShown();
  EXPECT_EQ(delivered, (QStringList{"TypeID", "Date_", "ShowOn", "Completed", "Note", "DescPlus", "ContactName"}));
  QAbstractItemDelegate *noteIcon = grid()->itemDelegateForColumn(4);
  ASSERT_NE(noteIcon, nullptr);
  delete kivo::listingEnquiryForm();
  const std::optional<kivo::GridColumns> written = kivo::GridColumns::readFile(file);
  ASSERT_TRUE(written.has_value());
  ASSERT_EQ(written->count(), 7);
  EXPECT_EQ(written->columns()[5].Title, QStringLiteral("Description"));

  // The user's layout: the note icon first, a blank column, the date last.
  ASSERT_TRUE(kivo::GridColumns({{QStringLiteral("Note"), 30, QString(), {}},
                                 {QString(), 20, QString(), {}},
                                 {QStringLiteral("Date_"), 90, QStringLiteral("When"), {}}})
                  .writeFile(file));
  EXPECT_EQ(fieldsShown(), (QStringList{"Note", "", "Date_"}));
  EXPECT_NE(grid()->itemDelegateForColumn(0), nullptr);  // the icon follows its field
  EXPECT_EQ(grid()->itemDelegateForColumn(2), nullptr);
  EXPECT_EQ(grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("When"));
}

}  // namespace ListingEnquiryColumnsTest
