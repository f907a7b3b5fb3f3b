// kivo.ini as an office sets it up: the database password typed in plain text is stored
// scrambled, the file stays private to its owner, and a file that is not settings is kept aside
// with a message instead of being taken as empty.
#include "ScriptedDialogs.h"
#include "SettingsEnv.h"
#include "TestEnv.h"

#include "common/DataAliases.h"
#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "db/Connection.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kivo_ini_settings_file_test {

using kivo::test::RowName;
using kivo::test::ScriptedDialogs;

// Gives the permission bits of a file, including setuid, setgid and sticky, or -1 when stat fails,
// so a missing file never compares equal to an expected mode such as 0600.
int modeOf(const QString &file) {
  struct stat st {};
  return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class KivoIniFile : public kivo::test::SettingsEnv {
protected:
  void SetUp() override {
    SettingsEnv::SetUp();
    // The folder must exist before a test writes kivo.ini into it. mkpath also succeeds when the
    // folder is already there, and a failed assertion here keeps the test body from running.
    ASSERT_TRUE(QDir().mkpath(config()));
  }
  void TearDown() override {
    // Connections go before the base class undoes its set-up, so that one opened with this test's
    // settings is not carried into the next test.
    kivo::db::closeConnections();
    SettingsEnv::TearDown();
  }
  QString ini() const { return kivo::KivoIniFileName(); }
  // As a set-up script leaves it: readable by everyone.
  void putWorldReadable(const QByteArray &bytes) const {
    writeFile(ini(), bytes);
    // The mode is set explicitly because that of a newly created file depends on the umask.
    // Starting from 0644 is what lets a later 0600 prove that the program changed it.
    ASSERT_EQ(::chmod(QFile::encodeName(ini()).constData(), 0644), 0);
  }
  // Returns bare file names without their folder, so a caller puts config() in front to read one.
  // The list is empty when nothing was kept.
  QStringList keptAside() const {
    return QDir(config()).entryList({QStringLiteral("kivo.ini.bad-*")}, QDir::Files | QDir::Hidden);
  }
};

// --- The stored forms of a password ---

struct StoredRow {
  const char *name;
  QString stored;
  QString plain;
  bool plainText;  // to be stored scrambled
};
// GoogleTest finds this by argument-dependent lookup and shows the row's name in its output
// instead of a dump of the struct.
void PrintTo(const StoredRow &row, std::ostream *os) { *os << row.name; }

class StoredPassword : public ::testing::TestWithParam<StoredRow> {};

// Both halves matter: the password itself, and the flag telling whether the stored value was in
// plain text and so still has to be scrambled.
TEST_P(StoredPassword, MarkerDecidesAndOldFilesStillRead) {
  const kivo::SettingsPassword p = kivo::ReadSettingsPassword(GetParam().stored);
  EXPECT_EQ(p.plain, GetParam().plain);
  EXPECT_EQ(p.plainText, GetParam().plainText);
}

// The marker is looked at first: "plain:CAFE" gives CAFE although those are valid hexadecimal
// digits. If what follows "scrambled:" cannot be unscrambled, the whole value, marker included,
// counts as a password in plain text.
INSTANTIATE_TEST_SUITE_P(
    Database, StoredPassword,
    ::testing::Values(
        StoredRow{"None", QString(), QString(), false},
        StoredRow{"TypedInPlainText", QStringLiteral("Harbour-View-7"), QStringLiteral("Harbour-View-7"), true},
        StoredRow{"Scrambled", QStringLiteral("scrambled:") + kivo::EncryptToHexString(QStringLiteral("s3cret")),
                  QStringLiteral("s3cret"), false},
        // What the program stored before the marker: still the password it stood for.
        StoredRow{"OldBareScramble", kivo::EncryptToHexString(QStringLiteral("s3cret")), QStringLiteral("s3cret"),
                  false},
        // Hexadecimal digits that unscramble to a control character cannot be a stored password.
        StoredRow{"HexLookingPlainText", QStringLiteral("A0"), QStringLiteral("A0"), true},
        StoredRow{"LowerCaseHexIsPlainText", QStringLiteral("cafe"), QStringLiteral("cafe"), true},
        StoredRow{"ExplicitPlainText", QStringLiteral("plain:CAFE"), QStringLiteral("CAFE"), true},
        StoredRow{"MarkerWithoutScramble", QStringLiteral("scrambled:my pass"), QStringLiteral("scrambled:my pass"),
                  true}),
    RowName());

// A plain TEST, registered as "StoredPassword" while the table above runs as
// "Database/StoredPassword". A filter of StoredPassword.* therefore picks this test alone.
TEST(StoredPassword, EveryPasswordComesBackFromItsStoredForm) {
  // Each entry could be damaged in its own way: characters outside Latin-1, text that looks like a
  // bare scramble, text that begins with one of the markers, and spaces at both ends that trimming
  // would lose.
  const QStringList passwords{QStringLiteral("Harbour-View-7"), QStringLiteral(u"P\u00e4ssw\u00f6rt\u20ac"),
                              QStringLiteral(u"\u4e2d\u6587"),  QStringLiteral("CAFE"),
                              QStringLiteral("plain:x"),        QStringLiteral("scrambled:AB"),
                              QStringLiteral(" padded ")};
  for (const QString &p : passwords) {
    const QString stored = kivo::ScrambledSettingsPassword(p);
    EXPECT_TRUE(stored.startsWith(QLatin1String("scrambled:"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(p)) << "stored in the clear: " << stored.toStdString();
    const kivo::SettingsPassword back = kivo::ReadSettingsPassword(stored);
    EXPECT_EQ(back.plain, p);
    EXPECT_FALSE(back.plainText);
  }
  // An empty password gets no marker, so an unset password stays an empty value. QString compares
  // null and empty as equal, so either result passes.
  EXPECT_EQ(kivo::ScrambledSettingsPassword(QString()), QString());
}

TEST_F(KivoIniFile, APlainPasswordIsStoredScrambledOnceAndTheFileMadePrivate) {
  // Password comes last so that everything before it can be compared as one unbroken prefix after
  // the rewrite.
  putWorldReadable("[Setup]\nDataDir=/srv/kivo/\n\n[Database]\nEngine=PostgreSQL\nPassword=Harbour-View-7\n");
  // This call does more than read: finding plain text, it also rewrites the file, which is why the
  // file is read only afterwards.
  EXPECT_EQ(kivo::DatabasePassword(kivo::kivoIni()), QStringLiteral("Harbour-View-7"));
  const QByteArray stored = readFile(ini());
  EXPECT_FALSE(stored.contains("Harbour-View-7"));
  EXPECT_TRUE(stored.contains("\nPassword=scrambled:")) << stored.constData();
  // Only the password's value may change; the other section, the blank line and the order of the
  // keys have to survive.
  EXPECT_TRUE(stored.startsWith("[Setup]\nDataDir=/srv/kivo/\n\n[Database]\nEngine=PostgreSQL\n"));
  EXPECT_EQ(modeOf(ini()), 0600);
  // The next start reads the scrambled form and leaves the file alone.
  kivo::resetKivoIni();
  EXPECT_EQ(kivo::DatabasePassword(kivo::kivoIni()), QStringLiteral("Harbour-View-7"));
  EXPECT_EQ(readFile(ini()), stored);
}

TEST_F(KivoIniFile, AnOldBareScrambleIsReadAndLeftAsItIs) {
  // The scramble consists of hexadecimal digits, so toLatin1 loses nothing.
  const QByteArray old = "[Database]\nPassword=" + kivo::EncryptToHexString(QStringLiteral("s3cret")).toLatin1() + "\n";
  writeFile(ini(), old);
  EXPECT_EQ(kivo::DatabasePassword(kivo::kivoIni()), QStringLiteral("s3cret"));
  EXPECT_EQ(readFile(ini()), old);
}

TEST_F(KivoIniFile, AliasesGetThePlainPasswordAndTheFileTheScrambledOne) {
  // Names under .invalid never resolve, so this test concerns only how the alias is configured and
  // cannot reach a server.
  writeFile(ini(), "[Database]\nEngine=PostgreSQL\nHost=office-server.invalid\nPassword=Harbour-View-7\n");
  const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
  ASSERT_TRUE(f.postgres);
  EXPECT_EQ(kivo::db::aliasConfig(QStringLiteral("KIVO")).password, QStringLiteral("Harbour-View-7"));
  EXPECT_FALSE(readFile(ini()).contains("Harbour-View-7"));
}

// A password of a SQLite workstation is not left in the clear either.
TEST_F(KivoIniFile, APlainPasswordIsScrambledWhateverTheEngine) {
  // Without an Engine line the aliases are not set up for PostgreSQL, yet the password must be
  // scrambled all the same.
  writeFile(ini(), "[Database]\nPassword=Harbour-View-7\n");
  EXPECT_FALSE(kivo::ConfigureDataAliases().postgres);
  EXPECT_FALSE(readFile(ini()).contains("Harbour-View-7"));
  // The check above would also pass if the password had simply been dropped, so the value is read
  // back and unscrambled to show that it is still there.
  EXPECT_EQ(
      kivo::ReadSettingsPassword(kivo::kivoIni().readString(QStringLiteral("Database"), QStringLiteral("Password")))
          .plain,
      QStringLiteral("Harbour-View-7"));
}

// --- Against the throwaway server ---

TEST_F(KivoIniFile, APlainPasswordConnectsToTheServerAndKeepsConnectingOnceScrambled) {
  if (qEnvironmentVariableIsEmpty("KIVO_TEST_PGHOST"))
    GTEST_SKIP() << "needs the throwaway server: run under scripts/with-postgres.sh";
  const kivo::test::PgServer s = kivo::test::pgServer();
  // Each arg() fills the lowest-numbered placeholder left: host takes %1, port %2, and the last
  // call fills %3 and %4 together.
  writeFile(
      ini(),
      QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nPort=%2\nDatabase=%3\nUser=%4\nPassword=Harbour-View-7\n")
          .arg(s.host)
          .arg(s.port)
          .arg(s.database, s.user)
          .toUtf8());
  // The file is written once, before the loop. Round one starts from the plain password, round two
  // from the scrambled form round one left behind; resetting the settings and closing connections
  // makes each round a fresh start.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    kivo::resetKivoIni();
    kivo::db::closeConnections();
    ASSERT_TRUE(kivo::ConfigureDataAliases().postgres);
    const kivo::db::AliasConfig pg = kivo::db::aliasConfig(QStringLiteral("KIVO"));
    EXPECT_EQ(pg.host, s.host);
    EXPECT_EQ(pg.password, QStringLiteral("Harbour-View-7"));
    // Asking about a table needs an answer from the server, so this exercises the password and not
    // just the configuration. False means the question was answered; an exception is reported as a
    // failure.
    EXPECT_NO_THROW(EXPECT_FALSE(kivo::db::tableExists(QStringLiteral("KIVO"), QStringLiteral("no_such_table"))));
    const QByteArray stored = readFile(ini());
    EXPECT_FALSE(stored.contains("Harbour-View-7"));
    EXPECT_TRUE(stored.contains("Password=scrambled:"));
  }
}

// --- The README's office example ---

QByteArray readmeOfficeExample() {
  QFile f(QDir::cleanPath(kivo::test::testDataDir() + QStringLiteral("/../../../README.md")));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QString text = QString::fromUtf8(f.readAll());
  // The heading is found first so that an ini block in an earlier section is not taken by mistake.
  const qsizetype section = text.indexOf(QLatin1String("## An office on one PostgreSQL server"));
  if (section < 0)
    return {};
  const qsizetype open = text.indexOf(QLatin1String("```ini\n"), section);
  // Searching from the opening fence lets an empty block match at the end of the fence's own line,
  // which gives a length of 0 below and so an empty result.
  const qsizetype close = text.indexOf(QLatin1String("\n```"), open);
  if (open < 0 || close < 0)
    return {};
  // The opening fence with its newline is 7 characters, and the newline before the closing fence
  // is kept. With open at 100 and close at 150, this takes 44 characters, from 107 to 150.
  return text.mid(open + 7, close - open - 6).toUtf8();
}

TEST_F(KivoIniFile, TheReadmesOfficeExampleNamesTheServer) {
  const QByteArray example = readmeOfficeExample();
  // An unreadable README, a missing section and a missing block all come back as empty, so the
  // test stops here for each of them.
  ASSERT_FALSE(example.isEmpty()) << "no ini block in the README's office section";
  EXPECT_TRUE(kivo::SettingsTextProblem(example).isEmpty());
  writeFile(ini(), example);
  const kivo::DataAliasFolders f = kivo::ConfigureDataAliases();
  ASSERT_TRUE(f.postgres);
  const kivo::db::AliasConfig pg = kivo::db::aliasConfig(QStringLiteral("KIVO"));
  // These values repeat the README's example, so a change there has to be made here too.
  EXPECT_EQ(pg.host, QStringLiteral("office-server.local"));
  EXPECT_EQ(pg.port, 5432);
  EXPECT_EQ(pg.database, QStringLiteral("kivo"));
  EXPECT_EQ(pg.user, QStringLiteral("kivo"));
  EXPECT_EQ(pg.password, QStringLiteral("Harbour-View-7"));
  EXPECT_FALSE(readFile(ini()).contains("Harbour-View-7"));
}

// --- A file that is not settings ---

TEST_F(KivoIniFile, JunkIsKeptAsideWithAMessageNamingItAndSettingsStartEmpty) {
  // A picture saved under the name, with settings text after its header.
  static const char raw[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR[Setup]\nDataDir=/srv/kivo/\n";
  // The header contains NUL bytes, at which a length taken from the C string would stop after 8
  // bytes. sizeof counts them all, and the 1 taken off is the terminator.
  const QByteArray junk(raw, sizeof raw - 1);
  writeFile(ini(), junk);
  ScriptedDialogs dialogs;
  dialogs.expect("message", QDir::toNativeSeparators(ini())).type(kivo::MsgType::Warning).caption("Settings file");
  // True although the file was unusable: once it is out of the way, the start may go on.
  EXPECT_TRUE(kivo::CheckKivoIni());
  dialogs.verify();
  EXPECT_FALSE(QFile::exists(ini()));
  const QStringList kept = keptAside();
  ASSERT_EQ(kept.size(), 1);
  // The name ends in eight digits, a hyphen and six digits, with nothing after them when no other
  // kept file is in the way.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^kivo\\.ini\\.bad-\\d{8}-\\d{6}$")).match(kept.front()).hasMatch())
      << kept.front().toStdString();
  EXPECT_EQ(readFile(config() + kept.front()), junk);
  ASSERT_EQ(dialogs.seen().size(), 1);
  EXPECT_TRUE(dialogs.seen().front().text.contains(kept.front()));
  EXPECT_TRUE(dialogs.seen().front().text.contains(QLatin1String("binary data")));
  // Nothing of it is read as settings: the data folder is asked for again.
  EXPECT_TRUE(kivo::kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("DataDir")).isEmpty());
  ASSERT_TRUE(
      kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), QStringLiteral("/data/")));
  // The new file holds just the value written, so no part of the picture has leaked into it.
  EXPECT_EQ(readFile(ini()), QByteArray("[Setup]\nDataDir=/data/\n"));
}

