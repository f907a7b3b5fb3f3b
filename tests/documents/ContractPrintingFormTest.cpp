// "Contract Printing" offscreen over a listing prepared as "Prepare Sales Contract" prepares it: the
// shipped sample agreement chosen, filled from the listing, completed, saved and reopened, its page 2
// printed to a PDF printer moved by the template's offsets; closing with and without changes; the
// first "New" cancelled; what form completion mode hides; a new office's folder made with the sample.
#include "ScriptedDialogs.h"
#include "contractform/ContractFixture.h"
#include "contractform/ContractTemplates.h"

#include "common/ShippedFiles.h"
#include "contractform/ContractFormFile.h"
#include "contractform/ContractOffsets.h"
#include "contractform/ContractRender.h"
#include "contractform/ContractSample.h"
#include "documents/ContractInspector.h"
#include "documents/ContractPageView.h"
#include "documents/VendaraContractPrinting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Runs a command-line tool to its end and gives its standard output. A tool that cannot start,
// takes over a minute or exits with an error gives "<failed: ...>" with its error text instead of
// stopping the test. A check that some text is absent would pass on that string, so keep a check
// for text that is present beside it.
QString contractTool(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    return QStringLiteral("<failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) + QLatin1Char('>');
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The first word's top-left corner in millimetres, from pdftotext -bbox; (-1, -1) when it is not there.
QPointF contractWordAt(const QString &pdf, const QString &text) {
  // The "-" in place of an output file sends the result to standard output, where contractTool
  // reads it.
  const QString html = contractTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
  // PDF positions are in points, 72 to the inch of 25.4 mm, or about 2.835 to the millimetre. An
  // xMin of 283.46 therefore comes out as 100 mm.
  constexpr double ptPerMm = 72.0 / 25.4;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    // The whole word must be equal, and pdftotext splits words at blanks, so only text without a
    // blank can be looked up. The first match in the file wins.
    if (m.captured(3) == text)
      return {m.captured(1).toDouble() / ptPerMm, m.captured(2).toDouble() / ptPerMm};
  }
  return {-1, -1};
}

// Sets up a complete contract folder in a temporary place, points the settings at it and prepares
// the listing's contract, so a test has only to open a window. The dialogs are scripted: each test
// queues its answers before the action that raises them.
class ContractWindow : public ContractFillFixture {
protected:
  void SetUp() override {
    ContractFillFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Without this check the
    // set-up would go on with a fixture that is half made.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(folder.isValid());
    contractDir = folder.path() + QStringLiteral("/Contracts/");
    // Written before any window is made, because the window takes its contract folder from this
    // setting. The path ends in a slash, as the tests add folder names straight on.
    kivoIni().writeString(QStringLiteral("ContractPrinting"), QStringLiteral("DefaultDirectory"), contractDir);
    ASSERT_TRUE(QDir().mkpath(contractDir + QStringLiteral("Templates")));
    ASSERT_TRUE(QDir().mkpath(contractDir + QStringLiteral("SavedContracts")));
    const QString shipped =
        ShippedDataFolder() + QStringLiteral("ContractPrinting/Templates/") + QLatin1String(kSampleContractName);
    // The tests work on a copy, since saving in design mode writes to the template itself.
    // QFile::copy refuses to overwrite, which is no obstacle in a folder that was just created.
    ASSERT_TRUE(QFile::copy(shipped, sample())) << shipped.toStdString();
    prepareContract();
  }

  QString sample() const { return contractDir + QStringLiteral("Templates/") + QLatin1String(kSampleContractName); }

  // The window shown, "New" answered with `file` (a template unless `isTemplate` is false).
  std::unique_ptr<TfVendaraContract> openWith(const QString &file, bool isTemplate = true, bool edit = false) {
    // The answer has to be waiting before the window is shown, because the window starts "New" on
    // its own and that raises the template chooser.
    dialogs.expect(QStringLiteral("TfTemplateSelection"))
        .answerFields(Ok, {{"FileName", file}, {"IsTemplate", isTemplate}, {"Edit", edit}});
    auto form = std::make_unique<TfVendaraContract>();
    form->show();
    // Loading happens after show() has returned, from the event loop, so the loop is run until the
    // contract is there or five seconds are over. On a timeout the window is still returned, with
    // a failure recorded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ContractLoaded(); }, 5000));
    return form;
  }

  static QString textOf(TfContract &form, const char *name) {
    const TWPFObject *o = form.Form().FindObject(QString::fromLatin1(name));
    return o ? o->text : QStringLiteral("<none>");
  }

  QTemporaryDir folder;
  QString contractDir;
  // A member of the fixture, so it outlives the windows that the tests hold as local variables and
  // can still answer them while they close.
  ScriptedDialogs dialogs;
};

TEST_F(ContractWindow, TheSampleIsFilledFromTheListingAndPageTwoPrintsMovedByItsOffsets) {
  // Stored before the template is opened, since the window reads the offsets of the template's
  // settings file as it loads.
  ASSERT_TRUE(WriteContractOffsets(contractDir + QStringLiteral("Templates/Default.ini"), {3.5, -2.0}));
  auto form = openWith(sample());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Contract Printing"));
  EXPECT_TRUE(form->CompletionMode());
  EXPECT_TRUE(form->Modified()) << "a freshly filled template is unsaved";
  EXPECT_EQ(form->SettingsName(), QStringLiteral("default"));
  EXPECT_DOUBLE_EQ(form->Offsets().x, 3.5);
  EXPECT_DOUBLE_EQ(form->Offsets().y, -2.0);
  EXPECT_EQ(textOf(*form, "ListingRef"), QStringLiteral("A001"));
  EXPECT_EQ(textOf(*form, "Area"), QStringLiteral("612m\u00b2 more or less"));
  EXPECT_EQ(textOf(*form, "Lot"), QStringLiteral("3"));
  EXPECT_EQ(textOf(*form, "ExtraChattels"), QStringLiteral("Range Hood,Washing Machine Taps, Spa pool"));
  // Only the start is compared, as further lines follow the name. Lines within a field are
  // separated by CRLF.
  EXPECT_TRUE(textOf(*form, "VendorSol").startsWith(QStringLiteral("R. Law of Law & Partners\r\n")))
      << textOf(*form, "VendorSol").toStdString();
  // Each mark is an object of its own, ticked or not by the fill. The marks left unticked are
  // checked as well, so a fill that ticked everything would fail here.
  EXPECT_TRUE(form->Form().FindObject(QStringLiteral("Chattel.DW"))->checked);
  EXPECT_FALSE(form->Form().FindObject(QStringLiteral("Chattel.RH"))->checked);
  EXPECT_FALSE(form->Form().FindObject(QStringLiteral("Tenure.FH"))->checked);
  EXPECT_TRUE(form->Form().FindObject(QStringLiteral("Tenure.LH"))->checked);
  dialogs.verify();

  const QString pdf = folder.filePath(QStringLiteral("page2.pdf"));
  // With PdfFormat, Qt writes to the named file and needs no installed printer. The form prints
  // through this same QPrinter, so it must be set up before aPrint is triggered.
  form->Printer().setOutputFormat(QPrinter::PdfFormat);
  form->Printer().setOutputFileName(pdf);
  dialogs.expect(QStringLiteral("TfPrintPage")).answerFields(Ok, {{"Page", 2}});
  form->Action(QStringLiteral("aPrint"))->trigger();
  dialogs.verify();
  const QString info = contractTool(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Contract Page 2\n")))) << info.toStdString();
  const QRectF ref = form->Form().FindObject(QStringLiteral("ListingRef"))->rect;
  const QPointF at = contractWordAt(pdf, QStringLiteral("A001"));
  // Object positions are in millimetres, so the word is expected at the field's own corner moved
  // by +3.5 across and -2 down. The half millimetre allows for where the letters start inside the
  // field.
  EXPECT_NEAR(at.x(), ref.x() + 3.5, 0.5);
  EXPECT_NEAR(at.y(), ref.y() - 2.0, 0.5);
  const QString text = contractTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("612m\u00b2 more or less"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QLatin1String("Check the price"))) << "\"NO\" never prints";
  EXPECT_FALSE(text.contains(QLatin1String("PARTICULARS"))) << "the printed form's scan never prints";
  EXPECT_FALSE(text.contains(QLatin1String("Law & Partners"))) << "only page 2";

  // Without a choice nothing prints; the offsets dialog writes the template's settings file.
  ASSERT_TRUE(QFile::remove(pdf));
  dialogs.expect(QStringLiteral("TfPrintPage")).answerFields(Ok, {{"Page", 0}});
  form->PrintClick();
  EXPECT_FALSE(QFile::exists(pdf));
  dialogs.expect(QStringLiteral("TfPageDelta")).answerFields(Ok, {{"X", 1.5}, {"Y", 0.25}});
  form->Action(QStringLiteral("aPageOffset"))->trigger();
  EXPECT_DOUBLE_EQ(form->Offsets().x, 1.5);
  // Read back from the file, not from the form, to show that the dialog's OK stored the values at
  // once. 1.5 and 0.25 are exact in binary, so they can be compared without a tolerance.
  const ContractOffsets stored = ReadContractOffsets(contractDir + QStringLiteral("Templates/Default.ini"));
  EXPECT_EQ(std::pair(stored.x, stored.y), std::pair(1.5, 0.25));
  dialogs.verify();
  // A filled contract counts as unsaved. Clearing the mark lets the window go without the "Save
  // Changes" question, for which this test has queued no answer; other tests end the same way.
  form->SetModified(false);
}

TEST_F(ContractWindow, LoadMenuFillsSolicitorsAndThePurchaser) {
  auto form = openWith(sample());
  // The picker is a replaceable function of the form, so the test chooses by returning a code
  // where the program would show a list. An empty string stands for a cancelled choice.
  form->PickSolicitor = [] { return QStringLiteral("SOLB"); };
  form->Action(QStringLiteral("miVendorSolicitor"))->trigger();
  EXPECT_TRUE(textOf(*form, "VendorSol").startsWith(QStringLiteral("K. Counsel of Counsel Legal")));
  form->PickSolicitor = [] { return QString(); };
  form->Action(QStringLiteral("miPurchaserSolicitor"))->trigger();
  EXPECT_EQ(textOf(*form, "PurchaserSol"), QString()) << "cancelled: nothing changes";
  // One choice fills more than the name: the purchaser's solicitor comes with it, into the field
  // that the cancelled pick above left empty.
  form->PickPurchaser = [] { return 50; };
  form->Action(QStringLiteral("miPurchaser"))->trigger();
  EXPECT_EQ(textOf(*form, "BuyerName"), QStringLiteral("Aroha Tane Family Trust"));
  EXPECT_TRUE(textOf(*form, "PurchaserSol").startsWith(QStringLiteral("K. Counsel of Counsel Legal")))
      << "the purchaser's own solicitor";
  form->SetModified(false);
}

TEST_F(ContractWindow, TypedEntriesAndGroupClicksAreSavedAndReopenAsASavedContract) {
  auto form = openWith(sample());
  TContractPageView *view = form->View();
  // Pages count from 0 here, unlike the numbers in the print dialog. The page has to be on view
  // before the click, because ViewportPointOf gives a position on the page being shown.
  view->SetPage(0);
  const TWPFObject *buyer = form->Form().FindObject(QStringLiteral("BuyerName"));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->ViewportPointOf(buyer->rect.center()));
  ASSERT_NE(view->TextEditor(), nullptr);
  view->TextEditor()->setPlainText(QStringLiteral("G. Wilson"));
  // What is typed stays in the floating editor until it is committed; only then does the object's
  // text change.
  view->CommitTextEdit();
  EXPECT_EQ(textOf(*form, "BuyerName"), QStringLiteral("G. Wilson"));

  // Marks of one group exclude each other when clicked.
  view->SetPage(1);
  // The objects are copied, changed and handed back through ChangeObjects, which makes one change
  // of them. The marks are given a shared group here and all unticked, so that the clicks start
  // from a known state.
  QList<TWPFObject> objects = view->CurrentPage()->objects;
  for (TWPFObject &o : objects)
    if (o.dataName.startsWith(QLatin1String("Chattel.")))
      o.group = QStringLiteral("chattels"), o.checked = false;
  view->ChangeObjects(objects, QStringLiteral("group"));
  // Looks the object up anew on every call. ChangeObjects and undo may put other objects in the
  // list, so a pointer kept from before could be stale.
  const auto mark = [&](const char *name) { return form->Form().FindObject(QString::fromLatin1(name)); };
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->ViewportPointOf(mark("Chattel.RH")->rect.center()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->ViewportPointOf(mark("Chattel.WD")->rect.center()));
  EXPECT_FALSE(mark("Chattel.RH")->checked);
  EXPECT_TRUE(mark("Chattel.WD")->checked);
  // Clicking the second mark both ticked it and unticked the first. A single undo has to reverse
  // the two together, or the group would be left with nothing ticked.
  form->Undo().undo();
  EXPECT_TRUE(mark("Chattel.RH")->checked) << "undo puts the group back";
  // Labels and lines are not touched in completion mode.
  EXPECT_EQ(view->ObjectAt(QPointF(20, 5)), -1);

  const QString saved = contractDir + QStringLiteral("SavedContracts/Harper.wpf");
  // Typed without an extension; the file is saved as Harper.wpf, which is the name FileName() then
  // gives.
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, contractDir + QStringLiteral("SavedContracts/Harper"));
  EXPECT_TRUE(form->SaveClick());
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(form->FileName(), saved);
  dialogs.verify();
  form->close();
  EXPECT_FALSE(form->isVisible()) << "nothing unsaved: no question";

  // Opened as a saved contract, not a template, so the fill is skipped. That keeps the typed
  // buyer's name, and the contract counts as unchanged.
  auto again = openWith(saved, false);
  EXPECT_EQ(textOf(*again, "BuyerName"), QStringLiteral("G. Wilson"));
  EXPECT_EQ(textOf(*again, "ListingRef"), QStringLiteral("A001"));
  EXPECT_FALSE(again->Modified()) << "a saved contract is not filled again";
  EXPECT_EQ(again->FileName(), saved);
  dialogs.verify();
}

