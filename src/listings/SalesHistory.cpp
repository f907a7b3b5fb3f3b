// The sales history form: bindings to the module's sale and its property, the navigators, the
// Gallery's tick and the past listing.
#include "listings/SalesHistory.h"

#include "data/core/DataSource.h"
#include "data/listings/GalleryDS.h"
#include "data/listings/GalleryRules.h"
#include "data/listings/KivoStdListDataSet.h"
#include "listings/Gallery.h"
#include "listings/MapZone.h"
#include "listings/SaleLookup.h"
#include "listings/listenq.h"
#include "services/ListingScreens.h"
#include "ui/DBPic.h"
#include "ui/DataBindings.h"
#include "ui/DateSelector2.h"
#include "ui/ViewLarPhoto.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "data/listings/MediaDir.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"

#include "ui_SalesHistory.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace SalesHistoryForm {

// Shows one sale with its property, photos and map, and lets the user edit, step through and tick
// sales. SetListData attaches a list module to two data sources, one for the sale and one for its
// property, and the bound controls follow them. Each move ends in saleMoved, which works out again
// which buttons apply. Photo and map commands change a record only in its edit state; the Post
// button, a step or closing the form saves it. A single form is kept in the function-local pointer
// here, which becomes null when the form is deleted.
QPointer<TSalesHistory> &instance() {
  static QPointer<TSalesHistory> form;
  return form;
}

