// Agent name translation and area streets over the dataset layer.
#include "maintenance/CodeTables.h"

#include "common/Useful.h"
#include "db/DbError.h"
#include "db/Query.h"

#include <QSet>

#include <algorithm>

namespace kivo {

QStringList DistinctPropertyStreets() {
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(QStringLiteral("select distinct street from property"));
  q.open();
  QStringList streets;
  for (q.first(); !q.eof(); q.next()) {
    const QString s = q.fieldAt(0).asString().trimmed();
    if (!s.isEmpty())
      streets << s;
  }
  // Spellings that differ only in case compare equal in the first test, so the second puts them in
  // a fixed order: "OAK ROAD" before "Oak Road".
  std::sort(streets.begin(), streets.end(), [](const QString &a, const QString &b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return streets;
}

QStringList AvailableStreets(const QStringList &streets, const QStringList &selected) {
  // The keys are trimmed and in lower case, so "oak road " in the selection takes out "Oak Road".
  // The streets offered keep their own spelling.
  QSet<QString> taken;
  for (const QString &s : selected)
    taken.insert(s.trimmed().toLower());
  QStringList out;
  for (const QString &s : streets)
    if (!taken.contains(s.trimmed().toLower()))
      out << s;
  return out;
}

QStringList StreetsOfArea(const QString &memo) {
  QStringList read;
  AddStrings(read, memo);
  QStringList out;
  // Lines are trimmed as well as filtered, so writing the list back may change the memo's blanks.
  for (const QString &line : read)
    if (!line.trimmed().isEmpty())
      out << line.trimmed();
  return out;
}

QString AreaStreetsText(const QStringList &streets) { return StringListToMemo(streets); }

}  // namespace kivo
