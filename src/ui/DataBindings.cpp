// Bindings between fields and plain widgets: showing, starting edits, writing back.
#include "ui/DataBindings.h"

#include "db/DbError.h"
#include "db/Field.h"
#include "ui/DBPic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <stdexcept>

namespace kivo {

using db::DatasetState;
using db::FieldType;

namespace {
struct Flag {
  bool &ref;
  bool saved;
  explicit Flag(bool &r) : ref(r), saved(r) { ref = true; }
  ~Flag() { ref = saved; }
};
}  // namespace

FieldBinding::FieldBinding(QWidget *widget, DataSource *source, const QString &fieldName)
    : QObject(widget), m_widget(widget), m_source(source), m_fieldName(fieldName) {
  if (source) {
    if (db::Dataset *ds = source->dataSet(); ds && ds->fieldCount() > 0)
      ds->field(fieldName);  // DbError naming a field the dataset does not have
    connect(source, &DataSource::recordChanged, this, &FieldBinding::refresh);
    connect(source, &DataSource::dataChanged, this, &FieldBinding::refresh);
    connect(source, &DataSource::dataSetChanged, this, &FieldBinding::refresh);
    connect(source, &DataSource::stateChanged, this, &FieldBinding::onStateChanged);
    connect(source, &DataSource::fieldChanged, this, &FieldBinding::onFieldChanged);
    source->addUpdater(this, [this] { updateRecord(); });
  }
  widget->installEventFilter(this);
}

FieldBinding::~FieldBinding() {
  // The widget is already half gone when its children go: touch only the source.
  if (m_source)
    m_source->removeUpdater(this);
}

int FieldBinding::boundIndex() const {
  db::Dataset *ds = m_source ? m_source->dataSet() : nullptr;
  return ds ? ds->fieldIndex(m_fieldName) : -1;
}

std::optional<db::Field> FieldBinding::currentField() const {
  const int index = boundIndex();
  if (index < 0 || !m_source->isActive())
    return std::nullopt;
  return db::Field(m_source->dataSet(), index);
}

void FieldBinding::setReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  refresh();
}

bool FieldBinding::canEdit() const {
  const int index = boundIndex();
  return !m_readOnly && index >= 0 && m_source && m_source->canModify() &&
         !m_source->dataSet()->fieldDefs()[index].calculated;
}

void FieldBinding::refresh() {
  if (!m_widget)
    return;
  Flag showing(m_showing);
  if (!m_starting) {
    std::optional<db::Field> f = currentField();
    // Nothing to show without a current record (an empty dataset browsing).
    if (f && m_source->dataSet()->isEmpty())
      f.reset();
    showValue(f);
    m_modified = false;
  }
  showReadOnly(!canEdit());
}

void FieldBinding::onStateChanged() {
  if (!m_widget)
    return;
  Flag showing(m_showing);
  showReadOnly(!canEdit());
}

void FieldBinding::onFieldChanged(int index) {
  // Code set this field (or the binding itself did, which changes nothing on screen).
  if (!m_writing && index == boundIndex())
    refresh();
}

void FieldBinding::updateRecord() {
  if (!m_modified || !m_widget)
    return;
  std::optional<db::Field> f = currentField();
  if (!f)
    return;
  const DatasetState s = m_source->state();
  if (s != DatasetState::Edit && s != DatasetState::Insert)
    return;
  Flag writing(m_writing);
  writeValue(*f);  // may throw: the value stays typed and modified for the user to correct
  m_modified = false;
}

void FieldBinding::userChanged(bool writeNow) {
  if (m_showing || !m_source)
    return;
  if (!canEdit()) {
    refresh();  // undo the change: nothing may be changed here now
    return;
  }
  bool editing = false;
  {
    // Starting an edit on an empty dataset inserts and re-reads every widget; this one keeps
    // what the user just typed.
    Flag starting(m_starting);
    editing = m_source->edit();
  }
  if (!editing) {
    refresh();
    return;
  }
  m_modified = true;
  if (writeNow)
    userLeft();
}

void FieldBinding::userLeft() {
  if (!m_modified)
    return;
  try {
    updateRecord();
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

bool FieldBinding::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_widget && event->type() == QEvent::FocusOut)
    userLeft();
  return QObject::eventFilter(watched, event);
}

// Line edits

