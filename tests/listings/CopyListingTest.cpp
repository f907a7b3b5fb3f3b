// "Create New Listing from Old" by its widgets, on Listing Enquiry's module: a copy with new codes,
// "Use Existing" sharing the property, a rename carrying photos and media folder, the overwrite
// question, the existing-reference question, a refused reference and a copy that fails.
#include "listings/CopyListing.h"

#include "WhenShown.h"
#include "data/ListDataFixture.h"

#include "data/listings/ListEnqDS.h"

#include "data/listings/MediaDir.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace kivo;
using kivo::test::ListDataTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenShown;

namespace {
namespace copy_listing_test {

// Drives the copy-listing dialog by its widget names and checks what it leaves in the tables, the
// picture folders and the media folder. SetUp places Listing Enquiry's module on A00100 (Code
// 100), which must happen before run(), because the dialog takes its source listing from there.
// run() shows the dialog and hands it to the test's callback, and the test compares row counts,
// fields and files afterwards. This helper records a missing widget by name but still returns null
// to its caller.
template <class W>
W *widget(QWidget *form, const char *name) {
  W *w = form->findChild<W *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << "no widget " << name;
  return w;
}
// A click as the user makes it (clicked, toggled, the group told); a mouse click at a stretched
// radio button's centre may miss its label.
void click(QWidget *form, const char *name) { widget<QAbstractButton>(form, name)->click(); }
bool checked(QWidget *form, const char *name) { return widget<QRadioButton>(form, name)->isChecked(); }

// The marker for a file that cannot be opened keeps it apart from an empty one, which would also
// read as no bytes.
QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The standard listing A00100 in Listing Enquiry's module, pictures and media folders of their own.
class CopyListingTest : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(media.isValid());
    // Keeps the media folders inside the temporary directory, so a rename only ever moves folders
    // made by the test.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), media.path() + QLatin1Char('/'));
    addStandardListing();
    T__dmListingEnquiry &m = CreateListingEnquiryDataModule();
    ASSERT_TRUE(m.Listings.locate("Code", 100));
  }
  void TearDown() override {
    // The module goes before the base class takes down the data it has open.
    FreeListingEnquiryDataModule();
    ListDataTest::TearDown();
  }
  static T__dmListingEnquiry &dm() { return *dmListingEnquiry(); }

  // Shows the dialog on the module's listing; `act` drives it. A form `act` leaves open is
  // cancelled, so a failing step cannot leave the test waiting.
  static bool run(const std::function<void(TfCopyListing *)> &act) {
    // Arranged before ShowCopyListing, which waits until the dialog closes. After a successful OK
    // the form is already hidden, the reject is skipped, and run returns the dialog's own result.
    whenShown<TfCopyListing>([act](TfCopyListing *f) {
      act(f);
      if (f->isVisible())
        f->reject();
    });
    return ShowCopyListing();
  }
  // Types key by key because a line edit's validator acts on typed keys but not on setText, so
  // this is the way that meets the filter a user meets.
  static void enterRef(TfCopyListing *f, const QString &ref) {
    auto *e = widget<QLineEdit>(f, "eNewRef");
    e->clear();
    QTest::keyClicks(e, ref);
  }

  // Picture 1 lies directly in the pictures folder and the others in numbered subfolders, so
  // picture 8 of A00100 is Pic8/A00100.jpg. The content is plain marker text, not an image, so
  // that a test can tell which file ended up where.
  QString putPicture(int n, const QString &ref, const QByteArray &content) {
    const QString folder = n == 1 ? pictures.path() : pictures.path() + QStringLiteral("/Pic%1").arg(n);
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + ref + QStringLiteral(".jpg");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }
  // An empty path means there is no such picture; the tests rely on that to see what was moved.
  QString picture(const QString &ref, int n) const { return CheckForPicOther(ref, pictures.path(), n); }

  // Opens a table of its own, so the values come from what was stored and not from the module's
  // current row.
  static std::unique_ptr<db::Table> listing(const QString &ref) {
    auto t = std::make_unique<db::Table>(QStringLiteral("LISTINGS"));
    t->open();
    EXPECT_TRUE(t->locate(QStringLiteral("Ref"), ref)) << "no listing " << ref.toStdString();
    return t;
  }

  QTemporaryDir media;
};

