// The read-in data module: the listing module's tables set up for readers, the two tables of its
// own and the suburb control check.
#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"
#include "data/core/StdCalcFields.h"
#include "db/Connection.h"
#include "db/Dialect.h"

#include <QSqlQuery>

#include <memory>

namespace kivo {

namespace {

constexpr int kSuburbWidth = 30;

bool isYes(const QString &flag) { return flag.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

std::unique_ptr<T__dmRead> &instance() {
  static std::unique_ptr<T__dmRead> module;
  return module;
}

}  // namespace

T__dmRead::T__dmRead(QObject *parent) : TKivoStdListData(parent) {
  setObjectName(QStringLiteral("__dmRead"));
  ChkContact.setObjectName(QStringLiteral("ChkContact"));
  Suburbs.setObjectName(QStringLiteral("Suburbs"));
  ListingAdverts.setObjectName(QStringLiteral("ListingAdverts"));
  ChkContact.setDatabaseName(QStringLiteral("KIVO"));
  Suburbs.setDatabaseName(QStringLiteral("KIVO"));
  ListingAdverts.setDatabaseName(QStringLiteral("KIVO"));

  // Listings by Ref, without the calculated fields.
  Listings.setIndexName(QStringLiteral("Ref_Order"));
  Listings.onCalcFields = nullptr;
  Listings.onFetchWindow = nullptr;
  AdText.onCalcFields = nullptr;
  // An advert takes its code when it is posted (its rule gives it a fresh one on every post): the
  // code a new advert would take first is never stored.
  AdText.onNewRecord = nullptr;
  // Activities and sales unlinked: a reader sees and appends any row.
  Activity.clearMasterLink();
  Activity.setIndexName(QString());
  sales.setIndexName(QStringLiteral("Property_SaleDate"));
  sales.onCalcFields = nullptr;
  // AdText's order, filter and rules; the listing's rights check is the caller's.
  ListingAdverts.setIndexName(QStringLiteral("Prop_idx"));
  ListingAdverts.onFilterRecord = [this](db::Dataset &ds) { return AdTextFilterRecord(ds); };
  ListingAdverts.setFiltered(true);
  ListingAdverts.beforePost = [this](db::Dataset &ds) { AdTextBeforePost(ds); };

  // A suburb's row written (here, or by any dataset of the program once committed): its
  // remembered answer goes.
  Suburbs.afterPost = [this](db::Dataset &) { ForgetLookups(); };
  Suburbs.afterDelete = [this](db::Dataset &) { ForgetLookups(); };
  connect(&db::ChangeNotifier::instance(), &db::ChangeNotifier::tableChanged, this,
          [this](const QString &, const QString &table) {
            if (table == QLatin1String("SUBURBS"))
              ForgetLookups();
          });

  for (db::Table *t : {&Listings, &Prop, &Vendor, &Activity, &AdText, &sales, &propSales, &chkProp, &Spers, &Sol,
                       &Contact, &ActTmp, &ChkContact, &Suburbs, &ListingAdverts})
    t->open();
}

T__dmRead::~T__dmRead() = default;

void T__dmRead::ListingsCalcFields(db::Dataset &ds) { Q_UNUSED(ds); }
void T__dmRead::AdTextCalcFields(db::Dataset &ds) { Q_UNUSED(ds); }
void T__dmRead::salesCalcFields(db::Dataset &ds) { Q_UNUSED(ds); }
bool T__dmRead::ListingsFilterRecord(db::Dataset &ds) {
  Q_UNUSED(ds);
  return true;
}

bool T__dmRead::CheckReadInSuburb(const QString &Suburb, bool AddIfMissing, bool ForSales) {
  const QString key = Suburb.left(kSuburbWidth).toUpper();
  // A suburb met before in this read: its row is as it was then (only a failed record, which
  // forgets these, can have taken a row away).
  if (const auto known = m_suburbs.constFind(key); known != m_suburbs.constEnd())
    return ForSales ? known->fromReinz : known->fromListingTransfers;
  // Only "1" reads a new suburb's listings (as the settings editor writes it ticked).
  const bool addAsYes =
      kivoIni().readString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("0")).trimmed() ==
      QLatin1String("1");
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  if (!Suburbs.locate(QStringLiteral("Suburb"), key, anyCase)) {
    if (!AddIfMissing)
      return false;
    Suburbs.append();
    Suburbs.field(QStringLiteral("Suburb")).setAsString(key);
    Suburbs.field(QStringLiteral("FromREINZ")).setAsString(QStringLiteral("N"));
    Suburbs.field(QStringLiteral("OnMarketShare")).setAsString(QStringLiteral("N"));
    Suburbs.field(QStringLiteral("FromListingTransfers"))
        .setAsString(addAsYes ? QStringLiteral("Y") : QStringLiteral("N"));
    if (!Suburbs.post()) {
      Suburbs.cancel();
      return false;
    }
  }
  const SuburbFlags flags{isYes(Suburbs.field(QStringLiteral("FromREINZ")).asString()),
                          isYes(Suburbs.field(QStringLiteral("FromListingTransfers")).asString())};
  if (m_remembering > 0)
    m_suburbs.insert(key, flags);
  return ForSales ? flags.fromReinz : flags.fromListingTransfers;
}

void T__dmRead::ForgetLookups() { m_suburbs.clear(); }

void T__dmRead::RememberLookups(bool on) {
  m_remembering = qMax(0, m_remembering + (on ? 1 : -1));
  m_suburbs.clear();
  m_emailWithoutNames.reset();
}

void T__dmRead::HoldEditCalcFields(bool on) { m_editCalcHeld = qMax(0, m_editCalcHeld + (on ? 1 : -1)); }

bool T__dmRead::editCalcSkipped(const db::Dataset &ds) const {
  const db::DatasetState state = ds.recordState();
  return m_editCalcHeld > 0 && (state == db::DatasetState::Edit || state == db::DatasetState::Insert);
}

void T__dmRead::PropCalcFields(db::Dataset &ds) {
  if (!editCalcSkipped(ds))
    TKivoStdListData::PropCalcFields(ds);
}

void T__dmRead::VendorCalcFields(db::Dataset &ds) {
  if (editCalcSkipped(ds))
    return;
  if (m_remembering == 0) {
    TKivoStdListData::VendorCalcFields(ds);
    return;
  }
  if (!m_emailWithoutNames)
    m_emailWithoutNames = FullEmailWithoutNames();
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("PhoneDetails"), true, false, false);
  CalcFullEmail(ds, *m_emailWithoutNames);
}

