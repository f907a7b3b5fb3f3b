// The "Web Get" window offscreen against a loopback HTTP server: the list shown before the start,
// progress while a file arrives, success, failures that never read "[Success]", cancel of a slow
// download by the button and by Escape, and the unattended single file closing by itself.
#include "ui/webget.h"

#include "TinyHttpServer.h"
#include "WhenShown.h"
#include "common/KivoINIFile.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using kivo::TfWebGet;
using kivo::WebGetResult;
using kivo::test::TinyHttpServer;
using kivo::test::whenShown;

// Runs the download window against a local HTTP server and checks its log, status texts, buttons,
// returned results and files on disk. The calls that open the window return only when it is
// finished, so a whenShown callback, registered beforehand, works the window from inside the call.
// What the callback sees is copied into locals and mostly checked after the call returns. Each
// test has its own temporary directory for configuration and targets, and the earlier environment
// is put back afterwards.
class WebGetForm : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Kept apart from the value, because qgetenv() returns an empty array both for an unset
    // variable and for an empty one.
    hadConfig = qEnvironmentVariableIsSet("KIVO_CONFIG_DIR");
    oldConfig = qgetenv("KIVO_CONFIG_DIR");
    qputenv("KIVO_CONFIG_DIR", dir.filePath(QStringLiteral("config")).toUtf8());
    // Follows the change of the variable, here and in TearDown, so that settings from the former
    // directory do not carry over.
    kivo::resetKivoIni();
  }
  void TearDown() override {
    if (hadConfig)
      qputenv("KIVO_CONFIG_DIR", oldConfig);
    else
      qunsetenv("KIVO_CONFIG_DIR");
    kivo::resetKivoIni();
  }

  QString target(const QString &name) const { return dir.filePath(name); }
  static QPushButton *button(TfWebGet *form, const char *name) {
    return form->findChild<QPushButton *>(QString::fromLatin1(name));
  }
  // The marker keeps a file that cannot be opened distinct from one that is empty.
  static QByteArray read(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  QTemporaryDir dir;
  TinyHttpServer http;

private:
  bool hadConfig = false;
  QByteArray oldConfig;
};

TEST_F(WebGetForm, ShowsTheListThenProgressAndSuccess) {
  const QByteArray body(300000, 'x');
  http.routes["/big.txt"] = {200, body, {}};
  const QString source = http.url(QStringLiteral("/big.txt"));
  QString before, after, transferring, bytesText;
  int barMaximum = 0;
  bool closeEnabledAfter = false, cancelEnabledAfter = true, beginEnabledAfter = true, cancelEnabledDuring = false;
  // Registered before WebGetFiles() is called, since that call does not return while the window is
  // open. The locals captured by reference outlive the window.
  whenShown<TfWebGet>([&](TfWebGet *form) {
    before = form->LogText();
    auto *bar = form->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    // The form is the context object, so the connection ends with it.
    QObject::connect(form->downloader(), &kivo::WebGetDownloader::progress, form,
                     [&, form, bar](qint64 received, qint64) {
                       if (received <= 0)
                         return;
                       // Overwritten by each report, so after the run these hold the last one,
                       // with all 300000 bytes received.
                       transferring = form->StatusText(1);
                       bytesText = form->StatusText(2);
                       // The largest value is kept, so a bar reset at the end of the file does not
                       // hide the range used during it.
                       barMaximum = std::max(barMaximum, bar->maximum());
                       // Has to be read here: once the click on Begin returns, the run is over and
                       // Cancel is disabled again.
                       cancelEnabledDuring = button(form, "bbCancel")->isEnabled();
                     });
    button(form, "bbBegin")->click();  // returns when the list is done
    after = form->LogText();
    closeEnabledAfter = button(form, "bbClose")->isEnabled();
    cancelEnabledAfter = button(form, "bbCancel")->isEnabled();
    beginEnabledAfter = button(form, "bbBegin")->isEnabled();
    EXPECT_EQ(form->StatusText(2), QStringLiteral("Completed"));
    // Closing the window lets WebGetFiles() return its results.
    button(form, "bbClose")->click();
  });
  // With false the window waits for Begin, which leaves time to read the list of files first.
  const QList<WebGetResult> results = kivo::WebGetFiles({source}, {target(QStringLiteral("big.txt"))}, false);

  EXPECT_EQ(before,
            QStringLiteral("Before clicking on Begin Download, make sure that you are connect to the internet\n") +
                source + QStringLiteral(" -> ") + target(QStringLiteral("big.txt")));
  EXPECT_EQ(transferring, QStringLiteral("Transfering: 300000"));
  // Only the ending is compared; the count in front of it is left open.
  EXPECT_TRUE(bytesText.endsWith(QStringLiteral(" bytes of 300000 bytes."))) << bytesText.toStdString();
  EXPECT_EQ(barMaximum, 300000);
  EXPECT_TRUE(cancelEnabledDuring);
  EXPECT_EQ(after, QStringLiteral("[Success] ") + source + QStringLiteral("\nDownload Complete - press close"));
  EXPECT_TRUE(closeEnabledAfter);
  EXPECT_FALSE(cancelEnabledAfter);
  EXPECT_FALSE(beginEnabledAfter);  // one run per window
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(read(target(QStringLiteral("big.txt"))), body);
}

