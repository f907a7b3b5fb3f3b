// Cached edits of a query: nothing reaches the database until applied, an apply is one
// transaction that writes nothing when any row fails, and the reconciler's answer decides the
// failing row's fate.
#include "DbFixture.h"

#include "db/CachedQuery.h"
#include "db/DbError.h"
#include "db/Query.h"

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace CachedQueryTest {

// Alias of the second workstation: it is configured under this name and then saves its row through
// it.
const QString kOther = QStringLiteral("OTHER");

// Name and City of the stored PEOPLE row; "<none>" when it does not exist.
QString stored(int code, const char *field) {
  // A query of its own reads the table afresh, so edits still pending in the fixture's query do
  // not show here.
  Query q;
  q.setSql(QStringLiteral("SELECT name, city FROM people WHERE code = :c"));
  q.setParam(QStringLiteral("c"), code);
  q.open();
  return q.isEmpty() ? QStringLiteral("<none>") : q.field(QLatin1String(field)).asString();
}

// Starts every test with three people read into one open query, whose posts stay in memory.
// Because the rows are read before a test body runs, anything another program writes later makes
// the held copy out of date, which is how the conflicts arise.
class Cached : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    addPerson(1, QStringLiteral("Ann"), QStringLiteral("Akaroa"));
    addPerson(2, QStringLiteral("Bob"), QStringLiteral("Blenheim"));
    addPerson(3, QStringLiteral("Cat"), QStringLiteral("Cromwell"));
    // The order matters to the rollback tests: row 1 has to be written before row 2 fails.
    q.setSql(QStringLiteral("SELECT * FROM people ORDER BY code"));
    q.setUpdateTable(QStringLiteral("PEOPLE"));
    ASSERT_TRUE(q.open());
  }

  // Leaves the query standing on the edited row. A failed assertion returns only from this helper,
  // so a caller that must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
  void setCity(int code, const QString &city) {
    ASSERT_TRUE(q.locate(QStringLiteral("Code"), code));
    ASSERT_TRUE(q.edit());
    q.field(QStringLiteral("City")).setAsString(city);
    ASSERT_TRUE(q.post());
  }
  // Every row moved to a new city; the second workstation renames Bob meanwhile.
  void editAllThenConflict() {
    for (int code : {1, 2, 3})
      ASSERT_NO_FATAL_FAILURE(setCity(code, QStringLiteral("New%1").arg(code)));
    kivo::test::configureSecondWorkstation(kOther);
    // The other side changes Name while this side changed City. With no field edited twice, a
    // merge can keep both changes.
    ASSERT_NO_FATAL_FAILURE(kivo::test::saveOnSecondWorkstation(kOther, QStringLiteral("PEOPLE"), 2,
                                                                QStringLiteral("Name"), QStringLiteral("Robert")));
  }

  CachedQuery q;
};

TEST_F(Cached, EditsWaitInMemoryUntilApplied) {
  setCity(1, QStringLiteral("Nelson"));
  setCity(3, QStringLiteral("Napier"));
  EXPECT_EQ(q.changeCount(), 2);
  // The query still stands on row 3, the last one edited, and shows the pending value.
  EXPECT_EQ(q.field(QStringLiteral("City")).asString(), QStringLiteral("Napier"));
  EXPECT_EQ(stored(1, "city"), QStringLiteral("Akaroa"));
  EXPECT_EQ(stored(3, "city"), QStringLiteral("Cromwell"));

  const ApplyResult r = q.applyUpdates();
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.written, 2);
  EXPECT_FALSE(q.hasChanges());
  EXPECT_EQ(stored(1, "city"), QStringLiteral("Nelson"));
  EXPECT_EQ(stored(3, "city"), QStringLiteral("Napier"));
  EXPECT_EQ(stored(2, "city"), QStringLiteral("Blenheim"));

  // The row versions written are kept: a second round of the same rows applies without conflict.
  setCity(1, QStringLiteral("Nelson South"));
  setCity(1, QStringLiteral("Nelson North"));
  // Changes are counted by row, not by post: two edits of row 1 make one.
  EXPECT_EQ(q.changeCount(), 1);
  EXPECT_TRUE(q.applyUpdates().completed);
  EXPECT_EQ(stored(1, "city"), QStringLiteral("Nelson North"));
}

