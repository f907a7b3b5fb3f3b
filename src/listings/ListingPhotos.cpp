// The "Photos" and "Photos 2" pages of Listing Enquiry.
#include "listings/ListingPhotos.h"

#include "common/Dialogs.h"
#include "common/ExplorerClipboard.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "data/core/DataSource.h"
#include "data/listings/GalleryRules.h"
#include "data/listings/ListEnqDS.h"
#include "data/listings/ListingMediaRules.h"
#include "data/listings/MediaDir.h"
#include "db/Dataset.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "listings/IMan.h"
#include "listings/ImageCombiner.h"
#include "listings/PhotosOnline.h"
#include "ui/CopyFilesForm.h"
#include "ui/DataBindings.h"
#include "ui/ViewLarPhoto.h"
#include "ui/webget.h"

#include "ui_ListingPhotos.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace kivo {

namespace listingphotos {

// Adding the page to the container's layout also makes the container its parent, and placeInto
// relies on that parent change to tell which pages have moved. A null container leaves the page
// where it is. The show() is needed because a widget is hidden when its parent changes.
void moveInto(QWidget *page, QWidget *container) {
  if (!container)
    return;
  // A tab that already has a layout keeps it and the page goes in at the end; one without gets a
  // layout with no margins, so the page fills it to the edges.
  if (!container->layout()) {
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  container->layout()->addWidget(page);
  page->show();
}

void warn(const QString &text) { messageDlg(text, MsgType::Warning, Ok); }

}  // namespace listingphotos

// ---- One photo

TListingPhotoPic::TListingPhotoPic(QWidget *parent) : TDBPic(parent) {}

// The number is kept within 1 to kMaxPictures, so 0 becomes 1. PictureName and the file searches
// build on it without checking it again.
void TListingPhotoPic::SetNumber(int n) {
  m_number = qBound(1, n, kMaxPictures);
  update();
}

// Photo 3 is bound to "pic3file", so the text "PIC3/1234" gives the name "1234". Photo 1 is bound
// to the Ref itself and has no prefix to strip.
QString TListingPhotoPic::PictureName() const {
  const QString name = text().trimmed();
  // The calculated field's own folder prefix; anything else stays and is refused as a name.
  const QString prefix = QStringLiteral("PIC%1/").arg(m_number);
  if (m_number > 1 && name.startsWith(prefix, Qt::CaseInsensitive))
    return name.mid(prefix.size()).trimmed();
  return name;
}

// An unset folder comes back as an empty string, so callers need only one test before they search
// or write.
QString TListingPhotoPic::PicturesFolder() const {
  const QString folder = AsFolder(PicDir());
  return IsUnsetFolder(folder) ? QString() : folder;
}

// Looks the photo up for reading. An empty answer means either no pictures folder or no such
// photo, and the menu, swap and paste code all treat that as an empty place.
QString TListingPhotoPic::GetPictureFileName() {
  const QString root = PicturesFolder();
  return root.isEmpty() ? QString() : CheckForPicIn(PictureName(), root, m_number, npNone);
}

// Works out where a new photo goes, always asking for a JPEG name (npJpg), while
// GetPictureFileName takes what is there (npNone). On failure it returns an empty string and the
// reason.
QString TListingPhotoPic::NewPhotoFile(QString *problem) const {
  const QString name = PictureName();
  const QString root = PicturesFolder();
  QString why;
  // The name is tested before the folder, so with both missing the user hears about the reference.
  // CheckForPicIn runs only when neither test has failed and may then supply a reason of its own.
  if (name.isEmpty())
    why = QStringLiteral("The listing has no reference.");
  else if (root.isEmpty() || !QFileInfo(root).isDir())
    why = QStringLiteral("The pictures folder %1 does not exist.").arg(PicDir());
  QString file;
  if (why.isEmpty())
    file = CheckForPicIn(name, root, m_number, npJpg, &why);
  // The reason is handed over only on failure, and problem may be null: SetPopupPhoto and
  // EditClick call this without it.
  if (file.isEmpty() && problem)
    *problem = why;
  return file;
}

// Takes picture data from the clipboard, or else a JPEG file copied in the Explorer, and saves it
// as this photo, fitted to box. It does not look for an existing photo itself; PasteClick does
// that first.
bool TListingPhotoPic::PastePhoto(QSize box, QString *problem) {
  auto fail = [problem](const QString &why) {
    if (problem)
      *problem = why;
    return false;
  };
  QImage picture;
  const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
  // Picture data wins over a copied file when the clipboard offers both.
  if (mime && mime->hasImage()) {
    picture = QGuiApplication::clipboard()->image();
  } else {
    const QString file = GetExplorerFileNameFromClipboard();
    // Only JPEG files are accepted because the file goes straight to the JPEG decoder. The second
    // test refuses a folder or a file that has gone since it was copied.
    if (!IsJpg(file) || !QFileInfo(file).isFile())
      return fail(QStringLiteral("The clipboard holds no picture."));
    picture = DecodeJpegFile(file);
  }
  // Catches a null picture from either source before a target name is asked for, so nothing is
  // written for an empty image.
  if (picture.isNull())
    return fail(QStringLiteral("The clipboard holds no picture."));
  QString why;
  const QString target = NewPhotoFile(&why);
  if (target.isEmpty())
    return fail(why);
  // A ".bmp" of the same photo would hide the new ".jpg": only a photo that does not exist is
  // pasted (the menu checks), so the answer is always the ".jpg".
  SavePicture(FitPastedPhoto(picture.convertToFormat(QImage::Format_RGB32), box), target, SetJPGOpts());
  update();
  return true;
}

// ---- The pages

TListingPhotos::TListingPhotos(T__dmListingEnquiry &dm, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TListingPhotos>()), m_dm(dm) {
  // Has to come first: the loop below finds the photo controls among the children that setupUi
  // creates.
  ui->setupUi(this);
  const QString picDir = kivoIni().GetPicturesDir();
  for (TListingPhotoPic *pic : findChildren<TListingPhotoPic *>()) {
    // A control counts only if its "tag" property and its object name agree, such as tag 3 on
    // "dbpicPic3". A missing tag reads as 0 and is skipped, so a control added to the form needs
    // both.
    const int n = pic->property("tag").toInt();
    if (n < 1 || n > kMaxPictures || pic->objectName() != QStringLiteral("dbpicPic%1").arg(n))
      continue;
    pic->SetNumber(n);
    pic->SetPicDir(picDir);
    // Photo 1 is found by the listing's Ref; photo 2 uses "pic2file", photo 3 "pic3file" and so
    // on, whose folder prefix PictureName removes.
    pic->SetDataField(&m_dm.Listing_DS, n == 1 ? QStringLiteral("Ref") : QStringLiteral("pic%1file").arg(n));
    pic->installEventFilter(this);
    // The event filter picks the photo on a right press; this handler picks it again because a
    // context menu can also be asked for from the keyboard. The photo must be set before popup(),
    // since UpdatePhotoMenu reads it as the menu opens.
    connect(pic, &QWidget::customContextMenuRequested, this, [this, pic](const QPoint &at) {
      reportingDataErrors([&] { SetPopupPhoto(pic->Number()); });
      m_menu->popup(pic->mapToGlobal(at));
    });
    m_pics[n - 1] = pic;
  }
  // The order matters: index 0 is bound to the field "Pic1" and index 4 to "Pic5".
  QLineEdit *comments[] = {ui->dbePic1, ui->dbePic2, ui->dbePic3, ui->dbePic4, ui->dbePic5};
  for (int i = 0; i < 5; ++i)
    bindField(comments[i], &m_dm.Listing_DS, QStringLiteral("Pic%1").arg(i + 1));

  // Photos keep their shape unless the office prefers them stretched.
  const bool correctAspect = kivoIni().readBool(QStringLiteral("reports"), QStringLiteral("CorrectAspectImages"), true);
  // The setting and the check box are opposites: CorrectAspectImages true, also the value when it
  // is missing, leaves the box unchecked.
  ui->cbStretchPhotos->setChecked(!correctAspect);
  // Called directly because toggled is not connected yet, and setChecked would emit nothing anyway
  // if the box already had that state.
  applyStretch();
  connect(ui->cbStretchPhotos, &QCheckBox::toggled, this, [this] { applyStretch(); });
  connect(ui->bbPhotosOnline, &QAbstractButton::clicked, this,
          [this] { reportingDataErrors([&] { PhotosOnlineClick(); }); });

  // The photo menu.
  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("pmPhoto"));
  // The object names are more than labels: UpdatePhotoMenu finds the actions by them to enable or
  // disable each one, so a renamed item must be renamed there too.
  auto item = [this](QMenu *menu, const char *name, const QString &text, void (TListingPhotos::*member)()) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (member)
      connect(a, &QAction::triggered, this, [this, member] { reportingDataErrors([&] { (this->*member)(); }); });
    return a;
  };
  item(m_menu, "miPhotoEdit", QStringLiteral("Edit"), &TListingPhotos::EditClick);
  item(m_menu, "miPhotoAddExtraImages", QStringLiteral("Add Extra Images"), &TListingPhotos::AddExtraImagesClick);
  item(m_menu, "miPhotoView", QStringLiteral("View"), &TListingPhotos::ViewClick);
  item(m_menu, "miPhotoDelete", QStringLiteral("Delete"), &TListingPhotos::DeleteClick);
  m_swapMenu = m_menu->addMenu(QStringLiteral("Swap with"));
  m_swapMenu->setObjectName(QStringLiteral("pmSwapWith"));
  m_swapMenu->menuAction()->setObjectName(QStringLiteral("miPhotoSwapWith"));
  // One action per place is made once; UpdateSwapMenu then only shows or hides them, finding each
  // by its "miSwapPic" name and number.
  for (int n = 1; n <= kMaxPictures; ++n) {
    QAction *a = m_swapMenu->addAction(QStringLiteral("Pic%1").arg(n));
    a->setObjectName(QStringLiteral("miSwapPic%1").arg(n));
    connect(a, &QAction::triggered, this, [this, n] { reportingDataErrors([&] { SwapWith(n); }); });
  }
  connect(m_swapMenu, &QMenu::aboutToShow, this, [this] { reportingDataErrors([&] { UpdateSwapMenu(); }); });
  m_sendMenu = m_menu->addMenu(QStringLiteral("Send To"));
  m_sendMenu->setObjectName(QStringLiteral("pmSendTo"));
  m_sendMenu->menuAction()->setObjectName(QStringLiteral("miPhotoSendTo"));
  item(m_sendMenu, "miPhotoSendToFloppy", QStringLiteral("Floppy"), &TListingPhotos::SendToFloppyClick);
  item(m_sendMenu, "miPhotoSendToOther", QStringLiteral("Other"), &TListingPhotos::SendToOtherClick);
  item(m_menu, "miPhotoFixAspect", QStringLiteral("Fix Aspect Ratio (make 4:3)"), &TListingPhotos::FixAspectClick);
  item(m_menu, "miPhotoAddToMedia", QStringLiteral("Add To Media"), &TListingPhotos::AddToMediaClick);
  item(m_menu, "miPhotoGetFromWeb", QStringLiteral("Get From Web"), &TListingPhotos::GetFromWebClick);
  item(m_menu, "miPhotoCopy", QStringLiteral("Copy (to Clipboard)"), &TListingPhotos::CopyClick);
  item(m_menu, "miPhotoPaste", QStringLiteral("Paste (from Clipboard)"), &TListingPhotos::PasteClick);
  // The enabling is worked out afresh at each opening, because files and clipboard can change
  // between two openings.
  connect(m_menu, &QMenu::aboutToShow, this, [this] { reportingDataErrors([&] { UpdatePhotoMenu(); }); });

  m_handOvers.showLargePhoto = [](const QString &file) { ShowLargePhoto(file, Qt::WindowMaximized); };
  m_handOvers.imageManager = [](const QString &file, QString &name, const QString &folder) {
    return ShowImageManager(file, name, folder);
  };
  m_handOvers.imageCombiner = [](const QString &file) { ShowImageCombiner(file); };
  m_handOvers.photosOnline = [this](const QString &ref) {
    TfPhotosOnline online(this);
    online.ShowForListing(ref);
  };
  // An empty result list counts as a failure, as does a first result that is not ok.
  m_handOvers.download = [](const QString &source, const QString &target) {
    const QList<WebGetResult> r = WebGetFiles({source}, {target}, false);
    return !r.isEmpty() && r.first().ok;
  };
  // Turns an exception from the copy into false, so callers deal with one kind of failure.
  m_handOvers.copyFile = [](const QString &source, const QString &target) {
    try {
      return CopyThisSingleFile(source, target);
    } catch (const std::exception &) {
      return false;  // the caller names the file that was not copied
    }
  };
  // These do nothing until the owner sets them, but they are not left empty: AddToMediaClick calls
  // refreshMedia without a test, and calling an empty std::function throws.
  m_handOvers.refreshMedia = [] {};
  m_handOvers.repaintOthers = [] {};
}

