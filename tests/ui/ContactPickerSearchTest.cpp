// The contact picker's search on a data folder as a first start makes it: the search index the
// schema code keeps (made for a new folder, by the upgrade for an older one, kept up as contacts
// are added, changed and deleted) never changes what a search lists: every text, in every
// ordering column, lists what the whole list read and compared row by row lists (case, accents,
// quotes, "%" and "_" as typed). Typing searches once per pause: keys typed quickly cost one
// search, OK or Enter right after typing act on the rows of what was typed, and more text typed
// over a list held whole narrows it without reading.
#include "data/contacts/ContactPickerList.h"
#include "ui/NewContactLookup.h"

#include "TestDatabase.h"
#include "WhenShown.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/schema/ContactSearch.h"
#include "common/schema/Tables.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/StatementCount.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

using kivo::ContactLookupFilter;
using kivo::ContactPickerList;
namespace db = kivo::db;

// Names as offices type them: case, accents, quotes, wildcards, a double quote, blanks.
const QStringList kSearchNames{
    QStringLiteral("Smith"),       QStringLiteral("SMITHERS"),     QStringLiteral("Smíth"),
    QStringLiteral("Müller"),      QStringLiteral("MÜLLER-Jones"), QStringLiteral("O'Brien"),
    QStringLiteral("100% Homes"),  QStringLiteral("Best_Buy"),     QStringLiteral("Bestxbuy"),
    QStringLiteral("Ōtaki Trust"), QStringLiteral("Éclair"),       QStringLiteral("eclair"),
    QStringLiteral("Say \"Hi\""),  QStringLiteral("de la Cruz"),   QStringLiteral("İnce"),
    QStringLiteral("Wilson"),      QStringLiteral("Wilkins"),      QStringLiteral("Zebedee")};

class ContactPickerSearch : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
    kivo::resetKivoIni();
    kivo::test::freshDataTables();
  }
  void TearDown() override {
    delete kivo::fContactLookup.data();
    kivo::resetKivoIni();
    qunsetenv("KIVO_CONFIG_DIR");
  }

  static void addContact(int code, const QString &surname, int i) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    ASSERT_TRUE(t.append());
    t.field("Code").setAsInteger(code);
    if (!surname.isNull())
      t.field("Surname").setAsString(surname);
    t.field("Greeting").setAsString(i % 4 ? QStringLiteral("Dear ") + surname : QString());
    t.field("Street").setAsString(QStringLiteral("%1 Kauri_Road %2%").arg(i % 300).arg(i % 7));
    t.field("EMail").setAsString(i % 3 ? QStringLiteral("p%1@Example.NZ").arg(i) : QString());
    t.field("LinkCode").setAsString(QStringLiteral("L'%1").arg(i));
    t.field("Sper").setAsString(i % 2 ? QStringLiteral("AB") : QStringLiteral("CD"));
    ASSERT_TRUE(t.post());
  }
  // Every name many times over, some surnames blank: more contacts than a window holds.
  static void addContacts(int count = 320) {
    for (int i = 0; i < count; ++i)
      addContact(100 + i, i % 37 == 0 ? QString() : kSearchNames[i % kSearchNames.size()] + QString::number(i % 5), i);
  }

  // The old way: every contact read whole, each row compared in memory.
  static QList<int> wholeRead(const QString &order, const ContactLookupFilter &rule) {
    db::Query q;
    q.setSql(kivo::ContactLookupSql(order).sql);
    q.open();
    QList<int> out;
    for (q.first(); !q.eof(); q.next())
      if (rule.accepts(q.field(QStringLiteral("Lower") + order).asString(), q.field("EMail").asString(),
                       q.field("Sper").asString()))
        out << q.field("Code").asInteger();
    return out;
  }
  static QList<int> listed(db::Query &list) {
    QList<int> out;
    for (list.first(); !list.eof(); list.next())
      out << list.field("Code").asInteger();
    return out;
  }
  static QList<int> searched(const QString &order, const ContactLookupFilter &rule) {
    ContactPickerList list;
    list.setOrderField(order);
    list.setRule(rule);
    list.open();
    return listed(list);
  }
  static ContactLookupFilter containing(const QString &text) {
    return ContactLookupFilter{true, text.toLower(), false, QStringLiteral("O")};
  }
  static qint64 contactsIndexed() {
    db::Query q;
    q.setSql(QStringLiteral("select count(*) as N from ") + QString(kivo::schema::kContactSearchTable));
    q.open();
    return q.field("N").value().toLongLong();
  }
  static bool sqlite() { return db::engineOf(QStringLiteral("KIVO")) == db::Engine::SQLite; }
  // PostgreSQL: this schema's indexes, "table.index" to their definitions. Only this schema's are
  // made into text (other tests' schemas may be dropped meanwhile).
  static QMap<QString, QString> ownIndexes() {
    QSqlQuery q(db::connection(QStringLiteral("KIVO")));
    EXPECT_TRUE(q.exec(QStringLiteral(
        "select name, pg_get_indexdef(oid) from (select t.relname || '.' || i.relname as name, i.oid from "
        "pg_index x join pg_class i on i.oid = x.indexrelid join pg_class t on t.oid = x.indrelid join "
        "pg_namespace n on n.oid = t.relnamespace where n.nspname = current_schema() offset 0) own")))
        << q.lastError().text().toStdString();
    QMap<QString, QString> out;
    while (q.next())
      out.insert(q.value(0).toString(), q.value(1).toString());
    return out;
  }
  static QStringList trigramIndexes() {
    QStringList out;
    const QMap<QString, QString> all = ownIndexes();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
      if (it.value().contains(QLatin1String("gin_trgm_ops")))
        out << it.key();
    return out;
  }

  QTemporaryDir config;
};

