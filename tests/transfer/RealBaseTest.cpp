// RealBase's contacts: the Access reader on real Access 2000 files, the Contacts mapping on rows
// given here, and a second read that adds no contact.
#include "TransferFixture.h"

#include "transfer/AccessTable.h"
#include "transfer/RealBaseFiles.h"

#include "db/ModuleLoader.h"

#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace kivo::test {
namespace {

// The two tests that read real databases take them from this absolute folder, so they fail
// wherever it is not present. The mapping and parsing tests below build their rows in memory and
// do not need it.
const QString kMdbReference = QStringLiteral("/work/shared/reference/mdb");

// Each cell is compared as text, whatever the column's type, because the reader hands back one
// string list per row. The two databases between them cover numbers, dates, a memo, a yes/no
// column, a character beyond ASCII and a null.
TEST(AccessTableRead, ReadsTheReferenceDatabasesValueByValue) {
  const QString users = kMdbReference + QStringLiteral("/fixedTextTestV2000.mdb");
  QStringList tables;
  QString error;
  ASSERT_TRUE(AccessTableNames(users, tables, error)) << error.toStdString();
  EXPECT_EQ(tables, QStringList{"users"});
  AccessTable t;
  // The table was listed as "users" and is asked for as "USERS": table names match in any case.
  ASSERT_TRUE(ReadAccessTable(users, QStringLiteral("USERS"), t, error)) << error.toStdString();
  EXPECT_EQ(t.columns, (QStringList{"i_user_id", "c_user_login", "c_user_pwd", "c_user_session", "c_user_name",
                                    "i_user_flags", "i_user_type", "i_user_merch", "c_flag_", "d_stamp_"}));
  ASSERT_EQ(t.rows.size(), 2);
  // Numbers come without grouping, dates as year-month-day with the time, and a cell holding one
  // blank keeps it instead of being trimmed to nothing.
  EXPECT_EQ(t.rows[0],
            (QStringList{"1", "CORE USER", " ", "-1", "Core User", "1", "16408", "-1", "N", "2009-11-05 23:41:28"}));
  EXPECT_EQ(t.rows[1], (QStringList{"2", "admin", "X03MO1qnZdYdgyfeuILPmQ==", "-1", "Admin User", "1", "81928", "120",
                                    "N", "2009-10-22 03:57:13"}));
  // Column names match in any case too, and the index counts from 0: c_user_name is the fifth
  // column, so 4.
  EXPECT_EQ(t.column(QStringLiteral("C_USER_NAME")), 4);

  const QString projects = kMdbReference + QStringLiteral("/test2V2000.mdb");
  ASSERT_TRUE(ReadAccessTable(projects, QStringLiteral("MSP_PROJECTS"), t, error)) << error.toStdString();
  // The same AccessTable held two rows of users before this read. One row now means that a read
  // replaces what the table held and does not append to it.
  ASSERT_EQ(t.rows.size(), 1);
  // Captures t by reference, so it looks in whatever table t holds at the call. QList's value()
  // gives an empty string for an index outside the row, so an expectation on such a column fails
  // without ending the test program.
  const auto v = [&](const char *column) { return t.rows[0].value(t.column(QLatin1String(column))); };
  EXPECT_EQ(v("PROJ_NAME"), QStringLiteral("Project1"));
  // A memo longer than a text column, whole.
  EXPECT_TRUE(v("PROJ_PROP_AUTHOR").startsWith(QStringLiteral("Jon Iles this is a a vawesrasoih")));
  // The start alone would also match a memo that was cut short; only the end shows that all of it
  // arrived.
  EXPECT_TRUE(v("PROJ_PROP_AUTHOR")
                  .endsWith(QStringLiteral("lkasjdf lkjaskldfj lkas dlk lkjsjdfkl; aslkdf "
                                           "lkasjkldjf lka skldf lka sdkjfl;kasjd falksjdfljaslkdjf "
                                           "laskjdfk jalskjd flkj aslkdjflkjkjasljdflkjas jf;lkasjd "
                                           "fjkas dasdf asd fasdf asdf asdmhf lksaiyudfoi "
                                           "jasodfj902384jsdf9 aw90se fisajldkfj lkasj dlkfslkd "
                                           "jflksjadf as")));
  EXPECT_EQ(v("PROJ_OPT_CURRENCY_SYMBOL"), QStringLiteral("\u00A3")) << "the pound sign decoded";
  EXPECT_EQ(v("PROJ_OPT_CALC_ACT_COSTS"), QStringLiteral("1")) << "a yes/no column";
  EXPECT_EQ(v("PROJ_PROP_COMPANY"), QStringLiteral("T"));
  EXPECT_EQ(v("PROJ_OPT_CURRENCY_DIGITS"), QStringLiteral("2"));
  EXPECT_EQ(v("PROJ_OPT_NEW_ARE_EFFORT_DRIVEN"), QStringLiteral("1"));
  EXPECT_EQ(v("PROJ_OPT_MINUTES_PER_DAY"), QStringLiteral("480"));
  EXPECT_EQ(v("PROJ_INFO_CURRENT_DATE"), QStringLiteral("2006-02-03 08:00:00"));
  EXPECT_EQ(v("PROJ_DATA_SOURCE"), QStringLiteral("Z:\\temp\\Project1.mpd"));
  // The nulls run parallel to the rows, as nulls[row][column]. They are what tells a null cell
  // from one holding empty text, since both read as an empty string.
  const int category = t.column(QStringLiteral("PROJ_PROP_CATEGORY"));
  EXPECT_TRUE(t.nulls[0][category]);
  EXPECT_FALSE(t.nulls[0][t.column(QStringLiteral("PROJ_NAME"))]);
}

// Three failures that a user has to tell apart: a good database without the table, a file that is
// no database, and no file at all. The same error string serves all three calls, so each must put
// its own message there.
TEST(AccessTableRead, MissingTablesAndFilesThatAreNoDatabaseAreNamed) {
  AccessTable t;
  QString error;
  EXPECT_FALSE(
      ReadAccessTable(kMdbReference + QStringLiteral("/test2V2000.mdb"), QStringLiteral("Contacts"), t, error));
  EXPECT_TRUE(error.contains(QStringLiteral("has no table Contacts"))) << error.toStdString();
  QTemporaryDir dir;
  const QString notMdb = dir.filePath(QStringLiteral("DATABAND.MDB"));
  QFile f(notMdb);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));
  // Closing flushes the buffered bytes to disk before the reader opens the file by its path.
  f.close();
  EXPECT_FALSE(ReadAccessTable(notMdb, QStringLiteral("Contacts"), t, error));
  EXPECT_TRUE(error.contains(QStringLiteral("cannot be read as an Access database"))) << error.toStdString();
  EXPECT_FALSE(ReadAccessTable(dir.filePath(QStringLiteral("gone.mdb")), QStringLiteral("Contacts"), t, error));
  EXPECT_TRUE(error.contains(QStringLiteral("does not exist"))) << error.toStdString();
}

