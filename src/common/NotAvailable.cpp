// The not-available message.
#include "common/NotAvailable.h"

#include "common/Dialogs.h"

namespace kivo {

// The text is built once, so what the user sees and what the caller receives are identical.
QString ShowNotAvailable(const QString &function) {
  const QString text = QStringLiteral("%1 is not available in this version yet.").arg(function);
  messageDlg(text, MsgType::Information, Ok, QStringLiteral("Vendara"));
  return text;
}

}  // namespace kivo
