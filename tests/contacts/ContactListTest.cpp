// The Contact Database offscreen, driven by its widgets' names: the first showing, criteria
// buttons through their choosers, group buttons, surname tabs, the clear, the highlight splits and
// "Select By Number", the count, refetching another workstation's contact, and its entry points.
#include "data/DataFixture.h"

#include "common/KivoINIFile.h"
#include "contacts/ContactEntry.h"
#include "contacts/ContactList.h"
#include "contacts/ContactsInstall.h"
#include "contacts/SelBuyReq.h"
#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactEntryDS.h"
#include "data/listings/ListEnqDS.h"
#include "db/BDESupport.h"
#include "services/ContactScreens.h"
#include "ui/DBPic.h"
#include "ui/GridColumns.h"
#include "ui/MaintainGridColumns.h"
#include "ui/SelLArea.h"

#include "TempSettings.h"
#include "WhenShown.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace kivo;

namespace ContactListTest {

// Looks a widget up by object name and by class, so a widget of that name but of another class
// counts as not found. The failure recorded is not fatal and the null pointer is still returned: a
// caller that dereferences it at once crashes just after the name is reported.
template <class T = QWidget>
T *child(QWidget *form, const char *name) {
  T *w = form->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Reads the checked state of a tool button, which is how the screen shows that a criterion is in
// force.
bool down(QWidget *form, const char *name) { return child<QToolButton>(form, name)->isChecked(); }

// Shared fixture: open() shows the form with a scripted code chooser, the static helpers read back
// what the form lists, counts and highlights, and TearDown frees the forms and data modules, which
// outlive a test body because they are reached through free functions rather than owned by the
// test.
class ContactListScreen : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before going on.
    if (HasFatalFailure())
      return;
    fixedPermission(QStringLiteral("KH"));
  }
  // GoogleTest runs this even when SetUp failed, so the free functions may be called with nothing
  // created. Contact entry goes first because it can still be following the list's query; each
  // form goes before its data module, and the base fixture comes last.
  void TearDown() override {
    FreeContactEntry();
    FreeContactEntryDataModule();
    FreeContactList();
    FreeContactListDS();
    FreeListingEnquiryDataModule();
    ShellTest::TearDown();
  }

  // Writes the row straight to the table and tells no form about it. A list already on screen
  // therefore keeps its old rows until something makes it read again, which the refetching tests
  // rely on. The default salesperson is the one SetUp gives to fixedPermission.
  static void addContact(int code, const QString &surname, const QString &status, const QString &sper = "KH",
                         const QString &typeId = QString()) {
    addRow(QStringLiteral("CONTACT"),
           {{"Code", code}, {"Surname", surname}, {"Status", status}, {"Sper", sper}, {"TypeID", typeId}});
  }

  // The form as the main menu opens it, with choosers that say when they are asked.
  TContactList &open() {
    // The chooser is replaced before show(), since the first showing already builds a selection.
    // The lambda holds the fixture and reads chosenCodes at the moment of the click, so a test can
    // change the answer between clicks.
    TContactList *f = CreateContactList();
    f->Choosers.SelectBuyerReq = [this](const QString &typeId, QStringList &codes, const QString &) {
      asked << typeId;
      // No value stands for Cancel. A value holding an empty list is OK with nothing chosen, which
      // lifts the criterion instead of leaving it alone.
      if (!chosenCodes)
        return false;
      codes = *chosenCodes;
      return true;
    };
    f->show();
    return *f;
  }

  // Gives the listed codes in list order by walking the form's own query to its end. That moves
  // the current record, so a test that cares about the current contact must read it before calling
  // this, or locate it again afterwards. A query that is not open gives an empty list, not a
  // failure.
  static QList<int> listCodes(TContactList &f) {
    db::Query &list = f.Module().bdecdsContacts;
    QList<int> out;
    if (!list.isActive())
      return out;
    for (list.first(); !list.eof(); list.next())
      out << list.field(QStringLiteral("Code")).asInteger();
    return out;
  }
  static QString count(TContactList &f) { return child<QLabel>(&f, "lSelCount")->text(); }
  // Counts the rows selected in the view itself. The form keeps its highlight separately as
  // contact codes, so tests compare the two to see that they stay in step.
  static int viewHighlighted(TContactList &f) {
    return int(child<QTableView>(&f, "ContTable")->selectionModel()->selectedRows().size());
  }

  // Grid layouts go to the user's data folder: a private one.
  test::TempSettings settings;
  // The type passed at each opening of the stubbed chooser, in order, cancelled openings included.
  QStringList asked;
  // The stub's next answer: no value cancels, an empty list is OK with no codes.
  std::optional<QStringList> chosenCodes;
};

// Dunn drops out by status S and Evans by salesperson JB, which leaves the A, C and P contacts of
// KH. The status button is down although nobody clicked it, because the usual statuses are a
// criterion like one chosen by hand.
TEST_F(ContactListScreen, FirstShowingSelectsTheSalespersonsUsualBuyers) {
  addContact(1, "Adams", "A");
  addContact(2, "Baker", "C");
  addContact(3, "Clark", "P");
  addContact(4, "Dunn", "S");
  addContact(5, "Evans", "A", "JB");
  TContactList &f = open();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Contact Database"));
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2, 3}));
  EXPECT_TRUE(down(&f, "StatusSB"));
  EXPECT_FALSE(down(&f, "SelPrices"));
  EXPECT_EQ(count(f), QStringLiteral("Sel: 0/3"));
  EXPECT_EQ(f.Selection().BuiltForSper, QStringLiteral("KH"));
  EXPECT_EQ(child<QLabel>(&f, "lSper")->text(), QStringLiteral("KH"));
}

TEST_F(ContactListScreen, GridShowsTheDeliveredColumnsOrTheSavedLayout) {
  addContact(1, "Adams", "A");
  {
    // The reference is kept to this block because the form behind it is destroyed just after.
    TContactList &f = open();
    QAbstractItemModel *model = child<QTableView>(&f, "ContTable")->model();
    ASSERT_EQ(model->columnCount(), 10);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Surname"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("E"));
    EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("LookForDescPlus"));
  }
  // The form must go before the layout is written: open() then builds a new one, which meets the
  // saved file instead of the ten delivered columns.
  FreeContactList();
  ASSERT_TRUE(GridColumns({{QStringLiteral("FullName"), 120, QStringLiteral("Name"), {}},
                           {QStringLiteral("EmailFlag"), 20, QStringLiteral("@"), {}}})
                  .writeFile(GridLayoutFile(QLatin1String(gridContactList))));
  TContactList &f = open();
  QAbstractItemModel *model = child<QTableView>(&f, "ContTable")->model();
  ASSERT_EQ(model->columnCount(), 2);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
  // The saved layout's first column is FullName, which for a contact with a surname and nothing
  // else reads as the surname.
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Adams"));
}

