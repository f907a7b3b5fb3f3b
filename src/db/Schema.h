// Table descriptions: one C++ description per table drives the DDL on both engines, the
// creation of missing tables and the comparison of a live table with what it should be.
//
//   TableDef t("CONTACT", "KIVO");
//   t.field("Code", FieldType::Long).field("Surname", FieldType::Alpha, 50).primaryKey({"Code"})
//    .index("LinkCode_Order", {"LinkCode"});
//   registry().add(t);
//   createMissingTables("KIVO");   // existing tables are never touched
//
// Every table also carries two hidden columns, kivo_rowid and kivo_rowver (see hiddenRowId /
// hiddenRowVersion); they never appear among a dataset's fields.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kivo::db {

// The old engine's field types. Alpha carries a width; the layer cuts text to it on assignment.
enum class FieldType {
  Alpha,
  Number,
  Money,
  BCD,
  Short,
  Long,
  AutoInc,
  Date,
  Time,
  Timestamp,
  Logical,
  Memo,
  FmtMemo,
  Graphic,
  Binary,
};
QString fieldTypeName(FieldType type);
bool isTextType(FieldType type);     // Alpha, Memo, FmtMemo
bool isIntegerType(FieldType type);  // Short, Long, AutoInc
bool isFloatType(FieldType type);    // Number, Money, BCD

struct FieldDef {
  QString name;
  FieldType type = FieldType::Alpha;
  int size = 0;  // Alpha: the width in characters; Memo/FmtMemo: the part held in the row; otherwise 0
  bool required = false;
  bool calculated = false;  // filled by OnCalcFields, never stored
  QString sqlName() const { return name.toLower(); }
};

// `coalesce(lower(expr), '')`: a text expression without regard to case, a blank (NULL) as the
// empty text. An index with blankAsEmpty keys its text fields by exactly this text, and a list
// that orders by it writes it the same way, so the engine reads that order from the index.
inline QString lowerOrEmpty(const QString &expr) {
  return QStringLiteral("coalesce(lower(") + expr + QStringLiteral("), '')");
}

struct IndexDef {
  QString name;
  QStringList fields;
  bool unique = false;
  bool descending = false;
  bool caseInsensitive = false;
  // Text fields keyed as `coalesce(lower(field), '')` (with caseInsensitive): without regard to
  // case, a blank with the empty text, as the lists that order by that expression read (the
  // contact picker's), written as they write it and in the engine's plain ascending order (on
  // PostgreSQL nulls last, as a plain ORDER BY) so that the engine serves their order from the
  // index. A table walked on it by name reads it as a case-insensitive order (blanks first).
  bool blankAsEmpty = false;
};

constexpr const char *hiddenRowId = "kivo_rowid";
constexpr const char *hiddenRowVersion = "kivo_rowver";

class TableDef {
public:
  TableDef() = default;
  TableDef(QString name, QString alias = QStringLiteral("KIVO"));

  TableDef &field(const QString &name, FieldType type, int size = 0, bool required = false);
  // Declared for datasets that compute it; never a column.
  TableDef &calculated(const QString &name, FieldType type, int size = 0);
  TableDef &primaryKey(const QStringList &fields);
  TableDef &index(const QString &name, const QStringList &fields, bool unique = false, bool descending = false,
                  bool caseInsensitive = false, bool blankAsEmpty = false);

  const QString &name() const { return m_name; }
  const QString &alias() const { return m_alias; }
  QString sqlName() const { return m_name.toLower(); }
  const QList<FieldDef> &fields() const { return m_fields; }
  QList<FieldDef> storedFields() const;
  const QStringList &primaryKeyFields() const { return m_primaryKey; }
  const QList<IndexDef> &indexes() const { return m_indexes; }

  // Case-insensitive look-ups; -1 / nullopt when missing.
  int fieldIndex(const QString &name) const;
  const FieldDef *findField(const QString &name) const;
  // The named index; "" or the primary key's name gives the primary key (as an IndexDef named
  // "PRIMARY"). DbError NotFound naming the index when there is none of that name.
  IndexDef indexOrder(const QString &name) const;

private:
  QString m_name;
  QString m_alias;
  QList<FieldDef> m_fields;
  QStringList m_primaryKey;
  QList<IndexDef> m_indexes;
};

// All tables of all aliases, by name without regard to case.
class SchemaRegistry {
public:
  void add(const TableDef &table);  // replaces a description of the same name
  void remove(const QString &name);
  const TableDef *find(const QString &name) const;
  // DbError NotFound "Table 'X' does not exist" when unknown.
  const TableDef &get(const QString &name) const;
  QList<TableDef> tablesOf(const QString &alias) const;

private:
  QList<TableDef> m_tables;
};
SchemaRegistry &registry();

