// The field-bound combo box with virtual showing and writing.
#include "ui/DBCombo1.h"

#include "data/core/DataSource.h"
#include "ui/DataBindings.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kivo {

// The binding of a TDBCustomComboBox: the generic edit cycle of FieldBinding, with showing and
// writing handed to the control's virtual operations.
class DBComboLink : public FieldBinding {
public:
  DBComboLink(TDBCustomComboBox *combo, DataSource *source, const QString &field)
      : FieldBinding(combo, source, field), m_combo(combo) {
    connect(combo, &QComboBox::activated, this, [this] { userChanged(true); });
    if (QLineEdit *line = combo->lineEdit()) {
      connect(line, &QLineEdit::textEdited, this, [this] { userChanged(false); });
      connect(line, &QLineEdit::editingFinished, this, [this] { userLeft(); });
    }
    refresh();
  }

protected:
  void showValue(const std::optional<db::Field> &field) override { m_combo->DataChange(field); }
  void writeValue(db::Field &field) override { m_combo->UpdateData(field); }
  void showReadOnly(bool readOnly) override { m_combo->ShowReadOnly(readOnly); }

private:
  TDBCustomComboBox *m_combo;
};

TDBCustomComboBox::TDBCustomComboBox(QWidget *parent) : QComboBox(parent) {}

TDBCustomComboBox::~TDBCustomComboBox() = default;

void TDBCustomComboBox::setDataSource(DataSource *source, const QString &dataField) {
  delete bindingOf(this);
  m_binding = nullptr;
  if (!source)
    return;
  m_binding = new DBComboLink(this, source, dataField);
  m_binding->setReadOnly(m_readOnly);
}

DataSource *TDBCustomComboBox::dataSource() const { return m_binding ? m_binding->dataSource() : nullptr; }

QString TDBCustomComboBox::dataField() const { return m_binding ? m_binding->fieldName() : QString(); }

void TDBCustomComboBox::setReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  if (m_binding)
    m_binding->setReadOnly(readOnly);
}

void TDBCustomComboBox::refreshFromField() {
  if (m_binding)
    m_binding->refresh();
}

void TDBCustomComboBox::SetComboText(const QString &text) {
  if (text == GetComboText())
    return;
  if (!isEditable()) {
    showStoredInList(this, text);
    return;
  }
  // A plain drop-down shows any text; the list's current item follows when one equals it.
  const int index = text.isEmpty() ? -1 : findText(text, Qt::MatchFixedString);
  setCurrentIndex(index);
  setEditText(text);
}

QString TDBCustomComboBox::GetComboText() const {
  if (isEditable())
    return currentText();
  return currentIndex() < 0 ? QString() : itemText(currentIndex());
}

void TDBCustomComboBox::DataChange(const std::optional<db::Field> &field) {
  SetComboText(field ? field->asString() : QString());
}

void TDBCustomComboBox::UpdateData(db::Field &field) { field.setAsString(GetComboText()); }

void TDBCustomComboBox::ShowReadOnly(bool readOnly) {
  // A list cannot be made read-only in place; a pick that may not be made is undone instead.
  if (QLineEdit *line = lineEdit())
    line->setReadOnly(readOnly);
}

void TDBCustomComboBox::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && m_binding && m_binding->isModified()) {
    m_binding->refresh();
    if (QLineEdit *line = lineEdit())
      line->selectAll();
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

}  // namespace kivo

#include "moc_DBCombo1.cpp"
