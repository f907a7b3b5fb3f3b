// The per-record transaction of the readers and their decision log.
#include "transfer/ReadInLog.h"

#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"

#include "db/Transaction.h"
#include "db/TransactionGroup.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <exception>

namespace kivo {

namespace {

const char *const kDecisionWords[] = {"Added", "Updated", "Skipped", "Error"};

}  // namespace

QString ReadInPlace::text() const {
  QStringList parts;
  if (!file.isEmpty())
    parts << file;
  if (line > 0)
    parts << QStringLiteral("line %1").arg(line);
  if (!ref.isEmpty())
    parts << QStringLiteral("Ref %1").arg(ref);
  return parts.join(QStringLiteral(", "));
}

ReadInError::ReadInError(const QString &message, QString detail) : Error(message, std::move(detail)) {}

TReadInLog::TReadInLog(QString title) : m_title(std::move(title)) {}

TReadInLog::~TReadInLog() = default;

void TReadInLog::add(ReadInDecision decision, const QString &line) {
  if (m_holding) {
    m_held.append({decision, line});
    return;
  }
  keep(line);
  ++m_counts[int(decision)];
}

// A line past the first LinesInMemory goes to the temporary file: its length in UTF-8 bytes (four
// bytes, little-endian) then the bytes, so that a line holding a line break reads back as one.
// Should the file not be made or written, the lines stay in memory: nothing of the log is lost.
void TReadInLog::keep(const QString &line) {
  ++m_lineCount;
  if (m_lines.size() < LinesInMemory || m_spillFailed) {
    m_lines << line;
  } else {
    if (!m_spill) {
      m_spill = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("kivo-readin-XXXXXX")));
      if (!m_spill->open())
        m_spill.reset();
    }
    const QByteArray bytes = line.toUtf8();
    const quint32 size = qToLittleEndian(quint32(bytes.size()));
    if (m_spill && m_spill->write(reinterpret_cast<const char *>(&size), sizeof size) == qint64(sizeof size) &&
        m_spill->write(bytes) == bytes.size()) {
      // written
    } else {
      // The lines written before stay in the file; from here on they are kept in memory.
      m_spillFailed = true;
      m_lines << line;
    }
  }
  if (m_listener)
    m_listener(line);
}

bool TReadInLog::eachSpilledLine(const std::function<bool(const QByteArray &)> &each) const {
  if (!m_spill)
    return true;
  if (!m_spill->flush() || !m_spill->seek(0))
    return false;
  bool ok = true;
  while (ok && !m_spill->atEnd()) {
    quint32 size = 0;
    ok = m_spill->read(reinterpret_cast<char *>(&size), sizeof size) == qint64(sizeof size);
    size = qFromLittleEndian(size);
    const QByteArray bytes = ok ? m_spill->read(size) : QByteArray();
    ok = ok && bytes.size() == qsizetype(size) && each(bytes);
  }
  m_spill->seek(m_spill->size());  // further lines go on at the end
  return ok;
}

// The lines in memory once writing to the file failed come after those in the file.
qsizetype TReadInLog::linesBeforeSpill() const {
  return m_spill ? qMin<qsizetype>(m_lines.size(), LinesInMemory) : m_lines.size();
}

QStringList TReadInLog::Lines() const {
  if (!m_spill)
    return m_lines;
  QStringList lines;
  lines.reserve(m_lineCount);
  const qsizetype first = linesBeforeSpill();
  lines << m_lines.mid(0, first);
  eachSpilledLine([&lines](const QByteArray &bytes) {
    lines << QString::fromUtf8(bytes);
    return true;
  });
  lines << m_lines.mid(first);
  return lines;
}

bool TReadInLog::writeLines(QIODevice &out) const {
  const auto put = [&out](const QByteArray &bytes) {
    return out.write(bytes) == bytes.size() && out.write("\n", 1) == 1;
  };
  const qsizetype first = linesBeforeSpill();
  for (qsizetype i = 0; i < first; ++i)
    if (!put(m_lines[i].toUtf8()))
      return false;
  if (!eachSpilledLine(put))
    return false;
  for (qsizetype i = first; i < m_lines.size(); ++i)
    if (!put(m_lines[i].toUtf8()))
      return false;
  return true;
}

