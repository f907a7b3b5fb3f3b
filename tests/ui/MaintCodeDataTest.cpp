// The code-table editor: each entry function's list and columns, and rows added, changed and deleted through its grid.
#include "CodeListFixture.h"

#include "WhenShown.h"

#include "db/Sql.h"
#include "ui/DatasetModel.h"
#include "ui/MaintCodeData.h"
#include "ui/UsefulUi.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <iostream>

using namespace kivo;
using kivo::test::CodeListTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenShown;

namespace {

// The pointer to a member function lets one test body open the editor through eight different
// entry functions. The columns are listed in the order the grid shows them.
struct EntryCase {
  const char *name;
  void (TMaintOther::*entry)();
  const char *caption;
  const char *typeId;
  QStringList columns;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then print the case's name instead of its raw bytes.
void PrintTo(const EntryCase &c, std::ostream *os) { *os << c.name; }

class MaintOtherTest : public CodeListTest {
protected:
  // The form is deleted while the base fixture is still set up, so it never outlives what the base
  // takes down. Deleting a null pointer does nothing, so a test that opened no form passes through
  // here as well.
  void TearDown() override {
    delete MaintOther.data();
    CodeListTest::TearDown();
  }
  // Opens the editor through `entry`, lets `act` work on it, and closes it when `act` did not.
  void run(void (TMaintOther::*entry)(), std::function<void(TMaintOther *)> act) {
    // The callback is set up before the entry function is called, because it has to be waiting
    // when the form appears.
    whenShown<TMaintOther>([act](TMaintOther *f) {
      act(f);
      // A failed ASSERT leaves only the lambda, not the test, and the form would stay open.
      // Cancelling first drops a half-typed row, so that closing has nothing left to save.
      if (f->isVisible()) {
        f->CodeData().cancel();
        f->reject();
      }
    });
    (CheckAndCreateForm(MaintOther)->*entry)();
  }
  static QTableView *grid(TMaintOther *f) { return f->findChild<QTableView *>("DBGrid1"); }
  // Writes through the model without opening a cell editor, and does not post: the row stays
  // pending until it is left, posted or cancelled. A failed ASSERT in here returns from setCell
  // only, and the caller carries on.
  static void setCell(TMaintOther *f, int row, const QString &field, const QString &value) {
    DatasetModel *m = f->model();
    ASSERT_GE(m->columnOfField(field), 0) << qPrintable(field);
    ASSERT_TRUE(m->setData(m->index(row, m->columnOfField(field)), value));
  }
  // The match is exact and sees only the rows the model holds now. The result is -1 when nothing
  // matches, so callers check it before they use it as an index. Look a row up again after a
  // change instead of keeping its number.
  static int rowOf(TMaintOther *f, const QString &description) {
    DatasetModel *m = f->model();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->data(m->index(r, m->columnOfField("Description"))).toString() == description)
        return r;
    return -1;
  }
  // Clicks the button as a user would, so a pending row is posted first and the form can refuse to
  // close. Callers that expect a refusal check isVisible afterwards.
  static void close(TMaintOther *f) { QTest::mouseClick(f->findChild<QPushButton *>("bbClose"), Qt::LeftButton); }
};

class EntryFunctions : public MaintOtherTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryFunctions, OpenOnTheirListWithItsColumns) {
  const EntryCase &c = GetParam();
  // With this row the list has at least one entry, so the comparisons below cannot pass on an
  // empty list.
  addCode(9901, c.typeId, "ZQ", "Entry of the list", 1);
  // Counted after the row above was added, so the expected number includes it.
  const int expected = rows("CODEDATA", QStringLiteral("TypeID = '%1'").arg(QLatin1String(c.typeId)));
  QString caption;
  QStringList columns;
  int shown = -1;
  QStringList types;
  // What the form shows is copied into locals while it is open and compared once it has closed.
  run(c.entry, [&](TMaintOther *f) {
    caption = f->windowTitle();
    for (int col = 0; col < f->model()->columnCount(); ++col)
      columns << f->model()->fieldOfColumn(col);
    shown = grid(f)->model()->rowCount();
    // The number of rows alone would not show that they are the right ones, so the dataset is
    // walked and the type of each row collected.
    db::Table &codes = f->CodeData();
    for (codes.first(); !codes.eof(); codes.next())
      types << codes.field("TypeID").asString();
    close(f);
  });
  EXPECT_EQ(caption, QLatin1String(c.caption));
  EXPECT_EQ(TMaintOther::CurrentTypeID(), QLatin1String(c.typeId));
  EXPECT_EQ(columns, c.columns);
  EXPECT_EQ(shown, expected);
  // Builds a list that repeats the type once for each expected row. With three STYLE entries it is
  // STYLE, STYLE, STYLE, so a single row of another list fails the comparison.
  EXPECT_EQ(types, QStringList(expected, QLatin1String(c.typeId)));
}

