// Checking the sale dialogs' answers and the sale lists.
#include "data/listings/SaleRules.h"

#include "common/Global.h"
#include "db/BDESupport.h"
#include "db/Collation.h"

#include <algorithm>
#include <limits>

namespace kivo {

std::optional<int> SalePriceFromText(const QString &text) {
  if (text.isEmpty())
    return std::nullopt;
  const QStringList groups = text.split(QLatin1Char(','));
  QString digits;
  for (int i = 0; i < groups.size(); ++i) {
    const QString &g = groups[i];
    // The first group has one to three digits when grouped, any number when not; the others
    // exactly three.
    const bool sizeOk = groups.size() == 1 ? !g.isEmpty() : (i == 0 ? g.size() >= 1 && g.size() <= 3 : g.size() == 3);
    if (!sizeOk)
      return std::nullopt;
    for (QChar c : g)
      if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return std::nullopt;
    digits += g;
  }
  // Leading zeros are harmless; the value is what must fit.
  qint64 value = 0;
  for (QChar c : digits) {
    value = value * 10 + (c.unicode() - '0');
    if (value > std::numeric_limits<int>::max())
      return std::nullopt;
  }
  return int(value);
}

SaleCheck CheckSaleAnswers(const QString &dateText, const QString &priceText, const QString &soldBy,
                           TSaleAnswers &answers) {
  const QDate date = StrToDate(dateText);
  if (!dateText.isEmpty() && !date.isValid())
    return SaleCheck::BadDate;
  // A price sorting before "0" as text: empty, or starting with "$", "-", "+", a blank, ","...
  if (dateText.isEmpty() || priceText.isEmpty() || priceText < QLatin1String("0"))
    return SaleCheck::MissingDateOrPrice;
  const std::optional<int> price = SalePriceFromText(priceText);
  if (!price)
    return SaleCheck::BadPrice;
  answers.SaleDate = date;
  answers.SalePrice = *price;
  answers.SoldBy = soldBy;
  return SaleCheck::Ok;
}

QString SaleCheckMessage(SaleCheck check) {
  switch (check) {
  case SaleCheck::Ok: return {};
  case SaleCheck::BadDate: return kSaleBadDateMessage;
  case SaleCheck::MissingDateOrPrice: return kSaleMissingMessage;
  case SaleCheck::BadPrice: return kSaleBadPriceMessage;
  }
  return {};
}

QList<db::WindowedList::Column> SaleLookupColumns() {
  return {{QStringLiteral("code"), QStringLiteral("sales.code")},
          {QStringLiteral("saledate"), QStringLiteral("sales.saledate")},
          {QStringLiteral("saleprice"), QStringLiteral("sales.saleprice")},
          {QStringLiteral("listdate"), QStringLiteral("sales.listdate")},
          {QStringLiteral("listprice"), QStringLiteral("sales.listprice")},
          {QStringLiteral("ref"), QStringLiteral("sales.ref")},
          {QStringLiteral("soldby"), QStringLiteral("sales.soldby")},
          {QStringLiteral("st_no"), QStringLiteral("property.st_no")},
          {QStringLiteral("street"), QStringLiteral("property.street")}};
}

QString SaleLookupFrom() { return QStringLiteral("sales, property"); }

QString SaleLookupWhere() { return QStringLiteral("property.code = sales.property"); }

QString SaleLookupSql() {
  QStringList columns;
  for (const db::WindowedList::Column &c : SaleLookupColumns())
    columns << c.expression + QStringLiteral(" AS ") + c.name;
  return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + SaleLookupFrom() +
         QStringLiteral(" WHERE ") + SaleLookupWhere();
}

TSaleLookupList::TSaleLookupList() : list_(QStringLiteral("KIVO")) {
  list_.setSource(SaleLookupColumns(), SaleLookupFrom(), SaleLookupWhere(), {}, QStringLiteral("sales"));
  list_.setOrder({}, QStringLiteral("sales.code"));
  // A chosen column's order is held once Locate is typed in, so that each keystroke is a seek in
  // memory; until then the windows are read by keyset. The street is keyed as PROPERTY's
  // LowerStreet_Order keys it, so the first window by street comes from that index, and so does a
  // street typed in Locate (PostgreSQL), its row's place counted rather than the order read.
  list_.setHoldOrder(true);
  list_.setHoldOrderOnLocate(true);
  list_.setBlankAsEmptyKeys(true);
  // SQLite hands dates back as text; the grid and the sort want dates.
  list_.declareColumn(QStringLiteral("SaleDate"), db::FieldType::Date);
  list_.declareColumn(QStringLiteral("ListDate"), db::FieldType::Date);
  list_.declareColumn(QStringLiteral("Code"), db::FieldType::Number);
  list_.declareColumn(QStringLiteral("SalePrice"), db::FieldType::Number);
  list_.declareColumn(QStringLiteral("ListPrice"), db::FieldType::Number);
  list_.declareColumn(QStringLiteral("Ref"), db::FieldType::Alpha, 12);
  list_.declareColumn(QStringLiteral("SoldBy"), db::FieldType::Alpha, 10);
  list_.declareColumn(QStringLiteral("St_No"), db::FieldType::Alpha, 10);
  list_.declareColumn(QStringLiteral("Street"), db::FieldType::Alpha, 40);
}

void TSaleLookupList::Read() {
  if (list_.isActive())
    list_.close();
  list_.open();
}

bool TSaleLookupList::SortBy(const QString &field) {
  if (!list_.hasField(field))
    return false;
  try {
    list_.setIndexFieldNames(field, false, true);
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

bool TSaleLookupList::Locate(const QString &text) {
  if (!list_.isActive() || list_.indexFieldNames().isEmpty() || text.isEmpty())
    return false;
  try {
    return list_.locate(list_.indexFieldNames().constFirst(), text, {.caseInsensitive = true, .partialKey = true});
  } catch (const std::exception &) {
    return false;
  }
}

QString ExistingSalesSql() {
  return QStringLiteral(
      "SELECT sales.saleprice AS saleprice, sales.saledate AS saledate, sales.soldby AS soldby, "
      "property.st_no AS st_no, property.street AS street "
      "FROM sales, property WHERE sales.ref = :ref AND property.code = sales.property");
}

bool ListingHasSales(const QString &ref) {
  return db::CountRows(QStringLiteral("SELECT code FROM sales WHERE ref = ?"), QStringLiteral("KIVO"), {ref}) > 0;
}

}  // namespace kivo
