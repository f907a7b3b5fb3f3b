// The contact picker's search index on both engines.
#include "common/schema/ContactSearch.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace kivo::schema {

namespace {

// The triggers that keep the SQLite table up.
const QStringList &contactSearchTriggers() {
  static const QStringList names{QStringLiteral("kivo_search_contact_ai"), QStringLiteral("kivo_search_contact_ad"),
                                 QStringLiteral("kivo_search_contact_au")};
  return names;
}

// The SQLite table of the phone search texts and the triggers that keep it up.
const QStringList &phoneSearchTriggers() {
  static const QStringList names{QStringLiteral("kivo_search_contact_phone_ai"),
                                 QStringLiteral("kivo_search_contact_phone_ad"),
                                 QStringLiteral("kivo_search_contact_phone_au")};
  return names;
}

// PostgreSQL: the function and the trigger on CONTACT that keep the text table up.
const QLatin1String kContactSearchFunction("kivo_search_contact_keep");
const QLatin1String kContactSearchTrigger("kivo_search_contact_kept");

// PostgreSQL: the trigram index of one field's text in the table of texts.
QString contactSearchIndexName(const QString &field) {
  return QString(kContactSearchTextTable) + QLatin1Char('_') + field.toLower() + QStringLiteral("_trgm");
}
// PostgreSQL: the trigram index an older copy kept of one field on CONTACT itself, over its wide rows.
QString contactSearchOldIndexName(const QString &field) { return QStringLiteral("contact__search_") + field.toLower(); }

// The field the phone search compares as it is stored (digits and blanks).
const QLatin1String kPhoneSearchColumn("phonesearch");

// PostgreSQL: the trigram index of the phone search's text, on CONTACT's own column.
QString phoneSearchIndexName() { return QStringLiteral("contact__search_") + QString(kPhoneSearchColumn); }

QStringList contactSearchColumns() {
  QStringList out;
  for (const QString &f : contactSearchFields())
    out << f.toLower();
  return out;
}

// The indexed texts of a row: `prefix` is "new." or "old." in a trigger, empty in a plain read.
QString contactSearchValues(const QString &prefix) {
  QStringList out;
  for (const QString &c : contactSearchColumns())
    out << db::lowerOrEmpty(prefix + c);
  return out.join(QStringLiteral(", "));
}

bool contactTableThere(const QString &alias) { return db::tableExists(alias, QStringLiteral("contact")); }

// One statement that may be refused (an extension the server lacks, a right the login lacks):
// false, with the engine's message, and the caller's transaction left usable (a savepoint).
bool tryStatement(const QString &alias, const QString &statement, QString *error) {
  try {
    db::Transaction step(alias);
    db::sql::run(db::connection(alias), statement);
    step.commit();
    return true;
  } catch (const db::DbError &e) {
    if (error)
      *error = QString::fromUtf8(e.what());
    return false;
  }
}

// The schema pg_trgm lives in; empty when it is not installed.
QString trigramSchema(const QString &alias) {
  QSqlQuery q =
      db::sql::run(db::connection(alias),
                   QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n "
                                  "ON n.oid = e.extnamespace WHERE e.extname = 'pg_trgm'"));
  return q.next() ? q.value(0).toString() : QString();
}

