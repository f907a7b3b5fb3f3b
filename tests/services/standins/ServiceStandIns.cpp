#include "services/ServiceStandIns.h"

namespace kivo::test {

ContactScreensStandIn::ContactScreensStandIn() = default;
ContactScreensStandIn::~ContactScreensStandIn() = default;

ListingScreensStandIn::ListingScreensStandIn() = default;
ListingScreensStandIn::~ListingScreensStandIn() = default;

DocumentServicesStandIn::DocumentServicesStandIn() = default;
DocumentServicesStandIn::~DocumentServicesStandIn() = default;

ExchangeServicesStandIn::ExchangeServicesStandIn() = default;
ExchangeServicesStandIn::~ExchangeServicesStandIn() = default;

}  // namespace kivo::test
