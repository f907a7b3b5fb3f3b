#include "data/listings/GalleryBatch.h"

#include "common/DataAliases.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "data/documents/ReportFields.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryDS.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kivo {

namespace GalleryBatch {

// Keeps a dataset's controls disabled for a scope, also when the work throws.
class ControlsOffScope {
public:
  explicit ControlsOffScope(db::Dataset &ds) : m_ds(ds) { m_ds.disableControls(); }
  ~ControlsOffScope() {
    db::restoreAfterScope(m_ds, false, [this] { m_ds.enableControls(); });
  }
  ControlsOffScope(const ControlsOffScope &) = delete;
  ControlsOffScope &operator=(const ControlsOffScope &) = delete;

private:
  db::Dataset &m_ds;
};

// Puts the query back on the record it was on when the walk began.
class ReturnToCode {
public:
  explicit ReturnToCode(db::Dataset &ds) : m_ds(ds) {
    if (m_ds.isActive() && !m_ds.isEmpty())
      m_code = m_ds.field(QStringLiteral("code")).value();
  }
  ~ReturnToCode() {
    // Only the cursor position is lost when it fails; the walk's work stands.
    if (m_code.isValid() && m_ds.isActive())
      db::restoreAfterScope(m_ds, false, [this] { m_ds.locate(QStringLiteral("code"), m_code); });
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

// Puts the module's listing table, and the activities that follow it, on the listing. A listing
// deleted since the query read it is a database error: that row is skipped.
db::Table &activitiesOf(T__dmGallery &g, int code) {
  if (!g.Listings.isActive())
    g.Listings.open();
  if (!g.Listings.locate(QStringLiteral("Code"), code))
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Listing %1 has gone").arg(code),
                      QStringLiteral("LISTINGS"));
  if (!g.Activity.isActive())
    g.Activity.open();
  return g.Activity;
}

// Posts the new activity; a refused or failed post leaves no row half-inserted for the next one.
void postActivity(db::Table &activity) {
  try {
    if (!activity.post())
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("The activity was not saved"),
                        QStringLiteral("ACTIVITY"));
  } catch (...) {
    activity.cancel();
    throw;
  }
}

QDate dateOfDayNumber(double day) { return QDate(1899, 12, 30).addDays(qint64(std::floor(day))); }

// An advertising activity for the listing, unless it has one of that date and publication.
bool saveActivityAd(T__dmGallery &g, int code, TAdInsData &ins) {
  db::Table &activity = activitiesOf(g, code);
  const QDate date = dateOfDayNumber(ins.Date);
  const QString paper = ins.PaperCode.trimmed();
  for (activity.first(); !activity.eof(); activity.next())
    if (activity.field(QStringLiteral("Date_")).asDate() == date &&
        activity.field(QStringLiteral("TypeID")).asString().trimmed() == QLatin1String("A") &&
        activity.field(QStringLiteral("PaperCode")).asString().trimmed() == paper)
      return false;
  const QVariant adNo =
      db::OpenQueryField(QStringLiteral("select AdNo from ADTEXT where Listing = ? and AdPaper = ? order by AdNo"),
                         QStringLiteral("KIVO"), {code, paper});
  activity.append();
  activity.field(QStringLiteral("ShowOn")).setAsString(QStringLiteral("Y"));
  activity.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("A"));
  activity.field(QStringLiteral("Completed")).setAsString(QStringLiteral("N"));
  activity.field(QStringLiteral("Description")).setAsString(ins.Description);
  activity.field(QStringLiteral("Date_")).setAsDate(date);
  activity.field(QStringLiteral("PaperCode")).setAsString(paper);
  activity.field(QStringLiteral("Cost")).setAsFloat(ins.Cost);
  if (!adNo.isNull())
    activity.field(QStringLiteral("AdNumber")).setValue(adNo.toInt());
  postActivity(activity);
  if (adNo.isNull())
    ins.Messages.append(QStringLiteral("%1 has no advert for %2")
                            .arg(g.Listings.field(QStringLiteral("Ref")).asString().trimmed(), paper));
  return true;
}

void addNote(T__dmGallery &g, int code, const TGalleryNote &note) {
  db::Table &activity = activitiesOf(g, code);
  activity.append();
  activity.field(QStringLiteral("Listing")).setAsInteger(code);
  activity.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("N"));
  activity.field(QStringLiteral("Description")).setAsString(note.Text);
  if (note.Contact != 0)
    activity.field(QStringLiteral("Contact")).setAsInteger(note.Contact);
  activity.field(QStringLiteral("Completed")).setAsString(note.Completed ? QStringLiteral("Y") : QStringLiteral("N"));
  activity.field(QStringLiteral("Date_")).setAsDate(note.Date.isValid() ? note.Date : QDate::currentDate());
  postActivity(activity);
}

