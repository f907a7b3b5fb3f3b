// The Vision read-ins by their widgets: "Vision Transfer Utility" from the hub on a zip with its
// options kept and its reference filter, "RealNZ Rural Transfer" previewing 20 of 30 records and
// reading twice without a second listing, and "Vision Adverts" counting what it updated.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/ReadIn.h"
#include "exchange/RealBaseContactTransfer.h"
#include "exchange/RealBaseTransfer.h"
#include "exchange/ThornellCMS.h"
#include "exchange/VisionRuralTransfer.h"
#include "exchange/VisionXfer.h"
#include "transfer/ReadinDS.h"
#include "transfer/TransferArchive.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"
#include "ui/DataSetShow.h"
#include "ui/ViewText.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Clicks through the read-in windows over small exports built in a temporary folder, then checks
// table rows, labels and log text. The text exports come from visionFormRecord, where a record is
// a fixed number of lines and a value is known by its line index, so the count given to it must
// match what the window reads. Windows opened from TReadinKivo are handled in whenShown callbacks,
// registered before the click that opens them; those built directly get their input from
// SetFileName. Scripted answers likewise have to be in place before the click that needs them.
const QString kVisionKivo = QStringLiteral("/opt/kivo/bin/kivo");

// Writes n lines ending in CR LF, with the value for index i on line i, counted from 0. An index
// without a value gives an empty line and one at or above n is dropped: n = 3 with {1, "A"} gives
// an empty line, A and another empty line. The record's length therefore stays right however few
// values are named.
QByteArray visionFormRecord(int n, const QMap<int, QString> &values) {
  QByteArray out;
  for (int i = 0; i < n; ++i)
    out += values.value(i).toUtf8() + "\r\n";
  return out;
}

// The same from plain values.
QByteArray visionFormRecordL(int n, std::initializer_list<std::pair<int, const char *>> values) {
  // If a line index is given twice, the later value replaces the earlier one, as QMap keeps one
  // value per key.
  QMap<int, QString> m;
  for (const auto &[line, value] : values)
    m.insert(line, QString::fromLatin1(value));
  return visionFormRecord(n, m);
}

// Gives each test fresh tables, the user code KH, a fixed clock and an empty clipboard, with
// helpers to write an input and to look at the tables afterwards.
class VisionTransfersTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
    // Set before any window is built. The tests read suburbs such as Remuera into fresh tables and
    // script no question about adding them.
    kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("1"));
    // The clipboard belongs to the application and not to the fixture, so text left by an earlier
    // test would otherwise still be on it.
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }
  // The name may hold subfolders, but they must exist already: callers run mkpath first. The file
  // is closed when f goes out of scope, so the returned path can be read at once. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  QString file(const QString &name, const QByteArray &bytes) {
    const QString path = settings.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Opens the table anew on each call, so the count includes what a run has just written.
  static int rows(const QString &table) {
    db::Table t(table);
    t.open();
    return t.recordCount();
  }
  // Sorted, so a comparison depends on which listings exist and not on the order the table gives
  // them in.
  static QStringList refs() {
    db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    QStringList out;
    for (t.first(); !t.eof(); t.next())
      out << t.field("Ref").asString();
    out.sort();
    return out;
  }
  TempSettings settings;
};

