// The report designer window offscreen, by its widgets' names: placing from the palette, binding a
// DB text through the field picker, a locked control refusing a drag, undo, the expression
// editor's check, save and reopen through the dialogs service, the live preview, help, the
// report service opening the designer, page setup, editing in place, the clipboard, the resize
// handles and the keyboard.
#include "DesktopUrlCatcher.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/DataFixture.h"
#include "report/ReportBuilders.h"

#include "common/KivoINIFile.h"
#include "db/Table.h"
#include "documents/Designer.h"
#include "documents/DesignerPageSetup.h"
#include "documents/QRPrev.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::report::ControlKind;

namespace DesignerTest_ {

// Most tests here act through the widgets and the mouse, then check the model, the status line or
// the scene. The helpers turn band coordinates in tenths of a millimetre into viewport pixels, and
// inspector captions into rows. One band is there from the start, and placeByClick() always uses
// it.
class DesignerWindow : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"Property", 7}});
    // The second row lets the preview test tell a repeated detail band from one printed once.
    addRow(QStringLiteral("LISTINGS"), {{"Code", 2}, {"Ref", "B002"}, {"Property", 8}});
    listings = std::make_unique<db::Table>(QStringLiteral("LISTINGS"));
    listings->open();
    data.add(QStringLiteral("Listings"), listings.get());
    designer = std::make_unique<TReportDesigner>(data);
    designer->resize(1200, 800);
    designer->show();
    // The mouse helpers map through the view, so the window has to be on screen with its final
    // layout first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
  }
  void TearDown() override {
    // Released in the reverse order of SetUp: the designer uses `data`, and `data` was given a
    // pointer to the table.
    designer.reset();
    listings.reset();
    ShellTest::TearDown();
  }

  // Finds a widget by object name and type. A miss is recorded with the name, so a renamed widget
  // shows up in the test output.
  template <class W>
  W *child(const char *name) const {
    auto *w = designer->findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A graphics view gets its mouse events on the viewport, not on itself; keys go to the view, as
  // the helpers of DesignerEditing send them.
  QWidget *viewport() const { return designer->View()->viewport(); }
  // Goes from band to scene to whole pixels. The rounding can shift a point a little, so the tests
  // aim inside the snapping distance and not at its limit.
  QPoint onScreen(int band, int left, int top) const {
    return designer->View()->mapFromScene(designer->BandToScene(band, left, top));
  }
  // Picks the row by its caption, so the order of the palette may change freely.
  void choosePalette(ControlKind kind) {
    auto *palette = child<QListWidget>("lbPalette");
    for (int i = 0; i < palette->count(); ++i) {
      if (palette->item(i)->text() == controlKindCaption(kind))
        palette->setCurrentRow(i);
    }
    ASSERT_NE(palette->currentItem(), nullptr);
  }
  // Places a control of `kind` by the palette and a click on the first band.
  ControlRef placeByClick(ControlKind kind, int left, int top) {
    choosePalette(kind);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, onScreen(0, left, top));
    QApplication::processEvents();
    // A new control is appended to its band, so its index is the count less one. If the click
    // placed nothing on an empty band, the index is -1, which the model does not contain.
    const auto &controls = designer->Model().definition().bands.at(0).controls;
    return {0, int(controls.size()) - 1};
  }
  // A left-button drag on the view, as the mouse does it.
  void drag(QPoint from, QPoint to) {
    // Press, four moves and a release, because a drag is followed through its moves. For 100
    // pixels the moves come at 25, 50, 75 and 100, so the last one is already at the target.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = from + (to - from) * step / 4;
      // A move changes no button but has the left one held; without the held button it would be
      // plain hovering.
      QMouseEvent move(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(viewport(), &move);
    }
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    QApplication::processEvents();
  }
  // Looked up again for every edit, since the rows depend on what is selected. ADD_FAILURE records
  // the miss without returning, so the method can hand back -1.
  int inspectorRow(const QString &property) {
    auto *table = child<QTableWidget>("twProperties");
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() == property)
        return row;
    }
    ADD_FAILURE() << "no inspector row " << property.toStdString();
    return -1;
  }
  // The reference points into the model's own data, so it is fetched anew for each check and not
  // kept across an edit.
  const report::Control &control(ControlRef ref) const { return designer->Model().control(ref); }

  QTemporaryDir folder;
  std::unique_ptr<db::Table> listings;
  report::ReportDataContext data;
  std::unique_ptr<TReportDesigner> designer;
  test::ScriptedDialogs dialogs;
};

TEST_F(DesignerWindow, PlacesALabelWhereTheBandIsClickedOnTheGridAndShowsItsProperties) {
  const ControlRef label = placeByClick(ControlKind::Label, 212, 40);
  ASSERT_TRUE(designer->Model().contains(label));
  EXPECT_EQ(control(label).kind, ControlKind::Label);
  // The grid step is 50 and the nearest line wins: 212 / 50 = 4.24 gives 200, and 40 / 50 = 0.8
  // gives 50.
  EXPECT_EQ(control(label).left, 200);  // the 5 mm grid
  EXPECT_EQ(control(label).top, 50);
  // Named from its kind and the first free number; pasting a copy later in this file gives Label2.
  EXPECT_EQ(control(label).name, QStringLiteral("Label1"));
  QApplication::processEvents();
  auto *table = child<QTableWidget>("twProperties");
  EXPECT_EQ(table->item(inspectorRow(QStringLiteral("Name")), 1)->text(), QStringLiteral("Label1"));
  EXPECT_EQ(table->item(inspectorRow(QStringLiteral("Left")), 1)->text(), QStringLiteral("200"));
  // The palette choice is used up: the next click on the band places nothing.
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, onScreen(0, 800, 100));
  EXPECT_EQ(designer->Model().definition().bands.at(0).controls.size(), 1);
}

