// The data modules the data explorer lists.
#include "data/core/ExplorerRegistry.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <vector>

namespace kivo {

namespace ExplorerRegistry {

// The module pointer is the key of an entry: registration finds and extends an entry by it, and
// the handler of the module's destroyed signal erases by it, so an entry does not outlive its
// module.
struct Entry {
  QObject *module = nullptr;
  ExplorerDatasets datasets;
  ExplorerSources sources;
};

std::vector<Entry> &entries() {
  static std::vector<Entry> list;
  return list;
}

QString nameOf(const QObject *module) {
  if (!module->objectName().isEmpty())
    return module->objectName();
  // The class name without its namespace.
  const QString name = QString::fromLatin1(module->metaObject()->className());
  // "kivo::TdmKivoGlobal" has its last colon at 5, so the name starts at 6. Without a colon
  // lastIndexOf gives -1 and the whole name is kept.
  return name.mid(name.lastIndexOf(u':') + 1);
}

// Of two modules with the same name the one registered first is found. The pointer holds only
// until the list next grows or shrinks.
const Entry *find(const QString &name) {
  for (const Entry &e : entries())
    if (nameOf(e.module) == name)
      return &e;
  return nullptr;
}

}  // namespace ExplorerRegistry

void registerExplorerModule(QObject *module, const ExplorerDatasets &datasets, const ExplorerSources &sources) {
  auto &list = ExplorerRegistry::entries();
  auto it = std::find_if(list.begin(), list.end(), [module](const auto &e) { return e.module == module; });
  if (it == list.end()) {
    list.push_back({module, {}, {}});
    it = list.end() - 1;
    // Connected only when the entry is new, so once for each module. The object is already being
    // destroyed when this runs: only its address is compared.
    QObject::connect(module, &QObject::destroyed, [module] {
      auto &l = ExplorerRegistry::entries();
      l.erase(std::remove_if(l.begin(), l.end(), [module](const auto &e) { return e.module == module; }), l.end());
    });
  }
  it->datasets += datasets;
  it->sources += sources;
}

QStringList explorerModuleNames() {
  QStringList names;
  for (const auto &e : ExplorerRegistry::entries())
    names << ExplorerRegistry::nameOf(e.module);
  names.sort(Qt::CaseInsensitive);
  return names;
}

ExplorerDatasets explorerDatasets(const QString &module) {
  const auto *e = ExplorerRegistry::find(module);
  return e ? e->datasets : ExplorerDatasets();
}

ExplorerSources explorerSources(const QString &module) {
  const auto *e = ExplorerRegistry::find(module);
  return e ? e->sources : ExplorerSources();
}

}  // namespace kivo