TEST_F(Cached, AnEditPutBackLeavesNoChange) {
  setCity(2, QStringLiteral("Picton"));
  // Blenheim is the city row 2 was read with, so the second post leaves nothing that differs from
  // it.
  setCity(2, QStringLiteral("Blenheim"));
  EXPECT_FALSE(q.hasChanges());
}

TEST_F(Cached, CancelUpdatesShowsTheRowsAsRead) {
  setCity(1, QStringLiteral("Nelson"));
  setCity(2, QStringLiteral("Picton"));
  q.cancelUpdates();
  EXPECT_FALSE(q.hasChanges());
  ASSERT_TRUE(q.locate(QStringLiteral("Code"), 1));
  EXPECT_EQ(q.field(QStringLiteral("City")).asString(), QStringLiteral("Akaroa"));
  // The rows keep the versions they were read with: a new edit still applies.
  setCity(1, QStringLiteral("Motueka"));
  EXPECT_TRUE(q.applyUpdates().completed);
  EXPECT_EQ(stored(1, "city"), QStringLiteral("Motueka"));
}

TEST_F(Cached, RowsCannotBeAddedOrDeleted) {
  ASSERT_TRUE(q.first());
  EXPECT_THROW(q.deleteRecord(), DbError);
  EXPECT_EQ(stored(1, "name"), QStringLiteral("Ann"));
  // Appending is allowed and the refusal comes only at the post. The unposted row is then dropped
  // with cancel before the records are counted.
  ASSERT_TRUE(q.append());
  q.field(QStringLiteral("Code")).setAsInteger(9);
  EXPECT_THROW(q.post(), DbError);
  q.cancel();
  EXPECT_EQ(stored(9, "name"), QStringLiteral("<none>"));
  EXPECT_EQ(q.recordCount(), 3);
}

TEST_F(Cached, TheFirstFailureWritesNothingAndShowsTheThreeVersions) {
  ASSERT_NO_FATAL_FAILURE(editAllThenConflict());
  int asked = 0;
  ReconcileConflict seen;
  const ApplyResult r = q.applyUpdates([&](const ReconcileConflict &c) {
    ++asked;
    // Copied out so that the three versions can be examined after the apply has returned.
    seen = c;
    return ReconcileAnswer{ReconcileAction::Abort, {}};
  });
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(asked, 1);
  // Row 1 was written before row 2 failed: rolled back with it.
  EXPECT_EQ(stored(1, "city"), QStringLiteral("Akaroa"));
  EXPECT_EQ(stored(3, "city"), QStringLiteral("Cromwell"));
  // Row 1 counts as changed again although its write had gone through: the rollback leaves all
  // three edits pending for another try.
  EXPECT_EQ(q.changeCount(), 3);

  const int city = q.fieldIndex(QStringLiteral("City"));
  const int name = q.fieldIndex(QStringLiteral("Name"));
  ASSERT_TRUE(seen.storedExists);
  EXPECT_EQ(seen.original.value(city).toString(), QStringLiteral("Blenheim"));
  EXPECT_EQ(seen.edited.value(city).toString(), QStringLiteral("New2"));
  EXPECT_EQ(seen.stored.value(name).toString(), QStringLiteral("Robert"));
  // Lists only what this side edited. Name differs in the stored row too, but that change came
  // from elsewhere.
  EXPECT_EQ(seen.changedFields, QList<int>{city});
}

TEST_F(Cached, WithoutAReconcilerAFailureAborts) {
  ASSERT_NO_FATAL_FAILURE(editAllThenConflict());
  EXPECT_FALSE(q.applyUpdates().completed);
  EXPECT_EQ(stored(1, "city"), QStringLiteral("Akaroa"));
}

// One answer of the reconciler and the state expected after it, both in the table and in the
// query's own copy.
struct ReconcileCase {
  const char *name;
  ReconcileAction action;
  const char *row2Name, *row2City;  // stored afterwards
  const char *row1City;             // stored afterwards
  int changesLeft;
  const char *heldRow2City;  // what the query shows for row 2 afterwards
};

