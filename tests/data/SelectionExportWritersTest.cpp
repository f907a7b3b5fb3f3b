// The selection exports' writers: cleaning and quoting of CSV values, the report rows written
// with and without stripped commas, the XML of datasets, the handheld database step and the
// handheld options kept in the settings.
#include "ReportFixture.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "data/core/DataSetToXML.h"
#include "data/documents/ExportReportData.h"
#include "data/publishing/HandheldExport.h"
#include "data/publishing/PalmDBExporter.h"
#include "data/publishing/pvdExportOptions.h"
#include "db/DbError.h"
#include "db/MemDataset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace kivo;

namespace selectionexportwriterstest {

// Decodes the raw bytes as Windows-1252, so expected text compares as a QString. The file is
// opened without text translation, which keeps each CR LF visible to the tests. A file that can't
// be opened gives the marker "<missing>", so it can't be mistaken for an empty one.
QString readLatin(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return QStringLiteral("<missing>");
  return decodeWindows1252(f.readAll());
}

struct CleanCase {
  const char *name;
  const char *value;
  bool strip;
  const char *cleaned;
};
class CleanExportValueTest : public ::testing::TestWithParam<CleanCase> {};
TEST_P(CleanExportValueTest, Cleans) {
  EXPECT_EQ(CleanExportValue(QString::fromUtf8(GetParam().value), GetParam().strip),
            QString::fromUtf8(GetParam().cleaned));
}
// A stripped comma becomes one blank, so "Rd, Taupo" ends up with two blanks between the words.
// Quotes and apostrophes are removed without a replacement, whatever the strip flag says. CR and
// LF are replaced one by one: "\r\n" gives two blanks, a lone "\n" one.
INSTANTIATE_TEST_SUITE_P(
    Values, CleanExportValueTest,
    ::testing::Values(CleanCase{"CommaStripped", "12 Kauri Rd, Taupo", true, "12 Kauri Rd  Taupo"},
                      CleanCase{"CommaKept", "12 Kauri Rd, Taupo", false, "12 Kauri Rd, Taupo"},
                      CleanCase{"QuotesVanish", "the \"best\" o'clock", true, "the best oclock"},
                      CleanCase{"QuotesVanishWithoutStrip", "a \"b\", c", false, "a b, c"},
                      CleanCase{"LineBreaksBecomeBlanks", "one\r\ntwo\nthree", true, "one  two three"},
                      CleanCase{"Plain", "Taupo", false, "Taupo"}, CleanCase{"Empty", "", true, ""}),
    [](const auto &row) { return std::string(row.param.name); });

struct LineCase {
  const char *name;
  QStringList values;
  bool quoteEvery;
  const char *line;
};
class QuotedLineTest : public ::testing::TestWithParam<LineCase> {};
TEST_P(QuotedLineTest, Joins) {
  EXPECT_EQ(StringListToQuotedLine(GetParam().values, GetParam().quoteEvery), QString::fromUtf8(GetParam().line));
}
// Without quoteEvery a value is quoted only when it holds a blank, a comma, a tab or a double
// quote. An inner quote is doubled in both modes. An empty value stays bare, so {"1", "two", ""}
// ends in a comma, while quoteEvery writes it as a pair of quotes.
INSTANTIATE_TEST_SUITE_P(
    Lines, QuotedLineTest,
    ::testing::Values(LineCase{"QuoteEvery", {"a", "", "b c"}, true, "\"a\",\"\",\"b c\""},
                      LineCase{"BlankIsQuoted", {"Taupo", "12 Kauri Rd"}, false, "Taupo,\"12 Kauri Rd\""},
                      LineCase{"CommaIsQuoted", {"a,b", "c"}, false, "\"a,b\",c"},
                      LineCase{"InnerQuoteDoubled", {"say \"hi\""}, false, "\"say \"\"hi\"\"\""},
                      LineCase{"InnerQuoteDoubledWhenQuotingEvery", {"x\"y"}, true, "\"x\"\"y\""},
                      LineCase{"TabIsQuoted", {"a\tb"}, false, "\"a\tb\""},
                      LineCase{"NothingToQuote", {"1", "two", ""}, false, "1,two,"}),
    [](const auto &row) { return std::string(row.param.name); });

// Seeds two listings, each tied to its property by LISTINGS.Property = PROPERTY.Code, and selects
// both for the report. The tests rely on exactly these two rows coming out, R1 before R2.
class ReportCsvTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(out.isValid());
    addRow("LISTINGS", {{"Code", 1}, {"Ref", "R1"}, {"Property", 11}, {"ListBy", "A"}});
    // This row carries a comma, an apostrophe and double quotes. The other property has a CR LF in
    // its street, so the two rows together exercise each cleaning rule.
    addRow("PROPERTY", {{"Code", 11}, {"St_No", "12"}, {"Street", "Kauri Road, East"}, {"Suburb", "O'Neill \"Bay\""}});
    addRow("LISTINGS", {{"Code", 2}, {"Ref", "R2"}, {"Property", 12}, {"ListBy", "B"}});
    addRow("PROPERTY", {{"Code", 12}, {"St_No", "3"}, {"Street", "Rata\r\nStreet"}, {"Suburb", "Taupo"}});
    Create_ReportDS();
    // The temporary selection is emptied first, then filled with the two listings whose rows the
    // tests expect.
    ReportDS()->ClearTmp();
    selectListing(1, 11);
    selectListing(2, 12);
    CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  }
  // The names are used twice: resolved into columns for the values, and passed on as text for the
  // header line. In the flags the first value writes the header, the second quotes every field and
  // the third strips commas. The empty braces stand for no progress callback.
  QString write(const QStringList &names, const CsvExportFlags &flags) {
    const QString file = out.filePath(QStringLiteral("rows.csv"));
    const auto columns = ResolveReportFields(*ReportDS(), names);
    QString error;
    // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failure
    // the file is still read, and the caller's comparison fails too.
    EXPECT_TRUE(WriteReportRowsCsv(*ReportDS(), names, columns, file, flags, {}, &error)) << error.toStdString();
    return readLatin(file);
  }
  QTemporaryDir out;
};

