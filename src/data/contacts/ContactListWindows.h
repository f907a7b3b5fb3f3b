// The Contact Database's list read in windows: the rows around the one shown, a few hundred at a
// time, and the number of rows counted, however many contacts the selection holds.
//
//   ContactListWindows list;
//   list.setStatement(BuildContactListStatement(sel, "KH", false));
//   list.setIndexFieldNames("Sper;LowerSurname");   // any of the list's columns, "A;B"
//   list.open();                                    // the count and the first window
//   list.codesInOrder();                            // every row's Code, one statement, when asked
//
// The order is the one the in-memory list had: each column in the layer's text order (a blank
// text as an empty one) or by value with blanks first, ties by Code. Every window is the
// statement's own select, with its values bound, ordered in the engine and cut after the last
// row seen (keyset paging): a move to a row outside the window held reads the window there, and
// a search (locate) is a statement over the whole selection. Each row's id is its contact Code.
// Rows are read as they stand when their window is read: another workstation's change to a listed
// contact shows in the next window read; contacts added after the list was opened (a higher Code)
// are not listed until it is opened again, as a list read whole at opening did not show them.
#pragma once

#include "data/contacts/ContactSelection.h"

#include "db/Query.h"

#include <QHash>

#include <optional>
#include <vector>

namespace kivo {

class ContactListWindows : public db::Query {
  Q_OBJECT
public:
  explicit ContactListWindows(const QString &alias = QStringLiteral("KIVO"), QObject *parent = nullptr);
  ~ContactListWindows() override;

  // The list's persistent columns with CONTACT's types (SQLite reports none for dates or numbers).
  static void declareColumns(db::Query &query);

  // Before open: the rows to list.
  void setStatement(const TContactListStatement &statement);
  const std::optional<TContactListStatement> &statement() const { return m_statement; }

  // Every row's Code in the list's order (one statement); empty while closed.
  QList<int> codesInOrder();
  // The rows of those codes that the list holds, whole, in the list's order.
  std::vector<db::Row> rowsOfCodes(const QList<int> &codes);
  // The same rows by their Code, in no order: a few hundred codes a statement, their values
  // bound, however many are asked for (a highlight of thousands reads a few statements, not
  // the whole list).
  QHash<int, db::Row> rowsByCode(const QList<int> &codes);
  // Codes bound in one statement of rowsByCode (and of rowsOfCodes, which reads the whole list
  // past it).
  static constexpr int kCodesPerStatement = 500;

  // At most this many rows are held.
  static constexpr int kWindowRows = 256;
  // Statements that read rows (windows, single rows, searches), for tests and benchmarks.
  int windowReads() const { return m_windowReads; }

protected:
  void doOpen() override;
  void doClose() override;
  bool doFirst(db::Row &row) override;
  bool doLast(db::Row &row) override;
  bool doNext(db::Row &row) override;
  bool doPrior(db::Row &row) override;
  bool doGoto(qint64 id, db::Row &row) override;
  int doRecordCount() override;
  int doRecNo() override;
  bool doLocate(const QList<int> &fields, const QVariantList &values, db::LocateOptions options, db::Row &row) override;
  void doRestart() override;
  bool takeOrder(const QStringList &names, bool descending, bool caseInsensitive) override;

private:
  enum class From { Start, End, At, After, Before };
  struct Key {
    QVariantList values;  // the order's columns, as stored
    qint64 code = 0;
  };
  struct OrderColumn {
    QString name;  // as the list names it
    bool text = false;
    db::FieldType type{};
  };
  // "select ... from (statement) kivo_list" with `where` and the order (reversed when
  // `backwards`), and every value bound.
  void prepare(db::Query &query, const QString &select, const QString &where, const QVariantMap &params,
               const QString &tail) const;
  QString orderBy(bool backwards) const;
  QString columnExpression(const OrderColumn &c) const;
  // Rows after (or at, or before) the key in the list's order.
  QString keysetCondition(const Key &key, From from, QVariantMap &params) const;
  void readWindow(From from, const Key &key);
  void readWindow(From from) { readWindow(from, Key()); }
  Key keyOf(const db::Row &row) const;
  std::optional<Key> keyOfCode(qint64 code);
  std::optional<Key> firstKeyWhere(const QString &condition, const QVariantMap &params);
  int rowsBefore(const Key &key);
  void forgetWindow();
  // The list's rows of those codes (every row when none are given), each with its Code as its
  // id, in the list's order when `ordered`: one statement, the codes bound.
  std::vector<db::Row> readRowsOfCodes(const QList<int> &codes, bool ordered);
  void learnFields(const QList<db::FieldDef> &fields);
  void checkStatement() const;

  std::optional<TContactListStatement> m_statement;
  QList<OrderColumn> m_order;
  qint64 m_maxCode = 0;  // the highest Code when opened: later contacts are not listed
  int m_count = -1;
  int m_windowStart = -1;
  bool m_windowAtStart = false;
  bool m_windowAtEnd = false;
  bool m_hasWindow = false;
  bool m_fieldsKnown = false;
  QList<int> m_orderFields;  // positions of the order's columns in the fields
  int m_codeField = -1;
  int m_windowReads = 0;
};

}  // namespace kivo