// ---- The index

TEST_F(ContactPickerSearch, ANewDataFolderHasTheIndexOnItsContacts) {
  const QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  QSqlQuery q(kivo);
  if (sqlite()) {
    ASSERT_TRUE(
        q.exec(QStringLiteral("select name from sqlite_master where name like 'kivo\\_search\\_contact%' "
                              "escape '\\' and type in ('table', 'trigger') order by name")));
    QStringList names;
    while (q.next())
      names << q.value(0).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("kivo_search_contact"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("kivo_search_contact_ai"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("kivo_search_contact_au"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("kivo_search_contact_ad"))) << names.join(u',').toStdString();
    // The phone search's own table and triggers.
    for (const char *name : {"kivo_search_contact_phone", "kivo_search_contact_phone_ai",
                             "kivo_search_contact_phone_au", "kivo_search_contact_phone_ad"})
      EXPECT_TRUE(names.contains(QLatin1String(name))) << name << ": " << names.join(u',').toStdString();
  } else {
    // On the narrow table of texts; on CONTACT's wide rows only the phone search's, of its own column.
    const QStringList trigrams = trigramIndexes();
    EXPECT_EQ(trigrams.filter(QRegularExpression(QStringLiteral("^kivo_search_contact_text\\."))).size(),
              kivo::schema::contactSearchFields().size())
        << trigrams.join(u',').toStdString();
    EXPECT_EQ(trigrams.filter(QRegularExpression(QStringLiteral("^contact\\."))),
              QStringList{QStringLiteral("contact.contact__search_phonesearch")})
        << trigrams.join(u',').toStdString();
    EXPECT_EQ(trigrams.size(), kivo::schema::contactSearchFields().size() + 1) << trigrams.join(u',').toStdString();
  }
  EXPECT_TRUE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
  EXPECT_GE(db::schemaVersion(QStringLiteral("KIVO")), 10);
  // The layer's verify and KivoUtil's table list never meet its tables.
  for (const QString &t : db::liveTableNames(QStringLiteral("KIVO")))
    EXPECT_FALSE(t.startsWith(QLatin1String("kivo_search"))) << t.toStdString();
}

// The index follows every write to CONTACT, and the searches list what a whole read lists.
TEST_F(ContactPickerSearch, ContactsAddedChangedAndDeletedAreFoundAsTheyNowAre) {
  addContacts(40);
  db::Table t(QStringLiteral("CONTACT"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 101));
  t.edit();
  t.field("Surname").setAsString(QStringLiteral("Quixotic Holdings"));
  ASSERT_TRUE(t.post());
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 102));
  t.deleteRecord();
  for (const char *text : {"quixotic", "xotic", "holdings", "smith", "müller"}) {
    const ContactLookupFilter rule = containing(QString::fromUtf8(text));
    EXPECT_EQ(searched(QStringLiteral("Surname"), rule), wholeRead(QStringLiteral("Surname"), rule)) << text;
  }
  EXPECT_EQ(searched(QStringLiteral("Surname"), containing(QStringLiteral("quixotic"))), QList<int>{101});
  if (sqlite()) {
    EXPECT_EQ(contactsIndexed(), 39);
  }
}

// What the narrow table of texts holds, and what CONTACT says it must hold: each contact's row
// id, Code, Sper and its five texts lower-cased as the picker compares them, in row id order.
static QStringList textTableRows(const QString &from) {
  QStringList texts;
  for (const QString &f : kivo::schema::contactSearchFields())
    texts << (from == QLatin1String("contact") ? db::lowerOrEmpty(f) : f.toLower());
  db::Query q;
  q.setSql(QStringLiteral("select kivo_rowid as r, code, sper, %1 from %2 order by kivo_rowid")
               .arg(texts.join(QStringLiteral(", ")), from));
  q.open();
  QStringList out;
  for (q.first(); !q.eof(); q.next()) {
    QStringList row;
    for (int i = 0; i < q.fieldCount(); ++i)
      row << q.fieldAt(i).value().toString();
    out << row.join(u'|');
  }
  return out;
}

