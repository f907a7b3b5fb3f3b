#include "data/listings/GalleryPhotoCheck.h"

#include "common/KivoINIFile.h"

#include "db/DbError.h"
#include "db/Table.h"

#include <QHash>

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
  sales.setReadFields({QStringLiteral("Ref"), QStringLiteral("Property"), QStringLiteral("Picture")});
  db::Table property(QStringLiteral("PROPERTY"));
  sales.open();
  property.open();
  // Every property's picture read in one walk, by code (the first row of a code, as a search by
  // code finds it), instead of a search per sale; a property is searched for only to be written.
  QHash<qint64, QString> propertyPictures;
  {
    db::Table walk(QStringLiteral("PROPERTY"));
    walk.setReadFields({QStringLiteral("Code"), QStringLiteral("Picture")});
    walk.open();
    for (walk.first(); !walk.eof(); walk.next()) {
      const db::Field code = walk.field(QStringLiteral("Code"));
      const double value = code.asFloat();
      if (!code.isNull() && value == std::floor(value) && !propertyPictures.contains(qint64(value)))
        propertyPictures.insert(qint64(value), walk.field(QStringLiteral("Picture")).asString().trimmed());
    }
  }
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
    const auto known = propertyCode.isNull() ? propertyPictures.end()
                                             : propertyPictures.find(qint64(std::llround(propertyCode.asFloat())));
    if (known != propertyPictures.end()) {
      const QString &propertyPicture = *known;
      if (present(picture) && !present(propertyPicture)) {
        if (property.locate(QStringLiteral("Code"), known.key())) {
          setPicture(property, picture);
          // As stored: the property's picture is narrower than the sale's.
          *known = property.field(QStringLiteral("Picture")).asString().trimmed();
        }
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
