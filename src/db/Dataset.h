// The abstract dataset: a current record with fields by name, the states and events of the
// old engine, navigation, locate, filters, master-detail links and change signals.
//
// Usage (Table, Query and MemDataset all behave this way):
//   Table t("CONTACT");                        // a table of the schema registry
//   t.setIndexName("LinkCode_Order");
//   t.beforePost = [](Dataset &ds) { if (ds.field("Surname").isNull()) abortSilently(); };
//   t.open();                                  // on the first record
//   for (t.first(); !t.eof(); t.next()) qDebug() << t.field("surname").asString();
//   t.append(); t.field("Code").setAsInteger(7); t.post();   // false when a Before event aborted
//   t.edit();   t.field("Surname").setAsString("Smith"); t.post();   // false on an empty table
//   t.deleteRecord();
// Failures raise DbError; a Before event (or OnNewRecord) calling abortSilently() makes the
// operation return false and leaves the state as it was.
//
// Events are std::function members, one handler each as in the old engine, fired in its order:
//   insert/append: BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   edit: BeforeEdit, OnCalcFields, AfterEdit           post: BeforePost, AfterPost
//   cancel: BeforeCancel, [BeforeScroll], AfterCancel, [AfterScroll] (brackets: cancelled insert)
//   delete: BeforeDelete, BeforeScroll, AfterDelete, AfterScroll
//   moves (first/next/prior/last/moveBy/locate/find/bookmark): BeforeScroll, AfterScroll
//   open: BeforeOpen, AfterOpen, AfterScroll (when not empty)   close: BeforeClose, AfterClose
//   (opened with its first read waiting, see setReadFirstWhenUsed: AfterScroll at the first use)
// Moving away from, or closing, a record in Edit/Insert posts it when modified, else cancels it.
//
// The blank rule (the one place it is written down): the old engine kept an empty text as a
// blank, which read as NULL. So empty text is stored as NULL, NULL text reads as "", and a
// comparison with an empty text (filter literal, range bound, locate or key value) matches NULL.
//
// Signals (suppressed between disableControls() and enableControls(), which replays them):
// stateChanged, recordChanged (another current record or its values re-read), fieldChanged
// (one field set while editing) and dataChanged (the set of rows changed).
#pragma once

#include "db/DbError.h"
#include "db/Field.h"
#include "db/Filter.h"
#include "db/Schema.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <exception>
#include <functional>

// The backend functions a dataset that keeps its own rows overrides (see Dataset's protected
// section), declared once: KIVO_DATASET_BACKEND in the class's protected section.
#define KIVO_DATASET_BACKEND                                                                                     \
  void doOpen() override;                                                                                        \
  void doClose() override;                                                                                       \
  bool doFirst(Row &row) override;                                                                               \
  bool doLast(Row &row) override;                                                                                \
  bool doNext(Row &row) override;                                                                                \
  bool doPrior(Row &row) override;                                                                               \
  bool doGoto(qint64 id, Row &row) override;                                                                     \
  int doRecordCount() override;                                                                                  \
  int doRecNo() override;                                                                                        \
  bool doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) override; \
  bool doFindKey(const QVariantList &values, bool nearest, Row &row) override;                                   \
  void doSetRange(const QVariantList &start, const QVariantList &end) override;                                  \
  void doCancelRange() override;                                                                                 \
  void doInsert(Row &row) override;                                                                              \
  void doUpdate(Row &row) override;                                                                              \
  bool doDelete(const Row &row, Row &next) override;                                                             \
  void doRestart() override;

namespace kivo::db {

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };

// A saved position; valid while its record exists.
struct Bookmark {
  qint64 id = -1;
  bool isValid() const { return id >= 0; }
  friend bool operator==(const Bookmark &, const Bookmark &) = default;
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;  // text fields match when they begin with the value
};

