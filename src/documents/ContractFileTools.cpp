/*
 * Brings files into a contract folder, renames them there and copies them out to the removable
 * media, with questions and errors shown as dialogs. The two functions that change a folder take
 * the same path: the folder gets its closing separator, the name must pass IsPlainFileName, a
 * match in any case is looked up, and then the disk is touched. No state is kept between calls,
 * and their false result covers a cancelled question as well as a refusal or a failed disk
 * operation.
 */
#include "documents/ContractFileTools.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "ui/CopyFilesForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivo {

namespace ContractFileTools_ {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }
QString tr(const char *text) { return QCoreApplication::translate("ContractFileTools", text); }

}  // namespace ContractFileTools_

using ContractFileTools_::native;

// Callers join the name straight onto a folder path, so a separator or ".." would lead out of that
// folder: "Lease.wpf" passes, "../Lease.wpf" does not. Both kinds of slash are refused on every
// platform.
bool IsPlainFileName(const QString &name) {
  if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
      return false;
  return true;
}

void CopyFileToRemovableMedia(const QString &file, const QString &caption) {
  const QString media = RemovableMediaFolder();
  if (messageDlg(ContractFileTools_::tr("Insert a Floppy disk into %1").arg(native(media)), MsgType::Confirmation,
                 OkCancel, caption) != Ok)
    return;
  try {
    // The media folder has to end with a separator, since the bare name is appended to it. A
    // failed copy arrives here as an exception and ends as a message, not in the caller.
    CopyThisSingleFile(file, media + QFileInfo(file).fileName());
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok, caption);
  }
}

bool RenameFileInFolder(const QString &folderIn, const QString &name, const QString &extension,
                        const QString &caption) {
  const QString folder = CheckAppendBackSlash(folderIn);
  // Drops the last suffix alone: "Lease.2.wpf" is offered as "Lease.2". The extension is put back
  // unchanged below, so it must carry its own dot.
  QString answer = QFileInfo(name).completeBaseName();
  if (!inputQuery(ContractFileTools_::tr("Rename Contract"),
                  ContractFileTools_::tr("What do you want to change the name to?"), answer))
    return false;
  answer = answer.trimmed();
  if (!IsPlainFileName(answer)) {
    messageDlg(ContractFileTools_::tr("\"%1\" is not a file name; nothing was renamed.").arg(answer), MsgType::Error,
               Ok, caption);
    return false;
  }
  const QString source = folder + name;
  const QString target = folder + answer + extension;
  const QString existing = FindEntryNoCase(folder, answer + extension, false);
  // Only the file itself may already answer to the new name (a change of case).
  if (!existing.isEmpty() && existing != source) {
    messageDlg(ContractFileTools_::tr("This file name already exists") + QLatin1Char('\n') + native(existing),
               MsgType::Error, Ok, caption);
    return false;
  }
  if (!QFile::rename(source, target)) {
    messageDlg(ContractFileTools_::tr("Could not rename %1 to %2").arg(native(source), native(target)), MsgType::Error,
               Ok, caption);
    return false;
  }
  return true;
}

bool CopyFileIntoFolder(const QString &folderIn, const QString &filter, const QString &caption) {
  const QString folder = CheckAppendBackSlash(folderIn);
  const QString media = RemovableMediaFolder();
  // Goes into the dialog as the starting folder and comes back as the chosen file.
  QString file = QFileInfo(media).isDir()
                     ? media
                     : CheckAppendBackSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  if (!openFileName(caption, filter, file) || file.isEmpty())
    return false;
  const QString name = QFileInfo(file).fileName();
  if (!IsPlainFileName(name))
    return false;
  const QString existing = FindEntryNoCase(folder, name, false);
  if (!existing.isEmpty() && QFileInfo(existing) == QFileInfo(file))
    return false;  // the file is already there
  if (!existing.isEmpty() &&
      messageDlg(ContractFileTools_::tr("File Exists - Overwrite?"), MsgType::Confirmation, YesNo, caption) != Yes)
    return false;
  // Copied beside its place first, so a failed copy leaves the file that was there.
  const QString target = folder + name;
  const QString part = target + QStringLiteral(".part");
  // QFile::copy does not overwrite, so a leftover part file would make the copy fail.
  QFile::remove(part);
  // The order matters: the old file goes once the copy has succeeded, and it must go before the
  // rename, because QFile::rename does not replace an existing target. The old file is removed
  // under its own spelling, which may differ in case from the new name.
  const bool placed =
      QFile::copy(file, part) && (existing.isEmpty() || QFile::remove(existing)) && QFile::rename(part, target);
  if (!placed) {
    QFile::remove(part);
    messageDlg(ContractFileTools_::tr("Could not copy %1 to %2").arg(native(file), native(folder)), MsgType::Error, Ok,
               caption);
  }
  return placed;
}

}  // namespace kivo
