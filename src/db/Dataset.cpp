// The dataset's state machine, events, field buffer, navigation and links.
#include "db/Dataset.h"

#include "db/Connection.h"
#include "db/Transaction.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <optional>
#include <utility>

namespace kivo::db {

namespace {

// The dataset whose post is announcing its record (while its change signals run), so that its
// details can tell a post from a move.
thread_local const Dataset *t_postAnnouncer = nullptr;

// Restores a flag on scope exit, also when an event throws.
struct StateRestore {
  DatasetState &ref;
  DatasetState saved;
  ~StateRestore() { ref = saved; }
};
}  // namespace

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() {
  // Subclasses close their cursors in their own destructors; only links are undone here.
  if (m_master)
    m_master->m_details.removeAll(this);
  for (const QPointer<Dataset> &d : std::as_const(m_details))
    if (d)
      d->m_master = nullptr;
}

QString Dataset::displayName() const { return objectName().isEmpty() ? QStringLiteral("dataset") : objectName(); }

int Dataset::fieldIndex(const QString &name) const {
  auto it = m_fieldByName.constFind(name);
  if (it != m_fieldByName.constEnd())
    return *it;
  it = m_fieldByName.constFind(name.toLower());
  if (it != m_fieldByName.constEnd())
    return *it;
  // Names asked for that this dataset lacks (calculations ask "has it a MobilePhone?" for every
  // row): remembered, so that a miss costs a lookup, not a pass over every field.
  if (m_missingNames.contains(name))
    return -1;
  // Lower-casing folds most names; the few that compare equal only by case folding are found here.
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  if (m_missingNames.size() > 512)
    m_missingNames.clear();
  m_missingNames.insert(name);
  return -1;
}

int Dataset::literalFieldIndex(const char *name) const {
  if (const auto it = m_fieldByLiteral.constFind(name); it != m_fieldByLiteral.constEnd()) {
    // The text at that address may have changed since (a buffer reused): kept only while equal.
    if (m_fields[*it].name == QLatin1String(name))
      return *it;
  }
  const QString text = QString::fromLatin1(name);
  const int i = fieldIndex(text);
  if (i < 0)
    unknownField(text);
  if (m_fields[i].name == text) {  // a name in another case than declared is looked up each time
    if (m_fieldByLiteral.size() > 512)
      m_fieldByLiteral.clear();
    m_fieldByLiteral.insert(name, i);
  }
  return i;
}

void Dataset::indexFieldNames() {
  // The first field of a name wins, as a search in order would find it; a name as declared
  // counts only when it is that field's.
  m_fieldByLiteral.clear();
  m_fieldByName.clear();
  m_missingNames.clear();
  for (int i = 0; i < m_fields.size(); ++i)
    m_fieldByName.insert(m_fields[i].name.toLower(), m_fieldByName.value(m_fields[i].name.toLower(), i));
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fieldByName.value(m_fields[i].name.toLower()) == i)
      m_fieldByName.insert(m_fields[i].name, i);
}

void Dataset::unknownField(const QString &name) const {
  throw DbError(DbErrorKind::NotFound, QStringLiteral("Field '%1' not found in %2").arg(name, displayName()),
                displayName(), name);
}

Field Dataset::field(const QString &name) {
  const int i = fieldIndex(name);
  if (i < 0)
    unknownField(name);
  return Field(this, i);
}

Field Dataset::fieldAt(int index) {
  if (index < 0 || index >= m_fields.size())
    throw DbError(DbErrorKind::NotFound,
                  QStringLiteral("Field number %1 not found in %2").arg(index).arg(displayName()));
  return Field(this, index);
}

void Dataset::addCalculatedField(const QString &name, FieldType type, int size) {
  if (isActive())
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot add a field to an open dataset"), displayName(), name);
  if (hasField(name))
    throw DbError(DbErrorKind::General, QStringLiteral("Duplicate field name '%1'").arg(name), displayName(), name);
  m_fields.append(FieldDef{name, type, type == FieldType::Alpha ? size : 0, false, true});
  m_hasCalculated = true;
  indexFieldNames();
}

void Dataset::setFieldDefs(const QList<FieldDef> &fields) {
  // Calculated fields declared on the dataset itself survive a new field list.
  QList<FieldDef> merged = fields;
  for (const FieldDef &f : std::as_const(m_fields))
    if (f.calculated && std::none_of(merged.begin(), merged.end(), [&](const FieldDef &g) {
          return g.name.compare(f.name, Qt::CaseInsensitive) == 0;
        }))
      merged.append(f);
  m_fields = merged;
  indexFieldNames();
  m_hasCalculated = std::any_of(m_fields.begin(), m_fields.end(), [](const FieldDef &f) { return f.calculated; });
}

void Dataset::checkActive() const {
  if (!isActive())
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot perform this operation on a closed dataset"),
                  displayName());
}

void Dataset::setFieldValue(int index, const QVariant &value) {
  const FieldDef &f = m_fields[index];
  if (f.calculated) {
    if (m_state != DatasetState::CalcFields)
      throw DbError(DbErrorKind::State, QStringLiteral("Field '%1' cannot be modified").arg(f.name), displayName(),
                    f.name);
    m_buffer[index] = normalizeValue(f, value);
    return;
  }
  if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
    throw DbError(DbErrorKind::State, QStringLiteral("%1 is not in edit or insert mode").arg(displayName()),
                  displayName(), f.name);
  m_buffer[index] = normalizeValue(f, value);
  if (m_unconvertedCount > 0 && m_unconverted[index]) {
    m_unconverted[index] = false;
    --m_unconvertedCount;
  }
  m_modified = true;
  if (m_autoCalcFields)
    computeCalcFields();
  if (m_disableCount == 0)
    Q_EMIT fieldChanged(index);
  else
    m_pendingRecord = true;
}

void Dataset::fire(const Event &event) {
  if (event)
    event(*this);
}

void Dataset::setState(DatasetState state) {
  if (m_state == state)
    return;
  m_state = state;
  if (m_disableCount == 0)
    Q_EMIT stateChanged(state);
  else
    m_pendingState = true;
}

