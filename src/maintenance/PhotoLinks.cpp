/*
 * Reduces restored file names to references and brings the HasPhoto flag and the Picture fields of
 * listings, sales and properties in line with the pictures that exist. For each reference the
 * listing is handled before the sale, and both find their property through its code, so the sale
 * step sees a property picture the listing step has just written. The picture store is only asked
 * whether picture 1 of a name exists. Rows are posted one at a time, and a failed post raises and
 * ends the run.
 */
#include "maintenance/PhotoLinks.h"

#include "db/DbError.h"
#include "db/Table.h"

#include <QSet>

#include <cmath>

namespace kivo {

namespace PhotoLinks {

void postOrThrow(db::Table &t) {
  if (!t.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The row was not saved"), t.tableName());
}

// Writes Picture when it changes; true when written.
bool setPicture(db::Table &t, const QString &name) {
  // An unchanged name causes no post, so the counts of the caller are of rows really written.
  if (t.field(QStringLiteral("Picture")).asString().trimmed() == name)
    return false;
  t.edit();
  t.field(QStringLiteral("Picture")).setAsString(name);
  postOrThrow(t);
  return true;
}

bool locateCode(db::Table &t, const db::Field &code) {
  return !code.isNull() && t.locate(QStringLiteral("Code"), qint64(std::llround(code.asFloat())));
}

}  // namespace PhotoLinks

QString PictureBaseName(const QString &path) {
  QString name = path.trimmed();
  const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  if (slash >= 0)
    name = name.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  // A dot in first place is not taken for an extension: ".jpg" stays whole, while "AB12.old.jpg"
  // gives "AB12.old".
  if (dot > 0)
    name.truncate(dot);
  return name;
}

TLinkResult LinkRestoredPhotos(const QStringList &files, TPictureStore &store) {
  using namespace PhotoLinks;
  TLinkResult result;
  if (files.isEmpty())
    return result;
  db::Table listings(QStringLiteral("LISTINGS"));
  db::Table property(QStringLiteral("PROPERTY"));
  db::Table sales(QStringLiteral("SALES"));
  listings.open();
  property.open();
  sales.open();
  const int refWidth = listings.field(QStringLiteral("Ref")).size();
  const auto present = [&store](const QString &name) { return store.HasPicture(name, 1); };
  const db::LocateOptions anyCase{.caseInsensitive = true};
  QSet<QString> done;
  for (const QString &file : files) {
    const QString base = PictureBaseName(file);
    // Compared in upper case, so "ab12.jpg" and "AB12.bmp" are looked at once.
    if (base.isEmpty() || base.size() > refWidth || done.contains(base.toUpper()))
      continue;
    done.insert(base.toUpper());
    ++result.Names;

    if (listings.locate(QStringLiteral("Ref"), base, anyCase)) {
      // From here on the spelling stored in the table is used, since the file name may differ in
      // case.
      const QString ref = listings.field(QStringLiteral("Ref")).asString().trimmed();
      const bool has = present(ref);
      const db::Field hasPhoto = listings.field(QStringLiteral("HasPhoto"));
      if (hasPhoto.isNull() || hasPhoto.asBoolean() != has) {
        listings.edit();
        listings.field(QStringLiteral("HasPhoto")).setValue(has);
        postOrThrow(listings);
        ++result.Listings;
      }
      // The order matters: the property is moved to its row first, and its picture is replaced
      // only if that one is not present. Without a picture for the listing the dead name is
      // cleared.
      if (locateCode(property, listings.field(QStringLiteral("Property"))) &&
          !present(property.field(QStringLiteral("Picture")).asString().trimmed()) &&
          setPicture(property, has ? ref : QString()))
        ++result.Properties;
    }

    if (sales.locate(QStringLiteral("Ref"), base, anyCase)) {
      bool written = false;
      QString picture = sales.field(QStringLiteral("Picture")).asString().trimmed();
      if (!present(picture)) {
        const QString ref = sales.field(QStringLiteral("Ref")).asString().trimmed();
        picture = present(ref) ? ref : QString();
        written = setPicture(sales, picture);
      }
      if (locateCode(property, sales.field(QStringLiteral("Property")))) {
        const QString propertyPicture = property.field(QStringLiteral("Picture")).asString().trimmed();
        // The side with a present picture gives it to the other. If both or neither have one,
        // nothing is written.
        if (present(picture) && !present(propertyPicture)) {
          if (setPicture(property, picture))
            ++result.Properties;
        } else if (!present(picture) && present(propertyPicture)) {
          // The call stands before "|| written" so that it runs even when the sale was already
          // written above; the sale still counts once.
          written = setPicture(sales, propertyPicture) || written;
        }
      }
      if (written)
        ++result.Sales;
    }
  }
  return result;
}

}  // namespace kivo
