/*
 * Builds a dialog with one read-only grid per dataset of the last download. The grids are bound
 * straight to the server object's own datasets, so sorting, scrolling and deleting here act on
 * that shared data. One index links everything: the constructor's page list, PageDatasets(),
 * m_models and the tabs run in the same order. The Photos and Media pages add side panels that
 * fetch single files through the server object while the status window shows. The server object
 * must outlive the dialog, because the destructor still reaches into it.
 */
#include "exchange/SyncroServerReview.h"

#include "exchange/SyncroServerStatus.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/listings/MediaDir.h"
#include "sync/SyncError.h"
#include "sync/SyncroServerData.h"
#include "ui/DataSetShow.h"
#include "ui/DatasetModel.h"
#include "ui/TaskError.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The packets' picture and media flags, shown as check boxes.
class ReviewFlagDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  // A real boolean is taken as it is. Anything else counts as set only when its trimmed text is
  // one of the listed words in either case, so " y " is checked, while "0", "N" and an empty value
  // are not.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(Qt::DisplayRole);
    const QString text = value.toString().trimmed();
    const bool set = value.typeId() == QMetaType::Bool
                         ? value.toBool()
                         : QStringList{QStringLiteral("True"), QStringLiteral("T"), QStringLiteral("Y"),
                                       QStringLiteral("Yes"), QStringLiteral("1")}
                               .contains(text, Qt::CaseInsensitive);
    // The indicator is switched on by hand, after the base call has filled the option, so the box
    // is drawn whether or not the model supplies a check state.
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    option->checkState = set ? Qt::Checked : Qt::Unchecked;
    option->text.clear();
  }
};

}  // namespace

