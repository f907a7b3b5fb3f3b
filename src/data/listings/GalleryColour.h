// The Gallery's rainbow: how well each listing suits the Gallery's "For" contact (a buyer), as the
// background of the listing's row.
//
//   TMatchListing row = MatchListingOf(&gallery.ListingsQuery);     // the row being drawn
//   TMatchContact buyer = MatchContactOf(gallery.Contact);
//   QColor c = GetListingColour(row, buyer, gallery.Contact.isActive(), {.Price = true}, base);
//
// The shades are the Contact Database's (BuyerMatchColour), the rules the Gallery's own: the price
// gap is relative to the contact's price, and only an open contact table colours anything.
// Requirements, then price, then bedrooms: a later test that gives a colour replaces an earlier one.
#pragma once

#include "data/contacts/BuyerMatchColour.h"

#include <QColor>

namespace kivo {

QColor GetListingColour(const TMatchListing &listing, const TMatchContact &contact, bool contactOpen,
                        const TRainbowSwitches &on, const QColor &windowColour);

}  // namespace kivo
