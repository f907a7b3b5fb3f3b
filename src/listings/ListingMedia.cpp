// The "Multi-Media" page of Listing Enquiry.
#include "listings/ListingMedia.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/DataSource.h"
#include "data/listings/ListEnqDS.h"
#include "data/listings/ListingActions.h"
#include "data/listings/ListingMediaRules.h"
#include "data/listings/MediaDir.h"
#include "db/BDESupport.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "imaging/Resample.h"
#include "listings/IMan.h"
#include "listings/ImageCombiner.h"
#include "listings/RollingPictureShow.h"
#include "listings/selectResolution.h"
#include "services/DocumentServices.h"
#include "ui/CopyFilesForm.h"
#include "ui/JobRunner.h"
#include "ui/ViewLarPhoto.h"
#include "ui/webget.h"

#include "ui_ListingMedia.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QUrl>

namespace kivo {

namespace listingmedia {

// Lists the files in one listing's media folder in a tree and, on a second tab, shows the JPEGs
// among them as a grid of thumbnails. The tree holds the state the rest works from: each row keeps
// its full path under kFileRole in column 0 and a JPEG flag under Qt::UserRole in column 1. The
// grid is built from those rows, and a press on a thumbnail selects the row behind it, so the
// actions read the tree's selection alone. Deleting, renaming, pasting, resizing and downloading
// end in RefreshMediaList, which rebuilds rows, buttons and grid from the folder. Viewers, the
// mail client and downloads are reached through m_handOvers.
constexpr int kFileRole = Qt::UserRole + 1;

// A thumbnail stretched over its cell on white; the selected cell framed in yellow.
class ThumbDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Does not call the base class, so no text or focus mark appears. BuildMediaThumbnails stores a
  // null pixmap for a JPEG that did not decode, and such a cell stays white.
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    painter->fillRect(option.rect, Qt::white);
    const QPixmap thumb = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!thumb.isNull())
      painter->drawPixmap(option.rect, thumb);
    if (option.state & QStyle::State_Selected) {
      painter->setPen(QPen(Qt::yellow, 1));
      // A one-pixel pen covers one pixel more than the rectangle's width and height. For a cell
      // 100 by 75 the rectangle becomes 99 by 74, and its frame fills exactly 100 by 75 instead of
      // spilling into the next cell.
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
  }
};

// The default can name a drive that is not there, so GetMediaClick checks that the folder exists
// before starting the file dialog in it.
QString mediaSourceFolder() {
  return AsFolder(
      kivoIni().readString(QStringLiteral("ListingEnquiry"), QStringLiteral("MediaSource"), QStringLiteral("a:\\")));
}

// A blank setting, or one of spaces only, gives an empty string, which SendToClick takes as "not
// set up" and stops.
QString sendMediaTo() {
  const QString typed = kivoIni().readString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaTo"));
  return typed.trimmed().isEmpty() ? QString() : AsFolder(typed);
}

// Serves UpdateMediaMenu both as the text of the second "Send To" item and as its switch: without
// a description the item stays disabled, even when SendMediaTo names a folder.
QString sendMediaToDesc() {
  return kivoIni().readString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaToDesc"));
}

// Borders are on when the setting is missing. Once it is there, only the exact text "1" keeps them
// on; "yes" or "0" both turn them off.
bool addWhiteBorders() {
  return kivoIni().readString(QStringLiteral("reports"), QStringLiteral("AddWhiteBorders"), QStringLiteral("1")) ==
         QLatin1String("1");
}

// Chooses in OpenSelected between the large photo view and the system's own program.
// UpdateMediaMenu asks a different question, whether the kind is anything but ikOther, so the two
// tests have to be kept in mind together when a kind is added.
bool isPictureFile(const QString &file) {
  const int kind = ImageKind(file);
  return kind == ikJpeg || kind == ikBitmap;
}

}  // namespace listingmedia