TEST_F(VisionTransfersTest, VisionFromTheHubReadsTheZipsVisionTextAndKeepsItsOptions) {
  {
    TfVisionTransfer form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vision Transfer Utility"));
    EXPECT_TRUE(form.cbMyListings->isChecked()) << "on by default";
    EXPECT_FALSE(form.cbAddress->isChecked());
    EXPECT_EQ(form.seModified->value(), 30);
    EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("bbCancel"))->isEnabled());
    // The form has not been shown, so isVisible would be false for everything in it. isVisibleTo
    // tells whether the widget would appear together with the form.
    EXPECT_FALSE(form.findChild<QPlainTextEdit *>(QStringLiteral("mLog"))->isVisibleTo(&form));
    // Neither change is followed by a click on anything; leaving the block destroys the form, and
    // that alone must save both options.
    form.eReferenceFilter->setText(QStringLiteral("LH, UH"));
    form.cbAddress->setChecked(true);
  }
  EXPECT_EQ(kivoIni().readString(QStringLiteral("Vision"), QStringLiteral("ReferenceFilter")),
            QStringLiteral("LH, UH"));
  QByteArray text;
  // LH1 and UH3 pass the filter "LH, UH", while XLH2 has LH only in the middle and is left out.
  // That gives the total of 3 and the 1 skipped that the labels must show.
  for (const char *ref : {"LH1", "XLH2", "UH3"})
    text += visionFormRecord(232, {{1, QString::fromLatin1(ref)},
                                   {11, QStringLiteral("Remuera")},
                                   {44, QStringLiteral("3+")},
                                   {9, QStringLiteral("JB")}});
  QDir().mkpath(settings.path() + QStringLiteral("/zip/export"));
  const QString inner = file(QStringLiteral("zip/export/VISION.TXT"), text);
  const QString zip = settings.path() + QStringLiteral("/vision.zip");
  QString error;
  ASSERT_TRUE(PackTransferArchive(zip, {inner}, error)) << error.toStdString();

  TReadinKivo hub(kVisionKivo, {kVisionKivo});
  ASSERT_TRUE(hub.findChild<QPushButton *>(QStringLiteral("bVision"))->isEnabled());
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, zip);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Proceed with transfer")).answer(Yes);
  QString logShown;
  // Registered before the bVision click, because the window is worked and closed while that click
  // is still being handled. The log is copied out, as it is needed after the window has gone.
  whenShown<TfVisionTransfer>([&](TfVisionTransfer *w) {
    EXPECT_TRUE(w->cbAddress->isChecked()) << "kept from the last opening";
    w->findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
    EXPECT_FALSE(w->findChild<QPushButton *>(QStringLiteral("bbBegin"))->isEnabled()) << "one run per opening";
    EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("lmsg4"))->isVisibleTo(w));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lTotal"))->text(), QStringLiteral("3"));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lSkipped"))->text(), QStringLiteral("1"));
    logShown = w->findChild<QPlainTextEdit *>(QStringLiteral("mLog"))->toPlainText();
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  hub.findChild<QPushButton *>(QStringLiteral("bVision"))->click();
  dialogs.verify();
  EXPECT_EQ(refs(), (QStringList{"LH1", "UH3"})) << "XLH2 does not begin with LH or UH";
  // A value that cannot be used is noted without losing its record: LH1 is among the listings
  // although its 3+ was turned down.
  EXPECT_TRUE(logShown.contains(QStringLiteral("LH1: 3+ is not a valid value for bedrooms (not an error)")))
      << logShown.toStdString();
  EXPECT_TRUE(logShown.contains(QStringLiteral("the reference filter leaves it out"))) << logShown.toStdString();
}

// Clicks the window's Cancel as soon as the event loop runs: when a run's window first paints.
class CancelAtFirstPaint {
public:
  // The window must have a button named bbCancel. A timer of 0 ms fires at the next event
  // processing, not here, so the click lands inside the run that is started afterwards. The window
  // is the connection's context object and the timer is a member, so the lambda stops being
  // callable as soon as either of them is destroyed.
  explicit CancelAtFirstPaint(QWidget &window) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &window, [&window, this] {
      auto *cancel = window.findChild<QPushButton *>(QStringLiteral("bbCancel"));
      // Read before the click, which may change the state. click() does nothing on a disabled
      // button, so this also tells whether the Cancel could take effect.
      enabled = cancel->isEnabled();
      cancel->click();
    });
    timer.start(0);
  }
  QTimer timer;
  bool enabled = false;  // whether Cancel was offered when it was clicked
};

