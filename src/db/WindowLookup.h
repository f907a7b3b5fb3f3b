// What a dataset's calculated fields look up in another table, read for a whole window of the
// dataset's rows in one statement (per chunk of keys) instead of one statement per row.
//
//   WindowLookup homes("KIVO",
//                      "SELECT listing, date_, time_ FROM activity WHERE listing IN (%1) AND typeid = ? "
//                      "ORDER BY listing, date_, kivo_rowid",
//                      {FieldType::Date, FieldType::Time}, {"ACTIVITY"});
//   listings.onFetchWindow = [&](Dataset &ds, const QList<Row> &rows) {
//     homes.load(WindowLookup::codesOf(ds, rows, "Code"), {QStringLiteral("O")});
//   };
//   // in OnCalcFields:
//   if (const WindowLookup::Rows *found = homes.find(code)) { ...found->value(0)... }  // may be empty
//   else { ...the lookup of this row alone... }
//
// The statement's first column is the key (a code, read as an integer); the others are the
// values, converted from storage by the types given. `%1` in the text becomes the bound key list,
// whose placeholders come before the other values bound. Every key asked for is kept, with no
// rows when nothing matched, so a row without a match needs no statement of its own either.
// When the key list is written `column IN (%1)`, a run of at least kMinRun keys that are close
// (spread over less than kMaxSpread times their number) is read as `column BETWEEN ? AND ?`
// instead, the rows of keys not asked for dropped: one statement for a window walked in key order.
//
// find() answers only what is certain to be what a lookup of that row alone would read now, as
// far as this program can know, else nullptr (the caller then looks up alone):
// - a key outside the last window loaded gets nothing (a new or edited row, a seek elsewhere);
// - each load replaces everything kept: the dataset's window hook reloads or drops it whenever its
//   rows are read again (a move into another window, a refresh, a post, a range change), so what
//   is kept is never older than the rows themselves (another workstation's change shows with the
//   next window, as the rows' own changes do);
// - a change this program announces on a watched table drops everything kept;
// - while a transaction is open on the alias nothing is loaded or served: its writes are
//   announced only at the commit, and what it reads may be rolled back.
#pragma once

#include "db/Dataset.h"
#include "db/Sql.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kivo::db {

class WindowLookup {
public:
  using Rows = QList<QVariantList>;  // the value columns of each matching row, in statement order

  WindowLookup(const QString &alias, const QString &statement, const QList<FieldType> &valueTypes,
               const QStringList &watchedTables);
  ~WindowLookup();
  WindowLookup(const WindowLookup &) = delete;
  WindowLookup &operator=(const WindowLookup &) = delete;

  // Reads the rows of `keys` (duplicates read once), `binds` bound after the keys; replaces what
  // was kept. Nothing kept when a transaction is open on the alias or no key is given.
  void load(const QList<qint64> &keys, const QVariantList &binds = {});
  // The rows kept for `key` (empty when none matched); nullptr when nothing certain is kept.
  const Rows *find(qint64 key) const;
  void clear();
  bool isEmpty() const { return m_rows.isEmpty(); }
  // Statements run by load() so far (tests and benchmarks count them).
  int statementsRun() const { return m_statementsRun; }

  // The keys of a window: `field` of each row as a whole number (a blank reads as 0).
  static QList<qint64> codesOf(const Dataset &ds, const QList<Row> &rows, const QString &field);
  // At most this many keys are bound in one statement (far below either engine's limit).
  static constexpr int kChunk = 500;
  // A run of keys read by its range: at least this many keys...
  static constexpr int kMinRun = 32;
  // ...spread over less than this many times their number.
  static constexpr int kMaxSpread = 2;

private:
  QString m_alias;
  QString m_statement;
  QString m_rangeStatement;  // empty when the key list is not `column IN (%1)`
  QList<FieldType> m_types;
  QStringList m_watched;  // upper case
  QHash<qint64, Rows> m_rows;
  QMetaObject::Connection m_connection;
  sql::StatementCache m_statements{8, true};
  int m_statementsRun = 0;
};

}  // namespace kivo::db
