// Loading libzip through its module.
#include "archive/ZipApi.h"

#include "db/ModuleLoader.h"

#include <QFile>

namespace kivo {

namespace {
// Looked for at every archive; every caller opens its archive through OpenZip() first.
OnDemandTable<ZipApi> zipTable("kivo_zip", "kivo_zip_api");
}  // namespace

const ZipApi *LoadZipApi(QString *problem) { return zipTable.load(problem); }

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

const ZipApi &api() { return zipTable.loaded(); }

}  // namespace libzip::detail

}  // namespace kivo
