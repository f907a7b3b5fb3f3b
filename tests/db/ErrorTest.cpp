// The program's error family as the dataset layer raises it: the summary a user reads, the
// detail an engineer needs, and the one reading of any exception.
#include "DbFixture.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Error.h"
#include "db/Sql.h"

#include <new>
#include <stdexcept>

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

TEST(ErrorFamily, MessageIsWhatAndTheDetailStaysApart) {
  const kivo::Error e(QStringLiteral("Café closed"), QStringLiteral("errno 28"));
  EXPECT_EQ(e.message(), QStringLiteral("Café closed"));
  EXPECT_STREQ(e.what(), "Café closed") << "what() is the message in UTF-8";
  EXPECT_EQ(e.detail(), QStringLiteral("errno 28"));
  const std::exception &any = e;
  EXPECT_EQ(kivo::errorMessage(any), QStringLiteral("Café closed"));
  EXPECT_EQ(kivo::errorDetail(any), QStringLiteral("errno 28"));
}

TEST(ErrorFamily, AnyOtherExceptionReadsAsItsWhat) {
  const std::runtime_error plain("Café shut");
  EXPECT_EQ(kivo::errorMessage(plain), QStringLiteral("Café shut"));
  EXPECT_TRUE(kivo::errorDetail(plain).isEmpty());
  const std::bad_alloc memory;
  EXPECT_EQ(kivo::errorMessage(memory), QString::fromUtf8(memory.what()));
}

// A DbError is caught as the family's base with its message, and its detail names the kind, the
// table and the field.
TEST(ErrorFamily, DatabaseErrorIsCaughtAsTheBase) {
  try {
    throw DbError(DbErrorKind::Required, QStringLiteral("Field 'Name' must have a value"), QStringLiteral("PEOPLE"),
                  QStringLiteral("Name"));
  } catch (const kivo::Error &e) {
    EXPECT_EQ(e.message(), QStringLiteral("Field 'Name' must have a value"));
    EXPECT_STREQ(e.what(), "Field 'Name' must have a value");
    EXPECT_EQ(e.detail(), QStringLiteral("Database error: Required\nTable: PEOPLE\nField: Name"));
    return;
  } catch (...) {
  }
  FAIL() << "not caught as kivo::Error";
}

class EngineErrorTest : public DbTest {};

// A statement the engine refuses: the summary is the engine's text as before, the detail adds the
// table and the engine's own code, which the summary does not say.
TEST_F(EngineErrorTest, TheEnginesCodeIsInTheDetail) {
  const QSqlDatabase db = connection(QStringLiteral("KIVO"));
  try {
    sql::run(db, QStringLiteral("SELECT Code FROM kivo_no_such_table"), {}, QStringLiteral("kivo_no_such_table"));
    FAIL() << "the engine ran a statement on a missing table";
  } catch (const kivo::Error &e) {
    const auto *dbError = dynamic_cast<const DbError *>(&e);
    ASSERT_NE(dbError, nullptr);
    EXPECT_EQ(dbError->kind(), DbErrorKind::General);
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_STREQ(e.what(), e.message().toUtf8().constData());
    const bool sqlite = engineOf(QStringLiteral("KIVO")) == Engine::SQLite;
    EXPECT_EQ(e.detail(), QStringLiteral("Database error: General\nTable: kivo_no_such_table\nEngine: %1")
                              .arg(sqlite ? QStringLiteral("QSQLITE code 1") : QStringLiteral("QPSQL code 42P01")));
  }
}

}  // namespace