// A text longer than its control (an expression in a narrow column) is cut at the control's edge:
// drawn on, it ran over the controls beside it and neither could be read.
TEST_F(DesignerWindow, AControlsTextIsCutAtItsEdge) {
  const ControlRef label = placeByClick(ControlKind::Label, 0, 0);
  QApplication::processEvents();
  auto *table = child<QTableWidget>("twProperties");
  // A width of 20 mm, far too narrow for the forty capitals typed next, so uncut text would
  // certainly run past the edge.
  table->item(inspectorRow(QStringLiteral("Width")), 1)->setText(QStringLiteral("200"));
  QApplication::processEvents();
  table->item(inspectorRow(QStringLiteral("Text")), 1)->setText(QString(40, QLatin1Char('W')));
  QApplication::processEvents();
  ASSERT_EQ(control(label).width, 200);

  QGraphicsScene *scene = designer->View()->scene();
  // The handles of a selected control sit on its edge and would put marks of their own near the
  // strip being examined.
  scene->clearSelection();
  const QPointF topLeft = designer->BandToScene(0, 0, 0);
  // The strip starts at 230, 30 beyond the control's right edge at 200, and is 50 - 10 = 40 high,
  // so the control's own outline stays out of it.
  const QRectF beside(topLeft.x() + 230, topLeft.y() + 5, 400, control(label).height - 10);
  QImage image(beside.size().toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&image);
    scene->render(&painter, QRectF(QPointF(0, 0), beside.size()), beside);
  }
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100)
        ++dark;
  EXPECT_EQ(dark, 0) << "the text is drawn past its control";
}

TEST_F(DesignerWindow, InspectorEditsAPropertyAndRefusesABadValueSayingWhy) {
  const ControlRef label = placeByClick(ControlKind::Label, 100, 0);
  QApplication::processEvents();
  auto *table = child<QTableWidget>("twProperties");
  table->item(inspectorRow(QStringLiteral("Alignment")), 1)->setText(QStringLiteral("Right"));
  EXPECT_EQ(control(label).alignment, report::Alignment::Right);
  QApplication::processEvents();
  // The refusal must leave three traces: the model keeps 100, the status line gives the reason,
  // and the cell goes back to the value in force once events have run.
  table->item(inspectorRow(QStringLiteral("FontSize")), 1)->setText(QStringLiteral("huge"));
  EXPECT_EQ(control(label).font.size, 100);
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("whole number")));
  QApplication::processEvents();
  EXPECT_EQ(table->item(inspectorRow(QStringLiteral("FontSize")), 1)->text(), QStringLiteral("100"));
}

TEST_F(DesignerWindow, BindsADbTextToTheFieldPickedAndOneUndoUnbindsIt) {
  const ControlRef text = placeByClick(ControlKind::DBText, 0, 0);
  auto *fields = child<QTreeWidget>("twFields");
  // Field names hang below their dataset, so the search has to go down the tree; a flat one would
  // see the datasets alone.
  const auto found = fields->findItems(QStringLiteral("Ref"), Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  ASSERT_EQ(found.first()->parent()->text(0), QStringLiteral("Listings"));
  fields->setCurrentItem(found.first());
  // Binding fills both the dataset and the field. One more command on the stack, and one undo that
  // clears both, prove that the two changes travel together.
  const int commands = designer->Model().undoStack()->count();
  child<QAbstractButton>("btnBindField")->click();
  EXPECT_EQ(control(text).dataset, QStringLiteral("Listings"));
  EXPECT_EQ(control(text).field, QStringLiteral("Ref"));
  EXPECT_EQ(designer->Model().undoStack()->count(), commands + 1);
  child<QAbstractButton>("btnUndo")->click();
  EXPECT_TRUE(control(text).dataset.isEmpty());
  EXPECT_TRUE(control(text).field.isEmpty());
}

TEST_F(DesignerWindow, BindingNeedsADataControl) {
  const ControlRef label = placeByClick(ControlKind::Label, 0, 0);
  auto *fields = child<QTreeWidget>("twFields");
  fields->setCurrentItem(fields->findItems(QStringLiteral("Ref"), Qt::MatchExactly | Qt::MatchRecursive).first());
  // A label has no field to bind, so the click changes nothing and the status line names the kind
  // of control that is needed.
  child<QAbstractButton>("btnBindField")->click();
  EXPECT_TRUE(control(label).field.isEmpty());
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("DB text")));
}

