// The contact subsystem's table.
#include "contacts/ContactsInstall.h"

#include "services/ContactScreens.h"

namespace kivo::contacts {

void install() {
  // No contact screen is part of this version yet, so the not-available table stays in place;
  // each screen's entry point joins a table installed here when the screen lands.
  setContactScreens(nullptr);
}

}  // namespace kivo::contacts