TListingPhotos::~TListingPhotos() {
  // Pages placed into the enquiry's tabs are no children of this object any more; their photos
  // and comments are bound to the module this object was made on, so they go with it.
  for (QPointer<QWidget> &page : m_placed)
    delete page.data();
}

void TListingPhotos::placeInto(QWidget *tsPhotos, QWidget *tsPhotos2) {
  listingphotos::moveInto(ui->pnlPhotos, tsPhotos);
  listingphotos::moveInto(ui->pnlPhotos2, tsPhotos2);
  // A page is recorded only if it really moved. One whose container was null is still a child of
  // this object and is destroyed with it in the usual way.
  for (QWidget *page : {static_cast<QWidget *>(ui->pnlPhotos), static_cast<QWidget *>(ui->pnlPhotos2)})
    if (page->parent() != this)
      m_placed << page;
  // Only the emptied shell is hidden. The object must stay alive, since it owns the menu and
  // handles the events of the moved photos.
  hide();
}

// Places count from 1 and the array from 0. The answer is null for a number out of range and for a
// place whose control the form did not supply.
TListingPhotoPic *TListingPhotos::PictureControl(int n) const {
  return n >= 1 && n <= kMaxPictures ? m_pics[n - 1] : nullptr;
}

// Until a photo has been picked, the menu commands act on photo 1.
TListingPhotoPic *TListingPhotos::PopupPhoto() const { return m_popup ? m_popup.data() : m_pics[0]; }