TEST_F(DesignerWindow, DragMovesOnTheGridUntilLockedThenRefusesAndUndoRestores) {
  const ControlRef label = placeByClick(ControlKind::Label, 100, 0);
  // Unlocked, a drag of about 10 mm right moves it there.
  drag(onScreen(0, 150, 20), onScreen(0, 252, 20));
  // The pointer went 102 to the right, so the left edge came to 202 and snapped to 200. The start
  // at 150 lies inside the label, which covers 100 to 400.
  EXPECT_EQ(control(label).left, 200);
  EXPECT_EQ(control(label).top, 0);

  QApplication::processEvents();
  auto *table = child<QTableWidget>("twProperties");
  // Yes or no properties are set by a check mark in the value cell, not by text.
  table->item(inspectorRow(QStringLiteral("BlockMove")), 1)->setCheckState(Qt::Checked);
  ASSERT_TRUE(control(label).locks.blockMove);
  // Starts at 250, inside the label's new place from 200 to 500; starting outside it would test
  // nothing.
  drag(onScreen(0, 250, 20), onScreen(0, 450, 120));
  EXPECT_EQ(control(label).left, 200);
  EXPECT_EQ(control(label).top, 0);
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("locked against moving")));
  // The scene shows the control where the model keeps it, not where the drag left it.
  const auto items = designer->View()->items(onScreen(0, 250, 20));
  // Items that stand for a control carry a value under data key 1, which tells them from the band
  // drawn beneath.
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](QGraphicsItem *i) { return i->data(1).isValid(); }));

  // The refused drag left no step, so the first undo takes back the lock and the second the move.
  // Otherwise the lock would still be on after these two.
  child<QAbstractButton>("btnUndo")->click();  // the lock
  child<QAbstractButton>("btnUndo")->click();  // the move
  EXPECT_FALSE(control(label).locks.blockMove);
  EXPECT_EQ(control(label).left, 100);
  child<QAbstractButton>("btnRedo")->click();
  EXPECT_EQ(control(label).left, 200);
}

TEST_F(DesignerWindow, DraggingTheCornerResizesOnTheGridUnlessLocked) {
  const ControlRef label = placeByClick(ControlKind::Label, 100, 0);
  ASSERT_EQ(control(label).width, 300);
  ASSERT_EQ(control(label).height, 50);
  // The corner is at (400, 50) in the band; drag it about 20 mm right and 5 mm down.
  drag(onScreen(0, 396, 46), onScreen(0, 603, 101));
  // The drag starts 4 inside the corner and goes 207 right and 55 down: 300 + 207 = 507 snaps to
  // 500, and 50 + 55 = 105 snaps to 100.
  EXPECT_EQ(control(label).width, 500);
  EXPECT_EQ(control(label).height, 100);
  EXPECT_EQ(control(label).left, 100);  // resizing does not move it

  ASSERT_TRUE(designer->Model().setProperty(label, QStringLiteral("BlockResize"), true).ok);
  // Again 4 inside the corner, now at (600, 100). The status line speaks of resizing, so the
  // corner was taken as a handle and not as a place to move the label by.
  drag(onScreen(0, 596, 96), onScreen(0, 800, 200));
  EXPECT_EQ(control(label).width, 500);
  EXPECT_EQ(control(label).height, 100);
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("locked against resizing")));
}

TEST_F(DesignerWindow, ExpressionEditorShowsTheFaultsPositionAsTypedAndAppliesOnlyGoodOnes) {
  const ControlRef expr = placeByClick(ControlKind::Expression, 0, 0);
  QApplication::processEvents();
  auto *edit = child<QLineEdit>("edExpression");
  auto *apply = child<QAbstractButton>("btnApplyExpression");
  ASSERT_TRUE(edit->isEnabled());
  // Emptied first so that the positions count from what is typed here.
  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("(Listings.Ref"));
  // The text has 13 characters and positions count from 1, so the missing bracket is reported at
  // 14, just past the end.
  EXPECT_TRUE(child<QLabel>("lblExpressionError")->text().contains(QLatin1String("position 14")))
      << child<QLabel>("lblExpressionError")->text().toStdString();
  EXPECT_FALSE(apply->isEnabled());
  // Typed on behind the existing text, which completes the expression; the check runs with each
  // change, without leaving the field.
  QTest::keyClicks(edit, QStringLiteral(")"));
  EXPECT_TRUE(child<QLabel>("lblExpressionError")->text().isEmpty());
  ASSERT_TRUE(apply->isEnabled());
  // Typing alone does not touch the control; the text gets there through this button, and that is
  // enabled only for an expression without a fault.
  apply->click();
  EXPECT_EQ(control(expr).text, QStringLiteral("(Listings.Ref)"));
}

TEST_F(DesignerWindow, ANameTypedWithoutTheExtensionAsksBeforeReplacingThatReport) {
  placeByClick(ControlKind::Label, 0, 0);
  const QString file = QDir(folder.path()).filePath(QStringLiteral("Kept"));
  const QString existing = file + QStringLiteral(".qr2");
  {
    // The block closes the file, so its content is on disk before the designer looks at it.
    QFile out(existing);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("another report");
  }
  auto content = [&] {
    QFile in(existing);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  };
  // The typed name has no extension, so the file it will replace is known only once .qr2 is added.
  // The question must therefore come after the file dialog, and in that order the script expects
  // them.
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::No);
  EXPECT_FALSE(designer->SaveAsClick());
  dialogs.verify();
  EXPECT_EQ(content(), QByteArray("another report"));
  // After No the save counts as not done: it returns false, the old file is untouched and the
  // changes are still unsaved.
  EXPECT_TRUE(designer->Model().isModified());
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::Yes);
  EXPECT_TRUE(designer->SaveAsClick());
  dialogs.verify();
  EXPECT_NE(content(), QByteArray("another report"));
}

