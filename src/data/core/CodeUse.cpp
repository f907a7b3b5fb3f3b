/*
 * Guards the rows of code lists against the records that hold their values as text. One check
 * takes the short code still stored for the row being edited, looks up which record fields carry
 * codes of that list, counts the carriers in the database and refuses the change when one is
 * found. The other finds the narrowest record field that receives a list's descriptions and
 * refuses a longer one. Both refuse by throwing and write nothing themselves, so they have to run
 * before the row is posted.
 */
#include "data/core/CodeUse.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Filter.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QCoreApplication>

namespace kivo {

namespace {

struct CodeCarrier {
  const char *typeId, *table, *field, *what;
  bool commaList;
};
// A list has one entry for each field that carries its codes, so LOOKFOR stands twice. A list
// without an entry here is never refused. The last value must match how the field stores codes:
// with false, a field holding "A,B" would not count as carrying "A".
constexpr CodeCarrier kCodeCarriers[] = {
    {"BSTATUS", "CONTACT", "Status", "contacts", false},    {"LSTAT", "LISTINGS", "Status", "listings", false},
    {"TENURE", "PROPERTY", "Tenure", "properties", false},  {"CONTTYPE", "CONTACT", "TypeID", "contacts", true},
    {"LOOKFOR", "CONTACT", "LookingFor", "contacts", true}, {"LOOKFOR", "LISTINGS", "BuyerReq", "listings", true}};

}  // namespace

qint64 CountCodeCarriers(const QString &table, const QString &field, const QString &shortCode, bool commaList) {
  const QString code = shortCode.trimmed();
  const db::TableDef *t = db::registry().find(table);
  const db::FieldDef *f = t ? t->findField(field) : nullptr;
  // A table can be described in the registry and still be absent from the database; that counts as
  // no carriers instead of failing in the query.
  if (code.isEmpty() || !t || !f || !db::tableExists(QStringLiteral("KIVO"), t->sqlName()))
    return 0;
  QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  const db::Dialect &dialect = db::dialect(db::engineOf(QStringLiteral("KIVO")));
  // Names from the description, quoted; the code is bound.
  const QString column = db::Dialect::quote(f->sqlName());
  // The column is lowered in SQL and the code in C++, so both sides of the comparison are in lower
  // case.
  const QString lowered = dialect.lower(column);
  if (!commaList)
    return db::sql::scalar(
               kivo,
               QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(db::Dialect::quote(t->sqlName()), lowered),
               {code.toLower()})
        .toLongLong();
  // The rows whose text holds the code somewhere, then the ones holding it as an element.
  QSqlQuery q = db::sql::run(kivo,
                             QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIKE ? ESCAPE '\\'")
                                 .arg(column, db::Dialect::quote(t->sqlName()), lowered),
                             {QString(QLatin1Char('%') + db::escapeLike(code.toLower()) + QLatin1Char('%'))});
  // LIKE only narrows the rows: for the code "AB" it also finds "ABC, X", whose elements "ABC" and
  // "X" both differ from it, so that row adds nothing.
  qint64 n = 0;
  while (q.next()) {
    const QStringList elements = q.value(0).toString().split(QLatin1Char(','));
    for (const QString &element : elements)
      if (element.trimmed().compare(code, Qt::CaseInsensitive) == 0) {
        ++n;
        // Records are counted, not elements: "A, a" adds 1 for the code "A".
        break;
      }
  }
  return n;
}

void RefuseChangingAShortCodeInUse(db::Dataset &row) {
  if (row.state() != db::DatasetState::Edit)
    return;
  const int code = row.field(QStringLiteral("Code")).asInteger();
  const QString typeId = row.field(QStringLiteral("TypeID")).asString();
  const QString now = row.field(QStringLiteral("Short")).asString();
  // The row's buffer already holds the newly typed code, so the old one is read from the database
  // by the row's Code.
  const QString was = db::sql::scalar(db::connection(QStringLiteral("KIVO")),
                                      QStringLiteral("SELECT short FROM codedata WHERE code = ?"), {code})
                          .toString();
  // This comparison is exact, unlike the count below: "ab" retyped as "AB" is still a change and
  // is refused while records carry it. A row that had no short code may be given one.
  if (was.trimmed().isEmpty() || was == now)
    return;
  for (const CodeCarrier &use : kCodeCarriers) {
    if (typeId.compare(QLatin1String(use.typeId), Qt::CaseInsensitive) != 0)
      continue;
    // The old code is counted, since that is the one records hold.
    const qint64 n = CountCodeCarriers(QLatin1String(use.table), QLatin1String(use.field), was, use.commaList);
    if (n > 0)
      throw db::DbError(db::DbErrorKind::General,
                        QCoreApplication::translate("TMaintOther",
                                                    "The short code \"%1\" is used by %2 %3, which would lose it: it "
                                                    "cannot be changed here. Add a new entry for a new code.")
                            .arg(was)
                            .arg(n)
                            .arg(QLatin1String(use.what)),
                        QStringLiteral("CODEDATA"), QStringLiteral("Short"));
  }
}

int StoredDescriptionWidth(const QString &typeId) {
  struct Stored {
    const char *typeId, *table, *field;
  };
  static const Stored kStored[] = {
      {"STYLE", "CONTACT", "Style"}, {"STYLE", "LISTINGS", "Style"}, {"LOCATION", "CONTACT", "Location"}};
  int width = 0;
  for (const Stored &s : kStored) {
    if (typeId.compare(QLatin1String(s.typeId), Qt::CaseInsensitive) != 0)
      continue;
    const db::TableDef *table = db::registry().find(QLatin1String(s.table));
    // The narrowest field decides: widths of 30 and then 20 give 20. Zero means that no field has
    // been found yet, so the first width is taken as it is.
    if (const db::FieldDef *f = table ? table->findField(QLatin1String(s.field)) : nullptr)
      width = width == 0 ? f->size : qMin(width, f->size);
  }
  return width;
}

void RefuseDescriptionWiderThanItsFields(db::Dataset &row, const QString &typeId) {
  const int width = StoredDescriptionWidth(typeId);
  // Blanks around the description do not count towards its length, and a width of 0 sets no limit.
  if (width > 0 && row.field(QStringLiteral("Description")).asString().trimmed().size() > width)
    throw db::DbError(
        db::DbErrorKind::Required,
        QCoreApplication::translate("TMaintOther", "The Description Cannot be longer than %1 characters").arg(width),
        QStringLiteral("CODEDATA"), QStringLiteral("Description"));
}

}  // namespace kivo
