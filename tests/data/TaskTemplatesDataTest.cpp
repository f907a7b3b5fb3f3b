// Task templates on both engines: built from activities and applied (dates, contacts, the
// salesperson), every change in one transaction, copies with awkward codes, and the task template
// file: round trips, hand-written packets, and the overwrite / rename / abort questions.
#include "data/contacts/TaskTemplatesData.h"

#include "DataFixture.h"

#include "db/DbError.h"
#include "db/Query.h"

#include <QFile>
#include <QTemporaryDir>

#include <string>

using namespace kivo;

namespace TaskTemplatesDataTest {

// Exercises task templates from creation to use: building from dated activities, applying on a new
// start date, copying, deleting, and moving through files or packets. The Templates fixture seeds
// header and item rows directly, and its readers turn stored rows into strings, so a test can
// compare a template before and after an operation. Questions the module asks are answered by a
// script that has to be set up before the call that raises them. Tests of refusals and failures
// also count rows afterwards, to show that nothing was half written.
struct ItemRow {
  int lineOrder;
  const char *type;
  double days;
  const char *targetAgent;
  bool onCalendar;
};

// Base of the plain and the parameterised tests here. Each test gets its own temporary folder and
// dialog script, since both are members of the fixture object.
class Templates : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to write
    // files into a folder that could not be made.
    ASSERT_TRUE(folder.isValid());
    // This KH is the value the Salesperson cases expect in the sper column.
    fixedPermission(QStringLiteral("KH"));
  }
  void TearDown() override {
    // The template module goes before the base fixture undoes its own set-up, the reverse of the
    // order in which they came up.
    FreeTaskTemplateData();
    ShellTest::TearDown();
  }

  // The code argument is stored in ShortCode, while the Code column takes key. Items carry only
  // ShortCode, so that is the value tying them to their header.
  static void header(const char *code, const char *description, const char *target, int key) {
    addRow("TASKTEMPLATEHEADER",
           {{"Code", key}, {"ShortCode", code}, {"Description", description}, {"Target", target}});
  }
  static void item(const QString &code, const ItemRow &r) {
    addRow("TASKTEMPLATEITEMS", {{"ShortCode", code},
                                 {"LineOrder", r.lineOrder},
                                 {"Description", QStringLiteral("Item %1").arg(r.lineOrder)},
                                 {"ActivityType", r.type},
                                 {"ActivityDescription", QStringLiteral("Do %1").arg(r.lineOrder)},
                                 {"DaysAfterStart", r.days},
                                 {"TargetAgent", r.targetAgent},
                                 {"OnCalendar", r.onCalendar},
                                 {"ForContact", false},
                                 {"ForListing", true},
                                 {"ForSale", false},
                                 {"ByDefault", true}});
  }
  // A listing template "LIST": a task, an appointment and a letter.
  static void listingTemplate() {
    header("LIST", "New listing", "L", 1);
    item(QStringLiteral("LIST"), {1, "T", 1.0, "S", true});
    // The half day makes the round trips prove that a fraction survives, not just whole days.
    item(QStringLiteral("LIST"), {2, "A", 2.5, "O", false});
    item(QStringLiteral("LIST"), {3, "L", 7.0, "S", false});
  }

  // Every stored item of the template, as "field=value" lines without ShortCode.
  static QStringList itemsOf(const QString &code) {
    // The code is bound as a parameter because some tests use codes containing quote characters.
    // Sorting by LineOrder makes two lists comparable position by position. A template without
    // items gives an empty list.
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM tasktemplateitems WHERE shortcode = :c ORDER BY lineorder"));
    q.setParam(QStringLiteral("c"), code);
    q.open();
    QStringList out;
    for (bool more = q.first(); more; more = q.next()) {
      QStringList fields;
      // ShortCode is left out so that a copy under another code compares equal to its source.
      // Names are lowered, and fields follow the order in which the query returns the columns.
      for (const db::FieldDef &f : q.fieldDefs())
        if (f.name.compare(QLatin1String("ShortCode"), Qt::CaseInsensitive) != 0)
          fields << f.name.toLower() + u'=' + q.field(f.name).asString();
      out << fields.join(u';');
    }
    return out;
  }
  static QString headerField(const QString &code, const char *field) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM tasktemplateheader WHERE shortcode = :c"));
    q.setParam(QStringLiteral("c"), code);
    q.open();
    // The marker separates a missing header from a header whose field is empty, a difference the
    // copy test relies on.
    return q.isEmpty() ? QStringLiteral("<none>") : q.field(QLatin1String(field)).asString();
  }
  QString file(const QString &name) const { return folder.path() + u'/' + name; }
  // The ASSERT leaves only this helper, not the calling test. The file is closed when f goes out
  // of scope, so the bytes are on disk before an import opens the file.
  void writeFile(const QString &name, const QByteArray &bytes) const {
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // Qt deletes the folder and the exported files in it when the fixture object is destroyed.
  QTemporaryDir folder;
  test::ScriptedDialogs dialogs;
};

