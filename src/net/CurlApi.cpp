// Loading libcurl through its module.
#include "net/CurlApi.h"

#include "db/ModuleLoader.h"

#include <atomic>
#include <cstdlib>

namespace kivo {

namespace {
std::atomic<const CurlApi *> loadedApi{nullptr};
}  // namespace

const CurlApi *LoadCurlApi(QString *problem) {
  // Looked for at every transfer (the module stays loaded once found), as the folders say now.
  return OnDemandApi(QStringLiteral("kivo_curl"), "kivo_curl_api", problem, &loadedApi);
}

namespace libcurl::detail {

const CurlApi &api() {
  const CurlApi *loaded = loadedApi.load();
  // Every caller loads the module before its first transfer and stops when it cannot.
  if (!loaded)
    std::abort();
  return *loaded;
}

}  // namespace libcurl::detail

}  // namespace kivo
