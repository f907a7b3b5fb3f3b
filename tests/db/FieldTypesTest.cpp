// Every field type of the old engine stored and read back on the engine under test, and the
// text conversions the screens rely on.
#include "DbFixture.h"

#include "db/Query.h"

using namespace kivo::db;

namespace {

// One row of the type table: `written` goes into the field and `expected` is what a later read
// must give. The two differ where the layer converts on the way in, as when the text "1234.56"
// goes into a Money field and comes back as the number 1234.56.
struct TypeCase {
  const char *name;
  FieldType type;
  int size;
  QVariant written;
  QVariant expected;
  const char *text;  // asString of the value read back; nullptr: not checked
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TypeCase; failures then show the case name.
void PrintTo(const TypeCase &c, std::ostream *os) { *os << c.name; }

class FieldTypes : public ::testing::TestWithParam<TypeCase> {
protected:
  // Each case describes TYPES with a different type for column V, so no case may meet the table an
  // earlier one created.
  void SetUp() override { kivo::test::freshDatabases(); }
};

}  // namespace

TEST_P(FieldTypes, RoundTripThroughTheDatabase) {
  const TypeCase &c = GetParam();
  registry().add(TableDef(QStringLiteral("TYPES")).field(QStringLiteral("V"), c.type, c.size));
  createMissingTables(QStringLiteral("KIVO"));
  {
    // The writing table lives only in this block. The check below reads through a second Table, so
    // it sees what the database holds and not the writer's own record.
    Table t(QStringLiteral("TYPES"));
    t.open();
    t.append();
    t.field(QStringLiteral("V")).setValue(c.written);
    ASSERT_TRUE(t.post());
  }
  Table t(QStringLiteral("TYPES"));
  t.open();
  EXPECT_EQ(t.field(QStringLiteral("V")).value(), c.expected);
  if (c.text) {
    EXPECT_EQ(t.field(QStringLiteral("V")).asString(), QString::fromUtf8(c.text));
  }
  // The value also finds its own row when used as a search value.
  EXPECT_TRUE(t.locate(QStringLiteral("V"), c.written));
}

// Several rows sit on a limit: "Hello" fills its size of 5, -32768 and 2147483647 end the 16-bit
// and 32-bit ranges, and 29/02/2024 exists only in a leap year. "Māori é" is 7 characters but 9
// bytes in UTF-8, so a size of 8 counted in bytes would not hold it. The byte array gives its
// length because it starts with a zero byte.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, FieldTypes,
    ::testing::Values(
        TypeCase{"Alpha", FieldType::Alpha, 5, QStringLiteral("Hello"), QStringLiteral("Hello"), "Hello"},
        TypeCase{"AlphaAccents", FieldType::Alpha, 8, QStringLiteral("Māori é"), QStringLiteral("Māori é"), "Māori é"},
        TypeCase{"Number", FieldType::Number, 0, 2.5, 2.5, "2.5"},
        TypeCase{"MoneyFromText", FieldType::Money, 0, QStringLiteral("1234.56"), 1234.56, "1234.56"},
        TypeCase{"Short", FieldType::Short, 0, -32768, -32768, "-32768"},
        TypeCase{"Long", FieldType::Long, 0, 2147483647, 2147483647, "2147483647"},
        TypeCase{"DateFromText", FieldType::Date, 0, QStringLiteral("29/02/2024"), QDate(2024, 2, 29), "29/02/2024"},
        TypeCase{"Time", FieldType::Time, 0, QTime(15, 5, 0), QTime(15, 5, 0), "3:05pm"},
        TypeCase{"Timestamp", FieldType::Timestamp, 0, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)),
                 QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)), "31/12/1999 11:59:58pm"},
        TypeCase{"Logical", FieldType::Logical, 0, true, true, "True"},
        TypeCase{"Memo", FieldType::Memo, 0, QString(QStringLiteral("line\n").repeated(500)),
                 QString(QStringLiteral("line\n").repeated(500)), nullptr},
        TypeCase{"Binary", FieldType::Graphic, 0, QByteArray("\x00\x01\xff", 3), QByteArray("\x00\x01\xff", 3),
                 nullptr}),
    [](const ::testing::TestParamInfo<TypeCase> &row) { return std::string(row.param.name); });

