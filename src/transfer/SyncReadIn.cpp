// The synchronisation read-in: connection, download, the field routing and the merge steps.
#include "transfer/SyncReadIn.h"

#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/PostInTransaction.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/MediaDir.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Error.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionGroup.h"
#include "sync/SyncClient.h"
#include "sync/SyncError.h"
#include "sync/SynchroIniFile.h"
#include "sync/SyncroServerData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <exception>
#include <memory>

namespace kivo {

namespace {

// Passed to the transaction groups and transactions below, so that a record's transaction and the
// group around it name the same database.
const QString kKivoAlias = QStringLiteral("KIVO");

// Fields that identify or link local rows, by table part: the local counters and rules decide
// them, never the server.
bool syncReadInKeyField(const QString &tablePart, const QString &field) {
  // Table parts are compared without regard to case, and so are the fields. "Listings.Code" is
  // held back, while "Listings.Ref" is not and comes from the server. A table part that is not in
  // the list holds back nothing, so a further table needs its own entry here before RouteFields
  // may route to it.
  static const QList<QPair<QString, QStringList>> keys = {
      {QStringLiteral("Listings"), {QStringLiteral("Code"), QStringLiteral("Property"), QStringLiteral("Vendor")}},
      {QStringLiteral("Prop"), {QStringLiteral("Code"), QStringLiteral("Owner")}},
      {QStringLiteral("propSales"), {QStringLiteral("Code"), QStringLiteral("Owner")}},
      {QStringLiteral("Vendor"), {QStringLiteral("Code"), QStringLiteral("Note"), QStringLiteral("LinkCode")}},
      {QStringLiteral("sales"),
       {QStringLiteral("Code"), QStringLiteral("Property"), QStringLiteral("Vendor"), QStringLiteral("Buyer")}},
  };
  for (const auto &k : keys)
    if (k.first.compare(tablePart, Qt::CaseInsensitive) == 0)
      return k.second.contains(field, Qt::CaseInsensitive);
  return false;
}

// Advert fields that place the advert: its code, its listing and its number.
bool syncReadInAdvertKey(const QString &field) {
  // ReadAdverts passes these over when it copies a packet row, because a code or listing number
  // from the server means nothing among the local rows. For an advert with a number it sets the
  // listing and the number itself.
  return field.compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("Listing"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("AdNo"), Qt::CaseInsensitive) == 0;
}

// Turns the false that edit, append or post gives back into an exception, so that a refused step
// leaves the merge through the same catch blocks as a failed one. The text given becomes the
// message the user sees.
void syncReadInMust(bool ok, const QString &what) {
  if (!ok)
    throw sync::SyncError(sync::SyncErrorKind::Failed, what);
}

// True while the dataset holds an unposted change, new or existing. The merges ask it before a
// post or a cancel and before values are copied in.
bool syncReadInEditing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// Used for the messages only. "12" and "High Street" give "12 High Street"; with an empty number
// the outer trim takes off the leading space and "High Street" is left.
QString syncReadInAddress(sync::SyncDataset &ds) {
  const QString address = ds.field(QStringLiteral("St_No")).asString().trimmed() + QLatin1Char(' ') +
                          ds.field(QStringLiteral("Street")).asString().trimmed();
  return address.trimmed();
}

// Gives -1 for a packet that is not open, which keeps "not downloaded" apart from "downloaded with
// no rows" (0).
int syncReadInCount(const db::Dataset &ds) { return ds.isActive() ? const_cast<db::Dataset &>(ds).recordCount() : -1; }

// While a merge runs, the read-in module remembers what it looks up for every row (the vendor's
// e-mail setting, suburb answers), as a transfer's read-in does, and works out the property's and
// the vendor's calculated fields once a record is posted rather than at every step of its edit;
// the module may be freed first.
class SyncReadInMergeHolds {
public:
  // Switches both holds on for as long as the object lives. ReadDataIntoDatabase keeps one as a
  // local variable, so they end on a return as well as on an exception.
  explicit SyncReadInMergeHolds(T__dmRead &dm) : m_module(&dm) {
    dm.RememberLookups(true);
    dm.HoldEditCalcFields(true);
  }
  // Releases the holds in the reverse order. The pointer is null when the module has been
  // destroyed in the meantime, and then there is nothing to release.
  ~SyncReadInMergeHolds() {
    if (auto *dm = static_cast<T__dmRead *>(m_module.data())) {
      dm->HoldEditCalcFields(false);
      dm->RememberLookups(false);
    }
  }
  SyncReadInMergeHolds(const SyncReadInMergeHolds &) = delete;
  SyncReadInMergeHolds &operator=(const SyncReadInMergeHolds &) = delete;

private:
  // A QPointer is cleared by Qt when its object is destroyed, which a plain pointer or reference
  // would not show. The cast back in the destructor relies on T__dmRead being a QObject.
  QPointer<QObject> m_module;
};

}  // namespace

SyncReadIn::SyncReadIn(sync::T__dmSyncroServer &server, T__dmRead &read, Clock clock)
    : m_server(server), m_read(read), m_clock(std::move(clock)) {}

SyncReadIn::~SyncReadIn() = default;

namespace {
// The position of a caption is its Step value: StepCaption indexes with it and StepOf returns it.
// The order therefore has to follow the enum, and Counts lists its numbers in this order too. It
// is not the order in which the steps run.
const char *const kSyncReadInSteps[] = {"Listings", "Adverts", "Sales", "Photos", "Media", "Activity"};
}

QString SyncReadIn::StepCaption(Step step) { return QString::fromLatin1(kSyncReadInSteps[step]); }

// The comparison is exact, including case: "Sales" gives 2, "sales" gives -1.
int SyncReadIn::StepOf(const QString &caption) {
  for (int i = 0; i < int(std::size(kSyncReadInSteps)); ++i)
    if (caption == QLatin1String(kSyncReadInSteps[i]))
      return i;
  return -1;
}

// The carry-over runs before the sections are read, so that sections it may add are already in the
// list. Each section name of the file counts as a server name.
QStringList SyncReadIn::ServerNames() {
  RunSynchroCarryOver();
  return SynchroIni().readSections();
}

// Prefers a server called "Default" in any case and returns it as spelled in the list; otherwise
// the first name is taken. {"Office", "default"} gives "default", {"Office", "Home"} gives
// "Office", and an empty list gives an empty name.
QString SyncReadIn::DefaultServerName(const QStringList &names) {
  for (const QString &n : names)
    if (n.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
      return n;
  return names.isEmpty() ? QString() : names.first();
}

// Besides filling the settings, it remembers the filter, category and last transfer date as
// stored. fullRunForLastTransfer later compares the run with them to see whether the user narrowed
// it. An empty name returns default settings and leaves the remembered values as they were.
SyncReadInSettings SyncReadIn::LoadServerSettings(const QString &name) {
  SyncReadInSettings r;
  if (name.isEmpty())
    return r;
  const TSynchroINISetting s = SynchroIni().Setting(name);
  r.ServerName = m_serverName = name;
  r.Address = s.Host();
  r.ReferenceFilter = s.ReferenceFilter().toUpper();
  r.Category = s.Category();
  r.Password = s.Password().toUpper();
  r.GetListings = s.ByDefaultReadinListings();
  r.GetAdvertising = s.ByDefaultReadinAdverts();
  r.GetActivity = s.ByDefaultReadinActivity();
  r.GetSales = s.ByDefaultReadinSales();
  r.GetPhotos = s.ByDefaultReadinPhotos();
  r.GetMedia = s.ByDefaultReadinMedia();
  r.GetMaps = s.ByDefaultReadinMaps();
  m_savedLastTransfer = s.LastTransfer();
  // Five days more than have passed since the last transfer, so that consecutive downloads
  // overlap. A last transfer 10 days ago gives "15". Without a valid date Qt's daysTo gives 0 and
  // the result is "5". It is text because GetDataFromServer parses and checks it.
  r.DaysBack = QString::number(m_savedLastTransfer.daysTo(Now().date()) + 5);
  // Taken after the upper-casing, so that an unchanged filter compares equal later.
  m_savedFilter = r.ReferenceFilter;
  m_savedCategory = r.Category;
  r.OneListing = false;
  return r;
}

// Takes the address apart, connects, and then logs in with the names from the local SYSTEM record.
// Nothing is returned: every failure is an exception, which GetDataFromServer reports and turns
// into an Abort.
void SyncReadIn::ConnectAndLogin(const SyncReadInSettings &run) {
  m_serverName = run.ServerName;
  m_timer.StartTimer(QStringLiteral("Login"));
  // An open connection may belong to another server or to other options, so it is closed before
  // the new one is made.
  if (m_server.Connected())
    m_server.Disconnect();
  sync::SyncConnectOptions o;
  o.port = sync::kDefaultPort;
  const QString address = run.Address;
  // The first colon separates host and port: "host: 3000" gives "host" and 3000, and "host" alone
  // keeps the default port. With a colon a number must follow, so "host:" is refused as not being
  // an integer.
  const int colon = address.indexOf(QLatin1Char(':'));
  if (colon >= 0) {
    o.host = address.left(colon).trimmed();
    const QString portText = address.mid(colon + 1).trimmed();
    bool ok = false;
    const int port = portText.toInt(&ok, 10);
    if (!ok)
      throw sync::SyncError(sync::SyncErrorKind::Connection,
                            QStringLiteral("'%1' is not a valid integer value").arg(portText));
    // Checked while the port is still an int, because the conversion to quint16 would wrap a
    // larger number round: 70000 would become 4464.
    if (port < 1 || port > 65535)
      throw sync::SyncError(sync::SyncErrorKind::Connection,
                            QStringLiteral("%1 is not a port number (1 to 65535)").arg(port));
    o.port = quint16(port);
  } else {
    o.host = address.trimmed();
  }
  // Reached with a blank address and also with one such as ":3000", which has a port but no host.
  if (o.host.isEmpty())
    throw sync::SyncError(sync::SyncErrorKind::Connection, QStringLiteral("The server address is empty"));
  TSynchroINISetting setting = SynchroIni().Setting(run.ServerName);
  // Encryption is on unless the server's section switches it off; a missing entry counts as on.
  o.useTls = SynchroIni().readBool(run.ServerName, QStringLiteral("UseEncryption"), true);
  o.pinnedSha256 = setting.CertificateSha256();
  // A silent run sets no callback, since nobody is there to answer the question. The name is
  // captured by value, so the question does not depend on the run's settings living on. The
  // default button is No, and anything but Yes refuses the certificate.
  if (!run.Silent) {
    o.acceptNewCertificate = [this, name = run.ServerName](const QString &sha256, const QString &subject) {
      beforeQuestion();
      return messageDlg(QStringLiteral("The server %1 shows a certificate that no authority of this computer "
                                       "vouches for:\n%2\nSHA-256 fingerprint: %3\n\nAccept it for this server? "
                                       "Accept it only when the office confirms this fingerprint.")
                            .arg(name, subject, sha256),
                        MsgType::Confirmation, YesNo, QStringLiteral("New Server Certificate"), No) == Yes;
    };
  }
  m_server.Connect(o);
  // Read only after Connect has returned, so a fingerprint is stored for a connection that came
  // about. When none was newly accepted the text is empty and the stored fingerprint stays as it
  // is.
  const QString accepted = m_server.SocketConnection1().connection().acceptedSha256();
  if (!accepted.isEmpty())
    setting.SetCertificateSha256(accepted);
  // The login tells the server who this desk is, from the local SYSTEM record. It needs the
  // connection made above; only the password comes from the run's settings.
  db::Table system(QStringLiteral("SYSTEM"));
  system.open();
  m_server.ServerLogin(system.field(QStringLiteral("SperName")).asString(),
                       system.field(QStringLiteral("CompanyName")).asString(), run.Password,
                       system.field(QStringLiteral("Sper")).asString());
  m_timer.StopTimer(QStringLiteral("Login"));
}

void SyncReadIn::Logout() {
  m_timer.StartTimer(QStringLiteral("LogOut"));
  m_server.Disconnect();
  m_timer.StopTimer(QStringLiteral("LogOut"));
}

// Each message carries the server's name, because TransferAllServers collects those of several
// servers in one list. The public steps set m_serverName first for this reason.
void SyncReadIn::error(const QString &message) { m_errorList << m_serverName + QStringLiteral(": ") + message; }

void SyncReadIn::beforeQuestion() {
  if (m_beforeQuestion)
    m_beforeQuestion();
}

// Shows two messages one after the other, the general one and then the cause. The hook runs once,
// before the first.
void SyncReadIn::showError(const QString &first, const QString &second) {
  beforeQuestion();
  messageDlg(first, MsgType::Error, Ok);
  messageDlg(second, MsgType::Error, Ok);
}

// Two kinds of failure leave in different ways. A failed connection is reported and thrown as
// db::Abort; a failed download is reported and returns false. The run's Read...On choices are
// updated to what arrived, so the same settings object can go on to ReadDataIntoDatabase.
bool SyncReadIn::GetDataFromServer(SyncReadInSettings &run, ProgressSink &progress) {
  m_serverName = run.ServerName;
  const auto status = [&](const char *text) {
    progress.setText(QString::fromLatin1(text) + QStringLiteral(" (") + run.ServerName + QLatin1Char(')'));
  };
  // Common end of both ways out. A run with a user shows the messages collected so far; a silent
  // one leaves them in the list for its caller. The GetData time is stopped only when the
  // connection was made.
  const auto finish = [&](bool downloaded) {
    if (!run.Silent && !m_errorList.isEmpty()) {
      beforeQuestion();
      messageDlg(m_errorList.join(QLatin1Char('\n')), MsgType::Warning, Ok);
    }
    if (downloaded)
      m_timer.StopTimer(QStringLiteral("GetData"));
  };
  status("Connecting to Server");
  m_timer.StartTimer(QStringLiteral("GetData"));
  try {
    ConnectAndLogin(run);
  } catch (const std::exception &e) {
    if (run.Silent)
      error(errorMessage(e));
    else
      showError(QStringLiteral("Connection failed!\nMake sure that you are able to connect to the server (are you "
                               "plugged into the network / connected to the internet and that the Host name is "
                               "correct"),
                errorMessage(e));
    finish(false);
    // Abort tells the caller that the user or the error list already has the reason, so it must
    // not be reported a second time. TransferAllServers catches it and goes on with the next
    // server.
    throw db::Abort{};
  }

  bool result = false;
  try {
    // Packets of an earlier download are not read again under this one's choices.
    for (sync::SyncDataset *ds : {&m_server.cdsMain, &m_server.cdsAdText, &m_server.cdsSales, &m_server.cdsActivity})
      ds->close();
    // These two lists are emptied, not closed, because RefreshReadChoices judges them by their
    // record count and the packets above by whether they are open.
    m_server.cdsPicsNotGot.emptyDataSet();
    m_server.cdsMedia.emptyDataSet();
    m_server.ClearErrors();
    bool ok = false;
    // DaysBack is free text, so it is checked here. "15" sets the cutoff to this time of day 15
    // days ago. The number is kept in m_cutoffDays, from which fullRunForLastTransfer decides
    // whether the run reached back far enough.
    const int days = run.DaysBack.trimmed().toInt(&ok);
    if (!ok)
      throw sync::SyncError(sync::SyncErrorKind::BadArguments,
                            QStringLiteral("'%1' is not a valid integer value").arg(run.DaysBack));
    m_cutoffDays = days;
    const QDateTime cutoff = Now().addDays(-days);
    if (run.GetListings) {
      m_timer.StartTimer(QStringLiteral("GetListings"));
      status("Downloading Listings");
      m_server.GetListingsPacket(cutoff, run.ReferenceFilter, run.Category);
      m_timer.StopTimer(QStringLiteral("GetListings"));
    }
    if (run.GetSales) {
      m_timer.StartTimer(QStringLiteral("GetSales"));
      status("Downloading Sales");
      m_server.GetSalesPacket(cutoff, run.ReferenceFilter);
      m_timer.StopTimer(QStringLiteral("GetSales"));
    }
    if (run.GetAdvertising) {
      m_timer.StartTimer(QStringLiteral("GetAdText"));
      status("Downloading Advertising");
      m_server.GetAdvertisingPacket(run.ReferenceFilter, cutoff);
      m_timer.StopTimer(QStringLiteral("GetAdText"));
    }
    if (run.GetActivity) {
      m_timer.StartTimer(QStringLiteral("GetActivity"));
      status("Downloading Activity");
      // A failure to get the activity is only noted and the download goes on. A failure in one of
      // the packets above goes to the outer catch and makes the whole download return false.
      try {
        m_server.GetActivityPacket(run.ReferenceFilter, cutoff);
      } catch (const std::exception &e) {
        error(errorMessage(e));
      }
      m_timer.StopTimer(QStringLiteral("GetActivity"));
    }
    // This choice also governs media and maps: GetMedia and GetMaps are only looked at inside it,
    // so without GetPhotos neither is selected.
    if (run.GetPhotos) {
      m_timer.StartTimer(QStringLiteral("GetPhotos"));
      status("Determining what photos you need");
      m_server.SelectPhotosToDownload(run.GetMedia, run.GetMaps);
      for (const QString &e : m_server.Errors()) {
        error(e);
        m_photoMessages << e;
      }
      // Cleared once copied, because ReadPhotos and ReadMedia copy the server's errors again at
      // their end and would list these a second time.
      m_server.ClearErrors();
      m_timer.StopTimer(QStringLiteral("GetPhotos"));
    }
    RefreshReadChoices(run);
    result = true;
  } catch (const std::exception &e) {
    if (run.Silent)
      error(errorMessage(e));
    else
      showError(QStringLiteral("An Error has occured while attempting to download data"), errorMessage(e));
    // Done after a failure too, so that the choices show the packets that did arrive before it.
    RefreshReadChoices(run);
  }
  m_getDataDone = result;
  finish(true);
  return result;
}

// A packet counts as soon as it is open, even with no rows: an empty sales packet still leaves its
// step on, which fullRunForLastTransfer requires. The photo and media lists need at least one row.
void SyncReadIn::RefreshReadChoices(SyncReadInSettings &run) const {
  run.ReadListingsOn = m_server.cdsMain.isActive();
  run.ReadSalesOn = m_server.cdsSales.isActive();
  run.ReadAdvertsOn = m_server.cdsAdText.isActive();
  run.ReadPhotosOn = m_server.cdsPicsNotGot.recordCount() > 0;
  run.ReadMediaOn = m_server.cdsMedia.recordCount() > 0;
  run.ReadActivityOn = m_server.cdsActivity.isActive();
}

QList<int> SyncReadIn::Counts() const {
  return {syncReadInCount(m_server.cdsMain),  syncReadInCount(m_server.cdsAdText),
          syncReadInCount(m_server.cdsSales), syncReadInCount(m_server.cdsPicsNotGot),
          syncReadInCount(m_server.cdsMedia), syncReadInCount(m_server.cdsActivity)};
}

// With a last transfer 10 days ago the proposed 15 days pass (15 >= 10), while 7 typed in by the
// user would leave a gap of three days and fail. Activity, photos and media are not asked for, so
// a run without them can still move the date.
bool SyncReadIn::fullRunForLastTransfer(const SyncReadInSettings &r) const {
  // Only a run over everything the server has changed since the last one may say so.
  return m_getDataDone && !r.OneListing && r.ReferenceFilter == m_savedFilter && r.Category == m_savedCategory &&
         r.GetListings && r.GetAdvertising && r.GetSales && r.ReadListingsOn && r.ReadAdvertsOn && r.ReadSalesOn &&
         m_savedLastTransfer.isValid() && m_cutoffDays >= m_savedLastTransfer.daysTo(Now().date());
}

// Marks the transfer in the local SYSTEM record after any completed read-in, whether or not it was
// a full run; the server's own date has the stricter test.
void SyncReadIn::stampSystemLastTransfer() {
  const QDateTime now = Now();
  TdmKivoGlobal *global = dmKivoGlobal();
  db::Table own(QStringLiteral("SYSTEM"));
  // Uses the system record the program already holds open when the global module exists, so that
  // its copy shows the change. Otherwise the table made here is opened, for this one update.
  db::Dataset &system = global ? static_cast<db::Dataset &>(global->tSystemFile) : own;
  if (!global)
    own.open();
  syncReadInMust(global ? global->EditSystemFile() : own.edit(),
                 QStringLiteral("The system record could not be changed"));
  system.field(QStringLiteral("LastTransfer")).setAsDate(now.date());
  syncReadInMust(system.post(), QStringLiteral("The system record could not be saved"));
  // Set only after the post has succeeded. The permission keeps date and time, the record only the
  // date.
  if (TPermission *p = UserPermission())
    p->LastTransfer = now;
}

// Runs the chosen merge steps over what GetDataFromServer left in the server module. It returns
// false after a cancel and throws on again after an error. In both cases, as after success, the
// connection is closed, because the photo and media steps are the last to need it.
bool SyncReadIn::ReadDataIntoDatabase(const SyncReadInSettings &run, ProgressSink &progress) {
  m_serverName = run.ServerName;
  m_timer.StartTimer(QStringLiteral("ReadData"));
  const SyncReadInMergeHolds holds(m_read);
  bool complete = true;
  // Called exactly once on each way out. A failing logout is swallowed, so that it cannot take the
  // place of the result or of the exception on its way. The times are taken after it, so that they
  // include the logout.
  const auto end = [this](bool done) {
    m_quickSummary << (done ? QStringLiteral("ReadIn Completed")
                            : QStringLiteral("ReadIn did NOT Completed - Failed or Canceled"));
    try {
      Logout();
    } catch (const std::exception &) {
      // The connection is closed either way.
    }
    m_times << TimingReport();
  };
  try {
    struct ReadStep {
      bool on;
      const char *timer;
      bool (SyncReadIn::*read)(const SyncReadInSettings &, ProgressSink &);
    };
    // Listings come first, because adverts and activities look up their listing by its Ref and
    // would miss one that is new in this download. Photos and media come last; they still fetch
    // files over the connection.
    const ReadStep steps[] = {{run.ReadListingsOn, "ReadListings", &SyncReadIn::ReadListings},
                              {run.ReadAdvertsOn, "ReadAdverts", &SyncReadIn::ReadAdverts},
                              {run.ReadSalesOn, "ReadSales", &SyncReadIn::ReadSales},
                              {run.ReadActivityOn, "ReadActivity", &SyncReadIn::ReadActivity},
                              {run.ReadPhotosOn, "ReadPhotos", &SyncReadIn::ReadPhotos},
                              {run.ReadMediaOn, "ReadMedia", &SyncReadIn::ReadMedia}};
    for (const ReadStep &s : steps) {
      if (!s.on)
        continue;
      m_timer.StartTimer(QString::fromLatin1(s.timer));
      // False means the user cancelled. The later steps are left out, but the records already
      // written stay.
      if (!(this->*s.read)(run, progress)) {
        complete = false;
        break;
      }
      m_timer.StopTimer(QString::fromLatin1(s.timer));
    }
    if (complete) {
      // Still inside the try block, so a system record that cannot be saved counts as a failed
      // read-in.
      stampSystemLastTransfer();
      m_timer.StopTimer(QStringLiteral("ReadData"));
    }
  } catch (...) {
    // ReadListings and ReadSales do not cancel the module's open edits when they throw, and
    // ReadAdverts cancels only its own table. The module is therefore told to drop them here,
    // before the logout.
    m_read.CancelPending();
    end(false);
    throw;
  }
  end(complete);
  if (complete) {
    // Moving the date after a narrowed run would make the next download start too late and miss
    // the changes this run left out.
    if (fullRunForLastTransfer(run)) {
      SynchroIni().Setting(run.ServerName).SetLastTransfer(Now().date());
      kivoIni().writeString(QStringLiteral("SyncroServer"), QStringLiteral("LastTransfer"),
                            sync::cutoffDateTimeText(Now()));
      // Updated as well, so that a further run with the same object is measured against today and
      // not against the date loaded at the start.
      m_savedLastTransfer = Now().date();
    }
  }
  return complete;
}

// Takes a field's origin apart into table and field. KIVO."Listings.DB"."Ref" loses all up to the
// first point, then ".DB" and the quotes, which leaves Listings.Ref: table part "Listings", field
// "Ref". Without a second point the field stays empty, and RouteFields passes it over.
void SyncReadIn::SplitOrigin(const QString &origin, QString &tablePart, QString &field) {
  QString rest = origin.mid(origin.indexOf(QLatin1Char('.')) + 1);
  // The extension has to go before the split below, as its point would otherwise be taken for the
  // one between table and field.
  const int db = rest.indexOf(QLatin1String(".DB"), 0, Qt::CaseInsensitive);
  if (db >= 0)
    rest.remove(db, 3);
  rest.remove(QLatin1Char('"'));
  const int point = rest.indexOf(QLatin1Char('.'));
  tablePart = point < 0 ? rest : rest.left(point);
  field = point < 0 ? QString() : rest.mid(point + 1);
}

// Works out once per packet where each of its fields belongs, so that copyRow can go by position
// for every row. The positions hold only for this packet's layout. Fields without an origin, of
// other tables, or held back by syncReadInKeyField get no route.
QList<SyncReadIn::Route> SyncReadIn::RouteFields(sync::SyncDataset &packet) const {
  const QList<QPair<QString, db::Dataset *>> tables = {{QStringLiteral("Listings"), &m_read.Listings},
                                                       {QStringLiteral("Prop"), &m_read.Prop},
                                                       {QStringLiteral("Vendor"), &m_read.Vendor},
                                                       {QStringLiteral("sales"), &m_read.sales},
                                                       {QStringLiteral("propSales"), &m_read.propSales}};
  QList<Route> routes;
  for (int i = 0; i < packet.fieldCount(); ++i) {
    QString part, name;
    SplitOrigin(packet.origin(i), part, name);
    if (part.trimmed().isEmpty() || name.isEmpty())
      continue;
    db::Dataset *table = nullptr;
    for (const auto &t : tables)
      if (t.first.compare(part, Qt::CaseInsensitive) == 0)
        table = t.second;
    if (!table || syncReadInKeyField(part, name))
      continue;
    const int at = table->fieldIndex(name);
    // A field the local table lacks is left out without an error, so the server's tables may have
    // more fields than this desk's. Calculated fields are worked out locally and take no value.
    if (at < 0 || table->fieldDefs().at(at).calculated)
      continue;
    routes.append({i, table, name, part, at});
  }
  return routes;
}

// Copies into those tables that are already in edit or insert; the caller opens them first and
// posts them afterwards. No error is raised for a table that is not.
void SyncReadIn::copyRow(sync::SyncDataset &packet, const QList<Route> &routes) {
  // The tables' calculated fields are worked out once when the row is copied, not after each of
  // its fields; controls hear of the row once.
  QList<db::Dataset *> tables;
  for (const Route &r : routes)
    if (!tables.contains(r.table) && syncReadInEditing(*r.table))
      tables.append(r.table);
  // The destructor switches the controls on again even when a value cannot be set and the copy
  // throws.
  struct ControlsHeld {
    QList<db::Dataset *> &tables;
    explicit ControlsHeld(QList<db::Dataset *> &t) : tables(t) {
      for (db::Dataset *d : tables)
        d->disableControls();
    }
    ~ControlsHeld() {
      for (db::Dataset *d : tables)
        db::restoreAfterScope(*d, false, [d] { d->enableControls(); });
    }
  } held(tables);
  for (const Route &r : routes)
    if (tables.contains(r.table))
      r.table->fieldAt(r.tableField).setValue(packet.fieldAt(r.packetField).value());
}

// Rows are written in two layers: each listing with its property and vendor in a transaction of
// its own, and many listings in one group. A listing is thus written whole or not at all, while
// the earlier ones of the group survive its failure.
bool SyncReadIn::ReadListings(const SyncReadInSettings &run, ProgressSink &progress) {
  sync::SyncDataset &p = m_server.cdsMain;
  T__dmRead &dm = m_read;
  const QList<Route> full = RouteFields(p);
  // The same routes without the vendor's fields, for listings whose vendor details the user wants
  // to keep.
  QList<Route> ownVendor;
  for (const Route &r : full)
    if (r.tablePart.toLower() != QLatin1String("vendor"))
      ownVendor.append(r);
  int added = 0, updated = 0;
  bool finished = true;
  const int total = p.recordCount();
  const QString caption = StepCaption(sListings);
  int done = 0;
  progress.report(0, total, caption);
  // Empty when no permission is set up; it is then compared with ListBy all the same.
  const QString sper = UserPermission() ? UserPermission()->SperCode : QString();
  db::TransactionGroup batch(kKivoAlias);
  // Which references of the packet's rows, from the current one on, this desk has, for telling a
  // new listing without a search of its own: looked up as each group of rows starts, so the
  // answers are no older than the group's lock on the data, for as many rows as a group holds
  // (and again for a reference not asked about yet); the group's own rows are added as written.
  const int refAt = p.fieldIndex(QStringLiteral("Ref"));
  QSet<QString> localRefs, askedRefs;
  // Keeps two sets, because only a reference that was asked about and not found is known to be
  // new. One that was never asked about leads to a fresh look-up.
  const auto lookUpRefs = [&](const QString &ref) {
    QStringList refs{ref};
    if (refAt >= 0)
      for (const db::Row &r :
           p.peekRows(p.bookmark(), true, 0, db::TransactionGroup::DefaultRows - 1, QList<int>{refAt}))
        refs << r.values.at(refAt).toString();
    localRefs = dm.ListingRefsAmong(refs);
    askedRefs = QSet<QString>(refs.cbegin(), refs.cend());
  };
  try {
    for (p.first(); !p.eof(); p.next()) {
      const QString ref = p.field(QStringLiteral("Ref")).asString();
      // begin() stands first in the condition so that it is called for every row. It gives true
      // when it starts a new group, and the references are then looked up again.
      if (batch.begin() || !askedRefs.contains(ref))
        lookUpRefs(ref);
      // A reference the desk does not have needs no search (an empty one is searched as before).
      const bool existing =
          (ref.isEmpty() || localRefs.contains(ref)) && dm.Listings.locate(QStringLiteral("Ref"), ref);
      // Only a run for a single listing asks. A No goes on to the next row with nothing written or
      // counted. After a Yes the group is begun again and the references are looked up anew, as
      // other work may have changed the data during the question.
      if (existing && run.OneListing) {
        batch.commit();  // no lock held while the question waits
        if (messageDlg(QStringLiteral("Listing already present, do you want to update it"), MsgType::Confirmation,
                       YesNo) != Yes)
          continue;
        if (batch.begin())
          lookUpRefs(ref);
      }
      {
        // Immediate mode takes the write lock at the start, not at the first write. The block ends
        // the transaction before the group counts the record.
        db::Transaction tx(kKivoAlias, db::Transaction::Mode::Immediate);
        if (existing)
          syncReadInMust(dm.Listings.edit(), QStringLiteral("The listing %1 may not be changed").arg(ref));
        else
          syncReadInMust(dm.Listings.append(), QStringLiteral("The listing %1 could not be added").arg(ref));
        // Property and vendor are put into edit too, unless they already are, since copyRow fills
        // only tables in that state. One with no row is left alone.
        for (db::Dataset *d : {static_cast<db::Dataset *>(&dm.Prop), static_cast<db::Dataset *>(&dm.Vendor)})
          if (!syncReadInEditing(*d) && !d->isEmpty())
            syncReadInMust(d->edit(), QStringLiteral("The listing %1 may not be changed").arg(ref));
        // Applies only to a listing that is already here and listed by the user; a new listing
        // gets its vendor from the server. ListBy is read before copyRow, which may replace it.
        const bool keepVendor = existing && run.DontUpdateMyVendors &&
                                dm.Listings.field(QStringLiteral("ListBy")).asString().trimmed() == sper;
        copyRow(p, keepVendor ? ownVendor : full);
        // The record's transaction is the listing's: a failure anywhere undoes all of it.
        syncReadInMust(PostInOpenTransaction(dm.Listings),
                       QStringLiteral("The listing %1 could not be saved").arg(ref));
        for (db::Dataset *d : {static_cast<db::Dataset *>(&dm.Prop), static_cast<db::Dataset *>(&dm.Vendor)})
          if (syncReadInEditing(*d))
            syncReadInMust(PostInOpenTransaction(*d), QStringLiteral("The listing %1 could not be saved").arg(ref));
        tx.commit();
      }
      // Noted only after the commit. If the packet holds the same Ref twice, the second row then
      // finds the listing and updates it, where it would otherwise add it again.
      localRefs.insert(ref);
      batch.recordDone();
      (existing ? updated : added)++;
      m_listingMessages << (existing ? QStringLiteral("Updated: ") : QStringLiteral("Added: ")) + ref +
                               QLatin1Char(' ') + syncReadInAddress(p);
      progress.report(++done, total, caption);
      // Asked after the record, so the listing in hand is finished and the commit below keeps all
      // done so far.
      if (progress.cancelled()) {
        finished = false;
        break;
      }
    }
    batch.commit();
  } catch (...) {
    // The group is committed and not undone: the failed listing has already been undone by its own
    // transaction, and the ones before it are to stay. The counts below cover just those.
    batch.commitQuietly();
    m_quickSummary << QStringLiteral("Listings") << QStringLiteral("--------")
                   << QStringLiteral("New: %1, Updated: %2").arg(added).arg(updated) << QString();
    throw;
  }
  m_quickSummary << QStringLiteral("Listings") << QStringLiteral("--------")
                 << QStringLiteral("New: %1, Updated: %2").arg(added).arg(updated) << QString();
  return finished;
}

// Finds the listing by Ref first; the main advert is then the one that belongs to the listing the
// module stands on. An advert whose listing is not here is counted and passed over, without adding
// one.
bool SyncReadIn::ReadAdverts(const SyncReadInSettings &, ProgressSink &progress) {
  sync::SyncDataset &p = m_server.cdsAdText;
  T__dmRead &dm = m_read;
  int added = 0, updated = 0, notFound = 0;
  bool finished = true;
  const auto summary = [&] {
    m_quickSummary << QStringLiteral("Adverts") << QStringLiteral("-------")
                   << QStringLiteral("New: %1, Updated: %2, Listing Not Found %3").arg(added).arg(updated).arg(notFound)
                   << QString();
  };
  const int total = p.recordCount();
  const QString caption = StepCaption(sAdverts);
  int done = 0;
  progress.report(0, total, caption);
  // Adverts other than the main one (AdNo 0 or none), by their listing and number.
  db::Table others(QStringLiteral("ADTEXT"));
  // This table is opened apart from the read module, so it has to be given its numbering and its
  // check before posting here.
  others.onNewRecord = [](db::Dataset &ds) {
    ds.field(QStringLiteral("Code"))
        .setAsInteger(
            db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("AdText"), QStringLiteral("code")));
  };
  others.beforePost = [](db::Dataset &ds) { BeforePostAdText(ds); };
  // A packet without this field gives -1, and all its adverts are then treated as main ones.
  const int adNoAt = p.fieldIndex(QStringLiteral("AdNo"));
  db::TransactionGroup batch(kKivoAlias);
  try {
    for (p.first(); !p.eof(); p.next()) {
      if (progress.cancelled()) {
        finished = false;
        break;
      }
      const QString ref = p.field(QStringLiteral("Ref")).asString();
      if (!dm.Listings.locate(QStringLiteral("Ref"), ref)) {
        ++notFound;
        m_advertMessages << ref + QStringLiteral(" Not Found");
      } else {
        const int adNo = adNoAt < 0 ? 0 : p.fieldAt(adNoAt).asInteger();
        db::Dataset *advert = &dm.AdText;
        // Whether the listing found above already has a main advert; this depends on the locate
        // having moved the listing.
        bool existing = !dm.AdText.isEmpty();
        if (adNo != 0) {
          // The main advert is the listing's; another is found by its number.
          advert = &others;
          if (!others.isActive())
            others.open();
          // Listing and number together identify the advert: number 2 of listing code 57 is
          // another advert than number 2 of listing 58. The code is the local one, not the
          // server's.
          existing = others.locate({QStringLiteral("Listing"), QStringLiteral("AdNo")},
                                   {dm.Listings.field(QStringLiteral("Code")).asInteger(), adNo});
        }
        // Begun only once there is something to write, so rows without a listing take no part in
        // the group.
        batch.begin();
        if (existing)
          syncReadInMust(advert->edit(), QStringLiteral("The advert of %1 may not be changed").arg(ref));
        else
          syncReadInMust(advert->append(), QStringLiteral("The advert of %1 could not be added").arg(ref));
        if (adNo != 0) {
          advert->field(QStringLiteral("Listing")).setAsInteger(dm.Listings.field(QStringLiteral("Code")).asInteger());
          advert->field(QStringLiteral("AdNo")).setAsInteger(adNo);
        }
        // The first field is left out by its position, the key fields by name. A change in the
        // order of the packet's fields would therefore change what is copied.
        for (int i = 1; i < p.fieldCount(); ++i) {
          const QString name = p.fieldDefs().at(i).name;
          if (!syncReadInAdvertKey(name))
            advert->field(name).setValue(p.fieldAt(i).value());
        }
        syncReadInMust(advert->post(), QStringLiteral("The advert of %1 could not be saved").arg(ref));
        batch.recordDone();
        (existing ? updated : added)++;
        m_advertMessages << ref + (existing ? QStringLiteral(" Updated") : QStringLiteral(" New Advert"));
      }
      progress.report(++done, total, caption);
    }
    batch.commit();
  } catch (...) {
    // Covers only the table made here, which goes out of scope with this method. The module's own
    // advert table is left to CancelPending in ReadDataIntoDatabase.
    if (syncReadInEditing(others))
      others.cancel();
    batch.commitQuietly();
    summary();
    throw;
  }
  summary();
  return finished;
}

// Matches a sale by date and address, writes it with its property in one transaction, and groups
// many sales as ReadListings does with listings. Sales of unwanted suburbs are counted as skipped.
bool SyncReadIn::ReadSales(const SyncReadInSettings &, ProgressSink &progress) {
  sync::SyncDataset &p = m_server.cdsSales;
  T__dmRead &dm = m_read;
  const QList<Route> routes = RouteFields(p);
  int added = 0, updated = 0, skipped = 0;
  bool finished = true;
  const auto summary = [&] {
    m_quickSummary << QStringLiteral("Sales") << QStringLiteral("-----")
                   << QStringLiteral("New: %1, Updated: %2, Skipped: %3").arg(added).arg(updated).arg(skipped)
                   << QString();
  };
  const int suburbs = kivoIni().GetSalesSuburbs();
  const int total = p.recordCount();
  const QString caption = StepCaption(sSales);
  int done = 0;
  progress.report(0, total, caption);
  db::TransactionGroup batch(kKivoAlias);
  try {
    for (p.first(); !p.eof(); p.next()) {
      // Called before any field of the row is read, so that the search and the copy below see
      // whatever it puts into the row.
      m_server.PostCurrentSale();
      const QString ref = p.field(QStringLiteral("Ref")).asString();
      // With 1 every sale goes to the suburb check, with 2 only those whose Ref begins with "RE"
      // in any case, such as "re1042". With any other value none does.
      const bool filtered =
          suburbs == 1 || (suburbs == 2 && ref.trimmed().startsWith(QLatin1String("RE"), Qt::CaseInsensitive));
      if (filtered && !dm.CheckReadInSuburb(p.field(QStringLiteral("Suburb")).asString(), false, true)) {
        ++skipped;
        m_saleMessages << QStringLiteral("Skipped: ") + syncReadInAddress(p);
      } else {
        db::LocateOptions anyCase;
        anyCase.caseInsensitive = true;
        // The Ref is not part of the search, so a sale that is here under another Ref is updated
        // and not added again. The date is compared as a date, the three texts without regard to
        // case.
        const QStringList keys = {QStringLiteral("SaleDate"), QStringLiteral("StreetShort"),
                                  QStringLiteral("StNoShort"), QStringLiteral("SuburbShort")};
        QVariantList values;
        values << QVariant(p.field(QStringLiteral("SaleDate")).asDate());
        for (int k = 1; k < keys.size(); ++k)
          values << p.field(keys.at(k)).asString();
        const bool existing = dm.sales.locate(keys, values, anyCase);
        // Follows the suburb check, so a skipped sale starts no group.
        batch.begin();
        {
          db::Transaction tx(kKivoAlias, db::Transaction::Mode::Immediate);
          if (existing) {
            syncReadInMust(dm.sales.edit(), QStringLiteral("The sale %1 may not be changed").arg(ref));
          } else {
            syncReadInMust(dm.sales.append(), QStringLiteral("The sale %1 could not be added").arg(ref));
          }
          // A sale without its property row gets one (below).
          if (!syncReadInEditing(dm.propSales))
            syncReadInMust(dm.propSales.isEmpty() ? dm.propSales.insert() : dm.propSales.edit(),
                           QStringLiteral("The property of the sale %1 may not be changed").arg(ref));
          // A local sale that names no property (older data) gets one of this desk's numbering,
          // as a new sale does; its property row would otherwise be written under a code of its
          // own that the sale never names.
          if (existing && dm.propSales.state() == db::DatasetState::Insert &&
              dm.sales.field(QStringLiteral("Property")).asInteger() <= 0) {
            const int property =
                db::GetNextCodeFromCntFile(kKivoAlias, QStringLiteral("Property"), QStringLiteral("code"));
            // Both rows must carry the same number, or the sale would not find its property.
            // copyRow does not overwrite it, because syncReadInKeyField holds back both fields.
            dm.sales.field(QStringLiteral("Property")).setAsInteger(property);
            dm.propSales.field(QStringLiteral("Code")).setAsInteger(property);
          }
          copyRow(p, routes);
          syncReadInMust(PostInOpenTransaction(dm.sales), QStringLiteral("The sale %1 could not be saved").arg(ref));
          // The property is posted inside the same transaction, after the sale. If it fails, the
          // sale is undone with it.
          if (syncReadInEditing(dm.propSales))
            syncReadInMust(PostInOpenTransaction(dm.propSales),
                           QStringLiteral("The property of the sale %1 could not be saved").arg(ref));
          tx.commit();
        }
        batch.recordDone();
        (existing ? updated : added)++;
        m_saleMessages << (existing ? QStringLiteral("Updated: ") : QStringLiteral("Added: ")) + syncReadInAddress(p);
      }
      progress.report(++done, total, caption);
      if (progress.cancelled()) {
        finished = false;
        break;
      }
    }
    batch.commit();
  } catch (...) {
    // Keeps the sales finished before the failure; the one in hand is undone by its own
    // transaction.
    batch.commitQuietly();
    summary();
    throw;
  }
  summary();
  return finished;
}

// Works without a group or transaction: each activity is posted for itself, so a cancel or an
// error leaves the earlier ones in place. Links to other tables are rebuilt from references, as
// the server's codes do not fit the local rows.
bool SyncReadIn::ReadActivity(const SyncReadInSettings &, ProgressSink &progress) {
  sync::SyncDataset &p = m_server.cdsActivity;
  T__dmRead &dm = m_read;
  int added = 0, updated = 0;
  bool finished = true;
  const auto summary = [&] {
    m_quickSummary << QStringLiteral("Activity") << QStringLiteral("--------")
                   << QStringLiteral("New: %1, Updated: %2").arg(added).arg(updated) << QString();
  };
  const int total = p.recordCount();
  const QString caption = StepCaption(sActivity);
  int done = 0;
  progress.report(0, total, caption);
  try {
    for (p.first(); !p.eof(); p.next()) {
      if (progress.cancelled()) {
        finished = false;
        break;
      }
      db::Dataset &a = dm.Activity;
      // Both values have to agree; the same Code under another Sys_no is a different activity.
      const bool existing =
          a.locate({QStringLiteral("Sys_no"), QStringLiteral("Code")},
                   {p.field(QStringLiteral("Sys_no")).value(), p.field(QStringLiteral("Code")).value()});
      // Read before the copy below, which overwrites both fields with the server's values.
      const int keptContact = existing ? a.field(QStringLiteral("Contact")).asInteger() : 0;
      const int keptNote = existing ? a.field(QStringLiteral("Note")).asInteger() : 0;
      syncReadInMust(existing ? a.edit() : a.append(), QStringLiteral("The activity could not be changed"));
      // The first two fields are left out by position, so the order of the packet's fields matters
      // here.
      for (int i = 2; i < p.fieldCount(); ++i)
        a.field(p.fieldDefs().at(i).name).setValue(p.fieldAt(i).value());
      // Kept apart from the field, because the contact's link code may still be put in front of
      // it.
      QString description = p.field(QStringLiteral("Description")).asString();
      // The copy above may have brought in the server's codes, which could point at unrelated
      // local rows. All three are cleared and then set only where a local row is known.
      for (const char *link : {"Listing", "Contact", "Note"})
        a.field(QString::fromLatin1(link)).setAsInteger(0);
      // Without a reference, or when the listing is not on this desk, the link stays 0, also for
      // an activity that was here before.
      const QString listingRef = p.field(QStringLiteral("ListingRef")).asString();
      if (!listingRef.isEmpty() && dm.Listings.locate(QStringLiteral("Ref"), listingRef))
        a.field(QStringLiteral("Listing")).setAsInteger(dm.Listings.field(QStringLiteral("Code")).asInteger());
      if (existing) {
        if (keptContact != 0)
          a.field(QStringLiteral("Contact")).setAsInteger(keptContact);
        if (keptNote != 0)
          a.field(QStringLiteral("Note")).setAsInteger(keptNote);
      } else {
        // A contact that is not here leaves its link code in the text, so that it is not lost:
        // code "AB12" and description "Phoned" give "(AB12) Phoned".
        const QString link = p.field(QStringLiteral("ContactLinkCode")).asString();
        if (!link.isEmpty()) {
          if (dm.ChkContact.locate(QStringLiteral("LinkCode"), link))
            a.field(QStringLiteral("Contact")).setAsInteger(dm.ChkContact.field(QStringLiteral("Code")).asInteger());
          else
            description = QLatin1Char('(') + link + QStringLiteral(") ") + description;
        }
      }
      a.field(QStringLiteral("Description")).setAsString(description);
      syncReadInMust(a.post(), QStringLiteral("The activity could not be saved"));
      (existing ? updated : added)++;
      progress.report(++done, total, caption);
    }
  } catch (...) {
    // The activity in hand is dropped, so that the table is not left in edit for its next user.
    if (syncReadInEditing(dm.Activity))
      dm.Activity.cancel();
    summary();
    throw;
  }
  summary();
  return finished;
}

// One picture that fails does not stop the others: the error is listed and the loop goes on. The
// figure in the summary counts the pictures tried, including those that failed.
bool SyncReadIn::ReadPhotos(const SyncReadInSettings &, ProgressSink &progress) {
  db::MemDataset &list = m_server.cdsPicsNotGot;
  int tried = 0;
  bool finished = true;
  const int total = list.recordCount();
  const QString caption = StepCaption(sPhotos);
  int done = 0;
  progress.report(0, total, caption);
  for (list.first(); !list.eof(); list.next()) {
    if (progress.cancelled()) {
      finished = false;
      break;
    }
    try {
      // Works on the list's current row, so the loop must move this very list and not a copy.
      m_server.DownloadCurrentPicture();
    } catch (const std::exception &e) {
      error(errorMessage(e));
      m_photoMessages << errorMessage(e);
    }
    ++tried;
    progress.report(++done, total, caption);
  }
  // Errors the server module collected without throwing are added after the loop, then cleared so
  // that ReadMedia does not list them again.
  for (const QString &e : m_server.Errors()) {
    error(e);
    m_photoMessages << e;
  }
  m_server.ClearErrors();
  m_quickSummary << QStringLiteral("Photos") << QStringLiteral("------") << QStringLiteral("New: %1").arg(tried)
                 << QString();
  return finished;
}

// Fetches the files of each listing into that listing's media folder. A failed file is listed and
// passed over, while a failed connection ends the step.
bool SyncReadIn::ReadMedia(const SyncReadInSettings &, ProgressSink &progress) {
  db::MemDataset &list = m_server.cdsMedia;
  int listings = 0, files = 0;
  bool finished = true;
  const int total = list.recordCount();
  const QString caption = StepCaption(sMedia);
  int done = 0;
  progress.report(0, total, caption);
  try {
    for (list.first(); !list.eof(); list.next()) {
      const QString ref = list.field(QStringLiteral("Ref")).asString();
      QString why;
      // An empty result means the folder could not be made, with the reason in `why`. The file
      // list below is then replaced by an empty one, so nothing is downloaded for this listing,
      // though it still counts as handled.
      const QString folder = GetMediaDir(ref, true, &why);
      if (folder.isEmpty()) {
        const QString message = QStringLiteral("Could not make the media folder of %1 (%2)").arg(ref, why);
        error(message);
        m_photoMessages << message;
      }
      for (const QString &name :
           folder.isEmpty() ? QStringList() : list.field(QStringLiteral("Files")).asString().split(QLatin1Char('\n'))) {
        // The names stand one to a line; blank lines are dropped, so "a.pdf", a blank line and
        // "b.pdf" give two files.
        const QString file = name.trimmed();
        if (file.isEmpty())
          continue;
        progress.setText(QStringLiteral("Getting ") + file);
        try {
          if (m_server.DownloadMediaFile(ref, file, QDir(folder).filePath(file)))
            ++files;
        } catch (const sync::SyncError &e) {
          // These kinds concern the connection and not one file, so trying the remaining files
          // would only repeat them. They go to the outer catch, which writes the summary and
          // throws on.
          if (e.kind() == sync::SyncErrorKind::Connection || e.kind() == sync::SyncErrorKind::Timeout ||
              e.kind() == sync::SyncErrorKind::Protocol)
            throw;
          error(e.message());
          m_photoMessages << e.message();
        }
      }
      ++listings;
      progress.report(++done, total, caption);
      // Asked between listings only; a cancel takes effect once all files of the current listing
      // have been tried.
      if (progress.cancelled()) {
        finished = false;
        break;
      }
    }
  } catch (...) {
    m_quickSummary << QStringLiteral("Multimedia") << QStringLiteral("----------")
                   << QStringLiteral("Multimeida for %1 Listings; %2 Files transfered").arg(listings).arg(files)
                   << QString();
    throw;
  }
  for (const QString &e : m_server.Errors()) {
    error(e);
    m_photoMessages << e;
  }
  m_server.ClearErrors();
  m_quickSummary << QStringLiteral("Multimedia") << QStringLiteral("----------")
                 << QStringLiteral("Multimeida for %1 Listings; %2 Files transfered").arg(listings).arg(files)
                 << QString();
  return finished;
}

// The second text of each pair has to be spelled like the name given to StartTimer and StopTimer.
// Some differ from their caption: adverts are timed as "GetAdText" and the logout as "LogOut".
QStringList SyncReadIn::TimingReport() const {
  const QList<QPair<const char *, const char *>> lines = {{"Login: ", "Login"},
                                                          {"Get Data: ", "GetData"},
                                                          {"  Get Listings: ", "GetListings"},
                                                          {"  Get Sales: ", "GetSales"},
                                                          {"  Get Adverts: ", "GetAdText"},
                                                          {"  Get Activity: ", "GetActivity"},
                                                          {"  Get List of Photos & Media: ", "GetPhotos"},
                                                          {"Read Data:", "ReadData"},
                                                          {"  Read Listings: ", "ReadListings"},
                                                          {"  Read Adverts: ", "ReadAdverts"},
                                                          {"  Read Sales: ", "ReadSales"},
                                                          {"  Read Activity: ", "ReadActivity"},
                                                          {"  Read Photos: ", "ReadPhotos"},
                                                          {"  Read Media: ", "ReadMedia"},
                                                          {"Logout: ", "LogOut"}};
  QStringList out;
  for (const auto &l : lines)
    out << QString::fromLatin1(l.first) + m_timer.StoppedTime(QString::fromLatin1(l.second));
  out << QStringLiteral("All times are in seconds");
  return out;
}

// Turns the settings into a run for one listing. They stay unchanged when the user cancels or
// enters only blanks.
bool SyncReadIn::PrepareOneListing(SyncReadInSettings &run) {
  QString ref;
  if (!inputQuery(QStringLiteral("Get Listing"), QStringLiteral("Enter the Listing Reference"), ref) ||
      ref.trimmed().isEmpty())
    return false;
  run.ReferenceFilter = ref.trimmed().toUpper();
  // Reaches back about 27 years, so that the listing is found even when it has not changed for a
  // long time.
  run.DaysBack = QStringLiteral("9999");
  run.GetSales = false;
  // Makes ReadListings ask before it updates a listing that is already here, and keeps
  // fullRunForLastTransfer from moving the last transfer date.
  run.OneListing = true;
  return true;
}

// Replaces all local codes of one type by the server's. The packet is fetched before the question,
// so a failed download leaves the local codes untouched. Returns true only when they were
// replaced.
bool SyncReadIn::ReplaceCodeList(const QString &typeId, const QString &name) {
  sync::SyncDataset packet;
  packet.assignPacket(m_server.SocketConnection1().GetCodeData(typeId));
  bool replaced = false;
  if (messageDlg(QStringLiteral("Delete current %1 and Load %1 from SynchroServer\nWarning: This process can be very "
                                "dangerous")
                     .arg(name),
                 MsgType::Confirmation, YesNo) == Yes) {
    db::Table &codes = CodeFunc().CodeData();
    if (!codes.isActive())
      codes.open();
    try {
      // Deleting and loading share one transaction, so that an error half way brings the old list
      // back.
      db::Transaction tx(kKivoAlias, db::Transaction::Mode::Immediate);
      db::ExecQuery(QStringLiteral("DELETE FROM codedata WHERE typeid = ?"), kKivoAlias, {typeId});
      // The delete went past the open table as a query, so the table has to read its rows again
      // before any are added.
      codes.refresh();
      if (packet.isActive()) {
        for (packet.first(); !packet.eof(); packet.next()) {
          syncReadInMust(codes.append(), QStringLiteral("The %1 could not be added").arg(name));
          for (int i = 0; i < packet.fieldCount(); ++i) {
            const QString field = packet.fieldDefs().at(i).name;
            // The local numbering gives the code; the list is the one asked for, whatever a row says.
            if (field.compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0 ||
                field.compare(QLatin1String("TypeID"), Qt::CaseInsensitive) == 0)
              continue;
            const int at = codes.fieldIndex(field);
            if (at >= 0 && !codes.fieldDefs().at(at).calculated)
              codes.fieldAt(at).setValue(packet.fieldAt(i).value());
          }
          codes.field(QStringLiteral("TypeID")).setAsString(typeId);
          syncReadInMust(codes.post(), QStringLiteral("The %1 could not be saved").arg(name));
        }
      }
      tx.commit();
    } catch (...) {
      // The transaction has ended with the try block, so its changes are undone by now. The open
      // edit is cancelled first, then the table reads the restored rows.
      if (syncReadInEditing(codes))
        codes.cancel();
      codes.refresh();
      CodeFunc().ForgetCachedCodes();
      throw;
    }
    codes.refresh();
    // Codes looked up earlier may have been deleted or renumbered, so they must not be answered
    // from memory any longer.
    CodeFunc().ForgetCachedCodes();
    replaced = true;
  }
  messageDlg(QStringLiteral("Complete"), MsgType::Information, Ok);
  return replaced;
}

// "SP" stands for salespeople; any other kind is treated as solicitors. Returns -1 when the user
// declines, 0 when no packet came, and otherwise the number of contacts written. Each contact is
// posted for itself, so an error leaves the earlier ones in place.
int SyncReadIn::ReadInContacts(const QString &kind, ProgressSink &progress) {
  const bool salespeople = kind == QLatin1String("SP");
  const QString label = salespeople ? QStringLiteral("SalesPeople") : QStringLiteral("Solicitors");
  if (messageDlg(QStringLiteral("Download %1\nLocal %1 will be Overwritten with the Server data").arg(label),
                 MsgType::Confirmation, YesNo) == No)
    return -1;
  const bool photos = salespeople && messageDlg(QStringLiteral("Download Photos (this may take awhile)"),
                                                MsgType::Confirmation, YesNo) == Yes;
  progress.setText(QStringLiteral("Getting ") + label);
  sync::SyncDataset packet;
  packet.assignPacket(m_server.SocketConnection1().GetContacts(kind, QString()));
  if (!packet.isActive())
    return 0;
  // With the filter on, the search below would miss a contact hidden by it and add it a second
  // time. The filter is suspended until this object goes out of scope.
  ContactFilterSuspended everyContact(m_read);
  db::Table &contact = m_read.Contact;
  // The row whose link code equals this is passed over, so the user's own contact is not
  // overwritten. Without a code no row is left out on that ground.
  const QString sper = UserPermission() ? UserPermission()->SperCode.trimmed() : QString();
  const int total = packet.recordCount();
  int row = 0, written = 0;
  m_server.ClearErrors();
  try {
    for (packet.first(); !packet.eof(); packet.next()) {
      ++row;
      const QString link = packet.field(QStringLiteral("LinkCode")).asString().trimmed();
      // Without a link code there is nothing to find the contact by.
      if (link.isEmpty() || link == QLatin1String("O") || (!sper.isEmpty() && link == sper))
        continue;
      progress.report(row, total, QStringLiteral("Reading In %1 of %2 %3 (%4)").arg(row).arg(total).arg(label, link));
      const bool existing = contact.locate(QStringLiteral("LinkCode"), link);
      syncReadInMust(existing ? contact.edit() : contact.append(),
                     QStringLiteral("The contact %1 could not be changed").arg(link));
      // The first field is left out by position, code and note by name. Fields this desk's table
      // does not have are passed over.
      for (int i = 1; i < packet.fieldCount(); ++i) {
        const QString field = packet.fieldDefs().at(i).name;
        // The contact's code and its note are this data folder's own.
        if (field.compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0 ||
            field.compare(QLatin1String("Note"), Qt::CaseInsensitive) == 0)
          continue;
        const int at = contact.fieldIndex(field);
        if (at >= 0 && !contact.fieldDefs().at(at).calculated)
          contact.fieldAt(at).setValue(packet.fieldAt(i).value());
      }
      syncReadInMust(contact.post(), QStringLiteral("The contact %1 could not be saved").arg(link));
      ++written;
      // After the post, so a picture is fetched only for a contact that was saved.
      if (photos)
        m_server.DownloadPicture(link, 1);
    }
  } catch (...) {
    if (syncReadInEditing(contact))
      contact.cancel();
    throw;
  }
  if (!m_server.Errors().isEmpty()) {
    // Copied before the clearing, because the texts are still needed for the list and for the
    // message.
    const QStringList errors = m_server.Errors();
    m_server.ClearErrors();
    for (const QString &e : errors)
      error(e);
    beforeQuestion();
    messageDlg(errors.join(QLatin1Char('\n')), MsgType::Warning, Ok);
  }
  return written;
}

// Transfers from each server in turn without showing errors. Every server has its own try block,
// so one that fails does not keep the next from its turn. The result is the text of all errors,
// empty when there were none.
QString SyncReadIn::TransferAllServers(const std::function<SyncReadInSettings(const QString &)> &choose,
                                       const PartHost &host) {
  m_errorList.clear();
  // Lets the caller run each part in its own way, with its own progress; without a host the part
  // runs directly and reports to nobody.
  const auto runPart = [&host](Part part, const std::function<bool(ProgressSink &)> &work) {
    return host ? host(part, work) : work(NullProgress::instance());
  };
  for (const QString &name : ServerNames()) {
    // Set before the settings are asked for, so that an error there carries the right name. It is
    // set again below, since `choose` is outside code and may load the settings of another server.
    m_serverName = name;
    try {
      SyncReadInSettings run = choose ? choose(name) : LoadServerSettings(name);
      // Set after `choose`, whatever it returned, so that errors go to the list and no certificate
      // question is asked.
      run.Silent = true;
      m_serverName = name;
      // The read-in runs only after a download that returned true; a failed one has already listed
      // its own error. A read-in that returns false was cancelled, which nothing else has put in
      // the list, so a line is added for it.
      if (runPart(Part::Download, [&](ProgressSink &progress) { return GetDataFromServer(run, progress); }) &&
          !runPart(Part::ReadIn, [&](ProgressSink &progress) { return ReadDataIntoDatabase(run, progress); }))
        error(QStringLiteral("ReadIn did NOT Completed - Failed or Canceled"));
    } catch (const db::Abort &) {
      // The connection failure is listed already.
    } catch (const std::exception &e) {
      error(errorMessage(e));
      error(QStringLiteral("ReadIn did NOT Completed - Failed or Canceled"));
    } catch (...) {
      // Takes exceptions not derived from std::exception, which carry no text that could be
      // listed, so that the remaining servers are still tried.
      error(QStringLiteral("ReadIn did NOT Completed - Failed or Canceled"));
    }
  }
  return m_errorList.join(QLatin1Char('\n')).trimmed();
}

}  // namespace kivo