// The save prompt asked about "Harper"; "Harper.wpf", another contract, is replaced only on Yes.
TEST_F(ContractWindow, SavingUnderANameWithoutTheExtensionAsksBeforeReplacingThatContract) {
  const QString saved = contractDir + QStringLiteral("SavedContracts/Harper.wpf");
  QDir().mkpath(contractDir + QStringLiteral("SavedContracts"));
  {
    // The inner block closes the file before the form looks at it. Its contents are plain text,
    // easy to recognise if the save leaves it alone.
    QFile earlier(saved);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier contract");
  }
  auto form = openWith(sample());
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, contractDir + QStringLiteral("SavedContracts/Harper"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Harper.wpf already exists. Do you want to replace it?"))
      .answer(No);
  EXPECT_FALSE(form->SaveClick());
  dialogs.verify();
  QFile kept(saved);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("earlier contract"));
  // A contract made from a template has no file name until a save succeeds. The refused save must
  // not set one, so the next SaveClick asks for a name again, as it does below.
  EXPECT_TRUE(form->FileName().isEmpty());

  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, contractDir + QStringLiteral("SavedContracts/Harper"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(Yes);
  EXPECT_TRUE(form->SaveClick());
  dialogs.verify();
  EXPECT_EQ(form->FileName(), saved);
  QFile replaced(saved);
  ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
  EXPECT_NE(replaced.readAll(), QByteArray("earlier contract"));
}

TEST_F(ContractWindow, ClosingAsksOnlyWithChangesAndCancelKeepsTheWindow) {
  auto form = openWith(sample());
  // The fill alone leaves the contract modified, so the question comes without any typing. Cancel
  // must stop the close; No lets it through, and the check on the folder shows that nothing was
  // written.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Changes")).answer(Cancel);
  form->close();
  EXPECT_TRUE(form->isVisible());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Changes")).answer(No);
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(QDir(contractDir + QStringLiteral("SavedContracts")).entryList(QDir::Files).size());
  dialogs.verify();
}

TEST_F(ContractWindow, TheFirstNewCancelledClosesTheWindowALaterOneKeepsTheContract) {
  dialogs.expect(QStringLiteral("TfTemplateSelection")).answerFields(Cancel);
  {
    TfVendaraContract form;
    form.show();
    // The chooser is raised and the window closed from the event loop after show(), so the test
    // has to wait for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000)) << "nothing open: the window closes";
    EXPECT_FALSE(form.ContractLoaded());
  }
  auto form = openWith(sample());
  dialogs.expect(QStringLiteral("TfTemplateSelection")).answerFields(Cancel);
  EXPECT_FALSE(form->NewClick());
  // Gives a close that was only scheduled time to happen. Without the wait, the window would still
  // be visible even if it were about to go.
  QTest::qWait(50);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(textOf(*form, "ListingRef"), QStringLiteral("A001"));
  // A file that cannot be read is named, and the contract stays.
  const QString broken = contractDir + QStringLiteral("Templates/Broken.wpf");
  QFile out(broken);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // The XML breaks off inside a tag, so it cannot be parsed. The new file is read before the open
  // contract is given up, which is why the old fields are still there after the message.
  out.write("<contractform version=\"1\"><page");
  out.close();
  dialogs.expect(QStringLiteral("TfTemplateSelection")).answerFields(Ok, {{"FileName", broken}, {"IsTemplate", true}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Broken.wpf")).answer(Ok);
  EXPECT_FALSE(form->NewClick());
  EXPECT_EQ(textOf(*form, "ListingRef"), QStringLiteral("A001"));
  dialogs.verify();
  form->SetModified(false);
}

TEST_F(ContractWindow, EditClausesInsertsAClauseInTheLetterWriterAndPutsTheClausesBack) {
  auto form = openWith(sample());
  TWPFObject *clauses = form->Form().FindObject(QStringLiteral("Clauses"));
  ASSERT_NE(clauses, nullptr);
  // The clause chosen in the writer's "Insert Clause"; OK in the writer hands the text back.
  dialogs.expect(QStringLiteral("TfClauseSelector"))
      .answerFields(Ok, {{"Text", "The purchaser may inspect the chattels before settlement."}});
  bool editorShown = false;
  // Set up before the trigger, because the action comes back only when the letter writer is
  // closed. The timer fires inside the writer's own event loop, and having the form as its context
  // drops it if the form goes first.
  QTimer::singleShot(0, form.get(), [&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("TfWPClauseEditor") && w->isVisible()) {
        editorShown = true;
        // This click raises the scripted clause chooser, which puts the text into the writer.
        // Accepting afterwards ends the writer and lets the triggered action return.
        w->findChild<QPushButton *>(QStringLiteral("bbInsertClause"))->click();
        static_cast<QDialog *>(w)->accept();
      }
  });
  form->Action(QStringLiteral("aEditClauses"))->trigger();
  dialogs.verify();
  EXPECT_TRUE(editorShown);
  // The field keeps formatting codes around its text, so the sentence is looked for inside it and
  // not compared as a whole.
  EXPECT_TRUE(clauses->formattedText.contains("The purchaser may inspect the chattels before settlement."))
      << clauses->formattedText.left(400).toStdString();
  form->SetModified(false);
}

TEST_F(ContractWindow, CompletionModeHidesTheDesignToolsAndEditOpensForDesign) {
  auto form = openWith(sample());
  const auto bar = [&](const char *name) { return form->findChild<QToolBar *>(QString::fromLatin1(name)); };
  // A QMenu is itself visible only while it is popped up. Whether it is offered in the menu bar is
  // a property of its action.
  const auto menuShown = [&](const char *name) {
    return form->findChild<QMenu *>(QString::fromLatin1(name))->menuAction()->isVisible();
  };
  for (const char *name : {"tbTools", "tbBackground", "tbLine", "tbBorder", "tbTransform", "tbClipboard"})
    EXPECT_FALSE(bar(name)->isVisible()) << name;
  EXPECT_TRUE(bar("tbFile")->isVisible());
  EXPECT_FALSE(form->Inspector()->isVisible());
  EXPECT_FALSE(menuShown("mnuObjects"));
  EXPECT_FALSE(menuShown("mnuMode"));
  EXPECT_TRUE(form->Action(QStringLiteral("aEditClauses"))->isEnabled());
  form->SetModified(false);

  // "Edit" in the chooser: the template itself, for design, not filled.
  dialogs.expect(QStringLiteral("TfTemplateSelection"))
      .answerFields(Ok, {{"FileName", sample()}, {"IsTemplate", true}, {"Edit", true}});
  ASSERT_TRUE(form->NewClick());
  EXPECT_FALSE(form->CompletionMode());
  // In design mode the template is opened as it is. The field stays empty and FileName() is the
  // template's own path, whereas a filled contract starts with no name.
  EXPECT_EQ(textOf(*form, "ListingRef"), QString());
  EXPECT_EQ(form->FileName(), sample());
  for (const char *name : {"tbTools", "tbBackground", "tbLine", "tbBorder", "tbTransform", "tbClipboard"})
    EXPECT_TRUE(bar(name)->isVisible()) << name;
  EXPECT_TRUE(form->Inspector()->isVisible());
  EXPECT_TRUE(menuShown("mnuObjects"));

  // Drawing a field, naming it in the inspector, moving it by the keyboard, and undoing the move.
  TContractPageView *view = form->View();
  TContractRuler *ruler = form->RulerTop();
  ASSERT_TRUE(ruler->isVisible());
  // The ruler and the page view are separate widgets with their own origins, so the point for 50
  // mm goes through global coordinates from one to the other before it is read off the ruler.
  const QPoint at50 = ruler->mapFromGlobal(view->viewport()->mapToGlobal(view->ViewportPointOf(QPointF(50, 0))));
  EXPECT_NEAR(ruler->MmAt(at50.x()), 50, 0.5) << "the ruler reads the page's millimetres";
  form->Action(QStringLiteral("aRulers"))->trigger();
  EXPECT_FALSE(ruler->isVisible());
  view->SetPage(1);
  const int before = int(view->CurrentPage()->objects.size());
  form->Action(QStringLiteral("aToolText"))->trigger();
  // The field is drawn from (30, 200) to (90, 206) mm, so it should be 60 mm wide. Mouse positions
  // are whole pixels, hence the tolerance, and the width has twice that of x because both edges
  // are rounded.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->ViewportPointOf(QPointF(30, 200)));
  QTest::mouseMove(view->viewport(), view->ViewportPointOf(QPointF(90, 206)));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->ViewportPointOf(QPointF(90, 206)));
  ASSERT_EQ(view->CurrentPage()->objects.size(), before + 1);
  const QRectF drawn = view->SelectedObject()->rect;
  EXPECT_NEAR(drawn.x(), 30, 0.2);
  EXPECT_NEAR(drawn.width(), 60, 0.4);
  auto *name = form->Inspector()->findChild<QLineEdit *>(QStringLiteral("eDataName"));
  name->setText(QStringLiteral("Deposit"));
  // Setting the text from code does not make a QLineEdit send editingFinished, and the inspector
  // takes the name over on that signal, so it is sent by hand.
  emit name->editingFinished();
  EXPECT_EQ(view->SelectedObject()->dataName, QStringLiteral("Deposit"));
  view->setFocus();
  // Shift with an arrow key moves the object by 1 mm. The key needs the view, not the viewport, to
  // have the focus.
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_NEAR(view->SelectedObject()->rect.x(), drawn.x() + 1, 1e-9);
  form->Undo().undo();
  EXPECT_NEAR(view->SelectedObject()->rect.x(), drawn.x(), 1e-9);
  // No file dialog is queued: the design already has a file name, so it is written straight back
  // there. Reading it again shows that the drawn field and its name were stored.
  EXPECT_TRUE(form->SaveClick()) << "design saves the template itself";
  TWPForm reread;
  ASSERT_TRUE(LoadContractForm(sample(), reread));
  EXPECT_TRUE(reread.HasObject(QStringLiteral("Deposit")));
  dialogs.verify();
}

TEST_F(ContractWindow, APageTheTemplateLacksIsAnUnknownPageAndNothingPrints) {
  TWPForm one = agreementTemplate();
  // Leaves only the first page, so choosing page 2 is a valid answer to the dialog but not for
  // this template. The page is checked before printing starts, and no PDF appears.
  one.pages.resize(1);
  const QString file = contractDir + QStringLiteral("Templates/One.wpf");
  ASSERT_TRUE(SaveContractForm(one, file));
  auto form = openWith(file);
  const QString pdf = folder.filePath(QStringLiteral("none.pdf"));
  form->Printer().setOutputFormat(QPrinter::PdfFormat);
  form->Printer().setOutputFileName(pdf);
  dialogs.expect(QStringLiteral("TfPrintPage")).answerFields(Ok, {{"Page", 2}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Unknown Page!")).answer(Ok);
  form->PrintClick();
  EXPECT_FALSE(QFile::exists(pdf));
  dialogs.verify();
  form->SetModified(false);
}

// A new office: no contract folder in the settings, none on disk; the window makes the default one
// under the data root with the shipped sample and clauses, and the sample is offered.
TEST_F(ContractWindow, ANewOfficeGetsTheDefaultFolderWithTheSample) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The variable belongs to the whole process, so its value is kept and put back at the end.
  // Whether it was set is kept apart, since converting back from an empty value alone would turn
  // an unset variable into an empty one.
  const QByteArray saved = qgetenv("KIVO_DATA_ROOT");
  const bool wasSet = qEnvironmentVariableIsSet("KIVO_DATA_ROOT");
  qputenv("KIVO_DATA_ROOT", root.path().toUtf8());
  // Removes the folder that the fixture's SetUp stored, or the window would use that one and never
  // make the default.
  kivoIni().deleteKey(QStringLiteral("ContractPrinting"), QStringLiteral("DefaultDirectory"));
  dialogs.expect(QStringLiteral("TfTemplateSelection")).answerFields(Cancel);
  {
    TfVendaraContract form;
    EXPECT_EQ(form.GetContractDir(), root.path() + QStringLiteral("/ContractPrinting/"));
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  }
  ASSERT_FALSE(dialogs.seen().isEmpty());
  // The chooser is told its folder in the TemplatesDir field, so the record shows what a new
  // office would be offered, although the choice itself was cancelled.
  const QString offered = dialogs.seen().last().fields.value(QStringLiteral("TemplatesDir")).toString();
  EXPECT_EQ(offered, root.path() + QStringLiteral("/ContractPrinting/Templates/"));
  EXPECT_TRUE(QFile::exists(offered + QLatin1String(kSampleContractName)));
  EXPECT_EQ(QDir(root.path() + QStringLiteral("/ContractPrinting/Clauses")).entryList(QDir::Files).size(), 2);
  dialogs.verify();
  if (wasSet)
    qputenv("KIVO_DATA_ROOT", saved);
  else
    qunsetenv("KIVO_DATA_ROOT");
}

// The shipped sample is the one this program authors (its scans aside, drawn by the installed
// fonts), and every field of it fills from a listing without a problem.
TEST_F(ContractWindow, TheShippedSampleIsOursAndFillsWithoutProblems) {
  TWPForm shipped;
  ASSERT_TRUE(LoadContractForm(sample(), shipped));
  TWPForm authored = SampleContractTemplate(false);
  ASSERT_EQ(shipped.pages.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // The picture is checked for being readable and then removed, because authored was made
    // without scans and the comparison below covers whole pages.
    EXPECT_FALSE(QImage::fromData(shipped.pages[i].background).isNull()) << "page " << i + 1 << " has its form";
    shipped.pages[i].background.clear();
  }
  EXPECT_EQ(shipped, authored) << "write it anew with KIVO_UPDATE_GOLDEN=1";
  QStringList captions;
  for (const TWPFPage &p : std::as_const(shipped.pages))
    captions << p.caption;
  EXPECT_EQ(captions, QStringList({"Solicitors Page", "Details", "Clauses"}));
  QString error;
  TContractFill fill(*ReportDS(), LoadContractFieldMap(ContractFieldMapFile(), &error));
  EXPECT_EQ(error, QString());
  // Comes after the comparison because it writes into the form. Problems() collects what could not
  // be filled, so an empty list means each field found its value.
  fill.FillNewContract(shipped);
  EXPECT_EQ(fill.Problems(), QStringList());
}

// A tool in the form of a test: without the variable it is skipped and touches nothing. With it,
// the sample is written with its scans into the source tree.
TEST(ContractSampleFile, WritesTheShippedSampleOnRequest) {
  if (!qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN"))
    GTEST_SKIP() << "KIVO_UPDATE_GOLDEN=1 writes share/kivo/ContractPrinting/Templates/" << kSampleContractName;
  // The path is worked out from this source file as the compiler was given it, so it works only
  // where the source tree is still in its place.
  const QString target = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                         QStringLiteral("/../../share/kivo/ContractPrinting/Templates/") +
                         QLatin1String(kSampleContractName);
  QDir().mkpath(QFileInfo(target).path());
  ASSERT_TRUE(SaveContractForm(SampleContractTemplate(), target));
}

// A layout of three fields on two pages, opened for design: the tests of the editor's own tools.
class ContractDesign : public ContractWindow {
protected:
  void SetUp() override {
    ContractWindow::SetUp();
    if (HasFatalFailure())
      return;
    TWPForm layout;
    layout.options = QStringLiteral("SettingsFile=Default");
    TWPFPage &first = layout.pages.emplaceBack();
    first.caption = QStringLiteral("Details");
    first.objects << textAt(QStringLiteral("A"), 20, 30, 40, 6) << textAt(QStringLiteral("B"), 70, 60, 30, 6)
                  << textAt(QStringLiteral("C"), 30, 120, 60, 8);
    // The first page must be complete by now: adding another may move the pages in memory and
    // leave the reference first pointing at the old place.
    TWPFPage &second = layout.pages.emplaceBack();
    second.caption = QStringLiteral("Clauses");
    second.objects << textAt(QStringLiteral("Clauses"), 20, 20, 170, 200);
    layoutFile = contractDir + QStringLiteral("Templates/Layout.wpf");
    ASSERT_TRUE(SaveContractForm(layout, layoutFile));
    form = openWith(layoutFile, true, true);
    ASSERT_FALSE(form->CompletionMode());
    view = form->View();
    // A fixed zoom keeps the size of a pixel in millimetres the same on every run, which the
    // tolerances of the mouse tests depend on.
    view->SetZoom(1);
  }
  void TearDown() override {
    // The window is missing if the set-up stopped early. Otherwise the contract is marked as
    // unchanged, so closing it asks nothing, whatever the test did to it.
    if (form)
      form->SetModified(false);
    ContractWindow::TearDown();
  }

  QPoint at(const QPointF &mm) const { return view->ViewportPointOf(mm); }
  // Reads the object's place at the moment of the call, so it follows objects that were moved and
  // belongs to the page now on view.
  QPoint centreOf(int i) const { return at(view->CurrentPage()->objects.at(i).rect.center()); }
  void click(int i, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, centreOf(i));
  }
  // The move goes by way of the halfway point, so the view sees the button go down, real movement
  // and then the release, as with a hand on the mouse.
  void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, from);
    QTest::mouseMove(view->viewport(), (from + to) / 2);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, to);
  }
  // The reference points into the page's list, which an edit or an undo may replace. Copy what has
  // to be compared afterwards, as the move test does with its rectangles.
  const TWPFObject &object(int i) const { return view->CurrentPage()->objects.at(i); }

  QString layoutFile;
  std::unique_ptr<TfVendaraContract> form;
  TContractPageView *view = nullptr;
};

