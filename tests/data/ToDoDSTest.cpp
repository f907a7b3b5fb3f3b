// The to-do list's module on both engines: which activities each date tab shows for the general
// list, a listing and a contact; the filter with a quoted salesperson code; completing smart
// letters and tasks with the print answers; a batch delete with one row refused by the database.
#include "RecordingProgress.h"
#include "ReportFixture.h"
#include "services/ServiceStandIns.h"

#include "data/contacts/ToDoDS.h"
#include "data/documents/RptDS.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Sql.h"
#include "db/Transaction.h"
#include "services/DocumentServices.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using namespace kivo;
using ::testing::_;
using ::testing::Return;
using ::testing::StrictMock;

namespace todods_test {

// Stands in for today in the date windows, so the expected codes don't depend on the day the tests
// run.
const QDate kStart(2024, 3, 10);

class ToDoDSTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before rows are added.
    if (HasFatalFailure())
      return;
    fixedPermission(QStringLiteral("KH"));
    addRow("PROPERTY", {{"Code", 7}, {"St_No", "12"}, {"Street", "Kauri Rd"}});
    addRow("CONTACT", {{"Code", 10}, {"Surname", "Hunt"}, {"Tit_Init", "J"}, {"Sper", "KH"}});
    // The salesperson code holds a quote on purpose: the filter and report tests need it to come
    // through unchanged. This contact is also the vendor of listing 40.
    addRow("CONTACT", {{"Code", 11}, {"Surname", "Vance"}, {"Tit_Init", "P"}, {"Sper", "O'X"}});
    addRow("LISTINGS", {{"Code", 40}, {"Ref", "L40"}, {"Property", 7}, {"Vendor", 11}, {"ListBy", "LB"}});
    // Has no property, vendor or listing salesperson, so look-ups through it must cope with
    // blanks.
    addRow("LISTINGS", {{"Code", 41}, {"Ref", "L41"}});
    ASSERT_TRUE(letters.isValid());
    // The module finds letters by way of this setting, so relative descriptions such as
    // Contacts/Thanks.rtf resolve inside the temporary folder.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("WPDir"), letters.path() + QLatin1Char('/'));
    // The setter hands back the services it replaces; they are kept so that TearDown can put them
    // back.
    previousDocuments = setDocumentServices(&documents);
  }
  void TearDown() override {
    setDocumentServices(previousDocuments);
    // Frees the shared module while the base fixture is still up; the next test's Create_dmToDo
    // then starts with a closed list.
    Free_dmToDo();
    ReportTest::TearDown();
  }

  // Adds one activity under Sys_no 1, the same number keysOf() uses. Without a description the row
  // is called after its code, for example "Task 2", which lets a test recognise it in a message.
  static void activity(int code, const char *completed, const QDate &date, int listing, int contact,
                       const char *type = "T", const char *sper = "KH", const QString &description = {}) {
    QVariantMap row{{"Sys_no", 1},
                    {"Code", code},
                    {"Listing", listing},
                    {"Contact", contact},
                    {"TypeID", type},
                    {"Sper", sper},
                    {"Description", description.isEmpty() ? QStringLiteral("Task %1").arg(code) : description}};
    // A null pointer leaves the column out of the insert, which is a different case from "N": the
    // row then has no Completed value.
    if (completed)
      row.insert(QStringLiteral("Completed"), completed);
    // An invalid QDate makes an undated activity by leaving Date_ out.
    if (date.isValid())
      row.insert(QStringLiteral("Date_"), date);
    addRow("ACTIVITY", row);
  }

  // Schema statements run unprepared: PostgreSQL prepares no DDL.
  static void ddl(const QString &statement) { db::sql::run(db::connection(QStringLiteral("KIVO")), statement); }

  // Walks the rows the module currently shows and returns their codes in ascending order, so
  // expectations say which rows appear but not in what order. It moves the dataset's cursor.
  static QList<int> codes(T__dmToDo &m) {
    QList<int> out;
    // The result of first() guards the loop, so an empty list gives an empty result without
    // reading a field.
    for (bool more = m.Activity.first(); more && !m.Activity.eof(); more = m.Activity.next())
      out << m.Activity.field(QStringLiteral("Code")).asInteger();
    std::sort(out.begin(), out.end());
    return out;
  }

  // Keeps the order given, because the report test depends on the order of selection.
  static QList<TActivityKey> keysOf(const QList<int> &codes) {
    QList<TActivityKey> keys;
    for (int c : codes)
      keys << TActivityKey{1, c};
    return keys;
  }

  void writeLetter(const QString &relative) {
    const QString path = letters.filePath(relative);
    // Opening a file for writing does not create its folders, so subfolders such as Contacts must
    // be made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1 Dear <<Greeting>>}");
  }

  QTemporaryDir letters;
  // Strict, so a call that a test did not expect fails it. Tests that set no expectation therefore
  // also check that the word processor is left alone.
  StrictMock<test::DocumentServicesStandIn> documents;
  DocumentServices *previousDocuments = nullptr;
  test::ScriptedDialogs dialogs;
};