// Without the module that brings libmdb the reader says so, naming it, for the tables' names and
// a table's rows alike; found again, the same database reads.
TEST(AccessTableRead, WithoutTheAccessModuleReadingNamesIt) {
  const QString users = kMdbReference + QStringLiteral("/fixedTextTestV2000.mdb");
  QTemporaryDir nowhere;
  // An empty folder as the only place to look makes the module impossible to find. The setting
  // does not end with this test's scope, hence the guard on the next line.
  SetOnDemandModuleFolders({nowhere.path()});
  // An empty list brings the usual folders back. The guard does it if the test is left early, so
  // that later tests do not go on looking in the empty folder.
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  const QString missing = users + QStringLiteral(" cannot be read: The module kivo_access is not installed.");
  // Filled beforehand to show that a failed call empties its output; otherwise a caller could take
  // old names for the file's own. The row put into t below serves the same check.
  QStringList tables{QStringLiteral("left from before")};
  QString error;
  EXPECT_FALSE(AccessTableNames(users, tables, error));
  EXPECT_EQ(error, missing);
  EXPECT_TRUE(tables.isEmpty());
  AccessTable t;
  t.rows << QStringList{QStringLiteral("left from before")};
  EXPECT_FALSE(ReadAccessTable(users, QStringLiteral("USERS"), t, error));
  EXPECT_EQ(error, missing);
  EXPECT_TRUE(t.rows.isEmpty() && t.columns.isEmpty());

  // The folders are put back here by hand because the last read needs them, so the guard is
  // dismissed first. That read succeeds after two failed ones in the same process, which means
  // that a failed search for the module must not be remembered.
  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  ASSERT_TRUE(ReadAccessTable(users, QStringLiteral("USERS"), t, error)) << error.toStdString();
  EXPECT_FALSE(t.rows.isEmpty());
}

