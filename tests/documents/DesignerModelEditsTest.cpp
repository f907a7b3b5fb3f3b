// The designer model's page setup, clipboard, handles and keyboard steps: each as one undoable
// command, refused with its reason (and nothing changed) where a value or a lock forbids it, and
// what it accepts still a report file the strict reader takes.
#include "report/ReportBuilders.h"

#include "documents/DesignerModel.h"
#include "report/ReportXml.h"
#include "richtext/RichText2PlainText.h"

#include <functional>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::report::BandKind;
using kivo::report::ControlKind;
using kivo::report::Orientation;
using kivo::report::PageSetup;
using kivo::report::PaperSize;
using kivo::report::ReportDefinition;
using kivo::report::builders::makeBand;
using kivo::report::builders::makeControl;
using kivo::report::builders::makeDbText;

namespace DesignerModelEditsTest_ {

// A header with a caption, a detail band with a field, an expression and a grouped pair.
ReportDefinition editsReport() {
  // Tests address these controls by band and position: {0, 0} is Label1, and {1, 0} to {1, 3} are
  // Price, Total, PairLeft and PairRight. Reordering or inserting controls here would redirect
  // those references.
  ReportDefinition d;
  d.datasets = {QStringLiteral("Listings")};
  // The last three arguments are left, width and height. The top keeps its default of 0 unless set
  // afterwards, as it is for this caption.
  auto caption = makeControl(ControlKind::Label, QStringLiteral("Label1"), QStringLiteral("Listings"), 100, 300, 100);
  caption.top = 50;
  d.bands.append(makeBand(BandKind::PageHeader, QStringLiteral("Header"), 300, {caption}));
  auto price = makeDbText(QStringLiteral("Price"), QStringLiteral("Listings"), QStringLiteral("Price"), 0, 300, 50);
  auto total =
      makeControl(ControlKind::Expression, QStringLiteral("Total"), QStringLiteral("Listings.Price * 2"), 400, 300, 50);
  auto left = makeControl(ControlKind::Label, QStringLiteral("PairLeft"), QStringLiteral("L"), 800, 100, 50);
  auto right = makeControl(ControlKind::Label, QStringLiteral("PairRight"), QStringLiteral("R"), 1000, 100, 50);
  // Group 1 is the one group number in use here, which is why a pasted pair is expected to receive
  // 2.
  left.locks.groupId = right.locks.groupId = 1;
  d.bands.append(makeBand(BandKind::Detail, QStringLiteral("Detail"), 200, {price, total, left, right}));
  return d;
}

// ---- Page setup

struct PageCase {
  // Also becomes the test's name suffix, so it must be unique in the table and hold only letters,
  // digits or underscores, as GoogleTest requires.
  const char *name;
  // Edits a copy of the report's default page, so a row sets just the values it is about and
  // inherits the rest.
  std::function<void(PageSetup &)> change;
  const char *refusal;  // part of the reason, empty: accepted
  int width;            // accepted: the portrait size kept
  int height;
};

// GoogleTest finds this through the namespace of PageCase and prints the row's name in failures.
// Without it the struct would be dumped as raw bytes.
void PrintTo(const PageCase &c, std::ostream *os) { *os << c.name; }

const PageCase kPageCases[] = {
    {"A3Landscape",
     [](PageSetup &p) {
       p.paper = PaperSize::A3;
       // Orientation is stored beside the size and does not swap it: a landscape A3 still expects
       // 2970 by 4200.
       p.orientation = Orientation::Landscape;
     },
     "", 2970, 4200},
    {"NamedPaperTakesItsOwnSize",
     [](PageSetup &p) {
       p.paper = PaperSize::Letter;
       // A stray width next to a named paper is overwritten, not refused: Letter yields 2159 by
       // 2794 whatever was in the field.
       p.width = 999;
     },
     "", 2159, 2794},
    {"CustomSize",
     [](PageSetup &p) {
       p.paper = PaperSize::Custom;
       p.width = 1000;
       p.height = 1500;
     },
     "", 1000, 1500},
    {"CustomTooSmall",
     [](PageSetup &p) {
       p.paper = PaperSize::Custom;
       // Only the width is out of range; the height stays at the default 2970, so the refusal must
       // come from 99.
       p.width = 99;
     },
     "custom paper", 0, 0},
    {"CustomTooLarge",
     [](PageSetup &p) {
       p.paper = PaperSize::Custom;
       p.height = 20001;
     },
     "custom paper", 0, 0},
    {"MarginsAcrossFillThePage",
     [](PageSetup &p) {
       // The default page is 2100 wide, so 1100 + 1000 leaves exactly 0 between the margins. A
       // remainder of zero is refused, not just a negative one.
       p.leftMargin = 1100;
       p.rightMargin = 1000;
     },
     "no room", 0, 0},
    {"LandscapeMarginsDownFillThePage",
     [](PageSetup &p) {
       // Turned sideways, the page is only as tall as its stored width, 2100, and 1000 + 1100 uses
       // all of it. In portrait the same margins would leave 2970 - 2100 = 870, so this row fails
       // if the check ignores orientation.
       p.orientation = Orientation::Landscape;
       p.topMargin = 1000;
       p.bottomMargin = 1100;
     },
     "no room", 0, 0},
    {"NegativeMargin", [](PageSetup &p) { p.leftMargin = -1; }, "Margins", 0, 0},
    {"DuplexTitleAndThreeColumns",
     [](PageSetup &p) {
       p.duplex = report::Duplex::LongEdge;
       // The outer spaces are deliberate: the model is expected to keep the trimmed title.
       p.title = QStringLiteral("  Cards  ");
       p.columns = 3;
       p.columnSpace = 50;
     },
     "", 2100, 2970},
    {"TooManyColumns", [](PageSetup &p) { p.columns = 51; }, "columns", 0, 0},
    {"ColumnsWithGapsDoNotFit",
     [](PageSetup &p) {
       // Fifty columns have 49 gaps between them, and 49 * 100 = 4900 already exceeds the 2100
       // page width before any column gets room.
       p.columns = 50;
       p.columnSpace = 100;
     },
     "do not fit", 0, 0},
};

class DesignerPageSetupCommand : public testing::TestWithParam<PageCase> {};

// A refused row must leave both the definition and the undo stack as they were; an accepted row
// must survive a write and read of the report file and come back exactly with one undo.
TEST_P(DesignerPageSetupCommand, IsOneUndoableChangeOrRefusedSayingWhy) {
  const PageCase &c = GetParam();
  TDesignerModel m;
  m.setDefinition(editsReport());
  const ReportDefinition before = m.definition();
  PageSetup page = before.page;
  c.change(page);
  const EditResult result = m.setPageSetup(page);
  // Looks at the first character, so accepted rows need an empty string here; a null pointer would
  // be dereferenced.
  if (*c.refusal) {
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.contains(QLatin1String(c.refusal))) << result.reason.toStdString();
    // The free function and the model must give the same wording, so a caller that checks a page
    // beforehand shows the reason the model would give.
    EXPECT_EQ(pageSetupProblem(page), result.reason);
    EXPECT_EQ(m.definition(), before);
    EXPECT_EQ(m.undoStack()->count(), 0);
    return;
  }
  ASSERT_TRUE(result.ok) << result.reason.toStdString();
  EXPECT_EQ(m.definition().page.width, c.width);
  EXPECT_EQ(m.definition().page.height, c.height);
  EXPECT_EQ(m.definition().page.orientation, page.orientation);
  EXPECT_EQ(m.definition().page.columns, page.columns);
  EXPECT_EQ(m.definition().page.title, page.title.trimmed());
  // Changing the paper must not move or resize anything on the bands.
  EXPECT_EQ(m.definition().bands, before.bands);
  // What the dialog accepts, the report file keeps.
  const report::ReportReadResult read =
      report::readReportDefinition(report::reportDefinitionXml(m.definition()), QStringLiteral("page.qr2"));
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  EXPECT_EQ(read.definition.page, m.definition().page);
  EXPECT_EQ(m.undoStack()->count(), 1);
  m.undoStack()->undo();
  EXPECT_EQ(m.definition(), before);
}