void TReadInLog::Note(ReadInDecision decision, const ReadInPlace &place, const QString &what) {
  const QString where = place.text();
  add(decision, QStringLiteral("%1: %2%3")
                    .arg(QLatin1String(kDecisionWords[int(decision)]),
                         where.isEmpty() ? QString() : where + QStringLiteral(": "), what));
}

void TReadInLog::NoteCuts(const ReadInPlace &place, const QList<db::TextCut> &cuts) {
  if (cuts.isEmpty())
    return;
  const QString where = place.text();
  QStringList lines;
  for (const db::TextCut &cut : cuts) {
    // A long value is named by its beginning and its length: the log stays readable.
    constexpr int shown = 200;
    const QString value = cut.value.size() <= shown
                              ? cut.value
                              : cut.value.left(shown) + QStringLiteral("... (%1 characters)").arg(cut.value.size());
    lines << QStringLiteral("Cut: %1%2 \"%3\" is longer than its %4 characters; kept \"%5\"")
                 .arg(where.isEmpty() ? QString() : where + QStringLiteral(": "), cut.field, value)
                 .arg(cut.size)
                 .arg(cut.value.left(cut.size));
  }
  if (m_holding) {
    // One record's cuts: counted once, when the record is committed.
    m_heldCuts << lines;
    return;
  }
  for (const QString &line : std::as_const(lines))
    keep(line);
  ++m_cutRecords;
}

void TReadInLog::Refused(const ReadInPlace &place, const QString &why) {
  m_refused = true;
  keep(QStringLiteral("Refused: %1: %2").arg(place.text(), why));
}

void TReadInLog::Stopped(const ReadInPlace &place, const QString &why) {
  const QString where = place.text();
  m_stopped = where.isEmpty() ? why : QStringLiteral("%1 at %2").arg(why, where);
  keep(QStringLiteral("Stopped: %1").arg(m_stopped));
}

int TReadInLog::Count(ReadInDecision decision) const { return m_counts[int(decision)]; }

QString TReadInLog::Summary() const {
  QString s = QStringLiteral("Added %1, Updated %2, Skipped %3, Errors %4")
                  .arg(Count(ReadInDecision::Added))
                  .arg(Count(ReadInDecision::Updated))
                  .arg(Count(ReadInDecision::Skipped))
                  .arg(Count(ReadInDecision::Error));
  if (m_cutRecords > 0)
    s += QStringLiteral("\n%1 record(s) had text longer than its field, cut to fit: see the lines \"Cut:\" of the log.")
             .arg(m_cutRecords);
  if (m_refused)
    s += QStringLiteral("\nThe file was refused: nothing was read in.");
  else if (!m_stopped.isEmpty())
    s += QStringLiteral("\nThe read stopped: %1. The records before it were read in.").arg(m_stopped);
  return s;
}

QString TReadInLog::heading() const {
  return m_title + QLatin1Char('\n') + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
         QLatin1Char('\n');
}

QString TReadInLog::Text() const {
  QString text = heading();
  for (const QString &line : Lines())
    text += line + QLatin1Char('\n');
  return text + Summary() + QLatin1Char('\n');
}

QString TReadInLog::Save(const QString &fileName) const {
  const QString path = QDir(kivoIni().GetUserSettingsDir()).filePath(fileName);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return QString();
  // Written as it is read, without the whole text in memory.
  const QByteArray head = heading().toUtf8(), tail = (Summary() + QLatin1Char('\n')).toUtf8();
  if (file.write(head) != head.size() || !writeLines(file) || file.write(tail) != tail.size()) {
    file.cancelWriting();
    return QString();
  }
  return file.commit() ? path : QString();
}

