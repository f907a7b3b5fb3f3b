// The advert screens offscreen by widget names: copy and swap offered only on additional adverts,
// the word gauge's edges, a failed swap leaving both adverts, the template pickers' flow, Up and
// Down at the ends, export and import through the group picker, and "Add Advert Where?".
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/DataFixture.h"

#include "data/core/KivoGlobalData.h"
#include "data/listings/AdvertTemplateData.h"
#include "listings/AdTemplateClassSelector.h"
#include "listings/AdTemplateSelector.h"
#include "listings/AddAdvertWhere.h"
#include "listings/AdditionalAdvertising.h"

#include "db/BDESupport.h"
#include "db/DbError.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kivo;

namespace advertdialogstest {

// Works on listing 10, which starts with one primary advert and one additional advert. A null AdNo
// marks the primary; the additional one has AdNo 1. Tests that need more rows or advert templates
// add them on top.
class AdvertDialogsTest : public test::ShellTest {
protected:
  // The additional advert's paper code, ADVRT1, has a matching ADPAPER row, while the primary has
  // an empty code. That gives the paper box one known publication to show.
  void SetUp() override {
    ShellTest::SetUp();
    addAdvert(1, QVariant(), "", "Primary heading", "Primary text");
    addAdvert(2, 1, "ADVRT1", "Extra heading", "Extra text");
    addRow("ADPAPER", {{"Code", "ADVRT1"}, {"Description", "Local paper"}});
  }
  // The templates are freed before the base class takes its own set-up down, the reverse of the
  // order in which they came to be.
  void TearDown() override {
    FreeAdvertTemplates();
    ShellTest::TearDown();
  }
  // The row goes to listing 10, the one the tests open and headingOfAdNo reads. Pass a null
  // QVariant as adNo for the primary advert.
  void addAdvert(int code, const QVariant &adNo, const char *paper, const char *heading, const char *text) {
    addRow("ADTEXT",
           {{"Code", code}, {"Listing", 10}, {"AdNo", adNo}, {"AdPaper", paper}, {"Heading", heading}, {"Text", text}});
  }
  // Reads the stored heading from ADTEXT rather than from the form, so a test sees what was really
  // saved. The primary needs a query of its own, because in SQL "AdNo = ?" bound to null matches
  // no row.
  static QString headingOfAdNo(const QVariant &adNo) {
    if (adNo.isNull())
      return db::OpenQueryField("SELECT Heading FROM ADTEXT WHERE Listing = ? AND AdNo IS NULL", "KIVO", {10})
          .toString();
    return db::OpenQueryField("SELECT Heading FROM ADTEXT WHERE Listing = ? AND AdNo = ?", "KIVO", {10, adNo})
        .toString();
  }
  template <class W>
  static W *child(QWidget *form, const char *name) {
    // EXPECT_TRUE is used because ASSERT_TRUE works only in functions returning void. The widget's
    // name goes into the failure message.
    W *w = form->findChild<W *>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
};

TEST_F(AdvertDialogsTest, CopyAndSwapOnlyOnAdditionalAdvertsAndSwapExchanges) {
  test::ScriptedDialogs d;
  d.expect("message", "This will swap the text with the primary Ad").answer(Yes);
  // The starting values are the opposite of what is expected below, so the test fails if the steps
  // in the form never run.
  bool onPrimary = true, onExtra = false, buttonsHidden = false;
  // The steps are handed over before the form is opened, and their last click closes it so that
  // ShowAdditionalAdvertising can return to the checks.
  test::whenShown<TfAdvertisingAdditional>([&](TfAdvertisingAdditional *f) {
    // isVisible is true only while the window itself is shown, so the buttons have to be looked at
    // here and not after the form has closed.
    buttonsHidden = !child<QPushButton>(f, "bbOK")->isVisible() && !child<QPushButton>(f, "bbCancel")->isVisible() &&
                    child<QPushButton>(f, "bbClose")->isVisible();
    child<QToolButton>(f, "DBNavigator1First")->click();
    // With "or", a false result proves both buttons disabled on the primary. The "and" two lines
    // below proves both enabled on the additional advert.
    onPrimary = child<QPushButton>(f, "bbCopyToPrimary")->isEnabled() || child<QPushButton>(f, "bbSwap")->isEnabled();
    child<QToolButton>(f, "DBNavigator1Next")->click();
    onExtra = child<QPushButton>(f, "bbCopyToPrimary")->isEnabled() && child<QPushButton>(f, "bbSwap")->isEnabled();
    child<QPushButton>(f, "bbSwap")->click();
    child<QPushButton>(f, "bbClose")->click();
  });
  ShowAdditionalAdvertising(10);
  EXPECT_TRUE(buttonsHidden);
  EXPECT_FALSE(onPrimary);
  EXPECT_TRUE(onExtra);
  // The texts change places while the AdNo values stay: the null row now has "Extra heading" and
  // row 1 has "Primary heading".
  EXPECT_EQ(headingOfAdNo(QVariant()), QStringLiteral("Extra heading"));
  EXPECT_EQ(headingOfAdNo(1), QStringLiteral("Primary heading"));
}

TEST_F(AdvertDialogsTest, FailedSwapLeavesBothAdverts) {
  Create_dmKivoGlobal();
  db::Table &ads = dmKivoGlobal()->tExtraAdds;
  // The table's own rule is copied before it is replaced, and the new hook calls it first, so
  // ordinary posting still behaves as usual.
  auto rules = ads.beforePost;
  ads.beforePost = [rules](db::Dataset &row) {
    rules(row);
    // The refusal hits one half of the swap, the row with AdNo 1. The primary's text must then
    // stay as it was too, which the two headings checked at the end show.
    if (row.field("AdNo").asInteger() == 1)
      throw db::DbError(db::DbErrorKind::General, "The paper refuses this advert");
  };
  test::ScriptedDialogs d;
  d.expect("message", "This will swap the text with the primary Ad").answer(Yes);
  d.expect("message", "The paper refuses this advert");
  // Whether the refused row is still being edited afterwards is the layer's business.
  d.expect("message", "Do you want to save changes?").answer(No).anyNumberOfTimes();
  test::whenShown<TfAdvertisingAdditional>([&](TfAdvertisingAdditional *f) {
    child<QToolButton>(f, "DBNavigator1Last")->click();
    child<QPushButton>(f, "bbSwap")->click();
    child<QPushButton>(f, "bbClose")->click();
  });
  ShowAdditionalAdvertising(10);
  EXPECT_EQ(headingOfAdNo(QVariant()), QStringLiteral("Primary heading"));
  EXPECT_EQ(headingOfAdNo(1), QStringLiteral("Extra heading"));
}

// Extra adverts from the tenth on start with codes of their own ("ADVR10"), which no publication
// of ADPAPER holds until the user picks one: the box shows the stored code, and saving the
// advert keeps it.
TEST_F(AdvertDialogsTest, ACodeOffThePaperListShowsAndIsKept) {
  addAdvert(3, 10, "ADVR10", "Tenth heading", "Tenth text");
  // Counted from the table before the form opens, as the measure for the number of entries in the
  // box.
  const int papers = rows("ADPAPER");
  QString onTenth, onFirst, onTenthAgain;
  int itemsOnFirst = -1;
  test::whenShown<TfAdvertisingAdditional>([&](TfAdvertisingAdditional *f) {
    auto *paper = child<QComboBox>(f, "dblcAdPaper");
    child<QToolButton>(f, "DBNavigator1Last")->click();
    onTenth = paper->currentText();
    // One step back from AdNo 10 is AdNo 1, whose code is in ADPAPER. The entries are counted here
    // to show that ADVR10, displayed a moment ago, has not been left behind in the list.
    child<QToolButton>(f, "DBNavigator1Prior")->click();
    onFirst = paper->currentText();
    itemsOnFirst = paper->count();
    child<QToolButton>(f, "DBNavigator1Last")->click();
    onTenthAgain = paper->currentText();
    auto *heading = child<QLineEdit>(f, "dbeHeading");
    heading->setFocus();
    // Key events take the path of real typing, which setText would not: QLineEdit emits textEdited
    // for typing alone. The words land after the existing heading.
    QTest::keyClicks(heading, " now");
    // Posting the changed heading saves the row while the box shows a code off the list. The query
    // at the end checks that AdPaper did not become blank.
    child<QToolButton>(f, "DBNavigator1Post")->click();
    child<QPushButton>(f, "bbClose")->click();
  });
  ShowAdditionalAdvertising(10);
  EXPECT_EQ(onTenth, QStringLiteral("ADVR10"));
  EXPECT_EQ(onFirst, QStringLiteral("ADVRT1"));
  EXPECT_EQ(itemsOnFirst, papers + 1) << "the blank and the publications only";
  EXPECT_EQ(onTenthAgain, QStringLiteral("ADVR10"));
  EXPECT_EQ(headingOfAdNo(10), QStringLiteral("Tenth heading now"));
  EXPECT_EQ(
      db::OpenQueryField("SELECT AdPaper FROM ADTEXT WHERE Listing = ? AND AdNo = ?", "KIVO", {10, 10}).toString(),
      QStringLiteral("ADVR10"));
}

struct GaugeCase {
  int words;
  // The expected position of the bar, which equals the word count up to 100 and stays at 100
  // beyond it.
  int value;
  const char *colour;
};
class AdditionalAdvertGauge : public AdvertDialogsTest, public ::testing::WithParamInterface<GaugeCase> {};

TEST_P(AdditionalAdvertGauge, WordsSetTheGaugeAndTheCount) {
  const GaugeCase c = GetParam();
  test::ScriptedDialogs d;
  // Setting the text changes the advert, so closing may ask about saving. No is answered, and no
  // question at all is accepted too.
  d.expect("message", "Do you want to save changes?").answer(No).anyNumberOfTimes();
  int value = -1;
  QString colour, label;
  test::whenShown<TfAdvertisingAdditional>([&](TfAdvertisingAdditional *f) {
    QStringList words;
    for (int i = 0; i < c.words; ++i)
      words << "word";
    child<QPlainTextEdit>(f, "dbmText")->setPlainText(words.join(' '));
    value = child<QProgressBar>(f, "pbWords")->value();
    colour = child<QProgressBar>(f, "pbWords")->property("gaugeColour").toString();
    label = child<QLabel>(f, "lWordCount")->text();
    child<QPushButton>(f, "bbClose")->click();
  });
  ShowAdditionalAdvertising(10);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(colour, QString::fromLatin1(c.colour));
  // Each "word" is four letters plus a space, except that the last has no space after it. 49 words
  // give 49 * 5 - 1 = 244 characters.
  EXPECT_EQ(label, QStringLiteral("Characters %1, Words: %2").arg(c.words * 5 - 1).arg(c.words));
}

// The pairs sit on both sides of a colour change: 49 and 50 for green to yellow, 79 and 80 for
// yellow to red. 101 words show the bar held at 100. The lambda makes names such as Words49, since
// test names may hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Edges, AdditionalAdvertGauge,
                         ::testing::Values(GaugeCase{49, 49, "green"}, GaugeCase{50, 50, "yellow"},
                                           GaugeCase{79, 79, "yellow"}, GaugeCase{80, 80, "red"},
                                           GaugeCase{101, 100, "red"}),
                         [](const auto &row) { return "Words" + std::to_string(row.param.words); });

TEST_F(AdvertDialogsTest, UpAndDownAtTheEndsChangeNothingAndMoveTheLineElsewhere) {
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int g = t.NewGroup("Kitchens");
  t.AppendLine(g, "a");
  t.AppendLine(g, "b");
  t.AppendLine(g, "c");
  QStringList afterEnds;
  test::whenShown<TfAdvertTemplateSelector>([&](TfAdvertTemplateSelector *f) {
    auto *grid = child<QListWidget>(f, "DBGrid1");
    grid->setCurrentRow(0);
    child<QPushButton>(f, "bbUp")->click();
    grid->setCurrentRow(2);
    child<QPushButton>(f, "bbDown")->click();
    // Read before the real move below, so a line wrongly moved at either end would show here.
    afterEnds = CreateAdvertTemplates().Lines(g);
    child<QPushButton>(f, "bbUp")->click();  // "c" goes above "b" and stays current
    child<QPushButton>(f, "bbOK")->click();
  });
  QString chosen;
  ASSERT_TRUE(ShowAdTemplateSelector(g, chosen));
  EXPECT_EQ(afterEnds, (QStringList{"a", "b", "c"}));
  EXPECT_EQ(t.Lines(g), (QStringList{"a", "c", "b"}));
  // "c" moved from row 2 to row 1. Had the selection stayed on row 2, the picker would have
  // returned "b".
  EXPECT_EQ(chosen, QStringLiteral("c"));
}

TEST_F(AdvertDialogsTest, CancelledLinePickerGoesBackToTheGroupsThenALineIsChosen) {
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int views = t.NewGroup("Views");
  t.NewGroup("Kitchens");
  t.AppendLine(views, "Sea views");
  t.AppendLine(views, "Harbour views");
  int linePickers = 0;
  // Finds the group by its exact text, so the test does not depend on the order in which the
  // picker lists the groups.
  auto chooseViews = [](TfSelectAdvertTemplateClass *f) {
    auto *grid = f->findChild<QListWidget *>("DBGrid1");
    const QList<QListWidgetItem *> found = grid->findItems("Views", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    grid->setCurrentItem(found.first());
    f->findChild<QPushButton *>("bbOK")->click();
  };
  // The handlers are nested because one has to be in place before the click that opens its form.
  // The path is groups, lines (cancelled), groups again, lines again, then a choice.
  test::whenShown<TfSelectAdvertTemplateClass>([&](TfSelectAdvertTemplateClass *f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Select Advert Group"));
    test::whenShown<TfAdvertTemplateSelector>([&](TfAdvertTemplateSelector *lines) {
      ++linePickers;
      test::whenShown<TfSelectAdvertTemplateClass>([&](TfSelectAdvertTemplateClass *again) {
        test::whenShown<TfAdvertTemplateSelector>([&](TfAdvertTemplateSelector *second) {
          ++linePickers;
          // Row 1 is "Harbour views", the second line appended to the group.
          second->findChild<QListWidget *>("DBGrid1")->setCurrentRow(1);
          second->findChild<QPushButton *>("bbOK")->click();
        });
        chooseViews(again);
      });
      lines->findChild<QPushButton *>("bbCancel")->click();
    });
    chooseViews(f);
  });
  EXPECT_EQ(ShowAdTemplateClassSelector(), QStringLiteral("Harbour views"));
  EXPECT_EQ(linePickers, 2);
}

TEST_F(AdvertDialogsTest, GroupPickerExportsAndImportsAdvertsFiles) {
  QTemporaryDir dir;
  T__dmAdvertTemplates &t = CreateAdvertTemplates();
  const int g = t.NewGroup("Views");
  t.AppendLine(g, "Sea views");
  t.AppendLine(g, "Harbour views");
  const QString file = dir.filePath("Views.Adverts");
  // The name differs from the group "Views" in case alone. The single header row checked below
  // shows that the import added no second group.
  QFile extra(dir.filePath("VIEWS.ADVERTS"));
  test::ScriptedDialogs d;
  // The dialogs are listed in the order the clicks bring them up: the save name, the message with
  // the line count, then the file to import.
  d.expect("saveFile").answer(Ok, file);
  d.expect("message", "2 Advert Lines written to");
  d.expect("openFile").answer(Ok, extra.fileName());
  test::whenShown<TfSelectAdvertTemplateClass>([&](TfSelectAdvertTemplateClass *f) {
    f->findChild<QPushButton *>("bbExport")->click();
    // Written between export and import, while the picker is open. A failed ASSERT here leaves the
    // lambda only, not the whole test.
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.write("Mountain views\r\n");
    extra.close();
    f->findChild<QPushButton *>("bbImport")->click();
    f->findChild<QPushButton *>("bbCancel")->click();
  });
  EXPECT_TRUE(ShowAdTemplateClassSelector().isEmpty());
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The file is read without text translation, so the line ends are compared byte for byte,
  // including the one after the last line.
  EXPECT_EQ(written.readAll(), QByteArray("Sea views\r\nHarbour views\r\n"));
  EXPECT_EQ(rows("ADVERTTEMPLATEHEADER"), 1);
  EXPECT_EQ(t.Lines(g), (QStringList{"Sea views", "Harbour views", "Mountain views"}));
}

struct WhereCase {
  const char *button;
  int answer;
};
// Uses no fixture of the adverts, as the dialog is opened without a listing.
class AdvertWhere : public ::testing::TestWithParam<WhereCase> {};

TEST_P(AdvertWhere, EachButtonClosesWithItsValue) {
  const WhereCase c = GetParam();
  test::whenShown<TfAdAdvertWhere>([c](TfAdAdvertWhere *f) { f->findChild<QPushButton *>(c.button)->click(); });
  EXPECT_EQ(ShowAdvertWhere(), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AdvertWhere,
                         ::testing::Values(WhereCase{"bbAtBeginning", -1}, WhereCase{"bbAtCursor", 0},
                                           WhereCase{"bbAtEnd", 1}, WhereCase{"bbReplace", 2},
                                           WhereCase{"bbCancel", 3}),
                         [](const auto &row) { return std::string(row.param.button); });

// A plain QDialog::reject gives 0, which in this dialog is the answer of bbAtCursor. Closing it
// without a button must therefore be turned into 3, the value of bbCancel.
TEST(AdvertWhereClosed, ClosingOtherwiseIsCancel) {
  test::whenShown<TfAdAdvertWhere>([](TfAdAdvertWhere *f) { f->reject(); });
  EXPECT_EQ(ShowAdvertWhere(), 3);
}

}  // namespace advertdialogstest
