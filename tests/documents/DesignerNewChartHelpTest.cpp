// The report designer's chart controls drawn as sample charts on the design surface, File > New
// with Save As into the report folder, and Help when its page is missing or the desktop cannot
// open it.
#include "ScriptedDialogs.h"
#include "data/DataFixture.h"

#include "common/KivoINIFile.h"
#include "db/Table.h"
#include "documents/Designer.h"
#include "documents/QRPrev.h"
#include "documents/ReportCharts.h"
#include "report/PreparedPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::report::BandKind;
using kivo::report::ControlKind;

namespace DesignerNewChartHelpTest_ {

// Every test gets a shown designer over a single LISTINGS row, with a temporary folder as the
// report folder. The chart painter is set by a free function rather than on the designer, so it is
// cleared both before and after a test to keep one test's painter out of the next.
class DesignerSurface : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    report::setChartPainter({});
    ASSERT_TRUE(folder.isValid());
    addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"Property", 7}});
    listings = std::make_unique<db::Table>(QStringLiteral("LISTINGS"));
    listings->open();
    data.add(QStringLiteral("Listings"), listings.get());
    // The setting may also change after the designer is built: the Save As test below points it
    // one level down later on, and the designer follows.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), folder.path() + QLatin1Char('/'));
    designer = std::make_unique<TReportDesigner>(data);
    designer->resize(1200, 800);
    designer->show();
    // A fatal failure here skips the test body but still runs TearDown, which copes with pointers
    // that were never filled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
  }
  void TearDown() override {
    // The designer goes first because it was built on `data`, which was given a plain pointer to
    // the table; the base fixture is torn down last, the reverse of SetUp.
    designer.reset();
    listings.reset();
    report::setChartPainter({});
    ShellTest::TearDown();
  }

  // A selected 80 x 50 mm chart on a detail band tall enough for it.
  ControlRef placeChart() {
    // Sizes are tenths of a millimetre: the chart ends at 50 + 500 = 550, inside the 600 set here.
    // EXPECT is used because ASSERT cannot return from a function that gives back a value.
    EXPECT_TRUE(designer->Model().setBandProperty(0, QStringLiteral("Height"), 600).ok);
    report::Control chart;
    chart.kind = ControlKind::Chart;
    chart.left = 100;
    chart.top = 50;
    chart.width = 800;
    chart.height = 500;
    ControlRef placed;
    EXPECT_TRUE(designer->Model().placeControl(0, chart, &placed).ok);
    // The inspector shows the rows of what is selected, so inspect() depends on this selection.
    designer->Model().select(placed);
    QApplication::processEvents();
    return placed;
  }
  // The control's place on the design surface, as drawn.
  QImage shot(ControlRef ref) {
    QApplication::processEvents();
    const report::Control &c = designer->Model().control(ref);
    // The control's own width and height serve as the scene size, since one scene unit is one
    // tenth of a millimetre.
    const QRectF source(designer->BandToScene(ref.band, c.left, c.top), QSizeF(c.width, c.height));
    // Half of the chart's 800 x 500. The same proportions let render(), which keeps the aspect
    // ratio, fill the image without white bars.
    QImage image(400, 250, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    designer->View()->scene()->render(&painter, QRectF(image.rect()), source);
    // Ended by hand so that the image is no longer being painted on when it is returned.
    painter.end();
    return image;
  }
  // Types `value` into the inspector's row of `property`, as the user does.
  void inspect(const QString &property, const QString &value) {
    // Pending updates run first, so the rows searched belong to the present selection.
    QApplication::processEvents();
    auto *table = designer->findChild<QTableWidget *>(QStringLiteral("twProperties"));
    ASSERT_NE(table, nullptr);
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() == property) {
        // Setting the item's text raises the table's change signal just as a finished cell edit
        // does. Nothing is read from the table afterwards, so it does not matter if the rows are
        // rebuilt.
        table->item(row, 1)->setText(value);
        QApplication::processEvents();
        return;
      }
    }
    // FAIL leaves this helper only; the calling test runs on with the failure recorded.
    FAIL() << "no inspector row " << property.toStdString();
  }
  // The captions drawn as text items (the plain box writes its kind or field in one).
  QStringList captions() const {
    QStringList texts;
    for (QGraphicsItem *item : designer->View()->scene()->items()) {
      // Texts without a parent item do not belong to a control and are left out.
      if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item); text && text->parentItem())
        texts.append(text->text());
    }
    return texts;
  }
  QAction *action(const char *name) const {
    auto *found = designer->findChild<QAction *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  QTemporaryDir folder;
  std::unique_ptr<db::Table> listings;
  // Holds the table by pointer, and so is declared after it and before the designer: members are
  // destroyed in reverse order.
  report::ReportDataContext data;
  std::unique_ptr<TReportDesigner> designer;
  // Answers are queued with expect() before the click that opens the dialog, and verify() follows
  // the click.
  test::ScriptedDialogs dialogs;
};