// The column lists differ on purpose: styles and locations show a description alone, and only
// contact types have a picture. The names become part of the test names, so they may hold letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Lists, EntryFunctions,
                         ::testing::Values(EntryCase{"BuyerRequirements",
                                                     &TMaintOther::MaintainBuyerRequirements,
                                                     "Maintain Buyer Requirements List",
                                                     "LOOKFOR",
                                                     {"Short", "Description", "GroupID"}},
                                           EntryCase{"PriceByNegotiation",
                                                     &TMaintOther::MaintainPriceByNegotiation,
                                                     "Maintain Price By Negotiation Table",
                                                     "RSNEG",
                                                     {"Short", "Description"}},
                                           EntryCase{"HomeStyles",
                                                     &TMaintOther::MaintainHomeStyles,
                                                     "Maintain Home Style Table",
                                                     "STYLE",
                                                     {"Description"}},
                                           EntryCase{"BuyerLocations",
                                                     &TMaintOther::MaintainBuyerLocations,
                                                     "Maintain Buyer Location Table",
                                                     "LOCATION",
                                                     {"Description"}},
                                           EntryCase{"ContactTypes",
                                                     &TMaintOther::MaintainContactTypes,
                                                     "Maintain Contact Databasing Lists",
                                                     "CONTTYPE",
                                                     {"Short", "Description", "GroupID", "Picture"}},
                                           EntryCase{"ListingStatuses",
                                                     &TMaintOther::MaintainListingStatuses,
                                                     "Maintain Listing Status Table",
                                                     "LSTAT",
                                                     {"Short", "Description"}},
                                           EntryCase{"ContactStatuses",
                                                     &TMaintOther::MaintainContactStatuses,
                                                     "Maintain Contact Status Table",
                                                     "BSTATUS",
                                                     {"Short", "Description"}},
                                           EntryCase{"ListingTenures",
                                                     &TMaintOther::MaintainListingTenures,
                                                     "Maintain Listing Tenure/Title",
                                                     "TENURE",
                                                     {"Short", "Description"}}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(MaintOtherTest, ARowAddedInTheGridGetsTheNextCodeOfAllListsAndTheListsType) {
  // Read before the insert, since the new row itself raises the maximum. If the highest code is
  // 9000, the row must get 9001.
  const int highest = highestCode();
  run(&TMaintOther::MaintainBuyerLocations, [](TMaintOther *f) {
    grid(f)->setFocus();
    QTest::keyClick(grid(f), Qt::Key_Insert);
    // Checked before a cell is written: without a new row, the text would go into an existing
    // entry.
    ASSERT_EQ(f->CodeData().state(), db::DatasetState::Insert);
    setCell(f, f->model()->currentRow(), "Description", "Hillside");
    // Nothing here calls post. Closing the form has to save the pending row, and the lookup below
    // depends on that.
    close(f);
  });
  // Reads through a separate table, so the row is checked as stored and not as the form held it.
  db::Table t("CODEDATA");
  t.open();
  ASSERT_TRUE(t.locate("Description", "Hillside"));
  EXPECT_EQ(t.field("TypeID").asString(), "LOCATION");
  EXPECT_EQ(t.field("Code").asInteger(), highest + 1);
}

TEST_F(MaintOtherTest, ChangesAndDeletionsThroughTheGridPersist) {
  // Both rows have codes of their own, so the deleted one can be looked for by its code, whatever
  // its description says.
  addCode(9801, "STYLE", "", "Bungalo", 0);
  addCode(9802, "STYLE", "", "Brick and tile", 0);
  ScriptedDialogs dialogs;
  // The answer has to be in place before the form opens, as Ctrl+Delete asks its question while
  // the test is still inside the key click.
  dialogs.expect("message", "Delete record?").answer(Ok);
  run(&TMaintOther::MaintainHomeStyles, [](TMaintOther *f) {
    const int typo = rowOf(f, "Bungalo");
    ASSERT_GE(typo, 0);
    setCell(f, typo, "Description", "Bungalow");
    // Looked up after the edit, so the row number fits the grid as it stands now.
    const int gone = rowOf(f, "Brick and tile");
    ASSERT_GE(gone, 0);
    grid(f)->setCurrentIndex(grid(f)->model()->index(gone, 0));  // moving on posts the change
    // Ctrl+Delete acts on the current row, which is why the line above selects it first.
    QTest::keyClick(grid(f), Qt::Key_Delete, Qt::ControlModifier);
    close(f);
  });
  // The corrected text must exist exactly once and the old text not at all, which tells a changed
  // row from an added one.
  EXPECT_EQ(rows("CODEDATA", "Description = 'Bungalow' and TypeID = 'STYLE'"), 1);
  EXPECT_EQ(rows("CODEDATA", "Description = 'Bungalo'"), 0);
  EXPECT_EQ(rows("CODEDATA", "Code = 9802"), 0);
}

// Keys as the keyboard sends them: to the widget that has the focus, with what each posts handled
// before the next.
void pressKey(Qt::Key key) {
  // The focus widget is asked for on each key, because F2, Tab and Return move the focus between
  // the grid and its cell editors.
  QTest::keyClick(QApplication::focusWidget(), key);
  QCoreApplication::processEvents();
}
// Handles Latin-1 text only: toLatin1 gives 0 for a character outside that set, and the wrong key
// would be sent. Characters go one at a time, so an editor opened by the first one receives the
// rest.
void typeKeys(const QString &text) {
  for (const QChar c : text) {
    QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    QCoreApplication::processEvents();
  }
}

// As a user types in the Contact Status editor: F2 on "D / Other", more description, Enter; then
// Insert, "XT", Tab, "Extra status", Enter. The new row is saved with its own key ("XT") and the
// key of "D", which a contact carries, stays. Typing over that key is refused, and so is a new row
// without a key.
TEST_F(MaintOtherTest, TypingInTheGridAddsARowAndNeverChangesAKeyInUse) {
  // This contact is what puts "D" in use. Without it the refusal further down would have no reason
  // to come.
  addRow("CONTACT", {{"Code", 501}, {"Surname", "Keeps her status"}, {"Status", "D"}});
  ScriptedDialogs dialogs;
  run(&TMaintOther::MaintainContactStatuses, [&](TMaintOther *f) {
    QTableView *g = grid(f);
    DatasetModel *m = f->model();
    f->activateWindow();
    // Until the window is active, focusWidget can be null or belong to another window, and the
    // typed keys would miss the grid.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    g->setFocus();
    const int d = rowOf(f, "Other");
    ASSERT_GE(d, 0);
    // F2 opens the editor of the current cell, so both row and column have to be set first.
    g->setCurrentIndex(m->index(d, m->columnOfField("Description")));
    pressKey(Qt::Key_F2);
    ASSERT_NE(QApplication::focusWidget(), g) << "F2 opened no editor";
    // A cell editor opens with its text selected, and typing would replace it. End drops the
    // selection, so "Other" grows to "Other contacts".
    pressKey(Qt::Key_End);
    typeKeys(" contacts");
    pressKey(Qt::Key_Return);

    pressKey(Qt::Key_Insert);
    // Reaching Insert also means that the change to "D" did not hold up the new row. The counts
    // after the form has closed check that it was saved.
    ASSERT_EQ(f->CodeData().state(), db::DatasetState::Insert);
    // No cell is chosen here: Insert must leave the new row ready for typing in its first column,
    // Short, and Tab must lead on to Description.
    typeKeys("XT");
    pressKey(Qt::Key_Tab);
    typeKeys("Extra status");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(f->CodeData().field("Short").asString(), "XT");

    // Typing over the key of "D" is refused when the row is left, and the row goes back.
    const int other = rowOf(f, "Other contacts");
    ASSERT_GE(other, 0);
    // The cell is now the key itself. F2, End and "X" turn "D" into "DX", which the contact's
    // status would no longer match.
    g->setCurrentIndex(m->index(other, m->columnOfField("Short")));
    pressKey(Qt::Key_F2);
    pressKey(Qt::Key_End);
    typeKeys("X");
    pressKey(Qt::Key_Return);
    // A direct post throws the refusal, where the same kind of refusal on closing the form comes
    // as a message box. The try block lets the test read the text.
    try {
      f->CodeData().post();
      ADD_FAILURE() << "the key in use was changed";
    } catch (const db::DbError &e) {
      EXPECT_TRUE(e.message().contains("The short code \"D\" is used by 1 contacts")) << e.what();
    }
    // A refused post must not drop the edit. The row is still open with "DX" in it, and Escape
    // then brings back "D".
    EXPECT_EQ(f->CodeData().state(), db::DatasetState::Edit);
    pressKey(Qt::Key_Escape);

    // A new row without a key is not saved.
    pressKey(Qt::Key_Insert);
    // Only the description is filled in, so the missing key is the one reason left for a refusal.
    setCell(f, f->model()->currentRow(), "Description", "No key");
    try {
      f->CodeData().post();
      ADD_FAILURE() << "a row without a key was saved";
    } catch (const db::DbError &e) {
      EXPECT_EQ(e.message(), "The Short code cannot be blank");
    }
    pressKey(Qt::Key_Escape);
    close(f);
  });
  // The description shows that the first edit was saved, and the key that the later one was not.
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'BSTATUS' AND Short = 'D' AND Description = 'Other contacts'"), 1);
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'BSTATUS' AND Short = 'XT' AND Description = 'Extra status'"), 1);
  // A missing key could be stored as blank text or as NULL, so both are looked for.
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'BSTATUS' AND (Short = '' OR Short IS NULL)"), 0);
  // Looks for a leftover such as "DX": any other status code that starts with D would be counted
  // here.
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'BSTATUS' AND Short <> 'D' AND Short LIKE 'D%'"), 0);
  EXPECT_EQ(rows("CONTACT", "Code = 501 AND Status = 'D'"), 1);
}

TEST_F(MaintOtherTest, ABlankDescriptionIsRefusedAndTheRowStaysInEdit) {
  const int before = rows("CODEDATA");
  ScriptedDialogs dialogs;
  // Closing reports the refusal in an error box, so the box is scripted before the form opens.
  dialogs.expect("message", "The Description Cannot be blank").type(MsgType::Error);
  run(&TMaintOther::MaintainListingStatuses, [](TMaintOther *f) {
    QTest::keyClick(grid(f), Qt::Key_Insert);
    setCell(f, f->model()->currentRow(), "Short", "QQ");
    // Three spaces, not an empty cell: text made of blanks alone has to count as blank.
    setCell(f, f->model()->currentRow(), "Description", "   ");
    close(f);  // the post is refused: the form stays with the row in edit
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->CodeData().state(), db::DatasetState::Insert);
    EXPECT_EQ(f->CodeData().field("Short").asString(), "QQ");
    // The refused close changed nothing, so posting the same row again must fail again. Called
    // directly, it throws and shows no box.
    EXPECT_THROW(f->CodeData().post(), db::DbError);
    // Escape gives the row up. The second close then finds nothing to post and goes through.
    QTest::keyClick(grid(f), Qt::Key_Escape);
    EXPECT_EQ(f->CodeData().state(), db::DatasetState::Browse);
    close(f);
    EXPECT_FALSE(f->isVisible());
  });
  // The same count as before shows that neither the refused posts nor the final close stored the
  // row.
  EXPECT_EQ(rows("CODEDATA"), before);
}

