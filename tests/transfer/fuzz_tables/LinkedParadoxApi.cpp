// The fuzzers link pxlib itself: the table the module hands out is taken from the module's own
// source compiled in, so the reader and the writer run as they do in the program.
#include "transfer/ParadoxApi.h"

extern "C" const kivo::ParadoxApi *kivo_paradox_api();

namespace kivo {

const ParadoxApi *LoadParadoxApi(QString *) { return kivo_paradox_api(); }

namespace pxlib::detail {

const ParadoxApi &api() { return *kivo_paradox_api(); }

}  // namespace pxlib::detail

}  // namespace kivo
