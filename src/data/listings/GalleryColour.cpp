// The Gallery's rainbow colours.
#include "data/listings/GalleryColour.h"

#include "common/Useful.h"

namespace kivo {

// Starts from the window colour and lets each switched-on test overwrite it; a test that finds no
// colour leaves the earlier one standing.
QColor GetListingColour(const TMatchListing &listing, const TMatchContact &contact, bool contactOpen,
                        const TRainbowSwitches &on, const QColor &windowColour) {
  QColor colour = windowColour;
  if (!contactOpen)
    return colour;
  if (on.BuyerReq)
    if (const int common = CountCommaSeperatedMatches(contact.LookingFor, listing.BuyerReq); common > 0)
      colour = BuyerMatchColour::requirementsColour(common);
  // A price of 0 on either side counts as not given, so the test is skipped rather than measured
  // against nothing.
  if (on.Price && contact.Price != 0 && listing.Price != 0)
    if (const std::optional<QColor> c = BuyerMatchColour::priceColour(contact.Price, listing.Price))
      colour = *c;
  if (on.Beds && contact.Bedrooms != 0 && listing.Bedrooms != 0)
    if (const std::optional<QColor> c = BuyerMatchColour::bedroomsColour(listing.Bedrooms, contact.Bedrooms))
      colour = *c;
  return colour;
}

}  // namespace kivo
