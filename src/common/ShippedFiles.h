// The files the installation ships beside the programs: default settings, the starter reports,
// help pages. Found in this order: $KIVO_SHARE_DIR, <program folder>/../share/kivo/ (an installed
// program or one in <build>/app), then the build tree's copy (test programs deeper in the build).
//
//   const QString share = ShippedDataFolder();   // ".../share/kivo/", or empty when none is found
//   CopyMissingShippedFiles(share + "help/", helpFolder);
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// The shipped folder with a trailing "/", or empty when no candidate exists.
QString ShippedDataFolder();

// Copies every file of `from` (not its subfolders) matching `patterns` (every file when empty)
// that `to` lacks, in any case of its name, into `to` (made when there is something to copy). A file already there is
// never replaced: the office may have changed it. Each copy is written beside its target and renamed into place.
// Returns the names copied; a failed copy throws std::runtime_error naming the file, after the ones before it were
// copied.
QStringList CopyMissingShippedFiles(const QString &from, const QString &to, const QStringList &patterns = {});

// The merge-field menu file of the letter writer ("kivo.menu"), put into the letters folder when it
// lacks one (a new data folder, or a workstation that never had it); never replacing the office's.
// The names copied; a failure is logged, not raised.
QStringList InstallShippedMergeMenu();

}  // namespace kivo
