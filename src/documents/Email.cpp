// The e-mail entry points.
#include "documents/Email.h"

#include "common/NotAvailable.h"

namespace kivo {

EmailClientChoice SelectEmailClient() {
  ShowNotAvailable(QStringLiteral("SelectEmailClient"));
  return EmailClientChoice::Cancelled;
}

bool ShowEmailWizard(int, int, TEmailMetaData &, int, const QString &) {
  ShowNotAvailable(QStringLiteral("ShowEmailWizard"));
  return false;
}

bool ShowEmailClient(TEmailMetaData &, QWidget *) {
  ShowNotAvailable(QStringLiteral("ShowEmailClient"));
  return false;
}

}  // namespace kivo
