// The data explorer's free SQL.
#include "maintenance/FreeSql.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/SeparateConnection.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kivo {

namespace FreeSql {

// Index just past the quoted text, comment or dollar string that starts at `i`, or `i` when none
// starts there. `open` is set when the text ends inside it.
qsizetype skipQuoted(const QString &s, qsizetype i, bool &open) {
  // `i` must lie inside the text. Anything that starts there gives a result above `i`, so callers
  // can tell a skip from a plain character and always move forward.
  const qsizetype n = s.size();
  const QChar c = s.at(i);
  // For 'it''s' starting at 0, the quotes at 3 and 4 are passed over as a pair and the result is
  // 7. A bracketed name ends at its first "]".
  const auto closeAt = [&](QChar close) {
    for (qsizetype j = i + 1; j < n; ++j) {
      if (s.at(j) == close) {
        // A doubled quote stands for itself.
        if (close != u']' && j + 1 < n && s.at(j + 1) == close) {
          ++j;
          continue;
        }
        return j + 1;
      }
    }
    open = true;
    return n;
  };
  if (c == u'\'' || c == u'"' || c == u'`')
    return closeAt(c);
  if (c == u'[')
    return closeAt(u']');
  // The end of the text also ends a line comment, so `open` stays as it was.
  if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
    const qsizetype end = s.indexOf(u'\n', i);
    return end < 0 ? n : end + 1;
  }
  if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
    int depth = 0;
    for (qsizetype j = i; j < n; ++j) {
      if (s.at(j) == u'/' && j + 1 < n && s.at(j + 1) == u'*') {
        ++depth, ++j;
      } else if (s.at(j) == u'*' && j + 1 < n && s.at(j + 1) == u'/') {
        ++j;
        if (--depth == 0)
          return j + 1;
      }
    }
    open = true;
    return n;
  }
  if (c == u'$') {
    // \G holds the match to position `i`; without it a dollar string further on would be found
    // instead.
    static const QRegularExpression tag(QStringLiteral("\\G\\$([A-Za-z_][A-Za-z_0-9]*)?\\$"));
    const QRegularExpressionMatch m = tag.match(s, i);
    // A "$1" parameter or a "$" inside a name is no string.
    if (m.hasMatch() && (i == 0 || !(s.at(i - 1).isLetterOrNumber() || s.at(i - 1) == u'_'))) {
      const QString delimiter = m.captured(0);
      // Only the same delimiter closes the string: in "$a$ x $$ y $a$" the inner "$$" is plain
      // text.
      const qsizetype end = s.indexOf(delimiter, i + delimiter.size());
      if (end < 0) {
        open = true;
        return n;
      }
      return end + delimiter.size();
    }
  }
  return i;
}

// Lets SingleSqlStatement accept a comment after the closing ";" while quoted text there counts as
// a second statement.
bool isCommentStart(const QString &s, qsizetype i) {
  return i + 1 < s.size() && ((s.at(i) == u'-' && s.at(i + 1) == u'-') || (s.at(i) == u'/' && s.at(i + 1) == u'*'));
}

QString firstWords(const QString &statement) {
  // The statement with its comments and quoted text left out, upper-cased.
  QString out;
  bool open = false;
  for (qsizetype i = 0; i < statement.size();) {
    const qsizetype next = skipQuoted(statement, i, open);
    if (next != i) {
      out += u' ';
      i = next;
    } else {
      out += statement.at(i).toUpper();
      ++i;
    }
  }
  return out.simplified();
}

// Numbers the connections so that runs at the same time get different names; the first is
// "kivo:explorer:1".
QAtomicInt g_connections;

}  // namespace FreeSql

// "SELECT 1; -- done" gives "SELECT 1", while "SELECT 1; SELECT 2" and "SELECT 1;;" are refused.
// `statement` is written only on success.
bool SingleSqlStatement(const QString &sql, QString *statement) {
  qsizetype end = -1;  // the first ";" outside quotes
  bool open = false;
  bool afterEnd = false;
  for (qsizetype i = 0; i < sql.size();) {
    const qsizetype next = FreeSql::skipQuoted(sql, i, open);
    if (next != i) {
      if (end >= 0 && !FreeSql::isCommentStart(sql, i))
        afterEnd = true;
      i = next;
      continue;
    }
    const QChar c = sql.at(i);
    if (end < 0 && c == u';')
      end = i;
    else if (end >= 0 && !c.isSpace())
      afterEnd = true;
    ++i;
  }
  if (afterEnd)
    return false;
  const QString one = (end < 0 ? sql : sql.left(end)).trimmed();
  // Text made up of nothing but comments has no words left and is refused like an empty one.
  if (FreeSql::firstWords(one).isEmpty())
    return false;
  if (statement)
    *statement = one;
  return true;
}

