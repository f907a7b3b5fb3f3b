/*
 * Runs one action, chosen by a code in the walk, over the ticked listings and then the ticked
 * sales, and builds the temporary report rows with their header. ProcessSelectedRows moves the
 * gallery's own query cursors and hands each row it finds to listingAction or saleAction, which
 * share one result object and one item number. Scope guards switch the query's controls off and
 * put its cursor back afterwards, also on an exception. CreateTmpFile runs such a walk with the
 * action TMP inside a transaction and writes the report header after the commit.
 */
#include "data/GalleryBatch.h"

#include "common/Permissions.h"
#include "common/Useful.h"
#include "data/GalleryDS.h"
#include "data/ReportFields.h"
#include "data/RptDS.h"

#include "db/DbError.h"
#include "db/Transaction.h"

#include <QDateTime>

#include <cmath>

namespace kivo {

namespace GalleryBatch {

// Keeps a dataset's controls disabled for a scope, also when the work throws.
class ControlsOffScope {
public:
  explicit ControlsOffScope(db::Dataset &ds) : m_ds(ds) { m_ds.disableControls(); }
  ~ControlsOffScope() { m_ds.enableControls(); }
  ControlsOffScope(const ControlsOffScope &) = delete;
  ControlsOffScope &operator=(const ControlsOffScope &) = delete;

private:
  db::Dataset &m_ds;
};

// Puts the query back on the record it was on when the walk began.
class ReturnToCode {
public:
  // An inactive or empty query leaves m_code invalid, and the destructor then moves nothing.
  explicit ReturnToCode(db::Dataset &ds) : m_ds(ds) {
    if (m_ds.isActive() && !m_ds.isEmpty())
      m_code = m_ds.field(QStringLiteral("code")).value();
  }
  ~ReturnToCode() {
    // An exception leaving a destructor would end the program, so a database failure while
    // locating stops here.
    try {
      if (m_code.isValid() && m_ds.isActive())
        m_ds.locate(QStringLiteral("code"), m_code);
    } catch (const db::DbError &) {
      // Only the cursor position is lost; the walk's work stands.
    }
  }
  ReturnToCode(const ReturnToCode &) = delete;
  ReturnToCode &operator=(const ReturnToCode &) = delete;

private:
  db::Dataset &m_ds;
  QVariant m_code;
};

QString sperCode() {
  const TPermission *p = UserPermission();
  return p ? p->SperCode : QString();
}

// A new status or category on the module's own listing row (the listing rules apply on post).
void changeListing(T__dmGallery &g, int code, const QString &field, const QString &value, bool stampStatusDate) {
  db::Table &listings = g.Listings;
  if (!listings.isActive())
    listings.open();
  // This error is not a DbError, so ProcessSelectedRows does not count it as a skipped row: it
  // passes through and ends the whole walk. The DbError thrown below for a refused post costs just
  // this one row.
  if (!listings.locate(QStringLiteral("Code"), code))
    throw std::runtime_error("Listing has gone missing");
  listings.edit();
  listings.field(field).setAsString(value);
  if (stampStatusDate)
    listings.field(QStringLiteral("StatusDate")).setValue(QDateTime::currentDateTime());
  if (!listings.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The listing was not saved"),
                      QStringLiteral("LISTINGS"));
}

// The action on the listings query's current row. False when the action passes the row over.
bool listingAction(T__dmGallery &g, const TGalleryWalk &walk, int item, int code, TGalleryWalkResult &result) {
  // A code that matches none of the branches does nothing and still returns true, so the row is
  // counted as done.
  const QString &c = walk.Code;
  if (c == QLatin1String("TMP")) {
    if (walk.Rows)
      g.AddCurrentToReport(*walk.Rows, 1, item, QStringLiteral("L"));
  } else if (c == QLatin1String("GETFIELD")) {
    if (walk.Values)
      walk.Values->append(g.ListingsQuery.field(walk.Parameter).asString());
  } else if (c == QLatin1String("NEWSTATUS")) {
    changeListing(g, code, QStringLiteral("Status"), walk.Parameter, true);
  } else if (c == QLatin1String("NEWCATEGORY")) {
    changeListing(g, code, QStringLiteral("Category"), walk.Parameter, false);
  } else if (c == QLatin1String("DEL_LISTINGS")) {
    // Own listings are recognised by comparing ListBy with the user's SperCode, both trimmed. The
    // false returned for them means that the row enters neither count and uses up no item number.
    if (walk.KeepOwnListings &&
        g.ListingsQuery.field(QStringLiteral("ListBy")).asString().trimmed() == sperCode().trimmed())
      return false;
    // The code is just gathered here for the caller, so no row disappears from the query while the
    // walk is still moving through it.
    result.Collected.append(code);
  }
  return true;
}

// Nothing is returned, so a sale counts as done also when the action's code means nothing for
// sales.
void saleAction(T__dmGallery &g, const TGalleryWalk &walk, int item, int code, TGalleryWalkResult &result) {
  if (walk.Code == QLatin1String("TMP")) {
    if (walk.Rows)
      g.AddCurrentToReport(*walk.Rows, 2, item, QStringLiteral("S"));
  } else if (walk.Code == QLatin1String("DEL_SALES")) {
    result.Collected.append(code);
  }
}

// Days between a "dd/MM/yyyy" date text and today; nothing for an empty or unreadable text.
QVariant daysSince(const QString &dateText, const QDate &today) {
  const QDate d = QDate::fromString(dateText.trimmed(), QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid())
    return {};
  // With today at 15/03/2024, "05/03/2024" gives 10; a date after today gives a negative number.
  return int(d.daysTo(today));
}

QString joined(const T__dmGallery &g, TKivoStdListData::SelectionList list) {
  const auto &l = g.SelectionLists[list];
  return l ? ExtractStringList(*l) : QString();
}

void writeReportHeader(T__dmGallery &g, TReportDS &report, const QDate &today) {
  db::Table &head = report.RptHead;
  if (!head.isActive())
    head.open();
  // A header row that is already there is overwritten, so a repeated report does not add a second
  // one.
  if (head.isEmpty())
    head.append();
  else
    head.edit();
  head.field(QStringLiteral("ListedLessThan"))
      .setValue(daysSince(g.SelectionDates[TKivoStdListData::sdListedFrom], today));
  const QVariant soldDays = daysSince(g.SelectionDates[TKivoStdListData::sdSoldFrom], today);
  // Days become months of 30 days, rounded: 44 days give 1 and 45 days give 2. Without a readable
  // date an empty value is stored, not 0.
  head.field(QStringLiteral("SalesInLast"))
      .setValue(soldDays.isValid() ? QVariant(int(std::lround(soldDays.toInt() / 30.0))) : QVariant());
  const auto set = [&](const char *field, TKivoStdListData::SelectionList list) {
    const int width = head.field(QLatin1String(field)).size();
    QString text = joined(g, list);
    // A field that reports no width gets the text uncut.
    if (width > 0 && text.size() > width)
      text.truncate(width);
    head.field(QLatin1String(field)).setAsString(text);
  };
  set("SuburbList", TKivoStdListData::slSuburbs);
  set("StreetList", TKivoStdListData::slStreets);
  set("StatusList", TKivoStdListData::slStatuses);
  set("CategoryList", TKivoStdListData::slCategories);
  set("ListTypeList", TKivoStdListData::slListTypes);
  set("HouseStyle", TKivoStdListData::slStyles);
  set("BuyerRequires", TKivoStdListData::slBuyerRequirements);
  head.post();
}

}  // namespace GalleryBatch

TGalleryWalkResult ProcessSelectedRows(T__dmGallery &g, const TGalleryTicks &ticks, const TGalleryWalk &walk) {
  using namespace GalleryBatch;
  TGalleryWalkResult result;
  // One number runs through both parts without gaps: two listings take 0 and 1, and the first sale
  // takes 2. A row that fails or is passed over does not advance it.
  int item = 0;
  const auto step = [&](const char *page) {
    if (walk.Step && !walk.Step(QLatin1String(page)))
      result.Cancelled = true;
    return !result.Cancelled;
  };

  if (!ticks.Listings.isEmpty() && g.ListingsQuery.isActive()) {
    db::Dataset &q = g.ListingsQuery;
    // Locals are destroyed in reverse order, so the controls are enabled first and the cursor goes
    // back to its record after that.
    ReturnToCode back(q);
    ControlsOffScope off(q);
    for (int code : ticks.Listings) {
      try {
        // A ticked code that the query does not show is skipped before step is reached, so it
        // reports no progress and offers no chance to cancel.
        if (!q.locate(QStringLiteral("code"), code)) {
          ++result.Skipped;
          continue;
        }
        if (listingAction(g, walk, item, code, result)) {
          ++result.Listings;
          ++item;
        }
      } catch (const db::DbError &) {
        ++result.Skipped;
        continue;
      }
      if (!step("Listings"))
        break;
    }
  }

  if (!result.Cancelled && !ticks.Sales.isEmpty() && g.SalesQuery.isActive()) {
    db::Dataset &q = g.SalesQuery;
    ReturnToCode back(q);
    ControlsOffScope off(q);
    for (int code : ticks.Sales) {
      try {
        if (!q.locate(QStringLiteral("code"), code)) {
          ++result.Skipped;
          continue;
        }
        saleAction(g, walk, item, code, result);
        ++result.Sales;
        ++item;
      } catch (const db::DbError &) {
        ++result.Skipped;
        continue;
      }
      if (!step("Sales"))
        break;
    }
  }
  return result;
}

TGalleryWalkResult CreateTmpFile(T__dmGallery &g, const TGalleryTicks &ticks, TReportDS &report, const QDate &today,
                                 TReportRows *rows) {
  // Without separate rows the report takes them itself; the header goes to the report in both
  // cases.
  TReportRows &target = rows ? *rows : static_cast<TReportRows &>(report);
  TGalleryWalk walk;
  walk.Code = QStringLiteral("TMP");
  walk.Rows = &target;
  // One transaction on the workstation's rows: all of this run's rows or the previous run's.
  db::Transaction tx(QStringLiteral("TMP"));
  target.ClearTmp();
  TGalleryWalkResult result = ProcessSelectedRows(g, ticks, walk);
  tx.commit();
  // The rows are already committed here, so a failure in the header leaves them in place.
  GalleryBatch::writeReportHeader(g, report, today);
  return result;
}

}  // namespace kivo
