// The dataset layer's exception.
#include "db/DbError.h"

namespace kivo::db {

DbError::DbError(DbErrorKind kind, QString message, QString table, QString field)
    : m_kind(kind),
      m_message(std::move(message)),
      m_table(std::move(table)),
      m_field(std::move(field)),
      m_what(m_message.toUtf8()) {}

void abortSilently() { throw Abort{}; }

}  // namespace kivo::db
