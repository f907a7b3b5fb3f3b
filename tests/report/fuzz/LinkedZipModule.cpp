// The module finder for programs built from a few sources on their own (the prepared-report file's
// fuzzer and sanitizer tests), which link libzip and compile the module kivo_zip in: the archives
// find its table here instead of in a module file.
#include "archive/ZipApi.h"
#include "db/ModuleLoader.h"

extern "C" const kivo::ZipApi *kivo_zip_api();

namespace kivo {

void *OnDemandSymbol(const QString &name, const char *symbol, QString *problem) {
  if (name == QLatin1String("kivo_zip") && qstrcmp(symbol, "kivo_zip_api") == 0)
    return reinterpret_cast<void *>(&kivo_zip_api);
  if (problem)
    *problem = QStringLiteral("The module %1 is not linked into this program.").arg(name);
  return nullptr;
}

}  // namespace kivo