// ---- Which rows each tab shows

enum class ListFor { General, Listing40, Contact11 };

// One tab of one kind of list, with the activity codes it should show.
struct RangeCase {
  const char *name;
  ListFor list;
  ToDoTab tab;
  // When set, the tab also takes in rows dated before the window and rows without a date; in the
  // cases below it adds 1 and 6.
  bool includeEarlier;
  // In ascending order, since codes() sorts what it finds.
  QList<int> expected;
};

// Adds nine activities placed on and around the edges of the windows, so that a bound moved by a
// day changes the expected codes of some case.
class ToDoRange : public ToDoDSTest, public ::testing::WithParamInterface<RangeCase> {
protected:
  void SetUp() override {
    ToDoDSTest::SetUp();
    if (HasFatalFailure())
      return;
    // The day before the start: shown only when earlier rows are included.
    activity(1, "N", QDate(2024, 3, 9), 40, 10);
    activity(2, "N", kStart, 40, 10);
    activity(3, "N", QDate(2024, 3, 11), 41, 11);
    // Eight days after the start, and still inside the seven-day tab: 10 March to 18 March.
    activity(4, "N", QDate(2024, 3, 18), 40, 11);
    // One day past that tab's last date, so it first appears under the thirty-day tab.
    activity(5, "N", QDate(2024, 3, 19), 40, 10);
    activity(6, "N", QDate(), 40, 10);
    // Completed, and inside the window. The general list leaves it out although the filter lets
    // completed rows through, while the list for listing 40 shows it.
    activity(7, "Y", QDate(2024, 3, 12), 40, 10);
    // Exactly thirty days after the start, which the thirty-day tab still includes. It belongs to
    // listing 41, so the list for listing 40 never has it.
    activity(8, "N", QDate(2024, 4, 9), 41, 10);
    // Far beyond the dated tabs and without a listing: in the general list only the All tab
    // reaches it.
    activity(9, "N", QDate(2025, 1, 1), 0, 11);
  }
};

TEST_P(ToDoRange, TabShowsTheseActivities) {
  const RangeCase &c = GetParam();
  T__dmToDo &m = Create_dmToDo();
  // Range only: completed rows and every salesperson's show.
  m.ApplyFilter({true, QString(), false, QString()});
  // Zero means not narrowed by listing; zero for both the listing and the contact asks for the
  // general list.
  const int listing = c.list == ListFor::Listing40 ? 40 : 0;
  const int contact = c.list == ListFor::Contact11 ? 11 : 0;
  m.ApplyRange(listing, contact, ToDoDateWindow(c.tab, kStart, c.includeEarlier));
  EXPECT_EQ(codes(m), c.expected);
}

using T = ToDoTab;
using L = ListFor;

// The contact cases expect 3, 4 and 9 whatever the tab, because a contact's list is not cut by the
// date window. ListingTomorrow is empty because the only activity on 11 March, number 3, belongs
// to listing 41. With earlier rows included the Tomorrow tab also takes in today's, so
// GeneralTomorrowEarlier has 2 as well as 3.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ToDoRange,
    ::testing::Values(RangeCase{"GeneralNext7", L::General, T::Next7Days, false, {2, 3, 4}},
                      RangeCase{"GeneralNext7Earlier", L::General, T::Next7Days, true, {1, 2, 3, 4, 6}},
                      RangeCase{"GeneralNext30", L::General, T::Next30Days, false, {2, 3, 4, 5, 8}},
                      RangeCase{"GeneralNext30Earlier", L::General, T::Next30Days, true, {1, 2, 3, 4, 5, 6, 8}},
                      RangeCase{"GeneralToday", L::General, T::Today, false, {2}},
                      RangeCase{"GeneralTodayEarlier", L::General, T::Today, true, {1, 2, 6}},
                      RangeCase{"GeneralTomorrow", L::General, T::Tomorrow, false, {3}},
                      RangeCase{"GeneralTomorrowEarlier", L::General, T::Tomorrow, true, {1, 2, 3, 6}},
                      RangeCase{"GeneralADate", L::General, T::ADate, false, {2}},
                      RangeCase{"GeneralADateEarlier", L::General, T::ADate, true, {1, 2, 6}},
                      RangeCase{"GeneralAll", L::General, T::All, false, {2, 3, 4, 5, 8, 9}},
                      RangeCase{"GeneralAllEarlier", L::General, T::All, true, {1, 2, 3, 4, 5, 6, 8, 9}},
                      RangeCase{"ListingNext7", L::Listing40, T::Next7Days, false, {2, 4, 7}},
                      RangeCase{"ListingNext7Earlier", L::Listing40, T::Next7Days, true, {1, 2, 4, 6, 7}},
                      RangeCase{"ListingNext30", L::Listing40, T::Next30Days, false, {2, 4, 5, 7}},
                      RangeCase{"ListingNext30Earlier", L::Listing40, T::Next30Days, true, {1, 2, 4, 5, 6, 7}},
                      RangeCase{"ListingToday", L::Listing40, T::Today, false, {2}},
                      RangeCase{"ListingTodayEarlier", L::Listing40, T::Today, true, {1, 2, 6}},
                      RangeCase{"ListingTomorrow", L::Listing40, T::Tomorrow, false, {}},
                      RangeCase{"ListingTomorrowEarlier", L::Listing40, T::Tomorrow, true, {1, 2, 6}},
                      RangeCase{"ListingADate", L::Listing40, T::ADate, false, {2}},
                      RangeCase{"ListingADateEarlier", L::Listing40, T::ADate, true, {1, 2, 6}},
                      RangeCase{"ListingAll", L::Listing40, T::All, false, {2, 4, 5, 7}},
                      RangeCase{"ListingAllEarlier", L::Listing40, T::All, true, {1, 2, 4, 5, 6, 7}},
                      RangeCase{"ContactNext7", L::Contact11, T::Next7Days, false, {3, 4, 9}},
                      RangeCase{"ContactNext7Earlier", L::Contact11, T::Next7Days, true, {3, 4, 9}},
                      RangeCase{"ContactNext30", L::Contact11, T::Next30Days, false, {3, 4, 9}},
                      RangeCase{"ContactToday", L::Contact11, T::Today, false, {3, 4, 9}},
                      RangeCase{"ContactTomorrow", L::Contact11, T::Tomorrow, false, {3, 4, 9}},
                      RangeCase{"ContactADate", L::Contact11, T::ADate, false, {3, 4, 9}},
                      RangeCase{"ContactAll", L::Contact11, T::All, false, {3, 4, 9}}),
    [](const auto &row) { return std::string(row.param.name); });

