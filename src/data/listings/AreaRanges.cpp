// The areas dialog's ranges from its boxes.
#include "data/listings/AreaRanges.h"

#include "data/core/StdCalcFields.h"

#include <limits>

namespace kivo {

namespace AreaRangesLogic {
// Blanks around the number are accepted; an empty box or a fraction such as "12.5" fails the
// conversion and gives nullopt.
std::optional<qint64> wholeNumber(const QString &text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  // Parsing in 64 bits lets a number such as 3000000000 be read and then refused here, so later
  // casts to 32 bits lose nothing.
  if (!ok || value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return value;
}
}  // namespace AreaRangesLogic

TNumRange AreaRangeOf(qint64 from, qint64 to, bool includeZero, const QString &unit) {
  TNumRange r;
  r.Mode = includeZero ? 2 : 1;
  // AreaToM2 keeps its result within 32 bits (a bound in hectares or acres can pass it).
  r.From = unit.isEmpty() ? std::int32_t(from) : AreaToM2(unit, double(from));
  r.To = unit.isEmpty() ? std::int32_t(to) : AreaToM2(unit, double(to));
  // Judged on the numbers as typed, before any unit conversion. Only the difference counts: 1 to
  // 1000000000 switches the range off too. The 64-bit subtraction can't overflow for two 32-bit
  // bounds.
  r.Active = to - from == everythingSpan ? 0 : 1;
  return r;
}

std::optional<AreaRanges> AreaRangesFromBoxes(const AreaRangesInput &input, AreaRangeError *error) {
  const AreaRangeBoxes *groups[] = {&input.Land, &input.Floor, &input.Production};
  qint64 numbers[6] = {};
  // Box / 2 picks the group and the remainder picks From or To, so box 3 is the floor area's To.
  // This numbering is also what the error reports.
  for (int box = 0; box < 6; ++box) {
    const AreaRangeBoxes &g = *groups[box / 2];
    const QString &text = box % 2 == 0 ? g.From : g.To;
    const std::optional<qint64> n = AreaRangesLogic::wholeNumber(text);
    if (!n) {
      if (error)
        *error = AreaRangeError{box, text};
      return std::nullopt;
    }
    numbers[box] = *n;
  }
  AreaRanges r;
  r.Land = AreaRangeOf(numbers[0], numbers[1], input.Land.IncludeZero, input.Land.Unit);
  r.Floor = AreaRangeOf(numbers[2], numbers[3], input.Floor.IncludeZero, input.Floor.Unit);
  r.Production = AreaRangeOf(numbers[4], numbers[5], input.Production.IncludeZero, QString());
  return r;
}

}  // namespace kivo