// The listings are written as a job whose window answers: a Cancel as it first paints stops the
// run before its first listing, the log says where, and the window is idle again.
TEST_F(VisionTransfersTest, VisionCancelledAsItStartsWritesNothingAndSaysWhere) {
  QByteArray text;
  for (const char *ref : {"LC1", "LC2"})
    text += visionFormRecord(232, {{1, QString::fromLatin1(ref)}, {11, QStringLiteral("Remuera")}});
  const QString path = file(QStringLiteral("vision.txt"), text);
  TfVisionTransfer form;
  form.SetFileName(path);
  form.show();
  // Armed after show and just before the run, so the click waits until the run itself lets events
  // through.
  CancelAtFirstPaint cancel(form);
  EXPECT_FALSE(form.bbBeginClick());
  // The button is disabled while the window is idle, so true here also shows that the click came
  // during the run.
  EXPECT_TRUE(cancel.enabled) << "Cancel is offered while the run goes on";
  // Two complete records were waiting; even the first of them must not have been written.
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 0);
  EXPECT_TRUE(form.LogText().contains(QStringLiteral("Stopped: Cancelled"))) << form.LogText().toStdString();
  EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("bbClose"))->isEnabled());
  EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("bbCancel"))->isEnabled());
  EXPECT_TRUE(form.findChild<QLabel *>(QStringLiteral("lmsg4"))->isVisibleTo(&form));
  EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("lCount"))->text(), QStringLiteral("0"));
}

TEST_F(VisionTransfersTest, VisionRefusesABinaryFileAndChangesNothing) {
  // The length is given because the data holds a zero byte, at which a plain string literal would
  // end. LH1 and the line break make 4 bytes, the three control bytes 7, and PK brings it to 9.
  const QString path = file(QStringLiteral("vision.txt"), QByteArray("LH1\n\x00\x01\x02PK", 9));
  TfVisionTransfer form;
  form.SetFileName(path);
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("this is not a text file"));
  EXPECT_FALSE(form.bbBeginClick());
  dialogs.verify();
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 0);
  EXPECT_EQ(rows(QStringLiteral("SUBURBS")), 0) << "no suburb added either";
  // A refused input leaves Begin available, whereas a completed Vision run disables it.
  EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->isEnabled());
}

TEST_F(VisionTransfersTest, RuralPreviewsTwentyOfThirtyAndReadsTwiceWithoutASecondListing) {
  QByteArray text;
  for (int i = 0; i < 30; ++i)
    text += visionFormRecord(10, {{0, QString::number(i)}});
  const QString preview = file(QStringLiteral("rural-preview.txt"), text);
  TfVisionRuralTransfer form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("RealNZ Rural Transfer"));
  EXPECT_EQ(form.seFirstXFields->value(), 232);
  // The default of 232 would take the 300 lines as one whole record and 68 lines over; 10 splits
  // them into the thirty intended. FieldsPerRecord is static and must follow the spin box at once.
  form.seFirstXFields->setValue(10);
  EXPECT_EQ(TfVisionRuralTransfer::FieldsPerRecord(), 10);
  form.SetFileName(preview);
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("This may take some time to process, continue?"))
      .answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read in First 20 only")).answer(Yes);
  // A count of -1 is impossible, so a preview that never opened cannot pass for an empty one.
  int shown = -1;
  // Counted while the preview is on screen, then closed with reject so that the click on
  // bPreviewData can finish.
  whenShown<TfShowDataSet>([&](TfShowDataSet *w) {
    shown = form.cdsRural()->recordCount();
    w->reject();
  });
  form.bPreviewData->click();
  dialogs.verify();
  EXPECT_EQ(shown, 20);
  form.cdsRural()->first();
  EXPECT_EQ(form.cdsRural()->field("RU_SEQ").asString(), QStringLiteral("0"));
  // The data set keeps its 400 fields although a record supplies just 10 lines.
  EXPECT_EQ(form.cdsRural()->fieldCount(), 400);

  // Two records of 232 lines, the second the same listing sold: one listing, one sale, read twice.
  form.seFirstXFields->setValue(232);
  QMap<int, QString> values{
      {47, QStringLiteral("RU9")}, {2, QStringLiteral("Farm Road")}, {148, QStringLiteral("Carport")}};
  // A copy of the first record with three lines added, so both carry RU9 and the second must
  // update that listing instead of adding another.
  QMap<int, QString> sold = values;
  sold[48] = QStringLiteral("U");
  sold[160] = QStringLiteral("1 FEB 2024");
  sold[77] = QStringLiteral("900000");
  form.SetFileName(file(QStringLiteral("rural.txt"), visionFormRecord(232, values) + visionFormRecord(232, sold)));
  for (int run = 0; run < 2; ++run) {
    // Registered inside the loop, once for each click, as both runs end by showing their text in a
    // window that has to be closed.
    whenShown<TfVewTextFile>([](TfVewTextFile *w) { w->close(); });
    form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
    EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 1) << form.LogText().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SALES")), 1) << form.LogText().toStdString();
  }
  EXPECT_EQ(form.Errors(), 0) << form.LogText().toStdString();
  EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->isEnabled()) << "rural runs again";
}