// One record as a backend holds it: field values by position (calculated ones unused), the
// hidden row id (bookmark) and row version. `stored`: the values are still as the engine returned
// them; the dataset converts each to its field's type when it is first read (storedToValue), so
// walking rows costs no conversion of fields nobody reads. `missing`: empty for a whole row; for
// a row read with only some columns (Table::setReadFields), true at each field not read, whose
// value the dataset reads with the whole row by its id when first asked for.
struct Row {
  QVector<QVariant> values;
  qint64 id = -1;
  qint64 version = 0;
  bool stored = false;
  QVector<bool> missing;
  bool isPartial() const { return !missing.isEmpty(); }
};

// One write of a dataset inside a transaction, kept until the transaction ends so that a rollback
// can put back what the dataset believes (see Transaction.h).
struct DatasetWrite {
  enum class Kind { Insert, Update, Delete };
  Kind kind = Kind::Update;
  DatasetState stateBefore = DatasetState::Browse;  // Edit or Insert for a post, Browse for a delete
  Row before;  // the current record before: the row as read (post of an edit, delete), else
               // the record current when the insert began
  bool hadRow = false;
  Row written;  // the row as written (a post), or the record current after a delete
};

class Dataset : public QObject {
  Q_OBJECT
public:
  using Event = std::function<void(Dataset &)>;
  using FilterEvent = std::function<bool(Dataset &)>;  // true keeps the record

  explicit Dataset(QObject *parent = nullptr);
  ~Dataset() override;

  Event beforeOpen, afterOpen, beforeClose, afterClose;
  Event beforeInsert, onNewRecord, afterInsert;
  Event beforeEdit, afterEdit, beforePost, afterPost, beforeCancel, afterCancel;
  Event beforeDelete, afterDelete, beforeScroll, afterScroll;
  Event onCalcFields;
  FilterEvent onFilterRecord;  // used while filtered() is true, as the old engine did
  // The calculated fields are computed for each row onFilterRecord judges, so it can read them
  // (the default). A callback that reads stored fields only turns this off: each row it judges
  // then costs no calculation (and whatever OnCalcFields reads for it).
  bool filterReadsCalculatedFields = true;
  // Called each time the backend replaces the rows it holds in memory: a window read in either
  // direction, a seek's, a post's or a re-read row placed on its own, a query's result, and with
  // no rows when it drops what it held (a restart: refresh, range, filter, link or order changed;
  // an open). `rows` are in dataset order with their values as stored (rowValue reads them). It
  // runs before the first of them becomes current, so OnCalcFields can read what a handler looked
  // up for the whole window in one statement (see WindowLookup) instead of one per row.
  using WindowEvent = std::function<void(Dataset &, const QList<Row> &)>;
  WindowEvent onFetchWindow;

  // Fields
  const QList<FieldDef> &fieldDefs() const { return m_fields; }
  int fieldCount() const { return int(m_fields.size()); }
  int fieldIndex(const QString &name) const;  // -1 when none
  bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
  // DbError NotFound naming the field and the dataset when there is none of that name.
  Field field(const QString &name);
  // The same for a name given as Latin-1 text that lives as long as the program (a literal):
  // the position found is kept by the text's address, checked against the name on each use, so
  // a calculation reading the same few fields for every row makes no string and no hash of one.
  Field field(const char *name) { return Field(this, literalFieldIndex(name)); }
  int literalFieldIndex(const char *name) const;  // DbError NotFound when none
  Field fieldAt(int index);
  Field fieldByName(const QString &name) { return field(name); }
  // A value of a row this dataset handed out (onFetchWindow, peekRows), in its field's type. A
  // field the row was read without is read with the whole row (one statement each time: a
  // window handler reads the fields the rows were read with).
  QVariant rowValue(const Row &row, int field) const {
    if (row.isPartial() && row.missing.at(field))
      return missingRowValue(row, field);
    const QVariant &v = row.values.at(field);
    return row.stored ? storedToValue(field, v) : v;
  }
  // Declares a calculated field (before open) of a Table or Query; MemDataset takes it too.
  void addCalculatedField(const QString &name, FieldType type, int size = 0);