// Runs `work` as one step under the alias's database-wide schema lock, in a transaction that
// commits when `work` returns and rolls back when it throws. PostgreSQL: a transaction-level
// advisory lock with a fixed key; SQLite: the file's write lock, taken at BEGIN (IMMEDIATE). A
// second workstation doing the same at the same moment waits until the first commits, then
// sees what it made; two programs starting on an empty database thus never both create a table.
// Inside a transaction already open on the alias it becomes a savepoint: PostgreSQL still takes
// the lock, SQLite has it only if the outer transaction began IMMEDIATE or has written.
void withSchemaLock(const QString &alias, const std::function<void()> &work);

// DDL statements creating the table and its indexes on the alias's engine.
QStringList createTableStatements(const TableDef &table, const class Dialect &dialect);
bool tableExists(const QString &alias, const QString &table);
// Creates the table unless it exists, checking and creating under the schema lock; returns true
// when created. Never alters an existing table.
bool createTable(const TableDef &table);
// Creates every registered table of the alias that is missing, as one step under the schema
// lock; returns the names created.
QStringList createMissingTables(const QString &alias);
// An upgrade step: creates the described indexes (not the primary key) that the live table lacks,
// under the schema lock; returns their names. A missing table is left alone; an index of the
// description's name is never altered, whatever its columns (compareTable reports those).
QStringList createMissingIndexes(const TableDef &table);
// An upgrade step: drops and creates again, under the schema lock, each described index (not the
// primary key) whose live columns or directions differ from the description; returns their
// names. A missing table or index is left alone (createMissingIndexes makes missing ones).
QStringList replaceChangedIndexes(const TableDef &table);
// Readable differences between the live table and its description; empty when they agree.
QStringList compareTable(const TableDef &table);
// Widens the live table's text columns that are narrower than the description (a later version
// may widen a field); returns the fields widened. PostgreSQL refuses text longer than a column's
// width, so its columns are altered in place; SQLite keeps text of any length whatever the
// declared width, so nothing is altered there. Nothing is ever narrowed.
QStringList widenTextColumns(const TableDef &table);
// The same for several tables of one alias, their columns read in one question.
QStringList widenTextColumns(const QList<TableDef> &tables);

// Puts the live table's text columns in the layer's text order (see Collation.h); returns the
// fields changed. Tables made before that order took the server's collation on PostgreSQL: their
// columns are altered in place there (the engine rebuilds their indexes). SQLite cannot change a
// column's collation short of rebuilding the table, so there only the indexes are rebuilt (lower()
// now folds all of Unicode, not ASCII alone) and the columns keep their binary order. An upgrade
// step; compareTable does not report the collation, so older tables still verify as they did.
QStringList applyTextOrder(const TableDef &table);

// The tables the alias's database holds, by their stored (lower-case) names: the layer's own
// bookkeeping tables left out, rebuild side tables included.
QStringList liveTableNames(const QString &alias);

// How a verified table stands, from best to worst.
enum class VerifyLevel {
  Clean = 0,           // agrees with its description, every index checked
  Repairable = 1,      // a rebuild puts it right: layout, a missing or damaged index
  Unfinished = 2,      // the check itself failed part-way (locked, the server went away)
  RowsUnreadable = 3,  // rows cannot be read: only a backup brings them back
  NoDescription = 4,   // no description of the table, so nothing to rebuild it from
};

// Values of a text field longer than the field's width.
struct OverlongText {
  QString field;
  int width = 0;
  qint64 rows = 0;
};

struct TableVerify {
  VerifyLevel level = VerifyLevel::Clean;
  QStringList problems;          // what was found, one line each
  QString method;                // how rows and indexes were checked, for the log
  bool damaged = false;          // the engine's check found damage (beyond the layout)
  QList<OverlongText> overlong;  // text longer than its field's width, per field
};

// Checks one table of the alias: against its description (compareTable), then every index and
// row through the engine: SQLite's integrity check, PostgreSQL's amcheck on each index (installed
// when the server has it), else a full read of the rows. Reads only; never throws for what it
// finds.
TableVerify verifyTable(const QString &alias, const QString &table);

