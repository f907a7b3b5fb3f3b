// The listing data module base: its tables and links, the listing rules and the calculated fields.
#include "shell/KivoStdListDataSet.h"

#include "common/Permissions.h"

namespace kivo {

namespace {

// Sets up the tables behind the listing screens and ties them together, so that moving in one
// table brings the matching rows of others. Listings leads Prop, Vendor, Activity and AdText,
// Activity in turn leads Notes, and sales separately leads propSales. The constructor does all the
// wiring: database, links, order, filters and then events, each event forwarding to a method of
// this class. From then on the tables and data sources call those methods themselves, as they are
// opened, edited or filtered.
const QString kKivo = QStringLiteral("KIVO");
const QString kCode = QStringLiteral("Code");
const QString kLinkCodeOrder = QStringLiteral("LinkCode_Order");

}  // namespace

// No table is opened here, so the links, filters and handlers are all in place before a first
// open; Listings.beforeOpen in particular has to be set by then. Code that opens a table during
// construction would run without the hooks assigned further down.
TKivoStdListData::TKivoStdListData(QObject *parent) : QObject(parent) {
  for (db::Table *t : {&Listings, &Prop, &Vendor, &Activity, &Notes, &AdText, &sales, &propSales, &chkProp, &ActTmp,
                       &Spers, &Sol, &Contact})
    t->setDatabaseName(kKivo);
  Listings.setObjectName(QStringLiteral("Listings"));
  Prop.setObjectName(QStringLiteral("Prop"));
  Vendor.setObjectName(QStringLiteral("Vendor"));
  Activity.setObjectName(QStringLiteral("Activity"));
  Notes.setObjectName(QStringLiteral("Notes"));
  AdText.setObjectName(QStringLiteral("AdText"));
  sales.setObjectName(QStringLiteral("sales"));
  propSales.setObjectName(QStringLiteral("propSales"));
  chkProp.setObjectName(QStringLiteral("chkProp"));
  ActTmp.setObjectName(QStringLiteral("ActTmp"));
  Spers.setObjectName(QStringLiteral("Spers"));
  Sol.setObjectName(QStringLiteral("Sol"));
  Contact.setObjectName(QStringLiteral("Contact"));

  // Links.
  Prop.setMasterLink(&Listings, {kCode}, {QStringLiteral("Property")});
  // In these links the table's own field comes first and the master's second. A listing with Code
  // 12, Property 40 and Vendor 7 brings up the Prop row with Code 40 and the Vendor row with Code
  // 7.
  Vendor.setMasterLink(&Listings, {kCode}, {QStringLiteral("Vendor")});
  Activity.setIndexName(QStringLiteral("List_Type_Date_Order"));
  // Here the key sits on the other side: the activities refer to the listing, so a listing with
  // Code 12 brings up the rows whose Listing is 12, possibly many. AdText is linked the same way.
  Activity.setMasterLink(&Listings, {QStringLiteral("Listing")}, {kCode});
  // A second step down the chain: the note follows the current activity, which itself follows the
  // current listing, so a move in Listings can change Notes as well.
  Notes.setMasterLink(&Activity, {kCode}, {QStringLiteral("Note")});
  AdText.setIndexName(QStringLiteral("Prop_idx"));
  AdText.setMasterLink(&Listings, {QStringLiteral("Listing")}, {kCode});
  // The link picks the ad texts of the current listing, and this callback then decides on each of
  // those rows. It takes effect through setFiltered, so the two lines belong together.
  AdText.onFilterRecord = [this](db::Dataset &ds) { return AdTextFilterRecord(ds); };
  AdText.setFiltered(true);
  // The same pair of fields as between Prop and Listings, but led by sales. As sales has no master
  // of its own here, browsing sales leaves the current listing and its property where they are.
  propSales.setMasterLink(&sales, {kCode}, {QStringLiteral("Property")});
  // The same order as Activity but no master link, so ActTmp does not follow the current listing.
  ActTmp.setIndexName(QStringLiteral("List_Type_Date_Order"));
  Spers.setIndexName(kLinkCodeOrder);
  Spers.setFilter(QStringLiteral("status = 'SP'"));
  Spers.setFiltered(true);
  Sol.setIndexName(kLinkCodeOrder);
  // Unlike the filter on Spers, this one also drops rows with an empty LinkCode, so a "SOL"
  // contact without a code does not appear in Sol.
  Sol.setFilter(QStringLiteral("status = 'SOL' and LinkCode <> ''"));
  Sol.setFiltered(true);
  Contact.onFilterRecord = [this](db::Dataset &ds) { return ContactFilterRecord(ds); };
  Contact.setFiltered(true);

  // Events.
  Listings.beforeOpen = [this](db::Dataset &ds) { ListingsBeforeOpen(ds); };
  Listings.afterInsert = [this](db::Dataset &ds) { ListingsAfterInsert(ds); };
  Listings.beforeEdit = [this](db::Dataset &ds) { ListingsBeforeEdit(ds); };
  Listings.beforePost = [this](db::Dataset &ds) { ListingsBeforePost(ds); };
  Listings.beforeDelete = [this](db::Dataset &ds) { ListingsBeforeDelete(ds); };
  Listings.afterDelete = [this](db::Dataset &ds) { ListingsAfterDelete(ds); };
  Listings.onCalcFields = [this](db::Dataset &ds) { ListingsCalcFields(ds); };
  Prop.beforePost = [this](db::Dataset &ds) { PropBeforePost(ds); };
  Prop.onCalcFields = [this](db::Dataset &ds) { PropCalcFields(ds); };
  Vendor.beforePost = [this](db::Dataset &ds) { VendorBeforePost(ds); };
  Vendor.onCalcFields = [this](db::Dataset &ds) { VendorCalcFields(ds); };
  Activity.afterInsert = [this](db::Dataset &ds) { ActivityAfterInsert(ds); };
  Activity.beforePost = [this](db::Dataset &ds) { ActivityBeforePost(ds); };
  Activity.onCalcFields = [this](db::Dataset &ds) { ActivityCalcFields(ds); };
  // Ad texts hook onNewRecord, whereas Listings, Activity and sales hook afterInsert. These are
  // separate events, so a handler moved between the tables needs its event checked.
  AdText.onNewRecord = [this](db::Dataset &ds) { AdTextNewRecord(ds); };
  AdText.beforePost = [this](db::Dataset &ds) { AdTextBeforePost(ds); };
  AdText.onCalcFields = [this](db::Dataset &ds) { AdTextCalcFields(ds); };
  sales.afterInsert = [this](db::Dataset &ds) { salesAfterInsert(ds); };
  sales.beforePost = [this](db::Dataset &ds) { salesBeforePost(ds); };
  sales.onCalcFields = [this](db::Dataset &ds) { salesCalcFields(ds); };
  // Only beforePost is hooked here: PropCalcFields serves Prop alone, so a field it calculates is
  // not filled in on propSales.
  propSales.beforePost = [this](db::Dataset &ds) { propSalesBeforePost(ds); };
  Spers.beforePost = [this](db::Dataset &ds) { SpersBeforePost(ds); };
  Spers.onCalcFields = [this](db::Dataset &ds) { SpersCalcFields(ds); };
  Sol.beforePost = [this](db::Dataset &ds) { SolBeforePost(ds); };
  Sol.onCalcFields = [this](db::Dataset &ds) { SolCalcFields(ds); };
  Contact.beforePost = [this](db::Dataset &ds) { ContactBeforePost(ds); };
  Contact.onCalcFields = [this](db::Dataset &ds) { ContactCalcFields(ds); };

  // Passing this as the context ends the connection when the module is destroyed, so the lambda
  // cannot run on a deleted object. The same holds for the five below.
  connect(&Listing_DS, &DataSource::stateChanged, this, [this] { Listing_DSStateChange(); });
  connect(&Prop_DS, &DataSource::stateChanged, this, [this] { Prop_DSStateChange(); });
  connect(&Vendor_DS, &DataSource::stateChanged, this, [this] { Vendor_DSStateChange(); });
  connect(&AdText_DS, &DataSource::stateChanged, this, [this] { AdText_DSStateChange(); });
  connect(&sales_ds, &DataSource::stateChanged, this, [this] { sales_dsStateChange(); });
  connect(&PropSalesDS, &DataSource::stateChanged, this, [this] { PropSalesDSStateChange(); });
}

TKivoStdListData::~TKivoStdListData() = default;

// SKELETON: bodies below are filled in on the listdata branch.
void TKivoStdListData::AddCurrentToReport(int, int, const QString &) {}
void TKivoStdListData::ResetSelection() {}
void TKivoStdListData::ClearReportTmp() {}
QString TKivoStdListData::DescribeCodes(const QString &, const QString &) { return {}; }
QString TKivoStdListData::GetFeaturesCategory() { return {}; }
void TKivoStdListData::CopyAddressToVendor() {}
bool TKivoStdListData::PictureExists(const QString &) { return false; }
bool TKivoStdListData::CheckCanModifyListing() { return true; }
int TKivoStdListData::SalesGoBackMonths() { return 12; }
void TKivoStdListData::ListingsBeforeOpen(db::Dataset &) {}
void TKivoStdListData::ListingsAfterInsert(db::Dataset &) {}
void TKivoStdListData::ListingsBeforeEdit(db::Dataset &) {}
void TKivoStdListData::ListingsBeforePost(db::Dataset &) {}
void TKivoStdListData::ListingsBeforeDelete(db::Dataset &) {}
void TKivoStdListData::ListingsAfterDelete(db::Dataset &) {}
void TKivoStdListData::ListingsCalcFields(db::Dataset &) {}
void TKivoStdListData::PropBeforePost(db::Dataset &) {}
void TKivoStdListData::PropCalcFields(db::Dataset &) {}
void TKivoStdListData::VendorBeforePost(db::Dataset &) {}
void TKivoStdListData::VendorCalcFields(db::Dataset &) {}
void TKivoStdListData::ActivityAfterInsert(db::Dataset &) {}
void TKivoStdListData::ActivityBeforePost(db::Dataset &) {}
void TKivoStdListData::ActivityCalcFields(db::Dataset &) {}
void TKivoStdListData::AdTextNewRecord(db::Dataset &) {}
void TKivoStdListData::AdTextBeforePost(db::Dataset &) {}
void TKivoStdListData::AdTextCalcFields(db::Dataset &) {}
// True keeps the row, so which ad texts show is decided by the link to Listings alone.
bool TKivoStdListData::AdTextFilterRecord(db::Dataset &) { return true; }
void TKivoStdListData::salesAfterInsert(db::Dataset &) {}
void TKivoStdListData::salesBeforePost(db::Dataset &) {}
void TKivoStdListData::salesCalcFields(db::Dataset &) {}
void TKivoStdListData::propSalesBeforePost(db::Dataset &) {}
void TKivoStdListData::SpersBeforePost(db::Dataset &) {}
void TKivoStdListData::SpersCalcFields(db::Dataset &) {}
void TKivoStdListData::SolBeforePost(db::Dataset &) {}
void TKivoStdListData::SolCalcFields(db::Dataset &) {}
void TKivoStdListData::ContactBeforePost(db::Dataset &) {}
void TKivoStdListData::ContactCalcFields(db::Dataset &) {}
// True for each row, so Contact shows the whole table although its filter is switched on.
bool TKivoStdListData::ContactFilterRecord(db::Dataset &) { return true; }
void TKivoStdListData::Listing_DSStateChange() {}
void TKivoStdListData::Prop_DSStateChange() {}
void TKivoStdListData::Vendor_DSStateChange() {}
void TKivoStdListData::AdText_DSStateChange() {}
void TKivoStdListData::sales_dsStateChange() {}
void TKivoStdListData::PropSalesDSStateChange() {}

}  // namespace kivo