// A Contacts table as RealBase keeps it, with the rows given.
AccessTable realBaseTable(const QList<QMap<QString, QString>> &rows) {
  // The columns come from the mapping's own list, so a table made here has the columns it asks
  // for. A row gets an empty string for each column its map leaves out, and a key that is not in
  // the list is dropped without a word, so a misspelt key shows up only as a missing value. The
  // nulls are not filled.
  AccessTable t;
  t.columns = RealBaseContactColumns();
  for (const auto &values : rows) {
    QStringList row;
    for (const QString &c : t.columns)
      row << values.value(c);
    t.rows << row;
  }
  return t;
}

TEST(RealBaseContactsMap, PricesNamesAndPhones) {
  // An upper price of 9999999 does not count: 300000 with it stays 300000, and 0 with it gives no
  // price. With two usable limits the price is their middle, so 300000 and 400001 make 350000.5,
  // which comes out as 350000. A lower price of 0 leaves the upper one alone.
  EXPECT_EQ(RealBaseContactPrice(300000, 9999999), QStringLiteral("300000"));
  EXPECT_EQ(RealBaseContactPrice(300000, 400001), QStringLiteral("350000"));
  EXPECT_EQ(RealBaseContactPrice(0, 450000), QStringLiteral("450000"));
  EXPECT_EQ(RealBaseContactPrice(0, 9999999), QString());
  EXPECT_EQ(RealBaseContactPrice(0, 0), QString());

  // One person, one company without a surname, and one row with neither. In the first the house
  // number has a column of its own; in the second it stands in front of the street name.
  const AccessTable t = realBaseTable({
      {{"Selection Name", "Ng"},
       {"First Name", "Ann"},
       {"Title", "Ms"},
       {"Address Line 1a", "12"},
       {"Address Line 1b", "Hill Road"},
       {"Phone No", ""},
       {"mobile", "021 1"},
       {"PhoneHm", "09 2"},
       {"Staff Code", "jb"},
       {"MinBeds", "3"},
       {"PriceFrom", "300000"},
       {"PriceTo", "9999999"},
       {"Email", "ann@example.com"},
       {"ContactIDCode", "RB17"},
       {"Notes", "Line one\nLine two"}},
      {{"Company Name", "Acme Ltd"},
       {"Address Line 1b", "7 Bay Road"},
       {"Phone No", "09 3"},
       {"mobile", "021 9"},
       {"MinBeds", "three"},
       {"ContactIDCode", "RB18"}},
      {{"Contact Name", "Nobody"}},
  });
  const ContactImportFile f = RealBaseContacts(t, QStringLiteral("DATABAND.MDB"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  // Three rows go in and two records come out. The row that cannot be used is reported as a
  // problem, while the file as a whole stays ok.
  ASSERT_EQ(f.records.size(), 2);
  EXPECT_EQ(f.problems.size(), 1) << "a row with neither surname nor company";
  const auto &a = f.records[0].values;
  EXPECT_EQ(a["Surname"], QStringLiteral("Ng"));
  EXPECT_EQ(a["Greeting"], QStringLiteral("Ann"));
  EXPECT_EQ(a["Tit_Init"], QStringLiteral("Ms"));
  EXPECT_EQ(a["StNo"], QStringLiteral("12"));
  EXPECT_EQ(a["Street"], QStringLiteral("Hill Road"));
  // Phone No is empty, so the mobile moves up to Ph1 with type M and the home phone follows as Ph2
  // with type H. No gap is left, and the third type is not set at all.
  EXPECT_EQ(a["Ph1"], QStringLiteral("021 1"));
  EXPECT_EQ(a["Ph1Type"], QStringLiteral("M"));
  EXPECT_EQ(a["Ph2Type"], QStringLiteral("H"));
  EXPECT_FALSE(a.contains("Ph3Type"));
  // The staff code was given as "jb"; it is upper-cased on the way.
  EXPECT_EQ(a["Sper"], QStringLiteral("JB"));
  EXPECT_EQ(a["Bedrooms"], QStringLiteral("3"));
  EXPECT_EQ(a["Price"], QStringLiteral("300000"));
  EXPECT_EQ(a["ExtraComments"], QStringLiteral("Line one\nLine two"));
  EXPECT_EQ(f.records[0].linkCode, QStringLiteral("RB17"));
  const auto &b = f.records[1].values;
  EXPECT_EQ(b["Surname"], QStringLiteral("Acme Ltd")) << "no surname: the company's name";
  EXPECT_EQ(b["StNo"], QStringLiteral("7"));
  EXPECT_EQ(b["Street"], QStringLiteral("Bay Road"));
  EXPECT_EQ(b["Ph1"], QStringLiteral("09 3")) << "the mobile only when there is no phone";
  // "three" is no number, so it is kept as the bedroom comment and Bedrooms stays unset, where the
  // first row's "3" went to Bedrooms.
  EXPECT_EQ(b["BedCmt"], QStringLiteral("three"));
  EXPECT_FALSE(b.contains("Bedrooms"));

  // Only the heading is renamed; the cells and the number of columns stay as they were. A missing
  // column refuses the whole file, unlike a bad row, and the message quotes the column's name.
  AccessTable missing = t;
  missing.columns[missing.column(QStringLiteral("ContactIDCode"))] = QStringLiteral("ContactID");
  const ContactImportFile refused = RealBaseContacts(missing, QStringLiteral("DATABAND.MDB"));
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error.contains(QStringLiteral("\"ContactIDCode\""))) << refused.error.toStdString();
}

// Adds nothing to ReadInTest; the name of its own lets these tests be listed and filtered as a
// group.
class RealBaseContactsTest : public ReadInTest {};

TEST_F(RealBaseContactsTest, ReadTwiceAddsNoContactAndLeavesAnotherSalespersonsContact) {
  // The reader is salesperson KH and does not act as the office, which makes ZZ, set further down,
  // another salesperson.
  TPermission *p = UserPermission();
  p->SperCode = QStringLiteral("KH");
  p->ActingAsOffice = false;
  const AccessTable t = realBaseTable({
      {{"Selection Name", "Ng"}, {"First Name", "Ann"}, {"Staff Code", "KH"}, {"ContactIDCode", "RB17"}},
      {{"Selection Name", "Lee"}, {"Staff Code", "KH"}, {"ContactIDCode", "RB18"}},
  });
  const ContactImportFile f = RealBaseContacts(t, QStringLiteral("DATABAND.MDB"));
  ASSERT_TRUE(f.ok());
  const int before = rows(QStringLiteral("CONTACT"));
  // Both runs expect the same count: the first adds two contacts, the second must find them again.
  // Each run has a new log, record writer and contact writer, as separate reads would, while
  // Create_dmRead gives back the one module of the program.
  for (int run = 0; run < 2; ++run) {
    TReadInLog log(QStringLiteral("RealBase"));
    T__dmRead &dm = Create_dmRead();
    TReadInRecords records(dm, log);
    TContactImportWriter writer(dm, log);
    for (const ContactImportRecord &r : f.records)
      EXPECT_TRUE(records.Write(r.place, [&] { writer.Write(r); })) << log.Text().toStdString();
    EXPECT_EQ(rows(QStringLiteral("CONTACT")), before + 2) << log.Text().toStdString();
  }
  // Lee becomes another salesperson's; the next read leaves Lee alone and says so.
  {
    // The change goes through a dataset of its own, not the module's, and has to be posted before
    // the next read. The contact is found by LinkCode, which is where ContactIDCode was stored.
    db::Table c(QStringLiteral("CONTACT"));
    c.open();
    ASSERT_TRUE(c.locate(QStringLiteral("LinkCode"), QStringLiteral("RB18")));
    ASSERT_TRUE(c.edit());
    c.field("Sper").setAsString(QStringLiteral("ZZ"));
    c.field("Greeting").setAsString(QStringLiteral("Kept"));
    ASSERT_TRUE(c.post());
  }
  TReadInLog log(QStringLiteral("RealBase"));
  T__dmRead &dm = Create_dmRead();
  TReadInRecords records(dm, log);
  TContactImportWriter writer(dm, log);
  for (const ContactImportRecord &r : f.records)
    records.Write(r.place, [&] { writer.Write(r); });
  // The count is checked again because Lee must not come in a second time as a new contact when
  // the existing one may not be changed.
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), before + 2);
  EXPECT_TRUE(log.Text().contains(QStringLiteral("belongs to salesperson ZZ"))) << log.Text().toStdString();
}

