// Files fed into a zip being written, heard as libzip reads them: how many of all the files'
// bytes are in, the name of the file whose turn it is, and the user's cancel.
//
//   ZipFeed feed(progress, QStringLiteral("Compressing: "));
//   for (const QString &file : files)
//     feed.add(zip, file, QFileInfo(file).fileName());
//   if (zip_close(zip) != 0 && feed.cancelled()) ...   // stopped at a block: discard the zip
//
// libzip writes everything in zip_close; each file's source reports when libzip opens it (the
// prefix and the file's name as the report's text) and as its blocks are read (bytes done of
// the total of every file added, or that share in percent). A cancel of the sink fails the next read, so zip_close
// stops.
#pragma once

#include "common/Progress.h"

#include <QString>

#include <zip.h>

#include <memory>

namespace kivo::kivoutil {

class ZipFeed {
public:
  // What a report's done and total count: the bytes read of them all, or the percent (of 100).
  enum class Counts { Bytes, Percent };
  ZipFeed(ProgressSink &progress, QString textPrefix = QString(), Counts counts = Counts::Bytes);
  ~ZipFeed();
  ZipFeed(const ZipFeed &) = delete;
  ZipFeed &operator=(const ZipFeed &) = delete;

  // Adds the file as `entry` (UTF-8 names, replacing an entry of that name): its index, or -1
  // with the zip's error set. The file is read from its start to the size it has now.
  zip_int64_t add(zip_t *zip, const QString &file, const QString &entry);
  // The sink was cancelled while the zip was written: what zip_close made is not wanted.
  bool cancelled() const;

  struct Shared;

private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace kivo::kivoutil