// The action on the listings query's current row. False when the action passes the row over.
bool listingAction(T__dmGallery &g, const TGalleryWalk &walk, int item, int code, TGalleryWalkResult &result) {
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
  } else if (c == QLatin1String("AD")) {
    if (walk.Insertion)
      return saveActivityAd(g, code, *walk.Insertion);
  } else if (c == QLatin1String("NOTE")) {
    if (walk.Note)
      addNote(g, code, *walk.Note);
  } else if (c == QLatin1String("DEL_LISTINGS")) {
    if (walk.KeepOwnListings &&
        g.ListingsQuery.field(QStringLiteral("ListBy")).asString().trimmed() == sperCode().trimmed())
      return false;
    result.Collected.append(code);
  }
  return true;
}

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
  if (head.isEmpty())
    head.append();
  else
    head.edit();
  head.field(QStringLiteral("ListedLessThan"))
      .setValue(daysSince(g.SelectionDates[TKivoStdListData::sdListedFrom], today));
  const QVariant soldDays = daysSince(g.SelectionDates[TKivoStdListData::sdSoldFrom], today);
  head.field(QStringLiteral("SalesInLast"))
      .setValue(soldDays.isValid() ? QVariant(int(std::lround(soldDays.toInt() / 30.0))) : QVariant());
  const auto set = [&](const char *field, TKivoStdListData::SelectionList list) {
    const int width = head.field(QLatin1String(field)).size();
    QString text = joined(g, list);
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

namespace GalleryBatch {

// Finds ticked codes in a query. A locate scans the rows, so thousands of ticks over a page of
// thousands of rows would cost their product: the codes are read once (stored fields only) and
// each tick goes straight to its row; a tick that follows the one before it down the page is the
// next row. A row that is no longer where it was (an action rebuilt the query) is found by a
// locate as before.
class CodeFinder {
public:
  CodeFinder(db::Dataset &ds, qsizetype ticks) : m_ds(ds) {
    if (ticks < 16)
      return;
    const int code = ds.fieldIndex(QStringLiteral("code"));
    if (code < 0)
      return;
    const QList<db::Row> rows = ds.peekRows(db::Bookmark{}, true, 0, std::numeric_limits<int>::max(), false);
    m_rows.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const db::Row &row = rows[i];
      bool ok = false;
      const int value = ds.rowValue(row, code).toInt(&ok);
      if (ok && row.id >= 0 && !m_rows.contains(value))
        m_rows.insert(value, Place{db::Bookmark{row.id}, i});
    }
  }
  // True with the dataset on the row of that code.
  bool find(int code) {
    const auto it = m_rows.constFind(code);
    if (it != m_rows.constEnd()) {
      const qsizetype last = std::exchange(m_last, -1);
      if (last >= 0 && it->order == last + 1 && m_ds.bookmark() == m_lastMark && m_ds.next() &&
          m_ds.bookmark() == it->mark) {
        here(*it);
        return true;
      }
      if (m_ds.bookmarkValid(it->mark) && m_ds.gotoBookmark(it->mark) &&
          m_ds.field(QStringLiteral("code")).asInteger() == code) {
        here(*it);
        return true;
      }
    }
    m_last = -1;
    return m_ds.locate(QStringLiteral("code"), code);
  }

private:
  struct Place {
    db::Bookmark mark;
    qsizetype order = 0;  // the row's position in the query when the walk began
  };
  void here(const Place &p) {
    m_last = p.order;
    m_lastMark = p.mark;
  }
  db::Dataset &m_ds;
  QHash<int, Place> m_rows;
  qsizetype m_last = -1;
  db::Bookmark m_lastMark;
};

}  // namespace GalleryBatch

