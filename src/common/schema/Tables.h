// Every table of the data folder ("KIVO"), the workstation ("TMP") and unpacked transfers, as descriptions.
//
//   kivo::schema::registerTables();            // once at start: the registry knows every table
//   db::Table t(kivo::schema::kListings);      // names are matched without regard to case
//
// The descriptions keep the old layouts exactly, misspellings included (LISTINGS.Solictior,
// ADTEXT's "ChattlesFullDesc"): stored data, transfers and letters name those columns. Calculated
// fields are declared with their tables and are never columns.
//
// The transfer tables reuse the names of the data folder's own tables (listings, PROPERTY, sales,
// activity) with other layouts, and the registry holds one description per name, so they are
// not registered: transferTables() hands them out for the alias the caller works on.
#pragma once

#include "db/Schema.h"

#include <QLatin1String>
#include <QList>

namespace kivo::schema {

// The version of these descriptions that a data folder's tables were brought to (see
// upgradeSchema in common/BlankTables.h): 1 added CONTACT's Status_LinkCode index, 2 SALES's
// SaleDate_Order index, 3 LETFD's TypeID and its "RE" rows, 4 the workstation's CALENDAR keyed and
// ACTIVITY's Listing_Date_Idx newest first, 5 ACTIVITY's Completed_Sper_Order index, 6 the
// indexes that the first windows of the screens read on a server: CONTACT's LowerSurname_Order,
// 7 PROPERTY's LowerStreet_Order, for "Lookup Sale" ordered by street, 8 SALES's Ref_Idx, for the
// read-ins' look-up of a sale read before, 9 the code-list heads as the lists are stored, 10 the
// contact picker's search index (common/schema/ContactSearch.h), 11 (kVendorLabelsGroupVersion)
// the shipped vendor labels moved out of the "All" group, 12 (kExtraAdvertCodesVersion) the extra
// adverts' starting paper codes no longer cut to six characters, 13 (kLoginColumnsVersion) the
// login's columns wide enough for a password hash.
inline constexpr int kSchemaVersion = 13;
// The version whose step gives the shipped vendor labels a group of their own (upgradeVendorLabelsGroup).
inline constexpr int kVendorLabelsGroupVersion = 11;
// The version whose step gives extra adverts 10 and on codes of their own (upgradeExtraAdvertCodes).
inline constexpr int kExtraAdvertCodesVersion = 12;
// The version whose step widens an older folder's PASSWORD and SYSTEM text columns to their
// descriptions (WidenLoginColumns): Password.Password and SYSTEM.LoginPassword were too narrow for
// a hash. A later widening of either table's columns needs a step of its own.
inline constexpr int kLoginColumnsVersion = 13;

// The first version recorded by a program that gives a data folder the starter code lists and tips
// of the day. A folder recorded below it may never have had them: it is given those it lacks once,
// as it is brought up to date. A folder at or above it had them when it was made (or brought up),
// and whatever of them the office has deleted since stays deleted.
inline constexpr int kStarterListsVersion = 3;

// The core tables.
inline constexpr QLatin1String kContact("CONTACT");
inline constexpr QLatin1String kListings("LISTINGS");
inline constexpr QLatin1String kProperty("PROPERTY");
inline constexpr QLatin1String kActivity("ACTIVITY");
inline constexpr QLatin1String kSales("SALES");
inline constexpr QLatin1String kAdText("ADTEXT");
inline constexpr QLatin1String kAdPaper("ADPAPER");
inline constexpr QLatin1String kSystem("SYSTEM");
inline constexpr QLatin1String kOfficeSystem("OFFICESYSTEM");
inline constexpr QLatin1String kSpers("SPERS");
inline constexpr QLatin1String kNotes("NOTES");
inline constexpr QLatin1String kRsSale("RsSale");

// Code lists and the listing audit.
inline constexpr QLatin1String kCodeData("CODEDATA");
inline constexpr QLatin1String kCodeHead("CODEHEAD");
inline constexpr QLatin1String kListingAlterations("LISTINGALTERATIONS");
inline constexpr QLatin1String kAlterationTableFields("ALTERATIONTABLEFIELDS");

// Reports, templates, features entry, suburbs, portals, logins and accounts.
inline constexpr QLatin1String kRpts("RPTS");
inline constexpr QLatin1String kRptHead("RPTHEAD");
inline constexpr QLatin1String kTaskTemplateHeader("TASKTEMPLATEHEADER");
inline constexpr QLatin1String kTaskTemplateItems("TASKTEMPLATEITEMS");
inline constexpr QLatin1String kAdvertTemplateHeader("ADVERTTEMPLATEHEADER");
inline constexpr QLatin1String kAdvertTemplateItems("ADVERTTEMPLATEITEMS");
inline constexpr QLatin1String kActivityText("ACTIVITYTEXT");
inline constexpr QLatin1String kTotd("TOTD");
inline constexpr QLatin1String kLetFd("LETFD");
inline constexpr QLatin1String kLetTmp("LETTMP");
inline constexpr QLatin1String kExHead("EXHEAD");
inline constexpr QLatin1String kExFlds("EXFLDS");
inline constexpr QLatin1String kFonts("FONTS");
inline constexpr QLatin1String kSuburbs("SUBURBS");
inline constexpr QLatin1String kAreas("AREAS");
inline constexpr QLatin1String kSuburbTranslation("SUBURBTRANSLATION");
inline constexpr QLatin1String kListingCategory("LISTINGCATEGORY");
inline constexpr QLatin1String kPhotosOnline("PHOTOSONLINE");
inline constexpr QLatin1String kRealEnzMain("REALENZ_MAIN");
inline constexpr QLatin1String kRealEnzListingClass("REALENZ_LISTINGCLASS");
inline constexpr QLatin1String kRealEnzNoOfStories("REALENZ_NOOFSTORIES");
inline constexpr QLatin1String kRealEnzPricingCodes("REALENZ_PRICINGCODES");
inline constexpr QLatin1String kRealEnzSubdivisions("REALENZ_SUBDIVISIONS");
inline constexpr QLatin1String kAgentCodeTranslation("AGENTCODETRANSLATION");
inline constexpr QLatin1String kBrackleyExtra("BrackleyExtra");
inline constexpr QLatin1String kPropertyStuff("PropertyStuff");
inline constexpr QLatin1String kPassword("PASSWORD");
inline constexpr QLatin1String kInvoiceContact("InvoiceContact");
inline constexpr QLatin1String kDebtorsHeader("DebtorsHeader");
inline constexpr QLatin1String kDebtorsItems("DebtorsItems");
inline constexpr QLatin1String kSperCom("SperCom");
inline constexpr QLatin1String kSperInvoiceHeader("SperInvoiceHeader");
inline constexpr QLatin1String kSperInvoiceRecovery("SperInvoiceRecovery");

// The workstation's own tables ("TMP").
inline constexpr QLatin1String kTmp("tmp");
inline constexpr QLatin1String kTmp1("tmp1");
inline constexpr QLatin1String kTmpRange("TMPRANGE");
inline constexpr QLatin1String kCalendar("CALENDAR");

// Tables of an unpacked transfer ("KivoTransfer").
inline constexpr QLatin1String kTransferListings("listings");
inline constexpr QLatin1String kTransferProperty("PROPERTY");
inline constexpr QLatin1String kTransferSales("sales");
inline constexpr QLatin1String kTransferAdvertising("ADVERTISING");
inline constexpr QLatin1String kTransferVendors("VENDORS");
inline constexpr QLatin1String kTransferBuyers("BUYERS");
inline constexpr QLatin1String kTransferSperSol("SPERSOL");
inline constexpr QLatin1String kTransferActivity("activity");

inline const QString kKivoAlias = QStringLiteral("KIVO");
inline const QString kTmpAlias = QStringLiteral("TMP");
inline const QString kTransferAlias = QStringLiteral("KivoTransfer");

// The twelve core tables of "KIVO".
QList<db::TableDef> coreTables();
// CODEDATA, CODEHEAD and the listing audit tables of "KIVO".
QList<db::TableDef> codeTables();
// Every other table of "KIVO".
QList<db::TableDef> otherTables();
// "tmp", its template "tmp1", TMPRANGE and CALENDAR under "TMP".
QList<db::TableDef> tmpTables();
// The tables of an unpacked transfer, described for `alias`.
QList<db::TableDef> transferTables(const QString &alias = kTransferAlias);

// Everything registerTables() registers: the tables of "KIVO" and "TMP".
QList<db::TableDef> registeredTables();
// Adds every description of "KIVO" and "TMP" to db::registry(); calling it again changes nothing.
void registerTables();

}  // namespace kivo::schema