// ---- Listings

// RealBase's export in the client data set's XML form: names that are no XML names carry an
// XML-safe attrname and their own fieldname.
QByteArray realBasePacket(const QList<QMap<QString, QString>> &rows) {
  // The second text is more than a type. It is put between the quotes of fieldtype, so string"
  // WIDTH="12 closes that attribute and opens the next, giving fieldtype="string" WIDTH="12". It
  // must therefore go in unescaped, while the field name is escaped.
  const QList<std::pair<QString, QString>> fields = {{"REF#", "string\" WIDTH=\"12"},
                                                     {"ROAD NO", "string\" WIDTH=\"10"},
                                                     {"ROAD NAME", "string\" WIDTH=\"30"},
                                                     {"SUBURB", "string\" WIDTH=\"30"},
                                                     {"PRICE", "r8"},
                                                     {"VENDOR SURNAME", "string\" WIDTH=\"30"},
                                                     {"VENDOR TITLE", "string\" WIDTH=\"10"},
                                                     {"VENDOR INITIALS", "string\" WIDTH=\"10"},
                                                     {"VENDOR PHONE (PVT)", "string\" WIDTH=\"20"},
                                                     {"ST", "string\" WIDTH=\"2"},
                                                     {"L/DATE", "date"},
                                                     {"AGENCY", "string\" WIDTH=\"10"},
                                                     {"REP", "string\" WIDTH=\"4"},
                                                     {"LV", "string\" WIDTH=\"10"},
                                                     {"BEDRMS", "string\" WIDTH=\"4"},
                                                     {"ENSUITE", "string\" WIDTH=\"4"},
                                                     {"D/W", "string\" WIDTH=\"2"},
                                                     {"ADVERT", "bin.hex\" SUBTYPE=\"Text"},
                                                     {"LEASE_FREE", "string\" WIDTH=\"2"},
                                                     {"DATE/SOLD", "string\" WIDTH=\"20"},
                                                     {"@", "i4"},
                                                     {"SOLD BY", "string\" WIDTH=\"4"}};
  QByteArray xml = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  // Turns every character other than a letter, digit or underscore into an underscore and puts F
  // in front: "L/DATE" becomes FL_DATE and "@" becomes F_. Two names that differ only in such
  // characters would get the same attribute, so a field added to the list must not clash with one
  // already there.
  const auto attr = [](const QString &name) -> QString {
    QString a = name;
    for (QChar &c : a)
      if (!c.isLetterOrNumber() && c != u'_')
        c = u'_';
    return QStringLiteral("F") + a;
  };
  for (const auto &[name, type] : fields)
    xml += QStringLiteral("<FIELD fieldname=\"%1\" attrname=\"%2\" fieldtype=\"%3\"/>")
               .arg(name.toHtmlEscaped(), attr(name), type)
               .toUtf8();
  xml += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const auto &row : rows) {
    xml += "<ROW";
    // Only the columns given for a row are written; the others are missing from the ROW element,
    // not empty. The attribute name comes from the same function as in the field list, which is
    // what ties a value to its field. A key that is not in that list would have no FIELD to belong
    // to.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
      xml += QStringLiteral(" %1=\"%2\"").arg(attr(it.key()), it.value().toHtmlEscaped()).toUtf8();
    xml += "/>";
  }
  xml += "</ROWDATA></DATAPACKET>";
  return xml;
}

