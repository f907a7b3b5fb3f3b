// The string scramblers (fixed vectors worked out by hand from the algorithm, round trips) and the
// e-mail settings with the relay switch.
#include "common/EncryptIt.h"
#include "common/INISettingsEmail.h"
#include "common/Security.h"

#include "SettingsEnv.h"

#include <QDir>
#include <QRegularExpression>

namespace {

using kivo::test::RowName;
using kivo::test::SettingsEnv;

// --- Encrypt / Decrypt ---

struct ScrambleRow {
  const char *name;
  QByteArray plain;
  // Only its high byte is XORed with a data byte. Key 0 therefore leaves just the first byte
  // unchanged: after "A" the key is 65 * 52845 + 22719, mod 65536 = 0xC26C, and a second byte
  // would be XORed with 0xC2.
  quint16 key;
  QByteArray scrambled;
};
void PrintTo(const ScrambleRow &row, std::ostream *os) { *os << row.name; }

class Scramble : public ::testing::TestWithParam<ScrambleRow> {};

// The key for the next byte is derived from the scrambled byte, not the plain one. Decrypt has
// that byte as its input, so it can rebuild the same run of keys.
TEST_P(Scramble, MatchesTheHandWorkedVectorAndReverses) {
  EXPECT_EQ(kivo::Encrypt(GetParam().plain, GetParam().key), GetParam().scrambled);
  EXPECT_EQ(kivo::Decrypt(GetParam().scrambled, GetParam().key), GetParam().plain);
}

// Worked by hand with multiplier 52845 and addend 22719:
// "AB", key 0x0100: o1 = 0x41 ^ 0x01 = 0x40; key = (256 + 64) * 52845 + 22719 = 16933119,
// mod 65536 = 0x60FF; o2 = 0x42 ^ 0x60 = 0x22.
// "A", key 0: the high byte is 0, so the byte is unchanged.
// "\xFF\x00", key 0xFF00: o1 = 0xFF ^ 0xFF = 0x00; key = (65280 + 0) * 52845 + 22719 = 3449744319,
// mod 65536 = 60351 = 0xEBBF; o2 = 0x00 ^ 0xEB = 0xEB.
INSTANTIATE_TEST_SUITE_P(EncryptIt, Scramble,
                         ::testing::Values(ScrambleRow{"TwoBytes", QByteArray("AB"), 0x0100, QByteArray("\x40\x22")},
                                           ScrambleRow{"ZeroKey", QByteArray("A"), 0, QByteArray("A")},
                                           ScrambleRow{"HighBytes", QByteArray("\xff\x00", 2), 0xFF00,
                                                       QByteArray("\x00\xeb", 2)},
                                           ScrambleRow{"Empty", QByteArray(), 1234, QByteArray()}),
                         RowName());

// Keys 1 and 2 both have a high byte of 0, so the first byte comes out the same and the difference
// starts at the second: after "m" the keys are 0x0B95 and 0xDA02. A text of one letter would make
// this test fail.
TEST(EncryptIt, DifferentKeysScrambleDifferently) {
  const QByteArray text("m3k8wqpb");
  EXPECT_NE(kivo::Encrypt(text, 1), kivo::Encrypt(text, 2));
  EXPECT_EQ(kivo::Encrypt(text, 1).size(), text.size());
}

TEST(EncryptIt, EveryByteValueRoundTrips) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  // The casts give the list a single element type, which the range-for needs to deduce it. 0 and
  // 0xFFFF are the ends of the key range.
  for (quint16 key : {quint16(0), quint16(1), kivo::kSettingsKey, quint16(0xFFFF)})
    EXPECT_EQ(kivo::Decrypt(kivo::Encrypt(all, key), key), all) << key;
}

// --- TrivialEncrypt ---

TEST(EncryptIt, TrivialEncryptIgnoresCaseAndStaysInRange) {
  // 'A' = 65: 65 * 37 = 2405, mod 251 = 146, plus 1 = 147. '1' = 49: 1813 mod 251 = 56, plus 1 = 57.
  EXPECT_EQ(kivo::TrivialEncrypt(QByteArray("a1")), QByteArray("\x93\x39"));
  EXPECT_EQ(kivo::TrivialEncrypt(QByteArray("Secret")), kivo::TrivialEncrypt(QByteArray("SECRET")));
  EXPECT_EQ(kivo::TrivialEncrypt(QStringLiteral("pass word")), kivo::TrivialEncrypt(QStringLiteral("PASS WORD")));
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  // The remainder is 0 to 250 and 1 is added, so the result is 1 to 251 and holds no zero byte,
  // even for input byte 0.
  for (char c : kivo::TrivialEncrypt(all)) {
    // Where char is signed, a byte such as 147 would read as -109 and fail the lower bound without
    // this cast.
    const int v = static_cast<unsigned char>(c);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, kivo::kLoginModulus);
  }
  // Only ASCII letters are folded: "é" and "É" stay different.
  EXPECT_NE(kivo::TrivialEncrypt(QStringLiteral(u"\u00e9")), kivo::TrivialEncrypt(QStringLiteral(u"\u00c9")));
}