// The text table's columns after its row id, and their values from a CONTACT row (`prefix` is
// "new." in a trigger, empty in a plain read): Code and Sper as they are, the searched texts as the
// picker compares them (on PostgreSQL under the columns' collation, named so that a trigger's
// function lower-cases as a plain read does).
QStringList textColumns() {
  QStringList out{QStringLiteral("code"), QStringLiteral("sper")};
  out << contactSearchColumns();
  return out;
}
QString textValues(db::Engine engine, const QString &prefix) {
  const QString collate = engine == db::Engine::PostgreSQL ? db::dialect(engine).collate() : QString();
  QStringList out{prefix + QStringLiteral("code"), prefix + QStringLiteral("sper")};
  for (const QString &c : contactSearchColumns())
    out << db::lowerOrEmpty(prefix + c + collate);
  return out.join(QStringLiteral(", "));
}
// CREATE TABLE of the text table (the texts under the layer's collation on PostgreSQL, so that
// they sort as the picker's lower(...) of CONTACT's columns sorts).
QString createTextTable(db::Engine engine, const QString &table) {
  const QString collate = engine == db::Engine::PostgreSQL ? db::dialect(engine).collate() : QString();
  QStringList texts;
  for (const QString &c : contactSearchColumns())
    texts << c + QStringLiteral(" text") + collate + QStringLiteral(" NOT NULL");
  return QStringLiteral("CREATE TABLE %1 (kivo_rowid %2 PRIMARY KEY, code integer, sper text%3, %4)")
      .arg(table, engine == db::Engine::PostgreSQL ? QStringLiteral("bigint") : QStringLiteral("integer"), collate,
           texts.join(QStringLiteral(", ")));
}

// The text table's index of each text, in the picker's order (the text, then Code), so that a
// window of a short text is read in order from the narrow index alone. SQLite's holds the row id
// as every index there does.
void indexTextTable(const QSqlDatabase &db) {
  for (const QString &c : contactSearchColumns())
    db::sql::run(db, QStringLiteral("CREATE INDEX %1 ON %2 (%3, code)")
                         .arg(db::Dialect::quote(QString(kContactSearchTextTable) + QLatin1Char('_') + c),
                              db::Dialect::quote(QString(kContactSearchTextTable)), c));
}

// PostgreSQL: the same order, the index also holding the row id and what the picker's other
// conditions read (Sper, whether there is an e-mail address), so that a walk in that order reads
// the index alone, never the table's rows (an index-only scan, where the rows are marked visible
// to all, as the server's vacuum keeps them).
QString postgresOrderIndexName(const QString &column) {
  return QString(kContactSearchTextTable) + QLatin1Char('_') + column + QStringLiteral("_order");
}
void indexPostgresTextTable(const QString &alias) {
  const QSqlDatabase db = db::connection(alias);
  const QString table = db::Dialect::quote(QString(kContactSearchTextTable));
  for (const QString &c : contactSearchColumns()) {
    QStringList held{QStringLiteral("kivo_rowid"), QStringLiteral("sper")};
    if (c != QLatin1String("email"))
      held << QStringLiteral("email");
    db::sql::run(db,
                 QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, code) INCLUDE (%4)")
                     .arg(db::Dialect::quote(postgresOrderIndexName(c)), table, c, held.join(QStringLiteral(", "))));
    // An older copy's index of the same order without them.
    db::sql::run(db, QStringLiteral("DROP INDEX IF EXISTS ") +
                         db::Dialect::quote(QString(kContactSearchTextTable) + QLatin1Char('_') + c));
  }
}

// SQLite: the three triggers `names` (after insert, delete, update of `columns`) that keep a
// search table of CONTACT: `insertNew` adds a contact's row, `deleteOld` removes it.
void makeKeepingTriggers(const QSqlDatabase &db, const QStringList &names, const QString &columns,
                         const QString &insertNew, const QString &deleteOld) {
  db::sql::run(db, QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON contact BEGIN %2 END")
                       .arg(db::Dialect::quote(names[0]), insertNew));
  db::sql::run(db, QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON contact BEGIN %2 END")
                       .arg(db::Dialect::quote(names[1]), deleteOld));
  db::sql::run(db, QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF kivo_rowid, %2 ON contact BEGIN %3 %4 END")
                       .arg(db::Dialect::quote(names[2]), columns, deleteOld, insertNew));
}

