// The aliases configured from "kivo.ini".
#include "common/DataAliases.h"

#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/SettingsSecrets.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"

#include <QDir>

#include <algorithm>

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

bool isUpperHex(const QString &text) {
  return std::all_of(text.cbegin(), text.cend(),
                     [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

bool hasControlCharacter(const QString &text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

SettingsPassword ReadSettingsPassword(const QString &stored) {
  if (stored.isEmpty())
    return {};
  if (stored.startsWith(kScrambledPasswordMarker)) {
    const QString hex = stored.mid(kScrambledPasswordMarker.size());
    bool ok = false;
    const QString plain = DecryptFromHexString(hex, &ok);
    if (ok && hex.size() % 2 == 0 && isUpperHex(hex))
      return {plain, false};
    return {stored, true};  // not the stored form after all: a password that begins so
  }
  if (stored.startsWith(kPlainPasswordMarker))
    return {stored.mid(kPlainPasswordMarker.size()), true};
  if (stored.size() % 2 == 0 && isUpperHex(stored)) {
    bool ok = false;
    const QString plain = DecryptFromHexString(stored, &ok);
    if (ok && !hasControlCharacter(plain))
      return {plain, false};
  }
  return {stored, true};
}

QString ScrambledSettingsPassword(const QString &plain) {
  return plain.isEmpty() ? QString() : QString(kScrambledPasswordMarker) + EncryptToHexString(plain);
}

QString SettingsPasswordSecret(IniFile &ini, const QString &section, const QString &key) {
  const QString stored = ini.readString(section, key);
  const SettingsPassword read = ReadSettingsPassword(stored);
  // The old bare scramble is not surely one (a password typed in plain text can look the same):
  // it stays in the file as it is.
  const QString password = ReadSettingsSecret(ini, section, key, [&](const QString &) {
    return StoredSecret{read.plain, read.plainText || stored.startsWith(kScrambledPasswordMarker)};
  });
  // No keyring took a password typed in plain text: the file keeps it scrambled.
  if (read.plainText && !read.plain.isEmpty() && ini.readString(section, key) == stored &&
      !ini.writeString(section, key, ScrambledSettingsPassword(read.plain)))
    qWarning("The password [%s] %s in %s stays in plain text: %s", qPrintable(section), qPrintable(key),
             qPrintable(ini.fileName()), qPrintable(ini.lastError()));
  return password;
}

QString DatabasePassword(TKivoIni &ini) {
  return SettingsPasswordSecret(ini, QStringLiteral("Database"), QStringLiteral("Password"));
}

DataAliasFolders ConfigureDataAliases() {
  const QString root = DataRootFolder();
  DataAliasFolders f;
  f.dataDir = folderSetting(QStringLiteral("DataDir"), root + QStringLiteral("data/"));
  f.tmpDir = folderSetting(QStringLiteral("TmpDir"), root + QStringLiteral("tmp/"));

  TKivoIni &ini = kivoIni();
  const QString db = QStringLiteral("Database");
  f.postgres =
      ini.readString(db, QStringLiteral("Engine")).compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
  // A password in the file is read whatever the engine, so one typed in plain text never stays
  // so. The keyring is asked only for a server's: a data folder's database has no password, and
  // every start would otherwise wait on the keyring service (or its unlock prompt) for nothing.
  const QString password =
      f.postgres || ini.valueExists(db, QStringLiteral("Password")) ? DatabasePassword(ini) : QString();
  if (f.postgres) {
    db::AliasConfig pg =
        db::AliasConfig::postgres(ini.readString(db, QStringLiteral("Host"), QStringLiteral("localhost")),
                                  ini.readInteger(db, QStringLiteral("Port"), 5432),
                                  ini.readString(db, QStringLiteral("Database"), QStringLiteral("kivo")),
                                  ini.readString(db, QStringLiteral("User"), QStringLiteral("kivo")), password);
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
