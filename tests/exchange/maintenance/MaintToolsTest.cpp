// The editors and repair tools behind System Maintenance, offscreen by their widget names: the
// system file, read-in suburbs, REINZ sales entry, "Maintain Misc Items" and its forms, agent
// translation, advert publications and areas.
#include "CancelOnShow.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/ListDataFixture.h"
#include "services/ServiceStandIns.h"

#include "common/LoginSecrets.h"
#include "data/core/KivoGlobalData.h"
#include "data/listings/ListEnqDS.h"
#include "exchange/AgentXferXlation.h"
#include "exchange/InstallBrandedReports.h"
#include "exchange/MaintAdPub.h"
#include "exchange/MaintainArea.h"
#include "exchange/MaintainMisc.h"
#include "exchange/MaintainSuburbs.h"
#include "exchange/MaintainSysFile.h"
#include "exchange/REINZSales.h"
#include "maintenance/MiscTools.h"
#include "transfer/AuditFile.h"
#include "ui/ViewText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace kivo::test {
namespace MaintToolsTest {

// The tests share the list data fixture and add two things to it: cheap password hashing, and the
// release of the listing enquiry module that a form may have brought up. Widgets are found by
// object name, stored values are read back through tables the test opens itself.
class MaintTools : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    // The call hands back the limits in force, kept here because they are not part of the fixture:
    // without TearDown putting them back, later tests would hash with the minimal ones.
    previousLimits = setPasswordHashLimits(minimalPasswordHashLimits());
  }
  void TearDown() override {
    setPasswordHashLimits(previousLimits);
    // The module goes while the base fixture is still standing; the base TearDown comes last, the
    // reverse of SetUp.
    FreeListingEnquiryDataModule();
    ListDataTest::TearDown();
  }
  // Looks for name and type together, so a widget of another class counts as not found. The EXPECT
  // only records the name and lets the caller go on, so it tells which name was wrong before the
  // null pointer is used.
  template <class W>
  static W *child(QWidget &form, const char *name) {
    auto *w = form.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Uses the button's own click() and no mouse event, so the form need not be visible. A disabled
  // button ignores it, and the test then fails on the effect that did not come.
  static void click(QWidget &form, const char *name) { child<QAbstractButton>(form, name)->click(); }
  // Opens a table of its own on every call, so it gives what has been stored and not what a form
  // or the global module still holds unposted.
  static QString systemText(const char *field) {
    db::Table t(QStringLiteral("SYSTEM"));
    t.open();
    return t.field(QLatin1String(field)).asString();
  }
  PasswordHashLimits previousLimits;
};

// ---- System file

