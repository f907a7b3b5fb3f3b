// Table descriptions, their DDL, creation and comparison with the live tables.
#include "db/Schema.h"

#include "db/BDESupport.h"
#include "db/Collation.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>

namespace kivo::db {

QString fieldTypeName(FieldType type) {
  switch (type) {
  case FieldType::Alpha: return QStringLiteral("Alpha");
  case FieldType::Number: return QStringLiteral("Number");
  case FieldType::Money: return QStringLiteral("Money");
  case FieldType::BCD: return QStringLiteral("BCD");
  case FieldType::Short: return QStringLiteral("Short");
  case FieldType::Long: return QStringLiteral("Long");
  case FieldType::AutoInc: return QStringLiteral("AutoInc");
  case FieldType::Date: return QStringLiteral("Date");
  case FieldType::Time: return QStringLiteral("Time");
  case FieldType::Timestamp: return QStringLiteral("Timestamp");
  case FieldType::Logical: return QStringLiteral("Logical");
  case FieldType::Memo: return QStringLiteral("Memo");
  case FieldType::FmtMemo: return QStringLiteral("FmtMemo");
  case FieldType::Graphic: return QStringLiteral("Graphic");
  case FieldType::Binary: return QStringLiteral("Binary");
  }
  return QString();
}

bool isTextType(FieldType t) { return t == FieldType::Alpha || t == FieldType::Memo || t == FieldType::FmtMemo; }
bool isIntegerType(FieldType t) { return t == FieldType::Short || t == FieldType::Long || t == FieldType::AutoInc; }
bool isFloatType(FieldType t) { return t == FieldType::Number || t == FieldType::Money || t == FieldType::BCD; }

namespace {
// Alpha's width is enforced; a memo's is the part the old engine held in the row, kept only so
// that layouts read as they were written (memos are never cut).
bool keepsSize(FieldType t) { return t == FieldType::Alpha || t == FieldType::Memo || t == FieldType::FmtMemo; }
}  // namespace

TableDef::TableDef(QString name, QString alias) : m_name(std::move(name)), m_alias(std::move(alias)) {}

TableDef &TableDef::field(const QString &name, FieldType type, int size, bool required) {
  m_fields.append(FieldDef{name, type, keepsSize(type) ? size : 0, required, false});
  return *this;
}

TableDef &TableDef::calculated(const QString &name, FieldType type, int size) {
  m_fields.append(FieldDef{name, type, type == FieldType::Alpha ? size : 0, false, true});
  return *this;
}

TableDef &TableDef::primaryKey(const QStringList &fields) {
  m_primaryKey = fields;
  return *this;
}

TableDef &TableDef::index(const QString &name, const QStringList &fields, bool unique, bool descending,
                          bool caseInsensitive, bool blankAsEmpty) {
  m_indexes.append(IndexDef{name, fields, unique, descending, caseInsensitive, blankAsEmpty});
  return *this;
}

QList<FieldDef> TableDef::storedFields() const {
  QList<FieldDef> out;
  for (const FieldDef &f : m_fields)
    if (!f.calculated)
      out.append(f);
  return out;
}

int TableDef::fieldIndex(const QString &name) const {
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

const FieldDef *TableDef::findField(const QString &name) const {
  const int i = fieldIndex(name);
  return i < 0 ? nullptr : &m_fields[i];
}

IndexDef TableDef::indexOrder(const QString &name) const {
  if (name.isEmpty() || name.compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) == 0)
    return IndexDef{QStringLiteral("PRIMARY"), m_primaryKey, true, false, false};
  for (const IndexDef &i : m_indexes)
    if (i.name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  throw DbError(DbErrorKind::NotFound, QStringLiteral("Index '%1' not found for table %2").arg(name, m_name), m_name);
}

void SchemaRegistry::add(const TableDef &table) {
  remove(table.name());
  m_tables.append(table);
}

void SchemaRegistry::remove(const QString &name) {
  for (int i = 0; i < m_tables.size(); ++i)
    if (m_tables[i].name().compare(name, Qt::CaseInsensitive) == 0) {
      m_tables.removeAt(i);
      return;
    }
}

const TableDef *SchemaRegistry::find(const QString &name) const {
  // Callers name tables as files ("contact.db", "Listings.DB") as well as bare names.
  QString bare = name.trimmed();
  if (bare.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
    bare.chop(3);
  for (const TableDef &t : m_tables)
    if (t.name().compare(bare, Qt::CaseInsensitive) == 0)
      return &t;
  return nullptr;
}

const TableDef &SchemaRegistry::get(const QString &name) const {
  const TableDef *t = find(name);
  if (!t)
    throw DbError(DbErrorKind::NotFound, QStringLiteral("Table '%1' does not exist").arg(name), name);
  return *t;
}

QList<TableDef> SchemaRegistry::tablesOf(const QString &alias) const {
  QList<TableDef> out;
  for (const TableDef &t : m_tables)
    if (t.alias().compare(alias, Qt::CaseInsensitive) == 0)
      out.append(t);
  return out;
}

SchemaRegistry &registry() {
  static SchemaRegistry r;
  return r;
}

namespace {

// The first half of the advisory lock that serialises schema changes on PostgreSQL ("KIVO" in
// ASCII): fixed, so every workstation's program takes the same lock.
constexpr qint32 kSchemaLockKey = 0x4b49564f;

QString indexSqlName(const TableDef &t, const QString &index) {
  return (t.sqlName() + QStringLiteral("__") + index).toLower();
}

QString indexStatement(const TableDef &t, const IndexDef &i, const Dialect &d) {
  QStringList cols;
  for (const QString &f : i.fields) {
    const FieldDef *fd = t.findField(f);
    if (!fd || fd->calculated)
      throw DbError(DbErrorKind::NotFound,
                    QStringLiteral("Field '%1' of index %2 not found in table %3").arg(f, i.name, t.name()), t.name(),
                    f);
    QString col = Dialect::quote(fd->sqlName());
    if (i.blankAsEmpty && isTextType(fd->type))
      col = lowerOrEmpty(col);
    else if (i.caseInsensitive && isTextType(fd->type))
      col = d.lower(col);
    // An index for a list's own ORDER BY (blankAsEmpty) keeps the engine's plain ascending order,
    // which that ORDER BY asks for (PostgreSQL's nulls last); the others the datasets' order.
    if (!i.blankAsEmpty)
      col += d.indexOrderSuffix(i.descending);
    cols << col;
  }
  // Datasets walk an index in (fields, row id) order; PostgreSQL needs the row id in the index to
  // serve that order without sorting (SQLite keeps it in every index entry anyway).
  if (!i.unique && d.engine() == Engine::PostgreSQL)
    cols << QStringLiteral("kivo_rowid") + (i.blankAsEmpty ? QString() : d.indexOrderSuffix(false));
  return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
      .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), Dialect::quote(indexSqlName(t, i.name)),
           Dialect::quote(t.sqlName()), cols.join(QStringLiteral(", ")));
}

struct LiveColumn {
  QString name;
  QString type;
  bool notNull = false;
};

QList<LiveColumn> liveColumns(const QString &alias, const QString &table) {
  QSqlDatabase db = connection(alias);
  QList<LiveColumn> cols;
  if (engineOf(alias) == Engine::SQLite) {
    QSqlQuery q =
        sql::run(db, QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?)"), {table}, table);
    while (q.next())
      cols.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0});
  } else {
    // The catalogue itself, as information_schema.columns names it (the type without its
    // modifier, the width of character types apart): that view checks privileges on every column
    // of the database, which costs a start-up tens of milliseconds per table.
    QSqlQuery q = sql::run(
        db,
        QStringLiteral(
            "SELECT a.attname, format_type(a.atttypid, NULL), CASE WHEN a.atttypid IN "
            "('pg_catalog.varchar'::regtype, 'pg_catalog.bpchar'::regtype) AND a.atttypmod > 4 THEN a.atttypmod - 4 "
            "END, a.attnotnull FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
            "c.relname = ? AND c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {table}, table);
    while (q.next()) {
      QString type = q.value(1).toString();
      if (!q.value(2).isNull())
        type += QStringLiteral("(%1)").arg(q.value(2).toInt());
      cols.append({q.value(0).toString(), type, q.value(3).toBool()});
    }
  }
  return cols;
}

// One column of an index as compared: the field, whether it is compared without case (and a
// blank as the empty text), and its direction.
struct IndexColumn {
  QString field;
  bool caseInsensitive = false;
  bool descending = false;
  bool blankAsEmpty = false;
  friend bool operator==(const IndexColumn &, const IndexColumn &) = default;
};

struct LiveIndex {
  QString name;
  bool unique = false;
  QList<IndexColumn> columns;
};

// Reads the column list of a CREATE INDEX statement as either engine gives it back (SQLite keeps
// the text it was given, PostgreSQL writes its own: `lower((name)::text) DESC NULLS LAST`).
QList<IndexColumn> parseIndexColumns(const QString &definition) {
  const int open =
      definition.indexOf(QLatin1Char('('), definition.indexOf(QLatin1String(" ON "), 0, Qt::CaseInsensitive));
  const int close = definition.lastIndexOf(QLatin1Char(')'));
  QList<IndexColumn> out;
  if (open < 0 || close <= open)
    return out;
  QStringList parts;
  int depth = 0, start = open + 1;
  for (int i = open + 1; i < close; ++i) {
    const QChar ch = definition[i];
    if (ch == QLatin1Char('('))
      ++depth;
    else if (ch == QLatin1Char(')'))
      --depth;
    else if (ch == QLatin1Char(',') && depth == 0) {
      parts << definition.mid(start, i - start);
      start = i + 1;
    }
  }
  parts << definition.mid(start, close - start);
  static const QRegularExpression cast(QStringLiteral("::[a-z ]+(\\(\\d+\\))?"));
  for (QString part : std::as_const(parts)) {
    part = part.trimmed().toLower();
    IndexColumn c;
    part.remove(QStringLiteral(" nulls first")).remove(QStringLiteral(" nulls last"));
    if (part.endsWith(QLatin1String(" desc"))) {
      c.descending = true;
      part.chop(5);
    } else if (part.endsWith(QLatin1String(" asc"))) {
      part.chop(4);
    }
    // The text order named in an index (SQLite keeps the text as written) is the columns' own.
    static const QRegularExpression collation(QStringLiteral("\\s+collate\\s+(\"[^\"]*\"|\\S+)"));
    part.remove(collation);
    part.remove(cast).remove(QLatin1Char('"')).remove(QLatin1Char(' '));
    // `coalesce(lower(x), '')`, PostgreSQL's `COALESCE(lower((x)::text), ''::text)`.
    static const QRegularExpression orEmpty(QStringLiteral("^coalesce\\(lower\\(\\(*([^()]+)\\)*\\),''\\)$"));
    if (const QRegularExpressionMatch m = orEmpty.match(part); m.hasMatch()) {
      c.caseInsensitive = c.blankAsEmpty = true;
      c.field = m.captured(1);
      out << c;
      continue;
    }
    if (part.startsWith(QLatin1String("lower("))) {
      c.caseInsensitive = true;
      part = part.mid(6);
    }
    part.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    c.field = part;
    out << c;
  }
  return out;
}

QList<LiveIndex> liveIndexes(const QString &alias, const QString &table) {
  QSqlDatabase db = connection(alias);
  QSqlQuery q =
      engineOf(alias) == Engine::SQLite
          ? sql::run(db,
                     QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                    "AND sql IS NOT NULL"),
                     {table}, table)
          : sql::run(db,
                     QStringLiteral("SELECT indexname, indexdef FROM pg_indexes "
                                    "WHERE schemaname = current_schema() AND tablename = ?"),
                     {table}, table);
  QList<LiveIndex> out;
  while (q.next()) {
    const QString definition = q.value(1).toString();
    LiveIndex i;
    i.name = q.value(0).toString().toLower();
    i.unique = definition.startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive);
    i.columns = parseIndexColumns(definition);
    // The row id that PostgreSQL's indexes carry last is ours, not the description's.
    if (!i.unique && !i.columns.isEmpty() && i.columns.last().field == QLatin1String(hiddenRowId))
      i.columns.removeLast();
    out << i;
  }
  return out;
}

