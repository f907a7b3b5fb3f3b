// The record rules applied on new records and posts, and the common calculated-field helpers.
#include "data/core/StdCalcFields.h"
#include "data/core/ActivityAdder.h"
#include "data/core/FieldAccess.h"

#include "data/contacts/ContactNewCode.h"

#include "common/DataAliases.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Table.h"

#include <QVector>

#include <functional>

#include <cmath>
#include <limits>

namespace kivo {

namespace {

using fields::setShortText;
using fields::setText;
using fields::text;

// The rules below run on datasets with differing sets of fields, so optional fields are tested
// with this before they are read or written.
bool has(db::Dataset &ds, const char *name) { return ds.hasField(QLatin1String(name)); }

// The phone numbers and their types, as literals: the calculations below read them for every
// contact they work out, found by the text's address without making a name each time.
const char *const kStdCalcPhoneFields[] = {"Ph1", "Ph2", "Ph3"};
// Entry i is the type of the number in entry i of kStdCalcPhoneFields; both arrays are read with
// the same index, so their order must agree.
const char *const kStdCalcPhoneTypeFields[] = {"Ph1Type", "Ph2Type", "Ph3Type"};

// The e-mail address field (any case; the contact table declares "EMail"), -1 when there is none.
int stdCalcEmailField(db::Dataset &ds) { return ds.fieldIndex(QStringLiteral("EMail")); }

// Writes "now" into a date or date-time field, but only while change-date stamping is on.
void stamp(db::Dataset &ds, const char *name) {
  // With stamping off the field keeps the value it had. The time of day is stored as well;
  // stampToday stores the date alone.
  if (ChangeDateStampingOn())
    ds.field(QLatin1String(name)).setValue(RuleNow());
}

void stampToday(db::Dataset &ds, const char *name) {
  if (ChangeDateStampingOn())
    ds.field(QLatin1String(name)).setAsDate(RuleNow().date());
}

// One pass does not do: ",,," becomes ",," after the first replacement and "," only after the
// second.
QString collapseCommas(QString value) {
  while (value.contains(QLatin1String(",,")))
    value.replace(QLatin1String(",,"), QLatin1String(","));
  return value;
}

// Only the ASCII digits stay, so "(09) 555-1234" gives "095551234"; a plus sign, blanks and digits
// of other scripts are dropped.
QString digitsOnly(const QString &value) {
  QString out;
  for (QChar c : value)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
      out.append(c);
  return out;
}

bool isAsciiLetter(QChar c) {
  return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Removes the first of `words` the text contains (each tested in turn); true when one was found.
bool removeFirstWord(QString &value, std::initializer_list<const char *> words) {
  // The comparison is case-sensitive, so callers pass text already in upper case. Every occurrence
  // of the word found is removed, but the words after it in the list are not tried.
  for (const char *w : words) {
    const QLatin1String word(w);
    if (value.contains(word)) {
      value.remove(word);
      return true;
    }
  }
  return false;
}

// The words are removed in the order given, so a longer word must stand before a shorter one it
// contains: with "APP" ahead of "APPROX", the text "APPROX" would leave "ROX" behind.
void removeWords(QString &value, std::initializer_list<const char *> words) {
  for (const char *w : words)
    value.remove(QLatin1String(w));
}

// Writes the cleaned area text back and works out its square metres. False when the text is no
// number (the clean-up then ends without a word).
bool writeArea(db::Dataset &ds, const char *areaField, const char *unitField, const char *m2Field,
               const QString &cleaned) {
  const QString value = cleaned.trimmed();
  try {
    ds.field(QLatin1String(areaField)).setAsString(value);
  } catch (const db::DbError &) {
    return false;  // not a number where the field needs one
  }
  // An empty area counts as success, so BeforePostProperty still goes on from the land to the
  // floor area.
  if (value.isEmpty())
    return true;
  // A field that accepts any text does not throw above, so the number is tested here as well.
  bool ok = false;
  const double area = value.toDouble(&ok);
  if (!ok)
    return false;
  // The unit is read from the record at this point, so the caller must have set it from the typed
  // words before calling.
  ds.field(QLatin1String(m2Field)).setAsInteger(AreaToM2(text(ds, unitField), area));
  return true;
}

}  // namespace

// The stamps and entry dates of this file take their time from here: the clock of the user's
// permission object while there is one, the machine's otherwise.
QDateTime RuleNow() {
  if (const TPermission *p = UserPermission())
    return p->now();
  return QDateTime::currentDateTime();
}

// ---------------------------------------------------------------------------------------------
// Before-post and new-record rules

int BeforePostContact(db::Dataset &contact, const QString &sperCode) {
  db::Field code = contact.field(QStringLiteral("Code"));
  // Code 0 marks a contact that has no number yet. An existing code is kept, so posting an edited
  // contact does not renumber it.
  if (code.asInteger() == 0)
    code.setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Contact"), QStringLiteral("code")));

  if (has(contact, "Sper")) {
    // The statuses SOL and SP force the salesperson to "O", even over one already entered. For
    // other contacts only an empty Sper is filled, first from the caller's code and then from the
    // logged-in user's.
    const QString status = has(contact, "Status") ? text(contact, "Status").trimmed() : QString();
    if (status == QLatin1String("SOL") || status == QLatin1String("SP")) {
      setText(contact, "Sper", QStringLiteral("O"));
    } else if (text(contact, "Sper").isEmpty()) {
      QString sper = sperCode;
      if (sper.isEmpty())
        if (const TPermission *p = UserPermission())
          sper = p->SperCode;
      setText(contact, "Sper", sper);
    }
  }

  if (has(contact, "TypeID")) {
    const QString before = text(contact, "TypeID");
    // A list such as ",,BUY,,TEN" becomes "BUY,TEN". The field is written only when the text has
    // changed. BeforePostVendor relies on the leading comma being taken off here.
    QString types = collapseCommas(before);
    if (types.startsWith(QLatin1Char(',')))
      types.remove(0, 1);
    if (types != before)
      setText(contact, "TypeID", types);
  }

  // The square metres are worked out anew on each post, so they follow a changed area or unit. All
  // six fields must be there; a dataset lacking one is left alone.
  if (has(contact, "LandArea") && has(contact, "LandAreaM2") && has(contact, "LandAreaUnit") &&
      has(contact, "FloorArea") && has(contact, "FloorAreaM2") && has(contact, "FloorAreaUnit")) {
    contact.field(QStringLiteral("LandAreaM2"))
        .setAsInteger(AreaToM2(text(contact, "LandAreaUnit"), contact.field(QStringLiteral("LandArea")).asFloat()));
    contact.field(QStringLiteral("FloorAreaM2"))
        .setAsInteger(AreaToM2(text(contact, "FloorAreaUnit"), contact.field(QStringLiteral("FloorArea")).asFloat()));
  }

  stamp(contact, "ChangeDate");
  // A new row's entry date is today unless one was given: a contact read in from another office
  // or program keeps the date it was first entered there.
  if (contact.state() == db::DatasetState::Insert && contact.field(QStringLiteral("EntDate")).isNull())
    contact.field(QStringLiteral("EntDate")).setValue(RuleNow());

  // Add1 is rebuilt from the number and the street on each post, replacing what it held. Trimming
  // drops the leading blank when there is no street number.
  if (has(contact, "StNo"))
    setShortText(contact, "Add1",
                 QString(text(contact, "StNo") + QLatin1Char(' ') + text(contact, "Street")).trimmed());

  // Each number is reduced to its digits so that a search need not know how it was typed. Empty
  // numbers still leave their separator: with only Ph1 "555-1234" and Fax "555 9876" the result is
  // "5551234" and "5559876" with three blanks between them.
  if (has(contact, "PhoneSearch")) {
    const QStringList parts{digitsOnly(text(contact, "Ph1")), digitsOnly(text(contact, "Ph2")),
                            digitsOnly(text(contact, "Ph3")), digitsOnly(text(contact, "Fax"))};
    setText(contact, "PhoneSearch", parts.join(QLatin1Char(' ')).trimmed());
  }
  return code.asInteger();
}

// The vendor's labels are brought into line with the listing's status, then the ordinary contact
// rules run on the same record. Only the vendor is written to; the listing is just read.
int BeforePostVendor(db::Dataset &vendor, db::Dataset &listing, const QString &sperCode) {
  const QString listingStatus = text(listing, "Status").trimmed();
  // Only an empty status is filled: "A" when the listing's status is "P", "D" for any other.
  if (text(vendor, "Status").isEmpty())
    setText(vendor, "Status", listingStatus == QLatin1String("P") ? QStringLiteral("A") : QStringLiteral("D"));
  if (text(vendor, "Sper").trimmed().isEmpty())
    setText(vendor, "Sper", text(listing, "ListBy"));

  QString types = text(vendor, "TypeID");
  // The earlier vendor type goes first, so that a changed listing status replaces it instead of
  // adding a second. With "VEAP,BUY" and a listing now at "A", ",BUY" is left here, and putting
  // VEND in front gives "VEND,BUY" once the commas are collapsed.
  removeWords(types, {"VEND", "VEAP", "VESA", "VESF", "VEFO", "VEW"});
  types = collapseCommas(types);

  // A status not listed here leaves this empty: the vendor then carries no vendor type, and the
  // text below begins with a comma.
  QString vendorType;
  if (listingStatus == QLatin1String("A") || listingStatus == QLatin1String("C"))
    vendorType = QStringLiteral("VEND");
  else if (listingStatus == QLatin1String("P"))
    vendorType = QStringLiteral("VEAP");
  else if (listingStatus == QLatin1String("F"))
    vendorType = QStringLiteral("VEFO");
  else if (listingStatus == QLatin1String("S"))
    vendorType = QStringLiteral("VESA");
  else if (listingStatus == QLatin1String("W"))
    vendorType = QStringLiteral("VEW");
  else if (listingStatus == QLatin1String("B"))
    vendorType = QStringLiteral("VESF");
  QString typeIds = collapseCommas(vendorType + QLatin1Char(',') + types);
  // Cut to the field, the last labels would be lost or become other labels: the post is refused.
  const int width = vendor.field(QStringLiteral("TypeID")).size();
  // The leading comma is not counted because BeforePostContact removes it before the post: ",BUY"
  // counts as 3 characters, not 4.
  const int length = int(typeIds.size()) - (typeIds.startsWith(QLatin1Char(',')) ? 1 : 0);
  // A width of 0 or less is taken as no limit. The check throws before TypeID is written, though
  // Status and Sper may already have been filled in.
  if (width > 0 && length > width) {
    const QString name =
        QString(text(vendor, "Tit_Init").trimmed() + QLatin1Char(' ') + text(vendor, "Surname").trimmed()).trimmed();
    throw db::DbError(
        db::DbErrorKind::General,
        QStringLiteral("The labels of the vendor %1 with the vendor type %2 would be %3 characters long; "
                       "a contact holds at most %4. Remove some of the vendor's labels first.")
            .arg(name.isEmpty() ? QString::number(vendor.field(QStringLiteral("Code")).asInteger()) : name, vendorType)
            .arg(length)
            .arg(width),
        QStringLiteral("CONTACT"));
  }
  setText(vendor, "TypeID", typeIds);

  // This comes last because it tidies the TypeID just written and gives a new vendor its code,
  // which is returned.
  return BeforePostContact(vendor, sperCode);
}

// A link code is made from the salesperson, so Sper must be filled before this runs. A code
// already present is kept, and nothing is made unless the setting is on; it is off by default.
void OnContactNewRecord(db::Dataset &contact) {
  if (text(contact, "LinkCode").isEmpty() &&
      kivoIni().readBool(QStringLiteral("ContactEntry"), QStringLiteral("GenerateContactCodes"), false) &&
      !text(contact, "Sper").isEmpty())
    setText(contact, "LinkCode", GetNewContactCode(text(contact, "Sper")));
  setText(contact, "Status", QStringLiteral("A"));
}

namespace {

int officeSystemNumber() { return db::GetFieldFromTable_Integer(QStringLiteral("SYSTEM"), QStringLiteral("Sys_No")); }

// The system number comes as a function so that it is looked up only when the row is new; an
// existing activity costs no read of the SYSTEM table.
void beforePostActivity(db::Dataset &activity, const std::function<int()> &systemNumber) {
  db::Field code = activity.field(QStringLiteral("Code"));
  // The system number and the code are given together, as CompleteActivity finds a row by the
  // pair. A code of 0 or below marks a new row; an existing row gets only its change date.
  if (code.asInteger() <= 0) {
    activity.field(QStringLiteral("Sys_no")).setAsInteger(systemNumber());
    code.setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Activity"), QStringLiteral("code")));
    // A salesperson chosen before the post (the office, an inspection's agent, the copy of a
    // repeating task) is kept.
    if (const TPermission *p = UserPermission(); p && text(activity, "Sper").isEmpty())
      setText(activity, "Sper", p->SperCode);
  }
  stampToday(activity, "ChangeDate");
}

}  // namespace

void BeforePostActivity(db::Dataset &activity) { beforePostActivity(activity, officeSystemNumber); }

// For callers that already know the system number; it saves the read of the SYSTEM table for each
// new row.
void BeforePostActivity(db::Dataset &activity, int systemNumber) {
  beforePostActivity(activity, [systemNumber] { return systemNumber; });
}

void BeforePostAdText(db::Dataset &adText) {
  stampToday(adText, "ChangeDate");
  adText.field(QStringLiteral("Code"))
      .setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("AdText"), QStringLiteral("code")));
  const QString before = text(adText, "Text");
  QString cleaned = before;
  // Characters 0, 1 and 3 and tabs are taken out, while line breaks stay. The text is written back
  // only when something was removed.
  cleaned.remove(QChar(0)).remove(QChar(1)).remove(QChar(3)).remove(QLatin1Char('\t'));
  if (cleaned != before)
    setText(adText, "Text", cleaned);
}

