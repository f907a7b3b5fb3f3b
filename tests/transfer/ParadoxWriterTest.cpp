// Paradox tables written with pxlib read back, field by field, as the tables the Paradox engine
// wrote: every type, blobs in the blob file, text in code page 1252.
#include "transfer/ParadoxTable.h"
#include "transfer/ParadoxWriter.h"

#include "db/MemDataset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

using namespace kivo;

namespace {

QString writerReference(const QString &name) {
  return QDir(QStringLiteral("/work/shared/reference/paradox")).filePath(name);
}

// Every value of every row of two tables, compared as the layer holds them.
void expectSameRows(ParadoxTable &expected, ParadoxTable &actual, const QString &table) {
  // These assertions leave only this helper, and the caller goes on. They must come first: equal
  // counts are what allow the loops below to use one index and one end test for both tables.
  ASSERT_EQ(actual.fieldCount(), expected.fieldCount()) << table.toStdString();
  ASSERT_EQ(actual.recordCount(), expected.recordCount()) << table.toStdString();
  for (int i = 0; i < expected.fieldCount(); ++i) {
    // Fields are compared by position, so a changed order fails as well as a changed name or type.
    EXPECT_EQ(actual.fieldDefs().at(i).name, expected.fieldDefs().at(i).name);
    EXPECT_EQ(actual.fieldDefs().at(i).type, expected.fieldDefs().at(i).type)
        << actual.fieldDefs().at(i).name.toStdString();
  }
  int row = 0;
  // Both cursors move together, and only the expected table's end is tested; that is enough
  // because the record counts were found equal.
  for (expected.first(), actual.first(); !expected.eof(); expected.next(), actual.next(), ++row) {
    for (int i = 0; i < expected.fieldCount(); ++i) {
      const db::Field e = expected.fieldAt(i);
      const db::Field a = actual.fieldAt(i);
      // Blanks are compared on their own, since the float branch below looks only at the numbers
      // and may not tell a blank from 0.
      EXPECT_EQ(a.isNull(), e.isNull()) << table.toStdString() << " row " << row << " " << e.name().toStdString();
      // Floating-point types may differ by rounding on the way through the file; all other types
      // must match exactly.
      if (db::isFloatType(e.type()))
        EXPECT_NEAR(a.asFloat(), e.asFloat(), 1e-6) << table.toStdString() << " row " << row;
      else
        EXPECT_EQ(a.value(), e.value()) << table.toStdString() << " row " << row << " " << e.name().toStdString();
    }
  }
}

class ParadoxRoundTripTest : public testing::TestWithParam<const char *> {};

// The reference table is loaded, written under a new name, loaded again and compared with the
// first. As reader and writer could share a mistake, pxlib then opens the copy directly and counts
// its records.
TEST_P(ParadoxRoundTripTest, WrittenTableReadsBackAsTheOriginal) {
  const QString name = QString::fromLatin1(GetParam());
  ParadoxTable original;
  ASSERT_TRUE(original.load(writerReference(name))) << original.error().toStdString();
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("Copy.db"));
  QString error;
  ASSERT_TRUE(WriteParadoxTable(copy, original, error)) << error.toStdString();

  ParadoxTable back;
  ASSERT_TRUE(back.load(copy)) << back.error().toStdString();
  // The copy is in 1252 whatever the source used, 850 for country.db and 437 for biolife.db, so
  // the stored bytes may differ and only the decoded text can be compared.
  EXPECT_EQ(back.codePage(), 1252);
  expectSameRows(original, back, name);

  // pxlib itself opens it and counts the same rows.
  pxdoc_t *doc = PX_new();
  // pxlib reports failure with a negative result. It takes the path as bytes, which encodeName
  // gives in the form the file system uses.
  ASSERT_GE(PX_open_file(doc, QFile::encodeName(copy).constData()), 0);
  EXPECT_EQ(PX_get_num_records(doc), original.recordCount());
  // The document is closed first and then freed, as it was made by PX_new and belongs to this
  // test.
  PX_close(doc);
  PX_delete(doc);
}

// Code pages 850, 437 and 1252 with memos, graphics, every field type; Cyrillic text is not held
// by code page 1252 and is left out.
INSTANTIATE_TEST_SUITE_P(Transfer, ParadoxRoundTripTest, testing::Values("country.db", "biolife.db", "TypSammlung.DB"));

