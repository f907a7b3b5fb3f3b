// The Thornell franchise's contact-management export ("cms_details.csv" or "MergeData.txt"): one
// contact per record under the export's own column titles, its contact categories turned into
// this system's contact types through the office's conversion table "ThornellCMSCategories.xml"
// (kept in the data folder).
//
//   ThornellCmsOptions o;  QHash<QString, QString> types = LoadThornellCMSCategories(table, error);
//   ContactImportFile f = ParseThornellCMS(bytes, QStringLiteral("cms_details.csv"), o, types);
//   const int written = WriteThornellCMS(Create_dmRead(), log, f, progress);   // a record a transaction
#pragma once

#include "transfer/ContactImport.h"

#include "common/Progress.h"
#include "db/MemDataset.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kivo {

enum class ThornellCmsAddress { Postal, Street, Auto };
enum class ThornellCmsGreeting { FirstNames, AddressSalutation };

struct ThornellCmsOptions {
  ThornellCmsAddress address = ThornellCmsAddress::Auto;
  ThornellCmsGreeting greeting = ThornellCmsGreeting::FirstNames;
  QString defaultStatus = QStringLiteral("A");
};

// The conversion table's file in the data folder.
QString ThornellCMSCategoriesFile();
// The conversion table's dataset: CMSCategory (20) and VendaraType (4).
void DefineThornellCMSCategories(db::MemDataset &table);
// Fills the table from its file when there is one; false with `error` when the file cannot be
// read (the table is then left empty).
bool LoadThornellCMSCategories(db::MemDataset &table, QString &error);
// Writes the table to its file, replacing it only when written whole.
void SaveThornellCMSCategories(db::MemDataset &table);
// The table as lower-case category -> contact type.
QHash<QString, QString> ThornellCMSCategoryMap(db::MemDataset &table);

// Every record after the title line. The file is read as RFC 4180 and refused whole, naming its
// line, when it cannot be; a missing column reads as empty. A category the table does not know is
// named in `problems` and the contact is still read.
ContactImportFile ParseThornellCMS(const QByteArray &bytes, const QString &fileName, const ThornellCmsOptions &options,
                                   const QHash<QString, QString> &categories);

// Writes the parsed contacts through the read-in module, each record in a transaction of its own
// (a record that fails is logged and dropped). Reports the records done of the file's after each;
// a cancel stops the read before the next record (logged). Returns the contacts added or updated.
int WriteThornellCMS(T__dmRead &dm, TReadInLog &log, const ContactImportFile &file,
                     ProgressSink &progress = NullProgress::instance());

}  // namespace kivo
