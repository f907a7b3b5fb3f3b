// A packet's rows written and read straight from their bytes: the same bytes and the same values
// as the CBOR values of the maps they stand for, and every check of those.
#include "sync/SyncDataset.h"
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <gtest/gtest.h>

#include <limits>

using namespace kivo::sync;
using kivo::db::FieldType;

namespace {

// Every type of field, with values at the edges of each CBOR form.
SyncPacket wirePacket() {
  SyncPacket p;
  // The cases further down name fields by their place here (3 is Code, 7 is ListDate, 10 is Logo),
  // so a field added in the middle would shift them. There must also stay fewer than 24.
  p.addField(QStringLiteral("Ref"), FieldType::Alpha, 12, QStringLiteral("kivo.Listings.Ref"))
      .addField(QStringLiteral("Notes"), FieldType::Memo, 0, QStringLiteral("kivo.Listings.Notes"))
      .addField(QStringLiteral("Beds"), FieldType::Short)
      .addField(QStringLiteral("Code"), FieldType::Long)
      .addField(QStringLiteral("Price"), FieldType::Money)
      .addField(QStringLiteral("Area"), FieldType::Number)
      .addField(QStringLiteral("Sold"), FieldType::Logical)
      .addField(QStringLiteral("ListDate"), FieldType::Date)
      .addField(QStringLiteral("OpenAt"), FieldType::Time)
      .addField(QStringLiteral("Taken"), FieldType::Timestamp)
      .addField(QStringLiteral("Logo"), FieldType::Binary);
  const QDate d(2026, 1, 2);
  // An ordinary row, but its text holds characters of two and four UTF-8 bytes: CBOR counts a
  // text's length in bytes, not in characters.
  p.rows.push_back({QStringLiteral("AB1"), QStringLiteral("Sea views, \u00e9t\u00e9 \U0001F3E0"), 3, 0, 650000.5, 1.0,
                    true, d, QTime(9, 5, 0, 7), QDateTime(d, QTime(10, 11, 12, 13)), QByteArray("\x00\x01", 2)});
  // A null text, lengths that need two and four more bytes (300 and 70000), the smallest int, and
  // the years 99 and 1, which must be padded to four digits.
  p.rows.push_back({QString(), QString(QStringLiteral("x")).repeated(300), -1, std::numeric_limits<int>::min(), -2.25,
                    1e300, false, QDate(99, 12, 31), QTime(23, 59, 59, 999), QDateTime(QDate(1, 1, 1), QTime(0, 0)),
                    QByteArray(70000, 'b')});
  // Empty values beside null ones. 23 is the last number that fits in CBOR's first byte and 24 the
  // first that does not; -0.0 must keep its sign.
  p.rows.push_back({QStringLiteral(""), QStringLiteral("A"), 23, 24, 0.0, -0.0, QVariant(), QDate(), QTime(),
                    QDateTime(), QByteArray()});
  // 255 and 256 lie on either side of the step from one byte to two. 65535.0 and 65536.0 are whole
  // numbers held in floating-point fields.
  p.rows.push_back({QVariant(), QVariant(), 255, 256, 65535.0, 65536.0, true, QDate(9999, 12, 31), QTime(0, 0),
                    QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), QVariant()});
  p.rows.push_back({QStringLiteral("short row")});  // the rest of its values null
  p.rows.push_back({QStringLiteral("AB2"), 12345, std::numeric_limits<int>::max(), 65537, 4294967296.0, -1e-300, true,
                    QDate(2026, 2, 28), QTime(12, 0), QDateTime(QDate(2026, 2, 28), QTime(12, 0)),
                    QByteArray(24, 'c')});
  return p;
}

// The reply map as the server's maps encode it.
QCborMap wireReplyMap(qint64 id, const SyncPacket &p, std::size_t from, std::size_t to, bool first, bool more) {
  // QCborMap encodes its keys in the order they were inserted, so this order is part of what is
  // compared: id, kind, fields, rows, more.
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  // Only the first part of a packet says what it is and names its fields; later parts carry just
  // rows.
  if (first) {
    m.insert(QStringLiteral("kind"), QStringLiteral("packet"));
    m.insert(QStringLiteral("fields"), encodeFields(p));
  }
  m.insert(QStringLiteral("rows"), encodeRows(p, from, to));
  m.insert(QStringLiteral("more"), more);
  return m;
}

