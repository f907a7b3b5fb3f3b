// The "Map" page of Listing Enquiry.
#include "listings/ListingMap.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/core/DataSource.h"
#include "data/listings/ListingActions.h"
#include "data/listings/ListingMediaRules.h"
#include "data/listings/MapZoneRules.h"
#include "data/listings/MediaDir.h"
#include "db/Dataset.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "listings/MapZone.h"
#include "net/WebGetDownload.h"
#include "ui/DBPic.h"
#include "ui/ViewLarPhoto.h"
#include "ui/webget.h"

#include "ui_ListingMap.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>

namespace kivo {

namespace listingmap {

// A red pennant on a pole whose foot (the tip that marks the place) lies `tipIn` pixels in from
// the left and the bottom.
QImage flagPicture(int width, int height, int tipIn) {
  // A new QImage holds undefined pixels, so it is filled with transparency before painting;
  // otherwise garbage would show around the pennant.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // For a 16 by 22 picture with tipIn 5 the pole stands at x = 5 and its foot at y = 17; for 24 by
  // 34 with tipIn 9 the foot is at (9, 25).
  const int pole = tipIn;
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(pole, 1, pole, height - tipIn);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 20, 20));
  // The pennant takes the upper half of the picture: at 16 by 22 its corners are (6, 1), (15, 5)
  // and (6, 11).
  p.drawPolygon(QPolygon({QPoint(pole + 1, 1), QPoint(width - 1, height / 4), QPoint(pole + 1, height / 2)}));
  p.setBrush(Qt::black);
  p.drawEllipse(QPoint(pole, height - tipIn), 2, 2);
  return image;
}

}  // namespace listingmap

