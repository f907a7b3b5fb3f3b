// One Kivo per user and data folder: two starts at the same instant, leftovers of a crash, and
// the question KivoUtil asks.
#include "common/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Checks the claim that lets one copy run per data folder, using a fresh temporary folder for each
// test. SingleInstance::Claim() takes a local socket named after the folder, and IsKivoRunning()
// asks from outside whether a copy holds it. The race is tried with two real processes, the other
// cases within the test itself.
class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString folder() const { return dir.path() + "/data"; }
  QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, TwoStartsAtOnceMakeExactlyOnePrimaryWhichTheOtherRaises) {
  QProcess a, b;
  // The probes' error output goes to the test log, while standard output stays apart for the
  // comparison below.
  for (QProcess *p : {&a, &b})
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  a.start(QStringLiteral(KIVO_INSTANCE_PROBE), {folder()});
  // Started before either is waited for, so the two really compete.
  b.start(QStringLiteral(KIVO_INSTANCE_PROBE), {folder()});
  for (QProcess *p : {&a, &b}) {
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  const QString outA = QString::fromUtf8(a.readAllStandardOutput());
  const QString outB = QString::fromUtf8(b.readAllStandardOutput());
  // Either process may win, so the outputs are sorted by their first word. Two primaries would
  // still fail, as the second output would not begin with "secondary".
  const QString primary = outA.startsWith("primary") ? outA : outB;
  const QString secondary = outA.startsWith("primary") ? outB : outA;
  EXPECT_EQ(primary, "primary\nraised\n");
  // The second one ended only after the first one had acted on "raise".
  EXPECT_EQ(secondary, "secondary\nanswered\n");
}

TEST_F(SingleInstanceTest, LeftoverSocketOfACrashedCopyIsTakenOver) {
  const QString name = SingleInstance::ServerName(folder());
  {
    // A plain file under the socket's name acts as the leftover: the name is taken but nobody
    // answers.
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  SingleInstance instance(folder());
  EXPECT_TRUE(instance.Claim());
  EXPECT_TRUE(instance.IsPrimary());
  EXPECT_TRUE(IsKivoRunning(folder()));
}

TEST_F(SingleInstanceTest, RunningOnlyWhileTheFirstCopyLives) {
  EXPECT_FALSE(IsKivoRunning(folder()));
  {
    SingleInstance instance(folder());
    ASSERT_TRUE(instance.Claim());
    EXPECT_TRUE(IsKivoRunning(folder()));
    EXPECT_FALSE(IsKivoRunning(dir.path() + "/other"));
  }
  // Leaving the block destroyed the instance, which must give up the name.
  EXPECT_FALSE(IsKivoRunning(folder()));
}

TEST_F(SingleInstanceTest, NameIsShortAndFollowsTheCanonicalFolder) {
  // The folder must exist, since a path with ".." can only be resolved to its canonical form on
  // disk.
  QDir().mkpath(folder());
  const QString name = SingleInstance::ServerName(folder());
  EXPECT_EQ(SingleInstance::ServerName(folder() + "/../data/"), name);
  EXPECT_NE(SingleInstance::ServerName(dir.path() + "/other"), name);
  EXPECT_LT(name.size(), 100);  // a local socket's path must stay short
}

}  // namespace
