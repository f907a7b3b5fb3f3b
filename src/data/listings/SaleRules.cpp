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

QString SaleLookupSql() {
  return QStringLiteral(
      "SELECT sales.code AS code, sales.saledate AS saledate, sales.saleprice AS saleprice, "
      "sales.listdate AS listdate, sales.listprice AS listprice, sales.ref AS ref, sales.soldby AS soldby, "
      "property.st_no AS st_no, property.street AS street "
      "FROM sales, property WHERE property.code = sales.property");
}

TSaleLookupList::TSaleLookupList() : list_(QStringLiteral("KIVO")) {
  list_.setSql(SaleLookupSql());
  // SQLite hands dates back as text; the grid and the sort want dates.
  list_.declareField(QStringLiteral("SaleDate"), db::FieldType::Date);
  list_.declareField(QStringLiteral("ListDate"), db::FieldType::Date);
  list_.declareField(QStringLiteral("Code"), db::FieldType::Number);
  list_.declareField(QStringLiteral("SalePrice"), db::FieldType::Number);
  list_.declareField(QStringLiteral("ListPrice"), db::FieldType::Number);
  list_.declareField(QStringLiteral("Ref"), db::FieldType::Alpha, 12);
  list_.declareField(QStringLiteral("SoldBy"), db::FieldType::Alpha, 10);
  list_.declareField(QStringLiteral("St_No"), db::FieldType::Alpha, 10);
  list_.declareField(QStringLiteral("Street"), db::FieldType::Alpha, 40);
}

void TSaleLookupList::Read() {
  keys_.clear();
  if (list_.isActive())
    list_.close();
  list_.open();
  takeKeys();
}

bool TSaleLookupList::SortBy(const QString &field) {
  if (!list_.hasField(field))
    return false;
  try {
    list_.setIndexFieldNames(field, false, true);
  } catch (const std::exception &) {
    return false;
  }
  takeKeys();
  return true;
}

void TSaleLookupList::takeKeys() {
  keys_.clear();
  if (!list_.isActive() || list_.indexFieldNames().isEmpty())
    return;
  const int field = list_.fieldIndex(list_.indexFieldNames().constFirst());
  if (field < 0 || !db::isTextType(list_.fieldAt(field).type()))
    return;
  const QList<db::Row> rows = list_.peekRows(db::Bookmark(), true, 0, std::numeric_limits<int>::max());
  keys_.reserve(rows.size());
  int position = 0;
  for (const db::Row &row : rows)
    keys_.push_back({db::lowerText(row.values.value(field).toString()), position++, row.id});
  std::sort(keys_.begin(), keys_.end(), [](const Key &a, const Key &b) { return a.lowered < b.lowered; });
}

bool TSaleLookupList::Locate(const QString &text) {
  if (!list_.isActive() || list_.indexFieldNames().isEmpty() || text.isEmpty())
    return false;
  try {
    if (keys_.empty()) {
      // A number or date column (or an empty list): the layer's own locate.
      return list_.locate(list_.indexFieldNames().constFirst(), text, {.caseInsensitive = true, .partialKey = true});
    }
    const QString want = db::lowerText(text);
    auto it = std::lower_bound(keys_.begin(), keys_.end(), want,
                               [](const Key &k, const QString &w) { return k.lowered < w; });
    const Key *best = nullptr;
    for (; it != keys_.end() && it->lowered.startsWith(want); ++it)
      if (!best || it->position < best->position)
        best = &*it;
    return best && list_.gotoBookmark(db::Bookmark{best->id});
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
