// The contact picker's list read in windows: a few hundred rows held at a time and the number of
// rows counted, however many contacts the office has.
//
//   ContactPickerList list;
//   list.setOrderField("Surname");
//   list.setRule({true, "smi", false, "O"});   // "C" mode: surnames holding "smi"
//   list.open();                                // the first window and nothing else
//   list.seek("smi");                           // "L" mode: the first row starting with it
//
// The rows and their order are those of the whole list the picker used to read (every contact
// with lower-case companions of the columns it can be ordered by, ordered by one companion, a
// blank as an empty text, then by Code), restricted by the rule in the statement itself with
// every value bound: what the user types is a text to find, never part of the SQL ("%", "_" and
// quotes are just characters). Rows come in windows by keyset (after or before the last key
// seen in that order), and a move to a row outside the window held reads the window there.
//
// A contains search of three characters or more on SQLite asks the search index: its full-text
// phrase alone decides (it finds exactly the rows the LIKE finds, in the same lower-case text). A
// shorter text there, and every text on PostgreSQL (where the trigram index of that table serves
// the LIKE), is compared by the LIKE in the index's narrow table of lower-case texts, which counts
// the rows and finds the first window's in one statement; only the window's rows are read
// whole. When
// the whole list is held (a window holds all of it) and the new rule lists only rows of it (more
// text typed, the rest the same), the held rows are narrowed in memory and nothing is read.
//
// The list is kept as it was opened: a contact added afterwards (a higher Code) is not listed
// until the list is opened again, as a list read whole at opening did not show it either.
#pragma once

#include "data/core/LookupQueries.h"
#include "db/Query.h"

#include <optional>
#include <vector>

namespace kivo {

class ContactPickerList : public db::Query {
  Q_OBJECT
public:
  explicit ContactPickerList(const QString &alias = QStringLiteral("KIVO"), QObject *parent = nullptr);
  ~ContactPickerList() override;

  // One of ContactLookupOrderFields() (any case); DbError NotFound for any other. While open the
  // list is ordered again, staying on the current contact.
  void setOrderField(const QString &field);
  const QString &orderField() const { return m_order; }
  // Which rows are listed; while open the list is read again from its first row. The text is
  // compared lower-cased.
  void setRule(const ContactLookupFilter &rule);
  const ContactLookupFilter &rule() const { return m_rule; }
  // Moves to the first row, in the list's order, whose ordering column starts with `text`
  // (without regard to case); false, and no move, when no row does. Nothing while closed.
  bool seek(const QString &text);

  // At most this many rows are held.
  static constexpr int kWindowRows = 256;
  // Statements that read rows (windows and single rows), for tests and benchmarks.
  int windowReads() const { return m_windowReads; }
  // Rules applied by narrowing the rows held, without reading (tests and benchmarks).
  int narrowings() const { return m_narrowings; }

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

private:
  enum class From { Start, End, At, After, Before };
  // The ordering column's key as the statements compare it.
  QString keyExpression() const;
  // The rule's conditions joined by " and ", with their values put in `params`: on CONTACT, or
  // (`side`) on the search's narrow table as `kivo_s`, whose texts are lower case already.
  QString ruleCondition(QVariantMap &params, bool side = false) const;
  // Whether the rule's text is compared in the search's narrow table of texts (PostgreSQL: every
  // text; SQLite: a text too short for the full-text table).
  bool searchesTextTable() const;
  // Reads the window that starts (At, After) or ends (Before) next to the key, or at either end.
  void readWindow(From from, const QString &key = {}, qint64 code = 0);
  // The key (ordering value, Code) of a held row.
  QString keyOf(const db::Row &row) const;
  qint64 codeOf(const db::Row &row) const;
  // The row id of the first row in order meeting `condition` (its values in `params`).
  std::optional<qint64> firstIdWhere(const QString &condition, QVariantMap params);
  // Rows listed before the key.
  int rowsBefore(const QString &key, qint64 code);
  // Whether the first window is read by sorting the rows the narrow table of texts finds.
  bool firstWindowSorted();
  QString sortedFirstWindow(const QString &where) const;
  void forgetWindow();

  QString m_order = QStringLiteral("Surname");
  ContactLookupFilter m_rule;
  qint64 m_maxCode = 0;          // the highest Code when opened: later contacts are not listed
  int m_count = -1;              // rows listed; -1 until counted
  int m_windowStart = -1;        // position of the first held row; -1 until known
  bool m_windowAtStart = false;  // the held rows begin the list
  bool m_windowAtEnd = false;    // the held rows end it
  bool m_hasWindow = false;
  bool m_fieldsKnown = false;
  int m_keyField = -1;
  int m_codeField = -1;
  int m_windowReads = 0;
  int m_narrowings = 0;
  bool m_searchIndexed = false;                    // SQLite: the search index may be asked
  bool m_textTable = false;                        // the narrow table of texts may be asked
  std::optional<std::vector<db::Row>> m_narrowed;  // the rows a narrowing kept, until refresh()
  bool m_toFirstRow = false;                       // setRule's refresh() lands on the first row
};

}  // namespace kivo