void Dataset::emitRecordChanged() {
  if (m_disableCount == 0)
    Q_EMIT recordChanged();
  else
    m_pendingRecord = true;
}

void Dataset::emitDataChanged() {
  if (m_disableCount == 0) {
    Q_EMIT dataChanged();
    Q_EMIT recordChanged();
  } else {
    m_pendingData = m_pendingRecord = true;
  }
}

void Dataset::computeCalcFields() {
  if (!onCalcFields || m_disableCount > 0 || !m_hasCalculated)
    return;
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fields[i].calculated)
      m_buffer[i] = QVariant();
  StateRestore restore{m_state, m_state};
  if (m_state != DatasetState::CalcFields)
    m_calcFrom = m_state;
  m_state = DatasetState::CalcFields;
  try {
    onCalcFields(*this);
  } catch (const Abort &) {
  }
}

void Dataset::setBuffer(const Row &row) {
  setBuffer(row.values, row.stored);
  if (row.isPartial()) {
    // Missing values are NULL in the row; reading one completes the buffer first (convertField).
    m_bufferMissing = row.missing;
    m_bufferMissingId = row.id;
    for (qsizetype i = 0; i < m_bufferMissing.size() && i < m_unconverted.size(); ++i)
      if (m_bufferMissing[i] && !m_unconverted[i]) {
        m_unconverted[i] = true;
        ++m_unconvertedCount;
      }
  }
}

void Dataset::setBuffer(const QVector<QVariant> &values, bool stored) {
  m_bufferMissing.clear();
  m_bufferMissingId = -1;
  const qsizetype n = m_fields.size();
  m_buffer = values;  // shared until a value is converted or written
  if (m_buffer.size() != n)
    m_buffer.resize(n);
  if (m_unconverted.size() != n)
    m_unconverted.resize(n);
  m_unconverted.fill(stored);
  m_unconvertedCount = stored ? int(n) : 0;
  if (m_hasCalculated)
    for (qsizetype i = 0; i < n; ++i)
      if (m_fields[i].calculated) {
        m_buffer[i] = QVariant();
        if (m_unconverted[i]) {
          m_unconverted[i] = false;
          --m_unconvertedCount;
        }
      }
}

const QVariant &Dataset::blankValue() {
  static const QVariant blank;
  return blank;
}

void Dataset::clearBuffer() {
  m_bufferMissing.clear();
  m_bufferMissingId = -1;
  m_buffer = QVector<QVariant>(m_fields.size());
  m_unconverted.fill(false);
  m_unconvertedCount = 0;
}

void Dataset::convertField(int index) const {
  if (!m_bufferMissing.isEmpty() && index < m_bufferMissing.size() && m_bufferMissing[index]) {
    completeBuffer();
    if (!m_unconverted[index])
      return;
  }
  m_buffer[index] = storedToValue(index, m_buffer[index]);
  m_unconverted[index] = false;
  --m_unconvertedCount;
}

void Dataset::convertBuffer() const {
  for (int i = 0; m_unconvertedCount > 0 && i < m_unconverted.size(); ++i)
    if (m_unconverted[i])
      convertField(i);
}

void Dataset::restoreBuffer(const SavedBuffer &saved) {
  m_buffer = saved.values;
  m_unconverted = saved.unconverted;
  m_unconvertedCount = saved.unconvertedCount;
  m_bufferMissing = saved.missing;
  m_bufferMissingId = saved.missingId;
}

QVariant Dataset::storedToValue(int, const QVariant &value) const { return value; }

bool Dataset::doReadWhole(qint64, Row &) { return false; }

void Dataset::completeRow(Row &row) const {
  if (!tryCompleteRow(row))
    throw DbError(DbErrorKind::NotFound, QStringLiteral("The record was deleted by another user"), displayName());
}

bool Dataset::tryCompleteRow(Row &row) const {
  if (!row.isPartial())
    return true;
  Row whole;
  if (!const_cast<Dataset *>(this)->doReadWhole(row.id, whole))
    return false;
  for (qsizetype i = 0; i < row.values.size() && i < m_fields.size(); ++i) {
    if (m_fields[i].calculated)
      continue;
    if (i < row.missing.size() && row.missing[i])
      row.values[i] = whole.values.value(i);
    else if (row.stored)
      row.values[i] = storedToValue(int(i), row.values[i]);
  }
  row.stored = false;
  row.missing.clear();
  return true;
}

void Dataset::completeBuffer() const {
  if (!tryCompleteBuffer())
    throw DbError(DbErrorKind::NotFound, QStringLiteral("The record was deleted by another user"), displayName());
}

bool Dataset::tryCompleteBuffer() const {
  if (m_bufferMissing.isEmpty())
    return true;
  // The current record completes with the buffer when the buffer holds it; a candidate row lent
  // to a filter or a grid's peek completes the buffer alone.
  Row whole;
  if (m_hasRow && m_row.id == m_bufferMissingId && m_row.isPartial()) {
    if (!tryCompleteRow(m_row))
      return false;
    whole = m_row;
  } else if (!const_cast<Dataset *>(this)->doReadWhole(m_bufferMissingId, whole)) {
    return false;
  }
  const QVector<bool> missing = std::exchange(m_bufferMissing, {});
  m_bufferMissingId = -1;
  for (qsizetype i = 0; i < missing.size() && i < m_buffer.size(); ++i)
    if (missing[i] && m_unconverted[i]) {
      m_buffer[i] = whole.values.value(i);
      m_unconverted[i] = false;
      --m_unconvertedCount;
    }
  return true;
}

QVariant Dataset::missingRowValue(const Row &row, int field) const {
  Row whole = row;
  completeRow(whole);
  return whole.values.value(field);
}

void Dataset::convertRow(Row &row) const {
  if (row.isPartial()) {
    completeRow(row);
    return;
  }
  if (!row.stored)
    return;
  for (int i = 0; i < row.values.size() && i < m_fields.size(); ++i)
    if (!m_fields[i].calculated)
      row.values[i] = storedToValue(i, row.values[i]);
  row.stored = false;
}