// The permission is changed before open() because the first showing builds its selection from it.
// JB's contact is then listed beside KH's, and the label reads Office instead of the code O.
TEST_F(ContactListScreen, ActingAsOfficeEverySalespersonsContacts) {
  addContact(1, "Adams", "A");
  addContact(5, "Evans", "A", "JB");
  UserPermission()->ActingAsOffice = true;
  UserPermission()->SperCode = QStringLiteral("O");
  TContactList &f = open();
  EXPECT_EQ(listCodes(f), (QList<int>{1, 5}));
  EXPECT_EQ(child<QLabel>(&f, "lSper")->text(), QStringLiteral("Office"));
}

// With no contacts the query has no rows, and both halves of the count must still be written as
// zero.
TEST_F(ContactListScreen, EmptyListCountsNothing) {
  TContactList &f = open();
  EXPECT_EQ(count(f), QStringLiteral("Sel: 0/0"));
}

TEST_F(ContactListScreen, ButtonsDownAsTheStateSaysAndClearKeepsLabels) {
  addContact(1, "Adams", "A", "KH", "BUY");
  addContact(2, "Baker", "S", "KH", "VEN");
  TContactList &f = open();
  // The state is written directly, without the choosers, so UpdateButtons is tested alone: it must
  // derive each button from the state. StatusSB needs no line here, as the first showing has
  // already set the usual statuses.
  TContactSelection &s = f.Selection();
  s.PriceRange = {1, 1, 2, 1};
  s.LookingForCodes = QStringList{QStringLiteral("FB")};
  s.BedroomRange = {2, 1, 3, 1};
  s.LocationCodes = QStringList{QStringLiteral("Beach")};
  s.ActivityCriteria.Use = QStringLiteral("Y");
  // The fax mode is what holds SelExtra down. The labels do not count towards it: they survive the
  // clear below, and SelExtra comes up all the same.
  s.FaxMode = 1;
  s.LabelCodes = QStringList{QStringLiteral("BUY")};
  f.UpdateButtons();
  for (const char *name : {"StatusSB", "SelPrices", "BuyReqSB", "SelBedrooms", "SelLocation", "SelActSB", "SelExtra"})
    EXPECT_TRUE(down(&f, name)) << name;

  child<QToolButton>(&f, "sbClearConstraints")->click();
  for (const char *name : {"StatusSB", "SelPrices", "BuyReqSB", "SelBedrooms", "SelLocation", "SelActSB", "SelExtra"})
    EXPECT_FALSE(down(&f, name)) << name;
  EXPECT_EQ(s.LabelCodes, QStringList{QStringLiteral("BUY")});
  EXPECT_TRUE(s.StatusCodes.isEmpty()) << "the usual statuses are not put back";
  EXPECT_EQ(s.SurnameStart, QStringLiteral("All"));
  // Baker's status S would now pass, since the clear removed the statuses, so it is the BUY label
  // that keeps him out.
  EXPECT_EQ(listCodes(f), QList<int>{1}) << "only the label restricts";
}

// Takes one button through the chooser's three outcomes: OK with a code, Cancel, and OK with no
// codes.
TEST_F(ContactListScreen, StatusChooserOkRebuildsCancelLeavesAlone) {
  addContact(1, "Adams", "A");
  addContact(2, "Baker", "C");
  TContactList &f = open();
  chosenCodes = QStringList{QStringLiteral("C")};
  child<QToolButton>(&f, "StatusSB")->click();
  EXPECT_EQ(asked, QStringList{QStringLiteral("BSTATUS")});
  EXPECT_EQ(listCodes(f), QList<int>{2});
  EXPECT_TRUE(down(&f, "StatusSB"));

  chosenCodes.reset();
  // A checkable button flips itself on a click, before the form has asked anything. After a Cancel
  // the form must set it again from the state, or it would stand up while status C is still in
  // force.
  child<QToolButton>(&f, "StatusSB")->click();
  EXPECT_EQ(f.Selection().StatusCodes, QStringList{QStringLiteral("C")});
  EXPECT_TRUE(down(&f, "StatusSB")) << "shown as the state is, whatever the click did";

  // OK with an empty list removes the status criterion, so both contacts return and the button
  // comes up.
  chosenCodes = QStringList{};
  child<QToolButton>(&f, "StatusSB")->click();
  EXPECT_FALSE(down(&f, "StatusSB"));
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));
}

TEST_F(ContactListScreen, StatusButtonOpensTheStatusChooserWithTheListingsHint) {
  addContact(1, "Adams", "A");
  addContact(2, "Baker", "S");
  TContactList &f = open();
  // Puts the real dialogs back in place of the fixture's stub, as this test is about which dialog
  // opens and what it is given.
  f.Choosers = DefaultContactListChoosers();
  QString caption;
  // Armed before the click, because the click does not return until the dialog closes. The caption
  // is copied out while the dialog exists and checked afterwards.
  test::whenShown<TSelectBuyerReq>([&](TSelectBuyerReq *d) {
    caption = d->windowTitle();
    d->findChild<QToolButton *>("ExAllBtn")->click();
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  child<QToolButton>(&f, "StatusSB")->click();
  EXPECT_EQ(caption, QStringLiteral("Select Buyer / Contact Status"));
  // Pressing ExAllBtn and then OK leaves no status codes, which means no restriction: Baker's S is
  // listed too.
  EXPECT_TRUE(f.Selection().StatusCodes.isEmpty());
  EXPECT_FALSE(down(&f, "StatusSB"));
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));

  // The hint belongs to the selection state and has to reach the dialog's ListBReq label.
  // Rejecting the dialog leaves the buyer requirement button up.
  f.Selection().BuyerReqHint = QStringLiteral("FH,U");
  QString hint;
  test::whenShown<TSelectBuyerReq>([&](TSelectBuyerReq *d) {
    hint = d->findChild<QLabel *>("ListBReq")->text();
    d->reject();
  });
  child<QToolButton>(&f, "BuyReqSB")->click();
  EXPECT_TRUE(hint.contains(QLatin1String("FH"))) << hint.toStdString();
  EXPECT_FALSE(down(&f, "BuyReqSB"));
}

