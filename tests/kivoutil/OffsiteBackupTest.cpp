// The offsite backup's rules, its zip (plain, AES-256 and the older PKWARE encryption) and its
// transfers against a loopback FTP server started by the test.
#include "kivoutil/OffsiteBackup.h"

#include "LoopbackFtp.h"
#include "LoopbackFtpServer.h"
#include "RecordingProgress.h"
#include "SecretStoreStandIn.h"

#include "common/DataAliases.h"
#include "common/IniFile.h"
#include "common/SettingsSecrets.h"
#include "db/ModuleLoader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

// A failed ASSERT in here returns from this helper only: the test is marked failed but its caller
// runs on. The file is closed, and so flushed, when f goes out of scope, so the bytes can be read
// back by path as soon as the call returns.
void putFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A file that can't be opened reads as empty, just as an empty file does. Comparing with non-empty
// bytes therefore also proves the file is there, while absence has to be checked with
// QFile::exists.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(OffsiteBackupRules, ServerFolderNamesLoseSlashesQuotesAndControlCharacters) {
  // Each pair is the name given and the folder name expected. Spaces inside a name and the
  // ampersand stay. "./." becomes ".." once its slash is gone, so dots have to be judged after the
  // removal, or a name could still climb to the parent folder. An empty result means that no
  // usable name was left.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("A/B's Co"), QStringLiteral("ABs Co")},
      {QStringLiteral("Smith & Sons Realty"), QStringLiteral("Smith & Sons Realty")},
      {QStringLiteral("Line\r\nTwo"), QStringLiteral("LineTwo")},
      {QStringLiteral("Back\\slash"), QStringLiteral("Backslash")},
      {QStringLiteral(".."), QString()},
      {QStringLiteral("./."), QString()},
      {QStringLiteral("  "), QString()},
      {QString(), QString()},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(ServerFolderName(in), out) << in.toStdString();
}

TEST(OffsiteBackupRules, ZipNamesSortByTimeAndPruningKeepsTheNewestTen) {
  // Year, month, day, hour and minute run from the largest unit to the smallest, each padded to
  // two digits, so sorting the names as text sorts them by time: 9:07 gives "09-07", which stays
  // before "17-30".
  EXPECT_EQ(BackupZipName(QDateTime(QDate(2026, 12, 5), QTime(9, 7))), QStringLiteral("26-12-05_09-07.zip"));
  // Neither of these two is a finished backup, so they must not count towards the ten kept nor be
  // offered for deletion.
  QStringList names{QStringLiteral("readme.txt"), QStringLiteral("26-12-05_09-07.zip.part")};
  for (int day = 1; day <= 12; ++day)
    names << BackupZipName(QDateTime(QDate(2026, 11, day), QTime(17, 30)));
  // With the list turned round the newest comes first, which shows that pruning orders the names
  // itself. Twelve backups less the ten kept leaves the 1st and 2nd of November, returned oldest
  // first.
  std::reverse(names.begin(), names.end());
  EXPECT_EQ(BackupsToPrune(names),
            (QStringList{QStringLiteral("26-11-01_17-30.zip"), QStringLiteral("26-11-02_17-30.zip")}));
  // After the reversal the first ten names are the backups of the 12th down to the 3rd: exactly
  // ten, so nothing is over the limit.
  EXPECT_TRUE(BackupsToPrune(names.mid(0, 10)).isEmpty());
}

TEST(OffsiteBackupRules, AccountComesFromTheSettingsWithItsPasswordScrambled) {
  QTemporaryDir dir;
  IniFile ini(dir.filePath(QStringLiteral("kivo.ini")));
  // Settings with no backup section still give an account, but one that says it can't be used.
  EXPECT_FALSE(OffsiteAccountFor(QStringLiteral("Any Co"), ini).usable());
  ini.writeString(QStringLiteral("InternetBackup"), QStringLiteral("Server"), QStringLiteral("backup.example.net"));
  ini.writeString(QStringLiteral("InternetBackup"), QStringLiteral("User"), QStringLiteral("maker"));
  ini.writeString(QStringLiteral("InternetBackup"), QStringLiteral("ServerPassword"),
                  ScrambledSettingsPassword(QStringLiteral("abc123")));
  // The Customer keys describe a second account in the same section. It is chosen when the company
  // asked for matches CustomerCompany; another company, such as "Any Co", gets the general one.
  ini.writeString(QStringLiteral("InternetBackup"), QStringLiteral("CustomerCompany"), QStringLiteral("Big Realty"));
  ini.writeString(QStringLiteral("InternetBackup"), QStringLiteral("CustomerServer"),
                  QStringLiteral("ftp.big.example"));
  ini.writeString(QStringLiteral("InternetBackup"), QStringLiteral("CustomerUser"), QStringLiteral("big"));
  const OffsiteAccount maker = OffsiteAccountFor(QStringLiteral("Any Co"), ini);
  EXPECT_EQ(maker.host, QStringLiteral("backup.example.net"));
  EXPECT_EQ(maker.password, QStringLiteral("abc123"));
  // With no key for either, plain FTP stays off and no authority file is named, so the stricter
  // behaviour is the default.
  EXPECT_FALSE(maker.allowPlain);
  EXPECT_TRUE(maker.caFile.isEmpty());
  // Written after the first lookup, to show that a later lookup reads the settings afresh.
  ini.writeString(QStringLiteral("InternetBackup"), QStringLiteral("CAFile"), QStringLiteral("/etc/office/ca.pem"));
  EXPECT_EQ(OffsiteAccountFor(QStringLiteral("Any Co"), ini).caFile, QStringLiteral("/etc/office/ca.pem"));
  // The company is matched without regard to case: "BIG REALTY" finds the entry stored as "Big
  // Realty".
  EXPECT_EQ(OffsiteAccountFor(QStringLiteral("BIG REALTY"), ini).host, QStringLiteral("ftp.big.example"));
  EXPECT_FALSE(fileBytes(dir.filePath(QStringLiteral("kivo.ini"))).contains("abc123"));
}