// Switches one open module through the kinds of list and back. Activity 2 is completed, so it
// drops out of the general list but shows for its contact and its listing; the last range repeats
// the first to prove that nothing of the narrower ones remains.
TEST_F(ToDoDSTest, OneModuleMovesBetweenGeneralContactAndListingLists) {
  activity(1, "N", kStart, 40, 10);
  activity(2, "Y", kStart, 40, 11);
  activity(3, "N", kStart, 41, 11);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({true, QString(), false, QString()});
  const TToDoWindow all = ToDoDateWindow(ToDoTab::All, kStart, true);
  m.ApplyRange(0, 0, all);
  EXPECT_EQ(codes(m), (QList<int>{1, 3}));
  m.ApplyRange(0, 11, all);
  EXPECT_EQ(codes(m), (QList<int>{2, 3}));
  m.ApplyRange(40, 0, all);
  EXPECT_EQ(codes(m), (QList<int>{1, 2}));
  m.ApplyRange(0, 0, all);
  EXPECT_EQ(codes(m), (QList<int>{1, 3}));
}

// The first showing opens the list with the filter already set (as the window does): it must
// show what the open list shows for the same range and filter, row for row with the calculated
// values, and the grid hears of it once, with the new rows in place.
TEST_F(ToDoDSTest, FirstOpeningShowsWhatTheOpenListShowsAndTellsTheGridOnce) {
  activity(1, "N", kStart, 40, 10, "T");
  activity(2, "N", kStart.addDays(1), 0, 10, "V");
  activity(3, "N", kStart, 40, 11, "T", "JB");  // another salesperson's
  activity(4, "Y", kStart, 40, 10, "T");        // completed
  // Inside the window, but its type L is not among the V and T that the filter asks for.
  activity(5, "N", kStart.addDays(2), 41, 10, "L");
  activity(6, "N", QDate(), 0, 10, "V");  // undated
  activity(7, "N", kStart.addDays(-3), 40, 0, "V");
  activity(8, "N", kStart.addDays(20), 40, 10, "T");  // past the window
  const TToDoWindow window = ToDoDateWindow(ToDoTab::Next7Days, kStart, true);
  struct Case {
    int listing, contact;
    QList<int> expected;
  };
  // Activities 3, 4 and 5 fall to the filter in each case. Listing 40 then keeps 1 and 7, as 8
  // lies past the window. Contact 10 does keep 8, because its list ignores the window, and lacks
  // 7, which has no contact.
  for (const Case &c : {Case{0, 0, {1, 2, 6, 7}}, Case{40, 0, {1, 7}}, Case{0, 10, {1, 2, 6, 8}}}) {
    SCOPED_TRACE(QStringLiteral("listing %1 contact %2").arg(c.listing).arg(c.contact).toStdString());
    // Each case needs a new, closed module; otherwise only the first pass would test a first
    // opening.
    Free_dmToDo();
    T__dmToDo &m = Create_dmToDo();
    m.ApplyFilter({false, QStringLiteral("VT"), true, QStringLiteral("KH")});
    int told = 0, countWhenTold = -1;
    QObject::connect(&m.Activity, &db::Dataset::dataChanged, &m, [&] {
      ++told;
      // Counted inside the signal, so a notice sent before the new rows are in place would record
      // a different number.
      countWhenTold = m.Activity.recordCount();
    });
    // Keeps the rows in the order of the dataset, unlike codes(), so a change of order between the
    // two showings is noticed too.
    const auto shown = [&m] {
      QStringList rows;
      for (bool more = m.Activity.first(); more && !m.Activity.eof(); more = m.Activity.next())
        rows << QStringList{m.Activity.field(QStringLiteral("Code")).asString(),
                            m.Activity.field(QStringLiteral("ContactName")).asString(),
                            m.Activity.field(QStringLiteral("Address")).asString(),
                            m.Activity.field(QStringLiteral("TypeDesc")).asString()}
                    .join(QLatin1Char('|'));
      return rows;
    };
    m.ApplyRange(c.listing, c.contact, window);
    // Checked before the rows are walked, so the count covers ApplyRange alone.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(countWhenTold, c.expected.size());
    EXPECT_TRUE(m.Activity.filtered());
    const QStringList first = shown();
    EXPECT_EQ(codes(m), c.expected);
    // The same range again, this time on a list that is already open; it has to give the same
    // rows, order and calculated texts.
    m.ApplyRange(c.listing, c.contact, window);
    EXPECT_EQ(shown(), first);
  }
  // The vendor stands in for a listing's activity without a contact.
  Free_dmToDo();
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), true, QStringLiteral("KH")});
  m.ApplyRange(40, 0, window);
  // Activity 7 has listing 40 but no contact, so its name comes from vendor 11 and its address
  // from property 7.
  ASSERT_TRUE(m.Activity.locate(QStringLiteral("Code"), 7));
  EXPECT_EQ(m.Activity.field(QStringLiteral("ContactName")).asString(), QStringLiteral("P Vance"));
  EXPECT_EQ(m.Activity.field(QStringLiteral("Address")).asString(), QStringLiteral("12 Kauri Rd"));
}

