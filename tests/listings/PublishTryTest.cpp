// Publishing as a new user meets it: a GLOBE profile made in the profile editor, two listings
// ticked in the Gallery, "Export for Internet Publishing" pressed, the title picked and the upload
// started in the publishing window against a loopback FTP server: "Finished", and the data file
// and pictures on the server. With KIVO_SHOT_DIR set the editor, the Gallery and the publishing
// window are saved there as pictures.
#include "LoopbackFtpServer.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "data/ListDataFixture.h"

#include "data/listings/GalleryDS.h"
#include "imaging/IProcessing.h"
#include "listings/Gallery.h"
#include "listings/GalleryPublish.h"
#include "listings/InternetPublishOptions.h"
#include "listings/InternetPublishTitles.h"
#include "listings/PublishToInternet.h"
#include "ui/ViewText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace kivo::test {
namespace PublishTryTest {

// Does nothing when KIVO_SHOT_DIR is unset or empty, so an ordinary run writes no pictures. The
// folder has to exist already, since saving does not create it, and the ending of the name picks
// the picture format.
void shoot(QWidget *w, const char *name) {
  const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
  if (!dir.isEmpty()) {
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
  }
}

// findChild matches on type as well as name, and QPlainTextEdit and QTextEdit are unrelated
// classes, so Memo1 is asked for under one type after another. With no match the result is an
// empty string, which a search for a word simply fails to find.
QString memoText(QWidget *w) {
  if (auto *plain = w->findChild<QPlainTextEdit *>(QStringLiteral("Memo1")))
    return plain->toPlainText();
  if (auto *rich = w->findChild<QTextEdit *>(QStringLiteral("Memo1")))
    return rich->toPlainText();
  // A list widget has no text of its own. Its rows are joined with newlines to give the same shape
  // as toPlainText.
  if (auto *list = w->findChild<QListWidget *>(QStringLiteral("Memo1"))) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
      lines << list->item(i)->text();
    return lines.join(u'\n');
  }
  return QString();
}

class PublishTry : public ListDataTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(userData.isValid());
    // Whether the variable was set is kept apart from its value, because qgetenv returns an empty
    // array both for an unset variable and for an empty one. TearDown needs the difference to
    // choose between putting it back and unsetting it.
    hadShare = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    oldShare = qgetenv("XDG_DATA_HOME");
    // Redirected before the base SetUp, so that whatever looks up the user's data folder from
    // there on lands in the temporary one.
    qputenv("XDG_DATA_HOME", userData.path().toUtf8());
    ListDataTest::SetUp();
    // A server that cannot start ends SetUp with its own explanation, and the test body is then
    // not run.
    ASSERT_TRUE(ftp.start()) << ftp.problem().toStdString();
    // KH ties the rows together: it is the LinkCode here, the Sper of contact 900 and the ListBy
    // of the three listings.
    addRow("CONTACT", {{"Code", 800}, {"Surname", "Harris"}, {"Status", "SP"}, {"LinkCode", "KH"}});
    addRow("CONTACT", {{"Code", 900}, {"Surname", "Buyer"}, {"Sper", "KH"}, {"Price", 400000}});
    const QStringList colours{"#b0413e", "#3e7cb1", "#5a9e4b"};
    // The keys are offset per table: listing 3 has property 103 and vendor 203. The vendors share
    // the CONTACT table with 800 and 900, so their codes must stay clear of those.
    for (int code = 1; code <= 3; ++code) {
      // Pads to four digits, so code 1 gives W0001. The file names expected on the server are
      // built on this form.
      const QString ref = QStringLiteral("W%1").arg(code, 4, 10, QLatin1Char('0'));
      addRow("PROPERTY", {{"Code", 100 + code},
                          {"St_No", QString::number(code * 3)},
                          {"Street", "Harbour Road"},
                          {"Suburb", "Chartwell"}});
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", ref},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", "A"},
                          {"ListType", "SOL"},
                          {"Category", "R"},
                          {"Bedrooms", 3},
                          {"CurrPrice", 350000 + 25000 * code},
                          {"HasPhoto", true},
                          {"ListBy", "KH"}});
      // 640 x 480 has the 4:3 shape of both sizes set in the profile. With another shape, scaling
      // that keeps the aspect could not give exactly 400 x 300 and 100 x 75.
      QImage photo(640, 480, QImage::Format_RGB32);
      photo.fill(QColor(colours[code - 1]));
      QPainter p(&photo);
      p.setPen(Qt::white);
      p.setFont(QFont(QStringLiteral("Sans"), 48));
      p.drawText(photo.rect(), Qt::AlignCenter, ref);
      // Painting is ended before the save, so the image is not read while a painter is still
      // active on it.
      p.end();
      ASSERT_TRUE(photo.save(CheckForPic(ref, 1, npJpg), "JPG"));
    }
  }
  // The Gallery's window and dmGallery are freed while the base fixture's data still stands. The
  // environment is put back last, once nothing of the test is left to use it.
  void TearDown() override {
    FreeListingList();
    Free_dmGallery();
    ListDataTest::TearDown();
    if (hadShare)
      qputenv("XDG_DATA_HOME", oldShare);
    else
      qunsetenv("XDG_DATA_HOME");
  }

  // Removes its folder when the fixture is destroyed, which is after TearDown has pointed
  // XDG_DATA_HOME elsewhere.
  QTemporaryDir userData;
  bool hadShare = false;
  QByteArray oldShare;
  LoopbackFtpServer ftp;
};