TEST_F(Templates, BuiltFromActivitiesAndAppliedOnAnotherStart) {
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  const QDate start(2024, 3, 1);
  // Relative to 1 March the activities lie 1, 3 and 10 days later. The second has no time of day.
  ASSERT_TRUE(m.CreateFromActivities(QStringLiteral("FUP1"), QStringLiteral("Follow up"), QStringLiteral("C"), start,
                                     {{QDate(2024, 3, 2), QTime(9, 30), "P", "Ring", "Y"},
                                      {QDate(2024, 3, 4), QTime(), "N", "Note", "N"},
                                      {QDate(2024, 3, 11), QTime(14, 0), "T", "Visit", "N"}}));
  EXPECT_EQ(headerField(QStringLiteral("FUP1"), "Target"), QStringLiteral("C"));
  const QList<TTemplateLine> lines = m.TemplateLines(QStringLiteral("FUP1"), QDate(2024, 5, 5));
  ASSERT_EQ(lines.size(), 3);
  // The offsets move to the new start: 5 May plus 1, 3 and 10 days gives 6, 8 and 15 May. Times of
  // day are kept, and the activity without one comes back as midnight.
  EXPECT_EQ(lines[0].when, QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
  EXPECT_EQ(lines[1].when, QDateTime(QDate(2024, 5, 8), QTime(0, 0)));
  EXPECT_EQ(lines[2].when, QDateTime(QDate(2024, 5, 15), QTime(14, 0)));
  EXPECT_TRUE(lines[0].ticked && lines[1].ticked && lines[2].ticked);

  QList<TTemplateLine> chosen = lines;
  // Unticking the middle line leaves Ring and Visit, so the returned count is 2 and no activity is
  // created for Note.
  chosen[1].ticked = false;
  EXPECT_EQ(m.ApplyTemplate(QStringLiteral("FUP1"), 42, 0, chosen), 2);
  db::Query acts;
  // Sorting by date fixes which row comes first: Ring on 6 May, then Visit on 15 May.
  acts.setSql(QStringLiteral("SELECT * FROM activity ORDER BY date_"));
  acts.open();
  ASSERT_EQ(acts.recordCount(), 2);
  acts.first();
  EXPECT_EQ(acts.field("Description").asString(), QStringLiteral("Ring"));
  EXPECT_EQ(acts.field("Date_").asDate(), QDate(2024, 5, 6));
  EXPECT_EQ(acts.field("Time_").asTime(), QTime(9, 30));
  EXPECT_EQ(acts.field("Contact").asInteger(), 42);
  // The "Y" given last for Ring when the template was built arrives here as ShowOn.
  EXPECT_EQ(acts.field("ShowOn").asString(), QStringLiteral("Y"));
  EXPECT_EQ(acts.field("Completed").asString(), QStringLiteral("N"));
  EXPECT_NE(acts.field("Code").asInteger(), 0);
  acts.next();
  EXPECT_EQ(acts.field("Description").asString(), QStringLiteral("Visit"));
  EXPECT_EQ(acts.field("TypeID").asString(), QStringLiteral("T"));
}

TEST_F(Templates, AnExistingCodeIsRefusedWhenBuilding) {
  listingTemplate();
  dialogs.expect("message", "Error, shortcode already exists").answer(Ok);
  EXPECT_FALSE(CreateTaskTemplateData().CreateFromActivities(QStringLiteral("LIST"), QStringLiteral("x"),
                                                             QStringLiteral("L"), QDate(2024, 1, 1),
                                                             {{QDate(2024, 1, 2), QTime(), "P", "Ring", "N"}}));
  // Still the three seeded items: the refused build neither added its own line nor replaced the
  // old ones.
  EXPECT_EQ(itemsOf(QStringLiteral("LIST")).size(), 3);
}

TEST_F(Templates, ListingTasksAndAppointmentsHaveNoContact) {
  listingTemplate();
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  // Contact 42 and listing 7 are both passed in. The items differ in type, and it is the type that
  // decides which activities keep the contact.
  EXPECT_EQ(m.ApplyTemplate(QStringLiteral("LIST"), 42, 7, m.TemplateLines(QStringLiteral("LIST"), QDate(2024, 5, 5))),
            3);
  db::Query acts;
  acts.setSql(QStringLiteral("SELECT typeid, contact, listing FROM activity ORDER BY typeid"));
  acts.open();
  QStringList got;
  for (bool more = acts.first(); more; more = acts.next())
    got << QStringLiteral("%1:%2:%3")
               .arg(acts.field("typeid").asString())
               .arg(acts.field("contact").asInteger())
               .arg(acts.field("listing").asInteger());
  // Sorted by type: the appointment and the task have contact 0, only the letter keeps 42, and all
  // three carry listing 7.
  EXPECT_EQ(got, QStringList({"A:0:7", "L:42:7", "T:0:7"}));
}

// One item's TargetAgent and the kind of installation go in, and the salesperson code expected on
// the created activity comes out.
struct SperCase {
  const char *name;
  const char *targetAgent;
  bool officeInstall;
  const char *sper;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const SperCase &c, std::ostream *os) { *os << c.name; }

class Salesperson : public Templates, public ::testing::WithParamInterface<SperCase> {};

TEST_P(Salesperson, TargetAgentAndOfficeInstall) {
  const SperCase &c = GetParam();
  header("ONE", "One", "C", 1);
  item(QStringLiteral("ONE"), {1, "P", 1.0, c.targetAgent, false});
  // The call hands back the permission object itself, so the flag set here is in force when the
  // template is applied below.
  fixedPermission(QStringLiteral("KH")).OfficeInstall = c.officeInstall;
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  ASSERT_EQ(m.ApplyTemplate(QStringLiteral("ONE"), 5, 0, m.TemplateLines(QStringLiteral("ONE"), QDate(2024, 5, 5))), 1);
  db::Query acts;
  acts.setSql(QStringLiteral("SELECT sper FROM activity"));
  acts.open();
  // A newly opened query already stands on its first row, so the single activity is read without
  // calling first().
  EXPECT_EQ(acts.field("sper").asString(), QLatin1String(c.sper));
}

// In an office installation "S" gives KH, while "O" and a blank give O. Elsewhere KH is used even
// for an item marked "O".
INSTANTIATE_TEST_SUITE_P(Cases, Salesperson,
                         ::testing::Values(SperCase{"MineInOffice", "S", true, "KH"},
                                           SperCase{"OfficeInOffice", "O", true, "O"},
                                           SperCase{"BlankInOffice", "", true, "O"},
                                           SperCase{"MineAtHome", "S", false, "KH"},
                                           SperCase{"OfficeAtHome", "O", false, "KH"}),
                         [](const ::testing::TestParamInfo<SperCase> &row) { return std::string(row.param.name); });

TEST_F(Templates, AnItemGoneMeanwhileCreatesNothing) {
  listingTemplate();
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  const QList<TTemplateLine> lines = m.TemplateLines(QStringLiteral("LIST"), QDate(2024, 5, 5));
  // Filtering on the line order alone is enough, as LIST is the only template stored. The lines
  // fetched above still include the third item.
  db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("DELETE FROM tasktemplateitems WHERE lineorder = 3"));
  EXPECT_THROW(m.ApplyTemplate(QStringLiteral("LIST"), 42, 7, lines), db::DbError);
  // Two of the three items still exist, yet no activity remains: the failure on the missing one
  // undoes the whole application.
  EXPECT_EQ(rows("ACTIVITY"), 0);
}