// Header cells keep the caller's spelling, so "prop.suburb" stays in lower case although it
// resolves just as "Prop.Street" does. "ONeill Bay" has lost its quotes and apostrophe but is
// still quoted, because of the blank inside it.
TEST_F(ReportCsvTest, StripCommasOnBlanksThemAndCleansEveryValue) {
  const QStringList names{"Listings.Ref", "Prop.Street", "prop.suburb"};
  EXPECT_EQ(write(names, {true, false, true}),
            "Listings.Ref,Prop.Street,prop.suburb\r\n"
            "R1,\"Kauri Road  East\",\"ONeill Bay\"\r\n"
            "R2,\"Rata  Street\",Taupo\r\n");
}

// Here the first flag is off, so no header line appears. The comma survives and forces quotes
// round the cell. Line breaks still turn into blanks in the second row, which keeps each record on
// one line.
TEST_F(ReportCsvTest, StripCommasOffKeepsThemInsideQuotedCells) {
  EXPECT_EQ(write({"Listings.Ref", "Prop.Street"}, {false, false, false}),
            "R1,\"Kauri Road, East\"\r\nR2,\"Rata  Street\"\r\n");
}

// Columns follow the order of the names given, not the order in the table: St_No comes before Ref.
// Quoting every field covers the header cells too.
TEST_F(ReportCsvTest, QuoteEveryField) {
  EXPECT_EQ(write({"Prop.St_No", "Listings.Ref"}, {true, true, true}),
            "\"Prop.St_No\",\"Listings.Ref\"\r\n\"12\",\"R1\"\r\n\"3\",\"R2\"\r\n");
}

// The callback gets the number of rows written so far and returns whether to go on. Answering
// false after the first row leaves that row in the file and omits the second. The writer still
// returns true, so a run stopped by the caller does not count as an error.
TEST_F(ReportCsvTest, ProgressCanStopTheRun) {
  const QString file = out.filePath(QStringLiteral("rows.csv"));
  const QStringList names{"Listings.Ref"};
  QList<int> seen;
  ASSERT_TRUE(WriteReportRowsCsv(*ReportDS(), names, ResolveReportFields(*ReportDS(), names), file,
                                 {false, false, true}, [&seen](int n) {
                                   seen << n;
                                   return false;
                                 }));
  // A single entry shows that the callback ran after row one and was not asked again once it had
  // said no.
  EXPECT_EQ(seen, QList<int>{1});
  EXPECT_EQ(readLatin(file), "R1\r\n");
}

