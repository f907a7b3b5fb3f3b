// The search-as-you-type lookup base.
#include "ui/LookupBaseClass.h"

#include "ui/ActionButton.h"
#include "ui/LookupGrid.h"

#include "ui_LookupBaseClass.h"

namespace kivo {

TfLookupBaseClass::TfLookupBaseClass(QWidget *parent) : QDialog(parent), ui(new Ui::TfLookupBaseClass) {
  ui->setupUi(this);
  bindButtonToAction(ui->bbPrior, ui->aPrior);
  bindButtonToAction(ui->bbNext, ui->aNext);
  connect(ui->aPrior, &QAction::triggered, this, [this] {
    if (list_ && list_->isActive())
      list_->prior();
  });
  connect(ui->aNext, &QAction::triggered, this, [this] {
    if (list_ && list_->isActive())
      list_->next();
  });
  connect(ui->edSearch, &QLineEdit::textChanged, this, [this] { applySearch(); });
  ui->edSearch->setFocus();
}

TfLookupBaseClass::~TfLookupBaseClass() { delete grid_; }

void TfLookupBaseClass::SetList(db::MemDataset *list, const QStringList &fields, const QString &orderField) {
  list_ = list;
  orderField_ = orderField;
  delete grid_;
  grid_ = new LookupGrid(this, ui->DBGrid1, list, fields);
  grid_->titleClicked = [this](const QString &field) { SetOrderField(field); };
  applySearch();
}

QString TfLookupBaseClass::SearchText() const { return ui->edSearch->text(); }

void TfLookupBaseClass::SetOrderField(const QString &field) {
  if (!list_ || !list_->hasField(field))
    return;
  try {
    list_->setIndexFieldNames(field, false, true);
    orderField_ = field;
    applySearch();
  } catch (const std::exception &) {
    // A column the list cannot order by: the order stays as it was.
  }
}

void TfLookupBaseClass::applySearch() {
  if (!list_ || !list_->isActive())
    return;
  const QString text = ui->edSearch->text();
  const int field = list_->fieldIndex(orderField_);
  try {
    if (text.isEmpty() || field < 0) {
      list_->setFiltered(false);
      return;
    }
    // Compared in memory: what was typed is only ever a text to find, never a pattern.
    list_->onFilterRecord = [field, text](db::Dataset &ds) {
      return ds.fieldAt(field).asString().startsWith(text, Qt::CaseInsensitive);
    };
    if (list_->filtered())
      list_->setFilter(QString());  // the same (empty) expression: the rows are tested again
    else
      list_->setFiltered(true);
  } catch (const std::exception &) {
    // The list stays as it was.
  }
}

void TfLookupBaseClass::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ui->edSearch->setFocus();
}

}  // namespace kivo

#include "moc_LookupBaseClass.cpp"
