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

}  // namespace kivo::fields
