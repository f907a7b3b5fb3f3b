// The address-book folder as another program sees it: khard (Debian's command-line address book
// over the same kind of vCard folder) lists what the exchange exported, with names, e-mail
// addresses and phones, and a card khard keeps imports into the right row; vdirsyncer carries the
// folder through a CardDAV server (Radicale) into a second folder that imports the same contacts.
#include "ListDataFixture.h"

#include "data/contacts/AddressBookExchange.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace kivo::test {
namespace addressbookpeertest {

// Shared ground for tests that hand an exported folder to real command-line programs. Each test
// fills CONTACT, exports through a TAddressBookExchange over a TVCardAddressBook, then reads the
// same files with a separate process. Config files, card folders and the server's storage all lie
// under one temporary home, so a run leaves the user's own address books alone.
class AddressBookPeerTest : public ListDataTest {
protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without khard
  // skips the vdirsyncer test too. The same holds for a failed ASSERT here.
  void SetUp() override {
    ListDataTest::SetUp();
    khardProgram = QStandardPaths::findExecutable(QStringLiteral("khard"));
    if (khardProgram.isEmpty())
      GTEST_SKIP() << "khard is not installed (scripts/packages.txt installs it)";
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(bookFolder()));
    QFile khardConfig(home.filePath(QStringLiteral("khard.conf")));
    ASSERT_TRUE(khardConfig.open(QIODevice::WriteOnly));
    // encodeName gives the path in the bytes the file system uses, not as a QString. /bin/true as
    // both editors ends at once with success, so no khard command can sit waiting for someone to
    // type. The file is flushed and closed when khardConfig goes out of scope, before any test
    // starts khard.
    khardConfig.write("[addressbooks]\n[[kivo]]\npath = " + QFile::encodeName(bookFolder()) +
                      "\n[general]\ndefault_action = list\neditor = /bin/true\nmerge_editor = /bin/true\n");
  }
  QString bookFolder() const { return home.filePath(QStringLiteral("book")); }

  // khard's parsable output of a subcommand: one list of tab-separated columns per line.
  QList<QStringList> khard(const QStringList &arguments) {
    // The checks in this helper are EXPECT and not ASSERT, because ASSERT returns without a value
    // and so compiles only in a void function. After a failure the rows read so far are still
    // returned, and the caller goes on with them.
    QProcess p;
    // Both variables point into the temporary home, so neither a configuration nor a cache of the
    // user running the tests can change the result.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(khardProgram, QStringList{QStringLiteral("-c"), home.filePath(QStringLiteral("khard.conf"))} + arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // A line without a tab becomes a row of one column, which is how the "filename" subcommand is
    // read further down.
    QList<QStringList> rows;
    // Leaves out its progress lines ("searching for ...").
    for (const QString &line :
         QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (!line.startsWith(QLatin1String("searching for")))
        rows << line.split(QLatin1Char('\t'));
    return rows;
  }

  // Opens a table of its own on each call, so it reads what is stored now and not what another
  // open table has buffered. A missing row and an empty field both give an empty string; a caller
  // that must tell them apart needs another check.
  static QString value(int code, const QString &field) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    return t.locate(QStringLiteral("Code"), code) ? t.field(field).asString() : QString();
  }

  QString khardProgram;
  // The folder is deleted with the fixture object, so whatever uses it, such as a running server,
  // has to end within the test body.
  QTemporaryDir home;
};