TEST_F(KivoIniFile, ASecondJunkFileDoesNotOverwriteTheFirstKeptOne) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "cannot be read as settings").times(2);
  // The explicit length keeps the trailing NUL in the data; without it the array would end at the
  // last letter.
  writeFile(ini(), QByteArray("first\0", 6));
  EXPECT_EQ(kivo::CheckSettingsFile(ini()).result, kivo::SettingsFileCheck::Result::KeptAside);
  writeFile(ini(), QByteArray("second\0", 7));
  // Both checks can run within the same second, so a name made from the time alone could be the
  // same twice. keptAs tells which name was really used, as a path that can be read directly.
  const kivo::SettingsFileCheck second = kivo::CheckSettingsFile(ini());
  EXPECT_EQ(second.result, kivo::SettingsFileCheck::Result::KeptAside);
  EXPECT_EQ(readFile(second.keptAs), QByteArray("second\0", 7));
  ASSERT_EQ(keptAside().size(), 2);
}

TEST_F(KivoIniFile, AFileThatCannotBeOpenedStopsTheStartAndStays) {
  // A folder where the file should be cannot be opened for reading, even by root.
  ASSERT_TRUE(QDir().mkpath(ini()));
  ScriptedDialogs dialogs;
  dialogs.expect("message", QDir::toNativeSeparators(ini())).type(kivo::MsgType::Error);
  // False means the start must not go on, unlike with junk, which is moved aside.
  EXPECT_FALSE(kivo::CheckKivoIni());
  dialogs.verify();
  EXPECT_TRUE(QFileInfo(ini()).isDir());
  EXPECT_TRUE(keptAside().isEmpty());
}

TEST_F(KivoIniFile, GoodSettingsPassWithoutAWordAndBecomePrivate) {
  // The letter after \xe7 is written as \x61 because a plain "a" would be read as another digit of
  // the hexadecimal escape. The lone \xe7 is not valid UTF-8, and together with the CRLF ends and
  // the trailing backslash it must come through byte for byte.
  const QByteArray good("[Setup]\r\nWPDir=c:\\Lettres\\Fran\xe7\x61is\\\r\n");
  putWorldReadable(good);
  ScriptedDialogs dialogs;  // any prompt fails the test
  EXPECT_TRUE(kivo::CheckKivoIni());
  EXPECT_EQ(readFile(ini()), good);
  // The mode goes from 0644 to 0600 even though the contents needed no rewriting.
  EXPECT_EQ(modeOf(ini()), 0600);
  EXPECT_TRUE(keptAside().isEmpty());
}

TEST_F(KivoIniFile, NoFileIsFine) {
  ScriptedDialogs dialogs;
  EXPECT_TRUE(kivo::CheckKivoIni());
  // Checking must not create the file as a side effect.
  EXPECT_FALSE(QFile::exists(ini()));
}

}  // namespace kivo_ini_settings_file_test
