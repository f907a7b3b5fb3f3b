// File names that a file manager copied to the clipboard, read through Qt's clipboard.
#include "common/ExplorerClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace kivo {

namespace detail {

QStringList explorerFilesFromMimeData(const QMimeData *data) {
  QStringList files;
  if (!data)
    return files;
  if (data->hasUrls()) {
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls)
      if (url.isLocalFile())
        files.append(url.toLocalFile());
    if (!files.isEmpty())
      return files;
  }
  // Nautilus and its kin: first line "copy" or "cut", then one URI a line.
  const QString gnome = QStringLiteral("x-special/gnome-copied-files");
  if (data->hasFormat(gnome)) {
    const QList<QByteArray> lines = data->data(gnome).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QUrl url = QUrl::fromEncoded(lines.at(i).trimmed());
      if (url.isLocalFile())
        files.append(url.toLocalFile());
    }
  }
  return files;
}

}  // namespace detail

namespace {

// Without a GUI application there is no clipboard to read (the utilities' tests, a headless run).
QStringList clipboardFiles() {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return {};
  return detail::explorerFilesFromMimeData(QGuiApplication::clipboard()->mimeData());
}

}  // namespace

void GetExplorerFilesFromClipboard(QStringList &files) {
  const QStringList found = clipboardFiles();
  if (!found.isEmpty())
    files = found;
}

bool ClipboardHasExplorerFiles() { return !clipboardFiles().isEmpty(); }

QString GetExplorerFileNameFromClipboard() {
  const QStringList found = clipboardFiles();
  return found.isEmpty() ? QString() : found.first();
}

}  // namespace kivo
