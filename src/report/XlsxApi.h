// libxlsxwriter as the XLSX export uses it, reached through the module kivo_xlsx: the functions
// the export calls, in a table the module fills with the library's own. Only the library's types
// come from its header here; nothing of it is linked until the module loads.
#pragma once

#include <QString>

#include <xlsxwriter.h>

namespace kivo::report {

struct XlsxApi {
  lxw_workbook *(*workbook_new_opt)(const char *, lxw_workbook_options *);
  lxw_worksheet *(*workbook_add_worksheet)(lxw_workbook *, const char *);
  lxw_error (*workbook_set_properties)(lxw_workbook *, lxw_doc_properties *);
  lxw_format *(*workbook_add_format)(lxw_workbook *);
  lxw_error (*workbook_close)(lxw_workbook *);
  void (*format_set_num_format)(lxw_format *, const char *);
  lxw_error (*worksheet_write_number)(lxw_worksheet *, lxw_row_t, lxw_col_t, double, lxw_format *);
  lxw_error (*worksheet_write_string)(lxw_worksheet *, lxw_row_t, lxw_col_t, const char *, lxw_format *);
  lxw_error (*worksheet_insert_image_buffer_opt)(lxw_worksheet *, lxw_row_t, lxw_col_t, const unsigned char *, size_t,
                                                 lxw_image_options *);
  char *(*lxw_strerror)(lxw_error);
};

// The module's table, loaded on the first call and looked for again at each; nullptr with the
// reason in `problem`, which names the module, when it cannot be found or loaded.
const XlsxApi *LoadXlsxApi(QString *problem);

}  // namespace kivo::report
