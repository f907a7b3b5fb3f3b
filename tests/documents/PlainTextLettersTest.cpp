// Plain-text letters: merge codes replaced from the report data, the template file as stored,
// and letters printed to PDF from the selection rows and logged as letter activities.
#include "RecordingProgress.h"
#include "ScriptedDialogs.h"
#include "data/ReportFixture.h"

#include "common/Permissions.h"
#include "common/Useful.h"
#include "common/Windows1252.h"
#include "data/core/ActivityAdder.h"
#include "data/documents/RptDS.h"
#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/MemDataset.h"
#include "documents/DocumentsInstall.h"
#include "documents/Editor.h"
#include "documents/LetterPrinting.h"
#include "documents/WordPr.h"
#include "report/LetterMerge.h"
#include "report/ReportService.h"
#include "services/DocumentServices.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <gtest/gtest.h>

using namespace kivo;
using report::LetterCode;

namespace PlainTextLettersTest_ {

// The day the date codes merge to. The table tests pass it straight to ReplaceLetterFields and the
// fixture gives it to the manager as its clock, so "5 March 2007" in an expected text comes from
// here, whatever day the tests run on.
const QDate kFixedDay(2007, 3, 5);

// Two datasets standing on one row each: a vendor and a listing.
class MergeData {
public:
  // Each dataset is opened, given one row and posted, so it stands on that row when the merge
  // reads its fields. The listing's row is posted with both fields unset; setListing fills them
  // for a case. The names given to the context, "Vendor" and "Listings", are the ones a code's
  // file must name to reach the data.
  MergeData() {
    vendor.addField("Greeting", db::FieldType::Alpha, 40).addField("Surname", db::FieldType::Alpha, 40);
    vendor.open();
    vendor.append();
    vendor.field("Greeting").setAsString("Dear Ann");
    vendor.field("Surname").setAsString("Harper <VEND_SURNAME>");
    vendor.post();
    listing.addField("AdText", db::FieldType::Memo).addField("Price", db::FieldType::Alpha, 40);
    listing.open();
    listing.append();
    listing.post();
    context.add("Vendor", &vendor);
    context.add("Listings", &listing);
  }
  // The constructor left the row posted, so it is put back into edit before the field is set, and
  // posted again so that the merge finds a settled row.
  void setListing(const QString &field, const QString &value) {
    listing.edit();
    listing.field(field).setAsString(value);
    listing.post();
  }
  db::MemDataset vendor;
  db::MemDataset listing;
  // Declared after the two datasets whose addresses it is given: members are destroyed in reverse
  // order, so the context goes before the datasets it refers to.
  report::ReportDataContext context;
};

// One merge: `text` is the template, `codes` are applied in list order, and `expected` is the
// whole text afterwards. The strings are read as UTF-8.
struct MergeCase {
  const char *name;
  const char *text;
  QList<LetterCode> codes;
  const char *adText;  // the listing's AdText
  const char *expected;
  // Left out by the cases that do not need it; 0 means that the dataset's tag is not touched.
  int vendorTag = 0;
};

// Builds by hand the kind of row that the letter manager takes from LETFD. An empty file marks a
// built-in code, where the field names what is wanted (DATE, SIGNATURE); otherwise file and field
// name a dataset and one of its fields.
LetterCode code(const char *name, const char *file, const char *field) {
  return {QStringLiteral("RE"), QString::fromLatin1(name), QString::fromLatin1(file), QString::fromLatin1(field)};
}

class ReplaceFieldsTable : public ::testing::TestWithParam<MergeCase> {};

// Calls the merge directly, with no letter manager and no LETFD, so the code list alone decides
// what is replaced. The merge works in place: `text` goes in as the template and comes out as the
// result.
TEST_P(ReplaceFieldsTable, ReplacesTheCodesOfTheSet) {
  const MergeCase &c = GetParam();
  MergeData data;
  data.setListing("AdText", QString::fromUtf8(c.adText));
  // The dataset was added as "Vendor" and is tagged as "vendor". The tagged case expects "[]"
  // where an untagged vendor gives its greeting, so it also shows that the name is found whatever
  // its case.
  if (c.vendorTag != 0)
    data.context.setTag("vendor", c.vendorTag);
  QString text = QString::fromUtf8(c.text);
  report::ReplaceLetterFields(text, data.context, c.codes, kFixedDay);
  EXPECT_EQ(text.toStdString(), std::string(c.expected));
}

// The three line-break cases fix one rule: AD_TEXT gets one more break per run of breaks, not a
// doubling. One CR LF becomes two, and two become three, where doubling would give four. The rule
// goes by the code's name: NOTE reads the same AdText field and keeps its single break. The case
// names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Letters, ReplaceFieldsTable,
    ::testing::Values(
        MergeCase{"EveryOccurrence",
                  "<VEND_GREETING>, and <VEND_GREETING>.",
                  {code("VEND_GREETING", "Vendor", "Greeting")},
                  "",
                  "Dear Ann, and Dear Ann."},
        MergeCase{
            "LowerCaseKept", "<vend_greeting>", {code("VEND_GREETING", "Vendor", "Greeting")}, "", "<vend_greeting>"},
        MergeCase{"UnknownCodeKept",
                  "<NOPE> <VEND_GREETING>",
                  {code("VEND_GREETING", "Vendor", "Greeting")},
                  "",
                  "<NOPE> Dear Ann"},
        MergeCase{"DateFromTheClock", "<DATE>", {code("DATE", "", "DATE")}, "", "5 March 2007"},
        MergeCase{"OtherBuiltInRemoved", "[<SIG>]", {code("SIG", "", "SIGNATURE")}, "", "[]"},
        MergeCase{
            "AdTextOneBreak", "<AD_TEXT>", {code("AD_TEXT", "Listings", "AdText")}, "One\r\nTwo", "One\r\n\r\nTwo"},
        MergeCase{"AdTextTwoBreaks",
                  "<AD_TEXT>",
                  {code("AD_TEXT", "Listings", "AdText")},
                  "One\r\n\r\nTwo",
                  "One\r\n\r\n\r\nTwo"},
        MergeCase{
            "OtherCodesKeepTheirBreaks", "<NOTE>", {code("NOTE", "Listings", "AdText")}, "One\r\nTwo", "One\r\nTwo"},
        // A value holding its own code is inserted as it is, and the merge ends.
        MergeCase{"SelfContainingAdTextEnds",
                  "<AD_TEXT>|<AD_TEXT>",
                  {code("AD_TEXT", "Listings", "AdText")},
                  "see <AD_TEXT>",
                  "see <AD_TEXT>|see <AD_TEXT>"},
        // A later row sees what an earlier one inserted.
        MergeCase{"LaterRowReplacesInsertedCode",
                  "<AD_TEXT>",
                  {code("AD_TEXT", "Listings", "AdText"), code("VEND_GREETING", "Vendor", "Greeting")},
                  "Hello <VEND_GREETING>",
                  "Hello Dear Ann"},
        MergeCase{"TaggedDatasetGivesNothing",
                  "[<VEND_GREETING>]",
                  {code("VEND_GREETING", "Vendor", "Greeting")},
                  "",
                  "[]",
                  1},
        MergeCase{"MissingFieldGivesNothing", "[<X>]", {code("X", "Vendor", "NoSuchField")}, "", "[]"},
        // A name that is no dataset of the report data (a data source, say).
        MergeCase{"MissingDatasetGivesNothing", "[<X>]", {code("X", "TmpDS", "Code")}, "", "[]"},
        MergeCase{"EmptyTemplate", "", {code("VEND_GREETING", "Vendor", "Greeting")}, "", ""}),
    [](const ::testing::TestParamInfo<MergeCase> &row) { return std::string(row.param.name); });

