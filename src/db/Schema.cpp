// Table descriptions, their DDL, creation and comparison with the live tables.
#include "db/Schema.h"

#include "db/Collation.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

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
                          bool caseInsensitive) {
  m_indexes.append(IndexDef{name, fields, unique, descending, caseInsensitive});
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
    if (i.caseInsensitive && isTextType(fd->type))
      col = d.lower(col);
    col += d.indexOrderSuffix(i.descending);
    cols << col;
  }
  // Datasets walk an index in (fields, row id) order; PostgreSQL needs the row id in the index to
  // serve that order without sorting (SQLite keeps it in every index entry anyway).
  if (!i.unique && d.engine() == Engine::PostgreSQL)
    cols << QStringLiteral("kivo_rowid") + d.indexOrderSuffix(false);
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

// One column of an index as compared: the field, whether it is compared without case, and
// its direction.
struct IndexColumn {
  QString field;
  bool caseInsensitive = false;
  bool descending = false;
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
    out << IndexColumn{f ? f->sqlName() : name.toLower(), i.caseInsensitive && f && isTextType(f->type), i.descending};
  }
  return out;
}

QString describeColumns(const QList<IndexColumn> &columns) {
  QStringList out;
  for (const IndexColumn &c : columns)
    out << (c.caseInsensitive ? QStringLiteral("lower(%1)").arg(c.field) : c.field) +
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

bool tableExists(const QString &alias, const QString &table) {
  QSqlDatabase db = connection(alias);
  const QString name = table.toLower();
  const QVariant n =
      engineOf(alias) == Engine::SQLite
          ? sql::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                        {name})
          // The catalogue itself: information_schema.tables checks privileges on every relation
          // of the database, which costs start-up tens of milliseconds per question.
          : sql::scalar(db,
                        QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables "
                                       "WHERE schemaname = current_schema() AND tablename = ?"),
                        {name});
  return n.toInt() > 0;
}

void withSchemaLock(const QString &alias, const std::function<void()> &work) {
  // SQLite: the write lock from the start, so a second workstation waits at BEGIN (within its
  // busy time-out) instead of both reading "missing" and then colliding on the first CREATE.
  Transaction tx(alias, Transaction::Mode::Immediate);
  if (engineOf(alias) == Engine::PostgreSQL) {
    // A transaction-level advisory lock, released by the commit or rollback: one key for the
    // layer's schema work, the second half naming the schema the tables live in (workstations
    // sharing a database but not a schema need not wait for each other). Re-entrant in one
    // session, so nested calls take it again at no cost.
    sql::run(connection(alias), QStringLiteral("SELECT pg_advisory_xact_lock(?, hashtext(current_schema()))"),
             {kSchemaLockKey});
  }
  work();
  tx.commit();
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

QStringList widenTextColumns(const TableDef &t) {
  QStringList widened;
  if (engineOf(t.alias()) != Engine::PostgreSQL || !tableExists(t.alias(), t.sqlName()))
    return widened;
  static const QRegularExpression width(QStringLiteral("^character varying\\((\\d+)\\)$"));
  const Dialect &d = dialectOf(t.alias());
  QSqlDatabase db = connection(t.alias());
  bool collationReady = false;
  for (const LiveColumn &c : liveColumns(t.alias(), t.sqlName())) {
    const FieldDef *f = t.findField(c.name);
    if (!f || f->calculated || f->type != FieldType::Alpha)
      continue;
    const auto m = width.match(c.type);
    if (!m.hasMatch() || m.captured(1).toInt() >= f->size)
      continue;
    // A widened column takes the layer's text order; a database made before it lacks the collation.
    if (!collationReady)
      for (const QString &s : d.textCollationStatements())
        sql::run(db, s, {}, t.name());
    collationReady = true;
    // Identifiers and type come from the description, never from outside input.
    sql::run(db,
             QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3%4")
                 .arg(Dialect::quote(t.sqlName()), Dialect::quote(f->sqlName()), d.columnType(*f), d.collate()),
             {}, t.name());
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
