// The alias check of the start-up over the folder settings of "kivo.ini".
#include "shell/CheckAlias.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "db/Connection.h"

#include <QDir>

namespace kivo {

namespace {

const QString kSetup = QStringLiteral("Setup");

// The setting that holds an alias's folder; empty for a name that is not one of ours.
QString folderKey(const QString &alias) {
  if (alias.compare(QLatin1String("KIVO"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("DataDir");
  if (alias.compare(QLatin1String("tmp"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("TmpDir");
  return QString();
}

bool postgresKivo() {
  return kivoIni()
             .readString(QStringLiteral("Database"), QStringLiteral("Engine"))
             .trimmed()
             .compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
}

// A typed folder in this system's terms: a Windows path mapped under the data root, a relative
// one taken from the data root, always absolute with a trailing "/".
QString typedFolder(const QString &typed) {
  QString folder = MapWindowsPath(typed.trimmed());
  if (QDir::isRelativePath(folder))
    folder = DataRootFolder() + folder;
  folder = QDir::cleanPath(folder);
  if (!folder.endsWith(u'/'))
    folder += u'/';
  return folder;
}

}  // namespace

QString AliasProblemMessage() {
  return QStringLiteral(
      "A problem with a BDE Alias has not been corrected, You are likely going to get a EDBEngine error");
}

bool AliasConfigured(const QString &alias) {
  const QString key = folderKey(alias);
  if (key.isEmpty())
    return false;
  if (key == QLatin1String("DataDir") && postgresKivo())
    return true;
  return !kivoIni().readString(kSetup, key).trimmed().isEmpty();
}

QString ProposedDataFolder() { return DataRootFolder() + QStringLiteral("data"); }

QString ConfiguredDataFolder() {
  const QString value = kivoIni().readString(kSetup, QStringLiteral("DataDir")).trimmed();
  return value.isEmpty() ? ProposedDataFolder() + u'/' : AsFolder(value);
}

bool DoCreateAlias(const QString &alias, const QString &proposedFolder) {
  const QString key = folderKey(alias);
  if (key.isEmpty()) {
    qWarning("No folder setting for the alias %s", qPrintable(alias));
    return false;
  }
  QString answer = proposedFolder;
  if (!inputQuery(QStringLiteral("Alias %1 Does not exist").arg(alias), QStringLiteral("Where is your data Directory?"),
                  answer))
    return false;
  // An empty answer would leave the alias as missing as before: not a success.
  if (answer.trimmed().isEmpty())
    return false;
  const QString folder = typedFolder(answer);
  if (!QDir().mkpath(folder)) {
    qWarning("Cannot create the folder %s for the alias %s", qPrintable(folder), qPrintable(alias));
    return false;
  }
  if (!kivoIni().writeString(kSetup, key, folder)) {
    qWarning("Cannot write [Setup] %s: %s", qPrintable(key), qPrintable(kivoIni().lastError()));
    return false;
  }
  return true;
}

bool DoCheckAlias() {
  const QString proposed = ProposedDataFolder();
  const QString kivo = QStringLiteral("KIVO");
  if (!AliasConfigured(kivo) && !DoCreateAlias(kivo, proposed))
    return false;
  const QString tmp = QStringLiteral("tmp");
  return AliasConfigured(tmp) || DoCreateAlias(tmp, proposed);
}

void WithdrawUnsetAliases() {
  for (const QString &alias : {QStringLiteral("KIVO"), QStringLiteral("tmp")})
    if (!AliasConfigured(alias))
      db::removeAlias(alias);
}

}  // namespace kivo
