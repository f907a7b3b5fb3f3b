// Reading the office's TradeMe suburb list.
#include "data/publishing/TradeMeSuburbs.h"

#include "common/CsvReader.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"

#include <QFile>

namespace kivo {

// Joined without a separator, so DataRootFolder() has to end in one.
QString TradeMeSuburbsFile() { return DataRootFolder() + QStringLiteral("TradeMeSuburbs.csv"); }

bool LoadTradeMeSuburbs(const QString &file, db::MemDataset &into, QString &error, int *skipped) {
  if (skipped)
    *skipped = 0;
  // The fields, index and open dataset are prepared before the file is touched, so the caller gets
  // an open dataset even when the file is missing or unreadable.
  into.close();
  into.setFields({});
  into.addField("Region_ID", db::FieldType::Long)
      .addField("Region_Name", db::FieldType::Alpha, 64)
      .addField("District_ID", db::FieldType::Long)
      .addField("District_Name", db::FieldType::Alpha, 64)
      .addField("Suburb_ID", db::FieldType::Long)
      .addField("Suburb_Name", db::FieldType::Alpha, 64);
  into.setIndexFieldNames(QStringLiteral("Suburb_Name"), false, true);
  into.open();
  QFile f(file);
  if (!f.exists()) {
    error = QStringLiteral("The list of TradeMe suburbs is not installed (%1).").arg(file);
    return false;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("The list of TradeMe suburbs could not be read (%1): %2").arg(file, f.errorString());
    return false;
  }
  const QString text = decode8BitText(f.readAll());
  CsvOptions options;
  options.trim = true;
  options.strict = false;
  const QList<CsvRecord> records = ReadCsv(text, options).records;
  // Nothing between here and enableControls() returns early; a new exit from the loop must keep
  // the two calls paired.
  into.disableControls();
  for (qsizetype i = 0; i < records.size(); ++i) {
    const QStringList &f6 = records.at(i).fields;
    bool idOk = false;
    // Field 4 is Suburb_ID. A line without exactly six fields never reaches at(4): it takes 0 with
    // idOk still false and is rejected below.
    const int suburbId = f6.size() == 6 ? f6.at(4).toInt(&idOk) : 0;
    if (!idOk || suburbId <= 0) {
      // The column names, or a line the file's writer got wrong.
      if (skipped && !(i == 0 && f6.size() == 6))
        ++*skipped;
      continue;
    }
    into.append();
    // Only the suburb's ID decides whether a row is kept; a region or district ID that is not a
    // number is stored as 0.
    into.field("Region_ID").setAsInteger(f6.at(0).toInt());
    // Names are cut to the 64 characters their fields were declared with.
    into.field("Region_Name").setAsString(f6.at(1).left(64));
    into.field("District_ID").setAsInteger(f6.at(2).toInt());
    into.field("District_Name").setAsString(f6.at(3).left(64));
    into.field("Suburb_ID").setAsInteger(suburbId);
    into.field("Suburb_Name").setAsString(f6.at(5).left(64));
    into.post();
  }
  into.enableControls();
  into.first();
  // A file that opened but had every line skipped is a failure too.
  if (into.isEmpty()) {
    error = QStringLiteral("The list of TradeMe suburbs (%1) holds no suburbs.").arg(file);
    return false;
  }
  return true;
}

}  // namespace kivo
