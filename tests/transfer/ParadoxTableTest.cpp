// Paradox tables written by the Paradox engine itself, read through the adapter; damaged and
// hostile headers and blob files refused before a record is read.
#include "transfer/ParadoxTable.h"

#include "db/DbError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Tests that only read load the tables from here directly; those that rename or damage one work on
// a copy in a temporary folder.
const QString kReference = QStringLiteral("/work/shared/reference/paradox");

QString reference(const QString &name) { return QDir(kReference).filePath(name); }

// ---- The real tables

struct RealTable {
  // Fields and rows are the counts the whole table must have; the key and value fields then pick
  // one cell of one row to check the decoded text.
  const char *file;
  int codePage;
  int rows;
  int fields;
  QString keyField, key;      // the row looked up
  QString valueField, value;  // one of its values, as text
};

void PrintTo(const RealTable &t, std::ostream *os) { *os << t.file; }

class ParadoxRealTableTest : public testing::TestWithParam<RealTable> {};

TEST_P(ParadoxRealTableTest, ReadsEveryRowInItsCodePage) {
  const RealTable &c = GetParam();
  ParadoxTable t;
  ASSERT_TRUE(t.load(reference(QString::fromLatin1(c.file)))) << t.error().toStdString();
  EXPECT_EQ(t.codePage(), c.codePage);
  EXPECT_EQ(t.recordCount(), c.rows);
  EXPECT_EQ(t.fieldCount(), c.fields);
  // The field name and the key are both compared as decoded text, so for the Cyrillic and German
  // tables a wrong code page already fails here, before the value is looked at. The assertion
  // stops the test because the value check below needs the cursor on the found row.
  ASSERT_TRUE(t.locate(c.keyField, c.key)) << c.key.toStdString();
  EXPECT_EQ(t.field(c.valueField).asString(), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, ParadoxRealTableTest,
    testing::Values(RealTable{"country.db", 850, 18, 5, "Name", "Argentina", "Capital", "Buenos Aires"},
                    RealTable{"biolife.db", 437, 28, 8, "Common_Name", "Clown Triggerfish", "Category", "Triggerfish"},
                    // Cyrillic field names and values in code page 866.
                    RealTable{"of_cp866.db", 866, 2197, 19, QStringLiteral("Инвентарный номер"), "001370009",
                              QStringLiteral("Наименование"), QStringLiteral("АП-Т УЗТ-ПЕРЕНОСНОЙ")},
                    // German field names in code page 1252.
                    RealTable{"TypSammlung.DB", 1252, 5, 14, "Alpha", QStringLiteral("Fünfter Datensatz"),
                              QStringLiteral("Zähler"), "5"}));

TEST(ParadoxTable, EveryParadoxTypeMapsOntoTheLayer) {
  ParadoxTable t;
  ASSERT_TRUE(t.load(reference(QStringLiteral("TypSammlung.DB")))) << t.error().toStdString();
  using db::FieldType;
  // Fields are looked up by their decoded names, so "Währung" is found only if the header's names
  // go through code page 1252 too. Two Paradox types, the one behind "Binär" and the one behind
  // "Bytes", share FieldType::Binary.
  const QList<QPair<QString, FieldType>> expected = {{"Alpha", FieldType::Alpha},
                                                     {"Numerisch", FieldType::Number},
                                                     {QStringLiteral("Währung"), FieldType::Money},
                                                     {"Integer kurz", FieldType::Short},
                                                     {"Integer lang", FieldType::Long},
                                                     {"BCD", FieldType::BCD},
                                                     {"Datum", FieldType::Date},
                                                     {"Zeit", FieldType::Time},
                                                     {"Datum/Zeit", FieldType::Timestamp},
                                                     {"Memo", FieldType::Memo},
                                                     {"Logisch", FieldType::Logical},
                                                     {QStringLiteral("Zähler"), FieldType::AutoInc},
                                                     {QStringLiteral("Binär"), FieldType::Binary},
                                                     {"Bytes", FieldType::Binary}};
  for (const auto &[name, type] : expected)
    EXPECT_EQ(t.field(name).type(), type) << name.toStdString();
  EXPECT_EQ(t.field("Alpha").size(), 30);

  ASSERT_TRUE(t.locate(QStringLiteral("Alpha"), QStringLiteral("Zweite Zeile")));
  EXPECT_EQ(t.field("Datum").asDate(), QDate(1999, 9, 9));
  EXPECT_EQ(t.field("Zeit").value().toTime(), QTime(11, 11, 11));
  EXPECT_EQ(t.field("Datum/Zeit").value().toDateTime(), QDateTime(QDate(2003, 6, 10), QTime(11, 11, 11)));
  EXPECT_TRUE(t.field("Logisch").asBoolean());
  EXPECT_EQ(t.field("BCD").asFloat(), -40.0);
  EXPECT_EQ(t.field("Numerisch").asFloat(), -40.0) << "the row's numbers follow its BCD";

  // A memo from the blob file, in code page 1252.
  ASSERT_TRUE(t.locate(QStringLiteral("Alpha"), QStringLiteral("Fünfter Datensatz")));
  EXPECT_TRUE(t.field("Memo").asString().startsWith(QStringLiteral("Dies ist eine Memo im 'Fünften")));
  // A double cannot hold most decimal fractions exactly, hence the tolerance; it is still far
  // below the last of the six decimals given.
  EXPECT_NEAR(t.field("BCD").asFloat(), 13.123457, 1e-9);
  EXPECT_EQ(t.field("Zeit").value().toTime(), QTime(1, 10, 12));

  // Blank values read as blank.
  ASSERT_TRUE(t.locate(QStringLiteral("Alpha"), QStringLiteral("Null-Werte")));
  // Only isNull tells a blank from a real value such as midnight, false or an empty text, so the
  // value itself is not compared.
  for (const char *f : {"Datum", "Zeit", "Datum/Zeit", "Memo", "Logisch"})
    EXPECT_TRUE(t.field(f).isNull()) << f;
}

TEST(ParadoxTable, GraphicsAndMemosComeFromTheBlobFile) {
  ParadoxTable t;
  ASSERT_TRUE(t.load(reference(QStringLiteral("biolife.db")))) << t.error().toStdString();
  // Rows without a picture are skipped in the loop, so this count is what proves that pictures
  // were read: 28 equals the table's row count, one for each row. Without it, a reader that
  // returned no graphics would pass.
  int pictures = 0;
  for (t.first(); !t.eof(); t.next()) {
    EXPECT_FALSE(t.field("Notes").asString().isEmpty()) << t.field("Common_Name").asString().toStdString();
    const QByteArray picture = t.field("Graphic").value().toByteArray();
    if (picture.isEmpty())
      continue;
    ++pictures;
    EXPECT_TRUE(picture.startsWith("BM")) << "a Windows bitmap";
    // A bitmap file stores its own length as a little-endian 32-bit number right after the two
    // letters "BM". If it equals the size read, the blob was neither cut short nor given extra
    // bytes such as a leading blob header.
    EXPECT_EQ(qFromLittleEndian<quint32>(picture.constData() + 2), quint32(picture.size())) << "whole";
  }
  EXPECT_EQ(pictures, 28);
}

TEST(ParadoxTable, IsReadOnly) {
  ParadoxTable t;
  ASSERT_TRUE(t.load(reference(QStringLiteral("country.db"))));
  EXPECT_THROW(t.edit(), db::DbError);
  EXPECT_THROW(t.append(), db::DbError);
  EXPECT_THROW(t.deleteRecord(), db::DbError);
  // The refused calls must also leave the rows alone: a delete that threw after removing its row
  // would give 17.
  EXPECT_EQ(t.recordCount(), 18);
}

TEST(ParadoxTable, LoadedAgainItHoldsOnlyTheNewRowsAndEarlierBookmarksLeadNowhere) {
  ParadoxTable t;
  ASSERT_TRUE(t.load(reference(QStringLiteral("country.db"))));
  // A load leaves the cursor on the first row, so one step leads to the second. The same step
  // after the second load must reach the same name, which shows the cursor was set back as well.
  t.next();
  const QString second = t.field("Name").asString();
  const db::Bookmark earlier = t.bookmark();
  ASSERT_TRUE(t.load(reference(QStringLiteral("country.db"))));
  EXPECT_EQ(t.recordCount(), 18);
  // The same file is loaded again and has a row in the same place, yet the bookmark must be
  // refused: it belongs to a load, not to a row number.
  EXPECT_FALSE(t.gotoBookmark(earlier)) << "a row of the earlier load";
  EXPECT_FALSE(t.bookmarkValid(earlier));
  t.next();
  EXPECT_EQ(t.field("Name").asString(), second);
  // A bookmark taken from the current load works, so the refusals above are not simply a table
  // that refuses every bookmark.
  EXPECT_TRUE(t.gotoBookmark(t.bookmark()));
}

// Table and blob file differ in case in both base name and extension, so on a case-sensitive file
// system swapping the extension of "BIOLIFE.DB" does not give the name of the file that is there.
TEST(ParadoxTable, TheBlobFileIsFoundWithoutRegardToCase) {
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::copy(reference("biolife.db"), dir.filePath("BIOLIFE.DB")));
  ASSERT_TRUE(QFile::copy(reference("biolife.mb"), dir.filePath("Biolife.Mb")));
  ParadoxTable t;
  ASSERT_TRUE(t.load(dir.filePath("BIOLIFE.DB"))) << t.error().toStdString();
  // The notes are stored in the blob file, so text here means that file was found and read.
  EXPECT_FALSE(t.field("Notes").asString().isEmpty());
}

