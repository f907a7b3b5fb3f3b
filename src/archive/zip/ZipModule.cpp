// The module kivo_zip: libzip for the archives (archive/ZipApi.h).
#include "archive/ZipApi.h"

#include <QtGlobal>

// Exports one accessor that hands out a table of libzip function pointers, so a caller holding the
// table reaches libzip through it alone. The C linkage keeps the symbol's name unmangled.
extern "C" Q_DECL_EXPORT const kivo::ZipApi *kivo_zip_api() {
  // The table is filled by position: the order here must follow the members of ZipApi.
  static const kivo::ZipApi api{
      &zip_open,
      &zip_close,
      &zip_discard,
      &zip_strerror,
      &zip_get_error,
      &zip_get_num_entries,
      &zip_get_name,
      &zip_set_default_password,
      &zip_set_file_compression,
      &zip_register_cancel_callback_with_state,
      &zip_register_progress_callback_with_state,
      &zip_error_init_with_code,
      &zip_error_fini,
      &zip_error_strerror,
      &zip_error_code_zip,
      &zip_file_add,
      &zip_file_replace,
      &zip_file_set_encryption,
      &zip_file_get_external_attributes,
      &zip_file_get_error,
      &zip_file_strerror,
      &zip_fopen_index,
      &zip_fread,
      &zip_fclose,
      &zip_source_buffer,
      &zip_source_file,
      &zip_source_free,
      &zip_stat_init,
      &zip_stat_index,
  };
  return &api;
}