LineEditBinding::LineEditBinding(QLineEdit *edit, DataSource *source, const QString &fieldName)
    : FieldBinding(edit, source, fieldName), m_edit(edit) {
  connect(edit, &QLineEdit::textEdited, this, [this] { userChanged(false); });
  connect(edit, &QLineEdit::editingFinished, this, [this] { userLeft(); });
  refresh();
}

void LineEditBinding::showValue(const std::optional<db::Field> &field) {
  // The width of a text field is the most that can be typed (the layer would cut the rest).
  const int width = field && field->type() == FieldType::Alpha ? field->size() : 0;
  m_edit->setMaxLength(width > 0 ? width : 32767);
  m_edit->setText(field ? field->asString() : QString());
}

void LineEditBinding::writeValue(db::Field &field) { field.setAsString(m_edit->text()); }

void LineEditBinding::showReadOnly(bool readOnly) { m_edit->setReadOnly(readOnly); }

// Combo boxes

ComboBoxBinding::ComboBoxBinding(QComboBox *combo, DataSource *source, const QString &fieldName)
    : FieldBinding(combo, source, fieldName), m_combo(combo) {
  connect(combo, &QComboBox::activated, this, [this] { userChanged(true); });
  if (QLineEdit *line = combo->lineEdit()) {
    connect(line, &QLineEdit::textEdited, this, [this] { userChanged(false); });
    connect(line, &QLineEdit::editingFinished, this, [this] { userLeft(); });
  }
  refresh();
}

// Marks the item a list shows a stored value by when the value is none of the form's items.
constexpr int kComboStoredValueRole = Qt::UserRole + 0x4b56;

int showStoredInList(QComboBox *list, const QString &text, const QVariant &data) {
  const int shownBefore = list->findData(true, kComboStoredValueRole);
  if (shownBefore >= 0)
    list->removeItem(shownBefore);
  int index = -1;
  if (data.isValid())
    index = list->findData(data);
  else if (!text.isEmpty())
    index = list->findText(text, Qt::MatchFixedString);
  if (index < 0 && (data.isValid() || !text.isEmpty())) {
    // A value the list does not hold (a code taken off the list, one it never had) shows as it
    // is stored; it is written back only as the user's pick.
    list->addItem(text, data);
    index = list->count() - 1;
    list->setItemData(index, true, kComboStoredValueRole);
  }
  list->setCurrentIndex(index);
  return index;
}

void ComboBoxBinding::showValue(const std::optional<db::Field> &field) {
  const QString text = field ? field->asString() : QString();
  if (!m_combo->isEditable()) {
    showStoredInList(m_combo, text);
    return;
  }
  const int index = text.isEmpty() ? -1 : m_combo->findText(text, Qt::MatchFixedString);
  m_combo->setCurrentIndex(index);
  m_combo->setEditText(text);
  const int width = field && field->type() == FieldType::Alpha ? field->size() : 0;
  m_combo->lineEdit()->setMaxLength(width > 0 ? width : 32767);
}

void ComboBoxBinding::writeValue(db::Field &field) { field.setAsString(m_combo->currentText()); }

void ComboBoxBinding::showReadOnly(bool readOnly) {
  // A list cannot be made read-only in place; a pick that may not be made is undone instead.
  if (QLineEdit *line = m_combo->lineEdit())
    line->setReadOnly(readOnly);
}

// Check boxes

CheckBoxBinding::CheckBoxBinding(QCheckBox *box, DataSource *source, const QString &fieldName)
    : FieldBinding(box, source, fieldName), m_box(box) {
  box->setTristate(false);
  connect(box, &QCheckBox::clicked, this, [this] { userChanged(true); });
  refresh();
}

void CheckBoxBinding::setValues(const QString &checked, const QString &unchecked) {
  m_checked = checked;
  m_unchecked = unchecked;
  refresh();
}

void CheckBoxBinding::showValue(const std::optional<db::Field> &field) {
  bool on = false;
  if (field && !field->isNull())
    on = field->type() == FieldType::Logical ? field->asBoolean()
                                             : field->asString().trimmed().compare(m_checked, Qt::CaseInsensitive) == 0;
  m_box->setChecked(on);
}

void CheckBoxBinding::writeValue(db::Field &field) {
  if (field.type() == FieldType::Logical)
    field.setAsBoolean(m_box->isChecked());
  else
    field.setAsString(m_box->isChecked() ? m_checked : m_unchecked);
}