// Wraps the work of buttons, menus and shortcuts, so that an exception becomes a message and does
// not pass through Qt's signal dispatch.
template <class Work>
void salesHistorySlot(Work &&work) {
  try {
    work();
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

// Insert counts as well as Edit: a new row still being filled in must be posted like a changed
// one, and must not be asked for edit() again.
bool editing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace SalesHistoryForm

using namespace SalesHistoryForm;

TSalesHistory::TSalesHistory(QWidget *parent) : TStdForm(parent), ui(new Ui::TSalesHistory) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("SalesHistory"));
  // Both sources start without a dataset; SetListData supplies them later, so the handlers below
  // have to cope with a null dataSet().
  m_sales = new DataSource(nullptr, this);
  m_sales->setObjectName(QStringLiteral("dsSales"));
  // A sale is started with New: typing while no sale is shown makes none.
  m_sales->setStartsFirstRow(false);
  m_prop = new DataSource(nullptr, this);
  m_prop->setObjectName(QStringLiteral("dsSalesProp"));
  // Photo 1 in the pictures folder, photos 2 to 5 of the same name in its "Pic2" to "Pic5", the
  // map of the property in the pictures folder.
  const QString picturesDir = kivoIni().GetPicturesDir();
  for (int n = 1; n <= 5; ++n) {
    auto *pic = new TDBPic(n == 1 ? ui->PhotoFrame : ui->ExtraPhotoFrame);
    pic->setObjectName(QStringLiteral("DBPic%1").arg(n));
    pic->setToolTip(QStringLiteral("Right Click on Photo for Operations"));
    pic->SetPicDir(n == 1 ? picturesDir : FolderWithSlash(picturesDir) + QStringLiteral("Pic%1").arg(n));
    (n == 1 ? ui->PhotoFrame : ui->ExtraPhotoFrame)->layout()->addWidget(pic);
    pic->installEventFilter(this);
    m_pics[n - 1] = pic;
  }
  m_pic = m_pics[0];
  m_map = new TDBPic(ui->MapFrame);
  m_map->setObjectName(QStringLiteral("dbpMap"));
  m_map->setToolTip(QStringLiteral("Right Click on Photo for Operations"));
  m_map->SetPicDir(picturesDir);
  ui->MapFrame->layout()->addWidget(m_map);
  m_map->installEventFilter(this);

  m_photoMenu = new QMenu(this);
  m_photoMenu->setObjectName(QStringLiteral("pmPicture"));
  // The object names matter: PreparePhotoMenu and PrepareMapMenu find the actions by them and use
  // the result without a null check, so a renamed item must be renamed there too.
  const auto menuItem = [this](QMenu *menu, const char *name, const QString &caption, auto &&work) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, [work] { salesHistorySlot(work); });
    return a;
  };
  menuItem(m_photoMenu, "miEdit", QStringLiteral("Edit"), [this] { EditMainPhoto(); });
  menuItem(m_photoMenu, "miDeletePhoto", QStringLiteral("Delete Photo"), [this] { DeletePhoto(); });
  m_photoMenu->addSeparator();
  menuItem(m_photoMenu, "miCopy", QStringLiteral("Copy (to Clipboard)"), [this] { CopyPhoto(); });
  menuItem(m_photoMenu, "miPaste", QStringLiteral("Paste (from Clipboard)"), [this] { PastePhoto(); });
  m_mapMenu = new QMenu(this);
  m_mapMenu->setObjectName(QStringLiteral("pmMap"));
  m_mapMenu->setToolTipsVisible(true);
  menuItem(m_mapMenu, "miUnlinkMap", QStringLiteral("Unlink Map"), [this] { UnlinkMap(); });
  menuItem(m_mapMenu, "miGetMap", QStringLiteral("Get Map"), [this] { GetMap(); });
  // GetMap opens the map screen through this member, so assigning another function replaces the
  // screen without touching GetMap.
  showMapZone = [](const QString &target, const QString &caption, const QString &number, const QString &street) {
    return ShowMapZone(target, caption, number, street);
  };
  // A tip "Prior|Go to the sale before" becomes two lines, split at the first bar only; tips
  // without a bar stay as they are. It runs after the photos are made, so their tips are covered
  // too.
  for (QWidget *w : findChildren<QWidget *>()) {
    const QString tip = w->toolTip();
    if (const qsizetype bar = tip.indexOf(QLatin1Char('|')); bar >= 0)
      w->setToolTip(tip.left(bar) + QLatin1Char('\n') + tip.mid(bar + 1));
  }

  // All five photos are bound to the sale's one Picture name and differ only in the folder they
  // look in. The address and the map belong to the property, so editing them puts the other
  // dataset into edit.
  const struct {
    QWidget *widget;
    DataSource *source;
    const char *field;
  } bindings[] = {
      {ui->dbeStNo, m_prop, "St_No"},         {ui->dbeStreet, m_prop, "Street"},
      {ui->dbeSuburb, m_prop, "Suburb"},      {ui->dbeDistrict, m_prop, "District"},
      {ui->dbeSaleDate, m_sales, "SaleDate"}, {ui->dbeSalePrice, m_sales, "SalePrice"},
      {ui->dbeListDate, m_sales, "ListDate"}, {ui->dbeListPrice, m_sales, "ListPrice"},
      {ui->dbeBedrooms, m_sales, "Beds"},     {ui->dbeListingReference, m_sales, "Ref"},
      {ui->dbcCategory, m_sales, "Category"}, {ui->dbeCMAComment, m_sales, "CMAComment"},
      {ui->dbeSoldBy, m_sales, "SoldBy"},     {ui->dbeListBy, m_sales, "ListBy"},
      {ui->dbePicture, m_sales, "Picture"},   {ui->dbePropPicture, m_prop, "Picture"},
      {m_pics[0], m_sales, "Picture"},        {m_pics[1], m_sales, "Picture"},
      {m_pics[2], m_sales, "Picture"},        {m_pics[3], m_sales, "Picture"},
      {m_pics[4], m_sales, "Picture"},        {m_map, m_prop, "Map"},
  };
  for (const auto &b : bindings)
    bindField(b.widget, b.source, QLatin1String(b.field));
  m_sales->addUpdater(this, [this] { saleMoved(); });

  const auto on = [this](QAbstractButton *b, auto &&work) {
    connect(b, &QAbstractButton::clicked, this, [work] { salesHistorySlot(work); });
  };
  auto *prior = new QAction(QStringLiteral("Prior Sale"), this);
  prior->setObjectName(QStringLiteral("aPriorSale"));
  prior->setShortcut(QKeySequence(Qt::Key_PageUp));
  connect(prior, &QAction::triggered, this, [this] { salesHistorySlot([&] { step(false); }); });
  auto *next = new QAction(QStringLiteral("Next Sale"), this);
  next->setObjectName(QStringLiteral("aNextSale"));
  next->setShortcut(QKeySequence(Qt::Key_PageDown));
  connect(next, &QAction::triggered, this, [this] { salesHistorySlot([&] { step(true); }); });
  // The two actions sit in no menu, and a shortcut works only once its action is attached to a
  // widget; without this Page Up and Page Down would do nothing.
  addAction(prior);
  addAction(next);
  on(ui->DBNavigator2Prior, [this] { step(false); });
  on(ui->DBNavigator2Next, [this] { step(true); });
  on(ui->DBNavigator1Edit, [this] {
    if (db::Dataset *s = m_sales->dataSet())
      s->edit();
  });
  on(ui->DBNavigator1Post, [this] {
    if (db::Dataset *s = m_sales->dataSet(); s && editing(*s))
      s->post();
  });
  on(ui->DBNavigator1Cancel, [this] {
    if (db::Dataset *s = m_sales->dataSet())
      s->cancel();
  });
  on(ui->DBNavigator1New, [this] {
    if (db::Dataset *s = m_sales->dataSet())
      s->append();
  });
  // The question comes last in the condition, so an empty list deletes nothing and asks nothing.
  on(ui->DBNavigator1Delete, [this] {
    if (db::Dataset *s = m_sales->dataSet(); s && !s->isEmpty() && confirm(QStringLiteral("Delete Sale?")))
      s->deleteRecord();
  });
  // Each button is named for the state it shows, so a click asks for the opposite: TickNo sets the
  // tick and TickYes removes it.
  on(ui->TickNo, [this] { setGalleryTick(true); });
  on(ui->TickYes, [this] { setGalleryTick(false); });
  on(ui->sbShowListing, [this] { showListing(); });
  on(ui->sbLookupSale, [this] {
    if (m_listData)
      ShowLookupSale(&m_listData->sales, this);
  });
  on(ui->bbIMan, [this] { EditMainPhoto(); });
  on(ui->sbSaleDate, [this] { dbSelectDatePopup2(m_sales->dataSet(), QStringLiteral("SaleDate"), ui->dbeSaleDate); });
  on(ui->sbListDate, [this] { dbSelectDatePopup2(m_sales->dataSet(), QStringLiteral("ListDate"), ui->dbeListDate); });
  m_rollingPics = new QAction(QStringLiteral("Rolling Pictures"), this);
  m_rollingPics->setObjectName(QStringLiteral("aShowRollingPics"));
  connect(m_rollingPics, &QAction::triggered, this, [this] { salesHistorySlot([&] { ShowRollingPics(); }); });
  addAction(m_rollingPics);
  on(ui->sbRollingPictureShow, [this] { m_rollingPics->trigger(); });
  on(ui->bbClose, [this] { close(); });
}

