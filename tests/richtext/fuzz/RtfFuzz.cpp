// libFuzzer target: ReadRtf on arbitrary bytes, under AddressSanitizer and UBSan. Besides memory
// and undefined-behaviour faults (and hangs, through libFuzzer's time-out) it aborts when the
// answer breaks what the reader and writer promise: a refusal says where, and what was read
// writes as rich text that reads back (and, with KIVO_RTF_FUZZ_STRICT=1, writes again to the same
// bytes).
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what, const QByteArray &detail = QByteArray()) {
  std::fprintf(stderr, "The RTF reader broke a promise: %s\n%s\n", what, detail.constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // Pictures and placeholders are drawn with Qt's painter, which needs the application's fonts.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  kivo::RichDocument doc;
  const kivo::RtfReadResult read = kivo::ReadRtf(bytes, doc);
  if (!read.ok) {
    if (read.error.isEmpty() || read.line < 1 || read.column < 1 || read.offset < 0 || read.offset > bytes.size())
      broken("a refusal without a place", read.error.toUtf8());
    return 0;
  }
  const QByteArray written = kivo::WriteRtf(doc);
  kivo::RichDocument again;
  const kivo::RtfReadResult reread = kivo::ReadRtf(written, again);
  if (!reread.ok)
    broken("what was written does not read back", reread.error.toUtf8() + "\n" + written.left(4000));
  // Writing again to the same bytes is checked when hunting differences (KIVO_RTF_FUZZ_STRICT=1):
  // a difference loses no text, and the run in the test suite must not depend on the fuzzer's luck.
  static const bool strict = qEnvironmentVariableIntValue("KIVO_RTF_FUZZ_STRICT") == 1;
  if (strict && kivo::WriteRtf(again) != written)
    broken("what was written does not write again the same", written.left(4000));
  return 0;
}