// Unlike the status chooser, this one runs the selection again whatever it returns. Baker, added
// after the first showing, serves as the proof: he can appear only if the list was read again.
TEST_F(ContactListScreen, ActivityChooserRebuildsEvenWhenCancelled) {
  addContact(1, "Adams", "A");
  TContactList &f = open();
  int calls = 0;
  f.Choosers.ActivitySelect = [&](TActivityCriteria &, const QString &kind) {
    EXPECT_EQ(kind, QStringLiteral("B"));
    ++calls;
    return false;
  };
  addContact(2, "Baker", "A");
  // The statement is the same as before, and running the same statement keeps the rows already
  // fetched. The flag makes the rerun visible.
  f.Selection().ForceReopen = true;
  child<QToolButton>(&f, "SelActSB")->click();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));
  EXPECT_FALSE(down(&f, "SelActSB"));
}

// A group button with a plain label code works as a toggle on that label, with no chooser in
// between.
TEST_F(ContactListScreen, SameGroupButtonTwiceSelectsThenClearsTheLabel) {
  addContact(1, "Adams", "A", "KH", "BUY");
  addContact(2, "Baker", "A", "KH", "VEN");
  TContactList &f = open();
  // Two codes fill the first two buttons and the rest are hidden. SelSB3 is the first beyond them.
  f.LoadGroupButtons({QStringLiteral("BUY"), QStringLiteral("VEN")});
  auto *first = child<QToolButton>(&f, "SelSB1");
  EXPECT_FALSE(first->isHidden());
  EXPECT_TRUE(child<QToolButton>(&f, "SelSB3")->isHidden());

  first->click();
  EXPECT_EQ(f.Selection().LabelCodes, QStringList{QStringLiteral("BUY")});
  EXPECT_TRUE(first->isChecked());
  EXPECT_EQ(listCodes(f), QList<int>{1});

  // The second click finds its own label already chosen and empties the label list, so both
  // contacts come back.
  first->click();
  EXPECT_TRUE(f.Selection().LabelCodes.isEmpty());
  EXPECT_FALSE(first->isChecked());
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));
}

// A code starting with "Group:" is not taken as a label. The button passes the whole code to the
// group chooser, and the labels that come back restrict the list.
TEST_F(ContactListScreen, GroupCodeOpensTheGroupChooser) {
  addContact(1, "Adams", "A", "KH", "BUY");
  addContact(2, "Baker", "A", "KH", "VEN");
  TContactList &f = open();
  QString askedFor;
  f.Choosers.GroupSelect = [&](const QString &code, QStringList &labels) {
    askedFor = code;
    labels = QStringList{QStringLiteral("VEN")};
    return true;
  };
  f.LoadGroupButtons({QStringLiteral("Group:Sellers")});
  child<QToolButton>(&f, "SelSB1")->click();
  EXPECT_EQ(askedFor, QStringLiteral("Group:Sellers"));
  EXPECT_TRUE(down(&f, "SelSB1"));
  EXPECT_EQ(listCodes(f), QList<int>{2});
}

TEST_F(ContactListScreen, GroupButtonsComeFromTheContactLabelsAtCreation) {
  // Two groups: "BUY" alone, and a group of two labels that the button selects whole.
  db::ExecQuery(QStringLiteral("delete from CODEDATA where TypeID = 'CONTTYPE'"), QStringLiteral("KIVO"));
  // The group number decides the buttons: one button for each GroupID, not one for each label.
  // Three labels in groups 1 and 2 therefore give two buttons and leave SelSB3 hidden. The rows
  // must be in place before open(), since the buttons are filled at creation.
  addRow(QStringLiteral("CODEDATA"),
         {{"Code", 9801}, {"TypeID", "CONTTYPE"}, {"Short", "BUY"}, {"Description", "Buyers"}, {"GroupID", 1}});
  addRow(QStringLiteral("CODEDATA"),
         {{"Code", 9802}, {"TypeID", "CONTTYPE"}, {"Short", "INV"}, {"Description", "Investors"}, {"GroupID", 2}});
  addRow(QStringLiteral("CODEDATA"),
         {{"Code", 9803}, {"TypeID", "CONTTYPE"}, {"Short", "LAND"}, {"Description", "Landlords"}, {"GroupID", 2}});
  addContact(1, "Adams", "A", "KH", "BUY");
  addContact(2, "Baker", "A", "KH", "INV");
  TContactList &f = open();
  auto *first = child<QToolButton>(&f, "SelSB1");
  EXPECT_FALSE(first->isHidden());
  EXPECT_EQ(first->text(), QStringLiteral("Buyers"));  // no picture: the label's name
  EXPECT_EQ(first->toolTip(), QStringLiteral("Buyers"));
  EXPECT_FALSE(child<QToolButton>(&f, "SelSB2")->isHidden());
  EXPECT_TRUE(child<QToolButton>(&f, "SelSB3")->isHidden());
  // A group of one label needs no question: the click selects BUY directly.
  first->click();
  EXPECT_EQ(listCodes(f), QList<int>{1});
  QString askedFor;
  f.Choosers.GroupSelect = [&](const QString &code, QStringList &labels) {
    askedFor = code;
    labels = QStringList{QStringLiteral("INV")};
    return true;
  };
  child<QToolButton>(&f, "SelSB2")->click();
  // With two labels in the group the button carries the group's number instead, so GroupID 2
  // arrives as "Group:2". The chooser answers INV, and that answer is what selects Baker.
  EXPECT_EQ(askedFor, QStringLiteral("Group:2"));
  EXPECT_EQ(listCodes(f), QList<int>{2});
}

