// The listings' custom sort order (LISTINGS.CustomSort), as the Gallery's "Custom" order reads it.
//
// CustomSort holds a date and time as a day number: days since 30 December 1899, the time of day
// as the fraction of a day (today at 10:00 is today's day number + 10/24). Worked out from the
// open homes, a listing gets the date and time of its first open home today or later; a listing
// without one gets noOpenHomeCustomSort, so it sorts after every listing that has one.
#pragma once

#include "data/core/DayNumber.h"

#include <functional>

namespace kivo {

inline constexpr double noOpenHomeCustomSort = 100000000.0;

// Reports rows done out of the total; may throw to stop the work (which then changes nothing).
using CustomSortProgress = std::function<void(int done, int total)>;

// Sets every listing's CustomSort from its open homes (ACTIVITY rows of type "O" dated `today`
// or later; an earlier time today still counts). One transaction on "KIVO": every listing
// changes or, on any failure (DbError passed on), none. Only rows whose value changes are
// written. Returns the number of listings written.
int CalculateCustomSortFromOpenHomes(const QDate &today, const CustomSortProgress &progress = {});

// Empties every listing's CustomSort.
void ClearCustomSortOrder();

}  // namespace kivo