// The window's date has to roll over day, month and year together: 31 December 2023 plus one day
// is 1 January 2024. The rows on either side show that neither bound is a day out.
TEST_F(ToDoDSTest, TomorrowOnNewYearsEveShowsTheFirstOfJanuary) {
  activity(1, "N", QDate(2023, 12, 31), 0, 10);
  activity(2, "N", QDate(2024, 1, 1), 0, 10);
  activity(3, "N", QDate(2024, 1, 2), 0, 10);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), true, QStringLiteral("KH")});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Tomorrow, QDate(2023, 12, 31), false));
  EXPECT_EQ(codes(m), QList<int>{2});
}

// ---- The filter

TEST_F(ToDoDSTest, FilterTakesAQuotedSalespersonCodeAsAValueAndKeepsBlankCompleted) {
  // Each of these rows differs from the first in one or two points: blank or completed state,
  // another salesperson, another type.
  activity(1, "N", kStart, 0, 11, "T", "O'X");
  activity(2, nullptr, kStart, 0, 11, "V", "O'X");  // Completed never set
  activity(3, "Y", kStart, 0, 11, "T", "O'X");
  activity(4, "N", kStart, 0, 10, "T", "KH");
  activity(5, "N", kStart, 0, 11, "L", "O'X");
  // The part of O'X before the quote. It would turn up if the code were cut off there.
  activity(6, "N", kStart, 0, 11, "T", "O");
  T__dmToDo &m = Create_dmToDo();
  // Range first and filter second, the reverse of most tests here, so the filter is applied to a
  // list that is already open.
  m.ApplyRange(0, 11, ToDoDateWindow(ToDoTab::All, kStart, true));
  m.ApplyFilter({false, QStringLiteral("VT"), true, QStringLiteral("O'X")});
  // Each letter of "VT" becomes one alternative in the brackets, and the quote in the code is
  // doubled to stay inside its literal.
  EXPECT_EQ(m.FilterText(), QStringLiteral("Completed <> 'Y' and (TypeID = 'V' or typeID = 'T') and sper = 'O''X'"));
  // Row 2 must stay. In plain SQL a comparison of NULL with 'Y' is not true, so a bare Completed
  // <> 'Y' would lose it.
  EXPECT_EQ(codes(m), (QList<int>{1, 2}));
  // With completed rows let in and no type letters given, 3 and 5 come back; an empty type string
  // means no limit on type.
  m.ApplyFilter({true, QString(), true, QStringLiteral("O'X")});
  EXPECT_EQ(codes(m), (QList<int>{1, 2, 3, 5}));
  // Nothing of the code leaks into the statement: a code that would close the quote finds nobody.
  m.ApplyFilter({true, QString(), true, QStringLiteral("O' or 1=1 --")});
  EXPECT_EQ(codes(m), QList<int>{});
}

