// The help pages the screens open (the report designer's among them) live in the help folder,
// [Setup] helpDir. The installation ships them; at each start the help folder gets those it lacks:
//
//   InstallShippedHelpFiles();   // at start, once the data folders are prepared
//
// A page already there is never replaced, so an office's own edit of it stays.
#pragma once

#include <QStringList>

namespace kivo {

// Copies the shipped help pages the help folder lacks into it (made when missing); returns the
// names copied. Nothing happens when the help folder is set to nothing or no shipped folder is
// found; a page that cannot be copied is logged and start-up goes on without it.
QStringList InstallShippedHelpFiles();

}  // namespace kivo
