// Type-ahead completion from another dataset's field.
#include "ui/VarskAutoComplete.h"

#include "data/core/DataSource.h"
#include "db/Dataset.h"
#include "ui/DataBindings.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace kivo {

// Completes typed text from a field of another dataset and steps through that dataset's rows with
// Up and Down. AutoCompleteCore looks values up by moving the dataset's own cursor, so whatever
// shares the dataset sees its row change. applyCompletion puts a match into the edit with the
// added tail selected, ready to be typed over. TVarskAutoComplete tries the completion before the
// edit takes the key; TDBVarskAutoComplete lets the bound edit act first, then emits textEdited so
// that its binding learns of the completed value.
void AutoCompleteCore::setSource(DataSource *source, const QString &field) {
  m_source = source;
  m_field = field;
}

bool AutoCompleteCore::ready() const {
  // Tested afresh for each lookup, since the dataset may have been closed since setSource; the
  // pointers come before the calls through them.
  return m_source && m_source->dataSet() && m_source->isActive() && !m_field.isEmpty() &&
         m_source->dataSet()->hasField(m_field);
}

bool AutoCompleteCore::completeFrom(const QString &prefix, bool caseInsensitiveSeek, QString &value) const {
  if (!ready() || prefix.isEmpty())
    return false;
  db::Dataset *ds = m_source->dataSet();
  try {
    db::LocateOptions options;
    options.partialKey = true;
    options.caseInsensitive = caseInsensitiveSeek;
    ds->locate(m_field, prefix, options);  // stays where it is when nothing begins so
    if (ds->isEmpty())
      return false;
    const QString current = ds->field(m_field).asString();
    // The result of locate is not used, so the current row may be an unrelated one and is checked
    // here. This check ignores case even when the seek does not. The value keeps the dataset's
    // spelling: "smi" becomes "Smith".
    if (!current.toUpper().startsWith(prefix.toUpper()))
      return false;
    value = current;
    return true;
  } catch (const std::exception &e) {
    showDataError(e);
    return false;
  }
}

bool AutoCompleteCore::step(const QString &text, int direction, QString &value) const {
  if (!ready())
    return false;
  db::Dataset *ds = m_source->dataSet();
  try {
    db::LocateOptions options;
    options.caseInsensitive = true;
    // Seeks the whole text, not a prefix. When no row matches, the step starts from wherever the
    // cursor stands.
    ds->locate(m_field, text, options);
    if (ds->moveBy(direction) == 0)
      return false;
    value = ds->field(m_field).asString();
    return true;
  } catch (const std::exception &e) {
    showDataError(e);
    return false;
  }
}

bool applyCompletion(QLineEdit *edit, const AutoCompleteCore &core, const QString &typed, bool caseInsensitiveSeek) {
  QString candidate = edit->text();
  // The selected tail counts as not typed: in "Smith" with "ith" selected, typing "i" makes the
  // candidate "Smi".
  if (edit->hasSelectedText())
    candidate.remove(edit->selectionStart(), edit->selectedText().size());
  candidate += typed;
  QString value;
  if (!core.completeFrom(candidate, caseInsensitiveSeek, value))
    return false;
  edit->setText(value);
  // Selects only what the completion added: "Smi" completed to "Smith" selects 2 characters from
  // position 3. An exact match selects nothing.
  edit->setSelection(int(candidate.size()), int(edit->text().size() - candidate.size()));
  return true;
}

namespace {

bool isStep(const QKeyEvent *event) { return event->key() == Qt::Key_Up || event->key() == Qt::Key_Down; }

}  // namespace

TVarskAutoComplete::TVarskAutoComplete(QWidget *parent) : QLineEdit(parent) {}

TVarskAutoComplete::~TVarskAutoComplete() = default;

void TVarskAutoComplete::keyPressEvent(QKeyEvent *event) {
  if (isStep(event)) {
    QString value;
    if (m_core.step(text(), event->key() == Qt::Key_Up ? -1 : 1, value))
      setText(value);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    // The proposed tail goes first, then the edit removes one more character: "Smith" with "ith"
    // selected becomes "S". Removing the tail alone would take back nothing the user typed.
    if (m_core.source() && hasSelectedText())
      del();
    QLineEdit::keyPressEvent(event);
    return;
  }
  QString typed = event->text();
  if (event->matches(QKeySequence::Paste)) {
    const QString clip = QApplication::clipboard()->text();
    if (!clip.isEmpty()) {
      // Only the first line is used: "Smith\r\nLtd" gives "Smith".
      const QString candidate = clip.section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
      // applyCompletion appends to the text in the edit, so it is emptied for the clipboard line
      // to be the whole candidate.
      setText(QString());
      if (applyCompletion(this, m_core, candidate, true)) {
        event->accept();
        return;
      }
      // No completion: the paste does its normal work on an emptied edit.
    }
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Keys such as Enter and Tab carry control characters, which are not printable and go to the
  // edit below.
  if (!typed.isEmpty() && typed.at(0).isPrint() && applyCompletion(this, m_core, typed, true)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

TDBVarskAutoComplete::TDBVarskAutoComplete(QWidget *parent) : QLineEdit(parent) {}

TDBVarskAutoComplete::~TDBVarskAutoComplete() = default;

void TDBVarskAutoComplete::setDataSource(DataSource *source, const QString &field) {
  // The dataset being edited. The source of the completions is held by m_core and is not touched
  // here.
  m_editSource = source;
  if (source)
    bindField(this, source, field);
  else
    delete bindingOf(this);
}

void TDBVarskAutoComplete::keyPressEvent(QKeyEvent *event) {
  if (isStep(event)) {
    const db::DatasetState s = m_editSource ? m_editSource->state() : db::DatasetState::Inactive;
    QString value;
    // Stepping never starts an edit: outside Edit and Insert the key is swallowed and the text
    // stays.
    if ((s == db::DatasetState::Edit || s == db::DatasetState::Insert) &&
        m_core.step(text(), event->key() == Qt::Key_Up ? -1 : 1, value)) {
      setText(value);
      Q_EMIT textEdited(value);  // the binding notes the change like typing
    }
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Backspace && hasSelectedText()) {
    // Unlike in TVarskAutoComplete, only the selection goes: "Smith" with "ith" selected becomes
    // "Sm".
    del();
    Q_EMIT textEdited(text());
    event->accept();
    return;
  }
  // The bound edit's own handling first (it starts the edit and may refuse the key), then the
  // completion of what now stands in the edit.
  const QString typed = event->text();
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
  if (!printable) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString before = text();
  QLineEdit::keyPressEvent(event);
  if (text() == before)
    return;  // refused (read-only, no edit possible)
  const int cursor = cursorPosition();
  if (cursor != text().size())
    return;  // typing in the middle completes nothing
  // The typed key already stands in the text, so nothing is added to the candidate. setText does
  // not emit textEdited, so it is emitted here.
  if (applyCompletion(this, m_core, QString(), false))
    Q_EMIT textEdited(text());
}

}  // namespace kivo

#include "moc_VarskAutoComplete.cpp"
