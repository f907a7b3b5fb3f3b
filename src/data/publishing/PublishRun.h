// The Gallery's publishing run: the ticked listings sent to a web site or property portal.
//
//   TPublishRunHooks hooks;                       // the screens' parts: title picker, exporters,
//   hooks.chooseTitle = [] { return ...; };        // message viewer, upload window
//   TPublishRunResult r = RunInternetPublish(*dmGallery(), ticks, hooks);
//
// The run asks for a profile, empties the private work folder, writes the portal's data file and
// pictures into it (GLOBE and the ILS kinds itself, TradeMe and REAXML through the exporters the
// hooks run), packs the folder for the kinds that want one archive, shows the collected warnings,
// uploads the folder and, only when the upload ran without errors, offers to record the uploaded
// photos in PHOTOSONLINE so that they are not prepared again.
//
// Rules that keep a failed or cancelled run from looking like a good one:
// - "Mark photos as online?" is asked only after an upload without errors; otherwise nothing is
//   recorded.
// - A cancelled TradeMe or REAXML export ends the run before anything is packed or uploaded, and
//   the folder is emptied.
// - The REAXML document carries the portal password: the document and its archive are deleted
//   after the upload step, whatever its outcome.
// - Any error other than a database error on one listing ends the run: nothing is packed or
//   uploaded. A database error skips that listing.
#pragma once

#include "data/listings/GalleryBatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivo {

class T__dmGallery;
class TKivoIPO;

struct TPublishRunHooks {
  // The profile's title; empty ends the run.
  std::function<QString()> chooseTitle;
  // The profile of a title. Empty: IPOFactoryMethod.
  std::function<std::unique_ptr<TKivoIPO>(const QString &title)> makeProfile;
  // "TRADEME": fills the report rows from the ticks and runs the TradeMe exporter into the folder;
  // false when the user cancelled it.
  std::function<bool(TKivoIPO &ipo, const QString &folder)> exportTradeMe;
  // "ALLVANE": fills the report rows and runs the REAXML exporter, which copies the pictures into
  // the folder; the document comes back in `document`. False when the user cancelled it; an
  // exporter that failed (a picture it could not copy) throws, which ends the run as failed.
  std::function<bool(TKivoIPO &ipo, const QString &folder, QByteArray &document)> exportReaXml;
  // The profile's collected warnings, in a viewer that does not block.
  std::function<void(const QString &text)> showMessages;
  // Uploads the work folder; true only when it ran without errors.
  std::function<bool(const TKivoIPO &ipo)> upload;
  // The clock of the archive and document names. Empty: now.
  std::function<QDateTime()> now;
};

struct TPublishRunResult {
  enum class Outcome {
    NoTitle,       // no profile chosen
    Refused,       // the profile could not be made or its kind is not supported
    Cancelled,     // an exporter was cancelled
    Failed,        // an error ended the run before the upload
    UploadFailed,  // the upload did not run without errors
    Uploaded,
  };
  Outcome outcome = Outcome::NoTitle;
  QString profileName;
  QString dataFile;          // the data file written (full path); empty for the exporters' kinds
  QString archive;           // the archive made (full path), if any
  QStringList archived;      // the bare names the archive holds
  int listings = 0;          // listings visited by the record writer
  int skipped = 0;           // listings a database error skipped
  QStringList messages;      // the profile's warnings
  bool askedToMark = false;  // "Mark photos as online?" was asked
  int marked = 0;            // PHOTOSONLINE rows written
  QString error;             // why a Refused or Failed run ended
};

// The kinds the run publishes: GLOBE, REALENZ, NALVO, ALLVANE, PORTPLUS, TRADEME.
bool IsPublishableProfileKind(const QString &profileName);

// The whole run for the ticked rows of the Gallery module.
TPublishRunResult RunInternetPublish(T__dmGallery &gallery, const TGalleryTicks &ticks, const TPublishRunHooks &hooks);

// Walker action "PHOTOSONLINE" for the ticked listings: for pictures 1 to `count` of each listing
// that exist and have no PHOTOSONLINE row for the profile name, a row stamped `when`. The ILS kinds
// pass over listings without an internet-listing record. Returns the rows written.
int MarkPhotosOnline(T__dmGallery &gallery, const TGalleryTicks &ticks, const TKivoIPO &ipo, int count,
                     const QDateTime &when);

// Packs every regular file directly in `folder` (links and the archive itself left alone) into a
// new zip archive under its bare name, then deletes each packed file: the archive is then the
// folder's only file. Returns the names packed; std::runtime_error when the archive cannot be
// written (the files then stay).
QStringList PackFolderIntoArchive(const QString &folder, const QString &archivePath);

}  // namespace kivo