// With a keyring the server's password leaves the file for it at the first read, whichever form
// the settings held it in.
TEST(OffsiteBackupRules, TheServerPasswordMovesFromTheSettingsIntoTheKeyring) {
  QTemporaryDir dir;
  IniFile ini(dir.filePath(QStringLiteral("kivo.ini")));
  // The keyring has to be in place before the first OffsiteAccountFor call, because that read is
  // what moves a password.
  test::ScopedKeyring keyring;
  const QString section = QStringLiteral("InternetBackup");
  ini.writeString(section, QStringLiteral("Server"), QStringLiteral("backup.example.net"));
  // One password is stored scrambled and the other as typed. The lookup has to tell the two forms
  // apart, since unscrambling a plain one would spoil it.
  ini.writeString(section, QStringLiteral("ServerPassword"), ScrambledSettingsPassword(QStringLiteral("abc123")));
  ini.writeString(section, QStringLiteral("CustomerCompany"), QStringLiteral("Big Realty"));
  ini.writeString(section, QStringLiteral("CustomerPassword"), QStringLiteral("typed-plain 4"));
  // These two lookups also do the moving that the checks below look for, so they must come first.
  // Each account's password is read here once from the settings.
  EXPECT_EQ(OffsiteAccountFor(QStringLiteral("Any Co"), ini).password, QStringLiteral("abc123"));
  EXPECT_EQ(OffsiteAccountFor(QStringLiteral("Big Realty"), ini).password, QStringLiteral("typed-plain 4"));
  EXPECT_FALSE(ini.valueExists(section, QStringLiteral("ServerPassword")));
  EXPECT_FALSE(ini.valueExists(section, QStringLiteral("CustomerPassword")));
  // The entry is found under a key made from the settings file, the section and the value's name,
  // and it holds the clear password, not the scrambled form.
  EXPECT_EQ(keyring->entries.value(SettingsSecretKey(ini, section, QStringLiteral("ServerPassword"))),
            QStringLiteral("abc123"));
  // The value is gone from the settings by now, so this second lookup can get the password only
  // from the keyring.
  EXPECT_EQ(OffsiteAccountFor(QStringLiteral("Any Co"), ini).password, QStringLiteral("abc123"));
}

