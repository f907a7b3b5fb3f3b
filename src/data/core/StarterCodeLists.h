// The starter code lists a new office begins with, so that a contact can be marked a buyer and a
// listing given a category from the first day: buyer contact types (a group beside the vendor
// types), property categories, home styles, buyer requirements and tenures. They ship in
// "codelists.csv" of the shipped folder; the tips of the day ship beside them in "tips.txt".
//
//   const StarterCodesInstall done = InstallStarterCodeLists(ShippedDataFolder());
//   if (!done.error.isEmpty()) showMessage(done.error);
//
// "codelists.csv": UTF-8; the first line names the CODEDATA fields of the columns (TypeID,
// GroupID, Short, Description, ExtraString1; TypeID and Description required); fields are
// separated by "," and may be quoted with '"'. The file is checked whole before anything is
// installed: one bad line refuses the lot, with a message naming the line.
//
// "tips.txt": UTF-8, one tip a paragraph (paragraphs are separated by an empty line; the lines
// of a paragraph are joined by a blank); lines beginning with "#" are remarks.
//
// A list is installed only while the office has none of its own: when CODEDATA holds no row of
// that TypeID other than the codes every new data folder carries (the vendor types of CONTTYPE,
// for instance). An office's rows are never replaced nor added to. Tips go in only while TOTD is
// empty. Running it again adds nothing twice. The start-up offers them once to a data folder
// (prepareDataTables' giveStarterLists): a list the office has emptied since is not filled again.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

struct StarterCode {
  QString typeId;
  int group = 0;
  QString shortCode;
  QString description;
  QString extra;  // ExtraString1: for CATEGORY the portal's property kind and subtype
  int line = 0;   // its line in the file (1 is the header)
};

struct StarterCodes {
  QList<StarterCode> codes;  // in file order
  QString error;             // why the file was refused; empty when it is sound
  bool ok() const { return error.isEmpty(); }
};

// Reads a starter code-list file. Refused (codes empty, `error` naming the line) for a header
// without TypeID or Description or naming another field, a line with the wrong number of fields,
// a list the program does not know, an empty Description, a value longer than its field, a
// GroupID that is not a whole number, or a Short listed twice in one list. A missing file gives
// no codes and no error.
StarterCodes ReadStarterCodes(const QString &file);

// The tips of a tips file, in order; none for a missing file.
QStringList ReadStarterTips(const QString &file);

struct StarterCodesInstall {
  QStringList listsAdded;  // TypeIDs that got their starter codes
  int codesAdded = 0;
  int tipsAdded = 0;
  QString error;  // why nothing (or not everything) was installed
};

// Installs the code lists of `shippedFolder`'s "codelists.csv" that the office lacks, each new
// row numbered by CODEDATA's code counter (as the code-list editors number theirs), and the tips of its "tips.txt" when
// TOTD is empty; all in one transaction, under the schema lock, so that workstations starting together install them
// once.
StarterCodesInstall InstallStarterCodeLists(const QString &shippedFolder);

}  // namespace kivo
