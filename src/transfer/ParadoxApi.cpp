// Loading pxlib through its module.
#include "transfer/ParadoxApi.h"

#include "db/ModuleLoader.h"

#include <atomic>
#include <cstdlib>

namespace kivo {

namespace {
std::atomic<const ParadoxApi *> loadedParadoxApi{nullptr};
}  // namespace

const ParadoxApi *LoadParadoxApi(QString *problem) {
  // Looked for at every table (the module stays loaded once found), as the folders say now.
  return OnDemandApi(QStringLiteral("kivo_paradox"), "kivo_paradox_api", problem, &loadedParadoxApi);
}

namespace pxlib::detail {

const ParadoxApi &api() {
  const ParadoxApi *loaded = loadedParadoxApi.load();
  // Every reader and writer loads the module first and stops when it cannot.
  if (!loaded)
    std::abort();
  return *loaded;
}

}  // namespace pxlib::detail

}  // namespace kivo
