/*
 * Stores a prepared report as a zip archive and reads it back: a JSON manifest, one JSON entry a
 * page and one PNG entry a picture. On writing, turning pages into JSON numbers their pictures as
 * it goes, so picture entries follow the pages and the manifest is completed last. On reading,
 * entry names and sizes are checked before contents, then the manifest, then the pages, which
 * decode pictures when an element first names them. Both directions share the entry names, chart
 * names and numeric bounds, so a change to one side needs the same change to the other.
 */
#include "report/PreparedFile.h"

#include "archive/ZipApi.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace kivo::report {

namespace PreparedFile_ {

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

const QString kFormat = QStringLiteral("Kivo prepared report");
constexpr const char *kManifest = "manifest.json";
// Boxes and sizes are tenths of a millimetre: ten metres either way is far past any paper.
constexpr double kMaxLength = 100000;

// The number is padded to six digits, so page 12 is "pages/000012.json". Writer and reader both
// build names here and count from 1.
QString pageEntry(int page) { return QStringLiteral("pages/%1.json").arg(page, 6, 10, QLatin1Char('0')); }
QString imageEntry(int image) { return QStringLiteral("images/%1.png").arg(image, 6, 10, QLatin1Char('0')); }

// What the reader accepts, so a written file always reads back: a box turned the right way round
// and kept within range, a number within its bounds.
double bounded(double value, double low, double high) {
  // JSON has no form for NaN or infinity, and clamping would not remove a NaN, so a value that is
  // not finite becomes the low bound.
  return std::isfinite(value) ? std::clamp(value, low, high) : low;
}

QJsonArray boxToJson(const QRectF &box) {
  // A box at x 100 with width -50 becomes x 50 with width 50, since the reader refuses a negative
  // width or height.
  const QRectF b = box.normalized();
  return {bounded(b.x(), -kMaxLength, kMaxLength), bounded(b.y(), -kMaxLength, kMaxLength),
          bounded(b.width(), 0, kMaxLength), bounded(b.height(), 0, kMaxLength)};
}

bool boxFromJson(const QJsonValue &value, QRectF &box) {
  // A value that is not an array turns into an empty one here, so the count test refuses it too.
  // The caller's box is changed only once the four numbers have passed.
  const QJsonArray a = value.toArray();
  if (a.size() != 4) {
    return false;
  }
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if (!a[i].isDouble() || !std::isfinite(a[i].toDouble()) || std::abs(a[i].toDouble()) > kMaxLength) {
      return false;
    }
    v[i] = a[i].toDouble();
  }
  if (v[2] < 0 || v[3] < 0) {
    return false;
  }
  box = QRectF(v[0], v[1], v[2], v[3]);
  return true;
}

bool colorFromJson(const QJsonValue &value, QColor &color) {
  const QString name = value.toString();
  // "#aarrggbb" only: QColor also takes SVG colour names, which the writer never produces.
  if (name.size() != 9 || !name.startsWith(QLatin1Char('#'))) {
    return false;
  }
  color = QColor::fromString(name);
  return color.isValid();
}

bool numberIn(const QJsonValue &value, double low, double high, double &out) {
  if (!value.isDouble() || !std::isfinite(value.toDouble())) {
    return false;
  }
  // The number is stored even when it is out of range, so a caller may use it only after a true
  // result.
  out = value.toDouble();
  return out >= low && out <= high;
}

const char *shapeName(PreparedShape shape) {
  switch (shape) {
  case PreparedShape::Rectangle: return "rectangle";
  case PreparedShape::Ellipse: return "ellipse";
  case PreparedShape::Line: return "line";
  }
  return "rectangle";
}

// Read in both directions: the writer looks up the name by kind, the reader the kind by name. A
// new kind needs a row here, or it is written as "bar".
constexpr std::array<std::pair<PreparedChart, const char *>, 4> kChartNames{{{PreparedChart::Bar, "bar"},
                                                                             {PreparedChart::Line, "line"},
                                                                             {PreparedChart::Area, "area"},
                                                                             {PreparedChart::Pie, "pie"}}};

