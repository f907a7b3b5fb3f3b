/*
 * Checks the sync wire format from both ends: what the encoders write, and what FrameReader makes
 * of good, split and damaged bytes. A frame is a four-byte big-endian length, a flags byte and one
 * CBOR map, plain or zlib-compressed; the length counts the flags byte but not itself. Most tests
 * encode a message, feed the bytes to a reader with append() or readFrom(), and take them out with
 * next() or nextChunk(). The reader keeps what it has not handed out, so an unfinished frame gives
 * nothing until its last byte comes, while a broken one throws a SyncError of kind Protocol. The
 * last tests cover packets, cutoff texts and server addresses.
 */
#include "sync/SyncClient.h"
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QBuffer>
#include <QCborArray>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <thread>

#include <zlib.h>

using namespace kivo::sync;

namespace {

// Puts the length before a body that already starts with its flags byte, so tests can frame bytes
// the encoder would not write. A body of 6 bytes gets 00 00 00 06.
QByteArray frameOf(const QByteArray &body) {
  QByteArray f(4, '\0');
  const quint32 n = quint32(body.size());
  // Each cast keeps the low eight bits of the shifted length, highest byte first.
  f[0] = char(n >> 24);
  f[1] = char(n >> 16);
  f[2] = char(n >> 8);
  f[3] = char(n);
  return f + body;
}

QByteArray zlibOf(const QByteArray &data) {
  // compress2 takes the buffer's room in `size` and leaves the length written there. compressBound
  // gives the worst case, and the resize below cuts the rest off; without it the zero padding
  // would count as bytes after the stream.
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
            uLong(data.size()), 9);
  out.resize(qsizetype(size));
  return out;
}

// Reads every message of a byte stream; the error's text when it fails.
QString readAll(const QByteArray &stream, int *messages = nullptr) {
  // An unfinished frame at the end of the stream is no error: next() gives nothing and the loop
  // ends. `messages` is written only when nothing threw, so a caller can tell the two ends apart
  // by its starting value.
  FrameReader r;
  r.append(stream);
  int n = 0;
  try {
    while (r.next())
      ++n;
  } catch (const SyncError &e) {
    // The kind is checked here for each caller, which then needs to look only at the text.
    EXPECT_EQ(e.kind(), SyncErrorKind::Protocol);
    return e.message();
  }
  if (messages)
    *messages = n;
  return QString();
}

// `hex` is the whole frame with its length and flags. It is compared both ways: the message must
// encode to it and it must decode to the message.
struct Golden {
  const char *name;
  QCborMap message;
  const char *hex;
};

// Shared by the golden table and the check of decoded arguments, so both speak of the same date.
// It goes out as c0 77 and 23 characters: CBOR tag 0 on a text with milliseconds and no zone.
QCborMap activityRefRequest() {
  return request(2, QStringLiteral("GetActivityRef"),
                 {QDateTime(QDate(2026, 12, 10), QTime(9, 5)), 7, QStringLiteral("AB")});
}

}  // namespace