void TReadInLog::Begin() {
  m_holding = true;
  m_held.clear();
  m_heldCuts.clear();
}

void TReadInLog::Commit() {
  m_holding = false;
  for (const auto &[decision, line] : std::as_const(m_held))
    add(decision, line);
  m_held.clear();
  for (const QString &line : std::as_const(m_heldCuts))
    keep(line);
  if (!m_heldCuts.isEmpty())
    ++m_cutRecords;
  m_heldCuts.clear();
}

void TReadInLog::Discard() {
  m_holding = false;
  m_held.clear();
  m_heldCuts.clear();
}

TReadInRecords::TReadInRecords(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log), m_module(&dm) {
  m_dm.RememberLookups(true);
}

TReadInRecords::~TReadInRecords() {
  if (m_group)
    commitGroup(m_groupLast);
  if (m_module)  // the module may have been freed first
    static_cast<T__dmRead *>(m_module.data())->RememberLookups(false);
}

void TReadInRecords::Must(bool ok, const QString &what) {
  if (!ok)
    throw ReadInError(what);
}

void TReadInRecords::GroupRecords() {
  if (!m_group)
    m_group = std::make_unique<db::TransactionGroup>(QStringLiteral("KIVO"));
}

bool TReadInRecords::GroupOpen() const { return m_group && m_group->isOpen(); }

bool TReadInRecords::Finish() { return !m_group || commitGroup(m_groupLast); }

bool TReadInRecords::commitGroup(const ReadInPlace &last) {
  if (!m_group || !m_group->isOpen())
    return true;
  QString error;
  try {
    m_group->commit();
    return true;
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
  }
  // Rolled back whole: nothing of its records is kept, and rows still editing are dropped.
  ++m_groupsLost;
  if (m_module)
    static_cast<T__dmRead *>(m_module.data())->CancelPending();
  const QString why = error.isEmpty() ? QStringLiteral("the records could not be saved") : error;
  m_log.Note(ReadInDecision::Error, m_groupFirst,
             QStringLiteral("the records read in from here to %1 were not kept: %2").arg(last.text(), why));
  return false;
}

bool TReadInRecords::Write(const ReadInPlace &place, const std::function<void()> &write) {
  if (m_connectionLost)
    return false;
  QString error;
  bool written = false;
  m_log.Begin();
  try {
    if (m_group && m_group->begin())
      m_groupFirst = place;
    // A record matches what is stored, then adds or updates: another workstation reading the same
    // file at the same moment must not match between the two, or both would add the row. Records
    // of read-ins are written one workstation at a time (the lock ends with the transaction: the
    // record's, or the open group's), and on SQLite the write lock is taken before the match.
    db::Transaction tx(QStringLiteral("KIVO"), db::Transaction::Mode::Immediate);
    db::lockOfficeWide(QStringLiteral("KIVO"), QStringLiteral("read-in"));
    {
      db::TextCutWatch cuts;  // every value of the record cut to its field's width
      write();
      m_log.NoteCuts(place, cuts.cuts());
    }
    tx.commit();
    m_log.Commit();
    written = true;
  } catch (const db::DbError &e) {
    error = QString::fromUtf8(e.what());
    m_connectionLost = e.kind() == db::DbErrorKind::Connection;
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  if (!written) {
    // The transaction is rolled back; rows still editing are dropped so that no later move posts
    // them.
    m_log.Discard();
    m_dm.CancelPending();
    m_lastError = error.isEmpty() ? QStringLiteral("the record could not be written") : error;
    m_log.Note(ReadInDecision::Error, place, m_lastError);
    if (m_connectionLost)
      m_log.Stopped(place, QStringLiteral("The connection to the database server was lost"));
  }
  if (m_group && m_group->isOpen()) {
    m_groupLast = place;
    // A group whose commit fails takes this record with it.
    if (m_group->recordCounted() && !commitGroup(place))
      written = false;
  }
  return written;
}

}  // namespace kivo