// Compares pictures rather than calls: the plain box is taken first as the baseline, then each
// step changes one property and is held against an earlier picture.
TEST_F(DesignerSurface, AChartShowsAsASampleOfItsKindWithAPainterAndAsThePlainBoxWithout) {
  const ControlRef chart = placeChart();
  const QImage plain = shot(chart);
  EXPECT_TRUE(captions().contains(QStringLiteral("Chart")));

  // Installed with the chart already placed; the title edit that follows makes the surface draw it
  // again.
  documents::installReportCharts();
  inspect(QStringLiteral("Title"), QStringLiteral("Sales"));
  ASSERT_EQ(designer->Model().control(chart).text, QStringLiteral("Sales"));
  EXPECT_FALSE(captions().contains(QStringLiteral("Chart")));
  const QImage bar = shot(chart);
  EXPECT_NE(bar, plain);

  // Bar is what a chart shows before its kind is set. Each new kind is compared with all the
  // earlier ones, six pairs in the end, and joins the list only after that, or it would meet
  // itself.
  QList<QImage> kinds{bar};
  for (const QString &kind : {QStringLiteral("Line"), QStringLiteral("Area"), QStringLiteral("Pie")}) {
    inspect(QStringLiteral("Chart"), kind);
    const QImage drawn = shot(chart);
    for (const QImage &other : kinds)
      EXPECT_NE(drawn, other) << kind.toStdString();
    kinds.append(drawn);
  }
  // The same properties draw the same picture; a new title or value fields draw another.
  inspect(QStringLiteral("Chart"), QStringLiteral("Bar"));
  // The title is still "Sales", so everything is as it was for the first picture; a sample that
  // varied from draw to draw would fail here.
  EXPECT_EQ(shot(chart), bar);
  inspect(QStringLiteral("Title"), QStringLiteral("Rents"));
  const QImage retitled = shot(chart);
  EXPECT_NE(retitled, bar);
  inspect(QStringLiteral("ValueFields"), QStringLiteral("Price|Rent"));
  EXPECT_NE(shot(chart), retitled);

  // Selection and handles stay those of every control.
  EXPECT_EQ(designer->Model().selection(), QList<ControlRef>{chart});
  int handles = 0;
  for (QGraphicsItem *item : designer->View()->scene()->items()) {
    // A handle is a child of the selected item that keeps its size at any zoom. `&` binds tighter
    // than `&&`, so the flag test needs no brackets of its own.
    if (item->parentItem() && item->parentItem()->isSelected() &&
        item->flags() & QGraphicsItem::ItemIgnoresTransformations)
      ++handles;
  }
  EXPECT_EQ(handles, 8);
}