// The first row carries a listing with its vendor and advert, the second a sale. Both go through
// the default options first and then, from the same packet, through changed ones.
TEST(RealBaseListingsParse, ColumnsToListingValues) {
  const QByteArray packet = realBasePacket({
      {{"REF#", "rb12"},
       {"ROAD NO", "4"},
       {"ROAD NAME", "Rata St"},
       {"SUBURB", "Epsom"},
       {"PRICE", "550000"},
       {"VENDOR SURNAME", "Smith"},
       {"VENDOR TITLE", "Mr"},
       {"VENDOR INITIALS", "J"},
       {"VENDOR PHONE (PVT)", "09 1"},
       {"ST", "A"},
       {"L/DATE", "20240301"},
       {"AGENCY", "Tender"},
       {"REP", "JB"},
       {"LV", "abc"},
       {"BEDRMS", "4"},
       {"ENSUITE", "Y"},
       {"D/W", "y"},
       {"ADVERT", "Lovely home"},
       {"LEASE_FREE", "XL"}},
      {{"REF#", "RB13"}, {"AGENCY", "I"}, {"ST", "S"}, {"DATE/SOLD", "5/02/2024"}, {"@", "610000"}, {"SOLD BY", "KH"}},
  });
  ListingImportFile f = ParseRealBaseListings(packet, QStringLiteral("RealBaseTransfer.cds"), {});
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 2);
  const ListingImportRecord &a = f.records[0];
  EXPECT_EQ(a.ref, QStringLiteral("RB12")) << "the reference upper-cased";
  EXPECT_EQ(a.propertyIfNew["Street"], QStringLiteral("Rata St")) << "\"Don't overwrite Address\" is on by default";
  // An address under propertyIfNew must not stand under property as well, or the setting that
  // keeps addresses would have no effect.
  EXPECT_FALSE(a.property.contains("Street"));
  EXPECT_EQ(a.listing["CurrPrice"].toDouble(), 550000.0);
  EXPECT_EQ(a.listing["ListDate"].toDate(), QDate(2024, 3, 1));
  EXPECT_EQ(a.listing["ListType"], QStringLiteral("TEN"));
  EXPECT_EQ(a.listing["Bedrooms"].toInt(), 4);
  // A lower-case "y" counts as yes.
  EXPECT_EQ(a.listing["Chattels"], QStringLiteral("DW"));
  EXPECT_EQ(a.vendor["Tit_Init"], QStringLiteral("Mr J"));
  EXPECT_EQ(a.vendor["Ph1Type"], QStringLiteral("H"));
  EXPECT_EQ(a.property["Tenure"], QStringLiteral("C"));
  EXPECT_EQ(a.advert["Text"], QStringLiteral("Lovely home"));
  EXPECT_EQ(a.advert["Features"], QStringLiteral("Ensuite"));
  // A value that is no number is left out and noted under the listing's reference; the record
  // itself is still made.
  EXPECT_FALSE(a.property.contains("LV"));
  EXPECT_TRUE(a.notes.join('|').contains(QStringLiteral("RB12: LV: \"abc\" is not a number")));
  const ListingImportRecord &b = f.records[1];
  EXPECT_FALSE(b.listing.contains("ListType")) << "agency I is not known";
  EXPECT_TRUE(b.hasSale);
  EXPECT_EQ(b.salePrice, 610000);
  // The day comes first and may have one digit: "5/02/2024" is 5 February.
  EXPECT_EQ(b.saleDate, QDate(2024, 2, 5));
  EXPECT_EQ(b.saleSeller, QStringLiteral("KH"));

  RealBaseListingOptions o;
  o.keepAddresses = false;
  o.keepAdverts = true;
  // Assigning to f replaces its records, so the references a and b no longer point at anything
  // valid; the checks after this go through f.records. With both options turned round, the street
  // moves to property and the advert's text is left out.
  f = ParseRealBaseListings(packet, QStringLiteral("RealBaseTransfer.cds"), o);
  EXPECT_EQ(f.records[0].property["Street"], QStringLiteral("Rata St"));
  EXPECT_FALSE(f.records[0].advert.contains("Text"));
}