// Home styles and buyer locations are stored by their description in 20-character record fields
// (CONTACT.Style and Location, LISTINGS.Style): a wider one was stored cut, so the records chosen
// with it matched no entry of the list. Their editor holds them to that width; lists stored by
// short code keep CODEDATA's 30.
struct WideDescription {
  // The flag says whether the 26-character description must be refused. It decides both the dialog
  // that is expected and the text that ends up stored.
  const char *name;
  void (TMaintOther::*entry)();
  bool refused;
};
void PrintTo(const WideDescription &c, std::ostream *os) { *os << c.name; }

class WideDescriptions : public MaintOtherTest, public ::testing::WithParamInterface<WideDescription> {};

TEST_P(WideDescriptions, AreRefusedWhereTheRecordsWouldCutThem) {
  const WideDescription &c = GetParam();
  const QString wide = QStringLiteral("Californian Bungalow Villa");  // 26 characters
  // "Californian Bungalow" is exactly 20 characters, the widest text allowed, so a limit that
  // stopped at 19 would fail here.
  const QString fits = wide.left(20);
  const int before = rows("CODEDATA");
  ScriptedDialogs dialogs;
  // The message is scripted only where it is due, since a list that accepts the text closes
  // without asking.
  if (c.refused)
    dialogs.expect("message", "The Description Cannot be longer than 20 characters").type(MsgType::Error);
  run(c.entry, [&](TMaintOther *f) {
    QTest::keyClick(grid(f), Qt::Key_Insert);
    setCell(f, f->model()->currentRow(), "Description", wide);
    close(f);
    if (c.refused) {
      // The row stays in edit with what was typed, for the user to shorten.
      EXPECT_TRUE(f->isVisible());
      EXPECT_EQ(f->CodeData().state(), db::DatasetState::Insert);
      EXPECT_EQ(f->CodeData().field("Description").asString(), wide);
      // Replaces the text in the same pending row, so the second close posts that row and no
      // further one is inserted.
      setCell(f, f->model()->currentRow(), "Description", fits);
      close(f);
    }
    EXPECT_FALSE(f->isVisible());
  });
  dialogs.verify();
  // One row more in either case: the refused text leaves nothing behind, and its shortened form is
  // saved once.
  EXPECT_EQ(rows("CODEDATA"), before + 1);
  db::Table t("CODEDATA");
  t.open();
  EXPECT_TRUE(t.locate("Description", c.refused ? fits : wide));
}

