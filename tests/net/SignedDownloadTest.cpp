// The update downloads: files streamed from a loopback server (whole, failed, cut short or
// cancelled, never a partial file), Last-Modified dates, and minisign signatures made by Debian's
// minisign checked before anything is trusted.
#include "net/HttpFetch.h"
#include "net/SignedDownload.h"

#include "MinisignKeys.h"
#include "RowPrinting.h"
#include "TinyHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace kivo;

namespace {

using test::TinyHttpServer;

// A file that cannot be opened reads as an empty array, so comparing it with a non-empty body also
// fails when the file is missing.
QByteArray readAllOf(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and write took every byte. The QFile closes as it leaves scope,
// so the data is flushed before the caller uses the file. WriteOnly replaces earlier content but
// creates no folders, so the parent folder must already exist.
bool writeFile(const QString &file, const QByteArray &bytes) {
  QFile f(file);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class HttpFetchTest : public testing::Test {
protected:
  // Members are destroyed in reverse order: the fetcher goes first, then the server, and the
  // temporary folder is removed last, when neither can still be using it.
  QTemporaryDir dir;
  TinyHttpServer http;
  THttpFetch fetch;
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    fetch.SetTransferTimeout(10000);
  }
  // SetUp does not create "sub", so Download has to make the folder itself unless a test has made
  // it first.
  QString target() const { return dir.filePath(QStringLiteral("sub/VendaraUpdate.exe")); }
  // Only the target's folder, holding nothing when a download failed (no temporary file either).
  QStringList leftInFolder() const {
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed. A
    // folder that was never created also gives an empty list.
    return QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden);
  }
};

TEST_F(HttpFetchTest, DownloadWritesTheWholeBodyIntoANewFolder) {
  const QByteArray body(300000, 'u');
  http.routes["/u.exe"] = {200, body, {}};
  // Neither starting value can be the size of a body, so a signal that is never emitted fails the
  // checks below.
  qint64 announced = -2, last = -1;
  // The lambdas write to locals of this test by reference while fetch outlives them, so no
  // download may still be running when the test body ends.
  QObject::connect(&fetch, &THttpFetch::started, [&](qint64 total) { announced = total; });
  QObject::connect(&fetch, &THttpFetch::progress, [&](qint64 received, qint64) { last = received; });
  QString error;
  ASSERT_TRUE(fetch.Download(http.url(QStringLiteral("/u.exe")), target(), error)) << error.toStdString();
  EXPECT_EQ(readAllOf(target()), body);
  EXPECT_EQ(announced, body.size());
  EXPECT_EQ(last, body.size());
  EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("VendaraUpdate.exe")});
}

// A reply that must make the download fail, with a fragment its error text must contain in either
// case. An empty fragment matches any text, so such a row checks only the failure and the files.
struct FailedDownloadRow {
  const char *name;
  TinyHttpServer::Reply reply;
  const char *errorHas;
};

// The parameter comes through WithParamInterface because HttpFetchTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class FailedDownload : public HttpFetchTest, public testing::WithParamInterface<FailedDownloadRow> {};

// An earlier file of the name stays as it was; nothing else is left.
TEST_P(FailedDownload, LeavesNoFileAndKeepsTheEarlierOne) {
  const FailedDownloadRow &r = GetParam();
  http.routes["/u.exe"] = r.reply;
  // The folder is needed before the earlier file can be written into it.
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
  ASSERT_TRUE(writeFile(target(), "earlier"));
  QString error;
  EXPECT_FALSE(fetch.Download(http.url(QStringLiteral("/u.exe")), target(), error));
  EXPECT_TRUE(error.contains(QLatin1String(r.errorHas), Qt::CaseInsensitive)) << error.toStdString();
  EXPECT_EQ(readAllOf(target()), QByteArray("earlier"));
  // The list must hold exactly this one name, so a leftover temporary file would show up as a
  // second entry.
  EXPECT_EQ(leftInFolder(), QStringList{QStringLiteral("VendaraUpdate.exe")});
}

