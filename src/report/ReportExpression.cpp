/*
 * Turns the text of a report expression into a tree of nodes and computes values from it, with
 * helpers that print numbers and dates by format string. Parsing reads one token ahead, descends
 * by operator precedence, and records on the expression each aggregate it meets. Evaluation walks
 * the tree and asks a context for fields, page numbers and the time. Aggregates keep their running
 * state inside their own nodes: a caller feeds rows in through accumulate, reads the result
 * through evaluate and clears it with resetAggregates. Errors in parsing and evaluation are thrown
 * as ExpressionError with a 1-based position in the text.
 */
#include "report/ReportExpression.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kivo::report {

namespace ReportExpression_ {

enum class Op {
  Literal,
  Field,
  Not,
  Negate,
  Or,
  And,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Add,
  Sub,
  Concat,
  Mul,
  Div,
  IntDiv,
  Mod,
  Call,
  Aggregate
};

enum class AggKind { Sum, Count, Avg, Min, Max };

}  // namespace ReportExpression_

// One node of the tree, owning its operands or arguments in source order through args. A freshly
// made node is a literal with an empty value, which is how NULL is represented. The aggregate
// fields change after parsing; the rest stays as the parser left it.
struct ExprNode {
  ReportExpression_::Op op = ReportExpression_::Op::Literal;
  int position = 1;
  ExprValue literal;
  QString dataset, field;  // Field
  QString function;        // Call (upper case)
  ReportExpression_::AggKind agg = ReportExpression_::AggKind::Sum;
  std::vector<std::unique_ptr<ExprNode>> args;
  // A leaf has height 1, so 1+1+1, read as (1+1)+1, has height 3.
  int height = 1;  // levels of the tree below and including this node
  // Aggregate state.
  double sum = 0;
  // Values taken in since the last reset, or rows for COUNT without an argument. Zero makes AVG
  // return NULL instead of dividing by it.
  int count = 0;
  // Smallest or largest value so far for MIN and MAX; NULL until a first value arrives.
  ExprValue extreme;
};

ExpressionError::ExpressionError(int position, const QString &message)
    : std::runtime_error(QStringLiteral("at position %1: %2").arg(position).arg(message).toStdString()),
      m_position(position),
      m_reason(message) {}

namespace ReportExpression_ {

QString numberText(double d) {
  // The range test comes before the cast because converting an infinite or too large double to
  // qint64 is undefined. Negative zero passes through here and prints as 0.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
    return QString::number(qint64(d));
  }
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3, where
  // seventeen digits would show the error.
  return QString::number(d, 'g', 15);
}

struct FunctionSpec {
  int minArgs;
  int maxArgs;
};

// Every function of the language; a name not here is refused when parsing.
const QHash<QString, FunctionSpec> &functions() {
  // Keys are upper case because the parser looks names up by their upper-cased form. The argument
  // counts are enforced while parsing, so callFunction indexes its arguments without checking. A
  // new entry also needs a branch in callFunction, and one taking no arguments must be handled
  // there before the first argument is evaluated.
  static const QHash<QString, FunctionSpec> table = {
      {QStringLiteral("IF"), {3, 3}},           {QStringLiteral("UPPER"), {1, 1}},
      {QStringLiteral("LOWER"), {1, 1}},        {QStringLiteral("TRIM"), {1, 1}},
      {QStringLiteral("LEN"), {1, 1}},          {QStringLiteral("LEFT"), {2, 2}},
      {QStringLiteral("RIGHT"), {2, 2}},        {QStringLiteral("COPY"), {3, 3}},
      {QStringLiteral("POS"), {2, 2}},          {QStringLiteral("STR"), {1, 1}},
      {QStringLiteral("NUM"), {1, 1}},          {QStringLiteral("ROUND"), {1, 2}},
      {QStringLiteral("INT"), {1, 1}},          {QStringLiteral("FRAC"), {1, 1}},
      {QStringLiteral("ABS"), {1, 1}},          {QStringLiteral("ISNULL"), {1, 1}},
      {QStringLiteral("FORMATNUMBER"), {2, 2}}, {QStringLiteral("FORMATDATE"), {2, 2}},
      {QStringLiteral("DATE"), {0, 0}},         {QStringLiteral("TIME"), {0, 0}},
      {QStringLiteral("NOW"), {0, 0}},          {QStringLiteral("YEAR"), {1, 1}},
      {QStringLiteral("MONTH"), {1, 1}},        {QStringLiteral("DAY"), {1, 1}},
      {QStringLiteral("PAGE"), {0, 0}},         {QStringLiteral("PAGES"), {0, 0}},
      {QStringLiteral("LINE"), {0, 0}},
  };
  return table;
}

// Expects the name already upper-cased; nullopt sends the parser on to the table of ordinary
// functions.
std::optional<AggKind> aggregateKind(const QString &name) {
  if (name == QLatin1String("SUM"))
    return AggKind::Sum;
  if (name == QLatin1String("COUNT"))
    return AggKind::Count;
  if (name == QLatin1String("AVG"))
    return AggKind::Avg;
  if (name == QLatin1String("MIN"))
    return AggKind::Min;
  if (name == QLatin1String("MAX"))
    return AggKind::Max;
  return std::nullopt;
}

enum class Tok { End, Number, String, Ident, Op, LParen, RParen, Comma, Dot };

struct Token {
  Tok kind = Tok::End;
  int position = 1;  // 1-based
  QString text;      // identifier upper-cased in `upper`; operator text; string contents
  QString upper;
  double number = 0;
};

}  // namespace ReportExpression_

// Recursive descent parser for one expression. Each parse method starts with m_tok on its first
// token and leaves m_tok on the first token it did not use. From loosest to tightest the levels
// are OR, AND, NOT, comparison, then + - &, then * / DIV MOD, then the sign. So 1 + 2 * 3 = 7 OR
// x.y compares 1 + (2 * 3) with 7 before OR sees it.
class ExpressionParser {
public:
  using Node = std::unique_ptr<ExprNode>;
  explicit ExpressionParser(Expression &target) : m_target(target), m_s(target.m_text) {}

