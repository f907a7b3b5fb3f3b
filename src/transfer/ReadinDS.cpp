// The read-in data module: the listing module's tables set up for readers, the two tables of its
// own and the suburb control check.
#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"

#include <memory>

namespace kivo {

namespace {

constexpr int kSuburbWidth = 30;

bool isYes(const QString &flag) { return flag.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

std::unique_ptr<T__dmRead> &instance() {
  static std::unique_ptr<T__dmRead> module;
  return module;
}

}  // namespace

T__dmRead::T__dmRead(QObject *parent) : TKivoStdListData(parent) {
  setObjectName(QStringLiteral("__dmRead"));
  ChkContact.setObjectName(QStringLiteral("ChkContact"));
  Suburbs.setObjectName(QStringLiteral("Suburbs"));
  ChkContact.setDatabaseName(QStringLiteral("KIVO"));
  Suburbs.setDatabaseName(QStringLiteral("KIVO"));

  // Listings by Ref, without the calculated fields.
  Listings.setIndexName(QStringLiteral("Ref_Order"));
  Listings.onCalcFields = nullptr;
  Listings.onFetchWindow = nullptr;
  AdText.onCalcFields = nullptr;
  // Activities and sales unlinked: a reader sees and appends any row.
  Activity.clearMasterLink();
  Activity.setIndexName(QString());
  sales.setIndexName(QStringLiteral("Property_SaleDate"));
  sales.onCalcFields = nullptr;

  for (db::Table *t : {&Listings, &Prop, &Vendor, &Activity, &AdText, &sales, &propSales, &chkProp, &Spers, &Sol,
                       &Contact, &ActTmp, &ChkContact, &Suburbs})
    t->open();
}

T__dmRead::~T__dmRead() = default;

void T__dmRead::ListingsCalcFields(db::Dataset &ds) { Q_UNUSED(ds); }
void T__dmRead::AdTextCalcFields(db::Dataset &ds) { Q_UNUSED(ds); }
void T__dmRead::salesCalcFields(db::Dataset &ds) { Q_UNUSED(ds); }
bool T__dmRead::ListingsFilterRecord(db::Dataset &ds) {
  Q_UNUSED(ds);
  return true;
}

bool T__dmRead::CheckReadInSuburb(const QString &Suburb, bool AddIfMissing, bool ForSales) {
  const bool addAsYes = kivoIni().readBool(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), false);
  const QString key = Suburb.left(kSuburbWidth).toUpper();
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  if (!Suburbs.locate(QStringLiteral("Suburb"), key, anyCase)) {
    if (!AddIfMissing)
      return false;
    Suburbs.append();
    Suburbs.field(QStringLiteral("Suburb")).setAsString(key);
    Suburbs.field(QStringLiteral("FromREINZ")).setAsString(QStringLiteral("N"));
    Suburbs.field(QStringLiteral("OnMarketShare")).setAsString(QStringLiteral("N"));
    Suburbs.field(QStringLiteral("FromListingTransfers"))
        .setAsString(addAsYes ? QStringLiteral("Y") : QStringLiteral("N"));
    if (!Suburbs.post()) {
      Suburbs.cancel();
      return false;
    }
  }
  return isYes(
      Suburbs.field(ForSales ? QStringLiteral("FromREINZ") : QStringLiteral("FromListingTransfers")).asString());
}

void T__dmRead::CancelPending() {
  // The listing first: its cancel takes the property, vendor and advert with it.
  for (db::Table *t : {&Listings, &Prop, &Vendor, &AdText, &sales, &propSales, &Activity, &Notes, &Contact, &ChkContact,
                       &Spers, &Sol, &chkProp, &ActTmp, &Suburbs})
    if (t->isActive() && (t->state() == db::DatasetState::Edit || t->state() == db::DatasetState::Insert))
      t->cancel();
}

ContactFilterSuspended::ContactFilterSuspended(T__dmRead &dm) : m_dm(dm), m_wasFiltered(dm.Contact.filtered()) {
  m_dm.Contact.setFiltered(false);
}

ContactFilterSuspended::~ContactFilterSuspended() { m_dm.Contact.setFiltered(m_wasFiltered); }

T__dmRead &Create_dmRead() {
  if (!instance())
    instance() = std::make_unique<T__dmRead>();
  return *instance();
}

T__dmRead *dmRead() { return instance().get(); }

void Free_dmRead() { instance().reset(); }

}  // namespace kivo
