// Frames of the synchronisation protocol (docs/sync-protocol.md):
//
//   +----------------------+-------+----------------------------------------+
//   | length, 4 bytes, BE  | flags | one CBOR map (zlib stream when flag 1) |
//   +----------------------+-------+----------------------------------------+
//
// The length counts the flag byte and the payload, at most kMaxFrameBytes; an inflated payload
// is capped alike. The first byte of a frame is therefore 0x00 or 0x01, never 0x16, the first
// byte of a TLS handshake: a server tells the two apart on one port by it.
//
//   QByteArray f = encodeFrame(map);        // compressed when that pays
//   FrameReader r; r.append(socketBytes);
//   while (auto m = r.next()) handle(*m);   // SyncError(Protocol) naming the fault
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>

#include <optional>

class QIODevice;

namespace kivo::sync {

inline constexpr qint64 kMaxFrameBytes = 16 * 1024 * 1024;
inline constexpr quint8 kFlagZlib = 0x01;
inline constexpr char kTlsHandshakeByte = 0x16;

enum class Compression { Auto, Never, Always };

// What a reader takes of one frame: its length on the wire, its payload once inflated, and the
// CBOR items (each head counts one) of what is decoded into values: a packet's rows held apart
// (FrameReader::next(rows)) do not count. Checked before anything is inflated past the limit or
// decoded, so a small frame cannot make a large tree. A desk takes the defaults; a server sets
// each stage's own (a greeting and a login are tiny).
struct FrameLimits {
  qint64 frameBytes = kMaxFrameBytes;
  qint64 payloadBytes = kMaxFrameBytes;
  quint64 items = 256 * 1024;
};

// SyncError(Protocol) when the map does not fit in a frame.
QByteArray encodeFrame(const QCborMap &message, Compression compression = Compression::Auto);
// The frame of a message already encoded: `payload` is the CBOR of one map.
QByteArray encodeCborFrame(QByteArray payload, Compression compression = Compression::Auto);
// The frame of one chunk of a bytes answer, {"id": id, "chunk": h'...'} uncompressed, with up to
// `maxBytes` read from `source` straight into it (the bytes the encoder of a map would give, without
// building the map); `read` is how many were read. Empty when nothing could be read.
QByteArray encodeChunkFrame(qint64 id, QIODevice &source, qint64 maxBytes, qint64 &read);
// The same into `frame`, whose allocation is kept from one chunk to the next; the number of bytes
// read, and `frame` empty when nothing could be read.
qint64 encodeChunkFrame(QByteArray &frame, qint64 id, QIODevice &source, qint64 maxBytes);
// The message of a frame's flag byte and payload (what follows the length).
QCborMap decodeFrameBody(const QByteArray &body, const FrameLimits &limits = FrameLimits());
// zlib's inflate of `data`, refusing more than `cap` bytes out and anything after the stream.
QByteArray inflateCapped(const QByteArray &data, qint64 cap);

// Cuts a byte stream into messages. After an error the reader stays broken: the stream cannot be
// resynchronised, so the connection is closed.
class FrameReader {
public:
  // From the next frame on.
  void setLimits(const FrameLimits &limits) { m_limits = limits; }
  const FrameLimits &limits() const { return m_limits; }
  void append(const QByteArray &bytes);
  // Reads from `device` straight into the reader, up to the end of the frame under way (call
  // again once it is taken); the number of bytes read.
  qint64 readFrom(QIODevice &device);
  // The next frame when it is a whole chunk of answer `id`, {"id": id, "chunk": h'...'}
  // uncompressed with 1 to `maxBytes` bytes: its bytes where they lie in the reader, valid until
  // the next call that reads or adds. Nothing otherwise (next() then reads the frame).
  std::optional<QByteArrayView> nextChunk(qint64 id, qint64 maxBytes);
  // The next complete message, or nothing while its bytes are still to come.
  std::optional<QCborMap> next();
  // The same, with the encoded value of the map's "rows" entry, when that is an array, held in
  // `rows` rather than decoded into the map (empty when there is none): a packet's rows are read
  // from it by decodeRows without a CBOR tree of them being built. Every check of next() holds.
  std::optional<QCborMap> next(QByteArray *rows);
  // Bytes received that are not yet a whole frame.
  qint64 pending() const { return m_buffer.size() - m_offset; }

private:
  // Drops the frames read, keeping the buffer's allocation.
  void startOver();

  FrameLimits m_limits;
  QByteArray m_buffer;
  qint64 m_offset = 0;
  bool m_broken = false;
};

}  // namespace kivo::sync