bool ensureSqlite(const QString &alias) {
  if (contactSearchStands(alias))
    return true;
  const QSqlDatabase db = db::connection(alias);
  const QString table = db::Dialect::quote(QString(kContactSearchTable));
  const QString textTable = db::Dialect::quote(QString(kContactSearchTextTable));
  const QString columns = contactSearchColumns().join(QStringLiteral(", "));
  const QString kept = textColumns().join(QStringLiteral(", "));
  QString error;
  // Whatever part is left (a rebuilt CONTACT keeps no trigger) goes, and the whole is made anew.
  const QString phoneTable = db::Dialect::quote(QString(kContactPhoneSearchTable));
  for (const QString &trigger : contactSearchTriggers() + phoneSearchTriggers())
    db::sql::run(db, QStringLiteral("DROP TRIGGER IF EXISTS ") + db::Dialect::quote(trigger));
  db::sql::run(db, QStringLiteral("DROP TABLE IF EXISTS ") + table);
  db::sql::run(db, QStringLiteral("DROP TABLE IF EXISTS ") + textTable);
  db::sql::run(db, QStringLiteral("DROP TABLE IF EXISTS ") + phoneTable);
  if (!tryStatement(alias,
                    QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')")
                        .arg(table, columns),
                    &error)) {
    qWarning("The contact search index cannot be made (%s): the contact picker reads every contact as it searches.",
             qPrintable(error));
    return false;
  }
  db::sql::run(db, createTextTable(db::Engine::SQLite, textTable));
  db::sql::run(db, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT kivo_rowid, %3 FROM contact")
                       .arg(table, columns, contactSearchValues(QString())));
  db::sql::run(db, QStringLiteral("INSERT INTO %1 (kivo_rowid, %2) SELECT kivo_rowid, %3 FROM contact")
                       .arg(textTable, kept, textValues(db::Engine::SQLite, QString())));
  indexTextTable(db);
  const QString insertNew = QStringLiteral(
                                "INSERT INTO %1 (rowid, %2) VALUES (new.kivo_rowid, %3); "
                                "INSERT INTO %4 (kivo_rowid, %5) VALUES (new.kivo_rowid, %6);")
                                .arg(table, columns, contactSearchValues(QStringLiteral("new.")), textTable, kept,
                                     textValues(db::Engine::SQLite, QStringLiteral("new.")));
  const QString deleteOld = QStringLiteral(
                                "DELETE FROM %1 WHERE rowid = old.kivo_rowid; "
                                "DELETE FROM %2 WHERE kivo_rowid = old.kivo_rowid;")
                                .arg(table, textTable);
  makeKeepingTriggers(db, contactSearchTriggers(), kept, insertNew, deleteOld);

  // The phone search text as stored, in a full-text table of its own.
  const QString phone = QString(kPhoneSearchColumn);
  db::sql::run(db, QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')")
                       .arg(phoneTable, phone));
  db::sql::run(db, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT kivo_rowid, coalesce(%2, '') FROM contact")
                       .arg(phoneTable, phone));
  const QString insertPhone =
      QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.kivo_rowid, coalesce(new.%2, ''));")
          .arg(phoneTable, phone);
  const QString deletePhone = QStringLiteral("DELETE FROM %1 WHERE rowid = old.kivo_rowid;").arg(phoneTable);
  makeKeepingTriggers(db, phoneSearchTriggers(), phone, insertPhone, deletePhone);
  return true;
}

QString currentSchema(const QString &alias) {
  QSqlQuery q = db::sql::run(db::connection(alias), QStringLiteral("SELECT current_schema()"));
  return q.next() ? q.value(0).toString() : QString();
}

