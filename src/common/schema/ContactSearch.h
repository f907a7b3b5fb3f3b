// The contact picker's search index: a typed text found anywhere in a contact's surname,
// greeting, street, e-mail address or link code without reading every contact.
//
//   kivo::schema::ensureContactSearch("KIVO");       // at start (prepareDataTables does it)
//   if (kivo::schema::contactSearchStands("KIVO"))   // SQLite: the full-text table may be asked
//     ... contact.kivo_rowid IN (SELECT rowid FROM kivo_search_contact
//                                WHERE kivo_search_contact MATCH :m) ...
//
// Each field is indexed as the picker compares it, `coalesce(lower(field), '')`, by its pieces of
// three characters.
//
// On both engines a narrow table of those texts, `kivo_search_contact_text`: each contact's row id
// (`kivo_rowid`), `code`, `sper` and the five lower-case texts (`surname` ...; a blank as the
// empty text; on PostgreSQL under the layer's collation, so they sort as the picker's key sorts)
// and an index of each text then `code` (PostgreSQL: holding `kivo_rowid`, `sper` and `email` too,
// so that a walk in that order reads the index alone), kept up by triggers on CONTACT (PostgreSQL:
// one trigger and its function). Texts are compared there without lower-casing every contact again or reading
// their wide rows.
//
// SQLite: beside it a full-text table holding the same texts (FTS5's trigram tokenizer, case kept,
// as the texts are already lower case), kept up by the same triggers; asked with
// contactSearchMatch(). PostgreSQL: a GIN index of pg_trgm on each text of the narrow table, which
// the server uses for the picker's own LIKE there (an older copy kept them on CONTACT's
// expressions: they are dropped). A server without pg_trgm (package postgresql-contrib) goes
// without, and the log says so.
//
// The index lists exactly what the picker's LIKE on the same expression lists: on SQLite a phrase
// of three characters or more is a run of consecutive trigrams, found only where the indexed text
// holds the phrase, so the picker asks the table alone; on PostgreSQL the LIKE is asked and the
// index serves it. Its tables start with "kivo_search_", which the layer counts among its own
// bookkeeping (never a table to verify or rebuild). A rebuild of CONTACT drops its triggers: the
// next start makes them again, and until then contactSearchStands() and contactSearchTextStands()
// are false (searches read every contact).
//
// The phone search ("Lookup By Phone") finds the typed digits anywhere in a contact's PhoneSearch
// as stored, the same way: SQLite a full-text table of its own, `kivo_search_contact_phone`, kept
// by triggers of its own and asked with contactPhoneSearchMatch(); PostgreSQL a GIN index of
// pg_trgm on the column, which serves the search's own LIKE. Both are part of what
// contactSearchStands() asks for.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace kivo::schema {

inline constexpr QLatin1String kContactSearchTable("kivo_search_contact");
inline constexpr QLatin1String kContactSearchTextTable("kivo_search_contact_text");
inline constexpr QLatin1String kContactPhoneSearchTable("kivo_search_contact_phone");

// Surname, Greeting, Street, EMail, LinkCode: the fields indexed.
const QStringList &contactSearchFields();

// Makes whatever part of the index "alias"'s CONTACT lacks (all of it on SQLite, its contents
// read again from CONTACT, when any part is missing); nothing when CONTACT is missing. True when
// the index stands afterwards. Never throws for a server or library that cannot make it: it logs
// why and returns false.
bool ensureContactSearch(const QString &alias);

// Whether every part of the index stands (the catalogue read once).
bool contactSearchStands(const QString &alias);
// Whether the narrow table of lower-case texts stands and is kept up (PostgreSQL: also without
// pg_trgm; SQLite: with the rest of the index).
bool contactSearchTextStands(const QString &alias);

// The full-text query (SQLite) finding `lowered`, as typed and lower-cased, inside `field` (one
// of contactSearchFields(), any case): bound as a value, never pasted into SQL. Empty when the
// text is too short for the index (under three characters) or the field is not indexed.
QString contactSearchMatch(const QString &field, const QString &lowered);

// The full-text query (SQLite) finding `digits` inside a contact's PhoneSearch: bound as a value.
// Empty for fewer than three digits, or for anything but digits.
QString contactPhoneSearchMatch(const QString &digits);

}  // namespace kivo::schema
