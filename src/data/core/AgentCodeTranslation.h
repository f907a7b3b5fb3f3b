// Other agency systems' names for their agents translated to this office's salesperson codes,
// over AGENTCODETRANSLATION (ExternalAgentName -> VendaraAgentCode). Transfers and the
// maintenance form both ask here, so a name is found the same way everywhere.
//
//   const QString sper = TranslateAgentCode(QStringLiteral("JOHN SMITH"));   // "JS", or ""
//   db::Table t("AGENTCODETRANSLATION"); t.open();
//   const QString same = TranslateAgentCode(t, "john smith");              // on an open dataset
#pragma once

#include "db/Dataset.h"

#include <QString>

namespace kivo {

// The salesperson code for an outside system's agent name (trimmed, any case); empty when the
// name is blank or has no code yet. An unknown name is added with no code, so the office can fill
// it in later. Throws db::DbError when that row cannot be saved.
QString TranslateAgentCode(db::Dataset &translations, const QString &externalName);

// The same on the main alias's AGENTCODETRANSLATION table.
QString TranslateAgentCode(const QString &externalName);

}  // namespace kivo