// Builds the menu and the connections but reads no folder; the first reading comes with showEvent.
// Widgets, menus and actions are given Qt parents, so they go with the page and need no deleting
// here.
TListingMedia::TListingMedia(T__dmListingEnquiry &dm, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TListingMedia>()), m_dm(dm) {
  ui->setupUi(this);
  ui->lvMedia->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ui->dgMediaThumbs->setItemDelegate(new listingmedia::ThumbDelegate(ui->dgMediaThumbs));
  ui->dgMediaThumbs->setColumnCount(m_columns);
  // A table is a scroll area whose mouse events go to its viewport, so a filter on the table
  // itself would not see the presses on cells.
  ui->dgMediaThumbs->viewport()->installEventFilter(this);
  ui->bbGetOpen2View->setDefaultAction(ui->aGetOpen2ViewPhotos);
  ui->bbGetOpen2View->setText(ui->aGetOpen2ViewPhotos->text());
  // Zooming changes only the thumbnail grid, so both buttons start hidden and the tab handler
  // further down shows them with the thumbnail tab.
  ui->sbZoomOut->setVisible(false);
  ui->sbZoomIn->setVisible(false);

  // The media menu.
  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("pmMedia"));
  auto item = [](QMenu *menu, const char *name, const QString &text) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  miDownSample = item(m_menu, "miDownSample", QStringLiteral("Down Sample"));
  miRename = item(m_menu, "miRename", QStringLiteral("Rename"));
  miPaste = item(m_menu, "miPaste", QStringLiteral("Paste"));
  m_sendTo = m_menu->addMenu(QStringLiteral("Send To"));
  m_sendTo->setObjectName(QStringLiteral("miSendTo"));
  miSendFloppy = item(m_sendTo, "miSendFloppy", QStringLiteral("Floppy Disk"));
  miSendOther = item(m_sendTo, "miSendOther", QStringLiteral("Other"));
  miAddExtraImages = item(m_menu, "miAddExtraImages", QStringLiteral("Add Extra Images"));
  m_convert = m_menu->addMenu(QStringLiteral("Convert to Pics1..5"));
  m_convert->setObjectName(QStringLiteral("miConvertToPics"));
  for (int n = 1; n <= 5; ++n) {
    QAction *a = m_convert->addAction(QStringLiteral("Pic%1").arg(n));
    a->setObjectName(QStringLiteral("miConvertPic%1").arg(n));
    // `n` is captured by value so each action keeps its own picture number. A reference would
    // point at a loop variable that is gone by the time the item is clicked.
    connect(a, &QAction::triggered, this, [this, n] { reportingDataErrors([&] { ConvertToPicClick(n); }); });
  }
  m_quick = m_menu->addMenu(QStringLiteral("Quick Convert To"));
  m_quick->setObjectName(QStringLiteral("miQuickConvert"));
  for (int n = 1; n <= kMaxPictures; ++n) {
    QAction *a = m_quick->addAction(QStringLiteral("Pic%1").arg(n));
    a->setObjectName(QStringLiteral("miQuickPic%1").arg(n));
    connect(a, &QAction::triggered, this, [this, n] { reportingDataErrors([&] { QuickConvertPic(n); }); });
  }
  miDelete = item(m_menu, "miDeleteMedia", QStringLiteral("Delete"));

  // Takes a member function without arguments and runs it inside reportingDataErrors. With `this`
  // as the connection's context object, Qt drops the connection when the page is destroyed.
  auto on = [this](QAction *action, auto member) {
    connect(action, &QAction::triggered, this, [this, member] { reportingDataErrors([&] { (this->*member)(); }); });
  };
  on(miDownSample, &TListingMedia::DownSampleOneClick);
  on(miRename, &TListingMedia::RenameClick);
  on(miPaste, &TListingMedia::PasteClick);
  connect(miSendFloppy, &QAction::triggered, this, [this] { reportingDataErrors([&] { SendToClick(false); }); });
  connect(miSendOther, &QAction::triggered, this, [this] { reportingDataErrors([&] { SendToClick(true); }); });
  on(miAddExtraImages, &TListingMedia::AddExtraImagesClick);
  on(miDelete, &TListingMedia::DeleteMediaClick);
  on(ui->aGetOpen2ViewPhotos, &TListingMedia::GetOpen2ViewPhotos);

  auto click = [this](QAbstractButton *button, auto member) {
    connect(button, &QAbstractButton::clicked, this,
            [this, member] { reportingDataErrors([&] { (this->*member)(); }); });
  };
  click(ui->bbRefreshMedia, &TListingMedia::RefreshMediaList);
  click(ui->bbWindowsExplorer, &TListingMedia::WindowsExplorerClick);
  // Both "get" buttons share one method; the tag picks the folder its dialog starts in, 1 for the
  // media source and 2 for the pictures folder.
  connect(ui->bbGetMediaSource, &QAbstractButton::clicked, this,
          [this] { reportingDataErrors([&] { GetMediaClick(1); }); });
  connect(ui->bbGetMediaPics1, &QAbstractButton::clicked, this,
          [this] { reportingDataErrors([&] { GetMediaClick(2); }); });
  click(ui->bbEmailMedia, &TListingMedia::EmailMediaClick);
  click(ui->bbDeleteMedia, &TListingMedia::DeleteMediaClick);
  click(ui->bbRollingPictureShow, &TListingMedia::RollingPictureShowClick);
  click(ui->bbDownsample, &TListingMedia::DownsampleClick);
  click(ui->sbZoomOut, &TListingMedia::ZoomOutClick);
  click(ui->sbZoomIn, &TListingMedia::ZoomInClick);

  // The enabling is worked out afresh for each opening, because selection, clipboard and settings
  // can all have changed since the last one. Scroll areas report the menu position in viewport
  // coordinates, hence the viewport as the widget to map from.
  auto popup = [this](QWidget *over, const QPoint &at) {
    UpdateMediaMenu();
    m_menu->popup(over->mapToGlobal(at));
  };
  connect(ui->lvMedia, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint &at) { popup(ui->lvMedia->viewport(), at); });
  connect(ui->dgMediaThumbs, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint &at) { popup(ui->dgMediaThumbs->viewport(), at); });
  connect(ui->lvMedia, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
  connect(ui->lvMedia, &QTreeWidget::itemDoubleClicked, this, [this] { reportingDataErrors([&] { OpenSelected(); }); });
  connect(ui->dgMediaThumbs, &QTableWidget::cellDoubleClicked, this,
          [this] { reportingDataErrors([&] { OpenSelected(); }); });
  // RefreshMediaList builds thumbnails only while their tab is in front, so switching to the tab
  // has to build them for the present rows. Until then no picture is decoded.
  connect(ui->pcMedia, &QTabWidget::currentChanged, this, [this] {
    const bool thumbs = ui->pcMedia->currentWidget() == ui->tsMediaThumbs;
    ui->sbZoomOut->setVisible(thumbs);
    ui->sbZoomIn->setVisible(thumbs);
    if (thumbs)
      reportingDataErrors([&] { BuildMediaThumbnails(); });
  });

  m_handOvers.showLargePhoto = [](const QString &file) { ShowLargePhoto(file, Qt::WindowMaximized); };
  // The name arrives const, so a local copy is handed to the Image Manager, and any change made to
  // that copy is dropped.
  m_handOvers.imageManager = [](const QString &file, const QString &name, const QString &folder) {
    QString pictureName = name;
    return ShowImageManager(file, pictureName, folder);
  };
  m_handOvers.imageCombiner = [](const QString &file) { ShowImageCombiner(file); };
  m_handOvers.pictureShow = [](const QString &folder, const QString &section) {
    PictureShowFromDirectory(folder, section);
  };
  m_handOvers.emailClient = [](TEmailMetaData &message) { return documentServices().ShowEmailClient(message); };
  m_handOvers.selectResolution = [](int &width, int &height) {
    return TfSelectResolution::SelectResolution(width, height);
  };
  m_handOvers.download = [](const QStringList &sources, const QStringList &targets) {
    WebGetFiles(sources, targets, true);
  };
  // The list is still empty here, so the e-mail, delete and down-sample buttons start disabled.
  updateButtons();
}