TGalleryWalkResult ProcessSelectedRows(T__dmGallery &g, const TGalleryTicks &ticks, const TGalleryWalk &walk) {
  using namespace GalleryBatch;
  TGalleryWalkResult result;
  int item = 0;
  const auto step = [&](const char *page) {
    if (walk.Step && !walk.Step(QLatin1String(page)))
      result.Cancelled = true;
    return !result.Cancelled;
  };

  if (!ticks.Listings.isEmpty() && g.ListingsQuery.isActive()) {
    db::Dataset &q = g.ListingsQuery;
    ReturnToCode back(q);
    ControlsOffScope off(q);
    CodeFinder rows(q, ticks.Listings.size());
    for (int code : ticks.Listings) {
      try {
        if (!rows.find(code)) {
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
    CodeFinder rows(q, ticks.Sales.size());
    for (int code : ticks.Sales) {
      try {
        if (!rows.find(code)) {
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

namespace GalleryBatch {

// The rows a walk hands over, kept to be written together.
class CollectedRows : public TReportRows {
public:
  void ClearTmp() override { Rows.clear(); }
  void AddTmpRow(const TReportFields &fields) override { Rows.append(fields); }
  QList<TReportFields> Rows;
};

}  // namespace GalleryBatch

TGalleryWalkResult CreateTmpFile(T__dmGallery &g, const TGalleryTicks &ticks, TReportDS &report, const QDate &today,
                                 TReportRows *rows, const std::function<bool(const QString &page)> &step) {
  // The report module's own selection takes the walk's rows in one write at its end; a posting of
  // each row would cost the dataset's whole insert and post, thousands of times.
  const bool own = !rows || rows == static_cast<TReportRows *>(&report);
  TReportRows &target = own ? static_cast<TReportRows &>(report) : *rows;
  GalleryBatch::CollectedRows collected;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("TMP");
  walk.Rows = own ? static_cast<TReportRows *>(&collected) : rows;
  walk.Step = step;
  // The selection's calculated fields (pictures looked up on disk) and the tables following it
  // are brought up to date once at the end, not for every field of every row written.
  db::Dataset *selection = report.TmpDS.dataSet();
  std::optional<GalleryBatch::ControlsOffScope> quiet;
  if (own && selection)
    quiet.emplace(*selection);
  const db::Bookmark before =
      selection && selection->isActive() && !selection->isEmpty() ? selection->bookmark() : db::Bookmark{};
  TGalleryWalkResult result;
  try {
    // One transaction on the workstation's rows: all of this run's rows or the previous run's.
    db::Transaction tx(QStringLiteral("TMP"));
    target.ClearTmp();
    result = ProcessSelectedRows(g, ticks, walk);
    if (own)
      report.AddTmpRows(collected.Rows);
    tx.commit();
  } catch (...) {
    // The previous run's rows are stored again: the selection shows them, on the row it was on.
    try {
      if (selection && selection->isActive()) {
        selection->cancel();  // a row a failed post left half-inserted
        selection->refresh();
        if (before.isValid())
          selection->gotoBookmark(before);
      }
    } catch (const db::DbError &) {
      // The run's own error is the one to report.
    }
    throw;
  }
  quiet.reset();
  GalleryBatch::writeReportHeader(g, report, today);
  return result;
}

namespace GalleryBatch {

bool propertyUnused(qint64 property) {
  return db::CountRows(
             QStringLiteral(
                 "select Code from LISTINGS where Property = ? union select Code from SALES where Property = ?"),
             kKivo, {property, property}) == 0;
}

bool contactUnnamed(qint64 contact) {
  if (db::CountRows(QStringLiteral("select Code from LISTINGS where Vendor = ?"), kKivo, {contact}) > 0)
    return false;
  if (db::CountRows(QStringLiteral("select Code from SALES where Vendor = ? or Buyer = ?"), kKivo, {contact, contact}) >
      0)
    return false;
  return db::CountRows(QStringLiteral("select SaleNum from RsSale where Buyer = ?"), kKivo, {contact}) == 0;
}

}  // namespace GalleryBatch

TGalleryDeleteCounts DeleteListings(const QList<int> &codes, const std::function<bool()> &step) {
  using namespace GalleryBatch;
  TGalleryDeleteCounts n;
  const TPermission *p = UserPermission();
  const bool mayModify = p && p->CanModifyListings();
  const QString sper = p ? p->SperCode.trimmed() : QString();
  const bool office = p && p->OfficeInstall;
  for (int code : codes) {
    try {
      db::Table listing(QStringLiteral("LISTINGS"));
      listing.open();
      if (!listing.locate(QStringLiteral("Code"), code)) {
        // Gone since it was ticked.
      } else if ((office &&
                  db::CountRows(QStringLiteral("select SaleNum from RsSale where Listing = ?"), kKivo, {code}) > 0) ||
                 (!mayModify && !(listing.field(QStringLiteral("Status")).asString().trimmed() == QLatin1String("P") &&
                                  listing.field(QStringLiteral("ListBy")).asString().trimmed() == sper))) {
        ++n.PassedOver;
      } else {
        const qint64 property = std::llround(listing.field(QStringLiteral("Property")).asFloat());
        const qint64 vendor = std::llround(listing.field(QStringLiteral("Vendor")).asFloat());
        listing.close();
        TGalleryDeleteCounts one;
        db::Transaction tx(kKivo);
        one.Listings = db::ExecQuery(QStringLiteral("delete from LISTINGS where Code = ?"), kKivo, {code});
        if (propertyUnused(property))
          one.Properties = db::ExecQuery(QStringLiteral("delete from PROPERTY where Code = ?"), kKivo, {property});
        bool vendorGone = false;
        if (vendor != 0 && contactUnnamed(vendor)) {
          vendorGone = db::ExecQuery(QStringLiteral("delete from CONTACT where Code = ?"), kKivo, {vendor}) > 0;
          one.Vendors = vendorGone ? 1 : 0;
        }
        one.Activities = vendorGone
                             ? db::ExecQuery(QStringLiteral("delete from ACTIVITY where Contact = ? or Listing = ?"),
                                             kKivo, {vendor, code})
                             : db::ExecQuery(QStringLiteral("delete from ACTIVITY where Listing = ?"), kKivo, {code});
        one.Adverts = db::ExecQuery(QStringLiteral("delete from ADTEXT where Listing = ?"), kKivo, {code});
        tx.commit();
        n.Listings += one.Listings;
        n.Properties += one.Properties;
        n.Vendors += one.Vendors;
        n.Activities += one.Activities;
        n.Adverts += one.Adverts;
      }
    } catch (const std::exception &e) {
      n.Error = QString::fromUtf8(e.what());
      break;
    }
    if (step && !step()) {
      n.Cancelled = true;
      break;
    }
  }
  return n;
}

TGalleryDeleteCounts DeleteSales(const QList<int> &codes, const std::function<bool()> &step) {
  using namespace GalleryBatch;
  TGalleryDeleteCounts n;
  for (int code : codes) {
    try {
      db::Table sale(QStringLiteral("SALES"));
      sale.open();
      if (sale.locate(QStringLiteral("Code"), code)) {
        const qint64 prop = std::llround(sale.field(QStringLiteral("Property")).asFloat());
        sale.close();
        db::Transaction tx(kKivo);
        const int deleted = db::ExecQuery(QStringLiteral("delete from SALES where Code = ?"), kKivo, {code});
        const int props = propertyUnused(prop)
                              ? db::ExecQuery(QStringLiteral("delete from PROPERTY where Code = ?"), kKivo, {prop})
                              : 0;
        tx.commit();
        n.Sales += deleted;
        n.Properties += props;
      }
    } catch (const std::exception &e) {
      n.Error = QString::fromUtf8(e.what());
      break;
    }
    if (step && !step()) {
      n.Cancelled = true;
      break;
    }
  }
  return n;
}

namespace GalleryBatch {
QString StoppedOn(const TGalleryDeleteCounts &c) {
  return c.Error.isEmpty() ? QString() : QStringLiteral("\n\nThe deletion stopped on an error:\n") + c.Error;
}
}  // namespace GalleryBatch

QString DeletedListingsMessage(const TGalleryDeleteCounts &c, double seconds) {
  using GalleryBatch::StoppedOn;
  QString text =
      QStringLiteral("%1 Listings\n%2 Properties\n%3 Vendors\n%4 Activity Records\n%5 Adverts\nHave been Deleted")
          .arg(c.Listings)
          .arg(c.Properties)
          .arg(c.Vendors)
          .arg(c.Activities)
          .arg(c.Adverts);
  if (c.PassedOver > 0)
    text += QStringLiteral("\n%1 Listings were not yours to delete or have an accounted sale").arg(c.PassedOver);
  return text + QStringLiteral("\nTime Elapsed %1 seconds").arg(seconds, 0, 'f', 2) + StoppedOn(c);
}

QString DeletedSalesMessage(const TGalleryDeleteCounts &c, double seconds) {
  using GalleryBatch::StoppedOn;
  return QStringLiteral(
             "%1 Sales History Records and %2 associated Property Records have been permanently deleted\nTime "
             "Elapsed %3 seconds")
             .arg(c.Sales)
             .arg(c.Properties)
             .arg(seconds, 0, 'f', 2) +
         StoppedOn(c);
}

}  // namespace kivo
