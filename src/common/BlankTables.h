// The blank-table set: the tables a new data folder starts with, and those start-up adds to an older one.
//
//   kivo::prepareDataTables();   // at start, after the aliases are configured
//
// A table is only ever created, with its initial rows, when it is missing: an existing table is
// never altered and never gets rows added, so running any of these twice changes nothing.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace kivo {

// The tables later versions added, which start-up creates in an older data folder, in order.
QStringList startupTableNames();
// The rows a freshly created blank table carries (field name -> value); empty for most tables.
QList<QVariantMap> blankRows(const QString &table);

// Creates one described table when it is missing, with its blank rows; true when it was created.
// A table whose rows cannot be written is removed again, so the next attempt starts afresh.
bool createBlankTable(const QString &table);
// Every described table of the alias that is missing; returns the names created.
QStringList createBlankTables(const QString &alias);
// The start-up step: the tables of startupTableNames() that "KIVO" lacks; returns those created.
QStringList createStartupTables();
// Start-up as a whole: registers the descriptions; a data folder without its SYSTEM table is new
// and gets every table, an older one the start-up tables; the workstation's "TMP" gets whatever
// it lacks (prepareWorkstationTables, left out when `withWorkstation` is false because the caller
// ran it already, which also registered the descriptions). Returns the names created;
// `newFolder`, when given, says whether the folder was new.
// The KIVO part runs as one step under the schema lock, the upgrade below included.
// `giveStarterLists`, when given, runs in that step for a new folder and for an older one recorded
// below schema::kStarterListsVersion, before the version is recorded: the lists go in with the
// version or not at all, so a start cut short after this step cannot leave a folder without them,
// and a later start never gives them again.
QStringList prepareDataTables(bool *newFolder = nullptr, const std::function<void()> &giveStarterLists = {},
                              bool withWorkstation = true);
// The workstation's "TMP" alone, under its schema lock: the tables it lacks made with their blank
// rows and its upgrade run; returns the names created. It needs nothing of "KIVO", so a start on a
// server runs it while the server's connection is still being opened.
QStringList prepareWorkstationTables();
// Brings the tables of an older data folder to schema::kSchemaVersion (indexes later versions
// added) and records the version; `newlyCreated` tables have them already. Run by
// prepareDataTables; cheap once the version is recorded.
void upgradeSchema(const QString &alias, bool newlyCreated);
// The same from the version already read.
void upgradeSchemaFrom(const QString &alias, bool newlyCreated, int version);
// The merge codes of plain-text letters in "KIVO": LETFD (when there) given its TypeID when
// an older table lacks it (the rows it has become the "RE" set), and the shipped "RE" rows when it
// has none. Rows present are never touched.
void upgradeLetterCodes();
// The code-list heads of "KIVO" as the program's lists are stored: a list the program names
// without a head gets one, and the home styles and buyer locations, when none of their rows has a
// short code, store the description. Stored values are never touched. Returns a line per head
// changed (also written to the log).
QStringList upgradeCodeHeads();
// The shipped vendor labels of "KIVO" out of group 1 (the "All" group, where folders made by earlier
// versions put them and where the label editor adds no label): when group 1 of CONTTYPE holds only
// one head and labels with the shipped vendor short codes, they move together to a group no other
// CONTTYPE row uses (3, as a new folder has them, when free). Anything else in group 1 means the
// office made the group its own: nothing moves. Contacts are never touched. Returns a line per
// change (also written to the log).
QStringList upgradeVendorLabelsGroup();
// The extra adverts of "KIVO" that hold the paper code earlier versions gave them cut to six
// characters (adverts 10 to 19 "ADVRT1", as advert 1): each gets its own (ExtraAdvertPaperCode).
// A code the office chose, and every other column, stay. Returns a line per advert changed (also
// written to the log).
QStringList upgradeExtraAdvertCodes();

}  // namespace kivo