QList<IndexColumn> describedColumns(const TableDef &t, const IndexDef &i) {
  QList<IndexColumn> out;
  for (const QString &name : i.fields) {
    const FieldDef *f = t.findField(name);
    const bool text = f && isTextType(f->type);
    out << IndexColumn{f ? f->sqlName() : name.toLower(), (i.caseInsensitive || i.blankAsEmpty) && text, i.descending,
                       i.blankAsEmpty && text};
  }
  return out;
}

QString describeColumns(const QList<IndexColumn> &columns) {
  QStringList out;
  for (const IndexColumn &c : columns)
    out << (c.blankAsEmpty      ? lowerOrEmpty(c.field)
            : c.caseInsensitive ? QStringLiteral("lower(%1)").arg(c.field)
                                : c.field) +
               (c.descending ? QStringLiteral(" descending") : QString());
  return out.join(QStringLiteral(", "));
}

}  // namespace

QStringList createTableStatements(const TableDef &t, const Dialect &d) {
  QStringList cols{d.rowIdColumnDecl(), QStringLiteral("kivo_rowver INTEGER NOT NULL DEFAULT 1")};
  for (const FieldDef &f : t.storedFields())
    cols << Dialect::quote(f.sqlName()) + QLatin1Char(' ') + d.columnType(f) +
                (isTextType(f.type) ? d.collate() : QString()) + (f.required ? QStringLiteral(" NOT NULL") : QString());
  QStringList out = d.textCollationStatements();
  out << QStringLiteral("CREATE TABLE %1 (%2)").arg(Dialect::quote(t.sqlName()), cols.join(QStringLiteral(", ")));
  if (!t.primaryKeyFields().isEmpty())
    out << indexStatement(t, IndexDef{QStringLiteral("primary"), t.primaryKeyFields(), true, false, false}, d);
  for (const IndexDef &i : t.indexes())
    out << indexStatement(t, i, d);
  return out;
}

namespace {

// The tables of an alias's database, listed once under this thread's schema lock: while the lock
// holds no other workstation makes or drops a table there, so one list answers the preparation's
// questions. A table the layer makes or drops changes the schema generation, and the list is read
// again at the next question; a table missing from the list is always asked of the engine (one
// made by other statements of the lock's work is found so).
struct LockedTables {
  int depth = 0;  // this thread's schema locks on the alias
  bool listed = false;
  QString connection;
  int generation = -1;
  QStringList names;  // as the catalogue lists them, in its order; the layer's own tables too
  QSet<QString> lower;
};

std::map<QString, LockedTables> &lockedTablesByAlias() {
  static thread_local std::map<QString, LockedTables> byAlias;
  return byAlias;
}

// The alias's list while a schema lock of this thread holds it, else null.
LockedTables *lockedTables(const QString &alias) {
  auto &byAlias = lockedTablesByAlias();
  const auto it = byAlias.find(alias.trimmed().toUpper());
  return it == byAlias.end() || it->second.depth == 0 ? nullptr : &it->second;
}

QStringList readTableNames(const QString &alias) {
  QSqlDatabase db = connection(alias);
  QSqlQuery q = engineOf(alias) == Engine::SQLite
                    ? sql::run(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
                    // pg_class itself, as pg_tables lists it (ordinary and partitioned tables of
                    // the current schema): the view also joins the tablespaces and the owners' names,
                    // which a new session's first question pays for in catalogue reads.
                    : sql::run(db, QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c WHERE c.relnamespace = "
                                                  "(SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = "
                                                  "current_schema()) AND c.relkind IN ('r', 'p') ORDER BY c.relname"));
  QStringList out;
  while (q.next())
    out << q.value(0).toString();
  return out;
}

// The list of the lock held, read when it is not current.
const LockedTables &currentList(const QString &alias, LockedTables &k) {
  const QString connectionName = connection(alias).connectionName();
  const int generation = detail::schemaGeneration();
  if (!k.listed || k.connection != connectionName || k.generation != generation) {
    k.names = readTableNames(alias);
    k.lower.clear();
    for (const QString &name : std::as_const(k.names))
      k.lower.insert(name.toLower());
    k.listed = true;
    k.connection = connectionName;
    k.generation = generation;
  }
  return k;
}

}  // namespace

bool tableExists(const QString &alias, const QString &table) {
  if (LockedTables *k = lockedTables(alias); k && currentList(alias, *k).lower.contains(table.toLower()))
    return true;
  // Asked at every dataset's open: the question is prepared once per connection of the alias and
  // kept, so each asking is one round trip to a server rather than three (prepare, run, free).
  static thread_local std::map<QString, sql::StatementCache> questions;
  sql::StatementCache &cache = questions[alias.trimmed().toUpper()];
  const QString name = table.toLower();
  QSqlQuery &q = cache.exec(
      alias,
      engineOf(alias) == Engine::SQLite
          ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?")
          // The catalogue itself: information_schema.tables checks privileges on every relation
          // of the database, which costs start-up tens of milliseconds per question.
          : QStringLiteral(
                "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = ?"),
      {name});
  const bool found = q.next() && q.value(0).toInt() > 0;
  q.finish();
  return found;
}

void withSchemaLock(const QString &alias, const std::function<void()> &work) {
  // SQLite: the write lock from the start, so a second workstation waits at BEGIN (within its
  // busy time-out) instead of both reading "missing" and then colliding on the first CREATE.
  Transaction tx(alias, Transaction::Mode::Immediate);
  LockedTables &listed = lockedTablesByAlias()[alias.trimmed().toUpper()];
  const bool outermost = listed.depth == 0;
  if (engineOf(alias) == Engine::PostgreSQL && outermost) {
    // A transaction-level advisory lock, released by the commit or rollback: one key for the
    // layer's schema work, the second half naming the schema the tables live in (workstations
    // sharing a database but not a schema need not wait for each other). Re-entrant in one
    // session, so a nested call holds it already. The key is the layer's own number, written
    // into the statement, which then runs unprepared: one round trip rather than three.
    sql::run(connection(alias),
             QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(current_schema()))").arg(kSchemaLockKey));
  }
  ++listed.depth;
  {
    const auto unlocked = qScopeGuard([&] {
      if (--listed.depth == 0)
        listed = LockedTables{};
    });
    work();
    tx.commit();
    // Once the outermost lock is given back, the tables it listed are those a dataset's open asks
    // for: the list goes on to the datasets (committed, so no rollback can take a table back).
    if (outermost && listed.listed && listed.connection == connection(alias).connectionName() &&
        listed.generation == detail::schemaGeneration() && detail::transactionDepth(alias) == 0)
      detail::rememberListedTables(alias, listed.names);
  }
}