  // State
  bool open();
  void close();
  // Opening without reading, for a table a module opens at start that only a screen reads later
  // (the first statement on a table in a new server session is its dearest). With this on (before
  // open), open() runs BeforeOpen, opens the backend, signals and fires AfterOpen, and reads
  // nothing: the first window waits until something first needs the current record or the rows
  // (a field's value, eof, a move, a search, a count, an edit, a grid's rows; post and cancel in
  // Browse have nothing to do, and a Field handle reads when its value is read). That first use reads
  // it as open() would have (the first record in Browse, the calculated fields, the change signals,
  // AfterScroll when there is a record) and then goes on; first() and last() read their own
  // record instead. A read that fails there raises the DbError open() would have raised and
  // leaves the read waiting for the next use. A linked detail reads its master first, and the
  // details of a master opened this way wait with it. close() reads nothing.
  void setReadFirstWhenUsed(bool on) { m_readFirstWhenUsed = on; }
  bool readFirstWhenUsed() const { return m_readFirstWhenUsed; }
  // Whether the open's first read is still to come.
  bool firstReadPending() const { return m_firstReadPending; }
  // Makes that read now, when it is still to come (a grid's model does before it resets, so that
  // the read's change signals do not reach it in the middle of its reset).
  void readPendingFirst();
  bool isActive() const { return m_state != DatasetState::Inactive; }
  DatasetState state() const { return m_state; }
  // The state of the record being calculated: state() reads CalcFields inside OnCalcFields, this
  // the state it was called from (Browse, Edit, Insert); elsewhere the same as state().
  DatasetState recordState() const { return m_state == DatasetState::CalcFields ? m_calcFrom : m_state; }
  bool modified() const { return m_modified; }
  // A field's value as the current record was read, before the edit now open (the old engine's
  // OldValue); invalid on a new record and for an unknown field.
  QVariant oldValue(const QString &field) const;
  bool append();
  bool insert();
  // Puts the current row into editing; false on an empty dataset, whose state stays as it is
  // (the old engine inserted there; a caller that means to add a row appends or inserts).
  bool edit();
  // BeforePost, the write and AfterPost are one transaction on the dataset's alias (a savepoint
  // inside a transaction already open), so the posts an event cascades commit with this one or
  // not at all. When any part fails, all of it is rolled back and every dataset posted in it is
  // back in editing with the user's values and the row versions it had read, ready for a retry.
  bool post();
  // Appends rows as if each were appended, those fields set (values[k] into fields[k]; the others
  // empty, or the master's where the link fills them) and posted in turn, and returns how many
  // were written; the dataset ends on the last one, in Browse. All of them or none: a failure
  // (DbError Required before anything is written, or the write's own) writes none and leaves the
  // dataset where it was; inside a transaction the caller holds, its rollback does that.
  // Without insert, scroll or post events (a selection table, say) the rows are written at once,
  // through one prepared statement for a table, and OnCalcFields and the change signals run once,
  // for the last row; data links run once, before, when a record being edited is posted first
  // (nothing is typed into rows nobody was shown). A dataset with any of those events takes the
  // rows one by one through append and post, so its rules run for each (a row its events refuse
  // is passed over).
  int appendRecords(const QStringList &fields, const QList<QVariantList> &rows);
  bool cancel();
  bool deleteRecord();
  void refresh();

  // Navigation
  bool first();
  bool next();
  bool prior();
  bool last();
  int moveBy(int distance);  // the distance actually moved
  bool eof() const {
    settle();
    return m_eof;
  }
  bool bof() const {
    settle();
    return m_bof;
  }
  bool isEmpty() const {
    settle();
    return !m_hasRow && m_state != DatasetState::Insert;
  }
  int recNo();        // 1-based position; 0 when empty or inserting
  int recordCount();  // rows seen through filter, range and link
  Bookmark bookmark() const;
  // False with the position unchanged when the record no longer exists.
  bool gotoBookmark(const Bookmark &bookmark);
  bool bookmarkValid(const Bookmark &bookmark);

