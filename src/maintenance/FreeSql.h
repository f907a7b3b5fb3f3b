// The data explorer's free SQL, without widgets: one statement the manager typed, run on a
// connection of its own to an alias, read-only unless changes are allowed.
//
//   TFreeSqlResult r = RunFreeSql(QStringLiteral("KIVO"), memo, false);   // DbError on refusal
//   if (r.isSelect) ... r.columns, r.rows ... else r.rowsAffected
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace kivo {

// The one statement of `sql`, without the blanks and the ";" after it, in `statement`. False
// when the text holds no statement or more than one (a ";" outside quotes and comments followed by
// more than blanks and comments). Quotes ('', "", `` and [] names, PostgreSQL's $tag$ strings)
// and comments (--, nested /* */) are read as the engines read them.
bool SingleSqlStatement(const QString &sql, QString *statement);

// True unless the statement's first word says it only reads (SELECT, EXPLAIN, VALUES, SHOW, or
// WITH ... SELECT without a data-changing word): asked about before it runs with changes allowed.
bool MayChangeData(const QString &statement);

struct TFreeSqlResult {
  bool isSelect = false;
  int rowsAffected = 0;  // for a statement without a result set
  QStringList columns;   // for a result set
  QList<QMetaType> types;
  std::vector<QVariantList> rows;
};

// Runs the one statement of `sql` on a connection of its own to `alias` (the alias's settings and
// login, no other). Unless `allowChanges`, nothing it does can change the data: a SQLite file is
// opened read-only, and on PostgreSQL the statement runs inside a read-only transaction that is
// rolled back. With `allowChanges` it runs in one transaction, committed when it succeeds. Raises
// db::DbError with the engine's text when the engine refuses it (nothing is then kept), and with
// "Type one SQL statement..." for a text of none or several.
TFreeSqlResult RunFreeSql(const QString &alias, const QString &sql, bool allowChanges);

}  // namespace kivo