TEST_F(ContactListScreen, ToolKitModifiesTheColumns) {
  addContact(1, "Adams", "A");
  TContactList &f = open();
  QAction *modify = f.findChild<QAction *>(QStringLiteral("aModifyColumns"));
  ASSERT_NE(modify, nullptr);
  // Set from inside the dialog handler, so it proves that the column dialog really opened. The
  // dialog is rejected, which keeps the test to the opening alone.
  bool shown = false;
  test::whenShown<TfMaintainGridColumns>([&](TfMaintainGridColumns *d) {
    shown = true;
    d->reject();
  });
  modify->trigger();
  EXPECT_TRUE(shown);
}

// The panel turns the listing's category code RH into its description from CODEDATA, and the
// picture box shows the listing's reference.
TEST_F(ContactListScreen, ListingPanelShowsTheCategoryAndThePhotoOfTheListing) {
  addRow(
      QStringLiteral("CODEDATA"),
      {{"Code", 9811}, {"TypeID", "CATEGORY"}, {"Short", "RH"}, {"Description", "Residential House"}, {"GroupID", 1}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 70}, {"Ref", "A070"}, {"Category", "RH"}, {"CurrPrice", 650000}});
  addContact(1, "Adams", "A");
  TContactList &f = open();
  // The listing is located in Listing Enquiry first, and SetUseProperty then turns the panel on
  // for it.
  LocateEnquiryListing(70);
  f.SetUseProperty(true);
  EXPECT_TRUE(child<QLabel>(&f, "lListingDetails")->text().contains(QLatin1String("Residential House")))
      << child<QLabel>(&f, "lListingDetails")->text().toStdString();
  auto *pic = child<kivo::TDBPic>(&f, "ListingPic");
  EXPECT_EQ(pic->text(), QStringLiteral("A070"));
  EXPECT_EQ(pic->PicDir(), kivoIni().GetPicturesDir());
}

TEST_F(ContactListScreen, SurnameTabM) {
  addContact(1, "Adams", "A");
  addContact(2, "Moore", "A");
  addContact(3, "miller", "A");
  TContactList &f = open();
  // M is the thirteenth letter, so index 13 means that one tab stands before the letters. The
  // match on the first letter is case sensitive here: "miller" is not listed.
  child<QTabBar>(&f, "tcNameStart")->setCurrentIndex(13);
  EXPECT_EQ(f.Selection().SurnameStart, QStringLiteral("M"));
  EXPECT_EQ(child<QLabel>(&f, "lNameStart")->text(), QStringLiteral("M"));
  EXPECT_EQ(listCodes(f), QList<int>{2});
}

// ---- The highlight

class ContactListRows : public ContactListScreen {
protected:
  // n contacts C01.. in surname order, code = row + 1.
  TContactList &withRows(int n) {
    // The number is padded to two digits so that surname order equals code order: C02 comes before
    // C10, which unpadded names would reverse. This holds up to 99 rows.
    for (int i = 1; i <= n; ++i)
      addContact(i, QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("A"));
    return open();
  }
  // Turns codes into zero-based rows. It is valid only in the surname order of withRows: code 4 is
  // row 3 there, but perhaps not under another sort.
  static QList<int> rows(const QList<int> &codes) {
    QList<int> out;
    for (int c : codes)
      out << c - 1;
    return out;
  }
  // Both ends are included, so range(3, 5) gives 3, 4 and 5, and a range from 7 to 7 gives one
  // row.
  static QList<int> range(int from, int to) {
    QList<int> out;
    for (int r = from; r <= to; ++r)
      out << r;
    return out;
  }
};

// One list length and the rows each split entry must highlight.
struct SplitCase {
  const char *name;
  int rows;
  // In the order of the menu's entries, as zero-based rows with both ends included. Empty where
  // the entries are disabled, in which case the test does not index it.
  QList<QPair<int, int>> parts;  // first half, second half, four quarters
};
// GoogleTest finds this by the argument's namespace and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

// The parameter interface is added on its own because the fixture already derives from the
// GoogleTest base class.
class ContactListSplits : public ContactListRows, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ContactListSplits, SplitEntriesHighlightTheirRows) {
  const SplitCase &c = GetParam();
  TContactList &f = withRows(c.rows);
  auto *menu = child<QMenu>(&f, "pmSelectAll");
  // Emits the menu's signal without popping the menu up. The entries' enabled state is worked out
  // in answer to it, and a real popup would need the user to close it.
  QMetaObject::invokeMethod(menu, "aboutToShow");
  const QList<QAction *> actions = menu->actions();
  // Six splits and one further entry, which the loop leaves out.
  ASSERT_EQ(actions.size(), 7);
  for (int i = 0; i < 6; ++i) {
    // The limit lies between the Seven and Eight cases: seven rows disable the six splits, eight
    // enable them.
    EXPECT_EQ(actions[i]->isEnabled(), c.rows > 7) << i;
    if (c.rows <= 7)
      continue;
    actions[i]->trigger();
    // The comparison is exact, so each entry must replace the previous entry's highlight and not
    // add to it.
    EXPECT_EQ(rows(f.HighlightedCodes()), range(c.parts[i].first, c.parts[i].second))
        << actions[i]->text().toStdString();
    EXPECT_EQ(viewHighlighted(f), int(f.HighlightedCodes().size()));
    EXPECT_EQ(count(f), QStringLiteral("Sel: %1/%2").arg(f.HighlightedCodes().size()).arg(c.rows));
  }
}

// Gives each case a readable suffix in the test's name. GoogleTest accepts letters, digits and
// underscores there, and the names must differ.
const auto splitName = [](const auto &row) { return std::string(row.param.name); };

// The two quarters of a half cover it exactly, without gap or overlap, but the parts are not
// equal. Ten rows split into 6 and 4, and the quarters then hold 3, 3, 1 and 3 rows: the second
// half, 6 to 9, divides into row 6 and rows 7 to 9.
INSTANTIATE_TEST_SUITE_P(Rows, ContactListSplits,
                         ::testing::Values(SplitCase{"Seven", 7, {}},
                                           SplitCase{"Eight", 8, {{0, 4}, {5, 7}, {0, 2}, {3, 4}, {5, 6}, {7, 7}}},
                                           SplitCase{"Nine", 9, {{0, 4}, {5, 8}, {0, 2}, {3, 4}, {5, 6}, {7, 8}}},
                                           SplitCase{"Ten", 10, {{0, 5}, {6, 9}, {0, 2}, {3, 5}, {6, 6}, {7, 9}}}),
                         splitName);

