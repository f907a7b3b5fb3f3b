// The code-list service over CODEDATA and CODEHEAD.
#include "data/core/SCodeF.h"

#include "db/BDESupport.h"
#include "db/Connection.h"

#include <QSet>

namespace kivo {

namespace {

// Returned by reference so that CodeFunc() can fill the holder and FreeCodeFunc() can empty it.
std::unique_ptr<TCodeFunc> &codeFuncInstance() {
  static std::unique_ptr<TCodeFunc> codeFunc;
  return codeFunc;
}

}  // namespace

// Kept code lists and list heads go when this program writes CODEDATA or CODEHEAD; another
// workstation's edit shows once they are this old.
constexpr qint64 kCodeListsKeptMs = 5000;

TCodeFunc::TCodeFunc(QObject *parent) : QObject(parent) {
  m_codesChanged = connect(&db::ChangeNotifier::instance(), &db::ChangeNotifier::tableChanged, this,
                           [this](const QString &alias, const QString &table) {
                             if (alias == QLatin1String("KIVO") &&
                                 (table == QLatin1String("CODEDATA") || table == QLatin1String("CODEHEAD")))
                               ForgetCachedCodes();
                           });
}

// Disconnected here because the QObject base would do it only after the members are destroyed, and
// the handler clears those members.
TCodeFunc::~TCodeFunc() { disconnect(m_codesChanged); }

// Invalidating the timer lets the next mayKeep() start a new age. References that keptList() gave
// out into the hash end here.
void TCodeFunc::ForgetCachedCodes() {
  m_groupDescLists.clear();
  m_groupReturns.clear();
  m_groupDescAge.invalidate();
}

// Dropping comes before the transaction test, so outdated lists go even when the answer is false.
// Callers ask once and use that answer for both looking up and storing.
bool TCodeFunc::mayKeep() {
  // Another database behind the alias (a reconnection, a fresh test folder) reads afresh too.
  const QString connectionName = db::connection(QStringLiteral("KIVO")).connectionName();
  // One age covers everything kept: at 5000 ms the lists are still used, at 5001 they all go,
  // including one first read at 4900.
  if ((m_groupDescAge.isValid() && m_groupDescAge.elapsed() > kCodeListsKeptMs) ||
      connectionName != m_groupDescConnection) {
    ForgetCachedCodes();
    m_groupDescConnection = connectionName;
  }
  // Inside a transaction the rows read may hold its own uncommitted writes, and a rollback says
  // nothing: read them, keep nothing.
  if (db::detail::transactionDepth(QStringLiteral("KIVO")) != 0)
    return false;
  // Started only when not running; restarting it for each list would keep the oldest one alive
  // past the limit.
  if (!m_groupDescAge.isValid())
    m_groupDescAge.start();
  return true;
}

// The result refers either into the hash or to the caller's `uncached`, so `uncached` must outlive
// its use, and the rows should be used up before another list is asked for.
const QList<TCodeFunc::CodeRow> &TCodeFunc::keptList(const QString &index, const QString &typeId,
                                                     QList<CodeRow> &uncached) {
  const bool keep = mayKeep();
  // The index is part of the key because the same TypeID is kept once per order, as "Desc_Idx" and
  // "GroupDescIdx" lists.
  const QString key = index + QLatin1Char('\n') + typeId;
  if (keep) {
    const auto it = m_groupDescLists.constFind(key);
    // A list without codes is kept too, as an empty one, and is not read again until dropped.
    if (it != m_groupDescLists.constEnd())
      return *it;
  }
  QList<CodeRow> rows;
  db::Table &t = codeRange(index, typeId);  // on the list's first row: setting a range reads it
  for (; !t.eof(); t.next())
    rows.append({t.field(QStringLiteral("Short")).asString(), t.field(QStringLiteral("Description")).asString()});
  if (!keep) {
    // Moved to the caller's list, since a reference to the local `rows` would dangle.
    uncached = std::move(rows);
    return uncached;
  }
  return *m_groupDescLists.insert(key, std::move(rows));
}

// Callers share this table with codeRange(), so reading a list changes its index, range and
// position.
db::Table &TCodeFunc::CodeData() {
  if (!m_codeData) {
    m_codeData = std::make_unique<db::Table>(QStringLiteral("CODEDATA"));
    m_codeData->setDatabaseName(QStringLiteral("KIVO"));
    m_codeData->beforePost = &TCodeFunc::CodeDataBeforePost;
  }
  if (!m_codeData->isActive())
    m_codeData->open();
  return *m_codeData;
}

db::Table &TCodeFunc::codeRange(const QString &index, const QString &typeId) {
  db::Table &codes = CodeData();
  if (codes.indexName() != index)
    codes.setIndexName(index);
  // The same value at both ends leaves just the rows of that TypeID.
  codes.setRange({typeId}, {typeId});
  return codes;
}

// The list is walked, not `codes`, so order and repeats in `codes` do not matter: "BUY, VEND,,BUY"
// becomes the set BUY and VEND.
QString TCodeFunc::DescribeCodes(const QString &typeId, const QString &codes, const QString &separator) {
  QSet<QString> wanted;
  for (const QString &code : codes.split(QLatin1Char(',')))
    if (const QString c = code.trimmed(); !c.isEmpty())
      wanted.insert(c);
  if (wanted.isEmpty())
    return QString();
  QString result;
  QList<CodeRow> uncached;
  for (const CodeRow &row : groupDescList(typeId, uncached)) {
    const QString shortCode = row.shortCode.trimmed();
    if (shortCode.isEmpty() || !wanted.contains(shortCode))
      continue;
    // Tests the text so far, so a first match with an empty description leaves no leading
    // separator.
    if (!result.isEmpty())
      result += separator;
    result += row.description;
  }
  return result;
}

// Compares the Short untrimmed, unlike DescribeCodes; the first match in group order wins.
QString TCodeFunc::GetCodeDescription(const QString &typeId, const QString &shortCode) {
  QList<CodeRow> uncached;
  for (const CodeRow &row : groupDescList(typeId, uncached))
    if (row.shortCode == shortCode)
      return row.description;
  return QString();
}

// Neither list is cleared first; the pairs line up only if both come in equally long.
void TCodeFunc::GetCodeLists(const QString &typeId, QStringList &shorts, QStringList &descriptions) {
  QList<CodeRow> uncached;
  for (const CodeRow &row : keptList(QStringLiteral("Desc_Idx"), typeId, uncached)) {
    shorts.append(row.shortCode);
    descriptions.append(row.description);
  }
}

void TCodeFunc::AddDescriptions(const QString &typeId, QStringList &descriptions) {
  QList<CodeRow> uncached;
  for (const CodeRow &row : keptList(QStringLiteral("Desc_Idx"), typeId, uncached))
    descriptions.append(row.description);
}

QString TCodeFunc::GetGroupReturn(const QString &typeId) {
  const bool keep = mayKeep();
  if (keep) {
    const auto it = m_groupReturns.constFind(typeId);
    if (it != m_groupReturns.constEnd())
      return *it;
  }
  const QString found = readGroupReturn(typeId);
  // An empty result, as for a missing head row, is kept as well.
  if (keep)
    m_groupReturns.insert(typeId, found);
  return found;
}

QString TCodeFunc::readGroupReturn(const QString &typeId) {
  if (!m_codeHead) {
    m_codeHead = std::make_unique<db::Table>(QStringLiteral("CODEHEAD"));
    m_codeHead->setDatabaseName(QStringLiteral("KIVO"));
  }
  // A table that is already open is refreshed so that another workstation's edit is seen; a newly
  // opened one has just been read.
  if (!m_codeHead->isActive())
    m_codeHead->open();
  else
    m_codeHead->refresh();
  if (!m_codeHead->findKey({typeId}))
    return QString();
  return m_codeHead->field(QStringLiteral("Return")).asString();
}

void TCodeFunc::CodeDataBeforePost(db::Dataset &row) {
  db::Field code = row.field(QStringLiteral("Code"));
  // A Code already set is left alone, so posting an edited row does not renumber it.
  if (code.asInteger() == 0)
    code.setAsInteger(
        db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("CodeData"), QStringLiteral("Code")));
}

TCodeFunc &CodeFunc() {
  if (!codeFuncInstance())
    codeFuncInstance() = std::make_unique<TCodeFunc>();
  return *codeFuncInstance();
}

// References obtained from CodeFunc() end here, along with its tables; a later CodeFunc() call
// builds a new instance with nothing kept.
void FreeCodeFunc() { codeFuncInstance().reset(); }

}  // namespace kivo

#include "moc_SCodeF.cpp"
