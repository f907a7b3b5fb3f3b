// Writing and reading the headed groups of a listing's features text.
#include "data/FeaturesText.h"

namespace kivo {

namespace {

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

QString escapeValue(const QString &value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    if (c == QLatin1Char('\\'))
      out += QLatin1StringView("\\'5c");
    else if (c == QLatin1Char('{'))
      out += QLatin1StringView("\\'7b");
    else if (c == QLatin1Char('}'))
      out += QLatin1StringView("\\'7d");
    else
      out += c;
  }
  return out;
}

// The reverse of escapeValue; anything else stays as it stands.
QString unescapeValue(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('\\') && i + 3 < text.size() && text.at(i + 1) == QLatin1Char('\'')) {
      const QString hex = text.mid(i + 2, 2).toLower();
      const QChar c = hex == u"5c"   ? QLatin1Char('\\')
                      : hex == u"7b" ? QLatin1Char('{')
                      : hex == u"7d" ? QLatin1Char('}')
                                     : QChar();
      if (!c.isNull()) {
        out += c;
        i += 3;
        continue;
      }
    }
    out += text.at(i);
  }
  return out;
}

// One item as the text holds it; empty when the field has no content.
QString itemText(const FeatureValue &v, const QString &fieldHeading, const QString &fieldFont) {
  const QString label = fieldHeading + QLatin1Char(' ') + v.name + fieldFont;
  switch (v.kind) {
  case FeatureKind::Check: return v.checked ? label + QLatin1StringView(", ") : QString();
  case FeatureKind::Short:
  case FeatureKind::Long:
  case FeatureKind::Combo:
    // Ends with the label font, so on reading a value ends where the next item begins.
    if (v.text.isEmpty())
      return QString();
    return label + QLatin1Char(':') + escapeValue(v.text) + QLatin1StringView(", ") + fieldHeading + QLatin1Char(' ');
  case FeatureKind::Memo:
    if (v.text.isEmpty())
      return QString();
    return label + QLatin1Char(':') + escapeValue(v.text) + QLatin1StringView(", ");
  case FeatureKind::None: break;
  }
  return QString();
}

}  // namespace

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
      pendingHeading = page.headingFont + QLatin1Char(' ') + page.heading + page.fieldFont + QLatin1StringView("   ");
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
    if (const qsizetype p = rest.indexOf(currentHeading); p >= 0)
      rest.remove(0, p);
  } else if (rest.startsWith(featuresTextStart())) {
    // Pages before the first headed page write their items first of all, right after the start;
    // the start itself holds "\pard", where its first paragraph would end, so read after it.
    rest.remove(0, featuresTextStart().size());
  }
  // With a heading that does not occur the first paragraph ends inside the start: the fields of
  // a group that was not written come up empty.
  cutAt(rest, kPar);
  const qsizetype at = name.isEmpty() ? -1 : rest.indexOf(name);
  if (at < 0)
    return {};
  rest.remove(0, at + name.size());
  rest.remove(0, fieldFont.size());
  cutAt(rest, fieldHeadingFont);
  cutAt(rest, kPar);
  // A memo standing last in the whole text is followed by its separator and the closing brace,
  // not by a label font: without the brace its value reads like any other.
  if (rest.endsWith(QLatin1StringView(", }")))
    rest.chop(1);
  rest.chop(2);       // the ", " after the value
  rest.remove(0, 1);  // the ":" before it
  return {true, unescapeValue(rest)};
}

QString featuresGroupText(const QString &features, const FeaturesPage &page) {
  if (page.heading.isEmpty())
    return QString();
  const qsizetype p = features.indexOf(page.heading);
  if (p < 0)
    return QString();
  // From the heading font and blank in front of the heading.
  QString group = features.mid(qMax<qsizetype>(0, p - page.headingFont.size() - 1));
  cutAt(group, kPar);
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
  return unescapeValue(group);
}

}  // namespace kivo
