// The listing status chooser.
#include "ui/SelectListingStatus.h"

#include "ui/DatasetModel.h"

#include "ui_SelectListingStatus.h"

#include <QHeaderView>

namespace kivo {

// Offers the status codes in a read-only grid and returns the Short of the row chosen. The
// constructor only prepares the query; openStatuses runs it, so a read failure can be caught
// before the dialog is shown. The row must be read before closeStatuses, because highlighted
// returns empty for an inactive query.
TfSelectListingStatus::TfSelectListingStatus(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfSelectListingStatus), m_query(QStringLiteral("KIVO")), m_source(&m_query) {
  ui->setupUi(this);
  m_query.setSql(QStringLiteral("select * from codedata where typeID = :TypeID"));
  m_query.setParam(QStringLiteral("TypeID"), QStringLiteral("LSTAT"));
  m_model = new DatasetModel(&m_source, this);
  m_model->setReadOnly(true);
  new GridLink(ui->DBGrid1, m_model);
  connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfSelectListingStatus::~TfSelectListingStatus() = default;

void TfSelectListingStatus::openStatuses() {
  m_query.open();
  m_query.first();
  // The query's fields are known only once it is open: the one column again, 150 wide.
  m_model->setColumns({QStringLiteral("Description")});
  ui->DBGrid1->horizontalHeader()->resizeSection(0, 150);
}

QString TfSelectListingStatus::highlighted() {
  return m_query.isActive() && !m_query.isEmpty() ? m_query.field(QStringLiteral("Short")).asString() : QString();
}

void ShowSelectListingStatus(QString &status) {
  TfSelectListingStatus form;
  // A failed read is reported here and does not reach the caller; `status` keeps the value it came
  // with.
  try {
    form.openStatuses();
  } catch (const std::exception &e) {
    showDataError(e);
    return;
  }
  // OK on an empty list assigns an empty string, while a cancel assigns nothing.
  if (form.exec() == QDialog::Accepted)
    status = form.highlighted();
  form.closeStatuses();
}

}  // namespace kivo

#include "moc_SelectListingStatus.cpp"
