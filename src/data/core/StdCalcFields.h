// The record rules every data module applies on new records and posts, and the common calculated fields.
//
//   contacts.beforePost = [](db::Dataset &ds) { BeforePostContact(ds, QString()); };
//   activities.beforePost = [](db::Dataset &ds) { BeforePostActivity(ds); };
//   contacts.onCalcFields = [](db::Dataset &ds) { CalcFullName(ds, "FullName"); CalcFullEmail(ds); };
//
// The functions take any dataset over the table concerned (a Table, a Query or an in-memory
// copy) and find fields by name; a rule about a field the dataset lacks is skipped where the
// rule tests for it, and otherwise the field's absence raises the layer's DbError NotFound. Rules
// keep no state. Record codes come from the counters of "KIVO" (GetNextCodeFromCntFile), and a
// counter that cannot be taken stops the post with its DbError.
//
// Change dates are stamped only while no permission object exists or its StampChangeDate is on
// (transfers switch it off so read-in rows keep their dates). "Now" is the permission object's
// clock when there is one, so tests can fix the day.
#pragma once

#include "db/Dataset.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kivo::db {
class Table;
}

namespace kivo {

// Line break of the multi-line calculated fields (addresses, phone blocks).
inline constexpr QLatin1String kCalcLineBreak("\n");

// The rules' clock: the permission object's when there is one, else the local clock.
QDateTime RuleNow();

// ---- Before-post and new-record rules

// Code, owning salesperson, contact types, areas, dates, Add1 and the phone search text.
int BeforePostContact(db::Dataset &contact, const QString &sperCode);
// Vendor status, salesperson and vendor type from the listing, then BeforePostContact.
int BeforePostVendor(db::Dataset &vendor, db::Dataset &listing, const QString &sperCode);
// A proposed LinkCode (when [ContactEntry] GenerateContactCodes is on) and Status "A".
void OnContactNewRecord(db::Dataset &contact);
// Code and system number of a new row, the acting salesperson when empty, the change date.
void BeforePostActivity(db::Dataset &activity);
// Change date, a fresh code on every post, control characters removed from Text.
void BeforePostAdText(db::Dataset &adText);
// Code, street name, area units and square metres, bedrooms from the listing, owner.
int BeforePostProperty(db::Dataset &property, db::Dataset *listing, db::Dataset *vendor);

// ---- Activities

// Completes the activity the dataset stands on: the contact's LastContact moves on, a repeating
// task gets its next copy first. The dataset ends on the completed row.
void CompleteActivity(db::Dataset &activity, db::Dataset *contact);
// Adds one ACTIVITY row unless one with the same contact, listing, date and description (any
// case) exists. Returns true when a row was added. A valid `time` is the row's Time_.
bool AddActivityDate(int contact, int listing, const QString &typeId, const QDate &date, bool showOn, bool completed,
                     const QString &description, const QTime &time = QTime());
bool AddActivityNow(int contact, int listing, const QString &typeId, bool showOn, bool completed,
                    const QString &description);
// The TypeID letter of an activity filter tab's caption; empty for "All" and unknown captions.
QString ActivityType(const QString &caption);
// 0: no condition; 1: not completed; 2: completed. A fixed text, safe to put into SQL.
QString ActivityCompleted(int which);

// ---- Sales

// Adds the SALES row of an own sale from the listing and its property.
void CreateSalesHistoryRecord(db::Dataset &listing, db::Dataset &property, int salePrice, const QString &soldBy,
                              const QDate &saleDate);
// The same through `sales`, a table of SALES without events that the caller keeps for many sales
// (a read-in), so that its statements are prepared once; opened here when it is not open yet, it
// ends on the new row.
void CreateSalesHistoryRecord(db::Table &sales, db::Dataset &listing, db::Dataset &property, int salePrice,
                              const QString &soldBy, const QDate &saleDate);
// The short street number kept for sorting: left-padded with blanks to 9 characters, and one
// blank more when the ninth character is a letter ("12A" sorts after "12"). Empty stays empty.
QString PadStNoShort(const QString &stNo);

// ---- Calculated fields

void CalcFullName(db::Dataset &ds, const QString &target);
void CalcFullEmail(db::Dataset &ds);
// The same with the setting [email] nonames read by the caller (a read-in reads it once).
void CalcFullEmail(db::Dataset &ds, bool withoutNames);
// The setting [email] nonames: e-mail addresses are written without the contact's name.
bool FullEmailWithoutNames();
void CalcFullPhone(db::Dataset &ds, const QString &target, bool shortLabels, bool withEmail, bool oneALine);
void CalcExtraPhones(db::Dataset &ds);
QString GetPhoneNoFromType(db::Dataset &ds, const QString &type);
void CalcFullAddress(db::Dataset &ds, const QString &target);
void CalcPropAddr(db::Dataset &ds, const QString &target, bool streetOnly);
void CalcDisplayPrice(db::Dataset &ds, const QString &target);
// The price text of a listing: the comment with "<$>" replaced by the price, the price alone, or
// "Auction" / "Tender" / "By Negotiation" when there is no price.
QString FormatDisplayPrice(const QString &priceComment, const QString &listType, double price);
// Money without cents: "$450,000".
QString FormatMoneyNoCents(double value);
// Whole square metres of an area in "M2", "F2", "HA" or "AC"; 0 for any other unit.
int AreaToM2(const QString &unit, double area);
// "main st" -> "Main Street", "ST MARYS RD" -> "St Marys Road".
QString ProcessStreetName(const QString &street);

}  // namespace kivo