TEST_F(MaintTools, SystemFilePasswordIsNeverShownAndStoredAsAHash) {
  // Plain text on purpose: a readable old value can be compared word for word after a save that
  // must leave it alone.
  setSystemField(QStringLiteral("LoginPassword"), QStringLiteral("OLDWORD"));
  ScriptedDialogs d;
  {
    // The inner block destroys the form before the table is read, so the checks below depend on
    // nothing the form still holds.
    TMaintainSysFile form;
    form.show();
    auto *password = child<QLineEdit>(form, "ePassword");
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Untouched, the stored value stays, whatever else is saved.
    QTest::keyClicks(child<QLineEdit>(form, "dbeCompanyName"), QStringLiteral("Acme"));
    // An answer is scripted before the call that raises the question, because the dialog opens and
    // is answered inside accept().
    d.expect("message", "Save Changes?").answer(Yes);
    form.accept();
  }
  EXPECT_EQ(systemText("LoginPassword"), QStringLiteral("OLDWORD"));
  // Typing adds to whatever name the record already had, so only the end of it is known here.
  EXPECT_TRUE(systemText("CompanyName").endsWith(QLatin1String("Acme")));

  // The cases build on each other: "secret" replaces OLDWORD with a hash, "bureau" replaces that
  // hash with the word as typed, and the empty case then clears "bureau".
  const struct {
    const char *typed;
    bool hashed;
  } cases[] = {{"secret", true}, {"bureau", false}, {"", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    {
      TMaintainSysFile form;
      form.show();
      auto *password = child<QLineEdit>(form, "ePassword");
      // The "x" gives the Delete key something to remove. In the empty case this makes the field
      // edited but blank, which must store a blank password, while the untouched field above had
      // to keep the old one.
      password->setText(QStringLiteral("x"));  // something typed, then the value itself
      QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(password, Qt::Key_Delete);
      QTest::keyClicks(password, QLatin1String(c.typed));
      d.expect("message", "Save Changes?").answer(Yes);
      form.accept();
    }
    const QString stored = systemText("LoginPassword");
    if (c.hashed) {
      EXPECT_TRUE(IsPasswordHash(stored));
      // Typed as "secret" and checked as "Secret": the login check must accept the word in other
      // capitals. The next line makes sure that it does not simply accept anything.
      EXPECT_TRUE(MatchesLoginPassword(stored, QStringLiteral("Secret")));
      EXPECT_FALSE(MatchesLoginPassword(stored, QStringLiteral("OLDWORD")));
    } else {
      EXPECT_EQ(stored, QLatin1String(c.typed));
    }
  }
  d.verify();
}

// The clause presets are long sentences: their lists must not widen the window past a
// 1280-pixel screen, where its OK button would be out of reach.
TEST_F(MaintTools, SystemFileFitsA1280By800Screen) {
  TMaintainSysFile form;
  // Shown before it is measured, so that the layout and the window frame have their real sizes.
  form.show();
  EXPECT_LE(form.minimumSizeHint().width(), 1280);
  EXPECT_LE(form.minimumSizeHint().height(), 800);
  // The size hints tell how small the window can be made; this is how wide it actually opens,
  // frame included.
  EXPECT_LE(form.frameGeometry().width(), 1280);
  // Nothing was edited, so closing raises no question and the test needs no scripted dialogs.
  form.reject();
}

// Closing by reject() with an edit pending must ask as well, and "No" must undo the edit in the
// dataset, not just close the window.
TEST_F(MaintTools, SystemFileCloseAsksAndNoCancelsTheEdit) {
  setSystemField(QStringLiteral("Phone"), QStringLiteral("07 111 2222"));
  ScriptedDialogs d;
  TMaintainSysFile form;
  form.show();
  // One extra digit is enough to put the record into edit; if it were saved, the stored number
  // would no longer be the seeded one.
  QTest::keyClicks(child<QLineEdit>(form, "dbePhone"), QStringLiteral("9"));
  d.expect("message", "Save Changes?").answer(No);
  form.reject();
  EXPECT_EQ(systemText("Phone"), QStringLiteral("07 111 2222"));
  // The dataset is reached through the global module and not through the form, so an edit left
  // pending here would still be there for the next user of the record.
  EXPECT_EQ(dmKivoGlobal()->tSystemFile.state(), db::DatasetState::Browse);
  // Nothing changed: nothing asked.
  form.show();
  form.reject();
  d.verify();
}

// One progress bar serves all the clause tabs: its maximum is the limit of the current tab and its
// value the length of that tab's text, so it has to follow both a change of tab and typing.
TEST_F(MaintTools, SystemFileClauseBarAndFranchises) {
  TMaintainSysFile form;
  form.show();
  auto *bar = child<QProgressBar>(form, "pbClauseLength");
  auto *clauses = child<QTabWidget>(form, "tcClauses");
  clauses->setCurrentIndex(2);  // "Disclaimer", 150 characters
  // 150 characters against a limit of 150, so the bar must stand exactly at its end.
  child<QPlainTextEdit>(form, "dbmCMAClause")->setPlainText(QString(150, u'x'));
  EXPECT_EQ(bar->maximum(), 150);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Going back must replace both numbers: the maximum drops from 150 to 80, and the value becomes
  // the length of the From text instead of the 150 of the tab just left.
  clauses->setCurrentIndex(0);  // "From", 80
  EXPECT_EQ(bar->maximum(), 80);
  // Compared with the length of the text on show, because the clause already in the record is not
  // set by this test.
  EXPECT_EQ(bar->value(), child<QPlainTextEdit>(form, "dbmFromClause")->toPlainText().size());
  // Three more characters with no change of tab: the bar must follow the typing itself.
  QTest::keyClicks(child<QPlainTextEdit>(form, "dbmFromClause"), QStringLiteral("abc"));
  EXPECT_EQ(bar->value(), child<QPlainTextEdit>(form, "dbmFromClause")->toPlainText().size());
  auto *franchise = child<QComboBox>(form, "dbcFranchise");
  EXPECT_EQ(franchise->count(), 14);
  EXPECT_TRUE(franchise->isEditable()) << "a name not in the list may be typed";
  ScriptedDialogs d;
  // The clauses changed above leave the record edited, so closing asks; "No" keeps them out of the
  // system file.
  d.expect("message", "Save Changes?").answer(No);
  form.reject();
}

// ---- Read-in suburbs

TEST_F(MaintTools, SuburbSalesFlagIsStoredInCapitals) {
  TMaintainSuburbs form;
  form.show();
  // The navigator's insert button starts the new record that the two field assignments below fill
  // in.
  click(form, "DBNavigator1Insert");
  form.Suburbs().field(QStringLiteral("Suburb")).setAsString(QStringLiteral("Hillcrest"));
  // Set on the dataset and not typed into a widget, so the capital "Y" found below cannot come
  // from an edit box that turns its input into capitals.
  form.Suburbs().field(QStringLiteral("FromREINZ")).setAsString(QStringLiteral("y"));
  click(form, "bbOk");  // posts and closes
  EXPECT_FALSE(form.isVisible());
  // A second table reads the record back, which also proves that OK posted it before closing.
  db::Table t(QStringLiteral("SUBURBS"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Suburb"), QStringLiteral("Hillcrest")));
  EXPECT_EQ(t.field("FromREINZ").asString(), QStringLiteral("Y"));
}

// ---- REINZ sales

TEST_F(MaintTools, REINZAddTwiceCarriesThePlaceOver) {
  // A sale is two linked records, the sale and its property. Adding a second one while the first
  // is being typed must save the first pair and open a new pair that keeps the place but not the
  // street.
  ScriptedDialogs d;
  TREINZSales form;
  form.show();
  T__dmListingEnquiry &enq = form.Module();
  click(form, "bbAdd");  // nothing being typed: a blank sale and property
  // Both records are in insert at once, and the sale already points to the code of the new
  // property before either is posted.
  ASSERT_EQ(enq.sales.state(), db::DatasetState::Insert);
  ASSERT_EQ(enq.propSales.state(), db::DatasetState::Insert);
  EXPECT_TRUE(enq.sales.field("Ref").asString().isEmpty());
  EXPECT_TRUE(enq.propSales.field("Suburb").asString().isEmpty());
  EXPECT_EQ(enq.sales.field("Property").asInteger(), enq.propSales.field("Code").asInteger());
  QTest::keyClicks(child<QLineEdit>(form, "dbeRef"), QStringLiteral("R1"));
  QTest::keyClicks(child<QLineEdit>(form, "dbeSalePrice"), QStringLiteral("450000"));
  QTest::keyClicks(child<QLineEdit>(form, "dbeSuburb"), QStringLiteral("Hillcrest"));
  QTest::keyClicks(child<QLineEdit>(form, "dbeStreet"), QStringLiteral("Main Road"));
  // The second Add posts the first pair and opens another. One stored sale is therefore right
  // here: the new one, with Ref R1 and suburb Hillcrest carried over, is still unposted.
  click(form, "bbAdd");
  EXPECT_EQ(rows(QStringLiteral("SALES")), 1);
  EXPECT_EQ(enq.sales.field("Ref").asString(), QStringLiteral("R1"));
  EXPECT_EQ(enq.propSales.field("Suburb").asString(), QStringLiteral("Hillcrest"));
  // The street belongs to one house, so it starts empty although the suburb is copied.
  EXPECT_TRUE(enq.propSales.field("Street").asString().isEmpty());
  // The link is checked again for the second pair: the copied values must not bring the first
  // sale's property number with them.
  EXPECT_EQ(enq.sales.field("Property").asInteger(), enq.propSales.field("Code").asInteger());
  // Enter moves on like Tab.
  child<QLineEdit>(form, "dbeRef")->setFocus();
  QTest::keyClick(child<QLineEdit>(form, "dbeRef"), Qt::Key_Return);
  EXPECT_FALSE(child<QLineEdit>(form, "dbeRef")->hasFocus());
  // The second pair is still in insert, so closing asks; "Yes" posts it and brings the stored
  // sales from 1 to 2.
  d.expect("message", "The Currently Displayed Sale has not been saved\nDo You want to Save it?").answer(Yes);
  form.reject();
  EXPECT_EQ(rows(QStringLiteral("SALES")), 2);
  db::Table sales(QStringLiteral("SALES"));
  sales.open();
  // Both sales carry the Ref R1, so the first is looked up by its price. Its Property number then
  // leads to the property row, which must hold the street typed for it.
  ASSERT_TRUE(sales.locate(QStringLiteral("SalePrice"), 450000));
  db::Table prop(QStringLiteral("PROPERTY"));
  prop.open();
  ASSERT_TRUE(prop.locate(QStringLiteral("Code"), sales.field("Property").asInteger()));
  EXPECT_EQ(prop.field("Street").asString(), QStringLiteral("Main Road"));
  d.verify();
}

// ---- Maintain Misc Items

TEST_F(MaintTools, AdvertFixAsksFirst) {
  // One advert has no AdPaper at all and the other an empty one. The fix must treat both alike,
  // which is why 2 adverts are reported.
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 1}, {"AdNo", 11}});
  addRow("ADTEXT", {{"Code", 2}, {"Listing", 1}, {"AdNo", 12}, {"AdPaper", ""}});
  ScriptedDialogs d;
  TfMaintainMisc form;
  d.expect("message", "are you sure you want to to this?").answer(No);
  click(form, "bAdvertFix");
  // After "No" the advert still has its number 11, so nothing ran before the answer.
  EXPECT_EQ(rows(QStringLiteral("ADTEXT"), QStringLiteral("AdNo = 11")), 1);
  d.expect("message", "are you sure you want to to this?").answer(Yes);
  d.expect("message", "2 adverts were affected");
  click(form, "bAdvertFix");
  d.verify();
}