TListingMedia::~TListingMedia() = default;

// Empty when the dataset is closed, has no rows or the reference is blank. ListingMediaDir passes
// that on as an empty folder name, which its callers must test for before using it.
QString TListingMedia::ref() const {
  if (!m_dm.Listings.isActive() || m_dm.Listings.isEmpty())
    return QString();
  return m_dm.Listings.field(QStringLiteral("Ref")).asString().trimmed();
}

// Reading the list and the picture show ask with `create` false; Explorer, getting files, pasting
// and downloading ask with true, since they need a folder to work in.
QString TListingMedia::ListingMediaDir(bool create) const {
  const QString reference = ref();
  if (reference.isEmpty())
    return QString();
  return GetMediaDir(reference, create);
}

// The list is emptied before the folder is looked up, so a page without a listing or folder ends
// up blank and does not keep the previous listing's files. A call on a hidden page changes
// nothing; showEvent catches up on it.
void TListingMedia::RefreshMediaList() {
  // Reading a folder of photos is slow: only the page in view does it.
  if (!isVisible())
    return;
  // Saving the listing shows it again and re-reads its folder: the files the user picked stay
  // picked, so a menu item chosen next still acts on them.
  const QStringList picked = SelectedFiles();
  // The current row is remembered apart from the selection because selectedFile prefers it when
  // several rows are selected. Both are compared by full path, so a file of the same name in
  // another listing's folder is not taken for the old one.
  const QTreeWidgetItem *current = ui->lvMedia->currentItem();
  const QString currentFile = current ? current->data(0, listingmedia::kFileRole).toString() : QString();
  ui->lvMedia->clear();
  // m_thumbs holds plain pointers to the tree items that clear() has just deleted, so it must be
  // emptied along with them.
  m_thumbs.clear();
  ui->dgMediaThumbs->clearContents();
  ui->dgMediaThumbs->setRowCount(0);
  const QString folder = ListingMediaDir(false);
  if (!folder.isEmpty()) {
    const QList<MediaItem> items = ListMediaFiles(folder);
    for (const MediaItem &m : items) {
      auto *item = new QTreeWidgetItem(ui->lvMedia, {m.name, m.size, m.date, m.resolution});
      item->setData(0, listingmedia::kFileRole, QDir(folder).filePath(m.name));
      // This flag decides which rows get a thumbnail and which files DownsampleClick resizes.
      item->setData(1, Qt::UserRole, m.jpeg);
      const QString file = item->data(0, listingmedia::kFileRole).toString();
      // NoUpdate moves the current row without touching the selection, which the next statement
      // sets from the remembered paths.
      if (file == currentFile)
        ui->lvMedia->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
      item->setSelected(picked.contains(file));
    }
  }
  // Called directly because the down-sample button depends on the number of rows, which can change
  // without any change of selection.
  updateButtons();
  if (ui->pcMedia->currentWidget() == ui->tsMediaThumbs)
    BuildMediaThumbnails();
}