TEST_F(ContactListRows, SelectByNumberRefusesBaseZeroAndNonNumbersBeforeChanging) {
  TContactList &f = withRows(8);
  // A highlight to be kept: each refused or cancelled attempt below must leave rows 1 and 2 as
  // they are, so the old highlight may be dropped only after both answers are accepted.
  f.HighlightRows(1, 2);
  {
    test::ScriptedDialogs d;
    // Base zero is refused straight after its own prompt, before a remainder is asked for. A
    // remainder by zero has no meaning.
    d.expect(QStringLiteral("input"), QStringLiteral("Enter the Base Number (mod)")).answer(Ok, QStringLiteral("0"));
    d.expect(QStringLiteral("message"), QStringLiteral("1 or more")).type(MsgType::Error);
    EXPECT_FALSE(f.SelectByNumber());
  }
  EXPECT_EQ(rows(f.HighlightedCodes()), (QList<int>{1, 2}));
  {
    test::ScriptedDialogs d;
    d.expect(QStringLiteral("input"), QStringLiteral("Enter the Base Number (mod)")).answer(Ok, QStringLiteral("3"));
    d.expect(QStringLiteral("input"), QStringLiteral("Select the remainder")).answer(Ok, QStringLiteral("one"));
    d.expect(QStringLiteral("message"), QStringLiteral("'one' is not a valid integer value"));
    EXPECT_FALSE(f.SelectByNumber());
  }
  EXPECT_EQ(rows(f.HighlightedCodes()), (QList<int>{1, 2}));
  {
    test::ScriptedDialogs d;
    d.expect(QStringLiteral("input"), QStringLiteral("Enter the Base Number (mod)")).answer(Ok, QStringLiteral("3"));
    d.expect(QStringLiteral("input"), QStringLiteral("Select the remainder")).answer(Cancel);
    EXPECT_FALSE(f.SelectByNumber());
  }
  EXPECT_EQ(rows(f.HighlightedCodes()), (QList<int>{1, 2}));
  {
    // Record numbers start at 1 while rows start at 0. Of 1 to 8, the numbers leaving remainder 1
    // by 3 are 1, 4 and 7, hence rows 0, 3 and 6. Rows 1 and 2, highlighted before, are replaced.
    test::ScriptedDialogs d;
    d.expect(QStringLiteral("input"), QStringLiteral("Enter the Base Number (mod)")).answer(Ok, QStringLiteral("3"));
    d.expect(QStringLiteral("input"), QStringLiteral("Select the remainder")).answer(Ok, QStringLiteral("1"));
    EXPECT_TRUE(f.SelectByNumber());
  }
  // Record numbers 1, 4 and 7.
  EXPECT_EQ(rows(f.HighlightedCodes()), (QList<int>{0, 3, 6}));
  EXPECT_EQ(count(f), QStringLiteral("Sel: 3/8"));
}

TEST_F(ContactListRows, HighlightKeepsTheOrderRowsWereHighlighted) {
  TContactList &f = withRows(5);
  auto *view = child<QTableView>(&f, "ContTable");
  QItemSelectionModel *sel = view->selectionModel();
  // Rows 3, 1 and 4 are selected in that order, and the form must report codes 4, 2 and 5 in the
  // same order, not sorted by row.
  sel->select(view->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  sel->select(view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  sel->select(view->model()->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{4, 2, 5}));
  sel->select(view->model()->index(1, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{4, 5}));
  EXPECT_EQ(count(f), QStringLiteral("Sel: 2/5"));

  // Another order shows the same contacts highlighted on their new rows.
  auto *sort = child<QComboBox>(&f, "cbSortOrder");
  // Sorting moves contacts to other rows. The highlight survives because it is held by contact
  // code, and the view's selection is rebuilt from it.
  sort->setCurrentIndex(sort->findText(QStringLiteral("Entry Date")));
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{4, 5}));
  EXPECT_EQ(viewHighlighted(f), 2);

  // The count rises from 2 to 3 because the current contact is neither of the two highlighted.
  // Only the size is checked, so the test does not depend on which row is current after the sort.
  f.ToggleCurrentHighlight();
  EXPECT_EQ(f.HighlightedCodes().size(), 3);
}

TEST_F(ContactListRows, LettersTypedInTheGridHighlightNothingAndTheSpaceBarToggles) {
  TContactList &f = withRows(6);
  auto *view = child<QTableView>(&f, "ContTable");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::processEvents();  // the rows painted are the rows the grid holds
  // NoUpdate moves the current row to C03 without selecting it, so the highlight starts empty.
  view->selectionModel()->setCurrentIndex(view->model()->index(2, 0), QItemSelectionModel::NoUpdate);
  // An item view normally searches for typed text, and "C05" would match a row here. The grid must
  // ignore it: neither the view's current row nor the query's current record may move.
  QTest::keyClick(view, Qt::Key_C);
  QTest::keyClicks(view, QStringLiteral("05"));
  EXPECT_TRUE(f.HighlightedCodes().isEmpty());
  EXPECT_EQ(viewHighlighted(f), 0);
  EXPECT_EQ(count(f), QStringLiteral("Sel: 0/6"));
  EXPECT_EQ(view->currentIndex().row(), 2);
  EXPECT_EQ(f.Module().bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 3);
  // The space bar acts on the current row, so row 2 gives code 3.
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{3}));
  EXPECT_EQ(count(f), QStringLiteral("Sel: 1/6"));
}

TEST_F(ContactListRows, SelectAllHighlightsEveryRowAndReleasingClears) {
  TContactList &f = withRows(4);
  // The button is a toggle: pressing it highlights every row, and the second click releases it and
  // empties the highlight in both the form and the view.
  child<QToolButton>(&f, "SelAllSB")->click();
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(count(f), QStringLiteral("Sel: 4/4"));
  child<QToolButton>(&f, "SelAllSB")->click();
  EXPECT_TRUE(f.HighlightedCodes().isEmpty());
  EXPECT_EQ(viewHighlighted(f), 0);
}

// ---- Refetching

