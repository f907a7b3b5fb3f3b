// The rainbow colours of the buyer matching.
#include "data/contacts/BuyerMatchColour.h"

#include "common/Useful.h"
#include "db/Dataset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kivo {

namespace BuyerMatchColour {

// Expects a count of at least 1, which GetColour ensures by calling it only when codes match. A 0
// passed here would fall to the default and get the deepest green.
QColor requirementsColour(int common) {
  switch (common) {
  case 1: return QColor(232, 255, 232);
  case 2: return QColor(200, 255, 200);
  case 3: return QColor(168, 255, 168);
  default: return QColor(136, 255, 136);  // four and more
  }
}

// The gap is measured against basePrice, so swapping the arguments can change the shade: base
// 100000 with 80000 gives 0.20 and green 216, while base 80000 with 100000 gives 0.25 and 232. The
// tests are strict, so a gap exactly on a limit takes the paler step.
std::optional<QColor> priceColour(qint64 basePrice, qint64 otherPrice) {
  const double gap = std::fabs(double(basePrice - otherPrice)) / double(basePrice);
  if (gap < 0.10)
    return QColor(255, 168, 168);
  if (gap < 0.15)
    return QColor(255, 184, 184);
  if (gap < 0.20)
    return QColor(255, 200, 200);
  if (gap < 0.25)
    return QColor(255, 216, 216);
  if (gap < 0.30)
    return QColor(255, 232, 232);
  return std::nullopt;
}

std::optional<QColor> bedroomsColour(qint64 a, qint64 b) {
  const qint64 apart = std::llabs(a - b);
  if (apart == 0)
    return QColor(200, 200, 255);
  if (apart == 1)
    return QColor(232, 232, 255);
  return std::nullopt;
}

// NULL and values that don't convert to a number both come back as 0, which GetColour takes as no
// figure to compare. A value of 2.5 becomes 3.
qint64 wholeNumberOf(db::Dataset &row, const QString &field) {
  const QVariant v = row.field(field).value();
  if (v.isNull())
    return 0;
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? qRound64(d) : 0;
}

}  // namespace BuyerMatchColour

QColor GetColour(const TMatchListing &listing, const TMatchContact &contact, const TRainbowSwitches &on,
                 const QColor &windowColour) {
  QColor colour = windowColour;
  if (!listing.Open)
    return colour;
  if (on.BuyerReq)
    if (const int common = CountCommaSeperatedMatches(listing.BuyerReq, contact.LookingFor); common > 0)
      colour = BuyerMatchColour::requirementsColour(common);
  // A zero on either side skips the test and keeps the colour found so far. It also keeps
  // priceColour from dividing by a zero listing price.
  if (on.Price && listing.Price != 0 && contact.Price != 0)
    if (const std::optional<QColor> c = BuyerMatchColour::priceColour(listing.Price, contact.Price))
      colour = *c;
  if (on.Beds && listing.Bedrooms != 0 && contact.Bedrooms != 0)
    if (const std::optional<QColor> c = BuyerMatchColour::bedroomsColour(listing.Bedrooms, contact.Bedrooms))
      colour = *c;
  return colour;
}

TMatchListing MatchListingOf(db::Dataset *listing) {
  TMatchListing m;
  if (!listing || !listing->isActive())
    return m;
  // Set before the empty check, so an open table without rows counts as open, with no codes and
  // zero figures.
  m.Open = true;
  if (listing->isEmpty())
    return m;
  m.BuyerReq = listing->field(QStringLiteral("BuyerReq")).asString();
  m.Price = BuyerMatchColour::wholeNumberOf(*listing, QStringLiteral("CurrPrice"));
  m.Bedrooms = BuyerMatchColour::wholeNumberOf(*listing, QStringLiteral("Bedrooms"));
  return m;
}

TMatchContact MatchContactOf(db::Dataset &contact) {
  TMatchContact m;
  if (contact.isEmpty())
    return m;
  m.LookingFor = contact.field(QStringLiteral("LookingFor")).asString();
  m.Price = BuyerMatchColour::wholeNumberOf(contact, QStringLiteral("Price"));
  m.Bedrooms = BuyerMatchColour::wholeNumberOf(contact, QStringLiteral("Bedrooms"));
  return m;
}

std::optional<TNumRange> FindBuyersPriceRange(qint64 price) {
  if (price == 0)
    return std::nullopt;
  // Whole-number division: for 100000 the sixth is 16666, giving a range of 83334 to 116666.
  const qint64 sixth = price / 6;
  TNumRange range;
  range.Active = 1;
  // The range holds 32-bit numbers: a band beyond them stops at their ends.
  const auto narrow = [](qint64 n) {
    return static_cast<std::int32_t>(
        std::clamp<qint64>(n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  };
  // For 2000000000 the upper end would be 2333333333, so To is stored as 2147483647.
  range.From = narrow(price - sixth);
  range.To = narrow(price + sixth);
  range.Mode = 1;
  return range;
}

}  // namespace kivo