TEST_F(MaintTools, DuplicateActivityAsksAndNoChangesNothing) {
  // The two rows differ only in Code, so they make one activity and one duplicate: 2 rows before,
  // 1 deleted, 1 left.
  for (int code : {1, 2})
    addRow("ACTIVITY", {{"Sys_no", 1},
                        {"Code", code},
                        {"Listing", 7},
                        {"Contact", 3},
                        {"TypeID", "V"},
                        {"Date_", QDate(2024, 1, 1)},
                        {"Description", "Viewing"}});
  ScriptedDialogs d;
  TfMaintainMisc form;
  // The script gives only a part of the message. The same question is matched here by its last
  // word and further down by its explanation.
  d.expect("message", "continue?").answer(No);
  click(form, "bDeleteDuplicateActivity");
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 2);
  // The question says why activities alike but for their time stay.
  d.expect("message", "two alike but for their time are separate visits or calls of that day and are both kept")
      .answer(Yes);
  d.expect("message", "1 duplicate activities were deleted");
  click(form, "bDeleteDuplicateActivity");
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 1);
  d.verify();
}

TEST_F(MaintTools, ListedActivityCounts) {
  fixedPermission();
  // One listing with a listed date and one without, and no activity yet: that gives the 1 added, 1
  // with no date and 0 already present of the message.
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}, {"ListDate", QDate(2024, 2, 1)}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "A2"}});
  ScriptedDialogs d;
  TfMaintainMisc form;
  d.expect("message", "Continue?").answer(Yes);
  d.expect("message", "Activity Added: 1, Listings with no Listed Date: 1, Activity Already Present: 0");
  click(form, "bGenerateListedActivity");
  d.verify();
}

