// TReportDS: the report data module every report, letter and selection export reads.
//
//   ReportDS()->ClearTmp();                     // a report run: empty the selection rows,
//   ReportDS()->AddTmpRow(fields);              // one row per item,
//   ReportDS()->SetDateRange(from, to);         // the date range when the report needs one,
//   CreateAndInitialiseReportsStuff("L");       // open the tables and link them for the category
//   for (t.first(); !t.eof(); t.next()) ...     // Listings, Prop, sales, Contact... follow each row
//   ReportDS()->DoRefresh(ReportDS()->SperCurr);  // SperCurr on UserPermission()->SperCode
//
// One instance lives from start-up ("Creating Reports Data") to the end of the run. The
// selection table "tmp" belongs to the workstation (alias "TMP"); the KIVO tables follow its
// current row through dataset links, never through SQL across the two aliases. After a category
// has linked the tables they stay so until the next category.
//
// SperCurr is the salesperson whose details printed matter carries (the acting one, or "O" for
// the office); SperCurrExtra is that salesperson's SPERS row and follows SperCurr.
#pragma once

#include "data/documents/ReportFields.h"
#include "data/listings/AlterationsFilter.h"
#include "data/listings/KivoStdListDataSet.h"

#include "data/core/DataSource.h"
#include "db/Query.h"
#include "db/Table.h"

#include <QDateTime>
#include <QObject>
#include <QPair>

namespace kivo {

// The listing-alteration rows of the alterations view: a read-only query whose deletions are held
// in a cache until ApplyUpdates removes each row from LISTINGALTERATIONS by Code and SystemNumber,
// and CommitUpdates forgets them. Reopening (or CancelUpdates) drops what was not applied.
class TAlterationsQuery : public db::Query {
  Q_OBJECT
public:
  explicit TAlterationsQuery(QObject *parent = nullptr);

  // (Code, SystemNumber) of each row deleted and not yet applied.
  const QList<QPair<int, int>> &PendingDeletes() const { return m_pending; }
  bool UpdatesPending() const { return !m_pending.isEmpty(); }
  // Deletes the cached rows from the table, all or none; DbError when that fails (the cache stays).
  void ApplyUpdates();
  void CommitUpdates() { m_pending.clear(); }
  // Forgets the cached deletions and reads the rows again.
  void CancelUpdates();
  // Reads the rows the filter selects, in its order (cached deletions are forgotten). When that
  // fails the previous statement is read again and the DbError passes on, so the rows shown stay
  // those of the last filter that worked.
  void ApplyFilter(const TAlterationsFilter &filter);

protected:
  // Only deletions, and only by code (widgets see a read-only dataset): the view never edits or
  // adds alteration rows.
  void checkCanModify() const override;
  void doOpen() override;
  void doInsert(db::Row &row) override;
  void doUpdate(db::Row &row) override;
  bool doDelete(const db::Row &row, db::Row &next) override;

private:
  QList<QPair<int, int>> m_pending;
};

class TReportDS : public TKivoStdListData, public TReportRows {
  Q_OBJECT
public:
  // Links the tables, opens SysFile and TMPRANGE (DbError when they cannot be opened) and, when
  // the session has the invoicing right, the contact invoices.
  explicit TReportDS(QObject *parent = nullptr);
  ~TReportDS() override;

  // ---- The selection rows and the date range (alias "TMP")
  // "tmp" in GroupId, SubGroup, Item order; Listings, Prop and sales are its details.
  db::Table Tmp{QStringLiteral("tmp")};
  DataSource TmpDS{&Tmp};
  db::Table tmpRange_{QStringLiteral("TMPRANGE")};
  DataSource dsTmpRange{&tmpRange_};

  // ---- People of the listing and of the report
  // CONTACT rows of status "SP" in LinkCode order: the report's current salesperson.
  db::Table SperCurr{QStringLiteral("CONTACT")};
  DataSource SperCurrDS{&SperCurr};
  // SPERS, detail of SperCurr by LinkCode.
  db::Table SperCurrExtra{QStringLiteral("SPERS")};
  DataSource SperCurrExtraDS{&SperCurrExtra};
  // The office settings row.
  db::Table SysFile{QStringLiteral("SYSTEM")};
  DataSource SysFileDS{&SysFile};
  // The listing's second salesperson (CONTACT by LinkCode = ListBy2), never changed through here.
  class ReadOnlyTable : public db::Table {
  public:
    using db::Table::Table;
    bool canModify() const override { return false; }

  protected:
    void checkCanModify() const override;
  };
  ReadOnlyTable Spers2{QStringLiteral("CONTACT")};
  // The listing's tenant (CONTACT by LinkCode = Tenant).
  db::Table Tenant{QStringLiteral("CONTACT")};

  // ---- The report catalogue, the alterations and the contact invoices
  db::Table RptTable{QStringLiteral("RPTS")};
  DataSource RptsDS{&RptTable};
  db::Table RptHead{QStringLiteral("RPTHEAD")};
  DataSource RptHeadDS{&RptHead};
  TAlterationsQuery qAlterations;
  DataSource dsAlterations{&qAlterations};
  // The invoices of one contact (parameter LinkCode; the contact screen makes its contact the
  // parameter source); editable, new rows numbered by the counter.
  db::Query qContactInvoice{QStringLiteral("KIVO")};
  DataSource dsContactInvoice{&qContactInvoice};