// PostgreSQL: the text table, its function and trigger made anew and filled from CONTACT.
void makePostgresTextTable(const QString &alias) {
  const QSqlDatabase db = db::connection(alias);
  const QString schema = db::Dialect::quote(currentSchema(alias));
  const QString table = db::Dialect::quote(QString(kContactSearchTextTable));
  const QString function = schema + QLatin1Char('.') + db::Dialect::quote(QString(kContactSearchFunction));
  db::sql::run(
      db,
      QStringLiteral("DROP TRIGGER IF EXISTS %1 ON contact").arg(db::Dialect::quote(QString(kContactSearchTrigger))));
  db::sql::run(db, QStringLiteral("DROP TABLE IF EXISTS ") + table);
  db::sql::run(db, createTextTable(db::Engine::PostgreSQL, table));
  const QString columns = textColumns().join(QStringLiteral(", "));
  // The function names the table with its schema: it runs under whatever search path the writing
  // connection has.
  const QString qualified = schema + QLatin1Char('.') + table;
  db::sql::run(db, QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $kivo$ BEGIN "
                                  "IF TG_OP <> 'INSERT' THEN DELETE FROM %2 WHERE kivo_rowid = OLD.kivo_rowid; END "
                                  "IF; IF TG_OP <> 'DELETE' THEN INSERT INTO %2 (kivo_rowid, %3) VALUES "
                                  "(NEW.kivo_rowid, %4); END IF; RETURN NULL; END $kivo$")
                       .arg(function, qualified, columns, textValues(db::Engine::PostgreSQL, QStringLiteral("NEW."))));
  db::sql::run(db, QStringLiteral("INSERT INTO %1 (kivo_rowid, %2) SELECT kivo_rowid, %3 FROM contact")
                       .arg(table, columns, textValues(db::Engine::PostgreSQL, QString())));
  indexPostgresTextTable(alias);
  db::sql::run(db, QStringLiteral("ANALYZE ") + table);
  db::sql::run(db, QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF kivo_rowid, %2 ON contact "
                                  "FOR EACH ROW EXECUTE FUNCTION %3()")
                       .arg(db::Dialect::quote(QString(kContactSearchTrigger)), columns, function));
}

// PostgreSQL: what stands of the search, asked of the catalogue in one statement. Its names are
// the program's own, written into it, so it runs unprepared: one round trip to the server, where
// three questions bound and prepared apiece were nine.
struct PostgresSearchState {
  int indexes = 0;         // of the text table's and the phone search's, those found
  bool textTable = false;  // the text table and the trigger that keeps it
  QStringList oldIndexes;  // the trigram indexes an older copy made on CONTACT's own columns
  bool stands() const { return indexes == 2 * int(contactSearchFields().size()) + 1 && textTable; }
};

// The indexes the search keeps: on the text table, and the phone search's on CONTACT.
QStringList wantedTextIndexes() {
  QStringList out;
  for (const QString &c : contactSearchColumns())
    out << contactSearchIndexName(c) << postgresOrderIndexName(c);
  return out;
}
QStringList oldContactIndexes() {
  QStringList out;
  for (const QString &c : contactSearchColumns())
    out << contactSearchOldIndexName(c);
  return out;
}

// Every relation of the current schema bearing one of the search's names (CONTACT, the text
// table, the indexes it keeps and those an older copy made): whether it is a table (ordinary or
// partitioned), the table it indexes when it is an index, and whether it has the trigger that keeps
// the text table. An index counts only on the table it belongs to, matched here by the table's oid.
// The catalogue's own tables by their keys rather than its views: pg_indexes and pg_tables join
// the tablespaces, the owners and every index's table, which a new session's first question pays
// for in catalogue reads.
const QString &postgresSearchQuestion() {
  static const QString statement = [] {
    QStringList names{db::Dialect::ownText(QStringLiteral("contact")),
                      db::Dialect::ownText(QString(kContactSearchTextTable)),
                      db::Dialect::ownText(phoneSearchIndexName())};
    for (const QString &n : wantedTextIndexes() + oldContactIndexes())
      names << db::Dialect::ownText(n);
    return QStringLiteral(
               "SELECT c.oid, c.relname, c.relkind IN ('r', 'p'), x.indrelid, (SELECT g.tgname FROM "
               "pg_catalog.pg_trigger g WHERE g.tgrelid = c.oid AND g.tgname = %1) FROM pg_catalog.pg_class c "
               "LEFT JOIN pg_catalog.pg_index x ON x.indexrelid = c.oid WHERE c.relnamespace = (SELECT n.oid FROM "
               "pg_catalog.pg_namespace n WHERE n.nspname = current_schema()) AND c.relname IN (%2)")
        .arg(db::Dialect::ownText(QString(kContactSearchTrigger)), names.join(QStringLiteral(", ")));
  }();
  return statement;
}