// Every write to CONTACT, from this connection or another workstation's, leaves the narrow table
// of texts holding exactly each contact's lower-case texts.
TEST_F(ContactPickerSearch, TheTableOfTextsFollowsEveryWriteFromAnyConnection) {
  addContacts(40);
  EXPECT_TRUE(kivo::schema::contactSearchTextStands(QStringLiteral("KIVO")));
  const QString textTable(kivo::schema::kContactSearchTextTable);
  ASSERT_EQ(textTableRows(textTable).size(), 40);
  EXPECT_EQ(textTableRows(textTable), textTableRows(QStringLiteral("contact")));
  // Here: a surname, a salesperson and an e-mail address changed, a blank made, a contact deleted.
  db::Table t(QStringLiteral("CONTACT"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 101));
  t.edit();
  t.field("Surname").setAsString(QStringLiteral("ÖZTÜRK İnce"));
  t.field("Sper").setAsString(QStringLiteral("ZZ"));
  t.field("EMail").setAsString(QString());
  ASSERT_TRUE(t.post());
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 102));
  t.deleteRecord();
  t.close();
  // Another workstation: its own connection adds, changes and deletes.
  std::thread other([] {
    db::Query::execSql(QStringLiteral("KIVO"),
                       QStringLiteral("insert into contact (code, surname, street) values (:c, :s, :st)"),
                       {{QStringLiteral("c"), 900},
                        {QStringLiteral("s"), QStringLiteral("Ngā Tāngata")},
                        {QStringLiteral("st"), QStringLiteral("1 QUAY St")}});
    db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("update contact set greeting = :g where code = :c"),
                       {{QStringLiteral("g"), QStringLiteral("Kia ORA")}, {QStringLiteral("c"), 103}});
    db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("delete from contact where code = :c"),
                       {{QStringLiteral("c"), 104}});
    db::closeConnections();
  });
  other.join();
  const QStringList held = textTableRows(textTable);
  EXPECT_EQ(held, textTableRows(QStringLiteral("contact")));
  EXPECT_EQ(held.size(), 39);
  EXPECT_TRUE(held.filter(QStringLiteral("|ngā tāngata|")).size() == 1) << held.join(u'\n').toStdString();
  // And a search of one or two letters lists what the whole read lists.
  for (const char *text : {"ö", "i", "ng", "ki", "a"}) {
    const ContactLookupFilter rule = containing(QString::fromUtf8(text));
    EXPECT_EQ(searched(QStringLiteral("Surname"), rule), wholeRead(QStringLiteral("Surname"), rule)) << text;
    EXPECT_EQ(searched(QStringLiteral("Greeting"), rule), wholeRead(QStringLiteral("Greeting"), rule)) << text;
  }
}

// An older data folder gets the index, over the contacts it already holds, from the upgrade.
TEST_F(ContactPickerSearch, TheUpgradeMakesTheIndexOverAnOlderFoldersContacts) {
  addContacts(30);
  const QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  // As a folder of the version before it was: no index.
  if (sqlite()) {
    for (const char *trigger : {"kivo_search_contact_ai", "kivo_search_contact_ad", "kivo_search_contact_au"})
      ASSERT_TRUE(QSqlQuery(kivo).exec(QStringLiteral("drop trigger ") + QLatin1String(trigger)));
    ASSERT_TRUE(QSqlQuery(kivo).exec(QStringLiteral("drop table kivo_search_contact")));
  } else {
    ASSERT_TRUE(QSqlQuery(kivo).exec(QStringLiteral("drop trigger kivo_search_contact_kept on contact")));
  }
  // PostgreSQL: its trigram indexes go with it.
  ASSERT_TRUE(QSqlQuery(kivo).exec(QStringLiteral("drop table kivo_search_contact_text")));
  db::setSchemaVersion(QStringLiteral("KIVO"), 9);
  ASSERT_FALSE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
  // Without it a search still lists the same rows, reading every contact.
  EXPECT_EQ(searched(QStringLiteral("Surname"), containing(QStringLiteral("ith"))),
            wholeRead(QStringLiteral("Surname"), containing(QStringLiteral("ith"))));

  kivo::upgradeSchema(QStringLiteral("KIVO"), false);
  EXPECT_TRUE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
  EXPECT_EQ(db::schemaVersion(QStringLiteral("KIVO")), kivo::schema::kSchemaVersion);
  if (sqlite()) {
    EXPECT_EQ(contactsIndexed(), 30);
  }
  EXPECT_EQ(textTableRows(QString(kivo::schema::kContactSearchTextTable)), textTableRows(QStringLiteral("contact")));
  EXPECT_EQ(searched(QStringLiteral("Surname"), containing(QStringLiteral("ith"))),
            wholeRead(QStringLiteral("Surname"), containing(QStringLiteral("ith"))));
}

// A folder whose index was made before the table of texts (every part of the index but it) gets
// the table at its next start, filled from the contacts it holds.
TEST_F(ContactPickerSearch, AnIndexMadeBeforeTheTableOfTextsGetsItAtTheNextStart) {
  addContacts(30);
  const QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  if (sqlite()) {
    // As the index was: the full-text table and its three triggers alone.
    ASSERT_TRUE(QSqlQuery(kivo).exec(QStringLiteral("drop trigger kivo_search_contact_ai")));
    ASSERT_TRUE(QSqlQuery(kivo).exec(
        QStringLiteral("create trigger kivo_search_contact_ai after insert on contact begin insert into "
                       "kivo_search_contact (rowid, surname) values (new.kivo_rowid, lower(new.surname)); end")));
  } else {
    ASSERT_TRUE(QSqlQuery(kivo).exec(QStringLiteral("drop trigger kivo_search_contact_kept on contact")));
  }
  ASSERT_TRUE(QSqlQuery(kivo).exec(QStringLiteral("drop table kivo_search_contact_text")));
  ASSERT_FALSE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
  ASSERT_FALSE(kivo::schema::contactSearchTextStands(QStringLiteral("KIVO")));
  kivo::prepareDataTables();
  EXPECT_TRUE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
  EXPECT_EQ(textTableRows(QString(kivo::schema::kContactSearchTextTable)).size(), 30);
  EXPECT_EQ(textTableRows(QString(kivo::schema::kContactSearchTextTable)), textTableRows(QStringLiteral("contact")));
  for (const char *text : {"s", "mü", "smi"}) {
    const ContactLookupFilter rule = containing(QString::fromUtf8(text));
    EXPECT_EQ(searched(QStringLiteral("Surname"), rule), wholeRead(QStringLiteral("Surname"), rule)) << text;
  }
}