void Dataset::loadRow(const Row &row) {
  m_row = row;
  setBuffer(row);
  computeCalcFields();
}

bool Dataset::acceptRow(const Row &row, bool expressionInMemory) {
  const bool needCalc = expressionInMemory && m_filterExpr.usesCalculatedFields();
  if (!m_filtered)
    return true;
  if (!expressionInMemory && !onFilterRecord)
    return true;
  // The callback reads fields through the buffer: lend it the candidate row, then put it back.
  const SavedBuffer saved = saveBuffer();
  setBuffer(row);
  const auto putBack = qScopeGuard([&] { restoreBuffer(saved); });
  bool ok = true;
  if (needCalc || (onFilterRecord && filterReadsCalculatedFields))
    computeCalcFields();
  if (expressionInMemory && !m_filterExpr.isEmpty()) {
    convertBuffer();
    ok = m_filterExpr.matches(m_buffer);
  }
  if (ok && onFilterRecord)
    ok = onFilterRecord(*this);
  return ok;
}

bool Dataset::open() {
  if (isActive())
    return true;
  try {
    fire(beforeOpen);
  } catch (const Abort &) {
    return false;
  }
  const bool waiting = m_readFirstWhenUsed;
  // A detail reads its master's record before it is open itself: the master's change signals
  // then find it closed, rather than making it read its rows a second time.
  if (!waiting && m_master && m_linkActive)
    m_master->settle();
  reparseFilter();
  doOpen();
  clearBuffer();
  m_row = Row{};
  m_modified = false;
  m_state = DatasetState::Browse;
  if (waiting) {
    m_hasRow = false;
    m_bof = m_eof = true;
    m_firstReadPending = true;
    m_pendingScrollWhenEmpty = false;
    // Details already open follow this record: they wait for its read as well.
    for (const QPointer<Dataset> &d : std::as_const(m_details))
      if (d)
        d->waitForMaster();
    // What a listener reads in the signals or AfterOpen makes the read; its AfterScroll still
    // comes after AfterOpen, as a plain open's does.
    m_opening = true;
    m_scrollOwed = false;
    {
      const auto opened = qScopeGuard([this] { m_opening = false; });
      if (m_disableCount == 0)
        Q_EMIT stateChanged(m_state);
      else
        m_pendingState = true;
      emitDataChanged();
      try {
        fire(afterOpen);
      } catch (const Abort &) {
      }
    }
    if (std::exchange(m_scrollOwed, false)) {
      try {
        fire(afterScroll);
      } catch (const Abort &) {
      }
    }
    return true;
  }
  Row r;
  try {
    m_hasRow = !linkBlocked() && doFirst(r);
  } catch (...) {
    m_state = DatasetState::Inactive;
    doClose();
    throw;
  }
  m_bof = true;
  m_eof = !m_hasRow;
  if (m_hasRow)
    loadRow(r);
  if (m_disableCount == 0)
    Q_EMIT stateChanged(m_state);
  emitDataChanged();
  try {
    fire(afterOpen);
    if (m_hasRow)
      fire(afterScroll);
  } catch (const Abort &) {
  }
  return true;
}

void Dataset::close() {
  if (!isActive())
    return;
  try {
    fire(beforeClose);
  } catch (const Abort &) {
    return;
  }
  if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
    cancelImpl();
  doClose();
  m_firstReadPending = false;
  m_hasRow = false;
  m_eof = m_bof = true;
  m_row = Row{};
  clearBuffer();
  setState(DatasetState::Inactive);
  emitDataChanged();
  try {
    fire(afterClose);
  } catch (const Abort &) {
  }
}

void Dataset::readPendingFirst() {
  if (!m_firstReadPending)
    return;
  // The master first, while this dataset still waits: its record change is then no move for this
  // one to follow, and this read starts from the master's record.
  if (m_master && m_linkActive)
    m_master->settle();
  if (!m_firstReadPending)  // a listener of the master's signals made it
    return;
  m_firstReadPending = false;  // what the read runs (a window's handler) sees a settled dataset
  try {
    restart();
  } catch (...) {
    m_hasRow = false;
    m_firstReadPending = true;
    throw;
  }
  if (!m_hasRow && !m_pendingScrollWhenEmpty)
    return;
  if (m_opening) {
    m_scrollOwed = true;
    return;
  }
  try {
    fire(afterScroll);
  } catch (const Abort &) {
  }
}

void Dataset::dropPendingFirst() {
  if (!m_firstReadPending)
    return;
  if (m_master && m_linkActive)
    m_master->settle();
  m_firstReadPending = false;
}

void Dataset::waitForMaster() {
  if (!isActive() || !m_linkActive || m_firstReadPending)
    return;
  // As a detail following its master's move: an edit is posted (or cancelled) first; one that
  // cannot be is left as it is, as the move's slot leaves it.
  if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
    try {
      if (m_modified)
        postImpl();
      else
        cancelImpl();
    } catch (const DbError &e) {
      qWarning("Detail %s could not follow its master: %s", qPrintable(displayName()), e.what());
      return;
    } catch (const Abort &) {
      return;
    }
  }
  doRestart();
  m_hasRow = false;
  m_bof = m_eof = true;
  m_row = Row{};
  clearBuffer();
  m_firstReadPending = true;
  m_pendingScrollWhenEmpty = true;
  for (const QPointer<Dataset> &d : std::as_const(m_details))
    if (d)
      d->waitForMaster();
  emitDataChanged();
}

void Dataset::checkBrowseMode() {
  checkActive();
  for (const QPointer<Dataset> &d : std::as_const(m_details))
    if (d && d->isActive())
      d->checkBrowseMode();
  if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
    updateRecord();
    if (m_modified)
      postImpl();
    else
      cancelImpl();
  }
}

