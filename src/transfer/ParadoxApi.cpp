// Loading pxlib through its module.
#include "transfer/ParadoxApi.h"

#include "db/ModuleLoader.h"

namespace kivo {

namespace {
// Looked for at every table; every reader and writer loads it first and stops when it cannot.
OnDemandTable<ParadoxApi> paradoxTable("kivo_paradox", "kivo_paradox_api");
}  // namespace

const ParadoxApi *LoadParadoxApi(QString *problem) { return paradoxTable.load(problem); }

namespace pxlib::detail {

const ParadoxApi &api() { return paradoxTable.loaded(); }

}  // namespace pxlib::detail

}  // namespace kivo
