// How well a contact fits the listing open in Listing Enquiry, as the background colour of the
// contact's row in the Contact Database, and the price band of "Find Buyers for this listing".
//
//   TMatchListing listing{true, "FB,HS,GA", 100000, 3};
//   TMatchContact contact{"hs,ga,xx", 95000, 3};
//   QColor c = GetColour(listing, contact, {.BuyerReq = true}, windowColour);   // 200, 255, 200
//
// Green counts the buyer-requirement codes in common (any case), red the price gap relative to
// the listing's price, blue the bedrooms; the deeper the shade the closer the match. A colour of a
// later test (requirements, then price, then bedrooms) replaces an earlier one; nothing matched,
// or no listing open, gives the window colour.
#pragma once

#include "data/core/StdDB.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kivo {

namespace db {
class Dataset;
}

// The listing side: Listing Enquiry's listing (Open false when its table is not open).
struct TMatchListing {
  bool Open = false;
  QString BuyerReq;  // comma-separated LOOKFOR codes
  qint64 Price = 0;  // CurrPrice as a whole number
  qint64 Bedrooms = 0;
};

// The contact side: one row of the list.
struct TMatchContact {
  QString LookingFor;  // comma-separated LOOKFOR codes
  qint64 Price = 0;
  qint64 Bedrooms = 0;
};

// The three rainbow toggles; the screen keeps at most one down, but any mix is answered.
struct TRainbowSwitches {
  bool BuyerReq = false;
  bool Price = false;
  bool Beds = false;
  bool any() const { return BuyerReq || Price || Beds; }
};

// The row's background colour; `windowColour` when no test colours it.
QColor GetColour(const TMatchListing &listing, const TMatchContact &contact, const TRainbowSwitches &on,
                 const QColor &windowColour);

// The sides read from datasets: the listing from Listing Enquiry's listing table (none or closed:
// not open), the contact from the list's current row. A float is taken to the nearest whole number,
// NULL as 0.
TMatchListing MatchListingOf(db::Dataset *listing);
TMatchContact MatchContactOf(db::Dataset &contact);

// The shades, shared with the Gallery's colouring of listings against one contact.
namespace BuyerMatchColour {
// The green of `common` requirement codes in common (1 and more).
QColor requirementsColour(int common);
// The red of a price gap relative to `basePrice` (not 0); none at 0.30 and beyond.
std::optional<QColor> priceColour(qint64 basePrice, qint64 otherPrice);
// The blue of equal bedrooms or one apart; none otherwise.
std::optional<QColor> bedroomsColour(qint64 a, qint64 b);
}  // namespace BuyerMatchColour

// The price range of "Find Buyers for this listing": a sixth (rounded down) either side of the
// price, only prices inside it. None for a price of 0, which leaves the range as it was.
std::optional<TNumRange> FindBuyersPriceRange(qint64 price);

}  // namespace kivo