TEST_F(PublishTry, GlobeProfileTwoTickedListingsToALoopbackServer) {
  ScriptedDialogs d;
  // 1. The profile, made in the editor as a new user would.
  d.expect(QStringLiteral("input"), QStringLiteral("Enter a Title for this section"))
      .answer(Ok, QStringLiteral("Our Website"));
  d.expect(QStringLiteral("message"), QStringLiteral("Save to changes to Our Website")).answer(Yes);
  // The handler is registered before the editor is opened, because ShowInternetPublishingOptions
  // does not return until the editor is closed. The same holds for the handlers of step 3.
  whenShown<TfInternetPublishOptions>([this](TfInternetPublishOptions *e) {
    e->resize(640, 560);
    e->findChild<QPushButton *>(QStringLiteral("btnNew"))->click();
    auto *kind = e->findChild<QComboBox *>(QStringLiteral("cbProfileName"));
    // On a list that cannot be edited, setCurrentText changes nothing when no entry matches. The
    // check of ProfileName further down shows that the choice took.
    kind->setCurrentText(QStringLiteral("GLOBE"));
    e->findChild<QLineEdit *>(QStringLiteral("eHost"))->setText(ftp.hostAndPort());
    e->findChild<QLineEdit *>(QStringLiteral("eUserName"))->setText(LoopbackFtpServer::writerName());
    e->findChild<QLineEdit *>(QStringLiteral("ePassword"))->setText(LoopbackFtpServer::writerPassword());
    // Picture 1 as a 400 x 300 picture and a 100 x 75 thumbnail, both keeping their shape.
    e->findChild<QAbstractButton *>(QStringLiteral("cbUseThumb"))->setChecked(true);
    e->findChild<QAbstractButton *>(QStringLiteral("cbUsePic"))->setChecked(true);
    e->findChild<QLineEdit *>(QStringLiteral("eThumbWidth"))->setText(QStringLiteral("100"));
    e->findChild<QLineEdit *>(QStringLiteral("eThumbHeight"))->setText(QStringLiteral("75"));
    e->findChild<QLineEdit *>(QStringLiteral("ePicWidth"))->setText(QStringLiteral("400"));
    e->findChild<QLineEdit *>(QStringLiteral("ePicHeight"))->setText(QStringLiteral("300"));
    e->findChild<QAbstractButton *>(QStringLiteral("rbScaleKeepAspect"))->setChecked(true);
    // Lets the event loop run, so that the resize and the new texts are laid out and painted
    // before the picture is taken.
    QTest::qWait(50);
    shoot(e, "i19-drive-profile.png");
    e->findChild<QPushButton *>(QStringLiteral("bbOK"))->click();
  });
  ShowInternetPublishingOptions();
  // The profile is fetched again by its title instead of being read from the editor, so these
  // checks cover what was saved. They are fatal because the upload depends on both values.
  const auto ipo = IPOFactoryMethod(QStringLiteral("Our Website"));
  ASSERT_EQ(ipo->ProfileName, QStringLiteral("GLOBE"));
  ASSERT_EQ(ipo->Host, ftp.hostAndPort());

  // 2. Two listings ticked in the Gallery.
  ASSERT_TRUE(ShowGallery(900));
  TListingList &g = *ListingList();
  g.resize(1180, 700);
  // Listing 3 is ticked before listing 1, against their numeric order, so that the data file can
  // show which order it follows. Listing 2 stays unticked and must leave nothing on the server.
  g.SetTicked(0, 3, true);
  g.SetTicked(0, 1, true);
  QTest::qWait(50);
  shoot(&g, "i19-drive-gallery.png");

  // 3. Publish: the title, then "Start Upload" in the publishing window until "Finished".
  whenShown<TfInternetPublishTitles>([](TfInternetPublishTitles *t) {
    auto *titles = t->findChild<QListWidget *>(QStringLiteral("lbTitles"));
    const auto found = titles->findItems(QStringLiteral("Our Website"), Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty());
    titles->setCurrentItem(found.first());
    t->findChild<QPushButton *>(QStringLiteral("bbOK"))->click();
  });
  QString finalText;
  whenShown<TfPublishToInternet>([&finalText](TfPublishToInternet *w) {
    w->resize(640, 480);
    w->findChild<QPushButton *>(QStringLiteral("bbBeginUpload"))->click();
    // Polls the log while events are still handled, so the upload can go on meanwhile, for at most
    // 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(memoText(w).contains(QLatin1String("Finished")), 20000);
    // The log's last lines in view, as the user sees them when the upload ends.
    auto *memo = w->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    // ensureCursorVisible scrolls to wherever the cursor is, so the cursor has to be moved to the
    // end first.
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
    QTest::qWait(100);
    // The log is copied before the window is closed, since the checks run after that.
    finalText = memoText(w);
    shoot(w, "i19-drive-finished.png");
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  // Runs the whole of step 3: the title window and the publishing window open and close inside
  // this click, so finalText is filled when it returns.
  g.findChild<QAbstractButton *>(QStringLiteral("sbHTML"))->click();

  EXPECT_TRUE(finalText.contains(QLatin1String("Finished"))) << finalText.toStdString();
  // Finding "Finished" does not rule out an error line in the same log, so the two are checked
  // apart.
  EXPECT_FALSE(finalText.contains(QLatin1String("There Were Errors"))) << finalText.toStdString();
  EXPECT_FALSE(finalText.contains(LoopbackFtpServer::writerPassword()));
  // Two pictures for each ticked listing, the full one and the _s thumbnail, plus the data file.
  // The whole list is compared, so a stray W0002.jpg would fail as surely as a missing file.
  EXPECT_EQ(QDir(ftp.home()).entryList(QDir::Files, QDir::Name),
            (QStringList{"W0001.jpg", "W0001_s.jpg", "W0003.jpg", "W0003_s.jpg", "vendara.dat"}));
  // The name is appended without a separator, so home() has to end in a slash.
  QFile data(ftp.home() + QStringLiteral("vendara.dat"));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  const QByteArray bytes = data.readAll();
  EXPECT_LT(bytes.indexOf("W0003"), bytes.indexOf("W0001")) << "records in tick order";
  // 640 x 480 times 0.625 is 400 x 300, and times 0.15625 it is 100 x 75. An image that cannot be
  // loaded has size 0 x 0, so a missing or damaged upload fails here too.
  QImage sent(ftp.home() + QStringLiteral("W0001.jpg"));
  EXPECT_EQ(sent.size(), QSize(400, 300));
  QImage thumb(ftp.home() + QStringLiteral("W0001_s.jpg"));
  EXPECT_EQ(thumb.size(), QSize(100, 75));
}

// The open warnings' viewers, whoever owns them.
QList<TfVewTextFile *> warningViewers() {
  // Goes through all the application's widgets and not one window's children, because the viewer's
  // parent changes during the test. Hidden viewers are left out, so a closed one is not counted.
  QList<TfVewTextFile *> found;
  for (QWidget *w : QApplication::allWidgets())
    if (auto *v = qobject_cast<TfVewTextFile *>(w); v && v->isVisible())
      found << v;
  return found;
}

TEST_F(PublishTry, WarningsShowInFrontOfTheModalPublishingWindowAndOutlastIt) {
  ScriptedDialogs d;
  ASSERT_TRUE(ShowGallery(900));
  TListingList &g = *ListingList();
  g.SetTicked(0, 1, true);
  // The hooks are called by hand, showMessages before upload, so neither the title window nor the
  // profile editor takes part.
  TPublishRunHooks hooks = GalleryPublishHooks(*dmGallery(), g.Ticks(), &g);
  // A profile name is enough: the handler closes the window without starting an upload, so no host
  // or login is needed.
  TKivoIPO ipo;
  ipo.ProfileName = QStringLiteral("REALENZ");
  const QString warnings = QStringLiteral("Agent for W0001 does not have a RealENZNumber");
  hooks.showMessages(warnings);

  // Filled in by the handler and checked after it. Capturing them by reference works because
  // hooks.upload returns after the window has closed, while they are still in scope.
  QList<TfVewTextFile *> during;
  QWidget *owner = nullptr;
  bool modal = false, ownerIsModal = false;
  whenShown<TfPublishToInternet>([&](TfPublishToInternet *w) {
    modal = w->isModal();
    // The viewer opens once the publishing window is on screen.
    EXPECT_TRUE(QTest::qWaitFor([] { return !warningViewers().isEmpty(); }, 5000));
    during = warningViewers();
    // The wait may have run out, and first() must not be called on an empty list.
    if (!during.isEmpty()) {
      owner = during.first()->parentWidget();
      // The modal window blocks every window but its own: the viewer must be one of those.
      ownerIsModal = owner == QApplication::activeModalWidget();
    }
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  hooks.upload(ipo);

  EXPECT_TRUE(modal);
  // Fatal, because the checks below use the first viewer.
  ASSERT_EQ(during.size(), 1) << "the warnings were not shown while the publishing window was open";
  EXPECT_EQ(during.first()->Text(), warnings);
  EXPECT_EQ(owner, fPublishToInternet.data()) << "the warnings stand behind the modal window";
  EXPECT_TRUE(ownerIsModal);
  EXPECT_TRUE(during.first()->isWindow());
  // Once the publishing window has closed the warnings are still there, on their own.
  const QList<TfVewTextFile *> after = warningViewers();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after.first()->Text(), warnings);
  // Deleting a widget deletes its children, so a viewer still parented to the publishing window
  // would go with it.
  EXPECT_EQ(after.first()->parentWidget(), nullptr);
  after.first()->close();
  delete fPublishToInternet.data();
}

}  // namespace PublishTryTest
}  // namespace kivo::test