// The unit fields are settled before the areas are converted, because writeArea reads the unit
// from the record. The listing and the vendor are optional; each one given adds its own part at
// the end.
int BeforePostProperty(db::Dataset &property, db::Dataset *listing, db::Dataset *vendor) {
  db::Field code = property.field(QStringLiteral("Code"));
  if (code.asInteger() == 0)
    code.setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Property"), QStringLiteral("code")));

  setText(property, "Street", ProcessStreetName(text(property, "Street")));
  // AreaToM2 knows hectares only as "HA"; with "HECT" the area would come out as 0 square metres.
  if (text(property, "LandAreaUnit").trimmed() == QLatin1String("HECT"))
    setText(property, "LandAreaUnit", QStringLiteral("HA"));

  // Unit words typed into the areas set the unit and are dropped; a text left that is no number
  // ends the clean-up quietly, as typing errors are left for the user to see.
  QString land = text(property, "LandArea").toUpper();
  // For "2.5 ha" the unit becomes HA and "2.5" is left, which writeArea turns into 25000 square
  // metres.
  if (land.contains(QLatin1String("HA"))) {
    setText(property, "LandAreaUnit", QStringLiteral("HA"));
    land.remove(QLatin1String("HA"));
  }
  // "5 ACRES" leaves "5 S" here; the lone S goes with the "S" at the end of the word list below.
  if (land.contains(QLatin1String("ACRE"))) {
    setText(property, "LandAreaUnit", QStringLiteral("AC"));
    land.remove(QLatin1String("ACRE"));
  }
  // The square-foot words must be looked for before the general clean-up, which would strip "SQ"
  // and leave "FT", and the text would no longer be a number.
  if (removeFirstWord(land, {"SQ.FT", "SQFT", "SQ FT"}))
    setText(property, "LandAreaUnit", QStringLiteral("F2"));
  removeWords(land, {"M2", "APPROX", "APP", "?", "SQ", "S"});
  // When the land text is no number, the floor area is left just as it was typed.
  if (writeArea(property, "LandArea", "LandAreaUnit", "LandAreaM2", land)) {
    QString floor = text(property, "FloorArea").toUpper();
    if (removeFirstWord(floor, {"SQ.FT", "SQFT", "SQ FT"}))
      setText(property, "FloorAreaUnit", QStringLiteral("F2"));
    removeWords(floor, {"M2", "APPROX", "APP", "?", "SQ", "ACRE", "HA", "S"});
    writeArea(property, "FloorArea", "FloorAreaUnit", "FloorAreaM2", floor);
  }

  if (listing) {
    // Only a table object on the listings table is used for the bedrooms, its name compared
    // without regard to case. For any other dataset, a query for instance, the cast gives null or
    // the name differs, and Beds stays as it is.
    if (auto *table = qobject_cast<db::Table *>(listing)) {
      QString name = table->tableName().toLower();
      if (name == QLatin1String("listings") || name == QLatin1String("listings.db")) {
        try {
          property.field(QStringLiteral("Beds")).setAsInteger(listing->field(QStringLiteral("Bedrooms")).asInteger());
        } catch (const db::DbError &) {
          // The bedrooms are a convenience copy; a listing that cannot give them leaves Beds alone.
        }
      }
    }
  }
  // The vendor must have its code by now, for the owner is stored by that number.
  if (vendor)
    property.field(QStringLiteral("Owner")).setAsInteger(vendor->field(QStringLiteral("Code")).asInteger());
  return code.asInteger();
}

