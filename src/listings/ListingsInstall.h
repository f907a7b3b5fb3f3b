// The listing subsystem's entry points, installed into the table other subsystems call.
#pragma once

namespace kivo::listings {

// Sets listingScreens() to this subsystem's table; the program's main calls it before start-up.
void install();

}  // namespace kivo::listings
