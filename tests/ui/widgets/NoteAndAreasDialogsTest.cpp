// The note form and the areas dialog, driven by their widget names: what comes back on OK, what
// stays as it was otherwise, and what the kept forms remember.
#include "ui/ListingsAddNote.h"
#include "ui/SelLArea.h"

#include "ModalDriver.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

using kivo::TNumRange;
using kivo::test::ScriptedDialogs;
using kivo::test::whenModal;

namespace NoteAndAreasDialogsTest {

// Opens the note form and the areas dialog as a caller would and works them with clicks and typed
// keys, finding the widgets by object name. The steps for an open form sit in a whenModal callback
// queued before the Show call, which returns once a button has closed the form. Both forms are
// kept between uses in global pointers, so a second Show within a test meets what the first one
// left behind. The fixture deletes them after each test.
template <class W>
W *child(QWidget *form, const char *name) {
  return form->findChild<W *>(QLatin1String(name));
}
void click(QWidget *form, const char *name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }
// Selects what is there first, so the keys replace it. They arrive as key events, so the box's own
// limits on input apply, which setText would pass by in part.
void type(QWidget *form, const char *box, const QString &text) {
  auto *edit = child<QLineEdit>(form, box);
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

class NoteAndAreasDialogs : public ::testing::Test {
protected:
  // Without this the next test would open with the last note or ranges of this one. Deleting null
  // does nothing, so a test may open just one of the forms.
  void TearDown() override {
    delete kivo::fListingsAddNote.data();
    delete kivo::SelLandArea.data();
  }
  kivo::test::TempSettings settings;
};

TEST_F(NoteAndAreasDialogs, AnEmptyNoteIsRefusedAndTheNextUseShowsTheLastNote) {
  ScriptedDialogs dialogs;
  // Set up before the form opens, because the click on OK below brings the message up and needs
  // its answer at once. pending() being 0 later shows that it was really asked.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("No Text has been entered for the note!")).answer(kivo::Ok);
  QString name;
  bool stillOpen = false, useContact = false, completed = false;
  whenModal([&](QWidget *w) {
    name = child<QLabel>(w, "lContactName")->text();
    useContact = child<QCheckBox>(w, "cbUseContact")->isChecked();
    completed = child<QCheckBox>(w, "cbCompleted")->isChecked();
    click(w, "bbOK");
    stillOpen = w->isVisible();
    type(w, "eNote", QStringLiteral("  "));  // blanks are a note
    child<QCheckBox>(w, "cbCompleted")->setChecked(false);
    click(w, "bbOK");
  });
  ASSERT_TRUE(kivo::ShowListingsAddNote(QStringLiteral("Mary Smith")));
  EXPECT_EQ(dialogs.pending(), 0);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(name, "Mary Smith");
  EXPECT_TRUE(useContact);
  EXPECT_TRUE(completed);
  EXPECT_EQ(kivo::fListingsAddNote->Note(), "  ");
  EXPECT_FALSE(kivo::fListingsAddNote->Completed());
  EXPECT_EQ(child<QLineEdit>(kivo::fListingsAddNote, "eNote")->maxLength(), 80);

  QString shownNote;
  // The contact is another one, yet the two blanks from the first use must still be in the box.
  whenModal([&](QWidget *w) {
    shownNote = child<QLineEdit>(w, "eNote")->text();
    click(w, "bbCancel");
  });
  EXPECT_FALSE(kivo::ShowListingsAddNote(QStringLiteral("John Brown")));
  EXPECT_EQ(shownNote, "  ");
}

// Filled with nines, which none of the expected results contain, so a range that was not written
// can be told from one that was.
struct Ranges {
  TNumRange land{9, 9, 9, 9}, floor{9, 9, 9, 9}, production{9, 9, 9, 9};
};
bool same(const TNumRange &a, const TNumRange &b) {
  return a.Active == b.Active && a.From == b.From && a.To == b.To && a.Mode == b.Mode;
}

TEST_F(NoteAndAreasDialogs, AreasFromTheBoxesOnOkInSquareMetres) {
  Ranges r;
  QString caption, unit;
  whenModal([&](QWidget *w) {
    caption = w->windowTitle();
    unit = child<QComboBox>(w, "cbLandUnit")->currentText();
    type(w, "eLandFrom", QStringLiteral("100"));
    child<QComboBox>(w, "cbFloorUnit")->setCurrentText(QStringLiteral("F2"));  // delivered boxes: still off
    child<QCheckBox>(w, "cbProdZero")->setChecked(true);
    type(w, "eProdTo", QStringLiteral("50"));
    click(w, "bbOK");
  });
  ASSERT_TRUE(kivo::ShowSelectLandArea(r.land, r.floor, r.production));
  EXPECT_EQ(caption, "Select Land area, Floor area and Production");
  EXPECT_EQ(unit, "M2");
  // Typing a lower bound switches the range on; the upper box was left alone and gives 999999999.
  EXPECT_TRUE(same(r.land, TNumRange{1, 100, 999999999, 1}));
  // Choosing a unit does not switch a range on, yet the upper bound is still converted, from
  // 999999999 down to 92936802.
  EXPECT_TRUE(same(r.floor, TNumRange{0, 0, 92936802, 1}));
  // The ticked zero box shows as Mode 2, where the other two ranges have 1.
  EXPECT_TRUE(same(r.production, TNumRange{1, 0, 50, 2}));

  // The kept form opens with its last values; "All / Clear Selection" puts every box back and
  // answers OK, leaving the units alone.
  QString landFrom, floorUnit;
  whenModal([&](QWidget *w) {
    landFrom = child<QLineEdit>(w, "eLandFrom")->text();
    click(w, "bbAll");
    // Can be read after the click because closing only hides the kept form.
    floorUnit = child<QComboBox>(w, "cbFloorUnit")->currentText();
  });
  ASSERT_TRUE(kivo::ShowSelectLandArea(r.land, r.floor, r.production));
  EXPECT_EQ(landFrom, "100");
  EXPECT_EQ(floorUnit, "F2");
  EXPECT_TRUE(same(r.land, TNumRange{0, 0, 999999999, 1}));
  // Still the converted bound, since the F2 unit outlives the reset.
  EXPECT_TRUE(same(r.floor, TNumRange{0, 0, 92936802, 1}));
  EXPECT_TRUE(same(r.production, TNumRange{0, 0, 999999999, 1}));
}

TEST_F(NoteAndAreasDialogs, ABadBoxChangesNoRangeAndKeepsTheFormOpen) {
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("'12a' is not a valid integer value")).answer(kivo::Ok);
  Ranges r;
  bool stillOpen = false;
  QWidget *focused = nullptr;
  QWidget *badBox = nullptr;
  whenModal([&](QWidget *w) {
    // A good value in an earlier box: land must stay at its nines all the same, so all boxes have
    // to be read before the first range is written.
    type(w, "eLandFrom", QStringLiteral("5"));
    type(w, "eFloorTo", QStringLiteral("12a"));
    click(w, "bbOK");
    stillOpen = w->isVisible();
    // The form's own focus widget, which does not depend on the window being the active one on the
    // desktop.
    focused = w->focusWidget();
    badBox = child<QLineEdit>(w, "eFloorTo");
    click(w, "bbCancel");
  });
  EXPECT_FALSE(kivo::ShowSelectLandArea(r.land, r.floor, r.production));
  EXPECT_EQ(dialogs.pending(), 0);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(focused, badBox);
  const TNumRange untouched{9, 9, 9, 9};
  EXPECT_TRUE(same(r.land, untouched));
  EXPECT_TRUE(same(r.floor, untouched));
  EXPECT_TRUE(same(r.production, untouched));
}

TEST_F(NoteAndAreasDialogs, HectareBoundsStayWithin32Bits) {
  Ranges r;
  whenModal([&](QWidget *w) {
    child<QComboBox>(w, "cbLandUnit")->setCurrentText(QStringLiteral("HA"));
    type(w, "eLandFrom", QStringLiteral("2"));
    click(w, "bbOK");
  });
  ASSERT_TRUE(kivo::ShowSelectLandArea(r.land, r.floor, r.production));
  // 2 hectares are 2 x 10000 = 20000 square metres. The open upper bound would be 999999999 x
  // 10000, far above 2147483647, so it has to stop at the largest 32-bit value instead of wrapping
  // round.
  EXPECT_TRUE(same(r.land, TNumRange{1, 20000, std::numeric_limits<std::int32_t>::max(), 1}));
}

}  // namespace NoteAndAreasDialogsTest