// PostgreSQL: a folder whose trigram indexes an older copy made on CONTACT's own texts gets them
// on the narrow table of texts at its next start, and those on CONTACT go (an index the office made
// itself stays); the table's indexes of each text's order get the columns a walk reads.
TEST_F(ContactPickerSearch, TrigramIndexesOnTheContactsMoveToTheTableOfTextsAtTheNextStart) {
  if (sqlite())
    GTEST_SKIP() << "trigram indexes are PostgreSQL's";
  addContacts(30);
  const QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  QSqlQuery q(kivo);
  ASSERT_TRUE(
      q.exec(QStringLiteral("select n.nspname from pg_extension e join pg_namespace n on n.oid = "
                            "e.extnamespace where e.extname = 'pg_trgm'")));
  ASSERT_TRUE(q.next());
  const QString trgm = q.value(0).toString();
  // As the older copy left it: a trigram index of each field's lower-case text on CONTACT, and on
  // the table of texts only an index of each text then Code.
  for (const QString &f : kivo::schema::contactSearchFields()) {
    ASSERT_TRUE(q.exec(QStringLiteral("drop index kivo_search_contact_text_%1_trgm").arg(f.toLower())));
    ASSERT_TRUE(q.exec(QStringLiteral("drop index kivo_search_contact_text_%1_order").arg(f.toLower())));
    ASSERT_TRUE(q.exec(QStringLiteral("create index kivo_search_contact_text_%1 on kivo_search_contact_text (%1, code)")
                           .arg(f.toLower())));
    ASSERT_TRUE(q.exec(QStringLiteral("create index contact__search_%1 on contact using gin (coalesce(lower(%1), "
                                      "'') \"%2\".gin_trgm_ops)")
                           .arg(f.toLower(), trgm)))
        << q.lastError().text().toStdString();
  }
  ASSERT_TRUE(q.exec(
      QStringLiteral("create index office_own_comment on contact using gin (comment \"%1\".gin_trgm_ops)").arg(trgm)));
  ASSERT_FALSE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
  kivo::prepareDataTables();
  EXPECT_TRUE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
  const QStringList indexes = trigramIndexes();
  QStringList expected{QStringLiteral("contact.office_own_comment"),
                       QStringLiteral("contact.contact__search_phonesearch")};
  for (const QString &f : kivo::schema::contactSearchFields())
    expected << QStringLiteral("kivo_search_contact_text.kivo_search_contact_text_%1_trgm").arg(f.toLower());
  expected.sort();
  EXPECT_EQ(indexes, expected);
  QStringList orders;
  const QMap<QString, QString> all = ownIndexes();
  for (auto it = all.cbegin(); it != all.cend(); ++it)
    if (it.key().startsWith(QLatin1String("kivo_search_contact_text.")) &&
        !it.value().contains(QLatin1String("gin_trgm_ops")) && !it.key().endsWith(QLatin1String("_pkey")))
      orders << it.value();
  ASSERT_EQ(orders.size(), kivo::schema::contactSearchFields().size()) << orders.join(u'\n').toStdString();
  for (const QString &order : orders)
    EXPECT_TRUE(order.contains(QLatin1String("(kivo_rowid, sper"))) << order.toStdString();
  for (const char *text : {"smi", "mü", "o'b", "s"}) {
    const ContactLookupFilter rule = containing(QString::fromUtf8(text));
    EXPECT_EQ(searched(QStringLiteral("Surname"), rule), wholeRead(QStringLiteral("Surname"), rule)) << text;
  }
}

// PostgreSQL: a schema beside this one holding a whole copy of the search's parts (CONTACT with the
// trigger and the phone index, the text table with an index of each wanted name, an older copy's
// trigram index on its CONTACT), dropped with everything in it when the guard goes.
class ContactSearchBeside : public ContactPickerSearch {
protected:
  void SetUp() override {
    ContactPickerSearch::SetUp();
    if (sqlite())
      GTEST_SKIP() << "the schemas beside an office's are PostgreSQL's";
    QSqlQuery q(db::connection(QStringLiteral("KIVO")));
    ASSERT_TRUE(
        q.exec(QStringLiteral("select current_schema() || '_beside', (select n.nspname from pg_extension e "
                              "join pg_namespace n on n.oid = e.extnamespace where e.extname = 'pg_trgm')")));
    ASSERT_TRUE(q.next());
    beside = db::Dialect::quote(q.value(0).toString());
    const QString trgm = db::Dialect::quote(q.value(1).toString());
    QStringList made{
        QStringLiteral("create schema %1"),
        QStringLiteral("create table %1.contact (like contact)"),
        QStringLiteral("create table %1.kivo_search_contact_text (like kivo_search_contact_text)"),
        QStringLiteral("create index contact__search_phonesearch on %1.contact (phonesearch)"),
        QStringLiteral("create trigger kivo_search_contact_kept after insert on %1.contact for each row "
                       "execute function kivo_search_contact_keep()"),
        QStringLiteral("create index contact__search_surname on %1.contact using gin (surname %2.gin_trgm_ops)")};
    for (const QString &f : kivo::schema::contactSearchFields())
      for (const char *kind : {"trgm", "order"})
        made << QStringLiteral("create index kivo_search_contact_text_%1_%2 on %3.kivo_search_contact_text (code)")
                    .arg(f.toLower(), QLatin1String(kind), QStringLiteral("%1"));
    for (const QString &statement : made)
      ASSERT_TRUE(q.exec(statement.arg(beside, trgm)))
          << statement.toStdString() << ": " << q.lastError().text().toStdString();
  }
  void TearDown() override {
    if (!beside.isEmpty()) {
      EXPECT_TRUE(
          QSqlQuery(db::connection(QStringLiteral("KIVO"))).exec(QStringLiteral("drop schema %1 cascade").arg(beside)));
    }
    ContactPickerSearch::TearDown();
  }
  // The indexes of this schema, or of the one beside, of the given name.
  int indexesNamed(const QString &name, bool besideSchema = false) {
    QSqlQuery q(db::connection(QStringLiteral("KIVO")));
    q.prepare(
        QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace where "
                       "c.relkind = 'i' and c.relname = ? and n.nspname = %1")
            .arg(besideSchema ? QStringLiteral("current_schema() || '_beside'") : QStringLiteral("current_schema()")));
    q.addBindValue(name);
    EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
    return q.value(0).toInt();
  }
  QString beside;
};

