// The merge-field menu file: the program's name with ".menu", Windows-1252 text. Line 1 names the
// merge data module, line 2 its data source (whose rows are the letters), line 3 the menu groups
// as comma text; each later line that is not empty and does not start with ";" is an entry of
// five comma-text fields: group, data path ("Dataset.Field"), merge name, menu caption and kind
// ("text" or "object", any case).
//
//   const MergeMenu menu = ReadMergeMenu(bytes);
//   for (const MergeMenuEntry &e : menu.entries) ...
//   for (int line : menu.failedLines) "Failed on Line %d"
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

struct MergeMenuEntry {
  enum Kind { Text, Object, Invalid };
  QString group;
  QString dataPath;
  QString mergeName;
  QString caption;
  Kind kind = Invalid;
  int number = 0;  // from 1, in the order of the lines; also given to a line that fails
};

struct MergeMenu {
  // The file has its three heading lines.
  bool ok = false;
  QString dataModule;
  QString dataSource;
  QStringList groups;
  QList<MergeMenuEntry> entries;
  // Zero-based indexes of entry lines that failed (too few fields, a group not in line 3).
  QList<int> failedLines;
  // Entry lines past the table's size, left out.
  int skipped = 0;
};

// The entries the writer's table holds.
inline constexpr int kMergeMenuEntries = 1024;

MergeMenu ReadMergeMenu(const QByteArray &bytes);

}  // namespace kivo
