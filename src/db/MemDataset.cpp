// In-memory rows with a sorted, filtered view.
#include "db/MemDataset.h"

#include "db/Collation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kivo::db {

MemDataset::MemDataset(QObject *parent) : Dataset(parent) {}

MemDataset::~MemDataset() = default;

// Works on a copy of the field list and sets it back whole. Only Alpha keeps a size, every other
// type gets 0. Returns the dataset itself so that calls can be chained.
MemDataset &MemDataset::addField(const QString &name, FieldType type, int size, bool required) {
  if (isActive())
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot add a field to an open dataset"), displayName(), name);
  QList<FieldDef> fields = fieldDefs();
  fields.append(FieldDef{name, type, type == FieldType::Alpha ? size : 0, required, false});
  setFieldDefs(fields);
  return *this;
}

void MemDataset::setFields(const QList<FieldDef> &fields) {
  if (isActive())
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot change the fields of an open dataset"), displayName());
  setFieldDefs(fields);
}

// The order is offered to takeOrder first; when that accepts, only the names are noted here and
// the sort fields and flags stay as they were. Otherwise the names become field positions, the
// view is sorted again and the current row is looked up by bookmark.
void MemDataset::setIndexFieldNames(const QString &fields, bool descending, bool caseInsensitive) {
  // Empty parts are dropped: "A;;B" gives two names and an empty text gives none, which leaves the
  // view in the order the rows are held.
  QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString &n : names)
    n = n.trimmed();
  if (takeOrder(names, descending, caseInsensitive)) {
    m_sortNames = names;
    return;
  }
  fetchRemainingRows();
  QList<int> idx;
  for (QString &n : names) {
    n = n.trimmed();
    const int i = fieldIndex(n);
    if (i < 0)
      unknownField(n);
    idx << i;
  }
  const Bookmark here = bookmark();
  // The same order again (a list reopened on its order): the view already stands so.
  const bool same =
      isActive() && idx == m_sortFields && descending == m_descending && caseInsensitive == m_caseInsensitive;
  m_sortNames = names;
  m_sortFields = idx;
  m_descending = descending;
  m_caseInsensitive = caseInsensitive;
  if (isActive()) {
    if (!same)
      rebuildView();
    if (!here.isValid() || !gotoBookmark(here))
      first();
    emitDataChanged();  // the rows come in another order: grids re-read
  }
}

void MemDataset::emptyDataSet() {
  fetchRemainingRows();
  checkActive();
  m_rows.clear();
  m_view.clear();
  m_pos = -1;
  refresh();
}

void MemDataset::doOpen() {
  // Rows outlive close/open as a client dataset's data did; the view is rebuilt.
  rebuildView();
}

void MemDataset::doClose() {
  m_view.clear();
  m_pos = -1;
}

// The first differing field decides, and descending turns every field round. 0 means a tie on all
// sort fields; the stable sort then keeps such rows in held order.
int MemDataset::compareKeys(const Row &a, const Row &b) const {
  for (int f : m_sortFields) {
    int c = compareValues(fieldDefs()[f].type, a.values.value(f), b.values.value(f), m_caseInsensitive);
    if (c != 0)
      return m_descending ? -c : c;
  }
  return 0;
}

// Compares only as many sort fields as values were given: with the order City;Name and the one
// value 'Oslo', each Oslo row gives 0. The sign follows the view's direction, so a negative result
// means "earlier in the view" in descending order too.
int MemDataset::compareKeyPrefix(const Row &row, const QVariantList &values) const {
  for (int i = 0; i < values.size() && i < m_sortFields.size(); ++i) {
    const int f = m_sortFields[i];
    const int c = compareValues(fieldDefs()[f].type, row.values.value(f), values[i], m_caseInsensitive);
    if (c != 0)
      return m_descending ? -c : c;
  }
  return 0;
}

