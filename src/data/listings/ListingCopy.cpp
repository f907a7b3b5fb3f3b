// Copying or renaming a listing: the rows in one transaction, then its photos and media folder.
#include "data/listings/ListingCopy.h"

#include "data/core/FieldAccess.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/GalleryRules.h"
#include "data/listings/KivoStdListDataSet.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/Useful.h"
#include "data/listings/MediaDir.h"
#include "imaging/IProcessing.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <limits>

namespace kivo {

namespace {
namespace listing_copy {

using db::DatasetState;
using fields::text;

int codeOf(db::Dataset &ds, const char *name) { return int(std::llround(ds.field(QLatin1String(name)).asFloat())); }

bool isEditing(const db::Dataset &ds) { return ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert; }

// The Gallery's photo choice reads HasPhoto: after photos went from one reference to another,
// the listing's flag follows whether its photo 1 is there now.
void followPhotoOne(int code, const QString &ref, const QString &root) {
  if (code == 0 || ref.isEmpty() || root.isEmpty())
    return;
  const bool has = !CheckForPicOther(ref, root, 1).isEmpty();
  db::ExecQuery(QStringLiteral("UPDATE listings SET hasphoto = ?, kivo_rowver = kivo_rowver + 1 WHERE code = ? AND "
                               "(hasphoto IS NULL OR hasphoto <> ?)"),
                kKivo, {has, code, has});
}

// Sets `fields` of `target` from the current row of `source`.
void copyFields(db::Dataset &source, db::Dataset &target, const QStringList &fields) {
  for (const QString &name : fields)
    target.field(name).setValue(source.field(name).value());
}

// The primary advert of the listing `adverts` is linked to (AdNo blank or 0), else its first one;
// false when it has none. The primary one is sought rather than the first in key order because
// the engines sort a blank AdNo differently.
bool gotoPrimaryAdvert(db::Dataset &adverts) {
  if (adverts.isEmpty())
    return false;
  for (adverts.first(); !adverts.eof(); adverts.next()) {
    const db::Field adNo = adverts.field(QStringLiteral("AdNo"));
    if (adNo.isNull() || adNo.asInteger() == 0)
      return true;
  }
  adverts.first();
  return true;
}

// After a copy or rename that did not happen: no row of the module is left editing, and it stands
// on the old listing again.
void backToOldListing(TKivoStdListData &dm, int oldCode) {
  try {
    for (db::Dataset *ds : {static_cast<db::Dataset *>(&dm.AdText), static_cast<db::Dataset *>(&dm.Prop),
                            static_cast<db::Dataset *>(&dm.Vendor), static_cast<db::Dataset *>(&dm.Listings)})
      if (isEditing(*ds))
        ds->cancel();
    if (dm.Listings.isActive() && (dm.Listings.isEmpty() || codeOf(dm.Listings, "Code") != oldCode))
      dm.Listings.locate(QStringLiteral("Code"), oldCode);
  } catch (const std::exception &) {
    // Putting the screen back is a courtesy; the failure that brought us here is what the user
    // must see, and it is raised again by the caller.
  }
}

bool renameRows(TKivoStdListData &dm, const QString &newRef) {
  if (!dm.Listings.edit())
    return false;  // the rights check refused and said why
  fields::setText(dm.Listings, "Ref", newRef);
  return dm.Listings.post();
}

bool copyRows(TKivoStdListData &dm, const TCopyListingRequest &request, const QString &newRef, int oldCode) {
  // The old rows as stored, through cursors of their own: the module's rows move with the insert.
  db::Table oldListing(QStringLiteral("LISTINGS"));
  db::Table oldProp(QStringLiteral("PROPERTY"));
  db::Table oldAdvert(QStringLiteral("ADTEXT"));
  for (db::Table *t : {&oldListing, &oldProp, &oldAdvert})
    t->setDatabaseName(kKivo);
  oldProp.setMasterLink(&oldListing, {fields::kCode}, {QStringLiteral("Property")});
  oldAdvert.setIndexName(QStringLiteral("Prop_idx"));
  oldAdvert.setMasterLink(&oldListing, {QStringLiteral("Listing")}, {fields::kCode});
  oldListing.open();
  if (!oldListing.locate(fields::kCode, oldCode)) {
    showMessage(QStringLiteral("The listing %1 was deleted by another user.").arg(text(dm.Listings, "Ref")));
    return false;
  }
  oldProp.open();
  oldAdvert.open();
  const bool hasAdvert = gotoPrimaryAdvert(oldAdvert);

  // The details follow only while open: a new property and advert need them to.
  for (db::Table *detail : {&dm.Prop, &dm.AdText})
    if (!detail->isActive())
      detail->open();

  // The insert issues the new listing's Code and CreationDate and starts a new property, vendor
  // and advert with it.
  if (!dm.Listings.insert())
    return false;
  fields::setText(dm.Listings, "Ref", newRef);
  copyFields(oldListing, dm.Listings, CopiedListingFields());
  const int newCode = codeOf(dm.Listings, "Code");

  // The copy keeps the old vendor: the vendor row the insert started would be written blank.
  if (dm.Vendor.state() == DatasetState::Insert)
    dm.Vendor.cancel();

  if (request.UseExistingProperty) {
    dm.Listings.field(QStringLiteral("Property")).setValue(oldListing.field(QStringLiteral("Property")).value());
    if (dm.Prop.state() == DatasetState::Insert)
      dm.Prop.cancel();
  } else {
    if (dm.Prop.state() != DatasetState::Insert) {
      if (!dm.Prop.insert())
        return false;
      dm.Prop.field(fields::kCode).setValue(dm.Listings.field(QStringLiteral("Property")).value());
    }
    if (!oldProp.isEmpty())
      copyFields(oldProp, dm.Prop, CopiedPropertyFields());
    if (!dm.Prop.post())
      return false;
  }

  if (dm.AdText.state() != DatasetState::Insert && !dm.AdText.insert())
    return false;
  if (hasAdvert)
    copyFields(oldAdvert, dm.AdText, CopiedAdvertFields());
  dm.AdText.field(QStringLiteral("Listing")).setAsInteger(newCode);

  // The listing's post writes the advert first (and the property, were it still editing).
  return dm.Listings.post();
}

}  // namespace listing_copy
}  // namespace

using fields::text;
using listing_copy::backToOldListing;
using listing_copy::codeOf;
using listing_copy::copyRows;
using listing_copy::isEditing;
using listing_copy::renameRows;

QString ProposeListingRef(const QString &lastCode, const QString &prefix) {
  int width = int(lastCode.size());
  const QString rest = lastCode.mid(prefix.size());
  // A plain number is digits only (no sign or blanks) within the 32-bit range; leading zeros are
  // part of the width, not of the number.
  bool plainNumber = !rest.isEmpty();
  for (const QChar c : rest)
    plainNumber = plainNumber && c >= u'0' && c <= u'9';
  bool ok = false;
  const qint64 last = plainNumber ? rest.toLongLong(&ok) : 0;
  plainNumber = plainNumber && ok && last <= std::numeric_limits<qint32>::max();
  qint64 number = 1;
  if (plainNumber)
    number = last + 1;
  else
    width = 7;
  QString digits = QString::number(number);
  while (prefix.size() + digits.size() < width)
    digits.prepend(u'0');
  return prefix + digits;
}

bool ValidListingRefCharacter(QChar c) {
  return ValidFileNameCharater(c) && c.unicode() >= 0x20 && c.unicode() != 0x7f;
}

QString NormalisedListingRef(const QString &ref) { return ref.trimmed().toUpper(); }

QString NewListingRefProblem(const QString &ref, int maxLength) {
  if (ref.trimmed().isEmpty())
    return QStringLiteral("Please enter the new reference.");
  if (maxLength > 0 && ref.size() > maxLength)
    return QStringLiteral("The reference \"%1\" is longer than %2 characters.").arg(ref).arg(maxLength);
  for (const QChar c : ref) {
    if (!ValidListingRefCharacter(c)) {
      const QString shown = c.unicode() < 0x20 || c.unicode() == 0x7f ? QStringLiteral("a control character")
                                                                      : QStringLiteral("\"%1\"").arg(c);
      QString visible = ref;
      for (QChar &v : visible)
        if (v.unicode() < 0x20 || v.unicode() == 0x7f)
          v = u'?';
      return QStringLiteral(
                 "The reference \"%1\" holds %2, which no file name may hold: photos and the media folder "
                 "are named by the reference.")
          .arg(visible, shown);
    }
  }
  return PictureNameProblem(ref);
}

bool ConfirmNewListingRef(const QString &ref, bool *existed) {
  const bool exists = DoesListingRefExist(ref);
  if (existed)
    *existed = exists;
  if (!exists)
    return true;
  return messageDlg(QStringLiteral("The listing Reference %1 already exists, proceed (not recomended)?").arg(ref),
                    MsgType::Warning, YesNo) == Yes;
}

bool ListingRefStillFree(const QString &ref) {
  db::lockOfficeWide(kKivo, QStringLiteral("listing reference"));
  return db::CountRows(QStringLiteral("SELECT Code FROM LISTINGS WHERE Ref = ?"), kKivo, {ref}) == 0;
}

TNewListingPost PostNewListing(TKivoStdListData &dm, bool refInUse, const QStringList &prefixes) {
  db::Table &listings = dm.Listings;
  const auto freeAgain = qScopeGuard([&dm] { dm.SetNewListingRefMustBeFree(false); });
  const int refIndex = listings.fieldIndex(QStringLiteral("Ref"));
  const int refWidth = refIndex < 0 ? 0 : listings.fieldDefs().at(refIndex).size;
  for (;;) {
    dm.SetNewListingRefMustBeFree(!refInUse);
    try {
      return listings.post() ? TNewListingPost::Posted : TNewListingPost::Refused;
    } catch (const TListingRefTaken &taken) {
      QString prefix;
      for (const QString &p : prefixes)
        if (!p.isEmpty() && taken.ref().startsWith(p) && p.size() > prefix.size())
          prefix = p;
      QString ref = prefix.isEmpty() ? taken.ref() : db::GetNewListingRef(prefix);
      for (;;) {
        if (!inputQuery(QStringLiteral("New Reference Code"),
                        taken.message() + QStringLiteral(".\nEnter another reference for this listing:"), ref))
          return TNewListingPost::Cancelled;
        ref = NormalisedListingRef(ref);
        if (const QString problem = NewListingRefProblem(ref, refWidth); !problem.isEmpty()) {
          showMessage(problem);
          continue;
        }
        if (ConfirmNewListingRef(ref, &refInUse))
          break;
      }
      listings.field(QStringLiteral("Ref")).setAsString(ref);
    }
  }
}

TListingRefTaken::TListingRefTaken(const QString &ref)
    : db::DbError(db::DbErrorKind::Conflict,
                  QStringLiteral("The listing Reference %1 was given to another listing a moment ago").arg(ref),
                  QStringLiteral("LISTINGS"), QStringLiteral("Ref")),
      m_ref(ref) {}

const QStringList &CopiedListingFields() {
  static const QStringList names{
      QStringLiteral("ListPrice"),     QStringLiteral("ListDate"),       QStringLiteral("CurrPrice"),
      QStringLiteral("CurrDate"),      QStringLiteral("Status"),         QStringLiteral("StatusDate"),
      QStringLiteral("ListType"),      QStringLiteral("Bedrooms"),       QStringLiteral("BedCmt"),
      QStringLiteral("Category"),      QStringLiteral("Solictior"),      QStringLiteral("StreetShort"),
      QStringLiteral("VendorShort"),   QStringLiteral("St_NoShort"),     QStringLiteral("ListBy"),
      QStringLiteral("Chattels"),      QStringLiteral("KeyDetails"),     QStringLiteral("Style"),
      QStringLiteral("BuyerReq"),      QStringLiteral("Pic1"),           QStringLiteral("Pic2"),
      QStringLiteral("Pic3"),          QStringLiteral("Pic4"),           QStringLiteral("Pic5"),
      QStringLiteral("ExcAgent"),      QStringLiteral("ExpiryDate"),     QStringLiteral("ChattelsExtra"),
      QStringLiteral("CmaComment"),    QStringLiteral("SuburbShort"),    QStringLiteral("GroupID"),
      QStringLiteral("ChangeDate"),    QStringLiteral("AdVendBudget"),   QStringLiteral("Production"),
      QStringLiteral("AuctionDate"),   QStringLiteral("AuctionDetails"), QStringLiteral("PriceComment"),
      QStringLiteral("ProductionCmt"), QStringLiteral("Tenant"),         QStringLiteral("TenancyComment"),
      QStringLiteral("Vendor")};
  return names;
}

const QStringList &CopiedPropertyFields() {
  static const QStringList names{
      QStringLiteral("St_No"), QStringLiteral("Street"), QStringLiteral("Suburb"), QStringLiteral("District"),
      QStringLiteral("GV"), QStringLiteral("GV_Date"), QStringLiteral("LV"), QStringLiteral("LandArea"),
      QStringLiteral("LandAreaUnit"), QStringLiteral("Legal"), QStringLiteral("YearBuilt"), QStringLiteral("Rates"),
      QStringLiteral("FloorArea"), QStringLiteral("FloorAreaUnit"), QStringLiteral("Tenure"), QStringLiteral("RollNo"),
      QStringLiteral("Lot"), QStringLiteral("DP"), QStringLiteral("CT"), QStringLiteral("Beds"),
      QStringLiteral("Picture"), QStringLiteral("Map"), QStringLiteral("PosX"), QStringLiteral("PosY"),
      QStringLiteral("LandAreaM2"), QStringLiteral("FloorAreaM2"), QStringLiteral("Owner"),
      // The property's later fields: a copy without them would lose the
      // bathrooms, garaging, living areas and postcode of the address.
      QStringLiteral("PostCode"), QStringLiteral("Bathrooms"), QStringLiteral("BathroomsComment"),
      QStringLiteral("Garaging"), QStringLiteral("GaragingComment"), QStringLiteral("LivingAreas"),
      QStringLiteral("LivingAreasComment"), QStringLiteral("TradeMeSuburbID")};
  return names;
}

const QStringList &CopiedAdvertFields() {
  // The advert's Listing is the new listing's Code, set after these.
  static const QStringList names{QStringLiteral("Text"),          QStringLiteral("Heading"),
                                 QStringLiteral("AdNo"),          QStringLiteral("Features"),
                                 QStringLiteral("OtherFeatures"), QStringLiteral("AdFeatures"),
                                 QStringLiteral("ChangeDate")};
  return names;
}

TCopyListingResult CopyOrRenameListing(TKivoStdListData &dm, const TCopyListingRequest &request) {
  TCopyListingResult result;
  db::Table &listings = dm.Listings;
  if (!listings.isActive() || listings.isEmpty()) {
    showMessage(QStringLiteral("There is no listing to copy."));
    return result;
  }
  // What the user typed into the listing is kept before the listing is copied or renamed.
  if (isEditing(listings) && !listings.post())
    return result;

  const QString newRef = NormalisedListingRef(request.NewRef);
  const int refIndex = listings.fieldIndex(QStringLiteral("Ref"));
  const int refWidth = refIndex < 0 ? 0 : listings.fieldDefs().at(refIndex).size;
  if (const QString problem = NewListingRefProblem(newRef, refWidth); !problem.isEmpty()) {
    showMessage(problem);
    return result;
  }
  const int oldCode = codeOf(listings, "Code");
  result.OldRef = text(listings, "Ref");
  const bool rename = request.Mode == TCopyMode::Rename;
  if (rename && newRef == result.OldRef) {
    showMessage(QStringLiteral("The listing's reference is already %1.").arg(newRef));
    return result;
  }
  bool inUse = false;
  if (!ConfirmNewListingRef(newRef, &inUse))
    return result;

  const QString activityText =
      (rename ? QStringLiteral("Listing renamed from %1") : QStringLiteral("Listing copied from %1"))
          .arg(result.OldRef);
  bool written = false;
  try {
    for (;;) {
      db::Transaction tx(kKivo, db::Transaction::Mode::Immediate);
      // A reference that was free when the user chose it is checked again where it is written:
      // another workstation may have given it to a listing since. Then the user is asked again,
      // with nothing written and no lock held meanwhile.
      if (!inUse && !ListingRefStillFree(newRef)) {
        tx.rollback();
        if (!ConfirmNewListingRef(newRef, &inUse))
          return result;
        continue;
      }
      written = rename ? renameRows(dm, newRef) : copyRows(dm, request, newRef, oldCode);
      if (written) {
        result.ListingCode = codeOf(listings, "Code");
        if (request.GenerateActivity)
          AddActivityNow(0, result.ListingCode, QStringLiteral("F"), false, true, activityText);
        tx.commit();
      }
      break;
    }
  } catch (...) {
    backToOldListing(dm, oldCode);
    throw;
  }
  if (!written) {
    backToOldListing(dm, oldCode);
    return result;
  }
  result.Done = true;
  if (dm.Activity.isActive())
    dm.Activity.refresh();

  if (request.Photos != TPhotoAction::Ignore) {
    CarryListingPhotos(result.OldRef, newRef, request.Photos, PicturesRoot(), result);
    listing_copy::followPhotoOne(oldCode, rename ? newRef : result.OldRef, PicturesRoot());
    if (!rename)
      listing_copy::followPhotoOne(result.ListingCode, newRef, PicturesRoot());
    db::ChangeNotifier::instance().announce(kKivo, QStringLiteral("LISTINGS"));
    if (!isEditing(listings))
      listings.refresh();
  }
  CarryMediaDir(result.OldRef, newRef, request.Mode);
  return result;
}

void CarryListingPhotos(const QString &oldRef, const QString &newRef, TPhotoAction action, const QString &root,
                        TCopyListingResult &result) {
  if (action == TPhotoAction::Ignore || root.isEmpty() || !IsSafePictureName(oldRef) || !IsSafePictureName(newRef) ||
      oldRef.isEmpty() || newRef.isEmpty())
    return;
  const auto failed = [&result](const QString &message) {
    result.PhotoErrors << message;
    showMessage(message);
  };
  // A relisted listing's sale shows its photos under the old reference (a new sale takes the
  // listing's Ref as its Picture): moved away, they would be gone from the sale. They are copied
  // instead, and the old reference keeps them.
  if (action == TPhotoAction::Move && PictureNamedBySale(oldRef)) {
    action = TPhotoAction::Copy;
    showMessage(QStringLiteral("A sale shows the photos of %1, so they are copied to %2 and kept for the sale as well.")
                    .arg(oldRef, newRef));
  }
  for (int n = 1; n <= kMaxPictures; ++n) {
    const QString source = CheckForPicOther(oldRef, root, n);
    if (source.isEmpty())
      continue;
    const QFileInfo sourceInfo(source);
    const QString target = sourceInfo.absolutePath() + u'/' + newRef + u'.' + sourceInfo.suffix();
    const QString existing = CheckForPicOther(newRef, root, n);

    // References that differ only in case name one file: a move gives it the new spelling, a copy
    // has nothing to do (both listings find it).
    if (!existing.isEmpty() && QFileInfo(existing).canonicalFilePath() == sourceInfo.canonicalFilePath()) {
      if (action == TPhotoAction::Move && source != target) {
        if (QFile::rename(source, target))
          ++result.PhotosCarried;
        else
          failed(QStringLiteral("Could not rename %1 to %2").arg(source, target));
      }
      continue;
    }
    if (!existing.isEmpty() && messageDlg(QStringLiteral("File %1 already exists, overwrite").arg(existing),
                                          MsgType::Confirmation, YesNo) != Yes) {
      result.PhotosKept << existing;
      continue;
    }

    // The copy is made beside the target and put in its place only when complete, so a failed
    // copy never costs the file it was to replace.
    const QString partial = target + QStringLiteral(".copying");
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
      QFile::remove(partial);
      failed(QStringLiteral("Could not copy %1 to %2").arg(source, target));
      continue;
    }
    // Whatever picture n the new reference had goes (".bmp" and ".jpg"): the one kept would
    // hide or be hidden by the new one.
    bool cleared = true;
    for (QString old = CheckForPicOther(newRef, root, n); cleared && !old.isEmpty();
         old = CheckForPicOther(newRef, root, n))
      cleared = QFile::remove(old);
    if (!cleared || !QFile::rename(partial, target)) {
      QFile::remove(partial);
      failed(QStringLiteral("Could not replace %1").arg(target));
      continue;
    }
    ++result.PhotosCarried;
    if (action == TPhotoAction::Move && !QFile::remove(source))
      failed(QStringLiteral("%1 was copied to %2 but could not be removed").arg(source, target));
  }
}

void CarryMediaDir(const QString &oldRef, const QString &newRef, TCopyMode mode) {
  const QString folder = GetMediaDir(oldRef, false);
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return;
  if (mode == TCopyMode::Rename) {
    ShiftMediaDir(oldRef, newRef);
    return;
  }
  switch (
      messageDlg(QStringLiteral("Do you want to Move the Media Directory?\nYes Shifts, No Copies, Cancel does nothing"),
                 MsgType::Confirmation, YesNoCancel)) {
  case Yes: ShiftMediaDir(oldRef, newRef); break;
  case No: CopyMediaDir(oldRef, newRef); break;
  default: break;
  }
}

}  // namespace kivo