TEST_F(Templates, CopiesTakeAwkwardCodesAsValues) {
  listingTemplate();
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  // Four characters, the length a code needs, with both kinds of quote among them. Pasted into SQL
  // text instead of bound, it would break the statement.
  const QString code = QStringLiteral("a'\"b");
  EXPECT_FALSE(m.CopyTemplate(QStringLiteral("LIST"), QStringLiteral("abc")));  // three characters: nothing
  EXPECT_EQ(rows("TASKTEMPLATEHEADER"), 1);
  ASSERT_TRUE(m.CopyTemplate(QStringLiteral("LIST"), code));
  EXPECT_EQ(itemsOf(code), itemsOf(QStringLiteral("LIST")));
  EXPECT_EQ(headerField(code, "Description"), QString());
  dialogs.expect("message", "Error, shortcode already exists").answer(Ok);
  EXPECT_FALSE(m.CopyTemplate(QStringLiteral("LIST"), code));
  EXPECT_EQ(rows("TASKTEMPLATEHEADER"), 2);

  // Deleting by the awkward code takes its header and items and must leave the three items of LIST
  // alone.
  m.DeleteTemplate(code);
  EXPECT_EQ(headerField(code, "Code"), QStringLiteral("<none>"));
  EXPECT_TRUE(itemsOf(code).isEmpty());
  EXPECT_EQ(itemsOf(QStringLiteral("LIST")).size(), 3);
}

