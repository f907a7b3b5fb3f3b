// The "Photos" and "Photos 2" pages of Listing Enquiry: the listing's nineteen photos (1 to 9 and
// the comments of 1 to 5 on the first page, 10 to 19 on the second) and the photo menu that edits,
// swaps, sends, pastes, fetches and deletes them.
//
//   auto *photos = new TListingPhotos(dm, form);
//   photos->placeInto(ui->tsPhotos, ui->tsPhotos2);
//   photos->PictureControl(5)->GetPictureFileName();   // photo 5's file, empty when none
//
// Photo n of a listing is the file CheckForPic finds for its Ref: photo 1 in the pictures folder,
// photo n in its "Pic<n>" sub-folder. The menu always acts on the popup photo, the one that last
// got a right mouse press; its folder is created then, so a paste or a download has a place.
#pragma once

#include "ui/DBPic.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TListingPhotos;
}

namespace kivo {

class T__dmListingEnquiry;

// One photo of the listing. Bound to Ref (photo 1) or to the listing's calculated "pic<n>file",
// which holds "PIC<n>/" and the Ref; the file is looked up by CheckForPic's rule (folder and
// name in any case), so the folder prefix never reaches a file name unchecked.
class TListingPhotoPic : public TDBPic {
  Q_OBJECT
public:
  explicit TListingPhotoPic(QWidget *parent = nullptr);

  // The photo number (the control's tag), 1..19.
  int Number() const { return m_number; }
  void SetNumber(int n);
  // The Ref the bound text names.
  QString PictureName() const;
  // The pictures folder the control was given (trailing "/"), empty when unset.
  QString PicturesFolder() const;
  QString GetPictureFileName() override;
  // The file a new photo is written to: the ".jpg" of the Ref in the photo's folder, which is
  // created when missing; empty (with the reason) for no Ref, a refused Ref or no folder.
  QString NewPhotoFile(QString *problem = nullptr) const;
  // Saves the clipboard's bitmap, or the first JPEG file a file manager copied, as this photo's
  // ".jpg", scaled down to fit `box` when larger. False with the reason when there is nothing
  // to paste or nowhere to write; decode and write errors raise EImageError.
  bool PastePhoto(QSize box, QString *problem);

private:
  int m_number = 1;
};

class TListingPhotos : public QWidget {
  Q_OBJECT
public:
  explicit TListingPhotos(T__dmListingEnquiry &dm, QWidget *parent = nullptr);
  ~TListingPhotos() override;

  Ui::TListingPhotos *form() const { return ui.get(); }
  // Moves the two pages into the enquiry's tabs.
  void placeInto(QWidget *tsPhotos, QWidget *tsPhotos2);

  // What the pages call outside themselves; tests replace them.
  struct HandOvers {
    // The large-photo viewer (maximised).
    std::function<void(const QString &)> showLargePhoto;
    // The Image Manager on a file, the picture name and the photo's folder: true when it wrote.
    std::function<bool(const QString &, QString &, const QString &)> imageManager;
    // The image combiner on a file.
    std::function<void(const QString &)> imageCombiner;
    // Which photos of the Ref the publishing profiles have sent.
    std::function<void(const QString &)> photosOnline;
    // The download window on one address and target, started by the user: true when written.
    std::function<bool(const QString &, const QString &)> download;
    // One file copied (the copy window): true when copied.
    std::function<bool(const QString &, const QString &)> copyFile;
    // After a photo went into the media folder.
    std::function<void()> refreshMedia;
    // Repaints the enquiry's header photo and map with the photos.
    std::function<void()> repaintOthers;
  };
  HandOvers &handOvers() { return m_handOvers; }

  // The control of photo n ("dbpicPic<n>"), nullptr outside 1..19.
  TListingPhotoPic *PictureControl(int n) const;
  // The popup photo: the last control that got a right press (photo 1 until then).
  TListingPhotoPic *PopupPhoto() const;
  // What a right press on photo n does: makes it the popup photo and creates its folder.
  void SetPopupPhoto(int n);
  QMenu *PhotoMenu() const { return m_menu; }
  QMenu *SwapMenu() const { return m_swapMenu; }

  void RepaintPictures();
  // Keeps the listing's HasPhoto equal to whether photo 1 exists (posting again only when the
  // listing was browsing).
  void UpdateHasPhoto();
  // The menus' enabling as on opening them.
  void UpdatePhotoMenu();
  void UpdateSwapMenu();

  // The menu's items.
  void EditClick();
  void AddExtraImagesClick();
  void ViewClick();
  void DeleteClick();
  void SwapWith(int other);
  void SendToFloppyClick();
  void SendToOtherClick();
  void FixAspectClick();
  void AddToMediaClick();
  void GetFromWebClick();
  void CopyClick();
  void PasteClick();
  // "View What Photos are Online".
  void PhotosOnlineClick();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QString ref() const;
  QString popupFile() const;
  void applyStretch();
  void sendTo(const QString &folder);
  // After the popup photo was deleted, pasted or fetched: HasPhoto follows when it was photo 1.
  void photoOneChanged();

  std::unique_ptr<Ui::TListingPhotos> ui;
  T__dmListingEnquiry &m_dm;
  std::array<TListingPhotoPic *, 19> m_pics{};
  QPointer<TListingPhotoPic> m_popup;
  QMenu *m_menu = nullptr;
  QMenu *m_swapMenu = nullptr;
  QMenu *m_sendMenu = nullptr;
  QList<QPointer<QWidget>> m_placed;
  HandOvers m_handOvers;
};

}  // namespace kivo