TEST_F(DesignerSurface, TheChartPainterGetsTheTitleKindAndAFixedSampleOfThreeCategories) {
  QList<report::ChartElement> drawn;
  // The recorder is in place before the chart exists, so no drawing of it goes unseen.
  report::setChartPainter(
      [&](QPainter &, const report::ChartElement &element, const QRectF &) { drawn.append(element); });
  const ControlRef chart = placeChart();
  // The picture is thrown away; rendering makes sure the painter has been called even if the
  // window has not repainted.
  shot(chart);
  ASSERT_FALSE(drawn.isEmpty());
  // The window and the render may both have drawn, so the checks look at the latest call and not
  // at how many there were.
  EXPECT_EQ(drawn.last().kind, report::PreparedChart::Bar);
  EXPECT_EQ(drawn.last().categories.size(), 3);
  ASSERT_EQ(drawn.last().series.size(), 1);  // no value field: one sample series
  EXPECT_EQ(drawn.last().series.first().values.size(), 3);

  struct Case {
    QString property;
    QString value;
  };
  // The edits add up: after the third step the element carries the title, the kind and the three
  // fields together.
  for (const Case &step : {Case{QStringLiteral("Title"), QStringLiteral("Turnover")},
                           Case{QStringLiteral("Chart"), QStringLiteral("Area")},
                           Case{QStringLiteral("ValueFields"), QStringLiteral("Price|Rent|Fee")}}) {
    inspect(step.property, step.value);
    // Drops what was drawn up to the edit, so the list can only be filled by a drawing made after
    // it.
    drawn.clear();
    shot(chart);
    ASSERT_FALSE(drawn.isEmpty()) << step.property.toStdString();
  }
  // A reference into the list, good as long as nothing below draws and appends to it.
  const report::ChartElement &last = drawn.last();
  EXPECT_EQ(last.title, QStringLiteral("Turnover"));
  EXPECT_EQ(last.kind, report::PreparedChart::Area);
  QStringList names;
  for (const report::ChartSeries &series : last.series) {
    names.append(series.name);
    EXPECT_EQ(series.values.size(), last.categories.size());
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("Price"), QStringLiteral("Rent"), QStringLiteral("Fee")}));
  // Told apart on the surface: not three copies of one line.
  EXPECT_NE(last.series.at(0).values, last.series.at(1).values);
}

// Follows a report from File > New through its first save to a second designer that reads the file
// back.
TEST_F(DesignerSurface, NewStartsABlankUntitledReportThatSaveNamesInTheReportFolder) {
  action("aNew")->trigger();  // nothing changed: no question
  dialogs.verify();
  const report::ReportDefinition &blank = designer->Model().definition();
  QList<BandKind> kinds;
  for (const report::Band &band : blank.bands)
    kinds.append(band.kind);
  // The order matters below: index 1 is the detail band, where the label is placed.
  EXPECT_EQ(kinds, (QList<BandKind>{BandKind::PageHeader, BandKind::Detail, BandKind::PageFooter}));
  EXPECT_TRUE(blank.datasets.isEmpty());
  EXPECT_EQ(blank.page.paper, report::PaperSize::A4);
  EXPECT_EQ(blank.page.orientation, report::Orientation::Portrait);
  // Comparing with a default page setup covers the margins, columns and the rest in one check.
  EXPECT_EQ(blank.page, report::PageSetup());
  EXPECT_TRUE(designer->Model().fileName().isEmpty());
  EXPECT_TRUE(designer->windowTitle().contains(QLatin1String("New Report")));
  EXPECT_EQ(designer->Model().undoStack()->count(), 0);
  EXPECT_EQ(action("aNew")->shortcut(), QKeySequence(QKeySequence::New));

  report::Control label;
  label.kind = ControlKind::Label;
  label.text = QStringLiteral("Hello");
  label.width = 300;
  label.height = 50;
  ASSERT_TRUE(designer->Model().placeControl(1, label).ok);
  // A bare name is typed; the folder and the .qr2 extension are added by the designer.
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, QStringLiteral("Fresh"));
  action("aSave")->trigger();  // untitled: Save asks for a name
  dialogs.verify();
  const QString saved = QDir(folder.path()).filePath(QStringLiteral("Fresh.qr2"));
  ASSERT_TRUE(QFile::exists(saved));
  // Compared as files, so two spellings of one path still count as equal.
  EXPECT_EQ(QFileInfo(designer->Model().fileName()), QFileInfo(saved));
  EXPECT_FALSE(designer->Model().isModified());
  EXPECT_TRUE(designer->windowTitle().contains(QLatin1String("Fresh.qr2")));

  // A second window on the same data starts from its own empty state, so what it shows can only
  // come from the file.
  TReportDesigner reopened(data);
  ASSERT_TRUE(reopened.OpenFile(saved));
  EXPECT_EQ(reopened.Model().definition(), designer->Model().definition());
  ASSERT_EQ(reopened.Model().definition().bands.at(1).controls.size(), 1);
  EXPECT_EQ(reopened.Model().definition().bands.at(1).controls.at(0).text, QStringLiteral("Hello"));
}

