// Byte-level pieces of the backup archive format: constants, 8-bit names, DOS date-times,
// volume names and the independent zlib blocks every run is made of.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

#include <zlib.h>

namespace kivo::backupformat {

// Every block stands for at most this many bytes of a file, stored or expanded.
constexpr int kBlockSize = 16384;
// A volume is full once its length has reached MaxSize minus this before a block: one block
// with its length (16388) plus room for the run end, a link entry and the next entry's header.
constexpr int kVolumeMargin = kBlockSize + 100;
// Name lengths beyond this are taken as damage (the writer never stores names this long).
constexpr qint32 kMaxNameLength = 32768;
// Titles beyond this are taken as damage.
constexpr qint32 kMaxTitleLength = 1 << 20;
// The file-ID text is expanded into memory; beyond this it is taken as damage.
constexpr qint64 kMaxFileListBytes = 64 << 20;

inline constexpr char kRunMarker[4] = {'E', 'C', '2', '\0'};
inline constexpr char kFileListName[] = "FILE:LIST";
inline constexpr char kNextDiskPrefix[] = "NEXT:DISK";
constexpr int kNextDiskNameLength = 12;  // "NEXT:DISK" and three digits

inline void putInt32(char *p, qint32 v) {
  const auto u = static_cast<quint32>(v);
  p[0] = static_cast<char>(u & 0xFF);
  p[1] = static_cast<char>((u >> 8) & 0xFF);
  p[2] = static_cast<char>((u >> 16) & 0xFF);
  p[3] = static_cast<char>((u >> 24) & 0xFF);
}

inline qint32 getInt32(const char *p) {
  const auto *b = reinterpret_cast<const unsigned char *>(p);
  return static_cast<qint32>(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24));
}

// Names and titles are 8-bit Windows-1252 text in the archive: encodeWindows1252 and
// decodeWindows1252 of common/IniFile.h.

// The packed DOS date-time (date in the high word, time in the low word, two-second steps) of
// a local time; dates before 1980 or after 2107 are clamped to the range the packing can hold.
qint32 packDosDateTime(const QDateTime &local);
// The local time a packed value stands for; invalid for values no DOS date-time can take.
QDateTime unpackDosDateTime(qint32 packed);

// "002" for 2: the last three characters of "00" followed by the number.
QString volumeDigits(int volume);
// The file of volume `volume` (2 and up): the archive's name with its extension replaced by
// "." and the three digits ("PhotoTransfer.bck" -> "PhotoTransfer.002").
QString volumeFileName(const QString &archivePath, int volume);
// The volume number of a link entry name ("NEXT:DISK002" -> 2), or nullopt for any other name.
std::optional<int> linkVolume(const QByteArray &name);

// One zlib stream per block, reused through reset so every block starts from a fresh state
// without paying for a new allocation each time.
class BlockCodec {
public:
  BlockCodec() = default;
  ~BlockCodec();
  BlockCodec(const BlockCodec &) = delete;
  BlockCodec &operator=(const BlockCodec &) = delete;

  enum class Packed { Compressed, Stored, Error };
  // Compresses `len` (<= kBlockSize) bytes into `out` (kBlockSize bytes). Compressed: the
  // stream fits and `outLen` holds its length. Stored: it does not fit; keep the input as it is.
  Packed compress(const char *in, int len, int level, char *out, int &outLen);
  // Expands one complete zlib stream into `out` (kBlockSize bytes). False when the stream is
  // damaged, incomplete, followed by stray bytes or longer than one block.
  bool expand(const char *in, int len, char *out, int &outLen);

private:
  z_stream m_deflate{};
  z_stream m_inflate{};
  int m_deflateLevel = -2;  // level the deflate stream was set up for; -2 = none
  bool m_inflateReady = false;
};

}  // namespace kivo::backupformat