bool Dataset::insertImpl() {
  checkCanModify();
  checkBrowseMode();
  fire(beforeInsert);
  fire(beforeScroll);
  clearBuffer();
  if (m_master && m_linkActive)
    for (const auto &[index, value] : linkConditions())
      m_buffer[index] = value;
  setState(DatasetState::Insert);
  try {
    fire(onNewRecord);
  } catch (...) {
    setBuffer(m_row);
    setState(DatasetState::Browse);
    computeCalcFields();
    throw;
  }
  m_modified = false;
  computeCalcFields();
  emitRecordChanged();
  fire(afterInsert);
  fire(afterScroll);
  return true;
}

bool Dataset::append() { return insert(); }

bool Dataset::insert() {
  checkActive();
  settle();
  try {
    return insertImpl();
  } catch (const Abort &) {
    return false;
  }
}

bool Dataset::edit() {
  checkActive();
  settle();
  if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
    return true;
  checkCanModify();
  // No row to edit: nothing starts. A caller that means to add one says so (append or insert);
  // starting one here made rows nobody asked for, such as a detail following its master.
  if (!m_hasRow)
    return false;
  // An edit starts from the whole record: what is posted is every field. A record another user
  // deleted stays as it is, and its post fails as any post of a deleted record does.
  if (tryCompleteBuffer())
    tryCompleteRow(m_row);
  try {
    fire(beforeEdit);
    setState(DatasetState::Edit);
    m_modified = false;
    computeCalcFields();
    fire(afterEdit);
  } catch (const Abort &) {
    return false;
  }
  return true;
}

void Dataset::postImpl() {
  if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
    return;
  const QString alias = transactionAlias();
  // Without events the write is one statement, atomic by itself (and it still joins a
  // transaction the caller has open, see noteWrite).
  if (alias.isEmpty() || (!beforePost && !afterPost)) {
    postRecord(alias);
    return;
  }
  // Immediate: on SQLite the write lock is taken before BeforePost reads anything, so what the
  // events check (a parent still there, a code free) cannot change before the writes.
  Transaction tx(alias, Transaction::Mode::Immediate);
  try {
    postRecord(alias);
    tx.commit();
  } catch (...) {
    try {
      tx.rollback(Transaction::Rollback::KeepEdits);
    } catch (const DbError &e) {
      qWarning("Rollback of a failed post of %s failed: %s", qPrintable(displayName()), e.what());
    }
    throw;
  }
}

void Dataset::postRecord(const QString &alias) {
  updateRecord();
  fire(beforePost);
  convertBuffer();
  for (int i = 0; i < m_fields.size(); ++i) {
    const FieldDef &f = m_fields[i];
    if (f.required && !f.calculated && (!m_buffer[i].isValid() || m_buffer[i].isNull()))
      throw DbError(DbErrorKind::Required, QStringLiteral("Field '%1' must have a value").arg(f.name), displayName(),
                    f.name);
  }
  Row row = m_row;
  if (m_state == DatasetState::Insert)
    row = Row{};
  row.values = m_buffer;
  row.stored = false;
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fields[i].calculated)
      row.values[i] = QVariant();
  // A failed write (a conflict, a key violation) leaves the state and the user's buffer as they
  // are, so the edit can be retried or cancelled.
  const DatasetWrite::Kind kind =
      m_state == DatasetState::Insert ? DatasetWrite::Kind::Insert : DatasetWrite::Kind::Update;
  if (kind == DatasetWrite::Kind::Insert)
    doInsert(row);
  else
    doUpdate(row);
  noteWrite(alias, DatasetWrite{kind, m_state, m_row, m_hasRow, row});
  m_hasRow = true;
  m_eof = m_bof = false;
  m_modified = false;
  setState(DatasetState::Browse);
  loadRow(row);
  {
    // Details hear that the record changed by its own post (see masterChanged).
    const QScopedValueRollback<const Dataset *> announcing(t_postAnnouncer, this);
    emitDataChanged();
  }
  fire(afterPost);
}

int Dataset::appendRecords(const QStringList &fields, const QList<QVariantList> &rows) {
  checkActive();
  settle();
  if (rows.isEmpty())
    return 0;
  checkCanModify();
  QList<int> positions;
  positions.reserve(fields.size());
  for (const QString &name : fields) {
    const int i = fieldIndex(name);
    if (i < 0)
      unknownField(name);
    if (m_fields[i].calculated)
      throw DbError(DbErrorKind::State, QStringLiteral("Field '%1' cannot be modified").arg(m_fields[i].name),
                    displayName(), m_fields[i].name);
    positions << i;
  }
  for (const QVariantList &values : rows)
    if (values.size() != positions.size())
      throw DbError(DbErrorKind::State,
                    QStringLiteral("A row of %1 values for %2 fields").arg(values.size()).arg(positions.size()),
                    displayName());
  // A record being edited is posted (or cancelled) first, on its own, as an append would.
  checkBrowseMode();
  const QString alias = transactionAlias();
  // A transaction of its own when none is open. Inside the caller's, that one is the unit (a
  // savepoint around thousands of rows costs SQLite more than writing them): a failure leaves
  // the rows written before it to the caller's rollback, which puts this dataset back as well.
  std::optional<Transaction> tx;
  if (!alias.isEmpty() && detail::transactionDepth(alias) == 0)
    tx.emplace(alias);

  // Data links need no turn of their own: a widget writes only what was typed into it, and the
  // record being edited has been posted with that.
  const bool events =
      beforeInsert || onNewRecord || afterInsert || beforeScroll || afterScroll || beforePost || afterPost;
  if (events) {
    int written = 0;
    for (const QVariantList &values : rows) {
      if (!append())
        continue;
      for (int k = 0; k < positions.size(); ++k)
        setFieldValue(positions[k], values[k]);
      if (post())
        ++written;
      else
        cancel();
    }
    if (tx)
      tx->commit();
    return written;
  }

  // Each row as an insert's buffer would hold it when posted: the link's values, then the given
  // ones in their fields' types.
  QVector<QVariant> blank(m_fields.size());
  for (const auto &[index, value] : linkConditions())
    blank[index] = value;
  QList<Row> written;
  written.reserve(rows.size());
  for (const QVariantList &values : rows) {
    Row row;
    row.values = blank;
    for (int k = 0; k < positions.size(); ++k)
      row.values[positions[k]] = normalizeValue(m_fields[positions[k]], values[k]);
    for (int i = 0; i < m_fields.size(); ++i) {
      const FieldDef &f = m_fields[i];
      if (f.required && !f.calculated && (!row.values[i].isValid() || row.values[i].isNull()))
        throw DbError(DbErrorKind::Required, QStringLiteral("Field '%1' must have a value").arg(f.name), displayName(),
                      f.name);
    }
    written.append(std::move(row));
  }
  // The journal holds each write as a post of it would have, so a rollback (this call's, when the
  // write fails, or the caller's) puts back what the dataset and its backend believe.
  const auto journal = [&](qsizetype count) {
    Row before = m_row;
    bool hadRow = m_hasRow;
    for (qsizetype i = 0; i < count; ++i) {
      noteWrite(alias, DatasetWrite{DatasetWrite::Kind::Insert, DatasetState::Insert, before, hadRow, written[i]});
      before = written[i];
      hadRow = true;
    }
  };
  try {
    doInsertRows(written);
  } catch (...) {
    qsizetype done = 0;
    while (done < written.size() && written[done].id >= 0)
      ++done;
    journal(done);
    throw;
  }
  journal(written.size());
  if (tx)
    tx->commit();
  m_hasRow = true;
  m_eof = m_bof = false;
  m_modified = false;
  loadRow(written.last());
  emitDataChanged();
  return int(written.size());
}

