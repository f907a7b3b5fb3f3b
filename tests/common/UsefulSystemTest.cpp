// The general helpers on version numbers, the debugger check and the connection state.
#include "RowPrinting.h"
#include "common/Useful.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace kivo;

namespace {

// The test seeds every output with -1, so a -1 here demands that the helper did not write that
// part. In BadThirdPartStops, "5.2.x.307" must deliver 5 and 2 and then stop, leaving release and
// build as they were.
struct VersionCase {
  const char *name;
  QString text;
  bool ok;
  int major, minor, release, build;  // -1: left unchanged
};

class BreakVersionStringTest : public testing::TestWithParam<VersionCase> {};

TEST_P(BreakVersionStringTest, ConvertsThePartsInOrder) {
  const VersionCase &c = GetParam();
  int major = -1, minor = -1, release = -1, build = -1;
  EXPECT_EQ(BreakVersionString(c.text, major, minor, release, build), c.ok);
  EXPECT_EQ(major, c.major);
  EXPECT_EQ(minor, c.minor);
  EXPECT_EQ(release, c.release);
  EXPECT_EQ(build, c.build);
}

// A false result does not mean that nothing was written: the parts converted before the bad one
// stay in the outputs. For "1.2.3.4.5" the caller gets 1, 2 and 3, but the fourth output keeps its
// old value.
INSTANTIATE_TEST_SUITE_P(Useful, BreakVersionStringTest,
                         testing::Values(VersionCase{"FourParts", "5.2.11.307", true, 5, 2, 11, 307},
                                         VersionCase{"BadThirdPartStops", "5.2.x.307", false, 5, 2, -1, -1},
                                         VersionCase{"OnlyThreeParts", "5.2.11", false, 5, 2, 11, -1},
                                         VersionCase{"FifthPartSpoilsTheFourth", "1.2.3.4.5", false, 1, 2, 3, -1},
                                         VersionCase{"Empty", "", false, -1, -1, -1, -1}),
                         [](const auto &row) { return std::string(row.param.name); });

// Sets the program's version for the scope.
class VersionScope {
public:
  // The old version is saved in the initialiser, before the body overwrites it. The version
  // belongs to the whole process, so the destructor has to put it back or later tests would read
  // this one's.
  explicit VersionScope(const QString &v) : old_(QCoreApplication::applicationVersion()) {
    QCoreApplication::setApplicationVersion(v);
  }
  ~VersionScope() { QCoreApplication::setApplicationVersion(old_); }

private:
  QString old_;
};

TEST(Useful, GetBuildInfoReadsTheProgramsVersion) {
  VersionScope v(QStringLiteral("3.1.4.15"));
  // Starting from 9, a value in none of the expected parts, shows that each output is really
  // written.
  quint16 major = 9, minor = 9, release = 9, build = 9;
  EXPECT_TRUE(GetBuildInfo(major, minor, release, build));
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(release, 4);
  EXPECT_EQ(build, 15);
  EXPECT_EQ(GetBuildInfoString(), QStringLiteral("3.1.4.15"));
  // Naming the running program's own path gives the same answer as giving no path, unlike the path
  // of another file in the next test.
  EXPECT_EQ(GetBuildInfoString(QCoreApplication::applicationFilePath()), QStringLiteral("3.1.4.15"));
}

TEST(Useful, GetBuildInfoOfAnotherFileIsNotAvailable) {
  VersionScope v(QStringLiteral("3.1.4.15"));
  quint16 major = 9, minor = 9, release = 9, build = 9;
  EXPECT_FALSE(GetBuildInfo(major, minor, release, build, QStringLiteral("/bin/sh")));
  // The parts are unsigned, so a sum of 0 proves that each is 0. The failed call therefore clears
  // the outputs, which would otherwise still add up to 36.
  EXPECT_EQ(major + minor + release + build, 0);
  EXPECT_EQ(GetBuildInfoString(QStringLiteral("/bin/sh")), QStringLiteral("0.0.0.0"));
}

TEST(Useful, GetBuildInfoPadsAShortVersionWithZeros) {
  VersionScope v(QStringLiteral("0.1"));
  EXPECT_EQ(GetBuildInfoString(), QStringLiteral("0.1.0.0"));
}

TEST(Useful, IsIDERunningIsFalseWithoutADebugger) {
  // The test runner starts us without a tracer.
  EXPECT_FALSE(IsIDERunning());
}

// The flags of the state are given by position in the rows below, with the connection itself
// first.
struct NetCase {
  const char *name;
  detail::NetworkState state;
  int type;
  const char *text;
};

class ConnectionTypeTest : public testing::TestWithParam<NetCase> {};

TEST_P(ConnectionTypeTest, RanksProxyThenLanThenModem) {
  EXPECT_EQ(detail::connectionType(GetParam().state), GetParam().type);
  // The text is looked up from the row's expected type, not from the computed one, so a wrong
  // ranking and a wrong name show up as separate failures.
  EXPECT_EQ(InternetConnectionString(GetParam().type), QString::fromLatin1(GetParam().text));
}

// The first row sets each flag but the connection and still expects 0, so the other flags count
// only when connected. The Lan row also sets the modem flag and must give 2, which fixes the order
// between those two.
INSTANTIATE_TEST_SUITE_P(Useful, ConnectionTypeTest,
                         testing::Values(NetCase{"NotConnected", {false, true, true, true}, 0, "None"},
                                         NetCase{"Proxy", {true, true, true, false}, 3, "Proxy"},
                                         NetCase{"Lan", {true, false, true, true}, 2, "Lan"},
                                         NetCase{"Modem", {true, false, false, true}, 1, "Modem"},
                                         NetCase{"ConnectedWithoutKind", {true, false, false, false}, 0, "None"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(Useful, InternetConnectionStringOutOfRangeIsNone) {
  EXPECT_EQ(InternetConnectionString(7), QStringLiteral("None"));
  EXPECT_EQ(InternetConnectionString(-1), QStringLiteral("None"));
}

TEST(Useful, ConfiguredProxyMakesTheConnectionAProxyOne) {
  // Without a connection the type is 0 whatever proxy is configured, so the last check could not
  // hold.
  if (!detail::currentNetworkState().connected)
    GTEST_SKIP() << "this machine reports no connection";
  // A null result means the variable was not set, which differs from set but empty. The restore
  // below keeps that difference, and it runs before the checks on the captured state.
  const QByteArray old = qgetenv("http_proxy");
  qputenv("http_proxy", "http://proxy.agency.invalid:3128");
  const detail::NetworkState s = detail::currentNetworkState();
  if (old.isNull())
    qunsetenv("http_proxy");
  else
    qputenv("http_proxy", old);
  EXPECT_TRUE(s.proxy);
  EXPECT_EQ(detail::connectionType(s), 3);
}

struct FsTypeCase {
  const char *name;
  const char *type;
  bool network;
};

class NetworkFileSystemTypeTest : public testing::TestWithParam<FsTypeCase> {};

TEST_P(NetworkFileSystemTypeTest, TellsSharesFromLocalFileSystems) {
  EXPECT_EQ(IsNetworkFileSystemType(QString::fromLatin1(GetParam().type)), GetParam().network);
}

// A FUSE type is judged by what follows the dot: "fuse.sshfs" is a share, "fuse.ntfs-3g" is not,
// and a bare "fuse" counts as local. "nfsd" guards against matching by prefix, and "NFS4" against
// comparing with regard to case.
INSTANTIATE_TEST_SUITE_P(
    Useful, NetworkFileSystemTypeTest,
    testing::Values(FsTypeCase{"Nfs", "nfs", true}, FsTypeCase{"Nfs4", "nfs4", true}, FsTypeCase{"Cifs", "cifs", true},
                    FsTypeCase{"Smb3", "smb3", true}, FsTypeCase{"SmbFs", "smbfs", true},
                    FsTypeCase{"Sshfs", "fuse.sshfs", true}, FsTypeCase{"GlusterOverFuse", "fuse.glusterfs", true},
                    FsTypeCase{"Ceph", "ceph", true}, FsTypeCase{"WebDav", "fuse.davfs2", true},
                    FsTypeCase{"UpperCase", "NFS4", true}, FsTypeCase{"Ext4", "ext4", false},
                    FsTypeCase{"Xfs", "xfs", false}, FsTypeCase{"Btrfs", "btrfs", false},
                    FsTypeCase{"Tmpfs", "tmpfs", false}, FsTypeCase{"Overlay", "overlay", false},
                    FsTypeCase{"NtfsDiskOverFuse", "fuseblk", false}, FsTypeCase{"LocalFuse", "fuse.ntfs-3g", false},
                    FsTypeCase{"BareFuse", "fuse", false}, FsTypeCase{"NfsPrefixIsNotEnough", "nfsd", false},
                    FsTypeCase{"Unknown", "", false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Useful, AFolderStillToBeMadeLiesOnItsParentsFileSystem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString here = FileSystemTypeOf(dir.path());
  EXPECT_FALSE(here.isEmpty());
  // None of the three nested folders exists, so the helper must climb to the nearest existing
  // parent to find a type.
  EXPECT_EQ(FileSystemTypeOf(dir.filePath(QStringLiteral("not/made/yet"))), here);
  EXPECT_EQ(IsOnNetworkShare(dir.path()), IsNetworkFileSystemType(here));
}

TEST(Useful, AWindowsShareNameIsANetworkShare) {
  EXPECT_TRUE(IsOnNetworkShare(QStringLiteral("\\\\office-server\\kivo\\data")));
}

}  // namespace

TEST(Useful, GetBuildInfoFallsBackToTheBuiltVersion) {
  // The braces matter: with round brackets this line would declare a function instead of creating
  // an object. An empty application version makes the helper use its fallback.
  VersionScope v{QString()};
  quint16 major, minor, release, build;
  EXPECT_TRUE(GetBuildInfo(major, minor, release, build));
  EXPECT_NE(GetBuildInfoString(), QStringLiteral("0.0.0.0"));
}