TEST_F(DesignerSurface, NewWithUnsavedChangesAsksAndCancelKeepsTheReportWhileNoDropsIt) {
  report::Control label;
  label.kind = ControlKind::Label;
  label.text = QStringLiteral("Keep me");
  label.width = 300;
  label.height = 50;
  // A designer just opened has one band, against three after New; the band counts below tell the
  // two reports apart.
  ASSERT_TRUE(designer->Model().placeControl(0, label).ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save the changes")).answer(kivo::Cancel);
  EXPECT_FALSE(designer->NewClick());
  dialogs.verify();
  ASSERT_EQ(designer->Model().definition().bands.size(), 1);
  ASSERT_EQ(designer->Model().definition().bands.at(0).controls.size(), 1);
  EXPECT_EQ(designer->Model().definition().bands.at(0).controls.at(0).text, QStringLiteral("Keep me"));
  // Still modified after Cancel, which is why the second New asks again.
  EXPECT_TRUE(designer->Model().isModified());

  // With No there is no file dialog: the script expects just the question.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save the changes")).answer(kivo::No);
  EXPECT_TRUE(designer->NewClick());
  dialogs.verify();
  ASSERT_EQ(designer->Model().definition().bands.size(), 3);
  for (const report::Band &band : designer->Model().definition().bands)
    EXPECT_TRUE(band.controls.isEmpty()) << band.name.toStdString();
  // The old report is not in the history.
  EXPECT_FALSE(designer->Model().undoStack()->canUndo());
  EXPECT_FALSE(designer->Model().isModified());
}

TEST_F(DesignerSurface, SaveAsRefusesANameThatLeavesTheReportFolder) {
  // The report folder one level down, so whatever climbs out of it stays in the test's own folder.
  const QDir top(folder.path());
  ASSERT_TRUE(top.mkpath(QStringLiteral("reports/sub")));
  const QString reports = top.filePath(QStringLiteral("reports"));
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), reports + QLatin1Char('/'));
  ASSERT_TRUE(designer->NewClick());
  // Gives the report an unsaved change, which each refused save must leave in place.
  ASSERT_TRUE(designer->Model().addBand(BandKind::Summary).ok);
  // The first and third answers both end beside the report folder: reports/sub, up to reports, up
  // to the top. The second stays inside it but in a subfolder, and is refused as well.
  for (const QString &answer : QStringList{QStringLiteral("../Escaped"), QStringLiteral("sub/Escaped"),
                                           QString(reports + QStringLiteral("/sub/../../Escaped"))}) {
    dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, answer);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("cannot be a report name")).answer(kivo::Ok);
    EXPECT_FALSE(designer->SaveClick()) << answer.toStdString();
    dialogs.verify();
    // With no file name kept, the next round's Save asks for a name again.
    EXPECT_TRUE(designer->Model().fileName().isEmpty()) << answer.toStdString();
    EXPECT_TRUE(designer->Model().isModified());
  }
  EXPECT_FALSE(QFile::exists(top.filePath(QStringLiteral("Escaped.qr2"))));
  EXPECT_FALSE(QFile::exists(top.filePath(QStringLiteral("reports/sub/Escaped.qr2"))));

  // A bare name goes into the report folder.
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, QStringLiteral("Kept"));
  EXPECT_TRUE(designer->SaveClick());
  dialogs.verify();
  EXPECT_TRUE(QFile::exists(top.filePath(QStringLiteral("reports/Kept.qr2"))));
}

