// The franchise's "ForSale" rows: one per selected listing, 35 columns named as the franchise's
// Access table names them, written as a comma-separated file the franchise imports into it.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

class TReportDS;

// The price columns of a listing from its search price and its display price text.
class TPriceObject {
public:
  TPriceObject(qint64 searchPrice, const QString &displayPrice);

  qint32 HighRange = 0;
  qint32 SinglePrice = 0;
  qint32 LowRange = 0;
  QString MarketType;  // "Priced", "BBO", "Tender", "Auction" or "Range"
};

// The column names in file order ("AppraisalLisiting" as the franchise's table spells it).
const QStringList &BrackleyColumns();

QString BrackleyBranch(const QString &ref);
QString BrackleyType(const QString &category);
QString BrackleyAgencyType(const QString &listType);
QString BrackleyStatus(const QString &status);
// 1 "Single", 2 "Double", 3 "Triple", otherwise the comment.
QString BrackleyGaraging(int garaging, const QString &comment);
// Rates read as a number, "0" when the text is not one.
QString BrackleyRates(const QString &rates);

// The values of the report module's current listing (listing, property, vendor, primary advert
// and salesperson as linked) in column order. Throws (DbError or std::exception) when a value
// cannot be read; the caller leaves the row out whole.
QStringList BrackleyRowValues(TReportDS &report);

// The whole file from the rows' lines: the header, then the rows, CR LF, Windows-1252.
QByteArray BrackleyFileBytes(const QList<QStringList> &rows);

}  // namespace kivo
