// Loading libxlsxwriter through its module.
#include "report/XlsxApi.h"

#include "db/ModuleLoader.h"

namespace kivo::report {

const XlsxApi *LoadXlsxApi(QString *problem) {
  using Factory = const XlsxApi *(*)();
  QString why;
  auto factory = reinterpret_cast<Factory>(OnDemandSymbol(QStringLiteral("kivo_xlsx"), "kivo_xlsx_api", &why));
  const XlsxApi *api = factory ? factory() : nullptr;
  if (!api && problem)
    *problem = why;
  return api;
}

}  // namespace kivo::report