// The page is wired in order: the map picture and its field, the two flags, the menu and buttons,
// the hand-overs, and last the data source's signals. Work outside the page, such as downloads and
// viewers, goes through m_handOvers, while the flag and map name are read from and written to the
// property record.
TListingMap::TListingMap(db::Dataset &property, DataSource &propertySource, std::function<QString()> listingRef,
                         QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TListingMap>()),
      m_prop(property),
      m_propSource(propertySource),
      m_listingRef(std::move(listingRef)),
      m_geocoder(new GeocodeLookup(this)) {
  ui->setupUi(this);
  ui->Map->SetPicDir(kivoIni().GetPicturesDir());
  ui->Map->SetDataField(&m_propSource, QStringLiteral("Map"));
  bindField(ui->dbtMap, &m_propSource, QStringLiteral("Map"));
  ui->bbGoogleEarth->setDefaultAction(ui->aGoogleEarth);
  const MapServiceSettings hosts = ReadMapServiceSettings();
  ui->lblMapPublisher->setText(hosts.publisherHost);

  // The small flag rides over the page, outside the layout; the large one is drawn into saved maps.
  auto *flag = new QLabel(this);
  flag->setObjectName(QStringLiteral("HousePos"));
  flag->setPixmap(QPixmap::fromImage(listingmap::flagPicture(16, 22, 5)));
  flag->setFixedSize(16, 22);
  flag->setToolTip(ui->lMoveTheFlag->text());
  flag->setCursor(Qt::OpenHandCursor);
  // A label has no signals for dragging or clicking, so the flag, the map and the publisher's
  // label all report to eventFilter().
  flag->installEventFilter(this);
  m_housePos = flag;
  // The image is kept as a member because rendering and saving draw from it; the label below stays
  // hidden.
  m_largeFlag = listingmap::flagPicture(24, 34, 9);
  auto *large = new QLabel(this);
  large->setObjectName(QStringLiteral("iFlagLarge"));
  large->setPixmap(QPixmap::fromImage(m_largeFlag));
  large->setVisible(false);
  ui->Map->installEventFilter(this);
  ui->lblMapPublisher->installEventFilter(this);

  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("pmMap"));
  m_menu->addActions({ui->miResetFlag, ui->miUnlinkMap, ui->miViewMap, ui->miFixAspect, ui->miSendToMedia,
                      ui->miGetFromWeb, ui->miCopyMap, ui->miPasteMap});
  // The items are enabled just before the menu opens, since the clipboard and the picture files
  // can change without the page being told.
  connect(ui->Map, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    UpdateMapMenu();
    m_menu->popup(ui->Map->mapToGlobal(at));
  });
  // The wrapper puts every menu handler inside reportingDataErrors, so the handlers need no error
  // handling of their own for dataset calls.
  auto on = [this](QAction *action, void (TListingMap::*member)()) {
    connect(action, &QAction::triggered, this, [this, member] { reportingDataErrors([&] { (this->*member)(); }); });
  };
  on(ui->miResetFlag, &TListingMap::ResetFlagClick);
  on(ui->miUnlinkMap, &TListingMap::UnlinkMapClick);
  on(ui->miViewMap, &TListingMap::ViewMapClick);
  on(ui->miFixAspect, &TListingMap::FixAspectClick);
  on(ui->miSendToMedia, &TListingMap::SendToMediaClick);
  on(ui->miGetFromWeb, &TListingMap::GetFromWebClick);
  on(ui->miCopyMap, &TListingMap::CopyMapToClipboard);
  on(ui->miPasteMap, &TListingMap::PasteMapClick);
  on(ui->aGoogleEarth, &TListingMap::GoogleEarthExecute);
  auto click = [this](QAbstractButton *button, void (TListingMap::*member)()) {
    connect(button, &QAbstractButton::clicked, this,
            [this, member] { reportingDataErrors([&] { (this->*member)(); }); });
  };
  click(ui->bbLoadMapFromFile, &TListingMap::LoadMapFromFileClick);
  click(ui->bbGetAMap, &TListingMap::GetAMapClick);
  click(ui->bbGoogleMaps, &TListingMap::GoogleMapsClick);

  m_handOvers.showMapZone = [](const QString &target, const QString &caption, const QString &number,
                               const QString &street) { return ShowMapZone(target, caption, number, street); };
  m_handOvers.viewPicture = [](const QString &file) { ShowLargePhoto(file); };
  m_handOvers.download = [](const QString &source, const QString &target) {
    // One address is asked for, so the first result decides; an empty list counts as a failed
    // download.
    const QList<WebGetResult> r = WebGetFiles({source}, {target}, false);
    return !r.isEmpty() && r.first().ok;
  };
  // A function that does nothing, so SendToMediaClick() can call it without a test.
  m_handOvers.refreshMedia = [] {};
  // findExecutable() gives an empty string when the program is not on the search path, which is
  // what GoogleEarthExecute() tests.
  m_handOvers.googleEarthProgram = [] { return QStandardPaths::findExecutable(QStringLiteral("google-earth-pro")); };

  // Either signal can mean another record or other values, so both place the flag again.
  connect(&m_propSource, &DataSource::recordChanged, this, [this] { DrawMap(); });
  connect(&m_propSource, &DataSource::dataSetChanged, this, [this] { DrawMap(); });
}

TListingMap::~TListingMap() = default;

// A closed dataset, an empty one and a blank field all give an empty name, so callers have a
// single "no map" case to test.
QString TListingMap::mapName() const {
  if (!m_prop.isActive() || m_prop.isEmpty())
    return QString();
  return m_prop.field(QStringLiteral("Map")).asString().trimmed();
}

// Callers take an empty path to mean there is no picture to work on. That differs from mapName(),
// which can name a map whose file is gone.
QString TListingMap::mapFile() const {
  const QString name = mapName();
  return name.isEmpty() ? QString() : CheckForPic(name, 1, npNone);
}

// PosX alone decides whether a place is marked; the methods here set or clear PosX and PosY
// together. The optional keeps "not marked" apart from a real position of 0.
std::optional<FlagPosition> TListingMap::FlagPos() const {
  if (!m_prop.isActive() || m_prop.isEmpty())
    return std::nullopt;
  db::Field x = m_prop.field(QStringLiteral("PosX"));
  db::Field y = m_prop.field(QStringLiteral("PosY"));
  if (x.isNull())
    return std::nullopt;
  return FlagPosition{x.asInteger(), y.asInteger()};
}

