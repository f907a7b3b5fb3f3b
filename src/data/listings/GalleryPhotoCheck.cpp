#include "data/listings/GalleryPhotoCheck.h"

#include "common/KivoINIFile.h"

#include "db/DbError.h"
#include "db/Table.h"

#include <cmath>

namespace kivo {

namespace GalleryPhotoCheck {

void post(db::Table &t) {
  if (!t.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The row was not saved"), t.tableName());
}

void setPicture(db::Table &t, const QString &name) {
  t.edit();
  t.field(QStringLiteral("Picture")).setAsString(name);
  post(t);
}

}  // namespace GalleryPhotoCheck

TPhotoCheckResult CheckListingPhotos(const PhotoCheckStep &step) {
  TPicturesFolder store;
  return CheckListingPhotos(store, step);
}

TPhotoCheckResult CheckListingPhotos(TPictureStore &store, const PhotoCheckStep &step) {
  using namespace GalleryPhotoCheck;
  TPhotoCheckResult result;
  // An empty folder is a true answer (no listing has a photo); one that is not there is not.
  const TPictureStore::FolderState state = store.State();
  if (state == TPictureStore::Missing || state == TPictureStore::Unreadable) {
    result.Refused = true;
    result.Reason = PictureFolderProblem(state, store.Folder());
    return result;
  }
  const auto present = [&store](const QString &name) { return store.HasPicture(name, 1); };
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  for (listings.first(); !listings.eof(); listings.next()) {
    ++result.Rows;
    const QString ref = listings.field(QStringLiteral("Ref")).asString().trimmed();
    const bool has = present(ref);
    db::Field hasPhoto = listings.field(QStringLiteral("HasPhoto"));
    QString status;
    if (hasPhoto.isNull() || hasPhoto.asBoolean() != has) {
      listings.edit();
      listings.field(QStringLiteral("HasPhoto")).setValue(has);
      post(listings);
      ++result.Updated;
      status = QStringLiteral("%1 required updating").arg(ref);
      result.Messages.append(status);
    }
    if (step && !step(status)) {
      result.Cancelled = true;
      break;
    }
  }
  return result;
}

TPhotoCheckResult CheckSalesPhotos(const PhotoCheckStep &step) {
  TPicturesFolder store;
  return CheckSalesPhotos(store, step);
}

TPhotoCheckResult CheckSalesPhotos(TPictureStore &store, const PhotoCheckStep &step) {
  using namespace GalleryPhotoCheck;
  TPhotoCheckResult result;
  // Every sale whose picture is not found loses it: a folder that shows nothing would empty them all.
  const TPictureStore::FolderState state = store.State();
  if (state != TPictureStore::Ready) {
    result.Refused = true;
    result.Reason = PictureFolderProblem(state, store.Folder()) +
                    QStringLiteral(" The sales photos were not checked and nothing was changed.");
    return result;
  }
  const auto present = [&store](const QString &name) { return store.HasPicture(name, 1); };
  db::Table sales(QStringLiteral("SALES"));
  db::Table property(QStringLiteral("PROPERTY"));
  sales.open();
  property.open();
  for (sales.first(); !sales.eof(); sales.next()) {
    ++result.Rows;
    bool written = false;
    QString picture = sales.field(QStringLiteral("Picture")).asString().trimmed();
    if (!present(picture)) {
      const QString ref = sales.field(QStringLiteral("Ref")).asString().trimmed();
      const QString replacement = present(ref) ? ref : QString();
      if (replacement != sales.field(QStringLiteral("Picture")).asString()) {
        setPicture(sales, replacement);
        written = true;
      }
      picture = replacement;
    }
    const db::Field propertyCode = sales.field(QStringLiteral("Property"));
    if (!propertyCode.isNull() &&
        property.locate(QStringLiteral("Code"), qint64(std::llround(propertyCode.asFloat())))) {
      const QString propertyPicture = property.field(QStringLiteral("Picture")).asString().trimmed();
      if (present(picture) && !present(propertyPicture)) {
        setPicture(property, picture);
      } else if (!present(picture) && present(propertyPicture)) {
        setPicture(sales, propertyPicture);
        written = true;
      }
    }
    if (written)
      ++result.Updated;
    if (step && !step(QString())) {
      result.Cancelled = true;
      break;
    }
  }
  return result;
}

bool AutoUpdatePhotos() {
  return kivoIni().readString(QStringLiteral("Gallery"), QStringLiteral("AutoUpdatePhotos"), QStringLiteral("1")) ==
         QLatin1String("1");
}

}  // namespace kivo