// ---------------------------------------------------------------------------------------------
// Activities

void CompleteActivity(db::Dataset &activity, db::Dataset *contact) {
  // The contact's last-contact date is brought up to date first, then a repeating activity gets
  // its next copy, and the row itself is marked completed last.
  const QDate date = activity.field(QStringLiteral("Date_")).asDate();
  if (contact && contact->field(QStringLiteral("Code")).asInteger() != 0) {
    const QDate last = contact->field(QStringLiteral("LastContact")).asDate();
    // The date only moves forward: completing an activity of 3 May leaves a last contact of 10 May
    // alone. A contact without a last-contact date takes any valid one.
    if (date.isValid() && (!last.isValid() || date > last)) {
      contact->edit();
      contact->field(QStringLiteral("LastContact")).setAsDate(date);
      contact->post();
    }
  }

  // The key is kept before the insert below, after which the fields belong to the new row.
  const int sysNo = activity.field(QStringLiteral("Sys_no")).asInteger();
  const int code = activity.field(QStringLiteral("Code")).asInteger();
  const int repeatIn = activity.field(QStringLiteral("RepeatIn")).asInteger();
  if (repeatIn > 0) {
    // 31 and 365 are not added as days but go to AddAMonth and AddAYear; any other number above 0
    // is added as days, so 7 takes the 3rd to the 10th.
    const QDate nextDate = repeatIn == 31 ? AddAMonth(date) : repeatIn == 365 ? AddAYear(date) : date.addDays(repeatIn);
    // Every stored field of the row is copied with its own value; the copy then gets its own
    // date, an open state and a fresh code (the salesperson of the completed row is kept).
    QVector<QVariant> values(activity.fieldCount());
    // The values are gathered before the insert, since fieldAt then reads the new row. Calculated
    // fields are not stored and are passed over in both loops.
    for (int i = 0; i < activity.fieldCount(); ++i)
      if (!activity.fieldDefs()[i].calculated)
        values[i] = activity.fieldAt(i).value();
    activity.insert();
    for (int i = 0; i < activity.fieldCount(); ++i)
      if (!activity.fieldDefs()[i].calculated)
        activity.fieldAt(i).setValue(values[i]);
    activity.field(QStringLiteral("Date_")).setAsDate(nextDate);
    activity.field(QStringLiteral("Completed")).setAsString(QStringLiteral("N"));
    // Code 0 is what makes BeforePostActivity treat the copy as new; with the copied code it would
    // keep the number of the completed row.
    activity.field(QStringLiteral("Code")).setAsInteger(0);
    activity.field(QStringLiteral("Sys_no")).setAsInteger(0);
    // The owning module's handler would do this too; doing it here keeps a bare dataset from
    // posting a second row under code 0.
    BeforePostActivity(activity);
    activity.post();
    // After the post the cursor stands on the copy, and the edit below would complete that one;
    // this goes back to the original row.
    activity.locate({QStringLiteral("Sys_no"), QStringLiteral("Code")}, {sysNo, code});
  }

  activity.edit();
  activity.field(QStringLiteral("Completed")).setAsString(QStringLiteral("Y"));
  activity.post();
}