// Works in two passes: the first decodes each JPEG at cell size and records it, the second sizes
// the grid for that number and fills it. Cells follow from the viewport's width and m_columns, so
// a change of columns needs a full rebuild.
void TListingMedia::BuildMediaThumbnails() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard puts the cursor back on every way out, including an exception, so the wait cursor
  // cannot stick.
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  QTableWidget *grid = ui->dgMediaThumbs;
  const QSize cell = MediaThumbCell(grid->viewport()->width(), m_columns);
  grid->clearContents();
  grid->setColumnCount(m_columns);
  m_thumbs.clear();
  QList<QPixmap> pictures;
  for (int i = 0; i < ui->lvMedia->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = ui->lvMedia->topLevelItem(i);
    if (!item->data(1, Qt::UserRole).toBool())
      continue;
    const QString file = item->data(0, listingmedia::kFileRole).toString();
    QImage thumb;
    try {
      thumb = JpegSpeedRead(file, cell.width(), cell.height());
    } catch (const std::exception &) {
      // A file that does not decode keeps its place with an empty cell.
    }
    // Added also when decoding failed, to keep m_thumbs and `pictures` in step: entry i of both
    // belongs to the same cell.
    m_thumbs.append({file, item});
    pictures << QPixmap::fromImage(thumb);
  }
  grid->setRowCount(MediaThumbRows(int(m_thumbs.size()), m_columns));
  for (int c = 0; c < m_columns; ++c)
    grid->setColumnWidth(c, cell.width());
  for (int r = 0; r < grid->rowCount(); ++r)
    grid->setRowHeight(r, cell.height());
  for (int i = 0; i < m_thumbs.size(); ++i) {
    auto *cellItem = new QTableWidgetItem;
    cellItem->setData(Qt::DecorationRole, pictures.at(i));
    cellItem->setData(listingmedia::kFileRole, m_thumbs.at(i).first);
    // Fills row by row: with 4 columns, entry 6 lands in row 1, column 2. thumbPressed reverses
    // this as 1 * 4 + 2 = 6, so the two formulas must change together.
    grid->setItem(i / m_columns, i % m_columns, cellItem);
  }
  grid->viewport()->update();
}

QStringList TListingMedia::ThumbFiles() const {
  QStringList files;
  for (const auto &t : m_thumbs)
    files << t.first;
  return files;
}

// Walks the rows from top to bottom, so the files come in list order, not in the order they were
// picked.
QStringList TListingMedia::SelectedFiles() const {
  QStringList files;
  for (int i = 0; i < ui->lvMedia->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = ui->lvMedia->topLevelItem(i);
    if (item->isSelected())
      files << item->data(0, listingmedia::kFileRole).toString();
  }
  return files;
}

// Matches the name column, not the full path, and ignores names that are not listed. The current
// row stays where it was.
void TListingMedia::SelectFiles(const QStringList &names) {
  ui->lvMedia->clearSelection();
  for (int i = 0; i < ui->lvMedia->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = ui->lvMedia->topLevelItem(i);
    item->setSelected(names.contains(item->text(0)));
  }
}

