// The XML data packet: hand-written packets, a golden file, round trips and every refusal.
#include "db/DataPacket.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "db/MemDataset.h"

#include "RowPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::db;

namespace dataPacketTest {

// Checks the codec that turns XML packets into DataPacket values and back, and the step that moves
// those values in and out of a dataset. One sample packet feeds the golden comparison, the file
// round trip and the size limit, and expectSamePackets judges the results. Refusals go through
// readError, which turns the exception into a value that a table of cases can examine. The golden
// file is looked for under KIVO_TEST_DATA first and then from the current folder upwards.
QString goldenPath() {
  const QString rel = QStringLiteral("tests/db/data/datapacket/golden.xml");
  const QString env = qEnvironmentVariable("KIVO_TEST_DATA");
  // A folder that is set but lacks the file does not end the search; the walk below is still
  // tried.
  if (!env.isEmpty() && QFileInfo::exists(env + "/datapacket/golden.xml"))
    return env + "/datapacket/golden.xml";
  // The loop ends only by returning. Started in build/tests, it tries that folder, then build,
  // then the one above, and gives an empty path once cdUp fails at the root.
  for (QDir d = QDir::current();;) {
    if (QFileInfo::exists(d.filePath(rel)))
      return d.filePath(rel);
    if (!d.cdUp())
      return QString();
  }
}

// A file that cannot be opened reads as empty, which then shows up as a failed comparison.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failure there leaves only this helper, not the
// test that called it. The file is closed on return, so the caller can read it at once.
void writeAll(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The message of the DbError a read raises, or "" when it reads.
DbError readError(const QByteArray &bytes) {
  try {
    readDataPacket(bytes);
  } catch (const DbError &e) {
    return e;
  }
  // Bytes that read without error give the kind General and no message, so a case that expects
  // Corrupt fails as it should.
  return DbError(DbErrorKind::General, QString());
}

// One packet with every type the codec writes, nulls, and text that needs escaping.
DataPacket samplePacket() {
  DataPacket p;
  // The rows below hold their values in this order, one for each field.
  p.fields = {FieldDef{"Code", FieldType::Alpha, 20, false, false},
              FieldDef{"Notes", FieldType::Memo, 0, false, false},
              FieldDef{"Level", FieldType::Long, 0, false, false},
              FieldDef{"Small", FieldType::Short, 0, false, false},
              FieldDef{"Price", FieldType::Number, 0, false, false},
              FieldDef{"Fee", FieldType::Money, 0, false, false},
              FieldDef{"Active", FieldType::Logical, 0, false, false},
              FieldDef{"Changed", FieldType::Date, 0, false, false},
              FieldDef{"At", FieldType::Time, 0, false, false},
              FieldDef{"Stamp", FieldType::Timestamp, 0, false, false}};
  // Values that are easily damaged on the way: 0.1 + 0.2 is 0.30000000000000004 and needs 17
  // digits to survive, 29 February exists only in a leap year, and 7 milliseconds must not turn
  // into 700. A raw line break or tab in an XML attribute is read as a space, so both must be
  // written as character references.
  p.rows.push_back({QStringLiteral("A&B \"q\" 'x'"), QStringLiteral("line one\nline <two>\tcafé €"), 42, -7, 0.1 + 0.2,
                    1234.5, true, QDate(2008, 2, 29), QTime(13, 5, 9, 250),
                    QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 7))});
  // Only the code and a false are set: false has to stay apart from null.
  p.rows.push_back({QStringLiteral("Z"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant(),
                    QVariant(), QVariant()});
  return p;
}

// The counts are asserted before the loops because these index both packets with the same
// positions. A width is compared for Alpha alone.
void expectSamePackets(const DataPacket &want, const DataPacket &got) {
  ASSERT_EQ(want.fields.size(), got.fields.size());
  for (int i = 0; i < want.fields.size(); ++i) {
    EXPECT_EQ(want.fields[i].name, got.fields[i].name);
    EXPECT_EQ(want.fields[i].type, got.fields[i].type) << want.fields[i].name.toStdString();
    if (want.fields[i].type == FieldType::Alpha) {
      EXPECT_EQ(want.fields[i].size, got.fields[i].size);
    }
  }
  ASSERT_EQ(want.rows.size(), got.rows.size());
  for (size_t r = 0; r < want.rows.size(); ++r)
    for (int i = 0; i < want.fields.size(); ++i) {
      const QVariant &w = want.rows[r].at(i);
      const QVariant &g = got.rows[r].at(i);
      // Null is compared first, so that a null read as 0 or as empty text is reported even where
      // the values would convert to each other.
      EXPECT_EQ(w.isValid(), g.isValid()) << "row " << r << " " << want.fields[i].name.toStdString();
      if (w.isValid()) {
        EXPECT_EQ(w, g) << "row " << r << " " << want.fields[i].name.toStdString() << ": "
                        << g.toString().toStdString();
      }
    }
}

}  // namespace dataPacketTest