void CheckBoxBinding::showReadOnly(bool) {
  // Like a list: a click that may not change the field is undone.
}

// Memos

PlainTextEditBinding::PlainTextEditBinding(QPlainTextEdit *edit, DataSource *source, const QString &fieldName)
    : FieldBinding(edit, source, fieldName), m_edit(edit) {
  connect(edit, &QPlainTextEdit::textChanged, this, [this] { userChanged(false); });
  refresh();
}

void PlainTextEditBinding::showValue(const std::optional<db::Field> &field) {
  m_edit->setPlainText(field ? field->asString() : QString());
}

void PlainTextEditBinding::writeValue(db::Field &field) { field.setAsString(m_edit->toPlainText()); }

void PlainTextEditBinding::showReadOnly(bool readOnly) { m_edit->setReadOnly(readOnly); }

TextEditBinding::TextEditBinding(QTextEdit *edit, DataSource *source, const QString &fieldName)
    : FieldBinding(edit, source, fieldName), m_edit(edit) {
  edit->setAcceptRichText(false);
  connect(edit, &QTextEdit::textChanged, this, [this] { userChanged(false); });
  refresh();
}

void TextEditBinding::showValue(const std::optional<db::Field> &field) {
  m_edit->setPlainText(field ? field->asString() : QString());
}

void TextEditBinding::writeValue(db::Field &field) { field.setAsString(m_edit->toPlainText()); }

void TextEditBinding::showReadOnly(bool readOnly) { m_edit->setReadOnly(readOnly); }

// Date edits

DateEditBinding::DateEditBinding(QDateEdit *edit, DataSource *source, const QString &fieldName)
    : FieldBinding(edit, source, fieldName), m_edit(edit) {
  edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  // The minimum date stands for "no date" and shows as a blank box.
  edit->setSpecialValueText(QStringLiteral(" "));
  connect(edit, &QDateEdit::dateChanged, this, [this] { userChanged(true); });
  refresh();
}

void DateEditBinding::showValue(const std::optional<db::Field> &field) {
  const QDate d = field && !field->isNull() ? field->asDate() : QDate();
  m_edit->setDate(d.isValid() && d > m_edit->minimumDate() ? d : m_edit->minimumDate());
}

void DateEditBinding::writeValue(db::Field &field) {
  const QDate d = m_edit->date();
  if (d <= m_edit->minimumDate())
    field.clear();
  else if (field.type() == FieldType::Timestamp)
    field.setAsDateTime(QDateTime(d, field.isNull() ? QTime(0, 0) : field.asDateTime().time()));
  else
    field.setAsDate(d);
}

void DateEditBinding::showReadOnly(bool readOnly) { m_edit->setReadOnly(readOnly); }

FieldBinding *bindingOf(const QWidget *widget) {
  return widget ? widget->findChild<FieldBinding *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

FieldBinding *bindField(QWidget *widget, DataSource *source, const QString &fieldName) {
  if (!widget)
    throw std::invalid_argument("bindField: no widget");
  delete bindingOf(widget);
  // Most derived first: a date edit is a date-time edit too.
  if (auto *w = qobject_cast<QDateEdit *>(widget))
    return new DateEditBinding(w, source, fieldName);
  if (auto *w = qobject_cast<QLineEdit *>(widget))
    return new LineEditBinding(w, source, fieldName);
  if (auto *w = qobject_cast<QComboBox *>(widget))
    return new ComboBoxBinding(w, source, fieldName);
  if (auto *w = qobject_cast<QCheckBox *>(widget))
    return new CheckBoxBinding(w, source, fieldName);
  if (auto *w = qobject_cast<QPlainTextEdit *>(widget))
    return new PlainTextEditBinding(w, source, fieldName);
  if (auto *w = qobject_cast<QTextEdit *>(widget))
    return new TextEditBinding(w, source, fieldName);
  if (auto *w = qobject_cast<TDBPic *>(widget))
    return new PictureNameBinding(w, source, fieldName);
  if (auto *w = qobject_cast<tdbvImage *>(widget))
    return new IndicatorBinding(w, source, fieldName);
  throw std::invalid_argument(
      qPrintable(QStringLiteral("Widget %1 (%2) cannot show a field")
                     .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))));
}

}  // namespace kivo

#include "moc_DataBindings.cpp"
