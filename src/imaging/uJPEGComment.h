// A JPEG file's comment and picture size, read from its markers without decoding the picture.
//
// The bytes come from outside (photos copied from cameras, disks and downloads), so the reader
// trusts nothing in them: every step consumes at least one byte, no length ever moves it back,
// and a file that ends early stops the reading as its end would, keeping what was read before.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

class QIODevice;

namespace kivo {

// Bytes that are not a JPEG where a marker must be. The message names the file.
class EInvalidJPGFormat : public std::runtime_error {
public:
  explicit EInvalidJPGFormat(const QString &fileName);
};

// The primitives the marker walk reads with, over any open device (a file, a buffer, a pipe).
// Each answers false at the end of the data and then leaves what it was to fill untouched.
class TMyFileStream {
public:
  explicit TMyFileStream(QIODevice &device) : device_(device) {}
  bool Eof() const;
  bool ReadByte(quint8 &value);
  // Big-endian, as every length and size in a JPEG header.
  bool ReadWord(quint16 &value);
  // Exactly `count` bytes, or false (the bytes there were are consumed).
  bool ReadString(qint64 count, QByteArray &value);
  // Moves `count` bytes on; false when the data ends first (it is then at its end).
  bool Skip(qint64 count);

private:
  QIODevice &device_;
};

// Reads the comment (COM segment; a later one replaces an earlier, the text taken as Windows-1252)
// and the width and height (from the frame header of any coding process: baseline, extended,
// progressive, lossless, arithmetic or hierarchical) up to the start of the compressed data.
// The outputs start as 0, 0 and empty. Raises EInvalidJPGFormat, naming `fileName`, when the data
// does not start with the start-of-image marker, when a byte other than 0xFF stands where a
// marker must start, or when a segment's length is below 2 (it counts its own two bytes).
// 0xFF fill bytes before a marker code are skipped. A segment cut short by the end of the data
// sets nothing.
void ReadCommentAndSize(QIODevice &device, const QString &fileName, int &width, int &height, QString &comment);
// The same on a file, opened for reading only. A file that cannot be opened raises EInOutError.
void ReadCommentAndSize(const QString &fileName, int &width, int &height, QString &comment);

}  // namespace kivo
