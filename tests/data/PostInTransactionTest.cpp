// A post inside the caller's transaction: the before-post rule runs and the row is written without
// a savepoint of their own, so what a failed post did is the caller's to roll back; outside a
// transaction, or with an after-post event, it is post() with its own.
#include "DataFixture.h"

#include "data/core/PostInTransaction.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <optional>

using namespace kivo;
using kivo::test::ShellTest;

namespace {

struct JoinedPostCase {
  const char *name;
  bool inTransaction;
  bool afterPost;
  const char *suburb;  // "REFUSED" is refused by the rule
  bool posted;
  int notesBeforeTheCallersEnd;  // the rule's notes seen right after the post
};

// A suburb whose rule first notes what it checked in another table, then refuses "REFUSED".
class JoinedPostTest : public ShellTest, public ::testing::WithParamInterface<JoinedPostCase> {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    table.emplace(QStringLiteral("SUBURBS"));
    db::Table &suburbs = *table;
    suburbs.beforePost = [](db::Dataset &ds) {
      const QString suburb = ds.field("Suburb").asString();
      db::ExecQuery(QStringLiteral("INSERT INTO codedata (code, typeid, short) VALUES (?, ?, ?)"),
                    QStringLiteral("KIVO"), {rows("CODEDATA") + 1, QStringLiteral("CHECKED"), suburb.left(4)});
      if (suburb == QLatin1String("REFUSED"))
        db::abortSilently();
    };
    if (GetParam().afterPost)
      suburbs.afterPost = [](db::Dataset &) {};
    suburbs.open();
  }
  static int notes() { return rows("CODEDATA", QStringLiteral("TypeID = 'CHECKED'")); }
  std::optional<db::Table> table;  // made once the tables are described
};

TEST_P(JoinedPostTest, WritesInTheOpenTransactionAndLeavesAFailureToIt) {
  const JoinedPostCase &c = GetParam();
  db::Table &suburbs = *table;
  std::optional<db::Transaction> callers;
  if (c.inTransaction)
    callers.emplace(QStringLiteral("KIVO"));
  ASSERT_TRUE(suburbs.append());
  suburbs.field("Suburb").setAsString(QLatin1String(c.suburb));
  EXPECT_EQ(PostInOpenTransaction(suburbs), c.posted);
  EXPECT_EQ(notes(), c.notesBeforeTheCallersEnd);
  EXPECT_EQ(rows("SUBURBS"), c.posted ? 1 : 0);
  EXPECT_EQ(suburbs.state(), c.posted ? db::DatasetState::Browse : db::DatasetState::Insert);
  EXPECT_EQ(suburbs.field("Suburb").asString(), QLatin1String(c.suburb));
  if (!callers)
    return;
  // A failed record is the caller's to roll back; a written one stands with its commit.
  if (c.posted)
    callers->commit();
  else
    callers->rollback();
  EXPECT_EQ(notes(), c.posted ? 1 : 0);
  EXPECT_EQ(rows("SUBURBS"), c.posted ? 1 : 0);
  EXPECT_EQ(suburbs.field("Suburb").asString(), QLatin1String(c.suburb));
}

INSTANTIATE_TEST_SUITE_P(
    Posts, JoinedPostTest,
    ::testing::Values(JoinedPostCase{"OutsideATransactionRefused", false, false, "REFUSED", false, 0},
                      JoinedPostCase{"OutsideATransactionWritten", false, false, "HAMILTON", true, 1},
                      JoinedPostCase{"InsideRefusedLeavesItsNoteToTheCaller", true, false, "REFUSED", false, 1},
                      JoinedPostCase{"InsideWritten", true, false, "HAMILTON", true, 1},
                      JoinedPostCase{"InsideWithAnAfterPostEventUndoesItsOwn", true, true, "REFUSED", false, 0}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
