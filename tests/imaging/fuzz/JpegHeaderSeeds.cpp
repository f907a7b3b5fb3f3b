// Writes the fuzz target's seed corpus into the folder given: pictures as the system's codec and
// Qt write them (baseline and progressive, with and without a comment), and hand-made marker
// streams for the corners (fill bytes, stand-alone markers, a long segment, cut-off files, bad
// lengths). libFuzzer mutates these instead of starting from nothing.
#include "imaging/JpegCodec.h"
#include "imaging/fuzz/JpegSegments.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

namespace {

// Each channel stays below 256 for sides up to 16, so the colours do not wrap: at x = 15, y = 11
// red is 240, green 176 and blue (15 ^ 11) * 8 = 32.
QImage seedPicture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 16, y * 16, (x ^ y) * 8));
  return image;
}

// A short write counts as a failure just like a file that cannot be opened. The caller gets false
// and goes on with the other seeds.
bool writeSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  // Making "." creates the folder itself with its parents, and succeeds when it is already there.
  if (!dir.mkpath(QStringLiteral(".")))
    return 1;
  namespace seg = JpegSegments;
  // Not valid UTF-8: 0xE9 opens a three-byte sequence but a space follows, and 0x80, 0x93 and 0x94
  // stand without a lead byte.
  const QByteArray latin = seg::bytes({'C', 'a', 'f', 0xE9, ' ', 0x80, ' ', 0x93, 'x', 0x94});

  // The &= does not short-circuit, so one failed seed leaves the rest to be written and still
  // turns the exit code to 1.
  bool ok = true;
  const QByteArray baseline = kivo::EncodeJpeg(seedPicture(16, 12), kivo::JpegOptions{60, false});
  const QByteArray progressive = kivo::EncodeJpeg(seedPicture(16, 12), kivo::JpegOptions{60, true});
  ok &= writeSeed(dir, "baseline.jpg", baseline);
  ok &= writeSeed(dir, "baseline-comment.jpg", seg::withComment(baseline, "42 Quay Street"));
  ok &= writeSeed(dir, "progressive-comment.jpg", seg::withComment(progressive, latin));
  // Each call inserts right after the start marker, so the outer comment lands before the inner
  // one and the stream reads "first", "second".
  ok &= writeSeed(dir, "two-comments.jpg", seg::withComment(seg::withComment(progressive, "second"), "first"));

  QByteArray written;
  QBuffer sink(&written);
  sink.open(QIODevice::WriteOnly);
  QImageWriter writer(&sink, "jpeg");
  writer.setText(QStringLiteral("Description"), QStringLiteral("Harbour view"));
  // When Qt cannot write JPEG here, this seed is left out without failing the run.
  if (writer.write(seedPicture(8, 8)))
    ok &= writeSeed(dir, "qt-description.jpg", written);

  ok &= writeSeed(dir, "fill-bytes.jpg",
                  seg::soi() + seg::bytes({0xFF, 0xFF}) + seg::comment("filled") + seg::bytes({0xFF, 0xFF, 0xFF}) +
                      seg::frame(0xC1, 7, 9) + seg::scan() + seg::eoi());
  ok &= writeSeed(dir, "stand-alone-markers.jpg",
                  seg::soi() + seg::bytes({0xFF, 0xD0, 0xFF, 0x01}) + seg::frame(0xCA, 5, 6) + seg::eoi() +
                      seg::comment("after the end"));
  // The length field is 2000 + 2 = 2002, or 0x07D2, so both of its bytes carry a value.
  ok &= writeSeed(dir, "long-segment.jpg",
                  seg::soi() + seg::segment(0xE1, QByteArray(2000, 'e')) + seg::frame(0xC3, 300, 200) + seg::scan());
  // Length 40 promises 38 bytes of payload, but the data ends after three.
  ok &= writeSeed(dir, "cut-in-comment.jpg", seg::soi() + seg::frame(0xC0, 10, 20) + seg::segment(0xFE, "cut", 40));
  // Seven bytes are the marker, the length, the precision and the height; the stream stops before
  // the width.
  ok &= writeSeed(dir, "cut-in-frame.jpg", seg::soi() + seg::comment("before") + seg::frame(0xC2, 10, 20).left(7));
  // A length counts its own two bytes, so 2 is the smallest that can be right; 0 here and 1 in the
  // next seed fall below it.
  ok &= writeSeed(dir, "length-zero.jpg", seg::soi() + seg::bytes({0xFF, 0xFE, 0x00, 0x00}));
  ok &= writeSeed(dir, "length-one.jpg", seg::soi() + seg::bytes({0xFF, 0xC0, 0x00, 0x01}));
  ok &= writeSeed(dir, "not-a-marker.jpg", seg::soi() + seg::comment("c") + seg::bytes({0x00, 0xFF, 0xD9}));
  ok &= writeSeed(dir, "no-start.jpg", seg::comment("c") + seg::frame(0xC0, 1, 1));
  return ok ? 0 : 1;
}