TfSyncroServerReview::TfSyncroServerReview(sync::T__dmSyncroServer &server, QWidget *parent)
    : QDialog(parent), m_server(server) {
  setObjectName(QStringLiteral("fSyncroServerReview"));
  setWindowTitle(QStringLiteral("Review Data from SynroServer"));
  auto *layout = new QVBoxLayout(this);
  pcSyncro = new QTabWidget(this);
  pcSyncro->setObjectName(QStringLiteral("pcSyncro"));
  layout->addWidget(pcSyncro);

  // A title missing from `titles` falls back to the field name, which is why the Photos and Media
  // pages can leave the list empty.
  struct Page {
    const char *name, *caption;
    db::Dataset *dataset;
    QStringList fields, titles;
  };
  const QString lastChange = QStringLiteral("Last Change");
  // The order must stay that of PageDatasets(): ShowPages, SortByColumn and ShowDetail find the
  // dataset by tab position alone.
  QList<Page> pages = {
      {"tsListings",
       "Listings",
       &server.cdsMain,
       {"Ref", "St_No", "Street", "Surname", "ChangeDate", "HasPic1", "HasPic2", "HasPic3", "HasPic4", "HasPic5",
        "HasMedia"},
       {"Ref", "St_No", "Street", "Surname", lastChange, "Pic1", "Pic2", "Pic3", "Pic4", "Pic5", "Media"}},
      {"tsSales",
       "Sales",
       &server.cdsSales,
       {"St_No", "Street", "SaleDate", "SalePrice", "Ref", "ChangeDate", "HasPic1", "HasPic2", "HasPic3", "HasPic4",
        "HasPic5"},
       {"St_No", "Street", "SaleDate", "SalePrice", "Ref", lastChange, "Pic1", "Pic2", "Pic3", "Pic4", "Pic5"}},
      {"tsAdvertising",
       "Advertising",
       &server.cdsAdText,
       {"Ref", "Heading", "ChangeDate"},
       {"Ref", "Heading", lastChange}},
      {"tsPhotos", "Photos", &server.cdsPicsNotGot, {"Ref", "PicNum", "FileName"}, {}},
      {"tsMedia", "Media", &server.cdsMedia, {"Ref"}, {}},
      {"tsActivity",
       "Activity",
       &server.cdsActivity,
       {"TypeID", "Date_", "Description", "Completed", "ChangeDate", "ListingRef", "ContactLinkCode"},
       {"Type", "Date_", "Description", "Completed", "ChangeDate", "Ref", "Contact"}},
  };
  for (const Page &p : pages) {
    auto *page = new QWidget(pcSyncro);
    page->setObjectName(QString::fromLatin1(p.name));
    auto *row = new QHBoxLayout(page);
    auto *grid = new QTableView(page);
    grid->setObjectName(QString::fromLatin1(p.name) + QStringLiteral("Grid"));
    // The source is a child of the dialog and is kept in m_sources so that the destructor can
    // detach it from the dataset.
    auto *source = new DataSource(p.dataset, this);
    m_sources << source;
    auto *model = new DatasetModel(source, grid);
    model->setReadOnly(true);
    // A packet holds the fields its server sent: the columns are those it has.
    QStringList fields, titles;
    // A closed dataset adds no fields, and then setColumns is not called at all.
    if (p.dataset->isActive())
      for (int i = 0; i < p.fields.size(); ++i)
        if (p.dataset->hasField(p.fields.at(i))) {
          fields << p.fields.at(i);
          titles << p.titles.value(i, p.fields.at(i));
        }
    if (!fields.isEmpty())
      model->setColumns(fields, titles);
    m_models << model;
    new GridLink(grid, model);
    // `c` counts the fields that were kept, so it equals the grid's column number. If a packet has
    // only Ref, Street and HasPic1 of the Listings fields, the check box delegate goes on column
    // 2.
    for (int c = 0; c < fields.size(); ++c)
      if (fields.at(c).startsWith(QLatin1String("HasPic")) || fields.at(c) == QLatin1String("HasMedia"))
        grid->setItemDelegateForColumn(c, new ReviewFlagDelegate(grid));
    // Read after the model was appended, so it is this page's own index: 0 for Listings, 5 for
    // Activity. The click handler captures it by value and keeps it when the loop moves on.
    const int pageIndex = int(m_models.size()) - 1;
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, pageIndex](int column) { SortByColumn(pageIndex, column); });
    grid->horizontalHeader()->setStretchLastSection(true);
    row->addWidget(grid, 2);
    // The side panels are chosen by the dataset's address, not by the page name or position.
    // m_image is created only here, and m_files with its buttons only in the Media branch below.
    if (p.dataset == &server.cdsPicsNotGot) {
      auto *side = new QVBoxLayout;
      m_image = new QLabel(page);
      m_image->setObjectName(QStringLiteral("imPicture"));
      m_image->setMinimumSize(240, 180);
      m_image->setAlignment(Qt::AlignCenter);
      side->addWidget(m_image, 1);
      auto *get = new QPushButton(QStringLiteral("Get Picture"), page);
      get->setObjectName(QStringLiteral("bGetPicture"));
      connect(get, &QPushButton::clicked, this, &TfSyncroServerReview::getPicture);
      side->addWidget(get);
      row->addLayout(side, 1);
    }
    if (p.dataset == &server.cdsMedia) {
      auto *side = new QVBoxLayout;
      m_files = new QListWidget(page);
      m_files->setObjectName(QStringLiteral("lbFiles"));
      side->addWidget(m_files, 1);
      m_getFile = new QPushButton(QStringLiteral("Get File"), page);
      m_getFile->setObjectName(QStringLiteral("bGetFile"));
      m_putInMedia = new QPushButton(QStringLiteral("Put in Media"), page);
      m_putInMedia->setObjectName(QStringLiteral("bPutInMedia"));
      side->addWidget(m_getFile);
      side->addWidget(m_putInMedia);
      row->addLayout(side, 1);
      connect(m_getFile, &QPushButton::clicked, this, &TfSyncroServerReview::getFile);
      connect(m_putInMedia, &QPushButton::clicked, this, &TfSyncroServerReview::putInMedia);
      // Both buttons act on the selected file, so they are enabled only while there is one. The
      // direct call after the connection sets the state for the start, when nothing has been
      // selected yet.
      const auto enable = [this] {
        m_getFile->setEnabled(!selectedFile().isEmpty());
        m_putInMedia->setEnabled(!selectedFile().isEmpty());
      };
      connect(m_files, &QListWidget::itemSelectionChanged, this, enable);
      enable();
    }
    pcSyncro->addTab(page, QString::fromLatin1(p.caption));
  }
  aShowDetail = new QAction(QStringLiteral("Show Detailed Data"), this);
  aShowDetail->setObjectName(QStringLiteral("aShowDetail"));
  addAction(aShowDetail);
  connect(aShowDetail, &QAction::triggered, this, &TfSyncroServerReview::ShowDetail);
  auto *buttons = new QHBoxLayout;
  auto *detail = new QPushButton(aShowDetail->text(), this);
  detail->setObjectName(QStringLiteral("bShowDetail"));
  // Keeps Enter from pressing this button as the dialog's default.
  detail->setAutoDefault(false);
  connect(detail, &QPushButton::clicked, aShowDetail, &QAction::trigger);
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bbClose"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(detail);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);

  // Set after the pages are built, because fillFiles writes to m_files. The hook serves later
  // moves between records; the call after it lists the files of the record that is current now.
  server.cdsMedia.afterScroll = [this](db::Dataset &) { fillFiles(); };
  fillFiles();
  pcSyncro->setCurrentIndex(0);
  ShowPages();
  resize(900, 520);
}

