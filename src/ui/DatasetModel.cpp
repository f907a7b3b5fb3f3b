// The grid model over a dataset: block cache, current record and edits.
#include "ui/DatasetModel.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "db/Table.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace kivo {

using db::DatasetState;
using db::FieldType;

namespace {
// Counts a model's reaction to the dataset, also when it throws.
struct Following {
  int &depth;
  explicit Following(int &d) : depth(d) { ++depth; }
  ~Following() { --depth; }
};

// A dataset opened with its first read still to come makes it here, before the model resets or
// changes its rows: the read's change signals come back to this model, which must not meet them
// between a begin and an end of its own. A read that fails is met again by the count after it.
void datasetModelReadFirst(db::Dataset *ds) {
  if (!ds || !ds->isActive() || !ds->firstReadPending())
    return;
  try {
    ds->readPendingFirst();
  } catch (const std::exception &e) {
    qWarning("The grid could not read %s: %s", qPrintable(ds->displayName()), e.what());
  }
}
}  // namespace

DatasetModel::DatasetModel(DataSource *source, QObject *parent) : QAbstractTableModel(parent), m_source(source) {
  if (source) {
    connect(source, &DataSource::dataSetChanged, this, &DatasetModel::rebuild);
    connect(source, &DataSource::dataChanged, this, &DatasetModel::refreshRows);
    connect(source, &DataSource::stateChanged, this, &DatasetModel::onStateChanged);
    connect(source, &DataSource::recordChanged, this, &DatasetModel::onRecordChanged);
    connect(source, &DataSource::fieldChanged, this, &DatasetModel::onFieldChanged);
  }
  // Announcements come in the middle of another dataset's post, and in bursts: answer later, once.
  m_changedElsewhere.setSingleShot(true);
  m_changedElsewhere.setInterval(0);
  connect(&m_changedElsewhere, &QTimer::timeout, this, &DatasetModel::refreshRows);
  rebuild();
}

DatasetModel::~DatasetModel() = default;

void DatasetModel::setColumns(const QStringList &fields, const QStringList &titles) {
  if (db::Dataset *ds = dataSet())
    for (const QString &f : fields)
      if (!f.isEmpty())
        ds->field(f);  // DbError naming a field the dataset does not have
  m_chosen = fields;
  m_chosenTitles = titles;
  rebuild();
}

int DatasetModel::columnOfField(const QString &field) const {
  db::Dataset *ds = dataSet();
  const int index = ds ? ds->fieldIndex(field) : -1;
  return index < 0 ? -1 : int(m_fields.indexOf(index));
}

QString DatasetModel::fieldOfColumn(int column) const {
  db::Dataset *ds = dataSet();
  if (!ds || column < 0 || column >= m_fields.size() || m_fields[column] < 0)
    return QString();
  return ds->fieldDefs()[m_fields[column]].name;
}

void DatasetModel::setBlockSize(int rows) {
  m_blockSize = qMax(1, rows);
  dropBlocks();
}

void DatasetModel::setMaxCachedBlocks(int blocks) {
  m_maxBlocks = qMax(1, blocks);
  dropBlocks();
}

int DatasetModel::cachedRowCount() const {
  int n = 0;
  for (const Block &b : std::as_const(m_blocks))
    n += int(b.rows.size());
  return n;
}

void DatasetModel::dropBlocks() {
  m_blocks.clear();
  m_anchors.clear();
}

int DatasetModel::datasetCount() const {
  db::Dataset *ds = dataSet();
  if (!m_source || !m_source->isActive())
    return 0;
  return ds->recordCount();
}