// The frames the protocol document shows are what the encoder writes, byte for byte.
TEST(SyncFrame, GoldenFramesMatchTheProtocolDocument) {
  // KIVO_SYNC_DOCS must be a string literal holding the document's path, set by the build.
  QFile doc(QStringLiteral(KIVO_SYNC_DOCS));
  ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
  const QByteArray docText = doc.readAll();
  // The greeting shows the count: 0x2b is 43, one flags byte and 42 bytes of CBOR. In the request,
  // the null QString goes out as 60, an empty text, not as a CBOR null. A change to any of these
  // bytes changes the protocol, so the document must change with it.
  const Golden goldens[] = {
      {"greeting", greeting(QStringLiteral("Kivo")),
       "0000002b00a36870726f746f636f6c696b69766f2d73796e636776657273696f6e016770726f6772616d644b69766f"},
      {"request",
       request(1, QStringLiteral("GetListings"),
               {QStringLiteral("AB"), QString(), QStringLiteral("01/12/2026 9:05am")}),
       "0000003500a362696401666d6574686f646b4765744c697374696e6773646172677383624142607130312f31322f3230323620393a30356"
       "16d"},
      {"date argument", activityRefRequest(),
       "0000003f00a362696402666d6574686f646e4765744163746976697479526566646172677383c077323032362d31322d31305430393a303"
       "53a30302e30303007624142"},
      {"error", errorReply(3, QStringLiteral("unknown-method"), QStringLiteral("The server has no method GetX")),
       "0000004d00a462696403646b696e64656572726f72656572726f726e756e6b6e6f776e2d6d6574686f64676d657373616765781d5468652"
       "0"
       "73657276657220686173206e6f206d6574686f642047657458"},
  };
  for (const Golden &g : goldens) {
    SCOPED_TRACE(g.name);
    const QByteArray hex(g.hex);
    EXPECT_EQ(encodeFrame(g.message).toHex(), hex);
    // The search is for the exact lower-case digits, so a frame broken over two lines in the
    // document is not found.
    EXPECT_TRUE(docText.contains(hex)) << "the document lacks the golden frame";
    FrameReader r;
    r.append(QByteArray::fromHex(hex));
    const std::optional<QCborMap> back = r.next();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, g.message);
  }
  // The date argument reads back as the date it was.
  FrameReader r;
  r.append(encodeFrame(activityRefRequest()));
  const QCborArray args = r.next()->value(QStringLiteral("args")).toArray();
  EXPECT_EQ(decodeArg(args.at(0), ArgType::Date).toDateTime(), QDateTime(QDate(2026, 12, 10), QTime(9, 5)));
  EXPECT_EQ(decodeArg(args.at(1), ArgType::Integer).toInt(), 7);
  // Asking for the wrong type gives an invalid QVariant; the 7 is not turned into the text "7",
  // and nothing is thrown.
  EXPECT_FALSE(decodeArg(args.at(1), ArgType::Text).isValid());
}

// By default the encoder chooses: 5000 equal letters are compressed, the five bytes of {"id": 1}
// are not. Never and Always override that choice. The flags byte is at index 4, just after the
// length.
TEST(SyncFrame, CompressedAndPlainFramesCarryTheSameMessage) {
  QCborMap big;
  big.insert(QStringLiteral("text"), QString(5000, QLatin1Char('x')));
  QCborMap small;
  small.insert(QStringLiteral("id"), 1);
  const QByteArray packed = encodeFrame(big);
  EXPECT_EQ(quint8(packed.at(4)), kFlagZlib);
  EXPECT_LT(packed.size(), 200);
  const QByteArray plain = encodeFrame(big, Compression::Never);
  EXPECT_EQ(quint8(plain.at(4)), 0);
  EXPECT_EQ(quint8(encodeFrame(small).at(4)), 0) << "small messages are not worth compressing";
  EXPECT_EQ(quint8(encodeFrame(small, Compression::Always).at(4)), kFlagZlib);
  // The golden compressed frame of the document: {"id": 1, "kind": "text", "text": "a" x 600}.
  const QByteArray golden =
      QByteArray::fromHex("000000230178da5b9c9499c298929d99979252925a5102262a99221247c128a00100007b31ec5b");
  FrameReader r;
  // Four frames in one append, plain and compressed mixed: the flags byte of each frame decides
  // how it is read, and nothing carries over from the one before.
  r.append(packed + plain + golden + encodeFrame(small, Compression::Always));
  EXPECT_EQ(*r.next(), big);
  EXPECT_EQ(*r.next(), big);
  const QCborMap g = *r.next();
  EXPECT_EQ(g.value(QStringLiteral("text")).toString(), QString(600, QLatin1Char('a')));
  EXPECT_EQ(*r.next(), small);
  EXPECT_FALSE(r.next().has_value());
  // No byte may be left over, or the next frame would be read from the wrong place.
  EXPECT_EQ(r.pending(), 0);
}