// The rows of `rows` read both ways: the same values, or the same failure (its text).
void expectRowsReadAlike(const SyncPacket &fields, const QByteArray &rows, const char *what) {
  // Takes the field types from `fields` and decodes the same bytes twice, once through QCborValue
  // and once directly. It does not say whether the input should be taken or refused, only that
  // both ways agree.
  SCOPED_TRACE(what);
  SyncPacket fromValues = fields, fromBytes = fields;
  fromValues.rows.clear();
  fromBytes.rows.clear();
  QString valuesError, bytesError;
  try {
    decodeRows(QCborValue::fromCbor(rows).toArray(), fromValues);
  } catch (const SyncError &e) {
    valuesError = e.message();
  }
  try {
    decodeRows(QByteArrayView(rows), fromBytes);
  } catch (const SyncError &e) {
    EXPECT_EQ(e.kind(), SyncErrorKind::Protocol);
    bytesError = e.message();
  }
  // Both texts are empty when both ways succeed, so this also catches input that one takes and the
  // other refuses.
  EXPECT_EQ(bytesError, valuesError);
  // After a failure too, both must have kept the same number of rows.
  ASSERT_EQ(fromBytes.rows.size(), fromValues.rows.size());
  for (std::size_t r = 0; r < fromBytes.rows.size(); ++r)
    for (int i = 0; i < fromValues.rows[r].size(); ++i) {
      const QVariant &a = fromBytes.rows[r].value(i), &b = fromValues.rows[r].value(i);
      // The types are compared as well, because QVariant can call an int and a double of the same
      // value equal.
      EXPECT_EQ(a.typeId(), b.typeId()) << "row " << r << " field " << i;
      EXPECT_EQ(a, b) << "row " << r << " field " << i;
    }
}

}  // namespace

TEST(SyncPacketWire, RepliesWrittenFromRowsAreTheMapsBytes) {
  const SyncPacket p = wirePacket();
  const std::size_t n = p.rows.size();
  // The first part of a packet, its last part, a whole packet in one, and a part with no rows,
  // whose array must still be written.
  for (const auto &[from, to, first, more] : {std::tuple<std::size_t, std::size_t, bool, bool>{0, 3, true, true},
                                              {3, n, false, false},
                                              {0, n, true, false},
                                              {2, 2, false, true}}) {
    SCOPED_TRACE(testing::Message() << "rows " << from << " to " << to);
    // The id 70000 needs CBOR's four-byte form, so the hand-written id is tested beyond the short
    // forms.
    const QCborMap map = wireReplyMap(70000, p, from, to, first, more);
    const QByteArray cbor = packetReplyCbor(70000, p, from, to, first, more);
    // Hex makes a difference readable when this fails.
    EXPECT_EQ(cbor.toHex(), map.toCborValue().toCbor().toHex());
    // Left to choose, both encoders must also come to the same decision on compression.
    EXPECT_EQ(encodeCborFrame(cbor), encodeFrame(map));
    EXPECT_EQ(encodeCborFrame(cbor, Compression::Never), encodeFrame(map, Compression::Never));
  }
}

