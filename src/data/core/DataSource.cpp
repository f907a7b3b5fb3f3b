// The dataset link shared by grids and bound widgets.
#include "data/core/DataSource.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "db/Error.h"

namespace kivo {

using db::DatasetState;

DataSource::DataSource(db::Dataset *dataset, QObject *parent) : QObject(parent) { setDataSet(dataset); }

DataSource::~DataSource() {
  if (m_dataset)
    m_dataset->removeDataLink(this);
}

void DataSource::setDataSet(db::Dataset *dataset) {
  // Setting the same dataset again must not connect its signals twice. Null over null still goes
  // on while old connections are listed, so that they are cleared and the widgets told.
  if (m_dataset == dataset && (dataset || m_connections.isEmpty()))
    return;
  for (const QMetaObject::Connection &c : std::as_const(m_connections))
    disconnect(c);
  m_connections.clear();
  if (m_dataset)
    m_dataset->removeDataLink(this);
  m_dataset = dataset;
  connectDataset();
  Q_EMIT dataSetChanged();
}

void DataSource::connectDataset() {
  if (!m_dataset)
    return;
  db::Dataset *ds = m_dataset;
  // The updaters are called through the dataset's data link, apart from the signals forwarded
  // below.
  ds->addDataLink(this, [this] { runUpdaters(); });
  m_connections << connect(ds, &db::Dataset::stateChanged, this, [this](DatasetState s) {
    if (m_enabled)
      Q_EMIT stateChanged(s);
  });
  m_connections << connect(ds, &db::Dataset::recordChanged, this, [this] {
    if (m_enabled)
      Q_EMIT recordChanged();
  });
  m_connections << connect(ds, &db::Dataset::dataChanged, this, [this] {
    if (m_enabled)
      Q_EMIT dataChanged();
  });
  m_connections << connect(ds, &db::Dataset::fieldChanged, this, [this](int index) {
    if (m_enabled)
      Q_EMIT fieldChanged(index);
  });
  // A dataset freed before its source: the widgets go blank instead of reading freed memory.
  m_connections << connect(ds, &QObject::destroyed, this, [this] {
    // Qt ends the connections of a destroyed sender itself; only the list of them is left to
    // empty.
    m_connections.clear();
    Q_EMIT dataSetChanged();
  });
}

void DataSource::setEnabled(bool enabled) {
  if (m_enabled == enabled)
    return;
  m_enabled = enabled;
  // Signals held back while disabled are not sent again later, so the widgets are told to take
  // everything afresh.
  Q_EMIT dataSetChanged();
}

void DataSource::setAutoEdit(bool on) {
  if (m_autoEdit == on)
    return;
  m_autoEdit = on;
  Q_EMIT stateChanged(state());  // what widgets allow follows
}

void DataSource::setStartsFirstRow(bool on) {
  if (m_startsFirstRow == on)
    return;
  m_startsFirstRow = on;
  // `canModify` depends on this setting, so the widgets have to ask again.
  Q_EMIT stateChanged(state());
}

// A disabled source reports Inactive even over an open dataset, which also makes `canModify` and
// `edit` refuse.
DatasetState DataSource::state() const { return m_dataset && m_enabled ? m_dataset->state() : DatasetState::Inactive; }

bool DataSource::canModify() const {
  const DatasetState s = state();
  // The state is tested first: it is Inactive when there is no dataset, so the pointer is not
  // followed then.
  if (s == DatasetState::Inactive || !m_dataset->canModify())
    return false;
  // An edit already begun may go on even with auto-edit off; that setting only governs whether
  // typing can start one.
  if (s == DatasetState::Edit || s == DatasetState::Insert)
    return true;
  // Nothing shown: typing would make a row nobody asked for (a detail with no master record
  // belongs to nothing).
  if (m_dataset->isEmpty() && (!m_startsFirstRow || m_dataset->linkBlocked()))
    return false;
  return m_autoEdit;
}

bool DataSource::edit() {
  const DatasetState s = state();
  if (s == DatasetState::Edit || s == DatasetState::Insert)
    return true;
  if (!canModify())
    return false;
  // A failure to start editing is shown to the user here and reaches the caller only as false.
  try {
    // Typing into a control of an empty dataset starts its first row (the user is entering one).
    return m_dataset->isEmpty() ? m_dataset->insert() : m_dataset->edit();
  } catch (const std::exception &e) {
    showDataError(e);
    return false;
  }
}

void DataSource::addUpdater(QObject *owner, std::function<void()> update) {
  // An owner has one updater at most: adding another replaces the first and moves it to the end of
  // the order.
  removeUpdater(owner);
  m_updaters.append(Updater{owner, std::move(update)});
}

void DataSource::removeUpdater(QObject *owner) {
  m_updaters.removeIf([owner](const Updater &u) { return !u.owner || u.owner == owner; });
}

void DataSource::runUpdaters() {
  if (!m_enabled)
    return;
  // The loop runs over a copy, because an updater may add or remove updaters. One added during the
  // run waits for the next.
  const QList<Updater> updaters = m_updaters;
  for (const Updater &u : updaters)
    if (u.owner && u.update)
      u.update();
}

void showDataError(const std::exception &error) { messageDlg(errorMessage(error), MsgType::Error, Ok); }

}  // namespace kivo

#include "moc_DataSource.cpp"