struct BadNameCase {
  const char *name;
  const char *field;
};
// The fixture is already a gtest Test, so only WithParamInterface is added. TestWithParam would
// bring in a second Test base class.
class ReportCsvBadNameTest : public ReportCsvTest, public ::testing::WithParamInterface<BadNameCase> {};
// The first name is valid, so one bad name is enough to refuse the whole list. Resolving is a
// separate step that throws before the writer is given a file name, which is why no rows.csv can
// exist.
TEST_P(ReportCsvBadNameTest, RefusedBeforeAnythingIsWritten) {
  const QStringList names{"Listings.Ref", QString::fromUtf8(GetParam().field)};
  EXPECT_THROW(ResolveReportFields(*ReportDS(), names), db::DbError);
  EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("rows.csv"))));
}
// A name needs both a known dataset and a known field, joined by a full stop. "Ref" alone is
// refused although Listings has such a field.
INSTANTIATE_TEST_SUITE_P(Names, ReportCsvBadNameTest,
                         ::testing::Values(BadNameCase{"NoDataset", "Nowhere.Ref"},
                                           BadNameCase{"NoField", "Listings.NoSuchField"},
                                           BadNameCase{"NoFullStop", "Ref"}, BadNameCase{"Empty", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- XML

struct XmlCharCase {
  // The texts are QStrings rather than char pointers because they hold embedded NULs and unpaired
  // surrogates, which a zero-terminated UTF-8 string can't carry.
  const char *name;
  QString text;
  QString kept;
};
class XmlSafeTextTest : public ::testing::TestWithParam<XmlCharCase> {};
TEST_P(XmlSafeTextTest, DropsWhatXmlForbids) { EXPECT_EQ(XmlSafeText(GetParam().text), GetParam().kept); }
INSTANTIATE_TEST_SUITE_P(
    Chars, XmlSafeTextTest,
    ::testing::Values(
        XmlCharCase{"Controls", QString::fromUtf16(u"a\u0000b\u0001c\u0002d\u0003e\u001Ff\u000Bg", 14), "abcdefg"},
        XmlCharCase{"TabGoes", "a\tb", "ab"}, XmlCharCase{"LineBreaksStay", "a\r\nb", "a\r\nb"},
        XmlCharCase{"NonCharacters", QString::fromUtf16(u"x\uFFFEy\uFFFFz"), "xyz"},
        XmlCharCase{"LoneSurrogates", QString::fromUtf16(u"p\xD800q\xDC00r"), "pqr"},
        XmlCharCase{"PairedSurrogateStays", QString::fromUtf16(u"\U0001F600é"), QString::fromUtf16(u"\U0001F600é")}),
    [](const auto &row) { return std::string(row.param.name); });

// Row one holds markup characters, a control character and a date; row two fills only Ref. Reading
// the result back with a real XML parser checks the escaping and the nesting together, without
// depending on the layout of the text.
TEST(DataSetToXmlTest, OneElementPerRowAndNonEmptyFieldWellFormed) {
  db::MemDataset ds;
  ds.addField("Ref", db::FieldType::Alpha, 20)
      .addField("Heading", db::FieldType::Memo)
      .addField("ListDate", db::FieldType::Date);
  ds.open();
  ds.append();
  ds.field("Ref").setAsString("A&1");
  ds.field("Heading").setAsString(QString::fromUtf16(u"Sea <views>\u0002 here"));
  ds.field("ListDate").setAsDate(QDate(2024, 3, 5));
  ds.post();
  ds.append();
  ds.field("Ref").setAsString("B2");
  ds.post();
  // Each pair gives the element name for the rows of one dataset. The last argument names the root
  // element.
  const QString xml = ConvertDataSetsToXML({{QStringLiteral("Listing"), &ds}}, QStringLiteral("PocketVendara"));

  QXmlStreamReader reader(xml);
  QStringList path;
  QStringList seen;
  // The path list mirrors the open elements: root at depth 1, row at depth 2, field at depth 3.
  // Only fields are recorded, as "root/row/field=text".
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      path << reader.name().toString();
      if (path.size() == 3)
        seen << path.join('/') + "=" + reader.readElementText();
      // readElementText has already consumed the field's end tag, so the loop won't see an end
      // element for it. Without this removal the path would keep growing and later fields would no
      // longer be found at depth 3.
      if (path.size() == 3)
        path.removeLast();
    } else if (reader.isEndElement()) {
      path.removeLast();
    }
  }
  // A parse error also ends the loop, so it has to be ruled out before the collected fields mean
  // anything.
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml.toStdString();
  // The escaped characters come back as typed, the control character inside the memo is gone, and
  // a plain date is written with a midnight time.
  EXPECT_EQ(seen,
            (QStringList{"PocketVendara/Listing/Ref=A&1", "PocketVendara/Listing/Heading=Sea <views> here",
                         "PocketVendara/Listing/ListDate=2024-03-05T00:00:00.000", "PocketVendara/Listing/Ref=B2"}));
  // The second row's empty fields give no element at all.
  EXPECT_EQ(xml.count("<Listing>"), 2);
  EXPECT_EQ(xml.count("<Heading>"), 1);
}

// ---- Handheld database

TEST(PilotDbTest, HeaderLines) {
  // Only the part after the full stop becomes the field name, and each field is declared as a
  // string of 30. The type line appears only when a type is given, between the title and the
  // fields.
  EXPECT_EQ(PilotDbHeaderLines("Listings", {"Listings.Ref", "Prop.Street"}, QString()),
            (QStringList{"title \"Listings\"", "field Ref string 30", "field Street string 30"}));
  EXPECT_EQ(PilotDbHeaderLines("Contacts", {"Contact.Surname"}, "MobileDB"),
            (QStringList{"title \"Contacts\"", "type MobileDB", "field Surname string 30"}));
}

class PilotDbRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The blank in the file name matters: a converter command that split its arguments at blanks
    // would hand over two pieces instead of one path.
    csv = dir.filePath("my file.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("R1\r\n");
  }
  // A converter script: writes its arguments to args.txt, then acts as told.
  QString converter(const QString &body) {
    const QString path = dir.filePath("convert.sh");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Echoing one argument per line lets a test check their number, order and exact text. The
    // given body then decides the exit code and whether a database file appears.
    f.write(("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + dir.filePath("args.txt") + "'\n" + body + "\n")
                .toUtf8());
    // Closing flushes the script to disk before it is started; the execute permission set next
    // lets it be run by its path.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }
  QTemporaryDir dir;
  QString csv;
};

// An empty converter path is a result of its own, not a failure: the header is still written, and
// the message names the CSV file. The empty Listings.pdb created first stands for the outcome of
// an earlier run.
TEST_F(PilotDbRunTest, NoConverterWritesTheHeaderAndSaysSo) {
  QFile old(dir.filePath("Listings.pdb"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  const PilotDbRun run = RunPilotDbExport(dir.path(), "Listings", csv, {"Listings.Ref"}, QString(), QString());
  EXPECT_EQ(run.outcome, PilotDbRun::Outcome::NoConverter);
  EXPECT_EQ(readLatin(run.headerFile), "title \"Listings\"\r\nfield Ref string 30\r\n");
  EXPECT_FALSE(QFile::exists(dir.filePath("Listings.pdb")));  // an old database is never left to look new
  EXPECT_TRUE(run.message.contains(csv)) << run.message.toStdString();
}

TEST_F(PilotDbRunTest, ConverterExitingWellWithADatabaseConverts) {
  // In the script $3 is the CSV and $4 the database to create. Success needs both an exit code of
  // 0 and that file, so the copy stands in for a real conversion.
  const QString prog = converter("cp \"$3\" \"$4\"; exit 0");
  const PilotDbRun run = RunPilotDbExport(dir.path(), "Listings", csv, {"Listings.Ref"}, "MobileDB", prog);
  EXPECT_EQ(run.outcome, PilotDbRun::Outcome::Converted) << run.message.toStdString();
  // This pins the converter's command line: -i, header file, CSV, database. The blank in "my
  // file.csv" must not break its line in two.
  EXPECT_EQ(readLatin(dir.filePath("args.txt")),
            "-i\n" + run.headerFile + "\n" + csv + "\n" + dir.filePath("Listings.pdb") + "\n");
  EXPECT_EQ(readLatin(run.database), "R1\r\n");
}

struct ConverterFailCase {
  const char *name;
  const char *body;
  const char *why;
};
class PilotDbFailTest : public PilotDbRunTest, public ::testing::WithParamInterface<ConverterFailCase> {};
TEST_P(PilotDbFailTest, ReportedNotConverted) {
  const PilotDbRun run = RunPilotDbExport(dir.path(), "Listings", csv, {"Listings.Ref"}, QString(),
                                          converter(QString::fromUtf8(GetParam().body)));
  EXPECT_EQ(run.outcome, PilotDbRun::Outcome::Failed);
  EXPECT_TRUE(run.message.startsWith("Did not export successfully to Palm-DB")) << run.message.toStdString();
  EXPECT_TRUE(run.message.contains(QString::fromUtf8(GetParam().why))) << run.message.toStdString();
}
// Each case removes one condition of success. ExitCode does create a database but ends with 3,
// NoDatabase ends with 0 and creates nothing, and in Killed the shell kills itself through $$, so
// there is no normal exit at all.
INSTANTIATE_TEST_SUITE_P(Exits, PilotDbFailTest,
                         ::testing::Values(ConverterFailCase{"ExitCode", "cp \"$3\" \"$4\"; exit 3", "code 3"},
                                           ConverterFailCase{"NoDatabase", "exit 0", "no database"},
                                           ConverterFailCase{"Killed", "kill -9 $$", "abnormally"}),
                         [](const auto &row) { return std::string(row.param.name); });

// The title becomes part of a file name, as in Listings.pdb, so "../Listings" would lead out of
// the export folder. The check comes before the header is written.
TEST_F(PilotDbRunTest, UnsafeTitleRefusedBeforeAnythingIsWritten) {
  const PilotDbRun run = RunPilotDbExport(dir.path(), "../Listings", csv, {}, QString(), QString());
  EXPECT_EQ(run.outcome, PilotDbRun::Outcome::Failed);
  EXPECT_FALSE(QFile::exists(dir.filePath("pilotdbheader.txt")));
}

// A converter that is set but can't be started counts as Failed. NoConverter is kept for an empty
// setting.
TEST_F(PilotDbRunTest, MissingConverterProgramFails) {
  const PilotDbRun run = RunPilotDbExport(dir.path(), "Listings", csv, {}, QString(), dir.filePath("no-such-program"));
  EXPECT_EQ(run.outcome, PilotDbRun::Outcome::Failed);
  EXPECT_TRUE(run.message.startsWith("Did not export successfully to Palm-DB")) << run.message.toStdString();
}

// ---- Handheld options

class PocketOptionsTest : public test::ReportTest {};
TEST_F(PocketOptionsTest, DefaultsThenRoundTrip) {
  TPocketVendaraExportOptions defaults;
  EXPECT_TRUE(defaults.Sales);
  EXPECT_TRUE(defaults.Listings);
  EXPECT_EQ(defaults.Contacts, 0);
  EXPECT_FALSE(defaults.SalesPeople);
  EXPECT_EQ(defaults.ListingPhotos, 0);
  EXPECT_FALSE(defaults.ListingMap);

  TPocketVendaraExportOptions o;
  o.Sales = false;
  o.Contacts = 1;
  o.ListingPhotos = 5;
  o.SalePhotos = 2;
  o.SaleMap = true;
  o.Save();
  // Constructing the object reads the settings, so this second one sees what Save wrote. Options
  // left alone, such as Listings and ListingMap, must come back with their defaults.
  const TPocketVendaraExportOptions back;
  EXPECT_FALSE(back.Sales);
  EXPECT_TRUE(back.Listings);
  EXPECT_EQ(back.Contacts, 1);
  EXPECT_EQ(back.ListingPhotos, 5);
  EXPECT_EQ(back.SalePhotos, 2);
  EXPECT_TRUE(back.SaleMap);
  EXPECT_FALSE(back.ListingMap);
  EXPECT_EQ(kivoIni().readString("PocketVendaraExport", "SalePhotos"), "2");
}

// A stored count outside its range is read as 0 rather than moved to the nearest limit: 9 photos
// become 0, not the largest count allowed.
TEST_F(PocketOptionsTest, OutOfRangeCountsReadAsNone) {
  kivoIni().writeInteger("PocketVendaraExport", "ListingPhotos", 9);
  kivoIni().writeInteger("PocketVendaraExport", "Contacts", -1);
  const TPocketVendaraExportOptions o;
  EXPECT_EQ(o.ListingPhotos, 0);
  EXPECT_EQ(o.Contacts, 0);
}

}  // namespace selectionexportwriterstest

namespace selectionexportwriterstest {

// ---- Handheld datasets

class HandheldFieldsTest : public test::ReportTest {};
// Good names become fields in the order given, with the full stop turned into an underscore and
// the caller's spelling kept. A bad name adds an error and is skipped, so Sales.SaleDate, fifth in
// the list, ends up at index 2. A name without a full stop is reported as having no dataset.
TEST_F(HandheldFieldsTest, NamesResolveOrAreReportedAndSkipped) {
  Create_ReportDS();
  db::MemDataset cds;
  QStringList errors;
  DefineClientFields(cds, *ReportDS(),
                     {"Listings.Ref", "Nowhere.Ref", "Listings.NoSuchField", "prop.St_No", "Sales.SaleDate", "Ref"},
                     &errors);
  QStringList names;
  for (const db::FieldDef &d : cds.fieldDefs())
    names << d.name;
  EXPECT_EQ(names, (QStringList{"Listings_Ref", "prop_St_No", "Sales_SaleDate"}));
  EXPECT_EQ(errors, (QStringList{"Error on Nowhere.Ref (No DataSet)", "Error on Listings.NoSuchField (No Field)",
                                 "Error on Ref (No DataSet)"}));
  EXPECT_EQ(cds.fieldDefs().at(0).type, db::FieldType::Alpha);
  EXPECT_EQ(cds.fieldDefs().at(0).size, ReportDS()->Listings.field("Ref").size());
  EXPECT_EQ(cds.fieldDefs().at(2).type, db::FieldType::Date);
  EXPECT_FALSE(cds.fieldDefs().at(0).required);
}

struct TypeCase {
  const char *name;
  db::FieldType source;
  db::FieldType handheld;
};
class FieldToDataTypeTest : public ::testing::TestWithParam<TypeCase> {};
TEST_P(FieldToDataTypeTest, ByTypeClass) {
  db::FieldDef source;
  source.name = "X";
  source.type = GetParam().source;
  // Only text gets a length here, and required is switched on so that the test can show it being
  // dropped while the size is carried over.
  source.size = GetParam().source == db::FieldType::Alpha ? 17 : 0;
  source.required = true;
  const db::FieldDef d = FieldToDataType(source, "Set_X");
  EXPECT_EQ(d.type, GetParam().handheld);
  EXPECT_EQ(d.name, "Set_X");
  EXPECT_EQ(d.size, source.size);
  EXPECT_FALSE(d.required);
}
// Short and AutoInc both become Long, so a copied number is no longer generated by the field.
// Money becomes a plain Number, formatted memos become plain ones and a Time becomes a Timestamp.
INSTANTIATE_TEST_SUITE_P(Types, FieldToDataTypeTest,
                         ::testing::Values(TypeCase{"Text", db::FieldType::Alpha, db::FieldType::Alpha},
                                           TypeCase{"Short", db::FieldType::Short, db::FieldType::Long},
                                           TypeCase{"AutoInc", db::FieldType::AutoInc, db::FieldType::Long},
                                           TypeCase{"Money", db::FieldType::Money, db::FieldType::Number},
                                           TypeCase{"Memo", db::FieldType::FmtMemo, db::FieldType::Memo},
                                           TypeCase{"Date", db::FieldType::Date, db::FieldType::Date},
                                           TypeCase{"Time", db::FieldType::Time, db::FieldType::Timestamp},
                                           TypeCase{"Logical", db::FieldType::Logical, db::FieldType::Logical}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace selectionexportwriterstest