// The inserted value contains the code itself. After the first replacement the text is "<<A>><A>"
// and the search goes on at index 5, behind the five characters put in, where the second code
// starts. A search from the beginning would find the inserted code at index 1 and go on for ever.
// An empty value just takes the code out.
TEST(LetterMerge, ReplaceCodeSearchesOnAfterEachValue) {
  QString text = QStringLiteral("<A><A>");
  report::ReplaceLetterCode(QStringLiteral("<A>"), text, false, QStringLiteral("<<A>>"));
  EXPECT_EQ(text, QStringLiteral("<<A>><<A>>"));
  text = QStringLiteral("x<A>y");
  report::ReplaceLetterCode(QStringLiteral("<A>"), text, false, QString());
  EXPECT_EQ(text, QStringLiteral("xy"));
}

// ---- Through the letter manager over the report module and LETFD

class PlainTextLetters : public test::ReportTest {
protected:
  // Gives the manager a fixed clock and the code set "TS", then stores a small set of codes under
  // that name. A failed assertion here keeps the test body from running, so no test writes
  // templates into a folder that could not be made.
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    Create_ReportDS();
    manager.PrintSystem = QStringLiteral("TS");
    manager.SetClock([] { return kFixedDay; });
    // These rows carry the same TypeID as PrintSystem, which is what makes the manager use them
    // instead of the shipped ones. DATE has no file, as it comes from the clock and not from a
    // dataset.
    for (const auto &[name, file, field] :
         {std::tuple{"BUY_GREET", "Contact", "Greeting"}, std::tuple{"BUY_NAME", "Contact", "Surname"},
          std::tuple{"DATE", "", "DATE"}, std::tuple{"SPCURR_FULLNAME", "SperCurr", "FullName"},
          std::tuple{"VEND_GREETING", "Vendor", "Greeting"}})
      addRow(QStringLiteral("LETFD"), {{"TypeID", "TS"}, {"Display_Name", name}, {"FileID", file}, {"Field", field}});
  }
  // Takes bytes, not a QString, so a template can hold Windows-1252 characters as well as UTF-8.
  // The file is opened without the Text flag, which keeps CR LF as given, and it is closed when
  // `f` goes out of scope, before the caller uses the path.
  QString writeTemplate(const QString &name, const QByteArray &bytes) {
    const QString path = folder.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // The last argument, "-", sends the text to standard output, where it is read once the tool ends
  // or 30 seconds have passed. If the tool cannot run the result is empty, so a check that looks
  // for text in it fails.
  static QString pdfText(const QString &file) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  // Counts activities of type "L" that are completed and have exactly this description. It walks
  // the whole table, so letters to any contact are counted; tests that care about the contact ask
  // `rows` as well.
  static int letterActivities(const QString &description) {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    int n = 0;
    for (t.first(); !t.eof(); t.next())
      if (t.field("TypeID").asString() == "L" && t.field("Description").asString() == description &&
          t.field("Completed").isYes())
        ++n;
    return n;
  }
  // The contact's own salesperson is "A", different from the SperLinkCode the selection rows
  // carry, so the two can be told apart.
  static void addBuyer(int code, const char *surname, const char *greeting) {
    addRow(QStringLiteral("CONTACT"),
           {{"Code", code}, {"Surname", surname}, {"Greeting", greeting}, {"Status", "B"}, {"Sper", "A"}});
  }

  // The folder and the templates and PDF files in it are deleted with the fixture, so each test
  // starts with an empty one.
  QTemporaryDir folder;
  TWordPr manager;
  test::ScriptedDialogs dialogs;
};

