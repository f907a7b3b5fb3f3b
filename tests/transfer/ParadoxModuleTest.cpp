// Paradox tables without the module that brings pxlib: reading and writing say so, naming the
// module, and leave every file as it was; found again, the same tables read and write.
#include "transfer/ParadoxTable.h"
#include "transfer/ParadoxWriter.h"

#include "db/MemDataset.h"
#include "db/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

QByteArray fileBytes(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ParadoxModule, WithoutItReadingAndWritingATableNameItAndWriteNothing) {
  QTemporaryDir dir;
  // A table the office received (the Paradox engine's own), and an earlier table of the name the
  // writer is asked for, with its blob file.
  const QString received = dir.filePath(QStringLiteral("country.db"));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/work/shared/reference/paradox/country.db"), received));
  for (const char *f : {"Buyers.db", "Buyers.mb"}) {
    QFile old(dir.filePath(QString::fromLatin1(f)));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier");
  }
  const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  db::MemDataset rows;
  rows.addField("Code", db::FieldType::Long).addField("Name", db::FieldType::Alpha, 20);
  rows.open();
  rows.append();
  rows.field("Code").setAsInteger(7);
  rows.field("Name").setAsString(QStringLiteral("Zoë"));
  rows.post();

  QTemporaryDir nowhere;
  SetOnDemandModuleFolders({nowhere.path()});
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  ParadoxTable table;
  EXPECT_FALSE(table.load(received));
  EXPECT_EQ(table.error(), QStringLiteral("The transfer table country.db cannot be read: "
                                          "The module kivo_paradox is not installed."));
  EXPECT_FALSE(table.isActive());
  QString error;
  EXPECT_FALSE(WriteParadoxTable(dir.filePath(QStringLiteral("Buyers.db")), rows, error));
  EXPECT_EQ(error, QStringLiteral("The transfer table Buyers.db could not be written: "
                                  "The module kivo_paradox is not installed."));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
  EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("Buyers.db"))), QByteArray("earlier"));
  EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("Buyers.mb"))), QByteArray("earlier"));

  // Found again where the build puts it, the same table reads and the same rows are written.
  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  ASSERT_TRUE(table.load(received)) << table.error().toStdString();
  EXPECT_EQ(table.recordCount(), 18);
  ASSERT_TRUE(WriteParadoxTable(dir.filePath(QStringLiteral("Buyers.db")), rows, error)) << error.toStdString();
  ParadoxTable written;
  ASSERT_TRUE(written.load(dir.filePath(QStringLiteral("Buyers.db")))) << written.error().toStdString();
  ASSERT_EQ(written.recordCount(), 1);
  EXPECT_EQ(written.field("Name").asString(), QStringLiteral("Zoë"));
}

}  // namespace
