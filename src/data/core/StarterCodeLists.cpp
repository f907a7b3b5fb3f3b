// The starter code lists and tips: reading the shipped files and adding what the office lacks.
#include "data/core/StarterCodeLists.h"
#include "data/core/CodeUse.h"

#include "common/BlankTables.h"
#include "common/Useful.h"
#include "common/schema/Tables.h"

#include "db/BDESupport.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <QFile>
#include <QSet>

#include <stdexcept>

namespace kivo {

namespace StarterCodeLists_ {

// The lists a starter file may fill: those a new office needs before it can record a buyer or a
// listing. Locations are the office's own, and the lists the program tests come with every data
// folder.
const QStringList &fillableLists() {
  // The entries are upper case because ReadStarterCodes upper-cases each TypeID before looking it
  // up here; an entry in mixed case would never match.
  static const QStringList lists{QStringLiteral("CONTTYPE"), QStringLiteral("CATEGORY"), QStringLiteral("STYLE"),
                                 QStringLiteral("LOOKFOR"), QStringLiteral("TENURE")};
  return lists;
}

// A file that cannot be opened gives an empty list and sets found to false, which lets a caller
// tell it from a file that was read.
QStringList fileLines(const QString &file, bool *found) {
  QFile f(file);
  *found = f.open(QIODevice::ReadOnly);
  if (!*found)
    return {};
  // Empty lines are kept, so the entry at index i is line i + 1 of the file; the error messages
  // count on that. The file is opened without text translation, hence the carriage returns taken
  // off below.
  QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  for (QString &l : lines)
    if (l.endsWith(u'\r'))
      l.chop(1);
  // A byte order mark left in place would become part of the first column name, and the header
  // would be refused as naming an unknown field.
  if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF)))
    lines.first().remove(0, 1);
  return lines;
}

// The codes every new data folder carries, by list: rows of an office's own are anything else.
QSet<QString> builtInCodes() {
  // InstallStarterCodeLists builds the same key from the office's rows: list, tab, short code, in
  // upper case. The tab keeps the parts from running together, as "AB" with "C" and "A" with "BC"
  // would. A change to the key must be made in both places.
  QSet<QString> codes;
  for (const QVariantMap &row : blankRows(QString(schema::kCodeData)))
    codes << row.value(QStringLiteral("TypeID")).toString().toUpper() + u'\t' +
                 row.value(QStringLiteral("Short")).toString().trimmed().toUpper();
  return codes;
}

}  // namespace StarterCodeLists_

using namespace StarterCodeLists_;