bool createTable(const TableDef &table) {
  bool created = false;
  // Check and create under one lock: a table is created once with all its indexes, or not at all.
  withSchemaLock(table.alias(), [&] {
    if (tableExists(table.alias(), table.sqlName()))
      return;
    QSqlDatabase db = connection(table.alias());
    for (const QString &s : createTableStatements(table, dialectOf(table.alias())))
      sql::run(db, s, {}, table.name());
    created = true;
  });
  if (created)
    detail::noteSchemaChange();
  return created;
}

QStringList createMissingTables(const QString &alias) {
  QStringList created;
  withSchemaLock(alias, [&] {
    for (const TableDef &t : registry().tablesOf(alias))
      if (createTable(t))
        created << t.name();
  });
  return created;
}

QStringList createMissingIndexes(const TableDef &t) {
  QStringList created;
  withSchemaLock(t.alias(), [&] {
    if (!tableExists(t.alias(), t.sqlName()))
      return;
    const QList<LiveIndex> live = liveIndexes(t.alias(), t.sqlName());
    QSqlDatabase db = connection(t.alias());
    for (const IndexDef &i : t.indexes()) {
      const QString sqlName = indexSqlName(t, i.name);
      if (std::any_of(live.begin(), live.end(), [&](const LiveIndex &l) { return l.name == sqlName; }))
        continue;
      sql::run(db, indexStatement(t, i, dialectOf(t.alias())), {}, t.name());
      created << i.name;
    }
  });
  if (!created.isEmpty())
    detail::noteSchemaChange();
  return created;
}

QStringList replaceChangedIndexes(const TableDef &t) {
  QStringList replaced;
  withSchemaLock(t.alias(), [&] {
    if (!tableExists(t.alias(), t.sqlName()))
      return;
    const QList<LiveIndex> live = liveIndexes(t.alias(), t.sqlName());
    QSqlDatabase db = connection(t.alias());
    for (const IndexDef &i : t.indexes()) {
      const QString sqlName = indexSqlName(t, i.name);
      const auto found = std::find_if(live.begin(), live.end(), [&](const LiveIndex &l) { return l.name == sqlName; });
      if (found == live.end() || (found->columns == describedColumns(t, i) && found->unique == i.unique))
        continue;
      sql::run(db, QStringLiteral("DROP INDEX %1").arg(Dialect::quote(sqlName)), {}, t.name());
      sql::run(db, indexStatement(t, i, dialectOf(t.alias())), {}, t.name());
      replaced << i.name;
    }
  });
  if (!replaced.isEmpty())
    detail::noteSchemaChange();
  return replaced;
}

QStringList compareTable(const TableDef &t) {
  QStringList diffs;
  if (!tableExists(t.alias(), t.sqlName()))
    return {QStringLiteral("Table %1 is missing").arg(t.name())};
  const Dialect &d = dialectOf(t.alias());
  const QList<LiveColumn> live = liveColumns(t.alias(), t.sqlName());
  auto findLive = [&](const QString &name) -> const LiveColumn * {
    for (const LiveColumn &c : live)
      if (c.name.compare(name, Qt::CaseInsensitive) == 0)
        return &c;
    return nullptr;
  };
  for (const char *hidden : {hiddenRowId, hiddenRowVersion})
    if (!findLive(QLatin1String(hidden)))
      diffs << QStringLiteral("Table %1 lacks its hidden column %2").arg(t.name(), QLatin1String(hidden));
  for (const FieldDef &f : t.storedFields()) {
    const LiveColumn *c = findLive(f.sqlName());
    if (!c) {
      diffs << QStringLiteral("Field %1 is missing").arg(f.name);
      continue;
    }
    const QString want = d.catalogueType(f);
    if (c->type.compare(want, Qt::CaseInsensitive) != 0)
      diffs << QStringLiteral("Field %1 is %2, should be %3").arg(f.name, c->type, want);
    if (c->notNull != f.required)
      diffs << QStringLiteral("Field %1 should be %2")
                   .arg(f.name, f.required ? QStringLiteral("required") : QStringLiteral("optional"));
  }
  for (const LiveColumn &c : live) {
    if (c.name == QLatin1String(hiddenRowId) || c.name == QLatin1String(hiddenRowVersion))
      continue;
    const FieldDef *f = t.findField(c.name);
    if (!f || f->calculated)
      diffs << QStringLiteral("Column %1 is not in the description").arg(c.name);
  }
  const QList<LiveIndex> indexes = liveIndexes(t.alias(), t.sqlName());
  QList<IndexDef> wanted;
  if (!t.primaryKeyFields().isEmpty())
    wanted << IndexDef{QStringLiteral("primary"), t.primaryKeyFields(), true, false, false};
  wanted << t.indexes();
  for (const IndexDef &i : std::as_const(wanted)) {
    const QString sqlName = indexSqlName(t, i.name);
    const auto found =
        std::find_if(indexes.begin(), indexes.end(), [&](const LiveIndex &l) { return l.name == sqlName; });
    if (found == indexes.end()) {
      diffs << QStringLiteral("Index %1 is missing").arg(i.name);
      continue;
    }
    const QList<IndexColumn> want = describedColumns(t, i);
    if (found->columns != want)
      diffs << QStringLiteral("Index %1 is on %2, should be on %3")
                   .arg(i.name, describeColumns(found->columns), describeColumns(want));
    if (found->unique != i.unique)
      diffs << (i.unique ? QStringLiteral("Index %1 should be unique")
                         : QStringLiteral("Index %1 should not be unique"))
                   .arg(i.name);
  }
  return diffs;
}

QStringList widenTextColumns(const TableDef &t) { return widenTextColumns(QList<TableDef>{t}); }

QStringList widenTextColumns(const QList<TableDef> &tables) {
  QStringList widened;
  if (tables.isEmpty() || engineOf(tables.first().alias()) != Engine::PostgreSQL)
    return widened;
  const QString alias = tables.first().alias();
  // The varying-width columns of every table named, in one question (a missing table has none).
  // The names are the descriptions' own, written in: it runs unprepared, one round trip.
  QStringList names;
  for (const TableDef &t : tables)
    names << Dialect::ownText(t.sqlName());
  QSqlDatabase db = connection(alias);
  QSqlQuery q = sql::run(
      db, QStringLiteral("SELECT c.relname, a.attname, a.atttypmod - 4 FROM pg_catalog.pg_attribute a JOIN "
                         "pg_catalog.pg_class c ON c.oid = a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = "
                         "c.relnamespace WHERE n.nspname = current_schema() AND c.relname IN (%1) AND c.relkind IN "
                         "('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped AND a.atttypid = "
                         "'pg_catalog.varchar'::regtype AND a.atttypmod > 4 ORDER BY c.relname, a.attnum")
              .arg(names.join(QStringLiteral(", "))));
  QList<QPair<const TableDef *, const FieldDef *>> narrow;
  while (q.next()) {
    const QString table = q.value(0).toString();
    const auto t = std::find_if(tables.begin(), tables.end(), [&](const TableDef &d) {
      return d.sqlName().compare(table, Qt::CaseInsensitive) == 0;
    });
    if (t == tables.end())
      continue;
    const FieldDef *f = t->findField(q.value(1).toString());
    if (!f || f->calculated || f->type != FieldType::Alpha || q.value(2).toInt() >= f->size)
      continue;
    narrow << qMakePair(&*t, f);
  }
  q.finish();
  const Dialect &d = dialectOf(alias);
  bool collationReady = false;
  for (const auto &[t, f] : std::as_const(narrow)) {
    // A widened column takes the layer's text order; a database made before it lacks the collation.
    if (!collationReady)
      for (const QString &s : d.textCollationStatements())
        sql::run(db, s, {}, t->name());
    collationReady = true;
    // Identifiers and type come from the description, never from outside input.
    sql::run(db,
             QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3%4")
                 .arg(Dialect::quote(t->sqlName()), Dialect::quote(f->sqlName()), d.columnType(*f), d.collate()),
             {}, t->name());
    widened << f->name;
  }
  if (!widened.isEmpty())
    detail::noteSchemaChange();  // statements prepared against the narrow column are stale
  return widened;
}