using namespace dataPacketTest;

TEST(DataPacketTest, HandWrittenPacketWithParamsShuffledAttributesAndAbsentNulls) {
  // Attribute order differs from the declaration order, FIELD attributes come type first,
  // PARAMS carries a change-log list of merged rows, and the second row leaves most fields out.
  const QByteArray xml = R"(<?xml version="1.0" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD fieldtype="i4" attrname="SequenceNumber"/>
<FIELD WIDTH="60" attrname="Description" fieldtype="string"/>
<FIELD attrname="NeverDownload" fieldtype="boolean"/>
<FIELD attrname="ChangeDate" fieldtype="date"/>
<FIELD attrname="Cost" fieldtype="r8"/>
<FIELD attrname="LongDescription" fieldtype="bin.hex" SUBTYPE="Text" WIDTH="1"/>
</FIELDS><PARAMS CHANGE_LOG="1 0 4" LCID="3081"/></METADATA>
<ROWDATA>
<ROW Cost="12.5" ChangeDate="20070315" NeverDownload="TRUE" Description="Getting started" SequenceNumber="3" RowState="4" LongDescription="Two&#13;&#10;lines"/>
<ROW SequenceNumber="4" NeverDownload="false"/>
</ROWDATA></DATAPACKET>)";
  // Values must land by the declared order of the fields, not by the order of attributes: Cost
  // comes first in the row but belongs at position 4.
  const DataPacket p = readDataPacket(xml);
  ASSERT_EQ(p.fields.size(), 6);
  EXPECT_EQ(p.fields[0].type, FieldType::Long);
  EXPECT_EQ(p.fields[1].type, FieldType::Alpha);
  EXPECT_EQ(p.fields[1].size, 60);
  // The type bin.hex becomes a Memo here because its SUBTYPE is Text.
  EXPECT_EQ(p.fields[5].type, FieldType::Memo);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0][0], QVariant(3));
  EXPECT_EQ(p.rows[0][1], QVariant(QStringLiteral("Getting started")));
  EXPECT_EQ(p.rows[0][2], QVariant(true));
  EXPECT_EQ(p.rows[0][3], QVariant(QDate(2007, 3, 15)));
  EXPECT_EQ(p.rows[0][4], QVariant(12.5));
  // Line ends written as character references come through as CR and LF, where raw ones would have
  // been turned into spaces.
  EXPECT_EQ(p.rows[0][5], QVariant(QStringLiteral("Two\r\nlines")));
  EXPECT_EQ(p.rows[1][0], QVariant(4));
  // An attribute left out means null, an invalid QVariant, and not an empty text.
  EXPECT_FALSE(p.rows[1][1].isValid());
  EXPECT_EQ(p.rows[1][2], QVariant(false));
  EXPECT_FALSE(p.rows[1][3].isValid());
  EXPECT_FALSE(p.rows[1][5].isValid());
}

