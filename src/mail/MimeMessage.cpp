// Building, writing and reading MIME messages through GMime (its module, mail/MimeApi.h).
#include "mail/MimeMessage.h"

#include "mail/MimeApi.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace kivo {

namespace {

// GMime's module, loaded at the first message made, read or checked; MailError naming it when
// it cannot be.
void requireMime() {
  // The gmime:: wrappers use the table this call loads, so the ways into making or parsing a
  // message come through here before their first wrapper call.
  QString problem;
  if (!LoadMimeApi(&problem))
    throw MailError(problem);
}

// The bytes live until the end of the full expression, so constData() of the result may be passed
// to a call but not kept in a pointer.
QByteArray utf8(const QString &s) { return s.toUtf8(); }

// A GMime object reference dropped at the end of the scope.
template <typename T>
struct GRef {
  // Takes over one reference that the caller owns, without adding one; null is accepted and then
  // nothing is released. Copying is deleted because two holders would release the same reference
  // twice.
  T *p = nullptr;
  explicit GRef(T *q) : p(q) {}
  ~GRef() {
    if (p)
      gmime::unref(p);
  }
  GRef(const GRef &) = delete;
  GRef &operator=(const GRef &) = delete;
  T *get() const { return p; }
};

GMimeAddressType gmimeKind(mail::AddressKind kind) {
  switch (kind) {
  case mail::AddressKind::From: return GMIME_ADDRESS_TYPE_FROM;
  case mail::AddressKind::To: return GMIME_ADDRESS_TYPE_TO;
  case mail::AddressKind::Cc: return GMIME_ADDRESS_TYPE_CC;
  case mail::AddressKind::Bcc: return GMIME_ADDRESS_TYPE_BCC;
  case mail::AddressKind::Sender: return GMIME_ADDRESS_TYPE_SENDER;
  }
  // Reached just for a value outside the enumeration; the switch has no default.
  return GMIME_ADDRESS_TYPE_TO;
}

// An addr-spec that can stand in "RCPT TO:<...>" and in a header as it is: local@domain, no
// blanks, controls, brackets, quotes or separators anywhere.
bool isPlainAddrSpec(const QString &addr) {
  // Both halves exclude "@", so exactly one can occur. A quoted local part or a bracketed IP
  // literal as the domain is refused, while letters outside ASCII pass.
  static const QRegularExpression re(
      QStringLiteral(R"(^[^\s<>()\[\]\\,;:"@\x00-\x1f\x7f]+@[^\s<>()\[\]\\,;:"@\x00-\x1f\x7f]+$)"));
  if (!re.match(addr).hasMatch())
    return false;
  // The pattern lets dots through, so the domain's are checked here: ".x.org", "x.org." and
  // "x..org" fail, and a single label such as "localhost" passes.
  const QString domain = addr.section(u'@', 1);
  return !domain.startsWith(u'.') && !domain.endsWith(u'.') && !domain.contains(QStringLiteral(".."));
}

// Appends to what the list holds; callers that mean to replace it clear it first.
void addMailboxes(InternetAddressList *list, const QList<mail::Mailbox> &mailboxes) {
  for (const mail::Mailbox &m : mailboxes) {
    // A null name makes a bare address without a display name. The temporary byte arrays last
    // until the call has returned.
    InternetAddress *ia = gmime::internet_address_mailbox_new(m.Name.isEmpty() ? nullptr : utf8(m.Name).constData(),
                                                              utf8(m.Address).constData());
    gmime::internet_address_set_charset(ia, "utf-8");  // names are encoded in UTF-8, never a national charset
    gmime::internet_address_list_add(list, ia);
    // The list holds its own reference by now, so the one from the constructor is dropped.
    gmime::unref(ia);
  }
}

// Copies the list's mailboxes and skips address groups; allMailboxes turns false when one was
// skipped. A null list gives an empty result with the flag true, so callers that need an address
// must test for emptiness as well.
QList<mail::Mailbox> mailboxesOf(InternetAddressList *list, bool *allMailboxes = nullptr) {
  QList<mail::Mailbox> out;
  if (allMailboxes)
    *allMailboxes = true;
  if (!list)
    return out;
  const int n = gmime::internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    // The list keeps ownership of this address, hence no unref.
    InternetAddress *ia = gmime::internet_address_list_get_address(list, i);
    if (!gmime::is_mailbox(ia)) {
      if (allMailboxes)
        *allMailboxes = false;
      continue;
    }
    const char *name = gmime::internet_address_get_name(ia);
    const char *addr = gmime::internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
    out.append({QString::fromUtf8(name ? name : ""), QString::fromUtf8(addr ? addr : "")});
  }
  return out;
}

