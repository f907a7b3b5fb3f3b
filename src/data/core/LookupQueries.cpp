// SQL of the lookup lists and the contact picker's row test.
#include "data/core/LookupQueries.h"

#include "data/core/StdDB.h"

#include "common/schema/ContactSearch.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/WindowedList.h"

namespace kivo {

namespace {

QString q(const QString &identifier) { return db::Dialect::quote(identifier); }

}  // namespace

// ContactLookupSql writes the order field into the SQL text, where no parameter can stand, so this
// list is what limits the names that can get there.
const QStringList &ContactLookupOrderFields() {
  static const QStringList fields{QStringLiteral("Surname"), QStringLiteral("Greeting"), QStringLiteral("Street"),
                                  QStringLiteral("EMail"), QStringLiteral("LinkCode")};
  return fields;
}

// The caller's name is only compared, ignoring case; the spelling that enters the SQL comes from
// the list. "surname" thus orders by coalesce(lower(Surname), ''), Code, while an empty or
// unlisted name throws DbError.
LookupSql ContactLookupSql(const QString &orderField) {
  QString order;
  for (const QString &f : ContactLookupOrderFields())
    if (f.compare(orderField, Qt::CaseInsensitive) == 0)
      order = f;
  if (order.isEmpty())
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("The list cannot be ordered by %1").arg(orderField));
  // The coalesce sorts contacts without a value together with the blank ones: left as null, they
  // would come first on SQLite and last on PostgreSQL. Code then fixes the order of equal values.
  return {QStringLiteral("select contact.*, lower(Surname) as LowerSurname, lower(Greeting) as LowerGreeting, "
                         "lower(Street) as LowerStreet, lower(email) as LowerEmail, "
                         "lower(linkcode) as LowerLinkCode from contact order by coalesce(lower(") +
              order + QStringLiteral("), ''), Code"),
          {}};
}

// True exactly when accepts() would pass every row, so the two must change together. A text alone
// is no filter: "smi" without containsMode still counts as empty.
bool ContactLookupFilter::isEmpty() const {
  return !emailOnly && (!containsMode || text.isEmpty()) && (sperCode.isEmpty() || sperCode == QLatin1String("O"));
}

// The conditions add up: a row must pass each one that is set. The text is looked for anywhere in
// the value of the current order field, ignoring case, so "don" accepts "McDonald"; the
// salesperson code must match exactly, case included.
bool ContactLookupFilter::accepts(const QString &orderValue, const QString &email, const QString &sper) const {
  if (emailOnly && email.isEmpty())
    return false;
  // "O" lifts the salesperson restriction just as an empty code does; isEmpty() and
  // OldContactLookupSql treat it the same way.
  if (!sperCode.isEmpty() && sperCode != QLatin1String("O") && sper != sperCode)
    return false;
  if (containsMode && !text.isEmpty() && !orderValue.contains(text, Qt::CaseInsensitive))
    return false;
  return true;
}

// OldContactLookupSql orders by this name, so each one must be a column or alias of its select
// list. LowerSurname is the alias made there; the other fields are ordered as stored, case
// included.
QString ContactSearchField(ContactSearchOn searchOn) {
  switch (searchOn) {
  case ContactSearchOn::Surname: return QStringLiteral("LowerSurname");
  case ContactSearchOn::LinkCode: return QStringLiteral("LinkCode");
  case ContactSearchOn::Greeting: return QStringLiteral("Greeting");
  case ContactSearchOn::Ph1: return QStringLiteral("Ph1");
  case ContactSearchOn::Ph2: return QStringLiteral("Ph2");
  case ContactSearchOn::Ph3: return QStringLiteral("Ph3");
  }
  return QStringLiteral("LowerSurname");
}

// The result can be passed to OldContactLookupSql as statusesHolding. An empty list means that no
// contact's status matches, which is not the same there as passing no list.
QStringList ContactStatusesHolding(const QString &status) {
  // A walk of the Status index from one distinct value to the next: as many steps as there are
  // statuses, whatever the number of contacts.
  db::Query q;
  // The first row is the smallest status, and each step takes the smallest one above the previous.
  // With BUY and SOL stored the rows are BUY, SOL and null: after the last status min() finds
  // nothing, and the null ends the recursion. The outer LIKE drops that null, so an empty table
  // gives an empty list.
  q.setSql(QStringLiteral(
      "with recursive kivo_status(v) as (select min(status) from contact union all select (select min(s.status) "
      "from contact s where s.status > kivo_status.v) from kivo_status where kivo_status.v is not null) "
      "select v from kivo_status where v like :status"));
  q.declareField(QStringLiteral("v"), db::FieldType::Alpha, 4);
  q.setParam(QStringLiteral("status"), QString(QLatin1Char('%') + status + QLatin1Char('%')));
  q.open();
  QStringList out;
  for (q.first(); !q.eof(); q.next())
    out << q.fieldAt(0).asString();
  return out;
}

