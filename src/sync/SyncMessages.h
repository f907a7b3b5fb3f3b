// The messages of the synchronisation protocol (docs/sync-protocol.md), each one CBOR map:
//
//   greeting  {"protocol": "kivo-sync", "version": 1, "program": "..."}
//   request   {"id": 7, "method": "GetListings", "args": ["AB", "", "01/12/2026 9:05am"]}
//   replies   {"id": 7, "kind": "null"}
//             {"id": 7, "kind": "text", "text": "..."}
//             {"id": 7, "kind": "packet", "fields": [...], "rows": [[...]], "more": false}
//               then, while "more" is true, {"id": 7, "rows": [[...]], "more": ...}
//             {"id": 7, "kind": "bytes", "size": N, "data": h'...'}       (N up to kChunkBytes)
//             {"id": 7, "kind": "bytes", "size": N} then {"id": 7, "chunk": h'...'} frames
//             {"id": 7, "kind": "error", "error": "refused", "message": "..."}
//
// Arguments are positional and typed: text, 32-bit integer, or a date (CBOR tag 0 over
// "yyyy-MM-ddTHH:mm:ss.zzz", the office's local time).
#pragma once

#include "db/Schema.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <vector>

namespace kivo::sync {

inline constexpr QLatin1StringView kProtocolName{"kivo-sync"};
inline constexpr int kProtocolVersion = 1;
// Bytes up to this size travel in the reply; larger ones in chunks of this size.
inline constexpr qint64 kChunkBytes = 1024 * 1024;
// Rows a server sends in one frame of a packet, and the most a desk takes in one.
inline constexpr std::size_t kRowsPerFrame = 100;
// Fields of a packet a desk takes, and values (rows times fields) in one answer: more than an
// office's largest packet, less than would run a desk out of memory.
inline constexpr qsizetype kMaxPacketFields = 4096;
inline constexpr qint64 kMaxPacketValues = 16 * 1000 * 1000;

// A peer's integer (an id, a width): its value when it is an integer, else `otherwise`. A float
// is not taken: one out of range would not convert.
qint64 cborInteger(const QCborValue &value, qint64 otherwise);

QCborMap greeting(const QString &program);
// SyncError(Protocol) naming both protocols or versions when the peer's greeting differs.
void checkGreeting(const QCborMap &peer);

// An argument: QString (text), int (32-bit integer) or QDateTime (date).
enum class ArgType { Text, Integer, Date };
QCborValue encodeArg(const QVariant &value);
// The argument as its type; nothing (invalid) when the value is not of that type.
QVariant decodeArg(const QCborValue &value, ArgType type);
QString argTypeName(ArgType type);
// An argument for a log line: text quoted (as loggedText), dates "yyyy-MM-dd HH:mm:ss".
QString describeArg(const QVariant &value);
// Characters of a peer's value written to a log line.
inline constexpr qsizetype kLoggedChars = 100;
// A peer's text as a log line may hold it: what is not printable (line breaks, other controls,
// format characters) escaped as \xNN or \uNNNN, a backslash doubled, and at most `maxChars` of
// it kept, the rest counted ("... (5000 characters)"). A line written so is one line, and says
// only what it says.
QString loggedText(QStringView text, qsizetype maxChars = kLoggedChars);

QCborMap request(qint64 id, const QString &method, const QVariantList &args);
QCborMap errorReply(qint64 id, const QString &kind, const QString &message);

// A data packet as it travels: fields with their origin ("prefix.table.field") and rows.
struct SyncPacket {
  QList<db::FieldDef> fields;
  QStringList origins;  // one per field; empty text where a field has none
  std::vector<QVariantList> rows;

  SyncPacket &addField(const QString &name, db::FieldType type, int width = 0, const QString &origin = QString());
  int fieldIndex(const QString &name) const;  // without regard to case; -1 when none
};

// The wire name of a field type ("string", "i4", "dateTime", ...), and back (false when unknown).
QString packetTypeName(db::FieldType type);
bool packetTypeFromName(const QString &name, db::FieldType &type);
QCborArray encodeFields(const SyncPacket &packet);
QCborArray encodeRows(const SyncPacket &packet, std::size_t from, std::size_t to);
// The CBOR of a packet reply's map, the bytes encodeFrame would encode for
//   first: {"id": id, "kind": "packet", "fields": encodeFields(packet), "rows": encodeRows(...), "more": more}
//   else:  {"id": id, "rows": encodeRows(...), "more": more}
// written straight from the packet's values instead of through CBOR values of them.
QByteArray packetReplyCbor(qint64 id, const SyncPacket &packet, std::size_t from, std::size_t to, bool first,
                           bool more);
// SyncError(Protocol) naming the field for a field list or value that does not read.
void decodeFields(const QCborArray &fields, SyncPacket &packet);
void decodeRows(const QCborArray &rows, SyncPacket &packet);
// The same from the encoded array of rows, read value by value without a CBOR tree of them.
// SyncError(Protocol) without reading any when there are more than `maxRows`.
void decodeRows(QByteArrayView rows, SyncPacket &packet, quint64 maxRows = std::numeric_limits<quint64>::max());

}  // namespace kivo::sync
