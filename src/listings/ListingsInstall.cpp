// The listing subsystem's table.
#include "listings/ListingsInstall.h"

#include "services/ListingScreens.h"

namespace kivo::listings {

void install() {
  // No listing screen is part of this version yet, so the not-available table stays in place;
  // each screen's entry point joins a table installed here when the screen lands.
  setListingScreens(nullptr);
}

}  // namespace kivo::listings
