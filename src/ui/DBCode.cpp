// The code combo: descriptions shown, short codes (or descriptions) stored.
#include "ui/DBCode.h"

#include "data/core/DataSource.h"
#include "data/core/SCodeF.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>

namespace kivo {

TDBCode::TDBCode(QWidget *parent) : TDBCustomComboBox(parent) {}

TDBCode::~TDBCode() = default;

void TDBCode::setGroupID(const QString &typeId) {
  m_groupId = typeId;
  if (m_loaded)
    Loaded();
}

void TDBCode::setDefaultValue(const QString &value) {
  m_defaultValue = value;
  if (m_loaded)
    refreshFromField();
}

void TDBCode::Loaded() {
  m_loaded = true;
  QStringList shorts, descriptions;
  try {
    m_return = CodeFunc().GetGroupReturn(m_groupId);
    CodeFunc().GetCodeLists(m_groupId, shorts, descriptions);
  } catch (const std::exception &e) {
    // The screen stays usable: the field shows its own text, nothing is translated.
    m_return.clear();
    showDataError(e);
  }
  m_shorts.clear();
  QStringList items;
  for (int i = 0; i < descriptions.size(); ++i) {
    if (descriptions[i].trimmed().isEmpty())
      continue;
    items << descriptions[i];
    m_shorts << shorts[i];
  }
  {
    const QSignalBlocker quiet(this);
    clear();
    addItems(items);
  }
  if (QCompleter *c = completer()) {
    // Typing drops the matching descriptions down, and what is typed stays in the edit.
    c->setCompletionMode(QCompleter::PopupCompletion);
    c->setCaseSensitivity(Qt::CaseInsensitive);
  }
  refreshFromField();
}

int TDBCode::shortIndex(const QString &code) const {
  if (code.isEmpty())
    return -1;
  for (int i = 0; i < m_shorts.size(); ++i)
    if (m_shorts[i].compare(code, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TDBCode::DataChange(const std::optional<db::Field> &field) {
  if (view() && view()->isVisible())
    return;  // the user is choosing
  if (!field) {
    SetComboText(QString());
    return;
  }
  if (m_return == QLatin1String("D")) {
    SetComboText(field->asString());
  } else if (m_return == QLatin1String("S")) {
    const QString text = field->asString();
    int at = shortIndex(text);
    if (at < 0 && text.isEmpty())
      at = shortIndex(m_defaultValue);
    SetComboText(at >= 0 ? itemText(at) : text);
  } else {
    SetComboText(m_defaultValue);
  }
}

void TDBCode::UpdateData(db::Field &field) { field.setAsString(TheValue()); }

QString TDBCode::TheValue() const {
  const QString shown = GetComboText();
  if (m_return == QLatin1String("D"))
    return shown;
  if (m_return == QLatin1String("S")) {
    if (shown.isEmpty())
      return QString();
    const int at = findText(shown, Qt::MatchFixedString);
    return at >= 0 && at < m_shorts.size() ? m_shorts[at] : shown;
  }
  return QString();
}

void TDBCode::showEvent(QShowEvent *event) {
  if (!m_loaded)
    Loaded();
  TDBCustomComboBox::showEvent(event);
}

void TDBCode::keyPressEvent(QKeyEvent *event) {
  // A list drops down at the first key, which then searches it; an editable box completes
  // what is typed instead, so the user can still type a code of their own.
  if (!isEditable() && view() && !view()->isVisible() && !event->text().isEmpty() && event->key() != Qt::Key_Escape &&
      event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
    showPopup();
    if (QWidget *list = view())
      QCoreApplication::sendEvent(list, event);
    return;
  }
  TDBCustomComboBox::keyPressEvent(event);
}

}  // namespace kivo

#include "moc_DBCode.cpp"