QStringList applyTextOrder(const TableDef &t) {
  QStringList changed;
  if (!tableExists(t.alias(), t.sqlName()))
    return changed;
  QSqlDatabase db = connection(t.alias());
  const Dialect &d = dialectOf(t.alias());
  if (d.engine() == Engine::SQLite) {
    sql::run(db, QStringLiteral("REINDEX %1").arg(Dialect::quote(t.sqlName())), {}, t.name());
    return changed;
  }
  for (const QString &s : d.textCollationStatements())
    sql::run(db, s, {}, t.name());
  QSqlQuery q = sql::run(db,
                         QStringLiteral("SELECT column_name, collation_name FROM information_schema.columns "
                                        "WHERE table_schema = current_schema() AND table_name = ?"),
                         {t.sqlName()}, t.name());
  QHash<QString, QString> collations;
  while (q.next())
    collations.insert(q.value(0).toString(), q.value(1).toString());
  q.finish();
  for (const LiveColumn &c : liveColumns(t.alias(), t.sqlName())) {
    const FieldDef *f = t.findField(c.name);
    if (!f || f->calculated || !isTextType(f->type) || collations.value(c.name) == QLatin1String(textCollationName))
      continue;
    // The live type (never narrowed here); identifiers and types come from the catalogue and the
    // description, never from outside input.
    sql::run(db,
             QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3%4")
                 .arg(Dialect::quote(t.sqlName()), Dialect::quote(f->sqlName()), c.type, d.collate()),
             {}, t.name());
    changed << f->name;
  }
  if (!changed.isEmpty())
    detail::noteSchemaChange();
  return changed;
}

namespace {
void ensureSchemaTable(const QString &alias) {
  if (tableExists(alias, QStringLiteral("kivo_schema")))
    return;
  // Under the lock: two servers' sessions running "IF NOT EXISTS" at once can still collide.
  withSchemaLock(alias, [&] {
    sql::run(connection(alias), QStringLiteral("CREATE TABLE IF NOT EXISTS kivo_schema (id INTEGER PRIMARY KEY, "
                                               "version INTEGER NOT NULL)"));
  });
}
}  // namespace

int schemaVersion(const QString &alias) {
  ensureSchemaTable(alias);
  return sql::scalar(connection(alias), QStringLiteral("SELECT version FROM kivo_schema WHERE id = 1")).toInt();
}

void setSchemaVersion(const QString &alias, int version) {
  ensureSchemaTable(alias);
  QSqlDatabase db = connection(alias);
  QSqlQuery q = sql::run(db, QStringLiteral("UPDATE kivo_schema SET version = ? WHERE id = 1"), {version});
  if (q.numRowsAffected() == 0)
    sql::run(db, QStringLiteral("INSERT INTO kivo_schema (id, version) VALUES (1, ?)"), {version});
}

}  // namespace kivo::db

namespace kivo::db {

namespace {

constexpr const char *kRebuildSuffix = "__rebuild";

// The layer's own tables, and those of the search indexes the schema code keeps beside a table
// ("kivo_search_...", with the engine's own tables behind them).
bool isBookkeepingTable(const QString &name) {
  return name == QLatin1String("kivo_schema") || name.startsWith(QLatin1String("kivo_search_")) ||
         name.compare(QLatin1String(counterTableName), Qt::CaseInsensitive) == 0 ||
         name.startsWith(QLatin1String("sqlite_")) || name.endsWith(QLatin1String(kRebuildSuffix));
}

// The fields of `t` without its indexes: what a copy of the table is made with before its rows go in.
TableDef fieldsOnly(const TableDef &t) {
  TableDef bare(t.name(), t.alias());
  for (const FieldDef &f : t.fields()) {
    if (f.calculated)
      bare.calculated(f.name, f.type, f.size);
    else
      bare.field(f.name, f.type, f.size, f.required);
  }
  return bare;
}

// The columns a copy of a table carries, quoted, from its live columns: the stored fields of the
// description and the hidden row id and version. A column the description does not hold would
// lose its values in the copy (`copy` names it in the refusal: "a rebuild", "a salvage").
// Identifiers come from the description and the catalogue, never from outside input.
QStringList copiedColumns(const TableDef &t, const QList<LiveColumn> &live, const QString &copy, bool &hasRowId) {
  hasRowId = false;
  QStringList columns;
  for (const LiveColumn &c : live) {
    if (c.name == QLatin1String(hiddenRowId) || c.name == QLatin1String(hiddenRowVersion)) {
      hasRowId = hasRowId || c.name == QLatin1String(hiddenRowId);
      columns << Dialect::quote(c.name);
      continue;
    }
    const FieldDef *f = t.findField(c.name);
    if (!f || f->calculated)
      throw DbError(DbErrorKind::General,
                    QStringLiteral("Column %1 is not in the description of %2: %3 would lose its values")
                        .arg(c.name, t.name(), copy),
                    t.name());
    columns << Dialect::quote(f->sqlName());
  }
  return columns;
}

// The table as a source of every row: on SQLite read from the table itself, never through an
// index that may be the damaged part.
QString rowSource(Engine engine, const QString &sqlTable) {
  return Dialect::quote(sqlTable) + (engine == Engine::SQLite ? QStringLiteral(" NOT INDEXED") : QString());
}

// The SQLite library's handle of a connection; null when the driver gives none.
sqlite3 *schemaSqliteHandle(const QSqlDatabase &db) {
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  return handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
}

// Reads every row and every column of the table; the engine's message when that fails. SQLite
// steps through the rows on the library's own statement, each value's bytes fetched (text and
// blobs from their overflow pages too) without a QVariant per value. PostgreSQL turns each row
// into text on the server, which reads every column (out-of-line values included) without
// sending the rows over.
QString fullReadError(const QString &alias, const QString &sqlTable) {
  QSqlDatabase db = connection(alias);
  const Engine engine = engineOf(alias);
  if (engine == Engine::SQLite) {
    if (sqlite3 *h = schemaSqliteHandle(db)) {
      const QByteArray select = (QStringLiteral("SELECT * FROM ") + rowSource(engine, sqlTable)).toUtf8();
      sqlite3_stmt *statement = nullptr;
      int rc = sqlite3_prepare_v2(h, select.constData(), int(select.size()), &statement, nullptr);
      if (rc == SQLITE_OK) {
        const int columns = sqlite3_column_count(statement);
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
          for (int i = 0; i < columns; ++i) {
            const int type = sqlite3_column_type(statement, i);
            if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
              sqlite3_column_blob(statement, i);
              sqlite3_column_bytes(statement, i);
            }
          }
        }
      }
      const QString error = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(h)).trimmed();
      sqlite3_finalize(statement);
      return error;
    }
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (engine == Engine::PostgreSQL) {
    // The identifier comes from the catalogue or a description, quoted.
    if (!q.exec(QStringLiteral("SELECT count(*), sum(length(r::text)) FROM %1 AS r").arg(Dialect::quote(sqlTable))))
      return q.lastError().text().trimmed();
    while (q.next()) {
    }
    return q.lastError().isValid() ? q.lastError().text().trimmed() : QString();
  }
  if (!q.exec(QStringLiteral("SELECT * FROM ") + rowSource(engine, sqlTable)))
    return q.lastError().text().trimmed();
  while (q.next()) {
    const int columns = q.record().count();
    for (int i = 0; i < columns; ++i)
      q.value(i);
  }
  return q.lastError().isValid() ? q.lastError().text().trimmed() : QString();
}

// A check reads every page of a table: as many as the connection's cache holds stay there after it
// (tens of megabytes on a large table), and what SQLite frees stays with the allocator. Both are
// handed back, so a check of every table leaves the program's memory where it was.
void releaseReadPages(const QString &alias) {
  if (sqlite3 *h = schemaSqliteHandle(connection(alias)))
    sqlite3_db_release_memory(h);
  malloc_trim(0);
}

// While a check runs on SQLite, the connection's page cache is held to 16 MB, half its usual size:
// the check reads each page of the table once and looks each row up in every index, which the upper
// pages of the trees and the recently read leaves serve (a smaller cache reads them again and again:
// bench_kivoutil holds the figures); the usual 32 MB would fill with pages nobody reads again. The
// usual size is set back when the check ends.
class BoundedPageCache {
public:
  explicit BoundedPageCache(const QString &alias) {
    if (engineOf(alias) != Engine::SQLite)
      return;
    m_db = connection(alias);
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA cache_size")) || !q.next())
      return;
    m_usual = q.value(0).toInt();
    q.finish();
    m_bounded = q.exec(QStringLiteral("PRAGMA cache_size=%1").arg(kCheckCacheKb));
  }
  ~BoundedPageCache() {
    if (m_bounded)
      QSqlQuery(m_db).exec(QStringLiteral("PRAGMA cache_size=%1").arg(m_usual));
  }
  BoundedPageCache(const BoundedPageCache &) = delete;
  BoundedPageCache &operator=(const BoundedPageCache &) = delete;

private:
  static constexpr int kCheckCacheKb = -16384;  // negative: kibibytes, as PRAGMA cache_size reads it
  QSqlDatabase m_db;
  int m_usual = 0;
  bool m_bounded = false;
};

// SQLite's own check of the table and its indexes. The integrity check compares every index with
// the rows but stops at a page it cannot read; the quick check still names that page.
void sqliteEngineCheck(const QString &alias, const QString &sqlTable, TableVerify &v, bool &unfinished) {
  QSqlQuery q(connection(alias));
  for (const char *pragma : {"integrity_check", "quick_check"}) {
    if (q.exec(QStringLiteral("PRAGMA %1(%2)").arg(QLatin1String(pragma), Dialect::quote(sqlTable)))) {
      v.method = QStringLiteral("SQLite %1").arg(QLatin1String(pragma));
      while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok")) {
          v.problems << line.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
          v.damaged = true;
        }
      }
      return;
    }
    v.problems << q.lastError().text().trimmed();
    v.damaged = true;
  }
  unfinished = true;
}

