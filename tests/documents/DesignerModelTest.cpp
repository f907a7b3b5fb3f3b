// The designer's editing model without widgets: each lock refusing its operation (and the same
// operation passing unlocked), group moves, snapping, undo and redo of every command, the
// expression check, and save and reopen giving the same definition.
#include "report/ReportBuilders.h"

#include "documents/DesignerModel.h"
#include "report/ReportXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::report::BandKind;
using kivo::report::ControlKind;
using kivo::report::ReportDefinition;
using kivo::report::builders::makeBand;
using kivo::report::builders::makeControl;
using kivo::report::builders::makeDbText;

namespace DesignerModelTest_ {

// A header band with a caption and a detail band with a field and an expression.
ReportDefinition sampleReport() {
  // In the tests {0, 0} is Caption, {1, 0} is Price and {1, 1} is Total. Lock and group cases rely
  // on these positions.
  ReportDefinition d;
  d.datasets = {QStringLiteral("Listings")};
  auto caption = makeControl(ControlKind::Label, QStringLiteral("Caption"), QStringLiteral("Listings"), 100, 600, 50);
  caption.top = 50;
  d.bands.append(makeBand(BandKind::PageHeader, QStringLiteral("Header"), 200, {caption}));
  // Price starts at the band's top left corner, which the clamping test depends on: nothing
  // grouped with it can move further left or up.
  auto price = makeDbText(QStringLiteral("Price"), QStringLiteral("Listings"), QStringLiteral("Price"), 0, 300, 50);
  auto total =
      makeControl(ControlKind::Expression, QStringLiteral("Total"), QStringLiteral("Listings.Price * 2"), 400, 300, 50);
  d.bands.append(makeBand(BandKind::Detail, QStringLiteral("Detail"), 100, {price, total}));
  return d;
}

// Pairs an edit with a name, so that the undo test and the lock test can run the same edits from
// their tables.
struct Operation {
  const char *name;
  std::function<EditResult(TDesignerModel &)> run;
};

// Every command the model has, on the sample report's first detail control.
const Operation kOperations[] = {
    {"Place",
     [](TDesignerModel &m) {
       // The name is left empty on purpose; the model has to supply one before the control joins
       // the report.
       return m.placeControl(1, makeControl(ControlKind::Label, {}, QStringLiteral("New"), 800, 300, 50));
     }},
    {"Move",
     [](TDesignerModel &m) {
       // Both distances are multiples of 50 and the control starts at 0, so snapping to a grid of
       // 50 does not alter the result.
       return m.moveControls({{1, 0}}, 100, 50);
     }},
    {"Resize",
     [](TDesignerModel &m) {
       return m.resizeControl({1, 0}, 500, 100);
     }},
    {"Delete",
     [](TDesignerModel &m) {
       return m.deleteControls({{1, 0}});
     }},
    {"ChangeField",
     [](TDesignerModel &m) {
       // Field is refused under blockEdit while Bold below falls under blockChange, so the two
       // property edits exercise different locks.
       return m.setProperty({1, 0}, QStringLiteral("Field"), "Suburb");
     }},
    {"ChangeFont",
     [](TDesignerModel &m) {
       return m.setProperty({1, 0}, QStringLiteral("Bold"), true);
     }},
    {"AddBand", [](TDesignerModel &m) { return m.addBand(BandKind::Summary); }},
    {"DeleteBand", [](TDesignerModel &m) { return m.deleteBand(1); }},
    {"BandHeight", [](TDesignerModel &m) { return m.setBandProperty(1, QStringLiteral("Height"), 300); }},
};

class DesignerCommand : public testing::TestWithParam<Operation> {};

// Runs one edit through its whole life: applied, undone to the exact earlier definition, then
// redone to the exact later one.
TEST_P(DesignerCommand, ChangesTheReportAndUndoesAndRedoesExactly) {
  TDesignerModel m;
  m.setDefinition(sampleReport());
  const ReportDefinition before = m.definition();
  ASSERT_TRUE(GetParam().run(m).ok);
  const ReportDefinition after = m.definition();
  // Without this check an edit that did nothing would pass the undo and redo comparisons below.
  EXPECT_NE(after, before);
  EXPECT_EQ(m.undoStack()->count(), 1);
  EXPECT_TRUE(m.isModified());

  m.undoStack()->undo();
  EXPECT_EQ(m.definition(), before);
  // Undoing back to the starting point must also clear the modified state, not just restore the
  // content.
  EXPECT_FALSE(m.isModified());
  m.undoStack()->redo();
  // Redo has to reproduce the whole result, including names the model generated when the edit
  // first ran.
  EXPECT_EQ(m.definition(), after);
}

INSTANTIATE_TEST_SUITE_P(Commands, DesignerCommand, testing::ValuesIn(kOperations),
                         [](const auto &row) { return std::string(row.param.name); });

struct LockCase {
  const char *name;
  std::function<void(report::Locks &)> lock;
  // Held by value, so a row can either copy an entry of kOperations or define its own edit in
  // place.
  Operation operation;
  const char *reason;  // part of the refusal
};

// Rows pick from kOperations by index: 1 move, 2 resize, 3 delete, 4 field, 5 font and 7 delete
// band. Inserting an entry above shifts these. The entries are copied during initialisation, which
// follows the order of definition within a file, so kOperations must stay above this table.
const LockCase kLockCases[] = {
    {"BlockMove", [](report::Locks &l) { l.blockMove = true; }, kOperations[1], "moving"},
    {"BlockMoveByLeft",
     [](report::Locks &l) { l.blockMove = true; },
     {"Left",
      [](TDesignerModel &m) {
        // Setting Left moves the control just as dragging does, so the move lock has to cover this
        // route too.
        return m.setProperty({1, 0}, QStringLiteral("Left"), 250);
      }},
     "moving"},
    {"BlockResize", [](report::Locks &l) { l.blockResize = true; }, kOperations[2], "resizing"},
    {"BlockResizeByWidth",
     [](report::Locks &l) { l.blockResize = true; },
     {"Width",
      [](TDesignerModel &m) {
        // Likewise, the resize lock must hold when the width is typed as a property instead of
        // being changed through resizeControl.
        return m.setProperty({1, 0}, QStringLiteral("Width"), 900);
      }},
     "resizing"},
    {"BlockDelete", [](report::Locks &l) { l.blockDelete = true; }, kOperations[3], "deleting"},
    {"BlockDeleteKeepsItsBand", [](report::Locks &l) { l.blockDelete = true; }, kOperations[7], "deleting"},
    {"BlockEditField", [](report::Locks &l) { l.blockEdit = true; }, kOperations[4], "editing"},
    {"BlockEditName",
     [](report::Locks &l) { l.blockEdit = true; },
     {"Name",
      [](TDesignerModel &m) {
        return m.setProperty({1, 0}, QStringLiteral("Name"), "Amount");
      }},
     "editing"},
    {"BlockChangeFont", [](report::Locks &l) { l.blockChange = true; }, kOperations[5], "changes"},
    {"BlockChangeAlignment",
     [](report::Locks &l) { l.blockChange = true; },
     {"Alignment",
      [](TDesignerModel &m) {
        return m.setProperty({1, 0}, QStringLiteral("Alignment"), "Right");
      }},
     "changes"},
};

class DesignerLock : public testing::TestWithParam<LockCase> {};

// Each row locks Price alone. Deleting the band is among the rows because it would take the locked
// control with it, and the refusal must then name that control, not just the band.
TEST_P(DesignerLock, RefusesItsOperationAndChangesNothing) {
  ReportDefinition locked = sampleReport();
  GetParam().lock(locked.bands[1].controls[0].locks);
  TDesignerModel m;
  m.setDefinition(locked);
  const EditResult result = GetParam().operation.run(m);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.reason.contains(QLatin1String(GetParam().reason))) << result.reason.toStdString();
  // The reason must name the control that holds the lock, so the user knows which one to unlock.
  EXPECT_TRUE(result.reason.contains(QLatin1String("Price"))) << result.reason.toStdString();
  EXPECT_EQ(m.definition(), locked);
  EXPECT_EQ(m.undoStack()->count(), 0);

