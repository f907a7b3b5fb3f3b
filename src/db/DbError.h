// The dataset layer's one exception family, and the silent Abort a Before event may raise.
#pragma once

#include "db/Error.h"

#include <QString>

namespace kivo::db {

// What went wrong, so callers can react without parsing messages.
enum class DbErrorKind {
  General,     // the engine refused a statement; message holds its text
  Connection,  // an alias could not be opened (server unreachable, bad settings)
  Corrupt,     // a database file is damaged or is not a database at all
  NotFound,    // a table, field, alias or record that does not exist
  Conflict,    // the record was changed by another user since it was read
  Required,    // a required field is empty on post
  State,       // an operation not allowed in the dataset's state (edit while inactive, ...)
  Syntax,      // a filter expression the layer cannot read
};

// The name of a kind as the detail of an error says it ("Conflict").
QString dbErrorKindName(DbErrorKind kind);

// Carries the message shown to the user and the table and field concerned (either may be empty);
// `engine` is what the database engine itself said (its code and text), for the detail only.
// The detail names the kind, the table, the field and the engine's words. Screens catch it and
// show it through showTaskError.
class DbError : public Error {
public:
  DbError(DbErrorKind kind, const QString &message, QString table = QString(), QString field = QString(),
          const QString &engine = QString());

  DbErrorKind kind() const noexcept { return m_kind; }
  const QString &table() const noexcept { return m_table; }
  const QString &field() const noexcept { return m_field; }

private:
  DbErrorKind m_kind;
  QString m_table;
  QString m_field;
};

// Thrown by a Before event (or OnNewRecord) to cancel the operation silently: the dataset
// leaves its state as it was before the call and the public operation returns false.
struct Abort {};

// Raises Abort; reads like the old engine's procedure of the same name.
[[noreturn]] void abortSilently();

}  // namespace kivo::db