// Returns a new reference that the caller must release. The stream and wrapper are local holders;
// the part keeps its own reference to the content.
GMimePart *textPart(const QString &text) {
  GMimePart *part = gmime::part_new_with_type("text", "plain");
  gmime::object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "utf-8");
  const QByteArray bytes = text.toUtf8();
  GRef<GMimeStream> stream(gmime::stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
  GRef<GMimeDataWrapper> content(gmime::data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  gmime::part_set_content(part, content.get());
  // GMime scans the content to choose the encoding, so this must follow part_set_content. The
  // 7-bit constraint makes text with other characters go as quoted-printable or base64.
  gmime::part_set_content_encoding(part, gmime::part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT));
  return part;
}

// Reads the whole file into memory and returns a new reference that the caller must release. An
// unreadable file throws before any GMime object exists.
GMimePart *attachmentPart(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw MailError(QStringLiteral("The attachment \"%1\" cannot be read: %2").arg(path, file.errorString()));
  const QByteArray bytes = file.readAll();
  // The type comes from the file name alone, not the contents: "report.pdf" gives
  // "application/pdf", split below into "application" and "pdf". An unknown extension gives
  // "application/octet-stream".
  const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
  const QByteArray major = type.section(u'/', 0, 0).toLatin1();
  const QByteArray minor = type.section(u'/', 1).toLatin1();
  GMimePart *part = gmime::part_new_with_type(major.isEmpty() ? "application" : major.constData(),
                                              minor.isEmpty() ? "octet-stream" : minor.constData());
  gmime::object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
  // Just the file name goes out, not its folders. GMime stores it twice, as "filename" of the
  // disposition and "name" of the content type, so the charset is set on both below.
  gmime::part_set_filename(part, utf8(mail::CleanHeaderValue(QFileInfo(path).fileName())).constData());
  // The name is written (RFC 2231) in UTF-8, never in a national charset GMime might find smaller.
  if (GMimeParam *p = gmime::param_list_get_parameter(
          gmime::content_disposition_get_parameters(gmime::object_get_content_disposition(GMIME_OBJECT(part))),
          "filename"))
    gmime::param_set_charset(p, "utf-8");
  if (GMimeParam *p = gmime::param_list_get_parameter(
          gmime::content_type_get_parameters(gmime::object_get_content_type(GMIME_OBJECT(part))), "name"))
    gmime::param_set_charset(p, "utf-8");
  GRef<GMimeStream> stream(gmime::stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
  GRef<GMimeDataWrapper> content(gmime::data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  gmime::part_set_content(part, content.get());
  // Base64 whatever the type, so line ends and binary bytes arrive unchanged.
  gmime::part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  return part;
}

// The multipart/mixed at the top of the message, made (around what was there) when missing.
GMimeMultipart *mixedTop(GMimeMessage *message) {
  // An existing multipart/mixed is reused, so attachments join its parts. Anything else, such as a
  // multipart/alternative, becomes the first part of a new one. The returned pointer is borrowed
  // from the message.
  GMimeObject *top = gmime::message_get_mime_part(message);
  if (top && gmime::is_multipart(top)) {
    GMimeContentType *ct = gmime::object_get_content_type(top);
    if (gmime::content_type_is_type(ct, "multipart", "mixed"))
      return GMIME_MULTIPART(top);
  }
  GMimeMultipart *mixed = gmime::multipart_new_with_subtype("mixed");
  // The old top must be added before the message gets its new one: the multipart then holds a
  // reference when the message lets go of its own.
  if (top)
    gmime::multipart_add(mixed, top);
  gmime::message_set_mime_part(message, GMIME_OBJECT(mixed));
  // The message now owns the multipart, so the pointer stays valid for the caller as long as the
  // message keeps it.
  gmime::unref(mixed);
  return mixed;
}

}  // namespace

// ---- MimeMessage

MimeMessage::MimeMessage() {
  requireMime();
  m_message = gmime::message_new(TRUE);
}

// Adopts the caller's reference without adding one, so a caller that wants to keep its own must
// ref first, as BuildMessage does. A null pointer makes a null message.
MimeMessage::MimeMessage(GMimeMessage *adopted) : m_message(adopted) { requireMime(); }

MimeMessage::~MimeMessage() {
  if (m_message)
    gmime::unref(m_message);
}

MimeMessage::MimeMessage(MimeMessage &&other) noexcept : m_message(other.m_message) { other.m_message = nullptr; }

MimeMessage &MimeMessage::operator=(MimeMessage &&other) noexcept {
  // Without this test, moving a message onto itself would release it.
  if (this != &other) {
    if (m_message)
      gmime::unref(m_message);
    m_message = other.m_message;
    other.m_message = nullptr;
  }
  return *this;
}

MimeMessage MimeMessage::Parse(const QByteArray &text) {
  requireMime();
  GRef<GMimeStream> stream(gmime::stream_mem_new_with_buffer(text.constData(), size_t(text.size())));
  GRef<GMimeParser> parser(gmime::parser_new_with_stream(stream.get()));
  // A text that GMime cannot parse gives a null message, not an exception; callers test IsNull().
  return MimeMessage(gmime::parser_construct_message(parser.get(), nullptr));
}

// Writes the message with CRLF line ends as SMTP needs them; a null message gives no bytes. With
// BccHeader::Hidden the blind copies stay in the message but not in the text.
QByteArray MimeMessage::ToBytes(BccHeader bcc) const {
  if (!m_message)
    return {};
  GMimeFormatOptions *options = gmime::format_options_new();
  gmime::format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  if (bcc == BccHeader::Hidden)
    gmime::format_options_add_hidden_header(options, "Bcc");
  // An address list once set and then emptied leaves its header behind with no value.
  const std::pair<const char *, GMimeAddressType> lists[] = {{"Sender", GMIME_ADDRESS_TYPE_SENDER},
                                                             {"Reply-To", GMIME_ADDRESS_TYPE_REPLY_TO},
                                                             {"To", GMIME_ADDRESS_TYPE_TO},
                                                             {"Cc", GMIME_ADDRESS_TYPE_CC},
                                                             {"Bcc", GMIME_ADDRESS_TYPE_BCC}};
  // The empty headers are hidden through the options of this one writing, so the message itself is
  // not changed.
  for (const auto &[name, type] : lists)
    if (gmime::internet_address_list_length(gmime::message_get_addresses(m_message, type)) == 0)
      gmime::format_options_add_hidden_header(options, name);
  GRef<GMimeStream> stream(gmime::stream_mem_new());
  gmime::object_write_to_stream(GMIME_OBJECT(m_message), options, stream.get());
  gmime::format_options_free(options);
  GByteArray *bytes = gmime::stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  // The array belongs to the stream, which goes at the end of the scope, so the bytes are copied
  // out.
  return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

QString MimeMessage::Header(const QString &name) const {
  if (!m_message)
    return {};
  const char *value = gmime::object_get_header(GMIME_OBJECT(m_message), utf8(name).constData());
  return value ? QString::fromUtf8(value) : QString();
}

// Needs a message that is not null. Line breaks in the value become blanks, so a value cannot
// begin another header line.
void MimeMessage::SetHeader(const QString &name, const QString &value) {
  gmime::object_set_header(GMIME_OBJECT(m_message), utf8(name).constData(),
                           utf8(mail::CleanHeaderValue(value)).constData(), "utf-8");
}

namespace mail {

QString MailModuleProblem() {
  QString problem;
  return LoadMimeApi(&problem) ? QString() : problem;
}

// Replaces character by character and keeps the length: "a", CR, LF, "b" becomes "a", two blanks,
// "b".
QString CleanHeaderValue(const QString &value) {
  QString out = value;
  for (QChar &c : out)
    if (c == u'\r' || c == u'\n' || c == QChar(0))
      c = u' ';
  return out;
}

std::optional<Mailbox> ParseMailbox(const QString &text) {
  // Without GMime's module no text is known to be a mailbox; whatever builds or sends a message
  // then names the module.
  if (!LoadMimeApi())
    return std::nullopt;
  const QString clean = CleanHeaderValue(text).trimmed();
  if (clean.isEmpty())
    return std::nullopt;
  InternetAddressList *list = gmime::internet_address_list_parse(nullptr, utf8(clean).constData());
  if (!list)
    return std::nullopt;
  GRef<InternetAddressList> owned(list);
  // Two addresses separated by a comma are refused here. A group counts as one entry and is caught
  // by the flag from mailboxesOf below.
  if (gmime::internet_address_list_length(list) != 1)
    return std::nullopt;
  bool all = false;
  const QList<Mailbox> boxes = mailboxesOf(list, &all);
  if (!all || boxes.size() != 1 || !isPlainAddrSpec(boxes.first().Address))
    return std::nullopt;
  // The parser skips what it cannot read; a mailbox that does not account for every word of the
  // text (a second address after a blank, say) is not the one the user meant.
  const Mailbox &m = boxes.first();
  if (!clean.contains(m.Address))
    return std::nullopt;
  return Mailbox{CleanHeaderValue(m.Name).trimmed(), m.Address};
}

Mailbox RequireMailbox(const QString &text) {
  // ParseMailbox also returns nothing when the module is missing; loading it first makes that case
  // report the module instead of blaming the address.
  requireMime();
  if (const auto m = ParseMailbox(text))
    return *m;
  throw MailError(QStringLiteral("\"%1\" is not a valid e-mail address").arg(CleanHeaderValue(text).trimmed()));
}

QString AddressOf(const QString &text) {
  const auto m = ParseMailbox(text);
  // Lower case, so that results can be compared directly; text that is not one mailbox gives an
  // empty string.
  return m ? m->Address.toLower() : QString();
}

QList<Mailbox> Addresses(const MimeMessage &message, AddressKind kind) {
  if (message.IsNull())
    return {};
  // Groups are left out without notice here, whereas EnvelopeOf throws on them.
  return mailboxesOf(gmime::message_get_addresses(message.gmime(), gmimeKind(kind)));
}

void SetAddresses(MimeMessage &message, AddressKind kind, const QList<Mailbox> &mailboxes) {
  // The list belongs to the message and is changed in place. The message must not be null.
  InternetAddressList *list = gmime::message_get_addresses(message.gmime(), gmimeKind(kind));
  gmime::internet_address_list_clear(list);
  addMailboxes(list, mailboxes);
}

// Collects the addresses for the SMTP conversation from the message's own lists, so changing them
// with SetAddresses changes the next envelope. No recipients at all is not an error here.
Envelope EnvelopeOf(const MimeMessage &message) {
  Envelope e;
  bool all = false;
  const QList<Mailbox> from = mailboxesOf(gmime::message_get_from(message.gmime()), &all);
  if (from.isEmpty() || !all)
    throw MailError(QStringLiteral("The message has no valid sender address"));
  // With several senders the first one is used. Checking the bare address again covers messages
  // that were parsed rather than built from a record.
  e.From = RequireMailbox(from.first().Address).Address;
  QStringList seen;
  for (AddressKind kind : {AddressKind::To, AddressKind::Cc, AddressKind::Bcc}) {
    InternetAddressList *list = gmime::message_get_addresses(message.gmime(), gmimeKind(kind));
    const QList<Mailbox> boxes = mailboxesOf(list, &all);
    if (!all)
      throw MailError(QStringLiteral("The message's recipients hold a group, which cannot be sent to"));
    for (const Mailbox &m : boxes) {
      const QString addr = RequireMailbox(m.Address).Address;
      // An address in both To and Bcc, in whatever letter case, is listed once, with the spelling
      // met first in the order To, Cc, Bcc.
      if (seen.contains(addr.toLower()))
        continue;
      seen << addr.toLower();
      e.Recipients << addr;
    }
  }
  return e;
}

MimeMessage BuildMessage(const TEmailMetaData &record) {
  requireMime();
  // Every address is checked before anything is built or sent.
  const Mailbox parsedFrom = RequireMailbox(record.FromAddress);
  // A name in the record wins over one written with the address; a blank one leaves the parsed
  // name in use.
  const Mailbox from{
      record.FromName.trimmed().isEmpty() ? parsedFrom.Name : CleanHeaderValue(record.FromName).trimmed(),
      parsedFrom.Address};
  auto parseAll = [](const QStringList &texts) {
    QList<Mailbox> out;
    // Blank entries are skipped; the first bad address throws and ends the build.
    for (const QString &t : texts)
      if (!t.trimmed().isEmpty())
        out << RequireMailbox(t);
    return out;
  };
  const QList<Mailbox> to = parseAll(record.ToList);
  const QList<Mailbox> cc = parseAll(record.CcList);
  const QList<Mailbox> bcc = parseAll(record.BccList);
  std::optional<Mailbox> replyTo;
  if (!record.ReplyTo.trimmed().isEmpty())
    replyTo = RequireMailbox(record.ReplyTo);

  MimeMessage message;
  if (record.ReadyMessage && !record.ReadyMessage->IsNull()) {
    // The wrapper releases one reference when it goes, so one is added and the record keeps its
    // own. Both share the same GMime message: headers and attachments set below also show through
    // record.ReadyMessage.
    gmime::ref(record.ReadyMessage->gmime());
    message = MimeMessage(record.ReadyMessage->gmime());
  } else {
    GRef<GMimePart> body(textPart(record.Body.join(u'\n')));
    gmime::message_set_mime_part(message.gmime(), GMIME_OBJECT(body.get()));
  }
  GMimeMessage *m = message.gmime();
  if (!record.Attachments.isEmpty()) {
    // A plain body with two attachments ends as a multipart/mixed of three parts, the body first.
    GMimeMultipart *mixed = mixedTop(m);
    for (const QString &path : record.Attachments) {
      GRef<GMimePart> part(attachmentPart(path));
      gmime::multipart_add(mixed, GMIME_OBJECT(part.get()));
    }
  }
  InternetAddressList *fromList = gmime::message_get_from(m);
  // A ready message may bring its own From and Reply-To, so both lists are emptied before the
  // record's values go in. An empty Reply-To is then hidden by ToBytes.
  gmime::internet_address_list_clear(fromList);
  addMailboxes(fromList, {from});
  InternetAddressList *replyList = gmime::message_get_reply_to(m);
  gmime::internet_address_list_clear(replyList);
  if (replyTo)
    addMailboxes(replyList, {*replyTo});
  gmime::message_set_subject(m, utf8(CleanHeaderValue(record.Subject)).constData(), "utf-8");
  SetAddresses(message, AddressKind::To, to);
  SetAddresses(message, AddressKind::Cc, cc);
  // The blind copies are kept in the message because EnvelopeOf reads them from there; ToBytes
  // decides whether they are written.
  SetAddresses(message, AddressKind::Bcc, bcc);

  GDateTime *now = g_date_time_new_now_local();
  gmime::message_set_date(m, now);
  g_date_time_unref(now);
  // The part after "@" of the sender's address becomes the right side of the message id. GMime
  // allocates the string, so it is freed after the message has copied it.
  char *id = gmime::utils_generate_message_id(utf8(from.Address.section(u'@', 1)).constData());
  gmime::message_set_message_id(m, id);
  g_free(id);
  gmime::object_set_header(GMIME_OBJECT(m), "X-Mailer", "Vendara", nullptr);
  gmime::object_remove_header(GMIME_OBJECT(m), "X-MimeOLE");
  return message;
}

}  // namespace mail
}  // namespace kivo
