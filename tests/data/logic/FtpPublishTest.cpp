// Uploading the publishing folder against a real FTP server on the loopback address: the first
// publish, skipping unchanged pictures, overwriting, the data file and archive by kind, the
// sub-folder, refused pictures with and without aborting, failed logins and closed ports, active
// mode, and the password kept out of every status line.
#include "LoopbackFtpServer.h"

#include "data/publishing/FtpPublish.h"
#include "data/publishing/PublishProfiles.h"
#include "db/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::LoopbackFtpServer;

namespace FtpPublishTest {

// Runs TFtpPublisher against a loopback server and judges each run by three things: what run()
// answers, which files reach the server's home folder, and which status lines were sent. The
// fixture fills a fresh local folder and starts the server before each test. A test then takes
// options from globe() or PublishOptionsFor, changes what it needs and calls publish(), which
// collects the lines of that one run. Parameterised fixtures derive from the same one to repeat a
// scenario with different rows. The masking tests need no server and call MaskFtpSecret directly.
void writeFile(const QString &file, const QByteArray &bytes) {
  QFile f(file);
  // ASSERT leaves only this helper, not the test that called it. It also needs a function
  // returning void, which is why the helper gives nothing back.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
  f.write(bytes);
}

QByteArray readFile(const QString &file) {
  QFile f(file);
  // The marker tells a file that never arrived from one that arrived empty, and it shows up in the
  // failure message.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// GoogleTest makes a new object for each test, so no test sees files, server state or lines left
// by another.
class FtpPublish : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(local.isValid());
    ASSERT_TRUE(server.start()) << server.problem().toStdString();
    // The slash at the end lets file names be appended directly, here and in the tests.
    folder = local.path() + u'/';
    // Three pictures of different sizes and a data file, as a GLOBE export leaves them.
    writeFile(folder + QStringLiteral("AB1.jpg"), QByteArray(1500, 'a'));
    // Each picture has its own size and fill byte, so a mix-up between files shows in the
    // comparison. The size also matters for skipping: a later test changes 2600 to 2601.
    writeFile(folder + QStringLiteral("AB1_2.jpg"), QByteArray(2600, 'b'));
    // The capital extension checks that pictures are recognised whatever the case of their ending.
    writeFile(folder + QStringLiteral("CD7.JPG"), QByteArray(70, 'c'));
    writeFile(folder + QStringLiteral("vendara.dat"), "line 1\r\nline 2\r\n");
    // Neither a picture nor the profile's data file, so it has to stay behind.
    writeFile(folder + QStringLiteral("notes.txt"), "not sent");
  }

  // Goes through PublishOptionsFor, so the profile's own rules apply as in a real run. Each call
  // gives a new copy that a test may change freely.
  FtpPublishOptions globe() const {
    TKivoIPO ipo;
    ipo.ProfileName = QStringLiteral("GLOBE");
    ipo.Host = server.hostAndPort();
    ipo.UserName = LoopbackFtpServer::writerName();
    ipo.Password = LoopbackFtpServer::writerPassword();
    FtpPublishOptions o = PublishOptionsFor(ipo, folder);
    // Short limits, so that a stalled connection fails the test instead of holding up the whole
    // run.
    o.connectTimeoutSeconds = 10;
    o.lowSpeedSeconds = 10;
    return o;
  }

  // Clears the lines first, so checks after a second publish see that run alone. The signal is
  // connected before run(), because lines are sent while it works and earlier ones would be lost.
  bool publish(const FtpPublishOptions &o) {
    lines.clear();
    TFtpPublisher pub(o);
    QObject::connect(&pub, &TFtpPublisher::status, [this](const QString &l) { lines << l; });
    return pub.run();
  }

  // The exact prefix matters. "Uploading AB1.jpg, 1500 bytes" announces a transfer, while
  // "Uploading: AB1.jpg" is expected only for a picture that got through.
  QStringList linesStarting(const QString &prefix) const {
    QStringList out;
    for (const QString &l : lines)
      if (l.startsWith(prefix))
        out << l;
    return out;
  }
  // Added to failed checks, so the message carries the whole conversation of the run.
  std::string dump() const { return lines.join(u'\n').toStdString(); }

  QTemporaryDir local;
  QString folder;
  LoopbackFtpServer server;
  QStringList lines;
};

