// The module kivo_mime: GMime for the mail core (mail/MimeApi.h).
#include "mail/MimeApi.h"

#include <QtGlobal>

namespace {

// The type checks behind GMime's macros, which call into GObject.
gboolean isMultipart(GMimeObject *object) { return GMIME_IS_MULTIPART(object); }
// The check is a macro and has no address, so the table needs a real function to point at. It is
// true for types derived from GMimeTextPart and false for a null object.
gboolean isTextPart(GMimeObject *object) { return GMIME_IS_TEXT_PART(object); }
// An address list can hold groups as well as mailboxes. A group gives false here, so this must be
// asked before an entry is used as a mailbox, for instance to read its address.
gboolean isMailbox(InternetAddress *address) { return INTERNET_ADDRESS_IS_MAILBOX(address); }

// Starts GMime and then builds the table of its functions. Because both happen in one call, nobody
// can hold a table whose library has not been initialised.
kivo::MimeApi initialisedApi() {
  // Once, before the first use of anything GMime has.
  g_mime_init();
  // Designated initialisers must follow the order in which MimeApi declares its members, or this
  // does not compile. An entry left out compiles but takes its default, so a new function needs
  // its line here as well as its member in the header. ref and unref are GObject's own, since
  // GMime's objects are GObjects and are counted by it.
  return kivo::MimeApi{
      .ref = &g_object_ref,
      .unref = &g_object_unref,
      .is_multipart = &isMultipart,
      .is_text_part = &isTextPart,
      .is_mailbox = &isMailbox,
      .message_new = &g_mime_message_new,
      .message_foreach = &g_mime_message_foreach,
      .message_get_addresses = &g_mime_message_get_addresses,
      .message_get_from = &g_mime_message_get_from,
      .message_get_reply_to = &g_mime_message_get_reply_to,
      .message_get_date = &g_mime_message_get_date,
      .message_set_date = &g_mime_message_set_date,
      .message_get_message_id = &g_mime_message_get_message_id,
      .message_set_message_id = &g_mime_message_set_message_id,
      .message_get_mime_part = &g_mime_message_get_mime_part,
      .message_set_mime_part = &g_mime_message_set_mime_part,
      .message_get_subject = &g_mime_message_get_subject,
      .message_set_subject = &g_mime_message_set_subject,
      .utils_generate_message_id = &g_mime_utils_generate_message_id,
      .object_get_header = &g_mime_object_get_header,
      .object_set_header = &g_mime_object_set_header,
      .object_remove_header = &g_mime_object_remove_header,
      .object_get_content_type = &g_mime_object_get_content_type,
      .object_set_content_type_parameter = &g_mime_object_set_content_type_parameter,
      .object_get_content_disposition = &g_mime_object_get_content_disposition,
      .object_set_disposition = &g_mime_object_set_disposition,
      .object_set_content_id = &g_mime_object_set_content_id,
      .object_write_to_stream = &g_mime_object_write_to_stream,
      .content_type_is_type = &g_mime_content_type_is_type,
      .content_type_get_parameters = &g_mime_content_type_get_parameters,
      .content_disposition_get_parameters = &g_mime_content_disposition_get_parameters,
      .param_list_get_parameter = &g_mime_param_list_get_parameter,
      .param_set_charset = &g_mime_param_set_charset,
      .multipart_new_with_subtype = &g_mime_multipart_new_with_subtype,
      .multipart_add = &g_mime_multipart_add,
      .part_new_with_type = &g_mime_part_new_with_type,
      .part_is_attachment = &g_mime_part_is_attachment,
      .part_set_filename = &g_mime_part_set_filename,
      .part_set_content = &g_mime_part_set_content,
      .part_set_content_encoding = &g_mime_part_set_content_encoding,
      .part_get_best_content_encoding = &g_mime_part_get_best_content_encoding,
      .text_part_get_text = &g_mime_text_part_get_text,
      .text_part_set_text = &g_mime_text_part_set_text,
      .data_wrapper_new_with_stream = &g_mime_data_wrapper_new_with_stream,
      .stream_mem_new = &g_mime_stream_mem_new,
      .stream_mem_new_with_buffer = &g_mime_stream_mem_new_with_buffer,
      .stream_mem_get_byte_array = &g_mime_stream_mem_get_byte_array,
      .parser_new_with_stream = &g_mime_parser_new_with_stream,
      .parser_construct_message = &g_mime_parser_construct_message,
      .format_options_new = &g_mime_format_options_new,
      .format_options_free = &g_mime_format_options_free,
      .format_options_set_newline_format = &g_mime_format_options_set_newline_format,
      .format_options_add_hidden_header = &g_mime_format_options_add_hidden_header,
      .internet_address_list_parse = &internet_address_list_parse,
      .internet_address_list_length = &internet_address_list_length,
      .internet_address_list_get_address = &internet_address_list_get_address,
      .internet_address_list_add = &internet_address_list_add,
      .internet_address_list_clear = &internet_address_list_clear,
      .internet_address_get_name = &internet_address_get_name,
      .internet_address_set_charset = &internet_address_set_charset,
      .internet_address_mailbox_new = &internet_address_mailbox_new,
      .internet_address_mailbox_get_addr = &internet_address_mailbox_get_addr,
  };
}

}  // namespace

// The C linkage keeps the name free of C++ mangling and the export makes it visible outside the
// module, so it can be looked up as "kivo_mime_api". Renaming it breaks such a lookup at run time,
// not at build time.
extern "C" Q_DECL_EXPORT const kivo::MimeApi *kivo_mime_api() {
  // Initialised on the first call only. C++ makes other threads wait until that is done, so
  // g_mime_init runs once here. Every call returns the same pointer, which belongs to the module:
  // callers must not free it or use it after the module is unloaded.
  static const kivo::MimeApi api = initialisedApi();
  return &api;
}
