#include "sync/SyncFrame.h"

#include "sync/CborBytes.h"
#include "sync/SyncError.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

#include <zlib.h>

namespace kivo::sync {

namespace {

// Worth compressing: smaller payloads gain too little for the flag and the zlib header.
constexpr qint64 kCompressFrom = 512;

SyncError protocolError(const QString &text) { return SyncError(SyncErrorKind::Protocol, text); }

// A thread's deflate stream, made once and reset for each message: making one takes a quarter of
// a megabyte that freeing gave back to the system each time, and a packet goes out in dozens of
// frames. A reset stream writes the same bytes as a new one (as compress2 would).
class Deflater {
public:
  Deflater() { m_ready = deflateInit(&m_z, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~Deflater() {
    if (m_ready)
      deflateEnd(&m_z);
  }
  Deflater(const Deflater &) = delete;
  Deflater &operator=(const Deflater &) = delete;

  bool deflateAll(const QByteArray &data, QByteArray &out) {
    if (!m_ready || deflateReset(&m_z) != Z_OK)
      return false;
    out.resize(qsizetype(deflateBound(&m_z, uLong(data.size()))));
    m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    m_z.avail_in = uInt(data.size());
    m_z.next_out = reinterpret_cast<Bytef *>(out.data());
    m_z.avail_out = uInt(out.size());
    if (deflate(&m_z, Z_FINISH) != Z_STREAM_END)
      return false;
    out.resize(qsizetype(m_z.total_out));
    return true;
  }

private:
  z_stream m_z{};
  bool m_ready = false;
};

QByteArray deflateBytes(const QByteArray &data) {
  thread_local Deflater deflater;
  QByteArray out;
  if (!deflater.deflateAll(data, out))
    throw protocolError(QStringLiteral("A message could not be compressed"));
  return out;
}

// Everything of a chunk frame before its bytes, appended to `out` (empty): length, flags, the
// map's head, "id", the id, "chunk" and the byte string's head.
void appendChunkFrameHead(QByteArray &out, qint64 id, qint64 size) {
  out.reserve(qsizetype(40 + size));
  out.append(4, '\0');  // the length, filled in below
  out.append(char(0));  // no flags: the bytes are sent as they are
  CborOut w(out);
  w.head(CborHead::Map, 2);
  w.ascii("id", 2);
  w.head(CborHead::Unsigned, quint64(id));
  w.ascii("chunk", 5);
  w.head(CborHead::Bytes, quint64(size));
  qToBigEndian<quint32>(quint32(out.size() - 4 + size), out.data());
}

}  // namespace

qint64 encodeChunkFrame(QByteArray &frame, qint64 id, QIODevice &source, qint64 maxBytes) {
  if (id < 0 || maxBytes <= 0)
    throw protocolError(QStringLiteral("A chunk needs an answer's id and room for its bytes"));
  qint64 size = qMin(maxBytes, source.bytesAvailable());
  if (size <= 0)
    size = maxBytes;  // a device that does not know what it holds: read what comes
  frame.truncate(0);  // keeps the allocation of the last chunk
  appendChunkFrameHead(frame, id, size);
  const qsizetype at = frame.size();
  if (at - 4 + size > kMaxFrameBytes)
    throw protocolError(QStringLiteral("A chunk of %1 bytes does not fit in a frame").arg(size));
  frame.resize(at + size);
  const qint64 got = source.read(frame.data() + at, size);
  if (got <= 0) {
    frame.truncate(0);
    return 0;
  }
  if (got < size) {
    // Fewer bytes than the device said (a file that shrank): the heads are written again.
    QByteArray shorter;
    appendChunkFrameHead(shorter, id, got);
    shorter.append(frame.constData() + at, got);
    frame = shorter;
  }
  return got;
}

QByteArray encodeChunkFrame(qint64 id, QIODevice &source, qint64 maxBytes, qint64 &read) {
  QByteArray frame;
  read = encodeChunkFrame(frame, id, source, maxBytes);
  return frame;
}

QString wireName(SyncErrorKind kind) {
  switch (kind) {
  case SyncErrorKind::Refused: return QStringLiteral("refused");
  case SyncErrorKind::UnknownMethod: return QStringLiteral("unknown-method");
  case SyncErrorKind::NotLoggedIn: return QStringLiteral("not-logged-in");
  case SyncErrorKind::BadArguments: return QStringLiteral("bad-arguments");
  case SyncErrorKind::Failed: return QStringLiteral("failed");
  default: return QString();
  }
}

SyncErrorKind kindFromWireName(const QString &name) {
  for (SyncErrorKind k :
       {SyncErrorKind::Refused, SyncErrorKind::UnknownMethod, SyncErrorKind::NotLoggedIn, SyncErrorKind::BadArguments})
    if (wireName(k) == name)
      return k;
  return SyncErrorKind::Failed;
}

QByteArray inflateCapped(const QByteArray &data, qint64 cap) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    throw protocolError(QStringLiteral("The frame could not be inflated (zlib would not start)"));
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  z.avail_in = uInt(data.size());
  QByteArray out;
  char chunk[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef *>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      const QString why = z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("the stream ends early");
      inflateEnd(&z);
      throw protocolError(QStringLiteral("The frame's compressed content is damaged (%1)").arg(why));
    }
    const qint64 got = qint64(sizeof chunk - z.avail_out);
    if (out.size() + got > cap) {
      inflateEnd(&z);
      throw protocolError(QStringLiteral("The frame's compressed content inflates to more than %1 bytes").arg(cap));
    }
    out.append(chunk, qsizetype(got));
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      inflateEnd(&z);
      throw protocolError(QStringLiteral("The frame's compressed content is damaged (the stream ends early)"));
    }
  }
  const bool trailing = z.avail_in != 0;
  inflateEnd(&z);
  if (trailing)
    throw protocolError(QStringLiteral("The frame has bytes after its compressed content"));
  return out;
}

