// The two-list chooser.
#include "ui/DualList.h"

#include "ui_DualList.h"

#include <QListWidget>

namespace kivo {

namespace DualList {

// Moves entries between a source and a destination list, each entry being a text with an attached
// object. The buttons and double clicks share the same handlers: note the first selected row, move
// the selection, then let SetItem() choose a new row and refresh the buttons. Adding or clearing
// entries from code does not refresh them, so SetItem() or SetButtons() has to follow.
constexpr int ObjectRole = Qt::UserRole;

// Sorts as a list box of the desktop does: by text, without regard to case.
class Item : public QListWidgetItem {
public:
  Item(const QString &text, const QVariant &object) : QListWidgetItem(text) { setData(ObjectRole, object); }
  // Texts equal but for case fall back to an exact comparison, which gives them a fixed order:
  // "Smith" comes before "smith".
  bool operator<(const QListWidgetItem &other) const override {
    const int c = text().compare(other.text(), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : text() < other.text();
  }
};

// The row of the first selected item, -1 when none is selected.
int firstSelected(const QListWidget *list) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      return i;
  return -1;
}

}  // namespace DualList

TDualListDlg::TDualListDlg(QWidget *parent) : QDialog(parent), ui(new Ui::TDualListDlg) {
  ui->setupUi(this);
  connect(ui->IncludeBtn, &QToolButton::clicked, this, &TDualListDlg::IncludeBtnClick);
  connect(ui->ExcludeBtn, &QToolButton::clicked, this, &TDualListDlg::ExcludeBtnClick);
  connect(ui->IncAllBtn, &QToolButton::clicked, this, &TDualListDlg::IncAllBtnClick);
  connect(ui->ExAllBtn, &QToolButton::clicked, this, &TDualListDlg::ExAllBtnClick);
  connect(ui->SrcList, &QListWidget::itemDoubleClicked, this, [this] { IncludeBtnClick(); });
  connect(ui->DstList, &QListWidget::itemDoubleClicked, this, [this] { ExcludeBtnClick(); });
}

TDualListDlg::~TDualListDlg() = default;

QListWidget *TDualListDlg::SrcList() const { return ui->SrcList; }
QListWidget *TDualListDlg::DstList() const { return ui->DstList; }
QLabel *TDualListDlg::SrcLabel() const { return ui->SrcLabel; }
QLabel *TDualListDlg::DstLabel() const { return ui->DstLabel; }
QVBoxLayout *TDualListDlg::bodyLayout() const { return ui->mainLayout; }
int TDualListDlg::buttonsRow() const { return ui->mainLayout->indexOf(ui->okLayout); }

void TDualListDlg::addSource(const QString &text, const QVariant &object) {
  ui->SrcList->addItem(new DualList::Item(text, object));
}

void TDualListDlg::addDestination(const QString &text, const QVariant &object) {
  ui->DstList->addItem(new DualList::Item(text, object));
}

void TDualListDlg::clearLists() {
  ui->SrcList->clear();
  ui->DstList->clear();
}

QStringList TDualListDlg::destinationTexts() const {
  QStringList texts;
  for (int i = 0; i < ui->DstList->count(); ++i)
    texts << ui->DstList->item(i)->text();
  return texts;
}

QList<QVariant> TDualListDlg::destinationObjects() const {
  QList<QVariant> objects;
  for (int i = 0; i < ui->DstList->count(); ++i)
    objects << ui->DstList->item(i)->data(DualList::ObjectRole);
  return objects;
}

void TDualListDlg::MoveSelected(QListWidget *list, QListWidget *target) {
  // Runs from the end because takeItem() shifts the later rows up; going forward would skip the
  // row after each one taken.
  for (int i = list->count() - 1; i >= 0; --i) {
    if (!list->item(i)->isSelected())
      continue;
    // takeItem() hands over ownership, so the old item is freed here. Only its text and object
    // pass to the new one; an icon or other data would be lost.
    std::unique_ptr<QListWidgetItem> item(list->takeItem(i));
    target->addItem(new DualList::Item(item->text(), item->data(DualList::ObjectRole)));
  }
}

// Brings any index into range: -1 becomes 0, and one past the end becomes the last row. With rows
// 3 and 4 of five moved away, index 3 becomes 2. In an empty list it ends as -1 and nothing is
// selected.
void TDualListDlg::SetItem(QListWidget *list, int index) {
  list->setFocus();
  list->clearSelection();
  const int last = list->count() - 1;
  if (index < 0)
    index = 0;
  else if (index > last)
    index = last;
  if (index >= 0) {
    // NoUpdate moves only the current row; the selection is made by the next line.
    list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    list->item(index)->setSelected(true);
  }
  SetButtons();
}

void TDualListDlg::SetButtons() {
  const bool source = ui->SrcList->count() > 0;
  const bool destination = ui->DstList->count() > 0;
  ui->IncludeBtn->setEnabled(source);
  ui->IncAllBtn->setEnabled(source);
  ui->ExcludeBtn->setEnabled(destination);
  ui->ExAllBtn->setEnabled(destination);
}

void TDualListDlg::IncludeBtnClick() {
  // Read before the move, which takes the selection away. With rows 1 and 3 selected, row 1
  // afterwards holds the old row 2, so the highlight lands on the next entry left.
  const int index = DualList::firstSelected(ui->SrcList);
  MoveSelected(ui->SrcList, ui->DstList);
  SetItem(ui->SrcList, index);
}

void TDualListDlg::ExcludeBtnClick() {
  const int index = DualList::firstSelected(ui->DstList);
  MoveSelected(ui->DstList, ui->SrcList);
  SetItem(ui->DstList, index);
}

void TDualListDlg::IncAllBtnClick() {
  for (int i = 0; i < ui->SrcList->count(); ++i) {
    const QListWidgetItem *item = ui->SrcList->item(i);
    ui->DstList->addItem(new DualList::Item(item->text(), item->data(DualList::ObjectRole)));
  }
  // Cleared only after the copying, as clear() deletes the items being read.
  ui->SrcList->clear();
  SetItem(ui->SrcList, 0);
}

void TDualListDlg::ExAllBtnClick() {
  // Selecting every row lets the single-move handler do the work; this relies on the list allowing
  // several selected rows.
  for (int i = 0; i < ui->DstList->count(); ++i)
    ui->DstList->item(i)->setSelected(true);
  ExcludeBtnClick();
}

}  // namespace kivo

#include "moc_DualList.cpp"
