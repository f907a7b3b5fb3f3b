// Loading libmdb through its module.
#include "transfer/AccessApi.h"

#include "db/ModuleLoader.h"

#include <atomic>
#include <cstdlib>

namespace kivo {

namespace {
std::atomic<const AccessApi *> loadedAccessApi{nullptr};
}  // namespace

const AccessApi *LoadAccessApi(QString *problem) {
  // Looked for at every database (the module stays loaded once found), as the folders say now.
  return OnDemandApi(QStringLiteral("kivo_access"), "kivo_access_api", problem, &loadedAccessApi);
}

namespace libmdb::detail {

const AccessApi &api() {
  const AccessApi *loaded = loadedAccessApi.load();
  // Every reader loads the module first and stops when it cannot.
  if (!loaded)
    std::abort();
  return *loaded;
}

}  // namespace libmdb::detail

}  // namespace kivo
