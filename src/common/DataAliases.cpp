// The aliases configured from "kivo.ini".
#include "common/DataAliases.h"

#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"

#include <QDir>

namespace kivo {

namespace {

QString folderSetting(const QString &key, const QString &fallback) {
  QString value = kivoIni().readString(QStringLiteral("Setup"), key).trimmed();
  value = value.isEmpty() ? fallback : MapWindowsPath(value);
  if (!value.endsWith(u'/'))
    value += u'/';
  QDir().mkpath(value);
  return value;
}

}  // namespace

DataAliasFolders ConfigureDataAliases() {
  const QString root = DataRootFolder();
  DataAliasFolders f;
  f.dataDir = folderSetting(QStringLiteral("DataDir"), root + QStringLiteral("data/"));
  f.tmpDir = folderSetting(QStringLiteral("TmpDir"), root + QStringLiteral("tmp/"));

  const TKivoIni &ini = kivoIni();
  const QString db = QStringLiteral("Database");
  f.postgres =
      ini.readString(db, QStringLiteral("Engine")).compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
  if (f.postgres) {
    db::AliasConfig pg =
        db::AliasConfig::postgres(ini.readString(db, QStringLiteral("Host"), QStringLiteral("localhost")),
                                  ini.readInteger(db, QStringLiteral("Port"), 5432),
                                  ini.readString(db, QStringLiteral("Database"), QStringLiteral("kivo")),
                                  ini.readString(db, QStringLiteral("User"), QStringLiteral("kivo")),
                                  DecryptFromHexString(ini.readString(db, QStringLiteral("Password"))));
    pg.folder = f.dataDir;
    db::configureAlias(QStringLiteral("KIVO"), pg);
  } else {
    db::AliasConfig lite = db::AliasConfig::sqlite(f.dataDir + QStringLiteral("kivo.db"));
    lite.folder = f.dataDir;
    db::configureAlias(QStringLiteral("KIVO"), lite);
  }
  db::configureAlias(QStringLiteral("TMP"), db::AliasConfig::sqlite(f.tmpDir + QStringLiteral("tmp.db")));
  // Where the transfer folder lies is decided in one place: db::CreateTransferAlias. It leaves an
  // existing alias alone, so the old one goes first and a changed data root is taken up.
  const QString transfer = QStringLiteral("KivoTransfer");
  db::removeAlias(transfer);
  QString error;
  if (db::CreateTransferAlias(root, &error))
    f.transferDir = db::GetBDEAliasPath(transfer);
  else  // the transfer read-ins ask again and tell the user (CreateTransferAlias of DbPrompts.h)
    qWarning("%s", qPrintable(error));
  return f;
}

QString SelectionTemplateAlias() {
  const QString kivo = QStringLiteral("KIVO"), tmp = QStringLiteral("TMP");
  try {
    if (!db::aliasExists(kivo) || db::aliasConfig(kivo).kind != db::AliasConfig::Kind::SQLite)
      return tmp;
    const QString folder = db::aliasFolder(kivo);
    if (folder.isEmpty() || IsOnNetworkShare(folder))
      return tmp;
    return db::tableExists(kivo, QStringLiteral("tmp1")) ? kivo : tmp;
  } catch (const db::DbError &) {
    return tmp;  // data that cannot be read now: the start goes on with the workstation's copy
  }
}

}  // namespace kivo