// Gives the one file that single-file actions work on. The current row counts only while it is
// selected, since a row can stay current after being deselected. With rows a, b and c, of which a
// and c are selected, current c gives c, while current b gives a, the first selected.
QString TListingMedia::selectedFile() const {
  QTreeWidgetItem *item = ui->lvMedia->currentItem();
  if (item && item->isSelected())
    return item->data(0, listingmedia::kFileRole).toString();
  const QStringList files = SelectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

// The old selection goes first, so a press on a blank cell leaves nothing selected. With 5
// thumbnails in 4 columns, row 1, column 2 gives index 6, past the last entry 4, and no file is
// picked.
void TListingMedia::thumbPressed(int row, int column) {
  ui->lvMedia->clearSelection();
  const int index = row * m_columns + column;
  // The thumbnail stands for its own item: the grid skips files that are not JPEGs, so the
  // item's place in the list can differ from the cell's.
  if (index >= 0 && index < m_thumbs.size()) {
    m_thumbs.at(index).second->setSelected(true);
    ui->lvMedia->setCurrentItem(m_thumbs.at(index).second);
  }
}

// Only listens: the event goes on to the base class, and the grid still handles its own selection
// and double clicks. The button is not checked, so a right press also picks the file before the
// context menu opens, and a double click finds its file already selected by the first press.
bool TListingMedia::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->dgMediaThumbs->viewport() && event->type() == QEvent::MouseButtonPress) {
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    const QModelIndex index = ui->dgMediaThumbs->indexAt(at);
    if (index.isValid())
      thumbPressed(index.row(), index.column());
  }
  return QWidget::eventFilter(watched, event);
}

// Qt already counts the widget as visible when this event arrives, so RefreshMediaList gets past
// its visibility test and picks up whatever changed while the page was hidden.
void TListingMedia::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  UpdateOpen2View();
  reportingDataErrors([&] { RefreshMediaList(); });
}

void TListingMedia::updateButtons() {
  const bool selected = !SelectedFiles().isEmpty();
  ui->bbEmailMedia->setEnabled(selected);
  ui->bbDeleteMedia->setEnabled(selected);
  // Down-sampling here takes the whole folder, so it asks for rows and not for a selection.
  ui->bbDownsample->setEnabled(ui->lvMedia->topLevelItemCount() > 0);
}

// Items that need a picture follow selectedFile, the same choice their handlers make, so the menu
// and the action agree on the file.
void TListingMedia::UpdateMediaMenu() {
  const QString file = selectedFile();
  const bool selected = !file.isEmpty();
  const bool picture = selected && ImageKind(file) != ikOther;
  m_convert->setEnabled(picture);
  // A submenu's entry in its parent menu is its menuAction, so the entry is set along with the
  // submenu itself.
  m_convert->menuAction()->setEnabled(picture);
  m_quick->setEnabled(picture);
  m_quick->menuAction()->setEnabled(picture);
  miAddExtraImages->setEnabled(picture);
  miDownSample->setEnabled(picture);
  miDelete->setEnabled(selected);
  miRename->setEnabled(selected);
  m_sendTo->setEnabled(selected);
  m_sendTo->menuAction()->setEnabled(selected);
  const QMimeData *clip = QApplication::clipboard()->mimeData();
  // Mirrors what PasteClick can handle: an image or a list of local files. The clipboard may offer
  // no data at all, hence the null test.
  miPaste->setEnabled(clip && (clip->hasImage() || !ClipboardLocalFiles(clip).isEmpty()));
  const QString other = listingmedia::sendMediaToDesc();
  miSendOther->setText(other.isEmpty() ? QStringLiteral("Other") : other);
  miSendOther->setEnabled(!other.isEmpty());
}

void TListingMedia::UpdateOpen2View() {
  const bool has = m_dm.Listings.isActive() && !m_dm.Listings.isEmpty() &&
                   m_dm.Listings.field(QStringLiteral("Open2ViewNumber")).asInteger() != 0;
  ui->aGetOpen2ViewPhotos->setEnabled(has);
  ui->bbGetOpen2View->setEnabled(has);
}

// An empty list starts no copying. PasteClick can arrive here with none left when nothing on the
// clipboard is an existing file.
void TListingMedia::copyInto(const QStringList &files, const QString &folder) {
  if (!files.isEmpty())
    CopyTheseFiles(files, folder);
}