// Without a map or a position the flag is parked. The false matters: this runs on every resize and
// record change, and must not put the record into edit or clear its position.
void TListingMap::DrawMap() {
  const std::optional<FlagPosition> pos = FlagPos();
  if (mapName().isEmpty() || !pos) {
    ResetFlagPosition(false);
    return;
  }
  m_housePos->move(SmallFlagTopLeft(*pos, ui->Map->geometry(), m_housePos->height()));
  m_housePos->raise();
}

// True means the fields may be written now. A record already in edit or insert is left as it is,
// so changes pending there are kept.
bool TListingMap::editProperty() {
  if (!m_prop.isActive())
    return false;
  if (m_prop.state() == db::DatasetState::Edit || m_prop.state() == db::DatasetState::Insert)
    return true;
  return m_prop.edit();
}

// The parked flag stands directly on top of the label: with the label's top at y = 200 and a flag
// 22 high, it goes to y = 178. mapTo() converts to page coordinates, as the label may lie in a
// nested container. With clear set the position is emptied too, but not posted.
void TListingMap::ResetFlagPosition(bool clear) {
  const QRect label = ui->lMoveTheFlag->geometry();
  const QPoint parked = ui->lMoveTheFlag->parentWidget()->mapTo(this, label.topLeft());
  m_housePos->move(parked.x(), parked.y() - m_housePos->height());
  m_housePos->raise();
  if (clear && m_prop.isActive() && !m_prop.isEmpty() && editProperty()) {
    m_prop.field(QStringLiteral("PosY")).clear();
    m_prop.field(QStringLiteral("PosX")).clear();
  }
}

// The point is in the map's own coordinates. The stored position is worked out from it and the
// map's size, while the label is placed from the same point and the map's geometry on the page.
void TListingMap::MapDragDrop(QPoint at) {
  if (!m_prop.isActive() || m_prop.isEmpty() || !editProperty())
    return;
  const FlagPosition pos = FlagPositionFromDrop(at, ui->Map->size());
  m_prop.field(QStringLiteral("PosX")).setAsInteger(pos.posX);
  m_prop.field(QStringLiteral("PosY")).setAsInteger(pos.posY);
  m_housePos->move(SmallFlagTopLeftAtDrop(at, ui->Map->geometry(), m_housePos->height()));
  m_housePos->raise();
  // Unlike a reset, a drop is posted at once, together with any other changes pending in the
  // record.
  m_prop.post();
}

// The kivo:: prefix is needed: inside the class the plain name finds this member and hides the
// free function that does the drawing.
bool TListingMap::RenderMapWithFlag(QImage &rendered) const {
  return kivo::RenderMapWithFlag(mapName(), FlagPos(), m_largeFlag, rendered);
}

void TListingMap::SaveMapWithFlag(const QString &file) {
  kivo::SaveMapWithFlag(mapName(), FlagPos(), m_largeFlag, file);
}

// The clipboard is replaced only after the map has been rendered, so a failure leaves its content
// alone.
void TListingMap::CopyMapToClipboard() {
  QImage rendered;
  if (RenderMapWithFlag(rendered))
    QApplication::clipboard()->setImage(rendered);
}

// The items that read the picture depend on its file, not just on a name in the record. Reset,
// unlink and fetching from the web stay available without one.
void TListingMap::UpdateMapMenu() {
  const bool exists = !mapFile().isEmpty();
  ui->miCopyMap->setEnabled(exists);
  ui->miViewMap->setEnabled(exists);
  ui->miFixAspect->setEnabled(exists);
  ui->miSendToMedia->setEnabled(exists);
  const QMimeData *clip = QApplication::clipboard()->mimeData();
  ui->miPasteMap->setEnabled(clip && clip->hasImage());
}