// A part counts only in this schema and on its own table: the copies beside it are not counted
// again (eleven indexes, not twenty-two), nor do they stand in for one missing here; an index of a
// wanted name on the other table is not that index.
struct BesideCase {
  const char *name;
  QStringList change;  // in this schema
  bool stands;
  bool textStands;
};
void PrintTo(const BesideCase &c, std::ostream *os) { *os << c.name; }
class ContactSearchParts : public ContactSearchBeside, public ::testing::WithParamInterface<BesideCase> {};

TEST_P(ContactSearchParts, OnlyThisSchemasPartsOnTheirOwnTablesCount) {
  QSqlQuery q(db::connection(QStringLiteral("KIVO")));
  for (const QString &statement : GetParam().change)
    ASSERT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
  EXPECT_EQ(kivo::schema::contactSearchStands(QStringLiteral("KIVO")), GetParam().stands);
  EXPECT_EQ(kivo::schema::contactSearchTextStands(QStringLiteral("KIVO")), GetParam().textStands);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ContactSearchParts,
    ::testing::Values(
        BesideCase{"AsMade", {}, true, true},
        BesideCase{
            "TriggerOnlyBeside", {QStringLiteral("drop trigger kivo_search_contact_kept on contact")}, false, false},
        BesideCase{"TextTableOnlyBeside",
                   {QStringLiteral("alter table kivo_search_contact_text rename to kivo_search_contact_text_aside")},
                   false,
                   false},
        BesideCase{"TrigramIndexNameOnContact",
                   {QStringLiteral("drop index kivo_search_contact_text_street_trgm"),
                    QStringLiteral("create index kivo_search_contact_text_street_trgm on contact (street)")},
                   false,
                   true},
        BesideCase{"PhoneIndexNameOnTheTextTable",
                   {QStringLiteral("drop index contact__search_phonesearch"),
                    QStringLiteral("create index contact__search_phonesearch on kivo_search_contact_text (code)")},
                   false,
                   true}),
    [](const ::testing::TestParamInfo<BesideCase> &row) { return std::string(row.param.name); });

// Of the older copy's names, only its trigram indexes on this schema's CONTACT go at a start: an
// index the office made under such a name stays, and so does the copy beside.
TEST_F(ContactSearchBeside, OnlyThisSchemasOlderTrigramIndexesGo) {
  QSqlQuery q(db::connection(QStringLiteral("KIVO")));
  ASSERT_TRUE(
      q.exec(QStringLiteral("select n.nspname from pg_extension e join pg_namespace n on n.oid = "
                            "e.extnamespace where e.extname = 'pg_trgm'")));
  ASSERT_TRUE(q.next());
  const QString trgm = db::Dialect::quote(q.value(0).toString());
  ASSERT_TRUE(
      q.exec(QStringLiteral("create index contact__search_greeting on contact using gin (greeting %1.gin_trgm_ops)")
                 .arg(trgm)));
  ASSERT_TRUE(q.exec(QStringLiteral("create index contact__search_email on contact (email)")));
  kivo::prepareDataTables();
  EXPECT_EQ(indexesNamed(QStringLiteral("contact__search_greeting")), 0);
  EXPECT_EQ(indexesNamed(QStringLiteral("contact__search_email")), 1);
  EXPECT_EQ(indexesNamed(QStringLiteral("contact__search_surname"), true), 1);
  EXPECT_TRUE(kivo::schema::contactSearchStands(QStringLiteral("KIVO")));
}

// ---- The same rows as the old search

struct SearchCase {
  const char *name;
  const char *text;
};

TEST_F(ContactPickerSearch, EveryTextInEveryOrderingColumnListsWhatTheOldSearchListed) {
  addContacts();
  const SearchCase cases[] = {{"lower case", "smi"},      {"upper case", "SMITH"},      {"accent", "mül"},
                              {"accent upper", "MÜLLER"}, {"accent kept", "smith"},     {"accent first", "écl"},
                              {"macron", "ōtaki"},        {"dotted capital I", "İNCE"}, {"quote", "o'b"},
                              {"quote alone", "'"},       {"percent", "100%"},          {"percent alone", "%"},
                              {"underscore", "t_b"},      {"underscore alone", "_"},    {"double quote", "\"hi\""},
                              {"spaces", "de la"},        {"two letters", "th"},        {"digits", "ers3"},
                              {"one letter", "s"},        {"one capital", "W"},         {"one digit", "3"},
                              {"letter and digit", "h3"}, {"letter and accent", "mü"},  {"accent and letter", "üm"},
                              {"letter and quote", "o'"}, {"letter and space", "a "},   {"dotted i alone", "İ"},
                              {"e-mail", "@EXAMPLE.nz"},  {"none holds", "qqq"},        {"empty", ""}};
  for (const SearchCase &c : cases) {
    const QString text = QString::fromUtf8(c.text);
    for (const QString &order : kivo::ContactLookupOrderFields()) {
      const ContactLookupFilter rule = containing(text);
      EXPECT_EQ(searched(order, rule), wholeRead(order, rule)) << c.name << ": " << order.toStdString();
      // A salesperson's own, with e-mail, as the picker restricts them.
      const ContactLookupFilter narrower{true, text.toLower(), true, QStringLiteral("AB")};
      EXPECT_EQ(searched(order, narrower), wholeRead(order, narrower)) << c.name << ": " << order.toStdString();
    }
  }
  // Some texts find rows in every column, so the comparisons above compare rows.
  EXPECT_FALSE(wholeRead(QStringLiteral("Surname"), containing(QStringLiteral("100%"))).isEmpty());
  EXPECT_FALSE(wholeRead(QStringLiteral("Street"), containing(QStringLiteral("d 3%"))).isEmpty());
  EXPECT_FALSE(wholeRead(QStringLiteral("LinkCode"), containing(QStringLiteral("l'1"))).isEmpty());
}

