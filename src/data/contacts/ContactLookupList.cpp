// The contact picker's list, narrowed in memory.
#include "data/contacts/ContactLookupList.h"

#include "db/DbError.h"

#include <algorithm>

namespace kivo {

ContactLookupList::ContactLookupList(const QString &alias, QObject *parent) : db::Query(alias, parent) {}

ContactLookupList::~ContactLookupList() = default;

void ContactLookupList::doOpen() {
  Query::doOpen();
  // Every row the query read, in its order; the store then holds only the rows on show.
  m_all.clear();
  m_keys.clear();
  m_keyColumn = -1;
  m_matches.clear();
  m_applied.reset();
  db::Row row;
  for (bool more = MemDataset::doFirst(row); more; more = MemDataset::doNext(row))
    m_all.push_back(row);
  m_matches.reserve(m_all.size());
  for (int i = 0; i < int(m_all.size()); ++i)
    m_matches.push_back(i);
}

void ContactLookupList::buildKeys(int orderColumn) {
  const int email = fieldIndex(QStringLiteral("EMail"));
  const int sper = fieldIndex(QStringLiteral("Sper"));
  m_keys.clear();
  m_keys.reserve(m_all.size());
  for (const db::Row &r : m_all)
    m_keys.push_back({r.values.value(orderColumn).toString(), email < 0 ? QString() : r.values.value(email).toString(),
                      sper < 0 ? QString() : r.values.value(sper).toString()});
  m_keyColumn = orderColumn;
}

bool ContactLookupList::narrows(const ContactLookupFilter &before, const ContactLookupFilter &after) {
  if (before.containsMode != after.containsMode || before.emailOnly != after.emailOnly ||
      before.sperCode != after.sperCode)
    return false;
  // Without a text to find every text keeps the same rows; otherwise the new one must hold the old.
  return !after.containsMode || after.text.contains(before.text);
}

void ContactLookupList::sortBy(const QString &orderColumn) {
  if (!isActive())
    return;
  const int column = fieldIndex(orderColumn);
  if (column < 0)
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Field '%1' not found").arg(orderColumn));
  const int code = fieldIndex(QStringLiteral("Code"));
  // The companions are lower-cased already; a blank (null) value sorts first, as an empty text.
  std::stable_sort(m_all.begin(), m_all.end(), [column, code](const db::Row &a, const db::Row &b) {
    const int c = QString::compare(a.values.value(column).toString(), b.values.value(column).toString());
    if (c != 0)
      return c < 0;
    return code >= 0 && a.values.value(code).toLongLong() < b.values.value(code).toLongLong();
  });
  // Positions in m_all changed: the keys and the rows shown are taken again, under the same rule.
  buildKeys(column);
  m_matches.clear();
  std::vector<db::Row> shown;
  for (int i = 0; i < int(m_all.size()); ++i) {
    const Key &k = m_keys[std::size_t(i)];
    if (!m_applied || m_applied->accepts(k.order, k.email, k.sper)) {
      m_matches.push_back(i);
      shown.push_back(m_all[std::size_t(i)]);
    }
  }
  m_tested = int(m_all.size());
  setRows(std::move(shown));
  refresh();  // stays on the current contact when it is still shown
}

void ContactLookupList::applyFilter(const ContactLookupFilter &filter, const QString &orderColumn) {
  if (!isActive())
    return;
  const int column = fieldIndex(orderColumn);
  if (column < 0)
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Field '%1' not found").arg(orderColumn));
  if (column != m_keyColumn) {
    buildKeys(column);
    m_applied.reset();  // another column: what matched before says nothing now
  }
  std::vector<int> next;
  auto test = [&](int i) {
    const Key &k = m_keys[std::size_t(i)];
    if (filter.accepts(k.order, k.email, k.sper))
      next.push_back(i);
  };
  if (m_applied && narrows(*m_applied, filter)) {
    next.reserve(m_matches.size());
    for (int i : m_matches)
      test(i);
    m_tested = int(m_matches.size());
  } else {
    next.reserve(m_all.size());
    for (int i = 0; i < int(m_all.size()); ++i)
      test(i);
    m_tested = int(m_all.size());
  }
  m_applied = filter;
  if (next == m_matches)
    return;  // the same rows: the grid and the current record stay as they are
  m_matches = std::move(next);
  std::vector<db::Row> shown;
  shown.reserve(m_matches.size());
  for (int i : m_matches)
    shown.push_back(m_all[std::size_t(i)]);
  setRows(std::move(shown));
  refresh();  // stays on the current contact when it is still shown, else goes to the first
}

}  // namespace kivo