TEST_F(ToDoDSTest, CalculatedFieldsNameTheContactOrElseTheListingsVendor) {
  addRow("CONTACT", {{"Code", 12}, {"Surname", "Kerr"}, {"Tit_Init", "A"}, {"LastContact", QDate(2024, 2, 1)}});
  // Has both a contact and a listing with a vendor: the contact's name must win.
  activity(1, "N", kStart, 40, 12);
  // No contact, so the vendor of listing 40 fills ContactName as well as Vendor.
  activity(2, "N", kStart, 40, 0);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  ASSERT_TRUE(m.Activity.locate(QStringLiteral("Code"), 1));
  EXPECT_EQ(m.Activity.field(QStringLiteral("ContactName")).asString(), QStringLiteral("A Kerr"));
  EXPECT_EQ(m.Activity.field(QStringLiteral("LastContDate")).asDate(), QDate(2024, 2, 1));
  EXPECT_EQ(m.Activity.field(QStringLiteral("Address")).asString(), QStringLiteral("12 Kauri Rd"));
  EXPECT_EQ(m.Activity.field(QStringLiteral("ListCode")).asString(), QStringLiteral("L40"));
  ASSERT_TRUE(m.Activity.locate(QStringLiteral("Code"), 2));
  EXPECT_EQ(m.Activity.field(QStringLiteral("ContactName")).asString(), QStringLiteral("P Vance"));
  EXPECT_EQ(m.Activity.field(QStringLiteral("Vendor")).asString(), QStringLiteral("P Vance"));
}

// The grid's rows take what they show of contacts and listings from one read per window; row
// for row it is what each row's own look-ups give (inside a transaction the window reads nothing
// and every row looks itself up): contacts found and missing, a listing with its property and
// vendor, without them, with a blank property, a price with cents.
TEST_F(ToDoDSTest, AWindowsLookUpsShowWhatEachRowsOwnLookUpsShow) {
  // Exists but is blank, which must read differently from a property that is missing: its address
  // is the single space between number and street.
  addRow("PROPERTY", {{"Code", 8}});  // neither number nor street
  addRow("CONTACT", {{"Code", 12}, {"Surname", "Kerr"}, {"LastContact", QDate(2024, 2, 1)}});
  // Its vendor 99 does not exist, and its price has a fraction.
  addRow("LISTINGS", {{"Code", 42},
                      {"Ref", "L42"},
                      {"Property", 8},
                      {"Vendor", 99},
                      {"Status", "L"},
                      {"CurrPrice", 455000.5},
                      {"ListType", "RES"}});
  // Property 77 does not exist, and vendor 12 has a last contact date that must not be taken for
  // the activity's own contact.
  addRow("LISTINGS", {{"Code", 43}, {"Property", 77}, {"Vendor", 12}, {"CurrPrice", 300000}});
  struct Row {
    int listing, contact;
  };
  // Pairs of listing and contact. Zero means none; listing 44 and contacts 98 and 99 exist
  // nowhere. The row at index i becomes activity i + 1, so {42, 12} at index 3 is activity 4.
  const QList<Row> rows{{40, 10}, {40, 0}, {41, 11}, {42, 12}, {42, 0},  {43, 0},
                        {44, 0},  {0, 12}, {0, 98},  {0, 0},   {43, 99}, {40, 12}};
  for (int i = 0; i < rows.size(); ++i)
    activity(i + 1, "N", kStart.addDays(i % 3), rows[i].listing, rows[i].contact);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::All, kStart, true));
  // Collects the texts by activity code, which makes the two readings comparable whatever the
  // order of rows.
  const auto shown = [&m] {
    QMap<int, QStringList> out;
    for (bool more = m.Activity.first(); more && !m.Activity.eof(); more = m.Activity.next()) {
      QStringList values;
      for (const char *field : {"ContactName", "LastContDate", "Vendor", "ListDetails", "ListCode", "Address"})
        values << m.Activity.field(QString::fromLatin1(field)).asString();
      out.insert(m.Activity.field(QStringLiteral("Code")).asInteger(), values);
    }
    return out;
  };
  const int before = m.WindowLookupStatements();
  const QMap<int, QStringList> byWindow = shown();
  // Proves that the first reading did use the shared look-ups. If it had not, the comparison below
  // would set the row look-ups against themselves.
  EXPECT_GT(m.WindowLookupStatements(), before);
  ASSERT_EQ(byWindow.size(), rows.size());
  QMap<int, QStringList> byRow;
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    const int outside = m.WindowLookupStatements();
    byRow = shown();
    // An unchanged count shows that the second reading went row by row.
    EXPECT_EQ(m.WindowLookupStatements(), outside);
  }
  EXPECT_EQ(byWindow, byRow);
  // Activity 1 is listing 40 with contact 10. The two spaces are ListDetails with status, price
  // and type all blank: only the separators are left.
  EXPECT_EQ(byWindow.value(1), (QStringList{"J Hunt", "", "P Vance", "  ", "L40", "12 Kauri Rd"}));
  // Activity 4: a contact without initials keeps the leading space, the missing vendor gives an
  // empty text, the price is shown without padding to cents, and the blank property gives one
  // space.
  EXPECT_EQ(byWindow.value(4), (QStringList{" Kerr", "01/02/2024", "", "L 455000.5 RES", "L42", " "}));
  // Activity 6 is listing 43 without a contact. Vendor 12 lends the name but not the last contact
  // date, and the missing property gives an empty address, not a space.
  EXPECT_EQ(byWindow.value(6), (QStringList{" Kerr", "", " Kerr", " 300000 ", "", ""}));
  EXPECT_EQ(byWindow.value(9), (QStringList{"", "", "", "", "", ""}));
}

