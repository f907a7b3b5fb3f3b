// Loading PostgreSQL's client library through its module.
#include "db/PqApi.h"

#include "db/ModuleLoader.h"

#include <atomic>

namespace kivo::db {

const PqApi *LoadPqApi(QString *problem) {
  // Kept once found; a module missing is looked for again at the next call.
  static std::atomic<const PqApi *> loaded{nullptr};
  if (const PqApi *api = loaded.load())
    return api;
  return OnDemandApi(QStringLiteral("kivo_pq"), "kivo_pq_api", problem, &loaded);
}

}  // namespace kivo::db