TEST_F(DesignerWindow, SavesThroughTheDialogsInTheReportFolderAndReopensEqual) {
  const ControlRef text = placeByClick(ControlKind::DBText, 300, 0);
  auto *fields = child<QTreeWidget>("twFields");
  fields->setCurrentItem(fields->findItems(QStringLiteral("Ref"), Qt::MatchExactly | Qt::MatchRecursive).first());
  child<QAbstractButton>("btnBindField")->click();
  placeByClick(ControlKind::Label, 0, 0);
  // A lock is set so that the reopened report also shows whether locks survive the file.
  ASSERT_TRUE(designer->Model().setProperty(text, QStringLiteral("BlockMove"), true).ok);

  const QString file = QDir(folder.path()).filePath(QStringLiteral("Designed"));
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  child<QAbstractButton>("btnSave")->click();  // no name yet: Save asks for one
  dialogs.verify();
  const QString saved = file + QStringLiteral(".qr2");
  // The dialog gave the name without .qr2; the file has to exist with it.
  ASSERT_TRUE(QFile::exists(saved));
  EXPECT_FALSE(designer->Model().isModified());

  TReportDesigner reopened(data);
  dialogs.expect(QStringLiteral("openFile")).answer(kivo::Ok, saved);
  // The second designer has no changes of its own, so opening asks for the file straight away.
  ASSERT_TRUE(reopened.OpenClick());
  EXPECT_EQ(reopened.Model().definition(), designer->Model().definition());
  // The DB text was placed before the label, so it is the first control of the band.
  EXPECT_EQ(reopened.Model().definition().bands.at(0).controls.at(0).field, QStringLiteral("Ref"));
  EXPECT_TRUE(reopened.Model().definition().bands.at(0).controls.at(0).locks.blockMove);
}

TEST_F(DesignerWindow, OpeningAnotherReportAsksToSaveChangesAndCancelKeepsThem) {
  placeByClick(ControlKind::Label, 0, 0);
  // The question comes before the file dialog. Cancel ends the opening there, so no answer for a
  // file is scripted.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save the changes")).answer(kivo::Cancel);
  EXPECT_FALSE(designer->OpenClick());
  EXPECT_EQ(designer->Model().definition().bands.at(0).controls.size(), 1);
}

TEST_F(DesignerWindow, PreviewRunsOverTheLiveData) {
  const ControlRef text = placeByClick(ControlKind::DBText, 0, 0);
  ASSERT_TRUE(designer->Model().setProperty(text, QStringLiteral("Dataset"), QStringLiteral("Listings")).ok);
  ASSERT_TRUE(designer->Model().setProperty(text, QStringLiteral("Field"), QStringLiteral("Ref")).ok);
  // The dataset is set on the band too: that is what repeats the band for each row, while the
  // dataset and field of the control say what to print in it.
  ASSERT_TRUE(designer->Model().setBandProperty(0, QStringLiteral("Dataset"), QStringLiteral("Listings")).ok);
  child<QAbstractButton>("btnPreview")->click();
  ASSERT_NE(designer->Preview(), nullptr);
  QStringList printed;
  for (const auto &page : designer->Preview()->Report().prepared.pages) {
    // A page holds elements of several kinds; get_if gives null for those that are not text, and
    // they are passed over.
    for (const auto &element : page.elements) {
      if (const auto *run = std::get_if<report::TextRun>(&element))
        printed.append(run->text);
    }
  }
  // One text for each of the two rows, in table order. A band printed once would give A001 alone.
  EXPECT_EQ(printed, (QStringList{QStringLiteral("A001"), QStringLiteral("B002")}));
  // Closed here so that the preview does not outlive the check while the designer and its data are
  // taken down.
  designer->Preview()->close();
}

TEST_F(DesignerWindow, HelpOpensItsOwnPageOrSaysItIsMissing) {
  QTemporaryDir help;
  ASSERT_TRUE(help.isValid());
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("helpDir"), help.path() + QLatin1Char('/'));
  const QString page = QDir(help.path()).filePath(QStringLiteral("ReportDesigner.html"));
  // With no page in the help folder yet, the click must end in the message.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("is missing")).answer(kivo::Ok);
  child<QAbstractButton>("btnHelp")->click();
  dialogs.verify();

  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body>Designer</body></html>");
  file.close();
  // Catches addresses of the file scheme, so the real way of opening a page is used without
  // starting a browser. It is needed only now, since the missing page leads to a message instead.
  test::DesktopUrlCatcher catcher(QStringLiteral("file"));
  child<QAbstractButton>("btnHelp")->click();
  EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(page)});
}

TEST_F(DesignerWindow, ALockedControlCannotBeDeletedNorItsBand) {
  const ControlRef label = placeByClick(ControlKind::Label, 0, 0);
  ASSERT_TRUE(designer->Model().setProperty(label, QStringLiteral("BlockDelete"), true).ok);
  designer->Model().select(label);
  child<QAbstractButton>("btnDelete")->click();
  EXPECT_TRUE(designer->Model().contains(label));
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("deleting")));
  // A band goes together with its controls, so one control locked against deleting protects the
  // whole band.
  child<QAbstractButton>("btnDeleteBand")->click();
  EXPECT_EQ(designer->Model().definition().bands.size(), 1);
  ASSERT_TRUE(designer->Model().setProperty(label, QStringLiteral("BlockDelete"), false).ok);
  // With the lock off the same click works, even though it leaves the report without a band.
  child<QAbstractButton>("btnDeleteBand")->click();
  EXPECT_TRUE(designer->Model().definition().bands.isEmpty());
}