TEST_F(AddressBookPeerTest, KhardListsTheExportedContactsWithTheirDetails) {
  addRow("CONTACT", {{"Code", 7},
                     {"Sper", "KH"},
                     {"Surname", "Brown"},
                     {"Greeting", "Jo"},
                     {"Ph1", "09 111 2222"},
                     {"Ph1Type", "H"},
                     {"Ph3", "021 333 444"},
                     {"Ph3Type", "M"},
                     {"EMail", "jo@example.com"}});
  // Accented letters test the encoding on the way to khard. The semicolon in the company is a
  // separator in structured vCard values; the test sees only that khard still lists this card,
  // since the company itself is not compared. This row has no phone, so the phone list below holds
  // Jo's two numbers alone.
  addRow("CONTACT", {{"Code", 8},
                     {"Sper", "KH"},
                     {"Surname", "Ngā Tahi"},
                     {"Greeting", "Rēwi"},
                     {"EMail", "rewi@example.nz"},
                     {"Company", "Acme; Sons"}});
  // The callback answers true for every URL and does nothing else, so the test opens nothing on
  // the desktop.
  TVCardAddressBook book(bookFolder(), [](const QUrl &) { return true; });
  ASSERT_TRUE(module().Contact.open());
  TAddressBookExchange exchange(book, module().Contact);
  ASSERT_EQ(exchange.ExportContactCodes({QStringLiteral("7"), QStringLiteral("8")}), 2);

  // The first column is the card's UID and the second its name.
  const QList<QStringList> listed = khard({QStringLiteral("list"), QStringLiteral("--parsable")});
  ASSERT_EQ(listed.size(), 2);
  // Keyed by UID so that khard's listing order does not matter. A UID that khard does not know
  // gives an empty name, which fails the comparisons below.
  QMap<QString, QString> nameOfUid;
  for (const QStringList &row : listed)
    nameOfUid.insert(row.value(0), row.value(1));
  // khard finds each card under the link the row keeps.
  EXPECT_EQ(nameOfUid.value(value(7, "OutlookEntryID")), QStringLiteral("Jo Brown"));
  EXPECT_EQ(nameOfUid.value(value(8, "OutlookEntryID")), QStringLiteral("Rēwi Ngā Tahi"));

  // Column 0 is the address and column 1 the contact's name. Joining them checks that each address
  // belongs to the right person, and sorting takes khard's own order out of the comparison.
  QStringList emails;
  for (const QStringList &row : khard({QStringLiteral("email"), QStringLiteral("--parsable")}))
    emails << row.value(0) + QLatin1Char(' ') + row.value(1);
  emails.sort();
  EXPECT_EQ(emails, (QStringList{"jo@example.com Jo Brown", "rewi@example.nz Rēwi Ngā Tahi"}));

  QStringList phones;
  for (const QStringList &row : khard({QStringLiteral("phone"), QStringLiteral("--parsable")}))
    phones << row.value(0) + QLatin1Char(' ') + row.value(1);
  phones.sort();
  // Sorted as text: "021" comes before "09" because 2 is less than 9 at the second character.
  EXPECT_EQ(phones, (QStringList{"021 333 444 Jo Brown", "09 111 2222 Jo Brown"}));
}

TEST_F(AddressBookPeerTest, AnExportedCardEditedAsKhardKeepsItStillImportsIntoItsRow) {
  // The row starts without an e-mail address, so the one found at the end can only have come from
  // the edited card.
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Brown"}, {"Greeting", "Jo"}});
  TVCardAddressBook book(bookFolder(), [](const QUrl &) { return true; });
  ASSERT_TRUE(module().Contact.open());
  TAddressBookExchange exchange(book, module().Contact);
  ASSERT_EQ(exchange.ExportContactCodes({QStringLiteral("7")}), 1);
  // khard copies the card into a second book and back under a new file name; the UID travels.
  const QString uid = value(7, "OutlookEntryID");
  // One path per line, with no tabs, so the path is column 0 of the only row.
  const QList<QStringList> files = khard({QStringLiteral("filename")});
  ASSERT_EQ(files.size(), 1);
  QFile card(files.first().value(0));
  ASSERT_TRUE(card.open(QIODevice::ReadOnly));
  QByteArray bytes = card.readAll();
  card.close();
  // Renames any EMAIL already in the card to an extension property, leaving the one added next as
  // the only address. This has to come first: after the insertion it would rename the new line as
  // well.
  bytes.replace("EMAIL", "X-OLD-EMAIL");
  // The new property goes in just before the closing line, with the CRLF line end that vCard uses.
  bytes.replace("END:VCARD", "EMAIL;TYPE=INTERNET:jo.brown@example.com\r\nEND:VCARD");
  // The old file goes before the new one is written; otherwise the folder would hold two cards
  // with one UID.
  ASSERT_TRUE(QFile::remove(card.fileName()));
  QFile moved(bookFolder() + QStringLiteral("/renamed-by-peer.vcf"));
  ASSERT_TRUE(moved.open(QIODevice::WriteOnly));
  moved.write(bytes);
  moved.close();
  // khard reads the UID from inside the card, so the new file name must not change it. The
  // value(0) calls turn an empty listing into an empty string, which fails the comparison instead
  // of crashing.
  ASSERT_EQ(khard({QStringLiteral("list"), QStringLiteral("--parsable")}).value(0).value(0), uid);

  // FillList has to run before ImportListedContact, whose argument is the position of a line in
  // that list.
  const QStringList lines = exchange.FillList();
  ASSERT_EQ(lines.size(), 1);
  ASSERT_TRUE(exchange.ImportListedContact(0)) << exchange.LastProblem().toStdString();
  db::Table all(QStringLiteral("CONTACT"));
  all.open();
  // Walks the whole table, because a lookup by code 7 would not notice a second row made by the
  // import.
  int browns = 0;
  for (all.first(); !all.eof(); all.next())
    browns += all.field(QStringLiteral("Surname")).asString() == QLatin1String("Brown") ? 1 : 0;
  EXPECT_EQ(browns, 1);  // the card went back into its row, not into a second Brown
  EXPECT_EQ(value(7, "EMail"), QStringLiteral("jo.brown@example.com"));
}