// Empty when the listing dataset is closed or has no row, as well as when the Ref is blank, so
// handlers can stop on one test.
QString TListingPhotos::ref() const {
  if (!m_dm.Listings.isActive() || m_dm.Listings.isEmpty())
    return QString();
  return m_dm.Listings.field(QStringLiteral("Ref")).asString().trimmed();
}

QString TListingPhotos::popupFile() const {
  TListingPhotoPic *pic = PopupPhoto();
  return pic ? pic->GetPictureFileName() : QString();
}

void TListingPhotos::SetPopupPhoto(int n) {
  TListingPhotoPic *pic = PictureControl(n);
  if (!pic)
    return;
  m_popup = pic;
  // The photo's folder is made now, so a paste or a download into it has a place.
  const QString root = pic->PicturesFolder();
  // NewPhotoFile is called for its side effect and the name is dropped. It is skipped when the
  // photo exists or the listing has no Ref to name it by.
  if (!root.isEmpty() && !ref().isEmpty() && pic->GetPictureFileName().isEmpty())
    pic->NewPhotoFile();
}

void TListingPhotos::applyStretch() {
  const bool keepShape = !ui->cbStretchPhotos->isChecked();
  for (TListingPhotoPic *pic : m_pics)
    if (pic)
      pic->SetMaintainAspect(keepShape);
}