TEST_F(VisionTransfersTest, VisionAdvertsCountWhatTheyUpdated) {
  // Two listings read in first, then adverts for them, for one that is not here and one without
  // a reference.
  TfVisionTransfer vision;
  vision.cbMyListings->setChecked(false);
  vision.SetFileName(file(QStringLiteral("v.txt"), visionFormRecordL(232, {{1, "A1"}, {11, "Remuera"}}) +
                                                       visionFormRecordL(232, {{1, "A2"}, {11, "Remuera"}})));
  // The adverts can only be counted as updated if A1 and A2 are there, so the test stops here if
  // this run fails.
  ASSERT_TRUE(vision.bbBeginClick()) << vision.LogText().toStdString();
  // Four records of 31 lines make the 124 in the first message. A1 and A2 match a listing, ZZ
  // matches none and the last is 31 empty lines, hence "2 of 4".
  const QString ads =
      file(QStringLiteral("ads.txt"), visionFormRecordL(31, {{1, "A1"}, {8, "Text one"}, {9, "Head"}}) +
                                          visionFormRecordL(31, {{1, "A2"}, {8, "Text two"}}) +
                                          visionFormRecordL(31, {{1, "ZZ"}}) + visionFormRecordL(31, {}));
  TfVisionAds form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Vision Adverts"));
  form.SetFileName(ads);
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("124"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("2 of 4"));
  form.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
  dialogs.verify();
  // A2 is the last record that matched; ZZ and the empty one after it leave the label alone.
  EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("lInfo"))->text(), QStringLiteral("Updated A2"));
  // Still the two listings read in at the start: an advert for an unknown reference does not
  // create one.
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 2);
}

// RealBase from the hub: the chooser's "Contacts" on an Access database without the Contacts
// table says so and changes nothing.
TEST_F(VisionTransfersTest, RealBaseContactsNameTheMissingTable) {
  // Counted first, so the final check holds whatever contacts the fresh tables start with.
  const int before = rows(QStringLiteral("CONTACT"));
  TReadinKivo hub(kVisionKivo, {kVisionKivo});
  auto *button = hub.findChild<QPushButton *>(QStringLiteral("bRealBase"));
  ASSERT_TRUE(button->isEnabled());
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, QStringLiteral("/work/shared/reference/mdb/test2V2000.mdb"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("has no table Contacts"));
  // Runs while the hub's click is being handled: it presses bContacts, which raises the scripted
  // message, and then closes the chooser so that the click can return.
  whenShown<TfRealBaseTransferSelect>([](TfRealBaseTransferSelect *w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Transfer From RealBase"));
    w->findChild<QPushButton *>(QStringLiteral("bContacts"))->click();
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  button->click();
  dialogs.verify();
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), before);
}

