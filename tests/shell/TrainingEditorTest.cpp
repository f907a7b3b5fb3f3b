// "The Learning Centre" offscreen by its controls' names: the editing switch, the filters the
// buttons set, Play's questions, and downloads of guides and of the list from a loopback server.
#include "DesktopUrlCatcher.h"
#include "ScriptedDialogs.h"
#include "TinyHttpServer.h"

#include "data/core/Training.h"
#include "db/Field.h"
#include "shell/TrainingEditor.h"
#include "ui/DatasetModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::ScriptedDialogs;
using kivo::test::TinyHttpServer;

namespace trainingEditorTest {

// The attributes go in verbatim, so a caller passes them already quoted and XML-escaped.
QByteArray guideRow(const QByteArray &attributes) { return "<ROW " + attributes + "/>"; }

// A list written by hand in the data-packet format, with the program's fields.
QByteArray guideList(const QByteArray &rows) {
  // Empty rows still give a well-formed list with its fields and no guides, which the test of Play
  // without a guide relies on. FilePresent and FileCurrent are not declared here, so what the
  // tests read from those two fields cannot come from the list file.
  return R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="SequenceNumber" fieldtype="i4"/><FIELD attrname="Description" fieldtype="string" WIDTH="60"/>
<FIELD attrname="LongDescription" fieldtype="bin.hex" SUBTYPE="Text"/><FIELD attrname="FileName" fieldtype="string" WIDTH="60"/>
<FIELD attrname="ChangeDate" fieldtype="date"/><FIELD attrname="URL" fieldtype="string" WIDTH="120"/>
<FIELD attrname="Level" fieldtype="i4"/><FIELD attrname="KeyWords" fieldtype="string" WIDTH="200"/>
</FIELDS><PARAMS/></METADATA><ROWDATA>)" +
         rows + "</ROWDATA></DATAPACKET>";
}

// Neither guide has a URL, so its web address has to be built from the base address and FileName.
// The first row is where the cursor starts, and its ChangeDate of 2007-03-01 decides whether a
// local start.html counts as current: a file written during the test does, one dated 2006 does
// not.
const QByteArray kGuides = guideList(
    guideRow(
        R"(SequenceNumber="1" Description="Starting out" FileName="start.html" ChangeDate="20070301" Level="1" KeyWords="SETUP, GETTING STARTED" LongDescription="The first steps")") +
    guideRow(
        R"(SequenceNumber="2" Description="Buyers" FileName="buyers.pdf" ChangeDate="20070601" Level="2" KeyWords="CONTACTS, BUYERS")"));

// Served as the download's body and then compared byte for byte with the file on disk.
const QByteArray kHtml = "<!DOCTYPE html><html><body>guide</body></html>";

// Answers every request with a 200 that promises more bytes than it sends, then hangs up.
class CutShortServer : public QObject {
public:
  // Port 0 lets the system choose a free port, so parallel runs do not collide; url() reads the
  // chosen port back.
  CutShortServer() {
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal can stand for several waiting connections, so the queue is
      // drained.
      while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n"))
            return;
          // The body is 21 bytes against the 5000 promised. As the status is a plain 200, a client
          // that looks at the status alone would take this stump for the whole guide.
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n<!DOCTYPE html><html>");
          socket->flush();
          // disconnectFromHost() lets the bytes already written go out before it closes, so the
          // client does get the headers and the start of the body.
          socket->disconnectFromHost();
        });
      }
    });
  }
  // Ends in a slash like the other server's url("/"), so the program can be given either one as
  // its base address.
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }
  QTcpServer server;
};

class TrainingEditorTest : public ::testing::Test {
protected:
  // Makes the folder but no list in it, so each test chooses between a good list, a broken one or
  // none. A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
  QString folder() const { return dir.filePath("TLC"); }
  QString listFile() const { return folder() + "/Vendara.xml"; }
  // ASSERT_TRUE needs a function returning void, and its failure leaves just this helper, not the
  // calling test. The file is closed when f goes out of scope, so the bytes are on disk by the
  // time the program under test opens it.
  static void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A missing file and an empty one both come back as an empty array; where the difference
  // matters, the test asks QFileInfo::exists as well.
  static QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Finds a control by object name and by type, so a control that is renamed or changed to an
  // unrelated class fails here with its name printed. The check is an EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  template <class W>
  static W *child(QWidget *form, const char *name) {
    W *w = form->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Walks the list as it is filtered at that moment, so the result shows what a filter lets
  // through. It moves the module's own cursor and leaves it on the first row, whichever guide was
  // selected before.
  static QStringList descriptions(T__dmTraining &t) {
    QStringList out;
    for (t.List().first(); !t.List().eof(); t.List().next())
      out << t.List().field("Description").asString();
    t.List().first();
    return out;
  }

  QTemporaryDir dir;
};

}  // namespace trainingEditorTest