// "Load Vision Photos" cancelled as its window shows asks "Abort Photo Process?" before the first
// photo: "No" takes the Cancel back and every photo is converted; "Yes" stops with none converted
// and the delivered files where they were.
struct VisionPhotoCancel {
  const char *name;
  DlgButton answer;
  // How many of the two delivered photos end up converted: both after "No", none after "Yes".
  int converted;
};

// GoogleTest finds this by its name and prints the case name in a failure in place of the raw
// bytes of the struct.
void PrintTo(const VisionPhotoCancel &c, std::ostream *os) { *os << c.name; }

// Adds the parameter to the ordinary fixture, so the two cases have the same database and helpers
// as the other tests.
class LoadVisionPhotosCancel : public MaintTools, public ::testing::WithParamInterface<VisionPhotoCancel> {};

TEST_P(LoadVisionPhotosCancel, ACancelAsksAndOnlyYesStopsThePhotos) {
  QTemporaryDir vision;
  ASSERT_TRUE(vision.isValid());
  // The run takes the folder of delivered photos from the ini file, so this must be written before
  // the button is clicked.
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("VisionPhotoLocation"), vision.path());
  // A real image, because the run has to read and convert it; a file of arbitrary bytes would not
  // count as converted.
  QImage photo(800, 600, QImage::Format_RGB32);
  photo.fill(Qt::blue);
  for (const char *name : {"one.jpg", "two.jpg"})
    ASSERT_TRUE(photo.save(vision.filePath(QLatin1String(name)), "JPG"));
  // Pic1 names the delivered file and Ref the converted one: one.jpg is expected to become V1.jpg
  // in the pictures folder.
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "V1"}, {"Pic1", "one.jpg"}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "V2"}, {"Pic1", "two.jpg"}});

  TfMaintainMisc form;
  // Must exist before the click, since the progress window opens and is cancelled while click() is
  // still running.
  CancelOnShow cancel;
  QString log;
  // The log window opens during the run too. The hook keeps its text for the count below and
  // closes it, so that no window is left waiting for a user.
  whenShown<TfVewTextFile>([&](TfVewTextFile *w) {
    log = w->Text();
    w->close();
  });
  ScriptedDialogs d;
  d.expect("message", "Abort Photo Process?").answer(GetParam().answer);
  click(form, "bLoadVisionPhotos");
  d.verify();
  // Exactly one window was cancelled, and it was the one for this run.
  EXPECT_EQ(cancel.Seen, QStringList{QStringLiteral("Processing Listings")});
  // With two photos the outcome is all or nothing. A converted photo is in the pictures folder and
  // gone from the delivery folder, and an unconverted one is the other way round.
  const bool all = GetParam().converted == 2;
  for (const char *ref : {"V1", "V2"}) {
    EXPECT_EQ(QFile::exists(pictures.filePath(QLatin1String(ref) + QStringLiteral(".jpg"))), all) << ref;
  }
  EXPECT_EQ(QFile::exists(vision.filePath(QStringLiteral("one.jpg"))), !all);
  EXPECT_EQ(QFile::exists(vision.filePath(QStringLiteral("two.jpg"))), !all);
  // The log must agree with the files: one "(Converted!)" for each photo done, so 2 after "No" and
  // 0 after "Yes".
  EXPECT_EQ(log.count(QStringLiteral("(Converted!)")), GetParam().converted) << log.toStdString();
  for (QWidget *w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel")) << "the window goes with the run";
  }
}

