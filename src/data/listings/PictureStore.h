// What the photo checks and the photo relinking know of the pictures folder: whether it can be
// used at all, and whether picture n of a name exists in it.
//
//   TPicturesFolder store;                      // the settings' pictures folder
//   if (store.State() != TPictureStore::Ready) ...  // missing, unreadable or without a picture
//   store.HasPicture(QStringLiteral("AB12"));   // "ab12.JPG" counts
//
// Picture 1 of a name is "<name>.bmp" or "<name>.jpg" directly in the folder, picture n (2 and up)
// the same in its sub-folder "Pic<n>"; names and extensions match without regard to case. Each
// folder is listed once, on first use, so a check over many rows reads the disk once.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace kivo {

class TPictureStore {
public:
  enum FolderState {
    Ready,       // the folder holds at least one picture
    Missing,     // no such folder (or no folder set)
    Unreadable,  // there, but its entries cannot be listed
    Empty,       // readable, without any ".bmp" or ".jpg" file
  };
  virtual ~TPictureStore() = default;
  virtual QString Folder() const = 0;
  virtual FolderState State() = 0;
  // Whether picture n (1 and up) of the name exists; an empty name never does.
  virtual bool HasPicture(const QString &name, int n = 1) = 0;
  // Forgets what was listed: files written since are seen.
  virtual void Refresh() = 0;
};

// The message for a folder that is not Ready; empty for Ready.
QString PictureFolderProblem(TPictureStore::FolderState state, const QString &folder);

// The store over a folder on disk.
class TPicturesFolder final : public TPictureStore {
public:
  // Empty: the pictures folder of the settings ([Setup] PicturesDir).
  explicit TPicturesFolder(const QString &folder = QString());
  QString Folder() const override { return m_folder; }
  FolderState State() override;
  bool HasPicture(const QString &name, int n = 1) override;
  void Refresh() override;

private:
  struct Listing {
    bool listed = false;
    bool readable = false;
    QSet<QString> names;  // upper-case base names of the ".bmp" and ".jpg" files
  };
  Listing &listing(int n);

  QString m_folder;
  QHash<int, Listing> m_listings;
};

}  // namespace kivo
