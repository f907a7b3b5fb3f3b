// Password hashes, the master and support logins from the settings, and table Password: hashed
// rows, rows scrambled by older copies and their upgrade, and an older, narrower column.
#include "LoginFixture.h"

#include "common/EncryptIt.h"
#include "common/schema/Tables.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QDir>

namespace {

using kivo::test::LoginTest;

// Hashes are case-sensitive. The upper-casing that lets users type in either case is done by the
// login functions, so a hash must be made from upper-case text to be matched by them.
TEST_F(LoginTest, HashesAreArgon2idAndVerifyOnlyTheirOwnText) {
  const QString hash = kivo::HashPassword(QStringLiteral("SECRET"));
  EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$"))) << hash.toStdString();
  EXPECT_FALSE(hash.contains(QLatin1String("SECRET")));
  EXPECT_TRUE(kivo::IsPasswordHash(hash));
  EXPECT_TRUE(kivo::VerifyPasswordHash(hash, QStringLiteral("SECRET")));
  EXPECT_FALSE(kivo::VerifyPasswordHash(hash, QStringLiteral("secret")));
  // A stored value that is not a hash is refused even when it equals the typed text, so plain text
  // cannot pass for a hash.
  EXPECT_FALSE(kivo::VerifyPasswordHash(QStringLiteral("SECRET"), QStringLiteral("SECRET")));
  EXPECT_NE(kivo::HashPassword(QStringLiteral("SECRET")), hash) << "each hash has its own salt";
}

// A plain TEST and not a LoginTest, because that fixture lowers the limits in SetUp and the
// defaults could not be seen.
TEST(PasswordHashLimits, InteractiveByDefaultAndLoweredOnlyOnRequest) {
  const kivo::PasswordHashLimits interactive = kivo::interactivePasswordHashLimits();
  EXPECT_EQ(kivo::passwordHashLimits().memLimit, interactive.memLimit);
  EXPECT_EQ(kivo::passwordHashLimits().opsLimit, interactive.opsLimit);
  const kivo::PasswordHashLimits old = kivo::setPasswordHashLimits(kivo::minimalPasswordHashLimits());
  const QString cheap = kivo::HashPassword(QStringLiteral("X"));
  // Put back before the checks, so the cheap hash is verified under the normal limits. That works
  // because an Argon2 hash carries its own cost settings; m=8 in its text is the memory in KiB.
  kivo::setPasswordHashLimits(old);
  EXPECT_TRUE(cheap.contains(QLatin1String("m=8,"))) << cheap.toStdString();
  EXPECT_TRUE(kivo::VerifyPasswordHash(cheap, QStringLiteral("X")));
}

// One login attempt against a stored startup password, which may be plain text or a hash.
struct MatchCase {
  const char *name;
  const char *stored;  // "#hash:TEXT" stores a hash of TEXT
  const char *typed;
  bool matches;
};
void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }

class StartupPasswordMatch : public LoginTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(StartupPasswordMatch, ComparesUpperCasedOrVerifiesAHash) {
  const MatchCase &c = GetParam();
  QString stored = QString::fromUtf8(c.stored);
  // The salt is random, so a hash cannot be written into the table of cases and is made here. The
  // mark is six characters long, so mid(6) turns #hash:LETMEIN into LETMEIN.
  if (stored.startsWith(QLatin1String("#hash:")))
    stored = kivo::HashPassword(stored.mid(6));
  EXPECT_EQ(kivo::MatchesLoginPassword(stored, QString::fromUtf8(c.typed)), c.matches);
}

