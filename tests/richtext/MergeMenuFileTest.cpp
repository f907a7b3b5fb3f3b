// The merge-field menu file: heading lines, entries with their numbers, comments and quotes,
// failing lines by their zero-based index, and the table's limit.
#include "richtext/MergeMenuFile.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace MergeMenuFileTest_ {

// Feeds small menu files as bytes to ReadMergeMenu and checks the menu it returns. kHead supplies
// the three heading lines, at indexes 0 to 2, with the data module, the data source and the
// groups, so the first line after it has index 3. The group an entry names must be one of those in
// the heading. Entry numbers count entry lines only, while failed lines are given by their index
// in the file.
const QByteArray kHead = "TReportDS\r\nTmpDS\r\nContact,Vendor,\"Sales person\"\r\n";

TEST(MergeMenuFile, ReadsTheHeadingAndTheEntriesWithTheirNumbers) {
  // Blanks and commas both separate, quotes keep a separator inside a word, and the comment and
  // the empty line use up no number. An unknown kind such as picture still makes an entry, marked
  // Invalid, and not a failed line.
  const MergeMenu menu = ReadMergeMenu(kHead +
                                       "; buyers\r\n"
                                       "\r\n"
                                       "Contact Contact.Greeting BUY_GREET \"Greeting\" text\r\n"
                                       "\"Sales person\",SperCurr.FullName,SPCURR_FULLNAME,\"Full name, \xe9\",TEXT\r\n"
                                       "Vendor Listings.Photo PHOTO Photo Object\r\n"
                                       "Vendor Vendor.Greeting VEND_GREETING Greeting picture\r\n");
  ASSERT_TRUE(menu.ok);
  EXPECT_EQ(menu.dataModule, QStringLiteral("TReportDS"));
  EXPECT_EQ(menu.dataSource, QStringLiteral("TmpDS"));
  EXPECT_EQ(menu.groups, (QStringList{"Contact", "Vendor", "Sales person"}));
  ASSERT_EQ(menu.entries.size(), 4);
  EXPECT_EQ(menu.entries[0].dataPath, QStringLiteral("Contact.Greeting"));
  EXPECT_EQ(menu.entries[0].mergeName, QStringLiteral("BUY_GREET"));
  EXPECT_EQ(menu.entries[0].kind, MergeMenuEntry::Text);
  EXPECT_EQ(menu.entries[0].number, 1);
  EXPECT_EQ(menu.entries[1].caption, QString::fromUtf8("Full name, é"));
  EXPECT_EQ(menu.entries[1].kind, MergeMenuEntry::Text);
  EXPECT_EQ(menu.entries[2].kind, MergeMenuEntry::Object);
  EXPECT_EQ(menu.entries[3].kind, MergeMenuEntry::Invalid);
  EXPECT_EQ(menu.entries[3].number, 4);
  EXPECT_TRUE(menu.failedLines.isEmpty());
}

// A menu file saved in UTF-8 reads as its text; the code page's bytes as before (above).
TEST(MergeMenuFile, AUtf8FileReadsAsItsText) {
  const MergeMenu menu = ReadMergeMenu(
      kHead + QString::fromUtf8("Contact Contact.Greeting BUY_GREET \"Caf\u00e9 \u2013 Greeting\" text\r\n").toUtf8());
  ASSERT_EQ(menu.entries.size(), 1);
  EXPECT_EQ(menu.entries[0].caption, QString::fromUtf8("Caf\u00e9 \u2013 Greeting"));
}

TEST(MergeMenuFile, AFailingLineKeepsItsNumberAndIsReportedByItsIndex) {
  const MergeMenu menu = ReadMergeMenu(kHead +
                                       "Contact Contact.Greeting BUY_GREET\r\n"
                                       "Contact Contact.Surname BUY_NAME Surname text\r\n"
                                       "Nowhere Contact.Surname X Surname text\r\n");
  // Index 3 lacks a caption and a kind, and index 5 names a group the heading doesn't have. The
  // good line between them is the second entry line, so it has number 2 although it is the only
  // entry.
  EXPECT_EQ(menu.failedLines, (QList<int>{3, 5}));
  ASSERT_EQ(menu.entries.size(), 1);
  EXPECT_EQ(menu.entries[0].number, 2);
}

TEST(MergeMenuFile, UnderThreeLinesIsNoMenuAndPast1024EntriesAreLeftOut) {
  EXPECT_FALSE(ReadMergeMenu("TReportDS\r\nTmpDS\r\n").ok);
  EXPECT_FALSE(ReadMergeMenu(QByteArray()).ok);
  QByteArray many = kHead;
  for (int i = 0; i < 1025; ++i)
    many += "Contact Contact.Greeting G" + QByteArray::number(i) + " G text\r\n";
  const MergeMenu menu = ReadMergeMenu(many);
  // Entries are kept in file order up to 1024; the last one, G1024, is only counted in skipped.
  EXPECT_EQ(menu.entries.size(), 1024);
  EXPECT_EQ(menu.entries.last().number, 1024);
  EXPECT_EQ(menu.skipped, 1);
}

}  // namespace MergeMenuFileTest_