TEST_F(DesignerWindow, AClickedBandShowsItsPropertiesAndAnAddedGroupChecksItsExpression) {
  // No palette kind is chosen, so a click on an empty part of the band selects the band itself.
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, onScreen(0, 600, 100));
  QApplication::processEvents();
  ASSERT_EQ(designer->CurrentBand(), 0);
  auto *table = child<QTableWidget>("twProperties");
  table->item(inspectorRow(QStringLiteral("Height")), 1)->setText(QStringLiteral("390"));
  // Typed values snap as well: 390 / 50 = 7.8 gives 8 steps, which is 400.
  EXPECT_EQ(designer->Model().definition().bands.at(0).height, 400);  // on the grid
  QApplication::processEvents();
  table->item(inspectorRow(QStringLiteral("Dataset")), 1)->setText(QStringLiteral("Listings"));
  EXPECT_EQ(designer->Model().definition().bands.at(0).dataset, QStringLiteral("Listings"));

  auto *kinds = child<QComboBox>("cbBandKind");
  kinds->setCurrentIndex(kinds->findText(bandKindCaption(report::BandKind::GroupHeader)));
  child<QAbstractButton>("btnAddBand")->click();
  QApplication::processEvents();
  ASSERT_EQ(designer->Model().definition().bands.size(), 2);
  EXPECT_EQ(designer->Model().definition().bands.at(1).kind, report::BandKind::GroupHeader);
  // The added band becomes the current one, so the inspector rows used next are those of the group
  // header.
  EXPECT_EQ(designer->CurrentBand(), 1);
  table->item(inspectorRow(QStringLiteral("Expression")), 1)->setText(QStringLiteral("Listings.Ref +"));
  // An expression with a fault is not stored, not even in part. "Listings.Ref +" has 14
  // characters, and the missing operand is reported at 15.
  EXPECT_TRUE(designer->Model().definition().bands.at(1).expression.isEmpty());
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("position 15")))
      << child<QLabel>("lblStatus")->text().toStdString();
  // Lets the inspector settle after the refusal before its rows are looked up again.
  QApplication::processEvents();
  table->item(inspectorRow(QStringLiteral("Expression")), 1)->setText(QStringLiteral("Listings.Ref"));
  EXPECT_EQ(designer->Model().definition().bands.at(1).expression, QStringLiteral("Listings.Ref"));
}

TEST_F(DesignerWindow, TheReportServiceOpensTheInstalledDesignerOnTheFile) {
  report::ReportDefinition definition;
  definition.bands.append(
      report::builders::makeBand(report::BandKind::Detail, QStringLiteral("Rows"), 100,
                                 {report::builders::makeControl(ControlKind::Label, QStringLiteral("Hello"),
                                                                QStringLiteral("Hello"), 0, 300, 50)}));
  const QString file = QDir(folder.path()).filePath(QStringLiteral("Service.qr2"));
  ASSERT_TRUE(report::saveReportDefinition(definition, file, nullptr));

  // Installs the designer for the report service as a whole, not for this test, so it is taken out
  // again below.
  installReportDesigner();
  report::ReportDefinition shown;
  // Set up before the call, because EditReportFile() does not return until the designer it opens
  // is closed. The fixture's own window has the same type, and the filter keeps it from being
  // taken for the new one.
  test::whenShown<TReportDesigner>(
      [&](TReportDesigner *opened) {
        // Copied out while the window still exists; rejecting it ends the wait in
        // EditReportFile().
        shown = opened->Model().definition();
        opened->reject();
      },
      5000, [this](TReportDesigner *w) { return w != designer.get(); });
  const report::ReportServiceResult result = report::EditReportFile(file);
  report::setReportDesigner(nullptr);
  EXPECT_TRUE(result.done) << result.message.toStdString();
  EXPECT_EQ(shown, definition);

  // Without the designer installed (KivoUtil) the file is still checked, then not available.
  const report::ReportServiceResult without = report::EditReportFile(file);
  EXPECT_FALSE(without.done);
  EXPECT_TRUE(without.message.contains(QLatin1String("not available")));
}

// The band editor's drawn area of band 0: as wide as the page between its margins.
double bandAreaWidth(TReportDesigner &designer) {
  for (QGraphicsItem *item : designer.View()->scene()->items()) {
    auto *rect = dynamic_cast<QGraphicsRectItem *>(item);
    // Both tests are needed: an item without a value under key 0 also reads as band 0, so the z
    // value of -1 singles out the area rectangles.
    if (rect && rect->zValue() == -1 && rect->data(0).toInt() == 0)
      return rect->rect().width();
  }
  // No real width is negative, so a missing rectangle fails the comparison in the calling test.
  return -1;
}

