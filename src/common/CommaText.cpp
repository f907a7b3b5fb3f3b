// The one splitter of quoted comma-separated lines.
#include "common/CommaText.h"

namespace kivo {

namespace commatext {

// Control characters such as tabs count as blanks too, but a no-break space does not.
bool isBlank(QChar c) { return c.unicode() <= u' '; }

// The old programs' comma text: blanks and commas separate, a field may be quoted, "" in quotes
// is one quote; an empty line has no fields and a comma at the end adds an empty one.
void splitBlankSeparated(QStringView line, QStringList &fields) {
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n && isBlank(line.at(i)))
    ++i;
  // Each pass adds one field and then its separator is skipped, so a comma met where a field
  // should start yields an empty one: "a,,b" gives "a", "" and "b".
  while (i < n) {
    QString field;
    if (line.at(i) == u'"') {
      ++i;
      while (i < n) {
        if (line.at(i) == u'"') {
          if (i + 1 < n && line.at(i + 1) == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line.at(i++);
      }
    } else {
      const qsizetype start = i;
      while (i < n && !isBlank(line.at(i)) && line.at(i) != u',')
        ++i;
      field = line.mid(start, i - start).toString();
    }
    fields << field;
    // Needs no separator after a closing quote: "x"y gives two fields here, where the comma-only
    // scan below joins them.
    while (i < n && isBlank(line.at(i)))
      ++i;
    if (i < n && line.at(i) == u',') {
      if (i + 1 == n)
        fields << QString();
      ++i;
      while (i < n && isBlank(line.at(i)))
        ++i;
    }
  }
}

}  // namespace commatext

// With blanksSeparate the result is true whatever `strict` says, and an empty line leaves no
// fields; otherwise an empty line gives one empty field.
bool SplitCommaText(QStringView line, QStringList &fields, const CommaTextRules &rules) {
  fields.clear();
  if (rules.blanksSeparate) {
    commatext::splitBlankSeparated(line, fields);
    if (rules.trim)
      for (QString &f : fields)
        f = f.trimmed();
    return true;
  }
  QString current;
  bool quoted = false;
  bool wasQuoted = false;
  bool ok = true;
  // Clearing wasQuoted lets the next field open a quote of its own. Trimming also reaches blanks
  // that stood inside quotes.
  const auto endField = [&] {
    fields << (rules.trim ? current.trimmed() : current);
    current.clear();
    wasQuoted = false;
  };
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < line.size() && line.at(i + 1) == u'"') {
          current += u'"';
          ++i;
        } else {
          quoted = false;
          wasQuoted = true;
        }
      } else {
        current += c;
      }
    } else if (c == u',') {
      endField();
    } else if (c == u'"' && !wasQuoted && (rules.trim ? current.trimmed().isEmpty() : current.isEmpty())) {
      // Under `trim`, blanks before the quote have been gathered by now and are dropped here.
      current.clear();
      quoted = true;
    } else if (wasQuoted && rules.strict) {
      // The scan goes on after a refusal, so the later fields are still filled.
      ok = false;
      current += c;
    } else {
      current += c;
    }
  }
  if (quoted && rules.strict)
    ok = false;
  // The last field has no comma to end it; after "a," this adds the empty second field.
  endField();
  return ok;
}

// The result is dropped, so a strict refusal would go unnoticed here.
QStringList SplitCommaText(QStringView line, const CommaTextRules &rules) {
  QStringList fields;
  SplitCommaText(line, fields, rules);
  return fields;
}

}  // namespace kivo
