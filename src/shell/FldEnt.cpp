// SKELETON: filled in on the fldent branch.
#include "shell/FldEnt.h"

namespace kivo {

void GetGroupValues(const QString &, const QString &, int, QString &result) { result.clear(); }

}  // namespace kivo