// Compressed frames one after another (the compressor kept from one to the next): each holds what
// zlib makes of its message alone, whatever came before, on any thread.
TEST(SyncFrame, EachCompressedFrameIsItsMessageAlone) {
  // The yardstick is a new zlib stream for each payload at the default level. The encoder must use
  // the same settings, and anything its kept compressor carries over from an earlier message shows
  // as different bytes.
  const auto zlibAlone = [](const QByteArray &payload) {
    uLongf size = compressBound(uLong(payload.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    EXPECT_EQ(
        compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(payload.constData()),
                  uLong(payload.size()), Z_DEFAULT_COMPRESSION),
        Z_OK);
    out.resize(qsizetype(size));
    return out;
  };
  QByteArray noise(300000, Qt::Uninitialized);
  // The fixed seed gives the same bytes on every run. Random bytes do not shrink, so this payload
  // needs more room than it started with.
  QRandomGenerator random(40);
  for (char &c : noise)
    c = char(random.bounded(256));
  QByteArray rows;
  for (int i = 0; i < 2000; ++i)
    rows += QByteArray::fromHex("f6f6f6") + QByteArray::number(i) + "Ponsonby";
  // The order matters: the long noise comes just before a single byte, and `rows` returns after
  // shorter payloads. The empty payload still makes a short zlib stream, so its frame is longer
  // than the five bytes of length and flags.
  const QByteArray payloads[] = {rows, QByteArray(600, 'a'), noise, QByteArray("x"), rows.left(777), rows, {}};
  const auto check = [&] {
    for (const QByteArray &payload : payloads) {
      const QByteArray frame = encodeCborFrame(payload, Compression::Always);
      // The ASSERT leaves only this lambda, but it keeps at(4) within the frame.
      ASSERT_GE(frame.size(), 5);
      EXPECT_EQ(quint8(frame.at(4)), kFlagZlib);
      EXPECT_EQ(frame.mid(5), zlibAlone(payload)) << payload.size() << " bytes";
      EXPECT_EQ(qFromBigEndian<quint32>(frame.constData()), quint32(frame.size() - 4));
    }
  };
  check();
  check();  // again, after the largest message
  // A second thread must get the same bytes, whether it has a compressor of its own or shares one.
  // The join comes before `payloads`, which the lambda holds by reference, goes out of scope.
  std::thread other(check);
  other.join();
}

TEST(SyncFrame, FramesArriveInPieces) {
  QCborMap m;
  m.insert(QStringLiteral("id"), 9);
  const QByteArray f = encodeFrame(m) + encodeFrame(m);
  FrameReader r;
  int got = 0;
  // next() is asked after every single byte, so it meets a split inside the length, before the
  // flags and inside the body. A count of exactly 2 means no message came out early or twice.
  for (char c : f) {
    r.append(QByteArray(1, c));
    while (r.next())
      ++got;
  }
  EXPECT_EQ(got, 2);
}

// A chunk frame written straight from a file is the frame of the map {"id", "chunk"}, byte for
// byte, at every boundary of CBOR's length forms; a file shorter than it said gives the bytes read.
TEST(SyncFrame, ChunkFramesFromAFileAreTheMapsFrames) {
  struct Case {
    qint64 id;
    qint64 size;
  };
  // CBOR puts a number up to 23 in its first byte, up to 255 in one more, up to 65535 in two, up
  // to 4294967295 in four and beyond that in eight. The sizes sit on both sides of these steps,
  // and the ids reach the eight-byte form with 5000000000. The largest size must not exceed
  // kChunkBytes, as each case is read in one chunk.
  const Case cases[] = {{1, 1},     {23, 23},       {24, 24},         {255, 255},         {256, 256},
                        {2, 65535}, {70000, 65536}, {7, 1024 * 1024}, {5000000000LL, 300}};
  // One frame refilled case after case, as the server refills it chunk after chunk, gives the
  // same bytes as a fresh one whether the last was larger or smaller.
  QByteArray reused;
  for (const Case &c : cases) {
    // The id shifts the pattern, so bytes left in `reused` by the case before do not pass for this
    // one's.
    QByteArray data(c.size, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
      data[i] = char((i * 131 + c.id) & 0xff);
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    // Starts at a value no read can give, so the check below fails if the call leaves it alone.
    qint64 read = -1;
    const QByteArray frame = encodeChunkFrame(c.id, source, kChunkBytes, read);
    QCborMap expected;
    expected.insert(QStringLiteral("id"), c.id);
    expected.insert(QStringLiteral("chunk"), data);
    EXPECT_EQ(read, c.size) << c.size;
    EXPECT_TRUE(frame == encodeFrame(expected, Compression::Never)) << "id " << c.id << ", " << c.size << " bytes";
    // The encoder reads on from where the source stands, and the first call left it at the end.
    source.seek(0);
    // This overload fills the caller's frame and returns the number of bytes read. Lengths from a
    // larger frame before must not survive in it.
    EXPECT_EQ(encodeChunkFrame(reused, c.id, source, kChunkBytes), c.size);
    EXPECT_TRUE(reused == frame) << "refilled: id " << c.id << ", " << c.size << " bytes";
    FrameReader r;
    r.append(frame);
    const std::optional<QCborMap> back = r.next();
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->value(QStringLiteral("chunk")).toByteArray() == data);
  }
  // Room for fewer bytes than the file holds: the frame takes what fits, the rest comes next.
  QByteArray data(1000, 'x');
  QBuffer source(&data);
  source.open(QIODevice::ReadOnly);
  qint64 read = 0;
  QCborMap first;
  first.insert(QStringLiteral("id"), 3);
  first.insert(QStringLiteral("chunk"), data.left(600));
  EXPECT_TRUE(encodeChunkFrame(3, source, 600, read) == encodeFrame(first, Compression::Never));
  EXPECT_EQ(read, 600);
  // 600 and 400 both take the two-byte length form and the id is the same, so the frames differ by
  // just the 200 bytes of content.
  EXPECT_EQ(encodeChunkFrame(3, source, 600, read).size(), encodeFrame(first, Compression::Never).size() - 200);
  EXPECT_EQ(read, 400);
  // At the end of the source there is no frame at all, rather than one with an empty chunk, which
  // the desk refuses.
  EXPECT_TRUE(encodeChunkFrame(3, source, 600, read).isEmpty());
  EXPECT_EQ(read, 0);
}

// The reader hands out a chunk of the awaited answer where it lies; any other frame (another
// answer's, compressed, with more in its map, too large, empty) is left whole for next().
TEST(SyncFrame, ChunksAreTakenInPlaceOnlyWhenTheyAreTheAwaitedOnes) {
  const QByteArray bytes(3000, 'b');
  auto chunk = [](qint64 id, const QByteArray &data, Compression c = Compression::Never) {
    QCborMap m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("chunk"), data);
    return encodeFrame(m, c);
  };
  QCborMap extra;
  extra.insert(QStringLiteral("id"), 4);
  extra.insert(QStringLiteral("chunk"), bytes);
  extra.insert(QStringLiteral("more"), true);
  struct Case {
    const char *what;
    QByteArray frame;
    // The limit is on the chunk's bytes, not the frame's: 3000 bytes pass under 4096 and fail
    // under 2999.
    qint64 maxBytes;
    bool inPlace;
  };
  const Case cases[] = {
      {"the awaited chunk", chunk(4, bytes), 4096, true},
      {"another answer's chunk", chunk(5, bytes), 4096, false},
      {"a compressed chunk", chunk(4, bytes, Compression::Always), 4096, false},
      {"a map with more in it", encodeFrame(extra, Compression::Never), 4096, false},
      {"a chunk over the limit", chunk(4, bytes), 2999, false},
      {"an empty chunk", chunk(4, QByteArray()), 4096, false},
  };
  for (const Case &c : cases) {
    FrameReader r;
    // All but the last byte comes first, so even the awaited chunk must not be handed out yet, and
    // asking too early must not spoil the bytes already held.
    r.append(c.frame.left(c.frame.size() - 1));
    EXPECT_FALSE(r.nextChunk(4, c.maxBytes).has_value()) << c.what << ": not whole yet";
    r.append(c.frame.right(1));
    // The view owns nothing, so it is used here before the reader is touched again.
    const std::optional<QByteArrayView> view = r.nextChunk(4, c.maxBytes);
    EXPECT_EQ(view.has_value(), c.inPlace) << c.what;
    if (view) {
      EXPECT_TRUE(*view == bytes) << c.what;
      // Taking the chunk uses up its whole frame, header included.
      EXPECT_EQ(r.pending(), 0) << c.what;
    } else {
      // A frame that nextChunk() passes over stays unread, and next() takes even the empty chunk
      // and the one over the limit. Refusing those is up to the caller.
      EXPECT_TRUE(r.next().has_value()) << c.what << ": next() reads it";
    }
  }
}

