// New sales and their properties for the sale read-ins.
#include "transfer/SaleRows.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "db/Table.h"

namespace kivo {

namespace {

bool saleRowsEditing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace

int FindSaleProperty(T__dmRead &dm, const QString &suburb, const QString &street, const QString &stNo) {
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  db::Table &p = dm.chkProp;
  if (!p.locate({QStringLiteral("Suburb"), QStringLiteral("Street"), QStringLiteral("St_No")},
                {suburb.left(p.field("Suburb").size()), street.left(p.field("Street").size()),
                 stNo.left(p.field("St_No").size())},
                anyCase))
    return 0;
  return p.field("Code").asInteger();
}

bool SaleNearDate(T__dmRead &dm, int property, const QDate &date) {
  if (property == 0 || !date.isValid() || !dm.sales.locate(QStringLiteral("Property"), property))
    return false;
  do {
    if (dm.sales.field("Property").asInteger() != property)
      return false;
    const QDate d = dm.sales.field("SaleDate").asDate();
    if (d.isValid() && d >= date.addDays(-20) && d <= date.addDays(20))
      return true;
  } while (dm.sales.next());
  return false;
}

SaleRowsOpen::~SaleRowsOpen() {
  if (m_unlinked)
    db::restoreAfterScope(m_dm.propSales, std::uncaught_exceptions() > m_inFlight,
                          [this] { m_dm.propSales.setMasterLinkActive(true); });
}

void SaleRowsOpen::Append(int property) {
  db::Dataset &S = m_dm.sales;
  db::Dataset &P = m_dm.propSales;
  TReadInRecords::Must(S.append(), QStringLiteral("the sale could not be added"));
  if (property != 0) {
    // The property is known already: the sale takes it.
    if (saleRowsEditing(P))
      P.cancel();
    P.setMasterLinkActive(false);
    m_unlinked = true;
    TReadInRecords::Must(P.locate(QStringLiteral("Code"), property) && P.edit(),
                         QStringLiteral("the property could not be changed"));
    S.field("Property").setAsInteger(property);
  } else if (P.state() != db::DatasetState::Insert) {
    TReadInRecords::Must(P.append(), QStringLiteral("the property could not be added"));
    P.field("Code").setAsInteger(S.field("Property").asInteger());
  }
}

void SaleRowsOpen::Edit() {
  db::Dataset &P = m_dm.propSales;
  TReadInRecords::Must(m_dm.sales.edit(), QStringLiteral("the sale could not be changed"));
  if (!saleRowsEditing(P))
    TReadInRecords::Must(P.isEmpty() ? P.append() : P.edit(), QStringLiteral("the property could not be changed"));
}

}  // namespace kivo