  // First record (in the current order) whose fields equal the values; false and no move when none.
  bool locate(const QStringList &fields, const QVariantList &values, LocateOptions options = {});
  bool locate(const QString &field, const QVariant &value, LocateOptions options = {});
  // Key searches and ranges on the leading fields of the current index (Table) or sort (MemDataset).
  bool findKey(const QVariantList &values);
  void findNearest(const QVariantList &values);  // first record >= values; the last when none
  void setRange(const QVariantList &start, const QVariantList &end);
  void cancelRange();
  bool hasRange() const { return m_rangeActive; }

  // Filters: expressions of the kind "Status = 'SP' and LinkCode <> ''" (see Filter.h), plus the
  // OnFilterRecord callback; both apply while filtered() is true.
  void setFilter(const QString &expression);
  const QString &filter() const { return m_filterText; }
  void setFiltered(bool on);
  bool filtered() const { return m_filtered; }
  void setFilterCaseInsensitive(bool on);

  // Master-detail: detail fields follow the master's fields (pairs by position). The master may
  // live on another alias. Inserting here fills the detail fields from the master.
  void setMasterLink(Dataset *master, const QStringList &detailFields, const QStringList &masterFields);
  void clearMasterLink();
  void setMasterLinkActive(bool active);
  bool masterLinkActive() const { return m_linkActive; }
  Dataset *master() const { return m_master; }
  // A linked detail whose master has no current record: it shows nothing, and has nothing to
  // belong to.
  bool linkBlocked() const;

  // Nest: signals stay held until the last enableControls(), which works out the calculated
  // fields and replays them. ControlsDisabled (below) pairs the two for a scope.
  void disableControls();
  void enableControls();
  bool controlsDisabled() const { return m_disableCount > 0; }
  // The old engine's AutoCalcFields. Off: OnCalcFields is not run again for each field set while
  // editing, only when a record is read or posted; handlers that look up other tables also read
  // the flag and skip that work (bulk transfers switch it off).
  bool autoCalcFields() const { return m_autoCalcFields; }
  void setAutoCalcFields(bool on) { m_autoCalcFields = on; }

  // Data-aware controls. A link's `updateRecord` writes what was typed into a widget but not yet
  // into its field; it runs (may throw DbError) before every post and before a move or refresh
  // ends an edit, so nothing typed is lost or cancelled unseen. Links go with their owner.
  void addDataLink(QObject *owner, std::function<void()> updateRecord);
  void removeDataLink(QObject *owner);
  void updateRecord();  // runs the links now (Edit or Insert state only)
  // False for a dataset that can never be changed (a query without a table to write to).
  virtual bool canModify() const { return true; }
  // For grids: `count` records next to `from` in the current order (after it when `forward`,
  // else before it), after passing over `skip` records first; from the start (or the end) when
  // `from` is invalid. Rows come in dataset order with calculated fields filled. Filter, range
  // and link apply; the current record, state and buffer stay as they are and no event fires.
  // Without `withCalculated`, OnCalcFields is not run and the calculated fields stay null: for a
  // pass over every row that reads only stored fields (codes, a colour's inputs), which would
  // otherwise compute descriptions for thousands of rows nobody sees.
  QList<Row> peekRows(const Bookmark &from, bool forward, int skip, int count, bool withCalculated = true);
  // The same walk for a pass that reads only `fields` (positions of stored fields): each row's
  // values there are in their fields' types; its other values are unspecified (a row read narrow
  // keeps its missing ones null, `missing` still set). A row is read whole only when it lacks one
  // of `fields`. No calculated field is computed.
  QList<Row> peekRows(const Bookmark &from, bool forward, int skip, int count, const QList<int> &fields);

