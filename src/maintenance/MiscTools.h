// The bulk repairs of "Maintain Misc Items", without widgets: advert numbers without a paper,
// duplicate activities, "Listed" activities, re-saving whole tables through their record rules,
// the activity purge, forgetting a web site's sent photos and loading another system's photos.
//
//   const int cleared = ClearStrayAdvertNumbers();
//   const TDuplicateResult d = DeleteDuplicateActivity(progress);    // progress: a ProgressSink
//   const TListedResult l = GenerateListedActivity(progress);
//   ResaveTable(TResaveKind::Property, progress);
//   const int n = RunActivityPurge(TPurgeRequest{QDate(2024, 1, 1), false, {}, true});
//
// Every function works on "KIVO" and raises the dataset layer's DbError when the database
// refuses; a step callback returning false stops after the current row.
#pragma once

#include "common/Progress.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// Called after each row with the rows done so far; false asks to stop.
using MiscStep = std::function<bool(int done)>;

// "Advert Fix": the advert number of every advert without a paper code (NULL or empty) is
// cleared. Returns the number of adverts changed.
int ClearStrayAdvertNumbers();

struct TDuplicateResult {
  int ListingPass = 0;  // deleted in the pass over listings
  int ContactPass = 0;  // deleted in the pass over contacts
  bool Cancelled = false;
};

// "Delete Duplicate Activity": two passes, first over the activities of listings in listing,
// kind and date order, then over those of contacts in contact, date and time order. In each, a
// row equal to the last one kept (listing, contact, kind, date, time and description; another
// code) is deleted. Each pass reports the rows read of its rows, from 0; a cancel stops after the
// row read (each deletion is whole on its own).
TDuplicateResult DeleteDuplicateActivity(ProgressSink &progress = NullProgress::instance());

struct TListedResult {
  int Added = 0;
  int NoListDate = 0;
  int AlreadyPresent = 0;
  bool Cancelled = false;
};

// "Genterate Listed Activity": a completed note "Listed" on each listing's list date, for its
// vendor, unless one exists already. Reports the listings done of all; a cancel stops after the
// listing done (each activity is whole on its own).
TListedResult GenerateListedActivity(ProgressSink &progress = NullProgress::instance());
// "Activity Added: %d, Listings with no Listed Date: %d, Activity Already Present: %d".
QString ListedResultText(const TListedResult &result);

enum class TResaveKind { Property, Contact, Adtext };

struct TResaveCaption {
  QString Table;
  QString Caption;
  QString Text;
};
TResaveCaption ResaveCaption(TResaveKind kind);

// Each row put into edit and posted through the table's record rule, reporting the rows saved of
// all after each; a cancel stops after the row saved. Returns the rows saved.
int ResaveTable(TResaveKind kind, ProgressSink &progress = NullProgress::instance());

// The activity kinds of the purge, in list order, with their TypeID letters.
struct TActivityKind {
  const char *Caption;
  const char *TypeID;
};
const QList<TActivityKind> &PurgeKinds();

struct TPurgeRequest {
  QDate Before;           // activities dated on or before
  bool Selected = false;  // only the kinds below
  QList<int> Kinds;       // indexes into PurgeKinds()
  bool Count = true;      // count, else delete
};

// The statement of the request; its one parameter is :pdate.
QString PurgeSql(const TPurgeRequest &request);
// Runs it: the number counted or deleted. A "Selected" request without kinds does nothing (-1).
int RunActivityPurge(const TPurgeRequest &request);
// The default purge date, 24 months before `today`.
QDate DefaultPurgeDate(const QDate &today);

// The web sites (PHOTOSONLINE profile names) photos were sent to, sorted.
QStringList PhotosOnlineProfiles();
// "Re-Upload Photos": the record of photos sent under that profile is forgotten; rows deleted.
int ForgetPhotosOnline(const QString &profile);

// "Load Vision Photos" over a source folder into the pictures folder: each listing's Pic1, a bare
// file name of the source folder (any case), becomes the listing's picture, shrunk to fit 640 x 480
// at the settings' JPEG quality; the source file is then deleted.
struct TVisionPhotoRun {
  QString Source;    // the delivered photos
  QString Pictures;  // the pictures folder
  // Asked before each conversion: true stops the run.
  std::function<bool()> Abort;
  // Asked when a listing fails (the Ref and the error): true stops the run.
  std::function<bool(const QString &ref, const QString &error)> AbortOnError;
  MiscStep Step;
};
struct TVisionPhotoResult {
  QStringList Log;
  int Converted = 0;
  bool Refused = false;  // the folders were not usable; nothing done
};
TVisionPhotoResult LoadVisionPhotos(const TVisionPhotoRun &run);

}  // namespace kivo