QByteArray encodeFrame(const QCborMap &message, Compression compression) {
  return encodeCborFrame(message.toCborValue().toCbor(), compression);
}

QByteArray encodeCborFrame(QByteArray payload, Compression compression) {
  quint8 flags = 0;
  if (payload.size() >= kMaxFrameBytes)
    throw protocolError(QStringLiteral("A message of %1 bytes does not fit in a frame").arg(payload.size()));
  if (compression == Compression::Always || (compression == Compression::Auto && payload.size() >= kCompressFrom)) {
    QByteArray packed = deflateBytes(payload);
    if (compression == Compression::Always || packed.size() < payload.size()) {
      payload = packed;
      flags |= kFlagZlib;
    }
  }
  if (payload.size() + 1 > kMaxFrameBytes)
    throw protocolError(QStringLiteral("A message of %1 bytes does not fit in a frame").arg(payload.size()));
  QByteArray frame(4, Qt::Uninitialized);
  qToBigEndian<quint32>(quint32(payload.size() + 1), frame.data());
  frame.append(char(flags));
  frame.append(payload);
  return frame;
}

namespace {

SyncError tooManyItems(quint64 items) {
  return protocolError(QStringLiteral("The frame's message holds more than %1 items").arg(items));
}

// The CBOR value of the one item from `from` to `to`, its items first taken from `budget` (no
// value is built past it: SyncError then); false when it does not read as that.
bool cborValueOf(const uchar *from, const uchar *to, QCborValue &value, CborBudget &budget, quint64 limit) {
  if (skipCborItem(from, to, 64, &budget) != to) {
    if (budget.exceeded)
      throw tooManyItems(limit);
    return false;
  }
  QCborStreamReader reader(from, qsizetype(to - from));
  value = QCborValue::fromCbor(reader);
  return reader.lastError() == QCborError::NoError && reader.currentOffset() == to - from;
}

// The map of a payload with the encoded value of its "rows" entry, when that is an array, put
// in `rows` instead of the map (its items found by their heads, the rest read by Qt's CBOR
// reader); nothing when the payload is not a map of known length or does not read (the caller
// then decodes it as a whole for the error).
std::optional<QCborMap> decodeMapHoldingRows(const char *payload, qsizetype length, QByteArray &rows, quint64 items) {
  const uchar *p = reinterpret_cast<const uchar *>(payload);
  const uchar *end = p + length;
  CborHead head;
  if (!readCborHead(p, end, head) || head.major != CborHead::Map || head.indefinite)
    return std::nullopt;
  CborBudget budget{items, false};
  if (head.value > quint64(end - p) || budget.left == 0)
    return std::nullopt;
  --budget.left;
  QCborMap map;
  bool held = false;
  for (quint64 i = 0; i < head.value; ++i) {
    const uchar *keyEnd = skipCborItem(p, end);
    QCborValue key;
    if (!keyEnd || !cborValueOf(p, keyEnd, key, budget, items))
      return std::nullopt;
    const uchar *valueEnd = skipCborItem(keyEnd, end);
    if (!valueEnd)
      return std::nullopt;
    if (!held && (*keyEnd >> 5) == CborHead::Array && key.isString() && key.toString() == QLatin1String("rows")) {
      rows = QByteArray(reinterpret_cast<const char *>(keyEnd), qsizetype(valueEnd - keyEnd));
      held = true;
    } else {
      QCborValue value;
      if (!cborValueOf(keyEnd, valueEnd, value, budget, items))
        return std::nullopt;
      map.insert(key, value);
    }
    p = valueEnd;
  }
  if (p != end)
    return std::nullopt;
  return map;
}

// The message of a frame's flag byte and payload, read where they lie; with `rows`, as
// decodeMapHoldingRows gives it.
QCborMap decodeFrameAt(const char *body, qsizetype size, const FrameLimits &limits, QByteArray *rows = nullptr) {
  if (size <= 0)
    throw protocolError(QStringLiteral("An empty frame (no flag byte)"));
  const quint8 flags = quint8(body[0]);
  if (flags & ~kFlagZlib)
    throw protocolError(QStringLiteral("A frame with unknown flags 0x%1").arg(flags, 2, 16, QLatin1Char('0')));
  QByteArray inflated;
  const char *payload = body + 1;
  qsizetype length = size - 1;
  if (flags & kFlagZlib) {
    inflated = inflateCapped(QByteArray::fromRawData(payload, length), limits.payloadBytes);
    payload = inflated.constData();
    length = inflated.size();
  }
  if (length <= 0)
    throw protocolError(QStringLiteral("A frame without a message"));
  if (length > limits.payloadBytes)
    throw protocolError(
        QStringLiteral("A message of %1 bytes is over the limit of %2 bytes").arg(length).arg(limits.payloadBytes));
  if (rows) {
    rows->clear();
    if (std::optional<QCborMap> map = decodeMapHoldingRows(payload, length, *rows, limits.items))
      return std::move(*map);
    rows->clear();
  }
  // Counted before Qt builds the tree: a few bytes of small items would make a large one.
  const uchar *at = reinterpret_cast<const uchar *>(payload);
  CborBudget budget{limits.items, false};
  if (!skipCborItem(at, at + length, 64, &budget) && budget.exceeded)
    throw tooManyItems(limits.items);
  QCborStreamReader reader(payload, length);
  const QCborValue value = QCborValue::fromCbor(reader);
  if (reader.lastError() != QCborError::NoError)
    throw protocolError(QStringLiteral("The frame does not hold valid CBOR (%1)").arg(reader.lastError().toString()));
  if (reader.currentOffset() != length)
    throw protocolError(QStringLiteral("The frame has bytes after its message"));
  if (!value.isMap())
    throw protocolError(QStringLiteral("A frame must hold one CBOR map"));
  return value.toMap();
}

}  // namespace