// amcheck's index check, qualified by the schema the extension lives in (the database holds one
// for every schema), when this login may run it; installed on first use where this login may.
// Otherwise empty, and `why` says what stood in the way.
QString amcheckFunction(const QString &alias, QString &why) {
  QSqlDatabase db = connection(alias);
  // The function's schema from the catalogue; whether this login may run it is the server's word.
  const QString find = QStringLiteral(
      "SELECT n.nspname, has_function_privilege(p.oid, 'EXECUTE') FROM pg_catalog.pg_extension e "
      "JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace "
      "JOIN pg_catalog.pg_proc p ON p.pronamespace = n.oid AND p.proname = 'bt_index_check' "
      "AND p.pronargs = 2 WHERE e.extname = 'amcheck'");
  QSqlQuery q(db);
  const auto found = [&]() -> QString {
    if (!q.exec(find) || !q.next())
      return QString();
    if (!q.value(1).toBool()) {
      why = QStringLiteral("this login may not run amcheck");
      return QString();
    }
    return Dialect::quote(q.value(0).toString()) + QStringLiteral(".bt_index_check");
  };
  QString check = found();
  if (!check.isEmpty() || !why.isEmpty())
    return check;
  if (!q.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_available_extensions WHERE name = 'amcheck'")) || !q.next()) {
    why = QStringLiteral("the server does not offer amcheck");
    return QString();
  }
  why = QStringLiteral("amcheck is not installed in this database and this login may not install it");
  // A refused CREATE would end a caller's transaction. Two programs creating it at once: one
  // fails, and the second look finds the other's.
  if (detail::transactionDepth(alias) > 0) {
    why = QStringLiteral("amcheck is not installed in this database");
    return QString();
  }
  q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck"));
  check = found();
  if (!check.isEmpty())
    why.clear();
  return check;
}

void postgresEngineCheck(const QString &alias, const QString &sqlTable, TableVerify &v, bool &unfinished) {
  QString why;
  const QString check = amcheckFunction(alias, why);
  if (check.isEmpty()) {
    v.method = QStringLiteral("full read of the rows (%1)").arg(why);
    return;
  }
  v.method = QStringLiteral("amcheck on each index");
  QSqlDatabase db = connection(alias);
  QSqlQuery list =
      sql::run(db,
               QStringLiteral("SELECT i.indexrelid::bigint, ic.relname FROM pg_catalog.pg_index i "
                              "JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
                              "JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
                              "JOIN pg_catalog.pg_am am ON am.oid = ic.relam "
                              "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE n.nspname = current_schema() AND c.relname = ? AND am.amname = 'btree'"),
               {sqlTable}, sqlTable);
  QList<QPair<qint64, QString>> indexes;
  while (list.next())
    indexes.append({list.value(0).toLongLong(), list.value(1).toString()});
  list.finish();
  for (const auto &[oid, name] : indexes) {
    QSqlQuery q(db);
    // The function's name comes from the catalogue, quoted; the index is bound.
    const bool prepared =
        q.prepare(QStringLiteral("SELECT %1(CAST(CAST(? AS bigint) AS oid)::regclass, true)").arg(check));
    if (prepared) {
      q.addBindValue(oid);
      if (q.exec())
        continue;
    }
    const QSqlError e = q.lastError();
    v.problems << QStringLiteral("Index %1: %2").arg(name, e.databaseText().trimmed());
    // Class XX is the server's word for damage (amcheck's index_corrupted and data_corrupted);
    // any other failure means the check could not be made.
    if (e.nativeErrorCode().startsWith(QLatin1String("XX")))
      v.damaged = true;
    else
      unfinished = true;
  }
}

// What is wrong with a table just rebuilt; empty when it stands. Its indexes were just built from
// its rows (or carried over from indexes the engine's full check had just compared with them)
// and every row was read on the way, so what is left to confirm is that the engine wrote it
// whole: SQLite's quick check walks every page of the table and its indexes (it leaves out the
// index-against-row comparison, which the build or that check made true); PostgreSQL's amcheck
// checks each index against the rows. Inside the rebuild's transaction it sees the new table as
// it would be committed, so a table that fails is never swapped in.
QStringList rebuiltTableProblems(const TableDef &t) {
  const QString alias = t.alias();
  QStringList problems = compareTable(t);
  TableVerify check;
  bool unfinished = false;
  if (engineOf(alias) == Engine::SQLite) {
    QSqlQuery q(connection(alias));
    if (!q.exec(QStringLiteral("PRAGMA quick_check(%1)").arg(Dialect::quote(t.sqlName()))))
      return problems << q.lastError().text().trimmed();
    while (q.next()) {
      const QString line = q.value(0).toString();
      if (line != QLatin1String("ok"))
        problems << line.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return problems;
  }
  postgresEngineCheck(alias, t.sqlName(), check, unfinished);
  return problems << check.problems;
}

TableDef renamedDef(const TableDef &t, const QString &name) {
  TableDef out(name, t.alias());
  for (const FieldDef &f : t.fields()) {
    if (f.calculated)
      out.calculated(f.name, f.type, f.size);
    else
      out.field(f.name, f.type, f.size, f.required);
  }
  out.primaryKey(t.primaryKeyFields());
  for (const IndexDef &i : t.indexes())
    out.index(i.name, i.fields, i.unique, i.descending, i.caseInsensitive, i.blankAsEmpty);
  return out;
}

QList<IndexDef> allIndexes(const TableDef &t) {
  QList<IndexDef> out;
  if (!t.primaryKeyFields().isEmpty())
    out << IndexDef{QStringLiteral("primary"), t.primaryKeyFields(), true, false, false};
  out << t.indexes();
  return out;
}

qint64 rowCount(const QString &alias, const QString &source, const QString &table) {
  return sql::scalar(connection(alias), QStringLiteral("SELECT count(*) FROM ") + source, {}, table).toLongLong();
}

// The last row id handed out, so the rebuilt table never hands one out again.
qint64 lastRowId(const QString &alias, const QString &sqlTable) {
  QSqlDatabase db = connection(alias);
  if (engineOf(alias) == Engine::SQLite)
    return sql::scalar(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {sqlTable}).toLongLong();
  const QString sequence =
      sql::scalar(db, QStringLiteral("SELECT pg_get_serial_sequence(?, 'kivo_rowid')"), {Dialect::quote(sqlTable)})
          .toString();
  if (sequence.isEmpty())
    return 0;
  // The name comes from the catalogue, already quoted by it.
  return sql::scalar(db, QStringLiteral("SELECT last_value FROM ") + sequence).toLongLong();
}

void carryRowId(const QString &alias, const QString &sqlTable, qint64 last) {
  QSqlDatabase db = connection(alias);
  if (engineOf(alias) == Engine::SQLite) {
    sql::run(db, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), {last, sqlTable});
    return;
  }
  sql::run(db,
           QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'kivo_rowid'), greatest(?, (SELECT "
                          "COALESCE(max(kivo_rowid), 0) FROM %1), 1), ? > 0 OR EXISTS (SELECT 1 FROM %1))")
               .arg(Dialect::quote(sqlTable)),
           {Dialect::quote(sqlTable), last, last});
}

QString freeSideTableName(const QString &alias, const QString &sqlTable) {
  const QString base = sqlTable + QStringLiteral("_keyviol");
  QString name = base;
  for (int n = 2; tableExists(alias, name); ++n)
    name = base + QString::number(n);
  return name;
}