// --- Hex forms ---

struct HexRow {
  const char *name;
  QString plain;
};
void PrintTo(const HexRow &row, std::ostream *os) { *os << row.name; }

class HexRoundTrip : public ::testing::TestWithParam<HexRow> {};

TEST_P(HexRoundTrip, DecryptFromHexGivesTheTextBack) {
  const QString hex = kivo::EncryptToHexString(GetParam().plain);
  // The star lets the empty string match too, which the Empty row needs.
  static const QRegularExpression upperHex(QStringLiteral("^([0-9A-F]{2})*$"));
  EXPECT_TRUE(upperHex.match(hex).hasMatch()) << hex.toStdString();
  // Starts as false, so the check below proves that a successful call sets it, for the empty
  // string as well.
  bool ok = false;
  EXPECT_EQ(kivo::DecryptFromHexString(hex, &ok), GetParam().plain);
  EXPECT_TRUE(ok);
}

// The BeyondCodePage row comes back intact only if characters that a Western 8-bit code page lacks
// are kept by some other form and not replaced.
INSTANTIATE_TEST_SUITE_P(Security, HexRoundTrip,
                         ::testing::Values(HexRow{"Empty", QString()}, HexRow{"Ascii", QStringLiteral("m3k8wqpb")},
                                           HexRow{"CodePage", QStringLiteral(u"p\u00e4ss\u20ac")},
                                           HexRow{"BeyondCodePage", QStringLiteral(u"\u5bc6\u7801\u0141")},
                                           HexRow{"Blanks", QStringLiteral(" a b ")}),
                         RowName());

TEST(Security, HexIsTwoUpperCaseDigitsPerScrambledByte) {
  EXPECT_EQ(kivo::EncryptToHexString(QString()), QString());
  // Five ASCII letters give exactly ten digits: one byte per letter, with no length or marker
  // added.
  EXPECT_EQ(kivo::EncryptToHexString(QStringLiteral("abcde")).size(), 10);
  EXPECT_EQ(kivo::EncryptToHexString(QStringLiteral("AB")),
            QString::fromLatin1(kivo::Encrypt(QByteArray("AB"), kivo::kSettingsKey).toHex().toUpper()));
  // Lower-case digits read as well; an odd last digit is ignored.
  const QString hex = kivo::EncryptToHexString(QStringLiteral("xy"));
  EXPECT_EQ(kivo::DecryptFromHexString(hex.toLower()), QStringLiteral("xy"));
  EXPECT_EQ(kivo::DecryptFromHexString(hex + u'F'), QStringLiteral("xy"));
}

TEST(Security, ANonHexPairIsReportedNotThrown) {
  // Starts as true, so the false below must come from the call. One bad pair voids the whole
  // result, though "22" alone would be readable.
  bool ok = true;
  EXPECT_EQ(kivo::DecryptFromHexString(QStringLiteral("4G22"), &ok), QString());
  EXPECT_FALSE(ok);
}

// --- E-mail settings ---

class EmailSettings : public SettingsEnv {
protected:
  void SetUp() override {
    // Has to come first: it creates the temporary folder and points KIVO_DEFAULTS_FILE at the path
    // written next.
    SettingsEnv::SetUp();
    writeFile(tmp.filePath(QStringLiteral("defaults.ini")),
              "[Email]\nServer=smtp.isp.example\nRelayServer=relay.example\nRelayUserID=vendaraemail\n"
              "RelayPassword=" +
                  kivo::EncryptToHexString(QStringLiteral("m3k8wqpb")).toLatin1() + "\n");
  }
  kivo::TIniSettingsEmail &email() { return kivo::kivoIni().Email(); }
};

TEST_F(EmailSettings, DefaultsAndPlainValuesRoundTrip) {
  EXPECT_EQ(email().Section(), QStringLiteral("Email"));
  EXPECT_EQ(email().GetUserID(), QStringLiteral("Default"));
  // Comes from the defaults file, since nothing has been set yet. After SetSmtpServer below, the
  // user's own value hides it.
  EXPECT_EQ(email().GetSmtpServer(), QStringLiteral("smtp.isp.example"));
  EXPECT_EQ(email().GetPassword(), QString());
  EXPECT_FALSE(email().GetLetVendaraHandle());
  ASSERT_TRUE(email().SetAddress(QStringLiteral("office@agency.example")));
  ASSERT_TRUE(email().SetReplyTo(QStringLiteral("replies@agency.example")));
  ASSERT_TRUE(email().SetSmtpServer(QStringLiteral("mail.agency.example")));
  ASSERT_TRUE(email().SetUserID(QStringLiteral("office")));
  EXPECT_EQ(email().GetAddress(), QStringLiteral("office@agency.example"));
  EXPECT_EQ(email().GetReplyTo(), QStringLiteral("replies@agency.example"));
  EXPECT_EQ(email().GetSmtpServer(), QStringLiteral("mail.agency.example"));
  EXPECT_EQ(email().GetUserID(), QStringLiteral("office"));
}

