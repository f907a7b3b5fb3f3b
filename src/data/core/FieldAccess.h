// Field reads and writes by name that every data module of this layer repeats, and the field and
// index names they share.
#pragma once

#include "db/Dataset.h"

#include <QString>

namespace kivo::fields {

inline const QString kCode = QStringLiteral("Code");
inline const QString kLinkCodeOrder = QStringLiteral("LinkCode_Order");

// `name` is a literal: its field is kept by address (see Dataset::field(const char *)).
inline QString text(db::Dataset &ds, const char *name) { return ds.field(name).asString(); }

inline void setText(db::Dataset &ds, const char *name, const QString &value) { ds.field(name).setAsString(value); }

// A field that holds a shortened copy of others (StreetShort, Add1): cut to its width by design,
// which a read-in's log does not name as a value cut.
inline void setShortText(db::Dataset &ds, const char *name, const QString &value) {
  db::Field field = ds.field(name);
  field.setAsString(db::storedText(field.def(), value));
}

}  // namespace kivo::fields
