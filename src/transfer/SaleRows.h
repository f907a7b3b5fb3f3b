// What the sale read-ins share: a new sale on a property already known or on a new one, and the
// check for a sale of a property close to a date.
//
//   int property = FindSaleProperty(dm, suburb, street, stNo);   // 0: none
//   if (property && SaleNearDate(dm, property, date)) skip;      // the sale is there already
//   SaleRowsOpen rows(dm);
//   rows.Append(property);          // dm.sales inserting, dm.propSales editing or inserting
//   ... set fields ...
//   dm.sales.post();                // posts the property first
#pragma once

#include <QDate>
#include <QString>

#include <exception>

namespace kivo {

class T__dmRead;

// The Code of the property with this suburb, street and number (without regard to case, each cut
// to its field's width); 0 when there is none.
int FindSaleProperty(T__dmRead &dm, const QString &suburb, const QString &street, const QString &stNo);

// Whether a sale of `property` is dated within 20 days either side of `date`; the module's sales
// table then stands on the first such sale.
bool SaleNearDate(T__dmRead &dm, int property, const QDate &date);

// Opens a new sale with its property row for writing. A property already known is edited under
// its own code (the property link of the sales table is off until this object ends); otherwise a
// new property is inserted under the sale's new property code.
class SaleRowsOpen {
public:
  explicit SaleRowsOpen(T__dmRead &dm) : m_dm(dm) {}
  ~SaleRowsOpen();
  SaleRowsOpen(const SaleRowsOpen &) = delete;
  SaleRowsOpen &operator=(const SaleRowsOpen &) = delete;

  // Throws ReadInError when a row cannot be opened.
  void Append(int property);
  // The sale the sales table stands on, for edit with its property.
  void Edit();

private:
  T__dmRead &m_dm;
  bool m_unlinked = false;
  int m_inFlight = std::uncaught_exceptions();  // exceptions already in flight when made
};

}  // namespace kivo
