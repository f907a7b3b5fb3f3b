// Parser and evaluators of the simple filter expressions.
#include "db/Filter.h"

#include "db/Collation.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Field.h"

#include <QRegularExpression>

namespace kivo::db {

struct FilterExpression::Node {
  enum Kind { And, Or, Not, Compare, Like, IsNull, IsNotNull } kind = Compare;
  QString op;  // Compare: = <> < <= > >=
  int field = -1;
  QVariant literal;  // normalized to the field's type; invalid for an empty literal
  bool emptyLiteral = false;
  std::shared_ptr<const Node> a, b;
};

namespace {

using NodePtr = std::shared_ptr<FilterExpression::Node>;

struct Token {
  enum Kind { End, Ident, String, Number, Op, LParen, RParen } kind = End;
  QString text;
};

class Parser {
public:
  Parser(const QString &text, const QList<FieldDef> &fields) : m_text(text), m_fields(fields) { advance(); }

  NodePtr parseAll() {
    NodePtr n = parseOr();
    if (m_tok.kind != Token::End)
      fail(QStringLiteral("unexpected '%1'").arg(m_tok.text));
    return n;
  }
  bool usesCalculated = false;

private:
  [[noreturn]] void fail(const QString &why) const {
    throw DbError(DbErrorKind::Syntax, QStringLiteral("Cannot read the filter \"%1\": %2").arg(m_text, why));
  }