// Errs towards true: a statement that starts with no known reading word counts as a change. Words
// in quotes or comments don't count, nor does a column such as update_date, since "_" is part of
// the word.
bool MayChangeData(const QString &statement) {
  const QString words = FreeSql::firstWords(statement);
  static const QRegularExpression reads(QStringLiteral("^\\(*\\s*(SELECT|EXPLAIN|VALUES|SHOW)\\b"));
  static const QRegularExpression with(QStringLiteral("^WITH\\b"));
  static const QRegularExpression writes(
      QStringLiteral("\\b(INSERT|UPDATE|DELETE|MERGE|REPLACE|INTO|CREATE|DROP|ALTER|TRUNCATE)\\b"));
  // WITH can lead into either kind, as in "WITH d AS (DELETE ...) SELECT ...", so the whole
  // statement is searched for a writing word.
  if (with.match(words).hasMatch())
    return writes.match(words).hasMatch();
  if (reads.match(words).hasMatch())
    return words.contains(QRegularExpression(QStringLiteral("\\bINTO\\b")));  // SELECT ... INTO makes a table
  return true;
}

TFreeSqlResult RunFreeSql(const QString &alias, const QString &sql, bool allowChanges) {
  QString statement;
  if (!SingleSqlStatement(sql, &statement))
    throw db::DbError(db::DbErrorKind::General,
                      QStringLiteral("Type one SQL statement to run (statements are run one at a time)."));
  static const QRegularExpression control(
      QStringLiteral("^(BEGIN|COMMIT|END|ROLLBACK|ABORT|START|SAVEPOINT|RELEASE|PREPARE)\\b"));
  // A typed COMMIT would end the transaction begun below and take the read-only mode with it.
  // Comments are already stripped, so one in front doesn't hide the word.
  if (control.match(FreeSql::firstWords(statement)).hasMatch())
    throw db::DbError(db::DbErrorKind::General,
                      QStringLiteral("Each statement runs in a transaction of its own: BEGIN, COMMIT and ROLLBACK are "
                                     "not needed."));
  const QString name = QStringLiteral("kivo:explorer:%1").arg(FreeSql::g_connections.fetchAndAddRelaxed(1) + 1);
  TFreeSqlResult result;
  // Removed once the connection below is gone, also when the statement fails.
  const auto remove = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
  {
    QSqlDatabase db = db::openSeparateConnection(alias, name, !allowChanges);
    // Going out of the block, the query is destroyed first, then the connection is closed and its
    // handle dropped; only then does the outer guard remove the name, as Qt requires.
    const auto close = qScopeGuard([&db] { db.close(); });
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    QSqlQuery q(db);
    // Always throws, so nothing after a call to it runs. The rollback's own outcome is ignored in
    // favour of the first error.
    const auto fail = [&](const QSqlError &error) {
      const QString text = error.text().trimmed();
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      throw db::DbError(db::DbErrorKind::General, text);
    };
    if (allowChanges) {
      db::detail::checkWritable(db, statement);
      if (!q.exec(QStringLiteral("BEGIN")))
        fail(q.lastError());
    } else if (postgres) {
      // Read-only from the first statement on: after a query has run in it, the transaction can
      // no longer be switched to read-write.
      if (!q.exec(QStringLiteral("BEGIN TRANSACTION READ ONLY")) || !q.exec(QStringLiteral("SELECT 1")))
        fail(q.lastError());
    }
    // Must be set before the statement is executed; the rows are read once, in order, so the
    // driver need not keep them for going back.
    q.setForwardOnly(true);
    if (!q.exec(statement))
      fail(q.lastError());
    if (q.isSelect()) {
      result.isSelect = true;
      // Names and types come from the record, not from a row, so a result without rows still has
      // its columns.
      const QSqlRecord record = q.record();
      for (int c = 0; c < record.count(); ++c) {
        result.columns << record.fieldName(c);
        result.types << record.field(c).metaType();
      }
      while (q.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int c = 0; c < record.count(); ++c)
          row << q.value(c);
        result.rows.push_back(std::move(row));
      }
      // next() returns false at the end and on an error alike; this keeps a broken read from
      // passing as a complete result.
      if (q.lastError().isValid())
        fail(q.lastError());
    } else {
      // Qt gives -1 when the number is not known, which becomes 0.
      result.rowsAffected = qMax(0, q.numRowsAffected());
    }
    // Releases the result before the same query object ends the transaction.
    q.finish();
    if (allowChanges) {
      // A commit can itself fail, for instance on a constraint checked only then, and is reported
      // like a failed statement.
      if (!q.exec(QStringLiteral("COMMIT")))
        fail(q.lastError());
    } else if (postgres) {
      q.exec(QStringLiteral("ROLLBACK"));
    }
  }
  return result;
}

}  // namespace kivo
