// The buyer transfer's archive.
#include "transfer/BuyersTransfer.h"

#include "transfer/ParadoxWriter.h"
#include "transfer/TransferArchive.h"

#include "common/Useful.h"
#include "common/schema/Tables.h"
#include "db/MemDataset.h"
#include "db/Table.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kivo {

QList<int> BuyerCodes(const QStringList &codes) {
  QList<int> out;
  for (const QString &c : codes) {
    bool ok = false;
    const int code = c.trimmed().toInt(&ok);
    if (ok && !out.contains(code))
      out << code;
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool WriteBuyersTransfer(const QStringList &codes, const QString &transferFolder, QString &zip, QString &error) {
  if (!QDir().mkpath(transferFolder)) {
    error = QStringLiteral("The transfer folder %1 could not be made.").arg(QDir::toNativeSeparators(transferFolder));
    return false;
  }
  // The chosen contacts, each found by its code: no code is ever pasted into a statement.
  db::Table contacts{QString(schema::kContact)};
  contacts.open();
  db::MemDataset buyers;
  QList<db::FieldDef> fields;
  for (const db::FieldDef &f : contacts.fieldDefs())
    if (!f.calculated)
      fields << f;
  buyers.setFields(fields);
  buyers.open();
  for (int code : BuyerCodes(codes)) {
    if (!contacts.locate(QStringLiteral("Code"), code))
      continue;
    buyers.append();
    for (int i = 0; i < fields.size(); ++i)
      buyers.fieldAt(i).setValue(contacts.field(fields.at(i).name).value());
    buyers.post();
  }
  const QString table = QDir(transferFolder).filePath(QStringLiteral("Buyers.db"));
  if (!WriteParadoxTable(table, buyers, error))
    return false;
  QStringList files;
  for (const QFileInfo &f : QDir(transferFolder).entryInfoList(QDir::Files))
    if (f.completeBaseName().compare(QLatin1String("Buyers"), Qt::CaseInsensitive) == 0)
      files << f.absoluteFilePath();
  // An earlier archive of that name in another case would stand beside the new one.
  const QString earlier = FindEntryNoCase(transferFolder, QStringLiteral("TransferData.zip"), false);
  zip = QDir(transferFolder).filePath(QStringLiteral("TransferData.zip"));
  const bool packed = PackTransferArchive(zip, files, error);
  // The table's files were only the archive's makings: the folder keeps the archive alone.
  for (const QString &f : std::as_const(files))
    QFile::remove(f);
  if (!packed)
    return false;
  if (!earlier.isEmpty() && QFileInfo(earlier).fileName() != QLatin1String("TransferData.zip"))
    QFile::remove(earlier);
  return true;
}

}  // namespace kivo