// Follows one template from its bytes to text and back. The text must come out decoded, with only
// the date code changed, and encoding it again must give the stored bytes around the date. When
// changing the literals, mind that a C++ hex escape swallows all hex digits after it: the space
// behind \xE9 is what ends it before "40m".
TEST_F(PlainTextLetters, MergesTheTemplateAsStoredKeepingItsBytesAndMode) {
  // "£", "é" and "²" as the Windows copies store them, CR LF kept.
  const QString path = writeTemplate("letter.txt", QByteArray("\xA3 5 <DATE>\r\nCaf\xE9 40m\xB2\r\n"));
  // The template is made read-only before the merge, so the merge has to manage without writing to
  // it, and the permissions are compared afterwards to show they were not changed on the way.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
  const QFileDevice::Permissions before = QFile::permissions(path);
  QString text;
  manager.MergePlainText(path, ReportDS(), text);
  EXPECT_EQ(text, QString::fromUtf8("£ 5 5 March 2007\r\nCafé 40m²\r\n"));
  // The round trip loses nothing: the pound sign, the accented letter and the superscript each
  // return to the single byte they were read from.
  EXPECT_EQ(encodeWindows1252(text), QByteArray("\xA3 5 5 March 2007\r\nCaf\xE9 40m\xB2\r\n"));
  EXPECT_EQ(QFile::permissions(path), before);
}

