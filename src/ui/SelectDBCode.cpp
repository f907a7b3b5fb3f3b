// The code chooser.
#include "ui/SelectDBCode.h"

#include "ui/DatasetModel.h"

#include "ui_SelectDBCode.h"

#include <QHeaderView>

namespace kivo {

// Runs a code-list query in the constructor and shows two of its columns in a read-only grid.
// SelectCode then runs the dialog and reads the query's current row. m_source holds the address of
// m_query, so the query must stay declared before it.
TfSelectDBCode::TfSelectDBCode(const QString &typeId, QWidget *parent)
    : QDialog(parent), ui(new Ui::TfSelectDBCode), m_query(QStringLiteral("KIVO")), m_source(&m_query) {
  ui->setupUi(this);
  m_query.setSql(QStringLiteral("select * from codedata where TypeID = :TypeID"));
  // Bound as a parameter, so quotes in the list name cannot alter the statement.
  m_query.setParam(QStringLiteral("TypeID"), typeId);
  m_query.open();
  m_model = new DatasetModel(&m_source, this);
  m_model->setReadOnly(true);
  m_model->setColumns({QStringLiteral("Short"), QStringLiteral("Description")});
  new GridLink(ui->dbgCode, m_model);
  ui->dbgCode->horizontalHeader()->setStretchLastSection(true);
  connect(ui->dbgCode, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfSelectDBCode::~TfSelectDBCode() = default;

bool TfSelectDBCode::SelectCode(QString &code) {
  if (exec() != QDialog::Accepted)
    return false;
  // Accepting an empty list still returns true, with an empty code.
  code = m_query.isEmpty() ? QString() : m_query.field(QStringLiteral("Short")).asString();
  return true;
}

}  // namespace kivo

#include "moc_SelectDBCode.cpp"
