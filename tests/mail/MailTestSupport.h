// What the mail tests share: a sender window that records what it is shown, and reading back a
// message the test server stored.
#pragma once

#include "mail/GMimeInclude.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace kivo::test {

// What the sender windows of a test were shown, across every send.
struct SenderRecord {
  QStringList log;
  QStringList errorLists;
  int opened = 0;
  int closed = 0;
  qint64 gaugeMax = 0;
  qint64 gaugeLast = 0;
  // Called with each log line; a test aborts from here.
  std::function<void(SenderWindow &, const QString &)> onLog;
};

class RecordingSenderWindow final : public SenderWindow {
public:
  explicit RecordingSenderWindow(SenderRecord &record) : r(record) {}
  void Open() override { ++r.opened; }
  void AddLog(const QString &line) override {
    r.log << line;
    if (r.onLog)
      r.onLog(*this, line);
  }
  void SetGaugeVisible(bool) override {}
  void SetGaugeMax(qint64 bytes) override { r.gaugeMax = bytes; }
  void SetGaugePosition(qint64 bytes) override { r.gaugeLast = bytes; }
  void Close() override { ++r.closed; }
  void ShowErrors(const QString &text) override { r.errorLists << text; }

private:
  SenderRecord &r;
};

// Installs recording windows for its lifetime.
class RecordingSenderWindows {
public:
  RecordingSenderWindows() {
    SetSenderWindowFactory([this] { return std::make_unique<RecordingSenderWindow>(record); });
  }
  ~RecordingSenderWindows() { SetSenderWindowFactory({}); }
  SenderRecord record;
};

// The names of the message's parts, depth first ("multipart/mixed", "text/plain", ...).
inline void partTree(GMimeObject *part, QStringList &out) {
  GMimeContentType *ct = g_mime_object_get_content_type(part);
  char *type = g_mime_content_type_get_mime_type(ct);  // the caller's to free
  out << QString::fromUtf8(type);
  g_free(type);
  if (GMIME_IS_MULTIPART(part)) {
    GMimeMultipart *mp = GMIME_MULTIPART(part);
    for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
      partTree(g_mime_multipart_get_part(mp, i), out);
  }
}

inline QStringList partTree(const MimeMessage &m) {
  QStringList out;
  if (GMimeObject *top = g_mime_message_get_mime_part(m.gmime()))
    partTree(top, out);
  return out;
}

// The decoded content of a part.
inline QByteArray partContent(GMimeObject *part) {
  if (!GMIME_IS_PART(part))
    return {};
  GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
  GMimeStream *mem = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(content, mem);
  GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  QByteArray out(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
  g_object_unref(mem);
  return out;
}

// The leaf parts of a message, depth first.
inline void leaves(GMimeObject *part, QList<GMimeObject *> &out) {
  if (GMIME_IS_MULTIPART(part)) {
    GMimeMultipart *mp = GMIME_MULTIPART(part);
    for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
      leaves(g_mime_multipart_get_part(mp, i), out);
  } else {
    out << part;
  }
}

inline QList<GMimeObject *> leaves(const MimeMessage &m) {
  QList<GMimeObject *> out;
  if (GMimeObject *top = g_mime_message_get_mime_part(m.gmime()))
    leaves(top, out);
  return out;
}

// The header names of the message's top level, in order, as they stand in its text.
inline QStringList topHeaderNames(const QByteArray &text) {
  QStringList out;
  for (const QByteArray &line : text.split('\n')) {
    const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
    if (l.isEmpty())
      break;
    if (l.startsWith(' ') || l.startsWith('\t'))
      continue;
    out << QString::fromLatin1(l.left(l.indexOf(':')));
  }
  return out;
}

}  // namespace kivo::test
