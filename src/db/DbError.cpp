// The dataset layer's exception.
#include "db/DbError.h"

#include <QStringList>

namespace kivo::db {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a name.
QString dbErrorKindName(DbErrorKind kind) {
  switch (kind) {
  case DbErrorKind::General: return QStringLiteral("General");
  case DbErrorKind::Connection: return QStringLiteral("Connection");
  case DbErrorKind::Corrupt: return QStringLiteral("Corrupt");
  case DbErrorKind::NotFound: return QStringLiteral("NotFound");
  case DbErrorKind::Conflict: return QStringLiteral("Conflict");
  case DbErrorKind::Required: return QStringLiteral("Required");
  case DbErrorKind::State: return QStringLiteral("State");
  case DbErrorKind::Syntax: return QStringLiteral("Syntax");
  }
  // Reached only by a value outside the enumerators, which gets a null string.
  return QString();
}

DbError::DbError(DbErrorKind kind, const QString &message, QString table, QString field, const QString &engine)
    : Error(message), m_kind(kind), m_table(std::move(table)), m_field(std::move(field)) {
  QStringList lines{QStringLiteral("Database error: %1").arg(dbErrorKindName(kind))};
  // The members are tested, not the parameters, which were moved from in the initializer list.
  if (!m_table.isEmpty())
    lines << QStringLiteral("Table: %1").arg(m_table);
  if (!m_field.isEmpty())
    lines << QStringLiteral("Field: %1").arg(m_field);
  if (!engine.isEmpty())
    lines << QStringLiteral("Engine: %1").arg(engine);
  // Empty parts leave no line: Conflict on table Orders alone gives "Database error: Conflict",
  // then "Table: Orders".
  setDetail(lines.join(QLatin1Char('\n')));
}

void abortSilently() { throw Abort{}; }

}  // namespace kivo::db