// RealBase's listing export: the binary form stops the run naming what to do, the XML form is
// read from the zip by its name and the run is not offered again.
TEST_F(VisionTransfersTest, RealBaseTransferReadsTheXmlExportAndRefusesTheBinaryOne) {
  QDir().mkpath(settings.path() + QStringLiteral("/bin"));
  // The size is passed because the data ends in a zero byte, which would be taken for the end of a
  // string.
  const QString binary = file(QStringLiteral("bin/RealBaseTransfer.cds"), QByteArray("\x96\x19\xE0\xBD\x01\x00", 6));
  const QString binaryZip = settings.path() + QStringLiteral("/bin/RealBaseTransfer.zip");
  QString error;
  ASSERT_TRUE(PackTransferArchive(binaryZip, {binary}, error)) << error.toStdString();
  {
    // This window lives in its own block, so the XML run below starts with a new one.
    TfRealBaseTransfer form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("RealBase Transfer"));
    EXPECT_TRUE(form.cbAddress->isChecked());
    EXPECT_FALSE(form.cbAdvert->isChecked());
    form.SetFileName(binaryZip);
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Export the listings from RealBase in its XML form"));
    form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
    dialogs.verify();
    EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 0);
    // The refusal does not use up the window, so another export can be chosen and begun.
    EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->isEnabled());
  }
  QDir().mkpath(settings.path() + QStringLiteral("/xml"));
  // ROW elements use the attrname, not the fieldname, since REF# and ROAD NAME are not valid XML
  // attribute names. The second row has no ROAD_NAME and must still become a listing.
  const QString cds = file(QStringLiteral("xml/RealBaseTransfer.cds"),
                           "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                           "<FIELD fieldname=\"REF#\" attrname=\"REF_\" fieldtype=\"string\" WIDTH=\"12\"/>"
                           "<FIELD fieldname=\"ROAD NAME\" attrname=\"ROAD_NAME\" fieldtype=\"string\" WIDTH=\"30\"/>"
                           "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                           "<ROW REF_=\"rb1\" ROAD_NAME=\"Rata Street\"/><ROW REF_=\"RB2\"/></ROWDATA></DATAPACKET>");
  const QString zip = settings.path() + QStringLiteral("/xml/RealBaseTransfer.zip");
  ASSERT_TRUE(PackTransferArchive(zip, {cds}, error)) << error.toStdString();
  TfRealBaseTransfer form;
  form.SetFileName(zip);
  form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
  // The export has rb1 in small letters and the listing is stored as RB1, so references are put
  // into capitals on the way in.
  EXPECT_EQ(refs(), (QStringList{"RB1", "RB2"}));
  EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->isEnabled()) << "a finished run";
  EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("bbClose"))->isEnabled());
  EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("bbCancel"))->isEnabled());
  EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("lListingsTransfered"))->text(), QStringLiteral("2"));
  EXPECT_TRUE(form.findChild<QPlainTextEdit *>(QStringLiteral("mLog"))
                  ->toPlainText()
                  .contains(QStringLiteral("Listings added 2")));
}