TSalesHistory::~TSalesHistory() = default;

// Closing saves first. If a post throws or answers false, saved stays false and the form remains
// open with the edit still in it. A source that is closed or not being edited is passed over, so a
// form that was only looked at closes at once.
void TSalesHistory::done(int result) {
  bool saved = false;
  salesHistorySlot([&] {
    // The sale's post writes its property with it; a property edited alone is posted after.
    for (DataSource *source : {m_sales, m_prop}) {
      db::Dataset *ds = source->dataSet();
      if (ds && ds->isActive() && editing(*ds) && !ds->post())
        return;
    }
    saved = true;
  });
  if (saved)
    TStdForm::done(result);
}

// The module is recognised by its object name alone, and NavigatorDataset casts on the strength of
// it: only a T__dmGallery may carry this name.
bool TSalesHistory::OnGallery() const { return m_listData && m_listData->objectName() == QLatin1String("__dmGallery"); }

// A null module detaches both sources. m_listData is set first because OnGallery, used below and
// in saleMoved, reads it.
void TSalesHistory::SetListData(TKivoStdListData *module) {
  m_listData = module;
  m_sales->setDataSet(module ? &module->sales : nullptr);
  m_prop->setDataSet(module ? &module->propSales : nullptr);
  ui->DBNavigator1New->setVisible(!OnGallery());
  // A sale can be looked up only where the sales follow nothing else (the Gallery's follow its
  // list, which the look-up would not move).
  ui->sbLookupSale->setEnabled(module && !module->sales.master());
  saleMoved();
}