TEST(OffsiteBackupZip, PlainAndAesRoundTripsAndAWrongPasswordFailsCleanly) {
  QTemporaryDir dir;
  putFile(dir.filePath(QStringLiteral("kivo.snapshot")), QByteArray(5000, 's'));
  putFile(dir.filePath(QStringLiteral("notes.mb")), "memo");
  const QStringList files{dir.filePath(QStringLiteral("kivo.snapshot")), dir.filePath(QStringLiteral("notes.mb"))};
  // An empty password makes a plain zip, any other an encrypted one. Both passes write the same
  // b.zip, so the second also shows that an existing zip is replaced.
  for (const QString &password : {QString(), QStringLiteral("Secret 9")}) {
    const QString zipPath = dir.filePath(QStringLiteral("b.zip"));
    QString error;
    ASSERT_TRUE(CreateBackupZip(files, zipPath, password, &error)) << error.toStdString();
    // The four bytes of notes.mb can be read as they are in the plain zip, so finding them there
    // and not in the second zip shows that the password really encrypts the contents.
    EXPECT_EQ(fileBytes(zipPath).contains("memo"), password.isEmpty());
    const QString out = dir.filePath(QStringLiteral("out"));
    // The folder is removed and made again, so that files left by the pass before can't satisfy
    // the checks below.
    QDir(out).removeRecursively();
    QDir().mkdir(out);
    ASSERT_TRUE(ExtractBackupZip(zipPath, out, password, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(out + QStringLiteral("/notes.mb")), "memo");
    EXPECT_EQ(fileBytes(out + QStringLiteral("/kivo.snapshot")), QByteArray(5000, 's'));
    if (!password.isEmpty()) {
      QDir(out).removeRecursively();
      QDir().mkdir(out);
      // Out is empty again at this point, so the check for notes.mb after the two refusals shows
      // that neither the wrong password nor the missing one wrote that file.
      EXPECT_FALSE(ExtractBackupZip(zipPath, out, QStringLiteral("wrong"), &error));
      EXPECT_TRUE(error.contains(QStringLiteral("password"))) << error.toStdString();
      EXPECT_FALSE(ExtractBackupZip(zipPath, out, QString(), &error));
      EXPECT_FALSE(QFile::exists(out + QStringLiteral("/notes.mb")));

      // A wrong password that passes the entry's short verifier fails only at the data's own
      // check, as damage does: with the right password and one byte of the encrypted data
      // changed, the message names both, and nothing of the entry is left.
      QByteArray bytes = fileBytes(zipPath);
      // These four bytes open a zip's local file header. The offsets below count from the start of
      // the file, so they hold only if the first entry begins at byte 0.
      ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
      // Zip headers store numbers with the low byte first: the bytes 13 and 0 give 13. Without the
      // cast to uchar, a byte of 0x80 or more would turn negative where char is signed and spoil
      // the sum.
      const auto le16 = [&](int at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
      // The fixed header is 30 bytes, with the name's length at 26 and the extra field's at 28.
      // "kivo.snapshot" has 13 characters, so with an extra field of, say, 11 bytes the data would
      // begin at 30 + 13 + 11 + 16 + 2 = 72.
      const int data = 30 + le16(26) + le16(28) + 16 + 2;  // header, name, extra, AES-256 salt, verifier
      ASSERT_LT(data, bytes.size());
      // An XOR with a value other than zero is certain to change the byte. Salt and verifier stay
      // as they were, so the right password still passes the short check, and the failure has to
      // come from the data itself.
      bytes[data] = char(bytes[data] ^ 0x5a);
      putFile(zipPath, bytes);
      EXPECT_FALSE(ExtractBackupZip(zipPath, out, password, &error));
      EXPECT_EQ(error, QStringLiteral("The password does not open this backup, or kivo.snapshot is damaged in it"));
      EXPECT_FALSE(QFile::exists(out + QStringLiteral("/kivo.snapshot")));
    }
  }
}

// An extraction reports the bytes written of all the backup holds, and a cancel stops it at the
// next block: the file under way is never written (an older copy of it stays as it was) and
// nothing is left half-written.
TEST(OffsiteBackupZip, ExtractionReportsItsBytesAndACancelLeavesNoFileHalfWritten) {
  QTemporaryDir dir;
  // The order and the sizes matter: the files end at 300000, 500000 and 600000 bytes, and the
  // cancel further down is placed by these marks. A different letter for each file would show
  // contents that got mixed up.
  const QList<std::pair<QString, QByteArray>> contents{{QStringLiteral("kivo.snapshot"), QByteArray(300000, 's')},
                                                       {QStringLiteral("notes.mb"), QByteArray(200000, 'n')},
                                                       {QStringLiteral("photos.mb"), QByteArray(100000, 'p')}};
  QStringList files;
  for (const auto &[name, bytes] : contents) {
    putFile(dir.filePath(name), bytes);
    files << dir.filePath(name);
  }
  const QString zipPath = dir.filePath(QStringLiteral("b.zip"));
  QString error;
  ASSERT_TRUE(CreateBackupZip(files, zipPath, QStringLiteral("Secret 9"), &error)) << error.toStdString();

  const QString whole = dir.filePath(QStringLiteral("whole"));
  ASSERT_TRUE(QDir().mkdir(whole));
  test::RecordingProgress all;
  ASSERT_TRUE(ExtractBackupZip(zipPath, whole, QStringLiteral("Secret 9"), &error, all)) << error.toStdString();
  // Three files can't give more than three reports if each is reported just once, so this needs
  // reports from within a file.
  ASSERT_GT(all.reports.size(), 3) << "the bytes are reported as they are written";
  EXPECT_EQ(all.reports.last(), qMakePair(qint64(600000), qint64(600000)));
  // Each report is compared with the one before it, hence the start at 1. The total must stay the
  // same and the bytes done may repeat but never fall.
  for (qsizetype i = 1; i < all.reports.size(); ++i) {
    EXPECT_EQ(all.reports[i].second, 600000);
    EXPECT_GE(all.reports[i].first, all.reports[i - 1].first);
  }
  for (const auto &[name, bytes] : contents)
    EXPECT_EQ(fileBytes(whole + u'/' + name), bytes) << name.toStdString();

  const QString stopped = dir.filePath(QStringLiteral("stopped"));
  ASSERT_TRUE(QDir().mkdir(stopped));
  // This copy lies where the file under way at the cancel would go. It can survive only if the new
  // contents don't touch the final name before they are whole.
  putFile(stopped + QStringLiteral("/notes.mb"), "the older copy");
  test::RecordingProgress cancelling(400000);  // half-way through notes.mb
  // At 400000 bytes kivo.snapshot is complete, notes.mb has 100000 of its 200000 bytes and
  // photos.mb has not begun. That is why the first file is expected whole, the second in its older
  // form and the third not at all.
  EXPECT_FALSE(ExtractBackupZip(zipPath, stopped, QStringLiteral("Secret 9"), &error, cancelling));
  EXPECT_EQ(error, QStringLiteral("The restore was cancelled"));
  EXPECT_EQ(fileBytes(stopped + QStringLiteral("/notes.mb")), "the older copy");
  EXPECT_EQ(fileBytes(stopped + QStringLiteral("/kivo.snapshot")), contents[0].second);
  // Hidden files are listed too, so that a temporary file left behind under a dotted name would
  // show up.
  EXPECT_EQ(QDir(stopped).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{QStringLiteral("kivo.snapshot"), QStringLiteral("notes.mb")}));
}

TEST(OffsiteBackupZip, OlderPkwareZipsRestoreAndNamesOutsideTheFolderAreRefused) {
  const QString zipProgram = QStandardPaths::findExecutable(QStringLiteral("zip"));
  if (zipProgram.isEmpty())
    GTEST_SKIP() << "zip is not installed";
  QTemporaryDir dir;
  putFile(dir.filePath(QStringLiteral("notes.mb")), "old memo");
  QProcess zip;
  // Run from inside the folder, zip stores the bare name notes.mb, and old.zip lands beside it.
  zip.setWorkingDirectory(dir.path());
  zip.start(zipProgram, {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pk"), QStringLiteral("old.zip"),
                         QStringLiteral("notes.mb")});
  // This says only that the program ended, not that it made a good zip; the extraction below would
  // show that.
  ASSERT_TRUE(zip.waitForFinished());
  const QString out = dir.filePath(QStringLiteral("out"));
  QDir().mkdir(out);
  QString error;
  ASSERT_TRUE(ExtractBackupZip(dir.filePath(QStringLiteral("old.zip")), out, QStringLiteral("pk"), &error))
      << error.toStdString();
  EXPECT_EQ(fileBytes(out + QStringLiteral("/notes.mb")), "old memo");
  // A stored name that climbs out of the folder.
  QDir().mkpath(dir.filePath(QStringLiteral("a/b")));
  // The source lies in a/, not in the top folder, so it can't be mistaken for an extracted file
  // when the top folder is checked at the end.
  putFile(dir.filePath(QStringLiteral("a/escape.txt")), "x");
  // From a/b the name ../escape.txt reaches the file in a/ and is stored with its leading dots,
  // while ../../bad.zip puts the archive in the top folder. Extracted into out, the same name
  // would climb to the top folder, which is where the last check looks.
  zip.setWorkingDirectory(dir.filePath(QStringLiteral("a/b")));
  zip.start(zipProgram, {QStringLiteral("-q"), QStringLiteral("../../bad.zip"), QStringLiteral("../escape.txt")});
  ASSERT_TRUE(zip.waitForFinished());
  EXPECT_FALSE(ExtractBackupZip(dir.filePath(QStringLiteral("bad.zip")), out, QString(), &error));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escape.txt"))));
}

TEST(OffsiteBackupFtp, FoldersAreMadeBackupsGoUpComeDownAndAreDeleted) {
  test::LoopbackFtp server;
  QTemporaryDir local;
  putFile(local.filePath(QStringLiteral("b.zip")), QByteArray(300000, 'z'));
  // The company makes the outer folder and the office the inner one. The slash has to go from the
  // company's name first, or "A/B's Co" would name two levels.
  OffsiteFtp ftp(server.account(), ServerFolderName(QStringLiteral("A/B's Co")), QStringLiteral("Head Office"));
  QStringList names;
  // Entering also makes the folders that are missing, so a first call on a bare server succeeds
  // with an empty list.
  ASSERT_TRUE(ftp.EnterAndList(names)) << ftp.LastError().toStdString();
  EXPECT_TRUE(names.isEmpty());
  EXPECT_TRUE(QDir(server.root.filePath(QStringLiteral("ABs Co/Head Office"))).exists());
  ASSERT_TRUE(ftp.Upload(local.filePath(QStringLiteral("b.zip")), QStringLiteral("26-12-15_10-00.zip")))
      << ftp.LastError().toStdString();
  ASSERT_TRUE(ftp.EnterAndList(names));
  EXPECT_EQ(names, QStringList{QStringLiteral("26-12-15_10-00.zip")});  // no ".part" left behind
  ASSERT_TRUE(ftp.Download(QStringLiteral("26-12-15_10-00.zip"), local.filePath(QStringLiteral("down.zip"))));
  EXPECT_EQ(fileBytes(local.filePath(QStringLiteral("down.zip"))), QByteArray(300000, 'z'));
  // After a transfer the counter still holds the size of the file it moved.
  EXPECT_EQ(ftp.total.load(), 300000);
  ASSERT_TRUE(ftp.Delete(QStringLiteral("26-12-15_10-00.zip"))) << ftp.LastError().toStdString();
  // The list still holds the deleted backup's name from the call before, so an empty result also
  // shows that listing replaces its contents and doesn't add to them.
  ASSERT_TRUE(ftp.EnterAndList(names));
  EXPECT_TRUE(names.isEmpty());
  // A wrong password fails with a message that does not carry it.
  OffsiteAccount wrong = server.account();
  wrong.password = QStringLiteral("not-the-one");
  // The folder already exists and the account differs only in its password, so the login is the
  // one thing left to fail.
  OffsiteFtp refused(wrong, QStringLiteral("ABs Co"), QStringLiteral("Head Office"));
  EXPECT_FALSE(refused.EnterAndList(names));
  EXPECT_FALSE(refused.LastError().isEmpty());
  EXPECT_FALSE(refused.LastError().contains(QStringLiteral("not-the-one")));
}

TEST(OffsiteBackupFtp, WithoutTheTransfersModuleEachTransferNamesItAndTouchesNothing) {
  test::LoopbackFtp server;
  QTemporaryDir local;
  putFile(local.filePath(QStringLiteral("b.zip")), QByteArray(1000, 'b'));
  putFile(local.filePath(QStringLiteral("kept.zip")), QByteArray("the copy already here"));
  QTemporaryDir nowhere;
  // An empty folder becomes the only place searched, so the module can't be found.
  SetOnDemandModuleFolders({nowhere.path()});
  // The search folders are shared by the whole program. If an ASSERT leaves the test early, the
  // guard puts the default back, or later tests would look in a folder that is gone.
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  OffsiteFtp ftp(server.account(), QStringLiteral("Any Co"), QStringLiteral("Head Office"));
  const QString missing = QStringLiteral(": The module kivo_curl is not installed.");
  // The list starts with a stale name because a failed listing has to empty it; otherwise a caller
  // could take old names for the server's backups.
  QStringList names{QStringLiteral("left from before")};
  EXPECT_FALSE(ftp.EnterAndList(names));
  EXPECT_EQ(ftp.LastError(), QStringLiteral("The backup folder could not be opened") + missing);
  EXPECT_TRUE(names.isEmpty());
  EXPECT_FALSE(ftp.Upload(local.filePath(QStringLiteral("b.zip")), QStringLiteral("26-12-15_10-00.zip")));
  EXPECT_EQ(ftp.LastError(), QStringLiteral("The backup could not be uploaded") + missing);
  // The target already exists. A download that fails this early must not have opened it for
  // writing, since that alone would lose the copy.
  EXPECT_FALSE(ftp.Download(QStringLiteral("26-12-15_10-00.zip"), local.filePath(QStringLiteral("kept.zip"))));
  EXPECT_EQ(ftp.LastError(), QStringLiteral("The backup could not be downloaded") + missing);
  EXPECT_EQ(fileBytes(local.filePath(QStringLiteral("kept.zip"))), QByteArray("the copy already here"));
  EXPECT_FALSE(ftp.Delete(QStringLiteral("26-12-15_10-00.zip")));
  EXPECT_EQ(ftp.LastError(), QStringLiteral("26-12-15_10-00.zip could not be deleted") + missing);
  EXPECT_FALSE(QDir(server.root.filePath(QStringLiteral("Any Co"))).exists());

  // Found again where the build puts it, the same transfers work.
  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  // The same ftp object is used again on purpose: an earlier failure to find the module must not
  // be remembered.
  ASSERT_TRUE(ftp.EnterAndList(names)) << ftp.LastError().toStdString();
  ASSERT_TRUE(ftp.Upload(local.filePath(QStringLiteral("b.zip")), QStringLiteral("26-12-15_10-00.zip")))
      << ftp.LastError().toStdString();
  EXPECT_EQ(fileBytes(server.root.filePath(QStringLiteral("Any Co/Head Office/26-12-15_10-00.zip"))),
            QByteArray(1000, 'b'));
}

TEST(OffsiteBackupFtp, OverTlsBackupsGoUpAndComeDownAndAnUntrustedCertificateIsRefused) {
  test::LoopbackFtps server;
  // The TLS server notes why it could not start, so a fault in the setup is reported here and not
  // as a failed transfer.
  ASSERT_TRUE(server.problem.isEmpty()) << server.problem.toStdString();
  QTemporaryDir local;
  putFile(local.filePath(QStringLiteral("b.zip")), QByteArray(200000, 't'));
  OffsiteFtp ftp(server.account(), QStringLiteral("Secure Co"), QStringLiteral("Head Office"));
  QStringList names;
  ASSERT_TRUE(ftp.EnterAndList(names)) << ftp.LastError().toStdString();
  EXPECT_TRUE(QDir(server.root.filePath(QStringLiteral("Secure Co/Head Office"))).exists());
  ASSERT_TRUE(ftp.Upload(local.filePath(QStringLiteral("b.zip")), QStringLiteral("26-12-15_12-00.zip")))
      << ftp.LastError().toStdString();
  EXPECT_EQ(fileBytes(server.root.filePath(QStringLiteral("Secure Co/Head Office/26-12-15_12-00.zip"))),
            QByteArray(200000, 't'));
  ASSERT_TRUE(ftp.Download(QStringLiteral("26-12-15_12-00.zip"), local.filePath(QStringLiteral("down.zip"))))
      << ftp.LastError().toStdString();
  EXPECT_EQ(fileBytes(local.filePath(QStringLiteral("down.zip"))), QByteArray(200000, 't'));
  ASSERT_TRUE(ftp.Delete(QStringLiteral("26-12-15_12-00.zip"))) << ftp.LastError().toStdString();
  ASSERT_TRUE(ftp.EnterAndList(names));
  EXPECT_TRUE(names.isEmpty());

  // The same server without its authority: the certificate is not taken on trust, nothing made.
  OffsiteAccount untrusted = server.account();
  // The account from the server brings the authority file that vouches for its certificate. This
  // one change is what turns the transfers that worked above into a refusal.
  untrusted.caFile.clear();
  OffsiteFtp refused(untrusted, QStringLiteral("Other Co"), QStringLiteral("office"));
  // "Other Co" has not been used before, so its missing folder proves that the refusal came before
  // anything was made on the server.
  EXPECT_FALSE(refused.EnterAndList(names));
  EXPECT_FALSE(refused.LastError().isEmpty());
  EXPECT_FALSE(QDir(server.root.filePath(QStringLiteral("Other Co"))).exists());
  // Nor does allowing plain FTP let an untrusted certificate through.
  untrusted.allowPlain = true;
  OffsiteFtp stillRefused(untrusted, QStringLiteral("Other Co"), QStringLiteral("office"));
  EXPECT_FALSE(stillRefused.EnterAndList(names));
  EXPECT_FALSE(QDir(server.root.filePath(QStringLiteral("Other Co"))).exists());
}

TEST(OffsiteBackupFtp, AServerWithoutTlsIsRefusedUnlessPlainFtpIsAllowed) {
  test::LoopbackFtp server;
  OffsiteAccount account = server.account();
  // The loopback server's account works unchanged in the other tests; turning off this one flag is
  // what makes the login fail.
  account.allowPlain = false;
  OffsiteFtp ftp(account, QStringLiteral("Co"), QStringLiteral("office"));
  QStringList names;
  EXPECT_FALSE(ftp.EnterAndList(names));
  // The refusal has to come before any folder is made, not just before a backup is sent.
  EXPECT_FALSE(QDir(server.root.filePath(QStringLiteral("Co"))).exists());
}

// Cancels once a transfer has reported some of its bytes.
class OffsiteCancelOnBytes : public ProgressState {
public:
  // The base class records the numbers first, so snapshot() later shows the count at which the
  // cancel came. Both numbers must be above zero: 0 of 3145732 lets the work go on, 65536 of
  // 3145732 cancels it. Reports that still come afterwards just cancel again.
  void report(qint64 done, qint64 total, const QString &text = QString()) override {
    ProgressState::report(done, total, text);
    ++reports;
    if (done > 0 && total > 0)
      cancel();
  }
  int reports = 0;
};

// Keeps the texts of a zip's reports as they come.
class OffsiteZipTexts : public ProgressState {
public:
  // Reports that carry only bytes have no text and are passed over, so the list shows when a name
  // was announced and not how often bytes were counted.
  void report(qint64 done, qint64 total, const QString &text = QString()) override {
    if (!text.isEmpty())
      texts << text;
    ProgressState::report(done, total, text);
  }
  // In order of arrival with repeats kept, so a file announced twice would show.
  QStringList texts;
};

TEST(OffsiteBackupZip, EachFileIsNamedAsItsTurnComesAndACancelLeavesNoZip) {
  QTemporaryDir dir;
  // The small file after the large one: its turn comes only once the large one is in.
  putFile(dir.filePath(QStringLiteral("kivo.snapshot")), QByteArray(3 * 1024 * 1024, 's'));
  putFile(dir.filePath(QStringLiteral("notes.mb")), "memo");
  const QStringList files{dir.filePath(QStringLiteral("kivo.snapshot")), dir.filePath(QStringLiteral("notes.mb"))};
  const QString zipPath = dir.filePath(QStringLiteral("b.zip"));
  for (const QString &password : {QString(), QStringLiteral("Secret 9")}) {
    // A new recorder for each pass, or the second pass would find the first one's texts still in
    // the list.
    OffsiteZipTexts heard;
    QString error;
    ASSERT_TRUE(CreateBackupZip(files, zipPath, password, &error, heard)) << error.toStdString();
    EXPECT_EQ(heard.texts,
              (QStringList{QStringLiteral("Compressing: kivo.snapshot"), QStringLiteral("Compressing: notes.mb")}));
    // The count is of the files' own bytes, 3145728 + 4 = 3145732, not of the zip's size, so it is
    // the same with and without a password.
    EXPECT_EQ(heard.snapshot().done, 3 * 1024 * 1024 + 4);
    EXPECT_EQ(heard.snapshot().total, 3 * 1024 * 1024 + 4);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir(out).removeRecursively();
    QDir().mkdir(out);
    ASSERT_TRUE(ExtractBackupZip(zipPath, out, password, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(out + QStringLiteral("/notes.mb")), "memo");
    EXPECT_EQ(fileBytes(out + QStringLiteral("/kivo.snapshot")).size(), 3 * 1024 * 1024);
  }
  // Stopped once the first bytes are in: false, and no zip, not even an older one of that name.
  OffsiteCancelOnBytes cancelling;
  QString error;
  // The loop's last pass left a complete zip at this path, so the cancelled run has an older one
  // to remove.
  EXPECT_FALSE(CreateBackupZip(files, zipPath, QString(), &error, cancelling));
  EXPECT_TRUE(cancelling.cancelled());
  // Being below the total shows that the cancel took effect part-way and not after the last byte.
  EXPECT_LT(cancelling.snapshot().done, 3 * 1024 * 1024 + 4);
  EXPECT_FALSE(QFile::exists(zipPath));
  // Only files are listed, so the out folder doesn't count. A partial zip under another name would
  // appear here as a third file.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
            (QStringList{QStringLiteral("kivo.snapshot"), QStringLiteral("notes.mb")}));
}

TEST(OffsiteBackupFtp, ATransferReportsItsBytesAndACancelLeavesNoBackupUnderItsName) {
  test::LoopbackFtp server;
  QTemporaryDir local;
  QByteArray big(16 * 1024 * 1024, '\0');
  // One byte in every 4096 is set, so neighbouring blocks differ. The value wraps after 256
  // blocks: 4096 gives 1, and 1048576 gives 256, which is stored as 0.
  for (qsizetype i = 0; i < big.size(); i += 4096)
    big[i] = char(i / 4096);
  putFile(local.filePath(QStringLiteral("big.zip")), big);
  OffsiteFtp ftp(server.account(), QStringLiteral("Co"), QStringLiteral("office"));
  QStringList names;
  ASSERT_TRUE(ftp.EnterAndList(names));

  ProgressState heard;
  // The transfer reports through a plain pointer, so the object has to live as long as a transfer
  // may use it. It is set before each upload and can be exchanged between two of them.
  ftp.progress = &heard;
  ASSERT_TRUE(ftp.Upload(local.filePath(QStringLiteral("big.zip")), QStringLiteral("26-12-15_09-00.zip")))
      << ftp.LastError().toStdString();
  EXPECT_EQ(heard.snapshot().done, big.size());
  EXPECT_EQ(heard.snapshot().total, big.size());

  OffsiteCancelOnBytes cancelling;
  ftp.progress = &cancelling;
  EXPECT_FALSE(ftp.Upload(local.filePath(QStringLiteral("big.zip")), QStringLiteral("26-12-15_10-00.zip")));
  // The listing below should run without the cancelled progress. Locals are also destroyed in
  // reverse order, so cancelling goes before ftp, which would be left holding a dead pointer.
  ftp.progress = nullptr;
  EXPECT_TRUE(cancelling.cancelled());
  // The ending tells a stop the user asked for from a real failure.
  EXPECT_TRUE(ftp.LastError().endsWith(QStringLiteral(": cancelled"))) << ftp.LastError().toStdString();
  EXPECT_LT(cancelling.snapshot().done, big.size());
  EXPECT_FALSE(QFile::exists(server.root.filePath(QStringLiteral("Co/office/26-12-15_10-00.zip"))));
  // Nor half of it under another name: the server keeps only the backup that went up whole.
  EXPECT_FALSE(QFile::exists(server.root.filePath(QStringLiteral("Co/office/26-12-15_10-00.zip.part"))));
  ASSERT_TRUE(ftp.EnterAndList(names));
  EXPECT_EQ(names, QStringList{QStringLiteral("26-12-15_09-00.zip")});
}

TEST(OffsiteBackupFtp, ACopyTheServerKeptShortIsSentAgainOnceAndNeverNamedABackup) {
  test::LoopbackFtpServer server;
  ASSERT_TRUE(server.start()) << server.problem().toStdString();
  kivoutil::OffsiteAccount account;
  account.host = QStringLiteral("127.0.0.1");
  account.port = server.port();
  account.user = test::LoopbackFtpServer::writerName();
  account.password = test::LoopbackFtpServer::writerPassword();
  // The account is put together by hand here, and this server is spoken to without TLS, so plain
  // FTP has to be allowed for the login to succeed.
  account.allowPlain = true;
  QTemporaryDir local;
  const QByteArray bytes(300000, 'b');
  putFile(local.filePath(QStringLiteral("b.zip")), bytes);
  // No EnterAndList comes before the first upload in this test, so Upload has to reach its folder
  // by itself.
  OffsiteFtp ftp(account, QStringLiteral("Co"), QStringLiteral("office"));
  // File names are appended directly, so the slash at the end is needed.
  const QString folder = server.home() + QStringLiteral("Co/office/");
  // Cut the first time only: the second sending is whole and takes the name.
  ASSERT_TRUE(ftp.Upload(local.filePath(QStringLiteral("b.zip")), QStringLiteral("short-26-12-15_08-00.zip")))
      << ftp.LastError().toStdString();
  EXPECT_EQ(fileBytes(folder + QStringLiteral("short-26-12-15_08-00.zip")), bytes);
  // Cut every time: the upload fails saying so, and nothing stays under either name.
  EXPECT_FALSE(ftp.Upload(local.filePath(QStringLiteral("b.zip")), QStringLiteral("shortalways-26-12-15_09-00.zip")));
  // Half of the 300000 bytes were kept, and the message gives both numbers. An upload is judged by
  // what the server holds afterwards, not just by whether the sending went through.
  EXPECT_EQ(ftp.LastError(),
            QStringLiteral("The backup could not be uploaded: the server kept 150000 of its 300000 bytes"));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("shortalways-26-12-15_09-00.zip")));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("shortalways-26-12-15_09-00.zip.part")));
  QStringList names;
  ASSERT_TRUE(ftp.EnterAndList(names));
  EXPECT_EQ(names, QStringList{QStringLiteral("short-26-12-15_08-00.zip")});
}

