// File names that a file manager copied to the clipboard.
#pragma once

#include <QStringList>

class QMimeData;

namespace kivo {

// When the clipboard holds copied files, clears `files` and fills it with their full names in
// order; otherwise leaves `files` as it was.
void GetExplorerFilesFromClipboard(QStringList &files);
// The clipboard holds copied files.
bool ClipboardHasExplorerFiles();
// The first copied file name, empty when there is none.
QString GetExplorerFileNameFromClipboard();

namespace detail {
// The local file names carried by clipboard data: its URI list, else the GNOME file managers'
// "x-special/gnome-copied-files" list. Empty when it carries none.
QStringList explorerFilesFromMimeData(const QMimeData *data);
}  // namespace detail

}  // namespace kivo