TEST_F(FtpPublish, FirstPublishToAnEmptyFolderSendsEveryPictureThenTheDataFile) {
  ASSERT_TRUE(publish(globe())) << dump();
  for (const char *name : {"AB1.jpg", "AB1_2.jpg", "CD7.JPG", "vendara.dat"})
    EXPECT_EQ(readFile(server.home() + QLatin1String(name)), readFile(folder + QLatin1String(name))) << name;
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("notes.txt")));
  EXPECT_EQ(linesStarting(QStringLiteral("Uploading AB1.jpg, ")), QStringList{"Uploading AB1.jpg, 1500 bytes"});
  // Three pictures. The data file has a line of its own wording and does not count here.
  EXPECT_EQ(linesStarting(QStringLiteral("Uploading: ")).size(), 3);
  EXPECT_TRUE(lines.contains(QStringLiteral("User Name: agent")));
  EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"Finished", "You can now press close to exit"}));
  // The data file goes after the pictures.
  EXPECT_GT(lines.indexOf(QStringLiteral("Uploading Listings Datafile")),
            lines.indexOf(QStringLiteral("Uploading: CD7.JPG")));
}

TEST_F(FtpPublish, UnchangedPicturesAreSkippedAndOverwriteAllSendsThemAgain) {
  ASSERT_TRUE(publish(globe())) << dump();
  // One picture changes size on the way; one on the server differs only in the case of its name.
  writeFile(folder + QStringLiteral("AB1_2.jpg"), QByteArray(2601, 'B'));
  // Same size, but the server now lists the name in small letters. The run is still expected to
  // skip CD7.JPG, so names are matched without regard to case.
  ASSERT_TRUE(QFile::rename(server.home() + QStringLiteral("CD7.JPG"), server.home() + QStringLiteral("cd7.jpg")));
  writeFile(folder + QStringLiteral("vendara.dat"), "new data\r\n");

  ASSERT_TRUE(publish(globe())) << dump();
  EXPECT_EQ(linesStarting(QStringLiteral("Skipped   ")), (QStringList{"Skipped   AB1.jpg", "Skipped   CD7.JPG"}));
  // Going from 2600 to 2601 bytes is enough to have the picture sent again.
  EXPECT_EQ(linesStarting(QStringLiteral("Uploading: ")), QStringList{"Uploading: AB1_2.jpg"});
  EXPECT_EQ(readFile(server.home() + QStringLiteral("AB1_2.jpg")), QByteArray(2601, 'B'));
  EXPECT_EQ(readFile(server.home() + QStringLiteral("vendara.dat")), QByteArray("new data\r\n"));

  FtpPublishOptions all = globe();
  // Overrides the comparison: all three pictures go again, though the server already holds them at
  // the same sizes.
  all.forceUpload = true;
  ASSERT_TRUE(publish(all)) << dump();
  EXPECT_TRUE(linesStarting(QStringLiteral("Skipped")).isEmpty()) << dump();
  EXPECT_EQ(linesStarting(QStringLiteral("Uploading: ")).size(), 3);
}

TEST_F(FtpPublish, SubfolderIsUsedAndAFailedChangeStaysInTheLoginFolder) {
  // A blank and a second level in the path check that it is passed on whole.
  ASSERT_TRUE(QDir().mkpath(server.home() + QStringLiteral("web site/photos")));
  FtpPublishOptions o = globe();
  o.subdirectory = QStringLiteral("web site/photos");
  ASSERT_TRUE(publish(o)) << dump();
  EXPECT_TRUE(lines.contains(QStringLiteral("Changed to Subdirectory: web site/photos")));
  EXPECT_TRUE(QFile::exists(server.home() + QStringLiteral("web site/photos/AB1.jpg")));
  // Besides checking the target, this shows the login folder is still without AB1.jpg, so finding
  // it there after the next run proves the fallback.
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("AB1.jpg")));

  o.subdirectory = QStringLiteral("missing");
  // A sub-folder that cannot be entered is reported but is no error: the run answers true, and the
  // folder is not created on the server.
  EXPECT_TRUE(publish(o)) << dump();
  EXPECT_TRUE(lines.contains(QStringLiteral("Could not Change to Subdirectory: missing"))) << dump();
  EXPECT_TRUE(QFile::exists(server.home() + QStringLiteral("AB1.jpg")));
  EXPECT_FALSE(QDir(server.home() + QStringLiteral("missing")).exists());
}

struct LoginRow {
  const char *name;
  bool wrongPassword;  // else: a port nobody listens on
};