// Plain values match in either case because both sides are upper-cased. For a hash only the typed
// text can be, so LetMeIn becomes LETMEIN before it is verified.
INSTANTIATE_TEST_SUITE_P(Login, StartupPasswordMatch,
                         ::testing::Values(MatchCase{"PlainSameCase", "LETMEIN", "LETMEIN", true},
                                           MatchCase{"PlainAnyCase", "LetMeIn", "letmein", true},
                                           MatchCase{"PlainWrong", "LetMeIn", "letmeout", false},
                                           MatchCase{"HashAnyCase", "#hash:LETMEIN", "LetMeIn", true},
                                           MatchCase{"HashWrong", "#hash:LETMEIN", "letmeout", false},
                                           MatchCase{"HashTextItselfIsNoPassword", "#hash:LETMEIN", "#hash:LETMEIN",
                                                     false}),
                         [](const ::testing::TestParamInfo<MatchCase> &row) { return std::string(row.param.name); });

TEST_F(LoginTest, MasterAndSupportLoginsComeFromTheDefaultsAsHashes) {
  EXPECT_TRUE(kivo::IsMasterPassword(QStringLiteral("wimble")));
  EXPECT_TRUE(kivo::IsMasterPassword(QStringLiteral("WIMBLE")));
  // The right password with letters added must fail, and below one with its last letter missing,
  // so a comparison of the beginning alone would be noticed.
  EXPECT_FALSE(kivo::IsMasterPassword(QStringLiteral("wimbledon")));
  EXPECT_TRUE(kivo::IsSupportLogin(QStringLiteral("cen"), QStringLiteral("marzipans")));
  EXPECT_FALSE(kivo::IsSupportLogin(QStringLiteral("CEN"), QStringLiteral("MARZIPAN")));
  // The right password under another user code is refused: both parts have to match.
  EXPECT_FALSE(kivo::IsSupportLogin(QStringLiteral("KH"), QStringLiteral("MARZIPANS")));
}

TEST_F(LoginTest, AWorkstationReplacesOrSwitchesOffTheBuiltInLogins) {
  kivo::TKivoIni &ini = kivo::kivoIni();
  // The settings file goes before the defaults that the fixture wrote. The new master password
  // replaces the default one and is not added to it, so the old one stops working.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Security"), QStringLiteral("MasterPassword"),
                              kivo::HashPassword(QStringLiteral("OURS"))));
  EXPECT_TRUE(kivo::IsMasterPassword(QStringLiteral("ours")));
  EXPECT_FALSE(kivo::IsMasterPassword(QStringLiteral("WIMBLE")));
  // A plain password in the settings file is never taken as one.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Security"), QStringLiteral("MasterPassword"), QStringLiteral("OURS")));
  EXPECT_FALSE(kivo::IsMasterPassword(QStringLiteral("OURS")));
  // An empty entry counts as set and does not fall back to the default user, which is how a
  // workstation switches the support login off.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Security"), QStringLiteral("SupportUser"), QString()));
  EXPECT_FALSE(kivo::IsSupportLogin(QStringLiteral("CEN"), QStringLiteral("MARZIPANS")));
  // An empty user code must not match the empty setting, or clearing the entry would let in anyone
  // who has the password and gives no code.
  EXPECT_FALSE(kivo::IsSupportLogin(QString(), QStringLiteral("MARZIPANS")));
}

// The defaults the program ships: the old built-in values, as hashes only.
TEST_F(LoginTest, ShippedDefaultsHoldTheBuiltInLoginsHashed) {
  // Relative to the program's own folder, whose path ends in a slash: /p/build/bin/app/ gives
  // /p/build/share/kivo/defaults.ini once cleanPath has removed the two steps up.
  const QString shipped =
      QDir::cleanPath(kivo::TKivoIni::GetProgramDir() + QStringLiteral("../../share/kivo/defaults.ini"));
  QFile f(shipped);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << shipped.toStdString();
  const QByteArray text = f.readAll();
  EXPECT_FALSE(text.contains("WIMBLE"));
  EXPECT_FALSE(text.contains("MARZIPANS"));
  // Replaces the fixture's own defaults from here on, so the logins below are checked against the
  // shipped hashes. TearDown removes the variable again.
  qputenv("KIVO_DEFAULTS_FILE", shipped.toUtf8());
  EXPECT_TRUE(kivo::IsMasterPassword(QStringLiteral("wimble")));
  EXPECT_TRUE(kivo::IsSupportLogin(QStringLiteral("CEN"), QStringLiteral("MARZIPANS")));
}

