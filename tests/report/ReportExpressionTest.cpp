// The report expression language: values of expressions over a fixed row, parse errors with their
// positions, aggregates, formats and the bounds that keep hostile report files harmless.
#include "report/ReportExpression.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace kivo::report;

namespace ReportExpressionTest_ {

// One row of "Listings" plus page numbers and a fixed clock.
class RowContext : public ExpressionContext {
public:
  // Each test builds its own context, and the aggregate tests overwrite entries here to play the
  // next row. Keys must be lower case, because fieldValue() lowers the name it is asked for before
  // the lookup; an entry under "Listings.Price" would not be found.
  QHash<QString, ExprValue> fields{
      {QStringLiteral("listings.code"), ExprValue::text(QStringLiteral("A070"))},
      {QStringLiteral("listings.price"), ExprValue::number(600000)},
      {QStringLiteral("listings.bedrooms"), ExprValue::number(3)},
      {QStringLiteral("listings.suburb"), ExprValue::text(QStringLiteral("Karori"))},
      {QStringLiteral("listings.listed"), ExprValue::dateTime(QDateTime(QDate(2026, 3, 7), QTime(0, 0)))},
      {QStringLiteral("listings.vendor"), ExprValue::null()},
  };
  int page = 2;
  int pages = 5;
  // An empty optional and a null value are different answers. "listings.vendor" exists and holds
  // NULL, so expressions over it evaluate, while "Listings.Nothing" gives nullopt and the
  // evaluation fails at the position of that name.
  std::optional<ExprValue> fieldValue(const QString &dataset, const QString &field) override {
    // Lowering the joined name makes "LISTINGS.CODE" and "listings.Suburb" find their rows
    // whatever case the expression uses.
    const QString key = (dataset + u'.' + field).toLower();
    if (!fields.contains(key))
      return std::nullopt;
    return fields.value(key);
  }
  int pageNumber() override { return page; }
  int pageCount() override { return pages; }
  // A fixed moment keeps the date results repeatable. From 7 March to 14 December is 282 days,
  // which DATE - Listings.Listed must print; the whole number also shows that DATE leaves out the
  // 9:05 that NOW carries.
  QDateTime now() override { return QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)); }
};

// Parses and evaluates against a fresh row, so no changed field passes from one call to the next.
// An ExpressionError from either step is not caught here and fails the calling test.
QString evalText(const QString &text) {
  RowContext ctx;
  return Expression::parse(text).evaluate(ctx).toText();
}

// The name becomes part of the test's name, so it must be unique in its table and made of
// characters GoogleTest accepts there. The pointers refer to string literals, which live as long
// as the program.
struct ValueCase {
  const char *name;
  const char *expression;
  const char *printed;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case name instead of
// a dump of the struct's bytes.
std::ostream &operator<<(std::ostream &os, const ValueCase &c) { return os << c.name; }

class ExpressionValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ExpressionValue, PrintsAsExpected) {
  const ValueCase &c = GetParam();
  // Comparing the printed text checks the value and its conversion to text together: 7 / 2 must
  // give "3.5", and a whole result such as 600000 / 3 must give "200000" with no decimals.
  EXPECT_EQ(evalText(QString::fromUtf8(c.expression)), QString::fromUtf8(c.printed)) << c.expression;
}

