// Loading GMime through its module.
#include "mail/MimeApi.h"

#include "db/ModuleLoader.h"

#include <atomic>
#include <cstdlib>

namespace kivo {

namespace {
std::atomic<const MimeApi *> loadedMimeApi{nullptr};
}  // namespace

const MimeApi *LoadMimeApi(QString *problem) {
  // Looked for at every first use of a message (the module stays loaded once found), as the
  // folders say now.
  return OnDemandApi(QStringLiteral("kivo_mime"), "kivo_mime_api", problem, &loadedMimeApi);
}

namespace gmime::detail {

const MimeApi &api() {
  const MimeApi *loaded = loadedMimeApi.load();
  // Every message is made, parsed or adopted after LoadMimeApi() succeeded.
  if (!loaded)
    std::abort();
  return *loaded;
}

}  // namespace gmime::detail

}  // namespace kivo
