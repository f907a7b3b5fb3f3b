// The read-in and maintenance entry points.
#include "exchange/ReadIn.h"

#include "common/NotAvailable.h"

namespace kivo {

bool ShowSyncroServerReadIn() {
  ShowNotAvailable(QStringLiteral("ShowSyncroServerReadIn"));
  return false;
}

bool ShowVDReadIn() {
  ShowNotAvailable(QStringLiteral("ShowVDReadIn"));
  return false;
}

bool TReadinKivo::AutoReadIn() {
  ShowNotAvailable(QStringLiteral("AutoReadIn"));
  return false;
}

}  // namespace kivo
