// The archive attribute kept as an extended attribute or a state file beside the data.
#include "archive/ArchiveFlag.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <cerrno>

namespace kivo {

namespace {

constexpr char kAttrName[] = "user.kivo.archived";

// Seconds and nanoseconds fold into one count, so 5 s and 7 ns become 5000000007; two writes
// within the same second can still be told apart.
ArchiveStamp fromStat(const struct stat &st) {
  ArchiveStamp s;
  s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.size = st.st_size;
  return s;
}

QByteArray encode(const ArchiveStamp &s) { return QByteArray::number(s.mtimeNs) + ' ' + QByteArray::number(s.size); }

// Needs exactly two numbers parted by one blank; on false, `s` may already be partly overwritten
// and must not be used.
bool decode(const QByteArray &text, ArchiveStamp &s) {
  const QList<QByteArray> parts = text.trimmed().split(' ');
  if (parts.size() != 2)
    return false;
  bool ok1 = false, ok2 = false;
  s.mtimeNs = parts[0].toLongLong(&ok1);
  s.size = parts[1].toLongLong(&ok2);
  return ok1 && ok2;
}

// An undecodable value counts as Missing, like an absent one; any other read error is Unsupported.
enum class AttrRead { Found, Missing, Unsupported };

AttrRead readAttr(const QByteArray &path, ArchiveStamp &s) {
  // Two 64-bit numbers of at most 20 characters each and a blank take 41 bytes. The value comes
  // back without a terminating zero, hence the explicit length below.
  char buf[64];
  const ssize_t n = ::getxattr(path.constData(), kAttrName, buf, sizeof buf);
  if (n < 0)
    return errno == ENODATA ? AttrRead::Missing : AttrRead::Unsupported;
  return decode(QByteArray(buf, int(n)), s) ? AttrRead::Found : AttrRead::Missing;
}

}  // namespace

// The result of this last flush is lost; a caller that must know about a failed write calls
// flush() first.
ArchiveMarks::~ArchiveMarks() { flush(); }

// Reads the open file itself, so the stamp stays right even if the path is meanwhile replaced by a
// rename.
ArchiveStamp ArchiveMarks::stampOf(int fd, bool *ok) {
  struct stat st {};
  const bool good = ::fstat(fd, &st) == 0;
  if (ok)
    *ok = good;
  return good ? fromStat(st) : ArchiveStamp{};
}

ArchiveStamp ArchiveMarks::stampOf(const QString &path, bool *ok) {
  struct stat st {};
  const bool good = ::stat(QFile::encodeName(path).constData(), &st) == 0;
  if (ok)
    *ok = good;
  return good ? fromStat(st) : ArchiveStamp{};
}

// The reference points into m_states, so a call for another folder may invalidate it.
ArchiveMarks::StateFile &ArchiveMarks::stateFor(const QString &folder) {
  StateFile &sf = m_states[folder];
  if (sf.loaded)
    return sf;
  // Set before the open, so a folder without a state file is tried only once.
  sf.loaded = true;
  QFile f(folder + QLatin1Char('/') + QLatin1String(kArchiveStateFileName));
  if (!f.open(QIODevice::ReadOnly))
    return sf;
  while (!f.atEnd()) {
    const QByteArray line = f.readLine();
    const QList<QByteArray> parts = line.trimmed().split('\t');
    if (parts.size() != 3)
      continue;
    ArchiveStamp s;
    if (decode(parts[1] + ' ' + parts[2], s))
      sf.records.insert(QString::fromUtf8(parts[0]), s);
  }
  return sf;
}

bool ArchiveMarks::hasArchiveAttribute(const QString &path) {
  bool ok = false;
  const ArchiveStamp now = stampOf(path, &ok);
  if (!ok)
    return true;
  const QFileInfo fi(path);
  // A readable attribute decides alone, even when it no longer matches; the state file is asked
  // only without one.
  if (m_store != Store::StateFile) {
    ArchiveStamp recorded;
    const AttrRead r = readAttr(QFile::encodeName(path), recorded);
    if (r == AttrRead::Found)
      return !(recorded == now);
    if (m_store == Store::ExtendedAttribute)
      return true;
  }
  // No attribute (or none possible): the state file beside the data may hold the record.
  const StateFile &sf = stateFor(fi.absolutePath());
  const auto it = sf.records.constFind(fi.fileName());
  return it == sf.records.cend() || !(*it == now);
}

bool ArchiveMarks::clearArchiveAttribute(const QString &path, const ArchiveStamp &stamp) {
  const QFileInfo fi(path);
  if (m_store != Store::StateFile) {
    const QByteArray value = encode(stamp);
    const QByteArray native = QFile::encodeName(path);
    // Writing an attribute leaves the modification time alone, so the stamp just stored still
    // matches.
    if (::setxattr(native.constData(), kAttrName, value.constData(), size_t(value.size()), 0) == 0) {
      // A stale state-file record would be harmless but misleading; drop it.
      StateFile &sf = stateFor(fi.absolutePath());
      if (sf.records.remove(fi.fileName()) > 0)
        sf.dirty = true;
      return true;
    }
    if (m_store == Store::ExtendedAttribute)
      return false;
  }
  // True here means recorded in memory; only flush() shows whether it reached the disk.
  StateFile &sf = stateFor(fi.absolutePath());
  sf.records.insert(fi.fileName(), stamp);
  sf.dirty = true;
  return true;
}

bool ArchiveMarks::flush() {
  bool allWritten = true;
  for (auto it = m_states.begin(); it != m_states.end(); ++it) {
    if (!it->dirty)
      continue;
    QSaveFile f(it.key() + QLatin1Char('/') + QLatin1String(kArchiveStateFileName));
    if (f.open(QIODevice::WriteOnly)) {
      for (auto r = it->records.cbegin(); r != it->records.cend(); ++r)
        f.write(r.key().toUtf8() + '\t' + QByteArray::number(r->mtimeNs) + '\t' + QByteArray::number(r->size) + '\n');
    }
    // commit() also fails when the open or a write failed; the old state file then stays, and
    // `dirty` lets a later flush() retry.
    if (f.commit())
      it->dirty = false;
    else
      allWritten = false;
  }
  return allWritten;
}

}  // namespace kivo