// The generator replaces the default numeric suffixes with the row names, so a failing case can be
// picked by name in a test filter.
INSTANTIATE_TEST_SUITE_P(Pages, DesignerPageSetupCommand, testing::ValuesIn(kPageCases),
                         [](const testing::TestParamInfo<PageCase> &row) { return std::string(row.param.name); });

// ---- Clipboard

TEST(DesignerClipboard, PastesACopyOneGridStepOnWithUniqueNamesAsOneCommand) {
  TDesignerModel m;
  m.setDefinition(editsReport());
  // Copying only reads the model; the undo count of 2 at the end of this test comes from the two
  // pastes alone.
  const QByteArray fragment = m.copyControls({{1, 0}, {1, 1}});
  ASSERT_FALSE(fragment.isEmpty());
  QList<ControlRef> pasted;
  ASSERT_TRUE(m.pasteControls(0, fragment, &pasted).ok);
  // The header already holds Label1 at index 0, so the copies are appended after it at 1 and 2, in
  // the order they were copied.
  ASSERT_EQ(pasted, (QList<ControlRef>{{0, 1}, {0, 2}}));
  EXPECT_EQ(m.selection(), pasted);
  const report::Control &price = m.control({0, 1});
  // The original Price sits on the other band, yet its name still counts as taken: names are
  // unique across the whole report, not per band.
  EXPECT_EQ(price.name, QStringLiteral("Price1"));
  EXPECT_EQ(price.field, QStringLiteral("Price"));
  EXPECT_EQ(price.left, 50);  // one 5 mm grid step right of and below the copied one
  EXPECT_EQ(price.top, 50);
  EXPECT_EQ(m.control({0, 2}).name, QStringLiteral("Total1"));
  // Only control names are made unique. The expression text is carried over unchanged.
  EXPECT_EQ(m.control({0, 2}).text, QStringLiteral("Listings.Price * 2"));
  EXPECT_EQ(m.control({0, 2}).left, 450);
  // A name ending in a number goes on from there.
  ASSERT_TRUE(m.pasteControls(1, m.copyControls({{0, 0}})).ok);
  EXPECT_EQ(m.definition().bands.at(1).controls.last().name, QStringLiteral("Label2"));
  EXPECT_EQ(m.undoStack()->count(), 2);
  m.undoStack()->undo();
  m.undoStack()->undo();
  // Comparing with a freshly built report shows that the undos remove the pasted controls without
  // leaving a trace elsewhere in the definition.
  EXPECT_EQ(m.definition(), editsReport());
}

