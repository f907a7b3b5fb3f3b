// The client datasets' XML data packet: the file form of an in-memory dataset that older
// installations and the product's web folder exchange (guide lists, task templates).
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//     <METADATA><FIELDS>
//       <FIELD attrname="Code" fieldtype="string" WIDTH="10"/>
//       <FIELD attrname="Level" fieldtype="i4"/>
//     </FIELDS><PARAMS/></METADATA>
//     <ROWDATA><ROW Code="A1" Level="2"/></ROWDATA>
//   </DATAPACKET>
//
//   DataPacket p = readDataPacketFile(path);      // DbError (Corrupt / NotFound) naming the fault
//   loadDataPacket(list, p);                      // by field name; extra file fields ignored
//   writeDataPacketFile(path, list);              // every stored row, UTF-8, replaced atomically
//
// Only the XML form is read and written here. The packet's binary form is not handled: a file
// that is not XML is refused as damaged.
//
// Types: string (WIDTH) <-> Alpha; bin.hex SUBTYPE="Text" <-> Memo/FmtMemo; i2 <-> Short;
// i4 <-> Long (SUBTYPE="Autoinc" for AutoInc); r8 <-> Number (SUBTYPE="Money" for Money);
// fixed <-> BCD; boolean ("TRUE"/"FALSE"); date (yyyymmdd); time (hh:mm:sszzz);
// dateTime (yyyymmddThh:mm:sszzz). A null value is an absent attribute.
//
// Reading takes any attribute order and PARAMS, decodes text without an encoding declaration
// that is not UTF-8 as Windows-1252 (the old program's code page), refuses document type
// declarations (no entity is ever expanded) and files over the size cap, and refuses rows of
// an unmerged change log (RowState original, deleted or modified): those hold several
// versions of one record and only the program that wrote them can merge them.
#pragma once

#include "db/Schema.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace kivo::db {

class Dataset;
class MemDataset;

struct DataPacket {
  QList<FieldDef> fields;
  std::vector<QVariantList> rows;  // one value per field, in field order; invalid = null
  // The name each field's values carry in a row when it differs from the field's own: a field
  // named so that it is no XML name ("REF#", "ROAD NO", "@") is declared with its name as
  // "fieldname" and an XML-safe "attrname" that its rows use. Empty: the field's own name.
  QStringList rowNames;

  int fieldIndex(const QString &name) const;  // without regard to case; -1 when none
  // The field whose values a row carries under `attrName`; -1 when none.
  int rowFieldIndex(const QString &attrName) const;
};

// Files larger than this are refused before they are read.
constexpr qint64 kDataPacketMaxBytes = 64LL * 1024 * 1024;

// Parses a packet. DbError(Corrupt) with a message naming the fault (and the field, for a
// value that does not read as its type).
DataPacket readDataPacket(const QByteArray &bytes);
// Reads a file: DbError(NotFound) when it does not exist, Corrupt when it cannot be read.
DataPacket readDataPacketFile(const QString &path, qint64 maxBytes = kDataPacketMaxBytes);

QByteArray writeDataPacket(const DataPacket &packet);
// Written to a temporary file beside the target and renamed over it: a failure leaves the old
// file whole. DbError(General) on failure.
void writeDataPacketFile(const QString &path, const DataPacket &packet);

// Every stored row of the dataset (its filter is set aside for the walk; the current record
// is kept), over its stored fields (calculated ones are left out).
DataPacket packetFromDataset(Dataset &dataset);
void writeDataPacketFile(const QString &path, Dataset &dataset);

struct PacketLoad {
  QStringList missingFields;  // the dataset's fields the packet lacks (left null)
  QStringList extraFields;    // the packet's fields the dataset lacks (ignored)
};

// Loads the packet's rows into an open dataset, appending. A dataset with no field definitions
// yet takes the packet's own (and is opened). Otherwise fields are matched by name without
// regard to case, so a file of an older or newer layout converts field by field.
PacketLoad loadDataPacket(MemDataset &dataset, const DataPacket &packet);

}  // namespace kivo::db
