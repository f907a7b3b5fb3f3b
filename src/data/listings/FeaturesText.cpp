// Writing and reading the headed groups of a listing's features text.
#include "data/listings/FeaturesText.h"

#include "common/IniFile.h"

namespace kivo {

namespace featurestext {

bool isAsciiHexDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

const QString kPar = QStringLiteral("\\par");

// Keeps what stands before the first occurrence of `mark`; all of it when `mark` is empty or
// does not occur.
void cutAt(QString &text, const QString &mark) {
  if (mark.isEmpty())
    return;
  if (const qsizetype p = text.indexOf(mark); p >= 0)
    text.truncate(p);
}

// Removes every occurrence; an empty pattern removes nothing.
void removeAll(QString &text, const QString &pattern) {
  if (!pattern.isEmpty())
    text.remove(pattern);
}

// Blanks and control characters off both ends, as the old string functions trimmed.
QString trimControls(const QString &text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text.at(start).unicode() <= ' ')
    ++start;
  while (end > start && text.at(end - 1).unicode() <= ' ')
    --end;
  return text.mid(start, end - start);
}

// The text as the features text holds it: nothing but 7-bit ASCII, so that saving it in any 8-bit
// code page keeps every character. "\", "{" and "}" and what Windows-1252 holds become "\'hh"; any
// other character "\uN?" (N the signed 16-bit value, "?" the stand-in for readers without it).
QString escapeText(const QString &value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    const char16_t u = c.unicode();
    if (u < 0x80 && c != QLatin1Char('\\') && c != QLatin1Char('{') && c != QLatin1Char('}')) {
      out += c;
      continue;
    }
    bool ok = false;
    const QByteArray byte = encodeWindows1252(QString(c), &ok);
    if (ok && byte.size() == 1)
      out += QStringLiteral("\\'%1").arg(static_cast<unsigned char>(byte.at(0)), 2, 16, QLatin1Char('0'));
    else
      out += QStringLiteral("\\u%1?").arg(static_cast<qint16>(u));
  }
  return out;
}

