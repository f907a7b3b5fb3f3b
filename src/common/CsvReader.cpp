// The one reader of comma-separated files.
#include "common/CsvReader.h"

namespace kivo {

namespace {

// Reads the text in one forward pass. The outer loop makes one record per turn and the inner loop
// one field, both moving the same position and line count. A field that opens with a quote takes
// separators and line breaks as content; in a plain field they end it. options.strict decides
// whether a broken quote stops the pass or is kept as text.
bool lineEnd(QChar c) { return c == u'\n' || c == u'\r'; }

}  // namespace

CsvTable ReadCsv(QStringView text, const CsvOptions &options) {
  CsvTable table;
  qsizetype i = 0;
  const qsizetype n = text.size();
  // Left in place, the mark would join the first field and keep a quote right after it from
  // opening.
  if (n > 0 && text.at(0) == QChar(0xFEFF))
    i = 1;
  int line = 1;
  const QChar sep = options.separator;

  // Steps over one line break (CRLF counts once) and counts it.
  const auto skipBreak = [&] {
    if (text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
      ++i;
    ++i;
    ++line;
  };

  while (i < n) {
    CsvRecord record;
    record.line = line;
    bool anyQuoted = false;
    bool recordDone = false;
    while (!recordDone) {
      QString field;
      if (options.trim) {
        // Blanks before an opening quote do not stop it opening.
        qsizetype j = i;
        // With a tab as separator, a tab here ends an empty field and must not be skipped as a
        // blank.
        while (j < n && (text.at(j) == u' ' || text.at(j) == u'\t') && text.at(j) != sep)
          ++j;
        if (j < n && text.at(j) == u'"')
          i = j;
      }
      if (i < n && text.at(i) == u'"') {
        anyQuoted = true;
        const qsizetype open = i;
        const int openLine = line;
        ++i;
        bool closed = false;
        while (i < n) {
          const QChar c = text.at(i);
          if (c == u'"') {
            // The doubled quote is tested before the closing one: "a""b" gives a"b.
            if (i + 1 < n && text.at(i + 1) == u'"') {
              field += u'"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          // The break stays in the field as written, both characters of a CRLF, but counts as one
          // line.
          if (lineEnd(c)) {
            field += c;
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
              field += u'\n';
              ++i;
            }
            ++i;
            ++line;
            continue;
          }
          field += c;
          ++i;
        }
        if (!closed) {
          if (options.strict) {
            table.error = QStringLiteral("a quote opened on line %1 is never closed").arg(openLine);
            table.errorLine = openLine;
            return table;
          }
          // Taken as text to the end of its own line.
          i = open + 1;
          // The failed search ran to the end of the text and counted its breaks; they are read
          // again, so the count goes back with the position.
          line = openLine;
          field.clear();
          while (i < n && !lineEnd(text.at(i)))
            field += text.at(i++);
        } else {
          // Text between the closing quote and the separator.
          QString tail;
          while (i < n && text.at(i) != sep && !lineEnd(text.at(i)))
            tail += text.at(i++);
          if (!tail.isEmpty()) {
            // Blanks after a closing quote pass even in strict mode, and are dropped there.
            if (options.strict && !tail.trimmed().isEmpty()) {
              table.error = QStringLiteral("text follows a closing quote");
              table.errorLine = line;
              return table;
            }
            if (!options.strict)
              field += tail;
          }
        }
      } else {
        while (i < n && text.at(i) != sep && !lineEnd(text.at(i)))
          field += text.at(i++);
      }
      record.fields << (options.trim ? field.trimmed() : field);
      if (i >= n) {
        recordDone = true;
      } else if (text.at(i) == sep) {
        ++i;
        if (i >= n) {
          // A separator at the very end still opens a field: "a," gives "a" and an empty one.
          record.fields << QString();
          recordDone = true;
        }
      } else {
        skipBreak();
        recordDone = true;
      }
    }
    // A line holding only "" is a record with one empty field, not a blank line.
    const bool blank = !anyQuoted && record.fields.size() == 1 && record.fields.first().trimmed().isEmpty();
    if (blank && options.skipBlankLines)
      continue;
    table.records << record;
  }
  return table;
}

}  // namespace kivo