// One failing download: what the server answers, the name of the target file and the start of the
// text logged after the source. The file name matters because its extension selects the checks and
// the wording.
struct FailureRow {
  const char *name;
  int status;
  const char *body;
  const char *file;
  const char *logged;  // what follows "[Failure] <source>"
};
// Found by GoogleTest through argument lookup, so a failed case prints its name instead of the raw
// bytes of the struct.
void PrintTo(const FailureRow &row, std::ostream *os) { *os << row.name; }

class WebGetFormFailure : public WebGetForm, public testing::WithParamInterface<FailureRow> {};

TEST_P(WebGetFormFailure, IsLoggedAsFailureAndWritesNothing) {
  const FailureRow &row = GetParam();
  http.routes["/file"] = {row.status, QByteArray(row.body), {}};
  const QString source = http.url(QStringLiteral("/file"));
  const QString file = target(QString::fromLatin1(row.file));
  // The target exists beforehand, so the test can tell that a failed download neither empties,
  // replaces nor removes it.
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("the file from before");
  old.close();
  QString log;
  // Started at once by the window itself: act once its list has run.
  whenShown<TfWebGet>(
      [&](TfWebGet *form) {
        log = form->LogText();
        form->accept();
      },
      10000, [](TfWebGet *form) { return form->StatusText(2) == QLatin1String("Completed"); });
  const QList<WebGetResult> results = kivo::WebGetFiles({source}, {file}, true);
  // Compared as a prefix: for the 404 row only " - " is fixed, and the error text after it may
  // vary.
  EXPECT_TRUE(log.startsWith(QStringLiteral("[Failure] ") + source + QLatin1String(row.logged))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("[Success]")));
  ASSERT_EQ(results.size(), 1);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(read(file), QByteArray("the file from before"));
}

// The same empty 200 answer is logged as "download contains no data" for list.txt but as "image
// contains no data" for photo.jpg. The capitals in photo.JPG show that the extension is matched
// without regard to case, and its HTML body is refused in spite of status 200.
INSTANTIATE_TEST_SUITE_P(Downloads, WebGetFormFailure,
                         testing::Values(FailureRow{"NotFound", 404, "<html>Not found</html>", "page.txt", " - "},
                                         FailureRow{"EmptyBody", 200, "", "list.txt", " (download contains no data)"},
                                         FailureRow{"EmptyJpeg", 200, "", "photo.jpg", " (image contains no data)"},
                                         FailureRow{"ErrorPageForAJpeg", 200, "<html>moved</html>", "photo.JPG",
                                                    " (image not a valid jpg)"}),
                         [](const auto &row) { return std::string(row.param.name); });

struct CancelRow {
  const char *name;
  bool byEscape;
};
void PrintTo(const CancelRow &row, std::ostream *os) { *os << row.name; }

