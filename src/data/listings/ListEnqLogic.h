// The rules of Listing Enquiry that need no display: which kind a reference is, the status
// text, the last listing and prospect codes, who may view the vendor, the tenant's TypeID, the
// price phrases and the category-dependent fields.
//
//   int kind = kivo::ListingKindOf(ref, "L", "Z");          // 0 listing, 1 prospect, 2 other
//   QString last = kivo::LastCodeWithPrefix("L");            // "L00123", or empty
//   bool view = kivo::VendorViewAllowed(p.ActingAsOffice, listBy, p.SperCode);
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// 0 when `ref` starts with the list prefix, else 1 when it starts with the prospect prefix,
// else 2. An empty prefix never matches; case counts.
int ListingKindOf(const QString &ref, const QString &listPrefix, const QString &prospectPrefix);

// SYSTEM.ListPrefix and SYSTEM.ProspectPrefix as stored (empty when the row cannot be read).
struct TListingPrefixes {
  QString ListPrefix;
  QString ProspectPrefix;
};
TListingPrefixes ReadListingPrefixes();
// SYSTEM.Franchise as stored; empty when the row cannot be read.
QString ReadFranchise();

// The status text under the reference. `soldPrice` is the SalePrice of the listing's sale when
// one was looked up and found (empty otherwise): "S" then reads "Sold for $<price>".
// "C" "Under Offer", "S" "Sold", "W" "Withdrawn", "F" and "P" "Foreign or Prospect", else empty.
QString ListingStatusText(const QString &status, const QString &soldPrice);
// A sale price as the status text shows it: whole dollars without a decimal point or exponent
// ("500000", never "5e+05"), cents only when there are any.
QString SalePriceText(double price);
// Whether the status asks for the sale's price to be looked up: "S" with the lookup not
// switched off ([ListingEnquiry] DisableLookupSalePrice "0").
bool StatusLooksUpSale(const QString &status, const QString &disableLookupSalePrice);

// The picture of the list type: 0 "EX", 1 "AUC", 2 "TEN", -1 none.
int ListTypeImageIndex(const QString &listType);

// The highest Ref of LISTINGS that starts with `prefix` and sorts below prefix + "99999"
// (the layer's text order); empty when there is none or the prefix is empty. Bound, so a
// prefix holding quotes or wildcards is just text. Read downwards kLastCodePageRows Refs at a
// time.
inline constexpr int kLastCodePageRows = 32;
QString LastCodeWithPrefix(const QString &prefix);

// "View Current Vendor": the office may view the vendor of any listing with a primary agent;
// a salesperson only that of their own listings.
bool VendorViewAllowed(bool actingAsOffice, const QString &listBy, const QString &sperCode);

// A tenant contact needs a new link code when its LinkCode is blanks only.
bool TenantNeedsLinkCode(const QString &linkCode);
// The tenant's TypeID after linking: "TENT," put in front unless it already holds "TENT"
// (case counts).
QString TenantTypeId(const QString &typeId);

// The price phrases offered for the price comment, in order; upper-cased for the office whose
// franchise, lower-cased with every blank removed, is "quorrel".
QStringList PriceCommentPhrases(const QString &franchise);
bool FranchiseWantsCapitals(const QString &franchise);

// The alternate search fields show for a category code starting with "U" or "C".
bool ShowsAlternateSearch(const QString &category);
// What the alternate search (Production) offers.
QStringList AlternateSearchChoices();

// The status list's text that records a sale.
bool IsSoldStatusText(const QString &shownText);

// The vendor's e-mail box is fine when empty or a well-formed address without blanks.
bool VendorEmailLooksRight(const QString &text);

}  // namespace kivo
