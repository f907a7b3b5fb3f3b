// The module kivo_xlsx: libxlsxwriter for the XLSX export (report/XlsxApi.h).
#include "report/XlsxApi.h"

#include <QtGlobal>

// Hands out one table of libxlsxwriter function pointers, built on the first call and shared by
// later ones, through an unmangled C entry point.
extern "C" Q_DECL_EXPORT const kivo::report::XlsxApi *kivo_xlsx_api() {
  static const kivo::report::XlsxApi api{
      &workbook_new_opt,       &workbook_add_worksheet, &workbook_set_properties,
      &workbook_add_format,    &workbook_close,         &format_set_num_format,
      &worksheet_write_number, &worksheet_write_string, &worksheet_insert_image_buffer_opt,
      &lxw_strerror,
  };
  return &api;
}