QJsonArray chartValuesToJson(const QList<double> &values) {
  QJsonArray out;
  for (double value : values) {
    out.append(bounded(value, -1e300, 1e300));
  }
  return out;
}

// A label of a chart: text within the cap.
bool chartLabel(const QJsonValue &value, QString &out) {
  if (!value.isString() || value.toString().size() > kMaxChartLabel) {
    return false;
  }
  out = value.toString();
  return true;
}

// A chart's data, held to the caps; every series must give one value per category.
bool chartFromJson(const QJsonObject &e, ChartElement &chart, QString &why) {
  const QString kind = e.value(QStringLiteral("chart")).toString();
  const auto it = std::find_if(kChartNames.begin(), kChartNames.end(),
                               [&](const auto &entry) { return kind == QLatin1String(entry.second); });
  if (it == kChartNames.end()) {
    why = tr("is an unknown chart");
    return false;
  }
  chart.kind = it->first;
  if (!chartLabel(e.value(QStringLiteral("title")), chart.title)) {
    why = tr("has no valid chart title");
    return false;
  }
  const QJsonArray categories = e.value(QStringLiteral("categories")).toArray();
  const QJsonArray series = e.value(QStringLiteral("series")).toArray();
  // toArray() gives an empty list for a missing or wrong value, so the type is asked separately:
  // an empty list is accepted, an absent one is not.
  if (!e.value(QStringLiteral("categories")).isArray() || !e.value(QStringLiteral("series")).isArray()) {
    why = tr("has no list of chart categories and series");
    return false;
  }
  if (categories.size() > kMaxChartCategories) {
    why = tr("holds more than %1 chart categories").arg(kMaxChartCategories);
    return false;
  }
  if (series.size() > kMaxChartSeries) {
    why = tr("holds more than %1 chart series").arg(kMaxChartSeries);
    return false;
  }
  for (const QJsonValue &category : categories) {
    QString label;
    if (!chartLabel(category, label)) {
      why = tr("has a chart category that is not a text of at most %1 characters").arg(kMaxChartLabel);
      return false;
    }
    chart.categories.append(label);
  }
  for (const QJsonValue &value : series) {
    const QJsonObject one = value.toObject();
    ChartSeries out;
    const QJsonArray values = one.value(QStringLiteral("values")).toArray();
    // With 3 categories a series of 2 or 4 values is refused. The writer cuts or pads its series
    // to fit this rule.
    if (!chartLabel(one.value(QStringLiteral("name")), out.name) || values.size() != categories.size()) {
      why = tr("has a chart series that does not give one value per category");
      return false;
    }
    for (const QJsonValue &number : values) {
      double v = 0;
      if (!numberIn(number, -1e300, 1e300, v)) {
        why = tr("has a chart value that is not a number");
        return false;
      }
      out.values.append(v);
    }
    chart.series.append(out);
  }
  return true;
}

