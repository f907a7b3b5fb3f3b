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

bool gotoAdvertNo(db::Dataset &ds, int adNo) {
  for (ds.first(); !ds.eof(); ds.next())
    if (!isPrimaryRow(ds) && ds.field("AdNo").asInteger() == adNo)
      return true;
  return false;
}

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
  const int adNo = adverts.field("AdNo").asInteger();
  const QVariant heading = adverts.field("Heading").value();
  const QVariant text = adverts.field("Text").value();
  if (!gotoPrimaryAdvert(adverts))
    return false;
  adverts.edit();
  adverts.field("Heading").setValue(heading);
  adverts.field("Text").setValue(text);
  postAdvertRow(adverts);
  gotoAdvertNo(adverts, adNo);
  return true;
}

bool SwapAdvertWithPrimary(db::Dataset &adverts) {
  if (IsPrimaryAdvert(adverts))
    return false;
  if (adverts.state() == db::DatasetState::Edit || adverts.state() == db::DatasetState::Insert)
    postAdvertRow(adverts);
  const int adNo = adverts.field("AdNo").asInteger();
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
  if (!gotoAdvertNo(adverts, adNo)) {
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
