/*
 * Prepares a header file and hands it, with a CSV that must already exist, to an external
 * converter process. RunPilotDbExport works in a fixed order: check the title, write the header,
 * remove the old database, run the converter, judge the result. The outcome starts as Failed, so
 * an early return needs only a message. The call blocks while the converter runs. It reads no
 * settings itself; the caller passes in the folder and the converter.
 */
#include "data/publishing/PalmDBExporter.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/PrivateFolder.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace kivo {

QStringList PilotDbHeaderLines(const QString &title, const QStringList &fieldNames, const QString &dbType) {
  QStringList lines{QStringLiteral("title \"%1\"").arg(title)};
  if (!dbType.isEmpty())
    lines << QStringLiteral("type ") + dbType;
  for (const QString &name : fieldNames) {
    const int dot = name.indexOf(QLatin1Char('.'));
    // "Prop.Street" gives "field Street string 30"; a name without a dot is used whole.
    lines << QStringLiteral("field %1 string 30").arg(dot < 0 ? name : name.mid(dot + 1));
  }
  return lines;
}

QStringList PilotDbConverterArguments(const QString &headerFile, const QString &csvFile, const QString &database) {
  // One list entry per argument, so paths with blanks need no quoting.
  return {QStringLiteral("-i"), headerFile, csvFile, database};
}

PilotDbRun RunPilotDbExport(const QString &folder, const QString &title, const QString &csvFile,
                            const QStringList &fieldNames, const QString &dbType, const QString &converter,
                            int timeoutMs) {
  PilotDbRun run;
  // The title becomes the database's file name, so it is checked before a path is built from it.
  if (title.isEmpty() || !IsSafePictureName(title)) {
    run.message = QStringLiteral("\"%1\" cannot name a Palm-DB file").arg(title);
    return run;
  }
  const QDir dir(folder);
  run.headerFile = dir.filePath(QStringLiteral("pilotdbheader.txt"));
  run.database = dir.filePath(title + QStringLiteral(".pdb"));
  QByteArray bytes;
  for (const QString &line : PilotDbHeaderLines(title, fieldNames, dbType))
    bytes += encodeWindows1252(line) + "\r\n";
  QSaveFile header(run.headerFile);
  if (!header.open(QIODevice::WriteOnly) || header.write(bytes) != bytes.size() || !header.commit()) {
    run.message = QStringLiteral("Could not write %1: %2").arg(run.headerFile, header.errorString());
    return run;
  }
  // An old database left in place would satisfy the existence check after a run that wrote
  // nothing.
  if (QFile::exists(run.database) && !QFile::remove(run.database)) {
    run.message = QStringLiteral("Could not delete the old %1").arg(run.database);
    return run;
  }
  // Tested only after the header is written, because the message tells the user that both input
  // files are ready.
  if (converter.isEmpty()) {
    run.outcome = PilotDbRun::Outcome::NoConverter;
    run.message = QStringLiteral(
                      "No Palm-DB converter is set up on this computer ([PilotDB] Converter in the settings).\n"
                      "The CSV file %1 and its header %2 are ready for one.")
                      .arg(csvFile, run.headerFile);
    return run;
  }
  QProcess process;
  process.setProgram(converter);
  process.setArguments(PilotDbConverterArguments(run.headerFile, csvFile, run.database));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  // waitForStarted() has its own default limit; `timeoutMs` counts from there.
  const bool finished = process.waitForStarted() && process.waitForFinished(timeoutMs);
  if (!finished && process.state() != QProcess::NotRunning) {
    process.kill();
    // Waits for the killed process to end before the QProcess object goes out of scope.
    process.waitForFinished();
  }
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
      QFile::exists(run.database)) {
    run.outcome = PilotDbRun::Outcome::Converted;
    return run;
  }
  // The order matters: a process that never started is also not finished, and one killed above
  // also counts as an abnormal exit, so the more specific causes are tested first.
  QString why = process.error() == QProcess::FailedToStart     ? process.errorString()
                : !finished                                    ? QStringLiteral("it did not finish in time")
                : process.exitStatus() != QProcess::NormalExit ? QStringLiteral("it stopped abnormally")
                : process.exitCode() != 0 ? QStringLiteral("it ended with code %1").arg(process.exitCode())
                                          : QStringLiteral("it wrote no database");
  run.message = QStringLiteral("Did not export successfully to Palm-DB\n%1: %2").arg(converter, why);
  return run;
}

QString ConfiguredPilotDbConverter() {
  // A setting of blanks only ends up empty and so leads to the NoConverter outcome.
  return kivoIni().readString(QStringLiteral("PilotDB"), QStringLiteral("Converter")).trimmed();
}

QString PilotDbFolder() { return PrivateWorkFolder(QStringLiteral("PilotDB")); }

}  // namespace kivo
