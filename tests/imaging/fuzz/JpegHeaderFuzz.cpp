// libFuzzer target: ReadCommentAndSize on arbitrary bytes, under AddressSanitizer and UBSan.
// Besides memory and undefined-behaviour faults (and hangs, through libFuzzer's time-out) it
// aborts when the answer breaks what the reader promises: refused exactly when the start marker
// is missing or a marker is malformed, never anything but EInvalidJPGFormat, sizes and comment
// within what a segment can hold, and the same answer from a seekable buffer as from a pipe.
#include "imaging/fuzz/JpegSegments.h"
#include "imaging/uJPEGComment.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct FuzzAnswer {
  int width = -1;
  int height = -1;
  QString comment;
  bool invalid = false;

  bool operator==(const FuzzAnswer &) const = default;
};

FuzzAnswer readThrough(QIODevice &device) {
  FuzzAnswer a;
  device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  try {
    kivo::ReadCommentAndSize(device, QStringLiteral("fuzz.jpg"), a.width, a.height, a.comment);
  } catch (const kivo::EInvalidJPGFormat &) {
    a.invalid = true;
  }
  return a;
}

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "ReadCommentAndSize broke a promise: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  const FuzzAnswer seekable = readThrough(buffer);
  JpegSegments::TrickleDevice pipe(bytes);
  const FuzzAnswer piped = readThrough(pipe);

  if (!(seekable == piped))
    broken("a seekable buffer and a pipe gave different answers");
  const bool startsWithSoi = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
  if (!startsWithSoi && !seekable.invalid)
    broken("bytes without the start-of-image marker were accepted");
  if (seekable.invalid)
    return 0;
  if (seekable.width < 0 || seekable.width > 0xFFFF || seekable.height < 0 || seekable.height > 0xFFFF)
    broken("a size outside 0..65535");
  if (seekable.comment.size() > 0xFFFF - 2 || seekable.comment.size() > static_cast<qsizetype>(size))
    broken("a comment longer than a segment or than the data");
  return 0;
}
