// The link between one dataset and the widgets that show it: grids and bound fields share one.
//
//   DataSource src(&listings);           // several bindings and a grid on the same source
//   bindField(ui->dbeAddress, &src, "Address");
//   auto *model = new DatasetModel(&src, view);
//   src.setEnabled(false);               // every bound widget goes blank and read-only
//
// A source forwards the dataset's signals (suppressed by disableControls(), which replays them)
// and adds what the widgets need: whether editing is possible now, an edit() that puts the
// dataset into Edit state for a widget the user changed (AutoEdit), and the list of bindings
// whose typed values are written into fields before every post.
#pragma once

#include "db/Dataset.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace kivo {

class DataSource : public QObject {
  Q_OBJECT
public:
  explicit DataSource(db::Dataset *dataset = nullptr, QObject *parent = nullptr);
  ~DataSource() override;

  void setDataSet(db::Dataset *dataset);
  db::Dataset *dataSet() const { return m_dataset; }

  // A disabled source shows its widgets as if the dataset were closed.
  void setEnabled(bool enabled);
  bool isEnabled() const { return m_enabled; }
  // Typing into a bound widget puts the dataset into Edit state; off: only code can start edits.
  void setAutoEdit(bool on);
  bool autoEdit() const { return m_autoEdit; }
  // Typing into an empty dataset starts its first row (a table that stands alone, such as a
  // settings row); off: an empty dataset takes no typing, its rows come from the screen's own
  // way of adding one. A linked detail whose master has no record takes none either way.
  void setStartsFirstRow(bool on);
  bool startsFirstRow() const { return m_startsFirstRow; }

  // The dataset's state as the widgets see it: Inactive without a dataset or when disabled.
  db::DatasetState state() const;
  // An open dataset behind an enabled source.
  bool isActive() const { return state() != db::DatasetState::Inactive; }
  // Whether a widget may change the current record now (or, when browsing, may start an edit).
  bool canModify() const;
  // For a widget the user just changed: true when the dataset is (now) in Edit or Insert state;
  // on an empty dataset the user is entering its first row, which is inserted. An error (another user's lock, a Before
  // event's message) is shown through the dialogs service; a silent abort just returns false.
  bool edit();

  // Bindings register here to write their typed values before a post (see Dataset::addDataLink);
  // a writer may throw DbError, which reaches whoever posted.
  void addUpdater(QObject *owner, std::function<void()> update);
  void removeUpdater(QObject *owner);

Q_SIGNALS:
  void stateChanged(kivo::db::DatasetState state);
  void recordChanged();          // another current record, or its values re-read
  void dataChanged();            // the set of rows changed
  void fieldChanged(int index);  // one field set while editing
  void dataSetChanged();         // another dataset, or enabled switched: everything re-reads

private:
  void connectDataset();
  void runUpdaters();

  QPointer<db::Dataset> m_dataset;
  bool m_enabled = true;
  bool m_autoEdit = true;
  bool m_startsFirstRow = true;
  struct Updater {
    QPointer<QObject> owner;
    std::function<void()> update;
  };
  QList<Updater> m_updaters;
  QList<QMetaObject::Connection> m_connections;
};

// Shows a dataset error (or any other failure) to the user through the dialogs service; for
// slots, which must not let exceptions escape.
void showDataError(const std::exception &error);

// Runs one step of a slot or event handler, where nothing may be thrown: a silent abort just ends
// the step, any other failure is shown (showDataError).
template <class F>
void reportingDataErrors(F &&step) {
  try {
    step();
  } catch (const db::Abort &) {
  } catch (const std::exception &e) {
    showDataError(e);
  }
}

}  // namespace kivo
