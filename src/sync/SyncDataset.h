// An in-memory dataset that receives a packet from the synchronisation server, keeping each
// field's origin ("prefix.table.field") for whoever routes the fields into local tables.
//
//   SyncDataset cdsMain;
//   cdsMain.assignPacket(client.GetListings(filter, category, cutoff));  // closed on a null packet
//   cdsMain.origin("St_No");   // "kivo.Prop.St_No"
#pragma once

#include "db/MemDataset.h"
#include "sync/SyncMessages.h"

#include <optional>

namespace kivo::sync {

class SyncDataset : public db::MemDataset {
  Q_OBJECT
public:
  explicit SyncDataset(QObject *parent = nullptr) : db::MemDataset(parent) {}

  // Closes and empties the dataset; unless the packet is null, opens it on the packet's fields
  // (calculated fields declared on the dataset stay) and rows, on the first row.
  void assignPacket(const std::optional<SyncPacket> &packet);
  // The same, taking the packet's rows over instead of copying them.
  void assignPacket(std::optional<SyncPacket> &&packet);
  // The origin of a field (any case); empty when the field has none or does not exist.
  QString origin(const QString &fieldName) const;
  QString origin(int fieldIndex) const { return m_origins.value(fieldIndex); }

private:
  QStringList m_origins;  // by field position
};

}  // namespace kivo::sync