// The parameter is the file extension.
class RoundTrip : public Templates, public ::testing::WithParamInterface<const char *> {};

TEST_P(RoundTrip, EveryFieldComesBack) {
  listingTemplate();
  const QStringList before = itemsOf(QStringLiteral("LIST"));
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  // An import takes the description from the file's base name, as "Open home.xml" shows further
  // down, so the file has to be called "New listing" for the description check to hold.
  const QString path = file(QStringLiteral("New listing.") + QLatin1String(GetParam()));
  m.ExportTemplate(QStringLiteral("LIST"), path);
  // With the template gone, the import meets no existing code and asks no question, and whatever
  // is compared afterwards can only have come from the file.
  m.DeleteTemplate(QStringLiteral("LIST"));
  ASSERT_EQ(m.ImportTemplateFile(path), T__dmTaskTemplates::ImportResult::Imported);
  EXPECT_EQ(itemsOf(QStringLiteral("LIST")), before);
  EXPECT_EQ(headerField(QStringLiteral("LIST"), "Description"), QStringLiteral("New listing"));
  EXPECT_EQ(headerField(QStringLiteral("LIST"), "Target"), QStringLiteral("L"));
}

// The last two differ only in case, so the extension must be accepted either way.
INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::Values("tasks", "xml", "XML"));

class BinaryRoundTrip : public Templates, public ::testing::WithParamInterface<const char *> {};

TEST_P(BinaryRoundTrip, OurBinaryFormReadsByContentUnderAnyName) {
  listingTemplate();
  const QStringList before = itemsOf(QStringLiteral("LIST"));
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  const QString path = file(QStringLiteral("New listing.") + QLatin1String(GetParam()));
  // The form is passed explicitly, so the file is binary even when its name ends in xml. The
  // import then has to recognise it by its first bytes.
  m.ExportTemplate(QStringLiteral("LIST"), path, TemplateFileForm::Binary);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The byte array is built with an explicit size so that the whole marker is compared, where a
  // plain C string would end at a zero byte.
  EXPECT_TRUE(written.read(sizeof TaskPacketMagic).startsWith(QByteArray(TaskPacketMagic, sizeof TaskPacketMagic)));
  m.DeleteTemplate(QStringLiteral("LIST"));
  ASSERT_EQ(m.ImportTemplateFile(path), T__dmTaskTemplates::ImportResult::Imported);
  EXPECT_EQ(itemsOf(QStringLiteral("LIST")), before);
  EXPECT_EQ(headerField(QStringLiteral("LIST"), "Description"), QStringLiteral("New listing"));
}

INSTANTIATE_TEST_SUITE_P(Names, BinaryRoundTrip, ::testing::Values("tasks", "xml", "bin"));

// The answer decides which other fields matter: newCode is used only with No, and a null there
// means cancelling, which is different from typing blanks.
struct ExistingCase {
  const char *name;
  DlgButton answer;
  const char *newCode;  // typed for No; nullptr: the input is cancelled
  T__dmTaskTemplates::ImportResult result;
  const char *lastMessage;  // shown at the end, or nullptr
  int listItems;            // items under LIST afterwards
  const char *otherCode;    // a code that must now hold the imported items, or nullptr
};

void PrintTo(const ExistingCase &c, std::ostream *os) { *os << c.name; }