// Two cases, named after the answer given; the names become part of the test names and so must
// stay unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(MaintTools, LoadVisionPhotosCancel,
                         ::testing::Values(VisionPhotoCancel{"No", No, 2}, VisionPhotoCancel{"Yes", Yes, 0}),
                         [](const ::testing::TestParamInfo<VisionPhotoCancel> &param) {
                           return std::string(param.param.name);
                         });

// "Create RESTATCH file" writes every listing's status into restatch.txt on the removable media,
// read back by the audit reader; Cancel at the disk question writes nothing.
TEST_F(MaintTools, CreateRestatchWritesTheListingStatusesOnTheRemovableMedia) {
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}, {"Status", "S"}, {"StatusDate", QDate(2026, 3, 4)}});
  // This listing has no status date, and it must still get its line in the file.
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "B22"}, {"Status", "A"}});
  QTemporaryDir media;
  ASSERT_TRUE(media.isValid());
  // The temporary folder's path has no slash at its end, so one is added to make it a folder
  // prefix.
  qputenv("KIVO_REMOVABLE_DIR", media.path().toUtf8() + '/');
  // Unset by a guard and not by a last statement, because a failing ASSERT leaves the test early
  // and the variable belongs to the whole process.
  const auto restore = qScopeGuard([] { qunsetenv("KIVO_REMOVABLE_DIR"); });
  const QString file = media.filePath(QStringLiteral("restatch.txt"));
  TfMaintainMisc form;
  ScriptedDialogs d;
  // Cancel comes first, while no file exists yet, so the check below shows that nothing was
  // written before the answer.
  d.expect("message", "Insert a blank floppy disk in drive a:").answer(Cancel);
  click(form, "bCreateRESTATCH");
  EXPECT_FALSE(QFile::exists(file));
  d.expect("message", "Insert a blank floppy disk in drive a:").answer(Ok);
  d.expect("message", "The listing statuses were written to");
  click(form, "bCreateRESTATCH");
  d.verify();
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  AuditFile read;
  // Read with the program's own reader, so the test fails as well if the writer and the reader
  // stop agreeing on the format.
  ASSERT_TRUE(ParseAuditFile(written.readAll(), read));
  QStringList seen;
  for (const AuditLine &line : read.lines)
    seen << line.ref + u' ' + line.status;
  EXPECT_EQ(seen, QStringList({"A1 S", "B22 A"}));
  // A run must leave the form usable: these buttons have to be enabled once it is over.
  for (const char *name : {"bCreateRESTATCH", "bAdvertFix", "bPurgeActivity", "bAgentTranslation", "bMaintainAreas"})
    EXPECT_TRUE(child<QAbstractButton>(form, name)->isEnabled()) << name;
}

TEST_F(MaintTools, ActivityStandardTextOpensTheContactsEditor) {
  ::testing::StrictMock<ContactScreensStandIn> contacts;
  ContactScreens *previous = setContactScreens(&contacts);
  const auto restore = qScopeGuard([previous] { setContactScreens(previous); });
  TfMaintainMisc form;
  // Set before the click, since the call is made inside it. The mock is strict, so a call to any
  // other screen would fail the test.
  EXPECT_CALL(contacts, ShowMaintainActivityText());
  click(form, "bActivityStandardText");
}

TEST_F(MaintTools, BrandedInstallerFormAndItsFolderWrittenBack) {
  TfInstallBrandedReports form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Install Branded Report Set"));
  // With no file chosen the form says NONE, shows no date and cannot install.
  EXPECT_EQ(child<QLabel>(form, "lFileName")->text(), QStringLiteral("NONE"));
  EXPECT_TRUE(child<QLabel>(form, "lDated")->text().isEmpty());
  EXPECT_FALSE(child<QAbstractButton>(form, "bInstall")->isEnabled());

  // Not a set at all, into the branded folder as it stands: refused, and ReportsDirFirst (unset
  // before) is written back all the same.
  QTemporaryDir tmp;
  const QString file = tmp.filePath(QStringLiteral("BRANDING.BND"));
  QFile bad(file);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a zip");
  // Closed before the form looks at it, so that the bytes are in the file and not in a buffer.
  bad.close();
  // Choosing a file only fills in its name and date and enables Install; the contents are judged
  // when Install runs.
  form.SetFile(file);
  EXPECT_TRUE(child<QLabel>(form, "lFileName")->text().endsWith(QLatin1String("BRANDING.BND")));
  EXPECT_FALSE(child<QLabel>(form, "lDated")->text().isEmpty());
  EXPECT_TRUE(child<QAbstractButton>(form, "bInstall")->isEnabled());
  // Both folders point into the temporary one, so an install that did go ahead would stay inside
  // it.
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("ReportsDir"), tmp.filePath(QStringLiteral("reports")));
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("PicturesDir"), tmp.filePath(QStringLiteral("pics")));
  ScriptedDialogs d;
  d.expect("message", "cannot be read");
  EXPECT_FALSE(form.Install(true));
  d.verify();
  EXPECT_EQ(kivoIni().readString(QStringLiteral("setup"), QStringLiteral("ReportsDirFirst")),
            QStringLiteral("c:\\vendra\\reports\\branded\\"));
  EXPECT_TRUE(child<QAbstractButton>(form, "bInstall")->isEnabled()) << "the buttons come back";
}