// Of the older copy's indexes found on CONTACT, those it made (GIN), in name order; an index the
// office gave such a name itself stays. Asked only when one of the names is found.
QStringList olderTrigramIndexes(const QString &alias, const QStringList &candidates) {
  QStringList names;
  for (const QString &n : candidates)
    names << db::Dialect::ownText(n);
  QSqlQuery q = db::sql::run(
      db::connection(alias),
      QStringLiteral("SELECT i.relname FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid "
                     "JOIN pg_catalog.pg_class t ON t.oid = x.indrelid JOIN pg_catalog.pg_namespace n ON n.oid = "
                     "t.relnamespace JOIN pg_catalog.pg_am a ON a.oid = i.relam WHERE n.nspname = current_schema() "
                     "AND t.relname = 'contact' AND a.amname = 'gin' AND i.relname IN (%1) ORDER BY i.relname")
          .arg(names.join(QStringLiteral(", "))));
  QStringList out;
  while (q.next())
    out << q.value(0).toString();
  return out;
}

PostgresSearchState postgresSearchState(const QString &alias) {
  struct Relation {
    qint64 oid = -1;
    bool table = false;
    QVariant indexOf;  // the indexed table's oid; null for a relation that is no index
    bool kept = false;
  };
  QHash<QString, Relation> found;  // by name: unique among a schema's relations
  {
    QSqlQuery q = db::sql::run(db::connection(alias), postgresSearchQuestion());
    while (q.next())
      found.insert(q.value(1).toString(),
                   Relation{q.value(0).toLongLong(), q.value(2).toBool(), q.value(3), !q.value(4).isNull()});
  }
  const Relation contact = found.value(QStringLiteral("contact"));
  const Relation texts = found.value(QString(kContactSearchTextTable));
  const auto indexOn = [&](const QString &index, const Relation &table) {
    const auto it = found.constFind(index);
    return table.oid >= 0 && it != found.cend() && !it->indexOf.isNull() && it->indexOf.toLongLong() == table.oid;
  };
  PostgresSearchState state;
  for (const QString &index : wantedTextIndexes())
    state.indexes += indexOn(index, texts) ? 1 : 0;
  state.indexes += indexOn(phoneSearchIndexName(), contact) ? 1 : 0;
  state.textTable = texts.table && contact.kept;
  QStringList candidates;
  for (const QString &index : oldContactIndexes())
    if (indexOn(index, contact))
      candidates << index;
  if (!candidates.isEmpty())
    state.oldIndexes = olderTrigramIndexes(alias, candidates);
  return state;
}

// PostgreSQL: the trigram indexes an older copy made on CONTACT's own columns go once the table of
// texts has its own. Nothing asks CONTACT for those expressions but the picker, which now asks the
// table of texts; kept, they would only slow every write to CONTACT. One this login may not drop
// (another owns it) stays, and is tried again at the next start.
void dropOldContactIndexes(const QString &alias, const QStringList &found) {
  for (const QString &index : found) {
    QString error;
    if (!tryStatement(alias, QStringLiteral("DROP INDEX ") + db::Dialect::quote(index), &error))
      qWarning("The contact search's older index %s stays until the next start (%s).", qPrintable(index),
               qPrintable(error));
  }
}

