// The report selection rows as modules hand them over: one row's fields, and where rows go.
#pragma once

#include <QDateTime>
#include <QString>

namespace kivo {

// One report selection row as modules hand it to TReportDS::AddTmpRow.
struct TReportFields {
  int Listing = 0;
  int SaleNum = 0;
  int Contact = 0;
  int Sale = 0;
  int Prop = 0;
  qint64 GroupId = 0;
  qint64 SubGroup = 0;
  qint64 Item = 0;
  qint64 Activity = 0;
  int Sys_No = 0;
  int Sper = 0;
  int Invoice = 0;
  QString TypeID;
  bool OnMyMarketShare = false;
  QDateTime SaleDate;
  QDateTime ListDate;
  int DOM = 0;
  int Beds = 0;
  int SaleYYMM = 0;
  int ListYYMM = 0;
  QString SaleMonth;
  QString ListMonth;
  double ListPrice = 0;
  double SalePrice = 0;
  QString SperLinkCode;
};

// Every number, flag and date to 0 (a null date), every text to empty.
inline void ClearReportFields(TReportFields &fields) { fields = TReportFields{}; }

// Where a module hands its report selection rows: the report data module's selection "tmp".
class TReportRows {
public:
  virtual ~TReportRows() = default;
  // Empties the selection.
  virtual void ClearTmp() = 0;
  // Appends one row.
  virtual void AddTmpRow(const TReportFields &fields) = 0;
  // Appends the rows in order; a selection that writes them at once says so.
  virtual void AddTmpRows(const QList<TReportFields> &rows) {
    for (const TReportFields &f : rows)
      AddTmpRow(f);
  }
};

}  // namespace kivo