TEST(DataPacketTest, WrittenPacketMatchesTheGoldenFileAndReadsBack) {
  const QByteArray got = writeDataPacket(samplePacket());
  const QString golden = goldenPath();
  ASSERT_FALSE(golden.isEmpty()) << "tests/db/data/datapacket/golden.xml not found";
  // With the variable set, the golden file is rewritten before it is read, so the comparison below
  // then holds by construction.
  if (qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN"))
    writeAll(golden, got);
  const QByteArray want = readAll(golden);
  EXPECT_EQ(QString::fromUtf8(want).toStdString(), QString::fromUtf8(got).toStdString());
  // Reads the stored bytes, not the fresh output, so the reader is held to the golden file on its
  // own.
  expectSamePackets(samplePacket(), readDataPacket(want));
}

TEST(DataPacketTest, RoundTripThroughAFileAndADatasetKeepsEveryField) {
  QTemporaryDir dir;
  const QString path = dir.filePath("list.xml");
  MemDataset source;
  // The fields must be in place first, as loading matches the packet's fields with those of the
  // dataset.
  source.setFields(samplePacket().fields);
  loadDataPacket(source, samplePacket());
  ASSERT_EQ(source.recordCount(), 2);
  writeDataPacketFile(path, source);

  MemDataset copy;  // no fields yet: takes the file's own
  const PacketLoad load = loadDataPacket(copy, readDataPacketFile(path));
  EXPECT_TRUE(load.missingFields.isEmpty());
  EXPECT_TRUE(load.extraFields.isEmpty());
  expectSamePackets(packetFromDataset(source), packetFromDataset(copy));
  // The comparison above would miss a loss that happened while filling source, since both sides
  // would share it. This one goes back to the original values.
  expectSamePackets(samplePacket(), packetFromDataset(copy));
  // No temporary file is left beside the list.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.xml"});
}

TEST(DataPacketTest, SavingTakesRowsTheFilterHidesAndKeepsTheCurrentRecord) {
  MemDataset list;
  list.addField("Code", FieldType::Alpha, 10);
  list.open();
  for (const char *code : {"A", "B", "C"}) {
    list.append();
    list.field("Code").setAsString(code);
    list.post();
  }
  // The filter hides B, so last() lands on C with two records visible.
  list.onFilterRecord = [](Dataset &ds) { return ds.field("Code").asString() != "B"; };
  list.setFiltered(true);
  list.last();
  const DataPacket p = packetFromDataset(list);
  // All three rows are in the packet, B at its own position between A and C.
  ASSERT_EQ(p.rows.size(), 3u);
  EXPECT_EQ(p.rows[1][0].toString(), "B");
  // Reading the hidden row must leave no trace: the filter is on again, two records show and C is
  // still current.
  EXPECT_TRUE(list.filtered());
  EXPECT_EQ(list.recordCount(), 2);
  EXPECT_EQ(list.field("Code").asString(), "C");
}

TEST(DataPacketTest, LoadMatchesFieldsByNameWithoutRegardToCase) {
  const QByteArray xml = R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="extra" fieldtype="i4"/><FIELD attrname="DESCRIPTION" fieldtype="string" WIDTH="5"/>
</FIELDS></METADATA><ROWDATA><ROW extra="9" DESCRIPTION="Longer than five"/></ROWDATA></DATAPACKET>)";
  MemDataset list;
  // DESCRIPTION in the file fills Description here. Show exists only in the list, extra only in
  // the file, and each is reported without stopping the load. The text is longer than the file's
  // own WIDTH of 5, yet it is cut only at the 8 of this field.
  list.addField("Description", FieldType::Alpha, 8).addField("Show", FieldType::Long);
  list.open();
  const PacketLoad load = loadDataPacket(list, readDataPacket(xml));
  EXPECT_EQ(load.missingFields, QStringList{"Show"});
  EXPECT_EQ(load.extraFields, QStringList{"extra"});
  ASSERT_EQ(list.recordCount(), 1);
  EXPECT_EQ(list.field("Description").asString(), "Longer t");  // cut to the program's width
  EXPECT_TRUE(list.field("Show").isNull());
}

// The literal is split after \x93 because a hex escape takes in every hex digit that follows, and
// C, a and f are all hex digits.
TEST(DataPacketTest, UndeclaredWindows1252TextReads) {
  // “Café” in the old code page, no encoding declaration; and the same declared.
  const QByteArray body =
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"D\" fieldtype=\"string\" "
      "WIDTH=\"20\"/></FIELDS></METADATA><ROWDATA><ROW D=\"\x93"
      "Caf\xE9\x94\"/></ROWDATA></DATAPACKET>";
  // In Windows-1252 the bytes 93 and 94 are the curly quotes and E9 is é. In this sequence they
  // are not valid UTF-8, which is what lets the undeclared text be told apart.
  const QString want = QString::fromUtf8("\u201CCaf\u00E9\u201D");
  EXPECT_EQ(readDataPacket("<?xml version=\"1.0\"?>" + body).rows.at(0).at(0).toString(), want);
  EXPECT_EQ(readDataPacket("<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body).rows.at(0).at(0).toString(),
            want);
  // The third form has no XML declaration at all.
  EXPECT_EQ(readDataPacket(body).rows.at(0).at(0).toString(), want);
}

struct RefusalCase {
  const char *name;
  // A QByteArray and not a C string, since one case contains zero bytes.
  QByteArray xml;
  const char *messagePart;  // a part of the message the user sees
  const char *field;        // the field the error names, or ""
};

class DataPacketRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DataPacketRefusalTest, RefusedNamingTheFault) {
  const RefusalCase &c = GetParam();
  const DbError e = readError(c.xml);
  // Corrupt also proves that the read failed at all, as readError gives General for a packet that
  // reads.
  EXPECT_EQ(e.kind(), DbErrorKind::Corrupt) << e.message().toStdString();
  EXPECT_TRUE(e.message().contains(QLatin1String(c.messagePart), Qt::CaseInsensitive)) << e.message().toStdString();
  // Compared exactly, so a fault that belongs to no field must leave the name empty.
  EXPECT_EQ(e.field(), QLatin1String(c.field));
  // Every message contains an empty text, so the check is made only when a field is named.
  if (*c.field) {
    EXPECT_TRUE(e.message().contains(QLatin1String(c.field))) << e.message().toStdString();
  }
}