// Many rows are picked so that a wrong rule gives another answer. TRUE or FALSE and FALSE is True
// only if "and" binds first. INT(-3.75) cuts towards zero to -3, so adding 0.25 gives -2.75, where
// rounding down would give -3.75. ROUND(1005, -1) goes to 1010 and ROUND(2.345, 2) to 2.35,
// together 1012.35. COPY and POS count from 1: "ell" starts at 2 and "ll" at 3. '10' > 9 compares
// as numbers, since as text "10" sorts before "9".
INSTANTIATE_TEST_SUITE_P(
    Table, ExpressionValue,
    ::testing::Values(
        ValueCase{"MulBeforeAdd", "1 + 2 * 3", "7"}, ValueCase{"Parentheses", "(1 + 2) * 3", "9"},
        ValueCase{"LeftAssociativeSub", "10 - 4 - 3", "3"}, ValueCase{"UnaryMinus", "-2 * -3", "6"},
        ValueCase{"Division", "7 / 2", "3.5"}, ValueCase{"DivAndMod", "STR(17 div 5) & '/' & STR(17 mod 5)", "3/2"},
        ValueCase{"AndBeforeOr", "TRUE or FALSE and FALSE", "True"},
        ValueCase{"NotBindsTighterThanAnd", "not FALSE and FALSE", "False"},
        ValueCase{"ComparisonAfterArithmetic", "1 + 1 = 2", "True"},
        ValueCase{"FieldAnyCase", "LISTINGS.CODE & '-' & listings.Suburb", "A070-Karori"},
        ValueCase{"FieldArithmetic", "Listings.Price / Listings.Bedrooms", "200000"},
        ValueCase{"PlusConcatenatesText", "'Brms: ' + Listings.Bedrooms", "Brms: 3"},
        ValueCase{"DoubledQuote", "'it''s'", "it's"}, ValueCase{"DoubleQuotedText", "\"a\" & 'b'", "ab"},
        ValueCase{"IfTrue", "IF(Listings.Price > 500000, 'dear', 'cheap')", "dear"},
        ValueCase{"IfFalse", "IF(Listings.Bedrooms >= 4, 'big', 'small')", "small"},
        ValueCase{"NullArithmetic", "ISNULL(Listings.Vendor + 1)", "True"},
        ValueCase{"NullComparisonFalse", "Listings.Vendor = NULL", "False"},
        ValueCase{"NullConcatenatesEmpty", "'[' & Listings.Vendor & ']'", "[]"},
        ValueCase{"NullIfCondition", "IF(Listings.Vendor, 'y', 'n')", "n"},
        ValueCase{"TextFunctions", "UPPER(LEFT(Listings.Suburb, 3)) & LOWER(RIGHT('ABC', 2))", "KARbc"},
        ValueCase{"CopyPosLen", "COPY('Wellington', 2, 3) & STR(POS('ll', 'Wellington')) & STR(LEN(' a '))", "ell33"},
        ValueCase{"Trim", "'<' & TRIM('  x  ') & '>'", "<x>"}, ValueCase{"RoundHalfAway", "ROUND(2.5)", "3"},
        ValueCase{"RoundDigits", "ROUND(1005, -1) + ROUND(2.345, 2)", "1012.35"},
        ValueCase{"IntFrac", "INT(-3.75) + FRAC(3.25)", "-2.75"}, ValueCase{"Num", "NUM(' 12.5 ') * 2", "25"},
        ValueCase{"FormatMoney", "FORMATNUMBER('$#,##0.00', Listings.Price)", "$600,000.00"},
        ValueCase{"FormatNegativeSection", "FORMATNUMBER('#,##0;(#,##0)', -1234.5)", "(1,235)"},
        ValueCase{"FormatZeroSection", "FORMATNUMBER('0.0;-0.0;nil', 0)", "nil"},
        ValueCase{"FormatOptionalDecimals", "FORMATNUMBER('0.##', 3.1)", "3.1"},
        ValueCase{"FormatDate", "FORMATDATE('dddd d mmmm yyyy', Listings.Listed)", "Saturday 7 March 2026"},
        ValueCase{"FormatDateShort", "FORMATDATE('dd/mm/yy', Listings.Listed)", "07/03/26"},
        ValueCase{"DateParts",
                  "STR(DAY(Listings.Listed)) & '.' & STR(MONTH(Listings.Listed)) & '.' & "
                  "STR(YEAR(Listings.Listed))",
                  "7.3.2026"},
        ValueCase{"DateDifference", "DATE - Listings.Listed", "282"},
        ValueCase{"DatePlusDays", "Listings.Listed + 30", "06/04/2026"},
        ValueCase{"DateComparedWithText", "Listings.Listed < '08/03/2026'", "True"},
        ValueCase{"ClockTime", "FORMATDATE('h:nn am/pm', NOW)", "9:05 am"},
        ValueCase{"PageOfPages", "'Page ' & PAGE & ' of ' & PAGES()", "Page 2 of 5"},
        ValueCase{"TextComparedWithNumber", "'10' > 9", "True"}, ValueCase{"TextComparison", "'abc' < 'abd'", "True"}),
    [](const ::testing::TestParamInfo<ValueCase> &row) { return std::string(row.param.name); });

// Positions count characters from 1. When the text stops too soon the position is one past its
// end: "1 +" has three characters and reports 4.
struct ErrorCase {
  const char *name;
  const char *expression;
  int position;
  const char *reasonContains;
};

std::ostream &operator<<(std::ostream &os, const ErrorCase &c) { return os << c.name; }