using namespace trainingEditorTest;

// ---- The editing switch

struct EditModeCase {
  // Becomes the last part of the test's name, so it has to be unique within the suite and made of
  // letters, digits or underscores.
  const char *name;
  bool editing;
};
// GoogleTest finds this through the argument's type and prints the case's name in a failure, where
// it would otherwise dump the struct's raw bytes.
void PrintTo(const EditModeCase &c, std::ostream *os) { *os << c.name; }

// The fixture brings the temporary folder and the helpers, the interface brings GetParam().
class TrainingEditMode : public TrainingEditorTest, public ::testing::WithParamInterface<EditModeCase> {};

// Each check compares a property with the switch itself, so one body covers both modes: where the
// property means hidden or read-only it must be the opposite of editing, otherwise equal to it.
TEST_P(TrainingEditMode, ColumnsDescriptionAndSaveFollowTheSwitch) {
  write(listFile(), kGuides);
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  form.SetEditMode(GetParam().editing);
  // Shown before the checks because isVisible() is false for every child of a hidden window, which
  // would make the Save button look hidden in editing mode too.
  form.show();
  auto *grid = child<QTableView>(&form, "dbgGuides");
  const DatasetModel *model = form.model();
  for (const char *field : {"FileName", "URL", "SequenceNumber", "Level", "KeyWords"})
    EXPECT_EQ(grid->isColumnHidden(model->columnOfField(QLatin1String(field))), !GetParam().editing) << field;
  for (const char *field : {"Description", "ChangeDate", "FilePresent", "FileCurrent"})
    EXPECT_FALSE(grid->isColumnHidden(model->columnOfField(QLatin1String(field)))) << field;
  // This field must have no column at all, which is more than having a hidden one.
  EXPECT_EQ(model->columnOfField(QStringLiteral("Show")), -1);
  EXPECT_EQ(model->headerData(model->columnOfField("SequenceNumber"), Qt::Horizontal).toString(), "Order");
  EXPECT_EQ(model->headerData(model->columnOfField("FilePresent"), Qt::Horizontal).toString(), "Present");
  EXPECT_EQ(child<QPlainTextEdit>(&form, "dbmLongDescription")->isReadOnly(), !GetParam().editing);
  EXPECT_EQ(child<QPushButton>(&form, "bbSave")->isVisible(), GetParam().editing);
  EXPECT_EQ(bool(model->flags(model->index(0, 0)) & Qt::ItemIsEditable), GetParam().editing);
  // Nothing has been selected by hand: the memo shows the first guide's text because the cursor
  // starts on that row.
  EXPECT_EQ(child<QPlainTextEdit>(&form, "dbmLongDescription")->toPlainText(), "The first steps");
}

