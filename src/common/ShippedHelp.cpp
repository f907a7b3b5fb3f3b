/*
 * Fills the office's help and letters folders from the installation's own copy. Both functions
 * read the target folder from the settings, find the shipped folder and let
 * CopyMissingShippedFiles add what is absent. An unset target or no shipped folder gives an empty
 * list.
 */
#include "common/ShippedHelp.h"

#include "common/KivoINIFile.h"
#include "common/ShippedFiles.h"

#include <QLoggingCategory>

#include <stdexcept>

namespace kivo {

namespace ShippedHelp_ {

Q_LOGGING_CATEGORY(helpLog, "kivo.help")

}  // namespace ShippedHelp_

QStringList InstallShippedHelpFiles() {
  const QString folder = kivoIni().ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("helpDir"));
  const QString shipped = ShippedDataFolder();
  if (IsUnsetFolder(folder) || shipped.isEmpty())
    return {};
  try {
    return CopyMissingShippedFiles(shipped + QStringLiteral("help/"), folder);
  } catch (const std::runtime_error &e) {
    // Pages copied before the failing one stay in the folder, although the returned list is empty.
    qCWarning(ShippedHelp_::helpLog) << "the help pages are not all in" << folder << ":" << e.what();
    return {};
  }
}

QStringList InstallShippedMergeMenu() {
  const QString folder = kivoIni().GetWPDir();
  const QString shipped = ShippedDataFolder();
  if (IsUnsetFolder(folder) || shipped.isEmpty())
    return {};
  try {
    return CopyMissingShippedFiles(shipped, folder, {QStringLiteral("*.menu")});
  } catch (const std::runtime_error &e) {
    qCWarning(ShippedHelp_::helpLog) << "the merge-field menu file is not in" << folder << ":" << e.what();
    return {};
  }
}

}  // namespace kivo