TEST_F(MaintTools, PurgeFormGoAndItsStatement) {
  // Only the first row is both old and of a chosen kind: the second is old but a "V", the third an
  // "L" of today. That gives the 1 record counted and the 1 deleted below.
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 1}, {"TypeID", "L"}, {"Date_", QDate(2020, 1, 1)}});
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 2}, {"TypeID", "V"}, {"Date_", QDate(2020, 1, 1)}});
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 3}, {"TypeID", "L"}, {"Date_", QDate::currentDate()}});
  TfActivityPurge form;
  // The form proposes today less 24 months, and the test leaves it so; the two rows of 2020 lie
  // before that date and today's row after it.
  EXPECT_EQ(child<QCalendarWidget>(form, "mcDate")->selectedDate(), QDate::currentDate().addMonths(-24));
  auto *go = child<QAbstractButton>(form, "bGo");
  auto *kinds = child<QListWidget>(form, "clbKinds");
  EXPECT_FALSE(kinds->isEnabled());
  // Choosing by kind enables the list, but Go stays off until a kind is ticked, as there would be
  // nothing to select.
  child<QRadioButton>(form, "rbSelected")->setChecked(true);
  EXPECT_TRUE(kinds->isEnabled());
  EXPECT_FALSE(go->isEnabled()) << "Selected with no kind checked";
  kinds->item(3)->setCheckState(Qt::Checked);  // Letters
  kinds->item(7)->setCheckState(Qt::Checked);  // Alterations
  EXPECT_TRUE(go->isEnabled());
  // The ticked items 3 and 7 become the type codes L and F, in list order, while the date stays a
  // parameter.
  EXPECT_EQ(form.Statement(),
            QStringLiteral("select count(*) as activitycount from activity\nwhere date_ <= :pdate\n and TypeID in "
                           "('L', 'F')"));
  ScriptedDialogs d;
  // Before Delete is chosen, Go only counts and asks nothing.
  d.expect("message", "There are 1 records");
  go->click();
  // The same button now deletes, and so asks first; after "No" all 3 rows are still there, after
  // "Yes" 2.
  child<QRadioButton>(form, "rbDelete")->setChecked(true);
  d.expect("message", "Are you sure you want to delete these activity records").answer(No);
  go->click();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 3);
  d.expect("message", "Are you sure you want to delete these activity records").answer(Yes);
  d.expect("message", "1 Activity records have been deleted");
  go->click();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 2);
  d.verify();
}

TEST_F(MaintTools, ReUploadForgetsTheChosenSite) {
  const QDateTime when(QDate(2024, 1, 1), QTime(9, 0));
  // The apostrophe is the point of this name: it must get through the delete intact. The two rows
  // differ only in their site, so a delete by listing or photo number would take both.
  addRow("PHOTOSONLINE",
         {{"ProfileName", "O'Brien's site"}, {"ListingRef", "A1"}, {"PhotoNumber", 1}, {"WhenUploaded", when}});
  addRow("PHOTOSONLINE", {{"ProfileName", "Portal"}, {"ListingRef", "A1"}, {"PhotoNumber", 1}, {"WhenUploaded", when}});
  TfReUploadPhotos form;
  auto *ok = child<QAbstractButton>(form, "bOK");
  auto *profiles = child<QComboBox>(form, "cbProfile");
  // No site is chosen when the form opens, so OK waits for a choice.
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(profiles->count(), 2);
  profiles->setCurrentIndex(profiles->findText(QStringLiteral("O'Brien's site")));
  EXPECT_TRUE(ok->isEnabled());
  ScriptedDialogs d;
  d.expect("message", "Complete");
  ok->click();
  EXPECT_EQ(rows(QStringLiteral("PHOTOSONLINE")), 1);
  d.verify();
}

TEST_F(MaintTools, ResaveFormRunsAndCancels) {
  fixedPermission();
  for (int code : {1, 2, 3})
    addRow("ADTEXT", {{"Code", code}, {"Listing", code}, {"Text", "t"}});
  TfReSaveProperty form(TResaveKind::Adtext);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("ReSave Advert records"));
  EXPECT_EQ(child<QLabel>(form, "lText")->text(), QStringLiteral("Yay for adverts"));
  QStringList seen;
  // Called as the run goes from record to record, which lets the test look at the buttons and
  // press Cancel in the middle of it.
  form.onStep = [&](int done) {
    seen << child<QLabel>(form, "lCount")->text();
    EXPECT_FALSE(child<QAbstractButton>(form, "bBegin")->isEnabled());
    EXPECT_TRUE(child<QAbstractButton>(form, "bCancel")->isEnabled());
    // Cancel in step 2 lets that record be finished and stops before the third: the counts seen
    // are "1 / 3" and "2 / 3", and one advert keeps an empty ChangeDate.
    if (done == 2)
      child<QAbstractButton>(form, "bCancel")->click();
  };
  ScriptedDialogs d;
  // The closing message comes after a cancelled run too.
  d.expect("message", "Completed Update");
  click(form, "bBegin");
  EXPECT_EQ(seen, (QStringList{"1 / 3", "2 / 3"}));
  EXPECT_TRUE(child<QAbstractButton>(form, "bBegin")->isEnabled());
  EXPECT_EQ(rows(QStringLiteral("ADTEXT"), QStringLiteral("ChangeDate is null")), 1);
  d.verify();
}