void DatasetModel::rebuild() {
  datasetModelReadFirst(dataSet());
  Following f(m_following);
  beginResetModel();
  dropBlocks();
  m_fields.clear();
  m_titles.clear();
  m_insertRow = -1;
  m_currentRow = -1;
  m_rowCount = 0;
  db::Dataset *ds = dataSet();
  m_active = m_source && m_source->isActive();
  disconnect(m_notifyConnection);
  if (auto *table = qobject_cast<db::Table *>(ds)) {
    const QString alias = table->databaseName().trimmed().toUpper(), name = table->tableName().toUpper();
    m_notifyConnection = connect(&db::ChangeNotifier::instance(), &db::ChangeNotifier::tableChanged, this,
                                 [this, alias, name](const QString &a, const QString &t) {
                                   if (a == alias && t == name)
                                     m_changedElsewhere.start();
                                 });
  }
  if (ds) {
    if (m_chosen.isEmpty()) {
      for (int i = 0; i < ds->fieldCount(); ++i) {
        m_fields << i;
        m_titles << ds->fieldDefs()[i].name;
      }
    } else {
      for (int i = 0; i < m_chosen.size(); ++i) {
        const int index = m_chosen[i].isEmpty() ? -1 : ds->fieldIndex(m_chosen[i]);
        if (index < 0 && !m_chosen[i].isEmpty())
          continue;  // a dataset switched under the grid: its missing columns are left out
        m_fields << index;
        m_titles << (i < m_chosenTitles.size() && !m_chosenTitles[i].isEmpty() ? m_chosenTitles[i] : m_chosen[i]);
      }
    }
  }
  try {
    m_rowCount = datasetCount();
    if (m_active && ds->state() == DatasetState::Insert) {
      m_insertRow = 0;
      m_currentRow = 0;
    } else if (m_active && !ds->isEmpty()) {
      m_currentRow = qBound(0, ds->recNo() - 1, qMax(0, m_rowCount - 1));
    }
  } catch (const std::exception &e) {
    m_rowCount = 0;
    m_currentRow = -1;
    qWarning("The grid could not read %s: %s", qPrintable(ds->displayName()), e.what());
  }
  endResetModel();
  Q_EMIT currentRowChanged(m_currentRow);
}

void DatasetModel::refreshRows() {
  datasetModelReadFirst(dataSet());
  const bool active = m_source && m_source->isActive();
  if (active != m_active) {
    rebuild();  // opened or closed: the fields may be new too
    return;
  }
  Following f(m_following);
  dropBlocks();
  db::Dataset *ds = dataSet();
  if (m_insertRow >= 0 && (!ds || ds->state() != DatasetState::Insert))
    removeInsertRow();
  int count = 0;
  try {
    count = datasetCount();
  } catch (const std::exception &e) {
    qWarning("The grid could not count %s: %s", qPrintable(ds->displayName()), e.what());
  }
  // Keep the view where it is: rows come or go at the end and everything repaints, rather than
  // a reset that would throw away the scroll position and the current cell.
  const int extra = m_insertRow >= 0 ? 1 : 0;
  if (count > m_rowCount) {
    beginInsertRows(QModelIndex(), m_rowCount + extra, count + extra - 1);
    m_rowCount = count;
    endInsertRows();
  } else if (count < m_rowCount) {
    beginRemoveRows(QModelIndex(), count + extra, m_rowCount + extra - 1);
    m_rowCount = count;
    endRemoveRows();
  }
  if (rowCount() > 0 && columnCount() > 0)
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  updateCurrent(false);
  Q_EMIT currentRowChanged(m_currentRow);
}

void DatasetModel::removeInsertRow() {
  if (m_insertRow < 0)
    return;
  beginRemoveRows(QModelIndex(), m_insertRow, m_insertRow);
  m_insertRow = -1;
  endRemoveRows();
}

void DatasetModel::onStateChanged(DatasetState state) {
  const bool active = state != DatasetState::Inactive;
  if (active != m_active) {
    rebuild();
    return;
  }
  Following f(m_following);
  if (state == DatasetState::Insert && m_insertRow < 0) {
    const int at = m_currentRow >= 0 ? qMin(m_currentRow, m_rowCount) : 0;
    beginInsertRows(QModelIndex(), at, at);
    m_insertRow = at;
    endInsertRows();
    m_currentRow = at;
    Q_EMIT currentRowChanged(at);
  } else if (state != DatasetState::Insert && m_insertRow >= 0) {
    removeInsertRow();
    // A post re-reads everything next; a cancel or an aborted insert only comes back here.
    m_currentRow = -1;
    updateCurrent(false);
  }
}

void DatasetModel::onRecordChanged() {
  Following f(m_following);
  updateCurrent(true);
}

void DatasetModel::onFieldChanged(int) {
  // Calculated fields follow any field: the whole row repaints.
  emitRowChanged(m_currentRow);
}

