// The real program, started as a user starts it: on an X server of the test's own (Xvfb, a free
// display number of its choosing) with a window manager (openbox), on a data folder made by its
// first start, driven with the mouse and the keyboard through xdotool. The widget probe loaded
// into it says where its named widgets lie; every wait is on a window or a widget, with a time-out.
// On PostgreSQL the office's database is a new one on the throwaway server; the workstation's own
// TMP stays SQLite.
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using namespace kivo;

namespace {

constexpr int kWindowWaitMs = 30000;
const QString kMenu = QStringLiteral("Kivora Vendara");

// One line of the probe's file: a window, or a named widget or a tab of one.
struct ProbeItem {
  QString kind;    // "window", "widget" or "tab"
  QString window;  // the window's title
  QString name;    // objectName (widget, tab: the tab widget's), or the window's class
  QString cls;     // the widget's class; a tab's index
  bool enabled = true;
  QRect place;
  QString text;
};

QRect rectOf(const QString &text) {
  const QStringList n = text.split(QLatin1Char(' '));
  return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

// The windows the user sees: tool tips and the balloon hint are not screens.
bool isScreen(const ProbeItem &w) {
  return w.kind == QLatin1String("window") && w.name != QLatin1String("QTipLabel") &&
         !w.name.contains(QLatin1String("Hint")) && w.name != QLatin1String("QMenu") &&
         w.name != QLatin1String("QComboBoxPrivateContainer");
}

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"Xvfb", "openbox", "xdotool"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(root.isValid());
    startDisplay();
    if (test::engine() == test::Engine::PostgreSQL)
      makeOfficeDatabase();
    writeSettings();
  }

