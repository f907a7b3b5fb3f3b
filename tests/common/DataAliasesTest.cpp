// The aliases follow the workstation's settings: SQLite in the data folder unless a server is named.
#include "SecretStoreStandIn.h"
#include "SettingsEnv.h"
#include "common/DataAliases.h"
#include "common/Security.h"
#include "db/Connection.h"
#include "db/Schema.h"

#include <QDir>

namespace {

// Checks how ConfigureDataAliases turns the workstation's settings into the aliases KIVO, TMP and
// KivoTransfer, and how SelectionTemplateAlias then chooses between the first two. The aliases are
// shared state looked up by name, so a test writes its settings first, configures next and only
// then looks them up. Settings changed later show after another call to ConfigureDataAliases. The
// fixture supplies the data root and the temporary folder that the expected paths are built from.
class DataAliases : public kivo::test::SettingsEnv {};

TEST_F(DataAliases, DefaultsPutBothDatabasesUnderTheDataRoot) {
  const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
  EXPECT_FALSE(f.postgres);
  EXPECT_EQ(f.dataDir, root() + QStringLiteral("data/"));
  EXPECT_TRUE(QDir(f.dataDir).exists());
  // Asked for in lower case here and as KIVO in other tests: the lookup of an alias ignores case.
  const auto kivoAlias = kivo::db::aliasConfig(QStringLiteral("kivo"));
  EXPECT_EQ(kivoAlias.kind, kivo::db::AliasConfig::Kind::SQLite);
  EXPECT_EQ(kivoAlias.sqliteFile, root() + QStringLiteral("data/kivo.db"));
  EXPECT_EQ(kivo::db::aliasConfig(QStringLiteral("TMP")).sqliteFile, root() + QStringLiteral("tmp/tmp.db"));
  EXPECT_EQ(kivo::db::aliasFolder(QStringLiteral("KivoTransfer")), root() + QStringLiteral("TransferData/"));
}

TEST_F(DataAliases, WindowsDataFolderIsMappedUnderTheRoot) {
  kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), QStringLiteral("c:\\Vendra\\Data\\"));
  const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
  EXPECT_EQ(f.dataDir, root() + QStringLiteral("Vendra/Data/"));
  EXPECT_EQ(kivo::db::aliasConfig(QStringLiteral("KIVO")).sqliteFile, f.dataDir + QStringLiteral("kivo.db"));
}

TEST_F(DataAliases, NamedServerMakesKivoPostgresAndTmpStaysLocal) {
  auto &ini = kivo::kivoIni();
  // Written in lower case here and as PostgreSQL further down; both spellings select the server.
  ini.writeString(QStringLiteral("Database"), QStringLiteral("Engine"), QStringLiteral("postgresql"));
  ini.writeString(QStringLiteral("Database"), QStringLiteral("Host"), QStringLiteral("office-server"));
  ini.writeString(QStringLiteral("Database"), QStringLiteral("Port"), QStringLiteral("5433"));
  // The file holds the password in its encrypted form, and the alias is expected to carry it
  // decrypted.
  ini.writeString(QStringLiteral("Database"), QStringLiteral("Password"),
                  kivo::EncryptToHexString(QStringLiteral("s3cret")));
  const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
  EXPECT_TRUE(f.postgres);
  const auto pg = kivo::db::aliasConfig(QStringLiteral("KIVO"));
  EXPECT_EQ(pg.kind, kivo::db::AliasConfig::Kind::PostgreSQL);
  EXPECT_EQ(pg.host, QStringLiteral("office-server"));
  EXPECT_EQ(pg.port, 5433);
  EXPECT_EQ(pg.password, QStringLiteral("s3cret"));
  EXPECT_EQ(kivo::db::aliasConfig(QStringLiteral("TMP")).kind, kivo::db::AliasConfig::Kind::SQLite);
}

