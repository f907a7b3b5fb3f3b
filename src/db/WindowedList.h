// A read-only list over a large result read in windows: a few hundred rows held at a time and the
// number of rows counted, however many rows the statement gives.
//
//   WindowedList list("KIVO");
//   list.setSource({{"Code", "listings.code"}, {"Street", "property.street"}},
//                  "listings, property", "listings.property = property.code and listings.status = :s",
//                  {{"s", "A"}}, "listings");
//   list.setOrder({dialect.lower("property.street")}, "listings.code");
//   list.open();                                     // the first window and the count, nothing else
//   list.locate("Street", "queen", {true, true});    // the first row in order starting with it
//   list.setIndexFieldNames("Street", false, true);  // ordered again by a listed column
//
// Rows come in the order of the key expressions, then the tie-break, then the main table's hidden
// row id, a NULL key first, exactly as a statement ordered so would list them whole. They are
// read by keyset (the rows after or before the last key seen in that order), so a move outside the
// rows held reads the window there. Locate runs as one statement: the first row in the list's
// order meeting the condition, with every value bound.
//
// An order no index serves makes the engine sort every listed row for each window and each locate.
// Such a list can hold its order instead (setHoldOrder): when the order is set, one statement reads
// each row's id and the value of the column the first key is made of, in the list's order, and
// keeps them (a few bytes a row: a few MB for hundreds of thousands of rows). Windows are then read
// by id, positions are known, and a locate on that column is a seek in memory.
//
// The list is kept as it was opened: a row added to the main table afterwards (a higher row id) is
// not listed until the list is opened again, as a list read whole at opening did not show it
// either, so the count and the positions hold while the list is open.
#pragma once

#include "db/Query.h"

#include <QHash>

#include <memory>
#include <optional>
#include <vector>

namespace kivo::db {

class WindowedList : public Query {
  Q_OBJECT
public:
  // A listed column: the name its field has and the SQL that makes it.
  struct Column {
    QString name;
    QString expression;
  };

  explicit WindowedList(const QString &alias = QStringLiteral("KIVO"), QObject *parent = nullptr);
  ~WindowedList() override;

  // What is listed: the columns, the FROM list, the condition (empty for every row; its named
  // values in `params`) and the table whose hidden row id makes each row unique (named in `from`).
  // Closes the list.
  void setSource(const QList<Column> &columns, const QString &from, const QString &where, const QVariantMap &params,
                 const QString &mainTable);
  // The order: SQL expressions over the FROM list, then `tieBreak` (may be empty). While open the
  // list is read again in the new order, staying on the current row.
  void setOrder(const QStringList &keys, const QString &tieBreak);
  const QStringList &orderKeys() const { return m_keys; }
  // Orders by listed columns (names joined by ';'), text without regard to case when
  // `caseInsensitive`; indexFieldNames() names them. Empty: the order of setOrder's tie-break.
  // Ascending only (DbError State for descending); DbError NotFound for a name not listed.
  void setIndexFieldNames(const QString &fields, bool descending = false, bool caseInsensitive = false) override;
  // The type of a column as it is stored (dates held as text by SQLite, for instance).
  void declareColumn(const QString &name, FieldType type, int size = 0);

  // Holds an order on key expressions in memory (see above); an order on the tie-break alone is
  // read by keyset whatever this says. Takes effect when the order is next read.
  void setHoldOrder(bool hold);
  // A held order is read only when a locate on the column of its first key first needs it (a locate
  // on another column is a statement either way): until then the windows, the count and
  // the positions are read by keyset, so a list whose order an index serves shows its first window
  // without every row being read and sorted. Once read, the order is held until the list is read
  // again (opened, ordered or refreshed). A locate the order's index answers reads no order: the
  // leading characters of a column keyed by setBlankAsEmptyKeys, case ignored, typed in printable
  // ASCII, on PostgreSQL (see rangeLocate).
  void setHoldOrderOnLocate(bool onLocate);
  // Text keys of setIndexFieldNames without regard to case as db::lowerOrEmpty makes them (a blank
  // as the empty text), as an index of the IndexDef::blankAsEmpty kind keys them, so the engine
  // reads that order from the index; a blank is stored as null, so the order is the same. On
  // PostgreSQL only: SQLite orders a function's result in binary order, not the layer's text order,
  // so there the keys stay as Dialect::lower writes them.
  void setBlankAsEmptyKeys(bool blankAsEmpty);
  // Whether the order is held in memory now (read at the last opening, order or refresh).
  bool holdsOrder() const { return m_held != nullptr; }

