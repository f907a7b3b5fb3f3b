// The KPX export read as records (lines joined until the header's commas are there, a record the
// file cuts short ending the read) and the folders and addresses of its photos.
#include "transfer/KPXFile.h"

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// A blank outside quotes ends a name just as a comma does, so Price Bar gives two names; the
// quotes and the closing carriage return are dropped.
TEST(KPXFile, HeaderNamesAsCommaText) {
  EXPECT_EQ(KPXHeaderNames(QStringLiteral("ListingNo,\"Status\",Price Bar\r")),
            QStringList({QStringLiteral("ListingNo"), QStringLiteral("Status"), QStringLiteral("Price"),
                         QStringLiteral("Bar")}));
}

TEST(KPXFile, RecordsJoinLinesUntilTheHeaderIsFilled) {
  const QString text = QStringLiteral(
      "ABC1, Sold ,\"Kay#s\",first\n"
      "ABC2,Available,two\n"
      "lines,body\n"
      "ABC3,x,y,z,extra\n");
  // The text comes without its header, so the call passes the column count (4, hence three commas
  // a record) and the file line on which the text begins (2).
  const QList<KPXRecord> records = ReadKPXRecords(text, 4, 2);
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(records.at(0).values, QStringList({QStringLiteral("ABC1"), QStringLiteral("Sold"), QStringLiteral("Kay#s"),
                                               QStringLiteral("first")}));
  EXPECT_EQ(records.at(0).firstLine, 2);
  EXPECT_EQ(records.at(1).lines, 2);
  EXPECT_EQ(records.at(1).firstLine, 3);
  // ABC2 has two commas on its first line and needs three, so the next line is joined to it with
  // ||| marking the break; the comma of that line then parts lines from body.
  EXPECT_EQ(records.at(1).values.at(2), QStringLiteral("two|||lines"));
  EXPECT_EQ(records.at(2).values.size(), 5) << "one comma too many: shown, not written";
  EXPECT_FALSE(records.at(2).cutShort);
}

TEST(KPXFile, ARecordCutShortEndsTheReadAtOnce) {
  // Three columns need two commas. A2 has one when the text ends, so it comes back as the last
  // record with cutShort set.
  const QList<KPXRecord> records = ReadKPXRecords(QStringLiteral("A1,x,y\nA2,only\n"), 3, 2);
  ASSERT_EQ(records.size(), 2);
  EXPECT_FALSE(records.at(0).cutShort);
  EXPECT_TRUE(records.at(1).cutShort);
  EXPECT_EQ(records.at(1).lines, 1);
  EXPECT_TRUE(ReadKPXRecords(QString(), 3, 2).isEmpty()) << "a file of the header only";
}

TEST(KPXFile, PhotoFoldersAndAddresses) {
  struct Case {
    QString ref;
    QString folder;
    // The count of digits behind the letters. With five, as in ABC12345, the first two name the
    // folder (12); ABC1234 has four and goes to other.
    int after;
  };
  for (const Case &c : {Case{QStringLiteral("ABC12345"), QStringLiteral("ABC/12"), 5},
                        Case{QStringLiteral("ABC1234"), QStringLiteral("ABC/other"), 4},
                        Case{QStringLiteral("123456"), QStringLiteral("/12"), 6},
                        Case{QStringLiteral("AB"), QStringLiteral("AB/other"), 0}}) {
    QString prefix, two;
    EXPECT_EQ(DecomposeKPXRef(c.ref, prefix, two), c.after) << c.ref.toStdString();
    EXPECT_EQ(KPXPhotoFolder(c.ref), c.folder) << c.ref.toStdString();
  }
  const QStringList custom = KPXPhotoUrls(QStringLiteral("https://photos.example"), QStringLiteral("ABC12345"), true);
  ASSERT_EQ(custom.size(), 5);
  EXPECT_EQ(custom.at(0), QStringLiteral("https://photos.example/ABC/12/ABC12345_custom.jpg"));
  EXPECT_EQ(custom.at(4), QStringLiteral("https://photos.example/ABC/12/ABC12345_5_custom.jpg"));
  // The blank stays in the file name as %20 but is no part of the folder.
  const QStringList standard = KPXPhotoUrls(QStringLiteral("http://p.example"), QStringLiteral("AB 123"), false);
  EXPECT_EQ(standard.at(1), QStringLiteral("http://p.example/AB/other/AB%20123_2.jpg"));
}

}  // namespace
}  // namespace kivo::test