TEST(DesignerClipboard, APasteIntoAnotherReportBringsTheDatasetsItReadsAndStaysReadable) {
  TDesignerModel from;
  from.setDefinition(editsReport());
  TDesignerModel to;
  // This report starts without any dataset, so the Listings entry checked below can only have come
  // with the pasted field.
  ReportDefinition empty;
  empty.bands.append(makeBand(BandKind::Detail, QStringLiteral("Rows"), 100, {}));
  to.setDefinition(empty);
  ASSERT_TRUE(to.pasteControls(0, from.copyControls({{1, 0}})).ok);
  EXPECT_EQ(to.control({0, 0}).name, QStringLiteral("Price"));  // free here: kept
  EXPECT_EQ(to.definition().datasets, QStringList{QStringLiteral("Listings")});
  const report::ReportReadResult read =
      report::readReportDefinition(report::reportDefinitionXml(to.definition()), QStringLiteral("to.qr2"));
  EXPECT_TRUE(read.ok) << read.error.toStdString();
}

TEST(DesignerClipboard, CopyTakesGroupPartnersAndThePastedGroupIsANewOne) {
  TDesignerModel m;
  m.setDefinition(editsReport());
  QList<ControlRef> pasted;
  // Only PairLeft is named in the copy; its partner is picked up through the shared group number.
  ASSERT_TRUE(m.pasteControls(1, m.copyControls({{1, 2}}), &pasted).ok);
  ASSERT_EQ(pasted.size(), 2);  // PairRight came along
  EXPECT_EQ(m.control(pasted.at(0)).locks.groupId, 2);
  EXPECT_EQ(m.control(pasted.at(1)).locks.groupId, 2);
  // Moving a pasted one moves its copy partner, not the originals.
  ASSERT_TRUE(m.moveControls({pasted.at(0)}, 100, 0).ok);
  // The paste put the partner at 1000 + 50 = 1050, and the group move adds 100, giving 1150.
  EXPECT_EQ(m.control(pasted.at(1)).left, 1150);
  EXPECT_EQ(m.control({1, 3}).left, 1000);
}

