// The sales history form: bindings to the module's sale and its property, the navigators, the
// Gallery's tick and the past listing.
#include "listings/SalesHistory.h"

#include "data/DataSource.h"
#include "data/GalleryDS.h"
#include "data/GalleryRules.h"
#include "data/KivoStdListDataSet.h"
#include "listings/Gallery.h"
#include "listings/SaleLookup.h"
#include "listings/listenq.h"
#include "ui/DBPic.h"
#include "ui/DataBindings.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "db/Table.h"

#include "ui_SalesHistory.h"

#include <QAction>
#include <QLineEdit>

#include <cmath>

namespace kivo {

namespace SalesHistoryForm {

QPointer<TSalesHistory> &instance() {
  static QPointer<TSalesHistory> form;
  return form;
}

template <class Work>
void salesHistorySlot(Work &&work) {
  try {
    work();
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

bool editing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace SalesHistoryForm

using namespace SalesHistoryForm;

TSalesHistory::TSalesHistory(QWidget *parent) : TStdForm(parent), ui(new Ui::TSalesHistory) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("SalesHistory"));
  m_sales = new DataSource(nullptr, this);
  m_sales->setObjectName(QStringLiteral("dsSales"));
  m_prop = new DataSource(nullptr, this);
  m_prop->setObjectName(QStringLiteral("dsSalesProp"));
  m_pic = new TDBPic(ui->PhotoFrame);
  m_pic->setObjectName(QStringLiteral("DBPic1"));
  m_pic->setToolTip(QStringLiteral("Right Click on Photo for Operations"));
  m_pic->SetPicDir(kivoIni().GetPicturesDir());
  ui->PhotoFrame->layout()->addWidget(m_pic);
  for (QWidget *w : findChildren<QWidget *>()) {
    const QString tip = w->toolTip();
    if (const qsizetype bar = tip.indexOf(QLatin1Char('|')); bar >= 0)
      w->setToolTip(tip.left(bar) + QLatin1Char('\n') + tip.mid(bar + 1));
  }

  const struct {
    QWidget *widget;
    DataSource *source;
    const char *field;
  } bindings[] = {
      {ui->dbeStNo, m_prop, "St_No"},
      {ui->dbeStreet, m_prop, "Street"},
      {ui->dbeSuburb, m_prop, "Suburb"},
      {ui->dbeDistrict, m_prop, "District"},
      {ui->dbeSaleDate, m_sales, "SaleDate"},
      {ui->dbeSalePrice, m_sales, "SalePrice"},
      {ui->dbeListDate, m_sales, "ListDate"},
      {ui->dbeListPrice, m_sales, "ListPrice"},
      {ui->dbeBedrooms, m_sales, "Beds"},
      {ui->dbeListingReference, m_sales, "Ref"},
      {ui->dbcCategory, m_sales, "Category"},
      {ui->dbeCMAComment, m_sales, "CMAComment"},
      {ui->dbeSoldBy, m_sales, "SoldBy"},
      {ui->dbeListBy, m_sales, "ListBy"},
      {ui->dbePicture, m_sales, "Picture"},
      {ui->dbePropPicture, m_prop, "Picture"},
      {m_pic, m_sales, "Picture"},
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
  on(ui->DBNavigator1Delete, [this] {
    if (db::Dataset *s = m_sales->dataSet(); s && !s->isEmpty() && confirm(QStringLiteral("Delete Sale?")))
      s->deleteRecord();
  });
  on(ui->TickNo, [this] { setGalleryTick(true); });
  on(ui->TickYes, [this] { setGalleryTick(false); });
  on(ui->sbShowListing, [this] { showListing(); });
  on(ui->sbLookupSale, [this] {
    if (m_listData)
      ShowLookupSale(&m_listData->sales, this);
  });
  ui->bbIMan->setEnabled(false);
  ui->bbIMan->setToolTip(
      QStringLiteral("Image Manager\nEditing a sale's photo from here is not available in this version yet."));
  on(ui->bbClose, [this] { close(); });
}

TSalesHistory::~TSalesHistory() = default;

bool TSalesHistory::OnGallery() const { return m_listData && m_listData->objectName() == QLatin1String("__dmGallery"); }

void TSalesHistory::SetListData(TKivoStdListData *module) {
  m_listData = module;
  m_sales->setDataSet(module ? &module->sales : nullptr);
  m_prop->setDataSet(module ? &module->propSales : nullptr);
  ui->DBNavigator1New->setVisible(!OnGallery());
  saleMoved();
}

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
  if (db::Dataset *s = m_sales->dataSet(); s && editing(*s))
    s->post();
  forward ? ds->next() : ds->prior();
  saleMoved();
}

void TSalesHistory::saleMoved() {
  db::Dataset *s = m_sales->dataSet();
  const bool has = s && s->isActive() && !s->isEmpty();
  const QVariant code = has ? s->field(QStringLiteral("Code")).value() : QVariant();
  m_shownCode = code;
  const QString ref = has ? s->field(QStringLiteral("Ref")).asString().trimmed() : QString();
  bool listed = false;
  if (!ref.isEmpty() && ref.compare(QLatin1String("REINZ"), Qt::CaseInsensitive) != 0) {
    db::Table listings(QStringLiteral("LISTINGS"));
    listings.setIndexName(QStringLiteral("Ref_Order"));
    try {
      listings.open();
      listed = listings.locate(QStringLiteral("Ref"), ref);
    } catch (const std::exception &) {
      listed = false;
    }
  }
  ui->sbShowListing->setEnabled(listed);
  updateTick();
}

void TSalesHistory::updateTick() {
  TListingList *gallery = OnGallery() ? ListingList() : nullptr;
  ui->TickNo->setVisible(gallery != nullptr);
  db::Dataset *s = m_sales->dataSet();
  const bool ticked = gallery && s && s->isActive() && !s->isEmpty() &&
                      gallery->IsTicked(1, int(std::llround(s->field(QStringLiteral("Code")).asFloat())));
  ui->TickYes->setVisible(ticked);
  ui->TickNo->setEnabled(!ticked);
}

void TSalesHistory::setGalleryTick(bool ticked) {
  TListingList *gallery = OnGallery() ? ListingList() : nullptr;
  db::Dataset *s = m_sales->dataSet();
  if (!gallery || !s || !s->isActive() || s->isEmpty())
    return;
  gallery->SetTicked(1, int(std::llround(s->field(QStringLiteral("Code")).asFloat())), ticked);
  updateTick();
}

void TSalesHistory::showListing() {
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

TSalesHistory *SalesHistory() { return instance(); }

void FreeSalesHistory() { delete instance().data(); }

void ShowSalesHistory(const QString &, TKivoStdListData *module) {
  if (!instance())
    instance() = new TSalesHistory();
  instance()->SetListData(module);
  instance()->show();
  instance()->raise();
}

}  // namespace kivo