// The copy: one transaction, the old table untouched unless every step worked. `indexesChecked`:
// the engine's full check of the table just compared every index with the rows and found no
// damage, so an index that is as described can be carried over as it stands.
void rebuildByCopy(const TableDef &t, bool unlinkDamaged, bool indexesChecked, TableRebuild &r,
                   bool keepOverlong = false) {
  const QString alias = t.alias();
  const QString name = t.sqlName();
  const TableDef copy = renamedDef(t, t.name() + QLatin1String(kRebuildSuffix));
  const QString tmp = copy.sqlName();
  const TableDef bare = fieldsOnly(copy);
  withSchemaLock(alias, [&] {
    QSqlDatabase db = connection(alias);
    const Dialect &d = dialectOf(alias);
    const Engine engine = d.engine();
    const bool sqlite = engine == Engine::SQLite;
    const QList<LiveColumn> live = liveColumns(alias, name);
    bool hasRowId = false;
    const QStringList columns = copiedColumns(t, live, QStringLiteral("a rebuild"), hasRowId);
    const QString list = columns.join(QStringLiteral(", "));
    const QString source = rowSource(engine, name);
    const QStringList tableStatements = createTableStatements(bare, d);

    // The indexes the copy is filled with, kept up as the rows go in, and renamed to the table's
    // own names after the swap; the others are built once, after it. A unique index refuses
    // duplicate rows on the way in. On SQLite, when the table is laid out as described and its
    // indexes were just checked against the rows, the engine copies the rows and every index
    // that is as described page by page in order, without sorting or comparing anything.
    bool transfer = false;
    QStringList carried;
    if (sqlite && indexesChecked && hasRowId) {
      QHash<QString, QString> definitions;
      QSqlQuery q =
          sql::run(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE tbl_name = ?"), {name}, t.name());
      while (q.next())
        definitions.insert(q.value(0).toString(), q.value(1).toString());
      q.finish();
      QString described = tableStatements.constLast();
      described.replace(Dialect::quote(tmp), Dialect::quote(name));
      transfer = definitions.value(name) == described;
      for (const IndexDef &i : allIndexes(t))
        if (transfer && definitions.value(indexSqlName(t, i.name)) == indexStatement(t, i, d))
          carried << i.name;
      // Without a unique index to carry, a duplicate row would stop the transfer instead of
      // being set aside.
      for (const IndexDef &i : allIndexes(t))
        transfer = transfer && (!i.unique || carried.contains(i.name));
      if (!transfer)
        carried.clear();
    }
    if (!transfer)
      for (const IndexDef &i : allIndexes(t))
        if (i.unique)
          carried << i.name;
    sql::run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::quote(tmp)), {}, t.name());
    for (const QString &s : tableStatements)
      sql::run(db, s, {}, t.name());
    for (const IndexDef &i : allIndexes(t))
      if (carried.contains(i.name))
        sql::run(db, indexStatement(copy, i, d), {}, t.name());

    // Text is never cut: a value longer than its field's width stops the copy, unless the copy
    // holds it as it stands (a repair on SQLite, whose columns hold any length: the values are
    // the verify's to report and the user's to cut). The rows are counted, and every text field
    // measured, in one pass over the rows.
    QList<const FieldDef *> narrow;
    QStringList counts{QStringLiteral("count(*)")};
    QVariantList widths;
    for (const LiveColumn &c : live) {
      const FieldDef *f = t.findField(c.name);
      if (!f || f->calculated || f->type != FieldType::Alpha || f->size <= 0)
        continue;
      narrow << f;
      counts
          << QStringLiteral("COALESCE(sum(CASE WHEN length(%1) > ? THEN 1 ELSE 0 END), 0)").arg(Dialect::quote(c.name));
      widths << f->size;
    }
    QSqlQuery measured = sql::run(
        db, QStringLiteral("SELECT %1 FROM %2").arg(counts.join(QStringLiteral(", ")), source), widths, t.name());
    if (!measured.next())
      throw DbError(DbErrorKind::General, QStringLiteral("The rows of %1 cannot be counted").arg(t.name()), t.name());
    const qint64 before = measured.value(0).toLongLong();
    for (int i = 0; i < narrow.size(); ++i) {
      const qint64 n = measured.value(i + 1).toLongLong();
      if (n > 0 && !(keepOverlong && sqlite))
        throw DbError(DbErrorKind::General,
                      QStringLiteral("%1 rows of %2 hold a %3 longer than its width of %4")
                          .arg(n)
                          .arg(t.name(), narrow[i]->name)
                          .arg(narrow[i]->size),
                      t.name(), narrow[i]->name);
    }
    measured.finish();
    const qint64 lastId = hasRowId ? lastRowId(alias, name) : 0;

    // The rows in row-id order; the number the engine reports written is the copy's count.
    r.rows =
        sql::run(db,
                 transfer
                     ? QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(Dialect::quote(tmp), Dialect::quote(name))
                     : QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE 1 = 1%4 ON CONFLICT "
                                      "DO NOTHING")
                           .arg(Dialect::quote(tmp), list, source,
                                hasRowId ? QStringLiteral(" ORDER BY kivo_rowid") : QString()),
                 {}, t.name())
            .numRowsAffected();
    r.refused = before - r.rows;
    if (r.refused > 0) {
      if (!hasRowId)
        throw DbError(
            DbErrorKind::General,
            QStringLiteral("%1 rows of %2 were refused and cannot be told apart").arg(r.refused).arg(t.name()),
            t.name());
      r.sideTable = freeSideTableName(alias, name);
      sql::run(db,
               QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2 WHERE kivo_rowid NOT IN (SELECT kivo_rowid FROM %3)")
                   .arg(Dialect::quote(r.sideTable), source, Dialect::quote(tmp)),
               {}, t.name());
    }
    const qint64 aside = r.sideTable.isEmpty() ? 0 : rowCount(alias, Dialect::quote(r.sideTable), t.name());
    if (r.rows + aside != before)
      throw DbError(DbErrorKind::General,
                    QStringLiteral("Row counts of %1 differ: %2 before, %3 copied and %4 set aside")
                        .arg(t.name())
                        .arg(before)
                        .arg(r.rows)
                        .arg(aside),
                    t.name());

    // The swap. A damaged index cannot be dropped (that reads its pages): the old table and its
    // indexes are unlinked from the catalogue instead, their pages freed by the compaction after.
    if (sqlite)
      sql::run(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {name});
    if (unlinkDamaged) {
      sql::run(db, QStringLiteral("PRAGMA writable_schema = ON"));
      sql::run(db, QStringLiteral("DELETE FROM sqlite_master WHERE tbl_name = ?"), {name}, t.name());
      sql::run(db, QStringLiteral("PRAGMA writable_schema = RESET"));
    } else {
      sql::run(db, QStringLiteral("DROP TABLE %1").arg(Dialect::quote(name)), {}, t.name());
    }
    sql::run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Dialect::quote(tmp), Dialect::quote(name)), {},
             t.name());
    // The copy's indexes take the table's own names. SQLite has no statement for that: the
    // catalogue's entry is given the name and the definition a CREATE INDEX of the table's own
    // would have written; the index itself is unchanged.
    if (sqlite && !carried.isEmpty())
      sql::run(db, QStringLiteral("PRAGMA writable_schema = ON"));
    for (const IndexDef &i : allIndexes(t)) {
      if (!carried.contains(i.name))
        continue;
      if (sqlite)
        sql::run(db, QStringLiteral("UPDATE sqlite_master SET name = ?, sql = ? WHERE type = 'index' AND name = ?"),
                 {indexSqlName(t, i.name), indexStatement(t, i, d), indexSqlName(copy, i.name)}, t.name());
      else
        sql::run(db,
                 QStringLiteral("ALTER INDEX %1 RENAME TO %2")
                     .arg(Dialect::quote(indexSqlName(copy, i.name)), Dialect::quote(indexSqlName(t, i.name))),
                 {}, t.name());
    }
    if (sqlite && !carried.isEmpty())
      sql::run(db, QStringLiteral("PRAGMA writable_schema = RESET"));
    for (const IndexDef &i : allIndexes(t))
      if (!carried.contains(i.name))
        sql::run(db, indexStatement(t, i, d), {}, t.name());
    if (hasRowId)
      carryRowId(alias, name, lastId);
    // Checked before the commit: a copy that does not stand rolls back, and the old table stays.
    // The engine's check of its pages agrees, and the table holds every row the copy put in.
    if (detail::g_beforeRebuiltTableCheck)
      detail::g_beforeRebuiltTableCheck(t);
    QStringList problems = rebuiltTableProblems(t);
    if (problems.isEmpty()) {
      const qint64 after = rowCount(alias, rowSource(engine, name), t.name());
      if (after != r.rows)
        problems << QStringLiteral("%1 rows copied, %2 in the table").arg(r.rows).arg(after);
    }
    if (!problems.isEmpty())
      throw DbError(
          DbErrorKind::General,
          QStringLiteral("The rebuilt %1 does not check out: %2").arg(t.name(), problems.join(QStringLiteral("; "))),
          t.name());
  });
  detail::noteSchemaChange();
  if (unlinkDamaged)
    sql::run(connection(alias), QStringLiteral("VACUUM"), {}, t.name());
}

}  // namespace

std::function<void(const TableDef &table)> detail::g_beforeRebuiltTableCheck;

QStringList liveTableNames(const QString &alias) {
  LockedTables *k = lockedTables(alias);
  const QStringList all = k ? currentList(alias, *k).names : readTableNames(alias);
  QStringList out;
  for (const QString &name : all)
    if (!isBookkeepingTable(name))
      out << name;
  return out;
}

void dropTable(const TableDef &t) {
  withSchemaLock(t.alias(), [&] {
    if (tableExists(t.alias(), t.sqlName()))
      sql::run(connection(t.alias()), QStringLiteral("DROP TABLE %1").arg(Dialect::quote(t.sqlName())), {}, t.name());
  });
  detail::noteSchemaChange();
}

TableRebuild upgradeTable(const QString &alias, const QString &table) {
  TableRebuild r;
  const TableDef *found = registry().find(table);
  if (!found || found->alias().compare(alias, Qt::CaseInsensitive) != 0) {
    r.message = QStringLiteral("Table %1 has no description").arg(table);
    return r;
  }
  const TableDef t = *found;
  try {
    if (!tableExists(alias, t.sqlName()) || compareTable(t).isEmpty()) {
      r.ok = true;
      return r;
    }
    rebuildByCopy(t, false, false, r);
    r.copied = true;
    r.ok = true;
  } catch (const DbError &e) {
    r.message = e.message();
  }
  return r;
}