QCborMap decodeFrameBody(const QByteArray &body, const FrameLimits &limits) {
  return decodeFrameAt(body.constData(), body.size(), limits);
}

void FrameReader::append(const QByteArray &bytes) {
  // What was read goes first, so the buffer holds at most one frame in part and what came now.
  startOver();
  m_buffer.append(bytes);
}

void FrameReader::startOver() {
  if (m_offset == 0)
    return;
  if (m_offset == m_buffer.size())
    m_buffer.truncate(0);  // keeps the allocation for the next frame
  else
    m_buffer.remove(0, qsizetype(m_offset));
  m_offset = 0;
}

qint64 FrameReader::readFrom(QIODevice &device) {
  // Only up to the end of the frame under way: the buffer then holds one frame, which once read
  // leaves it empty to start again where it began, with nothing moved or allocated anew.
  startOver();
  qint64 total = 0;
  for (;;) {
    qint64 want = 4 - pending();
    if (want <= 0) {
      const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
      if (length == 0 || length > m_limits.frameBytes || m_buffer.constData()[m_offset] == kTlsHandshakeByte)
        return total;  // next() names the fault
      want = 4 + qint64(length) - pending();
      if (m_buffer.capacity() < 4 + qsizetype(length))
        m_buffer.reserve(4 + qsizetype(length));
    }
    if (want <= 0)
      return total;
    const qint64 available = device.bytesAvailable();
    if (available <= 0)
      return total;
    const qint64 take = qMin(want, available);
    const qsizetype before = m_buffer.size();
    m_buffer.resize(before + qsizetype(take));
    const qint64 got = device.read(m_buffer.data() + before, take);
    m_buffer.resize(before + qsizetype(qMax<qint64>(got, 0)));
    if (got <= 0)
      return total;
    total += got;
  }
}