void TListingMedia::WindowsExplorerClick() {
  const QString folder = ListingMediaDir(true);
  if (!folder.isEmpty() && !OpenUrl(QUrl::fromLocalFile(folder)))
    showMessage(QStringLiteral("Could not open ") + folder);
}

void TListingMedia::GetMediaClick(int tag) {
  const QString folder = ListingMediaDir(true);
  // Tested even though creation was asked for: the name is empty without a listing, and a folder
  // that still does not exist would leave the copy nowhere to go.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    showMessage(QStringLiteral("Could not find: ") + folder);
    return;
  }
  const QString start = tag == 1 ? listingmedia::mediaSourceFolder() : kivoIni().GetPicturesDir();
  Prompt prompt;
  prompt.kind = QStringLiteral("openFiles");
  prompt.buttons = OkCancel;
  prompt.filter = QStringLiteral("Pictures|*.bmp;*.jpg|All Files|*.*");
  // A missing start folder (no removable medium mounted) starts nowhere in particular.
  if (QFileInfo(start).isDir())
    prompt.value = start;
  const Answer chosen = dialogs().ask(prompt);
  if (chosen.button != Ok)
    return;
  copyInto(chosen.values, folder);
  RefreshMediaList();
}

void TListingMedia::EmailMediaClick() {
  const QStringList files = SelectedFiles();
  if (files.isEmpty())
    return;
  TEmailMetaData message;
  message.Subject = QStringLiteral("RE: ") + ref();
  message.Attachments = files;
  const TPermission *p = UserPermission();
  const QString sper = p ? p->SperCode.trimmed() : QString();
  // Without a permission record or a code, FromAddress is left as the message was constructed. The
  // two values fill the question marks in order, so the code is the linkcode and the fixed text
  // the status.
  if (!sper.isEmpty())
    message.FromAddress =
        db::OpenQueryField(QStringLiteral("SELECT email FROM contact WHERE linkcode = ? AND status = ?"),
                           QStringLiteral("KIVO"), {sper, QStringLiteral("SP")})
            .toString()
            .trimmed();
  m_handOvers.emailClient(message);
}

// Removes only the file selectedFile names, even with several selected, and shows that name in the
// question. The refresh runs after a failure too, so the list shows what is really on disk.
void TListingMedia::DeleteMediaClick() {
  const QString file = selectedFile();
  if (file.isEmpty())
    return;
  const QString name = QFileInfo(file).fileName();
  if (messageDlg(QStringLiteral("Delete %1").arg(name), MsgType::Confirmation, YesNo) != Yes)
    return;
  if (!QFile::remove(file))
    showMessage(QStringLiteral("Could not delete ") + name);
  RefreshMediaList();
}

void TListingMedia::RollingPictureShowClick() {
  const QString folder = ListingMediaDir(false);
  if (!folder.isEmpty() && QFileInfo(folder).isDir())
    m_handOvers.pictureShow(folder, QStringLiteral("RollingPictures"));
}

