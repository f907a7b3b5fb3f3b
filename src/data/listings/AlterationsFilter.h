// The filter of the alterations view and the one statement builder that the grid and the
// deletions share, so "Delete All" removes exactly the rows the grid would list.
//
//   TAlterationsFilter f;
//   f.ByListing = true;  f.Ref = ref;                       // bound, never pasted
//   f.ByDate = true;     f.DateMode = TAlterationDateMode::On;  f.FromDate = day;
//   ReportDS()->qAlterations.ApplyFilter(f);                // the grid (select, ordered)
//   int gone = DeleteAlterations(f);                        // the same rows, deleted
//
// Dates are whole days of ChangeTime:
//   Since   from the start of FromDate on (changes at 00:00 of that day included);
//   Before  before the start of FromDate;
//   On      from the start of FromDate to the start of the day after;
//   Between from the start of FromDate to the start of the day after ToDate, so the to-day is
//           included whatever the time of the change.
// The bounds are bound as the dataset layer stores timestamps, so both engines compare the same.
// An invalid date, or "By Kind" with no kind chosen, selects nothing: a deletion never widens to
// every row because a value was missing. With no switch set every row is selected (and deleted).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kivo {

namespace db {
class Dialect;
}

enum class TAlterationDateMode { Since, Before, On, Between };

struct TAlterationsFilter {
  bool ByListing = false;
  QString Ref;  // compared whole; blank text is stored as NULL, so a blank Ref selects nothing
  bool ByDate = false;
  TAlterationDateMode DateMode = TAlterationDateMode::Since;
  QDate FromDate;
  QDate ToDate;  // "Between" only
  bool ByKind = false;
  bool Updates = true;     // UpdateKind "U"
  bool Insertions = true;  // "I"
  bool Deletions = true;   // "D"
  int OrderIndex = 0;      // into AlterationOrderCaptions()
};

// The "Order By" choices, in list order: listing then newest first, or newest first.
QStringList AlterationOrderCaptions();

enum class TAlterationsStatementKind { Select, Delete };

struct TAlterationsStatement {
  QString Sql;
  QVariantMap Params;  // every ":name" of Sql, in the engine's stored form
};

// The statement over LISTINGALTERATIONS for the filter; a Select ends with the chosen order
// (ties broken by Code and SystemNumber, so the grid's order is the same on every read).
TAlterationsStatement BuildAlterationsStatement(const TAlterationsFilter &filter, TAlterationsStatementKind kind,
                                                const db::Dialect &dialect);

// Deletes the rows the filter selects from the alias's LISTINGALTERATIONS; the number deleted.
// DbError when the statement fails (nothing is deleted then).
int DeleteAlterations(const TAlterationsFilter &filter, const QString &alias = QStringLiteral("KIVO"));

}  // namespace kivo
