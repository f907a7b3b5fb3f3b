// Adding many activities in a row (a letter per contact printed or e-mailed): one ACTIVITY table
// kept open from one to the next, with the rules and the duplicate check of AddActivityDate.
// A run that commits its activities in batches holds them instead, and writes a batch at once
// before its commit: one read for the activities already there, one write for the rest.
//
//   TActivityAdder activities;
//   for (each letter) activities.AddNow(contact, listing, "L", false, true, description);
//
//   activities.Hold(true);
//   for (each letter of a batch) activities.AddNow(...);
//   activities.Flush();  // inside the batch's transaction, before its commit
#pragma once

#include "db/Dataset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

namespace kivo {

namespace db {
class Table;
}

// BeforePostActivity with the office's system number (SYSTEM's Sys_No) already read.
void BeforePostActivity(db::Dataset &activity, int systemNumber);

// Adds activities as AddActivityDate does (no second one with the same contact, listing, date
// and description in any case), reusing the table, its statements and the office's system number
// instead of opening them for each row. What another table adds meanwhile is seen.
class TActivityAdder {
public:
  TActivityAdder();
  ~TActivityAdder();
  TActivityAdder(const TActivityAdder &) = delete;
  TActivityAdder &operator=(const TActivityAdder &) = delete;

  // True when a row was added (while held: when it was taken to be written by the next Flush,
  // which still passes over one that is there by then). A valid `time` is the row's Time_.
  bool AddDate(int contact, int listing, const QString &typeId, const QDate &date, bool showOn, bool completed,
               const QString &description, const QTime &time = QTime());
  bool AddNow(int contact, int listing, const QString &typeId, bool showOn, bool completed, const QString &description);

  // While held, the rows added are kept until Flush() writes them. Ending the hold writes nothing:
  // the caller flushes first.
  void Hold(bool hold) { m_holding = hold; }
  bool Holding() const { return m_holding; }
  // Writes the rows held as AddDate would have written them one by one, in order, in the
  // caller's transaction: none that is already stored or came earlier in the batch (the same
  // contact, listing, date and description in any case), each with its code, system number,
  // salesperson and change date. Returns how many were written. The rows are let go of whether
  // or not the write succeeds (a failure throws DbError, and the caller's rollback takes back the
  // batch whole).
  int Flush();
  int HeldCount() const { return int(m_held.size()); }

private:
  struct Held {
    int contact = 0;
    int listing = 0;
    QString typeId;
    QDate date;
    bool showOn = false;
    bool completed = false;
    QString description;  // as stored: cut to the field's width
    QTime time;
  };
  db::Table &table();
  // Sets the buffer of an appended row as AddDate posts it.
  void fillRow(const Held &row);
  std::unique_ptr<db::Table> m_table;
  std::optional<int> m_systemNumber;
  bool m_holding = false;
  QList<Held> m_held;
};

}  // namespace kivo