// The view holds positions in m_rows, not ids, so it must be made again whenever rows are removed
// or shift. The current row is remembered by id and found again afterwards; m_pos becomes -1 if it
// has left the view. Code that erased or replaced rows must set m_pos to -1 first, as the old view
// would otherwise be read against the new rows.
void MemDataset::rebuildView() {
  const qint64 currentId = (m_pos >= 0 && m_pos < m_view.size()) ? m_rows[m_view[m_pos]].id : -1;
  m_view.clear();
  if (linkBlocked())
    return;
  const auto link = linkConditions();
  {
    // The link and sort fields are asked for before any row is compared; an active filter asks for
    // every field, since an expression or callback may look at any of them. The range needs no
    // entry of its own because it compares sort fields.
    QList<int> compared;
    for (const auto &condition : link)
      compared << condition.first;
    compared << m_sortFields;
    const bool every = filtered() && (filterExpressionActive() || callbackFilterActive());
    if (!compared.isEmpty() || every)
      readHeldFields(compared, every);
  }
  for (int i = 0; i < int(m_rows.size()); ++i) {
    const Row &r = m_rows[i];
    bool ok = true;
    // Link values are compared with case respected, even when the sort order ignores it.
    for (const auto &[field, value] : link)
      if (compareValues(fieldDefs()[field].type, r.values.value(field), value) != 0) {
        ok = false;
        break;
      }
    // Both ends belong to the range: with bounds 10 and 20, rows 10 and 20 stay and 21 goes. In
    // descending order the start is the higher value.
    if (ok && m_range)
      ok = compareKeyPrefix(r, m_lo) >= 0 && compareKeyPrefix(r, m_hi) <= 0;
    if (ok && filtered() && (filterExpressionActive() || callbackFilterActive()))
      ok = acceptRow(r, true);
    if (ok)
      m_view << i;
  }
  if (!m_sortFields.isEmpty())
    sortView();
  m_pos = currentId >= 0 ? viewIndexOf(currentId) : -1;
}

void MemDataset::sortView() {
  // compareKeys' order, but each text key is made once a row (an ICU sort key, lower-cased first
  // when case is ignored) instead of being collated again in every comparison: a few thousand
  // rows sorted on a name took most of a list's opening. Texts whose keys tie are compared as
  // compareKeys compares them, so the order is the same to the last row.
  const int n = int(m_view.size());
  const int width = int(m_sortFields.size());
  QList<bool> isText(width);
  bool anyText = false;
  for (int k = 0; k < width; ++k)
    anyText |= (isText[k] = isTextType(fieldDefs()[m_sortFields[k]].type));
  // Without a text field there is no sort key to save on, so the rows are compared directly.
  if (!anyText || n < 2) {
    std::stable_sort(m_view.begin(), m_view.end(),
                     [this](int a, int b) { return compareKeys(m_rows[a], m_rows[b]) < 0; });
    return;
  }
  // One flat table, row by row: with two sort fields, field 1 of view position 3 is in slot 3 * 2
  // + 1 = 7. Slots of fields that are not text stay empty.
  std::vector<QByteArray> keys(size_t(n) * size_t(width));
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < width; ++k)
      if (isText[k]) {
        const QString text = m_rows[m_view[i]].values.value(m_sortFields[k]).toString();
        keys[size_t(i) * width + k] = textSortKey(m_caseInsensitive ? lowerText(text) : text);
      }
  // The keys are found by view position, so m_view must stay unchanged until the sort is done;
  // that is why a separate list is sorted.
  std::vector<int> order(n);  // positions in m_view, sorted
  for (int i = 0; i < n; ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    for (int k = 0; k < width; ++k) {
      const int f = m_sortFields[k];
      int c = 0;
      if (isText[k]) {
        const QByteArray &ka = keys[size_t(a) * width + k], &kb = keys[size_t(b) * width + k];
        // Bytes are compared over the shorter length, then the shorter key goes first: a 3-byte
        // key comes before a 5-byte one that begins with the same 3 bytes.
        c = std::memcmp(ka.constData(), kb.constData(), size_t(std::min(ka.size(), kb.size())));
        if (c == 0)
          c = ka.size() == kb.size() ? 0 : (ka.size() < kb.size() ? -1 : 1);
      }
      if (c == 0) {
        const QVariant va = m_rows[m_view[a]].values.value(f), vb = m_rows[m_view[b]].values.value(f);
        // Equal keys: mostly the same text, else texts ICU calls equal (compareText decides).
        if (!isText[k] || va.toString() != vb.toString())
          c = compareValues(fieldDefs()[f].type, va, vb, m_caseInsensitive);
      }
      // Descending reverses the comparison and not the finished list, so tied rows keep their held
      // order in both directions.
      if (c != 0)
        return (m_descending ? -c : c) < 0;
    }
    return false;
  });
  QList<int> sorted;
  sorted.reserve(n);
  for (int i : order)
    sorted << m_view[i];
  m_view = std::move(sorted);
}

// Gives positions in m_rows: the row itself first, whether partial or not, then partial rows after
// it, then those before it. With count 3 at view position 10 and all rows partial, the result is
// the rows at 10, 11 and 12. A row held but outside the view comes alone; an unknown id gives an
// empty list.
QList<int> MemDataset::heldPartialRowsNear(qint64 id, int count) const {
  QList<int> out;
  const int at = viewIndexOf(id);
  if (at < 0) {
    for (int i = 0; i < int(m_rows.size()); ++i)
      if (m_rows[size_t(i)].id == id)
        return {i};
    return out;
  }
  out << m_view[at];
  for (int i = at + 1; i < m_view.size() && i <= at + count && out.size() < count; ++i)
    if (m_rows[size_t(m_view[i])].isPartial())
      out << m_view[i];
  for (int i = at - 1; i >= 0 && i >= at - count && out.size() < count; --i)
    if (m_rows[size_t(m_view[i])].isPartial())
      out << m_view[i];
  return out;
}