void DatasetModel::updateCurrent(bool repaint) {
  db::Dataset *ds = dataSet();
  const int old = m_currentRow;
  int now = -1;
  try {
    if (!m_source || !m_source->isActive())
      now = -1;
    else if (m_insertRow >= 0)
      now = m_insertRow;
    else if (ds->isEmpty())
      now = -1;
    else if (m_expectId >= 0 && ds->bookmark().id == m_expectId)
      now = m_expectRow;
    else
      now = ds->recNo() - 1;
  } catch (const std::exception &e) {
    qWarning("The grid could not place the current record of %s: %s", qPrintable(ds->displayName()), e.what());
    now = -1;
  }
  if (now >= rowCount())
    now = rowCount() - 1;
  m_currentRow = now;
  if (repaint) {
    if (old != now)
      emitRowChanged(old);
    emitRowChanged(now);  // also when the same record was re-read (a cancelled edit)
  }
  if (old != now)
    Q_EMIT currentRowChanged(now);
}

void DatasetModel::emitRowChanged(int row) {
  if (row >= 0 && row < rowCount() && columnCount() > 0)
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DatasetModel::positionOfRow(int row) const {
  if (m_insertRow >= 0) {
    if (row == m_insertRow)
      return -1;
    if (row > m_insertRow)
      return row - 1;
  }
  return row;
}

QVariant DatasetModel::rowFieldValue(int row, int field) const {
  db::Dataset *ds = dataSet();
  const db::Row *r = rowAt(positionOfRow(row));
  if (!ds || !r || field < 0 || field >= r->values.size())
    return QVariant();
  return ds->rowValue(*r, field);
}

const db::Row *DatasetModel::rowAt(int position) const {
  if (position < 0 || position >= m_rowCount)
    return nullptr;
  const int block = position / m_blockSize;
  if (!m_blocks.contains(block))
    loadBlock(block);
  auto it = m_blocks.find(block);
  if (it == m_blocks.end())
    return nullptr;
  it->used = ++m_clock;
  const int offset = position - block * m_blockSize;
  return offset < it->rows.size() ? &it->rows[offset] : nullptr;
}

void DatasetModel::loadBlock(int block) const {
  db::Dataset *ds = dataSet();
  const int start = block * m_blockSize;
  const int count = qMin(m_blockSize, m_rowCount - start);
  if (!ds || count <= 0)
    return;
  // The cheapest known place to read from: the start, the end, or a row read before, on
  // either side of the block. Passing over a row costs about as much as reading one.
  int anchor = -1;  // -1: before the first row; m_rowCount: after the last
  bool forward = true;
  int skip = start;
  if (m_rowCount - start - count < skip) {
    anchor = m_rowCount;
    forward = false;
    skip = m_rowCount - start - count;
  }
  auto below = m_anchors.lowerBound(start);
  if (below != m_anchors.begin()) {
    --below;
    if (start - below.key() - 1 < skip) {
      anchor = below.key();
      forward = true;
      skip = start - anchor - 1;
    }
  }
  auto above = m_anchors.lowerBound(start + count);
  if (above != m_anchors.end() && above.key() - start - count < skip) {
    anchor = above.key();
    forward = false;
    skip = anchor - start - count;
  }
  const db::Bookmark from{anchor >= 0 && anchor < m_rowCount ? m_anchors.value(anchor) : -1};
  QList<db::Row> rows;
  try {
    rows = ds->peekRows(from, forward, skip, count);
  } catch (const std::exception &e) {
    qWarning("The grid could not read %s: %s", qPrintable(ds->displayName()), e.what());
    return;
  }
  m_rowsRead += skip + rows.size();
  if (rows.size() < count && !m_stalePending) {
    // Fewer rows than counted: someone changed the data under the grid. Count again once the
    // view has finished asking (never change rows from inside data()).
    m_stalePending = true;
    QTimer::singleShot(0, const_cast<DatasetModel *>(this), [this] {
      m_stalePending = false;
      const_cast<DatasetModel *>(this)->refreshRows();
    });
  }
  if (rows.isEmpty())
    return;
  // Rows read backwards end at the block's last row; forwards they start at its first.
  const int first = forward ? start : start + count - int(rows.size());
  m_anchors.insert(first, rows.first().id);
  m_anchors.insert(first + int(rows.size()) - 1, rows.last().id);
  if (first != start) {
    // A short backward read: blank rows in front keep every row at its place until the recount.
    for (int i = start; i < first; ++i)
      rows.prepend(db::Row{});
  }
  while (m_blocks.size() >= m_maxBlocks) {
    auto oldest = m_blocks.begin();
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
      if (it->used < oldest->used)
        oldest = it;
    m_blocks.erase(oldest);
  }
  m_blocks.insert(block, Block{rows, ++m_clock});
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_rowCount + (m_insertRow >= 0 ? 1 : 0);
}

int DatasetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant DatasetModel::fieldData(int field, const QVariant &value, int role) const {
  const db::FieldDef &def = dataSet()->fieldDefs()[field];
  switch (role) {
  case Qt::DisplayRole: {
    QString text = db::valueToText(def.type, value);
    if (def.type == FieldType::Memo || def.type == FieldType::FmtMemo)
      text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    return text;
  }
  case Qt::EditRole:
    if (!value.isValid() || value.isNull())
      return db::isTextType(def.type) ? QVariant(QString()) : QVariant();
    return value;
  case Qt::TextAlignmentRole:
    if (db::isIntegerType(def.type) || db::isFloatType(def.type))
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return QVariant();
  default: return QVariant();
  }
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_fields.size())
    return QVariant();
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
    return QVariant();
  db::Dataset *ds = dataSet();
  if (!ds || !m_source->isActive())
    return QVariant();
  const int field = m_fields[index.column()];
  if (field < 0)
    return QVariant();  // a blank column
  // The current record shows the dataset's buffer: what is being typed, calculated fields too.
  if (index.row() == m_currentRow && (m_insertRow >= 0 || !ds->isEmpty()))
    return fieldData(field, ds->fieldAt(field).value(), role);
  const int position = positionOfRow(index.row());
  const db::Row *row = rowAt(position);
  if (!row)
    return QVariant();
  return fieldData(field, row->values.value(field), role);
}