// ---- Hostile and damaged files

struct Damage {
  const char *name;
  const char *table;  // the reference table copied
  // Changes the two files' bytes in memory before they are written out; mb is a null array when
  // the table has no blob file.
  std::function<void(QByteArray &db, QByteArray &mb)> damage;
  const char *message;  // part of the refusal
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

// Overwrites two bytes in place, low byte first as the Paradox header stores its numbers. The
// array is not grown, so at + 2 must lie within it; put32 likewise needs at + 4.
void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// The first record's Notes pointer in biolife.db: after the header and the block's six bytes,
// past Species No, Category, Common_Name, Species Name, Length (cm), Length_In and the leader.
constexpr int kNotesPointer = 2048 + 6 + 8 + 15 + 30 + 40 + 8 + 8 + 50;

class ParadoxDamageTest : public testing::TestWithParam<Damage> {};

// The reference table is read into memory, damaged, written to a temporary folder and loaded from
// there, so the reference files stay as they are. Loading must fail, leave the table inactive, and
// give a message with the file's name and the phrase of the check that was meant to catch the
// damage; a refusal for another reason fails the case.
TEST_P(ParadoxDamageTest, RefusesWithAClearMessage) {
  const Damage &d = GetParam();
  QTemporaryDir dir;
  const QString base = QString::fromLatin1(d.table);
  QFile in(reference(base + ".db"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray db = in.readAll();
  // Stays null unless a blob file is found, and the null is tested again below so that no blob
  // file is made for a table that has none.
  QByteArray mb;
  if (QFile::exists(reference(base + ".mb"))) {
    QFile m(reference(base + ".mb"));
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    mb = m.readAll();
  }
  d.damage(db, mb);
  // The file is closed when the lambda ends, so its bytes are on disk before the table is loaded.
  // The assertion leaves only the lambda, not the test.
  const auto write = [&](const QString &name, const QByteArray &bytes) {
    QFile out(dir.filePath(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  };
  write(base + ".db", db);
  if (!mb.isNull())
    write(base + ".mb", mb);
  ParadoxTable t;
  EXPECT_FALSE(t.load(dir.filePath(base + ".db")));
  EXPECT_TRUE(t.error().contains(base + ".db")) << t.error().toStdString();
  EXPECT_TRUE(t.error().contains(QLatin1String(d.message))) << t.error().toStdString();
  EXPECT_FALSE(t.isActive());
}

// The cases change header fields by offset: 0 record size, 2 header size, 4 file type, 5 block
// size, 6 record count, 12 block count, 33 field count. A record size of 87 is one less than the
// 88 bytes the fields of country.db add up to, so even a difference of one byte must be noticed.
// CutShort leaves the header readable and takes away blocks it counts. kNotesPointer works out at
// 2213; the four bytes there place the blob, the next four give its length, here 1,048,576.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ParadoxDamageTest,
    testing::Values(
        Damage{"MoreRecordsThanBlocksHold", "country", [](QByteArray &b, QByteArray &) { put32(b, 6, 100000); },
               "records, more than"},
        Damage{"MoreBlocksThanTheFile", "country", [](QByteArray &b, QByteArray &) { put16(b, 12, 60000); },
               "blocks, more than the file"},
        Damage{"HeaderLargerThanTheFile", "country", [](QByteArray &b, QByteArray &) { put16(b, 2, 0xF000); },
               "header size"},
        Damage{"NoFields", "country", [](QByteArray &b, QByteArray &) { put16(b, 33, 0); }, "fields in records"},
        Damage{"RecordLargerThanABlock", "country", [](QByteArray &b, QByteArray &) { put16(b, 0, 9000); },
               "fields in records"},
        Damage{"FieldsDisagreeWithTheRecord", "country", [](QByteArray &b, QByteArray &) { put16(b, 0, 87); },
               "its fields take 88 bytes of records of 87"},
        Damage{"OddBlockSize", "country", [](QByteArray &b, QByteArray &) { b[5] = 5; }, "block size"},
        Damage{"NotADataTable", "country", [](QByteArray &b, QByteArray &) { b[4] = 1; }, "not a Paradox data table"},
        Damage{"CutShort", "country", [](QByteArray &b, QByteArray &) { b.truncate(3000); }, "blocks, more than"},
        Damage{"TooShortForAHeader", "country", [](QByteArray &b, QByteArray &) { b.truncate(40); }, "too short"},
        Damage{"RandomBytes", "country",
               [](QByteArray &b, QByteArray &) {
                 // A fixed seed gives the same bytes in each run, so a failure can be repeated.
                 // The unsigned product wraps at 2^32, which is well defined.
                 quint32 x = 12345;
                 for (char &c : b) {
                   x = x * 1103515245u + 12345u;
                   // The top byte is taken because the low bits of such a generator repeat after a
                   // short period.
                   c = char(x >> 24);
                 }
               },
               "cannot be read"},
        Damage{"CutBlobFile", "biolife", [](QByteArray &, QByteArray &m) { m.truncate(m.size() - 1000); }, "cut short"},
        Damage{"BlobPointerPastTheBlobFile", "biolife",
               [](QByteArray &b, QByteArray &) { put32(b, kNotesPointer, 0x7fffff00u); },
               "past the end of the blob file"},
        Damage{"BlobLongerThanItsBlock", "biolife",
               [](QByteArray &b, QByteArray &) { put32(b, kNotesPointer + 4, 0x00100000u); }, "does not fit"}));

}  // namespace