// ---- Agent translation

TEST_F(MaintTools, AgentTranslationThroughTheFormAndItsClosePrompt) {
  addRow("AGENTCODETRANSLATION", {{"ExternalAgentName", "John Smith"}, {"VendaraAgentCode", "JS"}});
  CreateAgentXferXlation();
  ASSERT_TRUE(AgentXferXlation);
  // Stored as "John Smith" and asked for as "JOHN SMITH": the lookup does not mind the case.
  EXPECT_EQ(TranslateAgentCode(AgentXferXlation, QStringLiteral("JOHN SMITH")), QStringLiteral("JS"));
  // An unknown name gives an empty code and is added to the table, so the row count goes from 1 to
  // 2 and somebody can fill in the code later.
  EXPECT_EQ(TranslateAgentCode(AgentXferXlation, QStringLiteral("New Agent")), QString());
  EXPECT_EQ(rows(QStringLiteral("AGENTCODETRANSLATION")), 2);
  ScriptedDialogs d;
  // Set up before the form is shown, because it has to act while ShowAgentXferXlation is still
  // running.
  whenShown<TfAgentXferXlation>([](TfAgentXferXlation *f) {
    db::Table &t = f->tAgentXlation();
    ASSERT_TRUE(t.locate(QStringLiteral("ExternalAgentName"), QStringLiteral("New Agent")));
    t.edit();
    t.field("VendaraAgentCode").setAsString(QStringLiteral("NA"));
    // The edit is deliberately left unposted, so it is the "Yes" to the closing question that
    // stores the code.
    f->accept();
  });
  d.expect("message", "Save Changes").answer(Yes);
  ShowAgentXferXlation();
  // Showing the form ends with the shared table released, so a later transfer has to create it
  // again.
  EXPECT_FALSE(AgentXferXlation);
  EXPECT_EQ(rows(QStringLiteral("AGENTCODETRANSLATION"), QStringLiteral("VendaraAgentCode = 'NA'")), 1);
  d.verify();
}

// ---- Advert publications

TEST_F(MaintTools, AdPublicationsInsertEditAndDelete) {
  ScriptedDialogs d;
  TfMaintAdPub form;
  // Takes the place of the window that edits one row: true stands for OK and false for Cancel. The
  // form has put the table into insert or edit by then, so the fields can be written straight
  // away.
  form.ModifyRow = [] {
    db::Table &t = dmKivoGlobal()->tAdPaper;
    t.field("Code").setAsString(QStringLiteral("HER"));
    t.field("Paper").setAsString(QStringLiteral("Herald"));
    return true;
  };
  click(form, "bInsert");
  EXPECT_EQ(rows(QStringLiteral("ADPAPER")), 1);
  form.ModifyRow = [] {
    dmKivoGlobal()->tAdPaper.field("Paper").setAsString(QStringLiteral("Changed"));
    // The name was changed before the Cancel, so the form must drop the pending edit; Herald is
    // still stored afterwards.
    return false;  // Cancel
  };
  click(form, "bEdit");
  EXPECT_EQ(rows(QStringLiteral("ADPAPER"), QStringLiteral("Paper = 'Herald'")), 1);
  EXPECT_EQ(child<QAbstractButton>(form, "bDelete")->toolTip(), QStringLiteral("Delete Insertion"));
  // The question names the row by its code. "No" comes first, to show that the row survives it.
  d.expect("message", "Delete entry for HER").answer(No);
  click(form, "bDelete");
  EXPECT_EQ(rows(QStringLiteral("ADPAPER")), 1);
  d.expect("message", "Delete entry for HER").answer(Yes);
  click(form, "bDelete");
  EXPECT_EQ(rows(QStringLiteral("ADPAPER")), 0);
  d.verify();
}

