// The TradeMe suburb lookup.
#include "listings/TrademeSuburbIDLookup.h"

#include "common/Dialogs.h"
#include "data/publishing/TradeMeSuburbs.h"

#include <QTableView>

namespace kivo {

TfTrademeSuburbIDLookup::TfTrademeSuburbIDLookup(QWidget *parent, const QString &file) : TfLookupBaseClass(parent) {
  setWindowTitle(tr("Select a TradeMe Suburb (or nearest match)"));
  // The outcome is kept instead of shown here: the form can be built without a message, and
  // SelectSuburbID reports the reason when a choice is asked for.
  m_loaded = LoadTradeMeSuburbs(file.isEmpty() ? TradeMeSuburbsFile() : file, m_suburbs, m_error);
  SetList(&m_suburbs, {"Suburb_Name", "Region_Name", "District_Name"}, QStringLiteral("Suburb_Name"));
  if (auto *grid = findChild<QTableView *>(QStringLiteral("DBGrid1")))
    connect(grid, &QTableView::doubleClicked, this, &QDialog::accept);
}

TfTrademeSuburbIDLookup::~TfTrademeSuburbIDLookup() = default;

int TfTrademeSuburbIDLookup::SelectSuburbID() {
  if (!m_loaded) {
    showMessage(m_error);
    return 0;
  }
  // An accepted dialog over an empty list has no current row to read, so it returns 0 like a
  // cancel.
  if (exec() != QDialog::Accepted || m_suburbs.isEmpty())
    return 0;
  return m_suburbs.field("Suburb_ID").asInteger();
}

}  // namespace kivo

#include "moc_TrademeSuburbIDLookup.cpp"
