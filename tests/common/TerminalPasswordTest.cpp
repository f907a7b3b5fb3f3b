// `kivo --hash-password`: the printed hash opens the protected panel once it is in kivo.ini, in
// any case; an empty word or two different words print nothing.
#include "common/KivoINIFile.h"
#include "common/LoginSecrets.h"
#include "common/TerminalPassword.h"

#include "SettingsEnv.h"

#include <QStringList>

namespace {

class HashPasswordCommand : public kivo::test::SettingsEnv {
protected:
  void SetUp() override {
    SettingsEnv::SetUp();
    previous = kivo::setPasswordHashLimits(kivo::minimalPasswordHashLimits());
  }
  void TearDown() override {
    kivo::setPasswordHashLimits(previous);
    SettingsEnv::TearDown();
  }
  // Runs the command on the answers given; returns its exit code, with what it printed.
  int run(QStringList answers, bool confirm) {
    out.clear();
    err.clear();
    QTextStream o(&out), e(&err);
    prompts.clear();
    return kivo::RunHashPassword(
        [&](const char *prompt) {
          prompts << QString::fromLatin1(prompt);
          return answers.isEmpty() ? QString() : answers.takeFirst();
        },
        confirm, o, e);
  }
  kivo::PasswordHashLimits previous;
  QString out, err;
  QStringList prompts;
};

TEST_F(HashPasswordCommand, PrintedHashOpensThePanelInAnyCase) {
  ASSERT_EQ(run({QStringLiteral("Griffin"), QStringLiteral("Griffin")}, true), 0) << err.toStdString();
  EXPECT_EQ(prompts, QStringList({QStringLiteral("Password: "), QStringLiteral("Again: ")}));
  EXPECT_TRUE(err.isEmpty());
  const QString hash = out.trimmed();
  EXPECT_TRUE(out.endsWith(u'\n'));
  EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$"))) << hash.toStdString();
  EXPECT_FALSE(hash.contains(QLatin1String("riffin"), Qt::CaseInsensitive)) << "the word itself is not printed";

  ASSERT_TRUE(kivo::kivoIni().writeString(QStringLiteral("Security"), QStringLiteral("ProtectedMaintPassword"), hash));
  EXPECT_TRUE(kivo::IsProtectedMaintPassword(QStringLiteral("GRIFFIN")));
  EXPECT_TRUE(kivo::IsProtectedMaintPassword(QStringLiteral("griffin")));
  EXPECT_FALSE(kivo::IsProtectedMaintPassword(QStringLiteral("quillon")));
}

TEST_F(HashPasswordCommand, RefusesWithoutPrinting) {
  struct Case {
    const char *name;
    QStringList answers;
    bool confirm;
    const char *reason;
  };
  const Case cases[] = {
      {"empty", {QString()}, true, "No password"},
      {"blank when piped", {QString()}, false, "No password"},
      {"two that differ", {QStringLiteral("griffin"), QStringLiteral("griffon")}, true, "differ"},
      {"second missing", {QStringLiteral("griffin")}, true, "differ"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(run(c.answers, c.confirm), 1) << c.name;
    EXPECT_TRUE(out.isEmpty()) << c.name;
    EXPECT_TRUE(err.contains(QLatin1String(c.reason))) << c.name << ": " << err.toStdString();
  }
}

TEST_F(HashPasswordCommand, PipedInputIsReadOnce) {
  // Without a terminal there is no one to confirm: one line is the word.
  ASSERT_EQ(run({QStringLiteral("quillon")}, false), 0);
  EXPECT_EQ(prompts.size(), 1);
  EXPECT_TRUE(kivo::VerifyPasswordHash(out.trimmed(), QStringLiteral("quillon")));
}

}  // namespace