// A text whose contacts all come late in the surname order, in an office large enough that the
// server plans its reads by its statistics: the first window is read from the rows the index
// finds, not by walking the surname order past every contact before them.
TEST_F(ContactPickerSearch, AFirstWindowReadsTheRowsTheIndexFindsNotEveryContactBeforeThem) {
  if (sqlite())
    GTEST_SKIP() << "the server's own statistics of rows read are PostgreSQL's";
  constexpr int kContacts = 12000;
  // One in four is a Smith; every other surname sorts before "smith". Rows as wide as an
  // office's, so reading one costs what it costs there.
  db::Query::execSql(
      QStringLiteral("KIVO"),
      QStringLiteral("insert into contact (code, surname, sper, legalname, company, occupation, lookingfor, comment, "
                     "extracomments) with recursive n(i) as (select 1 union all select i + 1 from n where i < :count) "
                     "select 1000 + i, case when i % 4 = 0 then 'Smith' || i else 'Adams' || i end, 'AB', "
                     "repeat('L', 80), repeat('C', 40), repeat('O', 50), repeat('F', 60), repeat('M', 40), "
                     "repeat('Notes ', 200) from n"),
      {{QStringLiteral("count"), kContacts}});
  QSqlQuery stats(db::connection(QStringLiteral("KIVO")));
  ASSERT_TRUE(stats.exec(QStringLiteral("analyze contact")));
  const ContactLookupFilter rule = containing(QStringLiteral("smi"));
  const QList<int> expected = wholeRead(QStringLiteral("Surname"), rule);
  ASSERT_EQ(expected.size(), kContacts / 4);
  // The server's count of the CONTACT rows this transaction fetched through an index.
  db::Transaction tx(QStringLiteral("KIVO"));
  const auto rowsRead = [&stats] {
    EXPECT_TRUE(
        stats.exec(QStringLiteral("select coalesce(sum(idx_tup_fetch), 0) from pg_stat_xact_user_tables "
                                  "where relname = 'contact' and schemaname = current_schema()")));
    return stats.next() ? stats.value(0).toLongLong() : -1;
  };
  const qint64 before = rowsRead();
  ContactPickerList list;
  list.setRule(rule);
  list.open();
  EXPECT_EQ(list.recordCount(), expected.size());
  EXPECT_EQ(list.field("Code").asInteger(), expected.first());
  const qint64 read = rowsRead() - before;
  // The count and the window each read the rows holding the text at most (and the window's rows
  // again), never the contacts before them in the order.
  EXPECT_LE(read, 2 * expected.size() + 2 * ContactPickerList::kWindowRows) << read;
  QList<int> shown;
  for (list.first(); !list.eof(); list.next())
    shown << list.field("Code").asInteger();
  EXPECT_EQ(shown, expected);
  tx.commit();
}

// A text of one or two letters, which no trigram serves, or of three, which the trigram index of
// the narrow table serves, in an office large enough that the server plans by its statistics: the
// count and the first window are found in the narrow table of texts, and of CONTACT only the
// window's rows are read.
TEST_F(ContactPickerSearch, ATextReadsOnlyTheWindowsContacts) {
  if (sqlite())
    GTEST_SKIP() << "the server's own statistics of rows read are PostgreSQL's";
  constexpr int kContacts = 12000;
  db::Query::execSql(
      QStringLiteral("KIVO"),
      QStringLiteral("insert into contact (code, surname, sper, legalname, comment, extracomments) with recursive "
                     "n(i) as (select 1 union all select i + 1 from n where i < :count) select 1000 + i, case when "
                     "i % 4 = 0 then 'Smith' || i else 'Adams' || i end, 'AB', repeat('L', 80), repeat('M', 40), "
                     "repeat('Notes ', 200) from n"),
      {{QStringLiteral("count"), kContacts}});
  QSqlQuery stats(db::connection(QStringLiteral("KIVO")));
  ASSERT_TRUE(stats.exec(QStringLiteral("analyze")));
  for (const char *text : {"h", "th", "mi", "smi", "ith"}) {
    const ContactLookupFilter rule = containing(QString::fromUtf8(text));
    const QList<int> expected = wholeRead(QStringLiteral("Surname"), rule);
    ASSERT_EQ(expected.size(), kContacts / 4) << text;
    // The server's count of the CONTACT rows this transaction read, whole or through an index.
    db::Transaction tx(QStringLiteral("KIVO"));
    const auto rowsRead = [&stats] {
      EXPECT_TRUE(stats.exec(
          QStringLiteral("select coalesce(sum(seq_tup_read + coalesce(idx_tup_fetch, 0)), 0) from "
                         "pg_stat_xact_user_tables where relname = 'contact' and schemaname = current_schema()")));
      return stats.next() ? stats.value(0).toLongLong() : -1;
    };
    const qint64 before = rowsRead();
    ContactPickerList list;
    list.open();
    list.setRule(rule);
    EXPECT_EQ(list.recordCount(), expected.size()) << text;
    EXPECT_EQ(list.field("Code").asInteger(), expected.first()) << text;
    const qint64 read = rowsRead() - before;
    // The first window opened on the whole list, then the search's window, each read once.
    EXPECT_LE(read, 3 * ContactPickerList::kWindowRows) << text << ": " << read;
    QList<int> shown;
    for (list.first(); !list.eof(); list.next())
      shown << list.field("Code").asInteger();
    EXPECT_EQ(shown, expected) << text;
    tx.commit();
  }
}