// At most one condition applies: status first, then sper, then actingSper. A status search
// therefore covers the contacts of all salespersons, whatever the other two hold. With none set,
// or only an actingSper of "O", every contact is listed.
LookupSql OldContactLookupSql(ContactSearchOn searchOn, const QString &status, const QString &sper,
                              const QString &actingSper, const std::optional<QStringList> &statusesHolding) {
  LookupSql out;
  out.sql = QStringLiteral(
      "select contact.code, contact.surname, contact.tit_init, contact.greeting, contact.status, contact.typeid, "
      "contact.linkcode, contact.ph1, contact.ph2, contact.ph3, lower(contact.surname) as LowerSurname "
      "from contact");
  if (!status.isEmpty() && statusesHolding) {
    // The statuses named one by one: both engines read their contacts through the Status index,
    // and PostgreSQL plans with the values, so a status few contacts hold is read as such.
    QStringList marks;
    // Two statuses give "in (:status0, :status1)", each value bound under the number of its mark,
    // so the text holds no values.
    for (int i = 0; i < statusesHolding->size(); ++i) {
      marks << QStringLiteral(":status%1").arg(i);
      out.params[QStringLiteral("status%1").arg(i)] = statusesHolding->at(i);
    }
    // No status matched, so no contact can. An empty "in ()" is a syntax error on PostgreSQL; the
    // false condition keeps the statement valid and returns no rows.
    out.sql += marks.isEmpty()
                   ? QStringLiteral(" where 1 = 0")
                   : QStringLiteral(" where contact.status in (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
  } else if (!status.isEmpty()) {
    // Reached when the caller has no list of statuses: the pattern is then matched against the
    // contacts themselves.
    out.sql += QStringLiteral(" where contact.status like :status");
    out.params[QStringLiteral("status")] = QString(QLatin1Char('%') + status + QLatin1Char('%'));
  } else if (!sper.isEmpty()) {
    out.sql += QStringLiteral(" where contact.sper = :sper");
    out.params[QStringLiteral("sper")] = sper;
  } else if (!actingSper.isEmpty() && actingSper != QLatin1String("O")) {
    out.sql += QStringLiteral(" where contact.sper = :sper");
    out.params[QStringLiteral("sper")] = actingSper;
  }
  out.sql += QStringLiteral(" order by ") + ContactSearchField(searchOn) + QStringLiteral(", contact.code");
  return out;
}

// These are column names of ListingLookupSource, not the expressions it sorts by. A vendor is
// searched by Surname because that column is read from the contact linked as the vendor.
QString ListingSearchField(ListingSearchOn searchOn) {
  switch (searchOn) {
  case ListingSearchOn::Street: return QStringLiteral("Street");
  case ListingSearchOn::Vendor: return QStringLiteral("Surname");
  case ListingSearchOn::Ref: return QStringLiteral("Ref");
  }
  return QStringLiteral("Street");
}

// Returns the parts of the query, not its text, because they have two users: SetLookupListSource
// hands them to a windowed list, and ListingLookupSql joins them into one statement. A change here
// reaches both.
LookupListSource ListingLookupSource(ListingSearchOn searchOn, ListingShow show, const QString &prospectPrefix) {
  LookupListSource out;
  out.columns = {{QStringLiteral("Code"), QStringLiteral("listings.code")},
                 {QStringLiteral("Ref"), QStringLiteral("listings.ref")},
                 {QStringLiteral("St_No"), QStringLiteral("property.st_no")},
                 {QStringLiteral("Street"), QStringLiteral("property.street")},
                 {QStringLiteral("Surname"), QStringLiteral("contact.surname")},
                 {QStringLiteral("Status"), QStringLiteral("listings.status")},
                 {QStringLiteral("St_NoShort"), QStringLiteral("listings.st_noshort")},
                 {QStringLiteral("ListBy"), QStringLiteral("listings.listby")},
                 {QStringLiteral("LowerStreet"), QStringLiteral("lower(property.street)")},
                 {QStringLiteral("LowerStNoShort"), QStringLiteral("lower(listings.st_noshort)")},
                 {QStringLiteral("LowerSurname"), QStringLiteral("lower(contact.surname)")}};
  // listings.Vendor is a number holding the contact's code: compared as that integer, the vendor is
  // looked up by the contact's key on both engines (PostgreSQL compares a number with an integer
  // as two numbers, which no index of contact serves). A listing without a vendor (unlinked, or
  // naming no contact) is still listed, with a blank surname.
  out.from = QStringLiteral(
                 "listings inner join property on (listings.property = property.code) left join contact "
                 "on (contact.code = ") +
             SQLIntegerKey(QStringLiteral("listings.vendor")) + QStringLiteral(")");
  // Repeats the join condition, so that the clause is never empty and every condition below can be
  // added with a leading " and ".
  out.where = QStringLiteral("(listings.property = property.code)");
  out.mainTable = QStringLiteral("listings");
  // For the choices that mean a single status. Available accepts two and so binds its own :status1
  // and :status2.
  auto status = [&out](const QString &s) {
    out.where += QStringLiteral(" and listings.status = :status");
    out.params[QStringLiteral("status")] = s;
  };
  switch (show) {
  case ListingShow::All: break;
  case ListingShow::Available:
    out.where += QStringLiteral(" and (listings.status = :status1 or listings.status = :status2)");
    out.params[QStringLiteral("status1")] = QStringLiteral("A");
    out.params[QStringLiteral("status2")] = QStringLiteral("C");
    break;
  case ListingShow::Sold: status(QStringLiteral("S")); break;
  case ListingShow::Withdrawn: status(QStringLiteral("W")); break;
  case ListingShow::Prospect: status(QStringLiteral("P")); break;
  case ListingShow::ProspectPrefix:
    out.where += QStringLiteral(" and listings.ref like :prefix escape '\\'");
    // The typed prefix is escaped before the "%" is added, so only that last character works as a
    // wildcard. An empty prefix becomes "Z%", the same default that ReadProspectPrefix gives; a
    // bare "%" would list every listing that has a ref.
    out.params[QStringLiteral("prefix")] =
        QString(db::escapeLike(prospectPrefix.isEmpty() ? QStringLiteral("Z") : prospectPrefix) + QLatin1Char('%'));
    break;
  }
  switch (searchOn) {
  case ListingSearchOn::Street:
    out.orderKeys = {QStringLiteral("lower(property.street)"), QStringLiteral("lower(listings.st_noshort)")};
    break;
  case ListingSearchOn::Vendor: out.orderKeys = {QStringLiteral("lower(contact.surname)")}; break;
  case ListingSearchOn::Ref: out.orderKeys = {QStringLiteral("listings.ref")}; break;
  }
  // Streets and surnames repeat, and the code settles the order among equal keys. Without it rows
  // could change places from one read to the next.
  out.tieBreak = QStringLiteral("listings.code");
  return out;
}

// Passes the parts on as they are, with the tie-break apart from the order keys, and the list does
// its own reading.
void SetLookupListSource(db::WindowedList &list, const LookupListSource &source) {
  QList<db::WindowedList::Column> columns;
  for (const auto &[name, expression] : source.columns)
    columns.append({name, expression});
  list.setSource(columns, source.from, source.where, source.params, source.mainTable);
  list.setOrder(source.orderKeys, source.tieBreak);
  // The lower-cased orders have no index: read once and kept, not sorted again at every window.
  list.setHoldOrder(true);
}

// The same rows and order as SetLookupListSource describes, as one statement. For Ref the order
// reads "listings.ref asc nulls first, listings.code".
LookupSql ListingLookupSql(ListingSearchOn searchOn, ListingShow show, const QString &prospectPrefix) {
  const LookupListSource source = ListingLookupSource(searchOn, show, prospectPrefix);
  QStringList columns, order;
  // The alias is quoted because PostgreSQL folds unquoted names to lower case, and the columns are
  // looked up as "St_No" or "LowerStreet".
  for (const auto &[name, expression] : source.columns)
    columns << expression + QStringLiteral(" as ") + q(name);
  // Listings without a vendor have a null surname. SQLite puts nulls first by itself but
  // PostgreSQL puts them last, so the place is spelled out.
  for (const QString &key : source.orderKeys)
    order << key + QStringLiteral(" asc nulls first");
  order << source.tieBreak;
  return {QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") + source.from +
              QStringLiteral(" where ") + source.where + QStringLiteral(" order by ") +
              order.join(QStringLiteral(", ")),
          source.params};
}

// Never returns an empty string: no settings row, a blank prefix and a failed read all give "Z". A
// caller cannot tell a failure from a stored "Z", and the listing lookup can still be built.
QString ReadProspectPrefix() {
  try {
    db::Query qy;
    qy.setSql(QStringLiteral("select prospectprefix from system"));
    qy.open();
    const QString prefix = qy.isEmpty() ? QString() : qy.fieldAt(0).asString().trimmed();
    return prefix.isEmpty() ? QStringLiteral("Z") : prefix;
  } catch (const std::exception &) {
    return QStringLiteral("Z");
  }
}

// Joining with a null gives null, so each part of the name is coalesced first. A contact without
// tit_init and with surname Lee gives " Lee", which trim turns into "Lee"; with both missing the
// name is blank.
LookupSql SolicitorLookupSql() {
  return {QStringLiteral("select code, surname, linkcode, company, "
                         "trim(coalesce(tit_init, '') || ' ' || coalesce(surname, '')) as FullName "
                         "from contact where status = :status order by lower(surname), code"),
          {{QStringLiteral("status"), QStringLiteral("SOL")}}};
}

// Keeps the order of the digits and drops everything else: "(03) 95-12" becomes "039512". Only 0
// to 9 count, not the digits of other scripts that QChar::isDigit would accept. Text without
// digits gives an empty string.
QString PhoneDigits(const QString &typed) {
  QString digits;
  for (QChar c : typed)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
      digits += c;
  return digits;
}

// The input is reduced to digits here, so callers may pass the text as typed. With no digits the
// pattern is "%%", which matches every contact whose phonesearch is not null.
LookupSql PhoneLookupSql(const QString &digits, bool fullTextIndex) {
  const QString typed = PhoneDigits(digits);
  // pMySper is fixed at "%", which lets every salesperson through; the coalesce in the condition
  // keeps contacts whose sper is null, which LIKE alone would drop.
  LookupSql out{QStringLiteral("select contact.*, lower(surname) as LowerSurname from contact where "),
                {{QStringLiteral("pMySearch"), QString(QLatin1Char('%') + typed + QLatin1Char('%'))},
                 {QStringLiteral("pMySper"), QStringLiteral("%")}}};
  // The full-text table finds the rows holding the digits; the LIKE stays, so that the rows are
  // the LIKE's whatever the index holds.
  const QString match = fullTextIndex ? schema::contactPhoneSearchMatch(typed) : QString();
  if (!match.isEmpty()) {
    // Both %1 marks are filled by the one arg call: the table is named once to read from and once
    // as the target of match. The trailing "and" joins the LIKE added below.
    out.sql += QStringLiteral("contact.kivo_rowid in (select rowid from %1 where %1 match :pMatch) and ")
                   .arg(QString(schema::kContactPhoneSearchTable));
    out.params[QStringLiteral("pMatch")] = match;
  }
  out.sql += QStringLiteral(
      "phonesearch like :pMySearch and coalesce(sper, '') like :pMySper "
      "order by LowerSurname, code");
  return out;
}

// An inner join: a listing whose property row does not exist is left out. A vendor without
// listings gives an empty result, not an error.
LookupSql VendorListingsSql(int vendorCode) {
  return {QStringLiteral("select listings.ref, listings.code, listings.status, property.st_no, property.street, "
                         "property.suburb from listings, property "
                         "where property.code = listings.property and listings.vendor = :pVendor "
                         "order by listings.ref, listings.code"),
          {{QStringLiteral("pVendor"), vendorCode}}};
}

// Both names are looked up in the schema registry, and the SQL is built from the names found
// there, not from the caller's text. A calculated field is refused like an unknown one, since
// there is no stored column to select.
LookupSql DistinctFieldSql(const QString &table, const QString &field) {
  const db::TableDef &t = db::registry().get(table);
  const db::FieldDef *f = t.findField(field);
  if (!f || f->calculated)
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Field '%1' not found in %2").arg(field, t.name()));
  const QString col = q(f->sqlName());
  // PostgreSQL allows a DISTINCT query to be ordered only by what it selects, hence LowerField in
  // the list. It adds no rows, as it follows from the value; "Smith" and "SMITH" remain two rows
  // with the same LowerField.
  return {QStringLiteral("select distinct %1, lower(%1) as LowerField from %2 order by LowerField")
              .arg(col, q(t.sqlName())),
          {}};
}

}  // namespace kivo