struct ForeignCase {
  const char *name;
  const char *text;
};

void PrintTo(const ForeignCase &c, std::ostream *os) { *os << c.name; }

// These texts range from nothing at all to well-formed XML. NoControls has a band but nothing to
// paste, and must be refused with the same reason as text that is no report at all.
const ForeignCase kForeign[] = {
    {"Empty", ""},
    {"PlainText", "Price: $450,000"},
    {"Html", "<html><body><p>Hello</p></body></html>"},
    {"EntityBomb",
     "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
     "<KivoReport version=\"1\"><Page/></KivoReport>"},
    {"ExternalEntity",
     "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
     "<KivoReport version=\"1\"><Page title=\"&x;\"/></KivoReport>"},
    {"UnknownElement",
     "<KivoReport version=\"1\"><Page/><TQRDesignBand><TQRScript name=\"x\"/></TQRDesignBand>"
     "</KivoReport>"},
    {"NewerVersion", "<KivoReport version=\"99\"><Page/></KivoReport>"},
    {"NoControls", "<KivoReport version=\"1\"><Page/><TQRDesignBand name=\"B\"/></KivoReport>"},
    {"OldBinaryReport", "TPF0\x0bTQuickRep"},
};

class DesignerForeignPaste : public testing::TestWithParam<ForeignCase> {};

TEST_P(DesignerForeignPaste, IsRefusedChangingNothing) {
  TDesignerModel m;
  m.setDefinition(editsReport());
  // This QByteArray constructor measures the text up to its first zero byte, so a row holding an
  // embedded zero would be cut short there.
  const EditResult result = m.pasteControls(1, QByteArray(GetParam().text));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.reason.contains(QLatin1String("no report controls"))) << result.reason.toStdString();
  EXPECT_EQ(m.definition(), editsReport());
  EXPECT_EQ(m.undoStack()->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, DesignerForeignPaste, testing::ValuesIn(kForeign),
                         [](const testing::TestParamInfo<ForeignCase> &row) { return std::string(row.param.name); });

TEST(DesignerClipboard, CutIsStoppedByBlockDeleteAndOtherwiseCopiesAndDeletesInOneStep) {
  ReportDefinition locked = editsReport();
  // Locks Total only. Price is free, so the refusal below shows that one locked control stops the
  // whole cut.
  locked.bands[1].controls[1].locks.blockDelete = true;
  TDesignerModel m;
  m.setDefinition(locked);
  // A recognisable value, so the test can tell whether a refused cut wrote to the caller's buffer.
  QByteArray fragment("untouched");
  const EditResult refused = m.cutControls({{1, 0}, {1, 1}}, &fragment);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.reason.contains(QLatin1String("deleting")));
  EXPECT_EQ(fragment, QByteArray("untouched"));
  EXPECT_EQ(m.definition(), locked);

  ASSERT_TRUE(m.cutControls({{1, 0}}, &fragment).ok);
  // Price was in no group, so it leaves alone and three of the four controls remain.
  EXPECT_EQ(m.definition().bands.at(1).controls.size(), 3);
  EXPECT_EQ(m.undoStack()->count(), 1);
  ASSERT_TRUE(m.pasteControls(1, fragment).ok);
  // The cut freed the name, so the pasted control keeps Price instead of becoming Price1.
  EXPECT_EQ(m.definition().bands.at(1).controls.last().name, QStringLiteral("Price"));
  EXPECT_EQ(m.definition().bands.at(1).controls.last().field, QStringLiteral("Price"));
}

