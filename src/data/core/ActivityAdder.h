// Adding many activities in a row (a letter per contact printed or e-mailed): one ACTIVITY table
// kept open from one to the next, with the rules and the duplicate check of AddActivityDate.
//
//   TActivityAdder activities;
//   for (each letter) activities.AddNow(contact, listing, "L", false, true, description);
#pragma once

#include "db/Dataset.h"

#include <QDate>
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

  // True when a row was added. A valid `time` is the row's Time_.
  bool AddDate(int contact, int listing, const QString &typeId, const QDate &date, bool showOn, bool completed,
               const QString &description, const QTime &time = QTime());
  bool AddNow(int contact, int listing, const QString &typeId, bool showOn, bool completed, const QString &description);

private:
  std::unique_ptr<db::Table> m_table;
  std::optional<int> m_systemNumber;
};

}  // namespace kivo
