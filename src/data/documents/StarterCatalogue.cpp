// The starter report catalogue: reading the shipped csv files and installing rows and files.
#include "data/documents/StarterCatalogue.h"

#include "common/CsvReader.h"
#include "common/KivoINIFile.h"
#include "common/ShippedFiles.h"

#include "db/Table.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <stdexcept>

namespace kivo {

namespace StarterCatalogue_ {

// Turns the csv files of a shipped folder into typed report rows and then installs files and rows
// from them. The field table drives the reading: a header cell is matched to its entry, and that
// entry's kind and size decide how the column's values are checked and stored. One list of codes
// passes through the reading of all files, so a duplicate is found across them too. Installing
// starts only once reading has succeeded; it copies files first and adds table rows last, inside a
// transaction.
enum class Kind { Text, Integer, Logical };

// One column a catalogue file may name. The size counts QString characters (UTF-16 units), and its
// limit is inclusive: a Code of 4 characters passes, one of 5 refuses the file.
struct Field {
  const char *name;
  Kind kind;
  int size;  // longest text; 0 for other kinds
};

// RPTS as the catalogue files give it.
constexpr Field kFields[] = {
    {"Code", Kind::Text, 4},        {"Description", Kind::Text, 32},  {"LongDescription", Kind::Text, 255},
    {"Heading", Kind::Text, 60},    {"EditHeading", Kind::Text, 1},   {"Main", Kind::Text, 32},
    {"RptList", Kind::Text, 2},     {"RptProg", Kind::Text, 1},       {"Picture", Kind::Text, 8},
    {"DateOptions", Kind::Text, 4}, {"MaxWords", Kind::Integer, 0},   {"Residential", Kind::Logical, 0},
    {"Rural", Kind::Logical, 0},    {"Commercial", Kind::Logical, 0}, {"display", Kind::Logical, 0},
};

// Answers a pointer into the static table, or nullptr for an unknown name. Each field has one
// address whatever the case of the header cell, so readFile can compare pointers: "code" and
// "CODE" in one header count as the same column.
const Field *fieldNamed(const QString &name) {
  for (const Field &f : kFields)
    if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
      return &f;
  return nullptr;
}

// Empty text counts as false, so a csv may leave a logical column blank. When the text is neither
// true nor false the result is false and value is left as it was.
bool parseLogical(const QString &text, bool &value) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty() || t == QLatin1String("false") || t == QLatin1String("n") || t == QLatin1String("0") ||
      t == QLatin1String("f")) {
    value = false;
    return true;
  }
  if (t == QLatin1String("true") || t == QLatin1String("y") || t == QLatin1String("1") || t == QLatin1String("t")) {
    value = true;
    return true;
  }
  return false;
}

// Keeps a name from leading out of the folder it is joined to. An empty name passes, so a caller
// that needs one must test for that itself; "a..b" is refused as well as "../a".
bool plainFileName(const QString &name) {
  return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QLatin1String("..")) && name.trimmed() == name;
}

