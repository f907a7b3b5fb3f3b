// The JPEG marker walk: see uJPEGComment.h. Marker layout as the JPEG standard (ITU T.81) and
// JFIF give it: 0xFF, any number of 0xFF fill bytes, the marker code, then for every marker but
// the stand-alone ones a big-endian length that counts itself, and the segment's bytes.
#include "imaging/uJPEGComment.h"

#include "common/IniFile.h"
#include "common/Useful.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <utility>

namespace kivo {

namespace uJPEGComment {

constexpr quint8 kMarkerStart = 0xFF;
constexpr quint8 kSOI = 0xD8;
constexpr quint8 kEOI = 0xD9;
constexpr quint8 kSOS = 0xDA;
constexpr quint8 kCOM = 0xFE;
constexpr quint8 kTEM = 0x01;

// The frame headers (SOF0-SOF3, SOF5-SOF7, SOF9-SOF11, SOF13-SOF15): one per coding process, all
// laid out alike. 0xC4 (DHT), 0xC8 (reserved) and 0xCC (DAC) share the range but are not frames.
bool isFrameHeader(quint8 code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

// Markers without a length: restart markers and TEM (SOI and EOI are dealt with apart).
bool isStandAlone(quint8 code) { return code == kTEM || (code >= 0xD0 && code <= 0xD7); }

quint16 bigEndian16(const QByteArray &bytes, qsizetype at) {
  return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]));
}

}  // namespace uJPEGComment

EInvalidJPGFormat::EInvalidJPGFormat(const QString &fileName)
    : std::runtime_error(
          QStringLiteral("%1 is not a valid JPG file, or unknown JPG format").arg(fileName).toStdString()) {}

bool TMyFileStream::Eof() const { return device_.atEnd(); }

bool TMyFileStream::ReadByte(quint8 &value) {
  char c = 0;
  if (!device_.getChar(&c))
    return false;
  value = static_cast<quint8>(c);
  return true;
}

bool TMyFileStream::ReadWord(quint16 &value) {
  QByteArray bytes;
  if (!ReadString(2, bytes))
    return false;
  value = uJPEGComment::bigEndian16(bytes, 0);
  return true;
}

bool TMyFileStream::ReadString(qint64 count, QByteArray &value) {
  if (count <= 0) {
    value.clear();
    return count == 0;
  }
  // A pipe or socket may hand over less than asked while more is coming: read until the count is
  // reached or the device gives nothing more.
  QByteArray bytes(count, Qt::Uninitialized);
  qint64 have = 0;
  while (have < count) {
    const qint64 got = device_.read(bytes.data() + have, count - have);
    if (got <= 0)
      return false;
    have += got;
  }
  value = std::move(bytes);
  return true;
}

bool TMyFileStream::Skip(qint64 count) {
  if (count <= 0)
    return count == 0;
  if (!device_.isSequential()) {
    // A seek past the end succeeds on a file; the end is where the data stops, not beyond.
    const qint64 target = device_.pos() + count;
    if (target > device_.size()) {
      device_.seek(device_.size());
      return false;
    }
    return device_.seek(target);
  }
  char chunk[4096];
  while (count > 0) {
    const qint64 got = device_.read(chunk, std::min<qint64>(count, sizeof chunk));
    if (got <= 0)
      return false;
    count -= got;
  }
  return true;
}

void ReadCommentAndSize(QIODevice &device, const QString &fileName, int &width, int &height, QString &comment) {
  using namespace uJPEGComment;
  width = 0;
  height = 0;
  comment.clear();
  TMyFileStream stream(device);

  quint8 first = 0, second = 0;
  if (!stream.ReadByte(first) || !stream.ReadByte(second) || first != kMarkerStart || second != kSOI)
    throw EInvalidJPGFormat(fileName);

  // Each turn consumes at least the marker's two bytes and never moves back, so the walk ends at
  // the data's end at the latest.
  for (;;) {
    quint8 start = 0;
    if (!stream.ReadByte(start))
      return;
    if (start != kMarkerStart)
      throw EInvalidJPGFormat(fileName);
    quint8 code = kMarkerStart;
    while (code == kMarkerStart) {
      if (!stream.ReadByte(code))
        return;
    }
    if (code == kEOI)
      return;
    if (isStandAlone(code))
      continue;

    quint16 length = 0;
    if (!stream.ReadWord(length))
      return;
    if (length < 2)
      throw EInvalidJPGFormat(fileName);
    const qint64 body = length - 2;

    if (code == kCOM) {
      QByteArray text;
      if (!stream.ReadString(body, text))
        return;
      comment = decodeWindows1252(text);
    } else if (isFrameHeader(code) && length > 8) {
      // Sample precision (1 byte), number of lines, samples per line, then the components (a
      // shorter segment cannot hold a frame and is passed over).
      QByteArray frame;
      if (!stream.ReadString(body, frame))
        return;
      height = bigEndian16(frame, 1);
      width = bigEndian16(frame, 3);
    } else if (!stream.Skip(body)) {
      return;
    }
    if (code == kSOS)
      return;
  }
}

void ReadCommentAndSize(const QString &fileName, int &width, int &height, QString &comment) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()).toStdString());
  ReadCommentAndSize(file, fileName, width, height, comment);
}

}  // namespace kivo