// Read from a device, the reader takes one frame at a time, up to its end and no further, and
// hands out every message and chunk of a stream in order, whatever the frames' sizes.
TEST(SyncFrame, ReadingFromADeviceTakesOneFrameAtATime) {
  QByteArray big(int(kChunkBytes), Qt::Uninitialized);
  for (qsizetype i = 0; i < big.size(); ++i)
    big[i] = char((i * 13 + i / 509) & 0xff);
  // The size is the total of the three chunks that follow: a full one, one of 3 bytes and a full
  // one again.
  const QCborMap head{{QStringLiteral("id"), 9},
                      {QStringLiteral("kind"), QStringLiteral("bytes")},
                      {QStringLiteral("size"), 2 * big.size() + 3}};
  QByteArray stream = encodeFrame(head);
  // Holds the offset just past each frame, which is where the device must stand after each read.
  QList<qint64> ends{stream.size()};
  for (const QByteArray &part : {big, big.left(3)}) {
    stream += encodeFrame(QCborMap{{QStringLiteral("id"), 9}, {QStringLiteral("chunk"), part}}, Compression::Never);
    ends << stream.size();
  }
  // This chunk is compressed, so it comes out through next() and not nextChunk(), though it
  // belongs to the same answer.
  stream += encodeFrame(QCborMap{{QStringLiteral("id"), 9}, {QStringLiteral("chunk"), big}}, Compression::Always);
  ends << stream.size();
  stream += encodeFrame(QCborMap{{QStringLiteral("id"), 10}, {QStringLiteral("kind"), QStringLiteral("null")}});
  ends << stream.size();
  QBuffer device(&stream);
  device.open(QIODevice::ReadOnly);
  FrameReader r;
  QByteArray chunks;
  QList<qint64> kinds;
  for (int frame = 0; frame < ends.size(); ++frame) {
    const qint64 before = device.pos();
    // The buffer has every byte ready, so one call takes a whole frame. On a device that has less
    // to give, it could need more.
    EXPECT_EQ(r.readFrom(device), ends.at(frame) - before) << "frame " << frame;
    EXPECT_EQ(device.pos(), ends.at(frame)) << "frame " << frame << ": read up to its end only";
    // The order of asking matters: nextChunk() first, and next() only for what it leaves. The
    // bytes are copied at once, before the next readFrom() changes the reader.
    if (const std::optional<QByteArrayView> chunk = r.nextChunk(9, kChunkBytes)) {
      chunks += chunk->toByteArray();
      continue;
    }
    const std::optional<QCborMap> m = r.next();
    ASSERT_TRUE(m.has_value()) << "frame " << frame;
    if (m->contains(QStringLiteral("chunk")))
      chunks += m->value(QStringLiteral("chunk")).toByteArray();
    else
      kinds << m->value(QStringLiteral("id")).toInteger();
    // Nothing of the next frame has been taken, so the device still holds it all.
    EXPECT_EQ(r.pending(), 0);
  }
  EXPECT_EQ(r.readFrom(device), 0);
  EXPECT_TRUE(chunks == big + big.left(3) + big);
  EXPECT_EQ(kinds, (QList<qint64>{9, 10}));
  // A bad length is left for next() to name, read no further.
  QByteArray bad = QByteArray::fromHex("7fffffff00") + QByteArray(64, 'x');
  QBuffer badDevice(&bad);
  badDevice.open(QIODevice::ReadOnly);
  FrameReader b;
  b.readFrom(badDevice);
  // Only the four length bytes are taken. The reader does not wait for, or read towards, the
  // 2147483647 bytes they announce.
  EXPECT_EQ(badDevice.pos(), 4);
  EXPECT_THROW(b.next(), SyncError);
}