TEST(DesignerClipboard, DuplicateCopiesOnEachControlsOwnBand) {
  TDesignerModel m;
  m.setDefinition(editsReport());
  QList<ControlRef> copies;
  ASSERT_TRUE(m.duplicateControls({{0, 0}, {1, 1}}, &copies).ok);
  // The header had one control and the detail band four, so the copies land at index 1 and index 4
  // of their own bands.
  EXPECT_EQ(copies, (QList<ControlRef>{{0, 1}, {1, 4}}));
  EXPECT_EQ(m.control({0, 1}).name, QStringLiteral("Label2"));
  // The caption's top was 50, and a duplicate is set one grid step of 50 lower.
  EXPECT_EQ(m.control({0, 1}).top, 100);
  EXPECT_EQ(m.control({1, 4}).name, QStringLiteral("Total1"));
  EXPECT_EQ(m.undoStack()->count(), 1);
  // An empty list is refused, not accepted as a change that does nothing.
  EXPECT_FALSE(m.duplicateControls({}).ok);
}

// ---- Handles

struct HandleCase {
  const char *name;
  ResizeHandle handle;
  int dx;
  int dy;
  // May be left empty, which means that no lock is set for the row.
  std::function<void(ReportDefinition &)> lock;
  const char *refusal;  // part of the reason, empty: accepted
  // Filled as left, top, width and height. Refused rows leave it empty because the test returns
  // before comparing it.
  QRect expected;       // left, top, width, height after
  int partnerLeft;      // the grouped partner's left after (it starts at 1000)
};

void PrintTo(const HandleCase &c, std::ostream *os) { *os << c.name; }

// The handles of PairLeft: (800, 0), 100 x 50, grouped with PairRight at 1000.
const HandleCase kHandles[] = {
    {"BottomRightGrows", ResizeHandle::BottomRight, 100, 50, {}, "", {800, 0, 200, 100}, 1000},
    {"RightLandsOnTheGrid", ResizeHandle::Right, 27, 0, {}, "", {800, 0, 150, 50}, 1000},
    {"BottomCannotCrossTheTop", ResizeHandle::Bottom, 0, -500, {}, "", {800, 0, 100, 50}, 1000},
    {"LeftMovesThePlaceAndTheGroup", ResizeHandle::Left, -100, 0, {}, "", {700, 0, 200, 50}, 900},
    {"TopLeftStopsAGridStepShort", ResizeHandle::TopLeft, 400, 400, {}, "", {850, 0, 50, 50}, 1050},
    {"TopStopsAtTheBand", ResizeHandle::Top, 0, -100, {}, "", {800, 0, 100, 50}, 1000},
    {"BlockResize",
     ResizeHandle::BottomRight,
     100,
     0,
     [](ReportDefinition &d) { d.bands[1].controls[2].locks.blockResize = true; },
     "resizing",
     {},
     0},
    {"BlockMoveStopsTheLeftEdge",
     ResizeHandle::Left,
     -100,
     0,
     [](ReportDefinition &d) { d.bands[1].controls[2].locks.blockMove = true; },
     "moving",
     {},
     0},
    {"PartnersBlockMoveStopsTheLeftEdge",
     ResizeHandle::Left,
     -100,
     0,
     [](ReportDefinition &d) { d.bands[1].controls[3].locks.blockMove = true; },
     "moving",
     {},
     0},
    {"BlockMoveLeavesTheRightEdge",
     ResizeHandle::Right,
     100,
     0,
     [](ReportDefinition &d) { d.bands[1].controls[2].locks.blockMove = true; },
     "",
     {800, 0, 200, 50},
     1000},
};

class DesignerHandle : public testing::TestWithParam<HandleCase> {};