// The file names stay the same when the contents change, so the controls get no data change to
// react to and must be told to repaint.
void TListingPhotos::RepaintPictures() {
  for (TListingPhotoPic *pic : m_pics)
    if (pic)
      pic->update();
  if (m_handOvers.repaintOthers)
    m_handOvers.repaintOthers();
}

// The Gallery's photo choice reads HasPhoto: a photo 1 deleted, pasted or fetched here is flagged
// at once.
void TListingPhotos::photoOneChanged() {
  if (PopupPhoto() && PopupPhoto()->Number() == 1)
    UpdateHasPhoto();
}

// Brings the HasPhoto field in line with whether the file of photo 1 exists, whichever photo the
// menu was opened on.
void TListingPhotos::UpdateHasPhoto() {
  db::Dataset &listing = m_dm.Listings;
  if (!listing.isActive() || listing.isEmpty())
    return;
  const QString root = PictureControl(1)->PicturesFolder();
  const bool found = !root.isEmpty() && !CheckForPicIn(ref(), root, 1, npNone).isEmpty();
  const db::Field hasPhoto = listing.field(QStringLiteral("HasPhoto"));
  // A null flag is written even when no photo is found, so it becomes a definite false. An equal
  // value returns early and spares the listing an edit and a post.
  if (!hasPhoto.isNull() && hasPhoto.asBoolean() == found)
    return;
  // The state has to be read before EditListing changes it. A listing that was only being browsed
  // is posted at once; one already being edited stays open, and the flag is saved or cancelled
  // with the user's other changes.
  const bool browsing = listing.state() == db::DatasetState::Browse;
  m_dm.EditListing();
  listing.field(QStringLiteral("HasPhoto")).setAsBoolean(found);
  if (browsing)
    listing.post();
}

