// The per-template printing offsets files.
#include "contractform/ContractOffsets.h"

#include "common/IniFile.h"
#include "common/Useful.h"

#include <QFileInfo>

namespace kivo {

namespace {

// Finds and handles the two printing offsets a template uses. ContractSettingsName takes a name
// from the form's options, ContractOffsetsFile turns it into a path, and the read and write
// functions work on that path.
const QString kOffsetSection = QStringLiteral("offset");

double offsetValue(const IniFile &ini, const QString &key) {
  QString text = ini.readString(kOffsetSection, key).trimmed();
  bool ok = false;
  double value = text.toDouble(&ok);
  // "3,5" fails at first, then reads as 3.5. "1,234.5" and "1,2,3" are ambiguous and give 0.
  if (!ok && text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.'))) {
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    value = text.toDouble(&ok);
  }
  return ok && std::isfinite(value) ? value : 0;
}

}  // namespace

QString ContractSettingsName(const TWPForm &form, QString *warning) {
  const QString value = form.OptionValue(QStringLiteral("SettingsFile")).toLower();
  if (value.isEmpty())
    return QStringLiteral("Default");
  // The name is later joined to the templates folder, so nothing that could lead out of it may
  // pass.
  const bool plain = !value.contains(QLatin1Char('/')) && !value.contains(QLatin1Char('\\')) &&
                     !value.contains(QLatin1Char(':')) && value != QLatin1String(".") &&
                     !value.contains(QLatin1String(".."));
  if (plain)
    return value;
  // Set only on refusal, otherwise left as it was.
  if (warning)
    *warning = QStringLiteral(
                   "The template's settings file \"%1\" is not a plain file name in the templates "
                   "folder; the offsets of Default are used instead.")
                   .arg(value);
  return QStringLiteral("Default");
}

QString ContractOffsetsFile(const QString &templatesDir, const QString &settingsName) {
  const QString folder = CheckAppendBackSlash(templatesDir);
  const QFileInfo info(settingsName);
  // "auction.ini" and "auction" both give "auction.ini"; "a.b.ini" keeps "a.b".
  const QString base = info.suffix().isEmpty() ? settingsName : info.completeBaseName();
  const QString name = base + QStringLiteral(".ini");
  const QString found = FindEntryNoCase(folder, name, false);
  // Without an existing file the path is where a new one would go.
  return found.isEmpty() ? folder + name : found;
}

ContractOffsets ReadContractOffsets(const QString &fileName) {
  const IniFile ini(fileName);
  return {offsetValue(ini, QStringLiteral("x")), offsetValue(ini, QStringLiteral("y"))};
}

bool WriteContractOffsets(const QString &fileName, const ContractOffsets &offsets, QString *error) {
  IniFile ini(fileName);
  // y is tried only once x is written.
  const bool ok = ini.writeFloat(kOffsetSection, QStringLiteral("x"), offsets.x) &&
                  ini.writeFloat(kOffsetSection, QStringLiteral("y"), offsets.y);
  if (!ok && error)
    *error = ini.lastError();
  return ok;
}

}  // namespace kivo
