// libzip as the archives use it (prepared report files, publishing archives, transfer archives and
// branded report sets), reached through the module kivo_zip: the program neither links libzip nor
// maps its cryptography library before the first archive is opened. The wrappers below have
// libzip's names without the "zip_" prefix and may be called once OpenZip() or LoadZipApi() has
// succeeded.
//
//   QString why;
//   zip_t *zip = OpenZip(path, ZIP_RDONLY, &why);   // the module loaded first
//   if (!zip) return fail(why);                     // "The module kivo_zip is not installed." and the like
//   const zip_int64_t n = libzip::get_num_entries(zip, 0);
#pragma once

#include <QString>

#include <zip.h>

namespace kivo {

struct ZipApi {
  zip_t *(*open)(const char *, int, int *);
  int (*close)(zip_t *);
  void (*discard)(zip_t *);
  const char *(*strerror)(zip_t *);
  zip_error_t *(*get_error)(zip_t *);
  zip_int64_t (*get_num_entries)(zip_t *, zip_flags_t);
  const char *(*get_name)(zip_t *, zip_uint64_t, zip_flags_t);
  int (*set_default_password)(zip_t *, const char *);
  int (*set_file_compression)(zip_t *, zip_uint64_t, zip_int32_t, zip_uint32_t);
  int (*register_cancel_callback_with_state)(zip_t *, zip_cancel_callback, void (*)(void *), void *);
  int (*register_progress_callback_with_state)(zip_t *, double, zip_progress_callback, void (*)(void *), void *);
  void (*error_init_with_code)(zip_error_t *, int);
  void (*error_fini)(zip_error_t *);
  const char *(*error_strerror)(zip_error_t *);
  int (*error_code_zip)(const zip_error_t *);
  zip_int64_t (*file_add)(zip_t *, const char *, zip_source_t *, zip_flags_t);
  int (*file_replace)(zip_t *, zip_uint64_t, zip_source_t *, zip_flags_t);
  int (*file_set_encryption)(zip_t *, zip_uint64_t, zip_uint16_t, const char *);
  int (*file_get_external_attributes)(zip_t *, zip_uint64_t, zip_flags_t, zip_uint8_t *, zip_uint32_t *);
  zip_error_t *(*file_get_error)(zip_file_t *);
  const char *(*file_strerror)(zip_file_t *);
  zip_file_t *(*fopen_index)(zip_t *, zip_uint64_t, zip_flags_t);
  zip_int64_t (*fread)(zip_file_t *, void *, zip_uint64_t);
  int (*fclose)(zip_file_t *);
  zip_source_t *(*source_buffer)(zip_t *, const void *, zip_uint64_t, int);
  zip_source_t *(*source_file)(zip_t *, const char *, zip_uint64_t, zip_int64_t);
  void (*source_free)(zip_source_t *);
  void (*stat_init)(zip_stat_t *);
  int (*stat_index)(zip_t *, zip_uint64_t, zip_flags_t, zip_stat_t *);
};

// The module's table, loaded on the first call and looked for again at each; nullptr with the
// reason in `problem`, which names the module, when it cannot be found or loaded. Safe from any
// thread.
const ZipApi *LoadZipApi(QString *problem = nullptr);

// zip_open through the module: nullptr with `why` saying why (the module's problem, or libzip's
// reason the file cannot be opened or made).
zip_t *OpenZip(const QString &path, int flags, QString *why);

namespace libzip {

namespace detail {
// The table LoadZipApi() found.
const ZipApi &api();
}  // namespace detail

inline int close(zip_t *z) { return detail::api().close(z); }
inline void discard(zip_t *z) { detail::api().discard(z); }
inline const char *strerror(zip_t *z) { return detail::api().strerror(z); }
inline zip_error_t *get_error(zip_t *z) { return detail::api().get_error(z); }
inline zip_int64_t get_num_entries(zip_t *z, zip_flags_t f) { return detail::api().get_num_entries(z, f); }
inline const char *get_name(zip_t *z, zip_uint64_t i, zip_flags_t f) { return detail::api().get_name(z, i, f); }
inline int set_default_password(zip_t *z, const char *p) { return detail::api().set_default_password(z, p); }
inline int set_file_compression(zip_t *z, zip_uint64_t i, zip_int32_t method, zip_uint32_t level) {
  return detail::api().set_file_compression(z, i, method, level);
}
inline int register_cancel_callback_with_state(zip_t *z, zip_cancel_callback cb, void (*done)(void *), void *ud) {
  return detail::api().register_cancel_callback_with_state(z, cb, done, ud);
}
inline int register_progress_callback_with_state(zip_t *z, double precision, zip_progress_callback cb,
                                                 void (*done)(void *), void *ud) {
  return detail::api().register_progress_callback_with_state(z, precision, cb, done, ud);
}
inline void error_init_with_code(zip_error_t *e, int code) { detail::api().error_init_with_code(e, code); }
inline void error_fini(zip_error_t *e) { detail::api().error_fini(e); }
inline const char *error_strerror(zip_error_t *e) { return detail::api().error_strerror(e); }
inline int error_code_zip(const zip_error_t *e) { return detail::api().error_code_zip(e); }
inline zip_int64_t file_add(zip_t *z, const char *name, zip_source_t *s, zip_flags_t f) {
  return detail::api().file_add(z, name, s, f);
}
inline int file_replace(zip_t *z, zip_uint64_t i, zip_source_t *s, zip_flags_t f) {
  return detail::api().file_replace(z, i, s, f);
}
inline int file_set_encryption(zip_t *z, zip_uint64_t i, zip_uint16_t method, const char *password) {
  return detail::api().file_set_encryption(z, i, method, password);
}
inline int file_get_external_attributes(zip_t *z, zip_uint64_t i, zip_flags_t f, zip_uint8_t *os,
                                        zip_uint32_t *attributes) {
  return detail::api().file_get_external_attributes(z, i, f, os, attributes);
}
inline zip_error_t *file_get_error(zip_file_t *f) { return detail::api().file_get_error(f); }
inline const char *file_strerror(zip_file_t *f) { return detail::api().file_strerror(f); }
inline zip_file_t *fopen_index(zip_t *z, zip_uint64_t i, zip_flags_t f) { return detail::api().fopen_index(z, i, f); }
inline zip_int64_t fread(zip_file_t *f, void *buffer, zip_uint64_t n) { return detail::api().fread(f, buffer, n); }
inline int fclose(zip_file_t *f) { return detail::api().fclose(f); }
inline zip_source_t *source_buffer(zip_t *z, const void *data, zip_uint64_t n, int freeData) {
  return detail::api().source_buffer(z, data, n, freeData);
}
inline zip_source_t *source_file(zip_t *z, const char *file, zip_uint64_t start, zip_int64_t length) {
  return detail::api().source_file(z, file, start, length);
}
inline void source_free(zip_source_t *s) { detail::api().source_free(s); }
inline void stat_init(zip_stat_t *st) { detail::api().stat_init(st); }
inline int stat_index(zip_t *z, zip_uint64_t i, zip_flags_t f, zip_stat_t *st) {
  return detail::api().stat_index(z, i, f, st);
}

}  // namespace libzip

}  // namespace kivo
