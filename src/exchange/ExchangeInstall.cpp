// The exchange subsystem's table: each entry forwards to the subsystem's own function.
#include "exchange/ExchangeInstall.h"

#include "exchange/ReadIn.h"
#include "services/ExchangeServices.h"

#include "common/NotAvailable.h"

namespace kivo::exchange {

namespace {

class Services final : public ExchangeServices {
public:
  void ShowSystemMaintenance() override { kivo::ShowSystemMaintenance(); }
  bool ShowSyncroServerReadIn() override { return kivo::ShowSyncroServerReadIn(); }
  bool ShowVDReadIn() override { return kivo::ShowVDReadIn(); }
  bool AutoReadIn() override { return TReadinKivo().AutoReadIn(); }
  void ShowTransferBuyers(const QStringList &) override { ShowNotAvailable(QStringLiteral("ShowTransferBuyers")); }
};

}  // namespace

void install() {
  static Services services;
  setExchangeServices(&services);
}

}  // namespace kivo::exchange