TEST(RealBaseListingsParse, BinaryAndBrokenExportsAreRefused) {
  const struct {
    const char *name;
    // The binary case passes its length of 8 because the bytes contain zeros, at the first of
    // which a plain C string would end.
    QByteArray bytes;
    const char *error;
  } cases[] = {
      {"binary", QByteArray("\x96\x19\xE0\xBD\x01\x00\x00\x00", 8), "binary form"},
      {"no REF#",
       "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
       "<FIELD attrname=\"X\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>",
       "no REF# column"},
      {"cut short", realBasePacket({{{"REF#", "A"}}}).left(200), "RealBaseTransfer.cds"},
  };
  // Each error need only contain the given piece of text. The export cut at 200 bytes ends inside
  // its second FIELD, after REF# has been declared, so it is refused for the broken XML and not
  // for a missing column; its message has to name the file.
  for (const auto &c : cases) {
    const ListingImportFile f = ParseRealBaseListings(c.bytes, QStringLiteral("RealBaseTransfer.cds"), {});
    EXPECT_FALSE(f.ok()) << c.name;
    EXPECT_TRUE(f.error.contains(QLatin1String(c.error))) << c.name << ": " << f.error.toStdString();
  }
}

class RealBaseListingsTest : public ReadInTest {};

// The reference is given in lower case and the parser upper-cases it, so the second run has to
// recognise the listing the first one stored.
TEST_F(RealBaseListingsTest, ReadTwiceMakesOneListingAndOneSaleFindingTheReferenceInAnyCase) {
  const QByteArray packet = realBasePacket({
      {{"REF#", "rb20"},
       {"ROAD NAME", "Rata Street"},
       {"ST", "S"},
       {"DATE/SOLD", "05/02/2024"},
       {"@", "610000"},
       {"SOLD BY", "KH"}},
  });
  const ListingImportFile f = ParseRealBaseListings(packet, QStringLiteral("RealBaseTransfer.cds"), {});
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  for (int run = 0; run < 2; ++run) {
    TReadInLog log(QStringLiteral("RealBase"));
    TListingImportWriter writer(Create_dmRead(), log, {});
    for (const ListingImportRecord &r : f.records)
      EXPECT_TRUE(writer.Import(r)) << log.Text().toStdString();
    // Finish comes once, after the last record of a run, and the sales are counted after it. The
    // second run reports success too, but creates no sale because the first run's is already
    // there.
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(writer.SalesCreated(), run == 0 ? 1 : 0);
  }
  // These are whole counts, not differences from a count taken before, so the test relies on both
  // tables being empty when it starts.
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 1);
  EXPECT_EQ(rows(QStringLiteral("SALES")), 1);
  db::Table sales(QStringLiteral("SALES"));
  sales.open();
  // The one sale is the current row once the table is open, so no locate is needed.
  EXPECT_EQ(sales.field("SoldBy").asString(), QStringLiteral("KH"));
}

}  // namespace
}  // namespace kivo::test