class ExpressionParseError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionParseError, NamesThePosition) {
  const ErrorCase &c = GetParam();
  try {
    Expression::parse(QString::fromUtf8(c.expression));
    // Reaching this line means the bad text was accepted. FAIL() leaves the test at once, and an
    // exception of a type other than ExpressionError passes the handler below and fails the test
    // through GoogleTest.
    FAIL() << "parsed: " << c.expression;
  } catch (const ExpressionError &e) {
    EXPECT_EQ(e.position(), c.position) << e.what();
    // Only a fragment of the reason is compared, ignoring case, so the wording around it may
    // change without breaking the table.
    EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reasonContains), Qt::CaseInsensitive)) << e.what();
    // what() must carry the same position as position(), as a prefix before the reason, so a
    // caller that shows only what() still tells the user where to look.
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("at position %1:").arg(c.position)));
  }
}

// The position points at the piece to blame, not at where parsing gave up. An unclosed text
// reports its opening quote, and a wrong argument count reports the function's name. In "SUM(1 +
// COUNT())" the inner aggregate at 9 is named, and in "1 < 2 < 3" the second comparison sign at 7.
INSTANTIATE_TEST_SUITE_P(Table, ExpressionParseError,
                         ::testing::Values(ErrorCase{"Empty", "   ", 1, "empty"},
                                           ErrorCase{"MissingOperand", "1 +", 4, "ends too early"},
                                           ErrorCase{"UnclosedParenthesis", "(1 + 2", 7, "expected \")\""},
                                           ErrorCase{"UnclosedText", "'abc & 1", 1, "closing quote"},
                                           ErrorCase{"UnknownFunction", "2 + SYSTEM('rm')", 5, "not a function"},
                                           ErrorCase{"BareIdentifier", "Price * 2", 1, "Dataset.Field"},
                                           ErrorCase{"FieldNameMissing", "Listings. + 1", 11, "field name"},
                                           ErrorCase{"BadCharacter", "1 ; 2", 3, "unexpected character"},
                                           ErrorCase{"TrailingToken", "1 2", 3, "unexpected"},
                                           ErrorCase{"WrongArgumentCount", "IF(TRUE, 1)", 1, "takes 3"},
                                           ErrorCase{"NestedAggregate", "SUM(1 + COUNT())", 9, "aggregate"},
                                           ErrorCase{"ChainedComparison", "1 < 2 < 3", 7, "chained"}),
                         [](const ::testing::TestParamInfo<ErrorCase> &row) { return std::string(row.param.name); });

// These texts parse and fail only when evaluated. A division by zero is reported at the operator,
// so "2 * (3 / (1 - 1))" gives 8, the place of the slash. A value of the wrong type is reported at
// the operand: the field at 1 in "Listings.Suburb * 2", the text at 4 in "IF('yes', 1, 2)".
TEST(ExpressionEvaluation, FaultsNameTheirPosition) {
  RowContext ctx;
  struct Case {
    const char *expression;
    int position;
  };
  for (const Case &c : {Case{"1 + Listings.Nothing", 5}, Case{"2 * (3 / (1 - 1))", 8}, Case{"5 mod 0", 3},
                        Case{"Listings.Suburb * 2", 1}, Case{"IF('yes', 1, 2)", 4}, Case{"YEAR('soon')", 6}}) {
    // Parsing stays outside the try block, so a parse error escapes and fails the test instead of
    // passing for the evaluation fault that is expected.
    const Expression e = Expression::parse(QString::fromUtf8(c.expression));
    try {
      e.evaluate(ctx);
      ADD_FAILURE() << "evaluated: " << c.expression;
    } catch (const ExpressionError &error) {
      EXPECT_EQ(error.position(), c.position) << c.expression << ": " << error.what();
    }
  }
}

TEST(ExpressionEvaluation, OrAndStopAtTheirAnswer) {
  RowContext ctx;
  // The right-hand side would fail (division by zero) if it were evaluated.
  EXPECT_EQ(Expression::parse(QStringLiteral("TRUE or 1 / 0 = 1")).evaluate(ctx), ExprValue::boolean(true));
  // Comparison binds tighter than "and", so the right side is the whole of (1 / 0) = 1, and a
  // FALSE on the left settles the result without it.
  EXPECT_EQ(Expression::parse(QStringLiteral("FALSE and 1 / 0 = 1")).evaluate(ctx), ExprValue::boolean(false));
}