  // At most this many rows are held.
  static constexpr int kWindowRows = 256;
  // Statements that read rows (windows, single rows, locates), for tests and benchmarks.
  int windowReads() const { return m_windowReads; }

protected:
  void doOpen() override;
  void doClose() override;
  bool doFirst(Row &row) override;
  bool doLast(Row &row) override;
  bool doNext(Row &row) override;
  bool doPrior(Row &row) override;
  bool doGoto(qint64 id, Row &row) override;
  int doRecordCount() override;
  int doRecNo() override;
  bool doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) override;
  void doRestart() override;

private:
  struct HeldOrder;
  enum class From { Start, End, At, After, Before };
  using Key = QVariantList;  // the key expressions', the tie-break's and the row id's values

  // Every ordering expression, the row id last.
  QStringList keyParts() const;
  // The source's condition and the row-id bound of the opening, with their values in `params`.
  QString baseCondition(QVariantMap &params) const;
  // Rows after (or at, or before) `key` in the list's order; the values in `params`.
  QString keysetCondition(const Key &key, From from, QVariantMap &params) const;
  QString orderBy(bool backwards) const;
  void readWindow(From from, const Key &key = {});
  std::optional<qint64> firstIdWhere(const QString &condition, const QVariantMap &conditionParams);
  int rowsBefore(const Key &key);
  void forgetWindow();
  QString expressionOf(const QString &field) const;

  // The held order, read when the list holds its order and it is not read yet; null when the
  // list reads by keyset.
  HeldOrder *heldOrder();
  void readHeldOrder();
  // Reads the rows at positions [start, end) of the held order as the window.
  void readHeldWindow(int start, int end);
  // The window around a position of the held order, the position a little way in.
  void readHeldWindowAt(int position);
  // Whether a locate on these fields is one on the column the first order key is made of (the one
  // a held order keeps): only such a locate reads the order when setHoldOrderOnLocate asks.
  bool locatesOnFirstKey(const QList<int> &fields) const;
  // Locate by the leading characters of the first key's column, case ignored, as a search of the
  // index that keys the order: the first row in order among those whose key lies between the
  // typed text and that text followed by U+FFFF (the text order's highest character), the row's
  // position counted by keyset when asked for. nullopt when the index cannot answer it (see
  // setHoldOrderOnLocate).
  std::optional<std::optional<qint64>> rangeLocate(const QList<int> &fields, const QVariantList &values,
                                                   LocateOptions options);
  // Locate on the held order's column; nullopt when the seek cannot answer it in memory.
  std::optional<std::optional<qint64>> heldLocate(const QList<int> &fields, const QVariantList &values,
                                                  LocateOptions options);

  QList<Column> m_columns;
  QString m_from;
  QString m_where;
  QVariantMap m_params;
  QString m_mainTable;
  QStringList m_keys;
  QString m_tieBreak;
  QList<std::pair<QString, std::pair<FieldType, int>>> m_declared;
  qint64 m_maxRowId = 0;  // the highest row id when opened: later rows are not listed
  QHash<qint64, Key> m_heldKeys;
  int m_count = -1;
  int m_windowStart = -1;  // position of the first held row; -1 until known
  bool m_windowAtStart = false;
  bool m_windowAtEnd = false;
  bool m_hasWindow = false;
  bool m_fieldsKnown = false;
  int m_windowReads = 0;
  bool m_holdOrder = false;
  bool m_holdOnLocate = false;
  bool m_blankAsEmptyKeys = false;
  std::unique_ptr<HeldOrder> m_held;
  int m_heldWindowEnd = 0;  // held order: the position after the window's last
};

}  // namespace kivo::db