// A position in the view, not in m_rows; -1 also for a row that is held but filtered out.
int MemDataset::viewIndexOf(qint64 id) const {
  for (int i = 0; i < m_view.size(); ++i)
    if (m_rows[m_view[i]].id == id)
      return i;
  return -1;
}

void MemDataset::setRows(std::vector<Row> rows) {
  m_rows = std::move(rows);
  for (const Row &r : m_rows)
    m_lastId = qMax(m_lastId, r.id);
  // The old view points into the replaced rows, so rebuildView must not look up a current row
  // through it.
  m_pos = -1;
  rebuildView();
}

// Rows are added only at the end, so existing positions stay valid and rebuildView can keep the
// current row.
void MemDataset::appendRows(std::vector<Row> rows) {
  m_rows.reserve(m_rows.size() + rows.size());
  for (Row &r : rows) {
    m_lastId = qMax(m_lastId, r.id);
    m_rows.push_back(std::move(r));
  }
  rebuildView();
}

bool MemDataset::doFirst(Row &row) {
  if (m_view.isEmpty())
    return false;
  m_pos = 0;
  row = m_rows[m_view[0]];
  return true;
}

bool MemDataset::doLast(Row &row) {
  fetchRemainingRows();
  if (m_view.isEmpty())
    return false;
  m_pos = int(m_view.size()) - 1;
  row = m_rows[m_view[m_pos]];
  return true;
}

bool MemDataset::doNext(Row &row) {
  if (m_pos + 1 >= m_view.size())
    fetchRemainingRows();
  // Checked again because the fetch may have lengthened the view. At the true end m_pos stays on
  // the last row.
  if (m_pos + 1 >= m_view.size())
    return false;
  row = m_rows[m_view[++m_pos]];
  return true;
}

bool MemDataset::doPrior(Row &row) {
  if (m_pos <= 0)
    return false;
  row = m_rows[m_view[--m_pos]];
  return true;
}

// The rows already held are tried first, so a hit costs no fetch.
bool MemDataset::doGoto(qint64 id, Row &row) {
  int i = viewIndexOf(id);
  if (i < 0) {
    fetchRemainingRows();
    i = viewIndexOf(id);
  }
  if (i < 0)
    return false;
  m_pos = i;
  row = m_rows[m_view[i]];
  return true;
}

int MemDataset::doRecordCount() {
  fetchRemainingRows();
  return int(m_view.size());
}
int MemDataset::doRecNo() { return m_pos + 1; }

// Searches from the top of the view wherever the current row is, and leaves m_pos alone when
// nothing matches. Text must be equal character for character, not merely by collation; partialKey
// applies to each text field, while other types must still be equal. There must be a value for
// each field.
bool MemDataset::doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) {
  fetchRemainingRows();
  readHeldFields(fields, false);
  for (int i = 0; i < m_view.size(); ++i) {
    const Row &r = m_rows[m_view[i]];
    bool ok = true;
    for (int k = 0; k < fields.size() && ok; ++k) {
      const FieldDef &f = fieldDefs()[fields[k]];
      const QVariant &have = r.values.value(fields[k]);
      if (isTextType(f.type)) {
        // Case ignored as the engines ignore it: both sides through lower().
        const QString h = options.caseInsensitive ? lowerText(have.toString()) : have.toString();
        const QString want = options.caseInsensitive ? lowerText(values[k].toString()) : values[k].toString();
        ok = options.partialKey ? h.startsWith(want) : h == want;
      } else {
        ok = compareValues(f.type, have, values[k]) == 0;
      }
    }
    if (ok) {
      m_pos = i;
      row = r;
      return true;
    }
  }
  return false;
}

// Needs at least one value and no more than there are sort fields; three values for two fields
// throw.
QVariantList MemDataset::normalizeKeys(const QVariantList &values) const {
  if (m_sortFields.isEmpty() || values.size() > m_sortFields.size() || values.isEmpty())
    throw DbError(
        DbErrorKind::General,
        QStringLiteral("%1 values given for a sort order of %2 fields").arg(values.size()).arg(m_sortFields.size()),
        displayName());
  QVariantList out;
  for (int i = 0; i < values.size(); ++i) {
    // A copy, so clearing the size leaves the dataset's own definition as it is.
    FieldDef f = fieldDefs()[m_sortFields[i]];
    f.size = 0;
    out << normalizeValue(f, values[i]);
  }
  return out;
}