// The first two rows fail by their status. CutShort answers 200 with a 1000-byte body, so its
// failure has to come from the transfer itself, and its empty fragment leaves the wording open.
INSTANTIATE_TEST_SUITE_P(HttpFetch, FailedDownload,
                         testing::Values(FailedDownloadRow{"NotFound", {404, "<html>gone</html>", {}}, "404"},
                                         FailedDownloadRow{"ServerError", {500, "oops", {}}, "500"},
                                         FailedDownloadRow{"CutShort", {200, QByteArray(1000, 'c'), {}, 5000}, ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// Download blocks, so the cancel has to come from inside it, through the progress signal. Waiting
// for more than 5000 bytes means that part of the body has already arrived. Later progress signals
// may call Cancel again, which must do no harm.
TEST_F(HttpFetchTest, CancelInTheMiddleLeavesNoFile) {
  QObject::connect(&fetch, &THttpFetch::progress, [this](qint64 received, qint64) {
    if (received > 5000)
      fetch.Cancel();
  });
  QString error;
  EXPECT_FALSE(fetch.Download(http.url(QStringLiteral("/slow")), target(), error));
  EXPECT_EQ(error, QStringLiteral("Operation cancelled"));
  EXPECT_TRUE(fetch.IsCancelled());
  EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(u',').toStdString();
}

TEST_F(HttpFetchTest, GetTextAndRefusedAddresses) {
  http.routes["/VendaraVersion.txt"] = {200, "3.1.10.0\r\n", {}};
  QByteArray body;
  QString error;
  ASSERT_TRUE(fetch.GetText(http.url(QStringLiteral("/VendaraVersion.txt")), body, error));
  EXPECT_EQ(body, QByteArray("3.1.10.0\r\n"));
  // body still holds the version text from the call before, so the empty check below proves that a
  // failed GetText clears it.
  EXPECT_FALSE(fetch.GetText(http.url(QStringLiteral("/missing")), body, error));
  EXPECT_TRUE(body.isEmpty());
  // Two other schemes and an empty address must all be refused with the same wording, and the
  // check after the loop shows that none of them created the target.
  for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://host/x"), QString()}) {
    EXPECT_FALSE(fetch.Download(url, target(), error)) << url.toStdString();
    EXPECT_TRUE(error.startsWith(QLatin1String("Only http and https"))) << error.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(HttpFetchTest, LastModifiedComesFromAHeadRequest) {
  // The third field is raw header text, so it carries its own line ending.
  http.routes["/Vendra.chm"] = {200, "chm", "Last-Modified: Wed, 21 Oct 2026 07:28:00 GMT\r\n"};
  http.routes["/undated"] = {200, "x", {}};
  QDateTime modified;
  QString error;
  ASSERT_TRUE(fetch.LastModified(http.url(QStringLiteral("/Vendra.chm")), modified, error)) << error.toStdString();
  // The header's 07:28 GMT must come back as 07:28 UTC on the same day, whatever time zone the
  // machine is set to.
  EXPECT_EQ(modified.toUTC(), QDateTime(QDate(2026, 10, 21), QTime(7, 28), Qt::UTC));
  // A reply of 200 without the header is a failure as well, not an empty date reported as success.
  EXPECT_FALSE(fetch.LastModified(http.url(QStringLiteral("/undated")), modified, error));
  EXPECT_FALSE(fetch.LastModified(http.url(QStringLiteral("/missing")), modified, error));
  EXPECT_TRUE(error.contains(QLatin1String("404"))) << error.toStdString();
}

// --- Signatures ---

enum class SigKind { Good, Legacy, Tampered, WrongKey, Missing, NoKey, DamagedSignature, CommentChanged };

// The kind decides what the test does to the file, signature or key; problemHas is the fragment
// expected in the answer.
struct SignatureRow {
  const char *name;
  SigKind kind;
  const char *problemHas;  // "" for a good signature
};

class SignatureCheck : public testing::TestWithParam<SignatureRow> {
protected:
  // Both key pairs are made once and shared by all rows. The rows only sign with them or read the
  // public key, so they do not depend on each other's order.
  static void SetUpTestSuite() {
    maker = new test::MinisignKeys;
    other = new test::MinisignKeys;
  }
  static void TearDownTestSuite() {
    delete maker;
    delete other;
  }
  static test::MinisignKeys *maker;
  // A second key pair, whose well-formed signature must be rejected when checked against the
  // maker's public key.
  static test::MinisignKeys *other;
};
test::MinisignKeys *SignatureCheck::maker = nullptr;
test::MinisignKeys *SignatureCheck::other = nullptr;

// The signature is always made over the untouched update, and each row then spoils at most one
// thing, so a problem can be traced to a single cause.
TEST_P(SignatureCheck, OnlyTheMakersUntouchedFileVerifies) {
  const SignatureRow &r = GetParam();
  ASSERT_TRUE(maker->isValid() && other->isValid()) << "minisign is needed to make the test keys";
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("VendaraUpdate.exe"));
  const QByteArray update = "#!/bin/sh\necho installing\n";
  // The tampered file has one line more than the bytes that are signed below.
  ASSERT_TRUE(writeFile(file, r.kind == SigKind::Tampered ? update + "rm -rf ~\n" : update));
  QByteArray signature = (r.kind == SigKind::WrongKey ? other : maker)->sign(update, r.kind == SigKind::Legacy);
  ASSERT_FALSE(signature.isEmpty());
  if (r.kind == SigKind::DamagedSignature)
    signature = signature.left(signature.size() / 2);
  if (r.kind == SigKind::CommentChanged) {
    QList<QByteArray> lines = signature.split('\n');
    // A minisign signature file has four lines: untrusted comment, signature, trusted comment and
    // global signature. Index 2 is the trusted comment, which the global signature covers, so this
    // edit must be caught although the update itself still matches.
    lines[2] = "trusted comment: file:VendaraUpdate.exe version 9.9.9.9";
    signature = lines.join('\n');
  }
  if (r.kind != SigKind::Missing) {
    ASSERT_TRUE(writeFile(file + QStringLiteral(".minisig"), signature));
  }
  // For Missing, the signature's path is still passed below although nothing was written there;
  // for NoKey, the signature is there and only the key is empty.
  const QString key = r.kind == SigKind::NoKey ? QString() : maker->publicKey();
  const QString problem = VerifyMinisign(file, file + QStringLiteral(".minisig"), key);
  // VerifyMinisign answers with an empty string for a good signature and with a description of the
  // problem otherwise.
  if (*r.problemHas == 0) {
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
  } else {
    EXPECT_TRUE(problem.contains(QLatin1String(r.problemHas))) << problem.toStdString();
  }
}

// The six failing rows expect different fragments, so a row cannot pass by being rejected for
// another row's reason.
INSTANTIATE_TEST_SUITE_P(SignedDownload, SignatureCheck,
                         testing::Values(SignatureRow{"Good", SigKind::Good, ""},
                                         SignatureRow{"GoodLegacy", SigKind::Legacy, ""},
                                         SignatureRow{"Tampered", SigKind::Tampered, "does not match its signature"},
                                         SignatureRow{"WrongKey", SigKind::WrongKey, "another key"},
                                         SignatureRow{"Missing", SigKind::Missing, "without its signature"},
                                         SignatureRow{"NoKey", SigKind::NoKey, "No public key"},
                                         SignatureRow{"DamagedSignature", SigKind::DamagedSignature, "damaged"},
                                         SignatureRow{"CommentChanged", SigKind::CommentChanged, "has been changed"}),
                         [](const auto &row) { return std::string(row.param.name); });

// No signature file is written here either, so the complaint about the key has to win over the one
// about the missing signature.
TEST(SignedDownload, AKeyThatIsNoMinisignKeyIsSaid) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("x"));
  ASSERT_TRUE(writeFile(file, "x"));
  EXPECT_TRUE(VerifyMinisign(file, file + QStringLiteral(".minisig"), QStringLiteral("not-a-key"))
                  .contains(QLatin1String("not a minisign public key")));
}

}  // namespace
