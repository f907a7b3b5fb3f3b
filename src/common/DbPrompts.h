// The dataset layer's questions and busy signal routed to the dialogs service and the cursor.
//
// src/db shows nothing itself: when a record counter stays locked it calls the handler set with
// db::setDataFileCodeErrorHandler, and around ExecQuery the busy indicator. The programs call
// installDbPrompts() once after installing their dialogs service; the prompt then travels as the
// custom kind "TfDataFileCodeError" with the fields "alias", "table" and "field" (src/ui shows it
// as the "Serious Data File Error" form; tests answer it by script).
#pragma once

#include "common/Dialogs.h"
#include "db/BDESupport.h"

#include <QString>

namespace kivo {

inline constexpr const char *dataFileCodeErrorKind = "TfDataFileCodeError";

void installDbPrompts();

// The prompt for a counter that stays locked.
Prompt dataFileCodeErrorPrompt(const QString &alias, const QString &table, const QString &field);
// Asks it through dialogs(): Ok ("Random") and Retry as answered, anything else as Closed.
db::CodeErrorResult askDataFileCodeError(const QString &alias, const QString &table, const QString &field);

// db::CreateTransferAlias with the old message when the transfer folder cannot be made:
// "An error occured when creating the BDE alias, terminating opperation" ("Alias Creation
// Error"). False then; callers skip their read-in.
bool CreateTransferAlias(const QString &dataRoot);

}  // namespace kivo