void TListingMap::repaintMap() {
  ui->Map->update();
  DrawMap();
}

// With post false the record stays in edit with the new name, for the user to post or cancel. If
// the record cannot be edited, nothing changes, not even the display.
void TListingMap::setMapName(const QString &name, bool post) {
  if (!editProperty())
    return;
  m_prop.field(QStringLiteral("Map")).setValue(name);
  if (post)
    m_prop.post();
  repaintMap();
}

void TListingMap::ResetFlagClick() { ResetFlagPosition(true); }

// The position belongs to the picture being unlinked; left behind, it would put the flag on the
// next map linked. Both changes stay unposted.
void TListingMap::UnlinkMapClick() {
  ResetFlagPosition(true);
  if (m_prop.isActive() && !m_prop.isEmpty() && editProperty())
    m_prop.field(QStringLiteral("Map")).clear();
  repaintMap();
}

void TListingMap::ViewMapClick() {
  const QString file = mapFile();
  if (!file.isEmpty())
    m_handOvers.viewPicture(file);
}

// The picture changes under the same name, so a repaint is enough and the record is not touched.
void TListingMap::FixAspectClick() {
  const QString file = mapFile();
  if (!file.isEmpty() && AskFixAspect(file))
    ui->Map->update();
}

void TListingMap::SendToMediaClick() {
  const QString ref = m_listingRef ? m_listingRef() : QString();
  if (ref.trimmed().isEmpty() || mapFile().isEmpty())
    return;
  // When the folder cannot be had, the user is told only if GetMediaDir() gave a reason; otherwise
  // the send ends silently.
  QString problem;
  const QString folder = GetMediaDir(ref, true, &problem);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    if (!problem.isEmpty())
      messageDlg(problem, MsgType::Warning, Ok);
    return;
  }
  // The file name is fixed, so sending again writes to the same file in the listing's media
  // folder.
  SaveMapWithFlag(CheckAppendBackSlash(folder) + QStringLiteral("map.bmp"));
  m_handOvers.refreshMedia();
}

void TListingMap::GetFromWebClick() {
  QString url;
  // Text on the clipboard only fills in the prompt; the user can change it or cancel.
  const QMimeData *clip = QApplication::clipboard()->mimeData();
  if (clip && clip->hasText())
    url = clip->text().trimmed();
  if (inputQuery(QStringLiteral("Get From Web"), QStringLiteral("Enter URL"), url)) {
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
      messageDlg(QStringLiteral("Only http and https addresses can be fetched."), MsgType::Warning, Ok);
    } else {
      const QString name = NewPictureName(QStringLiteral("MAP"));
      const QString root = PicturesRoot();
      // The name and the folder are tested before the download, and the record is given the name
      // only after the download succeeds, so a failed fetch leaves the present map linked.
      if (!name.isEmpty() && !root.isEmpty() &&
          m_handOvers.download(address.toString(), root + name + QStringLiteral(".jpg")))
        setMapName(name, true);
    }
  }
  repaintMap();
}

void TListingMap::PasteMapClick() {
  // Pasting never replaces a linked map; the user has to unlink it first, which also clears the
  // flag's position.
  if (!mapName().isEmpty()) {
    messageDlg(QStringLiteral("A map already exists, unlink it first"), MsgType::Warning, Ok);
    return;
  }
  const QImage clip = QApplication::clipboard()->image();
  const QString root = PicturesRoot();
  if (clip.isNull() || root.isEmpty())
    return;
  const QString name = NewPictureName(QStringLiteral("MAP"));
  if (name.isEmpty())
    return;
  // JPEG has no transparency, so the picture is brought to a plain RGB format before it is padded
  // and saved.
  QImage picture = clip.convertToFormat(QImage::Format_RGB32);
  if (WebGetBordersWanted()) {
    QImage padded;
    // The borders are white and aim at a 4:3 shape, so a 400 by 400 picture is padded rather than
    // cropped.
    AdjustAspect(picture, padded, Qt::white, 0.1, 4.0 / 3.0);
    picture = padded;
  }
  // The file is written first, so the record does not point at a picture still to be saved.
  SavePicture(picture, root + name + QStringLiteral(".jpg"), SetJPGOpts());
  setMapName(name, true);
}

