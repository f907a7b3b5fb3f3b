// What records carry the short codes of a code list, and the rule that keeps a code row's short
// code while records carry it.
//
//   RefuseChangingAShortCodeInUse(row);   // in a CODEDATA row's before-post rule
//
// Statuses and tenures hold one code as the whole value of their field; contact labels and buyer
// requirements hold a comma list of codes (contact TypeID, LookingFor, listing BuyerReq). A code
// typed over in an editor would leave every such record with a code no list describes.
#pragma once

#include <QString>

namespace kivo {

namespace db {
class Dataset;
}

// How many records of `table` carry `shortCode` in `field`: as the whole value, or with
// `commaList` as one element of the comma list there (blanks around elements ignored). Codes are
// compared without regard to case. 0 when the table or field does not exist.
qint64 CountCodeCarriers(const QString &table, const QString &field, const QString &shortCode, bool commaList);

// Throws db::DbError when `row` (a CODEDATA row being edited) changes the stored short code of a
// list whose codes records carry, while any record carries the stored code: "The short code "X"
// is used by N contacts, which would lose it: it cannot be changed here. Add a new entry for a
// new code." New rows, unchanged codes and lists no record carries pass.
void RefuseChangingAShortCodeInUse(db::Dataset &row);

// The width of the record fields that store the descriptions of list `typeId` (home styles in
// CONTACT.Style and LISTINGS.Style, buyer locations in CONTACT.Location: 20), or 0 for a list whose
// records store the short code. A description wider than that would be stored cut, and the records
// chosen with it would then match no entry of the list.
int StoredDescriptionWidth(const QString &typeId);

// Throws db::DbError when the Description of `row` (a CODEDATA row of list `typeId`) is wider than
// StoredDescriptionWidth of its list: "The Description Cannot be longer than 20 characters".
void RefuseDescriptionWiderThanItsFields(db::Dataset &row, const QString &typeId);

}  // namespace kivo