TEST_F(ContractDesign, TheBorderBarSetsSidesWidthAndColourOfTheSelectedObjectsInOneStep) {
  auto *bar = form->findChild<QToolBar *>(QStringLiteral("tbBorder"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  auto *width = bar->findChild<QComboBox *>(QStringLiteral("cbBorderWidth"));
  auto *colour = bar->findChild<QComboBox *>(QStringLiteral("cbBorderColour"));
  ASSERT_TRUE(width && colour);
  click(0);
  click(1, Qt::ControlModifier);
  ASSERT_EQ(view->Selection(), QList<int>({0, 1}));
  const int steps = form->Undo().count();
  form->Action(QStringLiteral("aBorderTop"))->trigger();
  form->Action(QStringLiteral("aBorderLeft"))->trigger();
  // Choosing an entry from code does not send activated, the signal for a user's choice, so the
  // test sends it with the entry's index.
  emit width->activated(width->findData(1.0));
  emit colour->activated(colour->findText(QStringLiteral("Dark Blue")));
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(object(i).borders, BorderTop | BorderLeft);
    EXPECT_DOUBLE_EQ(object(i).borderWidth, 1.0);
    EXPECT_EQ(object(i).borderColor, QColor(0, 0, 128));
  }
  EXPECT_EQ(object(2).borders, BorderNone) << "not selected";
  // Top, left, width and colour make four steps. Counted per object it would be eight, and one
  // undo would leave A and B different.
  EXPECT_EQ(form->Undo().count(), steps + 4) << "one step for each change, over both objects";
  EXPECT_TRUE(form->Action(QStringLiteral("aBorderTop"))->isChecked());
  EXPECT_FALSE(form->Action(QStringLiteral("aBorderRight"))->isChecked());
  EXPECT_EQ(width->currentData().toDouble(), 1.0);

  // Taking a side off, all sides, none; undo takes back one step for both objects.
  form->Action(QStringLiteral("aBorderTop"))->trigger();
  EXPECT_EQ(object(0).borders, BorderLeft);
  EXPECT_EQ(object(1).borders, BorderLeft);
  form->Undo().undo();
  EXPECT_EQ(object(0).borders, BorderTop | BorderLeft);
  EXPECT_EQ(object(1).borders, BorderTop | BorderLeft);
  click(2);
  EXPECT_FALSE(form->Action(QStringLiteral("aBorderTop"))->isChecked()) << "the bar shows the object chosen";
  EXPECT_EQ(width->currentData().toDouble(), 0.3);
  form->Action(QStringLiteral("aBorderAll"))->trigger();
  EXPECT_EQ(object(2).borders, BorderAll);
  EXPECT_TRUE(form->Action(QStringLiteral("aBorderRight"))->isChecked());

  // Saved with the template and read back; the bar and the Border menu belong to design only.
  EXPECT_TRUE(form->SaveClick());
  TWPForm reread;
  ASSERT_TRUE(LoadContractForm(layoutFile, reread));
  EXPECT_EQ(reread.pages[0].objects[0].borders, BorderTop | BorderLeft);
  EXPECT_EQ(reread.pages[0].objects[1].borderColor, QColor(0, 0, 128));
  EXPECT_EQ(reread.pages[0].objects[2].borders, BorderAll);
  form->SetCompletionMode(true);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(form->findChild<QMenu *>(QStringLiteral("mnuBorder"))->isEnabled());
}

TEST_F(ContractDesign, SeveralObjectsAreChosenByBandOrModifierAndMoveAlignAndDeleteTogether) {
  // A band from the paper around A and B (wholly) and through C (partly): A and B.
  drag(at(QPointF(10, 20)), at(QPointF(110, 100)));
  EXPECT_EQ(view->Selection(), QList<int>({0, 1}));
  click(2, Qt::ShiftModifier);
  EXPECT_EQ(view->Selection(), QList<int>({0, 1, 2}));
  EXPECT_EQ(view->Selected(), 2) << "the inspector shows the last chosen";
  // Ctrl switches an object in or out of the selection; B was in, so it goes and the other two
  // stay in their order.
  click(1, Qt::ControlModifier);
  EXPECT_EQ(view->Selection(), QList<int>({0, 2}));

  // Nudged by the keyboard, dragged by the mouse: all together, each one undo step.
  const QRectF a = object(0).rect, b = object(1).rect, c = object(2).rect;
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_NEAR(object(0).rect.x(), a.x() + 1, 1e-9);
  EXPECT_NEAR(object(2).rect.x(), c.x() + 1, 1e-9);
  EXPECT_EQ(object(1).rect, b);
  form->Undo().undo();
  EXPECT_EQ(object(0).rect, a);
  EXPECT_EQ(object(2).rect, c);
  EXPECT_EQ(view->Selection(), QList<int>({0, 2})) << "undo keeps the selection";
  form->Action(QStringLiteral("aShiftDown"))->trigger();
  EXPECT_NEAR(object(0).rect.y(), a.y() + 1, 1e-9);
  EXPECT_NEAR(object(2).rect.y(), c.y() + 1, 1e-9);
  form->Undo().undo();
  drag(centreOf(2), at(object(2).rect.center() + QPointF(10, 5)));
  // The distance is rounded to whole pixels, hence the tolerance here. Both objects must get that
  // same rounded distance, so the two are compared with each other far more closely.
  EXPECT_NEAR(object(0).rect.x() - a.x(), 10, 0.15);
  EXPECT_NEAR(object(0).rect.y() - a.y(), 5, 0.15);
  EXPECT_NEAR(object(2).rect.x() - c.x(), object(0).rect.x() - a.x(), 1e-9) << "both by the same distance";
  EXPECT_EQ(object(1).rect, b);
  form->Undo().undo();
  EXPECT_EQ(object(0).rect, a);
  EXPECT_EQ(object(2).rect, c);

  // Aligning follows the first chosen (A); one undo puts the rest back.
  form->Action(QStringLiteral("aAlignLeft"))->trigger();
  EXPECT_EQ(object(2).rect.left(), a.left());
  EXPECT_EQ(object(0).rect, a);
  form->Action(QStringLiteral("aSameWidth"))->trigger();
  EXPECT_EQ(object(2).rect.width(), a.width());
  form->Undo().undo();
  form->Undo().undo();
  EXPECT_EQ(object(2).rect, c);
  // One object alone follows the object before it.
  click(1);
  EXPECT_EQ(view->Selection(), QList<int>({1}));
  // With B alone there is no first one to follow, so A, the object before it on the page, is used:
  // B's top goes from 60 to 30 mm.
  form->Action(QStringLiteral("aAlignTop"))->trigger();
  EXPECT_EQ(object(1).rect.top(), a.top());
  form->Undo().undo();

  // Deleted together, back together.
  view->SetSelection({0, 2});
  form->Action(QStringLiteral("aDelete"))->trigger();
  ASSERT_EQ(view->CurrentPage()->objects.size(), 1);
  EXPECT_EQ(object(0).dataName, QStringLiteral("B"));
  EXPECT_EQ(view->Selection(), QList<int>());
  form->Undo().undo();
  ASSERT_EQ(view->CurrentPage()->objects.size(), 3);
  // The objects return to their old positions in the list, not to its end, so C is number 2 again.
  EXPECT_EQ(object(2).dataName, QStringLiteral("C"));

  // A plain click on one of several selected chooses it alone; on the paper, nothing.
  view->SetSelection({0, 1, 2});
  // A press on a selected object may begin a drag of the whole selection, as in the move above.
  // Only a click without movement narrows the selection to the one object.
  click(1);
  EXPECT_EQ(view->Selection(), QList<int>({1}));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(QPointF(150, 250)));
  EXPECT_EQ(view->Selection(), QList<int>());
}

