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
  using Factory = const PqApi *(*)();
  QString why;
  auto factory = reinterpret_cast<Factory>(OnDemandSymbol(QStringLiteral("kivo_pq"), "kivo_pq_api", &why));
  const PqApi *api = factory ? factory() : nullptr;
  if (api)
    loaded.store(api);
  else if (problem)
    *problem = why;
  return api;
}

}  // namespace kivo::db