// Templates written in UTF-8 by another editor merge as their text; the code page's bytes as
// before.
TEST_F(PlainTextLetters, AUtf8TemplateMergesAsItsText) {
  // In UTF-8 the "é" is two bytes, C3 A9. Read as Windows-1252 they would turn into two
  // characters, "Ã©", so the reader has to tell the encodings apart by the content; the file name
  // and the call are no different from the other template's.
  const QString path =
      writeTemplate("utf8.txt", QString::fromUtf8("Caf\u00e9 \u2013 na\u00efve, 40m\u00b2 <DATE>\r\n").toUtf8());
  QString text;
  manager.MergePlainText(path, ReportDS(), text);
  EXPECT_EQ(text, QString::fromUtf8("Caf\u00e9 \u2013 na\u00efve, 40m\u00b2 5 March 2007\r\n"));
}

// In both failures the exception reaches the caller and the text passed in is as it was, so a
// caller may keep using its text after catching the error. The first failure is in reading the
// template, the second in reading the codes.
TEST_F(PlainTextLetters, MissingTemplateOrLetfdPassTheErrorOnAndLeaveTheText) {
  QString text = QStringLiteral("kept");
  EXPECT_THROW(manager.MergePlainText(folder.filePath("none.txt"), ReportDS(), text), EInOutError);
  EXPECT_EQ(text, QStringLiteral("kept"));
  // The table's name in the database comes from the registry and is quoted for the dialect, so the
  // statement does not depend on how LETFD is stored. Without the table the codes cannot be read,
  // and <DATE> must stay although its value would need no dataset.
  db::ExecQuery(
      QStringLiteral("DROP TABLE ") + db::Dialect::quote(db::registry().get(QStringLiteral("LETFD")).sqlName()),
      QStringLiteral("KIVO"));
  text = QStringLiteral("<DATE>");
  EXPECT_THROW(manager.ReplaceFields(text, ReportDS()), db::DbError);
  EXPECT_EQ(text, QStringLiteral("<DATE>"));
}

// The added row would turn <OTHER> into the date if the code set were ignored. As its TypeID is
// "XX" and the manager works with "TS", the code counts as unknown and stays in the text.
TEST_F(PlainTextLetters, OnlyTheRowsOfTheCodeSetCount) {
  addRow(QStringLiteral("LETFD"), {{"TypeID", "XX"}, {"Display_Name", "OTHER"}, {"FileID", ""}, {"Field", "DATE"}});
  QString text = QStringLiteral("<DATE> <OTHER>");
  manager.ReplaceFields(text, ReportDS());
  EXPECT_EQ(text, QStringLiteral("5 March 2007 <OTHER>"));
}

// The folder and the extension are dropped, the first letter becomes a capital and the rest small:
// "VENDOR THANK YOU.rtf" gives "Vendor thank you". A name of one character is the exception and
// stays as it is, so "a.txt" gives "a" and not "A".
TEST_F(PlainTextLetters, DescriptionsOfLoggedLetters) {
  EXPECT_EQ(LetterActivityDescription("/x/VENDOR THANK YOU.rtf"), QStringLiteral("Vendor thank you"));
  EXPECT_EQ(LetterActivityDescription("/x/a.txt"), QStringLiteral("a"));
  EXPECT_EQ(LetterActivityDescription("/x/welcome Back.txt"), QStringLiteral("Welcome back"));
}