// ---- The Type column's text: the activity dialog's name of the stored TypeID

struct TypeCase {
  const char *name;
  const char *stored;
  const char *shown;
};

class ToDoTypeDescription : public ToDoDSTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ToDoTypeDescription, CalculatedTypeNamesTheStoredCode) {
  activity(1, "N", kStart, 0, 10, GetParam().stored);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  ASSERT_TRUE(m.Activity.locate(QStringLiteral("Code"), 1));
  EXPECT_EQ(m.Activity.field(QStringLiteral("TypeDesc")).asString(), QString::fromUtf8(GetParam().shown));
  // The stored code itself is untouched: the type buttons' filter still reads it.
  EXPECT_EQ(m.Activity.field(QStringLiteral("TypeID")).asString(), QString::fromUtf8(GetParam().stored));
}

// The look-up ignores case, so "t" is a Task. A code without a name is shown as stored, and "XY"
// is not shortened to its first letter.
INSTANTIATE_TEST_SUITE_P(
    Types, ToDoTypeDescription,
    ::testing::Values(TypeCase{"Letter", "L", "Letter"}, TypeCase{"Note", "N", "Note / Phone call"},
                      TypeCase{"Advertising", "A", "Advertising"}, TypeCase{"Task", "T", "Task"},
                      TypeCase{"OpenHome", "O", "Open Home"}, TypeCase{"Visit", "V", "Visit / Inspection"},
                      TypeCase{"Meeting", "M", "Meeting"}, TypeCase{"Alteration", "F", "Alteration"},
                      TypeCase{"LowerCase", "t", "Task"}, TypeCase{"UnknownKept", "X", "X"},
                      TypeCase{"TwoLetters", "XY", "XY"}, TypeCase{"Blank", "", ""}),
    [](const auto &row) { return std::string(row.param.name); });

// Activity 1 has a contact and a listing with different salespeople, 2 has only the listing, and 3
// has only the contact, so the three rows cover each source of the code.
TEST_F(ToDoDSTest, ReportRowsCarryTheContactsSalespersonElseTheListingsAndTheSelectionOrder) {
  activity(1, "N", kStart, 40, 11);
  activity(2, "N", kStart, 40, 0);
  activity(3, "N", kStart, 0, 10);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  Create_ReportDS();
  // This operation writes one row per selected activity to the report module's Tmp table, so that
  // module must be created beforehand and passed in.
  ASSERT_TRUE(m.ForEachSelected(keysOf({3, 1, 2}), ToDoOp::Tmp, {}, ReportDS()));
  db::Table &tmp = ReportDS()->Tmp;
  tmp.refresh();
  QStringList got;
  for (bool more = tmp.first(); more && !tmp.eof(); more = tmp.next())
    got << QStringLiteral("%1:%2:%3:%4:%5")
               .arg(tmp.field(QStringLiteral("Item")).asInteger())
               .arg(tmp.field(QStringLiteral("Activity")).asInteger())
               .arg(tmp.field(QStringLiteral("Listing")).asInteger())
               .arg(tmp.field(QStringLiteral("Prop")).asInteger())
               .arg(tmp.field(QStringLiteral("SperLinkCode")).asString());
  // Item counts from 0 in the order selected: 3, 1, 2. Activity 1 takes O'X from contact 11
  // although listing 40 has LB; activity 2 has no contact and falls back to LB.
  EXPECT_EQ(got, (QStringList{"0:3:0:0:KH", "1:1:40:7:O'X", "2:2:40:7:LB"}));
}

// ---- Completing: smart letters and tasks

struct CompleteCase {
  const char *name;
  // The answer given at the first letter. In the cases below, 3 prints the whole batch and 5 skips
  // it.
  int firstAnswer;
  int printed;      // letters handed to the writer
  int lettersLeft;  // letter activities still there
};

// Runs a batch of three letters and two tasks once for each answer.
class ToDoComplete : public ToDoDSTest, public ::testing::WithParamInterface<CompleteCase> {};

