// The methods desks may call, in one table: each one's name, its argument types and the server's
// handler, in the order the desks know them. The session gate checks a request against the names
// and types without a database; the server runs the handler over the office's data
// (runSyncMethod).
//
//   const SyncMethod *m = findSyncMethod(QStringLiteral("GetReport"));   // nullptr: none
//   m->args;                               // {ArgType::Text}
//   (handlers.*m->run)(args);              // the answer
#pragma once

#include "sync/SyncMessages.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace kivo::sync {

struct MethodResult;

// What answers a logged-in desk's calls, one function a method, each given the arguments as the
// table's types read them. Login has none: the session gate answers it.
class SyncMethodHandlers {
public:
  virtual ~SyncMethodHandlers() = default;
  virtual MethodResult getListings(const QVariantList &args) = 0;
  virtual MethodResult getSalesRefSuburb(const QVariantList &args) = 0;
  virtual MethodResult getSalesRef(const QVariantList &args) = 0;
  virtual MethodResult getAdvertising(const QVariantList &args) = 0;
  virtual MethodResult getActivityRef(const QVariantList &args) = 0;
  virtual MethodResult getActivity(const QVariantList &args) = 0;
  virtual MethodResult getPicture(const QVariantList &args) = 0;
  virtual MethodResult getNewPhotos(const QVariantList &args) = 0;
  virtual MethodResult getMediaList(const QVariantList &args) = 0;
  virtual MethodResult getMediaFile(const QVariantList &args) = 0;
  virtual MethodResult getLetters(const QVariantList &args) = 0;
  virtual MethodResult getThisLetter(const QVariantList &args) = 0;
  virtual MethodResult getReportList(const QVariantList &args) = 0;
  virtual MethodResult getReport(const QVariantList &args) = 0;
  virtual MethodResult getTaskTemplateList(const QVariantList &args) = 0;
  virtual MethodResult getTaskTemplate(const QVariantList &args) = 0;
  virtual MethodResult getContacts(const QVariantList &args) = 0;
  virtual MethodResult getCodeData(const QVariantList &args) = 0;
};

struct SyncMethod {
  const char *name;
  QList<ArgType> args;
  MethodResult (SyncMethodHandlers::*run)(const QVariantList &args);  // nullptr for Login
};
const QList<SyncMethod> &syncMethods();
// The method called `name` (exactly), or nullptr.
const SyncMethod *findSyncMethod(const QString &name);

}  // namespace kivo::sync
