// The code chooser on real code lists, by its widgets' names: which lines each side shows and
// which codes come back on OK.
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "contacts/SelBuyReq.h"
#include "db/Connection.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

using namespace kivo;
using kivo::test::whenShown;

namespace SelBuyerReqTest {

// Opens the code chooser on rows that the fixture puts into codedata and checks which lines land
// on each side and what the caller's list holds afterwards. run prepares the action first and then
// calls ShowSelectBuyerReq, which works on the list passed by reference. The type decides the line
// layout and the answer: BSTATUS lines begin with the code, the other types used here end with it,
// and STYLE answers with whole lines instead of codes. Lines are read as text while the dialog is
// open.
QStringList texts(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    out << list->item(i)->text();
  return out;
}

QListWidget *list(QWidget *dlg, const char *name) { return dlg->findChild<QListWidget *>(name); }

class BuyerReq : public kivo::test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Our own rows only, whatever the blank tables bring.
    for (const char *type : {"BSTATUS", "LOOKFOR", "STYLE"})
      db::sql::run(db::connection(QStringLiteral("KIVO")), QStringLiteral("DELETE FROM codedata WHERE TypeID = ?"),
                   {QString::fromLatin1(type)});
    // BSTATUS: a group head without a code, then codes in description order.
    addCode(9301, "BSTATUS", "", "Statuses", 1);
    addCode(9302, "BSTATUS", "A", "Active", 1);
    addCode(9303, "BSTATUS", "C", "Closed", 1);
    addCode(9304, "BSTATUS", "P", "Pending", 1);
    addCode(9401, "LOOKFOR", "FH", "Family Home", 1);
    // SECT fills all four characters that the answer is cut from, where FH and U are padded by the
    // spaces in front of them.
    addCode(9402, "LOOKFOR", "SECT", "Section", 1);
    addCode(9403, "LOOKFOR", "U", "Unit", 1);
    addCode(9501, "STYLE", "V", "Villa", 1);
    addCode(9502, "STYLE", "B", "Bungalow", 1);
  }

  // Opens the chooser on `codes`, lets `act` work on it and answers the result.
  static bool run(QStringList &codes, const QString &typeId, const QString &hint,
                  const std::function<void(TSelectBuyerReq *)> &act) {
    whenShown<TSelectBuyerReq>([act](TSelectBuyerReq *d) {
      act(d);
      // ShowSelectBuyerReq gives its answer once the dialog is closed, so an action that does not
      // close it must not leave it open.
      if (d->isVisible())
        d->reject();
    });
    return ShowSelectBuyerReq(codes, typeId, hint);
  }
  static void ok(QWidget *d) { d->findChild<QPushButton *>("OKBtn")->click(); }
};

TEST_F(BuyerReq, StatusRoundTripShowsCodeFirstAndGivesTheSameCodes) {
  // The lower-case c must find code C and comes back in the stored spelling.
  QStringList codes{"A", "c"};
  QStringList chosen, left;
  QString caption;
  bool hintShown = true;
  const bool answered = run(codes, "BSTATUS", QString(), [&](TSelectBuyerReq *d) {
    chosen = texts(list(d, "DstList"));
    left = texts(list(d, "SrcList"));
    caption = d->windowTitle();
    // isVisibleTo asks whether the label itself was hidden, whatever the state of the dialog's
    // window.
    hintShown = d->findChild<QLabel *>("ListBReqTitle")->isVisibleTo(d);
    ok(d);
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(chosen, QStringList({"A    Active", "C    Closed"}));
  EXPECT_EQ(left, QStringList({"P    Pending"}));  // the head without a code is not offered
  EXPECT_EQ(caption, "Select Buyer / Contact Status");
  EXPECT_FALSE(hintShown);
  EXPECT_EQ(codes, QStringList({"A", "C"}));
}

TEST_F(BuyerReq, BuyerRequirementsAnswerTheLastFourCharacters) {
  QStringList codes;
  QString hintTitle, hint;
  const bool answered = run(codes, "LOOKFOR", "FH,U", [&](TSelectBuyerReq *d) {
    hintTitle = d->findChild<QLabel *>("ListBReqTitle")->isVisibleTo(d)
                    ? d->findChild<QLabel *>("ListBReqTitle")->text()
                    : QString();
    hint = d->findChild<QLabel *>("ListBReq")->text();
    QListWidget *src = list(d, "SrcList");
    EXPECT_EQ(texts(src), QStringList({"Family Home    FH", "Section    SECT", "Unit    U"}));
    // Rows 0 and 2 are FH and U; Section stays behind, so the answer must not contain SECT.
    src->item(0)->setSelected(true);
    src->item(2)->setSelected(true);
    d->findChild<QToolButton *>("IncludeBtn")->click();
    ok(d);
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(hintTitle, "Listing Best Buyer matching (Buyer Requires fields)");
  EXPECT_EQ(hint, "FH,U");
  // Moved last first; the last four characters "   U" give U.
  EXPECT_EQ(codes, QStringList({"U", "FH"}));
}

TEST_F(BuyerReq, StyleIsChosenByDescriptionAndAnswersTheWholeLine) {
  // villa is matched against the description, not the code V, and without regard to case.
  QStringList codes{"villa"};
  const bool answered = run(codes, "STYLE", QString(), [&](TSelectBuyerReq *d) {
    EXPECT_EQ(texts(list(d, "DstList")), QStringList({"Villa    V"}));
    EXPECT_EQ(d->windowTitle(), "Select Styles");
    ok(d);
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(codes, QStringList({"Villa    V"}));
}

TEST_F(BuyerReq, CancelLeavesTheCodesAlone) {
  QStringList codes{"A"};
  const bool answered = run(codes, "BSTATUS", QString(), [](TSelectBuyerReq *d) {
    // ExAllBtn is pressed before Cancel so that there is work in the dialog to throw away.
    d->findChild<QToolButton *>("ExAllBtn")->click();
    d->findChild<QPushButton *>("CancelBtn")->click();
  });
  EXPECT_FALSE(answered);
  EXPECT_EQ(codes, QStringList({"A"}));
}

TEST_F(BuyerReq, SixHundredCodesAreAllOffered) {
  {
    // One transaction holds all 600 inserts, and it is committed before the chooser reads the
    // table.
    db::Transaction tx(QStringLiteral("KIVO"));
    // Padding to three digits makes text order agree with number order: 1 becomes C001 and sorts
    // before C599.
    for (int i = 1; i <= 600; ++i)
      addCode(10000 + i, "BIGLIST", qPrintable(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'))),
              qPrintable(QStringLiteral("Code %1").arg(i, 3, 10, QLatin1Char('0'))), 1);
    tx.commit();
  }
  QStringList codes{"C600", "c001", "C599"};
  int offered = 0;
  QStringList chosen;
  const bool answered = run(codes, "BIGLIST", QString(), [&](TSelectBuyerReq *d) {
    offered = list(d, "SrcList")->count();
    chosen = texts(list(d, "DstList"));
    ok(d);
  });
  ASSERT_TRUE(answered);
  // Three of the 600 start on the chosen side, which leaves 597 to offer.
  EXPECT_EQ(offered, 597);
  EXPECT_EQ(chosen, QStringList({"Code 001    C001", "Code 599    C599", "Code 600    C600"}));
  EXPECT_EQ(codes, QStringList({"C001", "C599", "C600"}));
}

}  // namespace SelBuyerReqTest