// Damaged input of every kind ends in a clear protocol error, never a crash or a hang.
TEST(SyncFrame, DamagedFramesEndInAClearError) {
  const QByteArray map = QCborValue(QCborMap{{QStringLiteral("id"), 1}}).toCbor();
  // Forty MiB of zeros pack into less than 100 KiB, so the frame's own length is within bounds and
  // only a limit on the inflated size can stop it.
  const QByteArray bomb = zlibOf(QByteArray(40 * 1024 * 1024, '\0'));
  ASSERT_LT(bomb.size(), 100 * 1024);
  // `says` is a piece of the error text, matched without regard to case. The TLS bytes read as a
  // length give 0x16030102, 369295618, which is also too large, so they must be recognised before
  // the size is judged. In the cases that are cut short the frame's length fits the cut body, so
  // the reader must refuse them and not wait for more.
  struct Case {
    const char *name;
    QByteArray stream;
    const char *says;
  } cases[] = {
      {"oversize length", QByteArray::fromHex("01000001") + QByteArray(8, 'x'), "over the limit"},
      {"zero length", QByteArray::fromHex("00000000"), "empty frame"},
      {"TLS where a frame was expected", QByteArray::fromHex("160301020000"), "encrypted (TLS) handshake"},
      {"unknown flags", frameOf(QByteArray(1, '\x02') + map), "unknown flags"},
      {"bad CBOR", frameOf(QByteArray(1, '\0') + QByteArray::fromHex("a3ff")), "valid CBOR"},
      {"CBOR cut short", frameOf(QByteArray(1, '\0') + map.left(map.size() - 1)), "valid CBOR"},
      {"not a map", frameOf(QByteArray(1, '\0') + QCborValue(5).toCbor()), "one CBOR map"},
      {"bytes after the map", frameOf(QByteArray(1, '\0') + map + "x"), "after its message"},
      {"no message", frameOf(QByteArray(1, '\0')), "without a message"},
      {"damaged zlib", frameOf(QByteArray(1, '\x01') + "not zlib at all"), "damaged"},
      {"zlib cut short", frameOf(QByteArray(1, '\x01') + zlibOf(map).left(4)), "damaged"},
      {"zlib bomb", frameOf(QByteArray(1, '\x01') + bomb), "inflates to more than"},
      {"bytes after the zlib stream", frameOf(QByteArray(1, '\x01') + zlibOf(map) + "xx"), "after its compressed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString error = readAll(c.stream);
    EXPECT_TRUE(error.contains(QLatin1String(c.says), Qt::CaseInsensitive)) << error.toStdString();
  }
  // A truncated frame is no message yet: the reader waits for the rest.
  int messages = -1;
  // Here the frame itself is short of its length, unlike the cut bodies above. The count going
  // from -1 to 0 shows that the reader ended without an error.
  EXPECT_TRUE(readAll(encodeFrame(QCborMap{{QStringLiteral("id"), 1}}).chopped(2), &messages).isEmpty());
  EXPECT_EQ(messages, 0);
}

TEST(SyncFrame, RandomBytesNeverCrashTheReader) {
  // A fixed seed, so a failing input comes back on the next run.
  QRandomGenerator random(40);
  for (int i = 0; i < 2000; ++i) {
    QByteArray bytes(int(random.bounded(64)), '\0');
    for (char &c : bytes)
      c = char(random.bounded(256));
    // Unframed, four random bytes mostly make a length far too large and the body is never looked
    // at. Every second input gets a true length, so the flags and the body are tried too; an empty
    // one becomes a frame of length zero.
    if (i % 2)  // a plausible length, so the body is what is random
      bytes = frameOf(bytes);
    FrameReader r;
    r.append(bytes);
    try {
      while (r.next()) {
      }
    } catch (const SyncError &e) {
      EXPECT_EQ(e.kind(), SyncErrorKind::Protocol);
      EXPECT_FALSE(e.message().isEmpty());
    }
  }
}

TEST(SyncFrame, PacketsTravelWithTheirTypesAndOrigins) {
  SyncPacket p;
  p.addField(QStringLiteral("Ref"), kivo::db::FieldType::Alpha, 12, QStringLiteral("kivo.Listings.Ref"))
      .addField(QStringLiteral("Beds"), kivo::db::FieldType::Long, 0, QStringLiteral("kivo.Prop.Beds"))
      .addField(QStringLiteral("Price"), kivo::db::FieldType::Number)
      .addField(QStringLiteral("Sold"), kivo::db::FieldType::Logical)
      .addField(QStringLiteral("ListDate"), kivo::db::FieldType::Date)
      .addField(QStringLiteral("Taken"), kivo::db::FieldType::Timestamp)
      .addField(QStringLiteral("Logo"), kivo::db::FieldType::Binary);
  // One value for each field type. The bytes are given with their length, since the leading zero
  // would end a C string.
  p.rows.push_back({QStringLiteral("AB1"), 3, 650000.5, true, QDate(2026, 1, 2),
                    QDateTime(QDate(2026, 1, 2), QTime(10, 11, 12, 13)), QByteArray("\x00\x01", 2)});
  p.rows.push_back({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
  SyncPacket back;
  // The fields must be decoded first: decodeRows() reads each value by the type of its field in
  // `back`.
  decodeFields(encodeFields(p), back);
  // The range is half open: 0 to 2 takes rows 0 and 1.
  decodeRows(encodeRows(p, 0, 2), back);
  ASSERT_EQ(back.fields.size(), 7);
  EXPECT_EQ(back.origins, p.origins);
  EXPECT_EQ(back.fields.at(0).size, 12);
  EXPECT_EQ(back.rows.at(0), p.rows.at(0));
  for (const QVariant &v : back.rows.at(1))
    EXPECT_FALSE(v.isValid());
  // A value of the wrong kind names its field.
  QCborArray rows = encodeRows(p, 0, 1);
  // A copy, so the changed row has to be put into a new array below.
  QCborArray row = rows.at(0).toArray();
  row[1] = QStringLiteral("three");
  try {
    // The row as the one element of the rows: braces around a lone array could copy it instead.
    decodeRows(QCborArray{QCborValue(row)}, back);
    FAIL() << "a text in an integer field was taken";
  } catch (const SyncError &e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("Beds")));
  }
}

TEST(SyncFrame, CutoffTextsAndServerAddresses) {
  // The day comes first, the hour has no leading zero, and noon is 12:00pm. Midnight drops the
  // time altogether and leaves the date alone.
  EXPECT_EQ(cutoffDateTimeText(QDateTime(QDate(2026, 12, 5), QTime(9, 5))), QStringLiteral("05/12/2026 9:05am"));
  EXPECT_EQ(cutoffDateTimeText(QDateTime(QDate(2026, 12, 5), QTime(21, 30))), QStringLiteral("05/12/2026 9:30pm"));
  EXPECT_EQ(cutoffDateTimeText(QDateTime(QDate(2026, 12, 5), QTime(12, 0))), QStringLiteral("05/12/2026 12:00pm"));
  EXPECT_EQ(cutoffDateTimeText(QDateTime(QDate(2026, 12, 5), QTime(0, 0))), QStringLiteral("05/12/2026"));
  EXPECT_EQ(cutoffDateText(QDate(2026, 1, 9)), QStringLiteral("09/01/2026"));
  // Without a port the default 212 is used. Brackets keep the colons of an IPv6 host apart from
  // the one before the port. Port 0, a port that is no number and an empty text are refused, and
  // then host and port are not looked at.
  struct {
    const char *text;
    bool ok;
    const char *host;
    quint16 port;
  } addresses[] = {{"office.example", true, "office.example", 212},
                   {"office.example:2120", true, "office.example", 2120},
                   {"[::1]:300", true, "::1", 300},
                   {"office:0", false, "", 0},
                   {"office:x", false, "", 0},
                   {"", false, "", 0}};
  for (const auto &a : addresses) {
    QString host;
    quint16 port = 0;
    EXPECT_EQ(parseServerAddress(QString::fromLatin1(a.text), host, port), a.ok) << a.text;
    if (a.ok) {
      EXPECT_EQ(host, QString::fromLatin1(a.host));
      EXPECT_EQ(port, a.port);
    }
  }
}
