// The data modules the data explorer lists: a module registers itself with its datasets and data
// sources by name, and leaves the list when it is destroyed.
//
//   registerExplorerModule(this, {{"tContact", &tContact}}, {{"Contact_DS", &Contact_DS}});
//   QStringList names = explorerModuleNames();   // "TdmKivoGlobal", "T__dmGallery", ...
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QObject;

namespace kivo {

namespace db {
class Dataset;
}
class DataSource;

using ExplorerDatasets = QList<QPair<QString, db::Dataset *>>;
using ExplorerSources = QList<QPair<QString, DataSource *>>;

// Lists `module` until it is destroyed, under its object name or, when it has none, its class
// name (read when the list is asked for, so a base class may register its subclass's instance).
// A second call for the same module adds to its lists.
void registerExplorerModule(QObject *module, const ExplorerDatasets &datasets, const ExplorerSources &sources = {});
// The modules that exist now, sorted.
QStringList explorerModuleNames();
// The datasets and data sources of the module of that name; empty when it does not exist.
ExplorerDatasets explorerDatasets(const QString &module);
ExplorerSources explorerSources(const QString &module);

}  // namespace kivo