// Resizes each flagged JPEG in place, so the question comes before anything is touched and there
// is no way back to the old pictures. Cancel keeps the files already done and leaves the rest
// alone.
void TListingMedia::DownsampleClick() {
  if (ui->lvMedia->topLevelItemCount() == 0)
    return;
  if (messageDlg(QStringLiteral("This will reduce the resolution of all images in the multimedia Dir and will result "
                                "in a loss of quality, Continue?"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  int width = 0, height = 0;
  if (!m_handOvers.selectResolution(width, height))
    return;
  QStringList files;
  // The paths are gathered before the job starts because widgets may be used only on the GUI
  // thread, and the job runs on another.
  for (int i = 0; i < ui->lvMedia->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = ui->lvMedia->topLevelItem(i);
    if (item->data(1, Qt::UserRole).toBool())
      files << item->data(0, listingmedia::kFileRole).toString();
  }
  QStringList failed;
  // Files only: the pictures are resized on a worker thread, Cancel heard after the one in hand.
  runJob(pleaseWaitView(QStringLiteral("Resizing Images")), [&](ProgressSink &progress) {
    // The job borrows `files`, `failed` and the size by reference, so this relies on runJob
    // returning only once the job has ended.
    qint64 done = 0;
    progress.report(done, files.size());
    for (const QString &file : files) {
      // Writing a JPEG again costs quality even at the same size, so files already within the
      // limits are left as they are.
      if (MediaJpegLargerThan(file, {width, height})) {
        try {
          ConvJPGSpeicial(file, file, width, height, rfLanczos3, fmFitShrinkOnly, 0);
        } catch (const std::exception &) {
          // One bad file is noted and the others still get their turn; the names are shown
          // together once the job is over.
          failed << QFileInfo(file).fileName();
        }
      }
      // Skipped and failed files count as well, so an uncancelled run over 10 files ends at 10 of
      // 10.
      progress.report(++done, files.size());
      if (progress.cancelled())
        break;
    }
  });
  RefreshMediaList();
  if (!failed.isEmpty())
    showMessage(QStringLiteral("These images could not be resized: ") + failed.join(QStringLiteral(", ")));
}

// Handles the one selected file directly: no confirmation, no size test beforehand and no worker
// thread. An exception from the conversion leaves the method before the refresh and travels up to
// the reportingDataErrors call around the menu action.
void TListingMedia::DownSampleOneClick() {
  const QString file = selectedFile();
  if (file.isEmpty())
    return;
  int width = 0, height = 0;
  if (!m_handOvers.selectResolution(width, height))
    return;
  ConvJPGSpeicial(file, file, width, height, rfLanczos3, fmFitShrinkOnly, 0);
  RefreshMediaList();
}

// The column count is the whole zoom state. The pictures are decoded again because the cells take
// a new size with it.
void TListingMedia::ZoomOutClick() {
  m_columns = MediaZoomOut(m_columns);
  BuildMediaThumbnails();
}

void TListingMedia::ZoomInClick() {
  m_columns = MediaZoomIn(m_columns);
  BuildMediaThumbnails();
}

void TListingMedia::RenameClick() {
  const QString file = selectedFile();
  if (file.isEmpty())
    return;
  const QFileInfo info(file);
  // Offers the name without its last extension only: "front.view.jpg" is shown as "front.view".
  QString typed = info.completeBaseName();
  if (!inputQuery(QStringLiteral("Rename File"), QStringLiteral("Enter new file name"), typed))
    return;
  QString why;
  if (RenameMediaFile(info.absolutePath(), info.fileName(), typed, &why))
    showMessage(QStringLiteral("Success"));
  else
    showMessage(QStringLiteral("Failure: ") + why);
  // The selection is restored by full path, so a renamed file comes back unselected under its new
  // name.
  RefreshMediaList();
}

// Files win over an image when the clipboard offers both. In either branch the media folder is
// asked for only after the user has agreed, so cancelling does not create one.
void TListingMedia::PasteClick() {
  const QMimeData *clip = QApplication::clipboard()->mimeData();
  if (!clip)
    return;
  const QStringList files = ClipboardLocalFiles(clip);
  if (clip->hasImage() && files.isEmpty()) {
    QString typed = QStringLiteral("clipboard");
    if (!inputQuery(QStringLiteral("Paste Image from Clipboard"), QStringLiteral("Enter FileName:"), typed))
      return;
    const QString folder = ListingMediaDir(true);
    if (folder.isEmpty())
      return;
    QString problem;
    const QString target = MediaPasteTarget(folder, typed, &problem);
    // An empty target means the typed name could not be used, and `problem` then holds the text to
    // show.
    if (target.isEmpty()) {
      showMessage(problem);
      return;
    }
    SavePicture(QApplication::clipboard()->image(), target, SetJPGOpts());
    RefreshMediaList();
  } else if (!files.isEmpty()) {
    if (messageDlg(QStringLiteral("Copy %1 File(s) to the media directory").arg(files.size()), MsgType::Confirmation,
                   YesNo) != Yes)
      return;
    const QString folder = ListingMediaDir(true);
    if (folder.isEmpty())
      return;
    // Folders, and files that have gone since they were copied, are left out here; the count in
    // the question above still includes them.
    QStringList present;
    for (const QString &f : files)
      if (QFileInfo(f).isFile())
        present << f;
    copyInto(present, folder);
    RefreshMediaList();
  }
}

// Unlike the single-file actions this copies every selected file. The media folder itself does not
// change, so no refresh follows.
void TListingMedia::SendToClick(bool other) {
  const QStringList files = SelectedFiles();
  if (files.isEmpty())
    return;
  QString folder;
  if (other) {
    folder = listingmedia::sendMediaTo();
    if (folder.isEmpty())
      return;
    if (!QFileInfo(folder).isDir()) {
      showMessage(QStringLiteral("Could Not Find ") + folder);
      return;
    }
  } else {
    folder = RemovableMediaFolder();
  }
  if (messageDlg(QStringLiteral("copy %1 selected file(s) to %2").arg(files.size()).arg(folder), MsgType::Confirmation,
                 YesNo) != Yes)
    return;
  copyInto(files, folder);
}

void TListingMedia::AddExtraImagesClick() {
  const QString file = selectedFile();
  if (!file.isEmpty())
    m_handOvers.imageCombiner(file);
}

// Opens the Image Manager on the file, with the listing's reference as the picture's name.
// picturesChanged goes out only when it returns true, so closing it without a result leaves the
// other pages alone.
void TListingMedia::ConvertToPicClick(int n) {
  const QString file = selectedFile();
  if (file.isEmpty() || ref().isEmpty())
    return;
  const QString folder = PhotoFolder(kivoIni().GetPicturesDir(), n);
  // The Image Manager saves into the photo's folder: a listing's first picture 2..5 has none yet.
  if (!QDir().mkpath(folder)) {
    showMessage(QStringLiteral("Could not create ") + folder);
    return;
  }
  if (m_handOvers.imageManager(file, ref(), folder))
    Q_EMIT picturesChanged();
}

void TListingMedia::QuickConvertPic(int n) {
  const QString file = selectedFile();
  if (file.isEmpty())
    return;
  QString message;
  // The `kivo::` prefix is required: inside this method the bare name finds the member of the same
  // name, which takes only a picture number.
  const QuickConvertOutcome outcome =
      kivo::QuickConvertPic(file, kivoIni().GetPicturesDir(), ref(), n, ReadQuickConvertResolution(),
                            listingmedia::addWhiteBorders(), &message);
  if (outcome == QuickConvertOutcome::Failed) {
    showMessage(message);
    return;
  }
  // Only a written picture announces the change and puts the listing into editing. An outcome that
  // is neither Failed nor Written ends quietly, with no message.
  if (outcome == QuickConvertOutcome::Written) {
    Q_EMIT picturesChanged();
    m_dm.EditListing();
  }
}

// The order of the tests matters: pictures go to the built-in view, and any other file must pass
// MediaFileMayOpen before it reaches OpenUrl, which hands it to the system.
void TListingMedia::OpenSelected() {
  const QString file = selectedFile();
  if (file.isEmpty())
    return;
  if (listingmedia::isPictureFile(file)) {
    m_handOvers.showLargePhoto(file);
    return;
  }
  // Media folders are filled from cards, mail and downloads: a program or script there is never
  // run by a double click.
  if (!MediaFileMayOpen(file)) {
    showMessage(QStringLiteral("%1 is a program or script and is not opened from the media folder.")
                    .arg(QFileInfo(file).fileName()));
    return;
  }
  if (!OpenUrl(QUrl::fromLocalFile(file)))
    showMessage(QStringLiteral("Could not open ") + QFileInfo(file).fileName());
}

// Checks the listing and its number again instead of relying on the button, whose state was last
// set by UpdateOpen2View. A blank number and "0" both count as none.
void TListingMedia::GetOpen2ViewPhotos() {
  if (!m_dm.Listings.isActive() || m_dm.Listings.isEmpty())
    return;
  const QString number = m_dm.Listings.field(QStringLiteral("Open2ViewNumber")).asString().trimmed();
  if (number.isEmpty() || number == QLatin1String("0"))
    return;
  if (messageDlg(QStringLiteral("This will try to download photos from Open2View and put them into MultiMedia, "
                                "continue?"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  QString answer = QStringLiteral("16");
  if (!inputQuery(QStringLiteral("Get Open2View Photos"), QStringLiteral("How many photos do you want to try to get"),
                  answer))
    return;
  const int count = Open2ViewCount(answer);
  // Zero is the answer for text that is not a usable count, so nothing is downloaded and the typed
  // text is shown back.
  if (count == 0) {
    showMessage(QStringLiteral("'%1' is not a number of photos from 1 to 99").arg(answer));
    return;
  }
  const QString folder = ListingMediaDir(true);
  if (folder.isEmpty())
    return;
  const QString host = kivoIni().readString(QStringLiteral("Internet"), QStringLiteral("Open2ViewImageHost"),
                                            QStringLiteral("http://images.open2view.com"));
  QStringList sources, targets;
  Open2ViewDownloads(host, number, count, folder, sources, targets);
  m_handOvers.download(sources, targets);
  // Sent before the refresh because RefreshMediaList does nothing on a hidden page: whoever
  // handles the signal can bring the page to the front first.
  Q_EMIT showMediaPage();
  RefreshMediaList();
}

}  // namespace kivo

#include "moc_ListingMedia.cpp"