// Only gathers the facts about the file, the clipboard and the settings. PhotoMenuEnabling decides
// from them, and the rest copies its answer onto the actions.
void TListingPhotos::UpdatePhotoMenu() {
  PhotoMenuFacts facts;
  const QString file = popupFile();
  facts.exists = !file.isEmpty();
  if (facts.exists) {
    try {
      int width = 0, height = 0;
      GetGraphicResolution(file, width, height);
      facts.size = QSize(width, height);
    } catch (const std::exception &) {
      facts.size = QSize();  // unreadable: no aspect to fix
    }
  }
  const QMimeData *clip = QApplication::clipboard()->mimeData();
  facts.clipboardImage = clip && clip->hasImage();
  GetExplorerFilesFromClipboard(facts.clipboardFiles);
  facts.sendToDesc =
      kivoIni().readString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaToDesc"), QString()).trimmed();
  const PhotoMenuState s = PhotoMenuEnabling(facts);
  auto enable = [this](const char *name, bool on) {
    if (QAction *a = findChild<QAction *>(QLatin1String(name)))
      a->setEnabled(on);
  };
  enable("miPhotoCopy", s.copy);
  enable("miPhotoView", s.view);
  enable("miPhotoAddToMedia", s.addToMedia);
  enable("miPhotoDelete", s.remove);
  m_sendMenu->menuAction()->setEnabled(s.sendTo);
  enable("miPhotoGetFromWeb", s.getFromWeb);
  enable("miPhotoPaste", s.paste);
  enable("miPhotoFixAspect", s.fixAspect);
  QAction *other = findChild<QAction *>(QStringLiteral("miPhotoSendToOther"));
  // The item carries the configured description of the destination, or "Other" when that is blank.
  other->setText(facts.sendToDesc.isEmpty() ? QStringLiteral("Other") : facts.sendToDesc);
  other->setEnabled(s.other);
}

void TListingPhotos::UpdateSwapMenu() {
  const int popup = PopupPhoto()->Number();
  for (int n = 1; n <= kMaxPictures; ++n) {
    QAction *a = findChild<QAction *>(QStringLiteral("miSwapPic%1").arg(n));
    // Hides the photo's own number and the empty places, so each visible choice has a file to swap
    // with.
    a->setVisible(n != popup && !PictureControl(n)->GetPictureFileName().isEmpty());
  }
}