void TListingMap::LoadMapFromFileClick() {
  const QString root = PicturesRoot();
  QString file = root;
  if (!openFileName(QStringLiteral("Load Map From File"), QStringLiteral("Maps (Map*.bmp Map*.jpg)"), file))
    return;
  // The map is found again by name in the pictures folder, so only a file lying there can be one,
  // and its name must fit the 8-character field.
  const QFileInfo info(file);
  // completeBaseName() drops only the last suffix: "Map12.jpg" gives "MAP12", while
  // "Map12.old.jpg" gives "MAP12.OLD", which at 9 characters is refused below.
  const QString name = info.completeBaseName().toUpper();
  // Both paths are made absolute and cleaned, so a trailing slash or a "." part does not make the
  // same folder look different. A file in a subfolder is refused.
  if (root.isEmpty() || !info.exists() ||
      QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(root).absoluteFilePath())) {
    messageDlg(QStringLiteral("A map must be a file in the pictures folder ") + root, MsgType::Warning, Ok);
    return;
  }
  if (name.size() > 8 || !IsSafePictureName(name)) {
    messageDlg(QStringLiteral("A map's name can be at most 8 characters: ") + info.fileName(), MsgType::Warning, Ok);
    return;
  }
  setMapName(name, true);
}

void TListingMap::GetAMapClick() {
  if (!m_prop.isActive() || m_prop.isEmpty())
    return;
  // The target is chosen before the map window opens, and the record takes its base name only when
  // the window reports success; a cancelled search changes nothing.
  const QString target = NewMapZoneTarget();
  if (target.isEmpty())
    return;
  if (m_handOvers.showMapZone(
          target, QStringLiteral("Finding Map For: ") + m_prop.field(QStringLiteral("Address")).asString(),
          m_prop.field(QStringLiteral("St_No")).asString(), m_prop.field(QStringLiteral("Street")).asString())) {
    // Left unposted: the user posts with the listing.
    setMapName(QFileInfo(target).completeBaseName(), false);
  }
}

void TListingMap::GoogleMapsClick() {
  if (!m_prop.isActive() || m_prop.isEmpty())
    return;
  const QUrl url(WebMapSearchUrl(ReadMapServiceSettings(), m_prop.field(QStringLiteral("Address")).asString()));
  if (!url.isValid()) {
    showMessage(QStringLiteral("The web map service's address is not valid: %1").arg(url.toString()));
    return;
  }
  if (!OpenUrl(url))
    showMessage(QStringLiteral("Could not open %1: no web browser on this desktop opens it.").arg(url.toString()));
}

void TListingMap::MapPublisherClick() {
  const QString host = ui->lblMapPublisher->text().trimmed();
  if (!host.isEmpty())
    OpenUrl(QUrl(QStringLiteral("http://") + host));
}

