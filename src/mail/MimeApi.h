// GMime as the mail core uses it (building, writing and reading messages, parsing addresses),
// reached through the module kivo_mime: the program neither links GMime nor maps it, its
// cryptography (gpgme) or GObject's type system before the first message is built. The wrappers
// below have GMime's names without the "g_mime_" prefix (InternetAddress's keep theirs), GObject's
// reference counting as ref/unref and the type checks of GMime's macros as is_multipart,
// is_text_part and is_mailbox; they may be called once LoadMimeApi() has succeeded. The module
// initialises GMime once, before it hands its table out.
//
//   QString why;
//   if (!LoadMimeApi(&why)) throw MailError(why);   // "The module kivo_mime is not installed."
//   GMimeMessage *m = gmime::message_new(TRUE);
//   gmime::unref(m);
//
// GMime's cast macros (GMIME_OBJECT, GMIME_PART ...) stay usable: here they are plain casts, as
// GLib makes them without cast checks, so they call into neither library. Check a type with the
// wrappers before casting down to it.
#pragma once

#ifndef G_DISABLE_CAST_CHECKS
#define G_DISABLE_CAST_CHECKS
#endif
#include "mail/GMimeInclude.h"

#include <QString>

#include <utility>

namespace kivo {

struct MimeApi {
  // GObject's reference counting and the type checks GMime's macros make
  decltype(&::g_object_ref) ref;
  decltype(&::g_object_unref) unref;
  gboolean (*is_multipart)(GMimeObject *);
  gboolean (*is_text_part)(GMimeObject *);
  gboolean (*is_mailbox)(InternetAddress *);
  // Messages
  decltype(&::g_mime_message_new) message_new;
  decltype(&::g_mime_message_foreach) message_foreach;
  decltype(&::g_mime_message_get_addresses) message_get_addresses;
  decltype(&::g_mime_message_get_from) message_get_from;
  decltype(&::g_mime_message_get_reply_to) message_get_reply_to;
  decltype(&::g_mime_message_get_date) message_get_date;
  decltype(&::g_mime_message_set_date) message_set_date;
  decltype(&::g_mime_message_get_message_id) message_get_message_id;
  decltype(&::g_mime_message_set_message_id) message_set_message_id;
  decltype(&::g_mime_message_get_mime_part) message_get_mime_part;
  decltype(&::g_mime_message_set_mime_part) message_set_mime_part;
  decltype(&::g_mime_message_get_subject) message_get_subject;
  decltype(&::g_mime_message_set_subject) message_set_subject;
  decltype(&::g_mime_utils_generate_message_id) utils_generate_message_id;
  // Objects, parts and their headers
  decltype(&::g_mime_object_get_header) object_get_header;
  decltype(&::g_mime_object_set_header) object_set_header;
  decltype(&::g_mime_object_remove_header) object_remove_header;
  decltype(&::g_mime_object_get_content_type) object_get_content_type;
  decltype(&::g_mime_object_set_content_type_parameter) object_set_content_type_parameter;
  decltype(&::g_mime_object_get_content_disposition) object_get_content_disposition;
  decltype(&::g_mime_object_set_disposition) object_set_disposition;
  decltype(&::g_mime_object_set_content_id) object_set_content_id;
  decltype(&::g_mime_object_write_to_stream) object_write_to_stream;
  decltype(&::g_mime_content_type_is_type) content_type_is_type;
  decltype(&::g_mime_content_type_get_parameters) content_type_get_parameters;
  decltype(&::g_mime_content_disposition_get_parameters) content_disposition_get_parameters;
  decltype(&::g_mime_param_list_get_parameter) param_list_get_parameter;
  decltype(&::g_mime_param_set_charset) param_set_charset;
  decltype(&::g_mime_multipart_new_with_subtype) multipart_new_with_subtype;
  decltype(&::g_mime_multipart_add) multipart_add;
  decltype(&::g_mime_part_new_with_type) part_new_with_type;
  decltype(&::g_mime_part_is_attachment) part_is_attachment;
  decltype(&::g_mime_part_set_filename) part_set_filename;
  decltype(&::g_mime_part_set_content) part_set_content;
  decltype(&::g_mime_part_set_content_encoding) part_set_content_encoding;
  decltype(&::g_mime_part_get_best_content_encoding) part_get_best_content_encoding;
  decltype(&::g_mime_text_part_get_text) text_part_get_text;
  decltype(&::g_mime_text_part_set_text) text_part_set_text;
  decltype(&::g_mime_data_wrapper_new_with_stream) data_wrapper_new_with_stream;
  // Streams, the parser and the writer's options
  decltype(&::g_mime_stream_mem_new) stream_mem_new;
  decltype(&::g_mime_stream_mem_new_with_buffer) stream_mem_new_with_buffer;
  decltype(&::g_mime_stream_mem_get_byte_array) stream_mem_get_byte_array;
  decltype(&::g_mime_parser_new_with_stream) parser_new_with_stream;
  decltype(&::g_mime_parser_construct_message) parser_construct_message;
  decltype(&::g_mime_format_options_new) format_options_new;
  decltype(&::g_mime_format_options_free) format_options_free;
  decltype(&::g_mime_format_options_set_newline_format) format_options_set_newline_format;
  decltype(&::g_mime_format_options_add_hidden_header) format_options_add_hidden_header;
  // Addresses
  decltype(&::internet_address_list_parse) internet_address_list_parse;
  decltype(&::internet_address_list_length) internet_address_list_length;
  decltype(&::internet_address_list_get_address) internet_address_list_get_address;
  decltype(&::internet_address_list_add) internet_address_list_add;
  decltype(&::internet_address_list_clear) internet_address_list_clear;
  decltype(&::internet_address_get_name) internet_address_get_name;
  decltype(&::internet_address_set_charset) internet_address_set_charset;
  decltype(&::internet_address_mailbox_new) internet_address_mailbox_new;
  decltype(&::internet_address_mailbox_get_addr) internet_address_mailbox_get_addr;
};

// The module's table, loaded on the first call and looked for again at each; nullptr with the
// reason in `problem`, which names the module, when it cannot be found or loaded. Safe from any
// thread.
const MimeApi *LoadMimeApi(QString *problem = nullptr);

namespace gmime {

namespace detail {
// The table LoadMimeApi() found.
const MimeApi &api();
}  // namespace detail

// Each wrapper calls the table's function of its name with the arguments as given.
#define KIVO_GMIME_WRAP(name)                               \
  template <typename... Args>                               \
  inline auto name(Args &&...args) {                        \
    return detail::api().name(std::forward<Args>(args)...); \
  }
KIVO_GMIME_WRAP(ref)
KIVO_GMIME_WRAP(unref)
KIVO_GMIME_WRAP(is_multipart)
KIVO_GMIME_WRAP(is_text_part)
KIVO_GMIME_WRAP(is_mailbox)
KIVO_GMIME_WRAP(message_new)
KIVO_GMIME_WRAP(message_foreach)
KIVO_GMIME_WRAP(message_get_addresses)
KIVO_GMIME_WRAP(message_get_from)
KIVO_GMIME_WRAP(message_get_reply_to)
KIVO_GMIME_WRAP(message_get_date)
KIVO_GMIME_WRAP(message_set_date)
KIVO_GMIME_WRAP(message_get_message_id)
KIVO_GMIME_WRAP(message_set_message_id)
KIVO_GMIME_WRAP(message_get_mime_part)
KIVO_GMIME_WRAP(message_set_mime_part)
KIVO_GMIME_WRAP(message_get_subject)
KIVO_GMIME_WRAP(message_set_subject)
KIVO_GMIME_WRAP(utils_generate_message_id)
KIVO_GMIME_WRAP(object_get_header)
KIVO_GMIME_WRAP(object_set_header)
KIVO_GMIME_WRAP(object_remove_header)
KIVO_GMIME_WRAP(object_get_content_type)
KIVO_GMIME_WRAP(object_set_content_type_parameter)
KIVO_GMIME_WRAP(object_get_content_disposition)
KIVO_GMIME_WRAP(object_set_disposition)
KIVO_GMIME_WRAP(object_set_content_id)
KIVO_GMIME_WRAP(object_write_to_stream)
KIVO_GMIME_WRAP(content_type_is_type)
KIVO_GMIME_WRAP(content_type_get_parameters)
KIVO_GMIME_WRAP(content_disposition_get_parameters)
KIVO_GMIME_WRAP(param_list_get_parameter)
KIVO_GMIME_WRAP(param_set_charset)
KIVO_GMIME_WRAP(multipart_new_with_subtype)
KIVO_GMIME_WRAP(multipart_add)
KIVO_GMIME_WRAP(part_new_with_type)
KIVO_GMIME_WRAP(part_is_attachment)
KIVO_GMIME_WRAP(part_set_filename)
KIVO_GMIME_WRAP(part_set_content)
KIVO_GMIME_WRAP(part_set_content_encoding)
KIVO_GMIME_WRAP(part_get_best_content_encoding)
KIVO_GMIME_WRAP(text_part_get_text)
KIVO_GMIME_WRAP(text_part_set_text)
KIVO_GMIME_WRAP(data_wrapper_new_with_stream)
KIVO_GMIME_WRAP(stream_mem_new)
KIVO_GMIME_WRAP(stream_mem_new_with_buffer)
KIVO_GMIME_WRAP(stream_mem_get_byte_array)
KIVO_GMIME_WRAP(parser_new_with_stream)
KIVO_GMIME_WRAP(parser_construct_message)
KIVO_GMIME_WRAP(format_options_new)
KIVO_GMIME_WRAP(format_options_free)
KIVO_GMIME_WRAP(format_options_set_newline_format)
KIVO_GMIME_WRAP(format_options_add_hidden_header)
KIVO_GMIME_WRAP(internet_address_list_parse)
KIVO_GMIME_WRAP(internet_address_list_length)
KIVO_GMIME_WRAP(internet_address_list_get_address)
KIVO_GMIME_WRAP(internet_address_list_add)
KIVO_GMIME_WRAP(internet_address_list_clear)
KIVO_GMIME_WRAP(internet_address_get_name)
KIVO_GMIME_WRAP(internet_address_set_charset)
KIVO_GMIME_WRAP(internet_address_mailbox_new)
KIVO_GMIME_WRAP(internet_address_mailbox_get_addr)
#undef KIVO_GMIME_WRAP

}  // namespace gmime

}  // namespace kivo