TEST_P(ToDoComplete, FirstAnswerDecidesForTheBatchAndTasksAreCompletedAnyway) {
  const CompleteCase &c = GetParam();
  writeLetter(QStringLiteral("Contacts/Thanks.rtf"));
  writeLetter(QStringLiteral("Vendors/Price.rtf"));
  writeLetter(QStringLiteral("Other.rtf"));
  // The three letters name their files in different ways: a backslash and other capitals, a text
  // in front of the path, and a full path.
  activity(1, "N", kStart, 0, 10, "L", "KH", QStringLiteral("Contacts\\THANKS.rtf"));
  activity(2, "N", kStart, 0, 10, "L", "KH", QStringLiteral("Letter to Send: vendors/price.RTF"));
  activity(3, "N", kStart, 0, 10, "L", "KH", letters.filePath(QStringLiteral("Other.rtf")));
  activity(4, "N", kStart, 0, 10, "T");
  activity(5, "N", kStart, 0, 11, "T");
  // A weekly task: completing it posts its next copy, which the walk must leave open.
  db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE activity SET repeatin = :r WHERE code = 5"),
                     {{QStringLiteral("r"), 7}});
  // One expected dialog for three letters: the answer has to carry over to the other two without a
  // second question.
  dialogs.expect(QString::fromLatin1(ToDoPrintOptionKind))
      .answerFields(Ok, {{QStringLiteral("answer"), c.firstAnswer}});
  // The expectation below gives no return value of its own, so it takes this one. True reports the
  // letter as printed, which is what allows its activity to go.
  ON_CALL(documents, ShowWordVendaraProcessor(_, _, _)).WillByDefault(Return(true));
  EXPECT_CALL(documents, ShowWordVendaraProcessor(_, true, true)).Times(c.printed);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  ASSERT_TRUE(m.ForEachSelected(keysOf({1, 2, 3, 4, 5}), ToDoOp::Com));
  dialogs.verify();
  EXPECT_TRUE(m.Skipped().isEmpty()) << m.Skipped().join(QLatin1Char('\n')).toStdString();
  // A printed letter's activity is deleted, not marked completed; a skipped one stays as it was.
  // That is why no letter is found with Completed = 'Y' in either case.
  EXPECT_EQ(rows("ACTIVITY", "TypeID = 'L'"), c.lettersLeft);
  EXPECT_EQ(rows("ACTIVITY", "TypeID = 'L' and Completed = 'Y'"), 0);
  EXPECT_EQ(rows("ACTIVITY", "TypeID = 'T' and Completed = 'Y'"), 2);
  // Seven days after 10 March is 17 March. One open copy must be there, and it must still be open
  // although the batch was completing tasks when it was added.
  EXPECT_EQ(rows("ACTIVITY", "Code <> 4 and Code <> 5 and TypeID = 'T' and Completed = 'N' and Date_ = '2024-03-17'"),
            1);
  // Completing moved the contacts' last contact on.
  EXPECT_EQ(rows("CONTACT", "Code = 11 and LastContact = '2024-03-10'"), 1);
}

// Printing leaves none of the three letters, skipping leaves all three; the two tasks are
// completed either way.
INSTANTIATE_TEST_SUITE_P(Answers, ToDoComplete,
                         ::testing::Values(CompleteCase{"PrintAll", 3, 3, 0}, CompleteCase{"SkipAll", 5, 0, 3}),
                         [](const auto &row) { return std::string(row.param.name); });

// A description as stored in the activity, and whether it leads to a letter that can be printed.
struct LetterCase {
  const char *name;
  const char *description;
  bool found;
};

class ToDoLetterFile : public ToDoDSTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(ToDoLetterFile, ExistingRtfIsOfferedAnythingElseIsReportedAndKept) {
  writeLetter(QStringLiteral("Contacts/Thanks.rtf"));
  writeLetter(QStringLiteral("Contacts/Old.doc"));
  activity(1, "N", kStart, 0, 10, "L", "KH", QString::fromUtf8(GetParam().description));
  if (GetParam().found) {
    dialogs.expect(QString::fromLatin1(ToDoPrintOptionKind)).answerFields(Ok, {{QStringLiteral("answer"), 1}});
    // Expects the path as spelled on disk, so a description in other capitals or with backslashes
    // must be resolved to the real file name.
    EXPECT_CALL(documents,
                ShowWordVendaraProcessor(letters.filePath(QStringLiteral("Contacts/Thanks.rtf")), true, true))
        .WillOnce(Return(true));
  } else {
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Could Not Find Letter:")).answer(Ok);
  }
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  // True even when the letter cannot be found: the message is shown and the batch still counts as
  // finished.
  ASSERT_TRUE(m.ForEachSelected(keysOf({1}), ToDoOp::Com));
  dialogs.verify();
  // The activity is deleted after printing and kept when there was nothing to print.
  EXPECT_EQ(rows("ACTIVITY"), GetParam().found ? 0 : 1);
}