TEST(OffsiteBackupFtp, AServerStoppedMidUploadLeavesNoBackupUnderItsName) {
  test::LoopbackFtp server;
  QTemporaryDir local;
  // Large enough that the upload is still under way when the server goes.
  QByteArray big(64 * 1024 * 1024, '\0');
  for (qsizetype i = 0; i < big.size(); i += 4096)
    big[i] = char(i / 4096);
  putFile(local.filePath(QStringLiteral("big.zip")), big);
  OffsiteFtp ftp(server.account(), QStringLiteral("Co"), QStringLiteral("office"));
  QStringList names;
  ASSERT_TRUE(ftp.EnterAndList(names));
  // Starts as true, so that the check at the end can pass only if Upload itself returned false.
  bool ok = true;
  std::thread upload(
      [&] { ok = ftp.Upload(local.filePath(QStringLiteral("big.zip")), QStringLiteral("26-12-15_11-00.zip")); });
  // The upload runs on its own thread and its counters are atomic, so they can be polled from
  // here. Either one leaving zero shows that the transfer has begun, and only then is the server
  // stopped.
  while (ftp.done.load() == 0 && ftp.total.load() == 0)
    QThread::msleep(1);
  server.server.kill();
  // The result and the error text are written on the upload's thread. Joining it first makes them
  // complete and lets them be read without a lock.
  upload.join();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(ftp.LastError().isEmpty());
  // Only the final name is checked. With the server gone no delete can reach it, so nothing is
  // claimed here about a partly sent file under another name.
  EXPECT_FALSE(QFile::exists(server.root.filePath(QStringLiteral("Co/office/26-12-15_11-00.zip"))));
}