// Reads one file's rows into `catalogue`; false with catalogue.error set when it is refused.
bool readFile(const QString &path, StarterCatalogue &catalogue, QStringList &codes) {
  const QString name = QFileInfo(path).fileName();
  const auto refuse = [&](int line, const QString &why) {
    catalogue.error = QStringLiteral("The report catalogue %1, line %2: %3").arg(name).arg(line).arg(why);
    return false;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return refuse(0, QStringLiteral("the file cannot be read"));
  // Strict: a quote left open, or text after a closing one, refuses the file at its line.
  const CsvTable csv = ReadCsv(QString::fromUtf8(file.readAll()));
  // A syntax error further down is not reported yet: the records read are checked first, and the
  // test after the loop reports it.
  if (csv.records.isEmpty() || csv.records.first().line != 1 || (!csv.ok() && csv.errorLine <= 1))
    return refuse(1, QStringLiteral("the header cannot be read"));
  const QStringList &header = csv.records.first().fields;
  QList<const Field *> columns;
  for (const QString &column : header) {
    const Field *f = fieldNamed(column.trimmed());
    if (!f)
      return refuse(1, QStringLiteral("\"%1\" is no field of the catalogue").arg(column));
    // Without this a second column of the same name would silently overwrite the first one's value
    // in the row's map.
    if (columns.contains(f))
      return refuse(1, QStringLiteral("\"%1\" is named twice").arg(column));
    columns << f;
  }
  if (!columns.contains(fieldNamed(QStringLiteral("Code"))) || !columns.contains(fieldNamed(QStringLiteral("Main"))))
    return refuse(1, QStringLiteral("the header must name Code and Main"));
  const QDir folder = QFileInfo(path).absoluteDir();
  // Record 0 is the header. Messages use the line the reader recorded, not the record's index.
  for (qsizetype r = 1; r < csv.records.size(); ++r) {
    const int lineNo = csv.records[r].line;
    const QStringList &values = csv.records[r].fields;
    // Must come before the loop over the columns, which indexes values by column position.
    if (values.size() != columns.size())
      return refuse(lineNo,
                    QStringLiteral("%1 fields where the header names %2").arg(values.size()).arg(columns.size()));
    StarterReport report;
    report.file = path;
    report.line = lineNo;
    for (int c = 0; c < columns.size(); ++c) {
      const Field &f = *columns[c];
      // The key takes the table's spelling, not the header's, because QVariantMap keys are
      // case-sensitive and code(), main() and picture() look up the exact names.
      const QString fieldName = QString::fromLatin1(f.name);
      const QString text = values[c];
      switch (f.kind) {
      case Kind::Text:
        if (text.size() > f.size)
          return refuse(lineNo,
                        QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(fieldName, text).arg(f.size));
        report.values.insert(fieldName, text);
        break;
      case Kind::Integer: {
        // Starts true because blank text skips toInt. Blank is stored as a null value and "0" as
        // the number 0, while "12.5" refuses the file.
        bool ok = true;
        const int n = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt(&ok);
        if (!ok)
          return refuse(lineNo, QStringLiteral("%1 \"%2\" is not a whole number").arg(fieldName, text));
        report.values.insert(fieldName, text.trimmed().isEmpty() ? QVariant() : QVariant(n));
        break;
      }
      case Kind::Logical: {
        bool b = false;
        if (!parseLogical(text, b))
          return refuse(lineNo, QStringLiteral("%1 \"%2\" is neither true nor false").arg(fieldName, text));
        report.values.insert(fieldName, b);
        break;
      }
      }
    }
    const QString code = report.code();
    // The stored code keeps its spaces; trimming here only catches a code made of nothing but
    // blanks.
    if (code.trimmed().isEmpty())
      return refuse(lineNo, QStringLiteral("the Code is empty"));
    // Codes are held in lower case, so "Ab1" and "AB1" clash. The list comes from the caller and
    // also holds the codes of files read earlier.
    if (codes.contains(code.toLower()))
      return refuse(lineNo, QStringLiteral("the Code \"%1\" is listed twice").arg(code));
    const QString main = report.main();
    // A row may leave Main empty and then needs no report file; a named one must have its .qr2
    // beside this csv.
    if (!main.isEmpty()) {
      if (!plainFileName(main))
        return refuse(lineNo, QStringLiteral("the Main \"%1\" is no plain file name").arg(main));
      if (!QFileInfo::exists(folder.filePath(main + QStringLiteral(".qr2"))))
        return refuse(lineNo, QStringLiteral("the report file %1.qr2 is missing").arg(main));
    }
    // Only the form of the name is checked: a picture that is absent from the folder does not
    // refuse the catalogue.
    if (!plainFileName(report.picture()))
      return refuse(lineNo, QStringLiteral("the Picture \"%1\" is no plain file name").arg(report.picture()));
    codes << code.toLower();
    catalogue.rows << report;
  }
  if (!csv.ok())
    return refuse(csv.errorLine, csv.error);
  return true;
}

}  // namespace StarterCatalogue_

