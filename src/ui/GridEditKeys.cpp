// Record keys of editable data grids.
#include "ui/GridEditKeys.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "ui/DatasetModel.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace kivo {

// Turns key presses on one grid view into record operations on the dataset behind its model. The
// constructor hooks an event filter onto the view; the filter picks a key by its modifiers and the
// dataset's state, then calls the same public methods that menus and buttons can use. Each method
// fetches the dataset afresh through the model and does nothing when there is none, so callers
// need no checks of their own.
GridEditKeys::GridEditKeys(QAbstractItemView *view, DatasetModel *model) : QObject(view), m_view(view), m_model(model) {
  view->installEventFilter(this);
}

void GridEditKeys::insertRecord() {
  reportingDataErrors([this] {
    if (db::Dataset *ds = m_model ? m_model->dataSet() : nullptr;
        ds && ds->isActive() && m_model->dataSource()->canModify())
      ds->insert();
  });
}

void GridEditKeys::appendRecord() {
  reportingDataErrors([this] {
    if (db::Dataset *ds = m_model ? m_model->dataSet() : nullptr;
        ds && ds->isActive() && m_model->dataSource()->canModify())
      ds->append();
  });
}

void GridEditKeys::deleteRecord() {
  reportingDataErrors([this] {
    db::Dataset *ds = m_model ? m_model->dataSet() : nullptr;
    // Checked before the question, so the user is not asked about a record that cannot be deleted.
    if (!ds || !ds->isActive() || ds->isEmpty() || !m_model->dataSource()->canModify())
      return;
    if (messageDlg(tr("Delete record?"), MsgType::Confirmation, OkCancel) != Ok)
      return;
    if (ds->state() == db::DatasetState::Insert) {
      ds->cancel();  // a record not yet written is just dropped
      return;
    }
    // Drops pending edits first, so the delete starts from the stored record.
    ds->cancel();
    ds->deleteRecord();
  });
}

void GridEditKeys::cancelEdit() {
  reportingDataErrors([this] {
    db::Dataset *ds = m_model ? m_model->dataSet() : nullptr;
    if (ds && (ds->state() == db::DatasetState::Edit || ds->state() == db::DatasetState::Insert))
      ds->cancel();
  });
}

bool GridEditKeys::eventFilter(QObject *watched, QEvent *event) {
  // The event type first: the view sends events while it is being destroyed, when it can no
  // longer be looked at as a view.
  if (event->type() != QEvent::KeyPress || watched != m_view || !m_model)
    return QObject::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  const db::Dataset *ds = m_model->dataSet();
  switch (key->key()) {
  case Qt::Key_Insert:
    if (key->modifiers() == Qt::NoModifier) {
      insertRecord();
      return true;
    }
    break;
  case Qt::Key_Delete:
    if (key->modifiers() == Qt::ControlModifier) {
      deleteRecord();
      return true;
    }
    break;
  case Qt::Key_Escape:
    // Outside an edit or insert Esc is passed on, so a dialog around the grid can still close on
    // it.
    if (ds && (ds->state() == db::DatasetState::Edit || ds->state() == db::DatasetState::Insert)) {
      cancelEdit();
      return true;
    }
    break;
  case Qt::Key_Down:
    // Only in Browse state, so Down in a record still being entered does not append another. With
    // 5 rows, row 4 is the last and Down there appends; on row 3 it just moves.
    if (key->modifiers() == Qt::NoModifier && ds && ds->state() == db::DatasetState::Browse &&
        (ds->isEmpty() || m_model->currentRow() == m_model->rowCount() - 1)) {
      appendRecord();
      return true;
    }
    break;
  default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kivo

#include "moc_GridEditKeys.cpp"