void TListingPhotos::EditClick() {
  TListingPhotoPic *pic = PopupPhoto();
  const QString root = pic->PicturesFolder();
  if (root.isEmpty())
    return;
  QString name = ref();
  const QString existing = pic->GetPictureFileName();
  // The photo's folder as CheckForPic finds it (in any case), created for a new photo.
  const QString target = existing.isEmpty() ? pic->NewPhotoFile() : existing;
  // The folder is passed with its closing slash: a target of "D:/Pics/PIC2/1234.jpg" gives
  // "D:/Pics/PIC2/". PhotoFolder steps in when no file name could be worked out.
  const QString folder = target.isEmpty() ? PhotoFolder(root, pic->Number()) : QFileInfo(target).path() + u'/';
  if (m_handOvers.imageManager(existing, name, folder))
    RepaintPictures();
  // Once photo 1 exists, the property record gets the Ref as its Picture, but only if that field
  // is blank. The record is not posted here, so the change waits with its other edits.
  if (!CheckForPicIn(ref(), root, 1, npNone).isEmpty() && m_dm.Prop.isActive() && !m_dm.Prop.isEmpty()) {
    // edit() is called only outside Edit and Insert, so a record being inserted or changed is left
    // in the state it is in.
    if (m_dm.Prop.state() != db::DatasetState::Edit && m_dm.Prop.state() != db::DatasetState::Insert)
      m_dm.Prop.edit();
    db::Field picture = m_dm.Prop.field(QStringLiteral("Picture"));
    if (picture.asString().trimmed().isEmpty())
      picture.setAsString(ref());
  }
  UpdateHasPhoto();
}

void TListingPhotos::AddExtraImagesClick() {
  const QString file = popupFile();
  if (file.isEmpty()) {
    showMessage(QStringLiteral("There is no photo here to add images to: put a photo in this place first."));
    return;
  }
  m_handOvers.imageCombiner(file);
  // The combiner reports nothing back, so the photos are repainted whether or not it changed the
  // file.
  RepaintPictures();
}

void TListingPhotos::ViewClick() {
  const QString file = popupFile();
  if (!file.isEmpty())
    m_handOvers.showLargePhoto(file);
}

void TListingPhotos::DeleteClick() {
  const QString file = popupFile();
  if (file.isEmpty())
    return;
  if (messageDlg(QStringLiteral("Delete the picture %1?").arg(file), MsgType::Confirmation, YesNo) != Yes)
    return;
  // A sale of the listing takes its Ref as the sale's Picture and shows these very files: deleting
  // one here would take the sale's photo with it.
  if (PictureNamedBySale(QFileInfo(file).completeBaseName())) {
    showMessage(QStringLiteral("This photo is a sale's too (the sale shows the listing's photos), so it is kept."));
    return;
  }
  QFile photo(file);
  if (!photo.remove())
    listingphotos::warn(QStringLiteral("Could not delete ") + file + QStringLiteral(": ") + photo.errorString());
  RepaintPictures();
  photoOneChanged();
}

// Swaps the contents of two places by exchanging their files. Both must exist and differ; this is
// tested again here because SwapWith can be called without the menu that hides the unsuitable
// choices.
void TListingPhotos::SwapWith(int other) {
  const QString mine = popupFile();
  TListingPhotoPic *target = PictureControl(other);
  const QString theirs = target ? target->GetPictureFileName() : QString();
  if (mine.isEmpty() || theirs.isEmpty() || other == PopupPhoto()->Number())
    return;
  // Asked before any file is touched, so a refused pair stays as it was.
  const QString problem = PhotoSwapProblem(mine, theirs);
  if (!problem.isEmpty()) {
    listingphotos::warn(problem);
    return;
  }
  if (!SwapFiles(mine, theirs))
    listingphotos::warn(QStringLiteral("Could not swap ") + mine + QStringLiteral(" and ") + theirs);
  m_dm.EditListing();
  RepaintPictures();
}

void TListingPhotos::sendTo(const QString &folder) {
  const QString file = popupFile();
  if (file.isEmpty())
    return;
  QString problem;
  // The copy function is handed over with the file, so a replacement set in m_handOvers also
  // serves both Send To commands.
  if (!SendPhotoTo(file, PopupPhoto()->Number(), folder, m_handOvers.copyFile, &problem))
    listingphotos::warn(problem);
}

void TListingPhotos::SendToFloppyClick() { sendTo(RemovableMediaFolder()); }

void TListingPhotos::SendToOtherClick() {
  QString problem;
  const QString folder = SendMediaToFolder(&problem);
  // An empty folder ends the command without a message; a folder that comes with a problem is
  // reported and nothing is sent.
  if (folder.isEmpty())
    return;
  if (!problem.isEmpty()) {
    listingphotos::warn(problem);
    return;
  }
  sendTo(folder);
}