  // A name for messages (the table's name, or the object name).
  virtual QString displayName() const;
  // The alias this dataset writes to; empty for one whose rows live only in memory.
  virtual QString transactionAlias() const { return QString(); }

Q_SIGNALS:
  void stateChanged(kivo::db::DatasetState state);
  void recordChanged();
  void fieldChanged(int index);
  void dataChanged();

protected:
  // What a backend provides. Moves return false when there is no such record and then leave the
  // backend's cursor where it was. Rows returned must pass filter, range and link.
  virtual void doOpen() = 0;
  virtual void doClose() = 0;
  virtual bool doFirst(Row &row) = 0;
  virtual bool doLast(Row &row) = 0;
  virtual bool doNext(Row &row) = 0;
  virtual bool doPrior(Row &row) = 0;
  virtual bool doGoto(qint64 id, Row &row) = 0;
  virtual int doRecordCount() = 0;
  virtual int doRecNo() = 0;
  virtual bool doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) = 0;
  virtual bool doFindKey(const QVariantList &values, bool nearest, Row &row);
  virtual void doSetRange(const QVariantList &start, const QVariantList &end);
  virtual void doCancelRange();
  // Whether a search that finds nothing may leave the backend's cursor elsewhere, so that it is
  // put back on the current record after it.
  virtual bool failedSearchMovesCursor() const { return true; }
  // Writes; the backend positions its cursor on the written row. While an edit is posted, the
  // record as it was read is rowAsRead() (whole once the edit began, else still partial).
  virtual void doInsert(Row &row) = 0;
  virtual void doUpdate(Row &row) = 0;
  // Several inserts at once (appendRecords): the backend writes them in order, fills in each row's
  // id and version and positions its cursor on the last. Default: doInsert for each.
  virtual void doInsertRows(QList<Row> &rows);
  // Deletes and positions on the next record (else the prior); false when none remains.
  virtual bool doDelete(const Row &row, Row &next) = 0;
  // Filter, range or link changed: re-read from the start.
  virtual void doRestart() = 0;
  // After a rollback: the row of that id as stored now, whatever filter or range, with the
  // backend's cursor on it and nothing read before kept; false when it no longer exists.
  // Default: doGoto.
  virtual bool doRereadRow(qint64 id, Row &row);
  // A rollback undid `write`: a backend that holds rows itself puts them back as they were.
  virtual void doUndoWrite(const DatasetWrite &write);

  const Row &rowAsRead() const { return m_row; }
  // Called by subclasses to set the field list (before open).
  void setFieldDefs(const QList<FieldDef> &fields);
  // For backends that filter rows themselves: true when the row passes the in-memory filter
  // expression (if `expressionInMemory`) and the OnFilterRecord callback.
  bool acceptRow(const Row &row, bool expressionInMemory);
  bool callbackFilterActive() const { return m_filtered && bool(onFilterRecord); }
  const FilterExpression &filterExpression() const { return m_filterExpr; }
  bool filterExpressionActive() const { return m_filtered && !m_filterExpr.isEmpty(); }
  // The link's restrictions: detail field position and master value.
  QList<QPair<int, QVariant>> linkConditions() const;
  // A master moved: by default re-read from the start. Query overrides it for parameters.
  virtual void masterChanged();
  // Refuses edit, insert and delete with DbError when the dataset cannot be changed.
  virtual void checkCanModify() const {}
  // Reads the filter text against the current fields (DbError when it cannot).
  void reparseFilter();
  // Raises DbError NotFound naming the field.
  [[noreturn]] void unknownField(const QString &name) const;
  // Range bounds kept by the base for backends.
  const QVariantList &rangeStart() const { return m_rangeStart; }
  const QVariantList &rangeEnd() const { return m_rangeEnd; }
  void checkActive() const;
  // Re-reads the current row into the buffer after an outside change.
  void loadRow(const Row &row);
  // Puts the backend's cursor back on the current record after peekRows() walked it away; the
  // record may lie outside filter or range (just posted so). Default: doGoto.
  virtual void doReposition(const Row &row);
  // A value of a row read with `stored` set, in its field's own type. Default: as it is.
  virtual QVariant storedToValue(int field, const QVariant &value) const;
  // The row with every value in its field's type (`stored` cleared).
  void convertRow(Row &row) const;
  void emitDataChanged();
  // Backends call this with the rows they now hold (see onFetchWindow).
  void windowFetched(const QList<Row> &rows) {
    if (onFetchWindow)
      onFetchWindow(*this, rows);
  }

  // The stored row of that id with every field, converted (a partial row completed), or false
  // when it no longer exists. Only backends that hand out partial rows need it.
  virtual bool doReadWhole(qint64 id, Row &row);
  // A partial row's missing values filled in from the whole row as stored now (converted, the
  // row's version kept: a post of what was read then still finds a later change as a conflict).
  // DbError NotFound when the row is gone (tryCompleteRow: false, the row as it was).
  void completeRow(Row &row) const;
  bool tryCompleteRow(Row &row) const;

