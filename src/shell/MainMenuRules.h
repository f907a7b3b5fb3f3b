// What the main menu's actions decide before anything is shown or started: the Read in Data
// dispatcher's plan over a source folder, the rolling-picture folder and its rename and clear
// rules, the presentations launcher's choice, the report categories and the website address.
// No widgets here: the menu form carries the plans out.
//
//   const ReadInSource source = ReadInDataSource(kivoIni().ReadCataloguedString("Transfers", "ReadInDataSource"));
//   for (const ReadInCall &call : PlanReadIn(source.folder, source.usable)) ...
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

// ---- Read in Data

// The read-ins the dispatcher can call, in the order it tries them; Hub is the Read in Data hub,
// opened when nothing else was found.
enum class ReadInKind {
  PhotoTransfer,       // "PhotoTransfer.bck"
  ProductTransfer,     // "transferdata.zip"
  AuditTransfer,       // "restatch.txt"
  BrandedReports,      // "BRANDING.BND"
  PublishingProfiles,  // "*.ipo"
  Pictures,            // "*.jpg" and "*.bmp"
  BrackleyListings,    // "brackleytransfer.zip"
  RealBase,            // "RealBaseTransfer.zip"
  BrackleySales,       // "brackleysales.zip"
  Vision,              // "vision.zip"
  Hub,
};

struct ReadInCall {
  ReadInKind kind;
  QStringList files;  // full paths, by name; empty for the hub
  bool operator==(const ReadInCall &) const = default;
};

// Where the dispatcher looks. "a:\" (any case) is the removable-media folder, usable only when a
// medium is mounted there; any other setting is a folder, usable when it exists.
struct ReadInSource {
  QString folder;  // with a trailing "/"
  bool usable = false;
};
ReadInSource ReadInDataSource(const QString &setting);

// The calls for a source folder, each test on its own and in the dispatcher's order; names match
// without regard to case, and only regular files directly in the folder count. Nothing found, or
// an unusable source: the hub alone.
QList<ReadInCall> PlanReadIn(const QString &folder, bool usable);

// Whether a read-in needs the transfer folder ("KivoTransfer") made first.
bool NeedsTransferAlias(ReadInKind kind);

// ---- Rolling pictures

// The media folder ([setup] MediaDir) plus "RollingPicture", without a trailing separator; empty
// when the media folder setting is empty.
QString RollingPictureDir(const QString &mediaFolder);

// The folder a rename moves the rolling pictures to: the media folder plus one plain folder name.
// Empty, with `error` set to the message to show, when the answer is empty, is not one plain name
// (a separator, "." or ".."), or names something that exists.
QString RollingPictureRenameTarget(const QString &mediaFolder, const QString &answer, QString *error);

// Deletes the regular files directly in the folder: never a sub-folder, nor what a symbolic link
// points to (the link itself goes). True when every delete worked or there is no folder.
bool ClearFolderFiles(const QString &folder);

// ---- Presentations

struct PresentationPlan {
  enum Outcome { NoFolder, NoProgram, Start } outcome = NoFolder;
  QString folder;   // with a trailing "/"
  QString program;  // the executable to start, when Start
};
// The program "VendaraPresentations" (any case) in the folder, when it is an executable file.
PresentationPlan PlanPresentations(const QString &folder);

// ---- Reports and the website label

// The report chooser's categories: "MP" (Managers and Performance Tracking) while the office acts,
// "P" (Performance Tracking) for a salesperson.
QString ReportCategories(const QString &sperCode);

// A link as the desktop opens it: "http://" only in front of an address without a scheme.
QString WebsiteAddress(const QString &text);

}  // namespace kivo