// Buyer requirements are the contrast: 26 characters are too many for 20 but fit in 30, so the
// same text is stored whole.
INSTANTIATE_TEST_SUITE_P(
    Lists, WideDescriptions,
    ::testing::Values(WideDescription{"HomeStyles", &TMaintOther::MaintainHomeStyles, true},
                      WideDescription{"BuyerLocations", &TMaintOther::MaintainBuyerLocations, true},
                      WideDescription{"BuyerRequirements", &TMaintOther::MaintainBuyerRequirements, false}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Short codes that records carry, whichever editor types over them

struct CarriedCode {
  // Each case pairs one row of a code list with one record that carries a value. Table and field
  // say where the value sits, and the expected message names contacts or listings to match.
  const char *name;
  const char *typeId;
  const char *shortCode;  // the row's code, typed over with "ZZZZ"
  const char *table;
  const char *field;
  const char *carried;  // the carrier's value
  const char *refusal;  // the start of the refusal; empty when the change goes through
};
void PrintTo(const CarriedCode &c, std::ostream *os) { *os << c.name; }

class CarriedCodes : public kivo::test::ShellTest, public ::testing::WithParamInterface<CarriedCode> {};

TEST_P(CarriedCodes, AreNotTypedOverInTheCodeTableEditor) {
  const CarriedCode &c = GetParam();
  // The office's own buyer requirement: the shipped list has none.
  if (QLatin1String(c.typeId) == QLatin1String("LOOKFOR"))
    addCode(9801, "LOOKFOR", "FH", "Fenced section", 0);
  // The carrier is the only record the test adds, and the expected refusals count exactly one.
  // Contacts and listings need different companion columns, hence the two forms.
  if (QLatin1String(c.table) == QLatin1String("CONTACT"))
    addRow("CONTACT", {{"Code", 601}, {"Surname", "Carrier"}, {c.field, c.carried}});
  else
    addRow("LISTINGS", {{"Code", 601}, {"Ref", "A00601"}, {c.field, c.carried}});
  db::Table codes("CODEDATA");
  // The editor's own check is hung on a plain table, so the rule is tested without a window. It
  // has to be attached before post is called, or the change would go through unchecked.
  codes.beforePost = &TMaintOther::CodeDataBeforePost;
  codes.open();
  // The search is by short code alone and does not look at the list type, so a new case needs a
  // code that no other list uses.
  ASSERT_TRUE(codes.locate("Short", c.shortCode));
  // The key is kept because the short code may change, and the row could then no longer be found
  // by it.
  const int code = codes.field("Code").asInteger();
  codes.edit();
  codes.field("Short").setAsString("ZZZZ");
  if (QString(c.refusal).isEmpty()) {
    EXPECT_TRUE(codes.post());
    EXPECT_EQ(rows("CODEDATA", QStringLiteral("Code = %1 and Short = 'ZZZZ'").arg(code)), 1);
    return;
  }
  try {
    codes.post();
    ADD_FAILURE() << "a code records carry was typed over";
  } catch (const db::DbError &e) {
    // Only the start is compared, so the wording after the count is free to change.
    EXPECT_TRUE(e.message().startsWith(QLatin1String(c.refusal))) << qPrintable(e.message());
  }
  // The refused edit is still pending, so it is dropped before the stored row is counted.
  codes.cancel();
  EXPECT_EQ(rows("CODEDATA", QStringLiteral("Code = %1 and Short = '%2'").arg(code).arg(QLatin1String(c.shortCode))),
            1);
}

// Carried values are lists. "VEAP, vend" holds VEND despite the space and the lower case, so the
// change is refused. "VEWX,VEAP" contains the letters VEW but no such entry, so that code may
// change. The last case changes W while the only added listing has status A.
INSTANTIATE_TEST_SUITE_P(
    Lists, CarriedCodes,
    ::testing::Values(CarriedCode{"LabelAmongAContactsLabels", "CONTTYPE", "VEND", "CONTACT", "TypeID", "VEAP, vend",
                                  "The short code \"VEND\" is used by 1 contacts"},
                      CarriedCode{"LabelOnlyInsideALongerCode", "CONTTYPE", "VEW", "CONTACT", "TypeID", "VEWX,VEAP",
                                  ""},
                      CarriedCode{"BuyerRequirementOfAContact", "LOOKFOR", "FH", "CONTACT", "LookingFor", "SEA,FH",
                                  "The short code \"FH\" is used by 1 contacts"},
                      CarriedCode{"BuyerRequirementOfAListing", "LOOKFOR", "FH", "LISTINGS", "BuyerReq", "fh",
                                  "The short code \"FH\" is used by 1 listings"},
                      CarriedCode{"ContactStatus", "BSTATUS", "SP", "CONTACT", "Status", "SP",
                                  "The short code \"SP\" is used by 1 contacts"},
                      CarriedCode{"ListingStatusNobodyHas", "LSTAT", "W", "LISTINGS", "Status", "A", ""}),
    [](const ::testing::TestParamInfo<CarriedCode> &param) { return std::string(param.param.name); });

}  // namespace