TEST_F(ContractDesign, PageStepsAreUndoneAndRedoneWithTheObjectEdits) {
  // A copy of the whole form, so that after the last undo everything can be compared at once.
  const TWPForm opened = form->Form();
  // An object edit, then page steps: undo goes back through all of them in order.
  click(0);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  form->Action(QStringLiteral("aAddPage"))->trigger();
  ASSERT_EQ(form->Form().pages.size(), 3);
  // The new page goes to the end and is shown, so the caption and the scan that follow apply to
  // page 2.
  EXPECT_EQ(view->Page(), 2);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("What is this page called?"))
      .answer(Ok, QStringLiteral("Terms"));
  form->Action(QStringLiteral("aPageCaption"))->trigger();
  EXPECT_EQ(form->Form().pages[2].caption, QStringLiteral("Terms"));
  const QString scan = folder.filePath(QStringLiteral("scan.png"));
  {
    QFile out(scan);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(standInScan(40, 60));
  }
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, scan);
  form->Action(QStringLiteral("aLoadBackground"))->trigger();
  EXPECT_FALSE(form->Form().pages[2].background.isEmpty());
  view->SetPage(0);
  // The question counts pages from 1, so index 0 is called page 1. With it gone, Clauses moves to
  // index 0 and the added page to index 1.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete page 1")).answer(Yes);
  form->Action(QStringLiteral("aDeletePage"))->trigger();
  ASSERT_EQ(form->Form().pages.size(), 2);
  EXPECT_EQ(form->Form().pages[0].caption, QStringLiteral("Clauses"));
  dialogs.verify();

  form->Undo().undo();  // the page deleted comes back with its objects, and is shown
  ASSERT_EQ(form->Form().pages.size(), 3);
  EXPECT_EQ(view->Page(), 0);
  EXPECT_EQ(form->Form().pages[0].objects.size(), 3);
  form->Undo().undo();  // the scan
  EXPECT_TRUE(form->Form().pages[2].background.isEmpty());
  // Undo also shows the page that the step belongs to: the view was on page 0 and goes to page 2,
  // where the scan was loaded.
  EXPECT_EQ(view->Page(), 2);
  form->Undo().undo();  // the caption
  EXPECT_NE(form->Form().pages[2].caption, QStringLiteral("Terms"));
  form->Undo().undo();  // the page added
  EXPECT_EQ(form->Form().pages.size(), 2);
  form->Undo().undo();  // the move on page 1
  EXPECT_TRUE(form->Form() == opened);
  // Four of the five steps are redone: the move, the added page, the caption and the scan. The
  // deletion is left undone, so there are three pages and A is on the first again.
  for (int i = 0; i < 4; ++i)
    form->Undo().redo();
  EXPECT_EQ(form->Form().pages.size(), 3);
  EXPECT_EQ(form->Form().pages[2].caption, QStringLiteral("Terms"));
  EXPECT_FALSE(form->Form().pages[2].background.isEmpty());
  EXPECT_NEAR(form->Form().pages[0].objects[0].rect.y(), opened.pages[0].objects[0].rect.y() + 1, 1e-9);
}

