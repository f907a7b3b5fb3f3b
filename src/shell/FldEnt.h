// The listing features entry form and the reader of one features group.
#pragma once

#include <QString>

namespace kivo {

// The items of the group-th headed group (from 1) of the features category, as plain text, or
// empty.
void GetGroupValues(const QString &features, const QString &category, int group, QString &result);

}  // namespace kivo
