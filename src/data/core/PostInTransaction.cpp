// A post inside the caller's transaction, without a savepoint of its own.
#include "data/core/PostInTransaction.h"

#include "db/Connection.h"
#include "db/DbError.h"

#include <QScopeGuard>

#include <utility>

namespace kivo {

bool PostInOpenTransaction(db::Dataset &ds) {
  const db::DatasetState state = ds.state();
  const QString alias = ds.transactionAlias();
  // post() writes a dataset without events as one statement anyway.
  if ((state != db::DatasetState::Edit && state != db::DatasetState::Insert) || !ds.beforePost || ds.afterPost ||
      alias.isEmpty() || db::detail::transactionDepth(alias) == 0)
    return ds.post();
  // The rule runs here, in the order post() runs it (what the controls hold first); the post then
  // finds no event and writes the row in the open transaction.
  db::Dataset::Event rule = std::exchange(ds.beforePost, db::Dataset::Event());
  const auto ruleBack = qScopeGuard([&] { ds.beforePost = std::move(rule); });
  try {
    ds.updateRecord();
    rule(ds);
  } catch (const db::Abort &) {
    return false;
  }
  return ds.post();
}

}  // namespace kivo