  // The first advance loads the lookahead token that every parse method relies on. A token left
  // over afterwards means the grammar stopped early: "1 2" is refused at position 3.
  void run() {
    advance();
    if (m_tok.kind == ReportExpression_::Tok::End) {
      throw ExpressionError(1, QStringLiteral("the expression is empty"));
    }
    m_target.m_root = parseOr();
    if (m_tok.kind != ReportExpression_::Tok::End) {
      throw ExpressionError(m_tok.position, QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
    }
  }

private:
  using Tok = ReportExpression_::Tok;
  using Op = ReportExpression_::Op;

  Expression &m_target;
  // A reference into the target expression, so its text has to be set before the parser is built
  // and left alone while it runs.
  const QString &m_s;
  int m_pos = 0;
  int m_depth = 0;
  ReportExpression_::Token m_tok;

  // Counts recursion for the lifetime of one parse call, so that deep nesting ends in an error and
  // not in an exhausted stack. A pair of parentheses costs two levels, one in parsePrimary and one
  // in the parseOr inside it.
  struct DepthGuard {
    ExpressionParser &p;
    explicit DepthGuard(ExpressionParser &parser) : p(parser) {
      if (++p.m_depth > Expression::kMaxDepth) {
        throw ExpressionError(p.m_tok.position, QStringLiteral("the expression is nested too deeply"));
      }
    }
    ~DepthGuard() { --p.m_depth; }
  };

  // Skips white space and reads the next token into m_tok. At the end of the text it yields End,
  // and further calls yield End again without moving.
  void advance() {
    using ReportExpression_::Token;
    while (m_pos < m_s.size() && m_s.at(m_pos).isSpace()) {
      ++m_pos;
    }
    Token t;
    t.position = m_pos + 1;
    if (m_pos >= m_s.size()) {
      t.kind = Tok::End;
      m_tok = t;
      return;
    }
    const QChar c = m_s.at(m_pos);
    // A number may begin with a point, as in .5, but a point with no digit after it is the Dot
    // token that separates dataset and field. A sign is not part of the number; parseUnary deals
    // with it.
    if (c.isDigit() || (c == u'.' && m_pos + 1 < m_s.size() && m_s.at(m_pos + 1).isDigit())) {
      const int start = m_pos;
      while (m_pos < m_s.size() && m_s.at(m_pos).isDigit())
        ++m_pos;
      if (m_pos < m_s.size() && m_s.at(m_pos) == u'.') {
        ++m_pos;
        while (m_pos < m_s.size() && m_s.at(m_pos).isDigit())
          ++m_pos;
      }
      // The exponent is taken only when a digit follows, with or without a sign. So 2e3 is 2000,
      // while in 2e the number ends at 2 and the letter becomes an identifier.
      if (m_pos < m_s.size() && (m_s.at(m_pos) == u'e' || m_s.at(m_pos) == u'E')) {
        int p = m_pos + 1;
        if (p < m_s.size() && (m_s.at(p) == u'+' || m_s.at(p) == u'-'))
          ++p;
        if (p < m_s.size() && m_s.at(p).isDigit()) {
          m_pos = p;
          while (m_pos < m_s.size() && m_s.at(m_pos).isDigit())
            ++m_pos;
        }
      }
      t.kind = Tok::Number;
      t.text = m_s.mid(start, m_pos - start);
      bool ok = false;
      t.number = t.text.toDouble(&ok);
      // A literal too large for a double, such as 1e999, is refused here, so no infinite constant
      // enters the tree.
      if (!ok || !std::isfinite(t.number)) {
        throw ExpressionError(t.position, QStringLiteral("\"%1\" is not a number").arg(t.text));
      }
    } else if (c == u'\'' || c == u'"') {
      ++m_pos;
      QString text;
      for (;;) {
        if (m_pos >= m_s.size()) {
          throw ExpressionError(t.position, QStringLiteral("the text has no closing quote"));
        }
        const QChar d = m_s.at(m_pos++);
        if (d == c) {
          // A doubled quote stands for one quote character: 'it''s' reads as it's. The other kind
          // of quote needs no doubling inside the text.
          if (m_pos < m_s.size() && m_s.at(m_pos) == c) {
            text += c;
            ++m_pos;
            continue;
          }
          break;
        }
        text += d;
      }
      t.kind = Tok::String;
      t.text = text;
    } else if (c.isLetter() || c == u'_') {
      const int start = m_pos;
      while (m_pos < m_s.size() && (m_s.at(m_pos).isLetterOrNumber() || m_s.at(m_pos) == u'_'))
        ++m_pos;
      t.kind = Tok::Ident;
      t.text = m_s.mid(start, m_pos - start);
      // Keywords and functions are matched on the upper-cased form, so they work in any case; text
      // keeps the spelling for field names and messages.
      t.upper = t.text.toUpper();
    } else {
      ++m_pos;
      t.text = c;
      switch (c.unicode()) {
      case '(': t.kind = Tok::LParen; break;
      case ')': t.kind = Tok::RParen; break;
      case ',': t.kind = Tok::Comma; break;
      case '.': t.kind = Tok::Dot; break;
      case '<':
        t.kind = Tok::Op;
        // The second character is taken together with the first, so that <= and <> each arrive as
        // one token and match the comparison table.
        if (m_pos < m_s.size() && (m_s.at(m_pos) == u'=' || m_s.at(m_pos) == u'>'))
          t.text += m_s.at(m_pos++);
        break;
      case '>':
        t.kind = Tok::Op;
        if (m_pos < m_s.size() && m_s.at(m_pos) == u'=')
          t.text += m_s.at(m_pos++);
        break;
      case '=':
      case '+':
      case '-':
      case '*':
      case '/':
      case '&': t.kind = Tok::Op; break;
      default: throw ExpressionError(t.position, QStringLiteral("unexpected character \"%1\"").arg(c));
      }
    }
    m_tok = t;
  }

  bool isKeyword(const char *word) const { return m_tok.kind == Tok::Ident && m_tok.upper == QLatin1String(word); }
  bool isOp(const char *op) const { return m_tok.kind == Tok::Op && m_tok.text == QLatin1String(op); }

  // Puts the left operand in args[0] and the right in args[1], where eval expects them. The
  // position is that of the operator, so a division by zero is reported at the slash.
  static Node binary(Op op, int position, Node left, Node right) {
    auto n = std::make_unique<ExprNode>();
    n->op = op;
    n->position = position;
    n->args.push_back(std::move(left));
    n->args.push_back(std::move(right));
    return checked(std::move(n));
  }

  // Long operator chains ("1+1+1...") build deep trees without parentheses; evaluation recurses
  // through them, so their height is bounded as well as the nesting.
  static Node checked(Node n) {
    // The arguments were measured when they were built, so looking one level down is enough.
    for (const auto &arg : n->args)
      n->height = std::max(n->height, arg->height + 1);
    if (n->height > Expression::kMaxTreeHeight) {
      throw ExpressionError(n->position, QStringLiteral("the expression has too many operators in a row"));
    }
    return n;
  }

  // Parentheses and function arguments come back in through here, which is why the depth guard
  // sits at this level. The loop makes the operator group from the left.
  Node parseOr() {
    DepthGuard guard(*this);
    Node left = parseAnd();
    while (isKeyword("OR")) {
      const int at = m_tok.position;
      advance();
      left = binary(Op::Or, at, std::move(left), parseAnd());
    }
    return left;
  }

  Node parseAnd() {
    Node left = parseNot();
    while (isKeyword("AND")) {
      const int at = m_tok.position;
      advance();
      left = binary(Op::And, at, std::move(left), parseNot());
    }
    return left;
  }

  // NOT takes in a whole comparison: NOT a.b = 1 negates the result of a.b = 1. Repeated NOTs
  // recurse without passing through parseOr, so they need a guard of their own.
  Node parseNot() {
    if (isKeyword("NOT")) {
      DepthGuard guard(*this);
      auto n = std::make_unique<ExprNode>();
      n->op = Op::Not;
      n->position = m_tok.position;
      advance();
      n->args.push_back(parseNot());
      return checked(std::move(n));
    }
    return parseComparison();
  }

  Node parseComparison() {
    Node left = parseAdditive();
    static const QHash<QString, Op> ops = {{QStringLiteral("="), Op::Eq}, {QStringLiteral("<>"), Op::Ne},
                                           {QStringLiteral("<"), Op::Lt}, {QStringLiteral("<="), Op::Le},
                                           {QStringLiteral(">"), Op::Gt}, {QStringLiteral(">="), Op::Ge}};
    if (m_tok.kind == Tok::Op && ops.contains(m_tok.text)) {
      const Op op = ops.value(m_tok.text);
      const int at = m_tok.position;
      advance();
      left = binary(op, at, std::move(left), parseAdditive());
      // Without this check a second comparison would surface as an unexplained leftover token. In
      // 1 < 2 < 3 the error points at position 7.
      if (m_tok.kind == Tok::Op && ops.contains(m_tok.text)) {
        throw ExpressionError(m_tok.position, QStringLiteral("comparisons cannot be chained; use AND"));
      }
    }
    return left;
  }

  Node parseAdditive() {
    Node left = parseMultiplicative();
    // The & operator ranks with + and -, and all three group from the left. So 'No. ' & 1 + 2
    // joins first and gives "No. 12"; the sum needs parentheses to give "No. 3".
    while (isOp("+") || isOp("-") || isOp("&")) {
      const Op op = isOp("+") ? Op::Add : isOp("-") ? Op::Sub : Op::Concat;
      const int at = m_tok.position;
      advance();
      left = binary(op, at, std::move(left), parseMultiplicative());
    }
    return left;
  }

  Node parseMultiplicative() {
    Node left = parseUnary();
    while (isOp("*") || isOp("/") || isKeyword("DIV") || isKeyword("MOD")) {
      const Op op = isOp("*") ? Op::Mul : isOp("/") ? Op::Div : isKeyword("DIV") ? Op::IntDiv : Op::Mod;
      const int at = m_tok.position;
      advance();
      left = binary(op, at, std::move(left), parseUnary());
    }
    return left;
  }

  // The sign binds tighter than multiplication, so -2 * 3 is (-2) * 3. A unary plus leaves no node
  // behind and does not turn its operand into a number. A run of signs recurses here, hence the
  // guard.
  Node parseUnary() {
    if (isOp("-") || isOp("+")) {
      DepthGuard guard(*this);
      const bool negate = isOp("-");
      const int at = m_tok.position;
      advance();
      Node operand = parseUnary();
      if (!negate) {
        return operand;
      }
      auto n = std::make_unique<ExprNode>();
      n->op = Op::Negate;
      n->position = at;
      n->args.push_back(std::move(operand));
      return checked(std::move(n));
    }
    return parsePrimary();
  }

  void expect(Tok kind, const char *what) {
    if (m_tok.kind != kind) {
      throw ExpressionError(m_tok.position,
                            m_tok.kind == Tok::End
                                ? QStringLiteral("expected %1 at the end").arg(QLatin1String(what))
                                : QStringLiteral("expected %1 instead of \"%2\"").arg(QLatin1String(what), m_tok.text));
    }
    advance();
  }

  Node parsePrimary() {
    auto n = std::make_unique<ExprNode>();
    n->position = m_tok.position;
    switch (m_tok.kind) {
    case Tok::Number:
      n->literal = ExprValue::number(m_tok.number);
      advance();
      return n;
    case Tok::String:
      n->literal = ExprValue::text(m_tok.text);
      advance();
      return n;
    case Tok::LParen: {
      DepthGuard guard(*this);
      advance();
      Node inner = parseOr();
      expect(Tok::RParen, "\")\"");
      // Parentheses leave no node of their own; the shape of the tree already carries the
      // grouping.
      return inner;
    }
    case Tok::Ident: break;
    case Tok::End: throw ExpressionError(m_tok.position, QStringLiteral("the expression ends too early"));
    default: throw ExpressionError(m_tok.position, QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
    }
    // A copy, because advance overwrites m_tok and the name is still needed for lookups and
    // messages.
    const ReportExpression_::Token name = m_tok;
    advance();
    if (name.upper == QLatin1String("TRUE") || name.upper == QLatin1String("FALSE")) {
      n->literal = ExprValue::boolean(name.upper == QLatin1String("TRUE"));
      return n;
    }
    if (name.upper == QLatin1String("NULL")) {
      // The untouched node is a literal holding no value, which is NULL.
      return n;
    }
    if (m_tok.kind == Tok::Dot) {
      advance();
      if (m_tok.kind != Tok::Ident) {
        throw ExpressionError(m_tok.position, QStringLiteral("expected a field name after \"%1.\"").arg(name.text));
      }
      // Whatever identifier follows the point is taken as the field name, so a field called Mod or
      // Sum can be read as Orders.Mod or Orders.Sum. Whether the field exists is found out at
      // evaluation.
      n->op = Op::Field;
      n->dataset = name.text;
      n->field = m_tok.text;
      m_target.m_readsFields = true;
      advance();
      return n;
    }
    const auto agg = ReportExpression_::aggregateKind(name.upper);
    const auto &table = ReportExpression_::functions();
    if (!agg && !table.contains(name.upper)) {
      throw ExpressionError(
          name.position, QStringLiteral("\"%1\" is not a function; fields are written Dataset.Field").arg(name.text));
    }
    n->op = agg ? Op::Aggregate : Op::Call;
    n->function = name.upper;
    if (agg) {
      n->agg = *agg;
    }
    // The parentheses may be left out: PAGE and PAGE() parse alike. The count check below then
    // rejects a bare name that needs arguments.
    if (m_tok.kind == Tok::LParen) {
      DepthGuard guard(*this);
      advance();
      if (m_tok.kind != Tok::RParen) {
        for (;;) {
          n->args.push_back(parseOr());
          if (m_tok.kind != Tok::Comma)
            break;
          advance();
        }
      }
      expect(Tok::RParen, "\")\"");
    }
    const int count = int(n->args.size());
    // COUNT may stand without an argument to count rows; the other aggregates need exactly one.
    const int minArgs = agg ? (*agg == ReportExpression_::AggKind::Count ? 0 : 1) : table.value(name.upper).minArgs;
    const int maxArgs = agg ? 1 : table.value(name.upper).maxArgs;
    if (count < minArgs || count > maxArgs) {
      throw ExpressionError(
          name.position, minArgs == maxArgs
                             ? QStringLiteral("%1 takes %2 argument(s)").arg(name.upper).arg(minArgs)
                             : QStringLiteral("%1 takes %2 to %3 arguments").arg(name.upper).arg(minArgs).arg(maxArgs));
    }
    if (agg) {
      // The list holds plain pointers while the tree owns the nodes. They stay valid because
      // moving the unique_ptr into its parent does not move the node.
      m_target.m_aggregates.push_back(n.get());
    }
    if (name.upper == QLatin1String("PAGES")) {
      // Recorded while parsing, so the flag is set even when PAGES stands in an IF branch that is
      // never evaluated.
      m_target.m_readsPageCount = true;
    }
    return checked(std::move(n));
  }

public:
  // Aggregates nested in aggregates are found after parsing (arguments are parsed before the
  // aggregate node is known to be one).
  static bool nestedAggregate(const ExprNode &node, bool inside, int &position) {
    const bool isAgg = node.op == Op::Aggregate;
    if (isAgg && inside) {
      position = node.position;
      return true;
    }
    // The flag stays set all the way down a branch, so the MAX in SUM(1 + MAX(a.b)) is found
    // through the addition and reported at position 9. The position is written only when true is
    // returned.
    for (const auto &arg : node.args) {
      if (nestedAggregate(*arg, inside || isAgg, position))
        return true;
    }
    return false;
  }
};

namespace ReportExpression_ {

// Being marked as not returning lets the conversion functions end on a call to it without a return
// value.
[[noreturn]] void fail(const ExprNode &node, const QString &message) { throw ExpressionError(node.position, message); }

// Booleans count as 1 and 0, and text must read as a number as a whole once trimmed. NULL has no
// branch of its own here, so eval tests for it before doing arithmetic.
double toNumber(const ExprNode &node, const ExprValue &value) {
  if (value.isNumber())
    return std::get<double>(value.v);
  if (value.isBool())
    return std::get<bool>(value.v) ? 1 : 0;
  if (value.isText()) {
    bool ok = false;
    const double d = std::get<QString>(value.v).trimmed().toDouble(&ok);
    if (ok)
      return d;
    fail(node, QStringLiteral("\"%1\" is not a number").arg(std::get<QString>(value.v)));
  }
  fail(node, QStringLiteral("a date is not a number"));
}

// NULL counts as false, so IF(NULL, 1, 2) gives 2. Text and dates are refused rather than guessed
// at.
bool toBool(const ExprNode &node, const ExprValue &value) {
  if (value.isNull())
    return false;
  if (value.isBool())
    return std::get<bool>(value.v);
  if (value.isNumber())
    return std::get<double>(value.v) != 0;
  fail(node, QStringLiteral("expected a true or false value"));
}

QDateTime toDateTime(const ExprNode &node, const ExprValue &value) {
  if (value.isDateTime())
    return std::get<QDateTime>(value.v);
  if (value.isText()) {
    const QString s = std::get<QString>(value.v).trimmed();
    // With slashes the day comes first: 03/04/2024 is 3 April. The last format lets in days and
    // months without leading zeros, and a date read from text gets the time midnight.
    for (const char *format : {"dd/MM/yyyy", "yyyy-MM-dd", "d/M/yyyy"}) {
      const QDate d = QDate::fromString(s, QLatin1String(format));
      if (d.isValid())
        return QDateTime(d, QTime(0, 0));
    }
  }
  fail(node, QStringLiteral("expected a date"));
}

// -1, 0, 1; nullopt when either side is NULL.
std::optional<int> compare(const ExprNode &node, const ExprValue &a, const ExprValue &b) {
  if (a.isNull() || b.isNull())
    return std::nullopt;
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // One date is enough to have the other side read as a date, so a date field can be compared with
  // '03/04/2024'. Text that fits none of the formats raises an error.
  if (a.isDateTime() || b.isDateTime()) {
    return sign(toDateTime(node, a), toDateTime(node, b));
  }
  if ((a.isNumber() || a.isBool()) && (b.isNumber() || b.isBool())) {
    return sign(toNumber(node, a), toNumber(node, b));
  }
  if (a.isText() && b.isText()) {
    // Text compares by character code, so case matters: "a" and "A" are not equal.
    return sign(std::get<QString>(a.v).compare(std::get<QString>(b.v)), 0);
  }
  // Text against a number: as numbers when the text reads as one, else as text.
  bool ok = false;
  const QString text = a.isText() ? std::get<QString>(a.v) : std::get<QString>(b.v);
  const double d = text.trimmed().toDouble(&ok);
  // With text "10" against the number 9 this compares 10 with 9 and finds it larger; as text, "10"
  // would sort before "9".
  if (ok) {
    return a.isText() ? sign(d, toNumber(node, b)) : sign(toNumber(node, a), d);
  }
  // Booleans compared with text also end up here, as "True" or "False", so the text has to match
  // that spelling.
  return sign(a.toText().compare(b.toText()), 0);
}

int toInt(const ExprNode &node, const ExprValue &value) {
  const double d = toNumber(node, value);
  // Written as a negated test so that NaN, for which every comparison is false, fails too. The
  // limit keeps the cast below within an int; the cast drops the fraction, so 2.9 becomes 2.
  if (!(std::fabs(d) < 1e9))
    fail(node, QStringLiteral("the number is out of range"));
  return int(d);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Negative digits round left of the point
// by dividing by a whole power of ten: 1250 with -2 becomes 12.5, then 13, then 1300.
double roundHalfAway(double value, int digits) {
  if (digits < 0) {
    const double unit = std::pow(10.0, -digits);
    return std::round(value / unit) * unit;
  }
  const double scale = std::pow(10.0, digits);
  return std::round(value * scale) / scale;
}

ExprValue eval(const ExprNode &node, ExpressionContext &ctx);

ExprValue callFunction(const ExprNode &node, ExpressionContext &ctx) {
  const QString &f = node.function;
  // Evaluates the argument anew on each call, so a branch asks for an argument only when it needs
  // it and keeps the value if it uses it twice.
  auto arg = [&](int i) { return eval(*node.args[size_t(i)], ctx); };
  auto argNode = [&](int i) -> const ExprNode & { return *node.args[size_t(i)]; };
  if (f == QLatin1String("IF")) {
    // Only the chosen branch is evaluated. That lets IF(a.b = 0, 0, 1 / a.b) guard its own
    // division.
    return toBool(argNode(0), arg(0)) ? arg(1) : arg(2);
  }
  if (f == QLatin1String("PAGE"))
    return ExprValue::number(ctx.pageNumber());
  if (f == QLatin1String("PAGES"))
    return ExprValue::number(ctx.pageCount());
  if (f == QLatin1String("LINE"))
    return ExprValue::text(ctx.currentLine());
  if (f == QLatin1String("NOW"))
    return ExprValue::dateTime(ctx.now());
  // Midnight is what makes toText print the value as a date without a time.
  if (f == QLatin1String("DATE"))
    return ExprValue::dateTime(QDateTime(ctx.now().date(), QTime(0, 0)));
  if (f == QLatin1String("TIME"))
    return ExprValue::text(ctx.now().time().toString(QStringLiteral("hh:mm:ss")));
  if (f == QLatin1String("ISNULL")) {
    const ExprValue v = arg(0);
    // Empty text counts as NULL here, although the comparisons treat it as an ordinary value.
    return ExprValue::boolean(v.isNull() || (v.isText() && std::get<QString>(v.v).isEmpty()));
  }
  // Functions without arguments must have returned by now, since there is no args[0] to read for
  // them.
  const ExprValue a = arg(0);
  // A NULL first argument makes the result NULL, except for these text functions, which see it as
  // empty text: LEN(NULL) is 0 and STR(NULL) is "".
  if (a.isNull() && f != QLatin1String("STR") && f != QLatin1String("LEN") && f != QLatin1String("TRIM") &&
      f != QLatin1String("UPPER") && f != QLatin1String("LOWER")) {
    return {};
  }
  if (f == QLatin1String("UPPER"))
    return ExprValue::text(a.toText().toUpper());
  if (f == QLatin1String("LOWER"))
    return ExprValue::text(a.toText().toLower());
  if (f == QLatin1String("TRIM"))
    return ExprValue::text(a.toText().trimmed());
  if (f == QLatin1String("LEN"))
    return ExprValue::number(a.toText().size());
  if (f == QLatin1String("STR"))
    return ExprValue::text(a.toText());
  if (f == QLatin1String("LEFT"))
    return ExprValue::text(a.toText().left(std::max(0, toInt(argNode(1), arg(1)))));
  if (f == QLatin1String("RIGHT"))
    return ExprValue::text(a.toText().right(std::max(0, toInt(argNode(1), arg(1)))));
  if (f == QLatin1String("COPY")) {
    // Positions count from 1. A start below 1 is moved to 1 without shortening the count, so
    // COPY('invoice', 0, 3) gives "inv".
    const int start = std::max(1, toInt(argNode(1), arg(1)));
    const int count = std::max(0, toInt(argNode(2), arg(2)));
    return ExprValue::text(a.toText().mid(start - 1, count));
  }
  if (f == QLatin1String("POS"))
    return ExprValue::number(arg(1).toText().indexOf(a.toText()) + 1);
  if (f == QLatin1String("NUM"))
    return ExprValue::number(toNumber(argNode(0), a));
  if (f == QLatin1String("ROUND")) {
    const int digits = node.args.size() > 1 ? toInt(argNode(1), arg(1)) : 0;
    if (digits < -15 || digits > 15)
      fail(argNode(1), QStringLiteral("ROUND takes -15 to 15 digits"));
    return ExprValue::number(roundHalfAway(toNumber(argNode(0), a), digits));
  }
  // Cuts toward zero, as FRAC does, so INT and FRAC add up to the value: -2.7 splits into -2 and
  // -0.7.
  if (f == QLatin1String("INT"))
    return ExprValue::number(std::trunc(toNumber(argNode(0), a)));
  if (f == QLatin1String("FRAC")) {
    const double d = toNumber(argNode(0), a);
    return ExprValue::number(d - std::trunc(d));
  }
  if (f == QLatin1String("ABS"))
    return ExprValue::number(std::fabs(toNumber(argNode(0), a)));
  if (f == QLatin1String("YEAR"))
    return ExprValue::number(toDateTime(argNode(0), a).date().year());
  if (f == QLatin1String("MONTH"))
    return ExprValue::number(toDateTime(argNode(0), a).date().month());
  if (f == QLatin1String("DAY"))
    return ExprValue::number(toDateTime(argNode(0), a).date().day());
  if (f == QLatin1String("FORMATNUMBER")) {
    // The format is the first argument and the value the second. A NULL value stays NULL, so it
    // prints as nothing and not as a formatted zero.
    const ExprValue v = arg(1);
    if (v.isNull())
      return {};
    return ExprValue::text(formatNumber(a.toText(), toNumber(argNode(1), v)));
  }
  if (f == QLatin1String("FORMATDATE")) {
    const ExprValue v = arg(1);
    if (v.isNull())
      return {};
    return ExprValue::text(formatDateTime(a.toText(), toDateTime(argNode(1), v)));
  }
  fail(node, QStringLiteral("unknown function %1").arg(f));
}

// Operators in the first switch evaluate their own operands, as some must skip one. The others are
// binary and share the two evaluations below it. The recursion goes as deep as the tree, whose
// height the parser has limited.
ExprValue eval(const ExprNode &node, ExpressionContext &ctx) {
  switch (node.op) {
  case Op::Literal: return node.literal;
  case Op::Field: {
    auto value = ctx.fieldValue(node.dataset, node.field);
    // No value at all means the field does not exist, which is an error; a field that holds NULL
    // comes back as a value and passes on.
    if (!value) {
      fail(node, QStringLiteral("there is no field %1.%2").arg(node.dataset, node.field));
    }
    return *value;
  }
  case Op::Not: {
    const ExprValue v = eval(*node.args[0], ctx);
    // NOT of NULL stays NULL, whereas OR and AND take a NULL operand as false and return true or
    // false.
    return v.isNull() ? ExprValue() : ExprValue::boolean(!toBool(*node.args[0], v));
  }
  case Op::Negate: {
    const ExprValue v = eval(*node.args[0], ctx);
    return v.isNull() ? ExprValue() : ExprValue::number(-toNumber(*node.args[0], v));
  }
  case Op::Or: {
    // The right side is skipped once the left decides, so an error in it does not show. AND does
    // the same when its left side is false.
    if (toBool(*node.args[0], eval(*node.args[0], ctx)))
      return ExprValue::boolean(true);
    return ExprValue::boolean(toBool(*node.args[1], eval(*node.args[1], ctx)));
  }
  case Op::And: {
    if (!toBool(*node.args[0], eval(*node.args[0], ctx)))
      return ExprValue::boolean(false);
    return ExprValue::boolean(toBool(*node.args[1], eval(*node.args[1], ctx)));
  }
  case Op::Call: return callFunction(node, ctx);
  case Op::Aggregate:
    switch (node.agg) {
    // Without any values SUM gives 0, while AVG, MIN and MAX give NULL.
    case AggKind::Sum: return node.count ? ExprValue::number(node.sum) : ExprValue::number(0);
    case AggKind::Count: return ExprValue::number(node.count);
    case AggKind::Avg: return node.count ? ExprValue::number(node.sum / node.count) : ExprValue();
    case AggKind::Min:
    case AggKind::Max: return node.extreme;
    }
    return {};
  default: break;
  }
  const ExprValue a = eval(*node.args[0], ctx);
  const ExprValue b = eval(*node.args[1], ctx);
  switch (node.op) {
  case Op::Eq:
  case Op::Ne:
  case Op::Lt:
  case Op::Le:
  case Op::Gt:
  case Op::Ge: {
    const auto c = compare(node, a, b);
    // Any comparison with NULL is false, <> included, and so is NULL = NULL. ISNULL is the way to
    // test for it.
    if (!c)
      return ExprValue::boolean(false);
    switch (node.op) {
    case Op::Eq: return ExprValue::boolean(*c == 0);
    case Op::Ne: return ExprValue::boolean(*c != 0);
    case Op::Lt: return ExprValue::boolean(*c < 0);
    case Op::Le: return ExprValue::boolean(*c <= 0);
    case Op::Gt: return ExprValue::boolean(*c > 0);
    default: return ExprValue::boolean(*c >= 0);
    }
  }
  case Op::Concat: return ExprValue::text(a.toText() + b.toText());
  case Op::Add:
    // Text on either side turns + into joining, even if it reads as a number: '1' + 2 is "12". The
    // test stands before the NULL check, so text plus NULL keeps the text.
    if (a.isText() || b.isText())
      return ExprValue::text(a.toText() + b.toText());
    if (a.isNull() || b.isNull())
      return {};
    // Adds whole days, dropping any fraction. The date has to stand on the left; with a number on
    // the left the date on the right is refused as not a number.
    if (a.isDateTime())
      return ExprValue::dateTime(toDateTime(node, a).addDays(qint64(toNumber(*node.args[1], b))));
    return ExprValue::number(toNumber(*node.args[0], a) + toNumber(*node.args[1], b));
  default: break;
  }
  if (a.isNull() || b.isNull())
    return {};
  if (node.op == Op::Sub && a.isDateTime()) {
    // Counts calendar days and ignores the time: from 23:00 to 01:00 the next morning is 1.
    if (b.isDateTime())
      return ExprValue::number(double(toDateTime(node, b).daysTo(toDateTime(node, a))));
    return ExprValue::dateTime(toDateTime(node, a).addDays(-qint64(toNumber(*node.args[1], b))));
  }
  const double x = toNumber(*node.args[0], a);
  const double y = toNumber(*node.args[1], b);
  switch (node.op) {
  case Op::Sub: return ExprValue::number(x - y);
  case Op::Mul: return ExprValue::number(x * y);
  case Op::Div:
    if (y == 0)
      fail(node, QStringLiteral("division by zero"));
    return ExprValue::number(x / y);
  case Op::IntDiv:
  case Op::Mod: {
    // Both operands lose their fraction first, so 7.9 DIV 2.5 is 7 DIV 2, which is 3, and a
    // divisor of 0.5 counts as zero. MOD takes the sign of the left operand: -7 MOD 3 is -1.
    const double ty = std::trunc(y);
    if (ty == 0)
      fail(node, QStringLiteral("division by zero"));
    const double tx = std::trunc(x);
    return ExprValue::number(node.op == Op::IntDiv ? std::trunc(tx / ty) : std::fmod(tx, ty));
  }
  default: break;
  }
  fail(node, QStringLiteral("unknown operator"));
}

}  // namespace ReportExpression_

QString ExprValue::toText() const {
  if (isNull())
    return {};
  if (isBool())
    return std::get<bool>(v) ? QStringLiteral("True") : QStringLiteral("False");
  if (isNumber())
    return ReportExpression_::numberText(std::get<double>(v));
  if (isText())
    return std::get<QString>(v);
  const QDateTime &d = std::get<QDateTime>(v);
  // A time of exactly midnight is taken to mean a plain date.
  return d.time() == QTime(0, 0) ? d.date().toString(QStringLiteral("dd/MM/yyyy"))
                                 : d.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// These are defined here because destroying the tree needs the complete ExprNode. Moving an
// expression hands over the tree without moving its nodes, so the aggregate pointers remain good.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

Expression Expression::parse(const QString &text) {
  // Tested before any parsing; the reported position is that of the first character too many.
  if (text.size() > kMaxLength) {
    throw ExpressionError(kMaxLength + 1,
                          QStringLiteral("the expression is longer than %1 characters").arg(kMaxLength));
  }
  Expression e;
  e.m_text = text;
  ExpressionParser parser(e);
  parser.run();
  int position = 0;
  if (ExpressionParser::nestedAggregate(*e.m_root, false, position)) {
    throw ExpressionError(position, QStringLiteral("an aggregate cannot hold another aggregate"));
  }
  return e;
}

ExprValue Expression::evaluate(ExpressionContext &context) const { return ReportExpression_::eval(*m_root, context); }

bool Expression::hasAggregates() const { return !m_aggregates.empty(); }

// Takes the context's current row into each aggregate, evaluating just the arguments. For a result
// that includes the row, call it before evaluate, and once per row. NULL values are passed over:
// after 10, NULL and 20 the sum is 30, the count 2 and the average 15.
void Expression::accumulate(ExpressionContext &context) {
  using ReportExpression_::AggKind;
  for (ExprNode *agg : m_aggregates) {
    if (agg->args.empty()) {
      ++agg->count;  // COUNT(): every row
      continue;
    }
    const ExprValue v = ReportExpression_::eval(*agg->args[0], context);
    if (v.isNull())
      continue;
    if (agg->agg == AggKind::Count) {
      ++agg->count;
    } else if (agg->agg == AggKind::Min || agg->agg == AggKind::Max) {
      if (agg->extreme.isNull()) {
        agg->extreme = v;
      } else {
        const auto c = ReportExpression_::compare(*agg, v, agg->extreme);
        // On a tie the earlier value stays.
        if (c && ((agg->agg == AggKind::Min && *c < 0) || (agg->agg == AggKind::Max && *c > 0)))
          agg->extreme = v;
      }
      ++agg->count;
    } else {
      agg->sum += ReportExpression_::toNumber(*agg->args[0], v);
      ++agg->count;
    }
  }
}

void Expression::resetAggregates() {
  for (ExprNode *agg : m_aggregates) {
    agg->sum = 0;
    agg->count = 0;
    agg->extreme = {};
  }
}

namespace ReportExpression_ {

// Splits a format into its ';' sections, quotes respected.
QStringList formatSections(const QString &format) {
  // Starts with one empty section, so the caller can read the first one whatever the format.
  // Quotes are kept in the sections because applyNumberSection needs them to tell literal text
  // from placeholders.
  QStringList sections{QString()};
  QChar quote;
  for (const QChar c : format) {
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u';') {
      sections.append(QString());
      continue;
    }
    sections.last() += c;
  }
  return sections;
}

QString applyNumberSection(const QString &section, double value) {
  // Find the digit placeholders: integer part, decimals, thousands.
  int firstPlaceholder = -1, lastPlaceholder = -1, point = -1;
  int minInt = 0, minDec = 0, maxDec = 0;
  bool thousands = false;
  QChar quote;
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section.at(i);
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      continue;
    }
    if (c == u'0' || c == u'#') {
      if (firstPlaceholder < 0)
        firstPlaceholder = i;
      lastPlaceholder = i;
      if (point < 0) {
        if (c == u'0')
          ++minInt;
      } else {
        ++maxDec;
        // The last 0 after the point sets how many decimals are kept: "0.0#" needs one and allows
        // two, and "0.#0" needs two.
        if (c == u'0')
          minDec = maxDec;
      }
    } else if (c == u'.' && point < 0 && firstPlaceholder >= 0) {
      point = i;
      // Makes the point part of the pattern, so "0." prints 5 as "5" with no stray point behind
      // it.
      lastPlaceholder = std::max(lastPlaceholder, i);
    } else if (c == u',' && firstPlaceholder >= 0 && point < 0) {
      thousands = true;
    }
  }
  // Drops the quotes and keeps what they enclose.
  auto literal = [](const QString &part) {
    QString out;
    QChar q;
    for (const QChar c : part) {
      if (!q.isNull()) {
        if (c == q)
          q = QChar();
        else
          out += c;
      } else if (c == u'\'' || c == u'"') {
        q = c;
      } else {
        out += c;
      }
    }
    return out;
  };
  if (firstPlaceholder < 0) {
    // A section without placeholders prints its text alone, which allows a word in place of a
    // zero.
    return literal(section);
  }
  // Works on the absolute value; the sign is left to formatNumber or to the literal text of a
  // negative section.
  const double rounded = roundHalfAway(std::fabs(value), maxDec);
  QString digits = QString::number(rounded, 'f', maxDec);
  QString intPart = digits, decPart;
  if (maxDec > 0) {
    const int dot = digits.indexOf(u'.');
    intPart = digits.left(dot);
    decPart = digits.mid(dot + 1);
    // Rounding produced the full number of decimals; the optional zeros now go. With "0.0#", 2.5
    // becomes "2.50" and then "2.5".
    while (decPart.size() > minDec && decPart.endsWith(u'0'))
      decPart.chop(1);
  }
  // With no 0 before the point, a zero integer part vanishes: "#.##" prints 0.5 as ".5".
  if (intPart == QLatin1String("0") && minInt == 0)
    intPart.clear();
  while (intPart.size() < minInt)
    intPart.prepend(u'0');
  if (thousands) {
    // Runs from the right so that an inserted comma does not shift the places still to come:
    // 1234567 gets one at index 4, then one at index 1, giving 1,234,567.
    for (int i = intPart.size() - 3; i > 0; i -= 3)
      intPart.insert(i, u',');
  }
  QString number = intPart;
  if (!decPart.isEmpty())
    number += u'.' + decPart;
  return literal(section.left(firstPlaceholder)) + number + literal(section.mid(lastPlaceholder + 1));
}

}  // namespace ReportExpression_

QString formatNumber(const QString &format, double value) {
  using namespace ReportExpression_;
  if (format.isEmpty())
    return numberText(value);
  const QStringList sections = formatSections(format);
  // Sections stand for positive, negative and zero values in that order; a missing or empty one
  // falls back to the first.
  if (value == 0 && sections.size() >= 3 && !sections.at(2).isEmpty())
    return applyNumberSection(sections.at(2), 0);
  // A negative section has to show the sign itself: "0;(0)" prints -5 as (5).
  if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
    return applyNumberSection(sections.at(1), value);
  // With "0.00", -0.006 prints as -0.01, but -0.004 prints as 0.00.
  QString out = applyNumberSection(sections.at(0), value);
  // Negative numbers without their own section: a minus sign unless the value rounds to zero.
  if (value < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]"))))
    out.prepend(u'-');
  return out;
}

QString formatDateTime(const QString &format, const QDateTime &value) {
  // Day and month names are fixed in English and do not follow the system's language. Monday comes
  // first because dayOfWeek counts from 1 for Monday.
  static const char *const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char *const kLongDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  static const char *const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char *const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  const QDate d = value.date();
  const QTime t = value.time();
  QString out;
  int i = 0;
  const int n = int(format.size());
  // Length of the run of one letter from the current place, in either case; the length selects the
  // form printed.
  auto run = [&](QChar c) {
    int k = i;
    while (k < n && format.at(k).toLower() == c)
      ++k;
    return k - i;
  };
  // Found out in advance because the marker usually stands after the hours it affects.
  const bool twelveHour = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive);
  while (i < n) {
    const QChar c = format.at(i);
    const QChar lc = c.toLower();
    if (c == u'\'' || c == u'"') {
      // Quoted text is copied as it is. If the closing quote is absent, the rest of the format is
      // literal and the loop ends.
      int k = i + 1;
      while (k < n && format.at(k) != c)
        out += format.at(k++);
      i = k + 1;
      continue;
    }
    // Has to come before the letter runs, or the m of the marker would print as a month.
    if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
      out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
      i += 5;
      continue;
    }
    const int len = run(lc);
    if (lc == u'd') {
      if (len >= 4)
        out += QLatin1String(kLongDays[d.dayOfWeek() - 1]);
      else if (len == 3)
        out += QLatin1String(kShortDays[d.dayOfWeek() - 1]);
      else
        out += QString::number(d.day()).rightJustified(len, u'0');
      i += len;
    } else if (lc == u'm') {
      // The letter m means the month wherever it stands; minutes are written with n, as in
      // "dd/mm/yyyy hh:nn".
      if (len >= 4)
        out += QLatin1String(kLongMonths[d.month() - 1]);
      else if (len == 3)
        out += QLatin1String(kShortMonths[d.month() - 1]);
      else
        out += QString::number(d.month()).rightJustified(len, u'0');
      i += len;
    } else if (lc == u'y') {
      // Three or more letters give the full year, fewer give its last two digits: 2007 prints as
      // "07".
      out += len >= 3 ? QString::number(d.year()) : QString::number(d.year() % 100).rightJustified(2, u'0');
      i += len;
    } else if (lc == u'h') {
      int hour = t.hour();
      if (twelveHour) {
        // On the twelve-hour clock both midnight and noon show as 12: 00:05 is 12:05 am and 15:05
        // is 3:05 pm.
        hour %= 12;
        if (hour == 0)
          hour = 12;
      }
      // Padding stops at two digits, yet the whole run of letters is consumed.
      out += QString::number(hour).rightJustified(std::min(len, 2), u'0');
      i += len;
    } else if (lc == u'n') {
      out += QString::number(t.minute()).rightJustified(std::min(len, 2), u'0');
      i += len;
    } else if (lc == u's') {
      out += QString::number(t.second()).rightJustified(std::min(len, 2), u'0');
      i += len;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace kivo::report