// On the Gallery the list's own query is moved and the sales follow it; elsewhere the sales
// dataset is moved directly.
db::Dataset *TSalesHistory::NavigatorDataset() const {
  if (!m_listData)
    return nullptr;
  if (OnGallery())
    return &static_cast<T__dmGallery *>(m_listData)->SalesQuery;
  return &m_listData->sales;
}

void TSalesHistory::step(bool forward) {
  db::Dataset *ds = NavigatorDataset();
  if (!ds || !ds->isActive())
    return;
  // The dataset that moves is not always the one being edited: on the Gallery the list's query
  // steps while the open edit is in the sales. So the sale is posted before either of them moves.
  if (db::Dataset *s = m_sales->dataSet(); s && editing(*s))
    s->post();
  forward ? ds->next() : ds->prior();
  saleMoved();
}

// Works out again all that depends on the current sale: the listing button, the rolling pictures
// and the Gallery tick. With no module, a closed dataset or no rows, has is false, the shown code
// is an invalid QVariant and the listing and picture buttons go grey.
void TSalesHistory::saleMoved() {
  db::Dataset *s = m_sales->dataSet();
  const bool has = s && s->isActive() && !s->isEmpty();
  const QVariant code = has ? s->field(QStringLiteral("Code")).value() : QVariant();
  m_shownCode = code;
  const QString ref = has ? s->field(QStringLiteral("Ref")).asString().trimmed() : QString();
  bool listed = false;
  // A blank Ref, or REINZ in upper or lower case, is taken to have no listing, so the table is not
  // even opened.
  if (!ref.isEmpty() && ref.compare(QLatin1String("REINZ"), Qt::CaseInsensitive) != 0) {
    db::Table listings(QStringLiteral("LISTINGS"));
    listings.setIndexName(QStringLiteral("Ref_Order"));
    // A failure here only greys the button. This runs at each move, so a message would come up
    // again and again while the user steps through the sales.
    try {
      listings.open();
      listed = listings.locate(QStringLiteral("Ref"), ref);
    } catch (const std::exception &) {
      listed = false;
    }
  }
  ui->sbShowListing->setEnabled(listed);
  const bool media = !SaleMediaFolder().isEmpty();
  m_rollingPics->setEnabled(media);
  ui->sbRollingPictureShow->setEnabled(media);
  updateTick();
}

