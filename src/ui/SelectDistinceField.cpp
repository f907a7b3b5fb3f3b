// The distinct-value picker.
#include "ui/SelectDistinceField.h"

#include "data/core/LookupQueries.h"
#include "ui/LookupGrid.h"

#include "ui_SelectDistinceField.h"

namespace kivo {

// Loads the distinct values of one field and lets the user search them by typing. The search moves
// the query's current row, and CurrentValue reads that same row after the dialog closes.
TfDistinctField::TfDistinctField(const QString &table, const QString &field, QWidget *parent)
    : QDialog(parent), ui(new Ui::TfDistinctField), list_(new db::Query(QStringLiteral("KIVO"))) {
  ui->setupUi(this);
  const LookupSql sql = DistinctFieldSql(table, field);
  list_->setSql(sql.sql);
  list_->open();
  const QString first = list_->fieldAt(0).name();
  grid_ = new LookupGrid(this, ui->DBGrid1, list_.get(), {first});
  connect(ui->edSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
    // Clearing the search box leaves the current row where it is. Otherwise the lower-cased text
    // is sought in LowerField, so "Smi" is looked up as "smi".
    if (!text.isEmpty())
      list_->locate(QStringLiteral("LowerField"), text.toLower(), {true, true});
  });
  ui->edSearch->setFocus();
}

TfDistinctField::~TfDistinctField() {
  delete grid_;  // the grid reads the list: it goes first
}

QString TfDistinctField::CurrentValue() const {
  if (list_->isEmpty())
    return QString();
  return list_->fieldAt(0).asString();
}

// An empty result can mean a cancel, an empty list or a blank value; callers cannot tell these
// apart.
QString ShowSelectDistinceField(const QString &table, const QString &field) {
  TfDistinctField form(table, field);
  if (form.exec() != QDialog::Accepted)
    return QString();
  return form.CurrentValue();
}

}  // namespace kivo

#include "moc_SelectDistinceField.cpp"
