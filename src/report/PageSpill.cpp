/*
 * Moves the elements of report pages into one file on disk and reads them back when a page is
 * needed. spill() writes a page as one record and leaves the page with its size and a handle
 * holding the record's offset and length; loadedPage() follows that handle to load(). Pictures
 * have records of their own, which pages refer to by number, so a picture used on many pages is
 * stored once. Records are only ever added at the end. Reads and writes share one file position,
 * so both happen under m_mutex. Each handle also holds the store, which keeps the file open while
 * spilled pages remain.
 */
#include "report/PageSpill.h"

#include <QDataStream>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace kivo::report {

namespace PageSpill_ {

Q_LOGGING_CATEGORY(spillLog, "kivo.report.spill")

// A picture's record: format, width, height, bytes a line, then the lines.
constexpr int kImageHeader = 4 * 4;

// A page's record: its size, the element count, then each element after its kind.
enum Kind : quint8 { Text = 1, Image = 2, Shape = 3, Chart = 4 };

}  // namespace PageSpill_

std::shared_ptr<PageSpill> PageSpill::create() {
  // Held by a shared_ptr from the start, because spill() calls shared_from_this().
  std::shared_ptr<PageSpill> spill(new PageSpill());
  if (!spill->m_dir.isValid()) {
    qCWarning(PageSpill_::spillLog) << "no private folder for report pages:" << spill->m_dir.errorString();
    return nullptr;
  }
  spill->m_file.setFileName(spill->m_dir.filePath(QStringLiteral("pages")));
  if (!spill->m_file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
    qCWarning(PageSpill_::spillLog) << "report pages cannot be kept on disk:" << spill->m_file.errorString();
    return nullptr;
  }
  return spill;
}

PageSpill::~PageSpill() { m_file.close(); }

// Seeks to the end each time, since reads move the position. After one failure m_failed stays set
// and every later call returns -1. The caller holds m_mutex.
qint64 PageSpill::append(const QByteArray &bytes) {
  const qint64 at = m_file.size();
  if (m_failed || !m_file.seek(at) || m_file.write(bytes) != bytes.size()) {
    m_failed = true;
    return -1;
  }
  return at;
}

