// Finding and loading the modules of single features.
#include "db/ModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <mutex>

namespace kivo {

namespace ondemand {

QStringList &overrideFolders() {
  static QStringList folders;
  return folders;
}

// Loaded modules by file; never unloaded (their objects may live until the program ends). The
// table itself is never destroyed either, so that the libraries stay reachable to the very end.
QHash<QString, QLibrary *> &loaded() {
  static auto *modules = new QHash<QString, QLibrary *>;
  return *modules;
}

}  // namespace ondemand

QStringList OnDemandModuleFolders() {
  if (!ondemand::overrideFolders().isEmpty())
    return ondemand::overrideFolders();
  QStringList folders;
#ifdef KIVO_MODULE_DIR
  folders << QStringLiteral(KIVO_MODULE_DIR);
#endif
  const QString programDir = QCoreApplication::applicationDirPath();
  folders << QDir(programDir).filePath(QStringLiteral("../lib/kivo")) << programDir;
  return folders;
}

void SetOnDemandModuleFolders(const QStringList &folders) { ondemand::overrideFolders() = folders; }

void *OnDemandSymbol(const QString &name, const char *symbol, QString *problem) {
  // Writers on other threads load theirs too.
  static std::mutex guard;
  const std::lock_guard<std::mutex> lock(guard);
  QLibrary *library = nullptr;
  QString why;
  for (const QString &folder : OnDemandModuleFolders()) {
    const QString file = QDir(folder).filePath(QStringLiteral("lib") + name + QStringLiteral(".so"));
    if (!QFileInfo::exists(file))
      continue;
    library = ondemand::loaded().value(file);
    if (library)
      break;
    auto *candidate = new QLibrary(file);
    if (candidate->load()) {
      library = candidate;
      ondemand::loaded().insert(file, library);
      break;
    }
    why = candidate->errorString();
    delete candidate;
  }
  if (!library) {
    if (problem)
      *problem = why.isEmpty() ? QStringLiteral("The module %1 is not installed.").arg(name)
                               : QStringLiteral("The module %1 cannot be loaded: %2").arg(name, why);
    return nullptr;
  }
  void *found = reinterpret_cast<void *>(library->resolve(symbol));
  if (!found && problem)
    *problem = QStringLiteral("The module %1 is not of this version of the program.").arg(name);
  return found;
}

}  // namespace kivo