  void advance() {
    while (m_pos < m_text.size() && m_text[m_pos].isSpace())
      ++m_pos;
    m_tok = Token{};
    if (m_pos >= m_text.size())
      return;
    const QChar c = m_text[m_pos];
    if (c == QLatin1Char('(')) {
      m_tok = {Token::LParen, QStringLiteral("(")};
      ++m_pos;
    } else if (c == QLatin1Char(')')) {
      m_tok = {Token::RParen, QStringLiteral(")")};
      ++m_pos;
    } else if (c == QLatin1Char('\'')) {
      QString s;
      ++m_pos;
      for (;;) {
        if (m_pos >= m_text.size())
          fail(QStringLiteral("a text is not closed"));
        if (m_text[m_pos] == QLatin1Char('\'')) {
          if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\'')) {
            s += QLatin1Char('\'');
            m_pos += 2;
            continue;
          }
          ++m_pos;
          break;
        }
        s += m_text[m_pos++];
      }
      m_tok = {Token::String, s};
    } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
      const int end = m_text.indexOf(close, m_pos + 1);
      if (end < 0)
        fail(QStringLiteral("a field name is not closed"));
      m_tok = {Token::Ident, m_text.mid(m_pos + 1, end - m_pos - 1)};
      m_pos = end + 1;
    } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && m_pos + 1 < m_text.size() &&
                               m_text[m_pos + 1].isDigit())) {
      const int start = m_pos++;
      while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
        ++m_pos;
      m_tok = {Token::Number, m_text.mid(start, m_pos - start)};
    } else if (c.isLetter() || c == QLatin1Char('_')) {
      const int start = m_pos;
      while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
        ++m_pos;
      m_tok = {Token::Ident, m_text.mid(start, m_pos - start)};
    } else {
      static const QStringList ops{QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                   QStringLiteral(">="), QStringLiteral("="),  QStringLiteral("<"),
                                   QStringLiteral(">")};
      for (const QString &op : ops)
        if (QStringView(m_text).mid(m_pos).startsWith(op)) {
          m_tok = {Token::Op, op == QLatin1String("!=") ? QStringLiteral("<>") : op};
          m_pos += int(op.size());
          return;
        }
      fail(QStringLiteral("unexpected '%1'").arg(c));
    }
  }

  bool isWord(const char *word) const {
    return m_tok.kind == Token::Ident && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }

  NodePtr parseOr() {
    NodePtr left = parseAnd();
    while (isWord("or")) {
      advance();
      auto n = std::make_shared<FilterExpression::Node>();
      n->kind = FilterExpression::Node::Or;
      n->a = left;
      n->b = parseAnd();
      left = n;
    }
    return left;
  }

  NodePtr parseAnd() {
    NodePtr left = parseNot();
    while (isWord("and")) {
      advance();
      auto n = std::make_shared<FilterExpression::Node>();
      n->kind = FilterExpression::Node::And;
      n->a = left;
      n->b = parseNot();
      left = n;
    }
    return left;
  }

  NodePtr parseNot() {
    if (isWord("not")) {
      advance();
      auto n = std::make_shared<FilterExpression::Node>();
      n->kind = FilterExpression::Node::Not;
      n->a = parseNot();
      return n;
    }
    return parsePrimary();
  }

  NodePtr parsePrimary() {
    if (m_tok.kind == Token::LParen) {
      advance();
      NodePtr n = parseOr();
      if (m_tok.kind != Token::RParen)
        fail(QStringLiteral("')' expected"));
      advance();
      return n;
    }
    if (m_tok.kind != Token::Ident)
      fail(QStringLiteral("a field name expected"));
    auto n = std::make_shared<FilterExpression::Node>();
    n->field = fieldIndex(m_tok.text);
    advance();
    bool negate = false;
    if (isWord("is")) {
      advance();
      if (isWord("not")) {
        negate = true;
        advance();
      }
      if (!isWord("null"))
        fail(QStringLiteral("'null' expected"));
      advance();
      n->kind = negate ? FilterExpression::Node::IsNotNull : FilterExpression::Node::IsNull;
      return n;
    }
    if (isWord("not")) {
      negate = true;
      advance();
      if (!isWord("like"))
        fail(QStringLiteral("'like' expected"));
    }
    if (isWord("like")) {
      advance();
      if (m_tok.kind != Token::String)
        fail(QStringLiteral("a text pattern expected after like"));
      n->kind = FilterExpression::Node::Like;
      n->literal = m_tok.text;
      advance();
      if (!negate)
        return n;
      auto notNode = std::make_shared<FilterExpression::Node>();
      notNode->kind = FilterExpression::Node::Not;
      notNode->a = n;
      return notNode;
    }
    if (m_tok.kind != Token::Op)
      fail(QStringLiteral("a comparison expected"));
    n->kind = FilterExpression::Node::Compare;
    n->op = m_tok.text;
    advance();
    const FieldDef &f = m_fields[n->field];
    if (m_tok.kind == Token::String || m_tok.kind == Token::Number) {
      if (m_tok.text.isEmpty()) {
        n->emptyLiteral = true;
      } else if (isTextType(f.type)) {
        n->literal = m_tok.text;  // not cut to the width: a longer literal must not match
      } else {
        FieldDef wide = f;
        n->literal = normalizeValue(wide, m_tok.text);
      }
    } else if (isWord("true") || isWord("false")) {
      n->literal = isWord("true");
    } else if (isWord("null")) {
      n->emptyLiteral = true;
    } else {
      fail(QStringLiteral("a value expected after %1").arg(n->op));
    }
    advance();
    return n;
  }

  int fieldIndex(const QString &name) {
    for (int i = 0; i < m_fields.size(); ++i)
      if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
        if (m_fields[i].calculated)
          usesCalculated = true;
        return i;
      }
    throw DbError(DbErrorKind::NotFound, QStringLiteral("Field '%1' not found in the filter \"%2\"").arg(name, m_text),
                  QString(), name);
  }

  QString m_text;
  const QList<FieldDef> &m_fields;
  int m_pos = 0;
  Token m_tok;
};

bool compareResult(const QString &op, int c) {
  if (op == QLatin1String("="))
    return c == 0;
  if (op == QLatin1String("<>"))
    return c != 0;
  if (op == QLatin1String("<"))
    return c < 0;
  if (op == QLatin1String("<="))
    return c <= 0;
  if (op == QLatin1String(">"))
    return c > 0;
  return c >= 0;
}