// Answers a folder only when it exists on disk. The empty string covers each other case, and
// saleMoved and ShowRollingPics test for just that.
QString TSalesHistory::SaleMediaFolder() const {
  db::Dataset *s = m_sales->dataSet();
  if (!s || !s->isActive() || s->isEmpty())
    return {};
  const QString ref = s->field(QStringLiteral("Ref")).asString().trimmed();
  if (ref.isEmpty())
    return {};
  // A Ref that cannot name a folder (or a media root not set) simply has no pictures to show.
  const QString folder = GetMediaDir(ref, false);
  return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void TSalesHistory::ShowRollingPics() {
  // Looked up again at the click, since the folder may have gone after saleMoved enabled the
  // button.
  const QString folder = SaleMediaFolder();
  if (!folder.isEmpty())
    listingScreens().PictureShowFromDirectory(folder, QStringLiteral("RollingPictures"));
}

void TSalesHistory::updateTick() {
  TListingList *gallery = OnGallery() ? ListingList() : nullptr;
  ui->TickNo->setVisible(gallery != nullptr);
  db::Dataset *s = m_sales->dataSet();
  // The tests run left to right, so the Code is read only on the Gallery with a row present. The
  // Code is read as a float and rounded: 1233.9999 gives 1234, where plain truncation would look
  // up sale 1233.
  const bool ticked = gallery && s && s->isActive() && !s->isEmpty() &&
                      gallery->IsTicked(1, int(std::llround(s->field(QStringLiteral("Code")).asFloat())));
  ui->TickYes->setVisible(ticked);
  ui->TickNo->setEnabled(!ticked);
}

// Changes the Gallery's list of ticks, not the sale, so nothing needs an edit or a post. The Code
// is rounded just as in updateTick, so both address the same entry.
void TSalesHistory::setGalleryTick(bool ticked) {
  TListingList *gallery = OnGallery() ? ListingList() : nullptr;
  db::Dataset *s = m_sales->dataSet();
  if (!gallery || !s || !s->isActive() || s->isEmpty())
    return;
  gallery->SetTicked(1, int(std::llround(s->field(QStringLiteral("Code")).asFloat())), ticked);
  updateTick();
}

void TSalesHistory::showListing() {
  // Taken from the box and not from the dataset, so the Ref opened is the one the user sees.
  const QString ref = ui->dbeListingReference->text().trimmed();
  if (!ref.isEmpty())
    ShowListingByRef(ref);
}

QString TSalesHistory::NewSalePictureName() const {
  db::Dataset *s = m_sales->dataSet();
  if (!s || !s->isActive() || s->isEmpty())
    return kivo::NewSalePictureName(QString(), QString());
  return kivo::NewSalePictureName(s->field(QStringLiteral("Picture")).asString(),
                                  s->field(QStringLiteral("Ref")).asString());
}

// ---- Photos and map

namespace SalesHistoryForm {

bool showsPicture(TDBPic *pic) { return pic && !pic->GetPictureFileName().isEmpty(); }

}  // namespace SalesHistoryForm

// Serves the five photos and the map. A press with any button remembers the photo for the menu
// commands; the map is left out, as its commands act on m_map directly. A left release opens the
// picture large, and a context menu request opens the menu fitting the control. Returning true
// keeps those two events from the control itself; the press goes on to it.
bool TSalesHistory::eventFilter(QObject *watched, QEvent *event) {
  auto *pic = qobject_cast<TDBPic *>(watched);
  if (pic && (pic == m_map || m_pics.end() != std::find(m_pics.begin(), m_pics.end(), pic))) {
    if (event->type() == QEvent::MouseButtonPress && pic != m_map)
      m_pressed = pic;
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      salesHistorySlot([&] {
        if (const QString file = pic->GetPictureFileName(); !file.isEmpty())
          ShowLargePhoto(file, Qt::WindowMaximized);
      });
      return true;
    }
    if (event->type() == QEvent::ContextMenu) {
      const QPoint at = static_cast<QContextMenuEvent *>(event)->globalPos();
      salesHistorySlot([&] { (pic == m_map ? PrepareMapMenu() : PreparePhotoMenu(pic))->popup(at); });
      return true;
    }
  }
  return TStdForm::eventFilter(watched, event);
}