  // The same operation on the unlocked report goes through, so the lock is what refused it.
  TDesignerModel free;
  // A second model keeps this control run apart from the refused one; without it, an edit that
  // fails for some unrelated reason would look like a working lock.
  free.setDefinition(sampleReport());
  EXPECT_TRUE(GetParam().operation.run(free).ok);
  EXPECT_NE(free.definition(), sampleReport());
}

INSTANTIATE_TEST_SUITE_P(Locks, DesignerLock, testing::ValuesIn(kLockCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DesignerLocks, StayEditableSoALockedControlCanBeUnlocked) {
  ReportDefinition locked = sampleReport();
  auto &locks = locked.bands[1].controls[0].locks;
  // All five locks are set, so the next step shows that no combination of them can shut the user
  // out of the lock settings.
  locks.blockMove = locks.blockEdit = locks.blockChange = locks.blockResize = locks.blockDelete = true;
  TDesignerModel m;
  m.setDefinition(locked);
  // The lock properties are exempt from blockEdit and blockChange; otherwise a fully locked
  // control could not be released through the model.
  ASSERT_TRUE(m.setProperty({1, 0}, QStringLiteral("BlockMove"), false).ok);
  EXPECT_TRUE(m.moveControls({{1, 0}}, 50, 0).ok);
  // Only blockMove was released. blockEdit is still set, so changing the field remains refused.
  EXPECT_FALSE(m.setProperty({1, 0}, QStringLiteral("Field"), "Suburb").ok);
}

// Price and Total share group 3 on the detail band; Caption in the header has group 3 too but is
// on another band, and a third detail control is in no group.
ReportDefinition groupedReport() {
  ReportDefinition d = sampleReport();
  d.bands[0].controls[0].locks.groupId = 3;
  d.bands[1].controls[0].locks.groupId = 3;
  d.bands[1].controls[1].locks.groupId = 3;
  // Added at index 2 with its group number left at the default, which the model treats as
  // belonging to no group.
  auto loose = makeControl(ControlKind::Label, QStringLiteral("Loose"), QStringLiteral("x"), 800, 200, 50);
  d.bands[1].controls.append(loose);
  return d;
}

TEST(DesignerGroup, MovesTogetherOnItsBandKeepingDistances) {
  TDesignerModel m;
  m.setDefinition(groupedReport());
  // Only Total is named, yet Price must travel with it: 0 + 100 = 100 for Price and 400 + 100 =
  // 500 for Total.
  ASSERT_TRUE(m.moveControls({{1, 1}}, 100, 50).ok);
  // Refers to the model's own data, so it is read before the undo below changes the definition.
  const auto &detail = m.definition().bands[1].controls;
  EXPECT_EQ(detail[0].left, 100);
  EXPECT_EQ(detail[0].top, 50);
  EXPECT_EQ(detail[1].left, 500);
  EXPECT_EQ(detail[1].top, 50);
  EXPECT_EQ(detail[2].left, 800);  // no group: stays
  EXPECT_EQ(detail[2].top, 0);
  EXPECT_EQ(m.definition().bands[0].controls[0].left, 100);  // same group number, other band
  EXPECT_EQ(m.undoStack()->count(), 1);                      // one command for the whole group
  m.undoStack()->undo();
  EXPECT_EQ(m.definition(), groupedReport());
}

TEST(DesignerGroup, OneMemberLockedAgainstMovingHoldsTheWholeGroup) {
  ReportDefinition d = groupedReport();
  // The lock sits on Total while the move is asked of Price, so the model has to check the
  // partners it adds as well as the controls it was given.
  d.bands[1].controls[1].locks.blockMove = true;
  TDesignerModel m;
  m.setDefinition(d);
  const EditResult result = m.moveControls({{1, 0}}, 100, 0);
  EXPECT_FALSE(result.ok);
  // The reason names the member that is locked, not the one that was dragged.
  EXPECT_TRUE(result.reason.contains(QLatin1String("Total"))) << result.reason.toStdString();
  EXPECT_EQ(m.definition(), d);
}

TEST(DesignerGroup, NothingMovesPastTheBandCorner) {
  TDesignerModel m;
  m.setDefinition(groupedReport());
  // Total is 400 from the corner and Price 0: moving Total 500 left stops when Price reaches 0.
  ASSERT_TRUE(m.moveControls({{1, 1}}, -500, -20).ok);
  EXPECT_EQ(m.definition().bands[1].controls[0].left, 0);
  // The shift is limited once for the whole group. Clamping each control separately would bring
  // Total to 0 and lose the distance of 400.
  EXPECT_EQ(m.definition().bands[1].controls[1].left, 400);
  // The upward 20 is limited in the same way, since both members already sit at top 0.
  EXPECT_EQ(m.definition().bands[1].controls[0].top, 0);
}

struct SnapCase {
  const char *name;
  int grid;
  int value;
  int expected;
};

class DesignerSnap : public testing::TestWithParam<SnapCase> {};

// Halves go towards the larger value, also below zero: with a grid of 50, 125 gives 150 and -25
// gives 0, while -26 gives -50. With a grid of 25 the half is 12.5, so 12 gives 0 and 13 gives 25.
// A grid of 1 leaves whole numbers as they are.
TEST_P(DesignerSnap, RoundsToTheNearestGridLineHalvesUp) {
  TDesignerModel m;
  m.setGrid(GetParam().grid);
  EXPECT_EQ(m.snapped(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, DesignerSnap,
                         testing::Values(SnapCase{"OnLine", 50, 150, 150}, SnapCase{"JustBelowHalf", 50, 124, 100},
                                         SnapCase{"Half", 50, 125, 150}, SnapCase{"JustBelowLine", 50, 149, 150},
                                         SnapCase{"Zero", 50, 0, 0}, SnapCase{"NegativeHalf", 50, -25, 0},
                                         SnapCase{"NegativeBeyondHalf", 50, -26, -50}, SnapCase{"OddGrid", 25, 12, 0},
                                         SnapCase{"OddGridHalf", 25, 13, 25}, SnapCase{"NoGrid", 1, 137, 137}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DesignerSnapping, PlacesAndMovesOnTheGridAndCanBeTurnedOff) {
  TDesignerModel m;
  m.setDefinition(sampleReport());
  m.setGrid(50);
  ControlRef placed;
  // Left 137 is past the half at 125 and goes to 150, while top 61 is below the half at 75 and
  // goes back to 50.
  auto label = makeControl(ControlKind::Label, {}, QStringLiteral("A"), 137, 300, 50);
  label.top = 61;
  ASSERT_TRUE(m.placeControl(1, label, &placed).ok);
  EXPECT_EQ(m.control(placed).left, 150);
  EXPECT_EQ(m.control(placed).top, 50);
  // 150 + 37 = 187, and the resulting position is what gets snapped, giving 200. Snapping the
  // distance instead would give 50 and the same 200 here, because the start lies on the grid.
  ASSERT_TRUE(m.moveControls({placed}, 37, 0).ok);
  EXPECT_EQ(m.control(placed).left, 200);
  m.setSnapToGrid(false);
  ASSERT_TRUE(m.moveControls({placed}, 37, 0).ok);
  // With snapping off the distance is applied exactly: 200 + 37 = 237.
  EXPECT_EQ(m.control(placed).left, 237);
}

TEST(DesignerNames, PlacedControlsGetFreeNamesAndRenamesMustStayUnique) {
  TDesignerModel m;
  m.setDefinition(sampleReport());
  ControlRef first, second, third;
  // An empty name is replaced by the control's kind and the first free number, here Label1.
  ASSERT_TRUE(m.placeControl(1, makeControl(ControlKind::Label, {}, QStringLiteral("a"), 0, 100, 50), &first).ok);
  ASSERT_TRUE(m.placeControl(1, makeControl(ControlKind::DBText, {}, {}, 0, 100, 50), &second).ok);
  // A name already in use (any case) is replaced too.
  ASSERT_TRUE(m.placeControl(0, makeControl(ControlKind::Label, QStringLiteral("price"), {}, 0, 100, 50), &third).ok);
  EXPECT_EQ(m.control(first).name, QStringLiteral("Label1"));
  EXPECT_EQ(m.control(second).name, QStringLiteral("DBText1"));
  // A clashing name is dropped for one built from the kind, so price becomes Label2 and not
  // Price1. The search covers the whole report: Label1 and Price are on the detail band, while
  // this control is in the header.
  EXPECT_EQ(m.control(third).name, QStringLiteral("Label2"));
  // Total exists already, and names are compared without regard to case, so TOTAL counts as a
  // duplicate.
  const EditResult clash = m.setProperty(first, QStringLiteral("Name"), "TOTAL");
  EXPECT_FALSE(clash.ok);
  EXPECT_TRUE(clash.reason.contains(QLatin1String("TOTAL")));
  // The uniqueness check has to leave out the control being renamed, or a change of case alone
  // would clash with itself.
  EXPECT_TRUE(m.setProperty(first, QStringLiteral("Name"), "label1").ok);  // its own name in another case
}

struct ExpressionCase {
  const char *name;
  const char *text;
  bool ok;
  // Counted from 1; accepted expressions report 0.
  int position;
};

class DesignerExpression : public testing::TestWithParam<ExpressionCase> {};

// When something is missing at the end, the position lies just past the text: 1 + has three
// characters and fails at 4, and (1 + 2 has six and fails at 7. An unknown function or an unclosed
// quote is reported where it begins, here at 1.
TEST_P(DesignerExpression, IsCheckedAsTypedWithTheFaultsPosition) {
  const ExpressionCheck check = checkReportExpression(QString::fromUtf8(GetParam().text));
  EXPECT_EQ(check.ok, GetParam().ok) << check.message.toStdString();
  EXPECT_EQ(check.position, GetParam().position);
  // The message is filled exactly when the check fails, so a caller can show it without testing
  // anything else.
  EXPECT_EQ(check.message.isEmpty(), GetParam().ok);

  // The model takes a good expression and refuses a bad one naming the same position.
  TDesignerModel m;
  m.setDefinition(sampleReport());
  // Addresses Total, whose kind is Expression. On a label the same property is plain text and is
  // not checked.
  const EditResult set = m.setProperty({1, 1}, QStringLiteral("Text"), QString::fromUtf8(GetParam().text));
  EXPECT_EQ(set.ok, GetParam().ok);
  if (!GetParam().ok) {
    EXPECT_TRUE(set.reason.contains(QStringLiteral("position %1").arg(GetParam().position)))
        << set.reason.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, DesignerExpression,
                         testing::Values(ExpressionCase{"Field", "Listings.Price", true, 0},
                                         ExpressionCase{"IfWithConcat", "IF(Listings.Price > 0, 'a' & 'b', '')", true,
                                                        0},
                                         ExpressionCase{"TrailingOperator", "1 +", false, 4},
                                         ExpressionCase{"UnclosedParen", "(1 + 2", false, 7},
                                         ExpressionCase{"UnknownFunction", "FOO(1)", false, 1},
                                         ExpressionCase{"UnclosedText", "'abc", false, 1}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DesignerExpressionLabels, ALabelsCaptionIsNotAnExpression) {
  TDesignerModel m;
  m.setDefinition(sampleReport());
  // The text has an open bracket and a trailing operator, so it would be refused if the model
  // checked it as an expression.
  EXPECT_TRUE(m.setProperty({0, 0}, QStringLiteral("Text"), "Price (1 +").ok);
  EXPECT_EQ(m.definition().bands[0].controls[0].text, QStringLiteral("Price (1 +"));
}

struct PropertyCase {
  const char *name;
  const char *property;
  // Held as a QVariant so that rows can pass text, numbers and booleans the way a property editor
  // would.
  QVariant value;
  bool ok;
};

class DesignerProperty : public testing::TestWithParam<PropertyCase> {};

// All rows edit Price, a DBText control. That is why Shape is refused here although its name and
// value may suit another kind, and a name made only of spaces counts as empty.
TEST_P(DesignerProperty, TakesGoodValuesAndRefusesBadOnesWithoutACommand) {
  TDesignerModel m;
  m.setDefinition(sampleReport());
  const ControlRef price{1, 0};
  const EditResult result = m.setProperty(price, QString::fromLatin1(GetParam().property), GetParam().value);
  EXPECT_EQ(result.ok, GetParam().ok) << result.reason.toStdString();
  // A refused value must not leave an empty step on the undo stack.
  EXPECT_EQ(m.undoStack()->count(), GetParam().ok ? 1 : 0);
  if (GetParam().ok) {
    // Read back in the same terms (choices and colours as text compare by their text).
    const QVariant back = m.property(price, QString::fromLatin1(GetParam().property));
    // A colour reads back as a QColor, so the row's text is converted before comparing. Other
    // values are compared as lower-case text, because right may come back in the model's own
    // spelling.
    if (back.typeId() == QMetaType::QColor)
      EXPECT_EQ(back.value<QColor>(), QColor(GetParam().value.toString()));
    else
      EXPECT_EQ(back.toString().toLower(), GetParam().value.toString().toLower());
  } else {
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(m.definition(), sampleReport());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, DesignerProperty,
    testing::Values(PropertyCase{"Field", "Field", QStringLiteral("Suburb"), true},
                    PropertyCase{"AlignmentAnyCase", "alignment", QStringLiteral("right"), true},
                    PropertyCase{"AlignmentUnknown", "Alignment", QStringLiteral("Justify"), false},
                    PropertyCase{"FontSize", "FontSize", 120, true},
                    PropertyCase{"FontSizeNotANumber", "FontSize", QStringLiteral("big"), false},
                    PropertyCase{"FontSizeZero", "FontSize", 0, false},
                    PropertyCase{"FontColor", "FontColor", QStringLiteral("#ff0000"), true},
                    PropertyCase{"FontColorBad", "FontColor", QStringLiteral("reddish"), false},
                    PropertyCase{"BlankIfZero", "BlankIfZero", true, true}, PropertyCase{"GroupID", "GroupID", 4, true},
                    PropertyCase{"NotForThisKind", "Shape", QStringLiteral("Circle"), false},
                    PropertyCase{"EmptyName", "Name", QStringLiteral("  "), false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(DesignerBands, AddedBandsAreNamedAfterTheirKindAndBandExpressionsAreChecked) {
  TDesignerModel m;
  m.setDefinition(sampleReport());
  // Starts at an invalid index, so the check for 1 proves that addBand wrote the position.
  int added = -1;
  ASSERT_TRUE(m.addBand(BandKind::GroupHeader, 1, &added).ok);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(m.definition().bands[1].name, QStringLiteral("GroupHeader1"));
  // The insertion pushes Detail from index 1 to 2. References to a later band taken before an
  // insert would then point at the wrong one.
  EXPECT_EQ(m.definition().bands[2].name, QStringLiteral("Detail"));
  EXPECT_FALSE(m.setBandProperty(1, QStringLiteral("Expression"), "Listings.Suburb +").ok);
  EXPECT_TRUE(m.setBandProperty(1, QStringLiteral("Expression"), "Listings.Suburb").ok);
  // Band names must be unique too, and case does not tell them apart: detail clashes with the
  // existing Detail.
  EXPECT_FALSE(m.setBandProperty(1, QStringLiteral("Name"), "detail").ok);
  EXPECT_FALSE(m.setBandProperty(1, QStringLiteral("Height"), -5).ok);
  // A group header may order the rows by its expression; no other band can.
  const auto offers = [](BandKind kind) {
    // Searches the properties listed for the kind; a kind that does not list OrderRows falls
    // through to false.
    for (const DesignProperty &p : designBandPropertiesFor(kind))
      if (p.name == QLatin1String("OrderRows"))
        return p.type == DesignPropertyType::Boolean;
    return false;
  };
  EXPECT_TRUE(offers(BandKind::GroupHeader));
  EXPECT_FALSE(offers(BandKind::Detail));
  ASSERT_TRUE(m.setBandProperty(1, QStringLiteral("OrderRows"), true).ok);
  EXPECT_TRUE(m.definition().bands[1].orderRows);
  // Property names are matched without regard to case when reading as well.
  EXPECT_EQ(m.bandProperty(1, QStringLiteral("orderrows")), QVariant(true));
  // The setter refuses what the list does not offer, so the rule holds even for callers that skip
  // the list.
  EXPECT_FALSE(m.setBandProperty(2, QStringLiteral("OrderRows"), true).ok);
  EXPECT_FALSE(m.definition().bands[2].orderRows);
  // The refused edits left nothing on the stack, so the last command is the one that set
  // OrderRows, and a single undo clears it.
  m.undoStack()->undo();
  EXPECT_FALSE(m.definition().bands[1].orderRows);
}

TEST(DesignerFile, SavesAtomicallyAndReopensEqual) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TDesignerModel m;
  m.setDefinition(sampleReport());
  ASSERT_TRUE(m.placeControl(0, makeControl(ControlKind::Label, {}, QStringLiteral("Added"), 700, 300, 50)).ok);
  // The property takes one text with a line for each entry; the definition stores them as a list
  // of strings, which is checked after reopening.
  ASSERT_TRUE(m.setProperty({1, 0}, QStringLiteral("MapList"), QStringLiteral("0=None\n1=One")).ok);
  ASSERT_TRUE(m.setProperty({1, 0}, QStringLiteral("BlockMove"), true).ok);
  ASSERT_TRUE(m.setProperty({1, 1}, QStringLiteral("GroupID"), 2).ok);
  ASSERT_TRUE(m.isModified());

  QString error;
  // The path is given without an ending; the save is expected to add .qr2 and to remember the
  // completed name.
  ASSERT_TRUE(m.save(dir.filePath(QStringLiteral("Listings")), &error)) << error.toStdString();
  EXPECT_EQ(m.fileName(), dir.filePath(QStringLiteral("Listings.qr2")));
  EXPECT_FALSE(m.isModified());
  // Exactly one file may remain, so a temporary file left behind by the save would fail this
  // comparison.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Listings.qr2")});  // no leftovers

  TDesignerModel reopened;
  // Loads into a separate model, so the definition compared below can only have come from the
  // file.
  ASSERT_TRUE(reopened.load(m.fileName(), &error)) << error.toStdString();
  EXPECT_EQ(reopened.definition(), m.definition());
  EXPECT_EQ(reopened.definition().bands[1].controls[0].mapList,
            (QStringList{QStringLiteral("0=None"), QStringLiteral("1=One")}));
  EXPECT_TRUE(reopened.definition().bands[1].controls[0].locks.blockMove);
  // Loading is not an edit: a freshly opened report has nothing to undo.
  EXPECT_EQ(reopened.undoStack()->count(), 0);
}

TEST(DesignerFile, AFailedSaveSaysWhyAndKeepsTheChangesAndTheName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TDesignerModel m;
  m.setDefinition(sampleReport(), QStringLiteral("Before.qr2"));
  // Gives the model an unsaved change, so the test can see that a failed save does not mark it as
  // saved.
  ASSERT_TRUE(m.deleteControls({{1, 0}}).ok);
  // A folder where the file should go: no rename can put a file there.
  const QString blocked = dir.filePath(QStringLiteral("Blocked.qr2"));
  // The name already ends in .qr2, so the save aims at this very directory and not at a new file
  // beside it.
  ASSERT_TRUE(QDir().mkdir(blocked));
  QString error;
  EXPECT_FALSE(m.save(blocked, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(m.isModified());
  // The old name must stay, or the next plain save would go to the path that has just failed.
  EXPECT_EQ(m.fileName(), QStringLiteral("Before.qr2"));
  EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST(DesignerFile, ADamagedFileIsNamedAndTheOpenReportStays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("Broken.qr2"));
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The text breaks off inside a start tag, so it cannot be parsed as XML.
  file.write("<report version=\"1\"><band");
  // Closing flushes QFile's buffer; without it the model could read the file before the text is on
  // disk.
  file.close();
  TDesignerModel m;
  m.setDefinition(sampleReport(), QStringLiteral("Open.qr2"));
  QString error;
  EXPECT_FALSE(m.load(name, &error));
  EXPECT_TRUE(error.contains(QLatin1String("Broken.qr2"))) << error.toStdString();
  // The file must be read completely before the open report is replaced, so a failed load costs
  // the user nothing.
  EXPECT_EQ(m.definition(), sampleReport());
  EXPECT_EQ(m.fileName(), QStringLiteral("Open.qr2"));
}

TEST(DesignerSelection, DropsControlsThatAnUndoRemoves) {
  TDesignerModel m;
  m.setDefinition(sampleReport());
  ControlRef placed;
  ASSERT_TRUE(m.placeControl(1, makeControl(ControlKind::Label, {}, QStringLiteral("a"), 0, 100, 50), &placed).ok);
  m.select({1, 0});
  // The second argument adds to the selection; without it, selecting the placed label would
  // replace Price.
  m.select(placed, true);
  EXPECT_EQ(m.selection().size(), 2);
  m.undoStack()->undo();
  // The label was at {1, 2}. After the undo the band holds two controls, so that reference would
  // point past the end, while Price at {1, 0} is still valid and stays selected.
  EXPECT_EQ(m.selection(), (QList<ControlRef>{{1, 0}}));
}

}  // namespace DesignerModelTest_
