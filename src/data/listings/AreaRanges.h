// The land-area, floor-area and production ranges chosen in the areas dialog, from its boxes.
//
// Each group has a From and a To box holding whole numbers, a tick "Include Properties with 0"
// and, for the two areas, a unit ("M2", "F2", "HA", "AC"). A range is off (Active 0) when the
// typed numbers span everything (To minus From exactly 999999999, the boxes as delivered), in
// whatever unit: 0 to 999999999 square feet is no choice the user made. Otherwise it is on, with
// its bounds in whole square metres (production unconverted), kept within 32 bits.
#pragma once

#include "data/core/StdDB.h"

#include <QString>

#include <optional>

namespace kivo {

inline constexpr qint64 everythingSpan = 999999999;

struct AreaRangeBoxes {
  QString From;
  QString To;
  bool IncludeZero = false;
  QString Unit;  // empty: no unit (production)
};

struct AreaRangesInput {
  AreaRangeBoxes Land;
  AreaRangeBoxes Floor;
  AreaRangeBoxes Production;
};

struct AreaRanges {
  TNumRange Land;
  TNumRange Floor;
  TNumRange Production;
};

// The first box that does not hold a whole number within 32 bits, in the order land From, land
// To, floor From, floor To, production From, production To.
struct AreaRangeError {
  int Box = 0;  // 0 to 5 in that order
  QString Text;
};

// The three ranges, or the first bad box: no range is worked out until every box is good.
std::optional<AreaRanges> AreaRangesFromBoxes(const AreaRangesInput &input, AreaRangeError *error = nullptr);

// One range from its numbers as typed; an area unit converts the bounds to square metres.
TNumRange AreaRangeOf(qint64 from, qint64 to, bool includeZero, const QString &unit);

}  // namespace kivo