TEST_F(CopyListingTest, CopyMakesANewListingWithNewCodesAndItsOwnPhotos) {
  putPicture(1, QStringLiteral("A00100"), "one");
  putPicture(8, QStringLiteral("A00100"), "eight");
  ScriptedDialogs dialogs;
  const int contacts = rows("CONTACT");
  const bool done = run([](TfCopyListing *f) {
    EXPECT_EQ(f->windowTitle(), QLatin1String("Create New Listing from Old"));
    EXPECT_EQ(widget<QLabel>(f, "dbtOldRef")->text(), QLatin1String("A00100"));
    EXPECT_TRUE(checked(f, "rbCopyListing"));
    EXPECT_TRUE(checked(f, "rbCreateNew"));
    EXPECT_TRUE(checked(f, "rbIgnorePhotos"));
    // There is no new reference yet, so the dialog cannot be accepted.
    EXPECT_FALSE(widget<QPushButton>(f, "bbOK")->isEnabled());
    enterRef(f, QStringLiteral("a00200"));
    EXPECT_EQ(widget<QLineEdit>(f, "eNewRef")->text(), QLatin1String("A00200"));
    EXPECT_TRUE(widget<QPushButton>(f, "bbOK")->isEnabled());
    // The option is already checked, yet clicking it still moves the photo choice from ignoring to
    // copying.
    click(f, "rbCopyListing");
    EXPECT_TRUE(checked(f, "rbCopyPhotos")) << "choosing a copy proposes copying the photos";
    click(f, "bbOK");
  });
  ASSERT_TRUE(done);

  const auto copy = listing(QStringLiteral("A00200"));
  const auto old = listing(QStringLiteral("A00100"));
  EXPECT_NE(copy->field("Code").asInteger(), 100);
  // The copy gets a property of its own instead of 200, while the vendor stays 300 and no contact
  // is added.
  EXPECT_NE(copy->field("Property").asInteger(), 200);
  EXPECT_EQ(copy->field("Vendor").asInteger(), 300);
  EXPECT_EQ(copy->field("ListType").asString(), old->field("ListType").asString());
  EXPECT_EQ(copy->field("Status").asString(), old->field("Status").asString());
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^[A-Z]{5}$")).match(copy->field("VendorPassword").asString()).hasMatch())
      << "the module's new-listing defaults apply to the copy";
  EXPECT_EQ(rows("CONTACT"), contacts);
  EXPECT_EQ(dm().Listings.field("Ref").asString(), QLatin1String("A00200")) << "the screen shows the copy";
  // The copy leaves one activity of type F under its new code.
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("listing = %1 and typeid = 'F'").arg(copy->field("Code").asInteger())), 1);

  for (int n : {1, 8}) {
    // A copy keeps the originals, so both references must have pictures 1 and 8.
    EXPECT_FALSE(picture(QStringLiteral("A00100"), n).isEmpty()) << "photo " << n;
    EXPECT_FALSE(picture(QStringLiteral("A00200"), n).isEmpty()) << "photo " << n;
  }
}

TEST_F(CopyListingTest, UseExistingMakesBothListingsShareTheProperty) {
  ScriptedDialogs dialogs;
  // Counted beforehand: with the shared property no row may be added.
  const int properties = rows("PROPERTY");
  ASSERT_TRUE(run([](TfCopyListing *f) {
    enterRef(f, QStringLiteral("A00200"));
    click(f, "rbUseExisting");
    click(f, "bbOK");
  }));
  EXPECT_EQ(listing(QStringLiteral("A00200"))->field("Property").asInteger(), 200);
  EXPECT_EQ(rows("PROPERTY"), properties);
}

