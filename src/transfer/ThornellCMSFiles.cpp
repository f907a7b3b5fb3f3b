// The Thornell contact-management export read into contact records.
#include "transfer/ThornellCMSFiles.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadInText.h"

#include "common/CsvReader.h"
#include "common/Useful.h"
#include "db/Connection.h"
#include "db/DataPacket.h"
#include "db/DbError.h"

#include <QDir>
#include <QFile>

namespace kivo {

QString ThornellCMSCategoriesFile() {
  return QDir(db::aliasFolder(QStringLiteral("KIVO"))).filePath(QStringLiteral("ThornellCMSCategories.xml"));
}

// The column names must stay in step with ThornellCMSCategoryMap, which looks the two fields up by
// these names.
void DefineThornellCMSCategories(db::MemDataset &table) {
  table.addField(QStringLiteral("CMSCategory"), db::FieldType::Alpha, 20);
  table.addField(QStringLiteral("VendaraType"), db::FieldType::Alpha, 4);
}

// A missing file is no failure: the table stays empty, the result is true and `error` is left
// untouched, so an office without a conversion table can still go on.
bool LoadThornellCMSCategories(db::MemDataset &table, QString &error) {
  if (!table.isActive())
    table.open();
  // Emptied before the file is looked for, so rows from an earlier load never mix with the new
  // ones or outlive a file that has gone.
  table.emptyDataSet();
  const QString path = ThornellCMSCategoriesFile();
  if (!QFile::exists(path))
    return true;
  try {
    db::loadDataPacket(table, db::readDataPacketFile(path));
  } catch (const db::DbError &e) {
    // Drops whatever rows went in before the failure, so the caller never works with half a table.
    table.emptyDataSet();
    error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.message());
    return false;
  }
  table.first();
  return true;
}

// A row still being edited is posted first, so that the file holds what the user last typed.
void SaveThornellCMSCategories(db::MemDataset &table) {
  if (table.state() == db::DatasetState::Edit || table.state() == db::DatasetState::Insert)
    table.post();
  db::writeDataPacketFile(ThornellCMSCategoriesFile(), table);
}

// Posts a pending edit, then walks the whole table, which leaves the cursor at the end. Keys are
// trimmed and lower-cased, as ParseThornellCMS does before its lookup. Rows with a blank category
// are skipped, and of duplicates the first wins: "Buyer" -> "B" followed by "buyer " -> "C" gives
// "B".
QHash<QString, QString> ThornellCMSCategoryMap(db::MemDataset &table) {
  QHash<QString, QString> map;
  if (table.state() == db::DatasetState::Edit || table.state() == db::DatasetState::Insert)
    table.post();
  for (table.first(); !table.eof(); table.next()) {
    const QString category = table.field("CMSCategory").asString().trimmed().toLower();
    if (!category.isEmpty() && !map.contains(category))
      map.insert(category, table.field("VendaraType").asString().trimmed());
  }
  return map;
}

