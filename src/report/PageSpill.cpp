#include "report/PageSpill.h"

#include "report/PreparedFile.h"

#include <QDataStream>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <cstring>
#include <limits>

namespace kivo::report {

namespace PageSpill_ {

Q_LOGGING_CATEGORY(spillLog, "kivo.report.spill")

// A picture's record: format, width, height, bytes a line, then the lines.
constexpr int kImageHeader = 4 * 4;

}  // namespace PageSpill_

std::shared_ptr<PageSpill> PageSpill::create() {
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

qint64 PageSpill::append(const QByteArray &bytes) {
  const qint64 at = m_file.size();
  if (m_failed || !m_file.seek(at) || m_file.write(bytes) != bytes.size()) {
    m_failed = true;
    return -1;
  }
  return at;
}

int PageSpill::imageNumber(const QImage &image) {
  if (const auto it = m_imageByKey.constFind(image.cacheKey()); it != m_imageByKey.cend()) {
    return it.value();
  }
  QByteArray record;
  {
    QDataStream out(&record, QIODevice::WriteOnly);
    out << qint32(image.format()) << qint32(image.width()) << qint32(image.height()) << qint32(image.bytesPerLine());
  }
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
  if (width == 0 || height == 0) {
    image = QImage();
    return true;
  }
  QImage out(width, height, QImage::Format(format));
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

bool PageSpill::spill(PreparedPage &page) {
  if (page.spilled) {
    return true;
  }
  const QMutexLocker lock(&m_mutex);
  const QByteArray json = QJsonDocument(pageToJson(page, [this](const QImage &image) {
                            return imageNumber(image);
                          })).toJson(QJsonDocument::Compact);
  const qint64 at = append(json);
  if (at < 0) {
    return false;
  }
  auto handle = std::make_shared<SpilledPage>();
  handle->store = shared_from_this();
  handle->offset = at;
  handle->length = json.size();
  page.spilled = handle;
  page.elements = {};
  return true;
}

bool PageSpill::load(const SpilledPage &handle, QList<PageElement> &elements) const {
  const QMutexLocker lock(&m_mutex);
  if (!m_file.seek(handle.offset)) {
    return false;
  }
  const QByteArray json = m_file.read(handle.length);
  if (json.size() != handle.length) {
    return false;
  }
  PreparedPage page;
  if (!pageFromJson(
          QJsonDocument::fromJson(json).object(), page, std::numeric_limits<int>::max(),
          [this](int number, QImage &image) { return readImage(number, image); }, nullptr)) {
    return false;
  }
  elements = std::move(page.elements);
  return true;
}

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