TEST_F(ContactListScreen, ForceReopenSeesAnotherWorkstationsNewContact) {
  addContact(1, "Adams", "A");
  TContactList &f = open();
  // Gives a second database name, so that the row below is posted through another connection than
  // the one the list reads with.
  test::configureSecondWorkstation(QStringLiteral("KIVO_OTHER"));
  {
    // The other workstation's table lives in this block, so it is closed again before the list is
    // asked to read.
    db::Table theirs(QStringLiteral("CONTACT"));
    theirs.setDatabaseName(QStringLiteral("KIVO_OTHER"));
    theirs.open();
    ASSERT_TRUE(theirs.append());
    theirs.field(QStringLiteral("Code")).setAsInteger(2);
    theirs.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Baker"));
    theirs.field(QStringLiteral("Status")).setAsString(QStringLiteral("A"));
    theirs.field(QStringLiteral("Sper")).setAsString(QStringLiteral("KH"));
    ASSERT_TRUE(theirs.post());
  }
  f.RunSelection();
  EXPECT_EQ(listCodes(f), QList<int>{1}) << "the same statement keeps the rows it has";
  // The flag serves one run: RunSelection clears it, and later runs of the same statement go back
  // to keeping their rows.
  f.Selection().ForceReopen = true;
  f.RunSelection();
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));
  EXPECT_FALSE(f.Selection().ForceReopen);
}

TEST_F(ContactListScreen, EachShowingReadsTheContactsAgainKeepingTheHighlight) {
  addContact(1, "Adams", "A");
  addContact(2, "Baker", "A");
  TContactList &f = open();
  // SetCurrentHighlighted works on the query's current record, so Baker has to be located first.
  ASSERT_TRUE(f.Module().bdecdsContacts.locate(QStringLiteral("Code"), 2));
  f.SetCurrentHighlighted(true);
  f.hide();
  addContact(3, "Clark", "A");
  f.show();
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2, 3}));
  EXPECT_EQ(f.HighlightedCodes(), QList<int>{2});
  EXPECT_EQ(count(f), QStringLiteral("Sel: 1/3"));

  // The main menu's button on the open screen is a showing too.
  addContact(4, "Dunn", "A");
  // Qt's show() does nothing on a window already visible and sends no show event, so this entry
  // point has to bring about the reading in another way. Dunn's appearance proves that it does.
  ShowContactDatabase();
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2, 3, 4}));
}

TEST_F(ContactListScreen, ContactPostedInContactEntryShowsWhenTheScreenIsActivatedAgain) {
  addContact(1, "Adams", "A");
  TContactList &f = open();
  QWidget other;
  other.show();
  // Activating another window takes the focus from the list without hiding it. Coming back is then
  // an activation, not a showing.
  QApplication::setActiveWindow(&other);
  {
    // As contact entry posts a new contact.
    db::Table contact(QStringLiteral("CONTACT"));
    contact.open();
    ASSERT_TRUE(contact.append());
    contact.field(QStringLiteral("Code")).setAsInteger(2);
    contact.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Baker"));
    contact.field(QStringLiteral("Status")).setAsString(QStringLiteral("A"));
    contact.field(QStringLiteral("Sper")).setAsString(QStringLiteral("KH"));
    ASSERT_TRUE(contact.post());
  }
  EXPECT_EQ(listCodes(f), QList<int>{1}) << "nothing is read while the user works elsewhere";
  // The activation alone must refetch: the test sets no flag and runs no selection.
  QApplication::setActiveWindow(&f);
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));
  EXPECT_EQ(count(f), QStringLiteral("Sel: 0/2"));
}

TEST_F(ContactListScreen, RefreshDisplayRefetchesAndStaysOnTheContact) {
  addContact(1, "Adams", "A");
  addContact(2, "Baker", "A");
  TContactList &f = open();
  // Makes Baker current, so that staying on him differs from falling back to the first row.
  ASSERT_TRUE(f.Module().bdecdsContacts.locate(QStringLiteral("Code"), 2));
  addContact(3, "Clark", "A");
  child<QToolButton>(&f, "sbRefresh")->click();
  // Read before the list is walked, because listCodes would move the current record. The count
  // confirms that Clark was fetched.
  EXPECT_EQ(f.Module().bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 2);
  EXPECT_EQ(count(f), QStringLiteral("Sel: 0/3"));
}

TEST_F(ContactListScreen, BadActivityDateIsReportedAndTheCursorRestored) {
  addContact(1, "Adams", "A");
  TContactList &f = open();
  // Answers OK with a day and month of 99, so the failure comes when the selection is run, not in
  // the chooser.
  f.Choosers.ActivitySelect = [](TActivityCriteria &c, const QString &) {
    c.Use = QStringLiteral("Y");
    c.DateFrom = QStringLiteral("99/99/2024");
    return true;
  };
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("is not a valid date"));
  child<QToolButton>(&f, "SelActSB")->click();
  d.verify();
  // Null means that no override cursor is left on the stack. A busy cursor set for the run must be
  // taken off on the failing path too, or the application would keep showing it.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- Buyers for a listing and the entry points

TEST_F(ContactListScreen, BuyersForPriceSetStatusAndASixthEitherSide) {
  addContact(1, "Adams", "A");
  TContactList &f = open();
  // A sixth of 120000 is 20000, which gives the range 100000 to 140000. The call also replaces the
  // usual statuses by A alone and turns on the listing panel.
  f.ShowBuyersForPrice(QStringLiteral("FB,HS"), 120000);
  const TContactSelection &s = f.Selection();
  EXPECT_EQ(s.StatusCodes, QStringList{QStringLiteral("A")});
  EXPECT_EQ(s.PriceRange.Active, 1);
  EXPECT_EQ(s.PriceRange.From, 100000);
  EXPECT_EQ(s.PriceRange.To, 140000);
  EXPECT_EQ(s.PriceRange.Mode, 1);
  EXPECT_EQ(s.BuyerReqHint, QStringLiteral("FB,HS"));
  EXPECT_TRUE(down(&f, "SelPrices"));
  EXPECT_TRUE(child<QCheckBox>(&f, "cbUseProperty")->isChecked());

  f.ShowBuyersForPrice(QString(), 100001);
  // The sixth is a whole number: 100001 / 6 is cut to 16666, then subtracted for 83335 and added
  // for 116667.
  EXPECT_EQ(f.Selection().PriceRange.From, 83335);
  EXPECT_EQ(f.Selection().PriceRange.To, 116667);
  f.ShowBuyersForPrice(QString(), 0);
  EXPECT_EQ(f.Selection().PriceRange.From, 83335) << "no price leaves the range in force";
  // A band beyond the range's numbers stops at their end rather than turning round.
  f.ShowBuyersForPrice(QString(), 2100000000);
  // A sixth of 2100000000 is 350000000. The lower end fits, but the upper would be 2450000000,
  // beyond a 32-bit integer, so it is held at 2147483647.
  EXPECT_EQ(f.Selection().PriceRange.From, 1750000000);
  EXPECT_EQ(f.Selection().PriceRange.To, 2147483647);
}