// Works in two stages. A file that cannot be decoded, split into records or recognised by its
// titles returns early with `error` and `errorLine` set and no records. After that nothing stops
// the read: trouble within one record goes to `problems` and the loop carries on.
ContactImportFile ParseThornellCMS(const QByteArray &bytes, const QString &fileName, const ThornellCmsOptions &options,
                                   const QHash<QString, QString> &categories) {
  ContactImportFile f;
  f.file = fileName;
  QString text;
  int badLine = 0;
  if (!DecodeContactText(bytes, text, badLine)) {
    f.error = QStringLiteral("%1, line %2: this is not a text file").arg(fileName).arg(badLine);
    f.errorLine = badLine;
    return f;
  }
  const CsvTable csv = ReadCsv(text);
  if (!csv.ok()) {
    f.error = QStringLiteral("%1, line %2: %3").arg(fileName).arg(csv.errorLine).arg(csv.error);
    f.errorLine = csv.errorLine;
    return f;
  }
  if (csv.records.isEmpty()) {
    f.error = QStringLiteral("%1, line 1: the file has no title line").arg(fileName);
    f.errorLine = 1;
    return f;
  }
  QHash<QString, int> columns;
  const QStringList titles = csv.records.first().fields;
  // Runs from right to left because insert replaces an earlier value, so the leftmost of two equal
  // titles wins: "Fax" in columns 3 and 7 ends as 3.
  for (int i = int(titles.size()) - 1; i >= 0; --i)
    columns.insert(titles[i].trimmed().toLower(), i);
  if (!columns.contains(QStringLiteral("surname"))) {
    f.error =
        QStringLiteral("%1, line 1: the title line names no Surname column; it is not a CMS export").arg(fileName);
    f.errorLine = 1;
    return f;
  }
  for (qsizetype n = 1; n < csv.records.size(); ++n) {
    const CsvRecord &rec = csv.records[n];
    // Gives the trimmed value under a title in any letter case. A title the file lacks and a
    // record too short to reach the column both read as empty, so callers need no checks.
    const auto v = [&](const char *title) -> QString {
      const int i = columns.value(QString::fromLatin1(title).toLower(), -1);
      return i < 0 ? QString() : rec.fields.value(i).trimmed();
    };
    ContactImportRecord r;
    QStringList comments;
    const auto put = [&](const char *field, const QString &value) { r.values.insert(QLatin1String(field), value); };
    // Auto decides for each record by itself: the postal address is used as soon as either of its
    // two lines holds text, otherwise the street address.
    const bool postal = options.address == ThornellCmsAddress::Postal ||
                        (options.address == ThornellCmsAddress::Auto &&
                         !QString(v("Postal Address 1") + v("Postal Address 2")).trimmed().isEmpty());
    QString line1, line2, suburb, city;
    if (postal) {
      line1 = v("Postal Address 1");
      line2 = v("Postal Address 2");
      suburb = v("Postal Suburb");
      city = v("Postal City");
      if (!v("PostalName").isEmpty())
        comments << QStringLiteral("PostalName=") + v("PostalName");
    } else {
      line1 = v("Address 1");
      line2 = v("Address 2");
      suburb = v("Suburb");
      city = v("City");
    }
    QString stNo, street;
    SplitAddress(line1, stNo, street);
    put("StNo", stNo);
    put("Street", street);
    // Closes gaps so that Add2 is filled before Add3. Without a second line, "Karori" and
    // "Wellington" become Add2 and Add3; with "Flat 3" as the second line, that is Add2 and Add3
    // becomes "Karori, Wellington".
    QString add2 = line2, add3;
    if (add2.isEmpty()) {
      add2 = suburb;
      add3 = city;
    } else if (suburb.isEmpty()) {
      add3 = city;
    } else if (!city.isEmpty()) {
      add3 = suburb + QStringLiteral(", ") + city;
    } else {
      add3 = suburb;
    }
    put("Add2", add2);
    put("Add3", add3);
    QString cats = v("Categories");
    // Two spaces separate categories just as a comma does, while a single space belongs to the
    // name: "Buyer  Past Vendor" gives "Buyer" and "Past Vendor". Empty pieces are skipped below.
    cats.replace(QStringLiteral("  "), QStringLiteral(","));
    QStringList types;
    for (const QString &item : cats.split(QLatin1Char(','))) {
      const QString c = item.trimmed();
      if (c.isEmpty())
        continue;
      const auto it = categories.constFind(c.toLower());
      if (it == categories.constEnd())
        f.problems << QStringLiteral("%1, line %2: Category not found: %3").arg(fileName).arg(rec.line).arg(c);
      else
        types << *it;
    }
    // The original category text is kept in the comments, so a category that found no type is not
    // lost.
    if (!v("Categories").isEmpty())
      comments << QStringLiteral("Categories=") + v("Categories");
    put("Surname", v("Surname"));
    QString title = v("Courtesy Title");
    const qsizetype amp = title.indexOf(QLatin1Char('&'));
    // Spaces out the first ampersand: "Mr&Mrs" becomes "Mr & Mrs".
    if (amp >= 0)
      title.replace(amp, 1, QStringLiteral(" & "));
    put("Tit_Init", title);
    put("Greeting", options.greeting == ThornellCmsGreeting::FirstNames ? v("First Names") : v("Address Salutation"));
    put("Ph1", v("Business Phone"));
    if (!v("Business Phone").isEmpty())
      put("Ph1Type", QStringLiteral("W"));
    put("Fax", v("Fax"));
    put("Ph2", v("Home Phone"));
    put("Ph2Type", QStringLiteral("H"));
    put("Ph3", v("Mobile Phone"));
    put("Ph3Type", QStringLiteral("M"));
    if (!v("Pager").isEmpty())
      comments << QStringLiteral("Pager=") + v("Pager");
    put("EMail", v("EMail"));
    put("ExtraComments", comments.join(QLatin1Char('\n')));
    put("Status", options.defaultStatus);
    // Joined as the contact rules leave a type list, so that reading the file again changes nothing.
    put("TypeID", types.join(QStringLiteral(", ")));
    r.place = {fileName, rec.line, v("Surname")};
    // Tested after the categories were converted, so unknown categories of a contact without a
    // surname are still listed in `problems`.
    if (v("Surname").isEmpty()) {
      f.problems << QStringLiteral("%1, line %2: no surname; not read").arg(fileName).arg(rec.line);
      continue;
    }
    f.records << r;
  }
  return f;
}

int WriteThornellCMS(T__dmRead &dm, TReadInLog &log, const ContactImportFile &file, ProgressSink &progress) {
  TReadInRecords records(dm, log);
  TContactImportWriter writer(dm, log);
  int written = 0;
  qint64 done = 0;
  for (const ContactImportRecord &r : file.records) {
    if (progress.cancelled()) {
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      break;
    }
    // Starts as Error so that a write which never reaches its decision is not counted.
    ReadInDecision decision = ReadInDecision::Error;
    // A record counts only when Write succeeds and the writer added or updated a contact; any
    // other decision leaves the count alone.
    if (records.Write(r.place, [&] { decision = writer.Write(r); }) &&
        (decision == ReadInDecision::Added || decision == ReadInDecision::Updated))
      ++written;
    // Counts every record tried, failed ones too, so the progress reaches the total.
    progress.report(++done, file.records.size());
  }
  return written;
}

}  // namespace kivo