TEST_F(DesignerWindow, PageSetupRefusesAPageWithoutRoomThenSetsItAsOneUndoableStep) {
  // A copy, not a reference: the model's page changes below and the undo is compared with this.
  const report::PageSetup before = designer->Model().definition().page;
  // An A4 page is 2100 wide; less two margins of 100 that makes 1900.
  ASSERT_EQ(bandAreaWidth(*designer), 1900);
  // Filled in while the dialog is open and checked after it has closed.
  bool refusedFirst = false;
  QString problem;
  // Registered before the click, because the button does not return until the dialog is closed.
  test::whenShown<TDesignerPageSetup>([&](TDesignerPageSetup *dialog) {
    auto *paper = dialog->findChild<QComboBox *>(QStringLiteral("cbPaper"));
    paper->setCurrentIndex(paper->findText(QStringLiteral("A3")));
    // A named paper has a fixed size, so its width is shown but cannot be typed: 2970 for A3
    // upright.
    EXPECT_FALSE(dialog->findChild<QSpinBox *>(QStringLiteral("spnWidth"))->isEnabled());
    EXPECT_EQ(dialog->findChild<QSpinBox *>(QStringLiteral("spnWidth"))->value(), 2970);
    dialog->findChild<QRadioButton *>(QStringLiteral("rbLandscape"))->setChecked(true);
    // Landscape makes the page 4200 wide, and two margins of 3000 take 6000, so nothing is left to
    // print on.
    dialog->findChild<QSpinBox *>(QStringLiteral("spnLeftMargin"))->setValue(3000);
    dialog->findChild<QSpinBox *>(QStringLiteral("spnRightMargin"))->setValue(3000);
    auto *ok = dialog->findChild<QDialogButtonBox *>(QStringLiteral("bbButtons"))->button(QDialogButtonBox::Ok);
    problem = dialog->findChild<QLabel *>(QStringLiteral("lblProblem"))->text();
    refusedFirst = !ok->isEnabled();
    // Goes round the disabled button, as another way of accepting would, so the check has to sit
    // in the dialog's own accept().
    dialog->accept();  // refused as well: the dialog stays open
    refusedFirst = refusedFirst && dialog->isVisible();
    // Back to margins that fit. The OK button has to come alive again without the dialog being
    // reopened.
    dialog->findChild<QSpinBox *>(QStringLiteral("spnLeftMargin"))->setValue(200);
    dialog->findChild<QSpinBox *>(QStringLiteral("spnRightMargin"))->setValue(200);
    dialog->findChild<QSpinBox *>(QStringLiteral("spnColumns"))->setValue(2);
    dialog->findChild<QSpinBox *>(QStringLiteral("spnColumnSpace"))->setValue(100);
    dialog->findChild<QLineEdit *>(QStringLiteral("edTitle"))->setText(QStringLiteral("Cards"));
    auto *duplex = dialog->findChild<QComboBox *>(QStringLiteral("cbDuplex"));
    duplex->setCurrentIndex(duplex->findText(QStringLiteral("Long edge")));
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
  });
  const int commands = designer->Model().undoStack()->count();
  child<QAbstractButton>("btnPageSetup")->click();
  EXPECT_TRUE(refusedFirst);
  EXPECT_TRUE(problem.contains(QLatin1String("no room"))) << problem.toStdString();
  const report::PageSetup &page = designer->Model().definition().page;
  EXPECT_EQ(page.paper, report::PaperSize::A3);
  EXPECT_EQ(page.orientation, report::Orientation::Landscape);
  EXPECT_EQ(page.duplex, report::Duplex::LongEdge);
  EXPECT_EQ(page.leftMargin, 200);
  EXPECT_EQ(page.columns, 2);
  EXPECT_EQ(page.columnSpace, 100);
  EXPECT_EQ(page.title, QStringLiteral("Cards"));
  // Paper, orientation, margins, columns, title and duplex all changed, yet they are one step, so
  // a single undo brings back the whole page.
  EXPECT_EQ(designer->Model().undoStack()->count(), commands + 1);
  // The band editor is as wide as the landscape A3 page between its margins.
  EXPECT_EQ(bandAreaWidth(*designer), 4200 - 400);
  child<QAbstractButton>("btnUndo")->click();
  EXPECT_EQ(designer->Model().definition().page, before);
  EXPECT_EQ(bandAreaWidth(*designer), 1900);
}

TEST_F(DesignerWindow, PageSetupCancelledChangesNothing) {
  test::whenShown<TDesignerPageSetup>([](TDesignerPageSetup *dialog) {
    // Changed but never accepted; the page keeps its one column, and the undo stack stays empty.
    dialog->findChild<QSpinBox *>(QStringLiteral("spnColumns"))->setValue(4);
    dialog->reject();
  });
  child<QAbstractButton>("btnPageSetup")->click();
  EXPECT_EQ(designer->Model().definition().page.columns, 1);
  EXPECT_EQ(designer->Model().undoStack()->count(), 0);
}

// Adds keyboard input to the window tests. Keys need an active window with the focus in the band
// editor, so SetUp waits for activation on top of exposure.
class DesignerEditing : public DesignerWindow {
protected:
  void SetUp() override {
    DesignerWindow::SetUp();
    designer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(designer.get()));
  }
  // Double-clicks the control's middle.
  void doubleClick(ControlRef ref) {
    const report::Control &c = control(ref);
    // Aims at the middle, away from the edge handles: a label at 100, 0 of 300 x 50 is hit at
    // (250, 25).
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, onScreen(ref.band, c.left + c.width / 2, c.top + c.height / 2));
    QApplication::processEvents();
  }
  // Sent to the view, which passes keys on to the scene item that has the focus, here the editor.
  void type(const QString &text) { QTest::keyClicks(designer->View(), text); }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(designer->View(), k, modifiers);
    QApplication::processEvents();
  }
};