class WebGetFormCancel : public WebGetForm, public testing::WithParamInterface<CancelRow> {};

TEST_P(WebGetFormCancel, StopsTheSlowFileAndTheRestOfTheList) {
  http.routes["/a.txt"] = {200, "a", {}};
  http.routes["/c.txt"] = {200, "c", {}};
  // The middle source is the one to be cancelled: the file before it must survive, and the one
  // after it must not be started.
  const QStringList sources{http.url(QStringLiteral("/a.txt")), http.url(QStringLiteral("/slow")),
                            http.url(QStringLiteral("/c.txt"))};
  QString log;
  bool stillOpenAfterCancel = false;
  whenShown<TfWebGet>([&](TfWebGet *form) {
    QObject::connect(form->downloader(), &kivo::WebGetDownloader::progress, form, [&, form](qint64 received, qint64) {
      // The single byte of a.txt stays below 3000, so the cancel can only fall in the slow file.
      // The second condition keeps later progress reports from cancelling again.
      if (received < 3000 || form->downloader()->isCancelled())
        return;  // the slow file is well under way
      if (GetParam().byEscape)
        QTest::keyClick(form, Qt::Key_Escape);
      else
        QTest::mouseClick(button(form, "bbCancel"), Qt::LeftButton);
    });
    // Returns once the list has stopped, so the log read next is final.
    button(form, "bbBegin")->click();
    log = form->LogText();
    stillOpenAfterCancel = form->isVisible();  // a cancel stops the list, not the window
    form->accept();
  });
  const QList<WebGetResult> results = kivo::WebGetFiles(
      sources, {target(QStringLiteral("a.txt")), target(QStringLiteral("b.txt")), target(QStringLiteral("c.txt"))},
      false);
  // The third source has no line at all, as it was not attempted, yet the closing line is still
  // written after a cancel.
  EXPECT_EQ(log, QStringLiteral("[Success] ") + sources[0] + QStringLiteral("\n[Failure] ") + sources[1] +
                     QStringLiteral(" - Operation cancelled\nDownload Complete - press close"));
  EXPECT_TRUE(stillOpenAfterCancel);
  // Even the file that was not attempted has a result, so the indexes below match those of the
  // sources.
  ASSERT_EQ(results.size(), 3);
  EXPECT_TRUE(results[0].ok);
  EXPECT_FALSE(results[1].ok);
  // The tried flag sets a file that was skipped apart from one that failed, like the second.
  EXPECT_FALSE(results[2].tried);
  EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("b.txt"))));
  EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("c.txt"))));
}

INSTANTIATE_TEST_SUITE_P(How, WebGetFormCancel,
                         testing::Values(CancelRow{"CancelButton", false}, CancelRow{"EscapeKey", true}),
                         [](const auto &row) { return std::string(row.param.name); });

// Notes the log of a "Web Get" window as it hides (only the window itself can hide it: its
// caller waits for nobody).
class HideWatch : public QObject {
public:
  QString logAtHide;
  bool hidden = false;

protected:
  // Installed on the application, so it gets the events of all its objects; the cast picks out the
  // download window. The base class returns false, which lets the event go on to its receiver.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Hide)
      if (auto *form = qobject_cast<TfWebGet *>(watched)) {
        hidden = true;
        // Copied while the window still exists; the test has no pointer to it after WebGetFile()
        // returns.
        logAtHide = form->LogText();
      }
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(WebGetForm, UnattendedFileClosesTheWindowByItself) {
  http.routes["/one.txt"] = {200, "one", {}};
  HideWatch watch;
  // Must be in place before the call, because the window opens and hides within it.
  qApp->installEventFilter(&watch);
  const WebGetResult r =
      kivo::WebGetFile(http.url(QStringLiteral("/one.txt")), target(QStringLiteral("one.txt")), true);
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(read(target(QStringLiteral("one.txt"))), QByteArray("one"));
  EXPECT_TRUE(watch.hidden);
  EXPECT_TRUE(watch.logAtHide.endsWith(QStringLiteral("Download Complete - press close")));
}

}  // namespace
