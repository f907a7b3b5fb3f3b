// The "Multi-Media" page of Listing Enquiry: the files of the listing's media folder as a list and
// as a grid of JPEG thumbnails, the buttons that fill, mail, show and shrink them, and the media
// menu that renames, pastes, sends, deletes and turns a media file into one of the listing's
// photos.
//
// The list is read only while the page shows (a media folder on a network share is slow), and
// the thumbnails only while their own page shows. A double click hands a document to the desktop
// but never runs a program from the folder.
#pragma once

#include "common/EmailMetaData.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TListingMedia;
}

namespace kivo {

class T__dmListingEnquiry;

class TListingMedia : public QWidget {
  Q_OBJECT
public:
  explicit TListingMedia(T__dmListingEnquiry &dm, QWidget *parent = nullptr);
  ~TListingMedia() override;

  Ui::TListingMedia *form() const { return ui.get(); }

  // What the page calls outside itself; tests replace them.
  struct HandOvers {
    // A picture on its own, large.
    std::function<void(const QString &)> showLargePhoto;
    // The Image Manager on a file, the picture's name (the Ref) and the photo's folder: true when
    // it wrote something.
    std::function<bool(const QString &, const QString &, const QString &)> imageManager;
    std::function<void(const QString &)> imageCombiner;
    // The rolling picture show on a folder with a settings section.
    std::function<void(const QString &, const QString &)> pictureShow;
    std::function<bool(TEmailMetaData &)> emailClient;
    // The resolution chooser: true on OK with the size.
    std::function<bool(int &, int &)> selectResolution;
    // Downloads, started at once; the window reports failures.
    std::function<void(const QStringList &, const QStringList &)> download;
  };
  HandOvers &handOvers() { return m_handOvers; }

  // The listing's media folder (empty when it has none and `create` is false).
  QString ListingMediaDir(bool create) const;
  // Refills the list (and the thumbnails while their page shows); nothing while the page is hidden.
  void RefreshMediaList();
  void BuildMediaThumbnails();
  // Columns of the thumbnail grid and the thumbnails' files in grid order.
  int ThumbColumns() const { return m_columns; }
  QStringList ThumbFiles() const;
  // The selected media files (full names), in list order.
  QStringList SelectedFiles() const;
  // Selects the items of these file names only.
  void SelectFiles(const QStringList &names);

  // The media menu's enabling as on opening it.
  void UpdateMediaMenu();
  QMenu *MediaMenu() const { return m_menu; }

  // The buttons.
  void WindowsExplorerClick();
  void GetMediaClick(int tag);  // 1 the media source, 2 the pictures folder
  void EmailMediaClick();
  void DeleteMediaClick();
  void RollingPictureShowClick();
  void DownsampleClick();
  void ZoomOutClick();
  void ZoomInClick();
  // The menu.
  void DownSampleOneClick();
  void RenameClick();
  void PasteClick();
  void SendToClick(bool other);
  void AddExtraImagesClick();
  void ConvertToPicClick(int n);
  void QuickConvertPic(int n);
  // A double click on the list or a thumbnail.
  void OpenSelected();
  void GetOpen2ViewPhotos();
  // Enables "Get Open2View Photos" by the listing's Open2ViewNumber.
  void UpdateOpen2View();

Q_SIGNALS:
  // A listing photo was written: the photo pages and the header photo repaint.
  void picturesChanged();
  // "Get Open2View Photos" wants this page in front.
  void showMediaPage();

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QString ref() const;
  QString selectedFile() const;
  void thumbPressed(int row, int column);
  void copyInto(const QStringList &files, const QString &folder);
  void updateButtons();

  std::unique_ptr<Ui::TListingMedia> ui;
  T__dmListingEnquiry &m_dm;
  HandOvers m_handOvers;
  QMenu *m_menu = nullptr;
  QMenu *m_sendTo = nullptr;
  QAction *miDownSample = nullptr, *miRename = nullptr, *miPaste = nullptr, *miSendFloppy = nullptr,
          *miSendOther = nullptr, *miAddExtraImages = nullptr, *miDelete = nullptr;
  QMenu *m_convert = nullptr, *m_quick = nullptr;
  int m_columns = 5;
  // Per thumbnail: the file name and the list item it stands for.
  QList<QPair<QString, QTreeWidgetItem *>> m_thumbs;
};

}  // namespace kivo