// The same reading of a pattern as the SQL side's LIKE ... ESCAPE with a backslash: it makes the
// next character literal, so an escaped pattern selects the same rows in memory as in SQL.
QRegularExpression likeRegex(const QString &pattern) {
  QString rx = QStringLiteral("^");
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar ch = pattern.at(i);
    if (ch == QLatin1Char('\\') && i + 1 < pattern.size())
      rx += QRegularExpression::escape(QString(pattern.at(++i)));
    else if (ch == QLatin1Char('%'))
      rx += QStringLiteral(".*");
    else if (ch == QLatin1Char('_'))
      rx += QLatin1Char('.');
    else
      rx += QRegularExpression::escape(QString(ch));
  }
  rx += QLatin1Char('$');
  return QRegularExpression(rx, QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

QString escapeLike(const QString &text) {
  QString out;
  for (const QChar ch : text) {
    if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
      out += QLatin1Char('\\');
    out += ch;
  }
  return out;
}

int compareValues(FieldType type, const QVariant &a, const QVariant &b, bool ci) {
  if (isTextType(type)) {
    // The engines' order: their text columns' collation, over lower() when case is ignored.
    return ci ? compareText(lowerText(a.toString()), lowerText(b.toString())) : compareText(a.toString(), b.toString());
  }
  const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
  if (an || bn)
    return an == bn ? 0 : (an ? -1 : 1);
  const QPartialOrdering o = QVariant::compare(a, b);
  if (o == QPartialOrdering::Less)
    return -1;
  if (o == QPartialOrdering::Greater)
    return 1;
  return 0;
}

FilterExpression FilterExpression::parse(const QString &text, const QList<FieldDef> &fields, bool caseInsensitive) {
  FilterExpression e;
  if (text.trimmed().isEmpty())
    return e;
  Parser p(text, fields);
  e.m_root = p.parseAll();
  e.m_fields = fields;
  e.m_caseInsensitive = caseInsensitive;
  e.m_usesCalculated = p.usesCalculated;
  return e;
}

namespace {

// SQL reads a comparison with NULL as unknown, and NOT unknown is unknown again, so a row whose
// field is NULL would drop out of both `F = 'x'` and `not (F = 'x')`. In memory every condition
// is true or false (the blank rule: NULL text is "", other NULLs match no comparison). So every
// condition that could come out unknown is written two-valued where a NOT stands above it:
// `negated` says one does. Elsewhere unknown and false select the same rows, and the bare column
// keeps the index usable.
QString nodeSql(const FilterExpression::Node &n, const QList<FieldDef> &fields, const Dialect &d, bool ci,
                QVariantList &values, bool negated) {
  using N = FilterExpression::Node;
  switch (n.kind) {
  case N::And:
  case N::Or: {
    // Left before right: the values must follow the placeholders' order in the text.
    const QString left = nodeSql(*n.a, fields, d, ci, values, negated);
    const QString right = nodeSql(*n.b, fields, d, ci, values, negated);
    return QStringLiteral("(%1 %2 %3)")
        .arg(left, n.kind == N::And ? QStringLiteral("AND") : QStringLiteral("OR"), right);
  }
  case N::Not: return QStringLiteral("(NOT %1)").arg(nodeSql(*n.a, fields, d, ci, values, true));
  default: break;
  }
  const FieldDef &f = fields[n.field];
  const QString col = Dialect::quote(f.sqlName());
  const bool text = isTextType(f.type);
  if (n.kind == N::IsNull || (n.kind == N::Compare && n.emptyLiteral && (n.op == QLatin1String("="))))
    return text ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col) : QStringLiteral("(%1 IS NULL)").arg(col);
  if (n.kind == N::IsNotNull || (n.kind == N::Compare && n.emptyLiteral && n.op == QLatin1String("<>")))
    return text ? QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(col)
                : QStringLiteral("(%1 IS NOT NULL)").arg(col);
  // COALESCE keeps the column's text order on PostgreSQL but not on SQLite: name it.
  const QString blankAware = QStringLiteral("COALESCE(%1, '')").arg(col) + (text ? d.collate() : QString());
  if (n.kind == N::Like) {
    values << n.literal.toString();
    return ci ? QStringLiteral("(%1 LIKE %2 ESCAPE '\\')").arg(d.lower(blankAware), d.lower(QStringLiteral("?")))
              : QStringLiteral("(%1 LIKE ? ESCAPE '\\')").arg(blankAware);
  }
  if (n.emptyLiteral) {  // < <= > >= against a blank: only meaningful for text
    if (!text)
      return QStringLiteral("(1 = 0)");
    values << QString();
    return QStringLiteral("(%1 %2 ?)").arg(blankAware, n.op);
  }
  if (text) {
    values << n.literal.toString();
    // Equality with a non-blank text never matches NULL, so the bare column keeps index use
    // (under a NOT, NULL must read as "" there too).
    const QString lhs = n.op == QLatin1String("=") && !negated ? col : blankAware;
    return ci ? QStringLiteral("(%1 %2 %3)").arg(d.lower(lhs), n.op, d.lower(QStringLiteral("?")))
              : QStringLiteral("(%1 %2 ?)").arg(lhs, n.op);
  }
  values << d.toStorage(f.type, n.literal);
  // A NULL number, date or flag satisfies no comparison, and neither does its negation's operand.
  return negated ? QStringLiteral("(%1 IS NOT NULL AND %1 %2 ?)").arg(col, n.op)
                 : QStringLiteral("(%1 %2 ?)").arg(col, n.op);
}

bool nodeMatches(const FilterExpression::Node &n, const QList<FieldDef> &fields, bool ci,
                 const QVector<QVariant> &row) {
  using N = FilterExpression::Node;
  switch (n.kind) {
  case N::And: return nodeMatches(*n.a, fields, ci, row) && nodeMatches(*n.b, fields, ci, row);
  case N::Or: return nodeMatches(*n.a, fields, ci, row) || nodeMatches(*n.b, fields, ci, row);
  case N::Not: return !nodeMatches(*n.a, fields, ci, row);
  default: break;
  }
  const FieldDef &f = fields[n.field];
  const QVariant &v = row.value(n.field);
  const bool isNull = !v.isValid() || v.isNull() || (isTextType(f.type) && v.toString().isEmpty());
  if (n.kind == N::IsNull)
    return isNull;
  if (n.kind == N::IsNotNull)
    return !isNull;
  if (n.kind == N::Like)  // case ignored as in SQL: both sides through lower()
    return ci ? likeRegex(lowerText(n.literal.toString())).match(lowerText(v.toString())).hasMatch()
              : likeRegex(n.literal.toString()).match(v.toString()).hasMatch();
  if (n.emptyLiteral) {
    if (n.op == QLatin1String("="))
      return isNull;
    if (n.op == QLatin1String("<>"))
      return !isNull;
    return isTextType(f.type) && compareResult(n.op, QString::compare(v.toString(), QString()));
  }
  if (isNull && !isTextType(f.type))
    return false;
  return compareResult(n.op, compareValues(f.type, v, n.literal, ci));
}

// True when no row with the field blank can match the node (the blank rule: `F <> ''` and
// `F is not null` exclude NULL and the empty text alike).
bool nodeExcludesBlank(const FilterExpression::Node &n, int field) {
  using N = FilterExpression::Node;
  switch (n.kind) {
  case N::And: return nodeExcludesBlank(*n.a, field) || nodeExcludesBlank(*n.b, field);
  case N::Or: return nodeExcludesBlank(*n.a, field) && nodeExcludesBlank(*n.b, field);
  case N::IsNotNull: return n.field == field;
  case N::Compare: return n.field == field && n.emptyLiteral && n.op == QLatin1String("<>");
  default: return false;  // a NOT and the rest: not worked out, so not claimed
  }
}

}  // namespace

QString FilterExpression::toSql(const Dialect &dialect, QVariantList &values) const {
  return m_root ? nodeSql(*m_root, m_fields, dialect, m_caseInsensitive, values, false) : QString();
}

bool FilterExpression::excludesBlank(int field) const { return m_root && nodeExcludesBlank(*m_root, field); }

bool FilterExpression::matches(const QVector<QVariant> &row) const {
  return !m_root || nodeMatches(*m_root, m_fields, m_caseInsensitive, row);
}

}  // namespace kivo::db
