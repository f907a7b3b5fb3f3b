// Paradox tables (.DB with their .MB blob files) as other copies of the system write them into a
// transfer archive, read as read-only datasets of the layer.
//
//   ParadoxTable listings;
//   if (!listings.load(FindEntryNoCase(runFolder, "Listings.db", false)))
//     return refuse(listings.error());          // names the file and what is wrong with it
//   for (listings.first(); !listings.eof(); listings.next()) use(listings.field("Ref").asString());
//
// Every Paradox field type maps onto the layer's: alpha, number, money, BCD, short, long,
// autoincrement, date, time, timestamp, logical, memo, formatted memo, graphic, OLE, binary and
// bytes. Text is decoded from the code page the table's header names (Windows-1252 when it names
// none). The header's counts and sizes are checked against the length of the file, and each blob
// pointer against the blob file, before a record is read: a damaged or hostile file is refused
// with a message instead of being read past its end.
#pragma once

#include "db/MemDataset.h"

#include <QString>

namespace kivo {

// What the fixed header of a .DB file says, as read from its first bytes.
struct ParadoxHeader {
  int recordSize = 0;
  int headerSize = 0;
  int fileType = 0;
  int blockSize = 0;  // bytes
  quint32 numRecords = 0;
  int fileBlocks = 0;
  int firstBlock = 0;
  int lastBlock = 0;
  int numFields = 0;
};

// The header of `bytes` (the file's start) checked against the file's length; false with `why`
// when the header cannot belong to a table of that length.
bool CheckParadoxHeader(const QByteArray &bytes, qint64 fileLength, ParadoxHeader &header, QString &why);

class ParadoxTable : public db::MemDataset {
  Q_OBJECT
public:
  explicit ParadoxTable(QObject *parent = nullptr);
  ~ParadoxTable() override;

  // Reads the whole table and opens the dataset on it. The blob file is the table's name with
  // ".MB" (any case) beside it. False with error() when the file is refused; the dataset stays
  // closed then.
  bool load(const QString &file);
  const QString &error() const { return m_error; }
  // The code page the header named (0 when none).
  int codePage() const { return m_codePage; }

private:
  QString m_error;
  int m_codePage = 0;
};

}  // namespace kivo
