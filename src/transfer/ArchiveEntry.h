// One named file read out of a zip archive into memory, nothing written to disk: read-ins that are
// handed a zip take only the entries they know, by bare name, wherever the archive keeps them.
//
//   QByteArray text; QString error;
//   if (!ReadArchiveEntry(zipFile, QStringLiteral("vision.txt"), text, error)) return refuse(error);
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo {

// Whether the file is a zip archive by its name (".zip" in any case).
bool IsZipFileName(const QString &fileName);

// The bytes of the archive's entry whose bare name (folders dropped, "\" or "/") is `bareName`
// without regard to case. False with `error` naming the archive when it cannot be read, holds no
// such entry, holds two, or the entry is larger than `maxBytes`.
bool ReadArchiveEntry(const QString &zipFile, const QString &bareName, QByteArray &bytes, QString &error,
                      qint64 maxBytes = qint64(1) << 30);

// The bare names of the archive's files; false with `error` when it cannot be read.
bool ListArchiveEntries(const QString &zipFile, QStringList &names, QString &error);

}  // namespace kivo