TEST_F(ContactListScreen, PriceRainbowColoursRowsByTheEnquiryListingsPrice) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 31}, {"Ref", "A031"}, {"CurrPrice", 100000}, {"Bedrooms", 3}});
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 1}, {"Surname", "Adams"}, {"Status", "A"}, {"Sper", "KH"}, {"Price", 95000}});
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 2}, {"Surname", "Baker"}, {"Status", "A"}, {"Sper", "KH"}, {"Price", 130000}});
  TContactList &f = open();
  LocateEnquiryListing(31);
  QAbstractItemModel *model = child<QTableView>(&f, "ContTable")->model();
  // A cell without a colour gives an empty variant, which converts to an invalid QColor, so
  // isValid() tells whether the row is coloured.
  auto background = [&](int row) { return model->data(model->index(row, 0), Qt::BackgroundRole).value<QColor>(); };
  EXPECT_FALSE(background(0).isValid()) << "no rainbow down";
  child<QToolButton>(&f, "sbRainbowPrice")->click();
  // 95000 against the listing's 100000 is a gap of 0.05, near enough for a colour. Baker's 130000
  // is too far away.
  EXPECT_EQ(background(0), QColor(255, 168, 168));
  EXPECT_FALSE(background(1).isValid()) << "a gap of 0.30 has no colour";
  f.HighlightRows(0, 0);
  EXPECT_EQ(background(0), QColor(255, 168, 168)) << "the view paints the highlight over it";
  // The rainbows exclude each other, so the bedrooms button releases the price button. No bedrooms
  // were entered for Adams, and his row loses its colour.
  child<QToolButton>(&f, "sbRainbowBeds")->click();
  EXPECT_FALSE(down(&f, "sbRainbowPrice"));
  EXPECT_FALSE(background(0).isValid());
}

TEST_F(ContactListScreen, FindANameMovesToTheFirstSurnameStartingSoAnyCase) {
  addContact(1, "Adams", "A");
  addContact(2, "Moore", "A");
  addContact(3, "Morton", "A");
  TContactList &f = open();
  test::ScriptedDialogs d;
  // Moore comes first in the list but starts with "Moo", so "mor" must pass him and stop at
  // Morton.
  d.expect(QStringLiteral("input"), QStringLiteral("Enter Surname to find"))
      .caption(QStringLiteral("Find Surname"))
      .answer(Ok, QStringLiteral("mor"));
  f.FindName();
  EXPECT_EQ(f.Module().bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 3);
}

TEST_F(ContactListScreen, SqlButtonShowsTheStatementWithItsValuesApart) {
  addContact(1, "Adams", "A");
  // Set before open(), so that the form finds the permission when it decides whether to show the
  // button.
  UserPermission()->ShowSQL = true;
  TContactList &f = open();
  QString shown;
  f.Choosers.ViewText = [&](const QString &text) { shown = text; };
  auto *sql = child<QToolButton>(&f, "bDebugShowSQL");
  EXPECT_TRUE(sql->isVisible());
  sql->click();
  EXPECT_TRUE(shown.startsWith(QLatin1String("CommandText:"))) << shown.toStdString();
  // The text starts with a heading line, so the statement is the second line, field 1. It is cut
  // out in order to look for the value in the statement alone and then in the whole text.
  const QString statement = shown.section(QLatin1Char('\n'), 1, 1);
  EXPECT_TRUE(statement.contains(QLatin1String("from contact"))) << shown.toStdString();
  EXPECT_FALSE(statement.contains(QLatin1String("'KH'"))) << "values are bound";
  EXPECT_TRUE(shown.contains(QLatin1String("'KH'"))) << "and listed apart";
}

TEST_F(ContactListScreen, SelectedListingIsListingEnquirysWhileEnabled) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 31}, {"Ref", "A031"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 32}, {"Ref", "A032"}});
  TContactList &f = open();
  EXPECT_EQ(f.SelectedListing(), 0);
  // Locating a listing is not enough: the check box decides whether the form reports it, and until
  // then the answer is 0.
  LocateEnquiryListing(32);
  EXPECT_EQ(f.SelectedListing(), 0) << "not enabled";
  child<QCheckBox>(&f, "cbUseProperty")->click();
  EXPECT_EQ(f.SelectedListing(), 32);
  LocateEnquiryListing(99);
  EXPECT_EQ(f.SelectedListing(), 32) << "no such listing: it stays";
  // The lookup stub returns a listing code, and the button makes that the selected listing.
  f.Choosers.ListingLookup = [] { return 31; };
  child<QToolButton>(&f, "sbFindListing")->click();
  EXPECT_EQ(f.SelectedListing(), 31);
}

// Compares the four members one by one. Used with EXPECT_TRUE, so a failure does not print the two
// ranges.
bool sameRange(const TNumRange &a, const TNumRange &b) {
  return a.Active == b.Active && a.From == b.From && a.To == b.To && a.Mode == b.Mode;
}

// Finds an action by its displayed text at any depth below the form and returns the first match.
// Without a match it records a failure and returns null, which the caller must test before use.
QAction *actionNamed(QWidget *form, const QString &text) {
  for (QAction *a : form->findChildren<QAction *>())
    if (a->text() == text)
      return a;
  ADD_FAILURE() << qPrintable(text);
  return nullptr;
}