// libcurl is the module kivo_curl's, loaded by the first run: a program without it says so and
// sends nothing.
TEST_F(FtpPublish, WithoutTheTransfersModuleTheRunNamesItAndSendsNothing) {
  QTemporaryDir nowhere;
  // An empty folder becomes the only place to look for the module, so loading must fail.
  SetOnDemandModuleFolders({nowhere.path()});
  const bool published = publish(globe());
  // Put back before the checks and the second publish. The setting outlives the publisher, and
  // later runs would fail to find the module too.
  SetOnDemandModuleFolders({});
  EXPECT_FALSE(published);
  EXPECT_TRUE(lines.contains(QStringLiteral("The module kivo_curl is not installed."))) << dump();
  EXPECT_TRUE(lines.contains(QStringLiteral("Finished - There Were Errors!"))) << dump();
  EXPECT_TRUE(QDir(server.home()).entryList(QDir::Files).isEmpty());
  // Found again where the build puts it, the same run publishes.
  EXPECT_TRUE(publish(globe())) << dump();
  // The three pictures and the data file.
  EXPECT_EQ(QDir(server.home()).entryList(QDir::Files).size(), 4);
}

// FtpPublish is already a test class, so the row comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class FtpLoginFails : public FtpPublish, public ::testing::WithParamInterface<LoginRow> {};

TEST_P(FtpLoginFails, GivesCouldNotConnectAndFalse) {
  FtpPublishOptions o = globe();
  if (GetParam().wrongPassword) {
    o.password = QStringLiteral("Not-The-Password-1");
  } else {
    // Listening on port 0 lets the system pick a free port. Closing the listener then leaves a
    // port number that was just free and has nobody on it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Read while the listener is open, since a closed QTcpServer reports port 0.
    o.host = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
  }
  EXPECT_FALSE(publish(o));
  EXPECT_TRUE(lines.contains(QStringLiteral("Could not Connect!"))) << dump();
  EXPECT_TRUE(lines.contains(QStringLiteral("Finished - There Were Errors!"))) << dump();
  // The run has to stop at the login: no transfer is even announced.
  EXPECT_TRUE(linesStarting(QStringLiteral("Uploading")).isEmpty()) << dump();
  EXPECT_TRUE(QDir(server.home()).entryList(QDir::Files).isEmpty());
  // Covers the mistyped password in one row and the real one in the other, since both are what the
  // options held.
  for (const QString &l : lines)
    EXPECT_FALSE(l.contains(o.password)) << l.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ftp, FtpLoginFails,
                         ::testing::Values(LoginRow{"WrongPassword", true}, LoginRow{"ClosedPort", false}),
                         [](const auto &row) { return std::string(row.param.name); });

struct RefusedRow {
  const char *name;
  bool abortOnErrors;
};

class FtpRefusedPicture : public FtpPublish, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(FtpRefusedPicture, IsReportedAndEndsTheRunOnlyWhenAsked) {
  // Sorted by name the refused picture comes between the others.
  writeFile(folder + QStringLiteral("BB-refuse.jpg"), QByteArray(10, 'r'));
  // The server turns this name away. With a.jpg and z.jpg around it, it sorts after the first and
  // before the last whether or not case counts, so one picture is sent before the refusal and one
  // is left to come.
  ASSERT_TRUE(QFile::rename(folder + QStringLiteral("BB-refuse.jpg"), folder + QStringLiteral("refuse.jpg")));
  ASSERT_TRUE(QFile::rename(folder + QStringLiteral("AB1.jpg"), folder + QStringLiteral("a.jpg")));
  ASSERT_TRUE(QFile::rename(folder + QStringLiteral("CD7.JPG"), folder + QStringLiteral("z.jpg")));
  FtpPublishOptions o = globe();
  o.abortOnErrors = GetParam().abortOnErrors;
  // False in both rows: going on after a refusal does not make the run a success.
  EXPECT_FALSE(publish(o));
  EXPECT_TRUE(QFile::exists(server.home() + QStringLiteral("a.jpg")));
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("refuse.jpg")));
  // The server's own reply has to reach the status lines, not just a general error.
  EXPECT_FALSE(lines.filter(QStringLiteral("Refused by the test server")).isEmpty()) << dump();
  EXPECT_TRUE(lines.contains(QStringLiteral("Finished - There Were Errors!")));
  // Only what comes after the refusal depends on the option: z.jpg, and the data file that follows
  // the pictures.
  const bool goesOn = !GetParam().abortOnErrors;
  EXPECT_EQ(QFile::exists(server.home() + QStringLiteral("z.jpg")), goesOn) << dump();
  EXPECT_EQ(QFile::exists(server.home() + QStringLiteral("vendara.dat")), goesOn) << dump();
}