void Dataset::doInsertRows(QList<Row> &rows) {
  for (Row &row : rows)
    doInsert(row);
}

bool Dataset::post() {
  checkActive();
  try {
    postImpl();
  } catch (const Abort &) {
    return false;
  }
  return true;
}

void Dataset::cancelImpl() {
  if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
    return;
  fire(beforeCancel);
  const bool wasInsert = m_state == DatasetState::Insert;
  if (wasInsert)
    fire(beforeScroll);
  m_modified = false;
  setState(DatasetState::Browse);
  loadRow(m_row);
  emitRecordChanged();
  fire(afterCancel);
  if (wasInsert)
    fire(afterScroll);
}

bool Dataset::cancel() {
  checkActive();
  try {
    cancelImpl();
  } catch (const Abort &) {
    return false;
  }
  return true;
}

bool Dataset::deleteRecord() {
  checkActive();
  settle();
  try {
    if (m_state == DatasetState::Insert) {
      cancelImpl();
      return true;
    }
    if (!m_hasRow)
      throw DbError(DbErrorKind::State, QStringLiteral("Cannot perform this operation on an empty dataset"),
                    displayName());
    checkCanModify();
    for (const QPointer<Dataset> &d : std::as_const(m_details))
      if (d && d->isActive())
        d->checkBrowseMode();
    if (m_state == DatasetState::Edit)
      cancelImpl();
    // The delete's handlers and a rollback's restore see the whole record (a record already gone
    // is deleted as it is, which is no error).
    if (tryCompleteBuffer())
      tryCompleteRow(m_row);
    fire(beforeDelete);
    fire(beforeScroll);
    Row next;
    const Row deleted = m_row;
    m_hasRow = doDelete(m_row, next);
    noteWrite(transactionAlias(), DatasetWrite{DatasetWrite::Kind::Delete, DatasetState::Browse, deleted, true, next});
    m_modified = false;
    setState(DatasetState::Browse);
    m_eof = !m_hasRow;
    m_bof = !m_hasRow;
    if (m_hasRow)
      loadRow(next);
    else {
      m_row = Row{};
      clearBuffer();
    }
    emitDataChanged();
    fire(afterDelete);
    fire(afterScroll);
  } catch (const Abort &) {
    return false;
  }
  return true;
}

void Dataset::noteWrite(const QString &alias, DatasetWrite write) {
  if (!alias.isEmpty() && detail::transactionDepth(alias) > 0)
    detail::noteDatasetWrite(alias, this, std::move(write));
}

bool Dataset::doRereadRow(qint64 id, Row &row) { return doGoto(id, row); }

void Dataset::doUndoWrite(const DatasetWrite &) {}

void Dataset::restoreAfterRollback(const DatasetWrite &first, const DatasetWrite &last, bool keepEdits) {
  // Opened again since its writes with its first read still to come: that read finds the rows
  // as they are stored now.
  if (!isActive() || m_firstReadPending)
    return;
  Row r;
  if (keepEdits && m_state == DatasetState::Browse && last.kind != DatasetWrite::Kind::Delete) {
    // As if its last post had never run: the record read before it (as stored now, so its
    // version too), the user's values in the buffer, the state it was posted from. (A dataset
    // that posted several records in the failed transaction can hold only the last again.) It
    // may have moved since, as a detail does when its master posts: that was part of the post.
    const bool moved = !m_hasRow || m_row.id != last.written.id;
    m_hasRow = last.hadRow;
    m_row = last.before;
    if (m_hasRow && doRereadRow(m_row.id, r))
      m_row = r;
    else if (!m_hasRow)
      doRestart();
    setBuffer(last.written.values, false);
    m_modified = true;
    m_eof = m_bof = false;
    setState(last.stateBefore);
    computeCalcFields();
    // Masters come back before their details (the journal is undone newest first, and a master
    // posts its details before its own write): a detail that follows here is still browsing.
    if (moved)
      emitDataChanged();
    return;
  }
  // Otherwise the stored rows are the truth again: the current record is read afresh (its values
  // and version), and whatever the backend held from inside the transaction is dropped.
  if (!m_hasRow) {
    restart();
    return;
  }
  if (doRereadRow(m_row.id, r)) {
    if (m_state == DatasetState::Browse)
      loadRow(r);
    else
      m_row = r;  // an edit under way keeps its values and now checks against this version
    emitDataChanged();
    return;
  }
  // The record was inserted in the transaction and is gone: back to the one current before.
  const bool back = first.hadRow && doRereadRow(first.before.id, r);
  if (m_state == DatasetState::Browse) {
    if (!back) {
      restart();
      return;
    }
    m_eof = m_bof = false;
    loadRow(r);
  } else {
    m_hasRow = back;
    m_row = back ? r : Row{};
    if (!back)
      doRestart();
    // Editing a record that no longer exists: its values can still be saved as a new one.
    setState(DatasetState::Insert);
  }
  emitDataChanged();
}