int T__dmRead::firstCode(const QString &statement, const QString &value, const QString &table) {
  QSqlQuery &q = m_lookups.exec(QStringLiteral("KIVO"), statement, {value}, table);
  const int code = q.next() ? q.value(0).toInt() : 0;
  q.finish();
  return code;
}

int T__dmRead::ListingCodeOfRef(const QString &ref) {
  if (ref.isEmpty())
    return 0;
  return firstCode(QStringLiteral("SELECT code FROM listings WHERE ref = ? ORDER BY ref, kivo_rowid LIMIT 1"), ref,
                   QStringLiteral("LISTINGS"));
}

QSet<QString> T__dmRead::ListingRefsAmong(const QStringList &refs) {
  QStringList asked;
  QSet<QString> seen;
  for (const QString &ref : refs)
    if (!ref.isEmpty() && !seen.contains(ref)) {
      seen.insert(ref);
      asked << ref;
    }
  // The locate's condition (ref = ?, where only identical texts are equal) on the Ref index, a
  // statement of a few hundred values at a time.
  constexpr int kPerStatement = 250;
  QSet<QString> found;
  for (qsizetype from = 0; from < asked.size(); from += kPerStatement) {
    const QStringList part = asked.mid(from, kPerStatement);
    QString marks = QStringLiteral("?");
    for (qsizetype k = 1; k < part.size(); ++k)
      marks += QStringLiteral(", ?");
    QVariantList values;
    values.reserve(part.size());
    for (const QString &ref : part)
      values << ref;
    QSqlQuery &q =
        m_lookups.exec(QStringLiteral("KIVO"), QStringLiteral("SELECT ref FROM listings WHERE ref IN (%1)").arg(marks),
                       values, QStringLiteral("LISTINGS"));
    while (q.next())
      found.insert(q.value(0).toString());
    q.finish();
  }
  return found;
}

bool T__dmRead::SaleOfRefExists(const QString &ref, bool anyCase) {
  if (ref.isEmpty())
    return false;
  const db::Dialect &d = db::dialect(db::engineOf(QStringLiteral("KIVO")));
  const QString statement = anyCase ? QStringLiteral("SELECT code FROM sales WHERE %1 = %2 LIMIT 1")
                                          .arg(d.lower(QStringLiteral("ref")), d.lower(QStringLiteral("?")))
                                    : QStringLiteral("SELECT code FROM sales WHERE ref = ? LIMIT 1");
  QSqlQuery &q = m_lookups.exec(QStringLiteral("KIVO"), statement, {ref}, QStringLiteral("SALES"));
  const bool found = q.next();
  q.finish();
  return found;
}

int T__dmRead::ContactCodeOfLinkCode(const QString &linkCode) {
  if (linkCode.isEmpty())
    return 0;
  return firstCode(QStringLiteral("SELECT code FROM contact WHERE linkcode = ? ORDER BY code, kivo_rowid LIMIT 1"),
                   linkCode, QStringLiteral("CONTACT"));
}

void T__dmRead::CancelPending() {
  ForgetLookups();
  // The listing first: its cancel takes the property, vendor and advert with it.
  for (db::Table *t : {&Listings, &Prop, &Vendor, &AdText, &ListingAdverts, &sales, &propSales, &Activity, &Notes,
                       &Contact, &ChkContact, &Spers, &Sol, &chkProp, &ActTmp, &Suburbs})
    if (t->isActive() && (t->state() == db::DatasetState::Edit || t->state() == db::DatasetState::Insert))
      t->cancel();
}

ContactFilterSuspended::ContactFilterSuspended(T__dmRead &dm)
    : m_dm(dm), m_wasFiltered(dm.Contact.filtered()), m_inFlight(std::uncaught_exceptions()) {
  m_dm.Contact.setFiltered(false);
}

ContactFilterSuspended::~ContactFilterSuspended() {
  db::restoreAfterScope(m_dm.Contact, std::uncaught_exceptions() > m_inFlight,
                        [this] { m_dm.Contact.setFiltered(m_wasFiltered); });
}

T__dmRead &Create_dmRead() {
  if (!instance())
    instance() = std::make_unique<T__dmRead>();
  return *instance();
}

T__dmRead *dmRead() { return instance().get(); }

void Free_dmRead() { instance().reset(); }

}  // namespace kivo

#include "moc_ReadinDS.cpp"
