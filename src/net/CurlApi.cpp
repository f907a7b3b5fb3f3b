// Loading libcurl through its module.
#include "net/CurlApi.h"

#include "db/ModuleLoader.h"

namespace kivo {

namespace {
// Looked for at every transfer; every caller loads it before its first transfer.
OnDemandTable<CurlApi> curlTable("kivo_curl", "kivo_curl_api");
}  // namespace

const CurlApi *LoadCurlApi(QString *problem) { return curlTable.load(problem); }

namespace libcurl::detail {

const CurlApi &api() { return curlTable.loaded(); }

}  // namespace libcurl::detail

}  // namespace kivo