// The whole way of a letter: selection rows go into the report module, DoLetter merges the
// template once for each row, the print dialog's answer sends the pages to a PDF file, and each
// letter is logged as an activity of its contact.
TEST_F(PlainTextLetters, TwoContactsGetOneMergedPrintedAndLoggedLetterEach) {
  addBuyer(50, "Harper", "Dear Ann");
  addBuyer(51, "Ngata", "Kia ora Mere");
  const QString path =
      writeTemplate("Welcome.txt", "<DATE>\r\n<BUY_GREET>,\r\nWelcome <BUY_NAME>.\r\n<SPCURR_FULLNAME>\r\n");
  // What the Contact Database does with two contacts selected.
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  // Linking comes before the rows are added and the letter is run, and is undone after DoLetter,
  // so the salesperson follows the selection rows just for this run.
  ReportDS()->LinkSalespersonToRows();
  ReportDS()->ClearTmp();
  // One selection row a contact. Item and Contact both hold the contact's code, as the contact is
  // itself the thing selected here; in the to-do test further down they differ.
  for (int contact : {50, 51}) {
    TReportFields f;
    f.GroupId = 1;
    f.Item = contact;
    f.Contact = contact;
    f.TypeID = QStringLiteral("B");
    f.SperLinkCode = QStringLiteral("B");
    ReportDS()->AddTmpRow(f);
  }
  const QString out = folder.filePath("letters.pdf");
  // The outputFile in the answer makes the letters go to a PDF file instead of a printer, where
  // their text can be read back.
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(kivo::Ok, {{"outputFile", out}});
  EXPECT_TRUE(manager.DoLetter(path, ReportDS()));
  ReportDS()->UnlinkSalesperson();
  dialogs.verify();
  const QString pdf = pdfText(out);
  // pdftotext ends every page with a form feed, so splitting there gives one string a page; the
  // empty piece after the last one is skipped. The size is asserted because the checks below index
  // the first two pages.
  const QStringList pages = pdf.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2) << pdf.toStdString();
  EXPECT_TRUE(pages[0].contains("Dear Ann,")) << pdf.toStdString();
  EXPECT_TRUE(pages[0].contains("Welcome Harper.")) << pdf.toStdString();
  EXPECT_TRUE(pages[0].contains("5 March 2007")) << pdf.toStdString();
  EXPECT_TRUE(pages[1].contains("Kia ora Mere,")) << pdf.toStdString();
  EXPECT_TRUE(pages[1].contains("Welcome Ngata.")) << pdf.toStdString();
  // The description comes from the file name, Welcome.txt. The total alone would also be 2 if one
  // contact had been logged twice, so each contact is counted as well.
  EXPECT_EQ(letterActivities("Welcome"), 2);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 50 AND TypeID = 'L'")), 1);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 51 AND TypeID = 'L'")), 1);
}

// A run of letters reports the letters done after each committed batch, and a cancel heard there
// leaves every letter of the batches before it logged and writes no more.
TEST_F(PlainTextLetters, ALetterRunReportsEachCommittedBatchAndStopsAtACancel) {
  // Built with 1, this sink is cancelled once one letter has been reported done. That is what ends
  // the loop below after its first turn.
  test::RecordingProgress progress(1);
  int letters = 0;
  {
    // The run is told the total of 3 and reports 0 of 3 before any letter is done. The block ends
    // the run's life before the checks look at the table.
    TLetterRun run(progress, 3);
    // Traced: letter 1 is inserted, the wait makes its batch due, and Done commits it and reports
    // 1 of 3. The sink then counts as cancelled, so the loop stops before letter 2 is begun and
    // one row remains.
    for (int code = 1; code <= 3 && !progress.cancelled(); ++code) {
      run.Begin();
      db::ExecQuery(
          QStringLiteral("insert into activity (sys_no, code, typeid, description) values (1, ?, 'L', 'Run')"),
          QStringLiteral("KIVO"), {code});
      ++letters;
      QTest::qSleep(int(TLetterRun::kBatchMs) + 20);  // the batch is due
      EXPECT_TRUE(run.Done());
    }
    // End is called after a cancel too. With nothing left to commit it adds no report, which is
    // why the list checked below has just two entries.
    run.End();
  }
  EXPECT_EQ(letters, 1);
  EXPECT_EQ(progress.reports, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}}));
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Description = 'Run'")), 1);
}