// The view is sorted, so the first row past the key is the nearest one. With rows 10, 20, 30 and
// key 15, nearest finds 20 and an exact search finds nothing; key 35 fails both ways.
bool MemDataset::doFindKey(const QVariantList &values, bool nearest, Row &row) {
  fetchRemainingRows();
  readHeldFields(m_sortFields, false);
  const QVariantList keys = normalizeKeys(values);
  for (int i = 0; i < m_view.size(); ++i) {
    const int c = compareKeyPrefix(m_rows[m_view[i]], keys);
    if (c == 0 || (nearest && c > 0)) {
      m_pos = i;
      row = m_rows[m_view[i]];
      return true;
    }
  }
  return false;
}

void MemDataset::doSetRange(const QVariantList &start, const QVariantList &end) {
  fetchRemainingRows();
  m_lo = normalizeKeys(start);
  m_hi = normalizeKeys(end);
  // Switched on only after both bounds have been accepted, as normalizeKeys may throw.
  m_range = true;
  rebuildView();
}

// The view is not made again here; rows outside the old range return with the next rebuildView,
// such as the one in doRestart.
void MemDataset::doCancelRange() {
  fetchRemainingRows();
  m_range = false;
  m_lo.clear();
  m_hi.clear();
}

void MemDataset::doRestart() {
  fetchRemainingRows();
  // With no current row the view stands before its first row, and doNext then gives position 0.
  m_pos = -1;
  rebuildView();
}

void MemDataset::doInsert(Row &row) {
  fetchRemainingRows();
  // A negative id means none was given yet. A given id raises m_lastId when it is higher. The
  // caller's row gets the id and version back.
  if (row.id < 0)
    row.id = nextId();
  else
    m_lastId = qMax(m_lastId, row.id);
  row.version = 1;
  m_rows.push_back(row);
  // With nothing to filter or order, the view is every held row in turn: the new one goes at its
  // end, without the whole view being made again (a packet of thousands of rows is appended one
  // by one).
  const int added = int(m_rows.size()) - 1;
  // With three rows held and the view 0, 1, 2, the new row is at 3: the view has 3 entries and
  // ends in 2, so 3 can simply be added.
  if (plainView() && m_view.size() == added && (added == 0 || m_view.last() == added - 1)) {
    m_view.append(added);
    m_pos = added;
    return;
  }
  rebuildView();
  // A new row outside filter or range stays current until the next move, as in a table.
  m_pos = viewIndexOf(row.id);
}

// The version goes up in the caller's row and the held one together. The updated row becomes
// current, or m_pos becomes -1 when its new values take it out of the view.
void MemDataset::doUpdate(Row &row) {
  fetchRemainingRows();
  for (Row &r : m_rows)
    if (r.id == row.id) {
      r.values = row.values;
      r.version = ++row.version;
      break;
    }
  rebuildView();
  m_pos = viewIndexOf(row.id);
}

bool MemDataset::doDelete(const Row &row, Row &next) {
  fetchRemainingRows();
  // Taken before the row goes, since the same position afterwards holds its follower. In a view of
  // five, deleting position 2 makes the former 3 current; deleting position 4 falls back to 3.
  int at = viewIndexOf(row.id);
  m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [&](const Row &r) { return r.id == row.id; }),
               m_rows.end());
  m_pos = -1;
  rebuildView();
  if (m_view.isEmpty())
    return false;
  if (at < 0 || at >= m_view.size())
    at = int(m_view.size()) - 1;
  m_pos = at;
  next = m_rows[m_view[at]];
  return true;
}

// True for any held row, even one outside the view, where m_pos becomes -1.
bool MemDataset::doRereadRow(qint64 id, Row &row) {
  fetchRemainingRows();
  const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &r) { return r.id == id; });
  if (it == m_rows.end())
    return false;
  row = *it;
  m_pos = viewIndexOf(id);
  return true;
}

// Turns one write back in the held rows: an insert is removed, an update gets its earlier values
// and version again, a deleted row is put back at the end of m_rows unless its id is already
// there. No row is current afterwards.
void MemDataset::doUndoWrite(const DatasetWrite &write) {
  fetchRemainingRows();
  const qint64 id = write.kind == DatasetWrite::Kind::Delete ? write.before.id : write.written.id;
  const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &r) { return r.id == id; });
  switch (write.kind) {
  case DatasetWrite::Kind::Insert:
    if (it != m_rows.end())
      m_rows.erase(it);
    break;
  case DatasetWrite::Kind::Update:
    if (it != m_rows.end()) {
      it->values = write.before.values;
      it->version = write.before.version;
    }
    break;
  case DatasetWrite::Kind::Delete:
    if (it == m_rows.end())
      m_rows.push_back(write.before);
    break;
  }
  m_pos = -1;
  rebuildView();
}

}  // namespace kivo::db

#include "moc_MemDataset.cpp"