bool AddActivityDate(int contact, int listing, const QString &typeId, const QDate &date, bool showOn, bool completed,
                     const QString &description, const QTime &time) {
  TActivityAdder adder;
  return adder.AddDate(contact, listing, typeId, date, showOn, completed, description, time);
}

bool AddActivityNow(int contact, int listing, const QString &typeId, bool showOn, bool completed,
                    const QString &description) {
  // The time is not passed on, so the default in the declaration applies.
  return AddActivityDate(contact, listing, typeId, RuleNow().date(), showOn, completed, description);
}

QString ActivityType(const QString &caption) {
  static const QHash<QString, QString> types{
      {QStringLiteral("Visits / Inspections"), QStringLiteral("V")},
      {QStringLiteral("Visits"), QStringLiteral("V")},
      {QStringLiteral("Advertising"), QStringLiteral("A")},
      {QStringLiteral("Adverts"), QStringLiteral("A")},
      {QStringLiteral("Open Homes"), QStringLiteral("O")},
      {QStringLiteral("Opens"), QStringLiteral("O")},
      {QStringLiteral("Letters"), QStringLiteral("L")},
      {QStringLiteral("Notes/Phone"), QStringLiteral("N")},
      {QStringLiteral("Notes"), QStringLiteral("N")},
      {QStringLiteral("Tasks"), QStringLiteral("T")},
      {QStringLiteral("Meetings"), QStringLiteral("M")},
      {QStringLiteral("Alterations"), QStringLiteral("F")},
  };
  // Captions must match exactly, case included; one that is not in the table gives an empty
  // string.
  return types.value(caption);
}