// Both questions come before any effect: refusing either one leaves the clipboard alone and sends
// no request.
void TListingMap::GoogleEarthExecute() {
  if (!m_prop.isActive() || m_prop.isEmpty())
    return;
  const MapServiceSettings settings = ReadMapServiceSettings();
  // The question is asked only when the program is not found, and "Yes" goes on regardless, since
  // the file is finally handed over by OpenUrl().
  if (m_handOvers.googleEarthProgram().isEmpty() &&
      messageDlg(QStringLiteral("Google Earth could not be found on this computer (the program google-earth-pro).\n"
                                "It can be obtained from ") +
                     settings.earthDownload + QStringLiteral("\n\nDo you want to try to load anyway?"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  if (messageDlg(QStringLiteral("Warning: To use this facility commercially you need a Google Earth Pro License - "
                                "proceed?"),
                 MsgType::Warning, OkCancel) != Ok)
    return;
  const QString address = GoogleEarthAddressText(m_prop.field(QStringLiteral("Address")).asString());
  // The address shown and copied never carries the service's key.
  QApplication::clipboard()->setText(GeocodeRequestUrl(settings, address, false));
  // A range of 0 to 0 shows a busy bar, as the length of the lookup is unknown. The dialog appears
  // only after half a second, so a quick answer shows none.
  QProgressDialog waiting(QStringLiteral("Looking up ") + address, QStringLiteral("Cancel"), 0, 0, this);
  waiting.setObjectName(QStringLiteral("pdGeocode"));
  waiting.setWindowTitle(QStringLiteral("Show on Google Earth"));
  waiting.setMinimumDuration(500);
  connect(&waiting, &QProgressDialog::canceled, m_geocoder, &GeocodeLookup::cancel);
  QString problem;
  const std::optional<GeocodeResult> where = m_geocoder->run(GeocodeRequestUrl(settings, address, true), &problem);
  // The waiting dialog is closed before a message can appear, so that the two do not overlap.
  waiting.reset();
  if (!where) {
    messageDlg(problem, MsgType::Warning, Ok);
    return;
  }
  const QString kml = ListingKmlFileName();
  const QString ref = m_listingRef ? m_listingRef() : QString();
  if (!WriteListingKml(kml, ref, *where, address)) {
    messageDlg(QStringLiteral("Could not write ") + kml, MsgType::Warning, Ok);
    return;
  }
  OpenUrl(QUrl::fromLocalFile(kml));
}

// The flag starts the drag, the map takes the drop and the publisher's label takes the click.
// Returning true keeps an event from the watched widget; the rest go on to the base class.
bool TListingMap::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_housePos) {
    if (event->type() == QEvent::MouseButtonPress) {
      // The point of the press is kept so that a drag starts only after the mouse has moved the
      // desktop's drag distance; a slight tremble while clicking does not move the flag.
      m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) &&
               (static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressAt).manhattanLength() >=
                   QApplication::startDragDistance()) {
      // The flag is the source of the drag, which lets the map tell it from another page's flag.
      // Qt deletes the QDrag itself.
      auto *drag = new QDrag(m_housePos);
      drag->setMimeData(NewMapFlagMimeData());
      drag->setPixmap(static_cast<QLabel *>(m_housePos)->pixmap());
      // The drop point is the flag's tip.
      drag->setHotSpot(QPoint(5, m_housePos->height() - 5));
      drag->exec(Qt::MoveAction);
      return true;
    }
  } else if (watched == ui->Map) {
    switch (event->type()) {
    // Entering and moving must be accepted too, or Qt would not deliver the drop. All three event
    // classes derive from QDropEvent, so one cast serves them.
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      // Only this page's flag is moved by a drop: a file from a file manager, text or another
      // page's flag is refused.
      auto *drag = static_cast<QDropEvent *>(event);
      if (!IsMapFlagDrag(drag->mimeData(), drag->source(), m_housePos)) {
        drag->ignore();
        return true;
      }
      drag->acceptProposedAction();
      // Only the drop itself changes the record; entering and moving merely answer whether a drop
      // is welcome.
      if (event->type() == QEvent::Drop)
        reportingDataErrors([&] { MapDragDrop(drag->position().toPoint()); });
      return true;
    }
    case QEvent::Resize:
    // The break lets the event go on, so the map still handles its own resize or move after the
    // flag has been placed.
    case QEvent::Move: DrawMap(); break;
    default: break;
    }
  } else if (watched == ui->lblMapPublisher && event->type() == QEvent::MouseButtonRelease) {
    MapPublisherClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The flag is outside the layout, so nothing else moves it when the page changes size.
void TListingMap::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  DrawMap();
}

// The layout may not have given the map its final geometry before the page is shown, so a flag
// placed earlier is placed again.
void TListingMap::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  DrawMap();
}

}  // namespace kivo

#include "moc_ListingMap.cpp"