// An open archive, closed (without writing) when it goes out of scope.
struct ZipCloser {
  // discard() drops the pending changes, so a write that fails before close adds nothing to the
  // target.
  void operator()(zip_t *zip) const { libzip::discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Reads entry `index` whole: its declared size must be within `cap`, and the entry must unpack to
// exactly that many bytes (a lying size or a damaged stream is refused, never trusted).
bool readEntry(zip_t *zip, zip_uint64_t index, qint64 declared, qint64 cap, QByteArray &data, QString &why) {
  // Tested before the buffer is sized, so a huge declared size costs no memory.
  if (declared > cap) {
    why = tr("its entry declares %1 bytes, more than the %2 allowed").arg(declared).arg(cap);
    return false;
  }
  zip_file_t *file = libzip::fopen_index(zip, index, 0);
  if (!file) {
    why = QString::fromUtf8(libzip::strerror(zip));
    return false;
  }
  data.resize(qsizetype(declared));
  const zip_int64_t got = declared > 0 ? libzip::fread(file, data.data(), zip_uint64_t(declared)) : 0;
  char extra = 0;
  // One more byte is asked for to find the end. An entry that declares 100 bytes and unpacks to
  // 120 gives got 100 and more 1, and is refused; reaching the end also lets libzip check the
  // entry's checksum.
  const zip_int64_t more = got == declared ? libzip::fread(file, &extra, 1) : 0;
  // The text belongs to the open entry, so it is copied before fclose() frees it.
  const QString fileError = QString::fromUtf8(libzip::file_strerror(file));
  libzip::fclose(file);
  if (got < 0 || more < 0) {
    why = fileError;
    return false;
  }
  if (got != declared || more != 0) {
    why = tr("its entry does not hold the %1 bytes it declares").arg(declared);
    return false;
  }
  return true;
}

// Decodes in two steps: the size from the PNG header is held to the limits first, and the pixels
// are read only then, so a small file cannot demand a huge bitmap.
bool decodeImage(const QByteArray &bytes, const PreparedFileLimits &limits, QImage &image, QString &why) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    why = tr("a picture is not a PNG image");
    return false;
  }
  // The product is taken in 64 bits: 50000 x 50000 is 2500000000, which a 32-bit int cannot hold.
  if (size.width() > limits.imageSide || size.height() > limits.imageSide ||
      qint64(size.width()) * size.height() > limits.imagePixels) {
    why = tr("a picture of %1 x %2 pixels is larger than allowed").arg(size.width()).arg(size.height());
    return false;
  }
  image = reader.read();
  if (image.isNull() || image.size() != size) {
    why = tr("a picture could not be decoded: %1").arg(reader.errorString());
    return false;
  }
  return true;
}

}  // namespace PreparedFile_

