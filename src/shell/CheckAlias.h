// The start-up's check that the data folders "KIVO" and "tmp" are set up, asking for a missing one.
//
// An alias here is a folder setting of "kivo.ini": "KIVO" is [Setup] DataDir (or the PostgreSQL
// server of [Database] Engine=PostgreSQL, which needs no folder), "tmp" is [Setup] TmpDir. Alias
// names are matched without regard to case. ConfigureDataAliases() then opens what they name.
#pragma once

#include <QString>

namespace kivo {

// The text shown when DoCheckAlias fails; start-up goes on to its first database open.
QString AliasProblemMessage();

// True when the alias is configured ("KIVO": DataDir set or the PostgreSQL engine chosen;
// "tmp": TmpDir set); false for a name that is neither.
bool AliasConfigured(const QString &alias);
// The folder proposed for a missing alias: the data root's "data" folder.
QString ProposedDataFolder();
// The data folder this workstation uses: [Setup] DataDir, else the data root's "data" folder.
QString ConfiguredDataFolder();

// Asks for the folder of a missing alias (caption "Alias <name> Does not exist", prompt "Where
// is your data Directory?", the proposed folder as the answer's text). OK with a folder creates
// it and writes the setting; false when cancelled, answered empty, or the folder or setting
// cannot be made.
bool DoCreateAlias(const QString &alias, const QString &proposedFolder);
// "KIVO" first, then "tmp" only when "KIVO" exists or was created; true when both do.
bool DoCheckAlias();
// After a check that failed: takes away the database aliases of "KIVO" and "tmp" whose folder is
// still not set, so that no database is made in a folder nobody chose and the first open fails
// with the engine's error.
void WithdrawUnsetAliases();

}  // namespace kivo
