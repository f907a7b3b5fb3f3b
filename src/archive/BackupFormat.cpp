// Byte-level pieces of the backup archive format.
#include "archive/BackupFormat.h"

#include <QFileInfo>

namespace kivo::backupformat {

// Turns times, volume numbers and file blocks into their archive form and back. The functions
// before the codec keep no state; a volume's file name and its link entry carry the same three
// digits. The codec keeps one deflate and one inflate stream between calls, set up on first use
// and reset afterwards, so one codec must not serve two threads at once.
qint32 packDosDateTime(const QDateTime &local) {
  QDateTime t = local.toLocalTime();
  const QDateTime lowest(QDate(1980, 1, 1), QTime(0, 0));
  const QDateTime highest(QDate(2107, 12, 31), QTime(23, 59, 58));
  if (!t.isValid() || t < lowest)
    t = lowest;
  else if (t > highest)
    t = highest;
  const QDate d = t.date();
  const QTime tm = t.time();
  // Year, month and day take 7, 4 and 5 bits: 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
  // The clamp above keeps the year offset within 0 to 127.
  const quint32 date = (quint32(d.year() - 1980) << 9) | (quint32(d.month()) << 5) | quint32(d.day());
  const quint32 time = (quint32(tm.hour()) << 11) | (quint32(tm.minute()) << 5) | quint32(tm.second() / 2);
  return static_cast<qint32>((date << 16) | time);
}

QDateTime unpackDosDateTime(qint32 packed) {
  // Unsigned, because from 2044 on the year sets the top bit and the packed value is negative.
  const auto u = static_cast<quint32>(packed);
  const quint32 date = u >> 16;
  const quint32 time = u & 0xFFFF;
  const QDate d(int(date >> 9) + 1980, int((date >> 5) & 0x0F), int(date & 0x1F));
  const QTime tm(int(time >> 11), int((time >> 5) & 0x3F), int(time & 0x1F) * 2);
  // The bit fields can hold month 0, day 0 or 62 seconds: a packed 0 ends here.
  if (!d.isValid() || !tm.isValid())
    return {};
  return QDateTime(d, tm);
}

QString volumeDigits(int volume) {
  const QString s = QStringLiteral("00") + QString::number(volume);
  return s.right(3);
}

QString volumeFileName(const QString &archivePath, int volume) {
  const QFileInfo fi(archivePath);
  const QString name = fi.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? name : name.left(dot);
  const QString dir = archivePath.left(archivePath.size() - name.size());
  return dir + base + QLatin1Char('.') + volumeDigits(volume);
}

std::optional<int> linkVolume(const QByteArray &name) {
  if (name.size() != kNextDiskNameLength || !name.startsWith(kNextDiskPrefix))
    return std::nullopt;
  int v = 0;
  for (int i = 9; i < kNextDiskNameLength; ++i) {
    const char c = name.at(i);
    if (c < '0' || c > '9')
      return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

BlockCodec::~BlockCodec() {
  if (m_deflateLevel != -2)
    deflateEnd(&m_deflate);
  if (m_inflateReady)
    inflateEnd(&m_inflate);
}

BlockCodec::Packed BlockCodec::compress(const char *in, int len, int level, char *out, int &outLen) {
  if (m_deflateLevel != level) {
    if (m_deflateLevel != -2)
      deflateEnd(&m_deflate);
    m_deflate = z_stream{};
    // Back to -2 before the init, so that after a failure the destructor ends nothing and the next
    // call tries again.
    m_deflateLevel = -2;
    if (deflateInit2(&m_deflate, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return Packed::Error;
    m_deflateLevel = level;
  } else if (deflateReset(&m_deflate) != Z_OK) {
    return Packed::Error;
  }
  // zlib never writes through next_in; the cast only meets its pre-const interface.
  m_deflate.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
  m_deflate.avail_in = static_cast<uInt>(len);
  m_deflate.next_out = reinterpret_cast<Bytef *>(out);
  // A stream longer than one block runs out of room here: deflate then returns Z_OK or Z_BUF_ERROR
  // instead of Z_STREAM_END, which means Stored, and outLen stays unset.
  m_deflate.avail_out = kBlockSize;
  const int rc = deflate(&m_deflate, Z_FINISH);
  if (rc == Z_STREAM_END) {
    outLen = kBlockSize - static_cast<int>(m_deflate.avail_out);
    return Packed::Compressed;
  }
  if (rc == Z_OK || rc == Z_BUF_ERROR)
    return Packed::Stored;
  return Packed::Error;
}

bool BlockCodec::expand(const char *in, int len, char *out, int &outLen) {
  if (!m_inflateReady) {
    m_inflate = z_stream{};
    if (inflateInit2(&m_inflate, 15) != Z_OK)
      return false;
    m_inflateReady = true;
  } else if (inflateReset(&m_inflate) != Z_OK) {
    return false;
  }
  m_inflate.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
  m_inflate.avail_in = static_cast<uInt>(len);
  m_inflate.next_out = reinterpret_cast<Bytef *>(out);
  m_inflate.avail_out = kBlockSize;
  const int rc = inflate(&m_inflate, Z_FINISH);
  // Z_STREAM_END comes only once zlib's checksum has matched. On false, out may already hold part
  // of the data.
  if (rc != Z_STREAM_END || m_inflate.avail_in != 0)
    return false;
  outLen = kBlockSize - static_cast<int>(m_inflate.avail_out);
  return true;
}

}  // namespace kivo::backupformat
