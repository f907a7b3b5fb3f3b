// Internal helpers of the layer: run a statement with bound values, raising DbError on failure.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace kivo::db::sql {

// Prepares and runs `statement` with positional values (never pasted into the text). The
// query is forward-only. DbError General carries the engine's message and the table named.
QSqlQuery run(const QSqlDatabase &db, const QString &statement, const QVariantList &values = {},
              const QString &table = QString());
// Runs a statement that returns one value; an invalid QVariant when no row.
QVariant scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &values = {},
                const QString &table = QString());

}  // namespace kivo::db::sql