void Dataset::restart() {
  Row r;
  m_hasRow = !linkBlocked() && doFirst(r);
  m_bof = true;
  m_eof = !m_hasRow;
  if (m_hasRow)
    loadRow(r);
  else {
    m_row = Row{};
    clearBuffer();
  }
  emitDataChanged();
}

void Dataset::refresh() {
  settle();
  checkBrowseMode();
  doRestart();
  Row r;
  if (m_hasRow && doGoto(m_row.id, r)) {
    loadRow(r);
    emitDataChanged();
    return;
  }
  restart();
}

bool Dataset::first() {
  dropPendingFirst();
  try {
    checkBrowseMode();
    fire(beforeScroll);
    Row r;
    m_hasRow = !linkBlocked() && doFirst(r);
    if (m_hasRow)
      loadRow(r);
    m_bof = true;
    m_eof = !m_hasRow;
    emitRecordChanged();
    fire(afterScroll);
  } catch (const Abort &) {
    return false;
  }
  return m_hasRow;
}

bool Dataset::last() {
  dropPendingFirst();
  try {
    checkBrowseMode();
    fire(beforeScroll);
    Row r;
    m_hasRow = !linkBlocked() && doLast(r);
    if (m_hasRow)
      loadRow(r);
    m_eof = true;
    m_bof = !m_hasRow;
    emitRecordChanged();
    fire(afterScroll);
  } catch (const Abort &) {
    return false;
  }
  return m_hasRow;
}

int Dataset::moveBy(int distance) {
  settle();
  int moved = 0;
  try {
    checkBrowseMode();
    fire(beforeScroll);
    Row r;
    if (distance > 0 && !m_eof && m_hasRow) {
      m_bof = false;
      while (moved < distance) {
        if (!doNext(r)) {
          m_eof = true;
          break;
        }
        ++moved;
        loadRow(r);
      }
    } else if (distance < 0 && !m_bof && m_hasRow) {
      m_eof = false;
      while (moved > distance) {
        if (!doPrior(r)) {
          m_bof = true;
          break;
        }
        --moved;
        loadRow(r);
      }
    }
    emitRecordChanged();
    fire(afterScroll);
  } catch (const Abort &) {
  }
  return moved;
}

bool Dataset::next() { return moveBy(1) == 1; }
bool Dataset::prior() { return moveBy(-1) == -1; }

int Dataset::recNo() {
  checkActive();
  settle();
  if (!m_hasRow || m_state == DatasetState::Insert)
    return 0;
  return doRecNo();
}

int Dataset::recordCount() {
  checkActive();
  settle();
  return linkBlocked() ? 0 : doRecordCount();
}

Bookmark Dataset::bookmark() const {
  settle();
  return m_hasRow ? Bookmark{m_row.id} : Bookmark{};
}

bool Dataset::bookmarkValid(const Bookmark &bookmark) {
  checkActive();
  settle();
  if (!bookmark.isValid())
    return false;
  Row r;
  if (!doGoto(bookmark.id, r))
    return false;
  // doGoto moved the backend's cursor: put it back on the current record.
  Row back;
  if (m_hasRow)
    doGoto(m_row.id, back);
  return true;
}

bool Dataset::searchMove(const std::function<bool(Row &)> &search) {
  settle();
  try {
    checkBrowseMode();
    if (!search || linkBlocked())
      return false;
    fire(beforeScroll);
    Row r;
    if (!search(r)) {
      // The search may have moved the backend's cursor: put it back on the current record.
      if (m_hasRow && failedSearchMovesCursor()) {
        Row back;
        doGoto(m_row.id, back);
      }
      return false;
    }
    m_hasRow = true;
    m_eof = m_bof = false;
    loadRow(r);
    emitRecordChanged();
    fire(afterScroll);
  } catch (const Abort &) {
    return false;
  }
  return true;
}

bool Dataset::gotoBookmark(const Bookmark &bookmark) {
  if (!bookmark.isValid())
    return searchMove(nullptr);
  return searchMove([&](Row &r) { return doGoto(bookmark.id, r); });
}

QVariantList Dataset::normalizedKeyValues(const QList<int> &fields, const QVariantList &values) const {
  QVariantList out;
  for (int i = 0; i < fields.size(); ++i) {
    FieldDef f = m_fields[fields[i]];
    f.size = 0;  // a search value is not cut to the width: a longer value must not match
    out << normalizeValue(f, values.value(i));
  }
  return out;
}

bool Dataset::locate(const QStringList &fields, const QVariantList &values, LocateOptions options) {
  QList<int> idx;
  for (const QString &f : fields) {
    const int i = fieldIndex(f);
    if (i < 0)
      unknownField(f);
    idx << i;
  }
  return searchMove([&](Row &r) { return doLocate(idx, normalizedKeyValues(idx, values), options, r); });
}

bool Dataset::locate(const QString &field, const QVariant &value, LocateOptions options) {
  return locate(QStringList{field}, QVariantList{value}, options);
}

bool Dataset::doFindKey(const QVariantList &, bool, Row &) {
  throw DbError(DbErrorKind::State, QStringLiteral("%1 has no index to search").arg(displayName()), displayName());
}

void Dataset::doSetRange(const QVariantList &, const QVariantList &) {
  throw DbError(DbErrorKind::State, QStringLiteral("%1 has no index for a range").arg(displayName()), displayName());
}

void Dataset::doCancelRange() {}

bool Dataset::findKey(const QVariantList &values) {
  return searchMove([&](Row &r) { return doFindKey(values, false, r); });
}

