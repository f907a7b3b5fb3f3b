// "ListLookup": the listing picker many screens call.
#pragma once

#include "data/core/LookupQueries.h"
#include "db/WindowedList.h"
#include "ui/r_lookup_frm.h"

#include <QPointer>

namespace kivo {

// "Search On" Street, Vendor or "Ref - Listing Code"; "Show" All, Available, Sold, Withdrawn,
// Prospect or the listings of the office's prospect prefix. The list is read again only when
// its choices changed or it was closed (on show, a new choice, "Refresh List"); it is read in
// windows with its order kept in memory, so an office's thousands of listings open quickly and
// "Find" is a seek.
class TListLookup : public TRLookUp {
  Q_OBJECT
public:
  explicit TListLookup(QWidget *parent = nullptr);
  ~TListLookup() override;

  db::Query *ListQuery() const { return list_.get(); }
  void SetSearchOn(ListingSearchOn searchOn);
  void SetShow(ListingShow show);
  bool AutoRefresh() const;
  void AfterUse();
  void PrepareList() override;

protected:
  QString SearchField() const override;
  void done(int result) override;

private:
  void requery(bool force);

  std::unique_ptr<db::WindowedList> list_;
  QString lastWhere_;
  QVariantMap lastParams_;
  QStringList lastOrder_;
};

extern QPointer<TListLookup> fListLookup;

// Shows the picker; on OK the chosen listing's value of `keyField` ("Code" or "Ref") as an
// integer, positioning `table` on it when given and open; 0 on Cancel.
int ShowListingLookup(db::Dataset *table, const QString &keyField);

}  // namespace kivo