  void TearDown() override {
    if (HasFailure() && !display.isEmpty()) {
      // What the screen showed, for whoever reads the failure.
      const QString shot = QDir::temp().filePath(QStringLiteral("kivo-program-test-%1.png").arg(display.mid(1)));
      QProcess capture;
      capture.setProcessEnvironment(xEnvironment());
      capture.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
      if (capture.waitForFinished(20000) && capture.exitCode() == 0)
        std::cerr << "The screen at the failure: " << shot.toStdString() << "\n"
                  << "Windows: " << screens().join(QStringLiteral(", ")).toStdString() << "\n";
    }
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
    for (QProcess *p : {&windowManager, &xserver}) {
      if (p->state() == QProcess::NotRunning)
        continue;
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    if (!officeDatabase.isEmpty())
      dropOfficeDatabase();
  }

  // ---- The X server, its window manager and the office's database

  void startDisplay() {
    xserver.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
         QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24")});
    ASSERT_TRUE(xserver.waitForStarted(10000)) << xserver.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return xserver.canReadLine() || xserver.state() != QProcess::Running; }, 30000));
    bool numbered = false;
    const int number = xserver.readLine().trimmed().toInt(&numbered);
    ASSERT_TRUE(numbered) << "Xvfb did not start";
    display = QStringLiteral(":%1").arg(number);
    // openbox runs its start-up command once it manages the screen.
    const QString ready = root.filePath(QStringLiteral("wm-ready"));
    windowManager.setProcessEnvironment(xEnvironment());
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
    ASSERT_TRUE(windowManager.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 30000)) << "openbox did not start";
  }

  QProcessEnvironment xEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/.local/share")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    QDir().mkpath(root.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
  }

  QSqlDatabase serverConnection() {
    const test::PgServer s = test::pgServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("program-test"));
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setDatabaseName(s.database);
    return db;
  }

  void makeOfficeDatabase() {
    officeDatabase = QStringLiteral("kivo_program_%1").arg(QCoreApplication::applicationPid());
    {
      QSqlDatabase db = serverConnection();
      ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(officeDatabase)))
          << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("program-test"));
  }

  void dropOfficeDatabase() {
    {
      QSqlDatabase db = serverConnection();
      if (db.open())
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(officeDatabase));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("program-test"));
  }

  void writeSettings() {
    QDir().mkpath(root.filePath(QStringLiteral("config")));
    QFile ini(root.filePath(QStringLiteral("config/kivo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&ini);
    out << "[Setup]\nDataDir=" << root.filePath(QStringLiteral("data"))
        << "/\nTmpDir=" << root.filePath(QStringLiteral("tmp")) << "/\n";
    if (!officeDatabase.isEmpty()) {
      const test::PgServer s = test::pgServer();
      out << "[Database]\nEngine=PostgreSQL\nHost=" << s.host << "\nPort=" << s.port << "\nDatabase=" << officeDatabase
          << "\nUser=" << s.user << "\n";
    }
  }

  // The office's database as the program left it (its SQLite file, or the server's database).
  void openOfficeDatabase() {
    QSqlDatabase db;
    if (officeDatabase.isEmpty()) {
      db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("program-test-read"));
      db.setDatabaseName(root.filePath(QStringLiteral("data/kivo.db")));
    } else {
      const test::PgServer s = test::pgServer();
      db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("program-test-read"));
      db.setHostName(s.host);
      db.setPort(s.port);
      db.setUserName(s.user);
      db.setDatabaseName(officeDatabase);
    }
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
  }

  void closeOfficeDatabase() {
    QSqlDatabase::database(QStringLiteral("program-test-read"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("program-test-read"));
  }

  // ---- The program

  void startProgram() {
    QProcessEnvironment env = xEnvironment();
    env.insert(QStringLiteral("KIVO_CONFIG_DIR"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("KIVO_DATA_ROOT"), root.path());
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIVO_WIDGET_PROBE));
    env.insert(QStringLiteral("KIVO_WIDGET_PROBE_FILE"), probeFile());
    // Under the sanitizers the probe comes before their runtime in the list of libraries, and the
    // program's exit code is its own: leaks are the in-process tests' to find.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(QStringLiteral(KIVO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
  }

  QString probeFile() const { return root.filePath(QStringLiteral("widgets.txt")); }

  QList<ProbeItem> probe() const {
    QList<ProbeItem> items;
    QFile f(probeFile());
    if (!f.open(QIODevice::ReadOnly))
      return items;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QStringList p = line.split(QLatin1Char('\t'));
      ProbeItem item;
      item.kind = p.value(0);
      item.window = p.value(1);
      if (item.kind == QLatin1String("window")) {
        item.name = p.value(2);
        item.place = rectOf(p.value(3));
      } else if (item.kind == QLatin1String("widget")) {
        item.name = p.value(2);
        item.cls = p.value(3);
        item.enabled = p.value(4) == QLatin1String("1");
        item.place = rectOf(p.value(5));
        item.text = p.value(6);
      } else {
        item.name = p.value(2);
        item.cls = p.value(3);
        item.place = rectOf(p.value(4));
        item.text = p.value(5);
      }
      items << item;
    }
    return items;
  }

  // The titles of the screens shown now.
  QStringList screens() const {
    QStringList titles;
    for (const ProbeItem &i : probe())
      if (isScreen(i))
        titles << i.window;
    return titles;
  }

  bool programRunning() const { return program.state() == QProcess::Running; }

  // Waits until `found` gives a value, the program ending or the time-out giving none.
  template <class F>
  auto waitFor(F found, int timeoutMs = kWindowWaitMs) -> decltype(found()) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && programRunning()) {
      if (auto v = found())
        return v;
      QTest::qWait(50);
    }
    return found();
  }

  // Shown: the program shows it and the X server has it on the screen.
  bool waitWindow(const QString &title, int timeoutMs = kWindowWaitMs) {
    return waitFor([&] { return screens().contains(title) && !xWindow(title).isEmpty(); }, timeoutMs);
  }

  bool waitWindowGone(const QString &title) {
    return waitFor([&] { return !screens().contains(title); });
  }

  std::optional<ProbeItem> widget(const QString &window, const QString &name, const QString &kind = "widget") const {
    for (const ProbeItem &i : probe())
      if (i.kind == kind && i.window == window && i.name == name && i.enabled)
        return i;
    return std::nullopt;
  }

  QString xdo(const QStringList &args) {
    QProcess x;
    x.setProcessEnvironment(xEnvironment());
    x.start(QStringLiteral("xdotool"), args);
    x.waitForFinished(30000);
    return QString::fromUtf8(x.readAllStandardOutput()).trimmed();
  }

  // The X window of the program's shown window with that title (the window manager shows it with
  // the program's name after it).
  QString xWindow(const QString &title) {
    const QStringList ids = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(program.processId()), QStringLiteral("--name"), QStringLiteral(".")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
      const QString name = xdo({QStringLiteral("getwindowname"), id});
      if (name == title || name == title + QStringLiteral(" \u2014 Vendara"))
        return id;
    }
    return QString();
  }

  void activate(const QString &title) {
    const std::optional<QString> id = waitFor([&]() -> std::optional<QString> {
      const QString found = xWindow(title);
      return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
    });
    ASSERT_TRUE(id) << "no window " << title.toStdString();
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *id});
  }

  void clickAt(const QRect &place) {
    const QPoint c = place.center();
    xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(c.x()), QString::number(c.y()),
         QStringLiteral("click"), QStringLiteral("1")});
  }

  // Clicks the named widget of the window once it is shown and enabled, where the window is once
  // it is in front (the program hears of its place from the window manager a moment after).
  void click(const QString &window, const QString &name) {
    ASSERT_TRUE(waitWindow(window)) << "no window " << window.toStdString();
    activate(window);
    QTest::qWait(300);
    const std::optional<ProbeItem> w = waitFor([&] { return widget(window, name); });
    ASSERT_TRUE(w) << "no widget " << name.toStdString() << " on " << window.toStdString();
    clickAt(w->place);
  }

  // Types into the named field, as the user does after clicking it.
  void typeInto(const QString &window, const QString &name, const QString &text) {
    click(window, name);
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
  }

  // Clicks the tab with that caption of the named tab widget.
  void clickTab(const QString &window, const QString &tabs, const QString &caption) {
    ASSERT_TRUE(waitWindow(window));
    activate(window);
    QTest::qWait(300);
    const std::optional<ProbeItem> tab = waitFor([&]() -> std::optional<ProbeItem> {
      for (const ProbeItem &i : probe())
        if (i.kind == QLatin1String("tab") && i.window == window && i.name == tabs && i.text == caption)
          return i;
      return std::nullopt;
    });
    ASSERT_TRUE(tab) << "no tab " << caption.toStdString();
    clickAt(tab->place);
  }

  // Opens the named list and picks the entry that begins with `text` by typing it, then checks
  // that the list shows it.
  void choose(const QString &window, const QString &name, const QString &text) {
    click(window, name);
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text});
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitFor([&] {
      const std::optional<ProbeItem> w = widget(window, name);
      return w && w->text == text;
    })) << name.toStdString()
        << " does not show " << text.toStdString();
  }

  void key(const QString &keys) { xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys}); }

  // The window manager's close (the frame's close button, Alt+F4), on the window with that title.
  void closeWindow(const QString &title) {
    activate(title);
    key(QStringLiteral("alt+F4"));
  }

  // Answers the first start's question (Save) and waits for the main menu.
  void answerFirstStart() {
    ASSERT_TRUE(waitWindow(QStringLiteral("Select the Categories for Vendara")));
    click(QStringLiteral("Select the Categories for Vendara"), QStringLiteral("bSave"));
    ASSERT_TRUE(waitWindowGone(QStringLiteral("Select the Categories for Vendara")));
    ASSERT_TRUE(waitWindow(kMenu));
  }

  // Clicks a launcher of the main menu, waits for the screen (or message) it opens and closes
  // whatever it opened, until only the menu is left. Returns the titles of what opened.
  QStringList openAndClose(const QString &launcher) {
    click(kMenu, launcher);
    const bool opened = waitFor([&] { return screens().size() > 1; });
    EXPECT_TRUE(opened) << launcher.toStdString() << " opened nothing";
    QStringList seen;
    QElapsedTimer t;
    t.start();
    while (screens().size() > 1 && t.elapsed() < 60000 && programRunning()) {
      for (const QString &title : screens()) {
        if (title == kMenu)
          continue;
        if (!seen.contains(title))
          seen << title;
        closeWindow(title);
        waitFor([&] { return !screens().contains(title); }, 5000);
        break;
      }
    }
    EXPECT_EQ(screens().join(QStringLiteral(", ")).toStdString(), kMenu.toStdString()) << launcher.toStdString();
    return seen;
  }

  // Closes the main menu and waits for the program to end. The close is given again while the
  // menu still shows: a key pressed while the window manager was still giving it the focus is lost.
  bool closeMenuAndWaitForTheEnd(int timeoutMs = kWindowWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && programRunning()) {
      if (!xWindow(kMenu).isEmpty())
        closeWindow(kMenu);
      if (program.waitForFinished(5000))
        return true;
    }
    return program.state() == QProcess::NotRunning;
  }

  // The SQLite files the run left their write-ahead log or its index beside.
  QStringList leftWriteAheadFiles() const {
    QStringList left;
    for (const QString &folder : {QStringLiteral("data"), QStringLiteral("tmp")})
      for (const QString &name :
           QDir(root.filePath(folder)).entryList({QStringLiteral("*-wal"), QStringLiteral("*-shm")}, QDir::Files))
        left << folder + QLatin1Char('/') + name;
    return left;
  }

  QTemporaryDir root;
  QString display;
  QString officeDatabase;
  QProcess xserver, windowManager, program;
};

