// A record posted as one step of a transaction its caller already holds open and rolls back
// whole on any failure: a read-in's record, the details a listing posts with itself.
//
//   db::Transaction record("KIVO");
//   listings.append(); ...
//   if (!PostInOpenTransaction(listings))    // no savepoint of its own
//     throw ...;                             // the record's rollback undoes all of it
//   record.commit();
//
// Dataset::post() puts its before-post rule and its write into a transaction of their own (a
// savepoint inside one already open), so that a failed post alone is undone and the dataset can
// try again. Where the enclosing transaction is the unit anyway, that savepoint only costs two
// statements a row. Here the rule runs and the row is written straight into the open transaction:
// a failure (false, or the rule's or the write's exception) leaves what the post did so far to
// the caller, who must roll the transaction back; that rollback puts this dataset back as it puts
// back every dataset that wrote in it. Outside a transaction, and for a dataset with an after-post
// event, it is post().
#pragma once

#include "db/Dataset.h"

namespace kivo {

bool PostInOpenTransaction(db::Dataset &ds);

}  // namespace kivo