namespace {
// One held value against what is sought, compared as QAbstractItemModel::match compares.
bool heldValueMatches(const QVariant &v, const QVariant &value, Qt::MatchFlags flags, const QRegularExpression &rx) {
  const int type = (flags & Qt::MatchTypeMask).toInt();
  if (type == Qt::MatchExactly)
    return v == value;
  const Qt::CaseSensitivity cs = flags.testFlag(Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const QString t = v.toString();
  switch (type) {
  case Qt::MatchRegularExpression:
  case Qt::MatchWildcard: return t.contains(rx);
  case Qt::MatchStartsWith: return t.startsWith(value.toString(), cs);
  case Qt::MatchEndsWith: return t.endsWith(value.toString(), cs);
  case Qt::MatchFixedString: return t.compare(value.toString(), cs) == 0;
  default: return t.contains(value.toString(), cs);
  }
}
}  // namespace

QModelIndexList DatasetModel::match(const QModelIndex &start, int role, const QVariant &value, int hits,
                                    Qt::MatchFlags flags) const {
  QModelIndexList found;
  if (!start.isValid() || start.model() != this || hits == 0)
    return found;
  // The view rows held: the current record's and those of the blocks read, in view order.
  QList<int> held;
  if (m_currentRow >= 0)
    held << m_currentRow;
  for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it) {
    const int first = it.key() * m_blockSize;
    for (int position = first; position < first + int(it->rows.size()) && position < m_rowCount; ++position)
      held << (m_insertRow >= 0 && position >= m_insertRow ? position + 1 : position);
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  // From the start row down, then (wrapping) from the top to it.
  const auto from = std::lower_bound(held.cbegin(), held.cend(), start.row());
  QList<int> order(from, held.cend());
  if (flags.testFlag(Qt::MatchWrap))
    order.append(QList<int>(held.cbegin(), from));

  const int type = (flags & Qt::MatchTypeMask).toInt();
  QRegularExpression rx;
  if (type == Qt::MatchRegularExpression) {
    rx = value.userType() == QMetaType::QRegularExpression ? value.toRegularExpression()
                                                           : QRegularExpression(value.toString());
  } else if (type == Qt::MatchWildcard) {
    rx = QRegularExpression(QRegularExpression::wildcardToRegularExpression(value.toString()));
  }
  if (!flags.testFlag(Qt::MatchCaseSensitive) && value.userType() != QMetaType::QRegularExpression)
    rx.setPatternOptions(rx.patternOptions() | QRegularExpression::CaseInsensitiveOption);

  for (const int row : std::as_const(order)) {
    const QModelIndex at = index(row, start.column());
    if (heldValueMatches(data(at, role), value, flags, rx)) {
      found << at;
      if (hits > 0 && found.size() >= hits)
        break;
    }
  }
  return found;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return section >= 0 && section < m_titles.size() ? QVariant(m_titles[section]) : QVariant();
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  db::Dataset *ds = dataSet();
  if (!m_readOnly && ds && m_source->canModify() && index.column() < m_fields.size() && m_fields[index.column()] >= 0 &&
      !ds->fieldDefs()[m_fields[index.column()]].calculated)
    f |= Qt::ItemIsEditable;
  return f;
}

bool DatasetModel::moveToRow(int row) {
  db::Dataset *ds = dataSet();
  if (!ds || !m_source->isActive() || row < 0 || row >= rowCount())
    return false;
  if (row == m_currentRow)
    return true;
  if (row == m_insertRow)
    return false;  // the record being inserted is current until it is posted or cancelled
  const db::Row *target = rowAt(positionOfRow(row));
  if (!target) {
    Q_EMIT currentRowChanged(m_currentRow);
    return false;
  }
  const qint64 id = target->id;
  // While browsing, the row asked for is where the record lands; after a post the rows move.
  const bool plainMove = ds->state() == DatasetState::Browse;
  if (plainMove) {
    m_expectId = id;
    m_expectRow = row;
  }
  bool moved = false;
  try {
    moved = ds->gotoBookmark(db::Bookmark{id});
  } catch (const std::exception &e) {
    m_expectId = -1;
    showDataError(e);
    Q_EMIT currentRowChanged(m_currentRow);
    return false;
  }
  m_expectId = -1;
  if (!moved) {
    // Gone since it was read (another workstation deleted it): show the rows as they are now.
    refreshRows();
    return false;
  }
  return true;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
    return false;
  if (index.row() != m_currentRow && !moveToRow(index.row()))
    return false;
  if (!m_source->edit())
    return false;
  try {
    dataSet()->fieldAt(m_fields[index.column()]).setValue(value);
  } catch (const std::exception &e) {
    showDataError(e);
    return false;
  }
  emitRowChanged(m_currentRow);
  return true;
}

GridLink::GridLink(QAbstractItemView *view, DatasetModel *model) : QObject(view), m_view(view), m_model(model) {
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &current) { viewRowChanged(current.isValid() ? current.row() : -1); });
  connect(model, &DatasetModel::currentRowChanged, this, &GridLink::modelRowChanged);
  modelRowChanged(model->currentRow());
}

