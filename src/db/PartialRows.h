// Narrow reads of a query's result: the statements that read every row's key and a few light
// columns over the result, and rows whole by their keys (see Query::setNarrowRead).
//
//   narrowStatement("select Code, Surname, ... from contact where Price >= :p1", {"Code", "Price"})
//     -> SELECT kivo_narrow."Code", kivo_narrow."Price" FROM (select ... ) kivo_narrow
//   wholeByKeyStatement("select Code, Surname, ... from contact", "Code", 3)
//     -> SELECT * FROM (select ... ) kivo_whole WHERE kivo_whole."Code" IN (?, ?, ?)
//
// Both engines fold a plain sub-select into the statement around it, so a narrow statement makes
// only the columns it names and a whole-row read seeks the key's index; a sub-select they cannot
// fold (grouped, distinct) still gives the same rows. Column names are the result's own names
// (as the engine reported them) and are quoted; no value is ever part of the text.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo::db::partial {

// The columns of `sql`'s result in the given order.
QString narrowStatement(const QString &sql, const QStringList &columns);
// The rows of `wholeSql`'s result whose `keyColumn` is one of `keys` bound values.
QString wholeByKeyStatement(const QString &wholeSql, const QString &keyColumn, int keys);
// `wholeSql`'s columns without a row: how its result is made up, at the cost of a plan only.
QString columnsStatement(const QString &wholeSql);

}  // namespace kivo::db::partial
