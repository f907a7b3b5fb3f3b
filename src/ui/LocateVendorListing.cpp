// The vendor's-listing picker.
#include "ui/LocateVendorListing.h"

#include "data/core/LookupQueries.h"
#include "ui/LookupGrid.h"

#include "ui_LocateVendorListing.h"

namespace kivo {

// Finds one listing of a vendor, showing a dialog only when there are at least two.
// ShowLocateVendorListing opens a local query and lends it to the form, whose grid works on that
// same query. The answer is read from the query's current row after the dialog closes, so the
// query has to outlive the form.
TfLocateVendorListing::TfLocateVendorListing(db::Query *list, QWidget *parent)
    : QDialog(parent), ui(new Ui::TfLocateVendorListing) {
  ui->setupUi(this);
  grid_ = new LookupGrid(this, ui->DBGrid1, list,
                         {QStringLiteral("Ref"), QStringLiteral("Status"), QStringLiteral("Address")});
}

// Deleting a child object also removes it from its parent, so QDialog does not delete the grid
// again.
TfLocateVendorListing::~TfLocateVendorListing() {
  delete grid_;  // the caller's list outlives the form, but the grid goes first all the same
}

int ShowLocateVendorListing(int vendorCode, bool *hasListings) {
  db::Query list(QStringLiteral("KIVO"));
  // The property's address on one line: number and street, then the suburb.
  list.addCalculatedField(QStringLiteral("Address"), db::FieldType::Alpha, 120);
  list.onCalcFields = [](db::Dataset &ds) {
    // The outer trim drops the joining space when a part is missing: "12", "High St" and "Kew"
    // give "12 High St, Kew", and without the number "High St, Kew".
    const QString street = QString(ds.field(QStringLiteral("St_No")).asString().trimmed() + QLatin1Char(' ') +
                                   ds.field(QStringLiteral("Street")).asString().trimmed())
                               .trimmed();
    const QString suburb = ds.field(QStringLiteral("Suburb")).asString().trimmed();
    ds.field(QStringLiteral("Address")).setAsString(suburb.isEmpty() ? street : street + QStringLiteral(", ") + suburb);
  };
  const LookupSql sql = VendorListingsSql(vendorCode);
  list.setSql(sql.sql);
  for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
    list.setParam(it.key(), it.value());
  list.open();
  const int rows = list.recordCount();
  // Filled in before the first return, so it is set for none, one or several rows.
  if (hasListings)
    *hasListings = rows > 0;
  if (rows == 0)
    return 0;
  if (rows == 1)
    return list.field(QStringLiteral("Code")).asInteger();
  TfLocateVendorListing form(&list);
  if (form.exec() != QDialog::Accepted || list.isEmpty())
    return 0;
  return list.field(QStringLiteral("Code")).asInteger();
}

}  // namespace kivo

#include "moc_LocateVendorListing.cpp"