// PostgreSQL: a window further down the list of a text, in an office large enough that the server
// plans by its statistics, starts where the window before it ended: the server reads about a
// window's entries of the narrow table, not every entry before them in the order.
TEST_F(ContactPickerSearch, AWindowFurtherDownStartsAtItsPlaceInTheOrder) {
  if (sqlite())
    GTEST_SKIP() << "the server's own statistics of entries read are PostgreSQL's";
  constexpr int kContacts = 12000;
  // Every Smith sorts after every Adams.
  db::Query::execSql(QStringLiteral("KIVO"),
                     QStringLiteral("insert into contact (code, surname, sper) with recursive n(i) as (select 1 "
                                    "union all select i + 1 from n where i < :count) select 1000 + i, case when i % "
                                    "4 = 0 then 'Smith' || i else 'Adams' || i end, 'AB' from n"),
                     {{QStringLiteral("count"), kContacts}});
  QSqlQuery stats(db::connection(QStringLiteral("KIVO")));
  ASSERT_TRUE(stats.exec(QStringLiteral("vacuum analyze kivo_search_contact_text")));
  // Entries of the narrow table the server has read, by every way it reads them (a walk of an
  // index, a bitmap of one, the table itself), this connection's flushed before they are read.
  const auto entriesRead = [&stats] {
    EXPECT_TRUE(stats.exec(QStringLiteral("select pg_stat_force_next_flush()")));
    EXPECT_TRUE(stats.exec(QStringLiteral(
        "select coalesce((select sum(idx_tup_read) from pg_stat_user_indexes where relname = "
        "'kivo_search_contact_text' and schemaname = current_schema()), 0) + coalesce((select seq_tup_read from "
        "pg_stat_user_tables where relname = 'kivo_search_contact_text' and schemaname = current_schema()), 0)")));
    return stats.next() ? stats.value(0).toLongLong() : -1;
  };
  for (const char *text : {"h", "smi"}) {
    const ContactLookupFilter rule = containing(QString::fromUtf8(text));
    const QList<int> expected = wholeRead(QStringLiteral("Surname"), rule);
    ASSERT_GT(expected.size(), 3 * ContactPickerList::kWindowRows) << text;
    ContactPickerList list;
    list.setRule(rule);
    list.open();
    QList<int> shown;
    list.first();
    shown << list.field("Code").asInteger();
    while (shown.size() < ContactPickerList::kWindowRows) {
      list.next();
      shown << list.field("Code").asInteger();
    }
    // The next row is the first of the next window.
    const qint64 before = entriesRead();
    list.next();
    const qint64 read = entriesRead() - before;
    shown << list.field("Code").asInteger();
    EXPECT_LE(read, 2 * ContactPickerList::kWindowRows) << text << ": " << read;
    EXPECT_EQ(shown, expected.mid(0, shown.size())) << text;
  }
}

// A text listing more rows than a window holds: read from its end backwards, and from a contact
// found in its middle onwards, it lists what a whole read lists, and that contact's place in it.
TEST_F(ContactPickerSearch, AShortTextListsTheSameRowsInEitherDirectionAndFromAnyRow) {
  addContacts();
  for (const char *text : {"k", "a", "kau"}) {
    const ContactLookupFilter rule = containing(QString::fromUtf8(text));
    const QList<int> expected = wholeRead(QStringLiteral("Street"), rule);
    ASSERT_GT(expected.size(), ContactPickerList::kWindowRows) << text;
    ContactPickerList list;
    list.setOrderField(QStringLiteral("Street"));
    list.setRule(rule);
    list.open();
    EXPECT_EQ(list.recordCount(), expected.size()) << text;
    QList<int> backwards;
    for (list.last(); !list.bof(); list.prior())
      backwards.prepend(list.field("Code").asInteger());
    EXPECT_EQ(backwards, expected) << text;
    const int middle = expected.at(expected.size() / 2);
    ASSERT_TRUE(list.locate(QStringLiteral("Code"), middle)) << text;
    EXPECT_EQ(list.recNo(), expected.size() / 2 + 1) << text;
    QList<int> onwards;
    for (; !list.eof(); list.next())
      onwards << list.field("Code").asInteger();
    EXPECT_EQ(onwards, expected.mid(expected.size() / 2)) << text;
  }
}

