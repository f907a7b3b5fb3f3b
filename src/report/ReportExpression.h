// The expression language of report definitions. Report files come from outside, so the language
// only computes: it reads fields and page numbers, never files, processes or the network, and has
// no loops or assignments. Expressions are parsed once when a report is prepared; errors name the
// 1-based character position in the expression text.
//
//   fields     Dataset.Field (any case)
//   literals   12, 3.5, 'text' or "text" (a doubled quote inside is one quote), TRUE, FALSE, NULL
//   operators  or; and; not; = <> < <= > >=; + - & (+ on text and & concatenate); * / div mod;
//              unary - +; parentheses. Comparisons with NULL are false; arithmetic with NULL is NULL.
//   functions  IF(c, a, b); UPPER, LOWER, TRIM, LEN, LEFT(s, n), RIGHT(s, n), COPY(s, start, n),
//              POS(sub, s), STR(x), NUM(s), ROUND(x[, digits]), INT, FRAC, ABS, ISNULL(x),
//              FORMATNUMBER(format, x), FORMATDATE(format, d), DATE, TIME, NOW, YEAR, MONTH, DAY,
//              PAGE, PAGES (also without parentheses), LINE (the strings band's current line)
//   aggregates SUM(x), COUNT([x]), AVG(x), MIN(x), MAX(x): over the rows the engine feeds them
//              since their last reset (a group, a page or the whole report); NULLs are skipped.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace kivo::report {

// A value: nothing (NULL), a truth value, a number, text or a date-time (a date has time 00:00).
struct ExprValue {
  std::variant<std::monostate, bool, double, QString, QDateTime> v;

  ExprValue() = default;
  static ExprValue null() { return {}; }
  static ExprValue boolean(bool b) { return make(b); }
  static ExprValue number(double d) { return make(d); }
  static ExprValue text(const QString &s) { return make(s); }
  static ExprValue dateTime(const QDateTime &d) { return make(d); }

  bool isNull() const { return std::holds_alternative<std::monostate>(v); }
  bool isBool() const { return std::holds_alternative<bool>(v); }
  bool isNumber() const { return std::holds_alternative<double>(v); }
  bool isText() const { return std::holds_alternative<QString>(v); }
  bool isDateTime() const { return std::holds_alternative<QDateTime>(v); }
  // The printed form: NULL "", booleans "True"/"False", numbers without trailing zeros, dates
  // "dd/MM/yyyy" (with " hh:mm:ss" when they have a time).
  QString toText() const;
  bool operator==(const ExprValue &) const = default;

private:
  template <typename T>
  static ExprValue make(T value) {
    ExprValue e;
    e.v = std::move(value);
    return e;
  }
};

// A parse or evaluation error at a 1-based position of the expression text.
class ExpressionError : public std::runtime_error {
public:
  ExpressionError(int position, const QString &message);
  int position() const { return m_position; }
  const QString &reason() const { return m_reason; }

private:
  int m_position;
  QString m_reason;
};

// What an expression reads while it is evaluated.
class ExpressionContext {
public:
  virtual ~ExpressionContext() = default;
  // The current value of `dataset`.`field` (names as written); nullopt when there is no such field.
  virtual std::optional<ExprValue> fieldValue(const QString &dataset, const QString &field) = 0;
  virtual int pageNumber() { return 1; }
  virtual int pageCount() { return 1; }
  virtual QDateTime now() { return QDateTime::currentDateTime(); }
  virtual QString currentLine() { return {}; }
};

struct ExprNode;

// A parsed expression. Each copy of a report control holds its own, so its aggregates keep their
// own running totals.
class Expression {
public:
  // Text bounds against hostile files: longer text or deeper nesting is a parse error.
  static constexpr int kMaxLength = 8192;
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxTreeHeight = 256;

  Expression();
  ~Expression();
  Expression(Expression &&) noexcept;
  Expression &operator=(Expression &&) noexcept;
  Expression(const Expression &) = delete;
  Expression &operator=(const Expression &) = delete;

  // ExpressionError naming the position of the first fault.
  static Expression parse(const QString &text);

  const QString &text() const { return m_text; }
  ExprValue evaluate(ExpressionContext &context) const;

  bool hasAggregates() const;
  bool readsFields() const { return m_readsFields; }
  bool readsPageCount() const { return m_readsPageCount; }
  // Feeds the current row to every aggregate of the expression.
  void accumulate(ExpressionContext &context);
  void resetAggregates();

private:
  QString m_text;
  std::unique_ptr<ExprNode> m_root;
  std::vector<ExprNode *> m_aggregates;  // owned by the tree
  bool m_readsFields = false;
  bool m_readsPageCount = false;
  friend class ExpressionParser;
};

// Delphi-style number formats as report files write them: sections "positive;negative;zero",
// '0' a digit always shown, '#' a digit shown when significant, ',' thousands separators, '.' the
// decimal point; other characters and quoted text are copied. Halves round away from zero.
QString formatNumber(const QString &format, double value);
// Date formats: d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn (minutes), s ss, am/pm; quoted
// text copied.
QString formatDateTime(const QString &format, const QDateTime &value);

}  // namespace kivo::report