TEST_F(CopyListingTest, RenameMovesEveryPhotoAndTheMediaFolder) {
  for (int n : {1, 6, 12})
    putPicture(n, QStringLiteral("A00100"), QByteArray::number(n));
  ASSERT_TRUE(QDir().mkpath(media.path() + QStringLiteral("/A00100")));
  {
    // The inner block closes the file before the dialog runs, so its content is written out and
    // nothing holds the folder open during the rename.
    QFile plan(media.path() + QStringLiteral("/A00100/plan.pdf"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write("plan");
  }
  ScriptedDialogs dialogs;
  const int listings = rows("LISTINGS");
  ASSERT_TRUE(run([](TfCopyListing *f) {
    enterRef(f, QStringLiteral("A00200"));
    click(f, "rbReferenceChangeOnly");
    EXPECT_TRUE(checked(f, "rbMovePhotos")) << "a rename proposes moving the photos";
    EXPECT_FALSE(widget<QGroupBox>(f, "rgProperty")->isVisible()) << "a rename has no property choice";
    click(f, "bbOK");
  }));
  // The same number of listings and the old Code 100 under the new reference show that the row was
  // changed in place, not copied and deleted.
  EXPECT_EQ(rows("LISTINGS"), listings);
  EXPECT_EQ(listing(QStringLiteral("A00200"))->field("Code").asInteger(), 100);
  for (int n : {1, 6, 12}) {
    EXPECT_EQ(contents(picture(QStringLiteral("A00200"), n)), QByteArray::number(n)) << "photo " << n;
    EXPECT_TRUE(picture(QStringLiteral("A00100"), n).isEmpty()) << "photo " << n << " was left behind";
  }
  EXPECT_EQ(contents(GetMediaDir(QStringLiteral("A00200"), false) + QStringLiteral("plan.pdf")), QByteArray("plan"));
  EXPECT_FALSE(QFileInfo::exists(media.path() + QStringLiteral("/A00100")));
}

TEST_F(CopyListingTest, OverwriteNoKeepsBothFiles) {
  const QString ours = putPicture(2, QStringLiteral("A00100"), "ours");
  const QString theirs = putPicture(2, QStringLiteral("A00200"), "theirs");
  ScriptedDialogs dialogs;
  // The question names the target file, the one that would be lost. With No the rename still
  // completes, and both pictures stay where they were.
  dialogs.expect("message", QStringLiteral("File %1 already exists, overwrite").arg(theirs)).buttons(YesNo).answer(No);
  ASSERT_TRUE(run([](TfCopyListing *f) {
    enterRef(f, QStringLiteral("A00200"));
    click(f, "rbReferenceChangeOnly");
    click(f, "bbOK");
  }));
  EXPECT_EQ(contents(ours), QByteArray("ours"));
  EXPECT_EQ(contents(theirs), QByteArray("theirs"));
}

TEST_F(CopyListingTest, AnExistingReferenceAnsweredNoWritesNothingAndKeepsTheDialog) {
  // A second listing already holds the reference that is about to be typed.
  addRow("LISTINGS", {{"Code", 150}, {"Ref", "A00200"}, {"Property", 200}, {"Vendor", 300}});
  ScriptedDialogs dialogs;
  dialogs.expect("message", "The listing Reference A00200 already exists, proceed (not recomended)?").answer(No);
  const int listings = rows("LISTINGS");
  const int activities = rows("ACTIVITY");
  bool stayedOpen = false;
  EXPECT_FALSE(run([&](TfCopyListing *f) {
    enterRef(f, QStringLiteral("A00200"));
    click(f, "bbOK");
    // Noted inside the callback, because run() cancels a dialog that is still open as soon as the
    // callback ends.
    stayedOpen = f->isVisible();
  }));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(rows("LISTINGS"), listings);
  EXPECT_EQ(rows("ACTIVITY"), activities);
}

TEST_F(CopyListingTest, AReferenceNoFileNameMayHoldIsRefusedHoweverItGotIn) {
  putPicture(1, QStringLiteral("A00100"), "one");
  ScriptedDialogs dialogs;
  dialogs.expect("message", "which no file name may hold");
  const int listings = rows("LISTINGS");
  bool stayedOpen = false;
  EXPECT_FALSE(run([&](TfCopyListing *f) {
    enterRef(f, QStringLiteral("a/2*0"));
    // The slash and the asterisk are dropped and the letter is raised, so a/2*0 arrives as A20.
    EXPECT_EQ(widget<QLineEdit>(f, "eNewRef")->text(), QLatin1String("A20")) << "the keys are filtered";
    // setText does not pass through the key filter, so the check made on OK has to catch the slash
    // by itself.
    widget<QLineEdit>(f, "eNewRef")->setText(QStringLiteral("A/200"));  // past the filter
    // A rename would touch the photos too, which is why the picture's content is checked at the
    // end along with the listing.
    click(f, "rbReferenceChangeOnly");
    click(f, "bbOK");
    stayedOpen = f->isVisible();
  }));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(rows("LISTINGS"), listings);
  EXPECT_EQ(listing(QStringLiteral("A00100"))->field("Code").asInteger(), 100);
  EXPECT_EQ(contents(picture(QStringLiteral("A00100"), 1)), QByteArray("one"));
}

TEST_F(CopyListingTest, ACopyThatFailsShowsWhyAndLeavesNothing) {
  // Makes the copy fail when its advert is posted, partway through the work. Unchanged counts in
  // all four tables then show that nothing written up to that point was kept.
  dm().AdText.beforePost = [](db::Dataset &) {
    throw db::DbError(db::DbErrorKind::Conflict, QStringLiteral("The advert is locked by another user"),
                      QStringLiteral("ADTEXT"));
  };
  ScriptedDialogs dialogs;
  dialogs.expect("message", "The advert is locked by another user").type(MsgType::Error);
  const int listings = rows("LISTINGS"), properties = rows("PROPERTY"), adverts = rows("ADTEXT"),
            activities = rows("ACTIVITY");
  bool stayedOpen = false;
  EXPECT_FALSE(run([&](TfCopyListing *f) {
    enterRef(f, QStringLiteral("A00200"));
    click(f, "bbOK");
    stayedOpen = f->isVisible();
  }));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(rows("LISTINGS"), listings);
  EXPECT_EQ(rows("PROPERTY"), properties);
  EXPECT_EQ(rows("ADTEXT"), adverts);
  EXPECT_EQ(rows("ACTIVITY"), activities);
  // The module must also be back on the original listing and out of insert or edit mode, or the
  // screen behind the dialog would be left on a half-made row.
  EXPECT_EQ(dm().Listings.field("Code").asInteger(), 100);
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
}

}  // namespace copy_listing_test
}  // namespace