void GridLink::viewRowChanged(int row) {
  if (m_syncing || !m_model || row < 0 || m_model->isFollowing())
    return;
  if (!m_model->moveToRow(row))
    modelRowChanged(m_model->currentRow());
}

void GridLink::modelRowChanged(int row) {
  if (!m_view || !m_model)
    return;
  QItemSelectionModel *sel = m_view->selectionModel();
  if (!sel)
    return;
  m_syncing = true;
  if (row < 0) {
    sel->clear();
  } else {
    const int column = qMax(0, sel->currentIndex().column());
    const QModelIndex target = m_model->index(row, qMin(column, qMax(0, m_model->columnCount() - 1)));
    if (sel->currentIndex() != target)
      sel->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(target);
  }
  m_syncing = false;
}

namespace {
class TypeAheadRefusal final : public QObject {
public:
  explicit TypeAheadRefusal(QAbstractItemView *view) : QObject(view), m_view(view) {}

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != m_view || event->type() != QEvent::KeyPress)
      return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (m_view->selectionMode() != QAbstractItemView::MultiSelection ||
        m_view->editTriggers().testFlag(QAbstractItemView::AnyKeyPressed))
      return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
      return false;
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint() || key->key() == Qt::Key_Space || key->key() == Qt::Key_Select)
      return false;
    return true;  // a letter, digit or sign: no search, no highlight
  }

private:
  QAbstractItemView *m_view;
};
}  // namespace

void refuseTypeAhead(QAbstractItemView *view) {
  if (view)
    view->installEventFilter(new TypeAheadRefusal(view));
}

}  // namespace kivo

#include "moc_DatasetModel.cpp"