TEST_F(EmailSettings, PasswordIsStoredScrambledAndReadsBack) {
  ASSERT_TRUE(email().SetPassword(QStringLiteral(u"s\u00e9cret")));
  // The lower-case names find the value because section and key are matched without regard to
  // case. It is in the file only as long as no keyring takes the password.
  const QString stored = kivo::kivoIni().readString(QStringLiteral("email"), QStringLiteral("password"));
  EXPECT_EQ(stored, kivo::EncryptToHexString(QStringLiteral(u"s\u00e9cret")));
  // Looks for the ASCII tail alone, because the bytes of the accented letter depend on the file's
  // encoding.
  EXPECT_FALSE(readFile(kivo::KivoIniFileName()).contains("cret"));
  EXPECT_EQ(email().GetPassword(), QStringLiteral(u"s\u00e9cret"));
  // A damaged value reads as no password instead of failing the caller.
  ASSERT_TRUE(kivo::kivoIni().writeString(QStringLiteral("Email"), QStringLiteral("Password"), QStringLiteral("ZZ")));
  EXPECT_EQ(email().GetPassword(), QString());
}

TEST_F(EmailSettings, RelaySwitchUsesTheRelayAndSwitchingBackRestoresTheAccount) {
  ASSERT_TRUE(email().SetSmtpServer(QStringLiteral("mail.agency.example")));
  ASSERT_TRUE(email().SetUserID(QStringLiteral("office")));
  ASSERT_TRUE(email().SetPassword(QStringLiteral("own")));
  // The switch is stored as a value of its own and the account's settings stay untouched. The
  // _Handled getters choose between relay and account when they are read, which is why switching
  // back needs nothing restored.
  ASSERT_TRUE(email().SetLetVendaraHandle(true));
  EXPECT_EQ(kivo::kivoIni().readString(QStringLiteral("Email"), QStringLiteral("LetVendaraHandle")),
            QStringLiteral("1"));
  EXPECT_EQ(email().SmtpServer_Handled(), QStringLiteral("relay.example"));
  EXPECT_EQ(email().UserID_Handled(), QStringLiteral("vendaraemail"));
  EXPECT_EQ(email().Password_Handled(), QStringLiteral("m3k8wqpb"));
  ASSERT_TRUE(email().SetLetVendaraHandle(false));
  EXPECT_EQ(email().SmtpServer_Handled(), QStringLiteral("mail.agency.example"));
  EXPECT_EQ(email().UserID_Handled(), QStringLiteral("office"));
  EXPECT_EQ(email().Password_Handled(), QStringLiteral("own"));
}

// The fallback works key by key: the server now comes from the workstation's settings, while the
// user ID is still found in the defaults file.
TEST_F(EmailSettings, TheWorkstationCanOverrideTheRelay) {
  ASSERT_TRUE(email().SetLetVendaraHandle(true));
  ASSERT_TRUE(kivo::kivoIni().writeString(QStringLiteral("Email"), QStringLiteral("RelayServer"),
                                          QStringLiteral("relay2.example")));
  EXPECT_EQ(email().SmtpServer_Handled(), QStringLiteral("relay2.example"));
  EXPECT_EQ(email().UserID_Handled(), QStringLiteral("vendaraemail"));
}

// The shipped defaults file holds the relay's values, the password scrambled.
TEST_F(SettingsEnv, ShippedDefaultsHoldTheRelay) {
  // As the build places it: <build>/share/kivo/, beside <build>/tests/common/.
  const QString shipped =
      QDir::cleanPath(kivo::TKivoIni::GetProgramDir() + QStringLiteral("../../share/kivo/defaults.ini"));
  // The path is joined without a slash, so GetProgramDir has to end in one. Stopping here keeps a
  // missing file from showing up as several wrong values further down.
  ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
  set("KIVO_DEFAULTS_FILE", shipped);
  // Changing the environment variable is not enough; the settings object has to be reset to take
  // up the new defaults file, and the reference below is fetched only afterwards.
  kivo::resetKivoIni();
  kivo::TIniSettingsEmail &e = kivo::kivoIni().Email();
  EXPECT_EQ(e.RelayUserID(), QStringLiteral("vendaraemail"));
  EXPECT_EQ(e.RelayPassword(), QStringLiteral("m3k8wqpb"));
  // The two servers need only be present, so their addresses can change without touching this
  // test; the relay's user ID and password are compared exactly.
  EXPECT_FALSE(e.RelayServer().isEmpty());
  EXPECT_FALSE(e.GetSmtpServer().isEmpty());
  EXPECT_FALSE(readFile(shipped).contains("m3k8wqpb"));
}

}  // namespace