// The reverse of escapeText; anything else stays as it stands. Texts written before every
// character was escaped hold their other characters raw, and read as they always did.
QString unescapeText(const QString &text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\\') && i + 3 < n && text.at(i + 1) == QLatin1Char('\'')) {
      bool ok = false;
      const uint byte = text.mid(i + 2, 2).toUInt(&ok, 16);
      if (ok && isAsciiHexDigit(text.at(i + 2)) && isAsciiHexDigit(text.at(i + 3))) {
        out += decodeWindows1252(QByteArray(1, char(byte)));
        i += 3;
        continue;
      }
    }
    if (c == QLatin1Char('\\') && i + 2 < n && text.at(i + 1) == QLatin1Char('u')) {
      qsizetype end = i + 2;
      if (text.at(end) == QLatin1Char('-'))
        ++end;
      const qsizetype digitsStart = end;
      while (end < n && end - digitsStart < 6 && text.at(end).unicode() >= '0' && text.at(end).unicode() <= '9')
        ++end;
      bool ok = false;
      const int code = text.mid(i + 2, end - i - 2).toInt(&ok);
      if (end > digitsStart && ok && code >= -32768 && code <= 65535) {
        out += QChar(char16_t(code < 0 ? code + 65536 : code));
        if (end < n && text.at(end) == QLatin1Char('?'))
          ++end;  // the stand-in character
        i = end - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Where a label or heading stands in the text: written escaped, or raw in a text stored before
// every character was escaped. `length` (when given) receives the length of the form found.
qsizetype findWritten(const QString &text, const QString &piece, qsizetype *length = nullptr) {
  const QString escaped = escapeText(piece);
  qsizetype at = text.indexOf(escaped);
  qsizetype found = escaped.size();
  if (at < 0 && escaped != piece) {
    at = text.indexOf(piece);
    found = piece.size();
  }
  if (length)
    *length = found;
  return at;
}

// One item as the text holds it; empty when the field has no content.
QString itemText(const FeatureValue &v, const QString &fieldHeading, const QString &fieldFont) {
  const QString label = fieldHeading + QLatin1Char(' ') + escapeText(v.name) + fieldFont;
  switch (v.kind) {
  case FeatureKind::Check: return v.checked ? label + QLatin1StringView(", ") : QString();
  case FeatureKind::Short:
  case FeatureKind::Long:
  case FeatureKind::Combo:
    // Ends with the label font, so on reading a value ends where the next item begins.
    if (v.text.isEmpty())
      return QString();
    return label + QLatin1Char(':') + escapeText(v.text) + QLatin1StringView(", ") + fieldHeading + QLatin1Char(' ');
  case FeatureKind::Memo:
    if (v.text.isEmpty())
      return QString();
    return label + QLatin1Char(':') + escapeText(v.text) + QLatin1StringView(", ");
  case FeatureKind::None: break;
  }
  return QString();
}

}  // namespace featurestext

using namespace featurestext;

FeatureKind featureKindOf(const QString &typeId) {
  const QString t = typeId.trimmed().toUpper();
  if (t == u"S")
    return FeatureKind::Short;
  if (t == u"L")
    return FeatureKind::Long;
  if (t == u"M")
    return FeatureKind::Memo;
  if (t == u"C")
    return FeatureKind::Combo;
  if (t == u"Y")
    return FeatureKind::Check;
  return FeatureKind::None;
}

QString featuresTextStart() {
  return QStringLiteral(
      "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
      "\\deflang1033\\pard\\plain\\f3\\fs24\\cf0 ");
}

QString buildFeaturesText(const QList<FeaturesPageValues> &pages) {
  QString text = featuresTextStart();
  QString pendingHeading;
  bool headingPending = false;
  bool added = false;  // the current group has written an item
  for (qsizetype i = 0; i < pages.size(); ++i) {
    const FeaturesPage &page = pages.at(i).page;
    const QString fieldHeading = page.fieldHeadingFont;
    if (page.showHeading) {
      pendingHeading =
          page.headingFont + QLatin1Char(' ') + escapeText(page.heading) + page.fieldFont + QLatin1StringView("   ");
      headingPending = true;
      added = false;
    }
    for (const FeatureValue &v : pages.at(i).values) {
      const QString item = itemText(v, fieldHeading, page.fieldFont);
      if (item.isEmpty() || text.contains(item))
        continue;
      if (headingPending) {
        text += pendingHeading;
        headingPending = false;
      }
      text += item;
      added = true;
    }
    // The separator goes in before the next headed group; after the last page the last row
    // decides, and the closing brace then takes the separator away again.
    const FeaturesPage &next = i + 1 < pages.size() ? pages.at(i + 1).page : page;
    if (next.showHeading && added)
      text += kPar + QLatin1Char(' ');
  }
  text += QLatin1Char('}');
  text.replace(kPar + QLatin1StringView(" }"), QStringLiteral("}"));
  return text;
}

FeatureReading readFeatureValue(const QString &features, const QString &currentHeading, const QString &name,
                                const QString &fieldFont, const QString &fieldHeadingFont) {
  QString rest = features;
  if (!currentHeading.isEmpty()) {
    if (const qsizetype p = findWritten(rest, currentHeading); p >= 0)
      rest.remove(0, p);
  } else if (rest.startsWith(featuresTextStart())) {
    // Pages before the first headed page write their items first of all, right after the start;
    // the start itself holds "\pard", where its first paragraph would end, so read after it.
    rest.remove(0, featuresTextStart().size());
  }
  // With a heading that does not occur the first paragraph ends inside the start: the fields of
  // a group that was not written come up empty.
  cutAt(rest, kPar);
  qsizetype nameLength = 0;
  const qsizetype at = name.isEmpty() ? -1 : findWritten(rest, name, &nameLength);
  if (at < 0)
    return {};
  rest.remove(0, at + nameLength);
  rest.remove(0, fieldFont.size());
  cutAt(rest, fieldHeadingFont);
  cutAt(rest, kPar);
  // A memo standing last in the whole text is followed by its separator and the closing brace,
  // not by a label font: without the brace its value reads like any other.
  if (rest.endsWith(QLatin1StringView(", }")))
    rest.chop(1);
  rest.chop(2);       // the ", " after the value
  rest.remove(0, 1);  // the ":" before it
  return {true, unescapeText(rest)};
}

QString featuresGroupText(const QString &features, const FeaturesPage &page) {
  if (page.heading.isEmpty())
    return QString();
  const qsizetype p = findWritten(features, page.heading);
  if (p < 0)
    return QString();
  // From the heading font and blank in front of the heading.
  QString group = features.mid(qMax<qsizetype>(0, p - page.headingFont.size() - 1));
  cutAt(group, kPar);
  removeAll(group, escapeText(page.heading));
  removeAll(group, page.heading);
  // A font that is not set is no piece of the text: removing its blank alone would take every
  // blank out of the values.
  if (!page.headingFont.isEmpty())
    removeAll(group, page.headingFont + QLatin1Char(' '));
  if (!page.fieldHeadingFont.isEmpty())
    removeAll(group, page.fieldHeadingFont + QLatin1Char(' '));
  if (!page.fieldFont.isEmpty()) {
    removeAll(group, page.fieldFont + QLatin1StringView("   "));
    removeAll(group, page.fieldFont);
  }
  removeAll(group, QStringLiteral("}"));
  group = trimControls(group);
  if (group.endsWith(QLatin1Char(',')))
    group.chop(1);
  return unescapeText(group);
}

}  // namespace kivo