// The result is a bare SQL condition for the caller to put into its own WHERE clause: 1 selects
// open activities, 2 completed ones, and any other number gives empty text, so no restriction.
QString ActivityCompleted(int which) {
  switch (which) {
  case 1: return QStringLiteral("Completed <> 'Y'");
  case 2: return QStringLiteral("Completed = 'Y'");
  default: return QString();
  }
}

// ---------------------------------------------------------------------------------------------
// Sales

QString PadStNoShort(const QString &stNo) {
  if (stNo.isEmpty())
    return stNo;
  // Padding lines the digits up so that numbers sort properly as text: "12" becomes seven blanks
  // and "12", and sorts after "9" with its eight blanks. An empty number stays empty.
  QString padded = stNo.rightJustified(9, QLatin1Char(' '));
  // A number ending in a letter gets one blank more, so that its digits stand where they would
  // without the letter: "12A" becomes seven blanks and "12A", ten characters in all, and sorts
  // right after "12".
  if (isAsciiLetter(padded.at(8)))
    padded.prepend(QLatin1Char(' '));
  return padded;
}

void CreateSalesHistoryRecord(db::Dataset &listing, db::Dataset &property, int salePrice, const QString &soldBy,
                              const QDate &saleDate) {
  // The table lives for this one record. A caller adding many can keep its own table and use the
  // other form, which opens it once.
  db::Table sales(QStringLiteral("sales"));
  CreateSalesHistoryRecord(sales, listing, property, salePrice, soldBy, saleDate);
}

