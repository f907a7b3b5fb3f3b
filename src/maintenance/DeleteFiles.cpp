/*
 * Lists what a destination folder holds, asks the user what to do with it, deletes on request and
 * then compares the free space. The question sits in a loop that goes round again only for Retry,
 * each time with a fresh listing. The space check comes after any deletion, so that room just
 * freed counts, and a cancel skips it.
 */
#include "maintenance/DeleteFiles.h"

#include "common/Dialogs.h"
#include "common/Useful.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace kivo {

QStringList ListFolderEntries(const QString &folder) {
  // QDir would take an empty path as the current folder, so it is turned away here with an empty
  // list.
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return {};
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool DoDeleteFiles(const QString &folder, qint64 bytesNeeded, const QStringList &keep) {
  bool cancelled = false;
  for (;;) {
    QStringList entries = ListFolderEntries(folder);
    entries.removeIf([&keep](const QString &name) { return keep.contains(name, Qt::CaseInsensitive); });
    if (entries.isEmpty())
      break;
    Prompt p;
    p.kind = QString::fromLatin1(deleteFilesKind);
    p.type = MsgType::Custom;
    p.caption = QStringLiteral("Delete Files");
    p.text = folder;
    p.buttons = Yes | No | Retry | Abort;
    p.fields = {{QStringLiteral("files"), entries}};
    const Answer a = dialogs().ask(p);
    if (a.button == Retry)
      continue;
    if (a.button == Abort) {
      cancelled = true;
    } else if (a.button == Yes) {
      const QString base = FolderWithSlash(folder);
      for (const QString &entry : entries) {
        const QFileInfo info(base + entry);
        // Only files (or links, which go without their target): a folder is never emptied here.
        const bool deleted = (info.isFile() || info.isSymLink()) && QFile::remove(info.filePath());
        // An entry that vanished after the listing raises no question. A link whose target is
        // missing does not "exist", hence the second test. Files removed before an abort stay
        // removed.
        if (!deleted && (info.exists() || info.isSymLink()) &&
            messageDlg(QStringLiteral("Could not delete file, abort?"), MsgType::Confirmation, YesNo) == Yes) {
          cancelled = true;
          break;
        }
      }
    }
    break;
  }
  if (cancelled)
    return false;
  if (bytesNeeded > 0) {
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < bytesNeeded &&
        messageDlg(QStringLiteral("Possibly insufficient Disk Space"), MsgType::Warning, Abort | Ignore) != Ignore)
      return false;
  }
  return true;
}

}  // namespace kivo