// Numbers start at 1. A failed append still gets a number, with offset -1, but then m_failed makes
// the page's own append fail as well, so spill() returns false and the page keeps its elements.
int PageSpill::imageNumber(const QImage &image) {
  if (const auto it = m_imageByKey.constFind(image.cacheKey()); it != m_imageByKey.cend()) {
    return it.value();
  }
  QByteArray record;
  {
    QDataStream out(&record, QIODevice::WriteOnly);
    out << qint32(image.format()) << qint32(image.width()) << qint32(image.height()) << qint32(image.bytesPerLine());
  }
  // Whole lines are copied, padding included. A null image adds no bytes here and leaves a record
  // of only the 16-byte header.
  record.append(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
  const qint64 at = append(record);
  m_imageOffsets.push_back(at);
  const int number = int(m_imageOffsets.size());
  m_imageByKey.insert(image.cacheKey(), number);
  return number;
}

bool PageSpill::readImage(int number, QImage &image) const {
  if (number < 1 || number > int(m_imageOffsets.size()) || m_imageOffsets[size_t(number - 1)] < 0) {
    return false;
  }
  if (!m_file.seek(m_imageOffsets[size_t(number - 1)])) {
    return false;
  }
  QDataStream in(m_file.read(PageSpill_::kImageHeader));
  qint32 format = 0, width = 0, height = 0, bytesPerLine = 0;
  in >> format >> width >> height >> bytesPerLine;
  if (in.status() != QDataStream::Ok) {
    return false;
  }
  // The record of a null image, which is a valid result and not a failure.
  if (width == 0 || height == 0) {
    image = QImage();
    return true;
  }
  QImage out(width, height, QImage::Format(format));
  // The stored lines are copied in one block, which fits only if the new image has the same line
  // length; otherwise each row would start at the wrong byte.
  if (out.isNull() || out.bytesPerLine() != bytesPerLine) {
    return false;
  }
  const QByteArray bits = m_file.read(out.sizeInBytes());
  if (bits.size() != out.sizeInBytes()) {
    return false;
  }
  std::memcpy(out.bits(), bits.constData(), size_t(bits.size()));
  image = out;
  return true;
}

// Not a pure conversion: imageNumber() may append picture records to the file, so this needs the
// lock and must finish before the page's own record is appended. The order and integer widths of
// the fields must match what load() reads.
QByteArray PageSpill::pageBytes(const PreparedPage &page) {
  using namespace PageSpill_;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << page.size << qint32(page.elements.size());
  for (const PageElement &element : page.elements) {
    if (const auto *run = std::get_if<TextRun>(&element)) {
      out << quint8(Text) << run->box << run->text << run->fontFamily << run->pointSize << run->bold << run->italic
          << run->underline << run->color << qint32(run->alignment) << run->wordWrap << qint32(run->rotation);
    } else if (const auto *image = std::get_if<ImageElement>(&element)) {
      out << quint8(Image) << image->box << qint32(imageNumber(image->image));
    } else if (const auto *shape = std::get_if<ShapeElement>(&element)) {
      out << quint8(Shape) << shape->box << qint32(shape->shape) << shape->pen << shape->penWidth << shape->brush;
    } else if (const auto *chart = std::get_if<ChartElement>(&element)) {
      out << quint8(Chart) << chart->box << qint32(chart->kind) << chart->title << chart->categories
          << qint32(chart->series.size());
      for (const ChartSeries &series : chart->series) {
        out << series.name << series.values;
      }
    }
  }
  return bytes;
}

bool PageSpill::spill(PreparedPage &page) {
  if (page.spilled) {
    return true;
  }
  const QMutexLocker lock(&m_mutex);
  const QByteArray bytes = pageBytes(page);
  const qint64 at = append(bytes);
  // On failure the page still has its elements, and the caller can go on using it from memory.
  if (at < 0) {
    return false;
  }
  auto handle = std::make_shared<SpilledPage>();
  handle->store = shared_from_this();
  handle->offset = at;
  handle->length = bytes.size();
  page.spilled = handle;
  // Released only now that the record is written and the handle is set.
  page.elements = {};
  return true;
}

bool PageSpill::load(const SpilledPage &handle, QList<PageElement> &elements) const {
  using namespace PageSpill_;
  const QMutexLocker lock(&m_mutex);
  if (!m_file.seek(handle.offset)) {
    return false;
  }
  // The record is read whole before decoding, because readImage() moves the file position while
  // the elements are being read.
  const QByteArray bytes = m_file.read(handle.length);
  if (bytes.size() != handle.length) {
    return false;
  }
  QDataStream in(bytes);
  QSizeF size;
  qint32 count = 0;
  in >> size >> count;
  // Elements are gathered here and handed over only at the end, so a failed load leaves the
  // caller's list as it was.
  QList<PageElement> out;
  out.reserve(std::max(0, count));
  for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    quint8 kind = 0;
    in >> kind;
    if (kind == Text) {
      TextRun run;
      qint32 alignment = 0, rotation = 0;
      in >> run.box >> run.text >> run.fontFamily >> run.pointSize >> run.bold >> run.italic >> run.underline >>
          run.color >> alignment >> run.wordWrap >> rotation;
      run.alignment = Qt::Alignment(alignment);
      run.rotation = rotation;
      // Texts in the handle take the place of the stored ones without rewriting the record. The
      // key is the index among all elements, not only texts: key 3 changes the fourth element, if
      // that is a text.
      if (const auto it = handle.texts.constFind(int(i)); it != handle.texts.cend()) {
        run.text = it.value();
      }
      out.append(run);
    } else if (kind == Image) {
      ImageElement image;
      qint32 number = 0;
      in >> image.box >> number;
      // Runs under the lock taken above and takes none itself. One unreadable picture fails the
      // whole page.
      if (!readImage(number, image.image)) {
        return false;
      }
      out.append(image);
    } else if (kind == Shape) {
      ShapeElement shape;
      qint32 form = 0;
      in >> shape.box >> form >> shape.pen >> shape.penWidth >> shape.brush;
      shape.shape = PreparedShape(form);
      out.append(shape);
    } else if (kind == Chart) {
      ChartElement chart;
      qint32 form = 0, series = 0;
      in >> chart.box >> form >> chart.title >> chart.categories >> series;
      chart.kind = PreparedChart(form);
      for (qint32 s = 0; s < series && in.status() == QDataStream::Ok; ++s) {
        ChartSeries one;
        in >> one.name >> one.values;
        chart.series.append(one);
      }
      out.append(chart);
    } else {
      // Without a known kind the element's length is unknown too, so nothing after it could be
      // read.
      return false;
    }
  }
  if (in.status() != QDataStream::Ok) {
    return false;
  }
  elements = std::move(out);
  return true;
}

// The result has no handle and holds its elements in memory, while the given page stays spilled.
// If reading fails, the caller gets a page of the right size without elements, and only the log
// tells.
PreparedPage loadedPage(const PreparedPage &page) {
  if (!page.spilled) {
    return page;
  }
  PreparedPage out;
  out.size = page.size;
  if (!page.spilled->store || !page.spilled->store->load(*page.spilled, out.elements)) {
    qCWarning(PageSpill_::spillLog) << "a report page kept on disk could not be read back";
  }
  return out;
}

}  // namespace kivo::report