void CreateSalesHistoryRecord(db::Table &sales, db::Dataset &listing, db::Dataset &property, int salePrice,
                              const QString &soldBy, const QDate &saleDate) {
  // A table that is already open is used as it stands; the database and window size are set only
  // for one that still has to be opened.
  if (!sales.isActive()) {
    sales.setDatabaseName(kKivo);
    // Opened only to add rows: the first window read on opening need not be more than a row or two.
    sales.setWindowSize(2);
    sales.open();
  }
  // A kept table must not be left holding a row half made: its next append would post it.
  try {
    sales.append();
    // The value is copied in its own type instead of passing through text.
    auto copy = [&](const char *to, db::Dataset &from, const char *fromName) {
      sales.field(QLatin1String(to)).setValue(from.field(QLatin1String(fromName)).value());
    };
    sales.field(QStringLiteral("Code"))
        .setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("sales"), QStringLiteral("code")));
    copy("Property", listing, "Property");
    copy("Ref", listing, "Ref");
    copy("ListDate", listing, "ListDate");
    copy("ListPrice", listing, "ListPrice");
    copy("Category", listing, "Category");
    sales.field(QStringLiteral("Beds")).setAsInteger(listing.field(QStringLiteral("Bedrooms")).asInteger());
    sales.field(QStringLiteral("Source")).setAsString(QStringLiteral("O"));
    sales.field(QStringLiteral("SaleDate")).setAsDate(saleDate);
    sales.field(QStringLiteral("SalePrice")).setAsInteger(salePrice);
    sales.field(QStringLiteral("SoldBy")).setAsString(soldBy);
    copy("CMAComment", listing, "CmaComment");
    // The picture is stored under the listing's reference, the same value that goes into Ref.
    copy("Picture", listing, "Ref");
    copy("ListBy", listing, "ListBy");
    stamp(sales, "ChangeDate");
    setShortText(sales, "StreetShort", text(property, "Street"));
    setShortText(sales, "SuburbShort", text(property, "Suburb"));
    // The padded form is stored, so a search by this field has to pad its number with PadStNoShort
    // too.
    sales.field(QStringLiteral("StNoShort")).setAsString(PadStNoShort(text(property, "St_No")));
    sales.post();
  } catch (...) {
    // Only a row still being inserted is cancelled; when the append itself failed there may be
    // none. The error then goes on to the caller.
    if (sales.state() == db::DatasetState::Insert)
      sales.cancel();
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Calculated fields

void CalcFullName(db::Dataset &ds, const QString &target) {
  // Without a title the surname stands alone, with no blank in front.
  const QString title = text(ds, "Tit_Init");
  const QString surname = text(ds, "Surname");
  ds.field(target).setAsString(title.isEmpty() ? surname : title + QLatin1Char(' ') + surname);
}

bool FullEmailWithoutNames() { return kivoIni().readBool(QStringLiteral("email"), QStringLiteral("nonames"), false); }

// The fields are tested before the setting is read, so a dataset without them costs no look into
// the settings. For many rows, read FullEmailWithoutNames once and call the other form.
void CalcFullEmail(db::Dataset &ds) {
  if (has(ds, "FullEmail") && stdCalcEmailField(ds) >= 0)
    CalcFullEmail(ds, FullEmailWithoutNames());
}

// The name comes from FullName, so that field must be worked out first unless the names are left
// out.
void CalcFullEmail(db::Dataset &ds, bool withoutNames) {
  const int emailAt = stdCalcEmailField(ds);
  if (!has(ds, "FullEmail") || emailAt < 0)
    return;
  const QString email = ds.fieldAt(emailAt).asString();
  if (withoutNames)
    setText(ds, "FullEmail", email);
  else if (!email.isEmpty())
    setText(ds, "FullEmail",
            QLatin1Char('"') + text(ds, "FullName") + QStringLiteral("\" <") + email + QLatin1Char('>'));
  else
    setText(ds, "FullEmail", QString());
}

// The numbers are first sorted into groups by type, then the groups are written out with their
// labels. MobilePhone, WorkPhone and HomePhone are filled on the way where the dataset has them.
void CalcFullPhone(db::Dataset &ds, const QString &target, bool shortLabels, bool withEmail, bool oneALine) {
  // The values index the groups and both label arrays, so a new group needs a label in each at the
  // same position, and a place in the order list below.
  enum Group { Plain, Home, Mobile, Work, Fax, Email, GroupCount };
  QStringList groups[GroupCount];
  // Empty numbers are left out of every group, so a typed type without its number shows nothing.
  for (int i = 0; i < 3; ++i) {
    const QString number = ds.field(kStdCalcPhoneFields[i]).asString();
    if (number.isEmpty())
      continue;
    // Only the first letter counts, in upper case: "M" and "Mobile" go to the same group. An empty
    // type or any other letter puts the number in the plain group.
    const QString type = ds.field(kStdCalcPhoneTypeFields[i]).asString();
    const QChar first = type.isEmpty() ? QChar() : type.at(0);
    Group g = Plain;
    if (first == QLatin1Char('F'))
      g = Fax;
    else if (first == QLatin1Char('H'))
      g = Home;
    else if (first == QLatin1Char('M'))
      g = Mobile;
    else if (first == QLatin1Char('W'))
      g = Work;
    groups[g] << number;
  }
  // The separate fax number joins the fax group, behind any phone number typed as a fax.
  if (const QString fax = text(ds, "Fax"); !fax.isEmpty())
    groups[Fax] << fax;
  if (const int emailAt = stdCalcEmailField(ds); emailAt >= 0) {
    if (const QString email = ds.fieldAt(emailAt).asString(); !email.isEmpty())
      groups[Email] << email;
  }

  auto joined = [&](Group g) { return groups[g].join(QStringLiteral(", ")); };
  // These are written even when the group is empty, so that no value of another contact stays
  // behind.
  if (has(ds, "MobilePhone"))
    setText(ds, "MobilePhone", joined(Mobile));
  if (has(ds, "WorkPhone"))
    setText(ds, "WorkPhone", joined(Work));
  if (has(ds, "HomePhone"))
    setText(ds, "HomePhone", joined(Home));

  static const char *shortLabel[GroupCount] = {"P:", "H:", "M:", "W:", "F:", "E:"};
  static const char *longLabel[GroupCount] = {"Phone: ", "Home: ", "Mobile: ", "Work: ", "Fax: ", "Email: "};
  QStringList parts;
  // The order of display differs from the order of the enum: work and mobile come before home. Ph1
  // "111" of type H and Ph2 "222" of type W give "W:222, H:111" with short labels and no line
  // breaks.
  const Group order[] = {Plain, Work, Mobile, Home, Fax, Email};
  for (Group g : order) {
    if (groups[g].isEmpty() || (g == Email && !withEmail))
      continue;
    parts << QLatin1String(shortLabels ? shortLabel[g] : longLabel[g]) + joined(g);
  }
  ds.field(target).setAsString(parts.join(oneALine ? QString(kCalcLineBreak) : QStringLiteral(", ")));
}

// The whole type must equal the one asked for, unlike CalcFullPhone, which goes by the first
// letter. For "F" the separate fax number is added at the end.
QString GetPhoneNoFromType(db::Dataset &ds, const QString &type) {
  QStringList numbers;
  for (int i = 0; i < 3; ++i) {
    const QString number = ds.field(kStdCalcPhoneFields[i]).asString();
    if (!number.isEmpty() && ds.field(kStdCalcPhoneTypeFields[i]).asString() == type)
      numbers << number;
  }
  if (type == QLatin1String("F")) {
    if (const QString fax = text(ds, "Fax"); !fax.isEmpty())
      numbers << fax;
  }
  return numbers.join(QStringLiteral(", "));
}

// Fills the same three fields as CalcFullPhone for callers that do not need the combined text.
void CalcExtraPhones(db::Dataset &ds) {
  if (has(ds, "MobilePhone"))
    setText(ds, "MobilePhone", GetPhoneNoFromType(ds, QStringLiteral("M")));
  if (has(ds, "HomePhone"))
    setText(ds, "HomePhone", GetPhoneNoFromType(ds, QStringLiteral("H")));
  if (has(ds, "WorkPhone"))
    setText(ds, "WorkPhone", GetPhoneNoFromType(ds, QStringLiteral("W")));
}

void CalcFullAddress(db::Dataset &ds, const QString &target) {
  // The third line and the postcode share a line; when both are empty only blanks are left, and
  // the loop below skips it.
  const QStringList lines{text(ds, "add1"), text(ds, "add2"),
                          text(ds, "add3") + QStringLiteral("   ") + text(ds, "postcode")};
  QString out;
  // Each line that is kept ends with a break, the last one included.
  for (const QString &line : lines)
    if (!line.trimmed().isEmpty())
      out += line + kCalcLineBreak;
  ds.field(target).setAsString(out);
}

void CalcPropAddr(db::Dataset &ds, const QString &target, bool streetOnly) {
  const QString stNo = text(ds, "St_No");
  // Without a street number the street stands alone, with no leading blank.
  const QString street = stNo.isEmpty() ? text(ds, "Street") : stNo + QLatin1Char(' ') + text(ds, "Street");
  if (streetOnly) {
    ds.field(target).setAsString(street);
    return;
  }
  const QString suburb = text(ds, "Suburb");
  // "12", "High Street" and "Newtown" give "12 High Street, Newtown"; without number and street
  // only the suburb is shown.
  ds.field(target).setAsString(street.isEmpty() ? suburb : street + QStringLiteral(", ") + suburb);
}

void CalcDisplayPrice(db::Dataset &ds, const QString &target) {
  ds.field(target).setAsString(FormatDisplayPrice(text(ds, "PriceComment"), text(ds, "ListType"),
                                                  ds.field(QStringLiteral("CurrPrice")).asFloat()));
}

QString FormatMoneyNoCents(double value) {
  // The rounding is done on the absolute value, with halves going up: 1234567.5 becomes 1234568
  // and -2.5 becomes 3, which gets its sign back at the end.
  const qint64 whole = std::llround(std::fabs(value));
  QString digits = QString::number(whole);
  // Working from the right keeps the remaining positions valid: 1234568 becomes "1234,568", then
  // "1,234,568". Stopping above 0 keeps a comma from the front of a number like 123.
  for (int pos = digits.size() - 3; pos > 0; pos -= 3)
    digits.insert(pos, QLatin1Char(','));
  // The sign depends on the rounded amount too, so -0.4 shows as "$0" and not as "-$0".
  return (value < 0 && whole != 0 ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

QString FormatDisplayPrice(const QString &priceComment, const QString &listType, double price) {
  QString result;
  // A price below 1 counts as none. A price comment wins over the list type even without a price.
  if (price >= 1 || !priceComment.isEmpty()) {
    const QString money = FormatMoneyNoCents(price);
    if (!priceComment.isEmpty()) {
      result = priceComment;
      // The comment may hold "<$>" where the price belongs: "Offers over <$>" with 450000 gives
      // "Offers over $450,000". Only the first mark is replaced, and a comment without one is
      // shown as it is.
      const int at = result.indexOf(QLatin1String("<$>"));
      if (at >= 0)
        result.replace(at, 3, money);
    } else {
      result = money;
    }
  } else if (listType.trimmed() == QLatin1String("AUC")) {
    result = QStringLiteral("Auction");
  } else if (listType.trimmed() == QLatin1String("TEN")) {
    result = QStringLiteral("Tender");
  } else {
    result = QStringLiteral("By Negotiation");
  }
  return result.isEmpty() ? QStringLiteral("By Negotiation") : result;
}

// The fraction is cut off, not rounded: 1 acre is 10000 / 2.4711 = 4046.78 and gives 4046. A unit
// other than the four below, an empty one included, gives 0.
int AreaToM2(const QString &unit, double area) {
  const QString u = unit.trimmed();
  double m2 = 0;
  if (u == QLatin1String("M2"))
    m2 = area;
  else if (u == QLatin1String("F2"))
    m2 = area / 10.76;
  else if (u == QLatin1String("HA"))
    m2 = area * 10000;
  else if (u == QLatin1String("AC"))
    m2 = area * 10000 / 2.4711;
  else
    return 0;
  // Infinity and NaN have no whole number to turn into, so they count as no area.
  if (!std::isfinite(m2))
    return 0;
  // Truncated towards zero, after dropping the binary noise of the multiplication: 0.3 ha is
  // 3000 m2, not the 2999.9999... the bare product gives.
  const double whole = std::trunc(std::round(m2 * 1e6) / 1e6);
  // Converting a double beyond the range of int is undefined in C++, so areas that large are held
  // at the limits.
  if (whole >= double(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (whole <= double(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return int(whole);
}

QString ProcessStreetName(const QString &street) {
  QString name = street;
  StrCapsFirst(name, true);
  // The replacements look for a blank on both sides; the added " ." gives an abbreviation at the
  // end of the name its blank. "High St" becomes "High St .", then "High Street .", and the mark
  // is taken off again below.
  name += QStringLiteral(" .");
  // The blank in front matters as well: in "St Johns Rd" the leading "St" has none and stays,
  // while "Rd" becomes "Road".
  name = StrReplace(QStringLiteral(" St "), name, QStringLiteral(" Street "));
  name = StrReplace(QStringLiteral(" Rd "), name, QStringLiteral(" Road "));
  name = StrReplace(QStringLiteral(" Dr "), name, QStringLiteral(" Drive "));
  name = StrReplace(QStringLiteral(" Tce "), name, QStringLiteral(" Terrace "));
  name = StrReplace(QStringLiteral(" ."), name, QString());
  return name.trimmed();
}

}  // namespace kivo
