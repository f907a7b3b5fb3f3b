// Loading libzip through its module.
#include "archive/ZipApi.h"

#include "db/ModuleLoader.h"

#include <QFile>

#include <atomic>
#include <cstdlib>

namespace kivo {

namespace {
std::atomic<const ZipApi *> loadedZipApi{nullptr};
}  // namespace

const ZipApi *LoadZipApi(QString *problem) {
  // Looked for at every archive (the module stays loaded once found), as the folders say now.
  return OnDemandApi(QStringLiteral("kivo_zip"), "kivo_zip_api", problem, &loadedZipApi);
}

zip_t *OpenZip(const QString &path, int flags, QString *why) {
  const ZipApi *api = LoadZipApi(why);
  if (!api)
    return nullptr;
  int code = 0;
  zip_t *zip = api->open(QFile::encodeName(path).constData(), flags, &code);
  if (!zip && why) {
    zip_error_t error;
    api->error_init_with_code(&error, code);
    *why = QString::fromLocal8Bit(api->error_strerror(&error));
    api->error_fini(&error);
  }
  return zip;
}

namespace libzip::detail {

const ZipApi &api() {
  const ZipApi *loaded = loadedZipApi.load();
  // Every caller opens its archive through OpenZip() first and stops when it cannot.
  if (!loaded)
    std::abort();
  return *loaded;
}

}  // namespace libzip::detail

}  // namespace kivo
