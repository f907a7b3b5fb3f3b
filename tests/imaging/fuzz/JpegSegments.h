// Hand-made JPEG marker streams, and a device that hands bytes over like a pipe: what the header
// reader's tests and its fuzz target share. Header only, Qt Core only, so both builds can take it.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace JpegSegments {

inline QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values)
    out.append(static_cast<char>(v));
  return out;
}

inline QByteArray soi() { return bytes({0xFF, 0xD8}); }
inline QByteArray eoi() { return bytes({0xFF, 0xD9}); }

// A segment with a length that counts itself; `length` (when not -1) overrides the true one.
inline QByteArray segment(int code, const QByteArray &payload, int length = -1) {
  const int n = length < 0 ? int(payload.size()) + 2 : length;
  return bytes({0xFF, code, (n >> 8) & 0xFF, n & 0xFF}) + payload;
}

inline QByteArray comment(const QByteArray &text) { return segment(0xFE, text); }

// A one-component frame header of the given kind (0xC0 baseline, 0xC2 progressive, ...).
inline QByteArray frame(int code, int width, int height) {
  return segment(code,
                 bytes({8, (height >> 8) & 0xFF, height & 0xFF, (width >> 8) & 0xFF, width & 0xFF, 1, 1, 0x11, 0}));
}

// A scan header followed by a few bytes of entropy-coded data (a stuffed 0xFF 0x00 among them).
inline QByteArray scan() { return segment(0xDA, bytes({1, 1, 0, 0, 63, 0})) + bytes({0x12, 0xFF, 0x00, 0x34}); }

// A JFIF APP0 segment as the usual writers put first.
inline QByteArray jfif() { return segment(0xE0, QByteArray("JFIF\0", 5) + bytes({1, 1, 0, 0, 1, 0, 1, 0, 0})); }

// The picture `jpeg` with a comment segment right after its start-of-image marker.
inline QByteArray withComment(const QByteArray &jpeg, const QByteArray &text) {
  return jpeg.left(2) + comment(text) + jpeg.mid(2);
}

// Bytes that arrive like a pipe's: no seeking, and at most three bytes per read, so the reader
// must neither seek nor take a short read for the end.
class TrickleDevice : public QIODevice {
public:
  explicit TrickleDevice(const QByteArray &data) : data_(data) {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return data_.size() - at_ + QIODevice::bytesAvailable(); }

protected:
  qint64 readData(char *out, qint64 max) override {
    const qint64 n = std::min<qint64>({max, 3, data_.size() - at_});
    std::memcpy(out, data_.constData() + at_, static_cast<size_t>(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QByteArray data_;
  qint64 at_ = 0;
};

}  // namespace JpegSegments
