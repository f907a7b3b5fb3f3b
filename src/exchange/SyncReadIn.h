// The synchronisation read-in without its windows: connect and log in to one server of
// "Synchro.ini", download what changed since a cutoff into the server module's packets, and merge
// the packets into the local tables through the read-in module, so that every row passes the
// record rules of a row typed by hand.
//
//   SyncReadIn readIn(server, Create_dmRead(), &view);   // view: the screen's windows, or none
//   readIn.LoadServerSettings("Default");
//   if (readIn.GetDataFromServer())
//     readIn.ReadDataIntoDatabase();
//   QString failures = readIn.TransferAllServers();     // every server, no questions
//
// What the server sends never decides a local key: the listing, property, vendor, sale and advert
// codes and their links come from the local counters and rules, whatever the packet carries.
// A server's LastTransfer moves only after a complete read-in with the server's own filters that
// read listings, adverts and sales from a cutoff no later than the last one, so a one-listing or
// partial run never skips changes that were not fetched.
#pragma once

#include "transfer/MultiTimer.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace kivo {

namespace sync {
class T__dmSyncroServer;
class SyncDataset;
}  // namespace sync
namespace db {
class Dataset;
}
class T__dmRead;

// What the read-in shows while it works: the progress, status and summary windows. The defaults
// show nothing (runs without a screen).
class SyncReadInView {
public:
  virtual ~SyncReadInView() = default;
  // Panels of the progress window.
  enum Panel { pListings = 0, pAdverts, pSales, pPhotos, pMedia, pActivity };

  virtual void ShowStatus(const QString &message) { Q_UNUSED(message); }
  virtual void CloseStatus() {}
  // Opens the progress window for the server; each panel's count, -1 when its dataset is closed.
  virtual void ProgressStart(const QString &serverName, const QList<int> &counts) {
    Q_UNUSED(serverName);
    Q_UNUSED(counts);
  }
  virtual void ProgressStop() {}
  virtual void ProgressPanel(Panel panel, int count) {
    Q_UNUSED(panel);
    Q_UNUSED(count);
  }
  virtual void ProgressStep() {}
  virtual void ProgressMediaInfo(const QString &text) { Q_UNUSED(text); }
  // True once Cancel was pressed in the progress window.
  virtual bool Cancelled() const { return false; }
  virtual void ShowSummary() {}
  // Lets the windows repaint between servers.
  virtual void ProcessMessages() {}
};

class SyncReadIn {
public:
  using Clock = std::function<QDateTime()>;

  SyncReadIn(sync::T__dmSyncroServer &server, T__dmRead &read, SyncReadInView *view = nullptr, Clock clock = {});
  ~SyncReadIn();

  // ---- The chosen server's settings as the download uses them (the screen's edits)
  QString ServerName;
  QString Address;
  QString DaysBack;  // whole days; anything else fails the download
  QString ReferenceFilter;
  QString Category;
  QString Password;
  // What the download fetches.
  bool GetListings = true, GetAdvertising = true, GetSales = true, GetPhotos = true, GetMedia = false,
       GetActivity = false, GetMaps = true;
  // What the read-in merges (set by RefreshReadChoices; media and activity may be unticked).
  bool ReadListingsOn = false, ReadAdvertsOn = false, ReadSalesOn = false, ReadPhotosOn = false, ReadMediaOn = false,
       ReadActivityOn = false;
  bool OneListing = false;
  bool DontUpdateMyVendors = false;

  // ---- Messages kept for the life of the screen
  QStringList ListingMessages, AdvertMessages, SaleMessages, PhotoMessages, QuickSummary, Times;
  // One line per failure: the server's name, ": " and the message.
  QStringList ErrorList;
  TMultiTimer Timer;

  // The run over all servers sets it; "Transfer Data" clears it. While set, failures go to the
  // error list instead of being shown, and the summary is not shown.
  static bool Silent;