QMenu *TSalesHistory::PreparePhotoMenu(TDBPic *pic) {
  // Set here as well, because a context menu can be asked for from the keyboard, without a mouse
  // press before it.
  m_pressed = pic;
  const bool shown = showsPicture(pic);
  const auto action = [this](const char *name) { return m_photoMenu->findChild<QAction *>(QLatin1String(name)); };
  // Edit is for the first photo only, since EditMainPhoto works on that one whichever photo was
  // clicked.
  action("miEdit")->setEnabled(pic == m_pics[0]);
  action("miDeletePhoto")->setEnabled(shown);
  action("miCopy")->setEnabled(shown);
  action("miPaste")->setEnabled(TDBPic::CanPaste());
  return m_photoMenu;
}

QMenu *TSalesHistory::PrepareMapMenu() {
  // The two commands exclude each other: a map in view can only be unlinked, and a new one can be
  // fetched only when none is in view.
  const bool shown = showsPicture(m_map);
  m_mapMenu->findChild<QAction *>(QStringLiteral("miUnlinkMap"))->setEnabled(shown);
  m_mapMenu->findChild<QAction *>(QStringLiteral("miGetMap"))->setEnabled(!shown);
  return m_mapMenu;
}

void TSalesHistory::GetMap() {
  db::Dataset *p = m_prop->dataSet();
  if (!p || !p->isActive() || p->isEmpty())
    return;
  const QString target = NewMapZoneTarget();
  if (target.isEmpty())
    return;
  const QString number = p->field(QStringLiteral("St_No")).asString();
  const QString street = p->field(QStringLiteral("Street")).asString();
  // The property is put into edit only after this succeeds, so giving up on the map screen leaves
  // the record untouched.
  if (!showMapZone(target, QStringLiteral("Finding Map For: ") + number + QLatin1Char(' ') + street, number, street))
    return;
  if (!editing(*p))
    p->edit();
  // Only the bare name is stored: a target "Maps/M12.bmp" gives "M12". Nothing is posted here, so
  // Cancel on the property can still take it back.
  p->field(QStringLiteral("Map")).setAsString(QFileInfo(target).completeBaseName());
  m_map->update();
}

void TSalesHistory::EditMainPhoto() {
  db::Dataset *s = m_sales->dataSet();
  if (!s || !s->isActive() || s->isEmpty())
    return;
  // The name goes in as a proposal, and whatever the variable holds when the image manager returns
  // is stored below.
  QString name = NewSalePictureName();
  if (!listingScreens().ShowImageManager(m_pics[0]->GetPictureFileName(), name, kivoIni().GetPicturesDir()))
    return;
  if (!editing(*s))
    s->edit();
  s->field(QStringLiteral("Picture")).setAsString(name);
  m_pics[0]->update();
}

// Works on the photo last pressed. A main photo loses its file, unless another record names it,
// and the sale's Picture is emptied. An extra photo loses only its file: with Picture "A12",
// deleting photo 3 leaves the field alone, because the other photos are found by the same name.
void TSalesHistory::DeletePhoto() {
  TDBPic *pic = m_pressed;
  const QString file = pic ? pic->GetPictureFileName() : QString();
  if (file.isEmpty() || !confirm(QStringLiteral("Delete Photo?")))
    return;
  db::Dataset *s = m_sales->dataSet();
  const bool onSale = s && s->isActive() && !s->isEmpty();
  const bool main = pic == m_pics[0];
  // The sale's photos carry its Picture name, which a new sale takes from its listing's Ref: a
  // file another record names is only unlinked from this sale, never deleted.
  const QString name = QFileInfo(file).completeBaseName();
  const bool shared = onSale && PictureNamedElsewhere(name, s->field(QStringLiteral("Code")).asInteger(),
                                                      s->field(QStringLiteral("Property")).asInteger());
  if (shared && !main) {
    showMessage(QStringLiteral("This photo is another record's too (the listing's or another sale's), so it is kept."));
    return;
  }
  // For a shared photo the first test fails and remove is never called. If the file cannot be
  // removed the method stops before the fields change, so the record still names a photo that is
  // still there.
  if (!shared && !QFile::remove(file)) {
    showMessage(QStringLiteral("The photo %1 could not be deleted.").arg(file));
    return;
  }
  if (main && onSale) {
    if (!editing(*s))
      s->edit();
    s->field(QStringLiteral("Picture")).setAsString(QString());
    // The sale takes its property's picture back at its save while that photo is there: the
    // property lets go of the kept photo too.
    db::Dataset *p = m_prop->dataSet();
    if (shared && p && p->isActive() && !p->isEmpty() &&
        p->field(QStringLiteral("Picture")).asString().trimmed().compare(name, Qt::CaseInsensitive) == 0) {
      if (!editing(*p))
        p->edit();
      p->field(QStringLiteral("Picture")).setAsString(QString());
    }
  }
  pic->update();
}

