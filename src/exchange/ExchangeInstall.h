// The exchange subsystem's entry points, installed into the table other subsystems call.
#pragma once

namespace kivo::exchange {

// Sets exchangeServices() to this subsystem's table; the program's main calls it before start-up.
void install();

}  // namespace kivo::exchange
