// Loading libxlsxwriter through its module.
#include "report/XlsxApi.h"

#include "db/ModuleLoader.h"

namespace kivo::report {

const XlsxApi *LoadXlsxApi(QString *problem) {
  return OnDemandApi<XlsxApi>(QStringLiteral("kivo_xlsx"), "kivo_xlsx_api", problem);
}

}  // namespace kivo::report
