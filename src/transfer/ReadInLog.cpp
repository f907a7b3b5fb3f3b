// The per-record transaction of the readers and their decision log.
#include "transfer/ReadInLog.h"

#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"

#include "db/Transaction.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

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

ReadInError::ReadInError(const QString &message) : std::runtime_error(message.toStdString()) {}

TReadInLog::TReadInLog(QString title) : m_title(std::move(title)) {}

void TReadInLog::add(ReadInDecision decision, const QString &line) {
  if (m_holding) {
    m_held.append({decision, line});
    return;
  }
  m_lines << line;
  ++m_counts[int(decision)];
}

void TReadInLog::Note(ReadInDecision decision, const ReadInPlace &place, const QString &what) {
  const QString where = place.text();
  add(decision, QStringLiteral("%1: %2%3")
                    .arg(QLatin1String(kDecisionWords[int(decision)]),
                         where.isEmpty() ? QString() : where + QStringLiteral(": "), what));
}

void TReadInLog::Refused(const ReadInPlace &place, const QString &why) {
  m_refused = true;
  m_lines << QStringLiteral("Refused: %1: %2").arg(place.text(), why);
}

void TReadInLog::Stopped(const ReadInPlace &place, const QString &why) {
  const QString where = place.text();
  m_stopped = where.isEmpty() ? why : QStringLiteral("%1 at %2").arg(why, where);
  m_lines << QStringLiteral("Stopped: %1").arg(m_stopped);
}

int TReadInLog::Count(ReadInDecision decision) const { return m_counts[int(decision)]; }

QString TReadInLog::Summary() const {
  QString s = QStringLiteral("Added %1, Updated %2, Skipped %3, Errors %4")
                  .arg(Count(ReadInDecision::Added))
                  .arg(Count(ReadInDecision::Updated))
                  .arg(Count(ReadInDecision::Skipped))
                  .arg(Count(ReadInDecision::Error));
  if (m_refused)
    s += QStringLiteral("\nThe file was refused: nothing was read in.");
  else if (!m_stopped.isEmpty())
    s += QStringLiteral("\nThe read stopped: %1. The records before it were read in.").arg(m_stopped);
  return s;
}

QString TReadInLog::Text() const {
  QStringList all;
  all << m_title << QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
  all << m_lines << Summary();
  return all.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TReadInLog::Save(const QString &fileName) const {
  const QString path = QDir(kivoIni().GetUserSettingsDir()).filePath(fileName);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return QString();
  file.write(Text().toUtf8());
  return file.commit() ? path : QString();
}

void TReadInLog::Begin() {
  m_holding = true;
  m_held.clear();
}

void TReadInLog::Commit() {
  m_holding = false;
  for (const auto &[decision, line] : std::as_const(m_held))
    add(decision, line);
  m_held.clear();
}

void TReadInLog::Discard() {
  m_holding = false;
  m_held.clear();
}

TReadInRecords::TReadInRecords(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log), m_module(&dm) {
  m_dm.RememberLookups(true);
}

TReadInRecords::~TReadInRecords() {
  if (m_module)  // the module may have been freed first
    static_cast<T__dmRead *>(m_module.data())->RememberLookups(false);
}

void TReadInRecords::Must(bool ok, const QString &what) {
  if (!ok)
    throw ReadInError(what);
}

bool TReadInRecords::Write(const ReadInPlace &place, const std::function<void()> &write) {
  QString error;
  m_log.Begin();
  try {
    db::Transaction tx(QStringLiteral("KIVO"));
    write();
    tx.commit();
    m_log.Commit();
    return true;
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  // The transaction is rolled back; rows still editing are dropped so that no later move posts them.
  m_log.Discard();
  m_dm.CancelPending();
  m_log.Note(ReadInDecision::Error, place, error.isEmpty() ? QStringLiteral("the record could not be written") : error);
  return false;
}

}  // namespace kivo
