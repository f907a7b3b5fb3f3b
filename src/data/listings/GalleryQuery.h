// The Gallery's two statements, listings and sales, from its selection as one value.
//
//   TGallerySelection sel = gallery.Criteria();          // or filled by hand
//   sel.Streets = {"Main Street"};
//   TGalleryStatement st = BuildListingsStatement(sel, "KH", false, today);
//   db::Query q("KIVO");
//   st.ApplyTo(q);                                      // text with placeholders, values bound
//   q.open();
//
// Each criterion is one predicate of one where clause, in the order the Gallery has always
// written them, built with the where-clause builders: a typed or imported value (a street with a
// quote, a description with "%") can only ever match itself. The order-by text is one of the sort
// tables' texts (GalleryRules.h); any other text falls back to the page's default order.
#pragma once

#include "data/contacts/ContactSelection.h"
#include "data/core/StdDB.h"
#include "data/listings/GallerySelections.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace kivo {

namespace db {
class Query;
}

struct TGalleryStatement {
  QString Head;     // "select ... from ... where <joins>"
  SqlWhere Where;   // every criterion, values apart
  QString OrderBy;  // from the sort tables
  // The first rows are read apart from the rest (db::Query::RestRead::FirstRowsApart): for an
  // order an index holds, which OrderBy then gives whole (row id last).
  bool FirstRowsApart = false;

  QString Sql() const { return Head + Where.andText() + QStringLiteral(" Order By ") + OrderBy; }
  void ApplyTo(db::Query &query) const;
  // For "Show SQL": the text, then the bound values one a line.
  QString Describe() const { return Where.describe(Sql()); }
  friend bool operator==(const TGalleryStatement &a, const TGalleryStatement &b) {
    return a.Sql() == b.Sql() && a.Where.values() == b.Where.values();
  }
};

// The result columns (as named in the result) and the table and field each comes from, so a
// query can declare their types.
struct TGalleryColumn {
  QString Name;
  QString Table;
  QString Field;
};
const QList<TGalleryColumn> &GalleryListingsColumns();
const QList<TGalleryColumn> &GallerySalesColumns();

// The listings page's statement. Not acting as the office, only-my-listings keeps the listings
// the salesperson lists (ListBy or ListBy2). EConvertError for a date that is no date.
TGalleryStatement BuildListingsStatement(const TGallerySelection &criteria, const QString &sperCode,
                                         bool actingAsOffice, const QDate &today);
// The sales page's statement.
TGalleryStatement BuildSalesStatement(const TGallerySelection &criteria, const QString &sperCode, bool actingAsOffice);
// The listings' activity condition: one predicate "Listings.code in (select ...)" when Use is "Y"
// and any of its criteria is set; nothing otherwise.
void AddActivity(const TActivityCriteria &activity, SqlWhere &where);

// The temperature comparison operators by the "Equality" index; empty outside them.
QString TemperatureOperator(int equality);

}  // namespace kivo
