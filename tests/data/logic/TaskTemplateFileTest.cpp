// The task template file's binary form: every field type and nulls come back, XML is read by
// content, and cut, damaged, foreign or random files are refused without reading past the end.
#include "data/contacts/TaskTemplateFile.h"

#include "db/DbError.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kivo;

namespace tasktemplatefile_test {

// Builds one column definition. The size matters only for types with a width, such as Alpha 4 or
// Memo 240 below; the others keep 0, and the round trip expects that 0 back too.
db::FieldDef field(const char *name, db::FieldType type, int size = 0) {
  db::FieldDef f;
  f.name = QString::fromLatin1(name);
  f.type = type;
  f.size = size;
  return f;
}

// The packet that most tests here write, cut or damage. Row one fills every column and row two
// leaves most of them null, so a reader that mishandles a null would shift every value after it.
// Tests compare against its two rows and ten fields, so a new column needs a value in both rows.
db::DataPacket everyType() {
  db::DataPacket p;
  p.fields = {field("ShortCode", db::FieldType::Alpha, 4), field("LineOrder", db::FieldType::Long),
              field("Small", db::FieldType::Short),        field("DaysAfterStart", db::FieldType::Number),
              field("Cost", db::FieldType::Money),         field("OnCalendar", db::FieldType::Logical),
              field("Due", db::FieldType::Date),           field("At", db::FieldType::Time),
              field("Stamp", db::FieldType::Timestamp),    field("Note", db::FieldType::Memo, 240)};
  // Edge values on purpose: the code fills its width of 4 exactly and holds both kinds of quote,
  // the date is a leap day, the time has milliseconds, and the note has a line break and letters
  // outside ASCII.
  p.rows.push_back({QStringLiteral("AB\"'"), 100, -7, 2.5, 19.99, true, QDate(2008, 2, 29), QTime(13, 45, 10, 5),
                    QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QStringLiteral("Zoë's\nletter – €")});
  // Zero cost and a false flag sit among the nulls, so a reader that took 0 or false for null
  // would be caught.
  p.rows.push_back({QStringLiteral("AB\"'"), 200, QVariant(), QVariant(), 0.0, false, QVariant(), QVariant(),
                    QVariant(), QString()});
  return p;
}

TEST(TaskTemplateBinary, EveryTypeAndNullComesBack) {
  const db::DataPacket p = everyType();
  const db::DataPacket back = readTaskTemplatePacket(writeBinaryTaskPacket(p));
  // Asserted, not just expected, because the loop below indexes both field lists by the same
  // number and would run past the end of a shorter one.
  ASSERT_EQ(back.fields.size(), p.fields.size());
  for (int i = 0; i < p.fields.size(); ++i) {
    EXPECT_EQ(back.fields.at(i).name, p.fields.at(i).name);
    EXPECT_EQ(back.fields.at(i).type, p.fields.at(i).type) << i;
    EXPECT_EQ(back.fields.at(i).size, p.fields.at(i).size) << i;
  }
  ASSERT_EQ(back.rows.size(), p.rows.size());
  for (size_t r = 0; r < p.rows.size(); ++r)
    for (int i = 0; i < p.fields.size(); ++i) {
      const QVariant &want = p.rows[r].at(i);
      const QVariant &got = back.rows[r].at(i);
      // A null may come back either as an invalid variant or as a null one; both count as the same
      // here.
      EXPECT_EQ(got.isNull() || !got.isValid(), want.isNull() || !want.isValid()) << r << ":" << i;
      if (!want.isNull() && want.isValid()) {
        // Compared as text, so the variant may return as another type as long as the value is the
        // same: -7 matches whichever integer type holds it.
        EXPECT_EQ(got.toString(), want.toString()) << r << ":" << i;
      }
    }
}

TEST(TaskTemplateBinary, XmlIsReadByContentWhateverTheName) {
  const db::DataPacket p = everyType();
  const QByteArray xml = db::writeDataPacket(p);
  const db::DataPacket back = readTaskTemplatePacket(xml);
  ASSERT_EQ(back.rows.size(), 2u);
  // LineOrder of the first row, which shows that the columns came back in place and not only that
  // two rows were counted.
  EXPECT_EQ(back.rows[0].at(1).toInt(), 100);
  // A byte-order mark in front still reads as XML.
  EXPECT_EQ(readTaskTemplatePacket(QByteArray("\xEF\xBB\xBF") + xml).rows.size(), 2u);
}

// Tries every prefix of a good file, from no bytes up to one byte short. The full length is left
// out of the loop since that file is valid.
TEST(TaskTemplateBinary, EveryCutIsRefused) {
  const QByteArray whole = writeBinaryTaskPacket(everyType());
  for (qsizetype n = 0; n < whole.size(); ++n)
    EXPECT_THROW(readTaskTemplatePacket(whole.left(n)), db::DbError) << n;
  // One byte too many is refused as well, so the data has to end exactly where the last row does.
  EXPECT_THROW(readTaskTemplatePacket(whole + QByteArray(1, '\0')), db::DbError);
}

// One overwrite in a good file. By the layout noted below, the name length is at 12, its nine
// letters at 13 to 21, the type at 22 and the width at 23, so renaming or moving the first field
// of everyType() means new offsets here.
struct DamageCase {
  const char *name;
  int offset;  // from the start; negative: from the end
  // Values with a zero byte are given an explicit length, because a QByteArray made from a plain
  // literal stops at the first zero. Numbers have their low byte first: 02 00 is version 2.
  QByteArray bytes;
  const char *says;
};

class TaskTemplateDamage : public ::testing::TestWithParam<DamageCase> {};

// The error must be of the Corrupt kind and its message must contain the expected words, so a file
// refused for some other reason does not pass.
TEST_P(TaskTemplateDamage, RefusedNamingTheFault) {
  QByteArray data = writeBinaryTaskPacket(everyType());
  const DamageCase &c = GetParam();
  // A negative offset counts back from the end: -4 in a file of 100 bytes is position 96.
  const int at = c.offset >= 0 ? c.offset : int(data.size()) + c.offset;
  // Replaces as many bytes as it inserts, so the length stays the same and the file cannot be
  // refused merely for being cut or too long.
  data.replace(at, c.bytes.size(), c.bytes);
  try {
    readTaskTemplatePacket(data);
    ADD_FAILURE() << "read a damaged file";
  } catch (const db::DbError &e) {
    EXPECT_EQ(e.kind(), db::DbErrorKind::Corrupt);
    EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.message().toStdString();
  }
}

// Layout: 8 mark, 2 version, 2 field count, then "ShortCode" as 1 + 9 name bytes, 1 type, 4 width.
INSTANTIATE_TEST_SUITE_P(Damage, TaskTemplateDamage,
                         ::testing::Values(DamageCase{"Version", 8, QByteArray("\x02\x00", 2), "version 2"},
                                           DamageCase{"NoFields", 10, QByteArray("\x00\x00", 2), "declares 0 fields"},
                                           DamageCase{"UnknownType", 22, QByteArray("?"), "unknown type"},
                                           DamageCase{"HugeWidth", 23, QByteArray("\xff\xff\xff\x7f", 4), "width"},
                                           DamageCase{"EmptyName", 12, QByteArray("\x00", 1), "has no name"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(TaskTemplateBinary, ARowCountTheFileCannotHoldIsRefusedBeforeReading) {
  db::DataPacket p;
  p.fields = {field("ShortCode", db::FieldType::Alpha, 4)};
  // With no rows, nothing follows the row count, which is what lets the test find it at the very
  // end.
  QByteArray data = writeBinaryTaskPacket(p);
  // The row count is the last four bytes of a packet without rows.
  data.replace(data.size() - 4, 4, QByteArray("\xff\xff\xff\xff", 4));
  // The count now claims 4294967295 rows with no bytes behind them. A reader that reserved memory
  // from this number first could exhaust it.
  EXPECT_THROW(readTaskTemplatePacket(data), db::DbError);
}

struct ForeignCase {
  const char *name;
  QByteArray bytes;
};

class TaskTemplateForeign : public ::testing::TestWithParam<ForeignCase> {};

// Input that is neither XML nor this binary form must lead to a message that mentions ".xml" in
// quotes, so the user learns which kind of file to supply.
TEST_P(TaskTemplateForeign, AskedForAnXmlExport) {
  try {
    readTaskTemplatePacket(GetParam().bytes);
    ADD_FAILURE() << "read a foreign file";
  } catch (const db::DbError &e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("\".xml\""))) << e.message().toStdString();
  }
}

// An empty file belongs to this group too and gets the same advice. The last case has six bytes
// where the mark needs eight, so it is too short to be recognised.
INSTANTIATE_TEST_SUITE_P(Files, TaskTemplateForeign,
                         ::testing::Values(ForeignCase{"OtherBinaryPacket",
                                                       QByteArray("\x96\x19\xe0\xbd\x01\x00\x00", 7)},
                                           ForeignCase{"Empty", QByteArray()},
                                           ForeignCase{"Text", QByteArray("ShortCode,LineOrder\nABCD,1\n")},
                                           ForeignCase{"OurMarkCut", QByteArray("KivoPk")}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(TaskTemplateBinary, RandomAndFlippedBytesNeverCrashTheReader) {
  // A fixed seed gives the same bytes on each run, so a failing round can be repeated.
  QRandomGenerator rng(20240310);
  const QByteArray whole = writeBinaryTaskPacket(everyType());
  int refused = 0;
  for (int round = 0; round < 2000; ++round) {
    QByteArray data = whole;
    // bounded(4) gives 0 to 3, so between one and four bytes are overwritten. A byte may be hit
    // twice or receive the value it already had.
    const int flips = 1 + int(rng.bounded(4));
    for (int i = 0; i < flips; ++i)
      data[qsizetype(rng.bounded(int(data.size())))] = char(rng.bounded(256));
    // Both outcomes are allowed, as a changed letter inside a text still makes a readable file. An
    // exception of any type other than DbError fails the test.
    try {
      const db::DataPacket p = readTaskTemplatePacket(data);
      EXPECT_EQ(p.fields.size(), everyType().fields.size());
    } catch (const db::DbError &) {
      ++refused;
    }
    // Zero to 199 random bytes; zero leaves only the mark.
    QByteArray noise(qsizetype(rng.bounded(200)), '\0');
    for (char &c : noise)
      c = char(rng.bounded(256));
    // The mark goes in front so that the noise gets past the check for foreign files and reaches
    // the code that reads the header and fields.
    noise.prepend(QByteArray(TaskPacketMagic, sizeof TaskPacketMagic));
    EXPECT_THROW(readTaskTemplatePacket(noise), db::DbError);
  }
  // Guards the test itself: if no altered file had been refused, the flips would not have
  // exercised the reader's checks.
  EXPECT_GT(refused, 0);
}

}  // namespace tasktemplatefile_test