void TListingPhotos::FixAspectClick() {
  const QString file = popupFile();
  if (!file.isEmpty() && AskFixAspect(file))
    RepaintPictures();
}

void TListingPhotos::AddToMediaClick() {
  const QString file = popupFile();
  const QString reference = ref();
  if (file.isEmpty() || reference.isEmpty())
    return;
  QString problem;
  const QString folder = GetMediaDir(reference, true, &problem);
  // The folder must exist on disk, not just have a name, before the copy is tried. The user is
  // warned only if GetMediaDir gave a reason.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    if (!problem.isEmpty())
      listingphotos::warn(problem);
    return;
  }
  const QString target = CheckAppendBackSlash(folder) + PhotoMediaName(file, PopupPhoto()->Number());
  if (!m_handOvers.copyFile(file, target))
    listingphotos::warn(QStringLiteral("Could not copy ") + file + QStringLiteral(" to ") + target);
  m_handOvers.refreshMedia();
}

void TListingPhotos::GetFromWebClick() {
  TListingPhotoPic *pic = PopupPhoto();
  QString url;
  const QMimeData *clip = QApplication::clipboard()->mimeData();
  // Text on the clipboard is offered as the address, so a copied link needs only an OK.
  if (clip && clip->hasText())
    url = clip->text().trimmed();
  if (!inputQuery(QStringLiteral("Get From Web"), QStringLiteral("Enter URL"), url))
    return;
  const QUrl address(url.trimmed(), QUrl::StrictMode);
  // QUrl lower-cases the scheme, so "HTTP" passes too. A local file address, or text with no
  // scheme, is refused before a target is worked out.
  if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
    listingphotos::warn(QStringLiteral("Only http and https addresses can be fetched."));
    return;
  }
  QString problem;
  const QString target = pic->NewPhotoFile(&problem);
  if (target.isEmpty()) {
    listingphotos::warn(problem);
    return;
  }
  m_handOvers.download(address.toString(), target);
  RepaintPictures();
  photoOneChanged();
}

void TListingPhotos::CopyClick() {
  const QString file = popupFile();
  // Puts the picture itself on the clipboard, not the file name, so a later paste into another
  // place takes the picture branch of PastePhoto.
  if (!file.isEmpty())
    QApplication::clipboard()->setImage(LoadPicture(file));
}

void TListingPhotos::PasteClick() {
  TListingPhotoPic *pic = PopupPhoto();
  // Tested again here although the menu was set up on opening: PastePhoto relies on the place
  // being empty.
  if (!pic->GetPictureFileName().isEmpty()) {
    messageDlg(QStringLiteral("You need to delete the existing picture if you want to paste from clipboard"),
               MsgType::Information, Ok);
    return;
  }
  QString problem;
  // The box the pasted picture is fitted to comes from the quick convert resolution.
  if (!pic->PastePhoto(ReadQuickConvertResolution(), &problem))
    listingphotos::warn(problem);
  RepaintPictures();
  photoOneChanged();
}

void TListingPhotos::PhotosOnlineClick() {
  const QString reference = ref();
  if (!reference.isEmpty())
    m_handOvers.photosOnline(reference);
}

bool TListingPhotos::eventFilter(QObject *watched, QEvent *event) {
  auto *pic = qobject_cast<TListingPhotoPic *>(watched);
  if (pic && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Picks the photo on the press, ahead of the menu, and lets the event go on so that the
    // context menu still follows.
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
      // The left button acts on release and only inside the photo, so pressing, dragging off and
      // letting go opens nothing.
      reportingDataErrors([&] { SetPopupPhoto(pic->Number()); });
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
               pic->rect().contains(mouse->position().toPoint())) {
      const QString file = pic->GetPictureFileName();
      if (!file.isEmpty())
        reportingDataErrors([&] { m_handOvers.showLargePhoto(file); });
      // The release is consumed even over an empty place, where nothing opens.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kivo

#include "moc_ListingPhotos.cpp"