  // True once RefreshTables has run.
  bool Refreshed() const { return m_refreshed; }

  // ---- Operations
  // Opens the table when it is closed and moves it to the row whose LinkCode is the acting
  // salesperson's code (left where it is when there is none).
  void DoRefresh(db::Table &table);
  // Refreshes the open tables and opens the closed ones; a table that fails is reported
  // ("Could not open " / "Could not refresh ", its name, " Because" and the error) and the next
  // one is tried. Then "tmp" is opened when closed.
  void OpenTables();
  // The default links: Listings in Code order following "tmp", Activity the listing's in date
  // order, Contact in Code order and unlinked.
  void ResetTableLinks();
  // The default links, then those of the category letter (letters compare with regard to case).
  void LinkTablesForCategory(const QString &category);
  // Replaces the TMPRANGE row.
  void SetDateRange(const QDate &start, const QDate &stop);
  // Empties the dataset behind TmpDS (unfiltered first).
  void ClearTmp() override;
  // Appends one row to the dataset behind TmpDS.
  void AddTmpRow(const TReportFields &fields) override;
  // Appends the rows in order, all at once: what AddTmpRow for each would leave (the rows, the
  // dataset on the last), all of them or none (DbError passed on, the dataset where it was).
  void AddTmpRows(const QList<TReportFields> &rows) override;
  void CloseTmp();
  // "tmp" to its first row, then the linked tables re-read; a closed one is reported.
  void RefreshTables();
  // ---- Linked tables set aside while a run reads only some of them
  // A letter merged over every selection row reads a few of the tables that follow "tmp"; the
  // others need not be read again at each row. SetAsideLinkedTables closes every open table that
  // follows "tmp" (directly or through another linked table) and is not being edited, so that
  // none of them can show a row of another selection row; Follow opens one again at its masters'
  // current rows (masters set aside first) and answers it, and must be called before each read of
  // a table that may be set aside; FollowAll opens every table still set aside, masters first (the
  // run's end). A table that cannot be opened again is reported as OpenTables does. OpenTables and
  // RefreshTables follow every table first.
  void SetAsideLinkedTables();
  db::Dataset &Follow(db::Dataset &table);
  void FollowAll();
  // A run over every selection row (Print All) reads each row's contact: Contact follows "tmp"
  // and the contacts of all the rows are read at once, held until ReleaseRowsReadAhead or until
  // CONTACT changes. Nothing when Contact does not follow "tmp" by itself (a filter, a range).
  void ReadRowsAhead();
  void ReleaseRowsReadAhead();
  bool SetAside(const db::Dataset &table) const { return m_setAside.contains(&table); }
  // Acting as the office: SperCurr follows each row's SperLinkCode, or (Unlink) stands on "O".
  void LinkSalespersonToRows();
  void UnlinkSalesperson();
  // Spers2 follows the ListBy2 of that listing dataset's current row (Listings from creation);
  // Unlink leaves it where it is for a second salesperson chosen by hand.
  void LinkSpers2(db::Dataset *listings);
  void UnlinkSpers2();
  bool Spers2Linked() const { return Spers2.master() != nullptr && Spers2.masterLinkActive(); }

  // ---- Calculated fields (the overrides run the base's first)
  void TmpCalcFields(db::Dataset &ds);
  void SysFileCalcFields(db::Dataset &ds);
  void ListingsCalcFields(db::Dataset &ds) override;
  void PropCalcFields(db::Dataset &ds) override;
  void AdTextCalcFields(db::Dataset &ds) override;
  void ActivityCalcFields(db::Dataset &ds) override;
  void ContactCalcFields(db::Dataset &ds) override;
  void VendorCalcFields(db::Dataset &ds) override;
  void SolCalcFields(db::Dataset &ds) override;
  // FullName, FullPhone, FullPhoneMultiLine, FullEmail; for Spers, Spers2 and SperCurr.
  void SpersCalcFields(db::Dataset &ds) override;
  void TenantCalcFields(db::Dataset &ds);
  // Solicitor look-ups of a contact print need Sol free: DbError while Sol follows a master.
  void ContPrnCalcFields(db::Dataset &ds);

private:
  bool m_refreshed = false;
  // The tables SetAsideLinkedTables closed and nothing has followed since, masters before details.
  QList<db::Dataset *> m_setAside;
};

// The one instance; nullptr until created.
TReportDS *ReportDS();
// Creates the instance when it does not exist yet.
void Create_ReportDS();
void Free_ReportDS();

// Creates the module when needed and opens or refreshes its tables; with a category letter,
// links them for that category.
void CreateAndInitialiseReportsStuff(const QString &category);

// The rules of an InvoiceContact row, shared by every query that adds or shows one (the report
// module's and contact entry's). A new row takes a Code from the counters when it has none,
// Invoice = that code as five digits, type "I" and today's date (RuleNow()); it throws what
// GetNextCodeFromCntFile throws, so the insert is undone and the caller reports it.
void ContactInvoiceNewRecord(db::Dataset &ds);
// InvoiceTotal = Amount + AmountGST, for a query that declared it; empty when a value cannot be read.
void ContactInvoiceCalcFields(db::Dataset &ds);

}  // namespace kivo
