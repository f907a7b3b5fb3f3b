// Query datasets: bound named parameters, live parameter sources, editing through a row id.
#include "db/Query.h"

#include "db/Connection.h"
#include "db/Dialect.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kivo::db {

QStringList sqlParamNames(const QString &sql) {
  QStringList names;
  QChar quote;
  for (int i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
      continue;
    }
    if (c != QLatin1Char(':'))
      continue;
    if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
      ++i;  // a PostgreSQL cast, not a parameter
      continue;
    }
    int j = i + 1;
    while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
      ++j;
    if (j > i + 1) {
      const QString name = sql.mid(i + 1, j - i - 1);
      if (!names.contains(name, Qt::CaseInsensitive))
        names << name;
    }
    i = j - 1;
  }
  return names;
}

namespace {

FieldType typeOf(QMetaType type) {
  switch (type.id()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::LongLong:
  case QMetaType::ULongLong: return FieldType::Long;
  case QMetaType::Double:
  case QMetaType::Float: return FieldType::Number;
  case QMetaType::QDate: return FieldType::Date;
  case QMetaType::QTime: return FieldType::Time;
  case QMetaType::QDateTime: return FieldType::Timestamp;
  case QMetaType::Bool: return FieldType::Logical;
  case QMetaType::QByteArray: return FieldType::Binary;
  default: return FieldType::Memo;
  }
}

// Runs the text with named values bound by position of each ":name" occurrence.
QSqlQuery runNamed(const QString &alias, const QString &sqlText, const QHash<QString, QVariant> &params,
                   const QString &what) {
  const QSqlDatabase db = connection(alias);
  detail::checkWritable(db, sqlText, what);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sqlText))
    throw detail::statementError(db, q.lastError(), what);
  for (const QString &name : sqlParamNames(sqlText))
    q.bindValue(QLatin1Char(':') + name, params.value(name.toLower()));
  if (!q.exec())
    throw detail::statementError(db, q.lastError(), what);
  return q;
}

}  // namespace

Query::Query(const QString &alias, QObject *parent) : MemDataset(parent), m_alias(alias) {}

Query::~Query() = default;

QString Query::displayName() const {
  if (!objectName().isEmpty())
    return objectName();
  return m_updateDef ? m_updateDef->name() : QStringLiteral("query");
}

void Query::setDatabaseName(const QString &alias) {
  close();
  m_alias = alias;
}

void Query::setSql(const QString &sqlText) {
  close();
  m_sql = sqlText;
  m_paramNames = sqlParamNames(sqlText);
}

void Query::setParam(const QString &name, const QVariant &value) {
  if (!m_paramNames.contains(name, Qt::CaseInsensitive))
    throw DbError(DbErrorKind::NotFound, QStringLiteral("Parameter '%1' not found").arg(name), displayName());
  m_params.insert(name.toLower(), value);
}

QVariant Query::param(const QString &name) const { return m_params.value(name.toLower()); }

void Query::setParamSource(Dataset *source) {
  disconnect(m_sourceConnection);
  m_paramSource = source;
  if (!source)
    return;
  m_sourceConnection = connect(source, &Dataset::recordChanged, this, [this] {
    if (!isActive())
      return;
    try {
      requery();
    } catch (const DbError &e) {
      qWarning("Query %s could not follow its source: %s", qPrintable(displayName()), e.what());
    }
  });
  if (isActive())
    requery();
}

void Query::declareField(const QString &name, FieldType type, int size) {
  m_declared.insert(name.toLower(), FieldDef{name, type, type == FieldType::Alpha ? size : 0, false, false});
}

void Query::setUpdateTable(const QString &table) {
  close();
  if (table.isEmpty()) {
    m_updateDef.reset();
    return;
  }
  m_updateDef = registry().get(table);
}

void Query::requery() {
  close();
  open();
}