TEST_F(ContactListScreen, AreasChooserSelectsByLandAreaAndCancelChangesNothing) {
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 1}, {"Surname", "Adams"}, {"Status", "A"}, {"Sper", "KH"}, {"LandAreaM2", 150}});
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 2}, {"Surname", "Baker"}, {"Status", "A"}, {"Sper", "KH"}, {"LandAreaM2", 300}});
  addRow(QStringLiteral("CONTACT"),
         {{"Code", 3}, {"Surname", "Clark"}, {"Status", "A"}, {"Sper", "KH"}, {"LandAreaM2", 500}});
  TContactList &f = open();
  ASSERT_EQ(listCodes(f), (QList<int>{1, 2, 3}));
  QAction *areas = actionNamed(&f, QStringLiteral("Land area, Floor area and Production"));
  ASSERT_NE(areas, nullptr);

  // The installed chooser is the areas dialog, given the state's ranges.
  const auto installed = DefaultContactListChoosers().SelectLandArea;
  QList<TNumRange> given;
  // Wraps the real chooser to copy the ranges it is handed, before the dialog can change them.
  f.Choosers.SelectLandArea = [&](TNumRange &land, TNumRange &floor, TNumRange &production) {
    given = {land, floor, production};
    return installed(land, floor, production);
  };
  // Armed before the action is triggered, since triggering returns only once the modal dialog is
  // closed.
  test::whenModal([](QWidget *w) {
    w->findChild<QLineEdit *>(QStringLiteral("eLandFrom"))->setText(QStringLiteral("200"));
    w->findChild<QLineEdit *>(QStringLiteral("eLandTo"))->setText(QStringLiteral("400"));
    w->findChild<QAbstractButton *>(QStringLiteral("bbOK"))->click();
  });
  areas->trigger();
  ASSERT_EQ(given.size(), 3);
  EXPECT_EQ(given[0].Active, 0);
  // Filling in both ends makes the range active. Of the areas 150, 300 and 500, only 300 lies
  // between 200 and 400. The two ranges left blank stay inactive.
  EXPECT_TRUE(sameRange(f.Selection().LandAreaRange, TNumRange{1, 200, 400, 1}));
  EXPECT_EQ(f.Selection().FloorAreaRange.Active, 0);
  EXPECT_EQ(f.Selection().ProductionRange.Active, 0);
  EXPECT_EQ(listCodes(f), (QList<int>{2}));
  EXPECT_TRUE(areas->isChecked());
  EXPECT_TRUE(down(&f, "SelExtra"));

  // Closed without OK: the next asking starts from the ranges in force, and nothing changes.
  given.clear();
  f.Choosers.SelectLandArea = [&](TNumRange &land, TNumRange &floor, TNumRange &production) {
    given = {land, floor, production};
    // Writes into its argument and then reports a cancel. The form must therefore hand over copies
    // and take them back only on OK, or this range would reach the selection.
    land = TNumRange{1, 0, 1, 1};
    return false;
  };
  areas->trigger();
  ASSERT_EQ(given.size(), 3);
  EXPECT_TRUE(sameRange(given[0], TNumRange{1, 200, 400, 1}));
  EXPECT_TRUE(sameRange(f.Selection().LandAreaRange, TNumRange{1, 200, 400, 1}));
  EXPECT_EQ(listCodes(f), (QList<int>{2}));
  // The dialog can outlive its closing through this global pointer, so the test deletes it.
  // Deleting null would do nothing.
  delete SelLandArea.data();
}

TEST_F(ContactListScreen, ViewOpensContactEntryFollowingTheListAndTickingItsHighlight) {
  setSystemField(QStringLiteral("Sys_No"), 1);
  addContact(1, "Adams", "A");
  addContact(2, "Baker", "A");
  addContact(3, "Clark", "A");
  TContactList &f = open();
  db::Query &list = f.Module().bdecdsContacts;
  // The current record, not the highlight, decides which contact the view button opens.
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 2));
  f.HighlightRows(2, 2);  // Clark, not the contact opened
  child<QToolButton>(&f, "bbView")->click();

  TContactEntry *entry = ContactEntryIfCreated();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isVisible());
  EXPECT_EQ(entry->Module().ContactCode(), 2);
  // Opened from the list, contact entry shows the tick box and hides its own lookup. isVisibleTo
  // asks about the widget within its form, whatever the state of the window.
  EXPECT_FALSE(child<QToolButton>(entry, "sbLookupContact")->isVisibleTo(entry));
  EXPECT_TRUE(child<QToolButton>(entry, "sbTickBox")->isVisibleTo(entry));
  EXPECT_FALSE(child<QToolButton>(entry, "sbTick")->isVisibleTo(entry));
  {
    test::ScriptedDialogs dialogs;
    dialogs.expect("message", "To enter new contacts please use the contact entry button from the main menu");
    child<QToolButton>(entry, "sbNewContact")->click();
    dialogs.verify();
  }
  // The refusal must come before the dataset is put into insert, so it is still browsing.
  EXPECT_EQ(entry->Module().contact.state(), db::DatasetState::Browse);

  // The tick highlights the list's current row, after those already highlighted.
  child<QToolButton>(entry, "sbTickBox")->click();
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{3, 2}));
  EXPECT_EQ(count(f), QStringLiteral("Sel: 2/3"));
  EXPECT_EQ(viewHighlighted(f), 2);
  EXPECT_TRUE(child<QToolButton>(entry, "sbTick")->isVisibleTo(entry));

  // Moving the list moves contact entry; the tick then shows that row's highlight.
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 1));
  EXPECT_EQ(entry->Module().ContactCode(), 1);
  // The tick is a picture of the current row's highlight and is brought up to date by this call.
  // Adams is not highlighted, so it disappears.
  entry->UpdateTickMarks();
  EXPECT_FALSE(child<QToolButton>(entry, "sbTick")->isVisibleTo(entry));
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 2));
  // Unticking removes the current contact, Baker, and leaves Clark's highlight in place.
  entry->TickContact(false);
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{3}));
  entry->close();
  // Closing unlinks contact entry from the list's query, so that later moves in the list no longer
  // drive it.
  EXPECT_EQ(entry->Module().contact.master(), nullptr);
}

TEST_F(ContactListScreen, ContactTableShowsTheContactDatabaseOnce) {
  // Installs the contact screens behind contactScreens(), the way other parts reach them. The form
  // is opened through that table instead of open(), so the fixture's stub is not in place.
  contacts::install();
  contactScreens().ShowContactDatabase();
  TContactList *f = ContactListForm();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  // A second call must reuse the form that exists, so the pointer stays the same.
  contactScreens().ShowContactDatabase();
  EXPECT_EQ(ContactListForm(), f);
  // The installed table is global and would otherwise remain for the tests that follow.
  setContactScreens(nullptr);
}

}  // namespace ContactListTest
