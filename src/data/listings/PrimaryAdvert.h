// The additional adverts of a listing: copying or swapping an advert with the primary advert (the
// one without an AdNo), which reports, letters and portals use. The word gauge is AdvertGauge
// (data/ListingActions.h).
#pragma once

#include "db/Dataset.h"

#include <QString>

namespace kivo {

// Whether the advert at the dataset's current record is the primary one (AdNo empty or 0).
bool IsPrimaryAdvert(db::Dataset &adverts);

// Copies the current advert's Heading and Text over the primary advert's and posts it; the
// current record is the copied advert again afterwards. False (nothing changed) on the primary
// advert itself or when the listing has none. DbError is passed on.
bool CopyAdvertOverPrimary(db::Dataset &adverts);
// Exchanges Heading and Text of the current advert and the primary advert in one transaction:
// either both are changed or neither. False (nothing changed) on the primary advert, when the
// listing has none, or when the advert cannot be found again ("Bad thing!" is said). DbError is
// passed on after the rollback.
bool SwapAdvertWithPrimary(db::Dataset &adverts);

}  // namespace kivo
