// Pages of a long report kept on disk: while a report prepares, pages that fall out of the window
// kept in memory move to one file in a private temporary folder (mode 0700, removed with the last
// page that refers to it; nothing is left in the shared temporary folder itself), and are read back
// when drawn or exported, so preparing a thousand pages holds about as much memory as a hundred.
//
// Pages are stored in a compact binary form of our own (the file never leaves this process); each
// picture once, as raw pixels (a picture repeated on every page, a logo, is written once).
#pragma once

#include "report/PreparedPages.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kivo::report {

class PageSpill;

struct SpilledPage {
  std::shared_ptr<PageSpill> store;
  qint64 offset = 0;
  qint64 length = 0;
  // Texts filled in after the page went to disk ("Page n of m"), by element index: applied as the
  // page is read back, so the page need not be read and written again.
  QHash<int, QString> texts;
};

class PageSpill : public std::enable_shared_from_this<PageSpill> {
public:
  // A store in a new private folder; null when none could be made (the caller keeps its pages).
  static std::shared_ptr<PageSpill> create();
  ~PageSpill();

  // Moves `page`'s elements to disk, leaving its size and a handle. False (and the page as it was)
  // when the file could not be written.
  bool spill(PreparedPage &page);
  // The elements of a spilled page; false when they cannot be read back.
  bool load(const SpilledPage &handle, QList<PageElement> &elements) const;

  // The private folder (for tests).
  QString folder() const { return m_dir.path(); }

private:
  PageSpill() = default;
  qint64 append(const QByteArray &bytes);
  QByteArray pageBytes(const PreparedPage &page);
  int imageNumber(const QImage &image);
  bool readImage(int number, QImage &image) const;

  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/kivo-pages-XXXXXX")};
  mutable QFile m_file;
  mutable QMutex m_mutex;
  QHash<qint64, int> m_imageByKey;     // cache key -> picture number
  std::vector<qint64> m_imageOffsets;  // picture number - 1 -> its record
  bool m_failed = false;
};

}  // namespace kivo::report
