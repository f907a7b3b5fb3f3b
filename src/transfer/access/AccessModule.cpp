// The module kivo_access: libmdb for the Access reader (transfer/AccessApi.h).
#include "transfer/AccessApi.h"

#include <QtGlobal>

// Exports a constant table of libmdb functions under an unmangled C name. The entries are matched
// by position, so their order must follow AccessApi's members.
extern "C" Q_DECL_EXPORT const kivo::AccessApi *kivo_access_api() {
  static const kivo::AccessApi api{
      &mdb_open,
      &mdb_close,
      &mdb_read_catalog,
      &mdb_set_date_fmt,
      &mdb_set_boolean_fmt_numbers,
      &mdb_read_table_by_name,
      &mdb_read_columns,
      &mdb_rewind_table,
      &mdb_bind_column,
      &mdb_fetch_row,
      &mdb_free_tabledef,
  };
  return &api;
}