struct TableRebuild {
  bool ok = false;
  bool copied = false;  // rebuilt by copy (otherwise its indexes were rebuilt in place)
  qint64 rows = 0;      // rows in the table afterwards
  qint64 refused = 0;   // rows a unique key refused, kept in sideTable
  QString sideTable;    // where refused rows went; empty when none
  QString message;      // why it failed, when !ok
  TableVerify before;   // the check that decided how
  // A salvage (salvageTable): the rows that could not be read, at most `lostRows` rows in the
  // row-id ranges of `lost` (each with the codes of the rows either side), and the copy of the
  // damaged file kept beside it.
  bool salvaged = false;
  qint64 lostRows = 0;
  QStringList lost;
  QString keptFile;
};

// Rebuilds one table. Its indexes are rebuilt in place (REINDEX) when its layout agrees with the
// description and that clears the check. Otherwise it is copied in one transaction: a new table
// from the description, the rows copied by column name keeping their hidden row id and version,
// rows a unique key refuses put in a side table "<table>_keyviol" (a number added when taken),
// the counts compared, then the old table dropped and the new one renamed in its place. A damaged
// SQLite index is unlinked rather than read, and the file compacted afterwards. A failure leaves
// the table as it was. A column the description lacks stops the copy, as its values would go.
// The table is verified first (verifyTable), which decides how; the rebuilt table is then
// confirmed by the engine's check of its pages and indexes (SQLite's quick check, amcheck), a copy
// before it takes the old table's place, so a copy that does not check out is never swapped in.
TableRebuild rebuildTable(const QString &alias, const QString &table);
// The same with the verify of the table just made (by the caller, moments before, with nothing
// written since), so it is not read twice.
TableRebuild rebuildTable(const QString &alias, const QString &table, const TableVerify &before);

// A text value cut to its field's width: the row (its code, else its row id), the field and the
// whole value as it was.
struct CutText {
  QString row;
  QString field;
  QString value;
};
// Cuts every value of the table's text fields that is longer than the field's width, in one
// transaction (also on a file marked damaged: it is part of a repair), and returns what was cut.
QList<CutText> cutOverlongText(const QString &alias, const QString &table);

// The engine's full check of the alias's whole database: on SQLite the integrity check of every
// table and index of the file (what a rebuild must pass before the file's damaged mark goes);
// nothing to check file-wide on PostgreSQL. Empty when it passes.
QStringList wholeFileProblems(const QString &alias);

// Rebuilds a SQLite table whose rows cannot all be read: the damaged file is first copied beside
// itself ("<file>.damaged-<date and time>", with its log), then every row that can still be read
// is copied into a new table by row-id ranges around the pages that cannot, the old table is
// unlinked and the file compacted. r.rows holds the rows recovered, r.lost what could not be read.
// A failure leaves the table as it was.
TableRebuild salvageTable(const QString &alias, const QString &table);

// The end of a repair, once every table had its turn: the whole file's full check. Pages no table
// uses any more (the old pages of an index emptied by damage) fail it, so a file that fails is
// compacted, which writes every table afresh (and fails while one is unreadable), and checked
// again. A file that passes loses its damaged mark; one that still fails is marked. Returns what
// is still wrong; empty on PostgreSQL.
QStringList settleWholeFile(const QString &alias);

namespace detail {
// The tables a schema lock has just listed, committed, handed to the datasets' opens (db/Table.cpp),
// which then need not list them again.
void rememberListedTables(const QString &alias, const QStringList &names);
// Called inside a rebuild by copy once the copy stands in the table's place, just before it is
// checked, on the rebuilding thread; tests damage the copy there. Unset in the program.
extern std::function<void(const TableDef &table)> g_beforeRebuiltTableCheck;
}  // namespace detail

// Drops the described table when it exists, under the schema lock (inside a caller's transaction
// it goes or stays with it).
void dropTable(const TableDef &table);

// Brings one table to its description: nothing when they agree, otherwise the copy of
// rebuildTable (fields matched by name, rows kept with their row ids). A column the description
// lacks, or text longer than its field's new width, stops the table with a message and leaves it
// as it was. A missing table is left missing.
TableRebuild upgradeTable(const QString &alias, const QString &table);

// A table's figures as the old engine's table properties gave them, in their nearest terms here:
// stored fields, a row's declared width, indexes (the key included), required fields, references
// (none are declared), the schema version, auxiliary passwords (none), the code page (UTF-8 is
// 65001), the engine's page size and its major version.
struct TableFacts {
  int fields = 0, recordSize = 0, indexes = 0, validities = 0, references = 0, restructureVersion = 0, auxPasswords = 0,
      codePage = 65001, blockSize = 0, tableLevel = 0;
};
TableFacts tableFacts(const QString &alias, const QString &table);

// The schema version of an alias, for numbered upgrade steps; 0 when never set.
int schemaVersion(const QString &alias);
void setSchemaVersion(const QString &alias, int version);

}  // namespace kivo::db
