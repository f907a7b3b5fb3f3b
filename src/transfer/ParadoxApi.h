// pxlib as the transfers' Paradox tables use it (ParadoxTable, WriteParadoxTable), reached through
// the module kivo_paradox: the program neither links pxlib nor maps libgsf and what it brings
// (gio, libxml2) before the first table is read or written. The wrappers below have pxlib's names
// without the "PX_" prefix and may be called once LoadParadoxApi() has succeeded; the fields of
// pxlib's structures (a table's header, its allocator) are read as they are.
//
//   QString why;
//   if (!LoadParadoxApi(&why)) return refuse(why);   // "The module kivo_paradox is not installed."
//   pxdoc_t *doc = pxlib::new3(onError, nullptr, nullptr, nullptr, &errors);
//   if (pxlib::open_file(doc, name) < 0) ...
#pragma once

#include <QString>

// pxlib's header declares its functions without C linkage for C++.
extern "C" {
#include <paradox.h>
}

namespace kivo {

struct ParadoxApi {
  using ErrorHandler = void (*)(pxdoc_t *, int, const char *, void *);
  using Alloc = void *(*)(pxdoc_t *, size_t, const char *);
  using Realloc = void *(*)(pxdoc_t *, void *, size_t, const char *);
  using Free = void (*)(pxdoc_t *, void *);

  pxdoc_t *(*new3)(ErrorHandler, Alloc, Realloc, Free, void *);
  int (*open_file)(pxdoc_t *, const char *);
  int (*create_file)(pxdoc_t *, pxfield_t *, int, const char *, int);
  void (*close)(pxdoc_t *);
  void (*delete_doc)(pxdoc_t *);
  int (*set_value)(pxdoc_t *, const char *, float);
  int (*set_tablename)(pxdoc_t *, const char *);
  int (*set_blob_file)(pxdoc_t *, const char *);
  char *(*get_record2)(pxdoc_t *, int, char *, int *, pxdatablockinfo_t *);
  int (*put_record)(pxdoc_t *, char *);
  int (*get_data_alpha)(pxdoc_t *, char *, int, char **);
  int (*get_data_bytes)(pxdoc_t *, char *, int, char **);
  int (*get_data_double)(pxdoc_t *, char *, int, double *);
  int (*get_data_long)(pxdoc_t *, char *, int, long *);
  int (*get_data_short)(pxdoc_t *, char *, int, short *);
  int (*get_data_byte)(pxdoc_t *, char *, int, char *);
  int (*get_data_bcd)(pxdoc_t *, unsigned char *, int, char **);
  void (*put_data_alpha)(pxdoc_t *, char *, int, char *);
  void (*put_data_double)(pxdoc_t *, char *, int, double);
  void (*put_data_long)(pxdoc_t *, char *, int, int);
  void (*put_data_short)(pxdoc_t *, char *, int, short);
  void (*put_data_byte)(pxdoc_t *, char *, int, char);
  void (*put_data_bcd)(pxdoc_t *, char *, int, char *);
  int (*put_data_blob)(pxdoc_t *, char *, int, char *, int);
};

// The module's table, loaded on the first call and looked for again at each; nullptr with the
// reason in `problem`, which names the module, when it cannot be found or loaded. Safe from any
// thread.
const ParadoxApi *LoadParadoxApi(QString *problem = nullptr);

namespace pxlib {

namespace detail {
// The table LoadParadoxApi() found.
const ParadoxApi &api();
}  // namespace detail

inline pxdoc_t *new3(ParadoxApi::ErrorHandler onError, ParadoxApi::Alloc allocate, ParadoxApi::Realloc reallocate,
                     ParadoxApi::Free release, void *data) {
  return detail::api().new3(onError, allocate, reallocate, release, data);
}
inline int open_file(pxdoc_t *doc, const char *name) { return detail::api().open_file(doc, name); }
inline int create_file(pxdoc_t *doc, pxfield_t *fields, int count, const char *name, int type) {
  return detail::api().create_file(doc, fields, count, name, type);
}
inline void close(pxdoc_t *doc) { detail::api().close(doc); }
// PX_delete: frees the document (and the field list it was given).
inline void delete_doc(pxdoc_t *doc) { detail::api().delete_doc(doc); }
inline int set_value(pxdoc_t *doc, const char *name, float value) { return detail::api().set_value(doc, name, value); }
inline int set_tablename(pxdoc_t *doc, const char *name) { return detail::api().set_tablename(doc, name); }
inline int set_blob_file(pxdoc_t *doc, const char *name) { return detail::api().set_blob_file(doc, name); }
inline char *get_record2(pxdoc_t *doc, int recno, char *data, int *deleted, pxdatablockinfo_t *info) {
  return detail::api().get_record2(doc, recno, data, deleted, info);
}
inline int put_record(pxdoc_t *doc, char *data) { return detail::api().put_record(doc, data); }
inline int get_data_alpha(pxdoc_t *doc, char *data, int len, char **value) {
  return detail::api().get_data_alpha(doc, data, len, value);
}
inline int get_data_bytes(pxdoc_t *doc, char *data, int len, char **value) {
  return detail::api().get_data_bytes(doc, data, len, value);
}
inline int get_data_double(pxdoc_t *doc, char *data, int len, double *value) {
  return detail::api().get_data_double(doc, data, len, value);
}
inline int get_data_long(pxdoc_t *doc, char *data, int len, long *value) {
  return detail::api().get_data_long(doc, data, len, value);
}
inline int get_data_short(pxdoc_t *doc, char *data, int len, short *value) {
  return detail::api().get_data_short(doc, data, len, value);
}
inline int get_data_byte(pxdoc_t *doc, char *data, int len, char *value) {
  return detail::api().get_data_byte(doc, data, len, value);
}
inline int get_data_bcd(pxdoc_t *doc, unsigned char *data, int decimals, char **value) {
  return detail::api().get_data_bcd(doc, data, decimals, value);
}
inline void put_data_alpha(pxdoc_t *doc, char *data, int len, char *value) {
  detail::api().put_data_alpha(doc, data, len, value);
}
inline void put_data_double(pxdoc_t *doc, char *data, int len, double value) {
  detail::api().put_data_double(doc, data, len, value);
}
inline void put_data_long(pxdoc_t *doc, char *data, int len, int value) {
  detail::api().put_data_long(doc, data, len, value);
}
inline void put_data_short(pxdoc_t *doc, char *data, int len, short value) {
  detail::api().put_data_short(doc, data, len, value);
}
inline void put_data_byte(pxdoc_t *doc, char *data, int len, char value) {
  detail::api().put_data_byte(doc, data, len, value);
}
inline void put_data_bcd(pxdoc_t *doc, char *data, int decimals, char *value) {
  detail::api().put_data_bcd(doc, data, decimals, value);
}
inline int put_data_blob(pxdoc_t *doc, char *data, int len, char *value, int valueLength) {
  return detail::api().put_data_blob(doc, data, len, value, valueLength);
}

}  // namespace pxlib

}  // namespace kivo
