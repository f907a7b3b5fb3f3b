// The contact picker's list: every contact read once, narrowed in memory as the user types.
#pragma once

#include "data/core/LookupQueries.h"
#include "db/Query.h"

#include <optional>
#include <vector>

namespace kivo {

// A query whose rows on show are those a ContactLookupFilter accepts, in the query's order.
//
// Typing one more character (any new text that holds the previous one, as after a paste around
// it) searches only the rows the previous text matched: a row holding the new text holds the old
// one too. Any other change (a deletion, an edit in the middle, another mode, the e-mail toggle,
// another salesperson, another ordering column) searches every row again. The dataset's own
// filter is never used, so a keystroke costs a pass over the candidates, not over every row.
class ContactLookupList : public db::Query {
public:
  explicit ContactLookupList(const QString &alias = QStringLiteral("KIVO"), QObject *parent = nullptr);
  ~ContactLookupList() override;

  // Shows the rows `filter` accepts, testing `orderColumn` (a lower-case companion column) for
  // the typed text. Nothing happens while the list is closed. DbError NotFound for an unknown
  // column.
  void applyFilter(const ContactLookupFilter &filter, const QString &orderColumn);
  // Orders the rows already read by `orderColumn` (a lower-case companion column), then Code,
  // without reading the table again, and shows those the last filter accepted (testing the new
  // column). Nothing happens while the list is closed. DbError NotFound for an unknown column.
  void sortBy(const QString &orderColumn);
  // Every row read, whatever is shown.
  int allRowCount() const { return int(m_all.size()); }
  // How many rows the last applyFilter tested (for the tests: narrowing tests fewer).
  int rowsTested() const { return m_tested; }

protected:
  void doOpen() override;

private:
  // What the filter tests of a row, taken once per opening and ordering column.
  struct Key {
    QString order;
    QString email;
    QString sper;
  };
  void buildKeys(int orderColumn);
  static bool narrows(const ContactLookupFilter &before, const ContactLookupFilter &after);

  std::vector<db::Row> m_all;
  std::vector<Key> m_keys;
  int m_keyColumn = -1;
  std::vector<int> m_matches;  // positions in m_all shown now
  std::optional<ContactLookupFilter> m_applied;
  int m_tested = 0;
};

}  // namespace kivo
