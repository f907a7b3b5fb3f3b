// The string chooser.
#include "ui/SelectString.h"

#include "ui_SelectString.h"

#include <QListWidget>
#include <QResizeEvent>

namespace kivo {

QPointer<TfSelectStrings> fSelectStrings;

TfSelectStrings::TfSelectStrings(QWidget *parent) : QDialog(parent), ui(new Ui::TfSelectStrings) {
  ui->setupUi(this);
  connect(ui->lbSelect, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    // The double-clicked item is the answer, also in a multi-select list where the click toggled it.
    item->setSelected(true);
    if (ui->lbSelect->selectionMode() != QAbstractItemView::MultiSelection)
      ui->lbSelect->setCurrentItem(item);
    accept();
  });
}

TfSelectStrings::~TfSelectStrings() = default;

bool TfSelectStrings::SelectStrings(const QStringList &strings, QString &chosen, int columns, bool multiSelect) {
  ui->lbSelect->clear();
  ui->lbSelect->addItems(strings);
  ui->lbSelect->setSelectionMode(multiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  columns_ = qMax(1, columns);
  layoutColumns();
  adjustSize();
  if (exec() != QDialog::Accepted)
    return false;
  QStringList picked;
  for (int i = 0; i < ui->lbSelect->count(); ++i)
    if (ui->lbSelect->item(i)->isSelected())
      picked << ui->lbSelect->item(i)->text();
  chosen = StringsToCommaText(picked);
  return true;
}

void TfSelectStrings::layoutColumns() {
  QListWidget *lb = ui->lbSelect;
  if (columns_ <= 1) {
    lb->setFlow(QListView::TopToBottom);
    lb->setWrapping(false);
    lb->setGridSize(QSize());
    return;
  }
  // Items run down a column and on into the next, as a multi-column list box showed them.
  lb->setFlow(QListView::TopToBottom);
  lb->setWrapping(true);
  lb->setResizeMode(QListView::Adjust);
  const int width = qMax(20, lb->viewport()->width() / columns_);
  lb->setGridSize(QSize(width, lb->fontMetrics().height() + 4));
}

void TfSelectStrings::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  layoutColumns();
}

}  // namespace kivo

#include "moc_SelectString.cpp"
