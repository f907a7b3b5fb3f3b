// Pictures Qt reads itself are read by its own readers, without loading an image-format plugin:
// with no format named, Qt loads and asks every plugin (SVG, GIF, icons, JPEG...) before them.
#include "imaging/IProcessing.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <zlib.h>

using namespace kivo;

namespace {

// A 24-bit bottom-up BMP of the picture, written by hand: Qt's writers load the plugins too.
QByteArray bmpOf(const QImage &picture) {
  const int w = picture.width();
  const int h = picture.height();
  const int stride = (w * 3 + 3) & ~3;
  QByteArray pixels;
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row;
    for (int x = 0; x < w; ++x) {
      const QColor c = picture.pixelColor(x, y);
      row += char(c.blue());
      row += char(c.green());
      row += char(c.red());
    }
    row.append(stride - row.size(), '\0');
    pixels += row;
  }
  QByteArray out;
  QDataStream stream(&out, QIODevice::WriteOnly);
  stream.setByteOrder(QDataStream::LittleEndian);
  stream.writeRawData("BM", 2);
  stream << quint32(54 + pixels.size()) << quint32(0) << quint32(54);
  stream << quint32(40) << qint32(w) << qint32(h) << quint16(1) << quint16(24) << quint32(0) << quint32(pixels.size())
         << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
  stream.writeRawData(pixels.constData(), int(pixels.size()));
  return out;
}

// An 8-bit RGB PNG of the picture, written by hand.
QByteArray pngOf(const QImage &picture) {
  const auto chunk = [](const char *type, const QByteArray &body) {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << quint32(body.size());
    const QByteArray typed = QByteArray(type) + body;
    stream.writeRawData(typed.constData(), int(typed.size()));
    stream << quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size())));
    return out;
  };
  QByteArray header;
  {
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream << quint32(picture.width()) << quint32(picture.height()) << quint8(8) << quint8(2) << quint8(0) << quint8(0)
           << quint8(0);
  }
  QByteArray raw;
  for (int y = 0; y < picture.height(); ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      raw += char(c.red());
      raw += char(c.green());
      raw += char(c.blue());
    }
  }
  const QByteArray packed = qCompress(raw).mid(4);  // a zlib stream behind Qt's length
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
         chunk("IEND", QByteArray());
}

// The image-format plugins mapped into this process.
QStringList mappedImagePlugins() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly))
    return {QStringLiteral("(the process's mappings cannot be read)")};
  QStringList plugins;
  for (const QByteArray &line : maps.readAll().split('\n'))
    if (line.contains("/imageformats/")) {
      const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
      if (!plugins.contains(path))
        plugins << path;
    }
  return plugins;
}

TEST(PictureReaders, BmpAndPngAreReadWithoutLoadingAnImageFormatPlugin) {
  if (!mappedImagePlugins().isEmpty())
    GTEST_SKIP() << "an earlier case of this process has loaded the image-format plugins";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage drawn(12, 8, QImage::Format_RGB32);
  drawn.fill(QColor(200, 30, 40));
  drawn.setPixelColor(3, 2, QColor(10, 220, 90));
  for (const char *format : {"BMP", "PNG"}) {
    SCOPED_TRACE(format);
    // Named as a thumbnail is: the format is told by the content alone.
    const QString file = dir.filePath(QStringLiteral("photo%1.ThumbNail").arg(QLatin1String(format)));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(qstrcmp(format, "BMP") == 0 ? bmpOf(drawn) : pngOf(drawn));
    out.close();
    QSize full;
    const QImage picture = LoadPicture(file, 1, &full);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(full, QSize(12, 8));
    EXPECT_EQ(picture.pixelColor(3, 2), QColor(10, 220, 90));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(200, 30, 40));
    int width = 0;
    int height = 0;
    GetGraphicResolution(file, width, height);
    EXPECT_EQ(QSize(width, height), QSize(12, 8));
  }
  const QStringList loaded = mappedImagePlugins();
  EXPECT_TRUE(loaded.isEmpty()) << qPrintable(loaded.join(QStringLiteral(", ")));
  // What is not a picture is still refused.
  const QString junk = dir.filePath(QStringLiteral("junk.bmp"));
  QFile out(junk);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("BM not a bitmap at all");
  out.close();
  EXPECT_THROW(LoadPicture(junk), EImageError);
}

}  // namespace
