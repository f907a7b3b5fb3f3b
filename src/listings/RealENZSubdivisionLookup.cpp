// The subdivision lookup.
#include "listings/RealENZSubdivisionLookup.h"

#include "ui_RealENZSubdivisionLookup.h"

#include "data/core/DataSource.h"
#include "ui/DatasetModel.h"

#include <QHeaderView>

#include <algorithm>

namespace kivo {

namespace subdivisionlookup {
// Serves both as the grid's columns and as the list of names OrderBy() accepts, so a column added
// here also becomes one that can be ordered by.
const QStringList kFields = {"DistrictNumber", "District", "MainArea", "Subdivision", "SubdivisionNumber"};
}

TfRealENZSubdivisionLookup::TfRealENZSubdivisionLookup(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfRealENZSubdivisionLookup) {
  ui->setupUi(this);
  // Open before the grid takes its columns from it.
  reportingDataErrors([&] { OrderBy(m_order); });
  m_source = new DataSource(&m_rows, this);
  m_model = new DatasetModel(m_source, ui->DBGrid1);
  m_model->setColumns(subdivisionlookup::kFields, {"District#", "District", "MainArea", "Subdivision", "Subdiv#"});
  m_model->setReadOnly(true);
  new GridLink(ui->DBGrid1, m_model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  // A click gives only a column index; the model turns it into the field name that OrderBy()
  // checks.
  connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { reportingDataErrors([&] { OrderBy(m_model->fieldOfColumn(column)); }); });
  connect(ui->eLookup, &QLineEdit::textEdited, this, [this](const QString &text) { find(text); });
  connect(ui->DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfRealENZSubdivisionLookup::~TfRealENZSubdivisionLookup() = default;

// A name outside kFields changes nothing. Otherwise the query is closed, given its new ORDER BY
// and opened again.
void TfRealENZSubdivisionLookup::OrderBy(const QString &field) {
  // Only the grid's own column names reach the statement (the engine may report them in
  // another case).
  const auto known = std::find_if(subdivisionlookup::kFields.cbegin(), subdivisionlookup::kFields.cend(),
                                  [&](const QString &f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
  if (known == subdivisionlookup::kFields.cend())
    return;
  // Kept because find() searches this same column.
  m_order = *known;
  m_rows.close();
  m_rows.setSql(QStringLiteral("SELECT * FROM REALENZ_SUBDIVISIONS ORDER BY %1").arg(field));
  m_rows.open();
  // The text is selected so that the next key typed replaces it and starts a search in the new
  // order.
  ui->eLookup->setFocus();
  ui->eLookup->selectAll();
}

// Searches as the user types. Ordered by Subdivision, "par" looks for a value beginning with those
// letters in either case. An emptied box leaves the current row alone.
void TfRealENZSubdivisionLookup::find(const QString &text) {
  if (text.isEmpty() || !m_rows.isActive())
    return;
  db::LocateOptions options;
  options.caseInsensitive = true;
  options.partialKey = true;
  try {
    m_rows.locate(m_order, text, options);
  } catch (const std::exception &) {
    // A text that cannot match the column (letters in a number column) finds nothing.
  }
}

// The number comes from m_rows, the query that the grid shows and find() moves. OK on an empty
// result also answers -1, since there is no row to read.
int TfRealENZSubdivisionLookup::Lookup() {
  ui->eLookup->setFocus();
  ui->eLookup->selectAll();
  if (exec() != QDialog::Accepted || m_rows.isEmpty())
    return -1;
  return m_rows.field("SubdivisionNumber").asInteger();
}

}  // namespace kivo

#include "moc_RealENZSubdivisionLookup.cpp"