TEST(ParadoxWriter, LongTextGoesToTheBlobFileAndReplacesAnEarlierTable) {
  db::MemDataset rows;
  rows.addField("Code", db::FieldType::Long)
      .addField("Name", db::FieldType::Alpha, 10)
      .addField("Notes", db::FieldType::Memo, 5)
      .addField("Wide", db::FieldType::Alpha, 400);
  rows.open();
  // Six characters 2000 times make 12,000, against a declared memo size of 5, so nearly all of the
  // text has to come back from the blob file.
  const QString longText = QString(QStringLiteral("Größe ")).repeated(2000);
  const QString wide = QString(QLatin1Char('w')).repeated(400);
  rows.append();
  rows.field("Code").setAsInteger(7);
  rows.field("Name").setAsString(QStringLiteral("Zoë"));
  rows.field("Notes").setAsString(longText);
  rows.field("Wide").setAsString(wide);
  rows.post();
  // Name and Wide are left unset in this row, so that a blank text is written beside a filled one.
  rows.append();
  rows.field("Code").setAsInteger(8);
  rows.field("Notes").setAsString(QStringLiteral("short"));
  rows.post();

  QTemporaryDir dir;
  // An earlier table of that name in another case, with an index file, goes.
  for (const char *f : {"BUYERS.DB", "buyers.PX", "Buyers.mb"}) {
    // The old files hold just a word and are no Paradox tables, so replacing them must not depend
    // on their being readable.
    QFile old(dir.filePath(QString::fromLatin1(f)));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  QString error;
  ASSERT_TRUE(WriteParadoxTable(dir.filePath("Buyers.db"), rows, error)) << error.toStdString();
  // Just the new pair may be left: the table under the name asked for and its blob file with an
  // upper-case extension. The sort is case-sensitive, which puts "MB" before "db".
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"Buyers.MB", "Buyers.db"}));

  ParadoxTable back;
  ASSERT_TRUE(back.load(dir.filePath("Buyers.db"))) << back.error().toStdString();
  ASSERT_EQ(back.recordCount(), 2);
  ASSERT_TRUE(back.locate("Code", 7));
  EXPECT_EQ(back.field("Name").asString(), QStringLiteral("Zoë"));
  EXPECT_EQ(back.field("Notes").asString(), longText);
  EXPECT_EQ(back.field("Wide").asString(), wide) << "text wider than an alpha field is kept whole";
  ASSERT_TRUE(back.locate("Code", 8));
  EXPECT_EQ(back.field("Notes").asString(), QStringLiteral("short"));
  EXPECT_TRUE(back.field("Name").isNull());
  // A blank whole number reads back blank, not as the smallest long.
  rows.append();
  rows.post();
  ASSERT_TRUE(WriteParadoxTable(dir.filePath("Buyers.db"), rows, error)) << error.toStdString();
  ASSERT_TRUE(back.load(dir.filePath("Buyers.db"))) << back.error().toStdString();
  ASSERT_EQ(back.recordCount(), 3);
  back.last();
  EXPECT_TRUE(back.field("Code").isNull());
}

// The third text mixes both kinds: "Â£" is C2 A3, a valid UTF-8 pair, but the "ü" is a lone FC,
// which is not. Guessing the encoding from the bytes, for a whole text or character by character,
// would change at least one of the three.
TEST(ParadoxWriter, TextWhoseCodePageBytesPassAsUtf8ReadsBackAsWritten) {
  // In code page 1252 "Ã©" is C3 A9 and "Øº" D8 BA, each also a UTF-8 character.
  const QStringList texts{QStringLiteral("Ã©"), QStringLiteral("&Øº"), QStringLiteral("Â£5 Müller")};
  db::MemDataset rows;
  rows.addField("Name", db::FieldType::Alpha, 20).addField("Notes", db::FieldType::Memo, 5);
  rows.open();
  for (const QString &text : texts) {
    rows.append();
    rows.field("Name").setAsString(text);
    // Three times the shortest text is six characters, more than the memo's declared 5, so each
    // note reaches past that size.
    rows.field("Notes").setAsString(text.repeated(3));
    rows.post();
  }
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(WriteParadoxTable(dir.filePath("Names.db"), rows, error)) << error.toStdString();
  ParadoxTable back;
  ASSERT_TRUE(back.load(dir.filePath("Names.db"))) << back.error().toStdString();
  ASSERT_EQ(back.recordCount(), texts.size());
  int row = 0;
  // Rows come back in the order they were appended, so the row number also picks the expected
  // text.
  for (back.first(); !back.eof(); back.next(), ++row) {
    EXPECT_EQ(back.field("Name").asString(), texts[row]);
    EXPECT_EQ(back.field("Notes").asString(), texts[row].repeated(3));
  }
}

TEST(ParadoxWriter, OnlyTheChosenFieldsInTheirOrder) {
  db::MemDataset rows;
  rows.addField("A", db::FieldType::Alpha, 5).addField("B", db::FieldType::Short).addField("C", db::FieldType::Date);
  rows.open();
  rows.append();
  rows.field("A").setAsString("x");
  rows.field("B").setAsInteger(3);
  rows.field("C").setValue(QDate(2007, 3, 3));
  rows.post();
  QTemporaryDir dir;
  QString error;
  // The names are matched without regard to case and set the order: "c" finds C, which comes first
  // and keeps the dataset's spelling, and B is left out.
  ASSERT_TRUE(WriteParadoxTable(dir.filePath("t.db"), rows, error, {"c", "A"})) << error.toStdString();
  ParadoxTable back;
  ASSERT_TRUE(back.load(dir.filePath("t.db"))) << back.error().toStdString();
  ASSERT_EQ(back.fieldCount(), 2);
  EXPECT_EQ(back.fieldDefs().at(0).name, QStringLiteral("C"));
  EXPECT_EQ(back.field("C").asDate(), QDate(2007, 3, 3));
  // An unknown field fails the whole write, and the check below makes sure that no partly written
  // table stays behind.
  EXPECT_FALSE(WriteParadoxTable(dir.filePath("u.db"), rows, error, {"Nope"}));
  EXPECT_TRUE(error.contains("u.db")) << error.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("u.db")));
}

}  // namespace