// One login attempt and the row it meets. A null rowUser leaves the table empty, and rowStored is
// then not used.
struct UserCase {
  const char *name;
  const char *rowUser;    // null: no row
  const char *rowStored;  // "#hash:TEXT", "#old:TEXT" (the old scramble) or stored as is
  const char *user;
  const char *password;
  const char *code;  // "" when refused
  // Also true for a row that was hashed already: it must still hold a valid hash after the login.
  bool hashedAfter;  // the row holds a hash of the password afterwards
};
void PrintTo(const UserCase &c, std::ostream *os) { *os << c.name; }

class OfficeLogin : public LoginTest, public ::testing::WithParamInterface<UserCase> {};

TEST_P(OfficeLogin, ChecksTheUserTableAndUpgradesOldRows) {
  const UserCase &c = GetParam();
  const QString rowStored = QString::fromUtf8(c.rowStored ? c.rowStored : "");
  if (c.rowUser) {
    // Turns the marks into stored values: six characters are cut for #hash: and five for #old:,
    // leaving the password itself. A text without a mark is stored unchanged, which the
    // empty-password case uses.
    QString stored = rowStored;
    if (stored.startsWith(QLatin1String("#hash:")))
      stored = kivo::HashPassword(stored.mid(6));
    else if (stored.startsWith(QLatin1String("#old:")))
      stored = kivo::TrivialEncrypt(stored.mid(5));
    addUser(QString::fromUtf8(c.rowUser), stored);
  }
  // Read back through the table instead of reusing the value passed in, so both sides of the later
  // comparison are what the table returns.
  const QString before = c.rowUser ? storedPassword(QString::fromUtf8(c.rowUser)) : QString();
  EXPECT_EQ(kivo::OfficeLoginCode(QString::fromUtf8(c.user), QString::fromUtf8(c.password)), QString::fromUtf8(c.code));
  // The support login needs no row, so there is nothing to compare afterwards.
  if (!c.rowUser)
    return;
  const QString after = storedPassword(QString::fromUtf8(c.rowUser));
  if (c.hashedAfter) {
    // The hash is made from the upper-cased password: typing secret must leave a hash that
    // verifies SECRET.
    EXPECT_TRUE(kivo::VerifyPasswordHash(after, QString::fromUtf8(c.password).toUpper())) << after.toStdString();
  } else {
    EXPECT_EQ(after, before) << "a refused login changes nothing";
  }
}

// An old row is upgraded only by an accepted login; with a wrong password it keeps its scramble. A
// row named abc still logs in as ABC and returns the code in upper case. An empty stored password
// refuses even an empty typed one, so an unfinished row is no way in.
INSTANTIATE_TEST_SUITE_P(
    Login, OfficeLogin,
    ::testing::Values(UserCase{"SupportLogin", nullptr, nullptr, "CEN", "MARZIPANS", "O", false},
                      UserCase{"HashRow", "ABC", "#hash:SECRET", "abc", "secret", "ABC", true},
                      UserCase{"HashRowWrongPassword", "ABC", "#hash:SECRET", "ABC", "SECRETS", "", false},
                      UserCase{"OldRowAcceptedAndUpgraded", "ABC", "#old:SECRET", "ABC", "SECRET", "ABC", true},
                      UserCase{"OldRowWrongPassword", "ABC", "#old:SECRET", "ABC", "SECRE", "", false},
                      UserCase{"RowInLowerCase", "abc", "#old:SECRET", "ABC", "SECRET", "ABC", true},
                      UserCase{"UnknownUser", "ABC", "#hash:SECRET", "ZZ", "SECRET", "", false},
                      UserCase{"EmptyStoredPassword", "ABC", "", "ABC", "", "", false},
                      UserCase{"NoUserCode", "ABC", "#hash:SECRET", "", "SECRET", "", false}),
    [](const ::testing::TestParamInfo<UserCase> &row) { return std::string(row.param.name); });