INSTANTIATE_TEST_SUITE_P(Switch, TrainingEditMode,
                         ::testing::Values(EditModeCase{"Viewing", false}, EditModeCase{"Editing", true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TrainingEditorTest, AnEditSavedByTheSaveButtonIsInTheFile) {
  write(listFile(), kGuides);
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  form.SetEditMode(true);
  form.show();
  // The edit goes through the module's list instead of the grid; posting it makes it a pending
  // change, which Save then has to write out.
  t.List().edit();
  t.List().field("Description").setAsString(QStringLiteral("Starting again"));
  t.List().post();
  // Gives queued events a turn before the button's state is read. The check after it is fatal
  // because click() does nothing on a disabled button, and the later failures would then point at
  // the saving.
  QCoreApplication::processEvents();
  ASSERT_TRUE(child<QPushButton>(&form, "bbSave")->isEnabled());
  child<QPushButton>(&form, "bbSave")->click();
  // Both halves matter: the module must regard the edit as saved, and the new text must really
  // have reached the file.
  EXPECT_FALSE(t.HasPendingChanges());
  EXPECT_TRUE(read(listFile()).contains("Starting again"));
}

// ---- Filters through the controls

TEST_F(TrainingEditorTest, GettingStartedAndClearAllSetTheModulesFilters) {
  write(listFile(), kGuides);
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  form.show();
  // The button fills in the text and applies the filter in one step. The phrase is split into two
  // words, and of the two guides just the first, with the keywords "SETUP, GETTING STARTED",
  // matches them.
  child<QPushButton>(&form, "bbGettingStarted")->click();
  EXPECT_EQ(child<QLineEdit>(&form, "eKeywords")->text(), "GETTING STARTED");
  EXPECT_EQ(t.Keywords(), (QStringList{"GETTING", "STARTED"}));
  EXPECT_EQ(descriptions(t), QStringList{"Starting out"});

  // Typed in lower case, searched in upper case.
  child<QLineEdit>(&form, "eKeywords")->setText(QStringLiteral("buyers"));
  child<QPushButton>(&form, "bbSearchKeywords")->click();
  EXPECT_EQ(t.Keywords(), QStringList{"BUYERS"});
  EXPECT_EQ(descriptions(t), QStringList{"Buyers"});

  auto *level = child<QComboBox>(&form, "cbLevel");
  ASSERT_EQ(level->count(), 5);
  EXPECT_TRUE(level->itemText(4).startsWith("University"));
  // The keyword filter for BUYERS is still set at this point, so getting both guides back shows
  // that the filter itself was dropped and not just the text in the box.
  child<QPushButton>(&form, "bbClearAll")->click();
  EXPECT_EQ(descriptions(t), (QStringList{"Starting out", "Buyers"}));
  EXPECT_TRUE(child<QLineEdit>(&form, "eKeywords")->text().isEmpty());
  EXPECT_FALSE(child<QAbstractButton>(&form, "bbClearKeywords")->isEnabled());

  // click() is used and not setChecked() because it acts as the user does and emits clicked() too.
  // Ticking sets a limit of 10, unticking puts it back to 0.
  child<QCheckBox>(&form, "cbRecent")->click();
  EXPECT_EQ(t.RecentLimit(), 10);
  EXPECT_TRUE(child<QCheckBox>(&form, "cbRecent")->isChecked());
  child<QCheckBox>(&form, "cbRecent")->click();
  EXPECT_EQ(t.RecentLimit(), 0);
}

// No guide file is written, so the type shown has to come from the file name in the row:
// start.html first, then buyers.pdf. Moving the module's cursor is enough to change the label,
// without a click in the grid.
TEST_F(TrainingEditorTest, FileInfoFollowsTheSelectedGuide) {
  write(listFile(), kGuides);
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  form.show();
  EXPECT_EQ(child<QLabel>(&form, "lFileType")->text(), "Web Page");
  t.List().next();
  EXPECT_EQ(child<QLabel>(&form, "lFileType")->text(), "Adobe Acrobat Document");
}

// ---- Play

TEST_F(TrainingEditorTest, PlayWithNoGuideToPlaySaysSo) {
  write(listFile(), guideList(QByteArray()));
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  form.show();
  // One catcher for each scheme tells a guide opened from the web from one opened locally. They
  // are set up before the click, so an address opened by mistake is recorded and fails the test.
  test::DesktopUrlCatcher web("https"), files("file");
  ScriptedDialogs dialogs;
  // The expected message is given before the click because it comes up while click() is still
  // running; verify() follows once the click has returned.
  dialogs.expect("message", "There is no Training Guide selected to play.");
  child<QPushButton>(&form, "bbPlay")->click();
  dialogs.verify();
  EXPECT_TRUE(web.urls.isEmpty());
  EXPECT_TRUE(files.urls.isEmpty());
}

TEST_F(TrainingEditorTest, PlayAsksBeforeGoingToTheWebAndStopsOnNo) {
  write(listFile(), kGuides);
  // The base address ends in a slash, so the guide's address is this text followed by the row's
  // FileName, start.html.
  T__dmTraining t(listFile(), QStringLiteral("https://guides.example.com/t/"));
  TfTrainingEditor form(t);
  form.show();
  test::DesktopUrlCatcher web("https"), files("file");
  ScriptedDialogs dialogs;
  dialogs.expect("message", "do not have the Training Guide stored locally").answer(kivo::No);
  child<QPushButton>(&form, "bbPlay")->click();
  EXPECT_TRUE(web.urls.isEmpty());
  // The same question must come a second time: a No is not remembered, and the Yes opens the
  // address exactly once.
  dialogs.expect("message", "do not have the Training Guide stored locally").answer(kivo::Yes);
  child<QPushButton>(&form, "bbPlay")->click();
  dialogs.verify();
  EXPECT_EQ(web.urls, QList<QUrl>{QUrl("https://guides.example.com/t/start.html")});
  EXPECT_TRUE(files.urls.isEmpty());
}

TEST_F(TrainingEditorTest, PlayWarnsOfANewerVersionAndPlaysTheLocalFile) {
  write(listFile(), kGuides);
  // Dated before the guide's ChangeDate: present, not current.
  write(folder() + "/start.html", kHtml);
  // Opened for reading and writing because setFileTime() needs an open file, while opening it
  // write-only would empty it. The date is set after the content, since a later write would bring
  // the modification time up to now.
  QFile f(folder() + "/start.html");
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2006, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
  f.close();
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  form.show();
  ASSERT_TRUE(t.List().field("FilePresent").asBoolean());
  ASSERT_FALSE(t.List().field("FileCurrent").asBoolean());
  test::DesktopUrlCatcher web("https"), files("file");
  ScriptedDialogs dialogs;
  dialogs.expect("message", "A Newer version of this Training Guide exists");
  child<QPushButton>(&form, "bbPlay")->click();
  dialogs.verify();
  EXPECT_TRUE(web.urls.isEmpty());
  // Fatal, because the next line reads the first address and there must be one.
  ASSERT_EQ(files.urls.size(), 1);
  // The program is expected to pass on the canonical path, so the comparison holds even when the
  // temporary folder is reached through a symbolic link.
  EXPECT_EQ(files.urls[0].toLocalFile(), QFileInfo(folder() + "/start.html").canonicalFilePath());
}

TEST_F(TrainingEditorTest, AVideoGuideOpensAPlayerTheModalLearningCentreDoesNotShutOut) {
  // The video written below is one box of 24 bytes: a four-byte size of 0x18, then ftyp, mp42,
  // four zero bytes, mp42 and isom. The length is passed because the zero bytes would otherwise
  // end the string at once. The literal is split after \x18 because the f of ftyp is a hex digit
  // and would be read as part of the escape.
  write(listFile(),
        guideList(guideRow(R"(SequenceNumber="1" Description="Tour" FileName="tour.mp4" ChangeDate="20070301")")));
  // An MP4 file's opening box is what makes it a video; the player is made whether it plays or not.
  write(folder() + "/tour.mp4", QByteArray("\0\0\0\x18"
                                           "ftypmp42\0\0\0\0mp42isom",
                                           24));
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  QWidget *player = nullptr;
  // exec() does not return until the window is closed, so the steps are queued first and run from
  // its event loop. The window has to be modal at that point, or the test would say nothing about
  // blocked windows.
  QTimer::singleShot(0, &form, [&] {
    child<QPushButton>(&form, "bbPlay")->click();
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w != &form && w->isVisible() && w->windowTitle().startsWith("Training"))
        player = w;
    // Blocked windows are those outside the modal window's family.
    EXPECT_TRUE(player && player->parentWidget() == &form);
    // The player must not have become the modal window itself; the Learning Centre still is.
    EXPECT_EQ(QApplication::activeModalWidget(), &form);
    // Ends exec(); without it the test would hang.
    form.accept();
  });
  form.exec();
  EXPECT_NE(player, nullptr);
}

// ---- Downloads from a loopback server

struct GuideDownloadCase {
  const char *name;
  // 200 adds the guide to the server and 0 turns to the server that hangs up. 404 is not handed to
  // a server: that case simply adds no route, so the path is unknown there.
  int status;          // 0: the reply is cut short
  bool written;        // the guide is in the local folder afterwards
  const char *report;  // a part of the message shown, "" for none
};
void PrintTo(const GuideDownloadCase &c, std::ostream *os) { *os << c.name; }

class TrainingGuideDownload : public TrainingEditorTest, public ::testing::WithParamInterface<GuideDownloadCase> {};

// The list lies in the folder from the start, so the file count at the end is 2 with the guide and
// 1 without it.
TEST_P(TrainingGuideDownload, TheGuideIsWrittenWholeOrNotAtAll) {
  const GuideDownloadCase &c = GetParam();
  TinyHttpServer server;
  CutShortServer cut;
  if (c.status == 200)
    server.routes["/start.html"] = {200, kHtml, {}};
  const QString web = c.status == 0 ? cut.url() : server.url("/");
  write(listFile(), kGuides);
  T__dmTraining t(listFile(), web);
  TfTrainingEditor form(t);
  form.show();
  ASSERT_FALSE(t.List().field("FilePresent").asBoolean());
  ScriptedDialogs dialogs;
  if (*c.report)
    dialogs.expect("message", c.report);
  // The checks follow with no waiting, so the download has to be finished, or have failed, by the
  // time click() returns.
  child<QPushButton>(&form, "bbDownload")->click();
  dialogs.verify();
  EXPECT_EQ(QFileInfo::exists(folder() + "/start.html"), c.written);
  if (c.written) {
    EXPECT_EQ(read(folder() + "/start.html"), kHtml);
  }
  // The row shows the file's state at once.
  EXPECT_EQ(t.List().field("Description").asString(), "Starting out");
  // Read from the same row without reloading the list, after checking that the cursor is still on
  // the first guide. The new file counts as current because its date is later than the guide's
  // ChangeDate in 2007.
  EXPECT_EQ(t.List().field("FilePresent").asBoolean(), c.written);
  EXPECT_EQ(t.List().field("FileCurrent").asBoolean(), c.written);
  // Only the guide's file is in the folder (no partial or temporary files left).
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), c.written ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, TrainingGuideDownload,
                         ::testing::Values(GuideDownloadCase{"Good", 200, true, ""},
                                           GuideDownloadCase{"NotFound", 404, false, "could not be downloaded"},
                                           GuideDownloadCase{"CutShort", 0, false, "could not be downloaded"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TrainingEditorTest, ACurrentGuideIsFetchedAgainOnlyWhenTheUserInsists) {
  TinyHttpServer server;
  server.routes["/start.html"] = {200, kHtml, {}};
  write(listFile(), kGuides);
  // The content is old but the file was written just now, after the ChangeDate of 2007-03-01, so
  // the guide counts as current: the date decides, not the content.
  write(folder() + "/start.html", "<html>old</html>");
  T__dmTraining t(listFile(), server.url("/"));
  TfTrainingEditor form(t);
  form.show();
  ASSERT_TRUE(t.List().field("FileCurrent").asBoolean());
  ScriptedDialogs dialogs;
  dialogs.expect("message", "looks like you have the latest version").answer(kivo::No);
  form.Download();
  // No request at all after a No, so the question has to come before the server is contacted.
  EXPECT_EQ(server.requests, 0);
  EXPECT_EQ(read(folder() + "/start.html"), "<html>old</html>");
  dialogs.expect("message", "looks like you have the latest version").answer(kivo::Yes);
  form.Download();
  dialogs.verify();
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(read(folder() + "/start.html"), kHtml);
}

struct ListDownloadCase {
  const char *name;
  int status;  // 0: cut short
  QByteArray body;
  // Two names also tell the test that the old list must have survived, so a case for a successful
  // download should not hold exactly two guides.
  QStringList guides;  // after the download
  const char *report;  // a part of the message shown, "" for none
};
void PrintTo(const ListDownloadCase &c, std::ostream *os) { *os << c.name; }

class TrainingListDownload : public TrainingEditorTest, public ::testing::WithParamInterface<ListDownloadCase> {};

TEST_P(TrainingListDownload, ANewListReplacesTheOldOnlyWhenItReads) {
  const ListDownloadCase &c = GetParam();
  TinyHttpServer server;
  CutShortServer cut;
  if (c.status == 200)
    server.routes["/Vendara.xml"] = {200, c.body, {}};
  write(listFile(), kGuides);
  // Kept as bytes, so that a rejected download is seen to leave the file itself untouched and not
  // just a list that reads the same.
  const QByteArray before = read(listFile());
  T__dmTraining t(listFile(), c.status == 0 ? cut.url() : server.url("/"));
  TfTrainingEditor form(t);
  form.show();
  ScriptedDialogs dialogs;
  if (*c.report)
    dialogs.expect("message", c.report);
  child<QPushButton>(&form, "bbDownloadList")->click();
  dialogs.verify();
  // The guides come from the open module, so a good download must be loaded at once and a failed
  // one must leave the old rows in place.
  EXPECT_EQ(descriptions(t), c.guides);
  if (c.guides.size() == 2) {
    EXPECT_EQ(read(listFile()), before);
  }
  // Never a temporary file left beside the list.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"Vendara.xml"});
}

// The last case is the subtle one: the reply is complete and its status is 200, so nothing but
// trying to read it as a list can tell that it must be refused.
INSTANTIATE_TEST_SUITE_P(
    Replies, TrainingListDownload,
    ::testing::Values(
        ListDownloadCase{"Good",
                         200,
                         guideList(guideRow(R"(SequenceNumber="1" Description="Brand new" FileName="new.pdf")")),
                         {"Brand new"},
                         ""},
        ListDownloadCase{"NotFound", 404, "", {"Starting out", "Buyers"}, "could not be fetched"},
        ListDownloadCase{"CutShort", 0, "", {"Starting out", "Buyers"}, "could not be fetched"},
        ListDownloadCase{"NotAList",
                         200,
                         "<html><body>Server busy</body></html>",
                         {"Starting out", "Buyers"},
                         "cannot be read, the old list is kept"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TrainingEditorTest, PendingEditsAreKeptWhenTheUserSaysNoToTheDownload) {
  TinyHttpServer server;
  server.routes["/Vendara.xml"] = {200, guideList(guideRow(R"(SequenceNumber="1" Description="Brand new")")), {}};
  write(listFile(), kGuides);
  T__dmTraining t(listFile(), server.url("/"));
  TfTrainingEditor form(t);
  form.SetEditMode(true);
  form.show();
  // Posted but not saved, so the change is in the module and not in the file; fetching a new list
  // would lose it.
  t.List().edit();
  t.List().field("Description").setAsString(QStringLiteral("Mine"));
  t.List().post();
  ScriptedDialogs dialogs;
  dialogs.expect("message", "changes that are not saved").answer(kivo::No);
  form.DownloadList();
  dialogs.verify();
  // The No stops everything before the server is contacted, and the edited row is still there
  // beside the untouched one.
  EXPECT_EQ(server.requests, 0);
  EXPECT_EQ(descriptions(t), (QStringList{"Mine", "Buyers"}));
}

TEST_F(TrainingEditorTest, AnEmptyFolderSaysWhereTheListComesFrom) {
  // Given without a closing slash on purpose: the message below must show the address with one, so
  // the module or the form has to add it.
  T__dmTraining t(listFile(), QStringLiteral("https://guides.example.com/t"));
  TfTrainingEditor form(t);
  form.show();
  auto *state = child<QLabel>(&form, "lListState");
  EXPECT_TRUE(state->isVisible());
  EXPECT_TRUE(state->text().contains("no list of guides")) << state->text().toStdString();
  EXPECT_TRUE(state->text().contains("https://guides.example.com/t/")) << state->text().toStdString();
  EXPECT_FALSE(child<QPushButton>(&form, "bbDownload")->isEnabled());
  // With KIVO_SHOT_DIR set the window is saved there, as a new user first sees it.
  if (const QByteArray shots = qgetenv("KIVO_SHOT_DIR"); !shots.isEmpty()) {
    // save() does not create folders, so the one named by the variable has to exist already or
    // this check fails.
    EXPECT_TRUE(form.grab().save(QString::fromLocal8Bit(shots) + "/i20-rest-learning-centre-empty.png"));
  }
}

TEST_F(TrainingEditorTest, AnUnreadableListSaysWhyAndIsLeftAlone) {
  // The XML breaks off inside METADATA, so it can be neither parsed nor taken for an empty list.
  write(listFile(), "<DATAPACKET Version=\"2.0\"><METADATA>");
  T__dmTraining t(listFile());
  TfTrainingEditor form(t);
  form.show();
  EXPECT_TRUE(child<QLabel>(&form, "lListState")->text().contains("could not be read"));
  // Closing is part of the test: the form must not write its empty state over a file it could not
  // read.
  form.close();
  EXPECT_EQ(read(listFile()), "<DATAPACKET Version=\"2.0\"><METADATA>");
}
