// libFuzzer target: the synchronisation protocol's reader on arbitrary bytes, under
// AddressSanitizer and UBSan. Besides memory and undefined-behaviour faults (and hangs, through
// libFuzzer's time-out) it aborts when the reader breaks what it promises: only SyncError of the
// protocol kind, with a message, is ever raised; the same bytes give the same messages whether
// they arrive at once or in pieces; a message read back re-encodes to a frame that reads
// back equal; packets and arguments in any message decode or are refused the same way.
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QCborArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using namespace kivo::sync;

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "The protocol reader broke a promise: %s\n", what);
  std::abort();
}

struct Outcome {
  QList<QCborMap> messages;
  QString error;
};

Outcome readInPieces(const QByteArray &bytes, qsizetype piece) {
  Outcome o;
  FrameReader r;
  try {
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
      r.append(bytes.mid(at, piece));
      while (std::optional<QCborMap> m = r.next())
        o.messages.append(*m);
    }
  } catch (const SyncError &e) {
    if (e.kind() != SyncErrorKind::Protocol || e.message().isEmpty())
      broken("an error of another kind or without a message");
    o.error = e.message();
  } catch (const std::exception &) {
    broken("an exception other than SyncError");
  }
  return o;
}

void decodeContent(const QCborMap &m) {
  try {
    SyncPacket p;
    if (m.contains(QStringLiteral("fields"))) {
      decodeFields(m.value(QStringLiteral("fields")).toArray(), p);
      decodeRows(m.value(QStringLiteral("rows")).toArray(), p);
      if (p.fields.size() != p.origins.size())
        broken("a packet's origins do not match its fields");
      for (const QVariantList &row : p.rows)
        if (row.size() != p.fields.size())
          broken("a row without one value per field");
    }
    for (const QCborValue &a : m.value(QStringLiteral("args")).toArray())
      for (ArgType t : {ArgType::Text, ArgType::Integer, ArgType::Date})
        describeArg(decodeArg(a, t));
    checkGreeting(m);
  } catch (const SyncError &e) {
    if (e.kind() != SyncErrorKind::Protocol || e.message().isEmpty())
      broken("a packet or greeting error of another kind or without a message");
  } catch (const std::exception &) {
    broken("an exception other than SyncError from a packet");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const Outcome whole = readInPieces(bytes, bytes.size() + 1);
  // Byte by byte only for short inputs: long ones are mostly compressed content, inflated again.
  const Outcome trickle = readInPieces(bytes, bytes.size() <= 2048 ? 1 : 977);
  if (whole.messages != trickle.messages || whole.error.isEmpty() != trickle.error.isEmpty())
    broken("the answer depends on how the bytes arrive");
  for (const QCborMap &m : whole.messages) {
    decodeContent(m);
    try {
      FrameReader again;
      again.append(encodeFrame(m));
      const std::optional<QCborMap> back = again.next();
      if (!back || back->toCborValue().toCbor() != m.toCborValue().toCbor())
        broken("a message does not survive writing and reading again");
    } catch (const SyncError &) {
      // A message that does not fit in a frame once written again (a different encoding).
    }
  }
  return 0;
}
