// The Contact Database's selection state and the statement built from it.
#include "data/contacts/ContactSelection.h"

#include "common/Useful.h"

#include "db/Query.h"

namespace kivo {

namespace ContactSelection {

// The double quotes are part of the text, so the name reaches the SQL as a quoted identifier. Both
// date bounds of the activity sub-query use it.
const QString kActivityDate = QStringLiteral("activity.\"date_\"");

// Predicates without values; the blank rule stores an empty text as NULL, but rows read in from
// elsewhere may still hold "" itself, so "has none" takes both.
void addHasText(const QString &column, quint8 mode, SqlWhere &where) {
  // Mode 1 needs no null test: in SQL a NULL compared with '' is unknown, so the row is dropped
  // anyway. Mode 2 must ask for NULL explicitly for the same reason. Any other mode adds no
  // restriction.
  if (mode == 1)
    where.add(QStringLiteral("(%1 <> '')").arg(column));
  else if (mode == 2)
    where.add(QStringLiteral("(%1 = '' or %1 is null)").arg(column));
}

}  // namespace ContactSelection

// Use is tested first, so texts left over from an earlier choice count for nothing while it is not
// "Y". The texts are not trimmed: a single blank counts as set.
bool TActivityCriteria::Selects() const {
  if (Use != QLatin1String("Y"))
    return false;
  for (const QString *text : {&Listing, &TypeID, &Completed, &DateFrom, &DateTo, &Description})
    if (!text->isEmpty())
      return true;
  return false;
}

void TContactSelection::ResetSelection() {
  for (QStringList *list : {&LookingForCodes, &StatusCodes, &CategoryCodes, &StyleCodes, &LocationCodes})
    list->clear();
  // Only the Active mark is cleared; a range of 100000 to 140000 keeps those bounds while it is
  // off.
  for (TNumRange *range : {&PriceRange, &BedroomRange, &LandAreaRange, &FloorAreaRange, &ProductionRange})
    range->Active = 0;
  // This alone switches the activity criteria off, because Selects() refuses anything but "Y"
  // before it looks at the texts.
  ActivityCriteria.Use = QStringLiteral("N");
}

void TContactSelection::ClearConstraintsExceptLabels() {
  ResetSelection();
  OccupationValues.clear();
  CompanyValues.clear();
  for (QStringList &values : OtherValues)
    values.clear();
  FaxMode = 0;
  // ExcludeOptedOut keeps its value, but the statement reads it only with mode 1, so it has no
  // effect from here until that mode is chosen again.
  EmailMode = 0;
}

// The text is set before the binding, as the values belong to its placeholders. Both come from the
// same Where, which keeps them in step.
void TContactListStatement::ApplyTo(db::Query &query) const {
  query.setSql(Sql());
  Where.bindTo(query);
}

// The list is built on the first call and lives until the program ends, so the returned reference
// can be kept.
const QStringList &ContactListColumns() {
  static const QStringList columns{
      QStringLiteral("Code"),         QStringLiteral("Surname"),     QStringLiteral("Tit_Init"),
      QStringLiteral("Ph1"),          QStringLiteral("Ph2"),         QStringLiteral("Ph3"),
      QStringLiteral("Ph1Type"),      QStringLiteral("Ph2Type"),     QStringLiteral("Ph3Type"),
      QStringLiteral("TypeID"),       QStringLiteral("Status"),      QStringLiteral("LastContact"),
      QStringLiteral("LookingFor"),   QStringLiteral("Price"),       QStringLiteral("Bedrooms"),
      QStringLiteral("BedCmt"),       QStringLiteral("Fax"),         QStringLiteral("Add1"),
      QStringLiteral("Add2"),         QStringLiteral("Add3"),        QStringLiteral("EntDate"),
      QStringLiteral("Sper"),         QStringLiteral("LinkCode"),    QStringLiteral("EMail"),
      QStringLiteral("LowerSurname"), QStringLiteral("LowerStreet"), QStringLiteral("PostCode"),
      QStringLiteral("Production"),   QStringLiteral("Location"),    QStringLiteral("Style"),
      QStringLiteral("Category"),     QStringLiteral("Occupation"),  QStringLiteral("Other1"),
      QStringLiteral("Other2"),       QStringLiteral("Other3"),      QStringLiteral("Other4"),
      QStringLiteral("Other5"),       QStringLiteral("Company"),     QStringLiteral("NoSpam"),
      QStringLiteral("LowerStNo"),    QStringLiteral("LandAreaM2"),  QStringLiteral("FloorAreaM2")};
  return columns;
}

TContactListStatement BuildContactListStatement(const TContactSelection &sel, const QString &sperCode,
                                                bool actingAsOffice) {
  using namespace ContactSelection;
  TContactListStatement st;
  QStringList select;
  // The three lower-case names are computed under an alias; the others are selected as they stand.
  // Going through the list in order keeps the statement's columns in the order
  // ContactListColumns() promises.
  for (const QString &column : ContactListColumns()) {
    if (column == QLatin1String("LowerSurname"))
      select << QStringLiteral("lower(Surname) as LowerSurname");
    else if (column == QLatin1String("LowerStreet"))
      select << QStringLiteral("lower(Street) as LowerStreet");
    else if (column == QLatin1String("LowerStNo"))
      select << QStringLiteral("lower(StNo) as LowerStNo");
    else
      select << column;
  }
  st.Head = QStringLiteral("select ") + select.join(QStringLiteral(", ")) + QStringLiteral(" from contact");

  SqlWhere &w = st.Where;
  // Acting as the office, sperCode is not used at all.
  if (!actingAsOffice)
    w.add(QStringLiteral("(contact.Sper = ?)"), {sperCode});

  SQLAddNumRange(sel.PriceRange, QStringLiteral("Price"), w);
  SQLAddNumRange(sel.BedroomRange, QStringLiteral("Bedrooms"), w);
  SQLAddStringList(sel.StatusCodes, QStringLiteral("Status"), w);
  SQLAddStringListIn(sel.LookingForCodes, QStringLiteral("LookingFor"), w, true);
  SQLAddStringList(sel.CategoryCodes, QStringLiteral("Category"), w);
  SQLAddStringList(sel.StyleCodes, QStringLiteral("Style"), w);
  SQLAddStringList(sel.LocationCodes, QStringLiteral("Location"), w);
  SQLAddTrimmedStringList(sel.OccupationValues, QStringLiteral("Occupation"), w);
  SQLAddTrimmedStringList(sel.CompanyValues, QStringLiteral("Company"), w);
  // The array counts from 0 and the columns from 1: OtherValues[0] restricts Other1,
  // OtherValues[4] restricts Other5.
  for (int i = 0; i < int(sel.OtherValues.size()); ++i)
    SQLAddTrimmedStringList(sel.OtherValues[size_t(i)], QStringLiteral("Other%1").arg(i + 1), w);
  SQLAddNumRange(sel.LandAreaRange, QStringLiteral("LandAreaM2"), w);
  SQLAddNumRange(sel.FloorAreaRange, QStringLiteral("FloorAreaM2"), w);
  SQLAddNumRange(sel.ProductionRange, QStringLiteral("Production"), w);
  // Only the value 1 asks for any of the labels; every other value asks for all of them.
  if (!sel.LabelCodes.isEmpty())
    SQLAddStringListIn(sel.LabelCodes, QStringLiteral("TypeID"), w, sel.LabelsAnyOf == 1);
  if (!sel.SurnameStart.isEmpty() && sel.SurnameStart != QLatin1String("All")) {
    // The letter is literal: only "*" would be a wildcard here, and it is taken as itself.
    QString letter = sel.SurnameStart;
    // Stars are taken out before the closing one is added, so "S" and "S*" both give the pattern
    // "S*".
    letter.remove(QLatin1Char('*'));
    SQLAddStringListLike({letter + QLatin1Char('*')}, QStringLiteral("Surname"), w);
  }
  addHasText(QStringLiteral("Fax"), sel.FaxMode, w);
  addHasText(QStringLiteral("EMail"), sel.EmailMode, w);
  // A NULL NoSpam counts as not opted out; comparing with false alone would lose those contacts.
  if (sel.EmailMode == 1 && sel.ExcludeOptedOut)
    w.add(QStringLiteral("(NoSpam = ? or NoSpam is null)"), {false});

  const TActivityCriteria &a = sel.ActivityCriteria;
  // Selects() guarantees that at least one of the branches below runs, which the sub-query's
  // opening "where" relies on.
  if (a.Selects()) {
    SqlWhere inner;
    if (!a.Listing.isEmpty()) {
      bool ok = false;
      // The listing is bound as a number: " 1204 " gives 1204, while "12a" throws. So does a text
      // of blanks only, which passes the isEmpty() test but is empty once trimmed.
      const qlonglong listing = a.Listing.trimmed().toLongLong(&ok);
      if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid listing code").arg(a.Listing).toStdString());
      inner.add(QStringLiteral("(activity.Listing = ?)"), {listing});
    }
    if (!a.TypeID.isEmpty())
      inner.add(QStringLiteral("(activity.TypeID = ?)"), {a.TypeID});
    if (!a.Completed.isEmpty())
      inner.add(QStringLiteral("(activity.Completed = ?)"), {a.Completed});
    if (!a.DateFrom.isEmpty())
      SQLAddDate(kActivityDate, a.DateFrom, QStringLiteral(">="), inner);
    if (!a.DateTo.isEmpty())
      SQLAddDate(kActivityDate, a.DateTo, QStringLiteral("<="), inner);
    if (!a.Description.isEmpty())
      SQLAddStringListIn({a.Description}, QStringLiteral("activity.Description"), inner, true, TextMatch::IgnoreCase);
    // All activity criteria stand in one sub-query, so a single activity must meet them together;
    // a type found on one activity and a date on another do not add up. Using "in" rather than a
    // join lists a contact once, even with three matching activities.
    w.addEnclosing(QStringLiteral("contact.Code in (select activity.Contact from activity where "), inner,
                   QStringLiteral(")"));
  }
  return st;
}

}  // namespace kivo
