#include "sync/SyncDataset.h"

#include "db/DataPacket.h"
#include "db/Field.h"

namespace kivo::sync {

namespace {

// True when a decoded value is already as a post would store it in its field, so it need not
// be made again: text that is not empty and fits, and the numbers, flags, dates and bytes the
// decoder gives for their types. Anything else goes through the field's rules.
bool syncValueIsStored(const db::FieldDef &f, const QVariant &v) {
  if (!v.isValid())
    return true;
  switch (f.type) {
  case db::FieldType::Alpha:
  case db::FieldType::Memo:
  case db::FieldType::FmtMemo: {
    if (v.typeId() != QMetaType::QString)
      return false;
    const QString &text = *static_cast<const QString *>(v.constData());
    return !text.isEmpty() && (f.type != db::FieldType::Alpha || f.size <= 0 || text.size() <= f.size);
  }
  case db::FieldType::Long:
  case db::FieldType::AutoInc: return v.typeId() == QMetaType::Int;
  case db::FieldType::Number:
  case db::FieldType::Money:
  case db::FieldType::BCD: return v.typeId() == QMetaType::Double;
  case db::FieldType::Logical: return v.typeId() == QMetaType::Bool;
  default: return false;  // dates, times and short numbers: the field's rules decide
  }
}

}  // namespace

void SyncDataset::assignPacket(const std::optional<SyncPacket> &packet) {
  std::optional<SyncPacket> copy = packet;
  assignPacket(std::move(copy));
}

void SyncDataset::assignPacket(std::optional<SyncPacket> &&packet) {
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
  if (!linkConditions().isEmpty() || linkBlocked()) {
    // A detail takes its link's values into each row as an append gives them.
    setRows({});  // rows outlive close and open: the last packet's must not stay
    open();
    db::DataPacket rows;
    rows.fields = packet->fields;
    rows.rows = std::move(packet->rows);
    db::loadDataPacket(*this, rows);
    first();
    return;
  }
  // The rows are taken over as they are, each value by its field's rules as a post would store
  // it, and the dataset opens on them: no append and post of each.
  const QList<db::FieldDef> &all = fieldDefs();
  const int packetFields = int(packet->fields.size());
  std::vector<db::Row> rows;
  rows.reserve(packet->rows.size());
  for (QVariantList &values : packet->rows) {
    db::Row row;
    row.values = std::move(values);
    row.values.resize(all.size());  // a row short of values leaves the rest null
    for (int i = 0; i < packetFields; ++i) {
      QVariant &v = row.values[i];
      if (!syncValueIsStored(all.at(i), v))
        v = db::normalizeValue(all.at(i), v);
    }
    for (int i = packetFields; i < all.size(); ++i)
      row.values[i] = QVariant();
    row.id = nextId();
    row.version = 1;
    rows.push_back(std::move(row));
  }
  packet->rows.clear();
  setRows(std::move(rows));
  open();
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