TEST_F(ProgramTest, ANormalCloseEndsTheProgramAndLeavesNoWriteAheadFiles) {
  startProgram();
  answerFirstStart();
  ASSERT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("tmp/tmp.db"))));
  if (test::engine() == test::Engine::SQLite) {
    ASSERT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("data/kivo.db"))));
  }
  ASSERT_TRUE(closeMenuAndWaitForTheEnd());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(leftWriteAheadFiles().join(QStringLiteral(", ")).toStdString(), "");

  // The next start takes the close for a clean one and starts on the same folder.
  startProgram();
  ASSERT_TRUE(waitWindow(kMenu));
  ASSERT_TRUE(closeMenuAndWaitForTheEnd());
  EXPECT_EQ(leftWriteAheadFiles().join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(ProgramTest, ClosingTheMenuWhileContactEntryAndListingEnquiryAreOpenEndsTheProgram) {
  startProgram();
  answerFirstStart();
  click(kMenu, QStringLiteral("bbContacts"));
  ASSERT_TRUE(waitWindow(QStringLiteral("ContactEntry")));
  click(kMenu, QStringLiteral("bbListings"));
  ASSERT_TRUE(waitWindow(QStringLiteral("Listing Enquiry")));

  ASSERT_TRUE(closeMenuAndWaitForTheEnd()) << "still running with " << screens().join(", ").toStdString();
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(leftWriteAheadFiles().join(QStringLiteral(", ")).toStdString(), "");
}

// The rows of the office's database, read once the program has ended, each as its values joined
// by "|". (Filtered here: the file's text columns sort by the program's own collation.)
QStringList officeRows(const QString &sql) {
  QStringList rows;
  QSqlQuery q(QSqlDatabase::database(QStringLiteral("program-test-read"), false));
  EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  while (q.next()) {
    QStringList values;
    for (int i = 0; i < q.record().count(); ++i)
      values << q.value(i).toString();
    rows << values.join(QLatin1Char('|'));
  }
  return rows;
}

// A day's first steps as a new office takes them: the first start's question, a buyer location
// added in System Maintenance, a listing with a home style and a buyer with that location entered
// through the screens, every screen of the main menu opened and closed, and the main menu
// closed: the program ends, leaves no write-ahead files, and the database holds what was entered.
TEST_F(ProgramTest, ANewOfficesFirstDayThroughTheScreens) {
  startProgram();
  answerFirstStart();

  const QStringList launchers{"bbListings", "bbGallery", "bbContacts", "bbUpdateContacts", "bbToDo",       "SysMaint",
                              "ReadInData", "bbTLC",     "sbGraphs",   "sbINISettings",    "sbTipOfTheDay"};
  for (const QString &launcher : launchers) {
    SCOPED_TRACE(launcher.toStdString());
    openAndClose(launcher);
    ASSERT_TRUE(programRunning());
  }

  // A buyer location of the office's own.
  const QString maintenance = QStringLiteral("System Maintenance"),
                locations = QStringLiteral("Maintain Buyer Location Table");
  click(kMenu, QStringLiteral("SysMaint"));
  click(maintenance, QStringLiteral("bBuyerLocations"));
  click(locations, QStringLiteral("DBGrid1"));
  key(QStringLiteral("Insert"));
  xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Hillcrest")});
  key(QStringLiteral("Return"));
  click(locations, QStringLiteral("bbClose"));
  ASSERT_TRUE(waitWindowGone(locations));
  closeWindow(maintenance);
  ASSERT_TRUE(waitWindowGone(maintenance));

  // A listing by quick entry, with its home style.
  const QString enquiry = QStringLiteral("Listing Enquiry"), quick = QStringLiteral("Listing Quick Entry");
  click(kMenu, QStringLiteral("bbListings"));
  click(enquiry, QStringLiteral("sbNewListing"));
  click(quick, QStringLiteral("rbAvailableListing"));
  typeInto(quick, QStringLiteral("eStNo"), QStringLiteral("12"));
  typeInto(quick, QStringLiteral("eStreet"), QStringLiteral("Harbour Road"));
  typeInto(quick, QStringLiteral("eSuburb"), QStringLiteral("Hamilton"));
  typeInto(quick, QStringLiteral("eSurname"), QStringLiteral("Smith"));
  click(quick, QStringLiteral("bbOK"));
  ASSERT_TRUE(waitWindowGone(quick));
  clickTab(enquiry, QStringLiteral("PageControl1"), QStringLiteral("Listing"));
  choose(enquiry, QStringLiteral("dbcStyle"), QStringLiteral("Villa"));
  click(enquiry, QStringLiteral("DBNavigator4Post"));
  closeWindow(enquiry);
  ASSERT_TRUE(waitWindowGone(enquiry));

  // A buyer looking in that location.
  const QString entry = QStringLiteral("ContactEntry");
  click(kMenu, QStringLiteral("bbContacts"));
  click(entry, QStringLiteral("sbNewContact"));
  typeInto(entry, QStringLiteral("dbeSurname"), QStringLiteral("Walker"));
  clickTab(entry, QStringLiteral("pcContact"), QStringLiteral("Looking For"));
  choose(entry, QStringLiteral("dbcLocation"), QStringLiteral("Hillcrest"));
  click(entry, QStringLiteral("sbPostContact"));
  closeWindow(entry);
  ASSERT_TRUE(waitWindowGone(entry));

  ASSERT_TRUE(closeMenuAndWaitForTheEnd()) << "still running with " << screens().join(", ").toStdString();
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(leftWriteAheadFiles().join(QStringLiteral(", ")).toStdString(), "");

  // What was entered, read from the office's database.
  openOfficeDatabase();
  EXPECT_EQ(officeRows(QStringLiteral("SELECT ref, style FROM listings")).join(QStringLiteral(", ")).toStdString(),
            "L000001|Villa");
  EXPECT_TRUE(
      officeRows(QStringLiteral("SELECT surname, location FROM contact")).contains(QStringLiteral("Walker|Hillcrest")))
      << officeRows(QStringLiteral("SELECT surname, location FROM contact")).join(QStringLiteral(", ")).toStdString();
  closeOfficeDatabase();
}

}  // namespace
