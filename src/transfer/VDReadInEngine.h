// The zipped table transfer read in: another installation's tables (listings with property and
// vendor, sales with property, adverts, buyers, salespeople and solicitors, activities) copied
// record by record into the data, matching present rows by their natural keys.
//
//   QString run, error;
//   if (!UnpackTransferArchive(zip, GetBDEAliasPath("KivoTransfer"), run, error)) return refuse(error);
//   T__dmVDReadIn tables;
//   tables.Open(run);                              // tables that cannot be opened leave a message
//   TReadInLog log("Vendara Readin");
//   TVDReadIn reader(Create_dmRead(), tables, log, TVDReadInOptions::Load());
//   QString summary;
//   reader.Run({TVDReadIn::Listings, TVDReadIn::Sales}, summary);   // each record one transaction
//   tables.Close();
//   RemoveRunFolder(run);
#pragma once

#include "transfer/ParadoxTable.h"
#include "transfer/ReadInLog.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

class T__dmRead;

namespace db {
class Dataset;
}

// The four options of the read-in, kept in "kivo.ini" [Transfers].
struct TVDReadInOptions {
  bool ObeyControlFile = false;
  bool PartialVendor = false;
  bool OverwriteListings = true;
  bool OverwriteAdvertising = true;
  static TVDReadInOptions Load();
  void Save() const;
  friend bool operator==(const TVDReadInOptions &, const TVDReadInOptions &) = default;
};

// The field lists copied from each transfer table, in the order they are copied.
const QStringList &VDListingFields();
const QStringList &VDListingPropertyFields();
const QStringList &VDVendorFields();  // full vendor, and buyer
const QStringList &VDPartialVendorFields();
const QStringList &VDSalesFields();
const QStringList &VDSalePropertyFields();
const QStringList &VDAdvertFields();
const QStringList &VDSperSolFields();
const QStringList &VDActivityFields();

// Posts a dataset that is being edited or inserted; does nothing otherwise.
void CheckPost(db::Dataset &ds);
// When both datasets have the field, the target takes the source's value; true always.
bool DoCopyField(db::Dataset &source, db::Dataset &target, const QString &field);

// The tables of one unpacked transfer, read-only.
class T__dmVDReadIn {
public:
  // Opens the tables found in `folder` (names without regard to case). A group that cannot be
  // opened is left closed with its message in Messages(): listings, property and vendors; sales
  // and property; advertising. Buyers, salespeople/solicitors and activities are closed quietly.
  void Open(const QString &folder);
  void Close();

  ParadoxTable qListings;     // in Ref order
  ParadoxTable tProperty;     // the properties of listings and sales, found by Code
  ParadoxTable tVendors;      // found by Code
  ParadoxTable qSales;        // file order
  ParadoxTable tAdvertising;  // file order
  ParadoxTable tBuyers;       // in Code order
  ParadoxTable tSperSol;      // file order
  ParadoxTable tActivity;     // file order

  bool ListingsOpen() const { return m_listings; }
  bool SalesOpen() const { return m_sales; }
  bool AdvertisingOpen() const { return m_advertising; }
  bool BuyersOpen() const { return tBuyers.isActive(); }
  bool SperSolOpen() const { return tSperSol.isActive(); }
  bool ActivityOpen() const { return tActivity.isActive(); }
  const QStringList &Messages() const { return m_messages; }
  // What was wrong with each table that could not be opened, for the log.
  const QStringList &Reasons() const { return m_reasons; }
  // The date of "Listings.db" as it was packed (invalid when there is none).
  QDateTime ListingsFileDate() const { return m_listingsDate; }
  const QString &Folder() const { return m_folder; }

  // Moves `table` (tProperty or tVendors, or any other table of the transfer) to its row of that
  // Code: false when it has none or is closed. The first row of a Code wins, as a locate finds it.
  bool FindByCode(ParadoxTable &table, const QVariant &code);

private:
  // Where each Code stands in tProperty and tVendors, made once when they are opened: every
  // listing and sale finds its property and vendor here.
  QHash<qint64, db::Bookmark> m_propertyAt, m_vendorAt;
  bool m_listings = false, m_sales = false, m_advertising = false;
  QStringList m_messages, m_reasons;
  QDateTime m_listingsDate;
  QString m_folder;
};

class TVDReadIn {
public:
  enum Section { Listings, Sales, Advertising, Buyers, SperSol, Activity };

  TVDReadIn(T__dmRead &dm, T__dmVDReadIn &tables, TReadInLog &log, const TVDReadInOptions &options);

  // Told before each record (its text, its number from 0, the section's count); true asks to
  // stop. The read stops before the next record, saying so in the log.
  std::function<bool(const QString &text, int at, int count)> Step;
  // Asked when a Cancel comes during the activities: true ends them.
  std::function<bool()> AbortActivity;

  // Reads the sections asked for, in the order listings, sales, advertising, buyers,
  // salespeople and solicitors, activity; `summary` gains each section's title and result. True
  // when every record was read: only then is the office's last transfer set, to the date of the
  // transfer's "Listings.db" (today when there is none). An error or a Cancel ends the read there;
  // the records before it stay.
  bool Run(const QList<Section> &sections, QString &summary);

  QString ReadListings();
  QString ReadSales();
  QString ReadAdvertising();
  QString ReadBuyers();
  QString ReadSperSol();
  QString ReadActivity();
  bool Stopped() const { return m_stopped; }

private:
  bool step(const QString &text, int at, int count);
  void stop(const ReadInPlace &place, const QString &why);
  QString placeText(db::Dataset &property, const QString &ref);
  // A listing this reader saved, with its property and vendor: saved again as an advert of it
  // is written, it would take nothing new while the day is the same and neither its property nor
  // its vendor was written since (by another listing or a sale).
  void listingSaved(int listing, int property, int vendor);
  void propertyOrVendorSaved(int property, int vendor, int byListing);
  void forgetSaved(int listing);
  // The advert of `listing` may be written alone (ListingAdverts), without moving Listings and
  // saving the listing again with it: the listing is one saved unchanged since (above), the
  // user may change any listing (the listing's own check is not needed to decide), and Listings
  // does not stand on it (its AdText would be left showing the advert as it was).
  bool advertAlone(int listing);

  T__dmRead &m_dm;
  T__dmVDReadIn &m_t;
  TReadInLog &m_log;
  TVDReadInOptions m_options;
  bool m_stopped = false;
  struct SavedListing {
    QDate day;
    int property = 0;
    int vendor = 0;
  };
  QHash<int, SavedListing> m_saved;                    // by listing Code
  QHash<int, int> m_savedByProperty, m_savedByVendor;  // the listing in m_saved of each
};

}  // namespace kivo