void TSalesHistory::CopyPhoto() {
  if (m_pressed)
    m_pressed->CopyToClipboard();
}

// Never overwrites: a photo already shown must be deleted first. The first photo may give the sale
// its Picture name, while photos 2 to 5 need that name to exist already.
void TSalesHistory::PastePhoto() {
  TDBPic *pic = m_pressed;
  db::Dataset *s = m_sales->dataSet();
  if (!pic || !s || !s->isActive() || s->isEmpty())
    return;
  if (showsPicture(pic)) {
    showMessage(QStringLiteral("A picture already exists, delete it first"));
    return;
  }
  // Position in the array plus one: the third control is at index 2, so n is 3 and its folder is
  // "Pic3".
  const int n = int(std::find(m_pics.begin(), m_pics.end(), pic) - m_pics.begin()) + 1;
  QString name;
  if (n == 1) {
    name = NewSalePictureName();
  } else {
    name = s->field(QStringLiteral("Picture")).asString().trimmed();
    if (name.isEmpty()) {
      showMessage(QStringLiteral("There has to be a primary picture before you can add extra images"));
      return;
    }
  }
  name = QFileInfo(name).completeBaseName();
  // The extra photos' folder ("Pic2" ...) is made when it is not there yet.
  QString why;
  // Checked before the sale is put into edit, so a refused name leaves the record as it was.
  if (CheckForPic(name, n, npJpg, &why).isEmpty()) {
    showMessage(why.isEmpty() ? QStringLiteral("%1 is no usable picture name.").arg(name) : why);
    return;
  }
  if (!editing(*s))
    s->edit();
  // The paste below is given no file name, so the name has to stand in the bound field before it
  // is called.
  s->field(QStringLiteral("Picture")).setAsString(name);
  pic->PasteFromClipboard(0, 0);
  pic->update();
}

void TSalesHistory::UnlinkMap() {
  // Only No keeps the map: a closed question unlinks, as it always did.
  if (messageDlg(QStringLiteral("This will unlink the map from this sale (and possibly the listing if present)"),
                 MsgType::Confirmation, YesNo) == No)
    return;
  db::Dataset *p = m_prop->dataSet();
  if (!p || !p->isActive() || p->isEmpty())
    return;
  if (!editing(*p))
    p->edit();
  // The map file stays: another sale or the listing may show it.
  p->field(QStringLiteral("Map")).setAsString(QString());
  m_map->update();
}

TSalesHistory *SalesHistory() { return instance(); }

// Deleting a null pointer does nothing, so this may be called when the form was never shown or is
// already gone.
void FreeSalesHistory() { delete instance().data(); }

// Not modal: it returns while the form stays open. A form that already exists is pointed at the
// given module and brought to the front, so two callers share one window and the later one decides
// what it shows. The text argument is ignored.
void ShowSalesHistory(const QString &, TKivoStdListData *module) {
  if (!instance())
    instance() = new TSalesHistory();
  instance()->SetListData(module);
  instance()->show();
  instance()->raise();
}

}  // namespace kivo

#include "moc_SalesHistory.cpp"