// A run given the adder its letters are logged through writes each batch's activities at its
// commit. A batch whose activities cannot be written raises the error and keeps none of them;
// the batches committed before it stay logged, and the adder writes at once again afterwards.
TEST_F(PlainTextLetters, ALetterRunWhoseBatchCannotBeLoggedRaisesAndKeepsNoneOfIt) {
  // A database that takes one activity a contact: the second of contact 51's is refused.
  db::ExecQuery(QStringLiteral("CREATE UNIQUE INDEX activity_one_each ON activity (contact)"), QStringLiteral("KIVO"));
  // With this batch length the time that passes does not make a batch due, so what is added stays
  // held until End is called. The test can then choose where one batch stops and the next begins.
  const TLetterRun::BatchLength oneBatch(std::numeric_limits<qint64>::max());
  // Declared outside the block that throws, so that it outlives the run and can be asked
  // afterwards whether it has been let go.
  TActivityAdder activities;
  EXPECT_THROW(
      {
        TLetterRun run(NullProgress::instance(), 4, &activities);
        EXPECT_TRUE(activities.Holding());
        run.Begin();
        activities.AddNow(50, 0, QStringLiteral("L"), false, true, QStringLiteral("Run"));
        run.Done();
        run.End();
        EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 50")), 1);
        for (int listing : {0, 8, 9}) {
          // The three activities differ in listing but the index is on the contact alone, so the
          // second one is refused when the batch is written. The first would be accepted by
          // itself; it must be taken back too, because a batch is kept whole or not at all.
          run.Begin();
          activities.AddNow(51, listing, QStringLiteral("L"), false, true, QStringLiteral("Run"));
          run.Done();
        }
        EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 51")), 0);
        run.End();
      },
      db::DbError);
  // The batch for contact 50 was committed by the first End, so the later error cannot undo it.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 50")), 1);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 51")), 0);
  EXPECT_FALSE(activities.Holding());
  EXPECT_EQ(activities.HeldCount(), 0);
  // No run is there to commit this one: the row has to be in the table as soon as AddNow returns.
  EXPECT_TRUE(activities.AddNow(52, 0, QStringLiteral("L"), false, true, QStringLiteral("Run")));
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 52")), 1);
}

// The selection names a listing and a property but no contact. The letter has to reach contact 60
// through the listing's Vendor field, both for the greeting and for the logged activity.
TEST_F(PlainTextLetters, ListingLettersGoToTheVendorAndCancellingPrintsNothing) {
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 60}, {"Surname", "Fraser"}, {"Greeting", "Dear Tom"}, {"Status", "VEND"}});
  addRow(QStringLiteral("PROPERTY"), {{"Code", 70}, {"Street", "Kowhai Road"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 8}, {"Ref", "A008"}, {"Property", 70}, {"Vendor", 60}});
  const QString path = writeTemplate("thanks.txt", "<VEND_GREETING>, thank you.");
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  ReportDS()->ClearTmp();
  selectListing(8, 70);
  // The same selection is used twice. A cancelled print dialog makes DoLetter return false and log
  // nothing, and the selection rows must still be there for the second call, which prints.
  dialogs.expect(QStringLiteral("TPrintDialog")).answer(kivo::Cancel);
  EXPECT_FALSE(manager.DoLetter(path, ReportDS()));
  EXPECT_EQ(letterActivities("Thanks"), 0);
  const QString out = folder.filePath("vendor.pdf");
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(kivo::Ok, {{"outputFile", out}});
  EXPECT_TRUE(manager.DoLetter(path, ReportDS()));
  dialogs.verify();
  EXPECT_TRUE(pdfText(out).contains("Dear Tom, thank you.")) << pdfText(out).toStdString();
  // A listing letter is logged with the vendor and the listing together, so it can be found from
  // either.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 60 AND Listing = 8 AND TypeID = 'L'")), 1);
}

// Two ways for DoLetter to return false with a message. An empty selection stops a plain-text
// letter before any print dialog; an .RTF file takes the other path, recognised here by an
// extension in capitals.
TEST_F(PlainTextLetters, NoSelectionRowsSaysNoDataAndRichTextOpensTheWriter) {
  const QString path = writeTemplate("empty.txt", "x");
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  ReportDS()->ClearTmp();
  dialogs.expect(QStringLiteral("message"), QStringLiteral("No Data"));
  EXPECT_FALSE(manager.DoLetter(path, ReportDS()));
  // The file was not written to the folder, so opening it fails. The selection is still empty, yet
  // the message expected is about the file and not "No Data".
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Letter.RTF could not be opened"));
  EXPECT_FALSE(manager.DoLetter(folder.filePath("Letter.RTF"), ReportDS()));
  dialogs.verify();
}

}  // namespace PlainTextLettersTest_