QStringList StarterCatalogueFields() {
  QStringList names;
  for (const StarterCatalogue_::Field &f : StarterCatalogue_::kFields)
    names << QString::fromLatin1(f.name);
  return names;
}

StarterCatalogue ReadStarterCatalogue(const QString &folder) {
  StarterCatalogue catalogue;
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists())
    return catalogue;
  QStringList codes;
  // Name order: "catalogue.csv" before "catalogue-2.csv" ('.' sorts after '-', so compare stems).
  QStringList files = dir.entryList({QStringLiteral("catalogue*.csv")}, QDir::Files);
  // The stems compare as text, not by number, so "catalogue-10" is read before "catalogue-2".
  std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
    return QFileInfo(a).completeBaseName().compare(QFileInfo(b).completeBaseName(), Qt::CaseInsensitive) < 0;
  });
  for (const QString &name : files) {
    if (!StarterCatalogue_::readFile(dir.filePath(name), catalogue, codes)) {
      // Rows of files read before the bad one are dropped too; the error stays set, so ok()
      // answers false.
      catalogue.rows.clear();
      return catalogue;
    }
  }
  return catalogue;
}

StarterInstall InstallStarterCatalogue(const QString &shippedReports, bool addRows) {
  StarterInstall done;
  const StarterCatalogue catalogue = ReadStarterCatalogue(shippedReports);
  if (!catalogue.ok()) {
    done.error = catalogue.error;
    return done;
  }
  // No catalogue files, or only headers, means nothing is copied either, and the result carries no
  // error.
  if (catalogue.rows.isEmpty())
    return done;
  // The transaction covers only the RPTS rows. If adding them fails, the files already copied stay
  // and remain listed in the result beside the error.
  try {
    done.reportsCopied = CopyMissingShippedFiles(shippedReports, kivoIni().GetReportsDir(), {QStringLiteral("*.qr2")});
    done.picturesCopied = CopyMissingShippedFiles(shippedReports, kivoIni().GetButtonsDir(), {QStringLiteral("*.jpg")});
    if (addRows) {
      db::Transaction tx;
      db::Table rpts(QStringLiteral("RPTS"));
      rpts.open();
      // The existing codes are gathered once, trimmed and in lower case, before the first append
      // moves the table's current row.
      QStringList present;
      for (rpts.first(); !rpts.eof(); rpts.next())
        present << rpts.field(QStringLiteral("Code")).asString().trimmed().toLower();
      QStringList added;
      for (const StarterReport &report : catalogue.rows) {
        if (present.contains(report.code().trimmed().toLower()))
          continue;
        rpts.append();
        // Only fields the csv header named are in the map; the new row's other fields are not set
        // here.
        for (auto it = report.values.cbegin(); it != report.values.cend(); ++it)
          rpts.field(it.key()).setValue(it.value());
        // A post that answers false becomes an exception, so control leaves before the commit and
        // no partial set of rows is kept.
        if (!rpts.post())
          throw std::runtime_error(
              QStringLiteral("The report %1 could not be added to the catalogue").arg(report.code()).toStdString());
        added << report.code();
      }
      rpts.close();
      tx.commit();
      // Filled only after the commit, so a failed run never lists rows that were not kept.
      done.rowsAdded = added;
    }
  } catch (const std::exception &e) {
    done.error = QString::fromUtf8(e.what());
  }
  return done;
}

StarterInstall InstallMissingStarterReports() {
  const QString share = ShippedDataFolder();
  if (share.isEmpty())
    return {};
  // The folder name is joined as plain text, so ShippedDataFolder() has to end with a separator.
  return InstallStarterCatalogue(share + QStringLiteral("reports/"), true);
}

}  // namespace kivo