// The datasets belong to the server object and live on after the dialog. The hook captured `this`,
// so leaving it set would run fillFiles on a destroyed dialog at the next scroll. The sources are
// detached here, before the QObject base destructor deletes them as children.
TfSyncroServerReview::~TfSyncroServerReview() {
  m_server.cdsMedia.afterScroll = nullptr;
  for (DataSource *s : m_sources)
    s->setDataSet(nullptr);
}

QList<db::MemDataset *> TfSyncroServerReview::PageDatasets() const {
  return {&m_server.cdsMain,       &m_server.cdsSales, &m_server.cdsAdText,
          &m_server.cdsPicsNotGot, &m_server.cdsMedia, &m_server.cdsActivity};
}

void TfSyncroServerReview::ShowPages() {
  const QList<db::MemDataset *> datasets = PageDatasets();
  for (int i = 0; i < datasets.size(); ++i)
    pcSyncro->setTabVisible(i, datasets.at(i)->isActive() && datasets.at(i)->recordCount() > 0);
}

// Column numbers differ with the fields a packet held, so the model is asked for the field name.
// An index outside the lists gives a null dataset or model and ends in the quiet return below.
void TfSyncroServerReview::SortByColumn(int page, int column) {
  db::MemDataset *ds = PageDatasets().value(page);
  const QString field = m_models.value(page) ? m_models.at(page)->fieldOfColumn(column) : QString();
  if (!ds || !ds->isActive() || field.isEmpty())
    return;
  const int at = ds->fieldIndex(field);
  // A calculated field (the picture's file name) holds no stored value to sort on.
  if (at < 0 || ds->fieldDefs().at(at).calculated)
    return;
  try {
    ds->setIndexFieldNames(field);
  } catch (const std::exception &e) {
    showTaskError(e);
  }
}

// A current index of -1 also yields a null dataset here and so leads to the message.
void TfSyncroServerReview::ShowDetail() {
  db::MemDataset *ds = PageDatasets().value(pcSyncro->currentIndex());
  if (!ds || !ds->isActive()) {
    messageDlg(QStringLiteral("There is nothing on this page to show"), MsgType::Information, Ok);
    return;
  }
  ShowThisDataSet(ds);
}

// `Files` holds one name per line; blank lines are dropped and names trimmed, so "a.pdf", "" and "
// b.mp4 " become two entries. The list is cleared first, so a closed or empty dataset leaves it
// empty.
void TfSyncroServerReview::fillFiles() {
  m_files->clear();
  db::MemDataset &media = m_server.cdsMedia;
  if (!media.isActive() || media.isEmpty())
    return;
  for (const QString &name : media.field(QStringLiteral("Files")).asString().split(QLatin1Char('\n')))
    if (!name.trimmed().isEmpty())
      m_files->addItem(name.trimmed());
}

// An empty string means that nothing is selected; the enabling of the two buttons relies on this.
QString TfSyncroServerReview::selectedFile() const {
  const QList<QListWidgetItem *> items = m_files->selectedItems();
  return items.isEmpty() ? QString() : items.first()->text();
}

