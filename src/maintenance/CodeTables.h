// The small code tables of maintenance without widgets: other systems' agent names translated to
// this office's salesperson codes, and the streets of named areas.
//
//   db::Table t("AGENTCODETRANSLATION"); t.open();
//   const QString sper = TranslateAgentCode(t, "JOHN SMITH");   // "JS", or "" and a row to fill in
//   const QStringList offer = AvailableStreets(DistinctPropertyStreets(), selected);
#pragma once

#include "data/core/AgentCodeTranslation.h"
#include "db/Dataset.h"

#include <QString>
#include <QStringList>

namespace kivo {

// Every distinct, non-blank street of PROPERTY, sorted without regard to case.
QStringList DistinctPropertyStreets();
// The streets not already selected (compared without regard to case), in their order.
QStringList AvailableStreets(const QStringList &streets, const QStringList &selected);
// An area's memo of streets, one a line, as a list (blank lines dropped), and back.
QStringList StreetsOfArea(const QString &memo);
QString AreaStreetsText(const QStringList &streets);

}  // namespace kivo
