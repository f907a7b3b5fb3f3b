// What every reader does with its records: each record written in one transaction, each decision
// logged, the counts shown at the end and the log kept in the user's settings folder.
//
//   TReadInLog log(QStringLiteral("Transfer file read-in"));
//   TReadInRecords records(Create_dmRead(), log);
//   for (const Parsed &p : parsed) {               // the whole file parsed before this loop
//     if (records.Cancelled()) { log.Stopped(p.place, "Cancelled"); break; }
//     if (!records.Write(p.place, [&] {             // all of it or nothing of it
//           ... dm.Listings.post() ...;
//           log.Note(ReadInDecision::Added, p.place, "listing added");
//         }))
//       break;                                      // the error is logged with its place
//   }
//   log.Save(QStringLiteral("TransferReadIn.log"));  // also after an error or Cancel
//   showMessage(log.Summary());
#pragma once

#include "db/Error.h"
#include "db/Field.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class QIODevice;
class QTemporaryFile;

namespace kivo {

class T__dmRead;

enum class ReadInDecision { Added, Updated, Skipped, Error };

// Where a record came from: "kivovd.trn, line 12, Ref AB12" (parts left empty are left out).
struct ReadInPlace {
  QString file;
  int line = 0;
  QString ref;
  QString text() const;
};

// A reader's own refusal of a record or a file, with the reason shown to the user.
class ReadInError : public Error {
public:
  explicit ReadInError(const QString &message, QString detail = QString());
};

// The decisions of one read. The first lines are kept in memory; once there are more than
// LinesInMemory, the rest go to a temporary file of their own as they come, so that a read of
// hundreds of thousands of records holds no more than the first lines however long it runs.
// Lines(), Text() and Save() give every line all the same.
class TReadInLog {
public:
  static constexpr int LinesInMemory = 1000;

  explicit TReadInLog(QString title);
  ~TReadInLog();
  TReadInLog(const TReadInLog &) = delete;
  TReadInLog &operator=(const TReadInLog &) = delete;

  // One decision. Inside TReadInRecords::Write it is kept only when the record is committed.
  void Note(ReadInDecision decision, const ReadInPlace &place, const QString &what);
  // The values of the record at `place` that were cut to their field's width, a line each
  // ("Cut: ..."), its record counted in CutRecords(). Inside TReadInRecords::Write (which notes
  // them itself) kept only when the record is committed.
  void NoteCuts(const ReadInPlace &place, const QList<db::TextCut> &cuts);
  int CutRecords() const { return m_cutRecords; }
  // A line of its own (a section's heading), counted nowhere.
  void Line(const QString &text) { keep(text); }
  // The file was refused before anything was written.
  void Refused(const ReadInPlace &place, const QString &why);
  // The read ended before the end of the file (an error or Cancel), at `place`.
  void Stopped(const ReadInPlace &place, const QString &why);

  int Count(ReadInDecision decision) const;
  bool Complete() const { return m_stopped.isEmpty() && !m_refused; }
  // Every line in order (read back from the temporary file for a long log).
  QStringList Lines() const;
  int LineCount() const { return m_lineCount; }
  // Lines held in memory now: at most LinesInMemory (all of them when the file could not be made).
  int LinesHeld() const { return int(m_lines.size()); }
  // Called with each line as it is kept (a decision inside TReadInRecords::Write once its record
  // is committed), for a screen that shows the log while the read goes on.
  void OnLine(std::function<void(const QString &)> listener) { m_listener = std::move(listener); }
  // "Added 3, Updated 1, Skipped 0, Errors 0", with a line counting the records that had text cut
  // and the line saying where the read stopped.
  QString Summary() const;
  // Title, the decisions, then the summary.
  QString Text() const;
  // Writes Text() to `fileName` in the user's settings folder (replacing it by a rename); the
  // path written, or empty when it could not be written.
  QString Save(const QString &fileName) const;

  // Used by TReadInRecords: notes after Begin() are held until Commit() or dropped by Discard().
  void Begin();
  void Commit();
  void Discard();

private:
  void add(ReadInDecision decision, const QString &line);
  void keep(const QString &line);
  // Writes every line, each followed by a line break, to `out`.
  bool writeLines(QIODevice &out) const;
  // Each line of the temporary file in order, as UTF-8; false when it could not be read or
  // `each` said false.
  bool eachSpilledLine(const std::function<bool(const QByteArray &)> &each) const;
  qsizetype linesBeforeSpill() const;
  // The title and the date and time, each on its line.
  QString heading() const;

  QString m_title;
  QStringList m_lines;  // the first lines; the rest are in m_spill
  std::unique_ptr<QTemporaryFile> m_spill;
  bool m_spillFailed = false;
  int m_lineCount = 0;
  std::function<void(const QString &)> m_listener;
  int m_counts[4] = {0, 0, 0, 0};
  bool m_holding = false;
  QList<QPair<ReadInDecision, QString>> m_held;
  QStringList m_heldCuts;
  int m_cutRecords = 0;
  QString m_stopped;
  bool m_refused = false;
};

namespace db {
class TransactionGroup;
}

// Writes records one transaction each, on the main alias.
class TReadInRecords {
public:
  TReadInRecords(T__dmRead &dm, TReadInLog &log);
  ~TReadInRecords();
  TReadInRecords(const TReadInRecords &) = delete;
  TReadInRecords &operator=(const TReadInRecords &) = delete;

  // Runs `write` in one transaction and commits it (into the open group, see GroupRecords()).
  // Anything it throws rolls all of it back, cancels the rows left editing, logs the error at
  // `place` and gives false: nothing of the record is kept, the records before it are.
  // A lost connection to the database server (DbError Connection) stops the read: it is logged
  // as where the read stopped, and every later record is left unwritten (false, nothing logged).
  bool Write(const ReadInPlace &place, const std::function<void()> &write);
  // Whether the read stopped because the connection to the database server was lost.
  bool ConnectionLost() const { return m_connectionLost; }
  // Why the last record that failed was not written (as its log line says).
  const QString &LastError() const { return m_lastError; }

  // From here on the records are committed in short groups (db::TransactionGroup): each record
  // still in a transaction of its own inside the group, so that a failing record writes nothing
  // and the others stay. The group is committed by Finish(), at the group's size or age, and when
  // this object ends. Should a group's commit fail, its records are logged as errors.
  void GroupRecords();
  // Commits the open group (before a question to the user, at the end of a read); false when its
  // commit failed and its records were rolled back.
  bool Finish();
  // How many groups were rolled back at their commit: the records of each were lost, whatever
  // they logged before.
  int GroupsLost() const { return m_groupsLost; }
  // Whether a group is open, holding records not committed yet.
  bool GroupOpen() const;

  // A Cancel asked for (the progress window's button); the reader stops before its next record.
  void Cancel() { m_cancelled = true; }
  bool Cancelled() const { return m_cancelled; }

  // Throws ReadInError(what) when `ok` is false: a dataset refused an edit, insert or post.
  static void Must(bool ok, const QString &what);

private:
  T__dmRead &m_dm;
  TReadInLog &m_log;
  QPointer<QObject> m_module;  // m_dm, while it lives
  bool m_cancelled = false;
  bool m_connectionLost = false;
  QString m_lastError;
  std::unique_ptr<db::TransactionGroup> m_group;
  ReadInPlace m_groupFirst, m_groupLast;  // where the open group's first and last records were read
  int m_groupsLost = 0;

  // Commits the open group; on failure logs its records as lost and gives false.
  bool commitGroup(const ReadInPlace &last);
};

}  // namespace kivo
