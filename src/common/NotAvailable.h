// The message a screen not built into this version shows instead of opening.
#pragma once

#include <QString>

namespace kivo {

// "<function> is not available in this version yet." (an information message through the
// dialogs service). Returns the text shown.
QString ShowNotAvailable(const QString &function);

}  // namespace kivo
