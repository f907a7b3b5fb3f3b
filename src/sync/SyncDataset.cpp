#include "sync/SyncDataset.h"

#include "db/DataPacket.h"

namespace kivo::sync {

void SyncDataset::assignPacket(const std::optional<SyncPacket> &packet) {
  close();
  m_origins.clear();
  // A new packet comes in the server's order; an order chosen on the last one may name fields
  // this one lacks.
  if (!indexFieldNames().isEmpty())
    setIndexFieldNames(QString());
  if (!packet)
    return;
  // Calculated fields declared on the dataset are kept after the packet's own.
  QList<db::FieldDef> calculated;
  for (const db::FieldDef &f : fieldDefs())
    if (f.calculated)
      calculated.append(f);
  QList<db::FieldDef> defs = packet->fields;
  setFields(defs + calculated);
  for (int i = 0; i < fieldDefs().size(); ++i) {
    const int at = packet->fieldIndex(fieldDefs().at(i).name);
    m_origins.append(at >= 0 ? packet->origins.value(at) : QString());
  }
  open();
  emptyDataSet();  // rows outlive close and open: the last packet's must not stay
  db::DataPacket rows;
  rows.fields = packet->fields;
  rows.rows = packet->rows;
  db::loadDataPacket(*this, rows);
  first();
}

QString SyncDataset::origin(const QString &fieldName) const {
  for (int i = 0; i < fieldDefs().size(); ++i)
    if (fieldDefs().at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
      return m_origins.value(i);
  return QString();
}

}  // namespace kivo::sync

#include "moc_SyncDataset.cpp"
