// The bulk repairs of "Maintain Misc Items" over the dataset layer.
#include "maintenance/MiscTools.h"

#include "common/Global.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "data/core/StdCalcFields.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace kivo {

namespace MiscTools {

const QString kKivo = QStringLiteral("KIVO");

// A post that returns false becomes an exception, so the callers' counters, raised after this
// call, include only rows that were saved.
void postOrThrow(db::Dataset &t, const QString &table) {
  if (!t.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The row was not saved"), table);
}

qint64 number(const db::Field &f) { return f.isNull() ? 0 : qint64(std::llround(f.asFloat())); }

// What two activities are compared on.
struct ActivityKey {
  // Code takes no part in the likeness of two activities: it must differ, while the six fields
  // below must agree.
  qint64 Code = 0;
  qint64 Listing = 0;
  qint64 Contact = 0;
  QString TypeID;
  QDate Date;
  // Held as a variant so that no time and midnight stay apart: two rows without a time agree, a
  // row without one and a row at 00:00 do not.
  QVariant Time;
  QString Description;

  static ActivityKey of(db::Table &t) {
    ActivityKey k;
    k.Code = number(t.field("Code"));
    k.Listing = number(t.field("Listing"));
    k.Contact = number(t.field("Contact"));
    k.TypeID = t.field("TypeID").asString();
    k.Date = t.field("Date_").asDate();
    const db::Field time = t.field("Time_");
    k.Time = time.isNull() ? QVariant() : QVariant(time.asTime());
    k.Description = t.field("Description").asString();
    return k;
  }
  // Example: codes 10 and 11 with the same listing, contact, kind, date, time and description are
  // duplicates. A row compared with its own key is not one, because the codes are then equal.
  bool duplicates(const ActivityKey &kept) const {
    return Code != kept.Code && Listing == kept.Listing && Contact == kept.Contact && TypeID == kept.TypeID &&
           Date == kept.Date && Time == kept.Time && Description == kept.Description;
  }
};

// One ordered walk: each row of the owner (listing or contact) above 0 is compared with the last
// row kept; an equal one is deleted, any other becomes the one kept. A copy goes by one bound
// DELETE of its row while the walk reads on: deleting through the walk would fetch the rows after
// it again each time, and the rows deleted all lie behind the walk, which reads on from the last
// key it saw.
int deleteDuplicatesInOrder(const QString &index, const char *owner, ProgressSink &progress, bool &cancelled) {
  db::Table t(QStringLiteral("ACTIVITY"));
  // The index decides what is found: only the last row kept is remembered, so copies must follow
  // one another in this order. With rows A, B, A the second A is compared with B and stays.
  t.setIndexName(index);
  // These are the fields ActivityKey::of reads, the owner being one of them, and the row's Sys_no.
  // A field added to the key belongs in this list too.
  t.setReadFields({QStringLiteral("Sys_no"), QStringLiteral("Code"), QStringLiteral("Listing"),
                   QStringLiteral("Contact"), QStringLiteral("TypeID"), QStringLiteral("Date_"),
                   QStringLiteral("Time_"), QStringLiteral("Description")});
  t.open();
  // The DELETE text is the same for each copy and only the row id bound to it changes, so room for
  // one statement is enough.
  db::sql::StatementCache statements(1);
  const QString deleteRow =
      QStringLiteral("DELETE FROM activity WHERE ") + QLatin1String(db::hiddenRowId) + QStringLiteral(" = ?");
  // Empty until the first row with an owner is met; that row has nothing to be compared with and
  // is kept.
  std::optional<ActivityKey> kept;
  int deleted = 0;
  int done = 0;
  // Taken once before anything is deleted, so the end of the bar stays put while rows disappear.
  const int total = t.recordCount();
  progress.report(0, total);  // each pass starts the bar again
  for (t.first(); !t.eof(); t.next()) {
    ++done;
    // A row without an owner is passed over and leaves the kept row as it was, but it still counts
    // as done in the progress.
    if (number(t.field(owner)) > 0) {
      ActivityKey here = ActivityKey::of(t);
      if (kept && here.duplicates(*kept)) {
        // The bookmark of the current row supplies the hidden row id, so exactly this row is
        // deleted, even where another row shares its Code.
        statements.exec(kKivo, deleteRow, {t.bookmark().id}, QStringLiteral("ACTIVITY")).finish();
        ++deleted;
      } else {
        // Replaced only by a row that differs. Of three equal rows 10, 11 and 12, row 10 stays in
        // here and both 11 and 12 are deleted for matching it.
        kept = std::move(here);
      }
    }
    progress.report(done, total);
    // Asked after the row has been dealt with and reported. The break leads to the announcement
    // below, so deletions made before a cancel are made known as well.
    if (progress.cancelled()) {
      cancelled = true;
      break;
    }
  }
  // The rows were deleted by plain SQL and not through the dataset, so the change is announced
  // here, once for the whole pass and only if something was deleted.
  if (deleted > 0)
    db::ChangeNotifier::instance().announce(kKivo, QStringLiteral("ACTIVITY"));
  return deleted;
}

}  // namespace MiscTools

// Adverts whose number is already null are left out by the last condition, so the count returned
// is of adverts that really lost a number.
int ClearStrayAdvertNumbers() {
  return db::ExecQuery(
      QStringLiteral("update adtext set adno = NULL where (adpaper is null or adpaper = '') and adno is not null"),
      MiscTools::kKivo);
}

TDuplicateResult DeleteDuplicateActivity(ProgressSink &progress) {
  TDuplicateResult r;
  // The Cancelled flag is handed in by reference and the pass only ever sets it to true. The count
  // returned still holds what was deleted before a cancel.
  r.ListingPass =
      MiscTools::deleteDuplicatesInOrder(QStringLiteral("List_Type_Date_Order"), "Listing", progress, r.Cancelled);
  // The second pass opens the table afresh, so it works on the rows the first one left, and a copy
  // already deleted there is not counted twice.
  if (!r.Cancelled)
    r.ContactPass = MiscTools::deleteDuplicatesInOrder(QStringLiteral("Cont_Idx"), "Contact", progress, r.Cancelled);
  return r;
}

TListedResult GenerateListedActivity(ProgressSink &progress) {
  using namespace MiscTools;
  TListedResult r;
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.setReadFields({QStringLiteral("Code"), QStringLiteral("ListDate"), QStringLiteral("Vendor")});
  db::Table activity(QStringLiteral("ACTIVITY"));
  // New activities go through the activity record rule on their way to the table, so the fields
  // set below are not necessarily all that is stored.
  activity.beforePost = [](db::Dataset &ds) { BeforePostActivity(ds); };
  listings.open();
  activity.open();
  const QString listed = QStringLiteral("Listed");
  const int total = listings.recordCount();
  int done = 0;
  for (listings.first(); !listings.eof(); listings.next()) {
    const qint64 code = number(listings.field("Code"));
    const db::Field listDate = listings.field("ListDate");
    if (listDate.isNull() || !listDate.asDate().isValid()) {
      // Without a usable list date there is no day to put the note on. The listing is counted here
      // and still reported as done.
      ++r.NoListDate;
    } else if (activity.locate({QStringLiteral("Listing"), QStringLiteral("Date_"), QStringLiteral("Description")},
                               {code, listDate.asDate(), listed})) {
      // The search covers listing, date and description only. A "Listed" activity on that day
      // counts as present whatever its contact, kind or completed mark, which also means that a
      // second run adds nothing for the same listing and date.
      ++r.AlreadyPresent;
    } else {
      activity.append();
      activity.field("Listing").setValue(code);
      activity.field("Date_").setAsDate(listDate.asDate());
      activity.field("Description").setAsString(listed);
      // A listing without a vendor gives contact 0 here, not null.
      activity.field("Contact").setValue(number(listings.field("Vendor")));
      activity.field("Completed").setAsString(QStringLiteral("Y"));
      activity.field("TypeID").setAsString(QStringLiteral("N"));
      postOrThrow(activity, QStringLiteral("ACTIVITY"));
      ++r.Added;
    }
    progress.report(++done, total);
    if (progress.cancelled()) {
      r.Cancelled = true;
      break;
    }
  }
  return r;
}

QString ListedResultText(const TListedResult &r) {
  return QStringLiteral("Activity Added: %1, Listings with no Listed Date: %2, Activity Already Present: %3")
      .arg(r.Added)
      .arg(r.NoListDate)
      .arg(r.AlreadyPresent);
}

// The table name given here is the one ResaveTable opens. Adtext leaves the switch and takes the
// final return, and so would a kind added to the enum without a case of its own.
TResaveCaption ResaveCaption(TResaveKind kind) {
  switch (kind) {
  case TResaveKind::Property:
    return {QStringLiteral("PROPERTY"), QStringLiteral("Re-Save Property Records"),
            QStringLiteral("Use this if you are not getting Land Area on CMAs etc")};
  case TResaveKind::Contact:
    return {QStringLiteral("CONTACT"), QStringLiteral("ReSave contact records"),
            QStringLiteral("Use this to enable lookup by phone")};
  case TResaveKind::Adtext: break;
  }
  return {QStringLiteral("ADTEXT"), QStringLiteral("ReSave Advert records"), QStringLiteral("Yay for adverts")};
}

int ResaveTable(TResaveKind kind, ProgressSink &progress) {
  const TResaveCaption caption = ResaveCaption(kind);
  db::Table t(caption.Table);
  // The rule is attached before the walk starts, since it is what makes the re-saving worthwhile:
  // the loop itself sets no field.
  switch (kind) {
  case TResaveKind::Property: t.beforePost = [](db::Dataset &ds) { BeforePostProperty(ds, nullptr, nullptr); }; break;
  case TResaveKind::Contact:
    // The permission is looked up at each post, and with no permission object the rule receives an
    // empty code.
    t.beforePost = [](db::Dataset &ds) {
      BeforePostContact(ds, UserPermission() ? UserPermission()->SperCode : QString());
    };
    break;
  case TResaveKind::Adtext: t.beforePost = [](db::Dataset &ds) { BeforePostAdText(ds); }; break;
  }
  t.open();
  const int total = t.recordCount();
  int done = 0;
  for (t.first(); !t.eof(); t.next()) {
    // Edit followed at once by post, with nothing assigned between them: any change to the row
    // comes from the beforePost rule. A post that fails raises and ends the run, with the rows
    // before it already posted.
    t.edit();
    MiscTools::postOrThrow(t, caption.Table);
    ++done;
    progress.report(done, total);
    if (progress.cancelled())
      break;
  }
  return done;
}

// The order is part of the contract, because a purge request names its kinds by position: index 2
// means Advertising, "A". Moving an entry would make the same request delete other activities. The
// list is built once, so the reference stays valid.
const QList<TActivityKind> &PurgeKinds() {
  static const QList<TActivityKind> kinds{{"Visits", "V"},  {"Open Homes", "O"}, {"Advertising", "A"},
                                          {"Letters", "L"}, {"Meetings", "M"},   {"Notes", "N"},
                                          {"Tasks", "T"},   {"Alterations", "F"}};
  return kinds;
}

QString PurgeSql(const TPurgeRequest &request) {
  // Counting and deleting differ only in this opening; the conditions after it are shared, so a
  // count describes the rows that a delete with the same request would take. With Selected and
  // kinds 0 and 5 the text ends in "and TypeID in ('V', 'N')".
  QString sql = request.Count ? QStringLiteral("select count(*) as activitycount from activity")
                              : QStringLiteral("delete from activity");
  sql += QStringLiteral("\nwhere date_ <= :pdate");
  if (request.Selected) {
    // Only the fixed letters of the kind list reach the text; nothing typed does.
    QStringList letters;
    // An index outside the kind list is dropped without an error.
    for (int k : request.Kinds)
      if (k >= 0 && k < PurgeKinds().size())
        letters << QStringLiteral("'%1'").arg(QLatin1String(PurgeKinds()[k].TypeID));
    sql += QStringLiteral("\n and TypeID in (") + letters.join(QStringLiteral(", ")) + u')';
  }
  return sql;
}

int RunActivityPurge(const TPurgeRequest &request) {
  // Refused before any SQL is built. The -1 sets this case apart from 0, which means that the
  // purge ran and no activity matched.
  if (request.Selected && request.Kinds.isEmpty())
    return -1;
  const QString sql = PurgeSql(request);
  if (request.Count) {
    db::Query q(MiscTools::kKivo);
    q.setSql(sql);
    q.setParam(QStringLiteral("pdate"), request.Before);
    q.open();
    return q.fieldAt(0).asInteger();
  }
  return db::Query::execSql(MiscTools::kKivo, sql, {{QStringLiteral("pdate"), request.Before}});
}

// Where the month is shorter the day is drawn back to its end: 29 February 2024 gives 28 February
// 2022.
QDate DefaultPurgeDate(const QDate &today) { return today.addMonths(-24); }

QStringList PhotosOnlineProfiles() {
  db::Query q(MiscTools::kKivo);
  q.setSql(QStringLiteral("select distinct profilename from photosonline order by profilename"));
  q.open();
  QStringList names;
  for (q.first(); !q.eof(); q.next())
    if (!q.fieldAt(0).asString().isEmpty())
      names << q.fieldAt(0).asString();
  return names;
}

int ForgetPhotosOnline(const QString &profile) {
  return db::Query::execSql(MiscTools::kKivo, QStringLiteral("delete from photosonline where profilename = :profile"),
                            {{QStringLiteral("profile"), profile}});
}

namespace MiscTools {

// An empty folder stays empty instead of becoming "/", so the caller's test for a missing setting
// still works. "/pics/new" becomes "/pics/new/", ready to have a file name put after it.
QString withSlash(const QString &folder) {
  QString f = QDir::fromNativeSeparators(folder.trimmed());
  if (!f.isEmpty() && !f.endsWith(u'/'))
    f += u'/';
  return f;
}

// Serves the log only; which files are converted is decided listing by listing in
// LoadVisionPhotos.
QStringList picturesIn(const QString &folder) {
  return QDir(folder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.bmp"), QStringLiteral("*.JPG"),
                                 QStringLiteral("*.BMP"), QStringLiteral("*.Jpg"), QStringLiteral("*.Bmp")},
                                QDir::Files, QDir::Name);
}

// A name the transfer stored as a photo: a bare file name, nothing that reaches another folder.
bool isBareFileName(const QString &name) {
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
         name != QLatin1String("..") && !name.contains(u':');
}

}  // namespace MiscTools