bool ensurePostgres(const QString &alias) {
  const PostgresSearchState state = postgresSearchState(alias);
  if (state.stands()) {
    // An older copy of the program on another workstation may have made them again.
    dropOldContactIndexes(alias, state.oldIndexes);
    return true;
  }
  // The text table first: it needs no extension. (The schema lock is held: what was found stands.)
  try {
    db::Transaction step(alias);
    if (!state.textTable)
      makePostgresTextTable(alias);
    else
      indexPostgresTextTable(alias);  // a table an older copy made
    step.commit();
  } catch (const db::DbError &e) {
    qWarning(
        "The contact search table cannot be made (%s): the contact picker reads every contact as it "
        "searches.",
        e.what());
    return false;
  }
  QString schema = trigramSchema(alias);
  if (schema.isEmpty()) {
    // Where every schema of the database finds it (one copy serves them all), else beside the
    // office's tables when the login may not create in "public".
    QString error;
    if (!tryStatement(alias, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public"), &error))
      tryStatement(alias, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"), &error);
    schema = trigramSchema(alias);
    if (schema.isEmpty()) {
      qWarning(
          "The contact search index cannot be made: the server lacks the extension pg_trgm (package "
          "postgresql-contrib) or this login may not install it (%s). The contact picker reads every "
          "contact as it searches.",
          qPrintable(error));
      return false;
    }
  }
  for (const QString &c : contactSearchColumns()) {
    // On the table of texts, whose rows are a few short texts: the rows an index search finds are
    // checked against the LIKE there, not in CONTACT's wide rows. The operator class's schema
    // comes from the catalogue, quoted.
    const QString statement =
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4.gin_trgm_ops)")
            .arg(db::Dialect::quote(contactSearchIndexName(c)), db::Dialect::quote(QString(kContactSearchTextTable)), c,
                 db::Dialect::quote(schema));
    QString error;
    if (!tryStatement(alias, statement, &error)) {
      qWarning(
          "The contact search index on %s cannot be made (%s): the contact picker compares every contact's "
          "text as it searches that field.",
          qPrintable(c), qPrintable(error));
      return false;
    }
  }
  // The phone search compares the stored text itself.
  const QString phoneIndex =
      QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON contact USING gin (%2 %3.gin_trgm_ops)")
          .arg(db::Dialect::quote(phoneSearchIndexName()), QString(kPhoneSearchColumn), db::Dialect::quote(schema));
  QString error;
  if (!tryStatement(alias, phoneIndex, &error)) {
    qWarning("The phone search index cannot be made (%s): the phone search reads every contact.", qPrintable(error));
    return false;
  }
  dropOldContactIndexes(alias, postgresSearchState(alias).oldIndexes);
  return true;
}

}  // namespace

const QStringList &contactSearchFields() {
  static const QStringList fields{QStringLiteral("Surname"), QStringLiteral("Greeting"), QStringLiteral("Street"),
                                  QStringLiteral("EMail"), QStringLiteral("LinkCode")};
  return fields;
}

bool contactSearchStands(const QString &alias) {
  const QSqlDatabase db = db::connection(alias);
  if (db::engineOf(alias) == db::Engine::SQLite) {
    QStringList names{QString(kContactSearchTable), QString(kContactSearchTextTable),
                      QString(kContactPhoneSearchTable)};
    names << contactSearchTriggers() << phoneSearchTriggers();
    QStringList marks;
    QVariantList values;
    for (const QString &n : names) {
      marks << QStringLiteral("?");
      values << n;
    }
    QSqlQuery q = db::sql::run(
        db,
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (%1)").arg(marks.join(QStringLiteral(", "))),
        values);
    return q.next() && q.value(0).toInt() == names.size();
  }
  return postgresSearchState(alias).stands();
}

bool contactSearchTextStands(const QString &alias) {
  if (db::engineOf(alias) == db::Engine::SQLite)
    return contactSearchStands(alias);
  return postgresSearchState(alias).textTable;
}

bool ensureContactSearch(const QString &alias) {
  if (!contactTableThere(alias))
    return false;
  return db::engineOf(alias) == db::Engine::SQLite ? ensureSqlite(alias) : ensurePostgres(alias);
}

QString contactSearchMatch(const QString &field, const QString &lowered) {
  QString column;
  for (const QString &f : contactSearchFields())
    if (f.compare(field, Qt::CaseInsensitive) == 0)
      column = f.toLower();
  // The trigram tokenizer finds nothing for fewer than three characters.
  if (column.isEmpty() || lowered.toUcs4().size() < 3)
    return QString();
  // A column filter and one phrase: inside the double quotes every character stands for itself
  // but the double quote, which is doubled.
  QString phrase = lowered;
  phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return column + QStringLiteral(" : \"") + phrase + QLatin1Char('"');
}

QString contactPhoneSearchMatch(const QString &digits) {
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return QString();
  if (digits.size() < 3)
    return QString();
  return QStringLiteral("\"") + digits + QLatin1Char('"');
}

}  // namespace kivo::schema