namespace PlainTextLettersTest_ {

// The codes the plain-text editor's "MergeFields" menu inserts.
const char *const kEditorCodes[] = {"CODE",
                                    "PRICE",
                                    "ST_NO.",
                                    "STREET",
                                    "SUBURB",
                                    "ADDRESS",
                                    "LIST_DATE",
                                    "CATEGORY",
                                    "BEDS",
                                    "BED_COMMENT",
                                    "LAND_AREA",
                                    "FLOOR_AREA",
                                    "AGE",
                                    "GV",
                                    "LV",
                                    "NEXTOPENHOME",
                                    "AD_HEADING",
                                    "AD_TEXT",
                                    "FEATURES",
                                    "AD_FEATURES",
                                    "WEBLINK",
                                    "VEND_ADD1",
                                    "VEND_ADD2",
                                    "VEND_ADD3",
                                    "VEND_SURNAME",
                                    "VEND_T&I",
                                    "VEND_GREETING",
                                    "VEND_PH_PVT",
                                    "VEND_PH_BUS",
                                    "VEND_NAME",
                                    "BUY_NAME",
                                    "BUY_GREET",
                                    "BUY_TITLE",
                                    "BUY_ADD1",
                                    "BUY_ADD2",
                                    "BUY_ADD3",
                                    "SPCURR_FULLNAME",
                                    "SPCURR_FULLPHONE",
                                    "SPCURR_EMAIL",
                                    "LIST_BY_PHONE",
                                    "LIST_BY_POSITION",
                                    "SPER_EMAIL",
                                    "SPER_FULLNAME",
                                    "SPER_PH1",
                                    "SPER_PH2",
                                    "SPER_PH3",
                                    "SPER_FULLPHONE",
                                    "LIST_BY_FIRSTNAME",
                                    "DATE",
                                    "EXTRA_LEGAL",
                                    "COY_ADD1",
                                    "COY_ADD3",
                                    "COY_NAME",
                                    "COY_FAX",
                                    "COY_PHONE"};

// Ties three lists together: the codes above, the editor's menu and the shipped LETFD rows. A code
// added to one of them has to be added to the others, and its row must name a dataset and field
// that exist.
TEST_F(PlainTextLetters, EveryEditorCodeHasAShippedRowAndEveryRowResolves) {
  // An empty code set stands for the shipped rows. The "TS" rows stored by SetUp are not among
  // them, or the count below would be too high.
  const QList<report::LetterCode> codes = report::ReadLetterCodes(QString());
  QStringList names;
  for (const report::LetterCode &c : codes)
    names << c.Display_Name;
  for (const char *code : kEditorCodes)
    EXPECT_TRUE(names.contains(QString::fromLatin1(code))) << code;
  // Every listed code was found above, so equal counts mean that there is no shipped row beyond
  // the list.
  EXPECT_EQ(codes.size(), int(std::size(kEditorCodes)));
  // The editor's menu inserts exactly these codes.
  QStringList menu;
  for (const MergeFieldItem &item : MergeFieldItems())
    menu << QString::fromLatin1(item.code);
  QStringList listed;
  for (const char *code : kEditorCodes)
    listed << QString::fromLatin1(code);
  // Lists are compared element by element, so the order of the menu counts as well as its content.
  EXPECT_EQ(menu, listed);
  // Each row names a dataset of the report data and one of its fields (calculated ones included).
  const report::ReportDataContext data = report::reportDataContext(*ReportDS());
  for (const report::LetterCode &c : codes) {
    // A row without a dataset is a built-in code, and DATE is the one that may be shipped. It is
    // skipped here because there is no field to look up.
    if (c.FileID.isEmpty()) {
      EXPECT_EQ(c.Field, QStringLiteral("DATE")) << c.Display_Name.toStdString();
      continue;
    }
    db::Dataset *dataset = data.dataset(c.FileID);
    // An assertion and not an expectation, as the next line uses the pointer.
    ASSERT_NE(dataset, nullptr) << c.Display_Name.toStdString();
    EXPECT_TRUE(dataset->hasField(c.Field)) << c.Display_Name.toStdString() << " " << c.Field.toStdString();
  }
}

// Merges with the shipped rows across several datasets at once: the vendor, the property, the
// listing, the company's settings and the listing's salesperson.
TEST_F(PlainTextLetters, ShippedRowsMergeAListingLetter) {
  setSystemField(QStringLiteral("CompanyName"), QStringLiteral("Harbourside Realty Ltd"));
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 60}, {"Surname", "Fraser"}, {"Greeting", "Dear Tom"}, {"Status", "VEND"}});
  addRow(QStringLiteral("PROPERTY"), {{"Code", 70}, {"St_No", "12"}, {"Street", "Kowhai Road"}, {"Suburb", "Karori"}});
  addRow(QStringLiteral("LISTINGS"),
         {{"Code", 8}, {"Ref", "A008"}, {"Property", 70}, {"Vendor", 60}, {"CurrPrice", 650000}, {"ListBy", "A"}});
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  ReportDS()->ClearTmp();
  selectListing(8, 70);
  // ReplaceFields is called directly here, without DoLetter going through the selection, so the
  // test itself brings the tables to the selected listing first.
  ReportDS()->RefreshTables();
  // Clearing the code set turns the manager from the "TS" rows of SetUp to the shipped ones.
  manager.PrintSystem.clear();
  QString text = QStringLiteral("<VEND_GREETING>: <ADDRESS>, <SUBURB> (<CODE>) <PRICE> - <COY_NAME>, <SPER_FULLNAME>");
  manager.ReplaceFields(text, ReportDS());
  // ADDRESS joins the property's number and street, "12" and "Kowhai Road", and CODE gives the
  // listing's Ref, "A008", not its numeric Code of 8. The price is checked by its digits alone,
  // which leaves open how the currency is written.
  EXPECT_TRUE(text.startsWith(QStringLiteral("Dear Tom: 12 Kowhai Road, Karori (A008) "))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("650,000"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("- Harbourside Realty Ltd, "))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Adams"))) << text.toStdString();
}

}  // namespace PlainTextLettersTest_