class ExistingCode : public Templates, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingCode, OverwriteRenameOrAbort) {
  const ExistingCase &c = GetParam();
  listingTemplate();
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  // The file holds two items of LIST.
  db::DataPacket packet = m.ExportPacket(QStringLiteral("LIST"));
  // Dropping one of three rows makes the counts telling: 2 items are the imported ones, 3 are the
  // untouched old ones.
  packet.rows.pop_back();
  dialogs.expect("message", "You already have a template with the code of LIST")
      .buttons(Yes | No | Abort)
      .answer(c.answer);
  // The second question comes only after No, so scripting it for the other answers would leave an
  // expected dialog that never appears.
  if (c.answer == No) {
    if (c.newCode)
      dialogs.expect("input", "the new code must be 4 characters").answer(Ok, QLatin1String(c.newCode));
    else
      dialogs.expect("input", "the new code must be 4 characters").answer(Cancel);
  }
  // Scripted last because it closes the exchange, after the new code has been turned down.
  if (c.lastMessage)
    dialogs.expect("message", QLatin1String(c.lastMessage)).answer(Ok);
  EXPECT_EQ(m.ImportTemplateData(packet, QStringLiteral("Imported")), c.result);
  dialogs.verify();
  EXPECT_EQ(itemsOf(QStringLiteral("LIST")).size(), c.listItems);
  if (c.otherCode) {
    EXPECT_EQ(itemsOf(QLatin1String(c.otherCode)).size(), 2);
    EXPECT_EQ(headerField(QLatin1String(c.otherCode), "Description"), QStringLiteral("Imported"));
  }
}

// Yes replaces LIST, going from 3 items to 2. A new four-character code stores the 2 beside the
// old 3. Blanks, or LIST typed again, stop with a message, while cancelling or Abort stops without
// one.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExistingCode,
    ::testing::Values(
        ExistingCase{"Yes", Yes, nullptr, T__dmTaskTemplates::ImportResult::Imported, nullptr, 2, "LIST"},
        ExistingCase{"NoNewCode", No, "L'2\"", T__dmTaskTemplates::ImportResult::Imported, nullptr, 3, "L'2\""},
        ExistingCase{"NoBlank", No, "  ", T__dmTaskTemplates::ImportResult::Stopped,
                     "this code also exists or is blank - aborting", 3, nullptr},
        ExistingCase{"NoSameCode", No, "LIST", T__dmTaskTemplates::ImportResult::Stopped,
                     "this code also exists or is blank - aborting", 3, nullptr},
        ExistingCase{"NoCancelled", No, nullptr, T__dmTaskTemplates::ImportResult::Stopped, nullptr, 3, nullptr},
        ExistingCase{"Abort", Abort, nullptr, T__dmTaskTemplates::ImportResult::Stopped, nullptr, 3, nullptr}),
    [](const ::testing::TestParamInfo<ExistingCase> &row) { return std::string(row.param.name); });

TEST_F(Templates, AFailingImportKeepsTheOldTemplate) {
  listingTemplate();
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  // The packet ends up with four rows whose line orders are 1, 2, 3 and 1.
  db::DataPacket packet = m.ExportPacket(QStringLiteral("LIST"));
  packet.rows.push_back(packet.rows.front());  // the same LineOrder twice: the second cannot be stored
  dialogs.expect("message", "You already have a template").answer(Yes);
  dialogs.expect("message", "was not imported").answer(Ok);
  EXPECT_EQ(m.ImportTemplateData(packet, QStringLiteral("Broken")), T__dmTaskTemplates::ImportResult::Stopped);
  // The user agreed to overwrite, so this shows that the replacement is undone as a whole: three
  // old items, the old description rather than "Broken", and one header.
  EXPECT_EQ(itemsOf(QStringLiteral("LIST")).size(), 3);
  EXPECT_EQ(headerField(QStringLiteral("LIST"), "Description"), QStringLiteral("New listing"));
  EXPECT_EQ(rows("TASKTEMPLATEHEADER"), 1);
}

TEST_F(Templates, NothingToImport) {
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  // Exporting an unknown code still yields a packet, just one without rows. Importing it has its
  // own result, distinct from Stopped, and must not leave a header without items.
  db::DataPacket packet = m.ExportPacket(QStringLiteral("NONE"));
  dialogs.expect("message", "Nothing to import").answer(Ok);
  EXPECT_EQ(m.ImportTemplateData(packet, QStringLiteral("Empty")), T__dmTaskTemplates::ImportResult::NothingToImport);
  EXPECT_EQ(rows("TASKTEMPLATEHEADER"), 0);
}

