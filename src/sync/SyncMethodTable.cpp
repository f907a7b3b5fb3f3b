/*
 * Builds the one table that pairs a call's name with its argument types and handler, and searches
 * it by name, so a new call needs only a row here and its handler.
 */
#include "sync/SyncMethodTable.h"

namespace kivo::sync {

const QList<SyncMethod> &syncMethods() {
  using A = ArgType;
  using H = SyncMethodHandlers;
  // Built on the first call, which C++ makes safe when session threads arrive together, and
  // constant afterwards, so pointers into it stay good until the program exits. A row's types are
  // positional: GetNewPhotos takes integer, text, integer.
  static const QList<SyncMethod> methods = {
      {"Login", {A::Text, A::Text, A::Text, A::Text}, nullptr},
      {"GetListings", {A::Text, A::Text, A::Text}, &H::getListings},
      {"GetSalesRefSuburb", {A::Text, A::Text, A::Text}, &H::getSalesRefSuburb},
      {"GetSalesRef", {A::Text, A::Text}, &H::getSalesRef},
      {"GetAdvertising", {A::Text, A::Text}, &H::getAdvertising},
      {"GetActivityRef", {A::Date, A::Integer, A::Text}, &H::getActivityRef},
      {"GetActivity", {A::Text, A::Integer}, &H::getActivity},
      {"GetPicture", {A::Text, A::Integer}, &H::getPicture},
      {"GetNewPhotos", {A::Integer, A::Text, A::Integer}, &H::getNewPhotos},
      {"GetMediaList", {A::Text}, &H::getMediaList},
      {"GetMediaFile", {A::Text, A::Text}, &H::getMediaFile},
      {"GetLetters", {A::Text, A::Text}, &H::getLetters},
      {"GetThisLetter", {A::Text, A::Text}, &H::getThisLetter},
      {"GetReportList", {}, &H::getReportList},
      {"GetReport", {A::Text}, &H::getReport},
      {"GetTaskTemplateList", {}, &H::getTaskTemplateList},
      {"GetTaskTemplate", {A::Text}, &H::getTaskTemplate},
      {"GetContacts", {A::Text, A::Text}, &H::getContacts},
      {"GetCodeData", {A::Text}, &H::getCodeData},
  };
  return methods;
}

const SyncMethod *findSyncMethod(const QString &name) {
  for (const SyncMethod &m : syncMethods())
    if (name == QLatin1String(m.name))
      return &m;
  // Case counts: "getreport" ends here, though "GetReport" is found.
  return nullptr;
}

}  // namespace kivo::sync
