// The synchronisation read-in without its windows: connect and log in to one server of
// "Synchro.ini", download what changed since a cutoff into the server module's packets, and merge
// the packets into the local tables through the read-in module, so that every row passes the
// record rules of a row typed by hand.
//
//   SyncReadIn readIn(server, Create_dmRead());
//   SyncReadInSettings run = readIn.LoadServerSettings("Default");   // the screen may edit it
//   if (readIn.GetDataFromServer(run, progress))                     // ticks what to read in
//     readIn.ReadDataIntoDatabase(run, progress);
//   QString failures = readIn.TransferAllServers();                  // every server, no questions
//
// Each run takes its settings as a value; the engine keeps only what the runs leave behind (the
// messages, the failures, the timings) for the screen to show. Progress and Cancel go through the
// ProgressSink: the read-in reports each step's rows under the step's caption (`StepCaption`) and
// stops at the next whole record once cancelled.
//
// What the server sends never decides a local key: the listing, property, vendor, sale and advert
// codes and their links come from the local counters and rules, whatever the packet carries.
// A server's LastTransfer moves only after a complete read-in with the server's own filters that
// read listings, adverts and sales from a cutoff no later than the last one, so a one-listing or
// partial run never skips changes that were not fetched.
#pragma once

#include "transfer/MultiTimer.h"

#include "common/Progress.h"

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

// The chosen server's settings as one run uses them: loaded from "Synchro.ini", then edited on the
// screen.
struct SyncReadInSettings {
  QString ServerName;
  QString Address;
  QString DaysBack;  // whole days; anything else fails the download
  QString ReferenceFilter;
  QString Category;
  QString Password;
  // What the download fetches.
  bool GetListings = true, GetAdvertising = true, GetSales = true, GetPhotos = true, GetMedia = false,
       GetActivity = false, GetMaps = true;
  // What the read-in merges (the download ticks what it fetched; media and activity may be
  // unticked after).
  bool ReadListingsOn = false, ReadAdvertsOn = false, ReadSalesOn = false, ReadPhotosOn = false, ReadMediaOn = false,
       ReadActivityOn = false;
  bool OneListing = false;
  bool DontUpdateMyVendors = false;
  // A run without a person to ask (the run over every server): failures go to the error list
  // instead of being shown, no new certificate is accepted and no summary is shown.
  bool Silent = false;
};

class SyncReadIn {
public:
  using Clock = std::function<QDateTime()>;
  // The steps of the read-in, in the order they run.
  enum Step { sListings = 0, sAdverts, sSales, sPhotos, sMedia, sActivity };

  SyncReadIn(sync::T__dmSyncroServer &server, T__dmRead &read, Clock clock = {});
  ~SyncReadIn();

  // The caption a step's reports carry ("Listings", "Adverts", "Sales", "Photos", "Media",
  // "Activity"); the step of a caption, -1 for any other text.
  static QString StepCaption(Step step);
  static int StepOf(const QString &caption);

  // The servers of "Synchro.ini" in file order.
  static QStringList ServerNames();
  // "Default" when present (any case), else the first; empty when there is none.
  static QString DefaultServerName(const QStringList &names);
  // The server's settings and ticks from its keys; the days from its LastTransfer to now, plus 5.
  // Remembered as the server's own, to tell a run with them from one with edits. Nothing when
  // `name` is empty.
  SyncReadInSettings LoadServerSettings(const QString &name);

  // Connects to Address ("host" or "host:port") and logs in as this office. SyncError on any
  // failure.
  void ConnectAndLogin(const SyncReadInSettings &run);
  void Logout();
  // Connects, logs in and downloads, saying each step through `progress`'s text; ticks in `run`
  // what the read-in can merge. False after a failure (shown, or listed when silent). A
  // connection failure is shown and raised as db::Abort, which callers do not report.
  bool GetDataFromServer(SyncReadInSettings &run, ProgressSink &progress = NullProgress::instance());
  // Merges the packets ticked in `run`; true when every step ran to its end (false once
  // `progress` was cancelled). A step's exception reaches the caller after the log-out.
  bool ReadDataIntoDatabase(const SyncReadInSettings &run, ProgressSink &progress = NullProgress::instance());
  // The read-in ticks from the packets and lists.
  void RefreshReadChoices(SyncReadInSettings &run) const;
  // Counts of the listing, advert, sales, picture, media and activity lists; -1 when closed.
  QList<int> Counts() const;

