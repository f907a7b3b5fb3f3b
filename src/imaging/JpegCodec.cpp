// JPEG decoding and encoding straight through libjpeg-turbo, with decode-time scaling.
#include "imaging/JpegCodec.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace kivo {

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return. We jump back to the
// setjmp in the calling function; everything that function must still see after the jump lives in
// a heap-held state object (never in a local modified after setjmp), and no C++ object with a
// destructor is ever skipped by the jump.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void onJpegError(j_common_ptr cinfo) {
  auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (a file cut short, extraneous bytes) are not worth a message: the picture decodes.
extern "C" void onJpegMessage(j_common_ptr, int) {}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kArgbSpace = JCS_EXT_BGRA;  // QImage::Format_RGB32 in memory: B G R A
#else
constexpr J_COLOR_SPACE kArgbSpace = JCS_EXT_ARGB;
#endif

struct DecodeState {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  bool created = false;
  QImage image;
  std::unique_ptr<JSAMPLE[]> cmykRow;
  ~DecodeState() {
    if (created)
      jpeg_destroy_decompress(&cinfo);
  }
};

struct EncodeState {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  bool created = false;
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  ~EncodeState() {
    if (created)
      jpeg_destroy_compress(&cinfo);
    std::free(buffer);  // allocated by libjpeg's memory destination
  }
};

void installErrorManager(ErrorManager &err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = onJpegError;
  err.pub.emit_message = onJpegMessage;
  err.message[0] = '\0';
}

// Adobe writes CMYK JPEGs inverted; both kinds convert the same way once inverted back.
void cmykRowToRgb32(const JSAMPLE *in, QRgb *out, int width, bool inverted) {
  for (int x = 0; x < width; ++x, in += 4) {
    int c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
  }
}

int validScale(int scale) { return (scale == 2 || scale == 4 || scale == 8) ? scale : 1; }

}  // namespace

int JpegScaleForRatio(double ratio) {
  if (!std::isfinite(ratio) || ratio <= 2.0)
    return 1;
  if (ratio <= 4.0)
    return 2;
  if (ratio > 8.0)
    return 8;
  return 4;
}

bool ReadJpegSize(const QByteArray &data, QSize &size) {
  if (data.isEmpty())
    return false;
  auto st = std::make_unique<DecodeState>();
  installErrorManager(st->err);
  st->cinfo.err = &st->err.pub;
  if (setjmp(st->err.jump))
    return false;
  jpeg_create_decompress(&st->cinfo);
  st->created = true;
  jpeg_mem_src(&st->cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&st->cinfo, TRUE);
  size = QSize(static_cast<int>(st->cinfo.image_width), static_cast<int>(st->cinfo.image_height));
  return true;
}

QImage DecodeJpeg(const QByteArray &data, int scale, QSize *fullSize) {
  if (data.isEmpty())
    throw EImageError("The picture holds no data.");
  auto st = std::make_unique<DecodeState>();
  installErrorManager(st->err);
  st->cinfo.err = &st->err.pub;
  if (setjmp(st->err.jump))
    throw EImageError(std::string("The picture is not a readable JPEG: ") + st->err.message);

  jpeg_create_decompress(&st->cinfo);
  st->created = true;
  jpeg_mem_src(&st->cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&st->cinfo, TRUE);
  if (fullSize)
    *fullSize = QSize(static_cast<int>(st->cinfo.image_width), static_cast<int>(st->cinfo.image_height));

  const bool cmyk = st->cinfo.jpeg_color_space == JCS_CMYK || st->cinfo.jpeg_color_space == JCS_YCCK;
  st->cinfo.out_color_space = cmyk ? JCS_CMYK : kArgbSpace;
  st->cinfo.scale_num = 1;
  st->cinfo.scale_denom = static_cast<unsigned int>(validScale(scale));
  jpeg_start_decompress(&st->cinfo);

  const int w = static_cast<int>(st->cinfo.output_width);
  const int h = static_cast<int>(st->cinfo.output_height);
  st->image = QImage(w, h, QImage::Format_RGB32);
  if (st->image.isNull()) {
    jpeg_abort_decompress(&st->cinfo);
    throw EImageError("The picture is too large to decode.");
  }
  if (cmyk)
    st->cmykRow.reset(new JSAMPLE[static_cast<size_t>(w) * 4]);
  // Adobe's APP14 marker announces the inverted CMYK that Photoshop writes.
  const bool inverted = st->cinfo.saw_Adobe_marker;
  while (st->cinfo.output_scanline < st->cinfo.output_height) {
    const int y = static_cast<int>(st->cinfo.output_scanline);
    if (cmyk) {
      JSAMPROW row = st->cmykRow.get();
      jpeg_read_scanlines(&st->cinfo, &row, 1);
      cmykRowToRgb32(row, reinterpret_cast<QRgb *>(st->image.scanLine(y)), w, inverted);
    } else {
      JSAMPROW row = st->image.scanLine(y);
      jpeg_read_scanlines(&st->cinfo, &row, 1);
    }
  }
  jpeg_finish_decompress(&st->cinfo);
  return std::move(st->image);
}

QImage DecodeJpegFile(const QString &fileName, int scale, QSize *fullSize) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EImageError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  const QByteArray data = file.readAll();
  try {
    return DecodeJpeg(data, scale, fullSize);
  } catch (const EImageError &e) {
    throw EImageError(QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())).toStdString());
  }
}

QByteArray EncodeJpeg(const QImage &image, const JpegOptions &options) {
  if (image.isNull())
    throw EImageError("There is no picture to save.");
  // RGB32 keeps its unused alpha byte at 0xFF, and libjpeg reads the pixels in place.
  const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  auto st = std::make_unique<EncodeState>();
  installErrorManager(st->err);
  st->cinfo.err = &st->err.pub;
  if (setjmp(st->err.jump))
    throw EImageError(std::string("The picture could not be encoded: ") + st->err.message);

  jpeg_create_compress(&st->cinfo);
  st->created = true;
  jpeg_mem_dest(&st->cinfo, &st->buffer, &st->size);
  st->cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
  st->cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
  st->cinfo.input_components = 4;
  st->cinfo.in_color_space = kArgbSpace;
  jpeg_set_defaults(&st->cinfo);
  jpeg_set_quality(&st->cinfo, qBound(1, options.quality, 100), TRUE);
  if (options.progressive)
    jpeg_simple_progression(&st->cinfo);
  jpeg_start_compress(&st->cinfo, TRUE);
  while (st->cinfo.next_scanline < st->cinfo.image_height) {
    // libjpeg does not write through the row pointer; the cast only satisfies its C signature.
    JSAMPROW row = const_cast<JSAMPLE *>(rgb.constScanLine(static_cast<int>(st->cinfo.next_scanline)));
    jpeg_write_scanlines(&st->cinfo, &row, 1);
  }
  jpeg_finish_compress(&st->cinfo);
  return QByteArray(reinterpret_cast<const char *>(st->buffer), static_cast<qsizetype>(st->size));
}

void WriteFileAtomically(const QString &fileName, const QByteArray &bytes) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EImageError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}

}  // namespace kivo
