#include "sync/SyncFrame.h"

#include "sync/SyncError.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

#include <zlib.h>

namespace kivo::sync {

namespace {

// Worth compressing: smaller payloads gain too little for the flag and the zlib header.
constexpr qint64 kCompressFrom = 512;

SyncError protocolError(const QString &text) { return SyncError(SyncErrorKind::Protocol, text); }

QByteArray deflateBytes(const QByteArray &data) {
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                uLong(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw protocolError(QStringLiteral("A message could not be compressed"));
  out.resize(qsizetype(size));
  return out;
}

}  // namespace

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
  QByteArray payload = message.toCborValue().toCbor();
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

QCborMap decodeFrameBody(const QByteArray &body) {
  if (body.isEmpty())
    throw protocolError(QStringLiteral("An empty frame (no flag byte)"));
  const quint8 flags = quint8(body.at(0));
  if (flags & ~kFlagZlib)
    throw protocolError(QStringLiteral("A frame with unknown flags 0x%1").arg(flags, 2, 16, QLatin1Char('0')));
  QByteArray payload = body.mid(1);
  if (flags & kFlagZlib)
    payload = inflateCapped(payload, kMaxFrameBytes);
  if (payload.isEmpty())
    throw protocolError(QStringLiteral("A frame without a message"));
  QCborStreamReader reader(payload);
  const QCborValue value = QCborValue::fromCbor(reader);
  if (reader.lastError() != QCborError::NoError)
    throw protocolError(QStringLiteral("The frame does not hold valid CBOR (%1)").arg(reader.lastError().toString()));
  if (reader.currentOffset() != payload.size())
    throw protocolError(QStringLiteral("The frame has bytes after its message"));
  if (!value.isMap())
    throw protocolError(QStringLiteral("A frame must hold one CBOR map"));
  return value.toMap();
}

std::optional<QCborMap> FrameReader::next() {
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
  if (length == 0 || length > kMaxFrameBytes) {
    m_broken = true;
    throw protocolError(
        length == 0
            ? QStringLiteral("An empty frame (no flag byte)")
            : QStringLiteral("A frame of %1 bytes is over the limit of %2 bytes").arg(length).arg(kMaxFrameBytes));
  }
  if (pending() < 4 + qint64(length))
    return std::nullopt;
  const QByteArray body = m_buffer.mid(m_offset + 4, length);
  m_offset += 4 + length;
  if (m_offset > 1024 * 1024 && m_offset * 2 > m_buffer.size()) {
    m_buffer.remove(0, m_offset);
    m_offset = 0;
  }
  try {
    return decodeFrameBody(body);
  } catch (const SyncError &) {
    m_broken = true;
    throw;
  }
}

}  // namespace kivo::sync