  // How a run over every server runs a server's download or read-in: calls `work` with a sink
  // and gives back its answer (the screen runs each under its window).
  enum class Part { Download, ReadIn };
  using PartHost = std::function<bool(Part, const std::function<bool(ProgressSink &)> &work)>;
  // Every server in turn without questions; every failure of every turn, one line each with the
  // server's name, empty when there was none. `choose` (the screen's) makes a server current and
  // gives its settings; without it LoadServerSettings is used. Without `host` the parts run here,
  // reporting nowhere.
  QString TransferAllServers(const std::function<SyncReadInSettings(const QString &)> &choose = {},
                             const PartHost &host = {});

  // Asks for the reference of "Get One Listing Only"; false when cancelled or blank. Otherwise the
  // filter is the reference, the days 9999 and sales are not fetched.
  static bool PrepareOneListing(SyncReadInSettings &run);

  // ---- Code lists and contacts from the server (while connected)
  // Replaces the pick list of CODEDATA `typeId` with the server's after the question ("Complete"
  // after either answer); the rows get fresh codes. The delete and the inserts are one
  // transaction: a failure keeps the old list and is raised. True when the list was replaced.
  bool ReplaceCodeList(const QString &typeId, const QString &name);
  // Merges the server's solicitors ("SOL") or salespeople ("SP") by link code after the
  // questions, saying how far it is through `progress`'s text; the office ("O") and the signed-in
  // salesperson are never overwritten, and a local contact keeps its code and note. The number of
  // contacts written; -1 when the user said No.
  int ReadInContacts(const QString &kind, ProgressSink &progress = NullProgress::instance());

  // Called before the read-in asks or tells the user anything, so that a window of the screen's
  // that stays on top steps aside.
  void SetBeforeQuestion(std::function<void()> hook) { m_beforeQuestion = std::move(hook); }

  // ---- What the runs leave behind, kept for the life of the screen
  const QStringList &ListingMessages() const { return m_listingMessages; }
  const QStringList &AdvertMessages() const { return m_advertMessages; }
  const QStringList &SaleMessages() const { return m_saleMessages; }
  const QStringList &PhotoMessages() const { return m_photoMessages; }
  const QStringList &QuickSummary() const { return m_quickSummary; }
  const QStringList &Times() const { return m_times; }
  // One line per failure: the server's name, ": " and the message.
  const QStringList &ErrorList() const { return m_errorList; }
  void ClearErrors() { m_errorList.clear(); }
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
  // The steps of the read-in; false when cancelled.
  bool ReadListings(const SyncReadInSettings &run, ProgressSink &progress);
  bool ReadAdverts(const SyncReadInSettings &run, ProgressSink &progress);
  bool ReadSales(const SyncReadInSettings &run, ProgressSink &progress);
  bool ReadActivity(const SyncReadInSettings &run, ProgressSink &progress);
  bool ReadPhotos(const SyncReadInSettings &run, ProgressSink &progress);
  bool ReadMedia(const SyncReadInSettings &run, ProgressSink &progress);

  void error(const QString &message);
  void showError(const QString &first, const QString &second);
  void beforeQuestion();
  void copyRow(sync::SyncDataset &packet, const QList<Route> &routes);
  void stampSystemLastTransfer();
  bool fullRunForLastTransfer(const SyncReadInSettings &run) const;

  sync::T__dmSyncroServer &m_server;
  T__dmRead &m_read;
  Clock m_clock;
  std::function<void()> m_beforeQuestion;
  // The server of the last settings loaded or run, naming each failure.
  QString m_serverName;
  QStringList m_listingMessages, m_advertMessages, m_saleMessages, m_photoMessages, m_quickSummary, m_times;
  QStringList m_errorList;
  TMultiTimer m_timer;
  // The server's own settings as loaded, to tell a run with them from one with edits.
  QString m_savedFilter, m_savedCategory;
  QDate m_savedLastTransfer;
  bool m_getDataDone = false;
  int m_cutoffDays = 0;
};

}  // namespace kivo