TVisionPhotoResult LoadVisionPhotos(const TVisionPhotoRun &run) {
  using namespace MiscTools;
  TVisionPhotoResult r;
  const QString source = withSlash(run.Source);
  const QString pictures = withSlash(run.Pictures);
  r.Log << QStringLiteral("Loading Vision Photos from: ") + source << QStringLiteral("Saving Photos to: ") + pictures
        << QStringLiteral("----------");
  // Both folders are checked before a table is opened or a file touched, so a refused run has
  // changed nothing. The log says which folder was at fault.
  if (pictures.isEmpty() || !QFileInfo(pictures).isDir()) {
    r.Log << QStringLiteral("Problem with Pics1");
    r.Refused = true;
    return r;
  }
  if (source.isEmpty() || !QFileInfo(source).isDir()) {
    r.Log << QStringLiteral("Problem with Vision Pictures Path, check ini settings and that directory exists");
    r.Refused = true;
    return r;
  }
  r.Log << QStringLiteral("Files Found: ") + picturesIn(source).join(u',') << QStringLiteral("----------");

  db::Table listings(QStringLiteral("LISTINGS"));
  listings.setReadFields({QStringLiteral("Ref"), QStringLiteral("Pic1")});
  listings.open();
  int done = 0;
  for (listings.first(); !listings.eof(); listings.next()) {
    const QString ref = listings.field("Ref").asString().trimmed();
    const QString pic = listings.field("Pic1").asString().trimmed();
    // The function yields true only to stop the whole run. Each false moves on to the next
    // listing, so a skipped listing still reaches the Step call below.
    const bool stop = [&] {
      if (pic.isEmpty() || ref.isEmpty() || QFileInfo(pic).completeBaseName().trimmed().isEmpty())
        return false;
      if (!isBareFileName(pic)) {
        r.Log << ref + QStringLiteral(": Skipped Photo ") + pic + QStringLiteral(" (not a file of the Vision folder)");
        return false;
      }
      // The reference names the listing's photo: it must stay a file of the pictures folder.
      if (const QString problem = PictureNameProblem(ref); !problem.isEmpty()) {
        r.Log << ref + QStringLiteral(": Skipped Photo ") + pic + QStringLiteral(" (") + problem + u')';
        return false;
      }
      // The name is looked up in the source folder without regard to case, and the entry found is
      // used from here on. A listing whose photo was not delivered is passed over without a log
      // line.
      const QString file = FindEntryNoCase(source, pic, false);
      if (file.isEmpty())
        return false;
      const QString upper = pic.toUpper();
      if (!upper.endsWith(QLatin1String(".BMP")) && !upper.endsWith(QLatin1String(".JPG")) &&
          !upper.endsWith(QLatin1String(".PNG")))
        return false;
      // Asked late on purpose: listings with nothing to convert do not trouble the callback.
      if (run.Abort && run.Abort())
        return true;
      try {
        // Written through a temporary file: the source goes only once the JPEG is complete.
        const QString target = pictures + ref + QStringLiteral(".jpg");
        ConvJPGSpeicial(file, target, 640, 480, 5, fmFitShrinkOnly, 0);
        // A ".bmp" photo 1 of the listing would go on hiding the new one.
        DropPictureReplacedBy(target);
        // Counted before the source is deleted, so a photo whose source cannot be removed is still
        // a converted one.
        ++r.Converted;
        r.Log << ref + QStringLiteral(": Found Photo ") + pic + QStringLiteral(" (Converted!)");
        if (QFile::remove(file))
          r.Log << QStringLiteral("Deleted ") + pic;
        else
          r.Log << QStringLiteral("Could not Delete ") + pic + QStringLiteral(" (This maybe a problem");
      } catch (const std::exception &e) {
        // A failure concerns this listing alone. Without an AbortOnError callback, or when it
        // returns false, the run goes on with the next one.
        const QString error = QString::fromStdString(e.what());
        r.Log << ref + QStringLiteral(": ") + error;
        if (run.AbortOnError && run.AbortOnError(ref, error))
          return true;
      }
      return false;
    }();
    // After a stop the Step callback is not called, and without a callback the counter does not
    // move.
    if (stop || (run.Step && !run.Step(++done)))
      break;
  }
  // The folder is read again, also after a stop, and lists files of every type, so whatever was
  // not converted and deleted shows up here.
  r.Log << QStringLiteral("---------")
        << QStringLiteral("Files Remaining: ") + QDir(source).entryList(QDir::Files, QDir::Name).join(u',');
  return r;
}

}  // namespace kivo