// Turns a page into JSON without storing pictures itself: imageNumber is called for each picture
// element and its answer is written in place of the pixels. Elements keep their order, which
// pageFromJson restores. Numbers are clamped on the way out to the ranges pageFromJson accepts.
QJsonObject pageToJson(const PreparedPage &page, const std::function<int(const QImage &)> &imageNumber) {
  using namespace PreparedFile_;
  QJsonArray elements;
  for (const PageElement &element : page.elements) {
    QJsonObject e;
    if (const auto *run = std::get_if<TextRun>(&element)) {
      e.insert(QStringLiteral("kind"), QStringLiteral("text"));
      e.insert(QStringLiteral("box"), boxToJson(run->box));
      e.insert(QStringLiteral("text"), run->text);
      e.insert(QStringLiteral("font"), run->fontFamily);
      e.insert(QStringLiteral("size"), bounded(run->pointSize, 0.1, 1000));
      e.insert(QStringLiteral("bold"), run->bold);
      e.insert(QStringLiteral("italic"), run->italic);
      e.insert(QStringLiteral("underline"), run->underline);
      e.insert(QStringLiteral("color"), run->color.name(QColor::HexArgb));
      e.insert(QStringLiteral("align"), int(run->alignment));
      e.insert(QStringLiteral("wrap"), run->wordWrap);
      // The remainder keeps its sign, so 450 becomes 90 and -450 becomes -90, both within the
      // reader's -360 to 360.
      e.insert(QStringLiteral("rotation"), run->rotation % 360);
    } else if (const auto *image = std::get_if<ImageElement>(&element)) {
      e.insert(QStringLiteral("kind"), QStringLiteral("image"));
      e.insert(QStringLiteral("box"), boxToJson(image->box));
      e.insert(QStringLiteral("image"), imageNumber(image->image));
    } else if (const auto *shape = std::get_if<ShapeElement>(&element)) {
      e.insert(QStringLiteral("kind"), QStringLiteral("shape"));
      e.insert(QStringLiteral("box"), boxToJson(shape->box));
      e.insert(QStringLiteral("shape"), QLatin1String(shapeName(shape->shape)));
      e.insert(QStringLiteral("pen"), shape->pen.name(QColor::HexArgb));
      e.insert(QStringLiteral("penWidth"), bounded(shape->penWidth, 0, kMaxLength));
      e.insert(QStringLiteral("brush"), shape->brush.name(QColor::HexArgb));
    } else if (const auto *chart = std::get_if<ChartElement>(&element)) {
      // Written within the reader's caps, so a written file always reads back.
      e.insert(QStringLiteral("kind"), QStringLiteral("chart"));
      e.insert(QStringLiteral("box"), boxToJson(chart->box));
      const auto name = std::find_if(kChartNames.begin(), kChartNames.end(),
                                     [&](const auto &entry) { return entry.first == chart->kind; });
      e.insert(QStringLiteral("chart"), QLatin1String(name != kChartNames.end() ? name->second : "bar"));
      e.insert(QStringLiteral("title"), chart->title.left(kMaxChartLabel));
      // Series are cut to this same count below, so they still match the categories when those
      // exceed the cap.
      const qsizetype count = std::min<qsizetype>(chart->categories.size(), kMaxChartCategories);
      QJsonArray categories;
      for (qsizetype i = 0; i < count; ++i) {
        categories.append(chart->categories[i].left(kMaxChartLabel));
      }
      e.insert(QStringLiteral("categories"), categories);
      QJsonArray series;
      for (const ChartSeries &one : chart->series.mid(0, kMaxChartSeries)) {
        QList<double> values = one.values.mid(0, count);
        values.resize(count);  // a short series is filled with zeros
        series.append(QJsonObject{{QStringLiteral("name"), one.name.left(kMaxChartLabel)},
                                  {QStringLiteral("values"), chartValuesToJson(values)}});
      }
      e.insert(QStringLiteral("series"), series);
    }
    elements.append(e);
  }
  return {{QStringLiteral("width"), bounded(page.size.width(), 1, kMaxLength)},
          {QStringLiteral("height"), bounded(page.size.height(), 1, kMaxLength)},
          {QStringLiteral("elements"), elements}};
}

