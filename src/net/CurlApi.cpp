// Loading libcurl through its module.
#include "net/CurlApi.h"

#include "db/ModuleLoader.h"

#include <atomic>
#include <cstdlib>

namespace kivo {

namespace {
std::atomic<const CurlApi *> t_loaded{nullptr};
}  // namespace

const CurlApi *LoadCurlApi(QString *problem) {
  // Looked for at every transfer (the module stays loaded once found), as the folders say now.
  using Factory = const CurlApi *(*)();
  QString why;
  auto factory = reinterpret_cast<Factory>(OnDemandSymbol(QStringLiteral("kivo_curl"), "kivo_curl_api", &why));
  const CurlApi *api = factory ? factory() : nullptr;
  if (api)
    t_loaded.store(api);
  else if (problem)
    *problem = why;
  return api;
}

namespace libcurl::detail {

const CurlApi &api() {
  const CurlApi *api = t_loaded.load();
  // Every caller loads the module before its first transfer and stops when it cannot.
  if (!api)
    std::abort();
  return *api;
}

}  // namespace libcurl::detail

}  // namespace kivo
