// The code-list edit with its choices button.
#include "ui/codelist.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "db/Dataset.h"
#include "ui/DataBindings.h"
#include "ui/codelistSel.h"

#include <QEvent>
#include <QToolButton>

namespace kivo {

TCodeList::TCodeList(QWidget *parent) : QLineEdit(parent) {
  // The button sits inside the edit's right end, so wherever a layout puts the edit (against a
  // window's edge too) the button is seen and reached with it.
  m_button = new QToolButton(this);
  m_button->setObjectName(QStringLiteral("sbCodeList"));
  m_button->setText(QStringLiteral("..."));
  m_button->setToolTip(tr("Choose from the list"));
  m_button->setCursor(Qt::ArrowCursor);
  m_button->setFocusPolicy(Qt::NoFocus);
  connect(m_button, &QToolButton::clicked, this, [this] { choose(); });
  placeButton();
}

TCodeList::~TCodeList() = default;

void TCodeList::setDataSource(DataSource *source, const QString &dataField) {
  m_source = source;
  m_field = dataField;
  if (source)
    bindField(this, source, dataField);
  else
    delete bindingOf(this);
}

bool TCodeList::choose() {
  try {
    db::Dataset *ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !m_source->isActive())
      return false;
    // What the user typed but has not yet left counts as the current list.
    if (FieldBinding *b = bindingOf(this); b && b->isModified())
      b->updateRecord();
    const QString current = ds->isEmpty() ? QString() : ds->field(m_field).asString();
    TCodeListDlg dlg(this);
    dlg.setWindowTitle(m_caption.isEmpty() ? dlg.windowTitle() : m_caption);
    const QString chosen = dlg.Execute(m_groupId, current, m_showGroups, m_showImages);
    if (chosen == current)
      return false;
    // Cut to the field, the last codes would be lost or become other codes: refused.
    const int width = ds->field(m_field).size();
    if (width > 0 && chosen.size() > width) {
      showMessage(tr("The codes \"%1\" are %2 characters long; %3 holds at most %4. Remove some first.")
                      .arg(chosen)
                      .arg(chosen.size())
                      .arg(m_caption.isEmpty() ? m_field : m_caption)
                      .arg(width));
      return false;
    }
    if (!m_source->edit())
      return false;
    ds->field(m_field).setAsString(chosen);
    return true;
  } catch (const std::exception &e) {
    showDataError(e);
    return false;
  }
}

void TCodeList::placeButton() {
  if (!m_button)
    return;
  const int side = qMax(height() - 2, 1);
  const int w = side + 6;
  m_button->setGeometry(width() - w - 1, 1, w, side);
  setTextMargins(0, 0, w, 0);
}

QSize TCodeList::minimumSizeHint() const {
  // Room for some text beside the button.
  const QSize base = QLineEdit::minimumSizeHint();
  return {base.width() + base.height() + 6 + fontMetrics().averageCharWidth() * 4, base.height()};
}

bool TCodeList::event(QEvent *event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
    placeButton();
  return QLineEdit::event(event);
}

}  // namespace kivo

#include "moc_codelist.cpp"