// Fetches the picture of the current row. On success it is shown and its row is deleted, so the
// list keeps only what is still to be fetched; when the download answers false the row stays and
// the image is cleared.
void TfSyncroServerReview::getPicture() {
  ShowSyncroServerStatus(this);
  fSyncroServerStatus->SetMessage(QStringLiteral("Getting Image"));
  try {
    db::MemDataset &list = m_server.cdsPicsNotGot;
    const QString file = list.isEmpty() ? QString() : list.field(QStringLiteral("FileName")).asString();
    if (m_server.DownloadCurrentPicture()) {
      // The stored file may have taken the extension of what it is.
      QString stored = file;
      // When the listed name does not exist, the same base name is tried with the other
      // extensions: for "12_1.gif" the files "12_1.jpg" and "12_1.bmp" in the same folder. The
      // loop runs to its end, so the .bmp is shown if both exist.
      if (!QFileInfo::exists(stored))
        for (const char *ext : {".jpg", ".bmp"}) {
          const QString other =
              QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1String(ext);
          if (QFileInfo::exists(other))
            stored = other;
        }
      m_image->setPixmap(QPixmap(stored).scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
      list.deleteRecord();
    } else {
      m_image->clear();
    }
  } catch (const std::exception &e) {
    // The status window goes first: it stays on top and holds the wait cursor, which would
    // otherwise remain over the error message.
    CloseSyncroServerStatus();
    m_image->clear();
    showTaskError(e);
    return;
  }
  CloseSyncroServerStatus();
}

// The reference comes from the current media record and the file name from the list selection, so
// both must still stand when this is called. An exception and a false answer from the server
// object each give one message and return false.
bool TfSyncroServerReview::fetchMedia(const QString &path) {
  ShowSyncroServerStatus(this);
  fSyncroServerStatus->SetMessage(QStringLiteral("Getting ") + path);
  bool done = false;
  try {
    done = m_server.DownloadMediaFile(m_server.cdsMedia.field(QStringLiteral("Ref")).asString(), selectedFile(), path);
  } catch (const std::exception &e) {
    CloseSyncroServerStatus();
    showTaskError(e);
    return false;
  }
  CloseSyncroServerStatus();
  if (!done) {
    // The errors are copied and then cleared, so that a later failure does not show them again.
    // With none recorded, a general message names the file.
    const QStringList errors = m_server.Errors();
    m_server.ClearErrors();
    messageDlg(errors.isEmpty() ? QStringLiteral("The server sent nothing for %1").arg(selectedFile())
                                : errors.join(QLatin1Char('\n')),
               MsgType::Warning, Ok);
  }
  return done;
}

// Proposes a path in the listing's media folder, or in the home folder when there is no such
// folder. saveFileName may change `path`; if it answers false, nothing is fetched.
void TfSyncroServerReview::getFile() {
  const QString ref = m_server.cdsMedia.field(QStringLiteral("Ref")).asString();
  QString why;
  const QString folder = GetMediaDir(ref, true, &why);
  QString path = QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(selectedFile());
  if (!saveFileName(QStringLiteral("Save the media file"), QStringLiteral("All files (*)"), path))
    return;
  fetchMedia(path);
}

// Unlike getFile this has no fallback folder and asks for no path: without the media folder it
// stops with the reason.
void TfSyncroServerReview::putInMedia() {
  const QString ref = m_server.cdsMedia.field(QStringLiteral("Ref")).asString();
  QString why;
  const QString folder = GetMediaDir(ref, true, &why);
  if (folder.isEmpty()) {
    messageDlg(QStringLiteral("Could not make the media folder of %1 (%2)").arg(ref, why), MsgType::Error, Ok);
    return;
  }
  // Deleting a QListWidgetItem also takes it out of its list. The `Files` field is not changed
  // here, so the name is listed again when fillFiles next runs for this record.
  if (fetchMedia(QDir(folder).filePath(selectedFile())))
    qDeleteAll(m_files->selectedItems());
}

void ShowSyncroServerReview(sync::T__dmSyncroServer &server, QWidget *parent) {
  TfSyncroServerReview review(server, parent);
  review.exec();
}

}  // namespace kivo

#include "moc_SyncroServerReview.cpp"
