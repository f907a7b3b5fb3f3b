// Copying or renaming a listing, and the new references of the quick entry and the copy dialog.
//
//   TCopyListingRequest r;
//   r.NewRef = "A00200";                          // Copy Listing, a new property, photos ignored
//   r.Photos = TPhotoAction::Copy;
//   const TCopyListingResult done = CopyOrRenameListing(dm, r);   // dm on the listing to copy
//   ProposeListingRef("L00123", "L");             // "L00124"
//
// The rows of a copy or rename (the new listing, its property and advert, or the renamed listing)
// and its "F" activity are written in one transaction: a failure part-way leaves nothing written
// and the module back on the old listing. The files follow only once that is committed: photos
// renamed or copied on disk could not be rolled back with the rows, and a listing renamed only
// on disk would find no photos at all.
#pragma once

#include "db/DbError.h"

#include <QString>
#include <QStringList>

namespace kivo {

class TKivoStdListData;

// The quick entry's proposed reference: the number after `prefix` in the last code plus one,
// written after the prefix with "0"s put in right after the prefix until it is as long as the last
// code ("L" and "L00123" give "L00124", "L9999" gives "L10000"). A last code whose rest is no plain
// number (an empty one too) starts at 1 with a width of 7 ("L000001").
QString ProposeListingRef(const QString &lastCode, const QString &prefix);

// Whether a key may go into a new reference: a listing's reference names its photo files and its
// media folder, so characters no file name may hold are refused (the nine Windows refuses, as the
// old program's files came from Windows, and control characters).
bool ValidListingRefCharacter(QChar c);
// Why `ref` cannot be a new reference, as a message for the user; empty when it can. Checked when
// the dialog is accepted, so text pasted or set past the key filter is caught too. With
// `maxLength` above 0 a longer reference is refused: the field would keep only its start, while
// the photos and media folder would go by the whole.
QString NewListingRefProblem(const QString &ref, int maxLength = 0);
// A reference as the dialogs take it: blanks at either end removed, upper case.
QString NormalisedListingRef(const QString &ref);

// The existing-reference question: when a listing with exactly `ref` exists, "The listing
// Reference %s already exists, proceed (not recomended)?" (Yes/No) decides. True to go on;
// `existed` (when given) tells whether the question was asked.
bool ConfirmNewListingRef(const QString &ref, bool *existed = nullptr);

// Inside the transaction that writes a listing with `ref`: whether no listing has it. The check
// takes the office-wide lock of new references first, so another workstation checking the same
// reference waits until this transaction ends and then finds the listing written here.
bool ListingRefStillFree(const QString &ref);

// Posts `dm`'s new listing (Listings inserting, its Ref chosen by the user). Unless `refInUse` (the
// user chose a reference another listing had, after the question), the reference must still be
// free where the listing is written (SetNewListingRefMustBeFree). When another workstation gave it
// to a listing meanwhile, the user is asked again: "New Reference Code" with the next free
// reference of the same prefix (one of `prefixes` the reference starts with) proposed; the answer
// is checked as the quick entry checks it (NewListingRefProblem, ConfirmNewListingRef) and the post
// tried again. Refused (a rule said why) and Cancelled (the user gave no other reference) leave the
// listing inserting, values kept, for the caller. Other errors pass on.
enum class TNewListingPost { Posted, Refused, Cancelled };
TNewListingPost PostNewListing(TKivoStdListData &dm, bool refInUse, const QStringList &prefixes);

// A new listing's reference that another workstation gave to its listing since it was checked.
class TListingRefTaken : public db::DbError {
public:
  explicit TListingRefTaken(const QString &ref);
  const QString &ref() const { return m_ref; }

private:
  QString m_ref;
};

enum class TCopyMode { Copy, Rename };
enum class TPhotoAction { Ignore, Copy, Move };

struct TCopyListingRequest {
  QString NewRef;
  TCopyMode Mode = TCopyMode::Copy;
  bool UseExistingProperty = false;  // a copy shares the old listing's property row
  TPhotoAction Photos = TPhotoAction::Ignore;
  bool GenerateActivity = true;
};

struct TCopyListingResult {
  bool Done = false;    // the rows were written and committed
  int ListingCode = 0;  // the new (or renamed) listing
  QString OldRef;
  int PhotosCarried = 0;    // photo files copied or moved
  QStringList PhotosKept;   // targets left as they were because overwriting was declined
  QStringList PhotoErrors;  // files that could not be carried (already shown to the user)
};

// The fields a copy takes over, in the order they are set (the listing's Vendor last, so the copy
// keeps the old vendor). A new property takes every field of the old one but its Code.
const QStringList &CopiedListingFields();
const QStringList &CopiedPropertyFields();
const QStringList &CopiedAdvertFields();

// Copies or renames `dm`'s current listing (Listings, Prop, Vendor and AdText as a listing screen
// opens them). A pending edit of the listing is posted first. Before anything is written the new
// reference is checked (NewListingRefProblem: shown, nothing done) and the existing-reference
// question asked (No: nothing done). Then, in one transaction:
// - Rename: the listing's Ref becomes the new reference.
// - Copy: a new listing (new Code, CreationDate and web password from the module's rules) with
//   the copied listing fields and the old vendor; either the old property (UseExistingProperty)
//   or a new property row with the copied property fields; a new advert with the copied fields
//   of the old listing's first advert. No blank vendor or property row is left behind.
// - With GenerateActivity: an "F" activity today, no contact, completed, "Listing copied from %s"
//   or "Listing renamed from %s".
// A rule that refuses (it says why) or a database error rolls all of it back and puts the module
// back on the old listing; the error is raised again. After the commit: the photos
// (CarryListingPhotos) and the media folder (CarryMediaDir).
TCopyListingResult CopyOrRenameListing(TKivoStdListData &dm, const TCopyListingRequest &request);

// Photos 1 to 19 of `oldRef` under the pictures root `root`, each copied or moved to the same
// folder under `newRef` with the same extension. Carrying all of them matters: a listing finds
// its photos only by its reference, so one left behind belongs to no listing. When the new
// reference already has that photo (any case, ".bmp" or ".jpg"), "File %s already exists,
// overwrite" (Yes/No) decides: No keeps both files as they are; Yes replaces it only once the copy
// is complete. A moved photo's source goes only after its copy succeeded. A move of photos a sale
// shows (a sale's Picture naming `oldRef`) copies them instead, saying so.
void CarryListingPhotos(const QString &oldRef, const QString &newRef, TPhotoAction action, const QString &root,
                        TCopyListingResult &result);
// The media folder of `oldRef` (when it has one): a rename moves it to `newRef`; a copy asks "Do
// you want to Move the Media Directory?" / "Yes Shifts, No Copies, Cancel does nothing".
void CarryMediaDir(const QString &oldRef, const QString &newRef, TCopyMode mode);

}  // namespace kivo