// Makes a failing case print its name instead of its raw bytes. Test output finds it by argument
// type, so it has to stay in the namespace of ReconcileCase.
void PrintTo(const ReconcileCase &c, std::ostream *os) { *os << c.name; }

class Reconcile : public Cached, public ::testing::WithParamInterface<ReconcileCase> {};

TEST_P(Reconcile, TheAnswerDecidesTheFailingRow) {
  const ReconcileCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(editAllThenConflict());
  const ApplyResult r = q.applyUpdates([&](const ReconcileConflict &conflict) {
    ReconcileAnswer a{c.action, {}};
    if (c.action == ReconcileAction::Correct) {
      // Starting from the stored row keeps the other side's Robert; only City is replaced before
      // the row is written.
      a.corrected = conflict.stored;
      a.corrected[q.fieldIndex(QStringLiteral("City"))] = QStringLiteral("Fixed");
    }
    return a;
  });
  // Skip counts as completed as well, even though row 2's edit is still pending afterwards.
  EXPECT_EQ(r.completed, c.action != ReconcileAction::Abort);
  EXPECT_EQ(stored(2, "name"), QLatin1String(c.row2Name));
  EXPECT_EQ(stored(2, "city"), QLatin1String(c.row2City));
  EXPECT_EQ(stored(1, "city"), QLatin1String(c.row1City));
  // Row 3 comes after the failing row, so New3 shows that the apply carried on past it.
  EXPECT_EQ(stored(3, "city"),
            c.action == ReconcileAction::Abort ? QStringLiteral("Cromwell") : QStringLiteral("New3"));
  EXPECT_EQ(q.changeCount(), c.changesLeft);
  ASSERT_TRUE(q.locate(QStringLiteral("Code"), 2));
  EXPECT_EQ(q.field(QStringLiteral("City")).asString(), QLatin1String(c.heldRow2City));
}

// Skip and Cancel both leave Blenheim stored, but Skip still holds New2 as one pending change
// while Cancel returns to Blenheim with none. Merge stores Robert with New2. Abort also undoes row
// 1, back to Akaroa, and keeps three changes. The names become part of the test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Actions, Reconcile,
    ::testing::Values(ReconcileCase{"Skip", ReconcileAction::Skip, "Robert", "Blenheim", "New1", 1, "New2"},
                      ReconcileCase{"Cancel", ReconcileAction::Cancel, "Robert", "Blenheim", "New1", 0, "Blenheim"},
                      ReconcileCase{"Merge", ReconcileAction::Merge, "Robert", "New2", "New1", 0, "New2"},
                      ReconcileCase{"Correct", ReconcileAction::Correct, "Robert", "Fixed", "New1", 0, "Fixed"},
                      ReconcileCase{"Abort", ReconcileAction::Abort, "Robert", "Blenheim", "Akaroa", 3, "New2"}),
    [](const ::testing::TestParamInfo<ReconcileCase> &row) { return std::string(row.param.name); });

TEST_F(Cached, ARowDeletedElsewhereCanBeCancelled) {
  for (int code : {1, 2})
    ASSERT_NO_FATAL_FAILURE(setCity(code, QStringLiteral("New%1").arg(code)));
  // Deletes directly in the table, so the cached query still holds row 2 with its edit.
  Query::execSql(QStringLiteral("KIVO"), QStringLiteral("DELETE FROM people WHERE code = :c"), {{"c", 2}});
  // Starts as true so that the later check also fails if the reconciler was never asked.
  bool existed = true;
  const ApplyResult r = q.applyUpdates([&](const ReconcileConflict &c) {
    existed = c.storedExists;
    return ReconcileAnswer{ReconcileAction::Cancel, {}};
  });
  EXPECT_TRUE(r.completed);
  EXPECT_FALSE(existed);
  EXPECT_EQ(stored(1, "city"), QStringLiteral("New1"));
  // Cancelling drops the edit and does not bring the deleted row back, while row 1 is written in
  // the same apply.
  EXPECT_EQ(stored(2, "city"), QStringLiteral("<none>"));
  EXPECT_FALSE(q.hasChanges());
}

}  // namespace CachedQueryTest