void Dataset::findNearest(const QVariantList &values) {
  settle();
  try {
    checkBrowseMode();
    fire(beforeScroll);
    Row r;
    if (!linkBlocked() && doFindKey(values, true, r)) {
      m_hasRow = true;
      m_eof = m_bof = false;
      loadRow(r);
    } else {
      // Past every key: the last record, at the end.
      m_hasRow = !linkBlocked() && doLast(r);
      if (m_hasRow)
        loadRow(r);
      m_eof = true;
      m_bof = !m_hasRow;
    }
    emitRecordChanged();
    fire(afterScroll);
  } catch (const Abort &) {
  }
}

void Dataset::setRange(const QVariantList &start, const QVariantList &end) {
  settle();
  checkBrowseMode();
  doSetRange(start, end);
  m_rangeActive = true;
  m_rangeStart = start;
  m_rangeEnd = end;
  restart();
}

void Dataset::cancelRange() {
  if (!m_rangeActive)
    return;
  settle();
  checkBrowseMode();
  m_rangeActive = false;
  m_rangeStart.clear();
  m_rangeEnd.clear();
  doCancelRange();
  doRestart();
  restart();
}

void Dataset::reparseFilter() {
  m_filterExpr = FilterExpression::parse(m_filterText, m_fields, m_filterCaseInsensitive);
}

void Dataset::setFilter(const QString &expression) {
  if (!isActive()) {
    // Read at open, when every field (a query's columns too) is known.
    m_filterText = expression;
    m_filterExpr = FilterExpression();
    return;
  }
  // Parse first: a filter that cannot be read leaves the old one in force.
  FilterExpression parsed = FilterExpression::parse(expression, m_fields, m_filterCaseInsensitive);
  settle();
  checkBrowseMode();
  m_filterText = expression;
  m_filterExpr = parsed;
  if (isActive() && m_filtered) {
    doRestart();
    restart();
  }
}

void Dataset::setFiltered(bool on) {
  if (m_filtered == on)
    return;
  if (isActive()) {
    settle();
    checkBrowseMode();
  }
  m_filtered = on;
  if (isActive()) {
    doRestart();
    restart();
  }
}

void Dataset::setFilterCaseInsensitive(bool on) {
  m_filterCaseInsensitive = on;
  setFilter(m_filterText);
}

void Dataset::setMasterLink(Dataset *master, const QStringList &detailFields, const QStringList &masterFields) {
  if (!master || detailFields.size() != masterFields.size() || detailFields.isEmpty())
    throw DbError(DbErrorKind::General, QStringLiteral("A master link needs a master and pairs of fields"),
                  displayName());
  QList<int> idx;
  for (const QString &f : detailFields) {
    const int i = fieldIndex(f);
    if (i < 0)
      unknownField(f);
    idx << i;
  }
  for (const QString &f : masterFields)
    if (!master->hasField(f))
      master->unknownField(f);
  // An open detail reads as it stood, and the new master reads its record before the link
  // listens to it (its change signals would otherwise make this one read twice).
  if (isActive()) {
    settle();
    master->settle();
  }
  clearMasterLink();
  m_master = master;
  m_detailFields = idx;
  m_masterFields = masterFields;
  m_linkActive = true;
  master->m_details.append(this);
  m_masterConnection = connect(master, &Dataset::recordChanged, this, &Dataset::onMasterRecordChanged);
  if (isActive()) {
    doRestart();
    restart();
  }
}

void Dataset::clearMasterLink() {
  if (m_master && isActive())
    settle();
  if (m_master) {
    m_master->m_details.removeAll(this);
    disconnect(m_masterConnection);
  }
  const bool had = m_master != nullptr;
  m_master = nullptr;
  m_detailFields.clear();
  m_masterFields.clear();
  m_linkActive = false;
  if (had && isActive()) {
    doRestart();
    restart();
  }
}

void Dataset::setMasterLinkActive(bool active) {
  if (m_linkActive == active)
    return;
  if (isActive()) {
    settle();
    checkBrowseMode();
    if (active && m_master)
      m_master->settle();
  }
  m_linkActive = active;
  if (isActive() && m_master) {
    doRestart();
    restart();
  }
}

QList<QPair<int, QVariant>> Dataset::linkConditions() const {
  QList<QPair<int, QVariant>> out;
  if (!m_master || !m_linkActive || !m_master->isActive() || m_master->isEmpty())
    return out;
  for (int i = 0; i < m_detailFields.size(); ++i) {
    const int mi = m_master->fieldIndex(m_masterFields[i]);
    FieldDef f = m_fields[m_detailFields[i]];
    f.size = 0;
    out.append({m_detailFields[i], normalizeValue(f, m_master->fieldValue(mi))});
  }
  return out;
}

bool Dataset::linkBlocked() const { return m_master && m_linkActive && (!m_master->isActive() || m_master->isEmpty()); }

void Dataset::onMasterRecordChanged() {
  // A detail whose first read is still to come reads from the master's record as it is then.
  if (!isActive() || !m_linkActive || m_firstReadPending)
    return;
  // A slot must not throw: a detail that cannot follow is closed rather than left stale.
  try {
    masterChanged();
  } catch (const DbError &e) {
    qWarning("Detail %s could not follow its master: %s", qPrintable(displayName()), e.what());
  }
}

void Dataset::masterChanged() {
  // While the master inserts, its link values are not settled: the detail shows nothing new.
  if (m_master && m_master->state() == DatasetState::Insert)
    return;
  // The master posted and this detail's record belongs to it (posted with it, or already its
  // own): the detail stays where it is, as the old engine's detail did while its range held.
  // Reading the rows again would give the same rows and cost a query for every master's post.
  if (m_master && t_postAnnouncer == m_master && m_state == DatasetState::Browse && m_hasRow) {
    const QList<QPair<int, QVariant>> link = linkConditions();
    const bool follows = !link.isEmpty() && std::all_of(link.begin(), link.end(), [this](const auto &condition) {
      const QVariant &mine = fieldValue(condition.first);
      const bool blank = !mine.isValid() || mine.isNull();
      return blank == (!condition.second.isValid() || condition.second.isNull()) && (blank || mine == condition.second);
    });
    if (follows)
      return;
  }
  if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
    if (m_modified)
      postImpl();
    else
      cancelImpl();
  }
  doRestart();
  Row r;
  m_hasRow = !linkBlocked() && doFirst(r);
  m_bof = true;
  m_eof = !m_hasRow;
  if (m_hasRow)
    loadRow(r);
  else {
    m_row = Row{};
    clearBuffer();
  }
  emitDataChanged();
  try {
    fire(afterScroll);
  } catch (const Abort &) {
  }
}

