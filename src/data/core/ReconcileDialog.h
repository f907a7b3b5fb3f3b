// Asks the user what to do with a cached change that could not be written (another workstation
// changed or deleted the row meanwhile, or the engine refused a value), through the dialogs
// service as the custom prompt "TReconcileErrorForm", which the reconcile form answers on screen
// and tests answer by script.
//
// Prompt fields: "table", "message", "fieldNames" (QStringList), "original", "edited", "stored"
// (QVariantList by field position; "stored" empty when the row is gone), "storedExists" (bool),
// "changedFields" (QVariantList of positions). Answer: button Ok with field "action" one of
// "Skip", "Merge", "Correct", "Cancel", "Abort" and, for "Correct", "corrected" (QVariantList of
// every field's value); any other button, or an unknown action, aborts.
#pragma once

#include "db/CachedQuery.h"

namespace kivo {

inline constexpr const char *reconcileErrorKind = "TReconcileErrorForm";

QString ReconcileActionName(db::ReconcileAction action);
// Abort for names it does not know.
db::ReconcileAction ReconcileActionFromName(const QString &name);

// A reconciler asking through the dialogs service with that caption.
db::Reconciler DialogsReconciler(const QString &caption = QStringLiteral("Update Error"));

}  // namespace kivo