// Rebuilds a page from its JSON and stops at the first fault; a faulty element is named in the
// message, counting from 1. The page may be partly filled on failure, so the caller must drop it.
// Pictures are fetched through imageOf, which turns the stored number back into pixels.
bool pageFromJson(const QJsonObject &json, PreparedPage &page, int maxElements,
                  const std::function<bool(int, QImage &)> &imageOf, QString *why) {
  using namespace PreparedFile_;
  auto fail = [&](const QString &message) {
    if (why) {
      *why = message;
    }
    return false;
  };
  double width = 0, height = 0;
  if (!numberIn(json.value(QStringLiteral("width")), 1, kMaxLength, width) ||
      !numberIn(json.value(QStringLiteral("height")), 1, kMaxLength, height)) {
    return fail(tr("the page size is missing or out of range"));
  }
  page.size = QSizeF(width, height);
  const QJsonArray elements = json.value(QStringLiteral("elements")).toArray();
  // Refused before reserve() makes room, so the room made stays within the caller's limit. A
  // missing list counts as empty and gives a blank page.
  if (elements.size() > maxElements) {
    return fail(tr("a page holds %1 elements, more than the %2 allowed").arg(elements.size()).arg(maxElements));
  }
  page.elements.clear();
  page.elements.reserve(elements.size());
  for (int i = 0; i < elements.size(); ++i) {
    const QJsonObject e = elements[i].toObject();
    const QString kind = e.value(QStringLiteral("kind")).toString();
    const QString where = tr("element %1").arg(i + 1);
    QRectF box;
    if (!boxFromJson(e.value(QStringLiteral("box")), box)) {
      return fail(tr("%1 has no valid box").arg(where));
    }
    if (kind == QLatin1String("text")) {
      TextRun run;
      run.box = box;
      const QJsonValue text = e.value(QStringLiteral("text"));
      const QJsonValue font = e.value(QStringLiteral("font"));
      double size = 0, rotation = 0, align = 0;
      if (!text.isString() || !font.isString() || !numberIn(e.value(QStringLiteral("size")), 0.1, 1000, size) ||
          !numberIn(e.value(QStringLiteral("rotation")), -360, 360, rotation) ||
          !numberIn(e.value(QStringLiteral("align")), 0, 0xffff, align) ||
          !colorFromJson(e.value(QStringLiteral("color")), run.color)) {
        return fail(tr("%1 is not a valid text").arg(where));
      }
      run.text = text.toString();
      run.fontFamily = font.toString();
      run.pointSize = size;
      run.rotation = int(rotation);
      // Only the alignment bits are kept; other flags that fit in 0xffff are dropped.
      run.alignment = Qt::Alignment(int(align)) & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
      run.bold = e.value(QStringLiteral("bold")).toBool();
      run.italic = e.value(QStringLiteral("italic")).toBool();
      run.underline = e.value(QStringLiteral("underline")).toBool();
      run.wordWrap = e.value(QStringLiteral("wrap")).toBool();
      page.elements.append(run);
    } else if (kind == QLatin1String("image")) {
      ImageElement image;
      image.box = box;
      const QJsonValue number = e.value(QStringLiteral("image"));
      // A number such as 2.5 is refused here, since int() would quietly turn it into picture 2.
      if (!number.isDouble() || number.toDouble() != std::floor(number.toDouble()) ||
          !imageOf(int(number.toDouble()), image.image)) {
        return fail(tr("%1 names a picture the file does not hold").arg(where));
      }
      page.elements.append(image);
    } else if (kind == QLatin1String("shape")) {
      ShapeElement shape;
      shape.box = box;
      const QString name = e.value(QStringLiteral("shape")).toString();
      if (name == QLatin1String("rectangle")) {
        shape.shape = PreparedShape::Rectangle;
      } else if (name == QLatin1String("ellipse")) {
        shape.shape = PreparedShape::Ellipse;
      } else if (name == QLatin1String("line")) {
        shape.shape = PreparedShape::Line;
      } else {
        return fail(tr("%1 is an unknown shape").arg(where));
      }
      if (!colorFromJson(e.value(QStringLiteral("pen")), shape.pen) ||
          !colorFromJson(e.value(QStringLiteral("brush")), shape.brush) ||
          !numberIn(e.value(QStringLiteral("penWidth")), 0, kMaxLength, shape.penWidth)) {
        return fail(tr("%1 is not a valid shape").arg(where));
      }
      page.elements.append(shape);
    } else if (kind == QLatin1String("chart")) {
      ChartElement chart;
      chart.box = box;
      QString chartWhy;
      if (!chartFromJson(e, chart, chartWhy)) {
        return fail(where + u' ' + chartWhy);
      }
      page.elements.append(chart);
    } else {
      return fail(tr("%1 is of an unknown kind").arg(where));
    }
  }
  return true;
}