  // The servers of "Synchro.ini" in file order.
  static QStringList ServerNames();
  // "Default" when present (any case), else the first; empty when there is none.
  static QString DefaultServerName(const QStringList &names);
  // Fills the settings and ticks from the server's keys; the days from its LastTransfer to now,
  // plus 5. Nothing when `name` is empty.
  void LoadServerSettings(const QString &name);

  // Connects to Address ("host" or "host:port") and logs in as this office. SyncError on any
  // failure.
  void ConnectAndLogin();
  void Logout();
  // Connects, logs in and downloads; false after a failure (shown, or listed when silent). A
  // connection failure is shown and raised as db::Abort, which callers do not report.
  bool GetDataFromServer();
  // Merges the packets; true when every step ran to its end. A step's exception reaches the
  // caller after the summary and the log-out.
  bool ReadDataIntoDatabase();
  // The read-in ticks and counts from the packets and lists.
  void RefreshReadChoices();
  // Counts of the listing, advert, sales, picture, media and activity lists; -1 when closed.
  QList<int> Counts() const;

  // Every server in turn without questions; every failure of every turn, one line each with the
  // server's name, empty when there was none. `choose` (the screen's) makes a server current
  // before its turn; without it LoadServerSettings is used.
  QString TransferAllServers(const std::function<void(const QString &)> &choose = {});

  // Asks for the reference of "Get One Listing Only"; false when cancelled or blank. Otherwise the
  // filter is the reference, the days 9999 and sales are not fetched.
  bool PrepareOneListing();

  // The steps of the read-in; false when Cancel was pressed.
  bool ReadListings();
  bool ReadAdverts();
  bool ReadSales();
  bool ReadActivity();
  bool ReadPhotos();
  bool ReadMedia();

  // ---- Code lists and contacts from the server (while connected)
  // Replaces the pick list of CODEDATA `typeId` with the server's after the question ("Complete"
  // after either answer); the rows get fresh codes. The delete and the inserts are one
  // transaction: a failure keeps the old list and is raised. True when the list was replaced.
  bool ReplaceCodeList(const QString &typeId, const QString &name);
  // Merges the server's solicitors ("SOL") or salespeople ("SP") by link code after the
  // questions; the office ("O") and the signed-in salesperson are never overwritten, and a local
  // contact keeps its code and note. The number of contacts written; -1 when the user said No.
  int ReadInContacts(const QString &kind);

  // The timing report of the last read-in.
  QStringList TimingReport() const;

  sync::T__dmSyncroServer &Server() { return m_server; }
  T__dmRead &Read() { return m_read; }
  QDateTime Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

  // A routing of a packet's fields into the read-in module's tables: for each packet field, the
  // local dataset and field name it is copied into, or none. Fields that identify or link local
  // rows are never routed.
  struct Route {
    int packetField;
    db::Dataset *table;
    QString field;
    QString tablePart;
    int tableField;  // the field's index in `table`
  };
  QList<Route> RouteFields(sync::SyncDataset &packet) const;
  // The table part and field name of an origin ("kivo.\"Prop.DB\".St_No" gives Prop and St_No).
  static void SplitOrigin(const QString &origin, QString &tablePart, QString &field);

private:
  void error(const QString &message);
  void showError(const QString &first, const QString &second);
  void copyRow(sync::SyncDataset &packet, const QList<Route> &routes);
  void stampSystemLastTransfer();
  bool fullRunForLastTransfer() const;

  sync::T__dmSyncroServer &m_server;
  T__dmRead &m_read;
  SyncReadInView m_noView;
  SyncReadInView *m_view;
  Clock m_clock;
  // The server's own settings as loaded, to tell a run with them from one with edits.
  QString m_savedFilter, m_savedCategory;
  QDate m_savedLastTransfer;
  bool m_getDataDone = false;
  int m_cutoffDays = 0;
};

}  // namespace kivo
