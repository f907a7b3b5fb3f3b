// Calculated-field lookups read once per window of rows.
#include "db/WindowLookup.h"

#include "db/Connection.h"
#include "db/Dialect.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kivo::db {

WindowLookup::WindowLookup(const QString &alias, const QString &statement, const QList<FieldType> &valueTypes,
                           const QStringList &watchedTables)
    : m_alias(alias), m_statement(statement), m_types(valueTypes) {
  // `column IN (%1)` also read as `column BETWEEN ? AND ?` for a run of close keys.
  static const QRegularExpression keyList(QStringLiteral("([A-Za-z_][A-Za-z0-9_.]*)\\s+IN\\s*\\(\\s*%1\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = keyList.match(statement);
  // `NOT IN (%1)` asks for the rows of every other key: never a range.
  if (m.hasMatch() && m.captured(1).compare(QLatin1String("NOT"), Qt::CaseInsensitive) != 0) {
    m_rangeStatement = statement;
    m_rangeStatement.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + QStringLiteral(" BETWEEN ? AND ?"));
  }
  for (const QString &t : watchedTables)
    m_watched << t.toUpper();
  const QString aliasKey = alias.trimmed().toUpper();
  m_connection = QObject::connect(&ChangeNotifier::instance(), &ChangeNotifier::tableChanged,
                                  [this, aliasKey](const QString &a, const QString &t) {
                                    if (a == aliasKey && m_watched.contains(t))
                                      clear();
                                  });
}

WindowLookup::~WindowLookup() { QObject::disconnect(m_connection); }

void WindowLookup::clear() { m_rows.clear(); }

QList<qint64> WindowLookup::codesOf(const Dataset &ds, const QList<Row> &rows, const QString &field) {
  QList<qint64> keys;
  const int f = ds.fieldIndex(field);
  if (f < 0)
    return keys;
  keys.reserve(rows.size());
  for (const Row &r : rows) {
    const QVariant v = ds.rowValue(r, f);
    keys << (v.isNull() ? 0 : std::llround(v.toDouble()));
  }
  return keys;
}

void WindowLookup::load(const QList<qint64> &keys, const QVariantList &binds) {
  m_rows.clear();
  if (keys.isEmpty() || detail::transactionDepth(m_alias) > 0)
    return;
  QHash<qint64, Rows> found;
  QList<qint64> distinct;
  distinct.reserve(keys.size());
  for (qint64 k : keys)
    if (!found.contains(k)) {
      found.insert(k, Rows());
      distinct << k;
    }
  const Dialect &d = dialectOf(m_alias);
  const auto readInto = [&](QSqlQuery &q) {
    ++m_statementsRun;
    while (q.next()) {
      const QVariant key = q.value(0);
      auto it = found.find(key.isNull() ? 0 : std::llround(key.toDouble()));
      if (it == found.end())
        continue;  // a key between the run's keys that was not asked for
      QVariantList row;
      row.reserve(m_types.size());
      for (int c = 0; c < m_types.size(); ++c)
        row << d.fromStorage(m_types[c], q.value(c + 1));
      it->append(row);
    }
    q.finish();
  };
  // Runs of close keys (a window walked in key order, or rows whose codes were given out in
  // order) are read by their lowest and highest key: two bound values that the server plans as an
  // index range, where a list of hundreds is parsed, planned and matched (PostgreSQL reads the
  // whole table for it). Each key lies in one statement, so its rows keep the statement's order.
  if (!m_rangeStatement.isEmpty() && distinct.size() >= kMinRun) {
    std::sort(distinct.begin(), distinct.end());
    QList<qint64> scattered;
    for (qsizetype from = 0; from < distinct.size();) {
      qsizetype to = from + 1;
      while (to < distinct.size() && distinct[to] - distinct[from] < kMaxSpread * (to - from + 1))
        ++to;
      if (to - from >= kMinRun) {
        QVariantList values{distinct[from], distinct[to - 1]};
        values << binds;
        readInto(m_statements.exec(m_alias, m_rangeStatement, values));
      } else {
        for (qsizetype i = from; i < to; ++i)
          scattered << distinct[i];
      }
      from = to;
    }
    distinct = std::move(scattered);
  }
  for (qsizetype from = 0; from < distinct.size(); from += kChunk) {
    const qsizetype n = qMin<qsizetype>(kChunk, distinct.size() - from);
    // The key list is padded (repeating the last key) to one of a few lengths, so that the
    // windows of a walk, whose sizes differ, reuse a handful of prepared statements.
    qsizetype width = 8;
    while (width < n)
      width *= 2;
    width = qMin<qsizetype>(width, kChunk);
    QVariantList values;
    values.reserve(width + binds.size());
    for (qsizetype i = 0; i < width; ++i)
      values << distinct[from + qMin(i, n - 1)];
    values << binds;
    QStringList marks;
    marks.reserve(width);
    for (qsizetype i = 0; i < width; ++i)
      marks << QStringLiteral("?");
    readInto(m_statements.exec(m_alias, m_statement.arg(marks.join(QLatin1Char(','))), values));
  }
  m_rows = std::move(found);
}

const WindowLookup::Rows *WindowLookup::find(qint64 key) const {
  if (m_rows.isEmpty())
    return nullptr;
  if (detail::transactionDepth(m_alias) > 0)
    return nullptr;
  const auto it = m_rows.constFind(key);
  return it == m_rows.constEnd() ? nullptr : &it.value();
}

}  // namespace kivo::db
