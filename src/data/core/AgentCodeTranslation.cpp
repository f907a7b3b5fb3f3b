// Agent name translation over the dataset layer.
#include "data/core/AgentCodeTranslation.h"

#include "db/DbError.h"
#include "db/Table.h"

namespace kivo {

// The result comes from the row that `locate` leaves current. A name already listed without a code
// returns empty text, just as a new name does, but adds no second row.
QString TranslateAgentCode(db::Dataset &t, const QString &externalName) {
  const QString name = externalName.trimmed();
  if (name.isEmpty())
    return QString();
  const QString column = QStringLiteral("ExternalAgentName");
  // An edit in progress is posted first, because the search below moves the dataset to another
  // row.
  if (t.state() == db::DatasetState::Edit || t.state() == db::DatasetState::Insert)
    t.post();
  if (t.locate(column, name, db::LocateOptions{.caseInsensitive = true}))
    return t.field(QStringLiteral("VendaraAgentCode")).asString().trimmed();
  const QString failed = QStringLiteral("the agent name could not be added for translation");
  if (!t.append())
    throw db::DbError(db::DbErrorKind::General, failed, QStringLiteral("AGENTCODETRANSLATION"));
  // The trimmed name is stored, so " John Smith " and a later "john smith" meet in the same row.
  t.field(column).setAsString(name);
  if (!t.post())
    throw db::DbError(db::DbErrorKind::General, failed, QStringLiteral("AGENTCODETRANSLATION"));
  return QString();
}

QString TranslateAgentCode(const QString &externalName) {
  if (externalName.trimmed().isEmpty())
    return QString();
  db::Table t(QStringLiteral("AGENTCODETRANSLATION"));
  t.setDatabaseName(QStringLiteral("KIVO"));
  t.open();
  return TranslateAgentCode(t, externalName);
}

}  // namespace kivo
