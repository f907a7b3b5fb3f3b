// Column layout files: what is written comes back alike, and a file that is not a layout gives
// nothing but a log line naming it.
#include "ui/GridColumns.h"

#include "WarningLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kivo::GridColumn;
using kivo::GridColumns;

namespace GridColumnsFileTest {

// Writes column layouts to a temporary folder and reads them back, then gives readFile files it
// must turn down. sample() feeds both halves: whole for the round trip, and cut in two as a
// damaged file. It mixes a blank column, a zero width, quotes, a non-ASCII letter and a design
// value, so a loss in any of them breaks the equality check. A missing file must be silent, while
// a damaged or unreadable one must leave exactly one warning with its path.
GridColumns sample() {
  return GridColumns(
      {{QStringLiteral("Surname"), 120, QStringLiteral("Name"), {}},
       {QString(), 33, QString(), {}},
       {QStringLiteral("Ph1"), 90, QStringLiteral("Phone \"home\""), {{QStringLiteral("stretch"), true}}},
       {QStringLiteral("Add2"), 0, QStringLiteral("Suburb é"), {}}});
}

TEST(GridColumnsFile, WrittenColumnsComeBackInOrderWithTheBlankOne) {
  QTemporaryDir dir;
  // The folder "sub" does not exist yet in the new temporary folder, so writeFile has to create
  // it.
  const QString path = dir.filePath(QStringLiteral("sub/ContactList.Columns"));
  QString why;
  ASSERT_TRUE(sample().writeFile(path, &why)) << why.toStdString();
  const std::optional<GridColumns> back = GridColumns::readFile(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, sample());
  EXPECT_TRUE(back->columns()[1].isBlank());
  EXPECT_EQ(back->columns()[2].Design.value(QStringLiteral("stretch")).toBool(), true);
  // Written again over the old file: still one layout, the new one.
  GridColumns shorter({{QStringLiteral("Code"), 50, QString(), {}}});
  ASSERT_TRUE(shorter.writeFile(path));
  EXPECT_EQ(GridColumns::readFile(path), shorter);
  // Exactly one file may remain, so neither a backup nor a temporary copy is left beside the
  // layout.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"ContactList.Columns"});
}

TEST(GridColumnsFile, MissingFileGivesNothingAndNoLogLine) {
  QTemporaryDir dir;
  // Has to exist before the read, or a warning from it would not be caught.
  kivo::test::WarningLog log;
  EXPECT_FALSE(GridColumns::readFile(dir.filePath(QStringLiteral("GallerySales.Columns"))).has_value());
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

struct DamagedCase {
  const char *name;
  QByteArray text;
};
// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.name; }

class GridColumnsDamagedFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(GridColumnsDamagedFile, GivesNothingAndALogLineNamingIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ContactEntryActivity.Columns"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(GetParam().text);
  // Closing flushes the buffered bytes, so readFile sees the whole content.
  f.close();
  kivo::test::WarningLog log;
  EXPECT_FALSE(GridColumns::readFile(path).has_value());
  // An ASSERT, because the next line reads lines[0], which needs an entry to be there.
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains(path)) << log.lines[0].toStdString();
}

// Half of a valid document leaves its brackets open, so it fails as JSON and not on a wrong value.
QByteArray truncatedLayout() {
  const QByteArray whole = sample().toJson();
  return whole.left(whole.size() / 2);
}

// A xorshift generator with a fixed start value: the 512 bytes are the same on each run, so a
// failure can be repeated. The start value must not be zero, since the shifts and XORs would then
// give zeros for ever.
QByteArray randomBytes() {
  QByteArray b;
  quint32 x = 2463534242u;
  for (int i = 0; i < 512; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b.append(char(x & 0xff));
  }
  return b;
}

// The cases run from bytes that are no JSON, through a wrong header, to a right header with a
// single wrong value in a column. One bad column is enough to refuse the whole file: a width of
// 12.5 or -4 is neither rounded nor clamped, and 1e12 does not fit a 32-bit integer. The names
// become part of the test names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridColumnsDamagedFile,
    ::testing::Values(
        DamagedCase{"empty", QByteArray()}, DamagedCase{"truncated", truncatedLayout()},
        DamagedCase{"random_bytes", randomBytes()}, DamagedCase{"json_array", "[1,2,3]"},
        DamagedCase{"other_document", R"({"format":"Other","version":1,"columns":[]})"},
        DamagedCase{"future_version", R"({"format":"KivoGridColumns","version":2,"columns":[]})"},
        DamagedCase{"columns_not_list", R"({"format":"KivoGridColumns","version":1,"columns":{}})"},
        DamagedCase{"width_text",
                    R"({"format":"KivoGridColumns","version":1,"columns":[{"field":"A","width":"12a"}]})"},
        DamagedCase{"width_fraction",
                    R"({"format":"KivoGridColumns","version":1,"columns":[{"field":"A","width":12.5}]})"},
        DamagedCase{"width_negative",
                    R"({"format":"KivoGridColumns","version":1,"columns":[{"field":"A","width":-4}]})"},
        DamagedCase{"width_huge", R"({"format":"KivoGridColumns","version":1,"columns":[{"field":"A","width":1e12}]})"},
        DamagedCase{"field_number", R"({"format":"KivoGridColumns","version":1,"columns":[{"field":7,"width":4}]})"},
        DamagedCase{"column_not_object", R"({"format":"KivoGridColumns","version":1,"columns":["A"]})"}),
    [](const ::testing::TestParamInfo<DamagedCase> &row) { return std::string(row.param.name); });

TEST(GridColumnsFile, UnreadableFileGivesNothingAndALogLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("GalleryListings.Columns"));
  ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be: exists, cannot be read as one
  kivo::test::WarningLog log;
  EXPECT_FALSE(GridColumns::readFile(path).has_value());
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains(path));
}

TEST(GridColumnsFile, AWriteThatCannotBeDoneSaysWhyAndLeavesWhatIsThere) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("GallerySales.Columns"));
  // The inner folder keeps the outer one from being empty, so it cannot simply be removed or
  // replaced by a file, and its survival is checked below.
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/keep")));  // a folder stands where the file goes
  QString why;
  EXPECT_FALSE(sample().writeFile(path, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_TRUE(QFileInfo(path + QStringLiteral("/keep")).isDir());
  // Hidden files are listed too, so a leftover with a leading dot would be found; folders are not
  // listed, so the one at path does not count.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());  // no temporary file left
}

}  // namespace GridColumnsFileTest
