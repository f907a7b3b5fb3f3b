// The code-list service over CODEDATA and CODEHEAD.
#include "data/SCodeF.h"

#include "db/BDESupport.h"

#include <QSet>

namespace kivo {

namespace {

std::unique_ptr<TCodeFunc> &codeFuncInstance() {
  // The holder is created empty at the first call and filled by CodeFunc, so it does not depend on
  // the order in which static objects are set up.
  static std::unique_ptr<TCodeFunc> codeFunc;
  return codeFunc;
}

}  // namespace

TCodeFunc::TCodeFunc(QObject *parent) : QObject(parent) {}

TCodeFunc::~TCodeFunc() = default;

db::Table &TCodeFunc::CodeData() {
  if (!m_codeData) {
    m_codeData = std::make_unique<db::Table>(QStringLiteral("CODEDATA"));
    m_codeData->setDatabaseName(QStringLiteral("KIVO"));
    // The rule is attached before the table is opened, so no row can be posted through it without
    // one.
    m_codeData->beforePost = &TCodeFunc::CodeDataBeforePost;
  }
  if (!m_codeData->isActive())
    m_codeData->open();
  return *m_codeData;
}

db::Table &TCodeFunc::codeRange(const QString &index, const QString &typeId) {
  db::Table &codes = CodeData();
  // The range works on the current index, so the index has to be chosen first. One table serves
  // all these look-ups: a range lasts until the next call sets its own, and a reference kept from
  // an earlier call then shows other rows.
  if (codes.indexName() != index)
    codes.setIndexName(index);
  codes.setRange({typeId}, {typeId});
  return codes;
}

// The descriptions come in index order, not in the order of the codes given, and a repeated code
// counts once: "B, A,,B" looks for A and B.
QString TCodeFunc::DescribeCodes(const QString &typeId, const QString &codes, const QString &separator) {
  QSet<QString> wanted;
  for (const QString &code : codes.split(QLatin1Char(',')))
    if (const QString c = code.trimmed(); !c.isEmpty())
      wanted.insert(c);
  if (wanted.isEmpty())
    return QString();
  QString result;
  db::Table &t = codeRange(QStringLiteral("GroupDescIdx"), typeId);
  for (t.first(); !t.eof(); t.next()) {
    const QString shortCode = t.field(QStringLiteral("Short")).asString().trimmed();
    if (shortCode.isEmpty() || !wanted.contains(shortCode))
      continue;
    if (!result.isEmpty())
      result += separator;
    result += t.field(QStringLiteral("Description")).asString();
  }
  return result;
}

// The first row whose Short equals the code exactly wins. Nothing is trimmed here, unlike in
// DescribeCodes.
QString TCodeFunc::GetCodeDescription(const QString &typeId, const QString &shortCode) {
  db::Table &t = codeRange(QStringLiteral("GroupDescIdx"), typeId);
  for (t.first(); !t.eof(); t.next())
    if (t.field(QStringLiteral("Short")).asString() == shortCode)
      return t.field(QStringLiteral("Description")).asString();
  return QString();
}

// Both lists are appended to in step and not cleared, so lists that start empty keep each short
// code and its description at the same index.
void TCodeFunc::GetCodeLists(const QString &typeId, QStringList &shorts, QStringList &descriptions) {
  db::Table &t = codeRange(QStringLiteral("Desc_Idx"), typeId);
  for (t.first(); !t.eof(); t.next()) {
    shorts.append(t.field(QStringLiteral("Short")).asString());
    descriptions.append(t.field(QStringLiteral("Description")).asString());
  }
}

void TCodeFunc::AddDescriptions(const QString &typeId, QStringList &descriptions) {
  db::Table &t = codeRange(QStringLiteral("Desc_Idx"), typeId);
  for (t.first(); !t.eof(); t.next())
    descriptions.append(t.field(QStringLiteral("Description")).asString());
}

QString TCodeFunc::GetGroupReturn(const QString &typeId) {
  if (!m_codeHead) {
    m_codeHead = std::make_unique<db::Table>(QStringLiteral("CODEHEAD"));
    m_codeHead->setDatabaseName(QStringLiteral("KIVO"));
  }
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
  // A row that already has a code keeps it, so editing does not renumber.
  if (code.asInteger() == 0)
    code.setAsInteger(
        db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("CodeData"), QStringLiteral("Code")));
}

TCodeFunc &CodeFunc() {
  if (!codeFuncInstance())
    codeFuncInstance() = std::make_unique<TCodeFunc>();
  return *codeFuncInstance();
}

// References handed out by CodeFunc are dead after this; the next call to it builds a new service.
void FreeCodeFunc() { codeFuncInstance().reset(); }

}  // namespace kivo