namespace PlainTextLettersTest_ {

TEST_F(PlainTextLetters, ToDoItemsGetALetterToTheirContactWithTheActingSalesperson) {
  addBuyer(50, "Harper", "Dear Ann");
  setSystemField(QStringLiteral("CompanyName"), QStringLiteral("Harbourside Realty Ltd"));
  // The to-do item is keyed by Sys_no and Code together; the selection row below repeats both, as
  // Sys_No 1 and Activity 700.
  addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                      {"Code", 700},
                                      {"Contact", 50},
                                      {"TypeID", "TD"},
                                      {"Date_", kFixedDay},
                                      {"Description", "Send the welcome pack"},
                                      {"Completed", "N"},
                                      {"Sper", "C"}});
  const QString path = writeTemplate("Pack.txt", "<BUY_GREET> from <SPCURR_FULLNAME>");
  // What the To Do List does with one item selected, acting as the office.
  ASSERT_NE(UserPermission(), nullptr);
  // The acting user is the office, so the name in the letter has to come from the selection row's
  // salesperson and not from the user.
  UserPermission()->ActingAsOffice = true;
  CreateAndInitialiseReportsStuff(QStringLiteral("T"));
  ReportDS()->LinkSalespersonToRows();
  ReportDS()->ClearTmp();
  TReportFields f;
  f.GroupId = 1;
  f.Item = 700;
  f.Activity = 700;
  f.Sys_No = 1;
  f.Contact = 50;
  f.TypeID = QStringLiteral("T");
  // The same salesperson as in the item's Sper field. It decides whose full name SPCURR_FULLNAME
  // gives.
  f.SperLinkCode = QStringLiteral("C");
  ReportDS()->AddTmpRow(f);
  const QString out = folder.filePath("todo.pdf");
  dialogs.expect(QStringLiteral("TPrintDialog")).answerFields(kivo::Ok, {{"outputFile", out}});
  EXPECT_TRUE(manager.DoLetter(path, ReportDS()));
  ReportDS()->UnlinkSalesperson();
  const QString pdf = pdfText(out);
  EXPECT_TRUE(pdf.contains("Dear Ann from")) << pdf.toStdString();
  // The salesperson's table was closed: the letter opens it on the row's salesperson.
  EXPECT_TRUE(pdf.contains("Clark")) << pdf.toStdString();
  // The to-do item belongs to the same contact but has the type "TD", so this counts just the
  // letter, named after Pack.txt.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 50 AND TypeID = 'L' AND Description = 'Pack'")),
            1);
}

}  // namespace PlainTextLettersTest_