private:
  // The walk both peeks share: `count` rows from `from` (or an end) after `skip`, each given to
  // `take` as read; `restore` puts back what the walk moved, whatever happens. In order.
  QList<Row> walkRows(const Bookmark &from, bool forward, int skip, int count, const std::function<void()> &restore,
                      const std::function<void(Row &)> &take);
  friend class Field;
  friend class Transaction;
  // Called by a rollback with the first and the last write of this dataset it undid (their
  // rows already put back by doUndoWrite). `keepEdits`: a failed post's rollback, which leaves
  // a dataset still on the record it posted in Edit or Insert with the values posted.
  void restoreAfterRollback(const DatasetWrite &first, const DatasetWrite &last, bool keepEdits);
  void postRecord(const QString &alias);
  void noteWrite(const QString &alias, DatasetWrite write);
  void setFieldValue(int index, const QVariant &value);
  const QVariant &fieldValue(int index) const {
    settle();
    // A dataset never opened has no buffer yet: its fields read empty, as a closed one's do.
    if (index >= m_buffer.size())
      return blankValue();
    if (m_unconvertedCount > 0 && m_unconverted[index])
      convertField(index);
    return m_buffer[index];
  }
  // The buffer: a row's values (calculated fields empty), or nothing at all. A partial row's
  // missing fields count as unconverted: the first read of one completes the buffer.
  void setBuffer(const QVector<QVariant> &values, bool stored);
  void setBuffer(const Row &row);
  // The buffer's missing fields (and the current row's, when it is the buffer's) read in.
  void completeBuffer() const;
  bool tryCompleteBuffer() const;
  QVariant missingRowValue(const Row &row, int field) const;
  void clearBuffer();
  static const QVariant &blankValue();
  void convertField(int index) const;
  void convertBuffer() const;
  struct SavedBuffer {
    QVector<QVariant> values;
    QVector<bool> unconverted;
    int unconvertedCount;
    QVector<bool> missing;
    qint64 missingId;
  };
  SavedBuffer saveBuffer() const {
    return {m_buffer, m_unconverted, m_unconvertedCount, m_bufferMissing, m_bufferMissingId};
  }
  void restoreBuffer(const SavedBuffer &saved);
  // A move to a searched-for record: BeforeScroll, the search, then the record found and
  // AfterScroll; when none (or no search), false with the cursor back where it was.
  bool searchMove(const std::function<bool(Row &)> &search);
  // Every entry point that reads the current record or the rows passes here first: a test of a
  // flag, the read itself out of line (readPendingFirst).
  void settle() const {
    if (m_firstReadPending)
      const_cast<Dataset *>(this)->readPendingFirst();
  }
  // first() and last() read a record of their own: a read still waiting is dropped, after the
  // master's (which this dataset's rows follow).
  void dropPendingFirst();
  // The master opened with its first read waiting: this detail waits for it too.
  void waitForMaster();
  void setState(DatasetState state);
  void checkBrowseMode();
  void postImpl();
  void cancelImpl();
  void computeCalcFields();
  void fire(const Event &event);
  void emitRecordChanged();
  bool insertImpl();
  void restart();
  QVariantList normalizedKeyValues(const QList<int> &fields, const QVariantList &values) const;
  void onMasterRecordChanged();

  QList<FieldDef> m_fields;
  // Field positions by name as declared and in lower case (fieldIndex runs for every field read
  // by name: a walk's calculated fields read dozens a row, over tables of a hundred fields).
  QHash<QString, int> m_fieldByName;
  mutable QHash<const char *, int> m_fieldByLiteral;  // see field(const char *)
  mutable QSet<QString> m_missingNames;               // names fieldIndex found no field for
  void indexFieldNames();
  bool m_hasCalculated = false;
  DatasetState m_state = DatasetState::Inactive;
  DatasetState m_calcFrom = DatasetState::Inactive;  // while OnCalcFields runs
  mutable Row m_row;                                 // the current record as stored (completed in place when partial)
  // The record being shown or edited, calculated fields included. Values marked in
  // m_unconverted are still in storage form and are converted when first read.
  mutable QVector<QVariant> m_buffer;
  mutable QVector<bool> m_unconverted;
  mutable int m_unconvertedCount = 0;
  // The fields the buffer's row was read without (empty: none) and that row's id.
  mutable QVector<bool> m_bufferMissing;
  mutable qint64 m_bufferMissingId = -1;
  bool m_hasRow = false;
  bool m_eof = true;
  bool m_bof = true;
  bool m_modified = false;
  bool m_readFirstWhenUsed = false;
  bool m_firstReadPending = false;
  // The waiting read's AfterScroll: fired with no record too when the read follows a master (as
  // a detail following its master's move fires it); owed to open() when the read ran inside it
  // (a listener of the open's signals read the rows), so that AfterOpen still comes first.
  bool m_pendingScrollWhenEmpty = false;
  bool m_opening = false;
  bool m_scrollOwed = false;

  QString m_filterText;
  FilterExpression m_filterExpr;
  bool m_filtered = false;
  bool m_filterCaseInsensitive = false;

  bool m_rangeActive = false;
  QVariantList m_rangeStart, m_rangeEnd;

  QPointer<Dataset> m_master;
  QList<int> m_detailFields;
  QStringList m_masterFields;
  bool m_linkActive = false;
  QList<QPointer<Dataset>> m_details;
  QMetaObject::Connection m_masterConnection;

  struct DataLink {
    QPointer<QObject> owner;
    std::function<void()> updateRecord;
  };
  QList<DataLink> m_dataLinks;

  bool m_autoCalcFields = true;
  int m_disableCount = 0;
  bool m_pendingRecord = false, m_pendingData = false, m_pendingState = false;
};

