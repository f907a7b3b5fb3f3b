// Writes a "transferdata.zip" as another installation's full table transfer: every transfer
// table by its layout description, rows given as field values, packed by the transfer library.
#pragma once

#include "transfer/ParadoxWriter.h"
#include "transfer/TransferArchive.h"

#include "common/schema/Tables.h"
#include "db/MemDataset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace kivo::test {

class TransferArchiveWriter {
public:
  // Adds a row to the table (LISTINGS, PROPERTY, VENDORS, SALES, ADVERTISING, BUYERS, SPERSOL,
  // ACTIVITY); a table named once with no rows is written empty.
  TransferArchiveWriter &row(const QString &table, const QVariantMap &values) {
    m_rows[table.toUpper()] << values;
    return *this;
  }
  TransferArchiveWriter &table(const QString &table) {
    m_rows[table.toUpper()];
    return *this;
  }
  // Writes the tables into `folder` and packs them into `folder`/transferdata.zip; the archive.
  QString write(const QString &folder, const QString &zipName = QStringLiteral("transferdata.zip")) const {
    QStringList files;
    const QList<db::TableDef> defs = schema::transferTables();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
      const db::TableDef *def = nullptr;
      for (const db::TableDef &d : defs)
        if (d.name().compare(it.key(), Qt::CaseInsensitive) == 0)
          def = &d;
      EXPECT_NE(def, nullptr) << it.key().toStdString();
      if (!def)
        return QString();
      db::MemDataset ds;
      ds.setFields(def->storedFields());
      ds.open();
      for (const QVariantMap &values : it.value()) {
        ds.append();
        for (auto v = values.cbegin(); v != values.cend(); ++v)
          ds.field(v.key()).setValue(v.value());
        ds.post();
      }
      // The names as the Windows copies write them.
      QString name = it.key().toLower();
      name[0] = name[0].toUpper();
      const QString file = QDir(folder).filePath(name + QStringLiteral(".db"));
      QString error;
      EXPECT_TRUE(WriteParadoxTable(file, ds, error)) << error.toStdString();
      if (name == QLatin1String("Listings") && listingsDate.isValid()) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(listingsDate, QFileDevice::FileModificationTime));
      }
      for (const QFileInfo &f : QDir(folder).entryInfoList({name + QStringLiteral(".*")}, QDir::Files))
        files << f.absoluteFilePath();
    }
    const QString zip = QDir(folder).filePath(zipName);
    QString error;
    EXPECT_TRUE(PackTransferArchive(zip, files, error)) << error.toStdString();
    for (const QString &f : files)
      QFile::remove(f);
    return zip;
  }

  // The date "Listings.db" is packed with.
  QDateTime listingsDate;

private:
  QMap<QString, QList<QVariantMap>> m_rows;
};

}  // namespace kivo::test