void Dataset::disableControls() { ++m_disableCount; }

QVariant Dataset::oldValue(const QString &field) const {
  settle();
  const int i = fieldIndex(field);
  if (i < 0 || !m_hasRow || m_state == DatasetState::Insert)
    return QVariant();
  return m_row.values.value(i);
}

void restoreAfterScope(Dataset &dataset, bool unwinding, const std::function<void()> &restore) noexcept {
  try {
    if (unwinding && dataset.isActive() &&
        (dataset.state() == DatasetState::Edit || dataset.state() == DatasetState::Insert))
      dataset.cancel();
    if (restore)
      restore();
  } catch (const std::exception &e) {
    qWarning("%s could not be put back: %s", qPrintable(dataset.displayName()), e.what());
  } catch (...) {
    qWarning("%s could not be put back", qPrintable(dataset.displayName()));
  }
}

void Dataset::enableControls() {
  if (m_disableCount == 0 || --m_disableCount > 0)
    return;
  if (isActive() && !m_firstReadPending)  // a read still to come works them out itself
    computeCalcFields();
  const bool st = m_pendingState, data = m_pendingData, rec = m_pendingRecord;
  m_pendingState = m_pendingData = m_pendingRecord = false;
  if (st)
    Q_EMIT stateChanged(m_state);
  if (data)
    Q_EMIT dataChanged();
  if (rec || data)
    Q_EMIT recordChanged();
}

void Dataset::addDataLink(QObject *owner, std::function<void()> updateRecord) {
  removeDataLink(owner);
  m_dataLinks.append(DataLink{owner, std::move(updateRecord)});
}

void Dataset::removeDataLink(QObject *owner) {
  m_dataLinks.removeIf([owner](const DataLink &l) { return !l.owner || l.owner == owner; });
}

void Dataset::updateRecord() {
  if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
    return;
  // A link may remove links while it runs (a widget closing): walk a copy.
  const QList<DataLink> links = m_dataLinks;
  for (const DataLink &l : links)
    if (l.owner && l.updateRecord)
      l.updateRecord();
}

void Dataset::doReposition(const Row &row) {
  Row back;
  doGoto(row.id, back);
}

QList<Row> Dataset::walkRows(const Bookmark &from, bool forward, int skip, int count,
                             const std::function<void()> &restore, const std::function<void(Row &)> &take) {
  QList<Row> rows;
  try {
    Row r;
    bool ok = false;
    if (from.isValid())
      ok = doGoto(from.id, r) && (forward ? doNext(r) : doPrior(r));
    else
      ok = forward ? doFirst(r) : doLast(r);
    for (int skipped = 0; ok && skipped < skip; ++skipped)
      ok = forward ? doNext(r) : doPrior(r);
    while (ok) {
      take(r);
      rows.append(r);
      if (rows.size() >= count)
        break;
      ok = forward ? doNext(r) : doPrior(r);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (!forward)
    std::reverse(rows.begin(), rows.end());
  return rows;
}

QList<Row> Dataset::peekRows(const Bookmark &from, bool forward, int skip, int count, bool withCalculated) {
  checkActive();
  settle();
  if (count <= 0 || linkBlocked())
    return {};
  // The rows go through the buffer only to compute calculated fields; the record being shown or
  // edited is put back afterwards, whatever happens.
  const SavedBuffer savedBuffer = saveBuffer();
  const bool hasCalc = withCalculated && onCalcFields && m_hasCalculated;
  const auto restore = [&] {
    restoreBuffer(savedBuffer);
    if (m_hasRow)
      doReposition(m_row);
  };
  return walkRows(from, forward, skip, count, restore, [&](Row &r) {
    if (hasCalc) {
      setBuffer(r);
      computeCalcFields();
      convertBuffer();
      r.values = m_buffer;
      r.stored = false;
    } else {
      convertRow(r);
    }
  });
}

QList<Row> Dataset::peekRows(const Bookmark &from, bool forward, int skip, int count, const QList<int> &fields) {
  checkActive();
  settle();
  for (int f : fields)
    if (f < 0 || f >= m_fields.size() || m_fields[f].calculated)
      throw DbError(DbErrorKind::NotFound, QStringLiteral("A peek of stored fields was given field %1").arg(f),
                    displayName());
  if (count <= 0 || linkBlocked())
    return {};
  QVector<bool> unasked(m_fields.size(), false);  // stored fields not asked for
  for (qsizetype i = 0; i < m_fields.size(); ++i)
    unasked[i] = !m_fields[i].calculated && !fields.contains(int(i));
  const bool anyUnasked = unasked.contains(true);
  // No buffer is touched: only the backend's cursor moves, and goes back where it was.
  const auto restore = [&] {
    if (m_hasRow)
      doReposition(m_row);
  };
  return walkRows(from, forward, skip, count, restore, [&](Row &r) {
    bool lacks = false;
    if (r.isPartial())
      for (int f : fields)
        if (r.missing.at(f)) {
          lacks = true;
          break;
        }
    if (lacks) {
      completeRow(r);
    } else if (r.stored) {
      // The fields asked for in their types; the others count as not read (rowValue reads them
      // with the whole row), so no value of the row is in storage form any more.
      for (qsizetype i = 0; i < r.values.size() && i < m_fields.size(); ++i)
        if (!unasked.at(i))
          r.values[i] = storedToValue(int(i), r.values.at(i));
        else
          r.values[i] = QVariant();
      if (anyUnasked)
        r.missing = unasked;
      else
        r.missing.clear();
      r.stored = false;
    }
  });
}

}  // namespace kivo::db

#include "moc_Dataset.cpp"