// Packets as another program writes them: fields in another order and case, or damaged.
const char kShuffled[] =
    R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
    R"(<FIELD attrname="bydefault" fieldtype="boolean"/><FIELD attrname="DAYSAFTERSTART" fieldtype="r8"/>)"
    R"(<FIELD attrname="LineOrder" fieldtype="i4"/><FIELD attrname="ShortCode" fieldtype="string" WIDTH="4"/>)"
    R"(<FIELD attrname="Description" fieldtype="string" WIDTH="120"/><FIELD attrname="ActivityType" fieldtype="string" WIDTH="2"/>)"
    R"(<FIELD attrname="ActivityDescription" fieldtype="string" WIDTH="120"/><FIELD attrname="TargetAgent" fieldtype="string" WIDTH="1"/>)"
    R"(<FIELD attrname="OnCalendar" fieldtype="boolean"/><FIELD attrname="ForContact" fieldtype="boolean"/>)"
    R"(<FIELD attrname="ForListing" fieldtype="boolean"/><FIELD attrname="ForSale" fieldtype="boolean"/>)"
    R"(</FIELDS><PARAMS/></METADATA><ROWDATA>)"
    R"(<ROW ShortCode="OPEN" LineOrder="200" Description="Thank" ActivityType="L" ActivityDescription="Contacts/Thanks.rtf" )"
    R"(DAYSAFTERSTART="1.5" TargetAgent="S" OnCalendar="FALSE" ForContact="TRUE" ForListing="FALSE" ForSale="FALSE" bydefault="FALSE"/>)"
    R"(</ROWDATA></DATAPACKET>)";

TEST_F(Templates, FieldsAreMatchedByNameInAnyOrderAndCase) {
  writeFile(QStringLiteral("Open home.xml"), QByteArray(kShuffled));
  ASSERT_EQ(CreateTaskTemplateData().ImportTemplateFile(file(QStringLiteral("Open home.xml"))),
            T__dmTaskTemplates::ImportResult::Imported);
  // The packet lists its fields in another order and writes FALSE in capitals, yet the text
  // follows the table's columns and the stored booleans read False. Days of 1.5 keep their
  // fraction.
  EXPECT_EQ(itemsOf(QStringLiteral("OPEN")),
            QStringList({"lineorder=200;description=Thank;activitytype=L;activitydescription=Contacts/Thanks.rtf;"
                         "daysafterstart=1.5;targetagent=S;oncalendar=False;forcontact=True;forlisting=False;"
                         "forsale=False;bydefault=False"}));
  EXPECT_EQ(headerField(QStringLiteral("OPEN"), "Description"), QStringLiteral("Open home"));
}

// The text in from has to occur in kShuffled exactly. Otherwise nothing is replaced, the packet
// stays valid and the test fails because the import succeeds.
struct DamagedCase {
  const char *name;
  const char *from, *to;  // replaced in kShuffled
  const char *message;    // part of what the user is told
};

void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.name; }

class Damaged : public Templates, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(Damaged, RefusedByNameAndNothingChanges) {
  const DamagedCase &c = GetParam();
  QByteArray bytes(kShuffled);
  bytes.replace(c.from, c.to);
  writeFile(QStringLiteral("bad.tasks"), bytes);
  dialogs.expect("message", QLatin1String(c.message)).answer(Ok);
  EXPECT_EQ(CreateTaskTemplateData().ImportTemplateFile(file(QStringLiteral("bad.tasks"))),
            T__dmTaskTemplates::ImportResult::Stopped);
  dialogs.verify();
  // Both tables are checked, since a header written before the bad row was met would remain
  // without items.
  EXPECT_EQ(rows("TASKTEMPLATEHEADER"), 0);
  EXPECT_EQ(rows("TASKTEMPLATEITEMS"), 0);
}

// The missing field is reported by its own name, the other three by the file's name. MissingField
// removes only the definition, and the row still carries a ForSale value. In NotAPacket the letter
// g ends the \x02 escape, because it is not a hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(DamagedCase{"MissingField", R"(<FIELD attrname="ForSale" fieldtype="boolean"/>)", "", "ForSale"},
                      DamagedCase{"BadNumber", R"(DAYSAFTERSTART="1.5")", R"(DAYSAFTERSTART="soon")", "bad.tasks"},
                      DamagedCase{"ChangeLogRow", R"(<ROW ShortCode)", R"(<ROW RowState="2" ShortCode)", "bad.tasks"},
                      DamagedCase{"NotAPacket", "<?xml", "\x01\x02garbage<?xml", "bad.tasks"}),
    [](const ::testing::TestParamInfo<DamagedCase> &row) { return std::string(row.param.name); });

}  // namespace TaskTemplatesDataTest