// Adds the manifest, then the pages, then the pictures, and writes it all out at close. Entries
// only point at their bytes until then, so those bytes must stay in place through the whole
// function. The order fixes the entry indexes: with 3 pages and 2 pictures, 0 is the manifest, 1
// to 3 are the pages, 4 and 5 the pictures.
bool writePreparedReportFile(const PreparedReport &report, const QString &fileName, QString *error) {
  using namespace PreparedFile_;
  auto fail = [&](const QString &why) {
    if (error) {
      *error = tr("The prepared report \"%1\" could not be written: %2").arg(fileName, why);
    }
    return false;
  };
  if (report.pages.isEmpty()) {
    return fail(tr("the report has no pages"));
  }
  // Every picture once: the same picture on many pages (a logo in the page header) is stored once
  // and named by number. Shared copies are found by their cache key, equal ones by their pixels.
  QHash<qint64, int> byKey;
  // Numbers start at 1, so the 0 that value() gives for an unknown digest means a new picture.
  QHash<QByteArray, int> byContent;
  std::deque<QByteArray> buffers;  // libzip reads them at close: they must live until then
  // The PNG bytes of picture number n are at index n - 1.
  std::vector<QByteArray> images;
  auto imageNumber = [&](const QImage &image) {
    if (const auto it = byKey.constFind(image.cacheKey()); it != byKey.cend()) {
      return it.value();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Equal pixels held in different formats must give equal bytes, so the digest is taken from
    // one common format.
    const QImage canonical = image.convertToFormat(QImage::Format_ARGB32);
    // Without the size, a 2 x 8 and a 4 x 4 picture of one colour would have the same bytes and
    // count as equal.
    hash.addData(QByteArray(QByteArray::number(canonical.width()) + 'x' + QByteArray::number(canonical.height())));
    for (int y = 0; y < canonical.height(); ++y) {
      hash.addData(QByteArrayView(reinterpret_cast<const char *>(canonical.constScanLine(y)), canonical.width() * 4));
    }
    const QByteArray digest = hash.result();
    int number = byContent.value(digest);
    if (number == 0) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      images.push_back(png);
      number = int(images.size());
      byContent.insert(digest, number);
    }
    byKey.insert(image.cacheKey(), number);
    return number;
  };

  QString why;
  // Declared after buffers, so it is destroyed first: on an early return the archive is discarded
  // while the bytes it points to still exist.
  ZipPtr zip(OpenZip(fileName, ZIP_CREATE | ZIP_TRUNCATE, &why));
  if (!zip) {
    return fail(why);
  }
  // Takes the data by value and moves it into the deque, whose elements stay in place as it grows,
  // so the pointer given to libzip remains valid.
  auto add = [&](const QString &name, QByteArray data, bool compress) {
    buffers.push_back(std::move(data));
    const QByteArray &kept = buffers.back();
    // The last 0 tells libzip not to free the bytes, which belong to buffers.
    zip_source_t *source = libzip::source_buffer(zip.get(), kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!source) {
      return false;
    }
    const zip_int64_t index = libzip::file_add(zip.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    // file_add() takes over the source only when it succeeds; after a failure it must be freed
    // here.
    if (index < 0) {
      libzip::source_free(source);
      return false;
    }
    // Pictures are PNG already: storing them again compressed only costs time.
    return libzip::set_file_compression(zip.get(), zip_uint64_t(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) ==
           0;
  };

  const QJsonObject manifestBase{{QStringLiteral("format"), kFormat},
                                 {QStringLiteral("version"), kPreparedFileVersion},
                                 {QStringLiteral("title"), report.title},
                                 {QStringLiteral("pages"), int(report.pages.size())}};
  // The manifest goes first so a reader meets it before anything else; its picture count is only
  // known after the pages, so its entry is replaced at the end.
  if (!add(QString::fromLatin1(kManifest), QJsonDocument(manifestBase).toJson(QJsonDocument::Compact), true)) {
    return fail(QString::fromUtf8(libzip::strerror(zip.get())));
  }
  for (int i = 0; i < report.pages.size(); ++i) {
    // This call fills images through imageNumber, so the pictures can be added only after the last
    // page has been converted.
    const QJsonObject page = pageToJson(loadedPage(report.pages[i]), imageNumber);
    if (!add(pageEntry(i + 1), QJsonDocument(page).toJson(QJsonDocument::Compact), true)) {
      return fail(QString::fromUtf8(libzip::strerror(zip.get())));
    }
  }
  for (size_t i = 0; i < images.size(); ++i) {
    if (!add(imageEntry(int(i) + 1), images[i], false)) {
      return fail(QString::fromUtf8(libzip::strerror(zip.get())));
    }
  }
  QJsonObject manifest = manifestBase;
  manifest.insert(QStringLiteral("images"), int(images.size()));
  buffers.push_back(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
  zip_source_t *source =
      libzip::source_buffer(zip.get(), buffers.back().constData(), zip_uint64_t(buffers.back().size()), 0);
  // Index 0 is the manifest added first. As with file_add(), a source that was not taken over is
  // freed here.
  if (!source || libzip::file_replace(zip.get(), 0, source, 0) < 0) {
    if (source) {
      libzip::source_free(source);
    }
    return fail(QString::fromUtf8(libzip::strerror(zip.get())));
  }
  // libzip writes the archive to a temporary file beside the target and renames it into place.
  if (libzip::close(zip.get()) < 0) {
    // A failed close leaves the archive open, so zip still discards it. After a successful one the
    // handle is already freed, and release() keeps it from being discarded again.
    return fail(QString::fromUtf8(libzip::strerror(zip.get())));
  }
  (void)zip.release();
  return true;
}

// Works from cheap checks to costly ones: file size, entry count, declared sizes, manifest, pages,
// and last the pictures no page used. ok is set only at the very end, and a failure on the way
// returns an error with an empty report.
PreparedFileRead readPreparedReportFile(const QString &fileName, const PreparedFileLimits &limits) {
  using namespace PreparedFile_;
  PreparedFileRead result;
  auto fail = [&](const QString &why) {
    result.error = tr("The prepared report \"%1\" cannot be read: %2").arg(fileName, why);
    result.report = {};
    return result;
  };
  const QFileInfo info(fileName);
  if (!info.exists()) {
    result.error = tr("The prepared report \"%1\" does not exist.").arg(fileName);
    return result;
  }
  if (info.size() > limits.fileBytes) {
    return fail(tr("the file is larger than the %1 bytes allowed").arg(limits.fileBytes));
  }
  // Loaded first, so a missing zip library is reported as such and not as a damaged file.
  if (QString problem; !LoadZipApi(&problem))
    return fail(problem);
  ZipPtr zip(OpenZip(fileName, ZIP_RDONLY | ZIP_CHECKCONS, nullptr));
  if (!zip) {
    return fail(tr("it is not a prepared report file or it is damaged"));
  }
  const zip_int64_t entries = libzip::get_num_entries(zip.get(), 0);
  // At most one manifest plus the pages and pictures allowed. The sum is taken in 64 bits, so
  // large limits cannot overflow it.
  if (entries < 1 || entries > 1 + qint64(limits.pages) + limits.images) {
    return fail(tr("it holds %1 entries").arg(entries));
  }
  // Every entry's name and declared size first: the sizes decide what may be read at all.
  QHash<QString, std::pair<zip_uint64_t, qint64>> entryOf;
  qint64 total = 0;
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    libzip::stat_init(&st);
    if (libzip::stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      return fail(tr("entry %1 is damaged").arg(i + 1));
    }
    const QString name = QString::fromUtf8(st.name);
    // The size is compared while still unsigned, since a value past the signed range would turn
    // negative as qint64 and pass a later test. A repeated name is refused because entries are
    // looked up by name.
    if (st.size > zip_uint64_t(limits.totalBytes) || entryOf.contains(name)) {
      return fail(tr("the entry \"%1\" is damaged").arg(name));
    }
    total += qint64(st.size);
    if (total > limits.totalBytes) {
      return fail(tr("its entries unpack to more than the %1 bytes allowed").arg(limits.totalBytes));
    }
    entryOf.insert(name, {zip_uint64_t(i), qint64(st.size)});
  }
  auto read = [&](const QString &name, qint64 cap, QByteArray &data, QString &why) {
    const auto it = entryOf.constFind(name);
    if (it == entryOf.cend()) {
      why = tr("the entry \"%1\" is missing").arg(name);
      return false;
    }
    if (!readEntry(zip.get(), it->first, it->second, cap, data, why)) {
      why = QStringLiteral("\"%1\": %2").arg(name, why);
      return false;
    }
    return true;
  };

  QByteArray bytes;
  QString why;
  if (!read(QString::fromLatin1(kManifest), limits.manifestBytes, bytes, why)) {
    return fail(why);
  }
  QJsonParseError parse;
  const QJsonObject manifest = QJsonDocument::fromJson(bytes, &parse).object();
  if (parse.error != QJsonParseError::NoError || manifest.value(QStringLiteral("format")).toString() != kFormat) {
    return fail(tr("it is not a prepared report file"));
  }
  const QJsonValue version = manifest.value(QStringLiteral("version"));
  if (!version.isDouble() || version.toDouble() < 1) {
    return fail(tr("its version is not valid"));
  }
  // Judged before the counts and pages, so a newer file gets this message even if its other fields
  // have changed meaning.
  if (version.toDouble() > kPreparedFileVersion) {
    return fail(tr("it was written by a newer version of Vendara (file version %1, this version reads %2)")
                    .arg(version.toDouble())
                    .arg(kPreparedFileVersion));
  }
  double pages = 0, images = 0;
  // numberIn() also settles that the doubles fit the limits before they are narrowed to int;
  // floor() refuses a count such as 2.5.
  if (!numberIn(manifest.value(QStringLiteral("pages")), 1, limits.pages, pages) ||
      !numberIn(manifest.value(QStringLiteral("images")), 0, limits.images, images) || pages != std::floor(pages) ||
      images != std::floor(images)) {
    return fail(tr("its page or picture count is not valid"));
  }
  // 3 pages and 2 pictures must make exactly 6 entries. As names are unique and each listed page
  // and picture is looked up later, a file with a foreign entry cannot pass.
  if (entries != 1 + qint64(pages) + qint64(images)) {
    return fail(tr("it holds %1 entries where its manifest lists %2").arg(entries).arg(1 + pages + images));
  }
  result.report.title = manifest.value(QStringLiteral("title")).toString();

  std::vector<QImage> decoded(size_t(images) + 1);
  // Decodes a picture at its first use and answers later calls from the same slot, so a logo on
  // 100 pages is unpacked once and its copies share pixels. An out-of-range number leaves why as
  // it was, so the page loop then reports the page's own reason alone.
  auto imageOf = [&](int number, QImage &image) {
    if (number < 1 || number > int(images)) {
      return false;
    }
    if (decoded[size_t(number)].isNull()) {
      QByteArray png;
      if (!read(imageEntry(number), limits.imageBytes, png, why) ||
          !decodeImage(png, limits, decoded[size_t(number)], why)) {
        return false;
      }
    }
    image = decoded[size_t(number)];
    return true;
  };
  result.report.pages.reserve(qsizetype(pages));
  for (int p = 1; p <= int(pages); ++p) {
    if (!read(pageEntry(p), limits.pageBytes, bytes, why)) {
      return fail(why);
    }
    const QJsonObject json = QJsonDocument::fromJson(bytes, &parse).object();
    if (parse.error != QJsonParseError::NoError) {
      return fail(tr("page %1 is damaged: %2").arg(p).arg(parse.errorString()));
    }
    PreparedPage page;
    // Cleared so that it holds only what imageOf reports for this page; the page's own reason
    // arrives in pageWhy.
    why.clear();
    QString pageWhy;
    if (!pageFromJson(json, page, limits.elementsPerPage, imageOf, &pageWhy)) {
      return fail(tr("page %1: %2").arg(p).arg(why.isEmpty() ? pageWhy : pageWhy + QStringLiteral(" (") + why + u')'));
    }
    result.report.pages.append(std::move(page));
  }
  // A picture no page names is no harm, but it must still be a picture within the caps.
  for (int i = 1; i <= int(images); ++i) {
    QImage image;
    // A picture already decoded for a page comes from its slot, so only unused ones are read here.
    // The number is in range, so a failure has filled in why.
    if (!imageOf(i, image)) {
      return fail(why);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace kivo::report