namespace {

// Reads the head of a CBOR item of major type `major` at `p` (before `end`): its argument, or
// nothing when the item is of another type, indefinite or cut short.
std::optional<quint64> readCborHeadOf(const uchar *&p, const uchar *end, quint8 major) {
  CborHead head;
  if (!readCborHead(p, end, head) || head.major != major || head.indefinite)
    return std::nullopt;
  return head.value;
}

bool readCborText(const uchar *&p, const uchar *end, const char *text, qsizetype length) {
  const std::optional<quint64> size = readCborHeadOf(p, end, CborHead::Text);
  if (!size || *size != quint64(length) || end - p < length || memcmp(p, text, size_t(length)) != 0)
    return false;
  p += length;
  return true;
}

}  // namespace

std::optional<QByteArrayView> FrameReader::nextChunk(qint64 id, qint64 maxBytes) {
  if (m_broken || pending() < 5 || id < 0)
    return std::nullopt;
  const uchar *head = reinterpret_cast<const uchar *>(m_buffer.constData()) + m_offset;
  const quint32 length = qFromBigEndian<quint32>(head);
  if (length < 1 || length > m_limits.frameBytes || pending() < 4 + qint64(length) || head[4] != 0)
    return std::nullopt;
  const uchar *p = head + 5;
  const uchar *end = head + 4 + length;
  const std::optional<quint64> entries = readCborHeadOf(p, end, CborHead::Map);
  if (!entries || *entries != 2 || !readCborText(p, end, "id", 2))
    return std::nullopt;
  const std::optional<quint64> frameId = readCborHeadOf(p, end, CborHead::Unsigned);
  if (!frameId || *frameId != quint64(id) || !readCborText(p, end, "chunk", 5))
    return std::nullopt;
  const std::optional<quint64> size = readCborHeadOf(p, end, CborHead::Bytes);
  if (!size || *size < 1 || *size > quint64(maxBytes) || quint64(end - p) != *size)
    return std::nullopt;
  m_offset += 4 + length;
  return QByteArrayView(reinterpret_cast<const char *>(p), qsizetype(*size));
}

std::optional<QCborMap> FrameReader::next() { return next(nullptr); }

std::optional<QCborMap> FrameReader::next(QByteArray *rows) {
  if (m_broken)
    throw protocolError(QStringLiteral("The connection's byte stream is out of step"));
  if (pending() < 4)
    return std::nullopt;
  const char *head = m_buffer.constData() + m_offset;
  if (*head == kTlsHandshakeByte) {
    m_broken = true;
    throw protocolError(QStringLiteral("An encrypted (TLS) handshake arrived where a plain frame was expected"));
  }
  const quint32 length = qFromBigEndian<quint32>(head);
  if (length == 0 || length > m_limits.frameBytes) {
    m_broken = true;
    throw protocolError(
        length == 0
            ? QStringLiteral("An empty frame (no flag byte)")
            : QStringLiteral("A frame of %1 bytes is over the limit of %2 bytes").arg(length).arg(m_limits.frameBytes));
  }
  if (pending() < 4 + qint64(length))
    return std::nullopt;
  const qint64 at = m_offset + 4;
  m_offset += 4 + length;
  std::optional<QCborMap> message;
  try {
    message = decodeFrameAt(m_buffer.constData() + at, qsizetype(length), m_limits, rows);
  } catch (const SyncError &) {
    m_broken = true;
    throw;
  }
  return message;
}

}  // namespace kivo::sync