// The user code is upper-cased before it is stored, so kh and KH are one user. The second call
// therefore changes the existing row, the count stays at one, and the first password stops
// working.
TEST_F(LoginTest, SetUserPasswordStoresAHashForANewOrAnExistingUser) {
  ASSERT_TRUE(kivo::SetUserPassword(QStringLiteral("kh"), QStringLiteral("first")));
  EXPECT_EQ(rows(QStringLiteral("PASSWORD")), 1);
  EXPECT_TRUE(kivo::VerifyPasswordHash(storedPassword(QStringLiteral("KH")), QStringLiteral("FIRST")));
  EXPECT_EQ(kivo::OfficeLoginCode(QStringLiteral("KH"), QStringLiteral("FIRST")), QStringLiteral("KH"));
  ASSERT_TRUE(kivo::SetUserPassword(QStringLiteral("KH"), QStringLiteral("second")));
  EXPECT_EQ(rows(QStringLiteral("PASSWORD")), 1);
  EXPECT_EQ(kivo::OfficeLoginCode(QStringLiteral("KH"), QStringLiteral("FIRST")), QString());
  EXPECT_EQ(kivo::OfficeLoginCode(QStringLiteral("KH"), QStringLiteral("SECOND")), QStringLiteral("KH"));
  // A code of blanks counts as no code, and the call reports failure.
  EXPECT_FALSE(kivo::SetUserPassword(QStringLiteral("  "), QStringLiteral("x")));
}

// A data folder made before passwords were hashed has a 30-character Password column (and a
// 15-character SYSTEM.LoginPassword); a hash must still go in whole on both engines.
TEST_F(LoginTest, AnOlderNarrowColumnTakesTheHash) {
  using namespace kivo::db;
  QSqlDatabase kivoDb = connection(QStringLiteral("KIVO"));
  // The table made by the fixture already has the current layout, so it is replaced by one with
  // the old column widths before a row is added.
  sql::run(kivoDb, QStringLiteral("DROP TABLE password"));
  TableDef narrow(QStringLiteral("PASSWORD"));
  narrow.field(QStringLiteral("UserName"), FieldType::Alpha, 10)
      .field(QStringLiteral("Password"), FieldType::Alpha, 30)
      .primaryKey({QStringLiteral("UserName")});
  ASSERT_TRUE(createTable(narrow));
  // The old scramble fits the 30 characters; it is the upgrade to a hash at the next login that
  // needs more room.
  addUser(QStringLiteral("ABC"), kivo::TrivialEncrypt(QStringLiteral("SECRET")));

  // Accepting the old password also rewrites the row as a hash, so the column has to be widened
  // during this call.
  EXPECT_EQ(kivo::OfficeLoginCode(QStringLiteral("ABC"), QStringLiteral("SECRET")), QStringLiteral("ABC"));
  const QString stored = storedPassword(QStringLiteral("ABC"));
  // More than 30 characters came back, so the column grew; verifying the hash then shows that it
  // was not cut short.
  EXPECT_GT(stored.size(), 30);
  EXPECT_TRUE(kivo::VerifyPasswordHash(stored, QStringLiteral("SECRET")));
  // On PostgreSQL the table is also compared with its registered definition, so the widened column
  // must end up as a newly created one would be.
  if (engineOf(QStringLiteral("KIVO")) == Engine::PostgreSQL) {
    const QStringList diffs = compareTable(registry().get(QStringLiteral("PASSWORD")));
    EXPECT_TRUE(diffs.isEmpty()) << diffs.join(QLatin1Char('\n')).toStdString();
  }
  // An empty result means nothing was left to widen: the login has already done it, and calling
  // this again changes nothing.
  EXPECT_TRUE(widenTextColumns(registry().get(QStringLiteral("PASSWORD"))).isEmpty()) << "once is enough";
}

}  // namespace
