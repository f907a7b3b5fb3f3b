// The label group chooser.
#include "contacts/GRCodeSel.h"

#include "ui_GRCodeSel.h"

#include "common/Dialogs.h"
#include "data/contacts/SelectionRules.h"
#include "db/DbError.h"

#include <QMouseEvent>

namespace kivo {

// Lets the user pick one or more labels of a group and returns their short codes.
// ShowGroupSelect() takes the group number from the caller's text, has fill() load the list and
// reads the selection after the dialog closes. The list lines and m_shorts run in parallel, so a
// line's index is also the index of its code.
TGroupCodeSel::TGroupCodeSel(QWidget *parent) : QDialog(parent), ui(new Ui::TGroupCodeSel) {
  ui->setupUi(this);
  // Mouse events of a list widget arrive at its viewport, not at the widget itself.
  ui->lbCodes->viewport()->installEventFilter(this);
  connect(ui->lbCodes, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

TGroupCodeSel::~TGroupCodeSel() = default;

void TGroupCodeSel::fill(int groupId) {
  ui->lbCodes->clear();
  m_shorts.clear();
  for (const CodeChoiceRow &row : readCodeChoiceRows(QStringLiteral("CONTTYPE"))) {
    if (row.groupId != groupId)
      continue;
    // A row without a short code is the group's head: it names the caption and goes into neither
    // the list nor m_shorts, which keeps the two aligned.
    if (row.shortCode.trimmed().isEmpty()) {
      setWindowTitle(QStringLiteral("Select") + row.description);
      continue;
    }
    ui->lbCodes->addItem(row.description + QStringLiteral("    ") + row.shortCode);
    m_shorts << row.shortCode;
  }
}

QString TGroupCodeSel::chosenCodes() const {
  QStringList shorts;
  for (int i = 0; i < ui->lbCodes->count(); ++i)
    if (ui->lbCodes->item(i)->isSelected())
      shorts << m_shorts.at(i);
  return labelGroupAnswer(shorts);
}

bool TGroupCodeSel::hasChoice() const { return !ui->lbCodes->selectedItems().isEmpty(); }

bool TGroupCodeSel::eventFilter(QObject *watched, QEvent *event) {
  // A plain click picks the label under it and closes; Ctrl+click only extends the selection.
  if (watched == ui->lbCodes->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // itemAt() is null below the last line, so a click on empty space does not close the dialog.
    if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & Qt::ControlModifier) &&
        ui->lbCodes->itemAt(mouse->position().toPoint()))
      accept();
  }
  return QDialog::eventFilter(watched, event);
}

bool ShowGroupSelect(QString &code) {
  const std::optional<int> groupId = labelGroupId(code);
  if (!groupId) {
    // mid(6) drops the six characters of "Group:", so for "Group:x" the message is about "x".
    messageDlg(notAWholeNumberMessage(code.mid(6)), MsgType::Error, Ok);
    return false;
  }
  TGroupCodeSel dlg;
  try {
    dlg.fill(*groupId);
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return false;
  }
  // On either way out here the caller's code keeps its old value.
  if (dlg.exec() != QDialog::Accepted || !dlg.hasChoice())
    return false;
  code = dlg.chosenCodes();
  return true;
}

}  // namespace kivo

#include "moc_GRCodeSel.cpp"