TableFacts tableFacts(const QString &alias, const QString &table) {
  TableFacts f;
  QSqlDatabase db = connection(alias);
  const bool sqlite = engineOf(alias) == Engine::SQLite;
  f.blockSize = sql::scalar(db, sqlite ? QStringLiteral("PRAGMA page_size")
                                       : QStringLiteral("SELECT current_setting('block_size')::integer"))
                    .toInt();
  const QString version =
      sql::scalar(db, sqlite ? QStringLiteral("SELECT sqlite_version()") : QStringLiteral("SHOW server_version"))
          .toString();
  f.tableLevel = version.section(QLatin1Char('.'), 0, 0).toInt();
  if (tableExists(alias, QStringLiteral("kivo_schema")))
    f.restructureVersion = sql::scalar(db, QStringLiteral("SELECT version FROM kivo_schema WHERE id = 1")).toInt();
  const TableDef *t = registry().find(table);
  if (!t)
    return f;
  for (const FieldDef &d : t->storedFields()) {
    ++f.fields;
    f.recordSize += d.size > 0 ? d.size : (isIntegerType(d.type) || d.type == FieldType::Logical ? 4 : 8);
    if (d.required)
      ++f.validities;
  }
  f.indexes = int(t->indexes().size()) + (t->primaryKeyFields().isEmpty() ? 0 : 1);
  return f;
}

namespace {

// The described text fields the live table has, with how many values of each are longer than
// the field's width; one pass over the rows.
QList<OverlongText> measureOverlong(const TableDef &t) {
  QList<OverlongText> out;
  const QString alias = t.alias();
  QList<const FieldDef *> fields;
  QStringList sums;
  QVariantList widths;
  for (const LiveColumn &c : liveColumns(alias, t.sqlName())) {
    const FieldDef *f = t.findField(c.name);
    if (!f || f->calculated || f->type != FieldType::Alpha || f->size <= 0)
      continue;
    fields << f;
    // Identifiers come from the catalogue and the description, quoted; the widths are bound.
    sums << QStringLiteral("COALESCE(sum(CASE WHEN length(%1) > ? THEN 1 ELSE 0 END), 0)").arg(Dialect::quote(c.name));
    widths << f->size;
  }
  if (fields.isEmpty())
    return out;
  QSqlQuery q = sql::run(
      connection(alias),
      QStringLiteral("SELECT %1 FROM %2").arg(sums.join(QStringLiteral(", ")), rowSource(engineOf(alias), t.sqlName())),
      widths, t.name());
  if (!q.next())
    return out;
  for (int i = 0; i < fields.size(); ++i)
    if (const qint64 n = q.value(i).toLongLong(); n > 0)
      out << OverlongText{fields[i]->name, fields[i]->size, n};
  return out;
}

}  // namespace

QList<CutText> cutOverlongText(const QString &alias, const QString &table) {
  QList<CutText> cut;
  const TableDef *found = registry().find(table);
  if (!found || !tableExists(alias, found->sqlName()))
    return cut;
  const TableDef t = *found;
  const QList<OverlongText> overlong = measureOverlong(t);
  if (overlong.isEmpty())
    return cut;
  detail::RepairScope repair(alias);
  QSqlDatabase db = connection(alias);
  const FieldDef *code = t.findField(QStringLiteral("Code"));
  const bool hasCode = code && !code->calculated;
  Transaction tx(alias);
  for (const OverlongText &o : overlong) {
    const FieldDef *f = t.findField(o.field);
    const QString column = Dialect::quote(f->sqlName());
    // Identifiers come from the description, quoted; the width is bound.
    QSqlQuery q = sql::run(db,
                           QStringLiteral("SELECT %1, kivo_rowid, %2 FROM %3 WHERE length(%2) > ? ORDER BY kivo_rowid")
                               .arg(hasCode ? Dialect::quote(code->sqlName()) : QStringLiteral("kivo_rowid"), column,
                                    Dialect::quote(t.sqlName())),
                           {f->size}, t.name());
    while (q.next())
      cut << CutText{(hasCode ? QStringLiteral("code %1") : QStringLiteral("row id %1")).arg(q.value(0).toString()),
                     f->name, q.value(2).toString()};
    q.finish();
    sql::run(db,
             QStringLiteral("UPDATE %1 SET %2 = substr(%2, 1, ?) WHERE length(%2) > ?")
                 .arg(Dialect::quote(t.sqlName()), column),
             {f->size, f->size}, t.name());
  }
  tx.commit();
  return cut;
}

TableVerify verifyTable(const QString &alias, const QString &table) {
  TableVerify v;
  const TableDef *t = registry().find(table);
  if (!t || t->alias().compare(alias, Qt::CaseInsensitive) != 0) {
    v.level = VerifyLevel::NoDescription;
    v.problems << QStringLiteral("Table %1 has no description").arg(table);
    return v;
  }
  bool unfinished = false;
  std::optional<BoundedPageCache> boundedCache;
  try {
    boundedCache.emplace(alias);
    v.problems = compareTable(*t);
    if (!tableExists(alias, t->sqlName())) {
      v.level = VerifyLevel::Repairable;
      return v;
    }
    if (engineOf(alias) == Engine::SQLite)
      sqliteEngineCheck(alias, t->sqlName(), v, unfinished);
    else
      postgresEngineCheck(alias, t->sqlName(), v, unfinished);
  } catch (const DbError &e) {
    v.problems << e.message();
    unfinished = true;
  }
  const QString readError = fullReadError(alias, t->sqlName());
  // Rows the engine cannot read for damage make the file damaged, as a statement meeting them
  // would: nothing more is written to it until it passes the full check again.
  if (engineOf(alias) == Engine::SQLite && (readError.startsWith(QLatin1String(sqlite3_errstr(SQLITE_CORRUPT))) ||
                                            readError.startsWith(QLatin1String(sqlite3_errstr(SQLITE_NOTADB)))))
    detail::markAliasDamaged(alias);
  if (readError.isEmpty() && !unfinished) {
    try {
      v.overlong = measureOverlong(*t);
    } catch (const DbError &e) {
      v.problems << e.message();
      unfinished = true;
    }
    for (const OverlongText &o : std::as_const(v.overlong))
      v.problems << QStringLiteral("%1 rows of %2 hold a %3 longer than its width of %4")
                        .arg(o.rows)
                        .arg(t->name(), o.field)
                        .arg(o.width);
  }
  boundedCache.reset();
  if (engineOf(alias) == Engine::SQLite)
    releaseReadPages(alias);
  if (!readError.isEmpty()) {
    v.problems << QStringLiteral("Rows cannot be read: %1").arg(readError);
    v.level = VerifyLevel::RowsUnreadable;
  } else if (unfinished) {
    v.level = VerifyLevel::Unfinished;
  } else {
    v.level = v.problems.isEmpty() ? VerifyLevel::Clean : VerifyLevel::Repairable;
  }
  return v;
}

TableRebuild rebuildTable(const QString &alias, const QString &table) {
  return rebuildTable(alias, table, verifyTable(alias, table));
}

TableRebuild rebuildTable(const QString &alias, const QString &table, const TableVerify &before) {
  TableRebuild r;
  r.before = before;
  if (r.before.level == VerifyLevel::NoDescription) {
    r.message = r.before.problems.value(0);
    return r;
  }
  if (r.before.level == VerifyLevel::RowsUnreadable) {
    r.message = QStringLiteral("Rows of %1 cannot be read; restore it from a backup").arg(table);
    return r;
  }
  const TableDef *found = registry().find(table);
  if (!found || found->alias().compare(alias, Qt::CaseInsensitive) != 0) {
    r.message = QStringLiteral("Table %1 has no description").arg(table);
    return r;
  }
  const TableDef t = *found;
  const QString name = t.sqlName();
  const bool sqlite = engineOf(alias) == Engine::SQLite;
  detail::RepairScope repair(alias);
  try {
    if (!tableExists(alias, name)) {
      createTable(t);
      r.copied = true;
      r.ok = true;
      return r;
    }
    bool reindexed = false;
    if (compareTable(t).isEmpty()) {
      // In place first: cheap, and all a clean table or a stale index needs. The indexes are
      // built again from the rows; the table stands when the engine's check of its pages agrees.
      QSqlQuery q(connection(alias));
      reindexed = q.exec(sqlite ? QStringLiteral("REINDEX %1").arg(Dialect::quote(name))
                                : QStringLiteral("REINDEX TABLE %1").arg(Dialect::quote(name)));
      q.finish();
      reindexed = reindexed && rebuiltTableProblems(t).isEmpty();
    }
    if (!reindexed) {
      // A SQLite index the engine cannot read is unlinked, never dropped. The copy checks itself
      // before it takes the old table's place.
      rebuildByCopy(t, sqlite && r.before.damaged,
                    sqlite && !r.before.damaged && r.before.method == QLatin1String("SQLite integrity_check"), r, true);
      r.copied = true;
    } else {
      r.rows = rowCount(alias, Dialect::quote(name), t.name());
    }
  } catch (const DbError &e) {
    r.message = e.message();
    return r;
  }
  r.ok = true;
  // The file's damaged mark goes only when the whole file passes the engine's full check: this
  // table standing says nothing of another's unreadable pages.
  if (sqlite && isDamaged(alias) && wholeFileProblems(alias).isEmpty())
    detail::forgetDamage(alias);
  return r;
}

