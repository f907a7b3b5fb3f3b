// The alterations view's statement: the filter's conditions with every value bound.
#include "data/listings/AlterationsFilter.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/Schema.h"

#include <QDateTime>

namespace kivo {

namespace {

// The start of a day as ChangeTime is stored.
QVariant alterationDayStart(const db::Dialect &dialect, const QDate &day) {
  return dialect.toStorage(db::FieldType::Timestamp, QDateTime(day, QTime(0, 0)));
}

// A condition no row meets, for a filter that lacks a value it needs.
const QString kAlterationsNoRow = QStringLiteral("1 = 0");

// Each condition goes into the list together with its parameters, whose keys carry no colon, so
// every placeholder has a value and no value lacks a placeholder. The caller joins the list with
// AND; an empty list means no restriction at all.
QStringList alterationConditions(const TAlterationsFilter &f, const db::Dialect &dialect, QVariantMap &params) {
  QStringList where;
  if (f.ByListing) {
    where << QStringLiteral("Ref = :ref");
    params.insert(QStringLiteral("ref"), dialect.toStorage(db::FieldType::Alpha, f.Ref));
  }
  if (f.ByDate) {
    // Outside Between, ToDate is ignored, so a leftover or invalid ToDate can't turn a Since,
    // Before or On filter into one that selects nothing.
    const QDate to = f.DateMode == TAlterationDateMode::Between ? f.ToDate : f.FromDate;
    if (!f.FromDate.isValid() || !to.isValid()) {
      where << kAlterationsNoRow;
    } else {
      const QVariant fromStart = alterationDayStart(dialect, f.FromDate);
      // The upper bound is the midnight after the last day and is compared with "<". For 5 March
      // that is 6 March 00:00, so a change at 23:59:59 on the 5th still counts.
      const QVariant afterTo = alterationDayStart(dialect, to.addDays(1));
      switch (f.DateMode) {
      case TAlterationDateMode::Since:
        where << QStringLiteral("ChangeTime >= :fromday");
        params.insert(QStringLiteral("fromday"), fromStart);
        break;
      case TAlterationDateMode::Before:
        where << QStringLiteral("ChangeTime < :fromday");
        params.insert(QStringLiteral("fromday"), fromStart);
        break;
      // On needs no code of its own, because its last day was set to FromDate above. A Between
      // whose ToDate lies before FromDate, say the 10th to the 5th, asks for times from the 10th
      // on and before the 6th, and so selects nothing.
      case TAlterationDateMode::On:
      case TAlterationDateMode::Between:
        where << QStringLiteral("ChangeTime >= :fromday") << QStringLiteral("ChangeTime < :afterto");
        params.insert(QStringLiteral("fromday"), fromStart);
        params.insert(QStringLiteral("afterto"), afterTo);
        break;
      }
    }
  }
  if (f.ByKind) {
    QStringList marks;
    const std::pair<bool, const char *> kinds[] = {{f.Updates, "U"}, {f.Insertions, "I"}, {f.Deletions, "D"}};
    for (const auto &[chosen, kind] : kinds) {
      if (!chosen)
        continue;
      // Numbered by the marks collected so far, not by position in the table, so the names have no
      // gaps. With Updates off and the other two on, "I" is kind0 and "D" is kind1, giving
      // UpdateKind IN (:kind0, :kind1).
      const QString name = QStringLiteral("kind") + QString::number(marks.size());
      marks << QLatin1Char(':') + name;
      params.insert(name, QString::fromLatin1(kind));
    }
    where << (marks.isEmpty()
                  ? kAlterationsNoRow
                  : QStringLiteral("UpdateKind IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
  }
  return where;
}

// Field and direction of each order; NULLs placed alike on both engines.
QString alterationOrderClause(int index, const db::Dialect &dialect) {
  const QString asc = dialect.indexOrderSuffix(false);
  const QString desc = dialect.indexOrderSuffix(true);
  const QString ties = QStringLiteral(", Code") + asc + QStringLiteral(", SystemNumber") + asc;
  // Any index other than 1, a negative one included, falls through to the listing order.
  if (index == 1)
    return QStringLiteral("ChangeTime") + desc + ties;
  return QStringLiteral("Ref") + asc + QStringLiteral(", ChangeTime") + desc + ties;
}

}  // namespace

// The position in this list is the filter's OrderIndex, and alterationOrderClause tests that
// number: reorder the captions and the clause together.
QStringList AlterationOrderCaptions() {
  return {QStringLiteral("Listing / Date (Most Recient at Top)"), QStringLiteral("Date (Most Recient at Top)")};
}

TAlterationsStatement BuildAlterationsStatement(const TAlterationsFilter &filter, TAlterationsStatementKind kind,
                                                const db::Dialect &dialect) {
  TAlterationsStatement s;
  s.Sql = kind == TAlterationsStatementKind::Delete ? QStringLiteral("DELETE FROM ListingAlterations")
                                                    : QStringLiteral("SELECT * FROM ListingAlterations");
  const QStringList where = alterationConditions(filter, dialect, s.Params);
  if (!where.isEmpty())
    s.Sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
  if (kind == TAlterationsStatementKind::Select)
    s.Sql += QStringLiteral(" ORDER BY ") + alterationOrderClause(filter.OrderIndex, dialect);
  return s;
}

int DeleteAlterations(const TAlterationsFilter &filter, const QString &alias) {
  // The dialect comes from the same alias the statement runs on, so the day bounds are bound in
  // the form that engine stores.
  const TAlterationsStatement s =
      BuildAlterationsStatement(filter, TAlterationsStatementKind::Delete, db::dialectOf(alias));
  return db::Query::execSql(alias, s.Sql, s.Params);
}

}  // namespace kivo