// The keyring holds a server's password; a data folder's database has none, so its start never
// waits on the keyring service (or its unlock prompt). A password left in the file is still read
// and moved into the keyring whatever the engine.
TEST_F(DataAliases, OnlyAServersPasswordIsAskedOfTheKeyring) {
  const QString database = QStringLiteral("Database"), password = QStringLiteral("Password");
  struct Case {
    const char *engine;
    const char *inFile;  // the password the file holds, or none
    int keyringReads;
    const char *configured;  // the server's password the alias gets
  };
  // Four cases: without a server the keyring is never read. With one it is read once if the file
  // holds no password; a password in the file wins over the stored one and needs no read.
  for (const Case &c : {Case{"", nullptr, 0, ""}, Case{"PostgreSQL", nullptr, 1, "kept-in-keyring"},
                        Case{"", "typed-in-file", 0, ""}, Case{"PostgreSQL", "typed-in-file", 0, "typed-in-file"}}) {
    SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QLatin1String(c.engine), QLatin1String(c.inFile)).toStdString());
    // A new keyring for each case, so the count of reads and the entries do not carry over from
    // the one before.
    kivo::test::ScopedKeyring keyring;
    auto &ini = kivo::kivoIni();
    // Removes what the previous case wrote, or its password would still be in the file for this
    // one.
    ini.eraseSection(database);
    ini.writeString(database, QStringLiteral("Engine"), QLatin1String(c.engine));
    const QString key = kivo::SettingsSecretKey(ini, database, password);
    // Placed directly among the entries, so a password is there to be found even in the cases that
    // must not look for it.
    keyring->entries.insert(key, QStringLiteral("kept-in-keyring"));
    if (c.inFile)
      ini.writeString(database, password, QLatin1String(c.inFile));
    const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
    EXPECT_EQ(keyring->reads, c.keyringReads);
    if (f.postgres) {
      EXPECT_EQ(kivo::db::aliasConfig(QStringLiteral("KIVO")).password, QLatin1String(c.configured));
    }
    if (c.inFile) {
      EXPECT_FALSE(ini.valueExists(database, password)) << "a password typed in the file stays there";
      // The file's password has replaced the kept-in-keyring entry, in the case without a server
      // too.
      EXPECT_EQ(keyring->entries.value(key), QLatin1String(c.inFile));
    }
  }
}

TEST_F(DataAliases, TransferFolderFollowsAMovedDataRoot) {
  EXPECT_EQ(kivo::ConfigureDataAliases().transferDir, root() + QStringLiteral("TransferData/"));
  // The slash at the end matters, because the expected folder is made by appending to this text.
  const QString moved = tmp.filePath(QStringLiteral("moved")) + u'/';
  set("KIVO_DATA_ROOT", moved);
  const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
  EXPECT_EQ(f.transferDir, moved + QStringLiteral("TransferData/"));
  EXPECT_EQ(kivo::db::aliasFolder(QStringLiteral("KivoTransfer")), f.transferDir);
  EXPECT_TRUE(QDir(f.transferDir).exists());
}

TEST_F(DataAliases, TransferFolderThatCannotBeMadeLeavesNoAlias) {
  // Without its final slash the root's path can name a plain file, and no folder can be made below
  // a file.
  writeFile(root().chopped(1), "a file where the data root should be");
  // The data and temporary folders are set outside the blocked root, so only the transfer folder
  // fails and KIVO can still be checked.
  kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), tmp.filePath(QStringLiteral("data")));
  kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TmpDir"), tmp.filePath(QStringLiteral("tmp")));
  const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
  EXPECT_TRUE(f.transferDir.isEmpty());
  EXPECT_FALSE(kivo::db::aliasExists(QStringLiteral("KivoTransfer")));
  EXPECT_EQ(kivo::db::aliasConfig(QStringLiteral("KIVO")).sqliteFile, tmp.filePath(QStringLiteral("data/kivo.db")));
}

TEST_F(DataAliases, SelectionTemplateComesFromALocalDataFolderThatHoldsIt) {
  kivo::ConfigureDataAliases();
  EXPECT_EQ(kivo::SelectionTemplateAlias(), QStringLiteral("TMP")) << "the data holds no template yet";
  // The table's presence in KIVO is what changes the answer from TMP; one field is enough, and no
  // rows are added.
  kivo::db::TableDef tmpl(QStringLiteral("tmp1"), QStringLiteral("KIVO"));
  tmpl.field(QStringLiteral("GroupId"), kivo::db::FieldType::Long);
  ASSERT_TRUE(kivo::db::createTable(tmpl));
  EXPECT_EQ(kivo::SelectionTemplateAlias(), QStringLiteral("KIVO"));
  // Creating the table opened this test's own kivo.db, so the connections are closed before the
  // test ends.
  kivo::db::closeConnections();
}

TEST_F(DataAliases, SelectionTemplateOfADatabaseServerIsTheWorkstationsCopy) {
  auto &ini = kivo::kivoIni();
  ini.writeString(QStringLiteral("Database"), QStringLiteral("Engine"), QStringLiteral("PostgreSQL"));
  // Names under .invalid are reserved and never resolve, so an attempt to connect could not
  // succeed.
  ini.writeString(QStringLiteral("Database"), QStringLiteral("Host"), QStringLiteral("office-server.invalid"));
  kivo::ConfigureDataAliases();
  // Decided from the settings alone: no connection to the server is tried at start for it.
  EXPECT_EQ(kivo::SelectionTemplateAlias(), QStringLiteral("TMP"));
}

}  // namespace
