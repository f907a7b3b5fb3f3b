// Files fed into a zip, heard as libzip reads them.
#include "kivoutil/ZipFeed.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace kivo::kivoutil {

// State that the feed and its sources hold together through a shared_ptr: libzip frees a source
// when the archive is closed or discarded, which may be after the ZipFeed is gone. add() raises
// total, the callback's reads raise done.
struct ZipFeed::Shared {
  // Not owned: the sink has to live as long as libzip can still open or read a source.
  ProgressSink *progress = nullptr;
  QString prefix;
  Counts counts = Counts::Bytes;
  qint64 total = 0;
  qint64 done = 0;
  bool cancelled = false;

  // In percent, 50 of 200 bytes are reported as 25 of 100; a total of zero gives 0 instead of a
  // division by zero.
  void report(const QString &text = QString()) const {
    if (counts == Counts::Bytes)
      progress->report(done, total, text);
    else
      progress->report(total > 0 ? std::clamp<qint64>(done * 100 / total, 0, 100) : 0, 100, text);
  }
};

namespace {

// One file's source: libzip opens, reads, stats and frees it through zipFeedCallback.
struct ZipFeedFile {
  std::shared_ptr<ZipFeed::Shared> shared;
  QFile file;
  QString name;
  qint64 size = 0;
  qint64 read = 0;
  time_t mtime = 0;
  zip_error_t error;
};

// A command that fails stores its reason in f->error and returns -1; libzip then fetches the
// reason with ZIP_SOURCE_ERROR.
zip_int64_t zipFeedCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  auto *f = static_cast<ZipFeedFile *>(userdata);
  ZipFeed::Shared &shared = *f->shared;
  switch (command) {
  case ZIP_SOURCE_OPEN:
    if (!f->file.open(QIODevice::ReadOnly)) {
      zip_error_set(&f->error, ZIP_ER_OPEN, ENOENT);
      return -1;
    }
    f->read = 0;
    shared.report(shared.prefix + f->name);
    return 0;
  case ZIP_SOURCE_READ: {
    if (shared.cancelled || shared.progress->cancelled()) {
      // Kept, so that later reads fail too and cancelled() stays true.
      shared.cancelled = true;
      zip_error_set(&f->error, ZIP_ER_CANCELLED, 0);
      return -1;
    }
    // No further than the size libzip was told: a file that grows meanwhile ends there.
    const qint64 wanted = std::min<qint64>(qint64(length), f->size - f->read);
    // With size 1000 and 900 read, a request for 8192 bytes gets 100; the next gets 0, which
    // libzip takes as the end of the file.
    const qint64 n = wanted > 0 ? f->file.read(static_cast<char *>(data), wanted) : 0;
    if (n < 0) {
      zip_error_set(&f->error, ZIP_ER_READ, EIO);
      return -1;
    }
    f->read += n;
    shared.done += n;
    if (n > 0)
      shared.report();
    return n;
  }
  case ZIP_SOURCE_CLOSE: f->file.close(); return 0;
  case ZIP_SOURCE_STAT: {
    zip_stat_t *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &f->error);
    if (!st)
      return -1;
    zip_stat_init(st);
    st->size = zip_uint64_t(f->size);
    st->mtime = f->mtime;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
  }
  case ZIP_SOURCE_ERROR: return zip_error_to_data(&f->error, data, length);
  case ZIP_SOURCE_FREE:
    zip_error_fini(&f->error);
    delete f;
    return 0;
  case ZIP_SOURCE_SUPPORTS:
    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                          ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
  default: zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace

ZipFeed::ZipFeed(ProgressSink &progress, QString textPrefix, Counts counts) : m_shared(std::make_shared<Shared>()) {
  m_shared->progress = &progress;
  m_shared->prefix = std::move(textPrefix);
  m_shared->counts = counts;
}

ZipFeed::~ZipFeed() = default;

zip_int64_t ZipFeed::add(zip_t *zip, const QString &file, const QString &entry) {
  const QFileInfo info(file);
  if (!info.isFile()) {
    zip_error_set(zip_get_error(zip), ZIP_ER_NOENT, 0);
    return -1;
  }
  // Owned here until zip_source_function succeeds, then by the source, and with it by the zip once
  // zip_file_add succeeds. The two failure paths below therefore free it differently.
  auto *f = new ZipFeedFile;
  f->shared = m_shared;
  f->file.setFileName(file);
  f->name = info.fileName();
  f->size = info.size();
  f->mtime = time_t(info.lastModified().toSecsSinceEpoch());
  zip_error_init(&f->error);
  zip_source_t *source = zip_source_function(zip, zipFeedCallback, f);
  if (!source) {
    zip_error_fini(&f->error);
    delete f;
    return -1;
  }
  const zip_int64_t index = zip_file_add(zip, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);  // frees f through the callback
    return -1;
  }
  // Counted only once the zip has accepted the file. Add all files before zip_close, or early
  // reports measure against too small a total.
  m_shared->total += f->size;
  return index;
}

// The flag covers a cancel that a read has met, the sink one that came after the last read.
bool ZipFeed::cancelled() const { return m_shared->cancelled || m_shared->progress->cancelled(); }

}  // namespace kivo::kivoutil