// A RealBase run cancelled as its window first paints writes nothing and may be begun again, which
// then reads every listing, its count shown.
TEST_F(VisionTransfersTest, RealBaseCancelledAsItStartsMayBeBegunAgain) {
  QDir().mkpath(settings.path() + QStringLiteral("/again"));
  const QString cds = file(QStringLiteral("again/RealBaseTransfer.cds"),
                           "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                           "<FIELD fieldname=\"REF#\" attrname=\"REF_\" fieldtype=\"string\" WIDTH=\"12\"/>"
                           "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                           "<ROW REF_=\"RC1\"/><ROW REF_=\"RC2\"/><ROW REF_=\"RC3\"/></ROWDATA></DATAPACKET>");
  TfRealBaseTransfer form;
  // The .cds goes in directly here, without a zip around it, so both kinds of input are covered
  // between the two tests.
  form.SetFileName(cds);
  form.show();
  {
    // The helper is limited to this block, so the second run goes ahead with nothing waiting to
    // cancel it.
    CancelAtFirstPaint cancel(form);
    EXPECT_FALSE(form.bbBeginClick());
    EXPECT_TRUE(cancel.enabled);
  }
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 0);
  EXPECT_TRUE(form.LogText().contains(QStringLiteral("Stopped: Cancelled"))) << form.LogText().toStdString();
  ASSERT_TRUE(form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->isEnabled()) << "a cancelled run";
  // The same form is begun again without a new SetFileName and must start from the first row: all
  // of RC1 to RC3 arrive, not just a remainder.
  EXPECT_TRUE(form.bbBeginClick());
  EXPECT_EQ(refs(), (QStringList{"RC1", "RC2", "RC3"}));
  EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("lListingsTransfered"))->text(), QStringLiteral("3"));
  EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->isEnabled()) << "a finished run";
}

// The CMS importer from the hub: a conversion typed into the grid is used by the next Begin and
// kept for the next opening; an unknown category is listed and its contact still read in.
TEST_F(VisionTransfersTest, ThornellCmsGridConversionsAreUsedAndKept) {
  UserPermission()->ActingAsOffice = true;
  // The Categories column holds two entries separated by two spaces. Buyer gets a conversion in
  // the grid and Odd gets none, so one contact shows both outcomes.
  const QString path =
      file(QStringLiteral("cms_details.csv"), "Surname,First Names,Categories,EMail\r\nNg,Ann,Buyer  Odd,ann@x.nz\r\n");
  const int before = rows(QStringLiteral("CONTACT"));
  TReadinKivo hub(kVisionKivo, {kVisionKivo});
  auto *action = hub.findChild<QAction *>(QStringLiteral("miThornellCMS"));
  ASSERT_TRUE(action->isEnabled());
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, path);
  QString log;
  whenShown<TfThornellCMS>([&](TfThornellCMS *w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Match Categories"));
    // The grid appears only once matching is ticked; isVisibleTo the window leaves aside whether
    // the window itself is on screen yet.
    EXPECT_FALSE(w->dbgCategories->isVisibleTo(w));
    w->cbMatchCategories->setChecked(true);
    EXPECT_TRUE(w->dbgCategories->isVisibleTo(w));
    EXPECT_EQ(w->cbUseAddress->currentText(), QStringLiteral("Auto"));
    // Added before Begin, which must use it in the same run. The count of 2 is this conversion and
    // the blank row after it, so the grid held no others.
    w->AddCategory(QStringLiteral("Buyer"), QStringLiteral("B"));
    EXPECT_EQ(w->dbgCategories->rowCount(), 2) << "a blank row for the next conversion";
    w->findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
    log = w->LogText();
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  action->trigger();
  dialogs.verify();
  EXPECT_TRUE(log.contains(QStringLiteral("Category not found: Odd"))) << log.toStdString();
  // The unknown category costs the contact nothing but that category: exactly one row is added.
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), before + 1) << log.toStdString();
  db::Table c(QStringLiteral("CONTACT"));
  c.open();
  ASSERT_TRUE(c.locate(QStringLiteral("Surname"), QStringLiteral("Ng")));
  // Tested with contains, so the contact may carry other types besides the B that Buyer was
  // converted to.
  EXPECT_TRUE(c.field("TypeID").asString().contains(QStringLiteral("B")));
  // A new window, built after the first was closed, so its rows can only come from what was kept.
  // The row count is asserted first because item(0, 0) would be null in an empty grid.
  TfThornellCMS again;
  ASSERT_GE(again.dbgCategories->rowCount(), 1);
  EXPECT_EQ(again.dbgCategories->item(0, 0)->text(), QStringLiteral("Buyer"));
  EXPECT_EQ(again.dbgCategories->item(0, 1)->text(), QStringLiteral("B"));
}

}  // namespace
}  // namespace kivo::test
