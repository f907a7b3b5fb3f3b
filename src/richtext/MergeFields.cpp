// Merge fields as atomic objects of a text document, and merging values into them.
#include "richtext/MergeFields.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <vector>

namespace kivo {

namespace mergefields {

// Finds, creates, fills and replaces merge fields, each a single object replacement character
// whose character format carries the name, the instruction and, once merged, the value. Work on a
// whole document first collects the field positions and then visits them one by one. Merging
// values changes formats only, so the positions hold; replacing fields changes the text length and
// therefore runs backwards. Whether names or values show is a property of the document, not of the
// fields.
constexpr char kInsertPointsProperty[] = "kivoInsertPointsShown";

// The positions of the document's merge fields, in order.
std::vector<int> fieldPositions(const QTextDocument *doc) {
  std::vector<int> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!isMergeField(f.charFormat()))
        continue;
      // Neighbouring fields with the same format share one fragment, so each of its characters is
      // a field: a fragment at 10 of length 3 gives 10, 11 and 12.
      for (int i = 0; i < f.length(); ++i)
        out.push_back(f.position() + i);
    }
  return out;
}

void refresh(QTextDocument *doc) { doc->markContentsDirty(0, doc->characterCount()); }

}  // namespace mergefields

std::optional<QString> mergeFieldNameOf(const QString &instruction) {
  // Group 1 takes a quoted name, in which a backslash covers the character after it; group 2 takes
  // a bare name up to the next white space. Switches after the name are not looked at.
  static const QRegularExpression kField(QStringLiteral("^\\s*MERGEFIELD\\s+(?:\"((?:[^\"\\\\]|\\\\.)*)\"|(\\S+))"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = kField.match(instruction);
  if (!m.hasMatch())
    return std::nullopt;
  // A group that took no part starts at -1, which tells an empty quoted name from a bare one.
  if (m.capturedStart(1) >= 0) {
    QString name = m.captured(1);
    name.replace(QLatin1String("\\\""), QLatin1String("\""));
    name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return name;
  }
  return m.captured(2);
}

QString mergeFieldInstruction(const QString &name) {
  // An empty name or one with a space must be quoted, or mergeFieldNameOf would find no name or
  // only its first word.
  if (!name.isEmpty() && !name.contains(u' ') && !name.contains(u'"') && !name.contains(u'\\'))
    return QStringLiteral("MERGEFIELD ") + name;
  QString quoted = name;
  // Backslashes go first; otherwise the ones put before quotes would be doubled too.
  quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  quoted.replace(QLatin1String("\""), QLatin1String("\\\""));
  return QStringLiteral("MERGEFIELD \"%1\"").arg(quoted);
}

bool isMergeField(const QTextFormat &format) { return format.objectType() == kMergeFieldObject; }

QString mergeFieldName(const QTextFormat &format) { return format.stringProperty(kMergeFieldNameProperty); }

QTextCharFormat mergeFieldFormat(const QString &name, const QString &instruction, const QTextCharFormat &base) {
  QTextCharFormat format = base;
  format.setObjectType(kMergeFieldObject);
  format.setProperty(kMergeFieldNameProperty, name);
  format.setProperty(kMergeFieldInstructionProperty, instruction.isEmpty() ? mergeFieldInstruction(name) : instruction);
  // The base may be the format of a merged field, whose value must not pass to the new one.
  format.clearProperty(kMergeFieldValueProperty);
  return format;
}

void insertMergeField(QTextCursor &cursor, const QString &name) {
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), mergeFieldFormat(name, QString(), cursor.charFormat()));
}

QStringList mergeFieldNames(const QTextDocument *doc) {
  QStringList names;
  QTextCursor cursor(const_cast<QTextDocument *>(doc));
  for (int position : mergefields::fieldPositions(doc)) {
    // A cursor without a selection reports the format of the character before it, hence the
    // position after the field.
    cursor.setPosition(position + 1);
    const QString name = mergeFieldName(cursor.charFormat());
    if (!names.contains(name))
      names.append(name);
  }
  return names;
}

QString mergeFieldDisplayText(const QTextFormat &format, bool insertPointsShown) {
  // The test is for the property, not its text, so a field merged with an empty value shows
  // nothing rather than its name.
  if (!insertPointsShown && format.hasProperty(kMergeFieldValueProperty))
    return format.stringProperty(kMergeFieldValueProperty);
  return QStringLiteral("\u00AB%1\u00BB").arg(mergeFieldName(format));
}

int mergeFieldValues(QTextDocument *doc, const MergeValue &value) {
  int merged = 0;
  QTextCursor cursor(doc);
  // One edit: the document is laid out again once, not once for each field; each field given a
  // new value marks its own place for that.
  cursor.beginEditBlock();
  for (int position : mergefields::fieldPositions(doc)) {
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    const std::optional<QString> v = value(mergeFieldName(format));
    if (!v)
      continue;
    // Counted before the comparison below, so a field that already shows the value is in the
    // result too.
    ++merged;
    // A value the field already shows (the date on every letter) is no change to the document.
    if (format.hasProperty(kMergeFieldValueProperty) && format.stringProperty(kMergeFieldValueProperty) == *v)
      continue;
    format.setProperty(kMergeFieldValueProperty, *v);
    cursor.setCharFormat(format);
  }
  cursor.endEditBlock();
  return merged;
}

namespace mergefields {

// Each field given a text by `text` becomes that text in the field's format.
int replaceFields(QTextDocument *doc, const std::function<std::optional<QString>(const QTextCharFormat &)> &text) {
  int merged = 0;
  QTextCursor cursor(doc);
  const std::vector<int> positions = fieldPositions(doc);
  // From the end, so that the positions before stay where they were.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    cursor.setPosition(*it);
    cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    const std::optional<QString> v = text(format);
    if (!v)
      continue;
    QString value = *v;
    // The pair goes first, so that it gives one break and not two. A line separator stays inside
    // the paragraph, where a plain line feed would make insertText start a new one.
    value.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    value.replace(u'\n', QChar::LineSeparator);
    value.replace(u'\r', QChar::LineSeparator);
    value.remove(QChar::ObjectReplacementCharacter);
    // If the format kept the object type, fieldPositions would take every character of the
    // inserted text for a field.
    format.setObjectType(QTextFormat::NoObject);
    format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(kMergeFieldNameProperty);
    format.clearProperty(kMergeFieldInstructionProperty);
    format.clearProperty(kMergeFieldValueProperty);
    // The insertion replaces the selected field character; an empty value just removes it.
    cursor.insertText(value, format);
    ++merged;
  }
  return merged;
}

}  // namespace mergefields

int replaceMergeFields(QTextDocument *doc, const MergeValue &value) {
  return mergefields::replaceFields(doc,
                                    [&value](const QTextCharFormat &format) { return value(mergeFieldName(format)); });
}

int replaceMergeFieldsAsShown(QTextDocument *doc, bool shown) {
  // This always gives a text, so no field is left over and the result is the number of fields.
  return mergefields::replaceFields(doc, [shown](const QTextCharFormat &format) -> std::optional<QString> {
    return mergeFieldDisplayText(format, shown);
  });
}

void setInsertPointsShown(QTextDocument *doc, bool shown) {
  doc->setProperty(mergefields::kInsertPointsProperty, shown);
  // Names and values differ in width, so the fields have to be measured again, not just repainted.
  mergefields::refresh(doc);
}

bool insertPointsShown(const QTextDocument *doc) {
  const QVariant v = doc->property(mergefields::kInsertPointsProperty);
  return !v.isValid() || v.toBool();
}

}  // namespace kivo