// Radicale (a CardDAV server) on loopback with its storage in a temporary folder; stopped with
// the object.
class LoopbackRadicale {
public:
  // The port is free when probed but may be taken by another process before Radicale binds it;
  // Radicale then ends at once, and the start is tried again on another port.
  explicit LoopbackRadicale(const QString &folder) {
    // Up to five starts, each on a newly probed port, ending with the first that leaves ready
    // true. If all five fail, the constructor still returns, so the caller has to check ready
    // before using url().
    for (int attempt = 0; attempt < 5 && !ready; ++attempt)
      start(folder);
  }
  ~LoopbackRadicale() { stop(); }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port); }
  quint16 port = 0;
  // True only when something accepted a connection on the port and Radicale was still running a
  // moment later.
  bool ready = false;
  // Public so that a failed start can be explained with the server's own output, standard error
  // included.
  QProcess process;

private:
  void start(const QString &folder) {
    // Listening on port 0 lets the system choose a free port. The probe must be closed again or
    // Radicale could not bind the same number.
    QTcpServer probe;  // a free port: taken, noted, given back
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
    probe.close();
    QFile config(folder + QStringLiteral("/radicale.conf"));
    if (!config.open(QIODevice::WriteOnly))
      return;
    // The first arg call fills %1 with the port and the second fills %2 with the folder. With auth
    // type none any login is accepted, while owner_only still limits each user to the collections
    // under that user's name.
    config.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n[auth]\ntype = none\n[rights]\ntype = owner_only\n"
                                "[storage]\nfilesystem_folder = %2/storage\n")
                     .arg(port)
                     .arg(folder)
                     .toUtf8());
    // Closing flushes the file, so Radicale reads a complete configuration when it starts.
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("radicale"), {QStringLiteral("--config"), config.fileName()});
    // Radicale needs time before it listens, so the port is polled: 100 tries, each with at most
    // 100 ms of connecting and 100 ms of sleep, or about 20 seconds at the longest.
    for (int i = 0; i < 100 && !ready && process.state() != QProcess::NotRunning; ++i) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port);
      ready = s.waitForConnected(100);
      if (!ready)
        QThread::msleep(100);
    }
    // A listener that answered while Radicale itself failed to bind the port: Radicale has ended.
    if (ready && process.waitForFinished(300))
      ready = false;
    // A process from a failed attempt has to be ended first, since QProcess will not start again
    // while one is running.
    if (!ready)
      stop();
  }
  // Asks politely first, so that Radicale can shut down in order, and kills it only if it is still
  // there after five seconds. With nothing running it does nothing, so both start() and the
  // destructor may call it.
  void stop() {
    if (process.state() == QProcess::NotRunning)
      return;
    process.terminate();
    if (!process.waitForFinished(5000))
      process.kill();
  }
};