// PairLeft spans 800 to 900. Pulling its right edge by 27 gives 927, which snaps to 950, so the
// width becomes 150. Pulling the top left corner by 400 stops at 850, one grid step short of the
// right edge, and the partner follows by the same 50 to 1050.
TEST_P(DesignerHandle, MovesItsEdgesUnderTheLocksAndTheGroupRule) {
  const HandleCase &c = GetParam();
  ReportDefinition d = editsReport();
  // Calling an empty std::function throws std::bad_function_call, so rows without a lock must skip
  // the call.
  if (c.lock)
    c.lock(d);
  TDesignerModel m;
  m.setDefinition(d);
  const EditResult result = m.dragHandle({1, 2}, c.handle, c.dx, c.dy);
  if (*c.refusal) {
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.contains(QLatin1String(c.refusal))) << result.reason.toStdString();
    EXPECT_EQ(m.definition(), d);
    EXPECT_EQ(m.undoStack()->count(), 0);
    return;
  }
  ASSERT_TRUE(result.ok) << result.reason.toStdString();
  const report::Control &pulled = m.control({1, 2});
  EXPECT_EQ(QRect(pulled.left, pulled.top, pulled.width, pulled.height), c.expected);
  EXPECT_EQ(m.control({1, 3}).left, c.partnerLeft);
  // The partner follows a moved left edge by shifting; its own width must stay as it was.
  EXPECT_EQ(m.control({1, 3}).width, 100);
  // The undo count is not checked for accepted pulls, since some rows end where they began. If
  // such a pull left no command, undo() on the empty stack does nothing and the comparison still
  // holds.
  m.undoStack()->undo();
  EXPECT_EQ(m.definition(), d);
}

INSTANTIATE_TEST_SUITE_P(Handles, DesignerHandle, testing::ValuesIn(kHandles),
                         [](const testing::TestParamInfo<HandleCase> &row) { return std::string(row.param.name); });

// ---- Keyboard steps

TEST(DesignerNudge, FineStepsAreExactAndGridStepsLandOnTheGrid) {
  TDesignerModel m;
  m.setDefinition(editsReport());
  // The final false turns snapping off for this call only, so 400 becomes 401 and not the nearest
  // grid line.
  ASSERT_TRUE(m.moveControls({{1, 1}}, 1, 0, false).ok);
  EXPECT_EQ(m.control({1, 1}).left, 401);
  // Now off the grid at 401, the control is moved by 50 to 451, and snapping brings it to 450.
  ASSERT_TRUE(m.moveControls({{1, 1}}, 50, 0).ok);
  EXPECT_EQ(m.control({1, 1}).left, 450);
  // The two numbers are changes in width and height, applied to both controls as one command.
  ASSERT_TRUE(m.resizeControlsBy({{1, 0}, {1, 1}}, 0, 1, false).ok);
  EXPECT_EQ(m.control({1, 0}).height, 51);
  EXPECT_EQ(m.control({1, 1}).height, 51);
  ASSERT_TRUE(m.resizeControlsBy({{1, 0}}, -50, 0).ok);
  EXPECT_EQ(m.control({1, 0}).width, 250);
  EXPECT_EQ(m.undoStack()->count(), 4);

  ReportDefinition locked = editsReport();
  locked.bands[1].controls[1].locks.blockResize = true;
  m.setDefinition(locked);
  // Total's lock refuses the resize for Price as well, so a mixed selection is not half changed.
  EXPECT_FALSE(m.resizeControlsBy({{1, 0}, {1, 1}}, 50, 0).ok);
  EXPECT_EQ(m.definition(), locked);
}

// ---- Rich text typed in place

TEST(DesignerRichText, PlainTextBecomesRtfThatReadsBackTheSame) {
  // The samples cover what RTF cannot hold as plain characters: braces and backslashes, which are
  // its own syntax, a line break, and letters outside ASCII.
  for (const QString &text : {QStringLiteral("Price"), QStringLiteral("a{b}c\\d"), QStringLiteral("two\nlines"),
                              QStringLiteral("Ümlaut € and 日本")}) {
    const QString rtf = plainTextToRichText(text);
    EXPECT_TRUE(rtf.startsWith(QLatin1String("{\\rtf1"))) << rtf.toStdString();
    // Outer whitespace is dropped from the result before comparing, so samples must not begin or
    // end with any.
    EXPECT_EQ(RichTextToPlainText(rtf).trimmed(), text) << rtf.toStdString();
  }
}

}  // namespace DesignerModelEditsTest_
