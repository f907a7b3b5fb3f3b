// T__dmGallery: the Gallery's data module, a listing data module with the two queries the Gallery
// shows, their calculated fields, the report rows it writes and the photos uploaded to portals.
//
//   Create_dmGallery();                             // start-up, "Creating Gallery"
//   T__dmGallery &g = *dmGallery();
//   g.ResetGallerySelection();                      // statuses A and C, the sales period
//   g.SelectionLists[TKivoStdListData::slSuburbs] = ...;   // the screen's choosers fill the state
//   g.OpenListings();                               // built from Criteria(), values bound
//   g.ListingsQuery.field("DisplayPrice").asString();
//   g.AddCurrentToReport(*ReportDS(), 1, 0, "L");   // the row a report reads
//
// The selection state is the listing module's (TKivoStdListData) plus the fields below; Criteria()
// takes it as one value and GalleryQuery.h turns that into the statements.
//
// The calculated fields are skipped while a query's controls are disabled and the picture view is
// off (ShowPictures): walks over thousands of ticked rows read only stored columns. (The dataset
// layer itself runs no calculation while controls are disabled; the test here keeps the rule
// should that change.)
#pragma once

#include "data/listings/GalleryQuery.h"
#include "data/listings/KivoStdListDataSet.h"

#include "db/Query.h"
#include "db/Table.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <functional>

namespace kivo {

class T__dmGallery : public TKivoStdListData {
  Q_OBJECT
public:
  explicit T__dmGallery(QObject *parent = nullptr);
  ~T__dmGallery() override;

  // ---- The two queries (alias "KIVO") and what follows them
  db::Query ListingsQuery{QStringLiteral("KIVO")};
  DataSource ListingsQueryDS{&ListingsQuery};
  db::Query SalesQuery{QStringLiteral("KIVO")};
  DataSource SalesQueryDS{&SalesQuery};
  db::Table tPhotosOnline{QStringLiteral("PHOTOSONLINE")};

  // ---- The Gallery's own selection state
  // 1 only listings with an internet-listing record (REALENZ_MAIN), -1 only those without, 0 any.
  int RealENZFilter = 0;
  // name=value lines: the temperature condition ("Equality", "Temperature", "SQL").
  QStringList ExtraSQL;
  TRecentSoldWithdrawn RecentSoldWithdrawn;
  // The sort items of the two pages, from [Gallery] SortOrderListings and SortOrderSales at
  // creation; SetSortIndex keeps them and the order texts together.
  int ListingSortIndex = 2;
  int SalesSortIndex = 1;

  // ---- Operations
  // The whole selection as one value.
  TGallerySelection Criteria() const;
  // Writes a selection the screen's dialogs edited back into the state (the inverse of Criteria).
  void SetCriteria(const TGallerySelection &criteria);
  // The statements the queries open with, for the acting salesperson.
  TGalleryStatement ListingsStatement() const;
  TGalleryStatement SalesStatement() const;
  // Closes the query and opens it on the statement; the internet-listing references are read once
  // here for RealENZFilter. DbError or EConvertError leave the query closed.
  void OpenListings();
  void OpenSales();
  void CloseQueries();
  // The listing module's reset, RealENZFilter 0, statuses A and C, the temperature condition off.
  void ResetGallerySelection();
  // The item of a page's sort combo and the order text with it. False for "Custom", which also
  // wants the custom-order dialog.
  bool SetSortIndex(int page, int index);

  // The report row of the current row of the listings query ("L") or the sales query ("S").
  void AddCurrentToReport(TReportRows &rows, int subGroup, int item, const QString &typeId) override;
  // True when the sale reference begins with one of the office's own prefixes (SYSTEM
  // ListCodesKeep), as they were read when the sales page was last built (or on first use): a
  // walk over thousands of sales reads them once.
  bool IsOwnSaleRef(const QString &ref);
  void ReadOwnSalePrefixes();
  // When that photo of that listing was last marked uploaded for that profile; invalid when never.
  QDateTime PhotoOnlineSince(const QString &profileName, const QString &listingRef, int photoNumber);

  // Called after a sale is deleted through `sales`: the screen's rebuild. Without one, the
  // queries that were open are opened again.
  std::function<void()> RefreshQueries;

  // ---- Event handlers
  void ListingsQueryCalcFields(db::Dataset &ds);
  void SalesQueryCalcFields(db::Dataset &ds);
  bool ListingsQueryFilterRecord(db::Dataset &ds);
  // The listing module's rule, then the activity belongs to the module's current listing.
  void ActivityBeforePost(db::Dataset &ds);
  void salesAfterDelete(db::Dataset &ds);

private:
  void declareColumns(db::Query &query, const QList<TGalleryColumn> &columns);
  bool calcSkipped(db::Dataset &ds) const { return ds.controlsDisabled() && !ShowPictures; }
  QString describeCodes(const QString &typeId, const QString &codes) { return DescribeCodes(typeId, codes); }

  QSet<QString> m_realEnzRefs;  // read by OpenListings while RealENZFilter is not 0
  QStringList m_ownPrefixes;
  bool m_ownPrefixesRead = false;
};

// The one instance ("__dmGallery"); nullptr until created.
T__dmGallery *dmGallery();
void Create_dmGallery();
void Free_dmGallery();

}  // namespace kivo
