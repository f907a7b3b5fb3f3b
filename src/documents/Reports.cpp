// The contract printing entry point.
#include "documents/Reports.h"

#include "common/NotAvailable.h"

namespace kivo {

void ShowVendaraContractPrinting() { ShowNotAvailable(QStringLiteral("ShowVendaraContractPrinting")); }

}  // namespace kivo