TEST_F(AddressBookPeerTest, VdirsyncerCarriesTheExportThroughRadicaleIntoAFolderThatImportsTheSameContacts) {
  if (QStandardPaths::findExecutable(QStringLiteral("vdirsyncer")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("radicale")).isEmpty())
    GTEST_SKIP() << "vdirsyncer or radicale is not installed (scripts/packages.txt installs them)";
  addRow("CONTACT", {{"Code", 7},
                     {"Sper", "KH"},
                     {"Surname", "Brown"},
                     {"Greeting", "Jo"},
                     {"Ph1", "09 111 2222"},
                     {"Ph1Type", "H"},
                     {"EMail", "jo@example.com"},
                     {"Company", "Acme"}});
  addRow("CONTACT", {{"Code", 8},
                     {"Sper", "KH"},
                     {"Surname", "Ngā Tahi"},
                     {"Greeting", "Rēwi"},
                     {"Ph3", "021 333 444"},
                     {"Ph3Type", "M"},
                     {"EMail", "rewi@example.nz"}});
  // vdirsyncer treats each subfolder of a filesystem storage as a collection. "contacts" is
  // therefore made under sent only; under received it is left for vdirsyncer to create.
  const QString sent = home.filePath(QStringLiteral("sent"));
  const QString received = home.filePath(QStringLiteral("received"));
  ASSERT_TRUE(QDir().mkpath(sent + QStringLiteral("/contacts")));
  ASSERT_TRUE(QDir().mkpath(received));
  {
    // The block ends the exporting book and exchange before the sync starts, so the second half
    // works with new objects on another folder.
    TVCardAddressBook book(sent + QStringLiteral("/contacts"), [](const QUrl &) { return true; });
    ASSERT_TRUE(module().Contact.open());
    TAddressBookExchange exchange(book, module().Contact);
    ASSERT_EQ(exchange.ExportContactCodes({QStringLiteral("7"), QStringLiteral("8")}), 2);
  }

  LoopbackRadicale server(home.path());
  ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
  QFile syncConfig(home.filePath(QStringLiteral("vdirsyncer.conf")));
  ASSERT_TRUE(syncConfig.open(QIODevice::WriteOnly));
  // The three-argument arg fills all markers in one pass, so a percent sign inside a path is not
  // taken for a marker.
  const auto storage = [&](const char *name, const QString &type, const QString &where) {
    return QStringLiteral("[storage %1]\ntype = \"%2\"\n%3\n").arg(QLatin1String(name), type, where);
  };
  // The user name matters even without authentication: owner_only gives access by the name in the
  // login.
  const QString dav = QStringLiteral("url = \"%1\"\nusername = \"kivo\"\npassword = \"unused\"").arg(server.url());
  // Two pairs meet at the server: "up" has it as side b, "down" as side a. "from a" takes the
  // collections found on the source side, so "down" learns of "contacts" from the server.
  syncConfig.write(
      (QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n").arg(home.path()) +
       QStringLiteral("[pair up]\na = \"sent\"\nb = \"server\"\ncollections = [\"from a\"]\n") +
       QStringLiteral("[pair down]\na = \"server\"\nb = \"received\"\ncollections = [\"from a\"]\n") +
       storage("sent", "filesystem", QStringLiteral("path = \"%1/\"\nfileext = \".vcf\"").arg(sent)) +
       storage("server", "carddav", dav) +
       storage("received", "filesystem", QStringLiteral("path = \"%1/\"\nfileext = \".vcf\"").arg(received)))
          .toUtf8());
  syncConfig.close();
  // Closing the input after the answers means that a further question meets end of file instead of
  // waiting out the two minutes.
  const auto vdirsyncer = [&](const QStringList &arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("vdirsyncer"), QStringList{QStringLiteral("-c"), syncConfig.fileName()} + arguments);
    p.write("y\ny\ny\ny\n");  // yes, make the collections that are missing
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
  };
  // The order is fixed: vdirsyncer syncs only collections it has discovered, and "down" can
  // discover "contacts" on the server only after "up" has made it there.
  vdirsyncer({QStringLiteral("discover"), QStringLiteral("up")});
  vdirsyncer({QStringLiteral("sync"), QStringLiteral("up")});
  vdirsyncer({QStringLiteral("discover"), QStringLiteral("down")});
  vdirsyncer({QStringLiteral("sync"), QStringLiteral("down")});
  ASSERT_EQ(QDir(received + QStringLiteral("/contacts")).entryList({QStringLiteral("*.vcf")}, QDir::Files).size(), 2);

  // What the rows held, then the contacts gone, as in a data folder that never had them.
  const QStringList fields{"Surname", "Greeting", "Ph1", "Ph3", "EMail", "Company", "OutlookEntryID"};
  QMap<QString, QStringList> before;
  for (int code : {7, 8}) {
    QStringList values;
    for (const QString &f : fields)
      values << value(code, f);
    before.insert(value(code, "Surname"), values);
  }
  {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    for (int code : {7, 8})
      if (t.locate(QStringLiteral("Code"), code))
        t.deleteRecord();
  }
  // The rows were deleted through another table object, so the module's open Contact is brought up
  // to date before the import searches it.
  module().Contact.refresh();
  TVCardAddressBook copy(received + QStringLiteral("/contacts"), [](const QUrl &) { return true; });
  TAddressBookExchange exchange(copy, module().Contact);
  const int lines = exchange.FillList().size();
  ASSERT_EQ(lines, 2);
  for (int line = 0; line < lines; ++line)
    ASSERT_TRUE(exchange.ImportListedContact(line)) << exchange.LastProblem().toStdString();
  QMap<QString, QStringList> after;
  db::Table t(QStringLiteral("CONTACT"));
  t.open();
  for (t.first(); !t.eof(); t.next()) {
    if (t.field(QStringLiteral("OutlookEntryID")).asString().isEmpty())
      continue;  // the fixture's own contact
    QStringList values;
    for (const QString &f : fields)
      values << t.field(f).asString();
    after.insert(t.field(QStringLiteral("Surname")).asString(), values);
  }
  // Compares keys and values together: a lost contact, a changed field or a new UID all fail here.
  // Empty phones count too, so a number landing in the wrong field is noticed.
  EXPECT_EQ(after, before);
}

}  // namespace addressbookpeertest
}  // namespace kivo::test