TEST_F(ContractWindow, CreateReportPreviewsEveryPageAsPrintedAndCreateAndPrintWritesThePdf) {
  ASSERT_TRUE(WriteContractOffsets(contractDir + QStringLiteral("Templates/Default.ini"), {3.5, -2.0}));
  auto form = openWith(sample());
  // The preview: one picture per page, the page's true size at the screen's resolution, the scans
  // left out and the marks drawn.
  QList<QImage> shown;
  QString title;
  // Set up before the trigger, because the preview is modal and the action returns only when it
  // closes. The timer runs inside the preview, collects its pictures and rejects it.
  QTimer::singleShot(0, [&] {
    auto *preview = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    // If some other window is active, or none, nothing is collected, and the checks of the title
    // and the number of pictures fail.
    if (!preview || preview->objectName() != QLatin1String("fContractPreview"))
      return;
    title = preview->windowTitle();
    // The preview may hold labels with text too; only those with a picture are pages.
    for (QLabel *label : preview->findChildren<QLabel *>())
      if (!label->pixmap().isNull())
        shown << label->pixmap().toImage();
    preview->reject();
  });
  form->Action(QStringLiteral("aCreateReport"))->trigger();
  EXPECT_EQ(title, QStringLiteral("Contract Preview"));
  ASSERT_EQ(shown.size(), 3);
  // Pixels to the millimetre. At 96 dots to the inch this is about 3.78, so an A4 page 210 mm wide
  // should come out near 794 pixels.
  const double dpm = form->logicalDpiX() / 25.4;
  EXPECT_NEAR(shown[1].width(), 210 * dpm, 1.5);
  EXPECT_NEAR(shown[1].height(), 297 * dpm, 1.5);
  // Counts the dark pixels, with a grey value under 160, in an area given in millimetres. The area
  // is rounded outwards to whole pixels, and QRect's bottom and right are its last pixels, hence
  // <= in the loops.
  const auto dark = [&](const QImage &image, const QRectF &mm) {
    const QRect box = QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm).toAlignedRect();
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        n += qGray(image.pixel(x, y)) < 160;
    return n;
  };
  const QRectF lh = form->Form().FindObject(QStringLiteral("Tenure.LH"))->rect;
  const QRectF fh = form->Form().FindObject(QStringLiteral("Tenure.FH"))->rect;
  // A few dark pixels are enough to show the tick at its moved place. The unticked FH must have
  // none, which also shows that no box or scan is drawn around it.
  EXPECT_GT(dark(shown[1], lh.translated(3.5, -2.0)), 5) << "the mark, moved by the offsets";
  EXPECT_EQ(dark(shown[1], fh.translated(3.5, -2.0)), 0);
  EXPECT_EQ(dark(shown[1], QRectF(12, 240, 120, 40)), 0) << "no scan";

  // "Create and print report": every page into one PDF file, as printed.
  const QString pdf = folder.filePath(QStringLiteral("contract.pdf"));
  // Typed without ".pdf"; the file is written as contract.pdf.
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, folder.filePath(QStringLiteral("contract")));
  form->Action(QStringLiteral("aCreateAndPrintReport"))->trigger();
  dialogs.verify();
  ASSERT_TRUE(QFile::exists(pdf));
  const QString info = contractTool(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\n")))) << info.toStdString();
  const QRectF ref = form->Form().FindObject(QStringLiteral("ListingRef"))->rect;
  const QPointF word = contractWordAt(pdf, QStringLiteral("A001"));
  EXPECT_NEAR(word.x(), ref.x() + 3.5, 0.5);
  EXPECT_NEAR(word.y(), ref.y() - 2.0, 0.5);
  const QString text = contractTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QLatin1String("Law & Partners"))) << "page 1 too";
  EXPECT_TRUE(text.contains(QStringLiteral("612m\u00b2 more or less")));
  EXPECT_FALSE(text.contains(QLatin1String("Check the price"))) << "\"NO\" never prints";
  EXPECT_FALSE(text.contains(QLatin1String("PARTICULARS"))) << "the scans never print";
  EXPECT_TRUE(form->Modified()) << "writing the PDF saves nothing";

  // Cancelled, nothing is written; a folder that cannot be written is named.
  ASSERT_TRUE(QFile::remove(pdf));
  dialogs.expect(QStringLiteral("saveFile")).answer(Cancel);
  EXPECT_FALSE(form->CreateAndPrintReportClick());
  EXPECT_FALSE(QFile::exists(pdf));
  // The folder "missing" does not exist, so the file cannot be created. The message must name the
  // file, and the click reports failure to its caller.
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, folder.filePath(QStringLiteral("missing/contract.pdf")));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("contract.pdf")).answer(Ok);
  EXPECT_FALSE(form->CreateAndPrintReportClick());
  dialogs.verify();

  // A name typed without ".pdf" is asked about again when the file with it exists: No keeps it.
  const QString kept = folder.filePath(QStringLiteral("kept.pdf"));
  {
    QFile earlier(kept);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("another contract");
  }
  dialogs.expect(QStringLiteral("saveFile")).answer(Ok, folder.filePath(QStringLiteral("kept")));
  // The file dialog was answered with "kept", so it could not have asked about kept.pdf. The form
  // asks itself once it has added the extension, and No leaves the other file's bytes as they
  // were.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(No);
  EXPECT_FALSE(form->CreateAndPrintReportClick());
  dialogs.verify();
  QFile back(kept);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), QByteArray("another contract"));
  form->SetModified(false);
}

}  // namespace
