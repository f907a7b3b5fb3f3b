// The code-list edit with its choices button.
#include "ui/codelist.h"

#include "data/core/DataSource.h"
#include "db/Dataset.h"
#include "ui/DataBindings.h"
#include "ui/codelistSel.h"

#include <QEvent>
#include <QToolButton>

namespace kivo {

TCodeList::TCodeList(QWidget *parent) : QLineEdit(parent) {
  m_button = new QToolButton(parent ? parent : this);
  m_button->setObjectName(QStringLiteral("sbCodeList"));
  m_button->setText(QStringLiteral("..."));
  m_button->setToolTip(tr("Choose from the list"));
  connect(m_button, &QToolButton::clicked, this, [this] { choose(); });
  placeButton();
}

TCodeList::~TCodeList() {
  // The button lives on the parent; it goes with the edit.
  delete m_button.data();
}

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
  if (!m_button || !parentWidget() || m_button->parentWidget() != parentWidget())
    return;
  m_button->setGeometry(x() + width() + 2, y() - 4, 31, 31);
}

bool TCodeList::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::Move:
  case QEvent::Resize: placeButton(); break;
  case QEvent::Show:
    if (m_button && m_button->parentWidget() != this)
      m_button->show();
    placeButton();
    break;
  case QEvent::Hide:
    if (m_button && m_button->parentWidget() != this)
      m_button->hide();
    break;
  case QEvent::ParentChange:
    if (m_button && parentWidget()) {
      m_button->setParent(parentWidget());
      m_button->show();
      placeButton();
    }
    break;
  case QEvent::EnabledChange:
    if (m_button)
      m_button->setEnabled(isEnabled());
    break;
  default: break;
  }
  return QLineEdit::event(event);
}

}  // namespace kivo
