// The one order of text: SQLite, PostgreSQL and the in-memory datasets sort and compare text the
// same way, whatever the server's own locale.
//
// The order is ICU's root collation (letters before their accented forms, lower case just before
// upper case of the same word, so "smith" sits next to "Smith" and "Éclair" next to "eclair";
// blanks count), with exact ties broken by code point so that only identical texts are equal.
// Text columns are declared COLLATE "kivo_text": on PostgreSQL an ICU collation the layer creates
// in the schema, on SQLite a collation the layer registers on every connection. lower() and
// upper() are Unicode case on both engines (SQLite's built-ins only fold ASCII, so the layer
// replaces them on its connections).
//
// A SQLite file made by the layer therefore needs the layer to be read in order: a plain sqlite3
// shell cannot use its text indexes ("no such collation sequence: kivo_text").
#pragma once

#include <QString>
#include <QStringView>

class QSqlDatabase;

namespace kivo::db {

inline constexpr const char *textCollationName = "kivo_text";

// <0, 0, >0 as `a` sorts before, with or after `b` in the layer's text order.
int compareText(QStringView a, QStringView b);
// The bytes whose plain byte order (memcmp, then length) is compareText's order, but for texts
// ICU calls equal that differ: those compare equal here and need compareText to break the tie.
// Sorting many rows through their keys costs one ICU call a row instead of one a comparison.
QByteArray textSortKey(QStringView text);
// Unicode lower case as lower() gives it on both engines.
QString lowerText(const QString &text);
// Unicode upper case as upper() gives it on both engines.
QString upperText(const QString &text);

namespace detail {
// Registers the text collation and the Unicode lower() and upper() on a SQLite connection; false
// (with the engine's message in `error`) when the engine refused.
bool installSqliteText(const QSqlDatabase &db, QString *error);
}  // namespace detail

}  // namespace kivo::db
