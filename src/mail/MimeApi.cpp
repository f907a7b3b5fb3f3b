// Loading GMime through its module.
#include "mail/MimeApi.h"

#include "db/ModuleLoader.h"

namespace kivo {

namespace {
// Looked for at every first use of a message; every message is made, parsed or adopted after
// LoadMimeApi() succeeded.
OnDemandTable<MimeApi> mimeTable("kivo_mime", "kivo_mime_api");
}  // namespace

const MimeApi *LoadMimeApi(QString *problem) { return mimeTable.load(problem); }

namespace gmime::detail {

const MimeApi &api() { return mimeTable.loaded(); }

}  // namespace gmime::detail

}  // namespace kivo