INSTANTIATE_TEST_SUITE_P(Ftp, FtpRefusedPicture,
                         ::testing::Values(RefusedRow{"GoesOn", false}, RefusedRow{"AbortOnErrors", true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(FtpPublish, AReadOnlyLoginFailsEveryUploadAndTheRunReportsIt) {
  FtpPublishOptions o = globe();
  o.userName = LoopbackFtpServer::readerName();
  o.password = LoopbackFtpServer::readerPassword();
  EXPECT_FALSE(publish(o));
  // No picture got through, so this wording must be missing even if transfers were tried.
  EXPECT_TRUE(linesStarting(QStringLiteral("Uploading: ")).isEmpty()) << dump();
  EXPECT_TRUE(QDir(server.home()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(lines.contains(QStringLiteral("Finished - There Were Errors!")));
}

struct ZipRow {
  const char *name;
  // Number of zip files put in the folder before the run. Only 1 is accepted; 0 and 2 stand for
  // the two ways to miss it.
  int archives;
};

class FtpArchiveCount : public FtpPublish, public ::testing::WithParamInterface<ZipRow> {};

TEST_P(FtpArchiveCount, ExactlyOneArchiveIsSentForTheKindsThatSendOne) {
  for (int i = 0; i < GetParam().archives; ++i)
    writeFile(folder + QStringLiteral("photos%1.zip").arg(i), "PK archive " + QByteArray::number(i));
  TKivoIPO ipo;
  ipo.ProfileName = QStringLiteral("TRADEME");
  ipo.Host = server.hostAndPort();
  ipo.UserName = LoopbackFtpServer::writerName();
  ipo.Password = LoopbackFtpServer::writerPassword();
  FtpPublishOptions o = PublishOptionsFor(ipo, folder);
  // These two checks pin down what the profile name decides: an archive, and no data file. If that
  // changed, the checks further down would no longer test the archive rule.
  ASSERT_TRUE(o.uploadArchive);
  ASSERT_TRUE(o.dataFile.isEmpty());
  const bool one = GetParam().archives == 1;
  EXPECT_EQ(publish(o), one) << dump();
  // The pictures are sent before the archive is looked for.
  EXPECT_TRUE(QFile::exists(server.home() + QStringLiteral("AB1.jpg")));
  // The file is in the local folder, so its absence on the server comes from the profile having no
  // data file.
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("vendara.dat")));
  EXPECT_EQ(lines.contains(QStringLiteral("Incorrect number of Zip Files - should only be one for photos")), !one);
  // With two archives neither is picked: photos0.zip exists locally but must not be sent.
  EXPECT_EQ(QFile::exists(server.home() + QStringLiteral("photos0.zip")), one);
}

INSTANTIATE_TEST_SUITE_P(Ftp, FtpArchiveCount, ::testing::Values(ZipRow{"None", 0}, ZipRow{"One", 1}, ZipRow{"Two", 2}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(FtpPublish, AllvaneConnectsInActiveModeAndOthersPassive) {
  TKivoIPO ipo;
  ipo.ProfileName = QStringLiteral("ALLVANE");
  // Only the options are checked for this profile. The transfers below use the GLOBE options with
  // passive switched off.
  EXPECT_FALSE(PublishOptionsFor(ipo, folder).passive);
  ipo.ProfileName = QStringLiteral("GLOBE");
  EXPECT_TRUE(PublishOptionsFor(ipo, folder).passive);

  FtpPublishOptions o = globe();
  o.passive = false;
  ASSERT_TRUE(publish(o)) << dump();
  // The client's commands appear among the status lines, which shows the mode really used. EPRT
  // and PORT take an argument, hence the blank in the pattern; EPSV and PASV stand alone, hence
  // the end mark.
  EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^(EPRT|PORT) "))).isEmpty()) << dump();
  EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^(EPSV|PASV)$"))).isEmpty()) << dump();
  // The bytes have to arrive whole over the connection the server opens back to the client.
  EXPECT_EQ(readFile(server.home() + QStringLiteral("AB1_2.jpg")), QByteArray(2600, 'b'));

  ASSERT_TRUE(publish(globe())) << dump();
  // The same folder again in the default mode, to show that the passive commands do appear when
  // expected.
  EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^(EPSV|PASV)$"))).isEmpty()) << dump();
}

TEST_F(FtpPublish, NoStatusLineHoldsThePassword) {
  ASSERT_TRUE(publish(globe())) << dump();
  // Makes sure the login command is among the lines at all. Without it, the loop below could pass
  // simply because the command was never reported.
  EXPECT_TRUE(lines.contains(QStringLiteral("PASS ****"))) << dump();
  for (const QString &l : lines)
    EXPECT_FALSE(l.contains(LoopbackFtpServer::writerPassword())) << l.toStdString();
}

TEST_F(FtpPublish, TheDataFileOfAnIlsProfileIsItsOwnAndMustBeABareName) {
  writeFile(folder + QStringLiteral("realenz.txt"), "ils rows");
  TKivoIPO ipo;
  ipo.ProfileName = QStringLiteral("REALENZ");
  ipo.DataFile = QStringLiteral("realenz.txt");
  ipo.Host = server.hostAndPort();
  ipo.UserName = LoopbackFtpServer::writerName();
  ipo.Password = LoopbackFtpServer::writerPassword();
  ASSERT_TRUE(publish(PublishOptionsFor(ipo, folder))) << dump();
  EXPECT_EQ(readFile(server.home() + QStringLiteral("realenz.txt")), QByteArray("ils rows"));
  // The usual data file is in the folder too, but the profile's own name takes its place instead
  // of adding to it.
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("vendara.dat")));

  // A path that leads out of the publishing folder must be refused by name, and the run answers
  // false.
  ipo.DataFile = QStringLiteral("../outside.txt");
  EXPECT_FALSE(publish(PublishOptionsFor(ipo, folder)));
  EXPECT_FALSE(lines.filter(QStringLiteral("cannot be the name of the data file")).isEmpty()) << dump();
}

TEST_F(FtpPublish, ALinkInTheFolderIsNotSent) {
  QTemporaryDir outside;
  writeFile(outside.path() + QStringLiteral("/private.jpg"), "secret picture");
  // The link ends in .jpg and would count as a picture by name. Being a link is what keeps it out,
  // so a file from outside the folder is not published.
  ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/private.jpg"), folder + QStringLiteral("linked.jpg")));
  ASSERT_TRUE(publish(globe())) << dump();
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("linked.jpg")));
}

struct MaskRow {
  const char *name;
  const char *line;
  const char *expected;
};

class FtpSecretMask : public ::testing::TestWithParam<MaskRow> {};

// Two rules work together: whatever follows the PASS command is hidden, and the password itself is
// hidden wherever else it turns up.
TEST_P(FtpSecretMask, HidesThePassword) {
  EXPECT_EQ(MaskFtpSecret(QString::fromLatin1(GetParam().line), QStringLiteral("hunter22")),
            QString::fromLatin1(GetParam().expected));
}

// "pass whatever" is masked though it is not the password, and comes out in capitals. PASS alone
// gains the stars too, so the line does not show whether anything followed. PASSPORT must stay as
// it is: the command counts only as a whole word.
INSTANTIATE_TEST_SUITE_P(Ftp, FtpSecretMask,
                         ::testing::Values(MaskRow{"PassCommand", "PASS hunter22", "PASS ****"},
                                           MaskRow{"PassLowerCase", "pass whatever", "PASS ****"},
                                           MaskRow{"PassAlone", "PASS", "PASS ****"},
                                           MaskRow{"Elsewhere", "error for hunter22 here", "error for **** here"},
                                           MaskRow{"PassportIsNotPass", "PASSPORT x", "PASSPORT x"},
                                           MaskRow{"Unrelated", "230 Login successful.", "230 Login successful."}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace FtpPublishTest

namespace FtpPublishTest {

TEST_F(FtpPublish, CancelStopsTheRunAndAnswersFalse) {
  // Big enough that the cancel lands during the first transfer's progress calls.
  writeFile(folder + QStringLiteral("AB1.jpg"), QByteArray(8 * 1024 * 1024, 'a'));
  // Made here instead of through publish(), because the handler needs the publisher itself to
  // cancel it.
  TFtpPublisher pub(globe());
  QStringList seen;
  QObject::connect(&pub, &TFtpPublisher::status, [&](const QString &l) {
    seen << l;
    // Without the colon this matches the line that announces the transfer, so cancel() is called
    // from inside run() before the picture is through.
    if (l.startsWith(QLatin1String("Uploading AB1.jpg")))
      pub.cancel();
  });
  EXPECT_FALSE(pub.run());
  EXPECT_TRUE(seen.contains(QStringLiteral("Cancelled by the user"))) << seen.join(u'\n').toStdString();
  // The wording for a picture that got through must not follow for the one that was cut off.
  EXPECT_FALSE(seen.contains(QStringLiteral("Uploading: AB1.jpg")));
  // Cancelling ends the whole run, not just the current transfer: neither the next picture nor the
  // data file is sent.
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("AB1_2.jpg")));
  EXPECT_FALSE(QFile::exists(server.home() + QStringLiteral("vendara.dat")));
  EXPECT_TRUE(seen.contains(QStringLiteral("Finished - There Were Errors!")));
}

}  // namespace FtpPublishTest
