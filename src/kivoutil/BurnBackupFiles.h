// The CD backup's files without a window: the five groups (pictures, multimedia, letters, custom
// reports, data), their sizes, and one zip per group. The data group holds a checked snapshot of
// the database in place of its live files, as the media backup does.
#pragma once

#include "common/Progress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::kivoutil {

// One group of the wizard.
struct TFilesToBackup {
  QStringList Files;   // full paths
  QString RootFolder;  // with a trailing "/"
  QString Caption;
  QString SnapshotAlias;  // the data group: this alias's snapshot goes in as kSnapshotName
};

// The folders the groups come from.
struct BurnFolders {
  QString pictures;
  QString media;
  QString letters;
  QString customReports;
  QString data;
  QString alias;  // of the data folder's database
};

// The folders of "kivo.ini" and the data folder of `alias`.
BurnFolders BurnFoldersFromSettings(const QString &dataFolder, const QString &alias);

// The groups, in the wizard's order: "Pictures" (".jpg" and ".bmp" of the folder and of its
// subfolders pic2 to pic9), "MultiMedia" (the folder and its direct subfolders), "Letters" (the
// same, without files whose name begins with "kvs" in any case), "Reports" (the custom report
// folder's files) and "Data" (the data folder's files but the live database, plus its snapshot).
// Links are never followed; a missing folder gives an empty group.
QList<TFilesToBackup> BurnBackupGroups(const BurnFolders &folders);

// The group's bytes: a file that cannot be found counts -1; the snapshot counts as the live
// database file where there is one.
qint64 GroupSize(const TFilesToBackup &group);
// Bytes as megabytes with one decimal and thousands separators, followed by "MB".
QString SizeInMB(qint64 bytes);

// The groups the wizard offers: each with its size, measured once, and whether it is ticked.
// The wizard's list shows it; the zips are made of chosen().
class TBurnGroups {
public:
  // Every group ticked, its size measured (GroupSize).
  void setGroups(const QList<TFilesToBackup> &groups);
  int count() const { return int(m_rows.size()); }
  const TFilesToBackup &group(int index) const { return m_rows.at(index).group; }
  qint64 bytes(int index) const { return m_rows.at(index).bytes; }
  bool isChosen(int index) const { return m_rows.at(index).chosen; }
  void setChosen(int index, bool chosen);
  // The ticked groups in the list's order, and their bytes together.
  QList<TFilesToBackup> chosen() const;
  qint64 chosenBytes() const;

private:
  struct Row {
    TFilesToBackup group;
    qint64 bytes = 0;
    bool chosen = true;
  };
  QList<Row> m_rows;
};

struct GroupZipOutcome {
  bool ok = false;
  bool aborted = false;
  bool empty = false;  // no files: no zip made
  QString error;
};

// Zips the group at level 7 into `zipPath` (an older zip there is replaced), each file under its
// path below the group's root. The data group's snapshot is taken into `workFolder`, checked,
// and stored as kSnapshotName. `progress` hears the percent of the whole zip done (of 100) with the
// file being compressed as it changes; its cancel aborts. A failure or an abort leaves no zip.
// Headless: a screen may run it on a worker thread (the snapshot opens that thread's connection).
GroupZipOutcome MakeGroupZip(const TFilesToBackup &group, const QString &zipPath, const QString &workFolder,
                             ProgressSink &progress = NullProgress::instance());

}  // namespace kivo::kivoutil
