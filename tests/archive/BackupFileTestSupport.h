// Helpers of the backup archive tests: archives built byte by byte, files with set dates,
// and a dialogs service that answers by script.
#pragma once

#include "archive/BackupFile.h"
#include "archive/BackupFormat.h"
#include "common/Dialogs.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <zlib.h>

namespace kivo::backuptest {

// Builds an archive the way the format lays it out, one field at a time.
class ArchiveBuilder {
public:
  ArchiveBuilder &int32(qint32 v) {
    char b[4];
    backupformat::putInt32(b, v);
    bytes.append(b, 4);
    return *this;
  }
  ArchiveBuilder &raw(const QByteArray &b) {
    bytes.append(b);
    return *this;
  }
  ArchiveBuilder &header(const QByteArray &title, qint32 total, qint32 count) {
    return int32(qint32(title.size())).raw(title).int32(total).int32(count);
  }
  ArchiveBuilder &entry(const QByteArray &name, qint32 date) {
    return int32(qint32(name.size())).raw(name).int32(date);
  }
  ArchiveBuilder &link(int volume) {
    const QByteArray n = QByteArray("NEXT:DISK") + backupformat::volumeDigits(volume).toLatin1();
    return int32(qint32(n.size())).raw(n);
  }
  ArchiveBuilder &marker() { return raw(QByteArray("EC2\0", 4)); }
  ArchiveBuilder &stored(const QByteArray &data) { return int32(-qint32(data.size())).raw(data); }
  ArchiveBuilder &zlib(const QByteArray &data, int level = 9) {
    QByteArray out(int(compressBound(uLong(data.size()))), '\0');
    uLongf len = uLongf(out.size());
    compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), level);
    out.resize(int(len));
    return int32(qint32(out.size())).raw(out);
  }
  ArchiveBuilder &endRun() { return int32(0); }
  ArchiveBuilder &endArchive() { return int32(0); }
  QByteArray bytes;
};

// Answers prompts from a queue (Cancel when it runs dry) and keeps what was asked.
class ScriptedDialogs : public Dialogs {
public:
  explicit ScriptedDialogs(QList<DlgButton> script = {}) : m_script(std::move(script)) { m_old = setDialogs(this); }
  ~ScriptedDialogs() override { setDialogs(m_old); }
  Answer ask(const Prompt &p) override {
    asked.append(p);
    Answer a;
    a.button = m_script.isEmpty() ? Cancel : m_script.takeFirst();
    if (onAsk)
      onAsk(p);
    return a;
  }
  QList<Prompt> asked;
  std::function<void(const Prompt &)> onAsk;

private:
  QList<DlgButton> m_script;
  Dialogs *m_old = nullptr;
};

inline QDateTime fixedTime(int day = 14) { return QDateTime(QDate(2009, 3, day), QTime(10, 24, 36)); }

inline void writeFile(const QString &path, const QByteArray &data, const QDateTime &mtime = fixedTime()) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return;
  f.write(data);
  f.flush();  // before the date, or the buffered write would move it
  f.setFileTime(mtime, QFileDevice::FileModificationTime);
  f.close();
}

inline QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray randomBytes(qsizetype n, quint32 seed) {
  QRandomGenerator rng(seed);
  QByteArray b(n, '\0');
  for (qsizetype i = 0; i < n; ++i)
    b[i] = char(rng.bounded(256));
  return b;
}

inline QByteArray textBytes(qsizetype n) {
  QByteArray b;
  for (int row = 0; b.size() < n; ++row)
    b += "row " + QByteArray::number(row) + "\tsmith\t12 kauri street\t" + QByteArray::number(row * 37 % 1000) + "\r\n";
  b.resize(n);
  return b;
}

// Every file below `root`, relative, sorted (hidden files included).
inline QStringList filesBelow(const QString &root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    out.append(QDir(root).relativeFilePath(it.next()));
  out.sort();
  return out;
}

}  // namespace kivo::backuptest
