// Writes the fuzz target's seed corpus into the folder given: the golden frames of the protocol
// document, a packet in two frames, a chunked answer, compressed frames and hand-made damage
// (a cut frame, a zlib bomb, a TLS handshake, bad flags). libFuzzer mutates these instead of
// starting from nothing.
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QCborArray>
#include <QDate>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <cstdio>

namespace {

using namespace kivo::sync;

// Gives false both when the file cannot be opened and when fewer bytes than asked were written;
// the file's path goes to stderr, and main then stops with exit code 1.
bool writeSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

// Lays a frame out by hand instead of through encodeFrame, so that the flags and the payload can
// disagree with what a reader expects. The length is four bytes, highest first, and counts the
// flags byte too: a payload of one byte gives 00 00 00 02.
QByteArray rawFrame(char flags, const QByteArray &payload) {
  const quint32 n = quint32(payload.size() + 1);
  QByteArray f;
  f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
  return f + flags + payload;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  // The folder has to exist already, because QFile creates the file but not the folders above it.
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  SyncPacket p;
  // Eight fields of eight different types, so that one packet exercises each of these encodings.
  // Only the first two name an origin.
  p.addField(QStringLiteral("Ref"), kivo::db::FieldType::Alpha, 12, QStringLiteral("kivo.Listings.Ref"))
      .addField(QStringLiteral("Beds"), kivo::db::FieldType::Long, 0, QStringLiteral("kivo.Prop.Beds"))
      .addField(QStringLiteral("Price"), kivo::db::FieldType::Money)
      .addField(QStringLiteral("HasPic1"), kivo::db::FieldType::Logical)
      .addField(QStringLiteral("ListDate"), kivo::db::FieldType::Date)
      .addField(QStringLiteral("Pic1ModifiedDate"), kivo::db::FieldType::Timestamp)
      .addField(QStringLiteral("At"), kivo::db::FieldType::Time)
      .addField(QStringLiteral("Logo"), kivo::db::FieldType::Binary);
  p.rows.push_back({QStringLiteral("AB100"), 3, 650000.0, true, QDate(2026, 1, 2),
                    QDateTime(QDate(2026, 1, 2), QTime(10, 11)), QTime(9, 30), QByteArray("\x01\x02", 2)});
  // A row of nulls still holds one value per field, the count that the fuzz target checks after
  // decoding.
  p.rows.push_back({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
  QCborMap packet;
  packet.insert(QStringLiteral("id"), 4);
  packet.insert(QStringLiteral("kind"), QStringLiteral("packet"));
  packet.insert(QStringLiteral("fields"), encodeFields(p));
  packet.insert(QStringLiteral("rows"), encodeRows(p, 0, 1));
  packet.insert(QStringLiteral("more"), true);
  // Goes on with the packet under the same id, 4, but without the fields, which only the first
  // message carries; more is false here and ends the answer.
  QCborMap more;
  more.insert(QStringLiteral("id"), 4);
  more.insert(QStringLiteral("rows"), encodeRows(p, 1, 2));
  more.insert(QStringLiteral("more"), false);
  QCborMap bytes;
  bytes.insert(QStringLiteral("id"), 5);
  bytes.insert(QStringLiteral("kind"), QStringLiteral("bytes"));
  bytes.insert(QStringLiteral("size"), 3);
  bytes.insert(QStringLiteral("data"), QByteArray("abc"));
  QCborMap chunk;
  chunk.insert(QStringLiteral("id"), 5);
  chunk.insert(QStringLiteral("chunk"), QByteArray(100, 'z'));
  const QByteArray dated = encodeFrame(request(1, QStringLiteral("GetActivityRef"),
                                               {QDateTime(QDate(2026, 12, 10), QTime(9, 5)), 7, QStringLiteral("AB")}));
  QByteArray zeros(17 * 1024 * 1024, '\0');
  // bombSize works in both directions: it tells compress2 how much room the buffer has and comes
  // back as the length actually written. The resize must therefore follow the call, or the payload
  // would end in unused zeros.
  uLongf bombSize = compressBound(uLong(zeros.size()));
  QByteArray bomb(qsizetype(bombSize), '\0');
  compress2(reinterpret_cast<Bytef *>(bomb.data()), &bombSize, reinterpret_cast<const Bytef *>(zeros.constData()),
            uLong(zeros.size()), 9);
  bomb.resize(qsizetype(bombSize));
  // Each name becomes a file name in the corpus, so names must differ. The cut frame keeps its
  // header but lacks its last three bytes; the oversize one announces 0x01000001 bytes, one more
  // than 16 MiB, and brings only its flags byte.
  const struct {
    const char *name;
    QByteArray bytes;
  } seeds[] = {
      {"greeting", encodeFrame(greeting(QStringLiteral("Kivo")))},
      {"request-date", dated},
      {"error", encodeFrame(errorReply(3, QStringLiteral("refused"), QStringLiteral("no")))},
      {"packet-two-frames", encodeFrame(packet) + encodeFrame(more, Compression::Always)},
      {"bytes-and-chunk", encodeFrame(bytes) + encodeFrame(chunk)},
      {"compressed", encodeFrame(packet, Compression::Always)},
      {"cut-frame", dated.left(dated.size() - 3)},
      {"zlib-bomb", rawFrame('\x01', bomb)},
      {"tls-hello", QByteArray::fromHex("16030100a5010000a10303")},
      {"bad-flags", rawFrame('\x06', QByteArray::fromHex("a0"))},
      {"oversize", QByteArray::fromHex("0100000100")},
  };
  for (const auto &s : seeds)
    if (!writeSeed(dir, QString::fromLatin1(s.name), s.bytes))
      return 1;
  return 0;
}
