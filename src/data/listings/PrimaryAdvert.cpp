// Copying and swapping with the primary advert.
#include "data/listings/PrimaryAdvert.h"

#include "common/Dialogs.h"

#include "db/DbError.h"
#include "db/Transaction.h"

namespace kivo {

namespace primaryadvert {

bool isPrimaryRow(db::Dataset &ds) {
  const db::Field no = ds.field("AdNo");
  return no.isNull() || no.asInteger() == 0;
}

// Moves to the primary advert; false (position unchanged) when the listing has none.
bool gotoPrimaryAdvert(db::Dataset &ds) {
  const db::Bookmark back = ds.bookmark();
  for (ds.first(); !ds.eof(); ds.next())
    if (isPrimaryRow(ds))
      return true;
  ds.gotoBookmark(back);
  return false;
}

// Back to the advert the action started from: by its row, since the number can be typed over
// and two adverts of a listing may then share one.
bool gotoAdvert(db::Dataset &ds, const db::Bookmark &advert) { return ds.gotoBookmark(advert) && !isPrimaryRow(ds); }

void postAdvertRow(db::Dataset &ds) {
  if (!ds.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The advert could not be saved."), ds.displayName());
}

}  // namespace primaryadvert

using namespace primaryadvert;

bool IsPrimaryAdvert(db::Dataset &adverts) { return adverts.isEmpty() || isPrimaryRow(adverts); }

bool CopyAdvertOverPrimary(db::Dataset &adverts) {
  if (IsPrimaryAdvert(adverts))
    return false;
  if (adverts.state() == db::DatasetState::Edit || adverts.state() == db::DatasetState::Insert)
    postAdvertRow(adverts);
  const db::Bookmark advert = adverts.bookmark();
  const QVariant heading = adverts.field("Heading").value();
  const QVariant text = adverts.field("Text").value();
  if (!gotoPrimaryAdvert(adverts))
    return false;
  adverts.edit();
  adverts.field("Heading").setValue(heading);
  adverts.field("Text").setValue(text);
  postAdvertRow(adverts);
  gotoAdvert(adverts, advert);
  return true;
}

bool SwapAdvertWithPrimary(db::Dataset &adverts) {
  if (IsPrimaryAdvert(adverts))
    return false;
  if (adverts.state() == db::DatasetState::Edit || adverts.state() == db::DatasetState::Insert)
    postAdvertRow(adverts);
  const db::Bookmark advert = adverts.bookmark();
  const QVariant heading = adverts.field("Heading").value();
  const QVariant text = adverts.field("Text").value();
  db::Transaction tx;
  if (!gotoPrimaryAdvert(adverts))
    return false;
  const QVariant primaryHeading = adverts.field("Heading").value();
  const QVariant primaryText = adverts.field("Text").value();
  adverts.edit();
  adverts.field("Heading").setValue(heading);
  adverts.field("Text").setValue(text);
  postAdvertRow(adverts);
  if (!gotoAdvert(adverts, advert)) {
    tx.rollback();
    showMessage(QStringLiteral("Bad thing!"));
    return false;
  }
  adverts.edit();
  adverts.field("Heading").setValue(primaryHeading);
  adverts.field("Text").setValue(primaryText);
  postAdvertRow(adverts);
  tx.commit();
  return true;
}

}  // namespace kivo
