// The module kivo_paradox: pxlib for the transfers' Paradox tables (transfer/ParadoxApi.h).
#include "transfer/ParadoxApi.h"

#include <QtGlobal>

// Exports one constant table of pxlib functions under an unmangled C name, so it can be looked up
// by that name. The entries fill ParadoxApi by position, so a change to its member order must be
// repeated here.
extern "C" Q_DECL_EXPORT const kivo::ParadoxApi *kivo_paradox_api() {
  static const kivo::ParadoxApi api{
      &PX_new3,           &PX_open_file,      &PX_create_file,     &PX_close,           &PX_delete,
      &PX_set_value,      &PX_set_tablename,  &PX_set_blob_file,   &PX_get_record2,     &PX_put_record,
      &PX_get_data_alpha, &PX_get_data_bytes, &PX_get_data_double, &PX_get_data_long,   &PX_get_data_short,
      &PX_get_data_byte,  &PX_get_data_bcd,   &PX_put_data_alpha,  &PX_put_data_double, &PX_put_data_long,
      &PX_put_data_short, &PX_put_data_byte,  &PX_put_data_bcd,    &PX_put_data_blob,
  };
  return &api;
}
