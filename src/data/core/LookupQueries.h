// The lists behind the lookup dialogs: their SQL (values always bound, names checked against the
// table descriptions) and the contact picker's search-as-you-type rule.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace kivo {

namespace db {
class WindowedList;
}

// A statement and the values of its named parameters.
struct LookupSql {
  QString sql;
  QVariantMap params;
};

// The contact picker's list read whole: every contact with lower-case companions of the columns it
// can be ordered by, in the order of `orderField` (one of ContactLookupOrderFields()), a blank as
// an empty text (first), then Code. DbError NotFound for any other field.
LookupSql ContactLookupSql(const QString &orderField = QStringLiteral("Surname"));
// Surname, Greeting, Street, EMail, LinkCode: the columns with a lower-case companion.
const QStringList &ContactLookupOrderFields();

// Which rows the contact picker shows, tested on the lower-case companion columns. What the user
// types is never part of any SQL or filter text (accepts() compares in memory; the picker's list
// binds it): a quote, "%" or "_" is just a character to find.
struct ContactLookupFilter {
  bool containsMode = true;  // "C": rows whose ordering column holds the text; "L": every row
  QString text;              // as typed
  bool emailOnly = false;    // only rows with an e-mail address
  QString sperCode;          // restrict to this salesperson's rows; empty or "O" (the office): all

  bool isEmpty() const;
  // `orderValue` is the row's lower-case ordering column.
  bool accepts(const QString &orderValue, const QString &email, const QString &sper) const;
};

// Old contact lookup ("Search On": Surname, Kivora Code, Greeting, Phone (First/Second/Third)).
enum class ContactSearchOn { Surname, LinkCode, Greeting, Ph1, Ph2, Ph3 };
// Restricted by status (rows whose Status holds it), else by salesperson, else by the acting
// salesperson when that is not the office. With `statusesHolding` (ContactStatusesHolding of the
// status) the rows of those statuses are read through the Status index; without it, every
// contact's Status is tested with LIKE. The same rows either way.
LookupSql OldContactLookupSql(ContactSearchOn searchOn, const QString &status, const QString &sper,
                              const QString &actingSper,
                              const std::optional<QStringList> &statusesHolding = std::nullopt);
// The distinct statuses of CONTACT holding `status` (Status LIKE '%status%'), found among the
// distinct values of the Status index without reading the contacts.
QStringList ContactStatusesHolding(const QString &status);
QString ContactSearchField(ContactSearchOn searchOn);  // the column FindMatch searches

// Listing lookup.
enum class ListingSearchOn { Street, Vendor, Ref };
enum class ListingShow { All, Available, Sold, Withdrawn, Prospect, ProspectPrefix };

// A lookup's list as the parts a list read in windows takes (db::WindowedList): the columns (name,
// SQL), the FROM list, the condition with its bound values, the table whose rows are listed, the
// order (a NULL first) and its tie-break.
struct LookupListSource {
  QList<std::pair<QString, QString>> columns;
  QString from;
  QString where;
  QVariantMap params;
  QString mainTable;
  QStringList orderKeys;
  QString tieBreak;
};
// Every listing with its property's address and its vendor's surname, restricted by `show` and
// ordered by the search field (Street: street then short street number, lower-cased; Vendor: the
// surname lower-cased; Ref), then Code.
LookupListSource ListingLookupSource(ListingSearchOn searchOn, ListingShow show, const QString &prospectPrefix);
// Points `list` at that list (closing it): its columns, condition, order, and its order held in
// memory, so that "Find" is a seek whatever the number of listings.
void SetLookupListSource(db::WindowedList &list, const LookupListSource &source);
// The same list as one statement read whole.
LookupSql ListingLookupSql(ListingSearchOn searchOn, ListingShow show, const QString &prospectPrefix);
QString ListingSearchField(ListingSearchOn searchOn);  // Street, Surname or Ref
// SYSTEM.ProspectPrefix, or "Z" when it cannot be read or is empty.
QString ReadProspectPrefix();

// Solicitors: Code, Surname, LinkCode, Company and FullName ("Tit_Init Surname", trimmed).
LookupSql SolicitorLookupSql();

// Contacts whose phone search text holds the digits; the salesperson pattern stays "%". With
// `fullTextIndex` (SQLite, where schema::contactSearchStands) three digits or more are found
// through the phone search's full-text table rather than by reading every contact.
LookupSql PhoneLookupSql(const QString &digits, bool fullTextIndex = false);
// Only the digits of what was typed.
QString PhoneDigits(const QString &typed);

// A vendor's listings with their property's address.
LookupSql VendorListingsSql(int vendorCode);

// The distinct values of one field of one table with a lower-case companion, in that order.
// Table and field must be described (any case); the statement names them as the descriptions
// do. DbError NotFound naming the table or field otherwise.
LookupSql DistinctFieldSql(const QString &table, const QString &field);

}  // namespace kivo