TEST_F(DesignerEditing, ALabelEditedInPlaceKeepsTheTextOnEnterAsOneStepAndEscDropsIt) {
  const ControlRef label = placeByClick(ControlKind::Label, 100, 0);
  // Taken after the placing, so the difference counts the text edit alone, however many keys were
  // typed.
  const int commands = designer->Model().undoStack()->count();
  doubleClick(label);
  ASSERT_NE(designer->InPlaceEditor(), nullptr);
  EXPECT_EQ(designer->InPlaceEditor()->toPlainText(), QStringLiteral("Label"));
  type(QStringLiteral("Asking price"));  // the old text was selected: typing replaces it
  key(Qt::Key_Return);
  EXPECT_EQ(designer->InPlaceEditor(), nullptr);
  EXPECT_EQ(control(label).text, QStringLiteral("Asking price"));
  EXPECT_EQ(designer->Model().undoStack()->count(), commands + 1);

  doubleClick(label);
  ASSERT_NE(designer->InPlaceEditor(), nullptr);
  type(QStringLiteral("Never kept"));
  key(Qt::Key_Escape);
  EXPECT_EQ(designer->InPlaceEditor(), nullptr);
  // Esc would normally reject a dialog, so the editor has to use up the key itself.
  EXPECT_TRUE(designer->isVisible());  // Esc ended the editor, not the window
  EXPECT_EQ(control(label).text, QStringLiteral("Asking price"));
  // A dropped edit leaves no step, so the next undo reaches the first edit and brings back
  // "Label".
  EXPECT_EQ(designer->Model().undoStack()->count(), commands + 1);
  child<QAbstractButton>("btnUndo")->click();
  EXPECT_EQ(control(label).text, QStringLiteral("Label"));
}

TEST_F(DesignerEditing, AMemoTakesLinesAndLeavingTheEditorKeepsThem) {
  const ControlRef memo = placeByClick(ControlKind::Memo, 0, 0);
  doubleClick(memo);
  ASSERT_NE(designer->InPlaceEditor(), nullptr);
  type(QStringLiteral("First"));
  key(Qt::Key_Return, Qt::ShiftModifier);
  type(QStringLiteral("Second"));
  ASSERT_NE(designer->InPlaceEditor(), nullptr);    // Shift+Enter is a new line in a memo
  child<QTableWidget>("twProperties")->setFocus();  // the focus leaves the band editor
  // Two rounds of events, so that work queued during the first is done before the editor is looked
  // for.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(designer->InPlaceEditor(), nullptr);
  // The line break is stored as a plain newline in the control's text.
  EXPECT_EQ(control(memo).text, QStringLiteral("First\nSecond"));
}

TEST_F(DesignerEditing, DoubleClickingAnotherLabelKeepsTheFirstTextAndEditsTheSecond) {
  const ControlRef first = placeByClick(ControlKind::Label, 0, 0);
  const ControlRef second = placeByClick(ControlKind::Label, 800, 0);
  doubleClick(first);
  ASSERT_NE(designer->InPlaceEditor(), nullptr);
  type(QStringLiteral("First"));
  // The first editor is still open here. Its text has to be kept before the second one starts, or
  // "First" would be lost or land in the wrong label.
  doubleClick(second);
  QApplication::processEvents();
  EXPECT_EQ(control(first).text, QStringLiteral("First"));
  ASSERT_NE(designer->InPlaceEditor(), nullptr);
  // The new editor starts with the second label's own text, not with what was typed for the first.
  EXPECT_EQ(designer->InPlaceEditor()->toPlainText(), QStringLiteral("Label"));
  type(QStringLiteral("Second"));
  // The keypad's Enter, a different key code from Return, has to finish the editor as well.
  key(Qt::Key_Enter);
  EXPECT_EQ(control(second).text, QStringLiteral("Second"));
  EXPECT_EQ(control(first).text, QStringLiteral("First"));
}

TEST_F(DesignerEditing, ALockedLabelOpensNoEditorAndSaysWhy) {
  const ControlRef label = placeByClick(ControlKind::Label, 0, 0);
  ASSERT_TRUE(designer->Model().setProperty(label, QStringLiteral("BlockEdit"), true).ok);
  QApplication::processEvents();
  // Without a scripted dialog: the refusal goes to the status line and does not interrupt.
  doubleClick(label);
  EXPECT_EQ(designer->InPlaceEditor(), nullptr);
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("locked against editing")));
  EXPECT_EQ(control(label).text, QStringLiteral("Label"));
  // A DB text has no text of its own to edit.
  const ControlRef field = placeByClick(ControlKind::DBText, 800, 0);
  // Its text comes from a field, so the request is turned down even though nothing is locked.
  EXPECT_FALSE(designer->EditInPlace(field));
}

TEST_F(DesignerEditing, CopyAndPasteGoThroughTheClipboardInOurFormat) {
  const ControlRef label = placeByClick(ControlKind::Label, 100, 50);
  designer->Model().select(label);
  child<QAbstractButton>("btnCopy")->click();
  // The clipboard owns this object and may replace it on the next change, so it is read before
  // anything is pasted or set.
  const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->hasFormat(kDesignerClipboardMime));
  // The plain text form carries the control's class name, beside the designer's own format checked
  // above.
  EXPECT_TRUE(copied->text().contains(QLatin1String("TQRDesignLabel")));
  const int commands = designer->Model().undoStack()->count();
  child<QAbstractButton>("btnPaste")->click();
  const auto &controls = designer->Model().definition().bands.at(0).controls;
  ASSERT_EQ(controls.size(), 2);
  EXPECT_EQ(controls.at(1).name, QStringLiteral("Label2"));
  // The copy lands one grid step right and down, 100 to 150 and 50 to 100, so it does not hide the
  // original.
  EXPECT_EQ(controls.at(1).left, 150);
  EXPECT_EQ(controls.at(1).top, 100);
  // The copy is selected in place of the original, ready to be moved.
  EXPECT_EQ(designer->Model().selection(), (QList<ControlRef>{ControlRef{0, 1}}));
  EXPECT_EQ(designer->Model().undoStack()->count(), commands + 1);

  // Text from elsewhere is refused saying so.
  QGuiApplication::clipboard()->setText(QStringLiteral("<b>not a control</b>"));
  child<QAbstractButton>("btnPaste")->click();
  EXPECT_EQ(designer->Model().definition().bands.at(0).controls.size(), 2);
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("no report controls")));
}