void Query::doOpen() {
  if (m_paramSource && m_paramSource->isActive() && !m_paramSource->isEmpty())
    for (const QString &p : std::as_const(m_paramNames)) {
      const int i = m_paramSource->fieldIndex(p);
      if (i >= 0)
        m_params.insert(p.toLower(), m_paramSource->fieldAt(i).value());
    }
  const Dialect &d = dialectOf(m_alias);
  QSqlQuery q = runNamed(m_alias, m_sql, m_params, displayName());
  const QSqlRecord rec = q.record();
  QList<FieldDef> fields;
  QList<int> columnField;  // record column -> field position (-1 hidden)
  int rowIdCol = -1, versionCol = -1;
  for (int c = 0; c < rec.count(); ++c) {
    const QString name = rec.fieldName(c);
    if (name.compare(QLatin1String(hiddenRowId), Qt::CaseInsensitive) == 0) {
      rowIdCol = c;
      columnField << -1;
      continue;
    }
    if (name.compare(QLatin1String(hiddenRowVersion), Qt::CaseInsensitive) == 0) {
      versionCol = c;
      columnField << -1;
      continue;
    }
    FieldDef f;
    if (const FieldDef *described = m_updateDef ? m_updateDef->findField(name) : nullptr)
      f = *described;
    else if (m_declared.contains(name.toLower()))
      f = m_declared.value(name.toLower());
    else
      f = FieldDef{name, typeOf(rec.field(c).metaType()), 0, false, false};
    f.required = false;
    columnField << int(fields.size());
    fields << f;
  }
  setFieldDefs(fields);
  reparseFilter();
  m_hasRowId = rowIdCol >= 0;
  std::vector<Row> rows;
  qint64 seq = 0;
  while (q.next()) {
    Row r;
    r.values = QVector<QVariant>(fieldCount());
    for (int c = 0; c < columnField.size(); ++c)
      if (columnField[c] >= 0)
        r.values[columnField[c]] = d.fromStorage(fieldDefs()[columnField[c]].type, q.value(c));
    r.id = rowIdCol >= 0 ? q.value(rowIdCol).toLongLong() : ++seq;
    r.version = versionCol >= 0 ? q.value(versionCol).toLongLong() : 0;
    rows.push_back(std::move(r));
  }
  if (m_updateDef)
    m_writer.emplace(m_alias, *m_updateDef, fieldDefs());
  else
    m_writer.reset();
  // The whole result is one window; the hook sees it in the statement's order.
  const QList<Row> window = onFetchWindow ? QList<Row>(rows.begin(), rows.end()) : QList<Row>();
  setRows(std::move(rows));
  windowFetched(window);
}

void Query::checkEditable(bool needsRowId) const {
  if (!m_writer)
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot modify a read-only dataset"), displayName());
  if (needsRowId && !m_hasRowId)
    throw DbError(DbErrorKind::State,
                  QStringLiteral("The query does not select the row id of %1, so its rows cannot be changed")
                      .arg(m_updateDef->name()),
                  displayName());
}

void Query::checkCanModify() const {
  if (!m_updateDef)
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot modify a read-only dataset"), displayName());
}

void Query::doInsert(Row &row) {
  checkEditable(false);
  m_writer->insert(row);
  // Keep the database's row id as the bookmark; the in-memory part must not renumber it.
  Row stored = row;
  MemDataset::doInsert(stored);
  row = stored;
  windowFetched({row});  // what was looked up for the result may not hold for the row written
}

void Query::doUpdate(Row &row) {
  checkEditable(true);
  Row written = row;
  m_writer->update(written);
  MemDataset::doUpdate(row);
  windowFetched({row});
}

bool Query::doDelete(const Row &row, Row &next) {
  checkEditable(true);
  m_writer->remove(row);
  const bool any = MemDataset::doDelete(row, next);
  windowFetched({});
  return any;
}

int Query::execSql(const QString &alias, const QString &sqlText, const QVariantMap &params) {
  QHash<QString, QVariant> lower;
  for (auto it = params.constBegin(); it != params.constEnd(); ++it)
    lower.insert(it.key().toLower(), it.value());
  for (const QString &name : sqlParamNames(sqlText))
    if (!lower.contains(name.toLower()))
      throw DbError(DbErrorKind::NotFound, QStringLiteral("Parameter '%1' has no value").arg(name));
  QSqlQuery q = runNamed(alias, sqlText, lower, QString());
  return q.numRowsAffected();
}

}  // namespace kivo::db
