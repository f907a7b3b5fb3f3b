// The Learning Centre's guide list: a small catalogue of training guides kept in "Vendara.xml"
// (an XML data packet, db/DataPacket.h) in the data root's "TLC/" folder, filtered by skill level,
// keywords, recency and franchise, and the rules for fetching and opening a guide.
//
//   T__dmTraining training(DataRootFolder() + "TLC/Vendara.xml");
//   training.SetKeywords("GETTING STARTED");      // both words, each anywhere in KeyWords
//   training.PlayGuide();                         // the current guide, checked, to the desktop
//
// The list and the guides come from the web, so they are outside input: a FileName must be a
// plain name inside the local folder, a SourceURL must be http(s), and the desktop is handed only
// local files whose extension and content agree (.htm/.html as HTML, .pdf as PDF) or a web page
// or PDF address. A downloaded list replaces the old one only once it reads as a list.
#pragma once

#include "db/MemDataset.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kivo {

// The training folder on the product's web site; the list and guides are fetched from it.
inline constexpr const char *kTrainingWebFolder = "https://www.vendara.com.au/training/";

class T__dmTraining : public QObject {
  Q_OBJECT
public:
  // Opens the list file when it exists, else an empty list on that name. An unreadable file
  // gives an empty list, LoadError() says why, and the file is left as it is.
  explicit T__dmTraining(const QString &listFile, const QString &webFolder = QLatin1String(kTrainingWebFolder),
                         QObject *parent = nullptr);
  // Writes the list back when it has unsaved changes (errors are logged: a destructor cannot ask).
  ~T__dmTraining() override;

  db::MemDataset &List() { return m_list; }
  const QString &ListFile() const { return m_listFile; }
  const QString &LocalFolder() const { return m_localFolder; }  // with a trailing "/"
  const QString &WebFolder() const { return m_webFolder; }      // with a trailing "/"
  const QString &LoadError() const { return m_loadError; }

  bool Editing() const { return m_editing; }
  void SetEditing(bool on) { m_editing = on; }

  // Loads a list file into `list` (which holds the program's fields): fields are matched by name,
  // so a file of an older or newer layout converts field by field. The file is read whole before
  // the rows are replaced: on a DbError the rows are as they were.
  static void OpenClientDataSet(db::MemDataset &list, const QString &file);
  // Reads the list file again. False (LoadError() says why) when it cannot be read; the rows
  // already shown are kept then.
  bool Reload();
  // A downloaded list (a temporary file) replaces the list file and is loaded, only when it reads
  // as a list; otherwise the old file and rows stay and `error` says why. The temporary file is
  // removed either way.
  bool InstallDownloadedList(const QString &downloadedFile, QString *error);
  // The address the latest list is fetched from.
  QString ListSourceURL() const;

  bool HasPendingChanges() const { return m_dirty; }
  // Writes the whole list (every row, whatever the filter) atomically. DbError on failure.
  void SaveList();

  // Filters; each applies at once.
  void SetLevel(int level);
  void SetKeywords(const QString &commaText);
  void SetRecentLimit(int limit);  // renumbers Show first
  void SetFranchise(const QString &franchise);
  void ClearSelections();
  void ApplyFilter();
  int Level() const { return m_level; }
  const QStringList &Keywords() const { return m_keywords; }
  int RecentLimit() const { return m_recentLimit; }

  // Show: 0 for the newest ChangeDate, then 1, 2, ... one number per row. Rows of one date are
  // numbered in their SequenceNumber order; rows without a date come last.
  void NumberByRecency();
  // Adds every distinct keyword of all guides (trimmed, first spelling kept, any case).
  void CollectKeywords(QStringList &list);

  // The comma text rule: commas and blanks separate, double quotes group ("" is a quote inside
  // a group); empty items are dropped.
  static QStringList SplitCommaText(const QString &text);
  // A file name with no folder part, not "." or "..", no control character.
  static bool IsPlainFileName(const QString &name);
  // An absolute http or https address with a host.
  static bool IsWebAddress(const QString &address);
  // The file type of an address or name by its extension: "Web Page", "Adobe Acrobat Document",
  // "Flash Movie", "Video" (.mp4, .webm, .ogv) or "Unknown"; the index is the icon's (Unknown 0,
  // Web Page 1, Acrobat 2, Flash 3, Video 4).
  static QString FileTypeName(const QString &nameOrUrl, int *iconIndex = nullptr);

  // Why the current guide cannot be fetched (its FileName or SourceURL), or "" when it can.
  QString CheckDownload();
  // Opens a guide: `file` when given, else the current guide's local file, or its SourceURL when
  // the file is missing. Refusals go to the user through the dialogs service; true when handed to
  // the desktop.
  // Video guides go to this player (a local file inside the guides folder whose content is a
  // video, or a web address); without one they are refused as not playable here.
  using VideoPlayer = std::function<void(const QString &fileOrUrl)>;
  void SetVideoPlayer(VideoPlayer player) { m_videoPlayer = std::move(player); }
  bool PlayGuide(const QString &file = QString());

private:
  void defineFields();
  void calcFields(db::Dataset &ds);
  bool acceptRow(db::Dataset &ds) const;
  bool refuse(const QString &message);

  db::MemDataset m_list;
  QString m_listFile;
  QString m_localFolder;
  QString m_webFolder;
  QString m_loadError;
  bool m_editing = false;
  bool m_dirty = false;
  bool m_loading = false;
  int m_level = 0;
  QStringList m_keywords;
  int m_recentLimit = 0;
  QString m_franchise;
  VideoPlayer m_videoPlayer;
};

}  // namespace kivo
