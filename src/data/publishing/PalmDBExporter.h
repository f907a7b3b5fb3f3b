// A comma-separated file into a handheld database. No program on this system writes one, so the
// header file and the CSV are written here and an outside converter, when the workstation names
// one ([PilotDB] Converter in kivo.ini), is run with an argument list and judged by how it exits.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// The header file's lines: `title "<title>"`, `type <type>` when a type is given, then
// `field <name after the full stop> string 30` per field.
QStringList PilotDbHeaderLines(const QString &title, const QStringList &fieldNames, const QString &dbType);

struct PilotDbRun {
  enum class Outcome { Converted, NoConverter, Failed };
  Outcome outcome = Outcome::Failed;
  QString headerFile;  // always written (unless the title was refused)
  QString database;    // title + ".pdb" in the folder
  QString message;     // what to tell the user when not converted
};

// The converter's argument list: "-i", header, CSV, database.
QStringList PilotDbConverterArguments(const QString &headerFile, const QString &csvFile, const QString &database);

// Writes "pilotdbheader.txt" (Windows-1252, CR LF) into `folder`, deletes an old database of the
// title and runs `converter` (empty: none configured) on the CSV. Converted only when the
// converter exits normally with code 0 and the database exists. A title that is no plain file
// name is refused before anything is written. `timeoutMs` bounds the converter's run.
PilotDbRun RunPilotDbExport(const QString &folder, const QString &title, const QString &csvFile,
                            const QStringList &fieldNames, const QString &dbType, const QString &converter,
                            int timeoutMs = 120000);

// The converter named by the settings ([PilotDB] Converter), empty when none.
QString ConfiguredPilotDbConverter();
// The private folder the header and database are written to.
QString PilotDbFolder();

}  // namespace kivo