namespace dataPacketTest {
// Wraps raw ROW text in a valid packet with one field each of whole number, number, boolean and
// date, so that the row is the only thing that can be at fault.
QByteArray packet(const QByteArray &rows) {
  return "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Level\" fieldtype=\"i4\"/>"
         "<FIELD attrname=\"Cost\" fieldtype=\"r8\"/><FIELD attrname=\"Live\" fieldtype=\"boolean\"/>"
         "<FIELD attrname=\"Day\" fieldtype=\"date\"/></FIELDS><PARAMS/></METADATA><ROWDATA>" +
         rows + "</ROWDATA></DATAPACKET>";
}
}  // namespace dataPacketTest

// RowState 1, 2 and 8 are refused as unsaved changes. 99999999999 is beyond the 32-bit limit of
// 2147483647, and 20070231 has the right form but is no day of the calendar. Truncated keeps 150
// characters, which ends inside the tag of the third FIELD, before any row. BinaryBytes passes its
// length of 13, because otherwise the text would stop at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataPacketRefusalTest,
    ::testing::Values(
        RefusalCase{"RowStateOriginal", packet(R"(<ROW RowState="1" Level="1"/>)"), "unsaved changes", ""},
        RefusalCase{"RowStateDeleted", packet(R"(<ROW Level="1" RowState="2"/>)"), "unsaved changes", ""},
        RefusalCase{"RowStateModified", packet(R"(<ROW RowState="8" Level="2"/>)"), "unsaved changes", ""},
        RefusalCase{"BadWholeNumber", packet(R"(<ROW Level="12x"/>)"), "not a whole number", "Level"},
        RefusalCase{"WholeNumberOverflow", packet(R"(<ROW Level="99999999999"/>)"), "not a whole number", "Level"},
        RefusalCase{"BadNumber", packet(R"(<ROW Level="1" Cost="1,5"/>)"), "not a number", "Cost"},
        RefusalCase{"BadBoolean", packet(R"(<ROW Live="yes"/>)"), "TRUE or FALSE", "Live"},
        RefusalCase{"BadDate", packet(R"(<ROW Day="20070231"/>)"), "not a date", "Day"},
        RefusalCase{"Truncated", packet(R"(<ROW Level="1"/>)").left(150), "not well-formed", ""},
        RefusalCase{"NotAPacket", QByteArray("<html><body/></html>"), "not a data packet", ""},
        RefusalCase{"Empty", QByteArray(), "not", ""},
        RefusalCase{
            "EntityDeclaration",
            QByteArray("<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                       "<DATAPACKET Version=\"2.0\"/>"),
            "document type declaration", ""},
        RefusalCase{"UnknownFieldType",
                    QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Kids\" fieldtype=\"nested\"/>"
                               "</FIELDS></METADATA></DATAPACKET>"),
                    "cannot read", "Kids"},
        RefusalCase{"DeclaredUtf8NotUtf8",
                    QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET a=\"\xE9\"/>"), "UTF-8", ""},
        RefusalCase{"BinaryBytes", QByteArray("\x96\x00\x00\x00\x01\x02garbage", 13), "not", ""}),
    [](const ::testing::TestParamInfo<RefusalCase> &row) { return std::string(row.param.name); });

TEST(DataPacketTest, RowStateInsertedIsAWholeRow) {
  // The counterpart of the refused states: 4 is read like a row without the attribute.
  const DataPacket p = readDataPacket(packet(R"(<ROW RowState="4" Level="7"/>)"));
  ASSERT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.rows[0][0], QVariant(7));
}

TEST(DataPacketTest, MissingMalformedAndOversizedFilesAreRefused) {
  QTemporaryDir dir;
  try {
    readDataPacketFile(dir.filePath("none.xml"));
    FAIL() << "a missing file read";
  } catch (const DbError &e) {
    // A missing file has a kind of its own, so a caller can tell it from a damaged one.
    EXPECT_EQ(e.kind(), DbErrorKind::NotFound);
    EXPECT_TRUE(e.message().contains("none.xml"));
  }
  const QString bad = dir.filePath("bad.xml");
  writeAll(bad, "<DATAPACKET><METADATA>");
  try {
    readDataPacketFile(bad);
    FAIL() << "a malformed file read";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Corrupt);
    // The message opens with the bare file name, without the folder.
    EXPECT_TRUE(e.message().startsWith("bad.xml: ")) << e.message().toStdString();
  }
  const QString good = dir.filePath("good.xml");
  writeDataPacketFile(good, samplePacket());
  // The same file is read twice. It passes under the default limit, so the refusal below can come
  // only from the limit of 64.
  EXPECT_NO_THROW(readDataPacketFile(good));
  EXPECT_THROW(readDataPacketFile(good, 64), DbError);
}

TEST(DataPacketTest, WriteIntoAMissingFolderFailsAndLeavesNothing) {
  QTemporaryDir dir;
  EXPECT_THROW(writeDataPacketFile(dir.filePath("no/such/list.xml"), samplePacket()), DbError);
  // Checks the topmost missing folder, so a path created even in part would be noticed.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
}
