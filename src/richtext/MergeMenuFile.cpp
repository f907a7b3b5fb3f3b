// Reading the merge-field menu file.
#include "richtext/MergeMenuFile.h"

#include "common/CommaText.h"
#include "common/Windows1252.h"

namespace kivo {

// Reads the menu text in one pass: line ends are made uniform, the first three lines fill the
// heading, and each later line becomes an entry. A line that fails is noted by its index and
// passed over, so the entries after it are still read. Fewer than three lines give an empty menu
// with ok left false.
MergeMenu ReadMergeMenu(const QByteArray &bytes) {
  MergeMenu menu;
  QString text = decode8BitText(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // A closing line break leaves an empty last piece, which must not count towards the three
  // heading lines.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  if (lines.size() < 3)
    return menu;
  menu.ok = true;
  menu.dataModule = lines.at(0).trimmed();
  menu.dataSource = lines.at(1).trimmed();
  const CommaTextRules rules{true, true, false};
  menu.groups = SplitCommaText(lines.at(2), rules);
  int number = 0;
  for (int i = 3; i < lines.size(); ++i) {
    const QString line = lines.at(i);
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
      continue;
    // Failed lines use up numbers too, so they also count towards the limit.
    if (number >= kMergeMenuEntries) {
      ++menu.skipped;
      continue;
    }
    ++number;
    const QStringList fields = SplitCommaText(line, rules);
    if (fields.size() < 5 || !menu.groups.contains(fields.at(0))) {
      menu.failedLines << i;
      continue;
    }
    MergeMenuEntry e;
    e.group = fields.at(0);
    e.dataPath = fields.at(1);
    e.mergeName = fields.at(2);
    e.caption = fields.at(3);
    const QString kind = fields.at(4).toLower();
    e.kind = kind == QLatin1String("text")     ? MergeMenuEntry::Text
             : kind == QLatin1String("object") ? MergeMenuEntry::Object
                                               : MergeMenuEntry::Invalid;
    e.number = number;
    menu.entries << e;
  }
  return menu;
}

}  // namespace kivo