// The running totals live in the Expression itself: accumulate() feeds it one row, evaluate()
// reads the totals without clearing them, and resetAggregates() starts again. That is why the
// expression here is not const.
TEST(ExpressionAggregates, AccumulateUntilReset) {
  RowContext ctx;
  // Six aggregates sit in one expression, so each accumulate() call must feed them all from the
  // same row. The bars keep an empty result visible between its neighbours.
  Expression e = Expression::parse(
      QStringLiteral("STR(SUM(Listings.Price)) & '|' & STR(COUNT()) & '|' & STR(COUNT(Listings.Vendor)) & '|' & "
                     "STR(AVG(Listings.Price)) & '|' & STR(MIN(Listings.Price)) & '|' & STR(MAX(Listings.Price))"));
  ASSERT_TRUE(e.hasAggregates());
  EXPECT_EQ(e.evaluate(ctx).toText(), QStringLiteral("0|0|0|||"));  // nothing fed: sums 0, AVG/MIN/MAX NULL
  for (double price : {300000.0, 500000.0, 100000.0}) {
    // The context is changed in place before each call, because accumulate() reads the fields as
    // they stand at that moment.
    ctx.fields[QStringLiteral("listings.price")] = ExprValue::number(price);
    e.accumulate(ctx);
  }
  ctx.fields[QStringLiteral("listings.price")] = ExprValue::null();  // a NULL row: counted by COUNT() only
  e.accumulate(ctx);
  // The price is still NULL on this fifth row, so only the two counts move: COUNT() reaches 5 and
  // COUNT(Listings.Vendor) reaches 1. AVG divides by the three rows that had a price, 900000 / 3 =
  // 300000, not by five.
  ctx.fields[QStringLiteral("listings.vendor")] = ExprValue::text(QStringLiteral("V1"));
  e.accumulate(ctx);
  EXPECT_EQ(e.evaluate(ctx).toText(), QStringLiteral("900000|5|1|300000|100000|500000"));
  e.resetAggregates();
  // After the reset the result must equal the one before the first row, with MIN and MAX back to
  // NULL rather than keeping old extremes.
  EXPECT_EQ(e.evaluate(ctx).toText(), QStringLiteral("0|0|0|||"));
}

// Both answers come from the middle row, "Aro Valley" and 20 March, so an aggregate that merely
// kept the first or the last value would fail. Text is ordered as text and dates as dates, and the
// date prints as day/month/year.
TEST(ExpressionAggregates, MinMaxOfTextAndDates) {
  RowContext ctx;
  Expression e = Expression::parse(QStringLiteral("MIN(Listings.Suburb) & ' ' & MAX(Listings.Listed)"));
  for (auto [suburb, day] : {std::pair{"Karori", 7}, std::pair{"Aro Valley", 20}, std::pair{"Thorndon", 1}}) {
    ctx.fields[QStringLiteral("listings.suburb")] = ExprValue::text(QString::fromUtf8(suburb));
    ctx.fields[QStringLiteral("listings.listed")] = ExprValue::dateTime(QDateTime(QDate(2026, 3, day), QTime(0, 0)));
    e.accumulate(ctx);
  }
  EXPECT_EQ(e.evaluate(ctx).toText(), QStringLiteral("Aro Valley 20/03/2026"));
}

// These answers are known straight after parsing, with no context and no evaluation, so a caller
// can ask what an expression needs before it has a row or a page count.
TEST(ExpressionReads, ReportWhatTheyDependOn) {
  const Expression pages = Expression::parse(QStringLiteral("'Page ' & PAGE & ' of ' & PAGES"));
  EXPECT_TRUE(pages.readsPageCount());
  EXPECT_FALSE(pages.readsFields());
  EXPECT_FALSE(pages.hasAggregates());
  const Expression field = Expression::parse(QStringLiteral("Listings.Code"));
  EXPECT_TRUE(field.readsFields());
  EXPECT_FALSE(field.readsPageCount());
}

// Hostile report files: very deep nesting and very long text are refused, never a stack overflow.
TEST(ExpressionBounds, DeepAndLongTextRefused) {
  struct Case {
    QString text;
    const char *reason;
  };
  // The four deep texts reach nesting by different routes: parentheses, "not", unary minus and
  // function calls. Each needs its own case, since a depth check missing from one route would
  // leave that one without a bound.
  const QString deepParens = QString(3000, u'(') + u'1' + QString(3000, u')');
  const QString deepNot = QStringLiteral("not ").repeated(2000) + QStringLiteral("TRUE");
  const QString deepMinus = QString(5000, u'-') + u'1';
  const QString deepCalls = QStringLiteral("ABS(").repeated(1000) + u'1' + QString(1000, u')');
  // Twice kMaxLength plus one characters, so the length limit is what must refuse it, before the
  // number of operators is considered.
  const QString longText = QStringLiteral("1+").repeated(Expression::kMaxLength) + u'1';
  // A flat chain of 1000 additions has no brackets at all, yet it has its own limit and its own
  // message; the 200 additions at the end of this test are still accepted.
  const QString longChain = QStringLiteral("1+").repeated(1000) + u'1';
  for (const Case &c : {Case{deepParens, "nested"}, Case{deepNot, "nested"}, Case{deepMinus, "nested"},
                        Case{deepCalls, "nested"}, Case{longText, "longer"}, Case{longChain, "too many operators"}}) {
    try {
      Expression::parse(c.text);
      ADD_FAILURE() << "parsed " << c.text.left(20).toStdString();
    } catch (const ExpressionError &e) {
      EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason))) << e.what();
    }
  }
  // Nesting within the bound still works.
  const QString fine = QString(20, u'(') + u'2' + QString(20, u')') + QStringLiteral(" * 3");
  // Twenty levels of parentheses around the 2 change nothing: 2 * 3 is 6. The chain after it adds
  // 201 ones.
  EXPECT_EQ(evalText(fine), QStringLiteral("6"));
  EXPECT_EQ(evalText(QStringLiteral("1+").repeated(200) + u'1'), QStringLiteral("201"));
}

