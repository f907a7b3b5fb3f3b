// The table lookup base.
#include "ui/r_lookup_frm.h"

#include "ui/LookupGrid.h"

#include "ui_r_lookup_frm.h"

#include <QKeyEvent>

namespace kivo {

// Runs a search form over a list that a descendant supplies. Lookup has the descendant prepare the
// list, shows the form and returns the key of the row left current. Typing and the arrow keys move
// that same dataset's current row, so there is no separate selection to keep in step.
TRLookUp::TRLookUp(QWidget *parent) : TStdForm(parent), ui(new Ui::TRLookUp) {
  ui->setupUi(this);
  connect(ui->edFind, &QLineEdit::textChanged, this, [this] {
    if (list_ && list_->isActive())
      FindMatch();
    ui->edFind->setFocus();
  });
  ui->edFind->installEventFilter(this);
}

TRLookUp::~TRLookUp() { ReleaseGrid(); }

void TRLookUp::ReleaseGrid() {
  delete grid_;
  grid_ = nullptr;
}

void TRLookUp::SetList(db::Dataset *list, const QStringList &fields, const QStringList &titles) {
  list_ = list;
  // The old grid goes first; calling SetList again replaces it.
  delete grid_;
  grid_ = new LookupGrid(this, ui->DBGrid1, list, fields, titles);
}

void TRLookUp::FindMatch() {
  const QString text = ui->edFind->text();
  if (!list_ || !list_->isActive() || text.isEmpty())
    return;
  list_->locate(SearchField(), text, {true, true});
}

bool TRLookUp::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->edFind && event->type() == QEvent::KeyPress && list_ && list_->isActive()) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Up) {
      list_->prior();
      // Handled here, so the edit does not see the key.
      return true;
    }
    if (key == Qt::Key_Down) {
      list_->next();
      return true;
    }
  }
  return TStdForm::eventFilter(watched, event);
}

int TRLookUp::Lookup(db::Dataset *dataset, const QString &keyField) {
  PrepareList();
  // The list may also have gone while the form was open, since list_ is a guarded pointer.
  if (exec() != QDialog::Accepted || !list_ || list_->isEmpty())
    return 0;
  const QVariant key = list_->field(keyField).value();
  if (dataset && dataset->isActive())
    dataset->locate(keyField, key);
  return key.toInt();
}

}  // namespace kivo

#include "moc_r_lookup_frm.cpp"
