// libmdb (mdbtools) as the Access reader uses it (AccessTable), reached through the module
// kivo_access: the program does not link it. The wrappers below have libmdb's names without the
// "mdb_" prefix and may be called once LoadAccessApi() has succeeded; the fields of libmdb's
// structures (the catalogue, a table's columns) are read as they are.
//
//   QString why;
//   if (!LoadAccessApi(&why)) return refuse(why);   // "The module kivo_access is not installed."
//   MdbHandle *h = libmdb::open(name, MDB_NOFLAGS);
#pragma once

#include <QString>

#include <mdbtools.h>

namespace kivo {

struct AccessApi {
  MdbHandle *(*open)(const char *, MdbFileFlags);
  void (*close)(MdbHandle *);
  GPtrArray *(*read_catalog)(MdbHandle *, int);
  void (*set_date_fmt)(MdbHandle *, const char *);
  void (*set_boolean_fmt_numbers)(MdbHandle *);
  MdbTableDef *(*read_table_by_name)(MdbHandle *, gchar *, int);
  GPtrArray *(*read_columns)(MdbTableDef *);
  int (*rewind_table)(MdbTableDef *);
  int (*bind_column)(MdbTableDef *, int, void *, int *);
  int (*fetch_row)(MdbTableDef *);
  void (*free_tabledef)(MdbTableDef *);
};

// The module's table, loaded on the first call and looked for again at each; nullptr with the
// reason in `problem`, which names the module, when it cannot be found or loaded. Safe from any
// thread.
const AccessApi *LoadAccessApi(QString *problem = nullptr);

namespace libmdb {

namespace detail {
// The table LoadAccessApi() found.
const AccessApi &api();
}  // namespace detail

inline MdbHandle *open(const char *file, MdbFileFlags flags) { return detail::api().open(file, flags); }
inline void close(MdbHandle *h) { detail::api().close(h); }
inline GPtrArray *read_catalog(MdbHandle *h, int type) { return detail::api().read_catalog(h, type); }
inline void set_date_fmt(MdbHandle *h, const char *format) { detail::api().set_date_fmt(h, format); }
inline void set_boolean_fmt_numbers(MdbHandle *h) { detail::api().set_boolean_fmt_numbers(h); }
inline MdbTableDef *read_table_by_name(MdbHandle *h, gchar *name, int type) {
  return detail::api().read_table_by_name(h, name, type);
}
inline GPtrArray *read_columns(MdbTableDef *t) { return detail::api().read_columns(t); }
inline int rewind_table(MdbTableDef *t) { return detail::api().rewind_table(t); }
inline int bind_column(MdbTableDef *t, int column, void *buffer, int *length) {
  return detail::api().bind_column(t, column, buffer, length);
}
inline int fetch_row(MdbTableDef *t) { return detail::api().fetch_row(t); }
inline void free_tabledef(MdbTableDef *t) { detail::api().free_tabledef(t); }

}  // namespace libmdb

}  // namespace kivo