// The header is first turned into a list of field numbers, then each row is read through it and
// checked. The first fault found ends the reading.
StarterCodes ReadStarterCodes(const QString &file) {
  StarterCodes result;
  bool found = false;
  const QStringList lines = fileLines(file, &found);
  // A missing file leaves the error empty, so ok() holds and the installer still goes on to the
  // tips.
  if (!found)
    return result;
  // Rows accepted before the bad line are dropped too, so a refused file hands over no codes at
  // all.
  const auto refuse = [&](int line, const QString &why) {
    result.codes.clear();
    result.error = QStringLiteral("The starter code lists, line %1: %2").arg(line).arg(why);
    return result;
  };
  // The positions in this list are the case numbers of the switch below and the 0 and 3 of the
  // required-field test; reordering it means changing those as well.
  static const QStringList known{QStringLiteral("TypeID"), QStringLiteral("GroupID"), QStringLiteral("Short"),
                                 QStringLiteral("Description"), QStringLiteral("ExtraString1")};
  QList<int> column;  // index into `known` per column
  const QStringList header = lines.isEmpty() ? QStringList() : CommaTextToStrings(lines.first());
  for (const QString &name : header) {
    int k = -1;
    for (int j = 0; j < known.size() && k < 0; ++j)
      if (known[j].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
        k = j;
    if (k < 0)
      return refuse(1, QStringLiteral("\"%1\" is no field of the code lists").arg(name));
    if (column.contains(k))
      return refuse(1, QStringLiteral("\"%1\" is named twice").arg(name));
    // A header of "Description,TypeID" gives column {3, 0}: the first value of each row then goes
    // to the description and the second to the list.
    column << k;
  }
  if (!column.contains(0) || !column.contains(3))
    return refuse(1, QStringLiteral("the header must name TypeID and Description"));
  QSet<QString> seen;
  for (int i = 1; i < lines.size(); ++i) {
    const int lineNo = i + 1;
    // Blank lines, such as the one after a final line break, are skipped but still counted in the
    // line number.
    if (lines[i].trimmed().isEmpty())
      continue;
    const QStringList values = CommaTextToStrings(lines[i]);
    // This also guards the loop below, which reads one value for each header column.
    if (values.size() != column.size())
      return refuse(lineNo,
                    QStringLiteral("%1 fields where the header names %2").arg(values.size()).arg(column.size()));
    StarterCode code;
    code.line = lineNo;
    for (int c = 0; c < column.size(); ++c) {
      const QString value = values[c].trimmed();
      switch (column[c]) {
      case 0: code.typeId = value.toUpper(); break;
      case 1: {
        bool ok = true;
        // An empty GroupID is 0 and leaves ok true; text such as "1.5" or a number too large for
        // an int is refused.
        code.group = value.isEmpty() ? 0 : value.toInt(&ok);
        if (!ok)
          return refuse(lineNo, QStringLiteral("GroupID \"%1\" is not a whole number").arg(value));
        break;
      }
      case 2: code.shortCode = value; break;
      case 3: code.description = value; break;
      default: code.extra = value;
      }
    }
    // An empty TypeID fails here as well, since it is not among the fillable lists.
    if (!fillableLists().contains(code.typeId))
      return refuse(lineNo, QStringLiteral("\"%1\" is not a list a starter file fills").arg(code.typeId));
    if (code.description.isEmpty())
      return refuse(lineNo, QStringLiteral("the Description is empty"));
    // Values too long are refused, not cut, so that what is installed is what the file says. A
    // length equal to the limit passes.
    for (const auto &[name, value, size] :
         {std::tuple{"Short", code.shortCode, 4}, std::tuple{"Description", code.description, 30},
          std::tuple{"ExtraString1", code.extra, 30}})
      if (value.size() > size)
        return refuse(
            lineNo, QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(QLatin1String(name), value).arg(size));
    // Home styles and buyer locations are stored by their description, in narrower fields.
    if (const int width = StoredDescriptionWidth(code.typeId); width > 0 && code.description.size() > width)
      return refuse(lineNo, QStringLiteral("Description \"%1\" is longer than %2 characters, the width of the fields "
                                           "that store %3")
                                .arg(code.description)
                                .arg(width)
                                .arg(code.typeId));
    // Rows without a short code skip the duplicate test, so a list may have several. Case is
    // ignored: "ab" and "AB" in one list clash, while the same code in two lists does not.
    if (!code.shortCode.isEmpty()) {
      const QString key = code.typeId + u'\t' + code.shortCode.toUpper();
      if (seen.contains(key))
        return refuse(lineNo, QStringLiteral("the code \"%1\" is listed twice in %2").arg(code.shortCode, code.typeId));
      seen << key;
    }
    result.codes << code;
  }
  return result;
}

// A remark line is passed over without ending the paragraph, so the lines before and after it are
// still joined into one tip. Several empty lines in a row add no empty tips.
QStringList ReadStarterTips(const QString &file) {
  bool found = false;
  const QStringList lines = fileLines(file, &found);
  QStringList tips;
  QStringList paragraph;
  const auto flush = [&] {
    if (!paragraph.isEmpty())
      tips << paragraph.join(u' ');
    paragraph.clear();
  };
  for (const QString &line : lines) {
    const QString t = line.trimmed();
    if (t.startsWith(u'#'))
      continue;
    if (t.isEmpty())
      flush();
    else
      paragraph << t;
  }
  // The last paragraph need not be followed by an empty line.
  flush();
  return tips;
}

// Both files are read before the lock is taken, so a refused code file leaves the database
// untouched.
StarterCodesInstall InstallStarterCodeLists(const QString &shippedFolder) {
  StarterCodesInstall done;
  if (shippedFolder.isEmpty())
    return done;
  // The file name is appended directly, so the folder must end with its separator.
  const StarterCodes starter = ReadStarterCodes(shippedFolder + QStringLiteral("codelists.csv"));
  // A refused code file holds back the tips too.
  if (!starter.ok()) {
    done.error = starter.error;
    return done;
  }
  const QStringList tips = ReadStarterTips(shippedFolder + QStringLiteral("tips.txt"));
  try {
    db::withSchemaLock(QString(schema::kKivoAlias), [&] {
      // Which lists hold rows of the office's own, read under the lock.
      const QSet<QString> builtIn = builtInCodes();
      // Ownership is settled before the first append; otherwise a list's first starter row would
      // make the rest of that list look like the office's own.
      QSet<QString> owned;
      {
        db::Query q;
        q.setSql(QStringLiteral("SELECT TypeID, Short FROM CODEDATA"));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
          const QString list = q.fieldAt(0).asString().trimmed().toUpper();
          // One row that is not built in is enough to mark its whole list as owned.
          if (!builtIn.contains(list + u'\t' + q.fieldAt(1).asString().trimmed().toUpper()))
            owned << list;
        }
      }
      db::Table codes{QString(schema::kCodeData)};
      codes.open();
      for (const StarterCode &c : starter.codes) {
        if (owned.contains(c.typeId))
          continue;
        codes.append();
        // From the counter the code-list editors number their new codes by (first used, it starts
        // above the highest Code): numbered otherwise, a code the counter hands out later would
        // be a starter row's already.
        codes.field(QStringLiteral("Code"))
            .setAsInteger(db::GetNextCodeFromCntFile(QString(schema::kKivoAlias), QStringLiteral("CodeData"),
                                                     QStringLiteral("Code")));
        codes.field(QStringLiteral("TypeID")).setAsString(c.typeId);
        codes.field(QStringLiteral("Short")).setAsString(c.shortCode);
        codes.field(QStringLiteral("Description")).setAsString(c.description);
        codes.field(QStringLiteral("GroupID")).setValue(c.group);
        if (!c.extra.isEmpty())
          codes.field(QStringLiteral("ExtraString1")).setAsString(c.extra);
        // A failed post is thrown so that it leaves the locked block and reaches the catch below,
        // instead of going on with the next row.
        if (!codes.post())
          throw std::runtime_error(QStringLiteral("The starter code \"%1\" of %2 could not be added")
                                       .arg(c.description, c.typeId)
                                       .toStdString());
        // A list is named once, in the order the file first mentions it, however many codes it
        // gets.
        if (!done.listsAdded.contains(c.typeId))
          done.listsAdded << c.typeId;
        ++done.codesAdded;
      }
      codes.close();
      db::Table totd{QString(schema::kTotd)};
      totd.open();
      // The tips do not depend on the lists: they go in even when every list is owned, and a
      // single existing tip keeps all of them out.
      if (totd.isEmpty()) {
        for (const QString &tip : tips) {
          totd.append();
          totd.field(QStringLiteral("tip")).setAsString(tip);
          if (!totd.post())
            throw std::runtime_error("A tip of the day could not be added");
          ++done.tipsAdded;
        }
      }
      totd.close();
    });
  } catch (const std::exception &e) {
    // The counts were raised row by row before the failure, so they are cleared to keep the result
    // from reporting rows of a failed install.
    done.listsAdded.clear();
    done.codesAdded = 0;
    done.tipsAdded = 0;
    done.error = QStringLiteral("The starter code lists could not be installed: %1").arg(QString::fromUtf8(e.what()));
  }
  return done;
}

}  // namespace kivo
