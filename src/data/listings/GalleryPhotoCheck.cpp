#include "data/listings/GalleryPhotoCheck.h"

#include "common/KivoINIFile.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Table.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace kivo {

namespace GalleryPhotoCheck {

void post(db::Table &t) {
  if (!t.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The row was not saved"), t.tableName());
}

// Writes the Picture of one row of a walked table by its row id, as a post would (empty stored
// as NULL, cut to the field's width, the row's version moved on so another workstation's edit of
// it is refused as a conflict), but only while the row still holds the picture the walk read: a
// change made meanwhile elsewhere stays. The walk itself never writes, so it reads on in whole
// windows instead of starting a new one after each row written.
class PictureWriter {
public:
  explicit PictureWriter(db::Table &t)
      : m_alias(t.databaseName()),
        m_table(t.tableName()),
        m_def(t.field(QStringLiteral("Picture")).def()),
        m_statement(QStringLiteral("UPDATE %1 SET %2 = ?, kivo_rowver = kivo_rowver + 1 WHERE kivo_rowid = ? AND "
                                   "coalesce(%2, '') = coalesce(?, '')")
                        .arg(db::Dialect::quote(t.tableDef().sqlName()), db::Dialect::quote(m_def.sqlName()))) {}
  ~PictureWriter() {
    if (m_written)
      db::ChangeNotifier::instance().announce(m_alias, m_table);
  }
  // The picture as stored (cut to the width) when written; nullopt when the row had changed.
  std::optional<QString> write(qint64 rowId, const QString &read, const QString &picture) {
    const QString stored = m_def.size > 0 ? picture.left(m_def.size) : picture;
    QSqlQuery &q = m_statements.exec(m_alias, m_statement,
                                     {db::dialectOf(m_alias).toStorage(m_def.type, stored), rowId, read}, m_table);
    const int changed = q.numRowsAffected();
    q.finish();
    if (changed == 0)
      return std::nullopt;
    m_written = true;
    return stored;
  }

private:
  QString m_alias, m_table;
  db::FieldDef m_def;
  QString m_statement;
  db::sql::StatementCache m_statements{1};
  bool m_written = false;
};

// A property as the sales check sees it: its row, its picture as stored and trimmed.
struct PropertyPicture {
  qint64 RowId = -1;
  QString Stored;
  QString Picture;
};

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
  // Every property's picture read in one walk, by code (the first row of a code, as a search by
  // code finds it), instead of a search per sale.
  QHash<qint64, PropertyPicture> properties;
  db::Table property(QStringLiteral("PROPERTY"));
  property.setReadFields({QStringLiteral("Code"), QStringLiteral("Picture")});
  property.open();
  for (property.first(); !property.eof(); property.next()) {
    const db::Field code = property.field(QStringLiteral("Code"));
    const double value = code.asFloat();
    if (code.isNull() || value != std::floor(value) || properties.contains(qint64(value)))
      continue;
    const QString stored = property.field(QStringLiteral("Picture")).asString();
    properties.insert(qint64(value), {property.bookmark().id, stored, stored.trimmed()});
  }
  db::Table sales(QStringLiteral("SALES"));
  sales.setReadFields({QStringLiteral("Ref"), QStringLiteral("Property"), QStringLiteral("Picture")});
  sales.open();
  PictureWriter salePictures(sales), propertyPictures(property);
  for (sales.first(); !sales.eof(); sales.next()) {
    ++result.Rows;
    bool written = false;
    const qint64 saleRow = sales.bookmark().id;
    QString stored = sales.field(QStringLiteral("Picture")).asString();
    QString picture = stored.trimmed();
    bool changedElsewhere = false;
    const auto setSalePicture = [&](const QString &name) {
      if (const std::optional<QString> now = salePictures.write(saleRow, stored, name)) {
        stored = *now;
        written = true;
      } else {
        changedElsewhere = true;
      }
    };
    if (!present(picture)) {
      const QString ref = sales.field(QStringLiteral("Ref")).asString().trimmed();
      const QString replacement = present(ref) ? ref : QString();
      if (replacement != stored)
        setSalePicture(replacement);
      picture = replacement;
    }
    const db::Field propertyCode = sales.field(QStringLiteral("Property"));
    const auto known = propertyCode.isNull() || changedElsewhere
                           ? properties.end()
                           : properties.find(qint64(std::llround(propertyCode.asFloat())));
    if (known != properties.end()) {
      if (present(picture) && !present(known->Picture)) {
        if (const std::optional<QString> now = propertyPictures.write(known->RowId, known->Stored, picture))
          *known = {known->RowId, *now, now->trimmed()};
      } else if (!present(picture) && present(known->Picture)) {
        setSalePicture(known->Picture);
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