// A search listing fewer rows than a window holds reads them once: the rows read are the count.
TEST_F(ContactPickerSearch, ASearchListingFewerRowsThanAWindowReadsOnce) {
  addContacts();
  const ContactLookupFilter rule = containing(QStringLiteral("ze"));
  const QList<int> expected = wholeRead(QStringLiteral("Surname"), rule);
  ASSERT_FALSE(expected.isEmpty());
  ASSERT_LT(expected.size(), ContactPickerList::kWindowRows);
  ContactPickerList list;
  list.open();
  const qint64 before = db::statementCount().run;
  list.setRule(rule);
  EXPECT_EQ(list.recordCount(), expected.size());
  EXPECT_EQ(db::statementCount().run - before, 1);
  EXPECT_EQ(listed(list), expected);
}

// ---- Typing

class ContactPickerTyping : public ContactPickerSearch {
protected:
  static QLineEdit *edit(kivo::TfContactLookup *f) { return f->findChild<QLineEdit *>(QStringLiteral("edSearch")); }
  // Statements run by `work`.
  static qint64 statements(const std::function<void()> &work) {
    const qint64 before = db::statementCount().run;
    work();
    return db::statementCount().run - before;
  }
};

TEST_F(ContactPickerTyping, KeysTypedQuicklyCostWhatTheTextPastedAtOnceCosts) {
  addContacts();
  qint64 typed = -1, pasted = -1;
  QList<int> shown;
  kivo::test::whenShown<kivo::TfContactLookup>([&](kivo::TfContactLookup *f) {
    // From the same place each time: the whole list, on the contact the search chose.
    const auto reset = [f] {
      edit(f)->setText(QStringLiteral("wil"));
      f->List();
      edit(f)->clear();
      f->List()->recordCount();
    };
    reset();
    typed = statements([&] {
      QTest::keyClicks(edit(f), QStringLiteral("wil"));
      f->List()->recordCount();
    });
    shown = listed(*f->List());
    reset();
    pasted = statements([&] {
      edit(f)->setText(QStringLiteral("wil"));
      f->List()->recordCount();
    });
    QTest::mouseClick(f->findChild<QPushButton *>(QStringLiteral("bbCancel")), Qt::LeftButton);
  });
  kivo::ShowNewContactLookup();
  EXPECT_GT(pasted, 0);
  EXPECT_EQ(typed, pasted);
  EXPECT_EQ(shown, wholeRead(QStringLiteral("Surname"), containing(QStringLiteral("wil"))));
}

TEST_F(ContactPickerTyping, EnterRightAfterTypingChoosesFromWhatWasTyped) {
  addContacts();
  const QList<int> zebs = wholeRead(QStringLiteral("Surname"), containing(QStringLiteral("zeb")));
  ASSERT_FALSE(zebs.isEmpty());
  kivo::test::whenShown<kivo::TfContactLookup>([](kivo::TfContactLookup *f) {
    QTest::keyClicks(edit(f), QStringLiteral("zeb"));
    QTest::keyClick(edit(f), Qt::Key_Return);
  });
  EXPECT_EQ(kivo::ShowNewContactLookup(), zebs.first());
}

TEST_F(ContactPickerTyping, MoreTextOverAListHeldWholeNarrowsWithoutReading) {
  addContacts();
  QList<int> shown;
  qint64 narrowing = -1;
  kivo::test::whenShown<kivo::TfContactLookup>([&](kivo::TfContactLookup *f) {
    QTest::keyClicks(edit(f), QStringLiteral("smi"));
    ASSERT_LT(f->List()->recordCount(), ContactPickerList::kWindowRows);
    narrowing = statements([&] {
      QTest::keyClicks(edit(f), QStringLiteral("th3"));
      shown = listed(*f->List());
    });
    QTest::mouseClick(f->findChild<QPushButton *>(QStringLiteral("bbCancel")), Qt::LeftButton);
  });
  kivo::ShowNewContactLookup();
  EXPECT_EQ(narrowing, 0);
  EXPECT_EQ(shown, wholeRead(QStringLiteral("Surname"), containing(QStringLiteral("smith3"))));
  EXPECT_FALSE(shown.isEmpty());
}

// ---- Where a search lands

struct LandingCase {
  const char *name;
  const char *before;  // the text listed while the user moves to the last row
  const char *after;   // the text typed next, still listing that row
};

void PrintTo(const LandingCase &c, std::ostream *os) { *os << c.name; }

class ContactPickerLanding : public ContactPickerSearch, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(ContactPickerLanding, ASearchStartsOnItsFirstRowWithoutCountingTheRowsBefore) {
  addContacts();
  const LandingCase &c = GetParam();
  const QString after = QString::fromUtf8(c.after);
  const QList<int> expected = wholeRead(QStringLiteral("Surname"), containing(after));
  ASSERT_GT(expected.size(), 1);
  // The user moves down to the last row the new text lists.
  ContactPickerList list;
  list.setRule(containing(QString::fromUtf8(c.before)));
  list.open();
  for (list.first(); !list.eof() && list.field("Code").asInteger() != expected.last();)
    list.next();
  ASSERT_EQ(list.field("Code").asInteger(), expected.last());
  list.setRule(containing(after));
  const qint64 before = db::statementCount().run;
  EXPECT_EQ(list.recNo(), 1);
  EXPECT_EQ(db::statementCount().run - before, 0);
  EXPECT_EQ(list.field("Code").asInteger(), expected.first());
  EXPECT_EQ(listed(list), expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ContactPickerLanding,
                         ::testing::Values(LandingCase{"fewRows", "", "zeb"}, LandingCase{"manyRows", "", "e"},
                                           LandingCase{"narrowed", "wil", "wils"}),
                         [](const ::testing::TestParamInfo<LandingCase> &param) { return param.param.name; });

}  // namespace
