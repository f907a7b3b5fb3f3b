/*
 * Lets the user pick a region and suburb from a list kept in a cache file. The constructor loads
 * that file, or downloads the list when the file is absent or cannot be read, so building the
 * dialog can already show messages and wait for the network. Loading and downloading both fill
 * list_, which is copied into the model and then narrowed by hiding grid rows that do not match
 * the search. The choice is read back from the selected row, which the search keeps on the first
 * match.
 */
#include "listings/AllvaneSuburbs.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"

#include "ui_AllvaneSuburbs.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardItemModel>

namespace kivo {

TfAllvaneSuburbs::TfAllvaneSuburbs(QWidget *parent, const QString &cacheFile, const QString &host)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TfAllvaneSuburbs>()),
      cacheFile_(cacheFile.isEmpty() ? PortalSuburbsCacheName() : cacheFile),
      host_(host.isEmpty() ? kivoIni().GetAllvaneRegionListHost() : host) {
  ui_->setupUi(this);
  model_ = new QStandardItemModel(0, 2, this);
  model_->setHorizontalHeaderLabels({QStringLiteral("Region"), QStringLiteral("Suburb")});
  ui_->DBGrid1->setModel(model_);
  // A click on a column title sorts the model; the search's hidden rows follow the new order.
  connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { applySearch(ui_->eSearch->text()); });
  // textEdited fires only for the user's typing, so writing the upper-case text back does not call
  // this again.
  connect(ui_->eSearch, &QLineEdit::textEdited, this, [this](const QString &text) {
    const QString upper = text.toUpper();
    if (upper != text)
      ui_->eSearch->setText(upper);
    applySearch(upper);
  });
  connect(ui_->bbGetList, &QPushButton::clicked, this, [this] { bbGetListClick(); });
  connect(ui_->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
    if (index.isValid())
      accept();
  });

  QString error;
  if (QFileInfo::exists(cacheFile_) && LoadPortalSuburbs(cacheFile_, list_, &error)) {
    fill();
  } else {
    showMessage(QStringLiteral("Vendara will first download the list of Suburbs from realenz.co.nz"));
    bbGetListClick();
  }
}

TfAllvaneSuburbs::~TfAllvaneSuburbs() = default;

bool TfAllvaneSuburbs::bbGetListClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  // The download goes into a separate list, so a failure leaves the rows shown as they were.
  QList<PortalSuburb> fresh;
  const bool ok = DownloadRegionList(RegionListUrl(host_), cacheFile_, fresh, &error);
  // Restored before any message box, which would otherwise appear under the wait cursor.
  QApplication::restoreOverrideCursor();
  if (!ok) {
    messageDlg(error, MsgType::Error, Ok);
    return false;
  }
  list_ = fresh;
  fill();
  return true;
}

void TfAllvaneSuburbs::fill() {
  model_->removeRows(0, model_->rowCount());
  for (const PortalSuburb &row : list_)
    model_->appendRow({new QStandardItem(row.region), new QStandardItem(row.suburb)});
  // The rows are new, so the text still in the search box has to be applied to them again.
  applySearch(ui_->eSearch->text());
}

// Matches the start of the suburb only, ignoring case: "PON" shows Ponsonby, whatever its region.
// The first shown row is selected so that OK has something to return; with no match the selection
// is cleared.
void TfAllvaneSuburbs::applySearch(const QString &text) {
  int first = -1;
  for (int r = 0; r < model_->rowCount(); ++r) {
    // Literal: a "%" or "_" typed is that character.
    const bool shown = text.isEmpty() || model_->item(r, 1)->text().startsWith(text, Qt::CaseInsensitive);
    ui_->DBGrid1->setRowHidden(r, !shown);
    if (shown && first < 0)
      first = r;
  }
  if (first >= 0)
    ui_->DBGrid1->selectRow(first);
  else
    ui_->DBGrid1->clearSelection();
}

int TfAllvaneSuburbs::VisibleRows() const {
  int n = 0;
  for (int r = 0; r < model_->rowCount(); ++r)
    n += ui_->DBGrid1->isRowHidden(r) ? 0 : 1;
  return n;
}

PortalSuburb TfAllvaneSuburbs::Current() const {
  const QModelIndexList rows = ui_->DBGrid1->selectionModel()->selectedRows();
  if (rows.isEmpty())
    return {};
  // The grid shows the model directly, with no sorting proxy between, so a grid row is also the
  // model row.
  const int r = rows.first().row();
  return {model_->item(r, 0)->text(), model_->item(r, 1)->text()};
}

bool TfAllvaneSuburbs::SelectSuburb(QString &region, QString &suburb) {
  if (exec() != QDialog::Accepted)
    return false;
  const PortalSuburb row = Current();
  // OK can be pressed while the search matches nothing. The current row is then empty, and the
  // caller's strings stay unchanged.
  if (row.suburb.isEmpty())
    return false;
  region = row.region;
  suburb = row.suburb;
  return true;
}

}  // namespace kivo

#include "moc_AllvaneSuburbs.cpp"
