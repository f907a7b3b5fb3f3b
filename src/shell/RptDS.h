// TReportDS: the report data module every report, letter and selection export reads; here its salesperson and office tables.
//
//   Create_ReportDS();                          // start-up, "Creating Reports Data"
//   ReportDS()->DoRefresh(ReportDS()->SperCurr);  // opened and on UserPermission()->SperCode
//   ReportDS()->LinkSpers2(&listings);          // second salesperson follows listings.ListBy2
//   ReportDS()->UnlinkSpers2();                 // chosen by hand instead
//
// One instance lives from start-up to the end of the run. SperCurr is the salesperson whose
// details printed matter carries (the acting one, or "O" for the office); SperCurrExtra is that
// salesperson's SPERS row and follows SperCurr.
#pragma once

#include "shell/KivoStdListDataSet.h"

#include "db/Table.h"
#include "ui/DataSource.h"

#include <QDateTime>
#include <QObject>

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
void ClearReportFields(TReportFields &fields);

class TReportDS : public TKivoStdListData {
  Q_OBJECT
public:
  // Opens SysFile; DbError when it cannot be opened.
  explicit TReportDS(QObject *parent = nullptr);
  ~TReportDS() override;

  // CONTACT rows of status "SP" in LinkCode order: the report's current salesperson.
  db::Table SperCurr{QStringLiteral("CONTACT")};
  DataSource SperCurrDS{&SperCurr};
  // SPERS, detail of SperCurr by LinkCode.
  db::Table SperCurrExtra{QStringLiteral("SPERS")};
  DataSource SperCurrExtraDS{&SperCurrExtra};
  // The office settings row.
  db::Table SysFile{QStringLiteral("SYSTEM")};
  DataSource SysFileDS{&SysFile};
  // The listing's second salesperson (CONTACT by LinkCode), never changed through this table.
  class ReadOnlyTable : public db::Table {
  public:
    using db::Table::Table;
    bool canModify() const override { return false; }

  protected:
    void checkCanModify() const override;
  };
  ReadOnlyTable Spers2{QStringLiteral("CONTACT")};

  // Opens the table when it is closed and moves it to the row whose LinkCode is the acting
  // salesperson's code (left where it is when there is none).
  void DoRefresh(db::Table &table);
  // Refreshes the open tables and opens the closed ones; a table that fails is reported
  // ("Could not open " / "Could not refresh ", its name, " Because" and the error) and the next
  // one is tried.
  void OpenTables();
  // Spers2 follows the ListBy2 of the listing dataset's current row; Unlink leaves it where it is
  // for a second salesperson chosen by hand.
  void LinkSpers2(db::Dataset *listings);
  void UnlinkSpers2();
  bool Spers2Linked() const { return Spers2.master() != nullptr && Spers2.masterLinkActive(); }

  // Calculated fields of the salesperson tables: FullName, FullPhone, FullPhoneMultiLine, FullEmail.
  void SpersCalcFields(db::Dataset &ds) override;

  // Empties "tmp".
  void ClearTmp();
  // Appends one row to "tmp".
  void AddTmpRow(const TReportFields &fields);
};

// The one instance; nullptr until created.
TReportDS *ReportDS();
// Creates the instance when it does not exist yet.
void Create_ReportDS();
void Free_ReportDS();

}  // namespace kivo