// Controls off for a scope: disableControls() when made, enableControls() when it ends, also when
// an exception leaves the scope. What enableControls() raises (OnCalcFields working out the record)
// passes on when the scope ends normally; while another exception is unwinding it, that one is
// kept and the second is dropped.
//
//   { ControlsDisabled quiet(ds); ds.field("A").setAsString(a); ds.field("B").setAsString(b); }
class ControlsDisabled {
public:
  explicit ControlsDisabled(Dataset &dataset) : m_dataset(dataset), m_unwinding(std::uncaught_exceptions()) {
    m_dataset.disableControls();
  }
  ~ControlsDisabled() noexcept(false) {
    if (std::uncaught_exceptions() <= m_unwinding) {
      m_dataset.enableControls();
      return;
    }
    try {
      m_dataset.enableControls();
    } catch (...) {
    }
  }
  ControlsDisabled(const ControlsDisabled &) = delete;
  ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
  Dataset &m_dataset;
  int m_unwinding;  // exceptions already in flight when made
};

// What a guard's destructor runs to put a dataset back (its filter, master link, position or
// controls). A destructor may not throw: one that throws while an exception unwinds ends the
// program. While one is leaving the guard's scope (`unwinding`: more exceptions in flight than when
// the guard was made), the edit the dataset still holds is the one that failed, so it is cancelled
// first and putting the dataset back posts nothing. What `restore` throws is logged, not passed on.
//
//   ~FilterOff() { restoreAfterScope(ds, std::uncaught_exceptions() > m_inFlight,
//                                     [&] { ds.setFiltered(true); }); }
void restoreAfterScope(Dataset &dataset, bool unwinding, const std::function<void()> &restore) noexcept;

}  // namespace kivo::db