TableRebuild salvageTable(const QString &alias, const QString &table) {
  TableRebuild r;
  r.salvaged = true;
  const TableDef *found = registry().find(table);
  if (!found || found->alias().compare(alias, Qt::CaseInsensitive) != 0 || engineOf(alias) != Engine::SQLite) {
    r.message = QStringLiteral("Table %1 cannot be salvaged here").arg(table);
    return r;
  }
  const TableDef t = *found;
  const QString name = t.sqlName();
  const TableDef copy = renamedDef(t, t.name() + QLatin1String(kRebuildSuffix));
  const QString tmp = copy.sqlName();
  const TableDef bare = fieldsOnly(copy);
  detail::RepairScope repair(alias);
  try {
    if (!tableExists(alias, name))
      throw DbError(DbErrorKind::General, QStringLiteral("Table %1 is missing").arg(t.name()), t.name());
    // The damaged file as it is, kept until the user has checked what was recovered.
    const QString file = aliasConfig(alias).sqliteFile;
    const QString kept =
        file + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::copy(file, kept) || (QFile::exists(file + QStringLiteral("-wal")) &&
                                     !QFile::copy(file + QStringLiteral("-wal"), kept + QStringLiteral("-wal"))))
      throw DbError(DbErrorKind::General,
                    QStringLiteral("The damaged file could not be copied to %1 before the salvage").arg(kept),
                    t.name());
    r.keptFile = kept;
    const Dialect &d = dialectOf(alias);
    // Which row ids can be read, found by reading alone, outside any transaction: once the engine
    // meets a damaged page inside a transaction, it fails every statement until that ends.
    QList<QPair<qint64, qint64>> readable, unread;
    qint64 last = 0;
    {
      QSqlDatabase db = connection(alias);
      last = lastRowId(alias, name);
      if (last <= 0) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT max(kivo_rowid) FROM %1").arg(Dialect::quote(name))) && q.next())
          last = q.value(0).toLongLong();
      }
      sqlite3 *h = schemaSqliteHandle(db);
      if (!h)
        throw DbError(DbErrorKind::General, QStringLiteral("The engine gives no handle to read %1 by").arg(t.name()),
                      t.name());
      const QByteArray select =
          QStringLiteral("SELECT * FROM %1 WHERE kivo_rowid BETWEEN ?1 AND ?2").arg(Dialect::quote(name)).toUtf8();
      const auto reads = [&](qint64 from, qint64 to) {
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(h, select.constData(), int(select.size()), &statement, nullptr);
        if (rc == SQLITE_OK) {
          sqlite3_bind_int64(statement, 1, from);
          sqlite3_bind_int64(statement, 2, to);
          const int columns = sqlite3_column_count(statement);
          while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            for (int i = 0; i < columns; ++i) {
              sqlite3_column_blob(statement, i);
              sqlite3_column_bytes(statement, i);
            }
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
      };
      const auto add = [](QList<QPair<qint64, qint64>> &ranges, qint64 from, qint64 to) {
        if (!ranges.isEmpty() && ranges.last().second == from - 1)
          ranges.last().second = to;
        else
          ranges.append({from, to});
      };
      // A range that reads is taken whole; one that does not is halved until the row ids that
      // cannot be read stand alone.
      std::function<void(qint64, qint64)> probe = [&](qint64 from, qint64 to) {
        if (reads(from, to))
          add(readable, from, to);
        else if (from == to)
          add(unread, from, to);
        else {
          const qint64 middle = from + (to - from) / 2;
          probe(from, middle);
          probe(middle + 1, to);
        }
      };
      if (last > 0)
        probe(1, last);
    }
    withSchemaLock(alias, [&] {
      QSqlDatabase db = connection(alias);
      bool hasRowId = false;
      const QStringList columns = copiedColumns(t, liveColumns(alias, name), QStringLiteral("a salvage"), hasRowId);
      if (!hasRowId)
        throw DbError(DbErrorKind::General, QStringLiteral("%1 has no row ids to salvage by").arg(t.name()), t.name());
      const QString list = columns.join(QStringLiteral(", "));
      sql::run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::quote(tmp)), {}, t.name());
      for (const QString &st : createTableStatements(bare, d))
        sql::run(db, st, {}, t.name());
      for (const IndexDef &i : allIndexes(t))
        if (i.unique)
          sql::run(db, indexStatement(copy, i, d), {}, t.name());
      // The ranges that read, in row-id order.
      const QString insert = QStringLiteral(
                                 "INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE kivo_rowid BETWEEN ? AND ? "
                                 "ORDER BY kivo_rowid ON CONFLICT DO NOTHING")
                                 .arg(Dialect::quote(tmp), list, Dialect::quote(name));
      for (const auto &[from, to] : std::as_const(readable))
        r.rows += sql::run(db, insert, {from, to}, t.name()).numRowsAffected();
      // What the lost rows lay between, by the codes of the rows either side.
      const FieldDef *code = t.findField(QStringLiteral("Code"));
      const auto codeAt = [&](const QString &where, qint64 id) {
        if (!code || code->calculated)
          return QString();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY kivo_rowid %4 LIMIT 1")
                      .arg(Dialect::quote(code->sqlName()), Dialect::quote(tmp), where,
                           where.contains(QLatin1Char('<')) ? QStringLiteral("DESC") : QStringLiteral("ASC")));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
      };
      for (const auto &[from, to] : std::as_const(unread)) {
        r.lostRows += to - from + 1;
        const QString before = codeAt(QStringLiteral("kivo_rowid < ?"), from);
        const QString after = codeAt(QStringLiteral("kivo_rowid > ?"), to);
        r.lost << QStringLiteral("row ids %1 to %2 (between codes %3 and %4)")
                      .arg(from)
                      .arg(to)
                      .arg(before.isEmpty() ? QStringLiteral("the first") : before,
                           after.isEmpty() ? QStringLiteral("the last") : after);
      }
      // The old table and its indexes are unlinked from the catalogue, never read again; their
      // pages go with the compaction after.
      sql::run(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {name});
      sql::run(db, QStringLiteral("PRAGMA writable_schema = ON"));
      sql::run(db, QStringLiteral("DELETE FROM sqlite_master WHERE tbl_name = ?"), {name}, t.name());
      sql::run(db, QStringLiteral("PRAGMA writable_schema = RESET"));
      sql::run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Dialect::quote(tmp), Dialect::quote(name)), {},
               t.name());
      sql::run(db, QStringLiteral("PRAGMA writable_schema = ON"));
      for (const IndexDef &i : allIndexes(t))
        if (i.unique)
          sql::run(db, QStringLiteral("UPDATE sqlite_master SET name = ?, sql = ? WHERE type = 'index' AND name = ?"),
                   {indexSqlName(t, i.name), indexStatement(t, i, d), indexSqlName(copy, i.name)}, t.name());
      sql::run(db, QStringLiteral("PRAGMA writable_schema = RESET"));
      for (const IndexDef &i : allIndexes(t))
        if (!i.unique)
          sql::run(db, indexStatement(t, i, d), {}, t.name());
      carryRowId(alias, name, last);
      const QStringList problems = rebuiltTableProblems(t);
      if (!problems.isEmpty())
        throw DbError(
            DbErrorKind::General,
            QStringLiteral("The salvaged %1 does not check out: %2").arg(t.name(), problems.join(QStringLiteral("; "))),
            t.name());
    });
    detail::noteSchemaChange();
    // The compaction leaves the unlinked pages behind; it reads every other table, so it fails
    // while another is damaged too (the file then stays marked).
    QSqlQuery vacuum(connection(alias));
    if (!vacuum.exec(QStringLiteral("VACUUM")))
      qWarning("The file was not compacted after the salvage of %s: %s", qPrintable(t.name()),
               qPrintable(vacuum.lastError().text()));
  } catch (const DbError &e) {
    r.message = e.message();
    if (!r.keptFile.isEmpty()) {
      QFile::remove(r.keptFile);
      QFile::remove(r.keptFile + QStringLiteral("-wal"));
      r.keptFile.clear();
    }
    return r;
  }
  r.ok = true;
  r.copied = true;
  if (isDamaged(alias) && wholeFileProblems(alias).isEmpty())
    detail::forgetDamage(alias);
  return r;
}

QStringList settleWholeFile(const QString &alias) {
  if (engineOf(alias) != Engine::SQLite)
    return {};
  QStringList problems = wholeFileProblems(alias);
  if (!problems.isEmpty()) {
    detail::RepairScope repair(alias);
    QSqlQuery vacuum(connection(alias));
    const bool compacted = vacuum.exec(QStringLiteral("VACUUM"));
    const QString why = vacuum.lastError().text().trimmed();
    vacuum.finish();
    if (compacted)
      problems = wholeFileProblems(alias);
    else
      problems << QStringLiteral("The file could not be compacted: ") + why;
  }
  if (problems.isEmpty())
    detail::forgetDamage(alias);
  else
    detail::markAliasDamaged(alias);
  return problems;
}

QStringList wholeFileProblems(const QString &alias) {
  QStringList problems;
  if (engineOf(alias) != Engine::SQLite)
    return problems;
  QSqlQuery q(connection(alias));
  if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
    problems << q.lastError().text().trimmed();
    return problems;
  }
  while (q.next()) {
    const QString line = q.value(0).toString();
    if (line != QLatin1String("ok"))
      problems << line.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  if (q.lastError().isValid())
    problems << q.lastError().text().trimmed();
  return problems;
}

}  // namespace kivo::db