TEST_F(MaintTools, TagDroppedMidTextGoesInAtTheCaret) {
  addRow("ADPAPER", {{"Code", "HER"}, {"EmailTemplate", "Dear editor,"}});
  Create_dmKivoGlobal();
  db::Table &t = dmKivoGlobal()->tAdPaper;
  // The row was added behind this table's back, so it is read again before the form is bound to
  // it.
  t.refresh();
  t.first();
  DataSource source(&t);
  TfModifyAdPub form(&source);
  // A fixed size and a shown window give the text a real layout, which the point worked out from
  // the caret position depends on.
  form.resize(600, 420);
  form.show();
  auto *memo = child<QPlainTextEdit>(form, "dbmEmailTemplate");
  ASSERT_EQ(memo->toPlainText(), QStringLiteral("Dear editor,"));
  auto *fields = child<QListWidget>(form, "lbFields");
  EXPECT_EQ(fields->count(), 10);
  // The point of the character after "Dear ".
  QTextCursor at(memo->document());
  // Position 5 lies after the four letters and the space of "Dear ". Its rectangle gives a point
  // inside the memo, as a real drop would.
  at.setPosition(5);
  const QPoint point = memo->cursorRect(at).center();
  form.DropTagAt(QStringLiteral("<REF>"), point);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Dear <REF>editor,"));
  // The caret ends behind the tag: 5 characters before it and 5 in "<REF>" make 10.
  EXPECT_EQ(memo->textCursor().position(), 10);
  // The text reaches the field at once, without leaving the memo or posting.
  EXPECT_EQ(t.field("EmailTemplate").asString(), QStringLiteral("Dear <REF>editor,"));
  // A drag from anywhere else is refused.
  QMimeData mime;
  mime.setText(QStringLiteral("<TEXT>"));
  // An event built by hand has no source widget, so it looks like a drag from another program and
  // not one from the field list.
  QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Dear <REF>editor,"));
  // The drop left the shared row in edit; it is cancelled so that no edit is pending when the form
  // goes.
  t.cancel();
}

// ---- Areas

TEST_F(MaintTools, AreasOfferOnlyStreetsNotSelectedAndSave) {
  // The area holds "MAIN ROAD" and the property "Main Road". They must count as one street, which
  // leaves only Beach Road on offer.
  addRow("PROPERTY", {{"Code", 1}, {"Street", "Main Road"}});
  addRow("PROPERTY", {{"Code", 2}, {"Street", "Beach Road"}});
  addRow("AREAS", {{"Area", "Central"}, {"Streets", "MAIN ROAD"}});
  ScriptedDialogs d;
  whenShown<TfMaintainArea>([&](TfMaintainArea *f) {
    auto *available = child<QListWidget>(*f, "lbAvailable");
    auto *selected = child<QListWidget>(*f, "lbSelected");
    EXPECT_EQ(child<QLineEdit>(*f, "eAreaName")->text(), QStringLiteral("Central"));
    ASSERT_EQ(available->count(), 1);
    EXPECT_EQ(available->item(0)->text(), QStringLiteral("Beach Road"));
    available->item(0)->setSelected(true);
    click(*f, "bAdd");
    EXPECT_EQ(selected->count(), 2);
    EXPECT_EQ(available->count(), 0);
    // Saved with both streets in. What is removed afterwards is never saved, so the stored area
    // must still have both at the end.
    click(*f, "bSave");
    selected->item(0)->setSelected(true);
    click(*f, "bRemove");
    EXPECT_EQ(available->count(), 1);
    click(*f, "bRemoveAll");
    EXPECT_EQ(selected->count(), 0);
    d.expect("input", "Enter the Name of a New Area").answer(Ok, QStringLiteral("North"));
    click(*f, "bNew");
    EXPECT_EQ(child<QLineEdit>(*f, "eAreaName")->text(), QStringLiteral("North"));
    // A new area has no streets yet, so both are on offer again, including those that belong to
    // Central.
    EXPECT_EQ(available->count(), 2);
    d.expect("message", "Are you sure you want to Delete this Area?").answer(Yes);
    // Deletes the area on show, North, so that Central is the only one left to be counted below.
    click(*f, "bDelete");
    f->accept();
  });
  ShowMaintainAreas();
  db::Table areas(QStringLiteral("AREAS"));
  areas.open();
  EXPECT_EQ(areas.recordCount(), 1);
  ASSERT_TRUE(areas.locate(QStringLiteral("Area"), QStringLiteral("Central")));
  // The streets are kept one to a line, in the order they were added and in the spelling they came
  // with.
  EXPECT_EQ(areas.field("Streets").asString(), QStringLiteral("MAIN ROAD\r\nBeach Road"));
  // Closing does not destroy the form, so the test deletes it and the next one starts with a new
  // form.
  delete MaintainArea.data();
  d.verify();
}

TEST_F(MaintTools, DeletingWithNoAreasSaysSo) {
  ScriptedDialogs d;
  // With no area in the table, Delete must only say why it cannot go on and leave the form open,
  // which is why the test closes it itself.
  whenShown<TfMaintainArea>([&](TfMaintainArea *f) {
    d.expect("message", "You need at least one Area to be able to delete it");
    click(*f, "bDelete");
    f->accept();
  });
  ShowMaintainAreas();
  delete MaintainArea.data();
  d.verify();
}

}  // namespace MaintToolsTest
}  // namespace kivo::test