TEST(FieldConversion, BadTextForATypedFieldIsRefused) {
  const FieldDef number{QStringLiteral("Price"), FieldType::Number};
  const FieldDef shortInt{QStringLiteral("Age"), FieldType::Short};
  const FieldDef date{QStringLiteral("Born"), FieldType::Date};
  EXPECT_THROW(normalizeValue(number, QStringLiteral("12a")), DbError);
  // 40000 is above 32767, the largest 16-bit value, so it must be refused rather than wrapped.
  EXPECT_THROW(normalizeValue(shortInt, 40000), DbError);
  EXPECT_THROW(normalizeValue(date, QStringLiteral("31/02/2020")), DbError);
  // Blank text is no error: it becomes an invalid QVariant, meaning no value.
  EXPECT_FALSE(normalizeValue(date, QStringLiteral("  ")).isValid());
  // Text dates are read day first, so 5/3 is 5 March. Two-digit years fall in either century: 45
  // gives 1945 and 29 gives 2029.
  EXPECT_EQ(normalizeValue(date, QStringLiteral("5/3/45")).toDate(), QDate(1945, 3, 5));
  EXPECT_EQ(normalizeValue(date, QStringLiteral("5/3/29")).toDate(), QDate(2029, 3, 5));
}

namespace {
class NotifyTest : public kivo::db::testing::DbTest {};
}  // namespace

TEST_F(NotifyTest, DateFilterLiteralsAndChangeSignals) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  QStringList tables;
  // The notifier is a shared instance, so `t` is passed as context to end the connection when the
  // table is destroyed.
  QObject::connect(&ChangeNotifier::instance(), &ChangeNotifier::tableChanged, &t,
                   [&tables](const QString &, const QString &table) { tables << table; });
  QList<DatasetState> states;
  QObject::connect(&t, &Dataset::stateChanged, [&states](DatasetState s) { states << s; });
  for (const auto &[code, born] : {std::pair{1, QDate(1980, 5, 1)}, std::pair{2, QDate(1995, 1, 9)}}) {
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("Born")).setAsDate(born);
    t.post();
  }
  EXPECT_EQ(tables, QStringList({"PEOPLE", "PEOPLE"}));
  // The table was opened before the slot was connected, so only the append and post of each row
  // are recorded.
  EXPECT_EQ(states, QList<DatasetState>(
                        {DatasetState::Insert, DatasetState::Browse, DatasetState::Insert, DatasetState::Browse}));
  t.setFilter(QStringLiteral("Born > '01/01/1990'"));
  t.setFiltered(true);
  EXPECT_EQ(codes(t), QList<int>{2});
  // Filtering stays on, so the new text must take effect without another setFiltered call. This
  // literal is in ISO form, the one before it day first.
  t.setFilter(QStringLiteral("Born <= '1990-01-01'"));
  EXPECT_EQ(codes(t), QList<int>{1});

  // Another connection's insert shows in the counted record count once announced.
  EXPECT_EQ(Query::execSql(QStringLiteral("KIVO"), QStringLiteral("INSERT INTO people (code, born) VALUES (:c, :b)"),
                           {{QStringLiteral("c"), 3}, {QStringLiteral("b"), QStringLiteral("1970-01-01")}}),
            1);
  // The names are given in lower case, yet must reach the table opened as PEOPLE. The filter still
  // applies: codes 1 (1980) and 3 (1970) count, code 2 (1995) does not, which makes 2.
  ChangeNotifier::instance().announce(QStringLiteral("kivo"), QStringLiteral("people"));
  EXPECT_EQ(t.recordCount(), 2);
}