// Old.doc does exist, so that case fails on its extension, not because the file is missing. The
// last description climbs out of the letters folder and must not lead to the letter inside it.
INSTANTIATE_TEST_SUITE_P(Files, ToDoLetterFile,
                         ::testing::Values(LetterCase{"Backslash", "Contacts\\Thanks.rtf", true},
                                           LetterCase{"Slash", "Contacts/Thanks.rtf", true},
                                           LetterCase{"OtherCase", "CONTACTS/thanks.RTF", true},
                                           LetterCase{"LetterToSend", "Send it. Letter to Send: contacts\\thanks.rtf",
                                                      true},
                                           LetterCase{"Missing", "Contacts/Gone.rtf", false},
                                           LetterCase{"WordDocument", "Contacts/Old.doc", false},
                                           LetterCase{"OutOfFolder", "../Contacts/Thanks.rtf", false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ToDoDSTest, WriterThatPrintsNothingKeepsTheLetterActivity) {
  writeLetter(QStringLiteral("A.rtf"));
  activity(1, "N", kStart, 0, 10, "L", "KH", QStringLiteral("A.rtf"));
  dialogs.expect(QString::fromLatin1(ToDoPrintOptionKind)).answerFields(Ok, {{QStringLiteral("answer"), 2}});
  // Answer 2 passes false as the last argument, where answers 1 and 3 pass true. The false that
  // comes back means nothing was printed, so the activity must stay open.
  EXPECT_CALL(documents, ShowWordVendaraProcessor(_, true, false)).WillOnce(Return(false));
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  ASSERT_TRUE(m.ForEachSelected(keysOf({1}), ToDoOp::Com));
  EXPECT_EQ(rows("ACTIVITY", "Code = 1 and Completed = 'N'"), 1);
}

// ---- Deleting with one row refused

TEST_F(ToDoDSTest, BatchDeleteSkipsARowTheDatabaseRefusesAndListsIt) {
  // Four rows, of which three are selected, so the last one shows that the delete keeps to the
  // selection.
  for (int code = 1; code <= 4; ++code)
    activity(code, "N", kStart, 0, 10);
  // The engines differ in trigger syntax: PostgreSQL needs a separate function, while the other
  // branch puts the condition and the refusal in the trigger itself. Both refuse only code 2.
  if (db::aliasConfig(QStringLiteral("KIVO")).kind == db::AliasConfig::Kind::PostgreSQL) {
    ddl(
        QStringLiteral("CREATE FUNCTION todo_refuse_delete() RETURNS trigger AS $$ BEGIN "
                       "IF OLD.code = 2 THEN RAISE EXCEPTION 'row is kept'; END IF; RETURN OLD; END "
                       "$$ LANGUAGE plpgsql"));
    ddl(
        QStringLiteral("CREATE TRIGGER todo_refuse BEFORE DELETE ON activity FOR EACH ROW "
                       "EXECUTE FUNCTION todo_refuse_delete()"));
  } else {
    ddl(
        QStringLiteral("CREATE TRIGGER todo_refuse BEFORE DELETE ON activity WHEN OLD.code = 2 "
                       "BEGIN SELECT RAISE(ABORT, 'row is kept'); END"));
  }
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  test::RecordingProgress progress;
  // A refused row does not stop the batch or turn the result to false; it is only listed in
  // Skipped().
  ASSERT_TRUE(m.ForEachSelected(keysOf({1, 2, 3}), ToDoOp::Del, {}, nullptr, progress));
  // Row 2 was refused and row 4 was never selected. Row 3 is gone, so the refusal did not undo or
  // block the deletes around it.
  EXPECT_EQ(codes(m), (QList<int>{2, 4}));
  ASSERT_EQ(m.Skipped().size(), 1);
  EXPECT_TRUE(m.Skipped().first().contains(QStringLiteral("Task 2"))) << m.Skipped().first().toStdString();
  // Every row is reported, the refused one too.
  EXPECT_EQ(progress.reports, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // The grid must be listening again after the batch, even though one delete failed on the way.
  EXPECT_FALSE(m.Activity.controlsDisabled());
}

// A cancel is heard before the next activity: the one in hand is whole, the rest untouched.
TEST_F(ToDoDSTest, BatchCompleteStopsAtACancelLeavingTheRestAsTheyWere) {
  for (int code = 1; code <= 3; ++code)
    activity(code, "N", kStart, 0, 10);
  T__dmToDo &m = Create_dmToDo();
  m.ApplyFilter({false, QString(), false, QString()});
  m.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Today, kStart, false));
  // The argument makes the progress cancel after one activity is done, as the two reports below
  // show: 0 of 3, then 1 of 3.
  test::RecordingProgress progress(1);
  // False tells a cancelled batch from a finished one with skipped rows, which returns true.
  EXPECT_FALSE(m.ForEachSelected(keysOf({1, 2, 3}), ToDoOp::Com, {}, nullptr, progress));
  // From the last selected to the first: only 3 went through.
  EXPECT_EQ(rows("ACTIVITY", "Code = 3 and Completed = 'Y'"), 1);
  EXPECT_EQ(rows("ACTIVITY", "Completed = 'N'"), 2);
  EXPECT_EQ(progress.reports, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}}));
  EXPECT_FALSE(m.Activity.controlsDisabled());
}

TEST_F(ToDoDSTest, OldestUncompletedCountsBlankCompletedAndIgnoresUndatedAndDone) {
  // With no activities at all the result is an invalid date.
  EXPECT_FALSE(T__dmToDo::OldestUncompletedActivityDate().isValid());
  activity(1, "Y", QDate(2020, 1, 1), 0, 10);
  activity(2, "N", QDate(2024, 5, 1), 0, 10);
  activity(3, "N", QDate(), 0, 10);
  // The 2020 row is older but done, and the undated one has nothing to compare, which leaves 1 May
  // 2024.
  EXPECT_EQ(T__dmToDo::OldestUncompletedActivityDate(), QDate(2024, 5, 1));
  // Completed was never set, which counts as not completed, so this older date takes over.
  activity(4, nullptr, QDate(2023, 2, 2), 0, 10);
  EXPECT_EQ(T__dmToDo::OldestUncompletedActivityDate(), QDate(2023, 2, 2));
}

}  // namespace todods_test
