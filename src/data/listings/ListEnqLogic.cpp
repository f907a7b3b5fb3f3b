// The display-free rules of Listing Enquiry.
#include "data/listings/ListEnqLogic.h"

#include "common/Useful.h"
#include "db/Query.h"
#include "db/Table.h"

#include <cmath>

namespace kivo {

namespace {

QString systemText(db::Table &sys, const char *field) {
  return sys.hasField(QLatin1String(field)) ? sys.field(QLatin1String(field)).asString() : QString();
}

}  // namespace

int ListingKindOf(const QString &ref, const QString &listPrefix, const QString &prospectPrefix) {
  if (!listPrefix.isEmpty() && ref.startsWith(listPrefix))
    return 0;
  if (!prospectPrefix.isEmpty() && ref.startsWith(prospectPrefix))
    return 1;
  return 2;
}

TListingPrefixes ReadListingPrefixes() {
  TListingPrefixes p;
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  if (!sys.isEmpty()) {
    p.ListPrefix = systemText(sys, "ListPrefix");
    p.ProspectPrefix = systemText(sys, "ProspectPrefix");
  }
  return p;
}

QString ReadFranchise() {
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  return sys.isEmpty() ? QString() : systemText(sys, "Franchise");
}

QString ListingStatusText(const QString &status, const QString &soldPrice) {
  if (status == QLatin1String("C"))
    return QStringLiteral("Under Offer");
  if (status == QLatin1String("S"))
    return soldPrice.isEmpty() ? QStringLiteral("Sold") : QStringLiteral("Sold for $") + soldPrice;
  if (status == QLatin1String("W"))
    return QStringLiteral("Withdrawn");
  // "Part of FP": a one-letter status of either kind. An empty status is part of every text,
  // but shows nothing.
  if (status == QLatin1String("F") || status == QLatin1String("P"))
    return QStringLiteral("Foreign or Prospect");
  return QString();
}

QString SalePriceText(double price) {
  const double whole = std::floor(price);
  if (whole == price && std::abs(price) < 1e15)
    return QString::number(qint64(whole));
  return QString::number(price, 'f', 2);
}

bool StatusLooksUpSale(const QString &status, const QString &disableLookupSalePrice) {
  return status == QLatin1String("S") && disableLookupSalePrice == QLatin1String("0");
}

int ListTypeImageIndex(const QString &listType) {
  if (listType == QLatin1String("EX"))
    return 0;
  if (listType == QLatin1String("AUC"))
    return 1;
  if (listType == QLatin1String("TEN"))
    return 2;
  return -1;
}

QString LastCodeWithPrefix(const QString &prefix) {
  if (prefix.isEmpty())
    return QString();
  // Every Ref that starts with the prefix sorts at or after the prefix itself, so the range
  // [prefix, prefix + "99999") holds them all; the walk downwards skips the few in that range
  // that sort there without starting with it (another case of the same letters). The walk reads
  // a page at a time on Ref_Order, each below the last Ref read (the text order is deterministic:
  // a Ref equal to it is the same text, already judged), so an office's thousands of listings
  // are not all read to find the first. The order names where NULLs go as Ref_Order keeps them
  // (last, walking down), though the range has none: PostgreSQL's plain DESC puts them first,
  // which the index cannot serve, and it would read and sort every listing instead.
  QString high = prefix + QStringLiteral("99999");
  for (;;) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT Ref FROM LISTINGS WHERE Ref >= :low AND Ref < :high ORDER BY Ref DESC NULLS LAST "
                            "LIMIT ") +
             QString::number(kLastCodePageRows));
    q.setParam(QStringLiteral("low"), prefix);
    q.setParam(QStringLiteral("high"), high);
    q.open();
    int rows = 0;
    for (q.first(); !q.eof(); q.next()) {
      const QString ref = q.field(QStringLiteral("Ref")).asString();
      if (ref.startsWith(prefix))
        return ref;
      high = ref;
      ++rows;
    }
    if (rows < kLastCodePageRows)
      return QString();
  }
}

bool VendorViewAllowed(bool actingAsOffice, const QString &listBy, const QString &sperCode) {
  if (actingAsOffice)
    return !listBy.isEmpty();
  return listBy == sperCode;
}

bool TenantNeedsLinkCode(const QString &linkCode) { return linkCode.trimmed().isEmpty(); }

QString TenantTypeId(const QString &typeId) {
  if (typeId.contains(QLatin1String("TENT")))
    return typeId;
  return QStringLiteral("TENT,") + typeId;
}

bool FranchiseWantsCapitals(const QString &franchise) {
  QString f = franchise.toLower();
  f.remove(QLatin1Char(' '));
  return f == QLatin1String("quorrel");
}

QStringList PriceCommentPhrases(const QString &franchise) {
  QStringList phrases{QStringLiteral("<$>"),
                      QStringLiteral("<$> inc GST"),
                      QStringLiteral("<$> excl GST"),
                      QStringLiteral("<$> plus GST"),
                      QStringLiteral("Buyer Enquiry Welcome From <$>"),
                      QStringLiteral("Buyer Enquiry Over <$>"),
                      QStringLiteral("Buyer Budget Over <$>"),
                      QStringLiteral("BBO <$>"),
                      QStringLiteral("BEO <$>"),
                      QStringLiteral("By Negotiation"),
                      QStringLiteral("Expressions of Interest"),
                      QStringLiteral("Expressions of Interest Over <$>"),
                      QStringLiteral("Expressions of Interest Around <$>"),
                      QStringLiteral("Over <$>"),
                      QStringLiteral("Offers over <$>"),
                      QStringLiteral("Offers over <$> inc GST"),
                      QStringLiteral("Offers over <$> excl GST"),
                      QStringLiteral("Offers over <$> plus GST"),
                      QStringLiteral("Offers"),
                      QStringLiteral("Offers plus GST"),
                      QStringLiteral("Offers inc GST"),
                      QStringLiteral("Offers excluding GST"),
                      QStringLiteral("Auction"),
                      QStringLiteral("Tender"),
                      QStringLiteral("For Sale by Private Treaty")};
  if (FranchiseWantsCapitals(franchise))
    for (QString &p : phrases)
      p = p.toUpper();
  return phrases;
}

bool ShowsAlternateSearch(const QString &category) {
  return category.startsWith(QLatin1Char('U')) || category.startsWith(QLatin1Char('C'));
}

QStringList AlternateSearchChoices() {
  return {QStringLiteral("SU"),    QStringLiteral("Kg MF"), QStringLiteral("Kg MS"), QStringLiteral("Kg Velvet"),
          QStringLiteral("Trays"), QStringLiteral("Units"), QStringLiteral("Rent $")};
}

bool IsSoldStatusText(const QString &shownText) { return shownText == QLatin1String("Confirmed / SOLD"); }

bool VendorEmailLooksRight(const QString &text) { return text.isEmpty() || CheckEmailFormCorrect(text, true); }

}  // namespace kivo
