// Type-ahead edits completing from another dataset's field.
#include "ui/VarskAutoComplete.h"

#include "data/core/DataSource.h"
#include "db/MemDataset.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Types into the edits and checks how they complete from the Street field of an in-memory dataset
// reached through a DataSource. The plain edit ignores case and also steps through the rows with
// Up and Down. The bound edit heeds case and writes to a field of a second dataset. Row order
// matters, because the first row that fits is the one taken.
class AutoCompleteTest : public ::testing::Test {
protected:
  void SetUp() override {
    streets.addField("Street", db::FieldType::Alpha, 30);
    streets.open();
    for (const char *s : {"Albert Street", "Queen Street", "Quay Street", "Victoria Road"}) {
      ASSERT_TRUE(streets.append());
      streets.field("Street").setAsString(QLatin1String(s));
      ASSERT_TRUE(streets.post());
    }
    // The appends leave the cursor on the last row; the tests start from Albert Street.
    streets.first();
  }
  db::MemDataset streets;
  // Declared after streets because it holds that dataset's address, and so it is destroyed first.
  DataSource streetSource{&streets};
};

TEST_F(AutoCompleteTest, TypingCompletesWithTheFirstValueAndSelectsTheRest) {
  TVarskAutoComplete edit;
  edit.setSource(&streetSource, "Street");
  // Two letters typed, so the selection starts at position 2, and the text takes the row's own
  // capitals.
  QTest::keyClicks(&edit, "qu");
  EXPECT_EQ(edit.text(), "Queen Street");
  EXPECT_EQ(edit.selectedText(), "een Street");
  QTest::keyClicks(&edit, "a");  // replaces the completed part
  EXPECT_EQ(edit.text(), "Quay Street");
  EXPECT_EQ(edit.selectedText(), "y Street");
}

TEST_F(AutoCompleteTest, NoValueBeginningSoLeavesTheTypedTextAndSelectsNothing) {
  TVarskAutoComplete edit;
  edit.setSource(&streetSource, "Street");
  QTest::keyClicks(&edit, "Zx");
  EXPECT_EQ(edit.text(), "Zx");
  EXPECT_FALSE(edit.hasSelectedText());
}

TEST_F(AutoCompleteTest, UpAndDownStepThroughTheValues) {
  TVarskAutoComplete edit;
  edit.setSource(&streetSource, "Street");
  // The text is found whatever its case, so Down moves on from Queen Street to the next row, Quay
  // Street.
  edit.setText("queen street");
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "Quay Street");
  QTest::keyClick(&edit, Qt::Key_Up);
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "Albert Street");
  QTest::keyClick(&edit, Qt::Key_Up);  // nothing above: stays
  EXPECT_EQ(edit.text(), "Albert Street");
}

TEST_F(AutoCompleteTest, TheBoundEditCompletesCaseSensitivelyAndWritesTheField) {
  db::MemDataset contact;
  contact.addField("Street", db::FieldType::Alpha, 30);
  contact.open();
  ASSERT_TRUE(contact.append());
  // Posted so that the row is no longer being edited; typing alone must then put it into the Edit
  // state.
  ASSERT_TRUE(contact.post());
  DataSource contactSource(&contact);
  TDBVarskAutoComplete edit;
  edit.setDataSource(&contactSource, "Street");
  edit.setSource(&streetSource, "Street");
  QTest::keyClicks(&edit, "Vi");
  EXPECT_EQ(contact.state(), db::DatasetState::Edit);
  EXPECT_EQ(edit.text(), "Victoria Road");
  EXPECT_EQ(edit.selectedText(), "ctoria Road");
  ASSERT_TRUE(contact.post());
  EXPECT_EQ(contact.field("Street").asString(), "Victoria Road");

  // The seek by prefix counts case here: "vi" finds no value and the source stays on Albert
  // Street, which does not begin so either: nothing is completed.
  streets.first();
  edit.clear();
  ASSERT_TRUE(contact.edit());
  QTest::keyClicks(&edit, "vi");
  EXPECT_EQ(edit.text(), "vi");
}

}  // namespace
