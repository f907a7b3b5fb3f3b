// The report chooser and contract printing entry points.
#include "documents/Reports.h"

#include "common/NotAvailable.h"

namespace kivo {

void ShowSelectReports(const QString &) { ShowNotAvailable(QStringLiteral("ShowSelectReports")); }

void ShowVendaraContractPrinting() { ShowNotAvailable(QStringLiteral("ShowVendaraContractPrinting")); }

}  // namespace kivo