TEST_F(DesignerEditing, CutIsStoppedByBlockDeleteAndDuplicateCopiesInPlace) {
  const ControlRef label = placeByClick(ControlKind::Label, 100, 50);
  ASSERT_TRUE(designer->Model().setProperty(label, QStringLiteral("BlockDelete"), true).ok);
  // A marker: if the cut copied before checking the lock, this text would be gone although nothing
  // was deleted.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  designer->Model().select(label);
  child<QAbstractButton>("btnCut")->click();
  EXPECT_TRUE(designer->Model().contains(label));
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("deleting")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

  child<QAbstractButton>("btnDuplicate")->click();
  ASSERT_EQ(designer->Model().definition().bands.at(0).controls.size(), 2);
  // Read before the next edit of the model, since the reference points into its list of controls.
  const report::Control &copy = control({0, 1});
  EXPECT_EQ(copy.left, 150);
  EXPECT_TRUE(copy.locks.blockDelete);  // a copy keeps its locks
  // Unlocks the copy alone. The cut then takes it and the original, still locked, remains as the
  // one control.
  ASSERT_TRUE(designer->Model().setProperty({0, 1}, QStringLiteral("BlockDelete"), false).ok);
  designer->Model().select({0, 1});
  child<QAbstractButton>("btnCut")->click();
  EXPECT_EQ(designer->Model().definition().bands.at(0).controls.size(), 1);
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kDesignerClipboardMime));
}

TEST_F(DesignerEditing, ArrowsMoveAGridStepOrWithCtrlATenthAndShiftResizesAndDeleteDeletes) {
  const ControlRef label = placeByClick(ControlKind::Label, 100, 50);
  designer->Model().select(label);
  // The arrows belong to the band editor; with the focus in the inspector they would move through
  // its rows.
  designer->View()->setFocus();
  key(Qt::Key_Right);
  EXPECT_EQ(control(label).left, 150);
  key(Qt::Key_Down, Qt::ControlModifier);
  // Ctrl leaves the grid and moves by a single tenth of a millimetre, 50 to 51.
  EXPECT_EQ(control(label).top, 51);
  key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(control(label).width, 350);
  key(Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier);
  // Shift with Ctrl resizes by the same single unit, 50 to 49.
  EXPECT_EQ(control(label).height, 49);
  // Each key press is a step of its own; presses in a row are not merged into one.
  EXPECT_EQ(designer->Model().undoStack()->count(), 5);  // the place and four steps
  ASSERT_TRUE(designer->Model().setProperty(label, QStringLiteral("BlockMove"), true).ok);
  // Refused by the lock, with the left edge still at 150.
  key(Qt::Key_Left);
  EXPECT_EQ(control(label).left, 150);
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("locked against moving")));
  designer->Model().select(label);
  key(Qt::Key_Delete);
  // BlockMove holds the place only, so the Delete key still removes the control.
  EXPECT_TRUE(designer->Model().definition().bands.at(0).controls.isEmpty());
}

TEST_F(DesignerWindow, TheLeftHandleMovesTheLeftEdgeOnTheGridAndTheTopHandleHonoursBlockMove) {
  const ControlRef label = placeByClick(ControlKind::Label, 200, 50);
  QApplication::processEvents();
  ASSERT_EQ(control(label).width, 300);
  // The left handle sits at the middle of the left edge: (200, 75).
  drag(onScreen(0, 200, 75), onScreen(0, 98, 75));
  // The edge went 102 to the left, from 200 to 98, and snapped to 100. The right edge stays at
  // 500, so the width grows from 300 to 400.
  EXPECT_EQ(control(label).left, 100);
  EXPECT_EQ(control(label).width, 400);
  EXPECT_EQ(control(label).top, 50);

  ASSERT_TRUE(designer->Model().setProperty(label, QStringLiteral("BlockMove"), true).ok);
  QApplication::processEvents();
  // The top handle at (300, 50) would move the top edge up: refused.
  drag(onScreen(0, 300, 50), onScreen(0, 300, 0));
  // Pulling the top edge changes the control's position as well as its height, so BlockMove stops
  // both, not the position alone.
  EXPECT_EQ(control(label).top, 50);
  EXPECT_EQ(control(label).height, 50);
  EXPECT_TRUE(child<QLabel>("lblStatus")->text().contains(QLatin1String("locked against moving")));
  // The bottom handle only changes the size.
  drag(onScreen(0, 300, 100), onScreen(0, 300, 200));
  // From 100 to 200 is 100 more height, 50 to 150. The top left corner does not move, so the lock
  // has no say here.
  EXPECT_EQ(control(label).height, 150);
}

}  // namespace DesignerTest_
