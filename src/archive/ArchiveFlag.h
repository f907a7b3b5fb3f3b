// The Windows archive attribute in Linux terms: "changed since it was last archived".
//
// Linux has no archive bit, so the mark is kept the other way round: when a backup archives a
// file it records the file's modification time (nanoseconds) and size as it was opened, and the
// file "has the archive attribute" while no record exists or the record no longer matches. Any
// write, a replacement by rename, a copy or a restore therefore sets the attribute again, as
// Windows would.
//
// The record lives in the extended attribute "user.kivo.archived" ("<mtime-ns> <size>"). Where
// the file system refuses user attributes (or the file is not ours to change), it goes into a
// small state file ".kivo-archive-state" in the file's folder, one line per file:
// "<name>\t<mtime-ns>\t<size>". Backups never collect that state file.
#pragma once

#include <QHash>
#include <QString>

namespace kivo {

// What was seen of a file when it was opened for archiving.
struct ArchiveStamp {
  qint64 mtimeNs = 0;
  qint64 size = 0;
  bool operator==(const ArchiveStamp &) const = default;
};

inline constexpr char kArchiveStateFileName[] = ".kivo-archive-state";

// One operation's view of the archive marks. Records that go to state files are kept in memory
// and written by flush() (or on destruction), so marking many files rewrites each state file once.
class ArchiveMarks {
public:
  enum class Store { Auto, ExtendedAttribute, StateFile };
  explicit ArchiveMarks(Store store = Store::Auto) : m_store(store) {}
  ~ArchiveMarks();
  ArchiveMarks(const ArchiveMarks &) = delete;
  ArchiveMarks &operator=(const ArchiveMarks &) = delete;

  // The stamp of an open file descriptor, or of a path; nullopt-like `ok` false when unreadable.
  static ArchiveStamp stampOf(int fd, bool *ok = nullptr);
  static ArchiveStamp stampOf(const QString &path, bool *ok = nullptr);

  // True when the file changed since it was last archived (or never was).
  bool hasArchiveAttribute(const QString &path);
  // Records the file as archived in the state `stamp` describes. False when no record could
  // be kept (the attribute then stays set: the file is simply taken again next time).
  bool clearArchiveAttribute(const QString &path, const ArchiveStamp &stamp);
  // Writes pending state files; false when one could not be written.
  bool flush();

private:
  struct StateFile {
    QHash<QString, ArchiveStamp> records;
    bool loaded = false;
    bool dirty = false;
  };
  StateFile &stateFor(const QString &folder);

  Store m_store;
  QHash<QString, StateFile> m_states;  // by folder
};

}  // namespace kivo