TEST(ExpressionBounds, RandomTextNeverCrashes) {
  // Seeded garbage from the language's own alphabet: each either parses or names a position
  // inside (or just past) the text.
  const QString alphabet = QStringLiteral("()'\",.+-*/&=<> 0123456789abcSUMIFnotand\t");
  // A fixed seed gives the same 3000 texts on each run, so a failure can be repeated. The
  // arithmetic is unsigned, where overflow wraps by definition.
  quint32 seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    QString text;
    const int len = 1 + int(seed % 40);
    for (int k = 0; k < len; ++k) {
      seed = seed * 1103515245u + 12345u;
      // The index is taken from the upper half of the seed, because the low bits of this kind of
      // generator repeat after a short cycle and would favour certain sequences of characters.
      text += alphabet.at(int((seed >> 16) % quint32(alphabet.size())));
    }
    try {
      RowContext ctx;
      Expression e = Expression::parse(text);
      // Two handlers keep the phases apart: this one takes evaluation faults, the outer one parse
      // errors. Both hold the position to 1 up to size + 1, the last being the place just past the
      // end. Any other exception type escapes both and fails the test.
      try {
        e.evaluate(ctx);
      } catch (const ExpressionError &error) {
        EXPECT_GE(error.position(), 1);
        EXPECT_LE(error.position(), text.size() + 1);
      }
    } catch (const ExpressionError &error) {
      EXPECT_GE(error.position(), 1) << text.toStdString();
      EXPECT_LE(error.position(), text.size() + 1) << text.toStdString();
    }
  }
}

struct NumberFormatCase {
  const char *name;
  const char *format;
  double value;
  const char *printed;
};

std::ostream &operator<<(std::ostream &os, const NumberFormatCase &c) { return os << c.name; }

class NumberFormat : public ::testing::TestWithParam<NumberFormatCase> {};

// Calls formatNumber() directly, without the FORMATNUMBER function of the language, so a failure
// here points at the formatting and not at the parser.
TEST_P(NumberFormat, Prints) {
  EXPECT_EQ(formatNumber(QString::fromUtf8(GetParam().format), GetParam().value),
            QString::fromUtf8(GetParam().printed));
}

// Rounding comes before the sign is chosen: -0.004 becomes 0.00 and loses its minus, while
// -1234567.4 keeps it in front because the format has no negative section. "0" forces a digit, so
// 7 prints as 007 under "000"; "#" does not, so 0.5 prints as ".5". A semicolon inside quotes is
// plain text and does not start a new section, hence "30 m;2".
INSTANTIATE_TEST_SUITE_P(Table, NumberFormat,
                         ::testing::Values(NumberFormatCase{"Thousands", "#,##0", 1234567.5, "1,234,568"},
                                           NumberFormatCase{"NegativeThousands", "#,##0", -1234567.4, "-1,234,567"},
                                           NumberFormatCase{"HalfCentUp", "0.00", 0.005, "0.01"},
                                           NumberFormatCase{"NegativeRoundsToZero", "0.00", -0.004, "0.00"},
                                           NumberFormatCase{"LeadingZeros", "000", 7, "007"},
                                           NumberFormatCase{"NoIntegerDigit", "#.##", 0.5, ".5"},
                                           NumberFormatCase{"QuotedPrefix", "'No. '0", 12, "No. 12"},
                                           NumberFormatCase{"QuotedSemicolon", "0 'm;2'", 30, "30 m;2"},
                                           NumberFormatCase{"NoFormat", "", 2.25, "2.25"}),
                         [](const ::testing::TestParamInfo<NumberFormatCase> &row) {
                           return std::string(row.param.name);
                         });

}  // namespace ReportExpressionTest_
