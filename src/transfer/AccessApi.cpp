// Loading libmdb through its module.
#include "transfer/AccessApi.h"

#include "db/ModuleLoader.h"

namespace kivo {

namespace {
// Looked for at every database; every reader loads it first and stops when it cannot.
OnDemandTable<AccessApi> accessTable("kivo_access", "kivo_access_api");
}  // namespace

const AccessApi *LoadAccessApi(QString *problem) { return accessTable.load(problem); }

namespace libmdb::detail {

const AccessApi &api() { return accessTable.loaded(); }

}  // namespace libmdb::detail

}  // namespace kivo