TEST(SyncPacketWire, RowsReadFromTheirBytesAsFromTheirValues) {
  // What a packet carries (a date that is no date goes as empty text, which reads as none).
  SyncPacket p = wirePacket();
  // An invalid date, time or timestamp is turned into a plain null before encoding.
  for (QVariantList &row : p.rows)
    for (QVariant &v : row)
      if ((v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
          (v.typeId() == QMetaType::QTime && !v.toTime().isValid()) ||
          (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid()))
        v = QVariant();
  // Keeps the field types and drops the rows; the decoders below start from copies of it.
  SyncPacket fields = p;
  fields.rows.clear();
  const QByteArray whole = QCborValue(encodeRows(p, 0, p.rows.size())).toCbor();
  expectRowsReadAlike(fields, whole, "every type");
  {
    SyncPacket back = fields;
    decodeRows(QByteArrayView(whole), back);
    ASSERT_EQ(back.rows.size(), p.rows.size());
    // Rows 0 and 5 have a real value in every field, so this check does not depend on how nulls or
    // a short row come back.
    EXPECT_EQ(back.rows.at(0), p.rows.at(0));
    EXPECT_EQ(back.rows.at(5), p.rows.at(5));
  }

  // Rows in other forms than the writer's: each read as the values read it.
  // One row of nulls but for `value` (its CBOR) in `field`.
  const auto rowOf = [&](int field, const QByteArray &value) {
    // 81 is an array of one row. 0x80 with the count in its low bits starts the row itself, 8b for
    // these 11 fields, and f6 is a null.
    QByteArray row = QByteArray::fromHex("81") + char(0x80 | fields.fields.size());
    for (int i = 0; i < fields.fields.size(); ++i)
      row += i == field ? value : QByteArray::fromHex("f6");
    return row;
  };
  // From 24 on, the count no longer fits in the array's first byte and rowOf() would build
  // something else.
  ASSERT_LT(fields.fields.size(), 24);
  struct Case {
    const char *name;
    // The place of the field in wirePacket(), counted from 0.
    int field;
    // A CBOR negative is -1 minus the number written: 3a7fffffff is -2147483648, the smallest int,
    // and 3a80000000 is one below it. 3b7fffffffffffffff is just the smallest 64-bit integer, and
    // 3bffffffffffffffff lies past it. fa3fc00000 and f93e00 are both 1.5, in four bytes and in
    // two.
    QByteArray value;
  } cases[] = {
      {"a whole number for a money field", 4, QCborValue(-7).toCbor()},
      {"a large negative number for a number field", 5, QByteArray::fromHex("3b7fffffffffffffff")},
      {"a negative number past 64 bits for a number field", 5, QByteArray::fromHex("3bffffffffffffffff")},
      {"a float for a number field", 5, QByteArray::fromHex("fa3fc00000")},
      {"a half float for a number field", 5, QByteArray::fromHex("f93e00")},
      {"a float for a whole-number field", 3, QByteArray::fromHex("fa3fc00000")},
      {"the smallest whole number", 3, QByteArray::fromHex("3a7fffffff")},
      {"one below the smallest whole number", 3, QByteArray::fromHex("3a80000000")},
      {"a simple value of two bytes", 6, QByteArray::fromHex("f820")},
      {"a number too large for a whole-number field", 3, QCborValue(qint64(1) << 40).toCbor()},
      {"text in a whole-number field", 3, QCborValue(QStringLiteral("three")).toCbor()},
      {"a number in a text field", 0, QCborValue(5).toCbor()},
      {"bytes in a text field", 0, QCborValue(QByteArray("AB")).toCbor()},
      {"text in a flag field", 6, QCborValue(QStringLiteral("true")).toCbor()},
      {"undefined in a flag field", 6, QCborValue(QCborValue::Undefined).toCbor()},
      {"a tagged text", 0, QCborValue(QCborTag(32), QStringLiteral("AB1")).toCbor()},
      {"a date without leading zeros", 7, QCborValue(QStringLiteral("2026-1-2")).toCbor()},
      {"a date that does not exist", 7, QCborValue(QStringLiteral("2026-02-30")).toCbor()},
      {"a date with letters", 7, QCborValue(QStringLiteral("2026-0a-02")).toCbor()},
      {"a time without milliseconds", 8, QCborValue(QStringLiteral("09:05:00")).toCbor()},
      {"a time past midnight", 8, QCborValue(QStringLiteral("24:00:00.000")).toCbor()},
      {"a date and time without milliseconds", 9, QCborValue(QStringLiteral("2026-01-02T10:11:12")).toCbor()},
      {"a date and time with a blank", 9, QCborValue(QStringLiteral("2026-01-02 10:11:12.013")).toCbor()},
      {"text beyond US-ASCII in a date field", 7, QCborValue(QStringLiteral("2026-01-0\u0662")).toCbor()},
      {"text in a bytes field", 10, QCborValue(QStringLiteral("AB")).toCbor()},
  };
  for (const Case &c : cases)
    expectRowsReadAlike(fields, rowOf(c.field, c.value), c.name);

  // Forms of indefinite length: a row, a text, and the array of rows itself.
  QByteArray row = QByteArray::fromHex("9f");
  // The text comes in pieces: 7f opens it, 62 4142 is "AB", 61 3c is "<" and ff closes it, so it
  // must read as "AB<". The other fields are nulls.
  for (int i = 0; i < fields.fields.size(); ++i)
    row += i == 0 ? QByteArray::fromHex("7f624142613cff") : QByteArray::fromHex("f6");
  row += QByteArray::fromHex("ff");
  expectRowsReadAlike(fields, QByteArray::fromHex("81") + row, "indefinite row and text");
  // Now the outer array is open-ended too and holds two rows, so the reader must tell a row's
  // closing ff from the array's own.
  expectRowsReadAlike(fields, QByteArray::fromHex("9f") + row + row + QByteArray::fromHex("ff"), "indefinite rows");
  // A row of too few or too many values.
  expectRowsReadAlike(fields, QCborValue(QCborArray{QCborValue(QCborArray{QStringLiteral("AB")})}).toCbor(),
                      "one value");
  // Here the text stands where a whole row should be.
  expectRowsReadAlike(fields, QCborValue(QCborArray{QStringLiteral("AB")}).toCbor(), "a row that is no array");

  // Bytes that do not read fail with the row they are in, never crash or read past the end.
  for (const qsizetype cut : {qsizetype(1), qsizetype(5), whole.size() / 2, whole.size() - 1}) {
    SyncPacket back = fields;
    back.rows.clear();
    try {
      // A cut at 1 leaves little more than the array's header, and one at size - 1 lacks a single
      // byte. The temporary lives until the call returns, so the view stays good.
      decodeRows(QByteArrayView(whole.left(cut)), back);
      ADD_FAILURE() << "rows cut at " << cut << " were taken";
    } catch (const SyncError &e) {
      EXPECT_EQ(e.kind(), SyncErrorKind::Protocol);
      EXPECT_TRUE(e.message().contains(QLatin1String("damaged"))) << e.message().toStdString();
    }
  }
  SyncPacket back = fields;
  back.rows.clear();
  // 62 announces two bytes of text. c3 opens a two-byte UTF-8 character, but 28 cannot continue
  // it.
  const QByteArray badUtf8 = rowOf(0, QByteArray::fromHex("62c328"));
  EXPECT_THROW(decodeRows(QByteArrayView(badUtf8), back), SyncError) << "text that is not UTF-8";
  // A zero byte is a CBOR number in its own right, so it must be refused for being extra, not for
  // being unreadable.
  const QByteArray longer = whole + QByteArray(1, '\0');
  EXPECT_THROW(decodeRows(QByteArrayView(longer), back), SyncError) << "bytes after the rows";
}

TEST(SyncPacketWire, TheReaderHoldsAPacketsRowsApartFromItsMessage) {
  const SyncPacket p = wirePacket();
  const QCborMap map = wireReplyMap(9, p, 0, p.rows.size(), true, false);
  QCborMap notRows = map;
  notRows.insert(QStringLiteral("rows"), QStringLiteral("none"));
  FrameReader r;
  // The same reply with the compression left to the encoder and then plain, one whose rows are a
  // text, and the reply again for a next() without a place for the rows.
  r.append(encodeFrame(map) + encodeFrame(map, Compression::Never) + encodeFrame(notRows) + encodeFrame(map));
  for (int i = 0; i < 2; ++i) {
    QByteArray rows;
    const std::optional<QCborMap> m = r.next(&rows);
    ASSERT_TRUE(m.has_value());
    QCborMap rest = map;
    // The message handed out is the reply without its "rows" key; every other key stays, in its
    // order.
    rest.remove(QStringLiteral("rows"));
    EXPECT_EQ(*m, rest);
    // The rows come as the untouched CBOR of the whole array, header included, which is what
    // decodeRows() takes as bytes.
    EXPECT_EQ(rows, QCborValue(map.value(QStringLiteral("rows"))).toCbor());
  }
  // Starts with old content to show that next() empties it when a message has no rows to set
  // apart, so a caller may use one buffer again and again.
  QByteArray rows = "left from before";
  EXPECT_EQ(*r.next(&rows), notRows) << "rows that are no array stay in the message";
  EXPECT_TRUE(rows.isEmpty());
  EXPECT_EQ(*r.next(), map) << "without a place for them, the rows are in the message";
  // The frame's checks hold: a map followed by other bytes is refused.
  FrameReader bad;
  // The length counts the extra byte, so the frame is whole and only its content is wrong.
  const QByteArray body = QByteArray(1, '\0') + map.toCborValue().toCbor() + "x";
  QByteArray frame(4, '\0');
  frame[0] = char(body.size() >> 24);
  frame[1] = char(body.size() >> 16);
  frame[2] = char(body.size() >> 8);
  frame[3] = char(body.size());
  bad.append(frame + body);
  try {
    // Asked with a place for the rows, since this way of reading must make the same check as the
    // plain one.
    bad.next(&rows);
    FAIL() << "bytes after the message were taken";
  } catch (const SyncError &e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("after its message"))) << e.message().toStdString();
  }
}