TEST_F(DesignerSurface, HelpSaysSoNamingThePageWhenItIsMissingOrTheDesktopCannotOpenIt) {
  QTemporaryDir help;
  ASSERT_TRUE(help.isValid());
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("helpDir"), help.path() + QLatin1Char('/'));
  const QString page = QDir(help.path()).filePath(QStringLiteral("ReportDesigner.html"));
  QList<QUrl> asked;
  bool opens = false;
  // Stands in for the desktop. `opens` is captured by reference, so setting it to true later
  // changes the answer without installing another opener.
  designer->SetHelpOpener([&](const QUrl &url) {
    asked.append(url);
    return opens;
  });
  auto *button = designer->findChild<QAbstractButton *>(QStringLiteral("btnHelp"));
  ASSERT_NE(button, nullptr);

  // The closing quote after the path shows that the message gives the whole page path, ending
  // where the quote does.
  dialogs.expect(QStringLiteral("message"), page + QStringLiteral("\" is missing")).answer(kivo::Ok);
  button->click();
  dialogs.verify();
  EXPECT_TRUE(asked.isEmpty());

  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body>Designer</body></html>");
  file.close();
  dialogs.expect(QStringLiteral("message"), page + QStringLiteral("\" could not be opened")).answer(kivo::Ok);
  button->click();
  dialogs.verify();
  // One address only: the earlier click found no page and never reached the opener.
  EXPECT_EQ(asked, QList<QUrl>{QUrl::fromLocalFile(page)});

  opens = true;
  button->click();  // the desktop took it: nothing to say
  dialogs.verify();
  EXPECT_EQ(asked.size(), 2);
}

// Works on the model alone, without a window, so the refusal and the undo shown here do not depend
// on the inspector.
TEST(DesignerChartTitle, IsAnEditOfTheChartThatBlockEditRefusesAndUndoRestores) {
  TDesignerModel model;
  model.setDefinition(blankReportDefinition());
  report::Control chart;
  chart.kind = ControlKind::Chart;
  chart.width = 500;
  chart.height = 300;
  ControlRef placed;
  ASSERT_TRUE(model.placeControl(1, chart, &placed).ok);
  ASSERT_TRUE(model.setProperty(placed, QStringLiteral("Title"), QStringLiteral("Stock")).ok);
  EXPECT_EQ(model.control(placed).text, QStringLiteral("Stock"));
  EXPECT_EQ(model.property(placed, QStringLiteral("Title")).toString(), QStringLiteral("Stock"));
  // Setting the lock is a step of its own, so the stack holds place, title, lock.
  ASSERT_TRUE(model.setProperty(placed, QStringLiteral("BlockEdit"), true).ok);
  const EditResult refused = model.setProperty(placed, QStringLiteral("Title"), QStringLiteral("Other"));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.reason.contains(QLatin1String("editing")));
  EXPECT_EQ(model.control(placed).text, QStringLiteral("Stock"));
  // The refused edit added no step; if it had, these two undos would stop short of the title. The
  // placement stays, so `placed` still names the chart.
  model.undoStack()->undo();  // the lock
  model.undoStack()->undo();  // the title
  EXPECT_TRUE(model.control(placed).text.isEmpty());
  // Only a chart has a title.
  report::Control text;
  text.kind = ControlKind::DBText;
  text.width = 200;
  text.height = 50;
  ControlRef other;
  ASSERT_TRUE(model.placeControl(1, text, &other).ok);
  EXPECT_FALSE(model.setProperty(other, QStringLiteral("Title"), QStringLiteral("x")).ok);
}

}  // namespace DesignerNewChartHelpTest_