// A packet's rows go into the dataset as posts would store them, replacing the last packet's.
TEST(SyncPacketWire, APacketsRowsAreStoredByTheirFieldsRules) {
  // Starts with a field and a record of its own and is closed again, so assignPacket() has
  // something to replace and must open the dataset itself.
  SyncDataset ds;
  ds.addField(QStringLiteral("Old"), FieldType::Long);
  ds.open();
  ds.append();
  ds.fieldByName(QStringLiteral("Old")).setAsInteger(1);
  ds.post();
  ds.close();
  SyncPacket p;
  p.addField(QStringLiteral("Ref"), FieldType::Alpha, 4, QStringLiteral("kivo.Listings.Ref"))
      .addField(QStringLiteral("Beds"), FieldType::Short)
      .addField(QStringLiteral("Listed"), FieldType::Timestamp);
  // Ref is 4 wide, so "AB1234" is to be stored as "AB12".
  p.rows.push_back({QStringLiteral("AB1234"), 3, QDateTime(QDate(2026, 1, 2), QTime(9, 0))});
  // A plain date in a timestamp field becomes midnight of that day.
  p.rows.push_back({QStringLiteral(""), QVariant(), QDate(2026, 1, 3)});
  // A short row: the values it lacks are stored as nulls.
  p.rows.push_back({QStringLiteral("CD")});
  ds.assignPacket(p);
  ASSERT_TRUE(ds.isActive());
  EXPECT_FALSE(ds.hasField(QStringLiteral("Old")));
  ASSERT_EQ(ds.recordCount(), 3);
  EXPECT_EQ(ds.fieldByName(QStringLiteral("Ref")).asString(), QStringLiteral("AB12")) << "cut to its width";
  // Read without calling first(): after assignPacket() the dataset stands on the first row.
  EXPECT_EQ(ds.fieldByName(QStringLiteral("Beds")).asInteger(), 3);
  ds.next();
  EXPECT_TRUE(ds.fieldByName(QStringLiteral("Ref")).isNull()) << "empty text is stored as null";
  EXPECT_EQ(ds.fieldByName(QStringLiteral("Listed")).asDateTime(), QDateTime(QDate(2026, 1, 3), QTime(0, 0)));
  ds.next();
  EXPECT_EQ(ds.fieldByName(QStringLiteral("Ref")).asString(), QStringLiteral("CD"));
  EXPECT_TRUE(ds.fieldByName(QStringLiteral("Listed")).isNull());
  // The origin is found by the field's name without regard to case.
  EXPECT_EQ(ds.origin(QStringLiteral("ref")), QStringLiteral("kivo.Listings.Ref"));
  // The packet the caller holds is left as it was; a value a field cannot take is refused.
  EXPECT_EQ(p.rows.at(0).at(0).toString(), QStringLiteral("AB1234"));
  // 70000 is too large for the Short field. The kind of exception is left open.
  p.rows.push_back({QStringLiteral("EF"), 70000});
  EXPECT_ANY_THROW(ds.assignPacket(p));
  // Rows appended after a packet follow its rows.
  p.rows.pop_back();
  ds.assignPacket(p);
  ds.append();
  ds.fieldByName(QStringLiteral("Ref")).setAsString(QStringLiteral("GH"));
  ds.post();
  EXPECT_EQ(ds.recordCount(), 4);
  QStringList refs;
  for (ds.first(); !ds.eof(); ds.next())
    refs << ds.fieldByName(QStringLiteral("Ref")).asString();
  // The null in the second row reads as an empty text, and the appended record comes last.
  EXPECT_EQ(refs, (QStringList{QStringLiteral("AB12"), QString(), QStringLiteral("CD"), QStringLiteral("GH")}));
}
